// What measured curves add to a tone-control move: the exact evaluation and
// RMS of each curve, and the plot's layer.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "app/gui/measured.h"
#include "calc/evaluate.h"
#include "circuit/core/circuit.h"
#include "bench/benchwindow.h"
#include "plot/gui/plotter.h"
#include "ui/gui/platform.h"

namespace {

// Answers every file dialog with one path.
class TChooseFile : public qm::ui::Prompter {
public:
    // Read afresh at each dialog, so a caller changes it between two imports.
    QString path;
    int exec(QDialog& dialog) override
    {
        // Any other dialog is rejected, so an unexpected one is not taken for a chosen file.
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files)
            return QDialog::Rejected;
        files->selectFile(path);
        return QDialog::Accepted;
    }
};

// A curve file of `points` points from 20 Hz to 20 kHz.
bool WriteCurve(const QString& path, int points, double tilt)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < points; ++i) {
        // Log-spaced: the exponent runs from 0 to 1, giving 20 Hz at the first point and 20 * 1000
        // = 20000 Hz at the last. It needs at least two points, since one would make the exponent
        // 0/0.
        const double hz = 20 * std::pow(1000.0, double(i) / (points - 1));
        // The tilt is the rise per tenfold frequency: with tilt 2 the level at 1000 Hz is -10 + 2
        // * 3 = -4.
        f.write(QByteArray::number(hz, 'g', 10) + ' ' +
                QByteArray::number(-10 + tilt * std::log10(hz), 'g', 10) + " 0\n");
    }
    return true;
}

// As BM_ToneControlMoveBenchHigh (gui_app.cpp), with `range(0)` measured curves shown.
void BM_ToneControlMoveWithMeasured(benchmark::State& state)
{
    QTemporaryDir dir;
    TChooseFile chooser;
    qm::ui::setPrompter(&chooser);
    auto w = qm::bench::ShownWindow();
    w->Child<QTabWidget>("PageControl1")->setCurrentIndex(qm::Library().IndexOf("bench"));
    w->High1Click();
    for (int k = 0; k < state.range(0); ++k) {
        chooser.path = dir.filePath(QStringLiteral("m%1.txt").arg(k));
        // SkipWithError does not leave the function, so the set-up runs on and the clean-up below
        // is still reached.
        if (!WriteCurve(chooser.path, 2000, k))
            state.SkipWithError("no curve file");
        w->Child<QAction>("actFileImportMeasured")->trigger();
    }
    // The chooser is a local, so the global pointer to it is cleared before it goes out of scope.
    qm::ui::setPrompter(nullptr);
    if (int(w->Measured().Curves().size()) != state.range(0))
        state.SkipWithError("a curve was not imported");
    qm::TPlotter* plot = w->Child<qm::TPlotter>("FPlotter");
    // Settles the painting left over from the imports, so that the first timed move does not pay
    // for it.
    plot->repaint();
    QCoreApplication::processEvents();
    qm::bench::MoveKnobEachIteration(state, w->Child<QSlider>("tbBass"), plot);
    w.reset();
    qm::ResetProgramState();
}
// The run with 0 curves is the baseline; its difference from the run with 3 is what the measured
// curves cost.
BENCHMARK(BM_ToneControlMoveWithMeasured)
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The measured curves' part of a change alone: three curves of 2000 points on Bench.
void BM_MeasuredRefreshBench(benchmark::State& state)
{
    QTemporaryDir dir;
    qm::TMeasuredSet set;
    for (int k = 0; k < 3; ++k) {
        const QString path = dir.filePath(QStringLiteral("m%1.txt").arg(k));
        // An empty result from Import counts as success.
        if (!WriteCurve(path, 2000, k) || !set.Import(QFile::encodeName(path).toStdString()).empty())
            state.SkipWithError("no curve");
    }
    const qm::TCircuit& bench = qm::Library().Get("bench");
    qm::TDesign design = qm::DefaultDesign(bench);
    int position = 30;
    for (auto _ : state) {
        // Alternates 70, 30, 70 and so on, so every Refresh meets a knob that has really moved.
        position = position == 30 ? 70 : 30;
        design.SetKnob("Bass", position);
        set.Refresh(bench, design);
        benchmark::DoNotOptimize(set.RmsDb(0));
    }
}
BENCHMARK(BM_MeasuredRefreshBench)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
