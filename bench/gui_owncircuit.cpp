// A knob move on the page of an imported circuit: the nodal curve, the parts
// table that follows the knob, and the repaint.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSlider>
#include <QTabWidget>

#include <memory>
#include <string>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "plot/gui/plotter.h"

namespace {

// Four stacks in a row, 40 parts, their pots' legs formulas of three knobs.
std::string FourStacks()
{
    std::string s = "Four stacks\nV1 n0 0 AC 1\n.param bass=0.5 mid=0.5 treble=0.5\n";
    for (int k = 0; k < 4; ++k) {
        const std::string i = std::to_string(k), in = "n" + i,
                          next = k == 3 ? std::string("out") : "n" + std::to_string(k + 1);
        s += "C1_" + i + " " + in + " t" + i + " 250p\n";
        s += "R2a_" + i + " t" + i + " w" + i + " {250k*(1-treble)+1}\n";
        s += "R2b_" + i + " w" + i + " b" + i + " {250k*treble+1}\n";
        s += "R1_" + i + " " + in + " a" + i + " 56k\n";
        s += "C2_" + i + " a" + i + " b" + i + " 22n\n";
        s += "C3_" + i + " a" + i + " m" + i + " 22n\n";
        s += "R3_" + i + " b" + i + " m" + i + " {1Meg*bass**3.32+1}\n";
        s += "R4_" + i + " m" + i + " 0 {25k*mid+1}\n";
        s += "Rs_" + i + " w" + i + " " + next + " 10k\n";
        s += "Rg_" + i + " " + next + " 0 1Meg\n";
    }
    return s + ".step param bass 0 1 0.5\n.step param mid 0 1 0.5\n.step param treble 0 1 0.5\n.end\n";
}

// At High resolution in a 1280 x 800 window: from the new position to the
// finished repaint.
void BM_KnobMoveImportedFortyPartsHigh(benchmark::State& state)
{
    qm::ResetProgramState();
    auto w = std::make_unique<qm::TfrmMain>();
    w->resize(1280, 800);
    w->show();
    QCoreApplication::processEvents();
    qm::TOwnCircuitSource source;
    source.netlist = FourStacks();
    const int page = w->AddOwnCircuit(source, qm::ReadNetlist(source.netlist));
    w->Child<QTabWidget>("PageControl1")->setCurrentIndex(page);
    w->High1Click();
    qm::TPlotter* plot = w->Child<qm::TPlotter>("FPlotter");
    plot->repaint();
    QCoreApplication::processEvents();

    const auto counts = plot->DrawCounts();
    int position = 30;
    for (auto _ : state) {
        position = position == 30 ? 70 : 30;
        w->Child<QSlider>("tbtreble")->setValue(position);
        plot->repaint();
        QCoreApplication::processEvents();
    }
    if (plot->DrawCounts().live - counts.live < int(state.iterations()))
        state.SkipWithError("a move did not repaint the live trace");
    w.reset();
    qm::ResetProgramState();
}
BENCHMARK(BM_KnobMoveImportedFortyPartsHigh)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
