// Measured curves in the window: import, the plot's layer and legend, the RMS
// that follows the design, alignment at 1 kHz, refusals, documents.

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "app/gui/importcircuit.h"
#include "app/gui/mainwindow.h"
#include "app/gui/measured.h"
#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "calc/fit.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "plot/gui/plotexport.h"
#include "plot/gui/plotscale.h"
#include "plot/gui/plotter.h"
#include "plot/gui/printpage.h"
#include "testsupport.h"

using namespace qm;
using qm::test::ChooseFile;
using qm::test::ScriptedPrompter;
using qm::test::writeFile;

namespace {

// The exact level of the window's live design at sweep points a0..a1 (every
// `step`-th), moved by `offset`, as lines of `separator`-separated numbers
// after a REW-like header.
QByteArray CurveText(const TfrmMain& w, double offset, int a0 = FirstPoint, int a1 = LastPoint, int step = 1,
                     const char* separator = " ")
{
    // Evaluated afresh at the high resolution, whatever resolution the window is drawing with.
    const TCurveSet c = Evaluate(w.ActiveCircuit(), w.LiveDesign(), StepHigh, evLevel);
    QByteArray text = "* Measurement data\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    // Both ends are included when the step lands on them. Seventeen significant digits bring a
    // double back exactly, so a curve read from this text differs from the live one by the offset
    // and not by rounding in the text.
    for (int a = a0; a <= a1; a += step)
        text += QByteArray::number(PointFrequency(a), 'g', 17) + separator +
                QByteArray::number(c.level[a] + offset, 'g', 17) + separator + "0\n";
    return text;
}

// A message box's text, answered with OK.
int PixelsOf(const QImage& image, TColour colour)
{
    // Counts the pixels that have exactly this colour; edges blended with the background do not
    // count, so the tests ask for a minimum and not for an exact number.
    int n = 0;
    // QImage::pixel returns the alpha byte too, so it is set to opaque before comparing.
    const QRgb want = 0xFF000000u | colour;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == want;
    return n;
}

// A file that cannot be opened reads as empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestMeasured : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Some tests replace the window halfway. References from Layer() or Measured() belong to the
    // current one, so what must outlive it is copied.
    std::unique_ptr<TfrmMain> w;
    ScriptedPrompter* prompter = nullptr;

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void Import(const QString& path)
    {
        prompter->push(ChooseFile(path));
        w->Child<QAction>("actFileImportMeasured")->trigger();
    }
    bool Save(const QString& path)
    {
        prompter->push(ChooseFile(path));
        return w->actFileSaveAsExecute();
    }
    // Plot > Remove measured curves..., ticking the curves named in `take`
    // (each one when none is named); `ticked` gets what was ticked as it opened.
    void Remove(const std::set<QString>& take = {}, QStringList* ticked = nullptr)
    {
        prompter->push([take, ticked](QDialog& d) {
            auto* list = d.findChild<QListWidget*>(QStringLiteral("lstRemove"));
            if (!list)
                return int(QDialog::Rejected);
            for (int i = 0; i < list->count(); ++i) {
                if (ticked && list->item(i)->checkState() == Qt::Checked)
                    *ticked << list->item(i)->text();
                if (take.empty() || take.count(list->item(i)->text()))
                    list->item(i)->setCheckState(Qt::Checked);
            }
            return int(QDialog::Accepted);
        });
        w->Child<QAction>("actPlotRemoveMeasured")->trigger();
    }
    TPlotter* Plot() const { return w->Child<TPlotter>("FPlotter"); }
    const TMeasuredLayer& Layer() const { return w->Measured().Layer(); }

private slots:
    void init()
    {
        SetNumberFormat({'.', ','});
        // The prompter is made before the window and deleted after it, so it is there for the
        // window's whole life.
        prompter = new ScriptedPrompter;
        w = test::freshMainWindow();
        w->resize(900, 600);
        // Shown and exposed before the test starts, so that the grabs work on a window that has
        // been laid out.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        // The window goes first, while its prompter still exists; then an answer left in the queue
        // fails the test, since the dialog it was meant for did not come.
        w.reset();
        prompter->verifyAllAnswered();
        delete prompter;
    }

