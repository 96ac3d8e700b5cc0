#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

#include "bench/benchplot.h"
#include "bench/benchwindow.h"
#include "plot/gui/plotter.h"

using namespace qm;
using namespace qm::bench;

namespace {

void BM_PlotRepaintValidBackground(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    plot.resize(PlotW, PlotH);
    plot.FillXTable();
    QImage screen;
    plot.Compose(screen); // the background is now valid
    for (auto _ : state) {
        plot.Compose(screen);
        benchmark::DoNotOptimize(screen.constBits());
    }
    if (!plot.BackgroundValid())
        state.SkipWithError("the background went stale");
}
BENCHMARK(BM_PlotRepaintValidBackground)->Unit(benchmark::kMicrosecond)->Repetitions(9);

void BM_PlotBackgroundRedraw(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    plot.resize(PlotW, PlotH);
    plot.FillXTable();
    QImage screen;
    plot.Compose(screen);
    for (auto _ : state) {
        plot.DrawBackground();
        benchmark::DoNotOptimize(plot.Background().constBits());
    }
}
BENCHMARK(BM_PlotBackgroundRedraw)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// The real paint path of a shown control, including Qt's copy to the window.
void BM_PlotWidgetRepaint(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    ShowPlot(plot);
    CurveColours[0] = 0; // a paint that really ran writes the live colour back
    for (auto _ : state)
        plot.repaint();
    if (CurveColours[0] != plot.Colour())
        state.SkipWithError("the control was never painted");
}
BENCHMARK(BM_PlotWidgetRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// One pointer move over a shown plot with 23 snapshots: the move event, the
// readout, and the paint of the region the cursor and its box touched.
void BM_PlotCursorMove(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    ShowPlot(plot);
    const int paints = plot.DrawCounts().paints;
    const auto counts = plot.DrawCounts();
    HoverEachIteration(state, &plot);
    if (plot.DrawCounts().paints - paints < int(state.iterations()))
        state.SkipWithError("a move was not painted");
    if (plot.DrawCounts().background != counts.background || plot.DrawCounts().live != counts.live)
        state.SkipWithError("a cursor move redrew the panel or the live trace");
}
BENCHMARK(BM_PlotCursorMove)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// A change of the live trace, as a knob drag gives, composed with 23
// snapshots; with the argument 1 the tolerance band is shaded behind it.
void BM_PlotLiveChangeWithBand(benchmark::State& state)
{
    FillStore();
    TPlotter plot(nullptr);
    plot.resize(PlotW, PlotH);
    plot.FillXTable();
    if (state.range(0)) {
        TToleranceBand band;
        for (int i = FirstPoint; i <= LastPoint; ++i) {
            band.p5[i] = Curves[0][i] - 1.5;
            band.p50[i] = Curves[0][i] - 0.1;
            band.p95[i] = Curves[0][i] + 1.5;
        }
        plot.SetBand(band);
    }
    QImage screen;
    plot.Compose(screen);
    const int live = plot.DrawCounts().live;
    double wiggle = 0;
    for (auto _ : state) {
        wiggle = wiggle > 0.5 ? 0 : wiggle + 0.01;
        Curves[0][300] = -20 + wiggle;
        plot.Compose(screen);
        benchmark::DoNotOptimize(screen.constBits());
    }
    if (plot.DrawCounts().live - live < int(state.iterations()))
        state.SkipWithError("a change of the live trace was not composed");
}
BENCHMARK(BM_PlotLiveChangeWithBand)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(9);

} // namespace
