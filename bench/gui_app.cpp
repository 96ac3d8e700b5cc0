// End-to-end timings of the real main window on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QSlider>
#include <QTabWidget>

#include <memory>
#include <string>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "bench/benchwindow.h"
#include "circuit/core/circuit.h"
#include "plot/gui/plotter.h"
#include "plot/gui/readoutstrip.h"

namespace {

// A tone-control move on the Bench page at High resolution in a 1280 x 800
// window: from the new position to the finished repaint of the plot and of
// everything else the move dirtied.
void BM_ToneControlMoveBenchHigh(benchmark::State& state)
{
    auto w = qm::bench::ShownWindow();
    // As the user picks the page: the tab change runs its handler.
    w->Child<QTabWidget>("PageControl1")->setCurrentIndex(qm::Library().IndexOf("bench"));
    w->High1Click();
    qm::TPlotter* plot = w->Child<qm::TPlotter>("FPlotter");
    plot->repaint();
    QCoreApplication::processEvents();

    qm::bench::MoveKnobEachIteration(state, w->Child<QSlider>("tbBass"), plot);
    // The splitter, not the window, decides the plot's share: check the
    // window and say what the plot got.
    state.SetLabel(std::to_string(plot->width()) + "x" + std::to_string(plot->height()) + " plot");
    if (w->size() != QSize(1280, 800))
        state.SkipWithError("window did not take the benchmark size");
    w.reset();
    qm::ResetProgramState();
}
BENCHMARK(BM_ToneControlMoveBenchHigh)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// Start-up to the first painted window: FormCreate, show, one full paint.
void BM_StartUpToFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        qm::ResetProgramState();
        auto w = std::make_unique<qm::TfrmMain>();
        w->show();
        QPixmap shot = w->grab();
        benchmark::DoNotOptimize(shot);
        state.PauseTiming();
        w.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    qm::ResetProgramState();
}
BENCHMARK(BM_StartUpToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A pointer move over the plot of the real 1280 x 800 window with 23 snapshots:
// the plot's readout and the status bar's, painted.
void BM_MainWindowCursorMove(benchmark::State& state)
{
    auto w = qm::bench::ShownWindow();
    qm::bench::TakeBassSnapshots(*w);
    qm::TPlotter* plot = w->Child<qm::TPlotter>("FPlotter");
    auto* strip = w->findChild<qm::TReadoutStrip*>(QStringLiteral("ReadoutStrip"));
    const auto counts = plot->DrawCounts();
    qm::bench::HoverEachIteration(state, plot);
    // The splitter decides the plot's share of the window: say what it was.
    state.SetLabel(std::to_string(plot->width()) + "x" + std::to_string(plot->height()) + " plot");
    if (qm::CurveCount != qm::MaxCurves)
        state.SkipWithError("not 23 snapshots");
    if (!strip || strip->Text().isEmpty())
        state.SkipWithError("the status bar showed no readout");
    if (plot->DrawCounts().background != counts.background || plot->DrawCounts().live != counts.live)
        state.SkipWithError("a cursor move redrew the panel or the live trace");
    w.reset();
    qm::ResetProgramState();
}
BENCHMARK(BM_MainWindowCursorMove)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