    // Shown under its file's name with the RMS difference, only where the file has points.
    void importShowsTheCurveAndItsRms()
    {
        // Every second point from 217 to 533, so both ends of the sweep stay outside the file.
        QVERIFY(writeFile(Path("amp.txt"), CurveText(*w, 0, 217, 533, 2)));
        // Cleared so that the modified flag checked below can come from the import alone.
        w->SetModified(false);
        // None before the import: the colour has no other use on this plot, which lets later
        // counts stand for the curve.
        QCOMPARE(PixelsOf(Plot()->Grab(), MeasuredPalette[0]), 0);
        Import(Path("amp.txt"));
        QCOMPARE(w->Measured().Curves().size(), std::size_t(1));
        QCOMPARE(w->Measured().Curves()[0].name, std::string("amp.txt"));
        QVERIFY(w->State().FModified);
        // Not compared with zero, as the file leaves out every second sweep point.
        QVERIFY(w->Measured().RmsDb(0) < 0.02);
        const TMeasuredTrace& t = Layer().Traces().at(0);
        // Outside the file's range the level is NaN and not a held end value, so there is nothing
        // to draw or to compare there.
        QVERIFY(std::isnan(t.level[200]) && std::isnan(t.level[540]));
        QVERIFY(std::isfinite(t.level[384]));
        QVERIFY(Layer().LegendLine(0).startsWith(QStringLiteral("amp.txt: 0.0")));
        QVERIFY(Layer().LegendLine(0).endsWith(QStringLiteral(" dB RMS")));

        // The RMS follows the design, computed exactly at any resolution.
        w->Child<QAction>("actPlotSnapshot")->trigger();
        // Turning the bass up moves the live trace away from the curve, which lay right under it.
        // The snapshot taken just before gives the plot a legend of its own for the check below.
        w->Child<QSlider>("tbBass")->setValue(100);
        const double moved = w->Measured().RmsDb(0);
        // Drawn in its colour (no longer under the live trace) with its own
        // box, clear of the traces' legend.
        QVERIFY(PixelsOf(Plot()->Grab(), MeasuredPalette[0]) > 100);
        // The legend boxes are read after a grab, when the plot has been drawn with the present
        // curves.
        QVERIFY(!Layer().LegendRect().isEmpty());
        QVERIFY(!Plot()->LegendRect().isEmpty());
        QVERIFY(!Layer().LegendRect().intersects(Plot()->LegendRect()));
        // Exports show what the screen shows.
        QVERIFY(PlotSvg(*Plot()).contains("amp.txt: "));
        QVERIFY(moved > 1);
        QVERIFY(Layer().LegendLine(0) != QStringLiteral("amp.txt: 0.00 dB RMS"));
        w->Child<QAction>("Low1")->trigger();
        // Another resolution changes how the live trace is drawn, but the RMS stays the same.
        QCOMPARE(w->Measured().RmsDb(0), moved);

        // Only the level view shows it.
        w->Child<QAction>("actViewPhase")->trigger();
        QCOMPARE(PixelsOf(Plot()->Grab(), MeasuredPalette[0]), 0);
        QVERIFY(Layer().LegendRect().isEmpty());
    }

