// The Traces panel (show, hide, rename, delete, reference) and the level views
// relative to a reference or to 1 kHz, as the plot, the readout, the CSV
// export, the legend and the Figures panel show them.

#include <QtTest>

#include <QAction>
#include <QColorDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "app/gui/mainwindow.h"
#include "calc/figures.h"
#include "calc/shown.h"
#include "calc/tolerance.h"
#include "model/core/notation.h"
#include "plot/gui/figurespanel.h"
#include "plot/gui/plotlegend.h"
#include "plot/gui/plotter.h"
#include "plot/gui/printpage.h"
#include "plot/gui/tracelist.h"
#include "testsupport.h"

using namespace qm;

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double Number(const QString& text)
{
    const QByteArray b = text.toLatin1();
    double v = 0;
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size() ? v : std::nan("");
}

// The CSV as rows of fields (the sweep's names hold no commas or quotes).
QList<QStringList> Csv(const QString& path)
{
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(Read(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char(','));
    return rows;
}

// The level text the readout gives a relative level: signed, one decimal.
QString Relative(double d)
{
    const QString text = QString::fromStdString(FormatLevel(d));
    return d >= 0.05 ? QLatin1Char('+') + text : text;
}

} // namespace

namespace {

// A 600 x 300 level grid, 0 to -50 dB, with its point columns, for the legend to stand on.
struct TLegendGrid {
    TPlotScale scale;
    TPointColumns columns;
    TLegendGrid()
    {
        scale.SetGeometry(600, 300, 40, 8, 8, 24);
        scale.SetLevelAxis(0, -50);
        columns.Fill(scale);
    }
};

} // namespace

class TestTraceList : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<test::ScriptedPrompter> prompter;
    TPlotter* plot = nullptr;
    QTreeWidget* list = nullptr;

    QTreeWidgetItem* Row(int k) { return list->topLevelItem(k); }
    void Settle()
    {
        QCoreApplication::processEvents();
        plot->Grab(); // composes as a paint does, so the list hears of the traces
    }
    QString ExportCsv(const QString& name)
    {
        auto tmp = std::make_unique<QTemporaryDir>();
        const QString path = tmp->filePath(name);
        prompter->push(test::ChooseFile(path));
        w->Child<QAction>("actFileExportCsv")->trigger();
        FKeep.push_back(std::move(tmp));
        return path;
    }
    std::vector<std::unique_ptr<QTemporaryDir>> FKeep;

