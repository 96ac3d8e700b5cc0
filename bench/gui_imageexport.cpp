/*
 * Times plot export as a slide-sized PNG, and as one printed page in PNG and in SVG. The
 * benchmarks differ only in the size record and format flag they hand to the shared routine, which
 * fills the global curves, shows a plotter and loops over the export. The curves are filled first
 * because the plotter draws from those globals.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWindow>

#include <cmath>

#include "plot/gui/plotexport.h"
#include "plot/gui/plotter.h"

using namespace qm;

namespace {

// A live trace and 23 snapshots, as the plot benchmarks draw them.
void FillTraces()
{
    CurveCount = MaxCurves;
    for (int k = 0; k < MaxCurves; ++k) {
        // Both end points are included. A phase step of 0.3 and a drop of 0.5 set the traces
        // apart: trace 0 starts at -25, trace 2 at -25 + 15 sin 0.6 - 1, about -17.5.
        for (int i = FirstPoint; i <= LastPoint; ++i)
            Curves[k][i] = -25 + 15 * std::sin((i - FirstPoint) / 40.0 + k * 0.3) - k * 0.5;
        CurveColours[k] = PlotPalette[k % 11];
    }
}

// One export at a size: the whole PNG or SVG, encoding included, and the plot
// laid out at that size and back.
void ExportAt(benchmark::State& state, const TImageSize& size, bool svg)
{
    FillTraces();
    TPlotter plot(nullptr);
    plot.resize(952, 764);
    plot.show();
    // Gives up after 100 rounds. The window handle is null until the native window exists, so it
    // is tested before use.
    for (int n = 0; n < 100 && !(plot.windowHandle() && plot.windowHandle()->isExposed()); ++n)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray out = svg ? PlotSvg(plot, size) : PlotPng(plot, size);
        bytes = std::size_t(out.size());
        benchmark::DoNotOptimize(out.constData());
    }
    if (bytes == 0)
        state.SkipWithError("no image was made");
    state.counters["bytes"] = double(bytes);
}

TImageSize Slide()
{
    TImageSize s;
    s.sizing = TImageSizing::Pixels;
    s.widthPx = 1920;
    s.heightPx = 1080;
    s.title = QStringLiteral("Marshall against Fender");
    return s;
}

// At 300 dpi, 160 x 100 mm comes to about 1890 x 1181 pixels, near the slide's pixel count.
TImageSize Page()
{
    TImageSize s;
    s.sizing = TImageSizing::Millimetres;
    s.widthMm = 160;
    s.heightMm = 100;
    s.dpi = 300;
    return s;
}

void BM_ImageExportSlidePng(benchmark::State& state)
{
    ExportAt(state, Slide(), false);
}
BENCHMARK(BM_ImageExportSlidePng)->Unit(benchmark::kMillisecond);

void BM_ImageExportPagePng300Dpi(benchmark::State& state)
{
    ExportAt(state, Page(), false);
}
BENCHMARK(BM_ImageExportPagePng300Dpi)->Unit(benchmark::kMillisecond);

void BM_ImageExportPageSvg(benchmark::State& state)
{
    ExportAt(state, Page(), true);
}
BENCHMARK(BM_ImageExportPageSvg)->Unit(benchmark::kMillisecond);

} // namespace
