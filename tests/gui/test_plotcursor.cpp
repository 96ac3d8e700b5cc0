#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <cmath>

#include "app/gui/mainwindow.h"
#include "calc/figures.h"
#include "calc/traceinfo.h"
#include "model/core/notation.h"
#include "plot/gui/plotter.h"
#include "plot/gui/readoutstrip.h"
#include "testsupport.h"

using namespace qm;

namespace {

constexpr int W = 952; // the plot in a 1280 x 800 window
constexpr int H = 764;

void Move(QWidget& w, int x, int y = 300)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void Click(QWidget& w, int x, int y = 300)
{
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

void Key(QWidget& w, Qt::Key key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

double Zigzag(int i)
{
    return i % 2 ? -10.0 : 0.0;
}

// A sweep point whose segment spans at least two pixels, so a pixel lies inside it.
int WideSegment(const TPlotter& plot, int from)
{
    for (int n = from - FirstPoint; n < PointCount - 1; ++n)
        if (plot.XPos()[n + 1] - plot.XPos()[n] >= 2)
            return FirstPoint + n;
    return -1;
}

} // namespace

class TestPlotCursor : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SetNumberFormat({'.', ','});
        MaxDB = 0;
        MinDB = -50;
        RangeDB = 50;
        AutoYScale = false;
        // Live: zigzag between 0 and -10 dB; snapshot 1: a ramp; snapshot 2: flat.
        CurveCount = 3;
        for (int i = FirstPoint; i <= LastPoint; ++i) {
            Curves[0][i] = Zigzag(i);
            Curves[1][i] = -0.1 * (i - FirstPoint);
            Curves[2][i] = -33.0;
        }
        CurveColours[1] = 0xFF0000;
        CurveColours[2] = 0x0000FF;
        for (TTraceInfo& info : CurveInfos)
            info = TTraceInfo{};
    }

    void readoutAtAPixel()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.FillXTable();
        QSignalSpy spy(&plot, &TPlotter::readoutChanged);
        for (const int from : {200, 301, 450}) {
            const int n = WideSegment(plot, from);
            QVERIFY(n > 0);
            const int x0 = plot.XPos()[n - FirstPoint];
            const int gap = plot.XPos()[n + 1 - FirstPoint] - x0;

            // On a sweep point: its own values.
            Move(plot, x0);
            TReadout r = plot.Readout();
            QVERIFY(r.shown);
            QCOMPARE(r.point, double(n));
            QCOMPARE(r.count, 3);
            QCOMPARE(r.level[0], Zigzag(n));

            // One pixel on: on the straight line to the next point, for every trace.
            Move(plot, x0 + 1);
            r = plot.Readout();
            const double t = 1.0 / gap;
            QCOMPARE(r.point, n + t);
            QVERIFY(qAbs(r.level[0] - (Zigzag(n) + (Zigzag(n + 1) - Zigzag(n)) * t)) < 1e-12);
            QVERIFY(qAbs(r.level[1] - -0.1 * (n + t - FirstPoint)) < 1e-12);
            QCOMPARE(r.level[2], -33.0);
            QCOMPARE(r.colour[0], plot.Colour());
            QCOMPARE(r.colour[1], TColour(0xFF0000));
            // The frequency read is the one the axis puts at that pixel.
            QVERIFY(qAbs(plot.FreqToX(r.frequency) - (x0 + 1)) <= 1);

            const QStringList lines = plot.ReadoutLines();
            QCOMPARE(lines.size(), 4);
            QCOMPARE(lines[0], QString::fromStdString(FormatEngineering(r.frequency, "Hz")));
            QCOMPARE(lines[3], plot.TraceName(2) + QStringLiteral(" -33.0dB"));
        }
        QVERIFY(spy.count() >= 6);
        // What the status bar paints: the same lines, each trace with its colour.
        QCOMPARE(plot.ReadoutCache().size(), size_t(4));
        QVERIFY(plot.ReadoutCache()[2].swatch);
        QCOMPARE(plot.ReadoutCache()[2].colour, TColour(0xFF0000));
        QCOMPARE(plot.ReadoutCache()[3].text, plot.ReadoutLines()[3]);

