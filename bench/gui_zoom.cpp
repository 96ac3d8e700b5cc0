#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

#include "bench/benchplot.h"
#include "bench/benchwindow.h"
#include "plot/gui/plotter.h"

using namespace qm;
using namespace qm::bench;

namespace {

void Paint()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// One wheel notch over the plot, in and out in turn, and the paint it asks for:
// the panel with every snapshot is drawn again on the new axes, or, back at
// the full view, shown from the one kept while zoomed.
void BM_PlotWheelZoom(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    ShowPlot(plot);
    const auto before = plot.DrawCounts();
    int n = 0;
    for (auto _ : state) {
        const QPointF at(300 + (n % 7) * 40, 300);
        QWheelEvent wheel(at, at, QPoint(), QPoint(0, n % 8 < 4 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&plot, &wheel);
        Paint();
        ++n;
    }
    const auto after = plot.DrawCounts();
    if (after.background - before.background + after.fullPanelKept - before.fullPanelKept <
        int(state.iterations()))
        state.SkipWithError("a notch did not redraw the panel");
}
BENCHMARK(BM_PlotWheelZoom)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// One pointer move of a middle-button drag over a zoomed plot, and its paint.
void BM_PlotPanMove(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    ShowPlot(plot);
    TViewWindow window;
    window.SetFrequency(200, 2000);
    window.SetY(0.2, 0.6);
    plot.SetWindow(window);
    Paint();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(450, 300), QPointF(450, 300), Qt::MiddleButton,
                      Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &press);
    const int before = plot.DrawCounts().background;
    int n = 0;
    for (auto _ : state) {
        // Back and forth over 120 pixels, three at a time.
        const int step = n % 80;
        const int x = 450 + 3 * (step < 40 ? step : 80 - step);
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 300 + step % 5), QPointF(x, 300), Qt::NoButton,
                         Qt::MiddleButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&plot, &move);
        Paint();
        ++n;
    }
    if (plot.DrawCounts().background - before < int(state.iterations()) / 2)
        state.SkipWithError("the drag did not move the view");
}
BENCHMARK(BM_PlotPanMove)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// A hover over a zoomed plot: the cursor and its readout, the panel kept.
void BM_PlotZoomedCursorMove(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    ShowPlot(plot);
    TViewWindow window;
    window.SetFrequency(20, 20000);
    window.SetY(0.1, 0.7);
    plot.SetWindow(window);
    Paint();
    const auto counts = plot.DrawCounts();
    HoverEachIteration(state, &plot);
    if (plot.DrawCounts().paints - counts.paints < int(state.iterations()))
        state.SkipWithError("a move was not painted");
    if (plot.DrawCounts().background != counts.background)
        state.SkipWithError("a cursor move redrew the panel");
}
BENCHMARK(BM_PlotZoomedCursorMove)->Unit(benchmark::kMicrosecond)->Repetitions(9);

} // namespace
