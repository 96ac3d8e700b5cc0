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
#include "workspace/core/workspace.h"
#include "bench/benchwindow.h"
#include "plot/gui/plotter.h"

namespace {

// Four stacks in a row, 40 parts, their pots' legs formulas of three knobs.
std::string FourStacks()
{
    // '#' is the stack's number, '@' the next stack's input.
    static const char* const stack = "C1_# n# t# 250p\n"
                                     "R2a_# t# w# {250k*(1-treble)+1}\n"
                                     "R2b_# w# b# {250k*treble+1}\n"
                                     "R1_# n# a# 56k\n"
                                     "C2_# a# b# 22n\n"
                                     "C3_# a# m# 22n\n"
                                     "R3_# b# m# {1Meg*bass**3.32+1}\n"
                                     "R4_# m# 0 {25k*mid+1}\n"
                                     "Rs_# w# @ 10k\n"
                                     "Rg_# @ 0 1Meg\n";
    std::string s = "Four stacks\nV1 n0 0 AC 1\n.param bass=0.5 mid=0.5 treble=0.5\n";
    for (int k = 0; k < 4; ++k) {
        const std::string next = k == 3 ? std::string("out") : std::string("n") + char('1' + k);
        for (const char* c = stack; *c; ++c) {
            if (*c == '#')
                s += char('0' + k);
            else if (*c == '@')
                s += next;
            else
                s += *c;
        }
    }
    s += ".step param bass 0 1 0.5\n.step param mid 0 1 0.5\n.step param treble 0 1 0.5\n.end\n";
    return s;
}

// At High resolution in a 1280 x 800 window: from the new position to the
// finished repaint.
void BM_KnobMoveImportedFortyPartsHigh(benchmark::State& state)
{
    auto w = qm::bench::ShownWindow();
    qm::TOwnCircuitSource source;
    source.netlist = FourStacks();
    qm::TWorkspace::Program().Import(source, qm::ReadNetlist(source.netlist));
    w->High1Click();
    qm::TPlotter* plot = w->Child<qm::TPlotter>("FPlotter");
    plot->repaint();
    QCoreApplication::processEvents();

    qm::bench::MoveKnobEachIteration(state, w->Child<QSlider>("tbtreble"), plot);
    w.reset();
    qm::ResetProgramState();
}
BENCHMARK(BM_KnobMoveImportedFortyPartsHigh)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