        // Left of the frame and leaving the control hide it.
        Move(plot, 20);
        QVERIFY(!plot.Readout().shown);
        Move(plot, 500);
        QVERIFY(plot.Readout().shown);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&plot, &leave);
        QVERIFY(!plot.Readout().shown);
        QVERIFY(plot.ReadoutLines().isEmpty());
        QVERIFY(plot.ReadoutCache().empty());
    }

    void boxStandsBesideTheCursor()
    {
        for (const int width : {407, W}) {
            TPlotter plot(nullptr);
            plot.resize(width, 436);
            plot.FillXTable();
            for (int x = 40; x <= width - 8; x += 7) {
                Move(plot, x);
                const QRect box = plot.ReadoutBox();
                const int cx = plot.XAtPoint(plot.Readout().point);
                QVERIFY2(box.right() < cx || box.left() > cx, qPrintable(QString::number(x)));
                QVERIFY(box.left() >= 0 && box.right() < width);
            }
        }
    }

    // Ten passive curves lie high with a mid scoop (or low); the box must find
    // room where it hides none of them, clear of the legend and the dB labels,
    // on either side of the cursor.
    void boxHidesTheFewestPoints_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("high");
        QTest::newRow("curves high, wide plot") << W << -2.0;
        QTest::newRow("curves low, wide plot") << W << -30.0;
        QTest::newRow("curves high, design plot") << 407 << -2.0;
    }
    void boxHidesTheFewestPoints()
    {
        QFETCH(int, width);
        QFETCH(double, high);
        CurveCount = 10;
        for (int k = 0; k < CurveCount; ++k) {
            for (int i = FirstPoint; i <= LastPoint; ++i) {
                const double octaves = (i - 384) / 128.0 * std::log2(10.0);
                Curves[k][i] = high - 0.5 * k - 12.0 * std::exp(-octaves * octaves / 4);
            }
            CurveInfos[k].circuit = "marshall";
            CurveInfos[k].knobs = {{"Bass", 10 * k}, {"Mid", 50}, {"Treble", 50}};
        }
        TPlotter plot(nullptr);
        plot.resize(width, 436);
        QImage image;
        plot.Compose(image);
        const QRect legend = plot.LegendRect();
        QVERIFY(!legend.isEmpty());
        const int X0 = plot.FreqToX(10);
        const int X1 = width - 8;
        for (int x = X0; x <= X1; x += 3) {
            Move(plot, x);
            const QRect box = plot.ReadoutBox();
            const int cx = plot.XAtPoint(plot.Readout().point);
            const QString at = QStringLiteral("cursor at %1, box %2,%3 %4x%5")
                                   .arg(cx)
                                   .arg(box.x())
                                   .arg(box.y())
                                   .arg(box.width())
                                   .arg(box.height());
            QVERIFY2(box.left() > X0 && box.right() < X1, qPrintable(at));
            QVERIFY2(!box.intersects(legend), qPrintable(at));
            QVERIFY2(box.right() < cx - 1 || box.left() > cx + 1, qPrintable(at));
            for (int k = 0; k < CurveCount; ++k)
                for (int n = 0; n < PointCount; ++n)
                    QVERIFY2(!box.contains(plot.XPos()[n], plot.DbToY(Curves[k][FirstPoint + n])),
                             qPrintable(at + QStringLiteral(" covers trace %1 at point %2").arg(k).arg(n)));
        }
    }

    void keysStepOneSweepPoint()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.FillXTable();
        const struct {
            Qt::Key key;
            double point;
        } steps[] = {
            {Qt::Key_Home, 128}, {Qt::Key_Left, 128},  {Qt::Key_Right, 129}, {Qt::Key_Right, 130},
            {Qt::Key_End, 572},  {Qt::Key_Right, 572}, {Qt::Key_Left, 571},
        };
        for (const auto& s : steps) {
            Key(plot, s.key);
            QCOMPARE(plot.Readout().point, s.point);
        }
        // From between two points a step lands on the neighbouring whole point.
        plot.SetCursorPoint(300.5);
        Key(plot, Qt::Key_Right);
        QCOMPARE(plot.Readout().point, 301.0);
        plot.SetCursorPoint(300.5);
        Key(plot, Qt::Key_Left);
        QCOMPARE(plot.Readout().point, 300.0);
        QCOMPARE(plot.Readout().level[0], 0.0);
    }

    void markersGiveDifferences()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.FillXTable();
        const int xa = plot.XPos()[256 - FirstPoint]; // 100 Hz
        const int xb = plot.XPos()[384 - FirstPoint]; // 1 kHz
        Click(plot, xa);
        TReadout r = plot.Readout();
        QVERIFY(r.hasA && !r.hasB);
        QCOMPARE(r.pointA, 256.0);
        Click(plot, xb);
        r = plot.Readout();
        QVERIFY(r.hasA && r.hasB);
        QCOMPARE(r.pointB, 384.0);
        const QStringList lines = plot.ReadoutLines();
        QCOMPARE(lines[1], QStringLiteral("A 100Hz  B 1.00kHz"));
        QCOMPARE(lines[2], QStringLiteral("\u0394f 900Hz (+3.32 oct)"));
        // Ramp: 0.1 dB per point, 128 points apart.
        QVERIFY2(lines[4].endsWith(QStringLiteral("\u0394 -12.8dB")), qPrintable(lines[4]));
        QVERIFY2(lines[5].endsWith(QStringLiteral("\u0394 0.0dB")), qPrintable(lines[5]));

        // A third click starts again with A; Esc removes both.
        Click(plot, xb);
        r = plot.Readout();
        QVERIFY(r.hasA && !r.hasB);
        QCOMPARE(r.pointA, 384.0);
        Click(plot, xa);
        Key(plot, Qt::Key_Escape);
        r = plot.Readout();
        QVERIFY(!r.hasA && !r.hasB);
    }

    // On a decade line (1 kHz) a marker still shows, and the cursor cuts the
    // horizontal grid lines instead of looking like one more vertical one.
    void cursorAndMarkersStandOutOfTheGrid()
    {
        TPlotter plot(nullptr);
        plot.resize(407, 436);
        QImage plain;
        plot.Compose(plain);
        const QImage& bg = plot.Background();
        const int Y0 = plot.DbToY(0);
        const int Y1 = plot.DbToY(-50);
        const int row = plot.DbToY(-40); // a silver grid line free of traces
        for (const double f : {100.0, 1000.0}) {
            const double point = plot.PointAtX(plot.FreqToX(f));
            plot.ClearMarkers();
            plot.SetCursorPoint(point);
            plot.DropMarker();
            const int x = plot.XAtPoint(point);
            QCOMPARE(bg.pixel(x, Y0 + 4) | 0xFF000000u, 0xFFC0C0C0u); // on the decade line
            plot.SetCursorPoint(point + 64);                          // the cursor half a decade on
            const QImage shown = plot.Grab();
            int black = 0;
            for (int y = Y0 + 1; y < Y1; ++y)
                black += (shown.pixel(x, y) & 0xFFFFFF) == 0;
            QVERIFY2(black > (Y1 - Y0) / 5, qPrintable(QString::number(black)));

            const int cx = plot.XAtPoint(point + 64);
            QCOMPARE(shown.pixel(cx, row) | 0xFF000000u, 0xFFFFFFFFu);
            QCOMPARE(shown.pixel(cx - 1, row) & 0xFFFFFF, 0u);
            QCOMPARE(shown.pixel(cx + 1, row) & 0xFFFFFF, 0u);
            QCOMPARE(shown.pixel(cx - 2, row) | 0xFF000000u, 0xFFC0C0C0u); // the grid line goes on beyond
        }
    }

    // Markers and the cursor under the legend leave it whole: their lines pass
    // under it and the letters stand clear of it.
    void markersAndCursorLeaveTheLegendWhole()
    {
        CurveCount = 3;
        for (int k = 0; k < 3; ++k)
            for (int i = FirstPoint; i <= LastPoint; ++i)
                Curves[k][i] = -3.0 - k; // high: the legend takes the bottom right
        TPlotter plot(nullptr);
        plot.resize(407, 436);
        QImage composed;
        plot.Compose(composed);
        const QRect legend = plot.LegendRect();
        QVERIFY(legend.bottom() > 436 / 2 && legend.left() > 407 / 2);
        plot.SetCursorPoint(plot.PointAtX(legend.left() + 10));
        plot.DropMarker();
        plot.SetCursorPoint(plot.PointAtX(legend.left() + 30));
        plot.DropMarker();
        plot.SetCursorPoint(plot.PointAtX(legend.left() + 20));
        const QImage shown = plot.Grab();
        for (int y = legend.top(); y <= legend.bottom(); ++y)
            for (int x = legend.left(); x <= legend.right(); ++x)
                QVERIFY2(shown.pixel(x, y) == composed.pixel(x, y),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // Tab reaches the plot; A and B set the markers at the cursor, which the
    // keys show when it is hidden; the status bar names the keys meanwhile.
    void keysSetTheMarkers()
    {
        QWidget window;
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        auto* plot = new TPlotter(&window);
        plot->setGeometry(0, 30, 407, 436);
        window.resize(420, 470);
        auto* strip = new TReadoutStrip(&window);
        strip->SetSource(plot);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(plot->hasFocus());
        QVERIFY(!plot->Readout().shown);
        QCOMPARE(strip->Text(), plot->statusTip());
        QVERIFY(plot->statusTip().contains(QStringLiteral("A and B")));

        QTest::keyClick(plot, Qt::Key_End);
        QTest::keyClick(plot, Qt::Key_B);
        for (int n = 0; n < 128; ++n)
            QTest::keyClick(plot, Qt::Key_Left);
        QTest::keyClick(plot, Qt::Key_A);
        TReadout r = plot->Readout();
        QVERIFY(r.hasA && r.hasB);
        QCOMPARE(r.pointA, 444.0);
        QCOMPARE(r.pointB, 572.0);
        QVERIFY(plot->ReadoutLines()[2].endsWith(QStringLiteral("(+3.32 oct)")));
        // A moves alone; B stays.
        QTest::keyClick(plot, Qt::Key_Home);
        QTest::keyClick(plot, Qt::Key_A);
        r = plot->Readout();
        QCOMPARE(r.pointA, 128.0);
        QCOMPARE(r.pointB, 572.0);
        // Ctrl+A is the window's, not a marker.
        QTest::keyClick(plot, Qt::Key_End);
        QTest::keyClick(plot, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(plot->Readout().pointA, 128.0);
        QTest::keyClick(plot, Qt::Key_Escape);
        QVERIFY(!plot->Readout().hasA && !plot->Readout().hasB);

        // B alone, from a hidden cursor: shown where it was, no differences yet.
        plot->HideCursor();
        QTest::keyClick(plot, Qt::Key_B);
        r = plot->Readout();
        QVERIFY(r.shown && r.hasB && !r.hasA);
        QCOMPARE(r.pointB, 572.0);
        QCOMPARE(plot->ReadoutLines()[1], QStringLiteral("B 29.4kHz"));
        QVERIFY(!plot->ReadoutLines()[3].contains(QChar(0x0394)));
        plot->HideCursor();
        before->setFocus();
        QVERIFY(strip->Text().isEmpty());
    }

    // Every difference that does not read as zero carries its sign.
    void differencesCarryTheirSign()
    {
        const struct {
            double d;
            const char* level;
            const char* phase;
        } cases[] = {
            {0.8, "+0.8dB", "+0.8\u00b0"},     {2.9, "+2.9dB", "+2.9\u00b0"}, {-0.8, "-0.8dB", "-0.8\u00b0"},
            {0.04, "0.0dB", "0.0\u00b0"},      {-0.04, "0.0dB", "0.0\u00b0"}, {0.06, "+0.1dB", "+0.1\u00b0"},
            {12.26, "+12.3dB", "+12.3\u00b0"},
        };
        CurveCount = int(std::size(cases));
        for (int k = 0; k < CurveCount; ++k)
            for (int i = FirstPoint; i <= LastPoint; ++i) {
                Curves[k][i] = i < 300 ? -10.0 : -10.0 + cases[k].d;
                PhaseCurves[k][i] = i < 300 ? 20.0 : 20.0 + cases[k].d;
            }
        for (const TPlotView view : {TPlotView::Level, TPlotView::Phase}) {
            PlotView = view;
            TPlotter plot(nullptr);
            plot.resize(W, H);
            plot.SetCursorPoint(200);
            plot.DropMarker();
            plot.SetCursorPoint(400);
            plot.DropMarker();
            const QStringList lines = plot.ReadoutLines();
            for (int k = 0; k < CurveCount; ++k) {
                const QString want =
                    QStringLiteral("\u0394 ") +
                    QString::fromUtf8(view == TPlotView::Level ? cases[k].level : cases[k].phase);
                QVERIFY2(lines[3 + k].endsWith(want), qPrintable(lines[3 + k]));
            }
        }
        PlotView = TPlotView::Level;
    }

    void cursorPaintsReuseTheComposedImage()
    {
        TPlotter plot(nullptr);
        plot.resize(W, H);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        plot.repaint();
        const TPlotter::TDrawCounts before = plot.DrawCounts();
        for (int x = 100; x < 800; x += 50) {
            Move(plot, x);
            plot.repaint();
        }
        Click(plot, 300);
        Click(plot, 600);
        plot.repaint();
        const TPlotter::TDrawCounts after = plot.DrawCounts();
        QVERIFY(after.paints > before.paints + 10);
        QCOMPARE(after.background, before.background);
        QCOMPARE(after.live, before.live);

        // The cursor is drawn over the image, not into it: the grab shows it, the buffer does not.
        Move(plot, 501);
        const QImage shown = plot.Grab();
        QImage plain;
        plot.Compose(plain);
        const int y = plot.DbToY(-45);
        QCOMPARE(shown.pixel(501, y) | 0xFF000000u, 0xFFFFFFFFu);
        QVERIFY((plain.pixel(501, y) | 0xFF000000u) != 0xFFFFFFFFu);

        // A new live trace is drawn again, and the readout follows it.
        QSignalSpy spy(&plot, &TPlotter::readoutChanged);
        for (int i = FirstPoint; i <= LastPoint; ++i)
            Curves[0][i] = -20;
        plot.repaint();
        QCOMPARE(plot.DrawCounts().live, after.live + 1);
        QCOMPARE(plot.Readout().level[0], -20.0);
        QCOMPARE(spy.count(), 1);
    }

    void statusBarShowsTheReadout()
    {
        test::ScriptedPrompter prompter;
        ResetProgramState();
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.centralWidget()->size(), QSize(735, 472));
        auto* strip = w.findChild<TReadoutStrip*>(QStringLiteral("ReadoutStrip"));
        QVERIFY(strip);
        QVERIFY(strip->Text().isEmpty());
        Move(*w.Child<TPlotter>("FPlotter"), w.Child<TPlotter>("FPlotter")->XPos()[384 - FirstPoint]);
        // The live trace is named by its setting, as the legend names it.
        QCOMPARE(strip->Text(), QStringLiteral("1.00kHz  Marshall 5/5/5 ") +
                                    QString::fromStdString(FormatLevel(Curves[0][384])));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w.Child<TPlotter>("FPlotter"), &leave);
        QVERIFY(strip->Text().isEmpty());
    }
};

QTEST_MAIN(TestPlotCursor)
#include "test_plotcursor.moc"
