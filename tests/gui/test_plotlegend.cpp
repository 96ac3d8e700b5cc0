#include <QtTest>

#include <QDockWidget>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>

#include "app/gui/mainwindow.h"
#include "calc/traceinfo.h"
#include "circuit/core/builtins.h"
#include "model/core/notation.h"
#include "plot/gui/figurespanel.h"
#include "plot/gui/plotexport.h"
#include "plot/gui/plotter.h"
#include "testsupport.h"

using namespace qm;

namespace {

void Fill(int curve, double v)
{
    for (int i = FirstPoint; i <= LastPoint; ++i)
        Curves[curve][i] = v;
}

} // namespace

class TestPlotLegend : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SetNumberFormat({'.', ','});
        ResetProgramState();
    }

    void sweepSnapshotsAreNamedAfterTheirControl()
    {
        test::ScriptedPrompter prompter;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Child<QAction>("actPlotExample")->trigger();
        QCOMPARE(CurveCount, 10);
        const QStringList want = {QStringLiteral("Marshall 5/5/5"), QStringLiteral("Treble 10"),
                                  QStringLiteral("Treble 5"),       QStringLiteral("Treble 0"),
                                  QStringLiteral("Mid 10"),         QStringLiteral("Mid 5"),
                                  QStringLiteral("Mid 0"),          QStringLiteral("Bass 10"),
                                  QStringLiteral("Bass 5"),         QStringLiteral("Bass 0")};
        for (int k = 0; k < 10; ++k)
            QCOMPARE(w.Child<TPlotter>("FPlotter")->TraceName(k), want[k]);
        QCOMPARE(QString::fromStdString(FullText(CurveInfos[9])),
                 QStringLiteral(
                     "Marshall: Bass 0, Mid 5, Treble 5; resolution Medium; components at their defaults"));

        // The legend stands on the plot, one row per trace, live trace first.
        w.Child<TPlotter>("FPlotter")->Grab();
        const QRect legend = w.Child<TPlotter>("FPlotter")->LegendRect();
        QVERIFY(!legend.isEmpty());
        QVERIFY(w.Child<TPlotter>("FPlotter")->rect().contains(legend));
        QCOMPARE(w.Child<TPlotter>("FPlotter")->LegendEntryAt(legend.topLeft() + QPoint(10, 5)), 0);
        QCOMPARE(w.Child<TPlotter>("FPlotter")->LegendEntryAt(legend.bottomLeft() + QPoint(10, -5)), 9);
        QCOMPARE(w.Child<TPlotter>("FPlotter")->LegendEntryAt(legend.topLeft() - QPoint(2, 2)), -1);
    }

    // What the screen shows of the plot must be what the plot composes: a
    // snapshot brings the legend at once, and a pointer passing afterwards
    // leaves no torn rows.
    void snapshotRepaintsThePlot()
    {
        test::ScriptedPrompter prompter;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* plot = w.Child<TPlotter>("FPlotter");
        const auto screen = [&] {
            QCoreApplication::processEvents();
            const QPoint at = plot->mapTo(&w, QPoint(0, 0));
            return w.screen()
                ->grabWindow(w.winId(), at.x(), at.y(), plot->width(), plot->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto composed = [&] {
            QImage image;
            plot->Compose(image);
            return image;
        };
        QTRY_COMPARE(screen(), composed());
        w.Child<QAction>("actPlotClear")->trigger();
        QCOMPARE(screen(), composed());
        w.Child<QAction>("actPlotSnapshot")->trigger();
        QCOMPARE(CurveCount, 2);
        const QImage shown = screen();
        const QImage want = composed();
        QVERIFY(!plot->LegendRect().isEmpty());
        QCOMPARE(shown, want);

        w.Child<QAction>("actPlotExample")->trigger();
        QCOMPARE(screen(), composed());
        // A name changed with no repaint asked for (as the sweep names its
        // snapshots): the next paint, however small, shows the whole legend anew.
        LabelCurve(1, "Renamed");
        QTest::mouseMove(plot, QPoint(plot->width() - 30, plot->height() / 2));
        QTest::mouseMove(plot, QPoint(60, plot->height() / 2));
        QCOMPARE(screen(), plot->Grab());
    }

    // Snapshots that differ only in the load read apart everywhere a trace is
    // named, and the CSV export gives every trace columns of its own.
    void theLoadNamesTheTrace()
    {
        test::ScriptedPrompter prompter;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* plot = w.Child<TPlotter>("FPlotter");
        const auto setLoad = [&](const char* edit, const char* text) {
            auto* e = w.Child<QLineEdit>(edit);
            e->setText(QString::fromUtf8(text));
            emit e->editingFinished();
        };
        w.Child<QAction>("actPlotSnapshot")->trigger();
        setLoad("edtLoadR", "10k");
        w.Child<QAction>("actPlotSnapshot")->trigger();
        setLoad("edtLoadR", "");
        setLoad("edtLoadC", "10n");
        w.Child<QAction>("actPlotSnapshot")->trigger();
        QCOMPARE(CurveCount, 4);
        const QStringList want = {
            QStringLiteral("Marshall 5/5/5, load 10nF"), QStringLiteral("Marshall 5/5/5, load 10nF"),
            QStringLiteral("Marshall 5/5/5, load 10k\u03a9"), QStringLiteral("Marshall 5/5/5")};
        for (int k = 0; k < 4; ++k)
            QCOMPARE(plot->TraceName(k), want[k]);
        QVERIFY(QString::fromStdString(FullText(CurveInfos[2])).endsWith(QStringLiteral("; load 10k\u03a9")));

        // The live trace and its snapshot share a setting, yet not a column.
        const QByteArray csv = PlotCsv(*plot);
        QList<QByteArray> header(1);
        bool quoted = false;
        for (const char c : csv.left(csv.indexOf('\n'))) {
            if (c == '"')
                quoted = !quoted;
            if (c == ',' && !quoted)
                header.append(QByteArray());
            else
                header.back().append(c);
        }
        QCOMPARE(header.size(), 2 + 4 * 3);
        QCOMPARE(QSet<QByteArray>(header.begin(), header.end()).size(), header.size());
    }

    void withoutSnapshotsThePlotIsUnchanged()
    {
        TPlotter plot(nullptr);
        plot.resize(407, 436);
        Fill(0, -20);
        CurveInfos[0] = TTraceInfo();
        CurveInfos[0].circuit = "fender";
        ++CurveInfoRevision;
        QImage withLegend, without;
        plot.Compose(withLegend);
        QVERIFY(plot.LegendRect().isEmpty());
        ShowLegend = false;
        plot.Compose(without);
        QCOMPARE(withLegend, without);

        // A snapshot brings the legend; the switch takes it away again.
        CurveCount = 2;
        Fill(1, -30);
        plot.DrawBackground();
        ShowLegend = true;
        plot.Compose(withLegend);
        QVERIFY(!plot.LegendRect().isEmpty());
        ShowLegend = false;
        plot.Compose(without);
        QVERIFY(plot.LegendRect().isEmpty());
        QVERIFY(withLegend != without);
    }

    void legendStandsWhereTheTracesAreNot_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("atTop");
        QTest::newRow("traces high: legend low") << -3.0 << false;
        QTest::newRow("traces low: legend high") << -47.0 << true;
    }
    void legendStandsWhereTheTracesAreNot()
    {
        QFETCH(double, level);
        QFETCH(bool, atTop);
        TPlotter plot(nullptr);
        plot.resize(407, 436);
        CurveCount = 3;
        for (int k = 0; k < 3; ++k)
            Fill(k, level - k);
        QImage img;
        plot.Compose(img);
        const QRect legend = plot.LegendRect();
        QVERIFY(!legend.isEmpty());
        QCOMPARE(legend.center().y() < 436 / 2, atTop);
        // Right-hand corners come first when both sides are free.
        QVERIFY(legend.center().x() > 407 / 2);
        for (int k = 0; k < 3; ++k)
            QVERIFY(!legend.contains(legend.center().x(), plot.DbToY(level - k)));
    }

    void menuSwitchesLegendAndFigures()
    {
        test::ScriptedPrompter prompter;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.Child<QAction>("actPlotLegend")->isChecked());
        w.Child<QAction>("actPlotLegend")->trigger();
        QVERIFY(!w.Child<QAction>("actPlotLegend")->isChecked());
        QVERIFY(!ShowLegend);
        w.Child<QAction>("actPlotLegend")->trigger();
        QVERIFY(ShowLegend);

        // Figures: off at start, then following every change of the live trace. The
        // Marshall default at Medium resolution: the scoop on its evaluated points.
        QVERIFY(!w.Child<QAction>("actPlotFigures")->isChecked());
        QVERIFY(w.Child<QDockWidget>("FiguresDock")->isHidden());
        w.Child<QAction>("actPlotFigures")->trigger();
        QVERIFY(w.Child<QAction>("actPlotFigures")->isChecked());
        QVERIFY(!w.Child<QDockWidget>("FiguresDock")->isHidden());
        const QStringList before = w.Child<TFiguresPanel>("FFigures")->Lines();
        QCOMPARE(before, KeyFigureLines(Curves[0]));
        QVERIFY2(before[1].startsWith(
                     QStringLiteral("Deepest dip: -10.0dB at 698Hz, 4.5dB below the peak at 107Hz")),
                 qPrintable(before[1]));
        w.Child<QSlider>("tbMid")->setValue(0);
        QVERIFY(w.Child<TFiguresPanel>("FFigures")->Lines() != before);
        QCOMPARE(w.Child<TFiguresPanel>("FFigures")->Lines(), KeyFigureLines(Curves[0]));
        w.Child<QAction>("actPlotFigures")->trigger();
        QVERIFY(w.Child<QDockWidget>("FiguresDock")->isHidden());
        QVERIFY(!w.Child<QAction>("actPlotFigures")->isChecked());
    }

    void figuresOfACurveWithoutDip()
    {
        TCurve flat{};
        for (int i = FirstPoint; i <= LastPoint; ++i)
            flat[i] = -6;
        const QStringList lines = KeyFigureLines(flat);
        QCOMPARE(lines,
                 QStringList({QStringLiteral("Maximum: -6.0dB at 20.0Hz"),
                              QStringLiteral("Deepest dip: none, no dip between two peaks"),
                              QStringLiteral("-3dB points: low none down to 20.0Hz, high none up to 20.0kHz"),
                              QStringLiteral("At 100Hz: -6.0dB"), QStringLiteral("At 1kHz: -6.0dB"),
                              QStringLiteral("At 10kHz: -6.0dB"),
                              QStringLiteral("Spread: 0.0dB over 82.0Hz to 5.00kHz")}));
    }
};

QTEST_MAIN(TestPlotLegend)
#include "test_plotlegend.moc"
