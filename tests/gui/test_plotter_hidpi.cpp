#include <QtTest>

#include <QApplication>
#include <QImage>

#include "plot/gui/plotexport.h"
#include "plot/gui/plotter.h"

using namespace qm;

// On a screen of twice the pixel density the plot composes at device
// resolution, so its lines and labels are not an upscaled low-density image.
class TestPlotterHiDpi : public QObject {
    Q_OBJECT

private slots:
    void composesAtDeviceResolution()
    {
        QWidget window;
        window.resize(420, 450);
        TPlotter plot(&window);
        plot.setGeometry(0, 0, 407, 436);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(plot.devicePixelRatioF(), 2.0);

        MaxDB = 0;
        MinDB = -50;
        RangeDB = 50;
        AutoYScale = false;
        CurveCount = 1;
        for (int i = FirstPoint; i <= LastPoint; ++i)
            Curves[0][i] = -25;

        QImage img;
        plot.Compose(img);
        QCOMPARE(img.size(), QSize(814, 872));
        QCOMPARE(img.devicePixelRatio(), 2.0);

        // The -20 dB line is two solid silver device rows with black around
        // them: a crisp line, not an upscaled, smeared one.
        const int y = plot.DbToY(-20) * 2;
        const int x = 2 * 100 + 1;
        QString column;
        for (int d = -3; d <= 3; ++d) {
            const QRgb c = img.pixel(x, y + d) | 0xFF000000u;
            column += c == 0xFFC0C0C0u   ? QLatin1Char('S')
                      : c == 0xFF000000u ? QLatin1Char('.')
                                         : QLatin1Char('?');
        }
        QVERIFY2(column == QStringLiteral("..SS...") || column == QStringLiteral("...SS.."),
                 qPrintable(column));
        // The live trace at -25 dB lies at its logical place in device pixels.
        const int yt = plot.DbToY(-25) * 2;
        const QRgb above = img.pixel(2 * 200, yt - 1) | 0xFF000000u;
        const QRgb at = img.pixel(2 * 200, yt) | 0xFF000000u;
        QVERIFY(above == 0xFF00FF00u || at == 0xFF00FF00u);
    }

    // The exported picture, cursor included, is the screen's device pixels.
    void exportsAtDeviceResolution()
    {
        QWidget window;
        window.resize(420, 450);
        TPlotter plot(&window);
        plot.setGeometry(0, 0, 407, 436);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CurveCount = 1;
        plot.SetCursorPoint(384);
        const int x = plot.XAtPoint(384);
        QImage png;
        QVERIFY(png.loadFromData(PlotPng(plot), "PNG"));
        QCOMPARE(png.size(), QSize(814, 872));
        const int y = 2 * plot.DbToY(-45);
        QCOMPARE(png.pixel(2 * x, y) | 0xFF000000u, 0xFFFFFFFFu);
        QVERIFY((png.pixel(2 * x - 2, y) | 0xFF000000u) != 0xFFFFFFFFu); // a thin line, not a band
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestPlotterHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_plotter_hidpi.moc"
