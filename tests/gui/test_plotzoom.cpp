// Zoom and pan: the window on the axes as a value, the gestures and keys that
// move it, the grid and labels that follow it, and the printed page that does not.

#include <QtTest>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <functional>

#include "calc/figures.h"
#include "calc/traceinfo.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "plot/gui/plotter.h"
#include "plot/gui/printpage.h"
#include "plot/gui/viewwindow.h"
#include "testsupport.h"

using namespace qm;

using TWindowAct = std::function<void(TViewWindow&)>;
using TPlotAct = std::function<void(TPlotter&)>;
Q_DECLARE_METATYPE(TViewWindow)
Q_DECLARE_METATYPE(TWindowAct)
Q_DECLARE_METATYPE(TPlotAct)

namespace {

constexpr int W = 952; // the plot in a 1280 x 800 window
constexpr int H = 764;

void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void Drag(QWidget& w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonPress, from, button, button);
    Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    Mouse(w, QEvent::MouseMove, to, Qt::NoButton, button);
    Mouse(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

void Wheel(QWidget& w, QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(at), w.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

void Key(QWidget& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(&w, &e);
}

TViewWindow Window(double lowHz, double highHz, double from = 0, double to = 1)
{
    TViewWindow v;
    v.SetFrequency(lowHz, highHz);
    v.SetY(from, to);
    return v;
}

// A 1-2-5 step: 1, 2 or 5 times a power of ten.
bool OneTwoFive(double step)
{
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    return std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6;
}

double Number(QString text, const QString& unit)
{
    text.chop(unit.size());
    return text.toDouble();
}

} // namespace

class TestPlotZoom : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SetNumberFormat({'.', ','});
        ResetPlotSettings();
        CurveStore.Reset();
        CurveCount = 3;
        for (int k = 0; k < CurveCount; ++k) {
            for (int i = FirstPoint; i <= LastPoint; ++i) {
                Curves[k][i] = -20 + 12 * std::sin((i - FirstPoint) / 30.0 + k) - 2 * k;
                PhaseCurves[k][i] = 90 * std::sin((i - FirstPoint) / 50.0 + k);
                ZinCurves[k][i] = 1e3 * std::pow(10.0, 2 * std::sin((i - FirstPoint) / 70.0 + k));
            }
            CurveColours[k] = PlotPalette[k];
            CurveInfos[k] = TTraceInfo{};
        }
        ++CurveInfoRevision;
    }

