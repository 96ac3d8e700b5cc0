// End-to-end timings of the real main window on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QSlider>

#include <memory>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "model/core/catalogue.h"
#include "plot/gui/plotter.h"

namespace {

// A tone-control move on the Bench page at High resolution in a 1280 x 800
// window: from the new position to the finished repaint of the plot and of
// everything else the move dirtied.
void BM_ToneControlMoveBenchHigh(benchmark::State& state)
{
    qm::ResetProgramState();
    auto w = std::make_unique<qm::TfrmMain>();
    w->resize(1280, 800);
    w->show();
    QCoreApplication::processEvents();
    w->SelectPage(qm::ciBench);
    w->FTabIndex = qm::ciBench;
    w->RefreshComponentLabels();
    w->High1Click();
    w->FPlotter->repaint();
    QCoreApplication::processEvents();

    int position = 30;
    for (auto _ : state) {
        position = position == 30 ? 70 : 30;
        w->tbBass->setValue(position);
        w->FPlotter->repaint();
        QCoreApplication::processEvents();
    }
    if (w->FPlotter->width() < 900)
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

} // namespace
