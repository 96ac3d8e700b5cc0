#include <QtTest>

#include <cmath>
#include <limits>

#include "plot/gui/plotscale.h"

using namespace qm;

namespace {

// The plot in a 1280 x 800 window and in the design's narrow panel, with the
// margins of the default font.
TPlotScale Sized(int width, int height)
{
    TPlotScale s;
    s.SetGeometry(width, height, 40, 8, 8, 24);
    return s;
}

struct TAxisCase {
    const char* name;
    TPlotView view;
    double top; // dB, degrees, or decades of ohms
    double bottom;
    double topValue; // what the top row reads: dB, degrees, ohms
    double bottomValue;
};

const TAxisCase AxisCases[] = {
    {"level 0..-50 dB", TPlotView::Level, 0, -50, 0, -50},
    {"level automatic -2..-28 dB", TPlotView::Level, -2, -28, -2, -28},
    {"level one dB", TPlotView::Level, 1, 0, 1, 0},
    {"phase -180..180 degrees", TPlotView::Phase, 180, -180, 180, -180},
    {"phase automatic -90..30 degrees", TPlotView::Phase, 30, -90, 30, -90},
    {"impedance 1 ohm..1 megohm", TPlotView::Impedance, 6, 0, 1e6, 1},
    {"impedance 10 kohm..100 kohm", TPlotView::Impedance, 5, 4, 1e5, 1e4},
};

TPlotScale WithAxis(TPlotScale s, const TAxisCase& c)
{
    if (c.view == TPlotView::Level) {
        s.SetLevelAxis(int(c.top), int(c.bottom));
        s.SetView(TPlotView::Level);
    } else {
        s.SetView(c.view, c.top, c.bottom);
    }
    return s;
}

} // namespace

class TestPlotAxes : public QObject {
    Q_OBJECT

private slots:
    // Every row of every view maps back onto itself; the edges read the axis'
    // ends; a value read back stands inside the row it was drawn on.
    void valueAxesRoundTrip()
    {
        for (const QSize size : {QSize(952, 764), QSize(407, 436), QSize(300, 60)})
            for (const TAxisCase& c : AxisCases) {
                const TPlotScale s = WithAxis(Sized(size.width(), size.height()), c);
                const QString at =
                    QStringLiteral("%1 at %2x%3").arg(c.name).arg(size.width()).arg(size.height());
                QVERIFY2(s.YOf(c.topValue) == s.Top(), qPrintable(at));
                QVERIFY2(s.YOf(c.bottomValue) == s.Bottom(), qPrintable(at));
                QVERIFY2(qFuzzyCompare(s.ValueAtY(s.Top()), c.topValue), qPrintable(at));
                QVERIFY2(qFuzzyCompare(s.ValueAtY(s.Bottom()), c.bottomValue), qPrintable(at));
                for (int y = s.Top(); y <= s.Bottom(); ++y) {
                    const double v = s.ValueAtY(y);
                    QVERIFY2(s.YOf(v) == y, qPrintable(at + QStringLiteral(", row %1").arg(y)));
                    if (y < s.Bottom())
                        QVERIFY2(s.ValueAtY(y + 1) < v, qPrintable(at + QStringLiteral(", row %1").arg(y)));
                }
                // A value between two rows' tops is drawn on the upper one.
                for (int y = s.Top(); y < s.Bottom(); ++y) {
                    const double mid = c.view == TPlotView::Impedance
                                           ? std::sqrt(s.ValueAtY(y) * s.ValueAtY(y + 1))
                                           : (s.ValueAtY(y) + s.ValueAtY(y + 1)) / 2;
                    QVERIFY2(s.YOf(mid) == y, qPrintable(at + QStringLiteral(", between rows %1").arg(y)));
                }
                // Off the axis, off the grid.
                QCOMPARE(s.ValueAtY(s.Top() - 5), s.ValueAtY(s.Top()));
                QCOMPARE(s.ValueAtY(s.Bottom() + 5), s.ValueAtY(s.Bottom()));
            }
    }