    void windowKeepsToItsLimits_data()
    {
        QTest::addColumn<TWindowAct>("act");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        using F = TWindowAct;
        const double full0 = TViewWindow::FullLow;
        const double full1 = TViewWindow::FullHigh;
        const double at1k = (3 - full0) / (full1 - full0); // where 1 kHz stands across the full axis
        QTest::newRow("start: everything") << F([](TViewWindow&) {}) << full0 << full1 << 0.0 << 1.0;
        QTest::newRow("zoom in about 1 kHz keeps it in place")
            << F([](TViewWindow& v) { v.ZoomFrequency(3, 0.5); }) << 2.0 << 3 + (full1 - 3) / 2 << 0.0 << 1.0;
        QTest::newRow("zoomed out past everything is everything exactly") << F([](TViewWindow& v) {
            v.ZoomFrequency(3.3, 0.37);
            v.ZoomFrequency(1.7, 50);
        }) << full0 << full1 << 0.0 << 1.0;
        QTest::newRow("zoom in stops at a tenth of a decade")
            << F([](TViewWindow& v) { v.ZoomFrequency(3, 1e-9); }) << 3 - at1k * 0.1 << 3 + (1 - at1k) * 0.1
            << 0.0 << 1.0;
        QTest::newRow("audio band") << F([](TViewWindow& v) { v.SetFrequency(20, 20000); })
                                    << std::log10(20.0) << std::log10(20000.0) << 0.0 << 1.0;
        QTest::newRow("a reversed pair is put in order")
            << F([](TViewWindow& v) { v.SetFrequency(20000, 20); }) << std::log10(20.0) << std::log10(20000.0)
            << 0.0 << 1.0;
        QTest::newRow("too narrow widens about its middle")
            << F([](TViewWindow& v) { v.SetFrequency(1000, 1010); }) << (3 + std::log10(1010.0)) / 2 - 0.05
            << (3 + std::log10(1010.0)) / 2 + 0.05 << 0.0 << 1.0;
        QTest::newRow("beyond the sweep is the sweep")
            << F([](TViewWindow& v) { v.SetFrequency(1, 1e6); }) << full0 << full1 << 0.0 << 1.0;
        QTest::newRow("narrow at the top end slides inside")
            << F([](TViewWindow& v) { v.SetFrequency(29000, 29400); }) << full1 - 0.1 << full1 << 0.0 << 1.0;
        QTest::newRow("pan stops at the top end") << F([](TViewWindow& v) {
            v.SetFrequency(1000, 2000);
            v.PanFrequency(10);
        }) << full1 - std::log10(2.0) << full1 << 0.0
                                                  << 1.0;
        QTest::newRow("pan stops at 10 Hz") << F([](TViewWindow& v) {
            v.SetFrequency(1000, 2000);
            v.PanFrequency(-10);
        }) << full0 << full0 + std::log10(2.0)
                                            << 0.0 << 1.0;
        QTest::newRow("the full view does not pan") << F([](TViewWindow& v) {
            v.PanFrequency(0.5);
            v.PanY(0.5);
        }) << full0 << full1 << 0.0 << 1.0;
        QTest::newRow("zero, negative and NaN are ignored") << F([](TViewWindow& v) {
            v.SetFrequency(0, 100);
            v.SetFrequency(-5, 100);
            v.SetFrequency(std::nan(""), 100);
            v.ZoomFrequency(std::nan(""), 0.5);
            v.ZoomFrequency(3, 0);
            v.ZoomFrequency(3, HUGE_VAL);
            v.PanFrequency(std::nan(""));
            v.SetY(std::nan(""), 0.5);
            v.ZoomY(0.5, -1);
        }) << full0 << full1 << 0.0 << 1.0;
        QTest::newRow("level zoom about the middle")
            << F([](TViewWindow& v) { v.ZoomY(0.5, 0.5); }) << full0 << full1 << 0.25 << 0.75;
        QTest::newRow("level zoom stops at a fiftieth")
            << F([](TViewWindow& v) { v.ZoomY(0, 1e-6); }) << full0 << full1 << 0.0 << 0.02;
        QTest::newRow("level pan stops at the top") << F([](TViewWindow& v) {
            v.ZoomY(0.5, 0.5);
            v.PanY(-1);
        }) << full0 << full1 << 0.0 << 0.5;
        QTest::newRow("a flat level window widens")
            << F([](TViewWindow& v) { v.SetY(0.3, 0.3); }) << full0 << full1 << 0.29 << 0.31;
    }