    // Zoomed, the curves follow the axes and stay inside the grid.
    void zoomedPlotClipsTheCurves()
    {
        QVERIFY(writeFile(Path("amp.txt"), CurveText(*w, -6)));
        Import(Path("amp.txt"));
        // The scale's right and bottom edges belong to the grid, and QRect takes a width and a
        // height, hence the + 1.
        const QRect grid(Plot()->Scale().Left(), Plot()->Scale().Top(),
                         Plot()->Scale().Right() - Plot()->Scale().Left() + 1,
                         Plot()->Scale().Bottom() - Plot()->Scale().Top() + 1);
        Plot()->ZoomAt(grid.center(), 4, true, true);
        // Grabbed after the zoom, and the scale is read after that, so pixels and scale describe
        // the same view.
        const QImage zoomed = Plot()->Grab();
        const TCurve& level = Layer().Traces()[0].level;
        const TPlotScale scale = Plot()->Scale();
        int inside = 0, outside = 0, off = 0;
        for (int y = 0; y < zoomed.height(); ++y)
            for (int x = 0; x < zoomed.width(); ++x) {
                // The legend is left out because it shows the curve's colour as well.
                if (zoomed.pixel(x, y) != (0xFF000000u | MeasuredPalette[0]) ||
                    Layer().LegendRect().contains(x, y))
                    continue;
                if (!grid.contains(x, y)) {
                    ++outside;
                    continue;
                }
                ++inside;
                // On the line between the sweep points either side, in the zoomed scale.
                const double point = Plot()->PointAtX(x);
                // The clamp stops one short of LastPoint, so that a + 1 is still a sweep point at
                // the right edge.
                const int a = std::clamp(int(std::floor(point)), FirstPoint, LastPoint - 1);
                const int y0 = scale.YOf(level[a]), y1 = scale.YOf(level[a + 1]);
                // Y grows downwards, so the smaller value is the upper end. Two pixels either way
                // allow for the pen's width and for rounding; a pixel further out is not on the
                // line between the two points.
                off += y < std::min(y0, y1) - 2 || y > std::max(y0, y1) + 2;
            }
        // The count inside guards the other two: with nothing drawn, both would be zero as well.
        QVERIFY2(inside > 50 && outside == 0 && off == 0,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(inside).arg(outside).arg(off)));
    }

    // Auto Y scale takes the measured curves in, as it takes the traces.
    void autoScaleKeepsTheCurvesOnTheAxis()
    {
        QVERIFY(writeFile(Path("loud.csv"), "f,l\n100,7.5\n1000,3\n"));
        w->Child<QAction>("Autoscale1")->trigger();
        // The top of the axis is read after a grab each time, so that it belongs to the curves
        // shown at that moment.
        Plot()->Grab();
        QCOMPARE(MaxDB, -4); // the Marshall's highest level is about -4.6 dB
        Import(Path("loud.csv"));
        Plot()->Grab();
        QCOMPARE(MaxDB, 6);
        // Removing the curve must bring the old top back, so the axis follows the curves both
        // ways.
        Remove();
        Plot()->Grab();
        QCOMPARE(MaxDB, -4);
    }

    // A REW export in SPL (about +85 dB) would lie wholly above the fixed
    // 0 to -50 dB axis: it is aligned at 1 kHz and says so; auto Y scale
    // takes it in as it is.
    void aCurveOffTheAxisIsBroughtIn()
    {
        const QString rew = QString::fromLocal8Bit(qgetenv("QM_SOURCE_DIR")) +
                            QStringLiteral("/tests/gui/fixtures/rew-spl.txt");
        Import(rew);
        QCOMPARE(w->Measured().Curves().size(), std::size_t(1));
        QVERIFY(TargetLevelAt(w->Measured().Curves()[0].curve, 1000) > 80);
        const TMeasuredTrace& t = Layer().Traces().at(0);
        QVERIFY(std::fabs(t.level[384] - CurveStore.FLevel[0][384]) < 1e-9);
        QVERIFY2(Layer().LegendLine(0).contains(QStringLiteral("aligned at 1 kHz")),
                 qPrintable(Layer().LegendLine(0)));
        QVERIFY2(t.description.contains(QStringLiteral(" dB to meet the live trace at 1 kHz")),
                 qPrintable(t.description));
        QVERIFY(w->Measured().RmsDb(0) < 0.5);
        // Drawn inside the grid, not along its edge.
        const auto inside = [&] {
            const QImage image = Plot()->Grab();
            const TPlotScale s = Plot()->Scale();
            int n = 0;
            for (int y = s.Top() + 2; y < s.Bottom() - 1; ++y)
                for (int x = s.Left() + 1; x < s.Right(); ++x)
                    n += !Layer().LegendRect().contains(x, y) &&
                         image.pixel(x, y) == (0xFF000000u | MeasuredPalette[0]);
            return n;
        };
        QVERIFY2(inside() > 100, qPrintable(QString::number(inside())));

        // Auto Y scale shows it where it is; back on the fixed axis it is brought in again.
        w->Child<QAction>("Autoscale1")->trigger();
        QCOMPARE(w->Measured().OffsetDb(0), 0.0);
        QVERIFY(!Layer().LegendLine(0).contains(QStringLiteral("aligned")));
        QVERIFY(inside() > 100);
        QVERIFY(MaxDB >= 84);
        w->Child<QAction>("Autoscale1")->trigger();
        QVERIFY(w->Measured().OffsetDb(0) < -80);
        QVERIFY(inside() > 100);
        QCOMPARE(MaxDB, 0);

        // A curve without 1 kHz meets the live trace where it ends nearest to it.
        QVERIFY(writeFile(Path("bass.csv"), "f,l\n30,70\n200,80\n"));
        Import(Path("bass.csv"));
        QVERIFY2(Layer().LegendLine(1).contains(QStringLiteral("aligned at 19")),
                 qPrintable(Layer().LegendLine(1)));
        const int a = int(std::floor(128 * std::log10(200.0)));
        const TCurveSet exact = Evaluate(w->ActiveCircuit(), w->LiveDesign(), StepHigh, evLevel);
        QVERIFY(std::fabs(Layer().Traces()[1].level[a] - exact.level[a]) < 1e-9);
        // A curve that crosses the axis is left where it is.
        QVERIFY(writeFile(Path("partly.csv"), "f,l\n100,10\n1000,-10\n"));
        Import(Path("partly.csv"));
        QCOMPARE(w->Measured().OffsetDb(2), 0.0);
    }

    void alignmentMeetsTheLiveTraceAt1kHz()
    {
        QVERIFY(writeFile(Path("up.frd"), CurveText(*w, 6, FirstPoint, LastPoint, 1, "\t")));
        // This file ends at 500 Hz, so it has no level at 1 kHz to align by.
        QVERIFY(writeFile(Path("low.csv"), "f,l\n100,-20\n500,-22\n"));
        Import(Path("up.frd"));
        Import(Path("low.csv"));
        QCOMPARE(w->Measured().Curves().size(), std::size_t(2));
        // A constant shift of 6 dB has an RMS of 6 dB. The file also holds the live design's exact
        // levels, which is why the tolerance can be so small.
        QVERIFY(std::fabs(w->Measured().RmsDb(0) - 6) < 1e-6);
        w->Child<QAction>("actPlotAlignMeasured")->trigger();
        QVERIFY(w->Child<QAction>("actPlotAlignMeasured")->isChecked());
        QVERIFY(w->Measured().RmsDb(0) < 1e-6);
        // The offset is what was added to the curve: 6 dB too high, so it is moved by -6.
        QVERIFY(std::fabs(w->Measured().OffsetDb(0) + 6) < 1e-9);
        // The row's tooltip says how far the curve was moved.
        Plot()->Grab();
        const QRect box = Layer().LegendRect();
        QVERIFY(!box.isEmpty());
        // Just inside the padding, on the legend's first row. The file has each sweep point from
        // FirstPoint to LastPoint, 445 in all.
        const QString about = Layer().DescriptionAt(box.topLeft() + QPoint(BoxPad + 2, BoxPad + 2));
        QVERIFY2(about.startsWith(QStringLiteral("445 points from ")), qPrintable(about));
        QVERIFY2(about.endsWith(QStringLiteral(", moved down 6.00 dB to meet the live trace at 1 kHz")),
                 qPrintable(about));
        // Twenty pixels below the box there is no row, so there is no description.
        QVERIFY(Layer().DescriptionAt(box.bottomLeft() + QPoint(2, 20)).isEmpty());
        // A curve without 1 kHz stays where it is and says so.
        QCOMPARE(w->Measured().OffsetDb(1), 0.0);
        QVERIFY(Layer().LegendLine(1).contains(QStringLiteral("not aligned: no 1 kHz")));
        // Aligned, it keeps meeting the live trace as the knobs turn.
        w->Child<QSlider>("tbTreble")->setValue(90);
        // Point 384 is 1 kHz. The curve's level there equals the live trace's after the treble has
        // moved, so the offset was worked out again.
        QVERIFY(std::fabs(Layer().Traces()[0].level[384] - CurveStore.FLevel[0][384]) < 1e-9);
        // A second trigger unticks the action, and the curve returns to the levels in its file.
        w->Child<QAction>("actPlotAlignMeasured")->trigger();
        QCOMPARE(w->Measured().OffsetDb(0), 0.0);
    }

    void badFilesAreRefusedAndChangeNothing()
    {
        // One good curve is present from the start, so that a refused import has something it
        // could damage.
        QVERIFY(writeFile(Path("good.csv"), "f,l\n100,-20\n500,-22\n"));
        Import(Path("good.csv"));
        w->SetModified(false);
        QVERIFY(writeFile(Path("empty.txt"), ""));
        QVERIFY(writeFile(Path("words.csv"), "freq,level\n20,-1\n30,x\n"));
        QVERIFY(writeFile(Path("falling.txt"), "* REW\n20 -1\n10 -2\n"));
        QVERIFY(writeFile(Path("comma.csv"), "Frequenz;Pegel\n20;-1,5\n30;abc\n"));
        {
            QFile big(Path("big.txt"));
            // Resizing sets the length without writing any data: one byte over the limit is
            // enough.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(MaxCurveFileBytes) + 1));
        }
        {
            // Within 10 MiB, but more points than a document may keep.
            QByteArray many;
            // At most 16 bytes a line, so 60000 lines stay under 1 MB and pass the size limit. The
            // quarter steps still rise when number() rounds to six digits, so neither of the
            // earlier refusals comes first.
            for (int i = 1; i <= 60000; ++i)
                many += QByteArray::number(10 + i * 0.25) + " -" + QByteArray::number(i % 40) + ".125\n";
            QVERIFY(writeFile(Path("many.txt"), many));
        }
        // Opening a pipe for reading waits for a writer, and there is none. The import has to see
        // what kind of file it is before it reads, or the test would hang here.
        QVERIFY(::mkfifo(QFile::encodeName(Path("pipe.txt")).constData(), 0600) == 0);
        const struct {
            const char* file;
            const char* reason;
        } cases[] = {
            {"empty.txt", "fewer than two points"},
            {"words.csv", "line 3 of the curve file is not a frequency and a level"},
            {"falling.txt", "line 3 of the curve file: the frequencies must rise"},
            {"comma.csv", "line 3 of the curve file"},
            {"big.txt", "larger than 10 MiB"},
            {"pipe.txt", "not a regular file"},
            {"many.txt", "too many points to be kept in a document"},
        };
        for (const auto& c : cases) {
            QString text;
            // Two dialogs in turn: the file dialog, then the message box whose text is kept.
            prompter->push(ChooseFile(Path(c.file)));
            prompter->push(test::ScriptedPrompter::note(&text));
            w->Child<QAction>("actFileImportMeasured")->trigger();
            QVERIFY2(text.startsWith(QStringLiteral("Cannot import ") + Path(c.file)), qPrintable(text));
            QVERIFY2(text.contains(QString::fromLatin1(c.reason)), qPrintable(text));
            QCOMPARE(w->Measured().Curves().size(), std::size_t(1));
            // A refusal does not count as a change to the document.
            QVERIFY(!w->State().FModified);
        }
    }

    // The document keeps the points; without curves it is what it always was.
    void documentsKeepTheCurves()
    {
        // The document without curves is the yardstick for both comparisons below.
        QVERIFY(Save(Path("plain.qsf")));
        const QByteArray plain = ReadAll(Path("plain.qsf"));
        QVERIFY(!plain.contains("Measured"));
        QVERIFY(writeFile(Path("amp.txt"), CurveText(*w, -3, 200, 500, 7)));
        Import(Path("amp.txt"));
        // A copy, because the window it comes from is replaced before the comparison.
        const std::vector<TMeasuredCurve> imported = w->Measured().Curves();
        const double rms = w->Measured().RmsDb(0);
        QVERIFY(Save(Path("with.qsf")));
        const QByteArray with = ReadAll(Path("with.qsf"));
        // The curves are written after everything else, so the document without them is an exact
        // beginning of the one with them.
        QVERIFY(with.startsWith(plain));
        QVERIFY(with.contains("\r\nMeasuredCurve=amp.txt\r\nMeasuredPoint="));

        w = test::freshMainWindow();
        QVERIFY(w->Measured().Curves().empty());
        QVERIFY(w->OpenDocument(Path("with.qsf")));
        // The points come back equal to the imported ones, so saving loses no digits.
        QVERIFY(w->Measured().Curves() == imported);
        QCOMPARE(w->Measured().RmsDb(0), rms);
        QVERIFY(!w->State().FModified);

        Remove();
        QVERIFY(w->Measured().Curves().empty());
        QVERIFY(w->State().FModified);
        QVERIFY(Save(Path("again.qsf")));
        // Byte for byte the first document again: removed curves leave no trace in it.
        QCOMPARE(ReadAll(Path("again.qsf")), plain);

        // Bad curve data: the line is named and nothing of the open document changes.
        Import(Path("amp.txt"));
        // A slider setting that differs from the file's, to show below that a failed open does not
        // touch the design either.
        w->Child<QSlider>("tbMid")->setValue(20);
        QByteArray bad = with;
        // The second point is spoilt, so the reader has already taken in a curve's name and one
        // good point when it fails.
        const qsizetype at = bad.indexOf("MeasuredPoint=", bad.indexOf("MeasuredPoint=") + 1);
        // sizeof counts the closing null as well, hence the - 1: the x goes right after the equals
        // sign.
        bad.insert(at + int(sizeof "MeasuredPoint=") - 1, "x");
        QVERIFY(writeFile(Path("bad.qsf"), bad));
        // Newlines before the spoilt entry, plus one. The x was inserted behind that place, so the
        // count is the same in both texts.
        const int line = int(bad.left(at).count('\n')) + 1;
        const auto infos = test::allInfos();
        QString text;
        prompter->push(test::ScriptedPrompter::note(&text));
        QVERIFY(!w->OpenDocument(Path("bad.qsf")));
        QVERIFY2(text.contains(QStringLiteral("Line %1: \"MeasuredPoint\"").arg(line)), qPrintable(text));
        QVERIFY(w->Measured().Curves() == imported);
        QCOMPARE(w->Child<QSlider>("tbMid")->value(), 20);
        QVERIFY(test::allInfos() == infos);
    }

    void removalTakesTheTickedCurves()
    {
        QVERIFY(writeFile(Path("a.csv"), "f,l\n100,-20\n500,-22\n"));
        QVERIFY(writeFile(Path("b.csv"), "f,l\n200,-10\n900,-12\n"));
        Import(Path("a.csv"));
        Import(Path("b.csv"));
        const std::vector<TMeasuredCurve> both = w->Measured().Curves();
        w->SetModified(false);
        prompter->push([](QDialog&) { return int(QDialog::Rejected); });
        w->Child<QAction>("actPlotRemoveMeasured")->trigger();
        // Nothing is ticked as the dialog opens: OK at once removes nothing.
        QStringList ticked;
        Remove({"none.csv"}, &ticked);
        QCOMPARE(ticked, QStringList());
        QVERIFY(w->Measured().Curves() == both);
        QVERIFY(!w->State().FModified);
        QCOMPARE(History.Count(), 0);
        Remove({"a.csv"});
        QCOMPARE(w->Measured().Curves().size(), std::size_t(1));
        QCOMPARE(w->Measured().Curves()[0].name, std::string("b.csv"));
        QCOMPARE(Layer().Traces().size(), std::size_t(1));
        // The curve left keeps its colour; the next one takes the free one.
        QCOMPARE(Layer().Traces()[0].colour, MeasuredPalette[1]);
        Import(Path("a.csv"));
        QCOMPARE(Layer().Traces()[1].colour, MeasuredPalette[0]);
        Remove({"a.csv"});
        QCOMPARE(Layer().LegendLine(0).left(6), QStringLiteral("b.csv:"));
        QVERIFY(w->State().FModified);
    }

    // A removal is one step of the history: Undo puts the curves back where
    // they were, in their colours, and Redo takes them out again.
    void removalIsUndoneAndRedone()
    {
        QVERIFY(writeFile(Path("a.csv"), "f,l\n100,-20\n500,-22\n"));
        QVERIFY(writeFile(Path("b.csv"), "f,l\n200,-10\n900,-12\n"));
        QVERIFY(writeFile(Path("c.csv"), "f,l\n50,-30\n5000,-32\n"));
        for (const char* name : {"a.csv", "b.csv", "c.csv"})
            Import(Path(name));
        const std::vector<TMeasuredCurve> all = w->Measured().Curves();
        const std::vector<TMeasuredTrace> shown = Layer().Traces();
        QAction* undo = w->Child<QAction>("actEditUndo");
        QAction* redo = w->Child<QAction>("actEditRedo");

        Remove({"a.csv", "c.csv"});
        QCOMPARE(w->Measured().Curves().size(), std::size_t(1));
        QCOMPARE(undo->text(), QStringLiteral("&Undo remove 2 measured curves"));
        w->SetModified(false);
        undo->trigger();
        QVERIFY(w->Measured().Curves() == all);
        for (std::size_t k = 0; k < all.size(); ++k) {
            QCOMPARE(Layer().Traces()[k].colour, shown[k].colour);
            QCOMPARE(Layer().LegendLine(int(k)),
                     QString(shown[k].name + QStringLiteral(": ") + shown[k].note));
        }
        QVERIFY(w->State().FModified);
        QVERIFY(PixelsOf(Plot()->Grab(), MeasuredPalette[2]) > 0);

        redo->trigger();
        QCOMPARE(w->Measured().Curves().size(), std::size_t(1));
        QCOMPARE(w->Measured().Curves()[0].name, std::string("b.csv"));
        QCOMPARE(Layer().Traces()[0].colour, MeasuredPalette[1]);
        QCOMPARE(PixelsOf(Plot()->Grab(), MeasuredPalette[2]), 0);

        // A curve imported after the removal stays last when the removal is undone.
        Import(Path("a.csv"));
        Remove({"b.csv"});
        QCOMPARE(undo->text(), QStringLiteral("&Undo remove measured curve b.csv"));
        undo->trigger();
        undo->trigger();
        QStringList names;
        for (const TMeasuredCurve& m : w->Measured().Curves())
            names << QString::fromStdString(m.name);
        QCOMPARE(names, (QStringList{"a.csv", "b.csv", "c.csv", "a.csv"}));
        redo->trigger();
        redo->trigger();
        QCOMPARE(w->Measured().Curves().size(), std::size_t(1));
        QCOMPARE(w->Measured().Curves()[0].name, std::string("a.csv"));

        // A document opened empties the history: nothing is left to put back.
        QVERIFY(Save(Path("one.qsf")));
        QVERIFY(w->OpenDocument(Path("one.qsf")));
        QVERIFY(!undo->isEnabled());
    }

    // Imported circuits and measured curves share a document and read back together.
    void documentsKeepCurvesBesideImportedCircuits()
    {
        // The file is set in the dialog itself, with no file dialog in between. Its path starts
        // from the QM_SOURCE_DIR environment variable, which the test run has to provide.
        prompter->push([](QDialog& d) {
            auto* dialog = qobject_cast<TdlgImportCircuit*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->SetFile(QString::fromLocal8Bit(qgetenv("QM_SOURCE_DIR")) +
                            QStringLiteral("/examples/tilt-kicad.cir"));
            return int(QDialog::Accepted);
        });
        w->Child<QAction>("actFileImportCircuit")->trigger();
        // Copied, since the circuit goes away with the window.
        const std::string caption = w->ActiveCircuit().caption;
        QVERIFY(writeFile(Path("amp.txt"), CurveText(*w, 1.5, 200, 500, 3)));
        Import(Path("amp.txt"));
        const std::vector<TMeasuredCurve> imported = w->Measured().Curves();
        const double rms = w->Measured().RmsDb(0);
        QVERIFY(Save(Path("both.qsf")));

        w.reset(); // its imported circuit leaves the library with it
        // Unlike a plain assignment, which would build the new window while the old one still
        // lived, the reset above lets this one start without the imported circuit. The document
        // alone has to bring it back.
        w = test::freshMainWindow();
        QVERIFY(w->OpenDocument(Path("both.qsf")));
        QCOMPARE(w->ActiveCircuit().caption, caption);
        QVERIFY(w->Measured().Curves() == imported);
        QCOMPARE(w->Measured().RmsDb(0), rms);
    }

    // The printed page draws the measured curves dashed over the traces.
    void printedPageShowsTheCurves()
    {
        QVERIFY(writeFile(Path("down.txt"), CurveText(*w, -12, 256, 512)));
        Import(Path("down.txt"));
        const auto page = [&](const std::vector<TCurve>& measured) {
            QImage image(1000, 1400, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            RenderPrintPage(p, image.width(), image.height(), w->ActiveCircuit(), SymbolList, {}, measured);
            return image;
        };
        const QImage plain = page({});
        const QImage with = page({Layer().Traces()[0].level});
        TCurve nowhere{};
        std::fill(std::begin(nowhere.v), std::end(nowhere.v), std::nan(""));
        QVERIFY(page({nowhere}) == plain);
        // Ink where the curve runs: 12 dB below the live trace, 100 Hz to 10 kHz.
        int added = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                added += plain.pixel(x, y) != with.pixel(x, y);
        QVERIFY2(added > 500, qPrintable(QString::number(added)));

        // Through File > Print: the page with the curve has more ink than without.
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm not installed");
        const auto ink = [&](const char* name) {
            const QString pdf = Path(name);
            prompter->push([pdf](QDialog& d) {
                auto* pd = qobject_cast<QPrintDialog*>(&d);
                if (!pd)
                    return int(QDialog::Rejected);
                pd->printer()->setOutputFormat(QPrinter::PdfFormat);
                pd->printer()->setOutputFileName(pdf);
                return int(QDialog::Accepted);
            });
            w->Child<QAction>("actFilePrint")->trigger();
            QProcess p;
            p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf,
                               pdf + QStringLiteral("-page")});
            p.waitForFinished(30000);
            const QImage png(pdf + QStringLiteral("-page-1.png"));
            int dark = 0;
            for (int y = 0; y < png.height(); ++y)
                for (int x = 0; x < png.width(); ++x)
                    dark += qGray(png.pixel(x, y)) < 250; // any ink: the lines are thin at this size
            return dark;
        };
        const int shown = ink("with.pdf");
        Remove();
        const int removed = ink("without.pdf");
        QVERIFY2(removed > 0 && shown > removed + 20,
                 qPrintable(QStringLiteral("%1 %2").arg(shown).arg(removed)));
    }

    // Snapshots are their own: taking, clearing and removing leave the other alone.
    void snapshotsAndMeasuredCurvesStayApart()
    {
        // Two dB above the live trace, so that the curve is not hidden under it when its pixels
        // are counted.
        QVERIFY(writeFile(Path("amp.txt"), CurveText(*w, 2)));
        Import(Path("amp.txt"));
        w->Child<QAction>("actPlotSnapshot")->trigger();
        // CurveCount takes in the live trace and the snapshots, not the measured curves.
        QCOMPARE(CurveCount, 2);
        QCOMPARE(Layer().Traces().size(), std::size_t(1));
        w->Child<QAction>("actPlotClear")->trigger();
        QCOMPARE(CurveCount, 1);
        QCOMPARE(Layer().Traces().size(), std::size_t(1));
        QVERIFY(PixelsOf(Plot()->Grab(), MeasuredPalette[0]) > 100);
        // A new snapshot, so that the removal below has one it must leave alone.
        w->Child<QAction>("actPlotSnapshot")->trigger();
        Remove();
        QCOMPARE(CurveCount, 2);
        QVERIFY(Layer().Traces().empty());
        QCOMPARE(PixelsOf(Plot()->Grab(), MeasuredPalette[0]), 0);
        QVERIFY(Layer().LegendRect().isEmpty());
    }
};

QTEST_MAIN(TestMeasured)
#include "test_measured.moc"
