#include <QtTest>

#include <QLabel>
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
            QCOMPARE(r.colour[0], plot.FColour);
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