    void windowKeepsToItsLimits()
    {
        QFETCH(TWindowAct, act);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, from);
        QFETCH(double, to);
        TViewWindow v;
        act(v);
        QVERIFY2(std::fabs(v.Low() - low) < 1e-12, qPrintable(QString::number(v.Low(), 'g', 17)));
        QVERIFY2(std::fabs(v.High() - high) < 1e-12, qPrintable(QString::number(v.High(), 'g', 17)));
        QVERIFY2(std::fabs(v.YFrom() - from) < 1e-12, qPrintable(QString::number(v.YFrom(), 'g', 17)));
        QVERIFY2(std::fabs(v.YTo() - to) < 1e-12, qPrintable(QString::number(v.YTo(), 'g', 17)));
        QVERIFY(v.Low() >= TViewWindow::FullLow && v.High() <= TViewWindow::FullHigh);
        QVERIFY(v.High() - v.Low() >= TViewWindow::MinDecades - 1e-12);
        QCOMPARE(v.Full(),
                 low == TViewWindow::FullLow && high == TViewWindow::FullHigh && from == 0 && to == 1);
    }

    void gridSteps()
    {
        auto hertz = [](double low, double high, int level) {
            QList<double> out;
            for (const double v : LogTicks(std::log10(low), std::log10(high), level))
                out << std::round(std::pow(10.0, v) * 1000) / 1000;
            return out;
        };
        QCOMPARE(hertz(10, 29400, 0), QList<double>({10, 100, 1000, 10000}));
        QCOMPARE(hertz(100, 1000, 1), QList<double>({100, 200, 500, 1000}));
        QCOMPARE(hertz(300, 900, 2), QList<double>({300, 400, 500, 600, 700, 800, 900}));
        QCOMPARE(hertz(1000, 2000, 5),
                 QList<double>({1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000}));
        QCOMPARE(hertz(9000, 16000, 3), QList<double>({9000, 9500, 10000, 15000}));
        QCOMPARE(hertz(15, 16, 8),
                 QList<double>({15, 15.1, 15.2, 15.3, 15.4, 15.5, 15.6, 15.7, 15.8, 15.9, 16}));

        // Counted without being made, for every level of detail.
        for (const auto& [low, high] :
             {std::pair{1.0, TViewWindow::FullHigh}, std::pair{2.9, 3.0}, std::pair{3.95, 4.05},
              std::pair{1.0, 1.1}, std::pair{std::log10(20.0), std::log10(20000.0)}, std::pair{2.0, 3.0}})
            for (int level = 0; level < LogDetailLevels; ++level)
                QCOMPARE(LogTickCount(low, high, level), int(LogTicks(low, high, level).size()));

        const struct {
            double spacing, step, minor;
        } linear[] = {{0.3, 1, 0}, {1, 1, 0},    {1.5, 2, 1},    {3, 5, 1},
                      {7, 10, 2},  {26, 50, 10}, {120, 200, 100}};
        for (const auto& c : linear) {
            QCOMPARE(LinearStep(c.spacing), c.step);
            QCOMPARE(MinorStep(c.step), c.minor);
        }
    }

    // The window maps onto the grid edge to edge, and back onto the same pixels.
    void scaleMapsTheWindowOntoTheGrid()
    {
        TPlotScale s;
        s.SetGeometry(W, H, 40, 8, 8, 24);
        s.SetLevelAxis(0, -50);
        s.SetWindow(Window(20, 20000, 0.25, 0.75));
        QCOMPARE(s.XOfFrequency(20), s.Left());
        QVERIFY(s.XOfFrequency(20000) >= s.Right() - 1 && s.XOfFrequency(20000) <= s.Right());
        QVERIFY(s.XOfFrequency(10) < s.Left());
        QVERIFY(s.XOfFrequency(29400) > s.Right());
        QCOMPARE(s.YOfLevel(-12.5), s.Top());
        QCOMPARE(s.YOfLevel(-37.5), s.Bottom());
        QVERIFY(s.YOfLevel(0) < s.Top());
        QVERIFY(s.YOfLevel(-50) > s.Bottom());
        for (int x = s.Left(); x <= s.Right(); ++x)
            QCOMPARE(s.XOfFrequency(s.FrequencyAtX(x)), x);
        for (int y = s.Top(); y <= s.Bottom(); ++y)
            QCOMPARE(s.YOfLevel(s.LevelAtY(y)), y);
        // Far off the window a pixel still fits an int.
        s.SetWindow(Window(29300, 29400));
        QVERIFY(s.XOfFrequency(1e-300) < 0);
    }

    void wheelZoomsAboutThePointer_data()
    {
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("frequency");
        QTest::addColumn<bool>("level");
        QTest::newRow("wheel: both axes") << int(Qt::NoModifier) << true << true;
        QTest::newRow("Ctrl+wheel: the level alone") << int(Qt::ControlModifier) << false << true;
        QTest::newRow("Shift+wheel: the frequency alone") << int(Qt::ShiftModifier) << true << false;
    }

    // Whole traces are mapped in one pass; every row must be the one-at-a-time one.
    void rowsOfATraceAreThoseOfEachPoint()
    {
        std::vector<double> values = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e308, -1e308, 0,    -0.0, 1e-320,
                                      -50,          0.5,      -12.5,     -37.5, 180,    -180, 3,    -3,
                                      1e6,          0.001,    5e-324};
        unsigned seed = 12345;
        while (values.size() < PointCount) {
            seed = seed * 1103515245u + 12345u;
            values.push_back((double(seed % 100000) / 100000 - 0.5) * 500);
        }
        const struct {
            const char* name;
            TPlotView view;
            double top, bottom;
            int maxDB, minDB;
        } axes[] = {
            {"level", TPlotView::Level, 180, -180, 0, -50},
            {"level, automatic", TPlotView::Level, 180, -180, 18, -64},
            {"level, flat axis", TPlotView::Level, 180, -180, -10, -10},
            {"phase", TPlotView::Phase, 180, -180, 0, -50},
            {"phase, narrow", TPlotView::Phase, 10, -30, 0, -50},
            {"phase, flat axis", TPlotView::Phase, 20, 20, 0, -50},
            {"impedance", TPlotView::Impedance, 6, 0, 0, -50},
            {"group delay", TPlotView::GroupDelay, 0.5, -0.1, 0, -50},
        };
        for (const auto& axis : axes)
            for (const TViewWindow& window : {TViewWindow(), Window(20, 20000), Window(20, 20000, 0.25, 0.75),
                                              Window(100, 1000, 0.0, 0.02), Window(10, 29400, 0.9, 1.0)}) {
                TPlotScale s;
                s.SetGeometry(W, H, 40, 8, 8, 24);
                s.SetLevelAxis(axis.maxDB, axis.minDB);
                s.SetView(axis.view, axis.top, axis.bottom);
                s.SetWindow(window);
                // And the values at the top of every row, and a hair either side, where rounding tells.
                std::vector<double> at = values;
                for (int y = s.Top(); y <= s.Bottom(); ++y) {
                    const double v = axis.view == TPlotView::Level ? s.LevelAtY(y) : s.ValueAtY(y);
                    at.insert(at.end(), {v, std::nextafter(v, HUGE_VAL), std::nextafter(v, -HUGE_VAL)});
                }
                std::vector<int> rows(at.size());
                s.YsOf(at.data(), rows.data(), int(at.size()));
                for (std::size_t n = 0; n < at.size(); ++n)
                    if (rows[n] != s.YOf(at[n]))
                        QFAIL(qPrintable(QStringLiteral("%1, %2..%3: %4 gives %5, not %6")
                                             .arg(QLatin1String(axis.name))
                                             .arg(window.YFrom())
                                             .arg(window.YTo())
                                             .arg(at[n], 0, 'g', 17)
                                             .arg(rows[n])
                                             .arg(s.YOf(at[n]))));
            }
    }

    void wheelZoomsAboutThePointer()
    {
        QFETCH(int, mods);
        QFETCH(bool, frequency);
        QFETCH(bool, level);
        TPlotter plot(nullptr);
        plot.resize(W, H);
        const QPoint at(600, 250);
        const double fBefore = plot.Scale().FrequencyAtX(at.x());
        const double dBBefore = plot.Scale().LevelAtY(at.y());
        for (int n = 0; n < 3; ++n)
            Wheel(plot, at, 120, Qt::KeyboardModifiers(mods));
        const TViewWindow v = plot.Window();
        QCOMPARE(v.FrequencyFull(), !frequency);
        QCOMPARE(v.YFull(), !level);
        if (frequency)
            QVERIFY(std::fabs((v.High() - v.Low()) - DecadeSpan * std::pow(0.8, 3)) < 1e-9);
        // What was under the pointer still is, to the pixel.
        QCOMPARE(plot.Scale().XOfFrequency(fBefore), at.x());
        QVERIFY(std::abs(plot.Scale().YOfLevel(dBBefore) - at.y()) <= 1);
        // Turned back, the view is whole again.
        for (int n = 0; n < 10; ++n)
            Wheel(plot, at, -120, Qt::KeyboardModifiers(mods));
        QVERIFY(plot.Window().Full());
    }

    // A drag zooms to its rectangle and drops no marker; a click still drops
    // one; a double click restores the whole view and leaves the markers as
    // they were before it.
    void dragClickAndDoubleClick()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        const TPlotScale s = plot.Scale();
        const QPoint a(300, 200), b(601, 401);
        Drag(plot, a, b);
        TViewWindow v = plot.Window();
        QVERIFY(std::fabs(v.Low() - std::log10(s.FrequencyAtX(a.x()))) < 1e-9);
        QVERIFY(std::fabs(v.High() - std::log10(s.FrequencyAtX(b.x() + 1))) < 1e-2);
        const double rows = s.Bottom() - s.Top();
        QVERIFY(std::fabs(v.YFrom() - (a.y() - s.Top()) / rows) < 1e-9);
        QVERIFY(std::fabs(v.YTo() - (b.y() + 1 - s.Top()) / rows) < 1e-9);
        QVERIFY(!plot.Readout().hasA && !plot.Readout().hasB);

        // A flat drag narrows the frequencies alone.
        plot.ResetZoom();
        Drag(plot, QPoint(300, 300), QPoint(500, 302));
        QVERIFY(!plot.Window().FrequencyFull());
        QVERIFY(plot.Window().YFull());

        // Clicks drop the markers; the pair of a double click undoes its own.
        QTest::mouseClick(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        QVERIFY(plot.Readout().hasA && !plot.Readout().hasB);
        const double pointA = plot.Readout().pointA;
        // As the desktop delivers a double click: the second press comes as the double click.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            Mouse(plot, type, QPoint(700, 300), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
        QVERIFY(plot.Window().Full());
        QVERIFY(plot.Readout().hasA && !plot.Readout().hasB);
        QCOMPARE(plot.Readout().pointA, pointA);
        QTest::mouseClick(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(700, 300));
        QVERIFY(plot.Readout().hasB);
    }

    void middleDragAndKeysPan()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.SetWindow(Window(100, 1000, 0.2, 0.6));
        // The frequency and the level under the pointer follow it.
        const double f = plot.Scale().FrequencyAtX(500);
        const double dB = plot.Scale().LevelAtY(300);
        Drag(plot, QPoint(500, 300), QPoint(620, 340), Qt::MiddleButton);
        QVERIFY(std::abs(plot.Scale().XOfFrequency(f) - 620) <= 1);
        QVERIFY(std::abs(plot.Scale().YOfLevel(dB) - 340) <= 1);
        QVERIFY(!plot.Readout().hasA);

        const TViewWindow before = plot.Window();
        const double span = before.High() - before.Low();
        Key(plot, Qt::Key_Right, Qt::ControlModifier);
        QVERIFY(std::fabs(plot.Window().Low() - before.Low() - span / 10) < span / 500);
        Key(plot, Qt::Key_Left, Qt::ControlModifier);
        QVERIFY(std::fabs(plot.Window().Low() - before.Low()) < 1e-12);
        Key(plot, Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(plot.Window().YFrom() > before.YFrom());
        Key(plot, Qt::Key_Minus);
        QVERIFY(plot.Window().High() - plot.Window().Low() > span);
        Key(plot, Qt::Key_Plus);
        Key(plot, Qt::Key_Plus);
        QVERIFY(plot.Window().High() - plot.Window().Low() < span);
        Key(plot, Qt::Key_0);
        QVERIFY(plot.Window().Full());
        // Plain arrows still move the cursor, not the view.
        plot.SetCursorPoint(300);
        Key(plot, Qt::Key_Right);
        QCOMPARE(plot.Readout().point, 301.0);
        QVERIFY(plot.Window().Full());
    }

    // Zoomed, nothing is drawn outside the grid but the labels; reset, the
    // plot is the same image as before the zoom.
    void zoomedTracesStayInTheGrid()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.FillXTable();
        const QImage whole = plot.Grab();
        plot.SetWindow(Window(200, 2000, 0.3, 0.5));
        plot.SetCursorPoint(100);
        plot.PlaceMarker(0, 200);
        plot.HideCursor();
        const QImage zoomed = plot.Grab();
        const TPlotScale s = plot.Scale();
        // Left of the grid, between the labels' rows: no trace colour, only black and grays.
        for (int y = s.Top(); y <= s.Bottom(); ++y)
            for (int x = 0; x < s.Left(); ++x) {
                const QColor c = zoomed.pixelColor(x, y);
                QVERIFY2(c.red() == c.green() && c.green() == c.blue(),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        plot.ResetZoom();
        plot.ClearMarkers();
        QCOMPARE(plot.Grab(), whole);
    }

    // A zoom step leaves its panel in the composed image; a live change after
    // it must still compose onto the panel as a plot drawn afresh has it.
    void liveChangeAfterAZoomStep()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.FillXTable();
        QImage image;
        plot.Compose(image);
        Wheel(plot, QPoint(500, 300), 120);
        plot.Compose(image);
        const TViewWindow window = plot.Window();
        for (int i = FirstPoint; i <= LastPoint; ++i)
            Curves[0][i] -= 3;
        plot.Compose(image);
        TPlotter fresh(nullptr);
        fresh.resize(W, H);
        fresh.SetWindow(window);
        QImage expected;
        fresh.Compose(expected);
        QCOMPARE(image, expected);
        // And a cursor-only paint after a zoom step keeps the step's panel.
        Wheel(plot, QPoint(500, 300), -120);
        Wheel(plot, QPoint(500, 300), 120);
        plot.Compose(image);
        const int drawn = plot.DrawCounts().background;
        plot.SetCursorPoint(300);
        QImage again;
        plot.Compose(again);
        QCOMPARE(plot.DrawCounts().background, drawn);
        QCOMPARE(again, image);
    }

    // Back at the full view the panel kept from before the zoom is shown again,
    // but only while it still shows the traces, axis, size and font.
    void fullViewComesBackFromTheKeptPanelOnlyWhileItHolds_data()
    {
        QTest::addColumn<TPlotAct>("change");
        QTest::addColumn<bool>("kept");
        using F = TPlotAct;
        QTest::newRow("nothing") << F([](TPlotter&) {}) << true;
        QTest::newRow("the live trace moved") << F([](TPlotter&) {
            for (int i = FirstPoint; i <= LastPoint; ++i)
                Curves[0][i] += 4;
        }) << true;
        QTest::newRow("a snapshot changed") << F([](TPlotter& plot) {
            for (int i = FirstPoint; i <= LastPoint; ++i)
                Curves[2][i] -= 5;
            plot.DrawBackground();
        }) << false;
        QTest::newRow("a snapshot hidden") << F([](TPlotter&) { CurveStore.SetHidden(1, true); }) << false;
        QTest::newRow("the phase view") << F([](TPlotter&) { PlotView = TPlotView::Phase; }) << false;
        QTest::newRow("automatic level axis") << F([](TPlotter&) {
            AutoYScale = true;
            for (int i = FirstPoint; i <= LastPoint; ++i)
                Curves[0][i] += 15;
        }) << false;
        QTest::newRow("resized") << F([](TPlotter& plot) { plot.resize(W - 120, H - 60); }) << false;
        QTest::newRow("a larger font") << F([](TPlotter& plot) {
            QFont font = plot.font();
            font.setPointSize(font.pointSize() + 4);
            plot.setFont(font);
        }) << false;
    }

    void fullViewComesBackFromTheKeptPanelOnlyWhileItHolds()
    {
        QFETCH(TPlotAct, change);
        QFETCH(bool, kept);
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.show();
        plot.FillXTable();
        QImage image;
        plot.Compose(image);
        Wheel(plot, QPoint(500, 300), 120);
        plot.Compose(image);
        Wheel(plot, QPoint(400, 200), 120);
        plot.Compose(image);
        change(plot);
        plot.Compose(image);
        const int before = plot.DrawCounts().fullPanelKept;
        plot.SetWindow(TViewWindow());
        plot.Compose(image);
        QCOMPARE(plot.DrawCounts().fullPanelKept - before, kept ? 1 : 0);
        TPlotter fresh(nullptr);
        fresh.setFont(plot.font());
        fresh.resize(plot.size());
        fresh.show();
        fresh.FillXTable();
        QImage expected;
        fresh.Compose(expected);
        QCOMPARE(image, expected);
        QCOMPARE(plot.AxisLabels().size(), fresh.AxisLabels().size());
        for (std::size_t n = 0; n < fresh.AxisLabels().size(); ++n)
            QCOMPARE(plot.AxisLabels()[n].rect, fresh.AxisLabels()[n].rect);
    }

    void labelsFollowTheZoomAndNeverOverlap_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("view");
        QTest::addColumn<TViewWindow>("window");
        const struct {
            const char* name;
            TPlotView view;
            TViewWindow window;
        } windows[] = {
            {"full", TPlotView::Level, TViewWindow()},
            {"audio band", TPlotView::Level, Window(20, 20000)},
            {"1-2 kHz", TPlotView::Level, Window(1000, 2000)},
            {"a tenth of a decade at 100 Hz", TPlotView::Level, Window(100, 125.9)},
            {"10-13 Hz at the left end", TPlotView::Level, Window(10, 13)},
            {"the top end", TPlotView::Level, Window(20000, 29400)},
            {"10 dB", TPlotView::Level, Window(10, 29400, 0.1, 0.3)},
            {"1 dB", TPlotView::Level, Window(300, 3000, 0.4, 0.42)},
            {"phase, zoomed", TPlotView::Phase, Window(50, 5000, 0.3, 0.45)},
            {"impedance, zoomed", TPlotView::Impedance, Window(50, 5000, 0.2, 0.7)},
            {"impedance, narrow", TPlotView::Impedance, Window(50, 5000, 0.5, 0.52)},
        };
        for (const double points : {11.0, 14.0})
            for (const QSize size : {QSize(W, H), QSize(407, 436)})
                for (const auto& w : windows)
                    QTest::newRow(qPrintable(QStringLiteral("%1 pt, %2 x %3, %4")
                                                 .arg(points)
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(QLatin1String(w.name))))
                        << points << size << int(w.view) << w.window;
    }

    void labelsFollowTheZoomAndNeverOverlap()
    {
        QFETCH(double, points);
        QFETCH(QSize, size);
        QFETCH(int, view);
        QFETCH(TViewWindow, window);
        PlotView = TPlotView(view);
        TPlotter plot(nullptr);
        QFont font = plot.font();
        font.setPointSizeF(points);
        plot.setFont(font);
        plot.resize(size);
        plot.SetWindow(window);
        QImage image;
        plot.Compose(image);
        const auto& labels = plot.AxisLabels();
        const TPlotScale s = plot.Scale();
        QList<double> xs;
        QList<double> ys;
        for (size_t i = 0; i < labels.size(); ++i) {
            const auto& l = labels[i];
            QVERIFY2(QRect(0, 0, size.width(), size.height()).contains(l.rect), qPrintable(l.text));
            for (size_t j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!l.rect.intersects(labels[j].rect),
                         qPrintable(l.text + QStringLiteral(" / ") + labels[j].text));
            if (l.frequency) {
                QVERIFY2(l.rect.left() >= s.Left(), qPrintable(l.text));
                QVERIFY(l.text.endsWith(QStringLiteral("Hz")));
                xs << Number(l.text, QStringLiteral("Hz"));
            } else if (PlotView != TPlotView::Impedance) {
                ys << Number(l.text,
                             PlotView == TPlotView::Level ? QStringLiteral("dB") : QStringLiteral("\u00b0"));
            }
        }
        // Enough labels to read the axis by, on what the window shows.
        QVERIFY2(xs.size() >= 2 || window.High() - window.Low() < 0.2,
                 qPrintable(QString::number(xs.size())));
        QVERIFY(!xs.isEmpty());
        QVERIFY(std::count_if(labels.begin(), labels.end(), [](const auto& l) { return !l.frequency; }) >= 1);
        for (const double f : xs)
            QVERIFY2(std::log10(f) >= window.Low() - 1e-6 && std::log10(f) <= window.High() + 1e-6,
                     qPrintable(QString::number(f)));
        // The y labels stand in whole, equal 1-2-5 steps.
        for (int i = 1; i < ys.size(); ++i) {
            const double step = std::fabs(ys[i] - ys[i - 1]);
            QVERIFY2(OneTwoFive(step), qPrintable(QString::number(step)));
            if (i > 1 && !window.YFull())
                QCOMPARE(step, std::fabs(ys[1] - ys[0]));
        }
        PlotView = TPlotView::Level;
    }

    // The printed page keeps its fixed axes whatever the screen shows.
    void printedPageIgnoresTheZoom()
    {
        auto w = test::freshMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto render = [&] {
            QImage page(800, 1100, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter p(&page);
            RenderPrintPage(p, page.width(), page.height(), w->ActiveCircuit(), SymbolList);
            return page;
        };
        const QImage before = render();
        auto* plot = w->Child<TPlotter>("FPlotter");
        const QImage screenBefore = plot->Grab();
        plot->SetWindow(Window(300, 3000, 0.1, 0.4));
        QVERIFY(plot->Grab() != screenBefore);
        QCOMPARE(render(), before);
    }
};

QTEST_MAIN(TestPlotZoom)
#include "test_plotzoom.moc"
