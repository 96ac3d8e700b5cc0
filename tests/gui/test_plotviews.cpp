#include <QtTest>

#include <QImage>
#include <QPainter>

#include "app/gui/mainwindow.h"
#include "calc/sweep.h"
#include "circuit/core/builtins.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "plot/gui/plotter.h"
#include "plot/gui/printpage.h"
#include "testsupport.h"

using namespace qm;

namespace {

constexpr QRgb Lime = 0xFF00FF00u;
constexpr QRgb Red = 0xFFFF0000u;
constexpr QRgb Black = 0xFF000000u;

void Fill(TCurve& c, double v)
{
    for (int i = FirstPoint; i <= LastPoint; ++i)
        c[i] = v;
}

QRgb Px(const QImage& img, int x, int y)
{
    return img.pixel(x, y) | 0xFF000000u;
}

bool AnyNonBlack(const QImage& img, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Px(img, x, y) != Black)
                return true;
    return false;
}

} // namespace

class TestPlotViews : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SetNumberFormat({'.', ','});
        ResetProgramState();
        // Live trace and one red snapshot, with a level, a phase and an impedance each.
        CurveCount = 2;
        CurveColours[1] = 0xFF0000;
        Fill(Curves[0], -20);
        Fill(Curves[1], -30);
        Fill(PhaseCurves[0], 90);
        Fill(PhaseCurves[1], -90);
        Fill(ZinCurves[0], 2e3);
        Fill(ZinCurves[1], 5e4);
        ShowLegend = false;
    }

    void everyTraceInEveryView()
    {
        TPlotter plot(nullptr);
        plot.resize(407, 436);
        const int x = plot.XPos()[300 - FirstPoint];
        QImage img;
        plot.Compose(img);
        QCOMPARE(Px(img, x, plot.DbToY(-20)), Lime);
        QCOMPARE(Px(img, x, plot.DbToY(-30)), Red);
        const int drawn = plot.DrawCounts().background;

        // Phase, fixed axis: -180 at the bottom, 180 at the top, labels every 45 degrees.
        PlotView = TPlotView::Phase;
        plot.Compose(img);
        QCOMPARE(plot.DrawCounts().background, drawn + 1);
        QCOMPARE(plot.AxisTop(), 180.0);
        QCOMPARE(plot.AxisBottom(), -180.0);
        QCOMPARE(plot.YOf(180), 8);
        QCOMPARE(plot.YOf(-180), 412);
        QCOMPARE(plot.YOf(90), 8 + 101); // 90 * 404 / 360 = 101
        QCOMPARE(Px(img, x, plot.YOf(90)), Lime);
        QCOMPARE(Px(img, x, plot.YOf(-90)), Red);
        for (int v : {-180, -45, 0, 135})
            QVERIFY2(AnyNonBlack(img, QRect(0, plot.YOf(v) - 2, 37, 5)), qPrintable(QString::number(v)));
        QVERIFY(!AnyNonBlack(img, QRect(0, plot.YOf(-112) - 2, 37, 5)));

        // Automatic phase axis: whole tens around the curves.
        AutoPhaseScale = true;
        PhaseCurves[0][400] = 93;
        plot.Compose(img);
        QCOMPARE(plot.AxisTop(), 100.0);
        QCOMPARE(plot.AxisBottom(), -90.0);

        // Impedance: whole decades around the curves on a log axis.
        PlotView = TPlotView::Impedance;
        plot.Compose(img);
        QCOMPARE(plot.AxisTop(), 5.0);
        QCOMPARE(plot.AxisBottom(), 3.0);
        QCOMPARE(plot.YOf(1e4), 8 + 202);
        QCOMPARE(plot.YOf(1e5), 8);
        QCOMPARE(Px(img, x, plot.YOf(2e3)), Lime);
        QCOMPARE(Px(img, x, plot.YOf(5e4)), Red);
        QVERIFY(plot.YOf(2e3) > plot.YOf(5e4));

        // And back: the level plot as it was.
        PlotView = TPlotView::Level;
        QImage level;
        plot.Compose(level);
        QCOMPARE(Px(level, x, plot.DbToY(-20)), Lime);
        QCOMPARE(Px(level, x, plot.DbToY(-30)), Red);
        QCOMPARE(Px(level, x, plot.YOf(90)), Px(level, x + 1, plot.YOf(90))); // no phase trace left
    }

    void readoutInEveryView()
    {
        TPlotter plot(nullptr);
        plot.resize(407, 436);
        // Between two points whose impedances are a decade apart either way.
        ZinCurves[0][300] = 1e3;
        ZinCurves[0][301] = 1e5;
        plot.SetCursorPoint(300.5);
        QCOMPARE(plot.ReadoutLines()[1], QStringLiteral("Live -20.0dB"));

        PlotView = TPlotView::Phase;
        QCOMPARE(plot.ReadoutLines()[1], QStringLiteral("Live -20.0dB 90.0\u00b0"));
        QCOMPARE(plot.ReadoutLines()[2], QStringLiteral("#1 -30.0dB -90.0\u00b0"));

        // On the log axis the drawn line runs through the geometric mean.
        PlotView = TPlotView::Impedance;
        QCOMPARE(plot.Readout().value[0], 1e4);
        QCOMPARE(plot.ReadoutLines()[1], QStringLiteral("Live 10.0k\u03a9"));
        QCOMPARE(plot.ReadoutLines()[2], QStringLiteral("#1 50.0k\u03a9"));

        // Markers give the difference in the view's own quantity.
        PlotView = TPlotView::Phase;
        PhaseCurves[0][256] = 10;
        PhaseCurves[0][384] = 55;
        plot.SetCursorPoint(256);
        plot.DropMarker();
        plot.SetCursorPoint(384);
        plot.DropMarker();
        QVERIFY2(plot.ReadoutLines()[3].endsWith(QStringLiteral("\u0394 +45.0\u00b0")),
                 qPrintable(plot.ReadoutLines()[3]));
    }

    void menuChoosesTheViewAndPrintingStaysLevel()
    {
        test::ScriptedPrompter prompter;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.Child<QAction>("actViewLevel")->isChecked());
        QVERIFY(!w.Child<QAction>("actViewAutoPhase")->isChecked());

        auto printed = [&] {
            QImage page(800, 1000, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter p(&page);
            RenderPrintPage(p, page.width(), page.height(), w.ActiveCircuit(), SymbolList);
            return page;
        };
        w.Child<QAction>("actPlotSnapshot")->trigger();
        const QImage levelPage = printed();

        w.Child<QAction>("actViewPhase")->trigger();
        QCOMPARE(PlotView, TPlotView::Phase);
        QVERIFY(w.Child<QAction>("actViewPhase")->isChecked());
        QVERIFY(!w.Child<QAction>("actViewLevel")->isChecked());
        w.Child<QAction>("actViewAutoPhase")->trigger();
        QVERIFY(AutoPhaseScale);
        w.Child<TPlotter>("FPlotter")->Grab();
        QVERIFY(w.Child<TPlotter>("FPlotter")->AxisTop() < 180);
        QCOMPARE(printed(), levelPage);

        w.Child<QAction>("actViewImpedance")->trigger();
        QCOMPARE(PlotView, TPlotView::Impedance);
        QCOMPARE(printed(), levelPage);
        w.Child<QAction>("actViewLevel")->trigger();
        QCOMPARE(PlotView, TPlotView::Level);
    }
};

QTEST_MAIN(TestPlotViews)
#include "test_plotviews.moc"
