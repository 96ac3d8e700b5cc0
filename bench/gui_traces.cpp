#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <memory>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "bench/benchplot.h"
#include "bench/benchwindow.h"
#include "calc/figures.h"
#include "plot/gui/plotter.h"
#include "plot/gui/readoutstrip.h"

using namespace qm;
using namespace qm::bench;

namespace {

// One pointer move over a shown plot with 23 snapshots in a relative level
// view: the move event, the readout of every trace as shown, and the paint
// of what the cursor and its box touched. Arguments: the reference (0 the
// live trace), and 1 to normalise at 1 kHz as well.
void BM_PlotCursorMoveRelative(benchmark::State& state)
{
    FillStore();
    CurveStore.SetReference(int(state.range(0)));
    LevelView = {true, state.range(1) != 0};
    TPlotter plot(nullptr);
    ShowPlot(plot);
    const auto counts = plot.DrawCounts();
    HoverEachIteration(state, &plot);
    const TReadout r = plot.Readout();
    const int ref = CurveStore.ReferenceOrLive();
    if (plot.DrawCounts().paints - counts.paints < int(state.iterations()))
        state.SkipWithError("a move was not painted");
    else if (plot.DrawCounts().background != counts.background || plot.DrawCounts().live != counts.live)
        state.SkipWithError("a cursor move redrew the panel or the live trace");
    else if (!r.shown || r.count != MaxCurves || r.level[ref] != 0.0 ||
             (state.range(1) == 0 &&
              std::fabs(r.level[5] - (LevelAt(Curves[5], r.point) - LevelAt(Curves[ref], r.point))) > 1e-9))
        state.SkipWithError("the readout does not read the differences");
    LevelView = {};
    CurveStore.Reset();
}
BENCHMARK(BM_PlotCursorMoveRelative)
    ->ArgNames({"reference", "normalise"})
    ->Args({12, 0})
    ->Args({0, 0})
    ->Args({12, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9);

// The real 1280 x 800 window: 23 snapshots of the Bass at 0..88, the oldest
// the reference, the difference view on and the Traces panel open.
std::unique_ptr<TfrmMain> DifferenceWindow()
{
    auto w = qm::bench::ShownWindow();
    TakeBassSnapshots(*w);
    CurveStore.SetReference(MaxCurves - 1);
    w->Child<QAction>("actViewDifference")->trigger();
    w->Child<QAction>("actPlotTraces")->trigger();
    QCoreApplication::processEvents();
    return w;
}

// What every benchmark in that window checks afterwards: it stood as set up,
// the status bar showed the readout, and the readout read the differences.
void CheckDifferenceWindow(benchmark::State& state, TfrmMain& w)
{
    TPlotter* plot = w.Child<TPlotter>("FPlotter");
    auto* strip = w.findChild<TReadoutStrip*>(QStringLiteral("ReadoutStrip"));
    state.SetLabel(std::to_string(plot->width()) + "x" + std::to_string(plot->height()) + " plot");
    const TReadout r = plot->Readout();
    if (CurveCount != MaxCurves || !LevelView.difference)
        state.SkipWithError("not 23 snapshots in the difference view");
    else if (!strip || strip->Text().isEmpty())
        state.SkipWithError("the status bar showed no readout");
    else if (r.level[MaxCurves - 1] != 0.0 ||
             std::fabs(r.level[0] - (LevelAt(Curves[0], r.point) - LevelAt(Curves[MaxCurves - 1], r.point))) >
                 1e-9)
        state.SkipWithError("the readout does not read the differences");
}

void Paint()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// A pointer move over the plot in that window: the plot's readout and the
// status bar's, painted.
void BM_MainWindowCursorMoveDifference(benchmark::State& state)
{
    auto w = DifferenceWindow();
    TPlotter* plot = w->Child<TPlotter>("FPlotter");
    const auto counts = plot->DrawCounts();
    HoverEachIteration(state, plot);
    CheckDifferenceWindow(state, *w);
    if (plot->DrawCounts().background != counts.background || plot->DrawCounts().live != counts.live)
        state.SkipWithError("a cursor move redrew the panel or the live trace");
    w.reset();
    ResetProgramState();
}
BENCHMARK(BM_MainWindowCursorMoveDifference)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One wheel notch over the plot in that window, in and out in turn, the
// cursor standing and both readouts following: the panel is drawn on the new
// axes, or shown from the kept one back at the full view.
void BM_MainWindowWheelZoomDifference(benchmark::State& state)
{
    auto w = DifferenceWindow();
    TPlotter* plot = w->Child<TPlotter>("FPlotter");
    const QPointF start(250, 300);
    QMouseEvent move(QEvent::MouseMove, start, start, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    Paint();
    const auto before = plot->DrawCounts();
    int n = 0;
    for (auto _ : state) {
        const QPointF at(150 + (n % 7) * 40, 300);
        QWheelEvent wheel(at, at, QPoint(), QPoint(0, n % 8 < 4 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot, &wheel);
        Paint();
        ++n;
    }
    CheckDifferenceWindow(state, *w);
    const auto after = plot->DrawCounts();
    if (after.background - before.background + after.fullPanelKept - before.fullPanelKept <
        int(state.iterations()))
        state.SkipWithError("a notch did not redraw the panel");
    w.reset();
    ResetProgramState();
}
BENCHMARK(BM_MainWindowWheelZoomDifference)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One pointer move of a middle-button drag over the zoomed plot in that
// window, with both readouts following, and its paint.
void BM_MainWindowPanDifference(benchmark::State& state)
{
    auto w = DifferenceWindow();
    TPlotter* plot = w->Child<TPlotter>("FPlotter");
    TViewWindow window;
    window.SetFrequency(200, 2000);
    window.SetY(0.2, 0.6);
    plot->SetWindow(window);
    Paint();
    const QPointF from(250, 300);
    QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::MiddleButton, Qt::MiddleButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &press);
    const int before = plot->DrawCounts().background;
    int n = 0;
    for (auto _ : state) {
        // Back and forth over 120 pixels, three at a time.
        const int step = n % 80;
        const QPointF at(250 + 3 * (step < 40 ? step : 80 - step), 300 + step % 5);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        Paint();
        ++n;
    }
    CheckDifferenceWindow(state, *w);
    if (plot->DrawCounts().background - before < int(state.iterations()) / 2)
        state.SkipWithError("the drag did not move the view");
    w.reset();
    ResetProgramState();
}
BENCHMARK(BM_MainWindowPanDifference)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
