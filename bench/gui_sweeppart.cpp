// Plot > Sweep part... through the real main window on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "app/gui/sweeppartdialog.h"
#include "bench/benchwindow.h"
#include "calc/curvestore.h"
#include "circuit/core/circuit.h"
#include "plot/gui/plotter.h"
#include "ui/gui/platform.h"

namespace {

// Answers the dialog as a user would: L1, 1 H to 20 H in ten log-spaced values.
class TSweepAnswer : public qm::ui::Prompter {
public:
    int exec(QDialog& dialog) override
    {
        auto* d = qobject_cast<qm::TdlgSweepPart*>(&dialog);
        if (!d)
            return QDialog::Rejected;
        d->cbPart->setCurrentIndex(d->cbPart->findText(QStringLiteral("L1"), Qt::MatchStartsWith));
        d->rbRange->setChecked(true);
        d->edFrom->setText(QStringLiteral("1"));
        d->edTo->setText(QStringLiteral("20"));
        d->edCount->setText(QStringLiteral("10"));
        return d->Problem().isEmpty() ? QDialog::Accepted : QDialog::Rejected;
    }
};

// From the command to the repainted plot with ten new snapshots, on the Bench
// page at High in a 1280 x 800 window; the snapshots are cleared between runs.
void BM_SweepPartBenchHigh(benchmark::State& state)
{
    auto w = qm::bench::ShownWindow();
    w->Child<QTabWidget>("PageControl1")->setCurrentIndex(qm::Library().IndexOf("bench"));
    w->Child<QAction>("High1")->trigger();
    qm::TPlotter* plot = w->Child<qm::TPlotter>("FPlotter");
    TSweepAnswer answer;
    qm::ui::setPrompter(&answer);
    bool swept = true;
    for (auto _ : state) {
        w->Child<QAction>("actPlotSweepPart")->trigger();
        plot->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        swept = swept && qm::CurveStore.FCount == 11;
        w->Child<QAction>("actPlotClear")->trigger();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    qm::ui::setPrompter(nullptr);
    if (!swept)
        state.SkipWithError("a run did not leave ten snapshots");
    w.reset();
    qm::ResetProgramState();
}
BENCHMARK(BM_SweepPartBenchHigh)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