private slots:
    void init()
    {
        SetNumberFormat({'.', ','});
        prompter = std::make_unique<test::ScriptedPrompter>();
        w = test::freshMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        plot = w->Child<TPlotter>("FPlotter");
        list = w->Child<QTreeWidget>("lvTraces");
        w->Child<QAction>("actPlotExample")->trigger(); // nine snapshots: Treble 10 newest, Bass 0 oldest
        QCOMPARE(CurveCount, 10);
        w->Child<QAction>("actPlotTraces")->trigger();
        QVERIFY(w->Child<QDockWidget>("TracesDock")->isVisible());
        Settle();
    }
    void cleanup()
    {
        QVERIFY2(prompter->unexpected.isEmpty(), qPrintable(prompter->unexpected));
        w.reset();
        prompter.reset();
        FKeep.clear();
    }

    // Off at start: the views, the panel; the live trace is marked in the list and the legend.
    void startsOffWithTheLiveTraceMarked()
    {
        // init opened the panel from its unchecked item.
        QVERIFY(w->Child<QAction>("actPlotTraces")->isChecked());
        for (const char* name : {"actViewDifference", "actViewNormalise"}) {
            QVERIFY(w->Child<QAction>(name)->isCheckable());
            QVERIFY2(!w->Child<QAction>(name)->isChecked(), name);
        }
        QVERIFY(!LevelView.difference && !LevelView.normalise);

        QCOMPARE(list->topLevelItemCount(), 10);
        QCOMPARE(Row(0)->text(0), QStringLiteral("Marshall 5/5/5 (live)"));
        QCOMPARE(Row(1)->text(0), QStringLiteral("Treble 10"));
        QCOMPARE(Row(9)->text(0), QStringLiteral("Bass 0"));
        // The live trace is shown always and goes by its setting; it is the reference until another is
        // picked.
        QVERIFY(!(Row(0)->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!(Row(0)->flags() & Qt::ItemIsEditable));
        QVERIFY(Row(1)->flags() & Qt::ItemIsEditable);
        QCOMPARE(Row(0)->text(1), QStringLiteral("reference"));
        list->setCurrentItem(Row(0));
        QVERIFY(!w->Child<QPushButton>("btnTraceDelete")->isEnabled());
        list->setCurrentItem(Row(4));
        QVERIFY(w->Child<QPushButton>("btnTraceDelete")->isEnabled());

        QCOMPARE(plot->Traces().LegendName(0), QStringLiteral("Marshall 5/5/5 (live)"));
        QCOMPARE(plot->Traces().LegendName(1), QStringLiteral("Treble 10"));
        // The readout keeps the plain names.
        QCOMPARE(plot->TraceName(0), QStringLiteral("Marshall 5/5/5"));
    }

    // A snapshot in any colour, white or the list's own base, has a swatch that stands out of the list.
    void everySwatchStandsOutOfTheList()
    {
        const QColor base = list->palette().color(QPalette::Base);
        for (const QColor colour : {QColor(Qt::white), QColor(Qt::black), base}) {
            prompter->push([colour](QDialog& d) {
                auto* dialog = qobject_cast<QColorDialog*>(&d);
                if (!dialog)
                    return int(QDialog::Rejected);
                dialog->setCurrentColor(colour);
                return int(QDialog::Accepted);
            });
            w->Child<QAction>("actPlotSetColour")->trigger();
            Settle();
            w->Child<QAction>("actPlotSnapshot")->trigger();
            Settle();
            QCOMPARE(CurveStore.FColour[1], FromQColor(colour));
            const QIcon icon = Row(1)->icon(0);
            const QImage swatch = icon.pixmap(icon.availableSizes().value(0)).toImage();
            QVERIFY(swatch.width() >= 8);
            const int edge = qGray(swatch.pixel(0, swatch.height() / 2));
            QVERIFY2(std::abs(edge - qGray(base.rgb())) > 100, qPrintable(colour.name()));
            QCOMPARE(QColor(swatch.pixel(swatch.width() / 2, swatch.height() / 2)), colour);
        }
    }

    // A hidden snapshot leaves the plot, the legend, the readout and the CSV, and comes back whole.
    void hiddenSnapshotsLeaveWhatIsShown()
    {
        const QImage all = plot->Grab();
        const int legendRows = plot->LegendRect().height();
        Row(3)->setCheckState(0, Qt::Unchecked); // Treble 0
        Row(8)->setCheckState(0, Qt::Unchecked); // Bass 5
        QVERIFY(CurveStore.FHidden[3] && CurveStore.FHidden[8]);
        const QImage some = plot->Grab();
        QVERIFY(some != all);
        QVERIFY(plot->LegendRect().height() < legendRows);
        QCOMPARE(plot->Traces().Count(), 8);
        // Every view reads the shown traces' own curves.
        QCOMPARE(&plot->Traces().Of(TPlotView::Phase, 7), &CurveStore.FPhase[9]);
        QCOMPARE(&plot->Traces().Of(TPlotView::Impedance, 7), &CurveStore.FZin[9]);
        QCOMPARE(&plot->Traces().Of(TPlotView::GroupDelay, 7), &CurveStore.FGroupDelay[9]);

        plot->SetCursorPoint(300);
        const QStringList lines = plot->ReadoutLines();
        QCOMPARE(lines.size(), 1 + 8);
        for (const QString& line : lines) {
            QVERIFY2(!line.startsWith(QStringLiteral("Treble 0 ")), qPrintable(line));
            QVERIFY2(!line.startsWith(QStringLiteral("Bass 5 ")), qPrintable(line));
        }
        QVERIFY(lines.last().startsWith(QStringLiteral("Bass 0 ")));

        const QList<QStringList> rows = Csv(ExportCsv(QStringLiteral("some.csv")));
        QCOMPARE(rows.size(), 1 + PointCount);
        QCOMPARE(rows[0].size(), 2 + 3 * 8);
        QVERIFY(!rows[0].contains(QStringLiteral("Treble 0 level_db")));
        QCOMPARE(rows[0][2 + 3 * 7], QStringLiteral("Bass 0 level_db"));
        QCOMPARE(Number(rows[1 + 300 - FirstPoint][2 + 3 * 7]), Curves[9][300]);

        Row(3)->setCheckState(0, Qt::Checked);
        Row(8)->setCheckState(0, Qt::Checked);
        plot->HideCursor();
        QCOMPARE(plot->Grab(), all);
    }

    // A name of one's own reaches the legend, the readout and the CSV and stays with its
    // snapshot as newer ones push it down; an empty name gives back the setting's.
    void aRenamedSnapshotKeepsItsName()
    {
        Row(2)->setText(0, QStringLiteral("  Bright cap  "));
        QCOMPARE(plot->TraceName(2), QStringLiteral("Bright cap"));
        QCOMPARE(plot->Traces().LegendName(2), QStringLiteral("Bright cap"));
        w->Child<QAction>("actPlotSnapshot")->trigger();
        Settle();
        QCOMPARE(list->topLevelItemCount(), 11);
        QCOMPARE(Row(3)->text(0), QStringLiteral("Bright cap"));
        QCOMPARE(plot->TraceName(3), QStringLiteral("Bright cap"));
        QCOMPARE(plot->TraceName(1), QStringLiteral("Marshall 5/5/5"));
        plot->SetCursorPoint(400);
        QVERIFY(plot->ReadoutLines()[4].startsWith(QStringLiteral("Bright cap ")));
        const QList<QStringList> rows = Csv(ExportCsv(QStringLiteral("named.csv")));
        QCOMPARE(rows[0][2 + 3 * 3], QStringLiteral("Bright cap level_db"));

        // Deleting a newer one moves it up, name and all.
        list->setCurrentItem(Row(1));
        w->Child<QPushButton>("btnTraceDelete")->click();
        QCOMPARE(plot->TraceName(2), QStringLiteral("Bright cap"));
        Row(2)->setText(0, QString());
        QCOMPARE(plot->TraceName(2), QStringLiteral("Treble 5"));
        QCOMPARE(CurveStore.FName[2], std::string());
    }

    // Delete takes one snapshot out; a full store makes room again; the last one gone
    // leaves nothing to clear; the Delete key does the same as the button.
    void deletingSnapshotsKeepsTheButtonsRight()
    {
        auto* snapshot = w->Child<QPushButton>("btnSnapshot");
        auto* clear = w->Child<QPushButton>("btnClear");
        while (CurveCount < MaxCurves)
            w->Child<QAction>("actPlotSnapshot")->trigger();
        QVERIFY(!snapshot->isEnabled());
        Settle();
        QCOMPARE(list->topLevelItemCount(), MaxCurves);
        const TCurve oldest = Curves[MaxCurves - 1];
        list->setCurrentItem(Row(5));
        w->Child<QPushButton>("btnTraceDelete")->click();
        QCOMPARE(CurveCount, MaxCurves - 1);
        QVERIFY(snapshot->isEnabled());
        QCOMPARE(list->topLevelItemCount(), MaxCurves - 1);
        QVERIFY(std::memcmp(&Curves[MaxCurves - 2], &oldest, sizeof(TCurve)) == 0);
        // The selection moves to the next older one, so Delete can be pressed again.
        QCOMPARE(w->Child<TTraceList>("FTraceList")->Selected(), 5);

        while (CurveCount > 1) {
            list->setCurrentItem(Row(1));
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Delete);
        }
        QCOMPARE(list->topLevelItemCount(), 1);
        QVERIFY(!clear->isEnabled());
        // The live trace stays, whatever is pressed.
        list->setCurrentItem(Row(0));
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(CurveCount, 1);
    }

    // The selected row follows its snapshot as a new one pushes it down, so
    // Delete and Use as reference act on the trace the user picked.
    void theSelectionFollowsItsTrace()
    {
        auto* panel = w->Child<TTraceList>("FTraceList");
        list->setCurrentItem(Row(3)); // Treble 0
        w->Child<QAction>("actPlotSnapshot")->trigger();
        Settle();
        QCOMPARE(panel->Selected(), 4);
        QCOMPARE(Row(4)->text(0), QStringLiteral("Treble 0"));
        w->Child<QPushButton>("btnTraceReference")->click();
        QCOMPARE(CurveStore.FReference, 4);
        w->Child<QAction>("actPlotSnapshot")->trigger();
        Settle();
        w->Child<QPushButton>("btnTraceDelete")->click();
        QCOMPARE(CurveCount, 11);
        for (int k = 0; k < CurveCount; ++k)
            QVERIFY2(plot->TraceName(k) != QStringLiteral("Treble 0"), qPrintable(plot->TraceName(k)));
        QCOMPARE(plot->TraceName(4), QStringLiteral("Treble 5"));
        QCOMPARE(plot->TraceName(5), QStringLiteral("Mid 10"));
        QCOMPARE(CurveStore.FReference, -1);

        // The context menu does what the buttons do, and opens the name for editing.
        list->setCurrentItem(Row(2));
        list->findChild<QAction*>(QStringLiteral("actTraceReference"))->trigger();
        QCOMPARE(CurveStore.FReference, 2);
        QVERIFY(!list->findChild<QLineEdit*>());
        list->findChild<QAction*>(QStringLiteral("actTraceRename"))->trigger();
        QVERIFY(list->findChild<QLineEdit*>()); // the name's editor
        list->findChild<QAction*>(QStringLiteral("actTraceDelete"))->trigger();
        QCOMPARE(CurveCount, 10);
        QCOMPARE(CurveStore.FReference, -1);
        list->setCurrentItem(Row(0));
        QVERIFY(!list->findChild<QAction*>(QStringLiteral("actTraceDelete"))->isEnabled());
        QVERIFY(!list->findChild<QAction*>(QStringLiteral("actTraceRename"))->isEnabled());
    }

    // Every trace minus the reference: the reference on the 0 dB line, the readout, the
    // CSV and the figures reading the same differences; a hidden reference still counts.
    void differenceFromTheReference()
    {
        list->setCurrentItem(Row(9)); // Bass 0
        w->Child<QPushButton>("btnTraceReference")->click();
        QCOMPARE(CurveStore.FReference, 9);
        QCOMPARE(Row(9)->text(1), QStringLiteral("reference"));
        QCOMPARE(Row(0)->text(1), QString());
        w->Child<QAction>("actViewDifference")->trigger();
        QVERIFY(w->Child<QAction>("actViewDifference")->isChecked());
        plot->Grab();

        const TPlotTraces& traces = plot->Traces();
        QCOMPARE(traces.ReferencePlace(), 9);
        QCOMPARE(traces.LegendName(9), QStringLiteral("Bass 0 (reference)"));
        for (const double v : traces.ShownLevel(9).v)
            QCOMPARE(v, 0.0);
        // The axis holds the differences and 0 dB.
        double hi = 0, lo = 0;
        for (int k = 0; k < 10; ++k)
            for (int a = FirstPoint + 1; a <= LastPoint; ++a) {
                hi = std::max(hi, Curves[k][a] - Curves[9][a]);
                lo = std::min(lo, Curves[k][a] - Curves[9][a]);
            }
        QVERIFY(plot->Scale().MaxDB() >= hi && plot->Scale().MaxDB() < hi + 2.01);
        QVERIFY(plot->Scale().MinDB() <= lo && plot->Scale().MinDB() > lo - 2.01);

        plot->SetCursorPoint(256);
        QStringList lines = plot->ReadoutLines();
        QCOMPARE(lines.size(), 11);
        for (int k = 0; k < 10; ++k)
            QCOMPARE(lines[1 + k],
                     plot->TraceName(k) + QLatin1Char(' ') + Relative(Curves[k][256] - Curves[9][256]));

        const QList<QStringList> rows = Csv(ExportCsv(QStringLiteral("diff.csv")));
        QCOMPARE(rows[0][2], QStringLiteral("Marshall 5/5/5 level_diff_db"));
        QCOMPARE(rows[0][3], QStringLiteral("Marshall 5/5/5 phase_deg"));
        for (int a = FirstPoint; a <= LastPoint; ++a)
            for (int k = 0; k < 10; ++k) {
                QCOMPARE(Number(rows[1 + a - FirstPoint][2 + 3 * k]), Curves[k][a] - Curves[9][a]);
                QCOMPARE(Number(rows[1 + a - FirstPoint][3 + 3 * k]), PhaseCurves[k][a]);
            }

        w->Child<QAction>("actPlotFigures")->trigger();
        auto* figures = w->Child<TFiguresPanel>("FFigures");
        TCurve live;
        for (int a = FirstPoint; a <= LastPoint; ++a)
            live[a] = Curves[0][a] - Curves[9][a];
        QCOMPARE(figures->Lines(), KeyFigureLines(live));
        QVERIFY(figures->findChild<QLabel*>(QStringLiteral("labFiguresBand"))
                    ->text()
                    .startsWith(QStringLiteral("The live trace minus the reference")));

        // Hidden, the reference is still what the others are measured from.
        Row(9)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(plot->Traces().Count(), 9);
        QCOMPARE(plot->Traces().ShownLevel(1)[300], Curves[1][300] - Curves[9][300]);
        QCOMPARE(plot->Traces().ReferencePlace(), -1);

        // Deleted, the live trace takes over.
        list->setCurrentItem(Row(9));
        w->Child<QPushButton>("btnTraceDelete")->click();
        QCOMPARE(CurveStore.FReference, -1);
        QCOMPARE(plot->Traces().ShownLevel(1)[300], Curves[1][300] - Curves[0][300]);
        QCOMPARE(Row(0)->text(1), QStringLiteral("reference"));
        QCOMPARE(figures->Lines(), KeyFigureLines(plot->Traces().ShownLevel(0)));

        // Off again: the plain levels and the fixed axis.
        w->Child<QAction>("actViewDifference")->trigger();
        QCOMPARE(plot->Traces().ShownLevel(1)[300], Curves[1][300]);
        plot->Grab();
        QCOMPARE(plot->Scale().MaxDB(), 0);
        QCOMPARE(plot->Scale().MinDB(), -50);
        QCOMPARE(figures->Lines(), KeyFigureLines(Curves[0]));
    }

    // Every trace at 0 dB at 1 kHz; with the difference too, normalised first.
    void normalisedAtOneKilohertz_data()
    {
        QTest::addColumn<bool>("difference");
        QTest::addColumn<QString>("column");
        QTest::newRow("normalised") << false << "level_norm_db";
        QTest::newRow("normalised difference") << true << "level_norm_diff_db";
    }
    void normalisedAtOneKilohertz()
    {
        QFETCH(bool, difference);
        QFETCH(QString, column);
        list->setCurrentItem(Row(4)); // Mid 10
        w->Child<QPushButton>("btnTraceReference")->click();
        w->Child<QAction>("actViewNormalise")->trigger();
        if (difference)
            w->Child<QAction>("actViewDifference")->trigger();
        plot->SetCursorPoint(384);
        const QStringList lines = plot->ReadoutLines();
        QCOMPARE(lines.size(), 11);
        for (int k = 0; k < 10; ++k)
            QCOMPARE(lines[1 + k], plot->TraceName(k) + QStringLiteral(" 0.0dB"));
        auto norm = [](int k, int a) { return Curves[k][a] - Curves[k][384]; };
        const QList<QStringList> rows = Csv(ExportCsv(QStringLiteral("norm.csv")));
        QCOMPARE(rows[0][2 + 3 * 4], QStringLiteral("Mid 10 ") + column);
        for (int a = FirstPoint; a <= LastPoint; ++a)
            for (int k = 0; k < 10; ++k) {
                const double want = difference ? norm(k, a) - norm(4, a) : norm(k, a);
                QCOMPARE(Number(rows[1 + a - FirstPoint][2 + 3 * k]), want);
            }
        // The live trace's figures as shown: 0 dB at 1 kHz.
        w->Child<QAction>("actPlotFigures")->trigger();
        const QStringList figures = w->Child<TFiguresPanel>("FFigures")->Lines();
        QVERIFY(figures.contains(QStringLiteral("At 1kHz: 0.0dB")));
        // The phase view is not relative: the level beside the phase is as stored.
        w->Child<QAction>("actViewPhase")->trigger();
        plot->SetCursorPoint(300);
        QVERIFY(plot->ReadoutLines()[1].startsWith(plot->TraceName(0) + QLatin1Char(' ') +
                                                   QString::fromStdString(FormatLevel(Curves[0][300]))));
    }

    // The tolerance band is in absolute levels: a relative level view neither
    // shades nor reads it, the plain level view and the phase view still do.
    void theToleranceBandStaysOutOfTheRelativeViews()
    {
        auto band = std::make_unique<TToleranceBand>();
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            band->nominal[a] = band->p50[a] = Curves[0][a];
            band->p5[a] = band->min[a] = Curves[0][a] - 3;
            band->p95[a] = band->max[a] = Curves[0][a] + 3;
        }
        plot->SetBand(*band);
        plot->SetCursorPoint(400);
        QVERIFY(plot->Readout().band);
        const QImage shaded = plot->Grab();
        w->Child<QAction>("actViewNormalise")->trigger();
        QVERIFY(!plot->Readout().band);
        const QImage relative = plot->Grab();
        plot->ClearBand();
        QCOMPARE(plot->Grab(), relative); // nothing of the band was drawn
        plot->SetBand(*band);
        w->Child<QAction>("actViewNormalise")->trigger();
        QVERIFY(plot->Readout().band);
        QCOMPARE(plot->Grab(), shaded);
    }

    // With the live trace as the reference, turning a knob moves every snapshot on the
    // screen, not only the live line.
    void aLiveReferenceRedrawsTheSnapshots()
    {
        w->Child<QAction>("actViewDifference")->trigger();
        const int n = 420 - FirstPoint;
        const int x = plot->XPos()[n];
        auto onScreen = [&](int k) {
            const QImage image = plot->Grab();
            const int y = plot->DbToY(plot->Traces().ShownLevel(k).v[n]);
            // The snapshot's colour on its column, a pixel either way for the line's slope.
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixelColor(QPoint(x, y + dy) * image.devicePixelRatio()).rgb() ==
                    ToQColor(plot->Traces().Colour(k)).rgb())
                    return true;
            return false;
        };
        // Bass 0, drawn last, so nothing lies over it.
        QVERIFY(onScreen(9));
        const int background = plot->DrawCounts().background;
        w->Child<QSlider>("tbTreble")->setValue(95);
        QCoreApplication::processEvents();
        QVERIFY(onScreen(9));
        QVERIFY(plot->DrawCounts().background > background);
        QCOMPARE(plot->Traces().ShownLevel(9).v[n], Curves[9][420] - Curves[0][420]);
    }

    // Clear empties the list and drops a snapshot reference; the live one takes over.
    void clearDropsTheSnapshotsReference()
    {
        list->setCurrentItem(Row(3));
        w->Child<QPushButton>("btnTraceReference")->click();
        w->Child<QAction>("actPlotClear")->trigger();
        Settle();
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(CurveStore.FReference, -1);
        QCOMPARE(Row(0)->text(1), QStringLiteral("reference"));
        // The reference button on the reference gives it back to the live trace.
        w->Child<QAction>("actPlotSnapshot")->trigger();
        Settle();
        list->setCurrentItem(Row(1));
        w->Child<QPushButton>("btnTraceReference")->click();
        QCOMPARE(CurveStore.FReference, 1);
        w->Child<QPushButton>("btnTraceReference")->click();
        QCOMPARE(CurveStore.FReference, -1);
    }

    // Paper shows the stored levels on its fixed axis, whatever the view, and
    // leaves a hidden snapshot out as the screen does.
    void thePrintedPageShowsStoredLevelsOfTheShownTraces()
    {
        auto page = [] {
            QImage img(850, 1100, QImage::Format_RGB32);
            img.setDotsPerMeterX(3937);
            img.setDotsPerMeterY(3937);
            img.fill(Qt::white);
            QPainter p(&img);
            RenderPrintPage(p, img.width(), img.height(), Library().Get("marshall"), SymbolList);
            return img;
        };
        const QImage all = page();
        w->Child<QAction>("actViewDifference")->trigger();
        w->Child<QAction>("actViewNormalise")->trigger();
        QCOMPARE(page(), all);
        Row(9)->setCheckState(0, Qt::Unchecked);
        const QImage some = page();
        QVERIFY(some != all);
        Row(9)->setCheckState(0, Qt::Checked);
        QCOMPARE(page(), all);
    }

    // Where a shorted output meets the reference, the readout says there is no
    // value rather than printing a sign on one.
    void theReadoutOfAnUncomparableLevel()
    {
        TCurveStore store;
        store.FCount = 2;
        store.Rename(1, "snap");
        for (int k = 0; k < 2; ++k)
            for (double& v : store.FLevel[k].v)
                v = -6.0 * (k + 1);
        store.FLevel[0][300] = -std::numeric_limits<double>::infinity();
        LevelView = {true, false};
        const TPlotTraces traces(&store);
        TPlotReadout readout;
        readout.ShowCursor(300);
        const std::vector<TReadoutLine> at =
            ReadoutLinesOf(readout.Read(traces, 0, TPlotView::Level), traces);
        readout.ShowCursor(200);
        const std::vector<TReadoutLine> away =
            ReadoutLinesOf(readout.Read(traces, 0, TPlotView::Level), traces);
        LevelView = {};
        QCOMPARE(at.size(), size_t(3));
        QCOMPARE(at[1].text, QStringLiteral("Live -dB"));
        QCOMPARE(at[2].text, QStringLiteral("snap -dB"));
        QCOMPARE(away[1].text, QStringLiteral("Live 0.0dB"));
        QCOMPARE(away[2].text, QStringLiteral("snap -6.0dB"));
    }

    // The legend sizes itself for the names it draws: the live one with "(live)".
    void theLegendLaysOutTheMarkedNames()
    {
        TCurveStore store;
        store.FCount = 3;
        for (int k = 0; k < 3; ++k)
            for (double& v : store.FLevel[k].v)
                v = -10.0 * (k + 1);
        store.Rename(1, QStringLiteral("A").toStdString());
        store.Rename(2, QStringLiteral("B").toStdString());
        const TPlotTraces traces(&store);
        const TLegendGrid grid;
        const TPlotScale& scale = grid.scale;
        const TPointColumns& columns = grid.columns;
        QImage image(600, 300, QImage::Format_RGB32);
        const QFont font(QStringLiteral("Arial"), 9);
        const TPlotFrame frame{scale, columns, traces, font, &image, 8, 0x00FF00};
        TPlotLegend legend;
        QPainter p(&image);
        legend.Draw(p, frame, true);
        const QFontMetrics fm(font, &image);
        QCOMPARE(traces.LegendName(0), QStringLiteral("Live"));
        QCOMPARE(legend.Rect().width(), 3 * BoxPad + 8 + fm.horizontalAdvance(QStringLiteral("Live")));
        store.FInfo[0].circuit = "marshall";
        traces.Refresh();
        QVERIFY(traces.LegendName(0).endsWith(QStringLiteral(" (live)")));
        legend.Draw(p, frame, true);
        QCOMPARE(legend.Rect().width(), 3 * BoxPad + 8 + fm.horizontalAdvance(traces.LegendName(0)));
    }

    // Drawn once and copied while it shows the same: each change must show at
    // once, pixel for pixel as the box drawn straight onto the plot.
    void theKeptLegendFollowsEveryChange()
    {
        TCurveStore store;
        store.FCount = 3;
        for (int k = 0; k < MaxCurves; ++k)
            for (double& v : store.FLevel[k].v)
                v = -10.0 * (k + 1);
        store.FColour[1] = 0xFF8000;
        store.FColour[2] = 0x4080FF;
        const TPlotTraces traces(&store);
        const TLegendGrid grid;
        const TPlotScale& scale = grid.scale;
        const TPointColumns& columns = grid.columns;
        QFont font(QStringLiteral("Arial"), 9);
        TColour live = 0x00FF00;
        TPlotLegend kept;
        const auto check = [&](const char* what) {
            traces.Refresh();
            const TPlotFrame frame{scale, columns, traces, font, nullptr, 8, live};
            QImage copied(600, 300, QImage::Format_RGB32);
            copied.fill(Qt::darkGray);
            {
                QPainter p(&copied);
                kept.Draw(p, frame, true);
            }
            // Shifted by a whole pixel, a painter draws the box itself.
            QImage drawn(610, 300, QImage::Format_RGB32);
            drawn.fill(Qt::darkGray);
            TPlotLegend straight;
            {
                QPainter p(&drawn);
                p.translate(10, 0);
                straight.Draw(p, frame, true);
            }
            QVERIFY2(!kept.Rect().isEmpty() && kept.Rect() == straight.Rect(), what);
            QVERIFY2(copied.copy(kept.Rect()) == drawn.copy(kept.Rect().translated(10, 0)), what);
        };
        check("first");
        check("again, unchanged");
        store.Rename(1, "R4 = 220k");
        check("renamed");
        store.FColour[2] = 0xFFFFFF;
        check("recoloured");
        live = 0xFF00FF;
        check("live colour");
        font.setPointSize(12);
        check("larger font");
        store.FCount = 5;
        check("more snapshots");
    }
};

QTEST_MAIN(TestTraceList)
#include "test_tracelist.moc"