    // What a fault upstream hands the plot still lands on the grid's edge.
    void valuesBeyondTheAxisStandOnItsEdge()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        for (const TAxisCase& c : AxisCases) {
            const TPlotScale s = WithAxis(Sized(952, 764), c);
            const double above = c.view == TPlotView::Impedance ? c.topValue * 10 : c.topValue + 1;
            const double below = c.view == TPlotView::Impedance ? c.bottomValue / 10 : c.bottomValue - 1;
            QVERIFY2(s.YOf(above) == s.Top(), c.name);
            QVERIFY2(s.YOf(inf) == s.Top(), c.name);
            if (c.view != TPlotView::Impedance)
                QVERIFY2(s.YOf(nan) == s.Top(), c.name);
            QVERIFY2(s.YOf(below) == s.Bottom(), c.name);
            QVERIFY2(s.YOf(-inf) == s.Bottom(), c.name);
        }
        // No impedance below nothing: zero, a negative value and a NaN sit on the bottom line.
        TPlotScale z = Sized(952, 764);
        z.SetView(TPlotView::Impedance, 6, 0);
        for (const double v : {0.0, -5.0, nan})
            QCOMPARE(z.YOf(v), z.Bottom());
        // An axis of no height puts everything on the top line instead of dividing by zero.
        TPlotScale flat = Sized(952, 764);
        flat.SetLevelAxis(-10, -10);
        QCOMPARE(flat.YOfLevel(-10), flat.Top());
        QCOMPARE(flat.ValueAtY(flat.Bottom()), -10.0);
        flat.SetView(TPlotView::Phase, 20, 20);
        QCOMPARE(flat.YOf(-100), flat.Top());
    }

    // The log frequency axis: 10 Hz on the frame, every column back onto itself.
    void frequencyAxisRoundTrips()
    {
        for (const QSize size : {QSize(952, 764), QSize(407, 436), QSize(100, 60)}) {
            const TPlotScale s = Sized(size.width(), size.height());
            QCOMPARE(s.XOfFrequency(10), s.Left());
            QCOMPARE(s.FrequencyAtX(s.Left()), 10.0);
            for (int x = s.Left(); x <= s.Right(); ++x) {
                const double f = s.FrequencyAtX(x);
                QVERIFY2(s.XOfFrequency(f) == x, qPrintable(QStringLiteral("column %1").arg(x)));
                if (x < s.Right())
                    QVERIFY(s.FrequencyAtX(x + 1) > f);
            }
            // Each sweep frequency lies inside the column it is drawn in.
            for (int i = FirstPoint; i <= LastPoint; ++i) {
                const double f = PointFrequency(i);
                const int x = s.XOfFrequency(f);
                QVERIFY(s.FrequencyAtX(x) <= f);
                if (x < s.Right())
                    QVERIFY(f < s.FrequencyAtX(x + 1));
            }
            QCOMPARE(s.FrequencyAtX(s.Left() - 30), 10.0);
        }
    }

    // The sweep points' columns and back, on a plot wider than the sweep
    // (points pixels apart) and on one narrower (several points a pixel).
    void pointColumnsRoundTrip()
    {
        for (const int width : {952, 407, 200}) {
            TPointColumns columns;
            const TPlotScale s = Sized(width, 436);
            columns.Fill(s);
            for (int n = 0; n < PointCount; ++n)
                QCOMPARE(columns[n], s.XOfFrequency(PointFrequency(FirstPoint + n)));
            const int first = columns[0];
            const int last = columns[PointCount - 1];
            for (int x = first; x <= last; ++x) {
                const double point = columns.PointAtX(x);
                QVERIFY2(columns.XAtPoint(point) == x,
                         qPrintable(QStringLiteral("%1 wide, column %2").arg(width).arg(x)));
                // The last point drawn at or left of x, never one right of it.
                QVERIFY(columns[int(point) - FirstPoint] <= x);
            }
            QCOMPARE(columns.PointAtX(first - 10), double(FirstPoint));
            QCOMPARE(columns.PointAtX(last + 10), double(LastPoint));
            QCOMPARE(columns.XAtPoint(FirstPoint - 50), first);
            QCOMPARE(columns.XAtPoint(LastPoint + 50), last);
        }
    }
};

QTEST_APPLESS_MAIN(TestPlotAxes)
#include "test_plotaxes.moc"
