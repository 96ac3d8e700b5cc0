/*
 * Compares the text cache with plain Qt, taking QFontMetrics and QPainter::drawText as the truth
 * for widths and pixels. Each case first calls Use with a font and a paint device, then asks for
 * Width or Draw, which work for the font and density last given. One test sweeps fonts, sizes and
 * densities over sample lines; the other keeps a single cache through font and density changes and
 * a long run of differing lines.
 */
#include <QtTest>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "plot/gui/textlayouts.h"

using namespace qm;

namespace {

// Lines as the readout, the status bar and the legend show them, and names a user may type.
const char* const Texts[] = {
    "1.23kHz",
    "Live -12.3dB",
    "Snapshot 12 +0.8dB  A -3.2dB  B -4.5dB  \u0394 -1.3dB",
    "5\u201395 %: -12.3 \u2026 -10.1 dB",
    "R4 = 220k 12.5k\u03a9",
    "AVAT Wo fi ffl \u00e9t\u00e9 -0.036ms",
    "\u0422\u0435\u043c\u0431\u0440 \u05e9\u05dc\u05d5\u05dd 1.0dB",
    "\u2026",
};

QImage Canvas(qreal dpr)
{
    // The size is in device pixels, so the drawing area stays 420 by 40 logical units: at 1.5 the
    // image is 630 by 60.
    QImage image(int(420 * dpr), int(40 * dpr), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    return image;
}

} // namespace

class TestTextLayouts : public QObject {
    Q_OBJECT

private slots:
    // The cache stands in for QFontMetrics and drawText: any difference would move a box edge or a glyph.
    void widthsAndPixelsAreThoseOfDrawText()
    {
        for (const char* family : {"Arial", "DejaVu Sans"})
            for (const int points : {7, 9, 11, 14, 17})
                for (const qreal dpr : {1.0, 1.5, 2.0}) {
                    QFont font{QString::fromLatin1(family)};
                    font.setPointSize(points);
                    // One cache serves all the sample lines of a font, size and density, so later
                    // lines are checked with earlier ones already asked for.
                    TTextLayouts layouts;
                    for (const char* t : Texts) {
                        const QString text = QString::fromUtf8(t);
                        QImage expected = Canvas(dpr);
                        QImage actual = Canvas(dpr);
                        const QFontMetrics fm(font, &expected);
                        layouts.Use(font, &actual);
                        // The sample goes in last, so a percent sign in it is not searched for
                        // place markers.
                        const QString where =
                            QStringLiteral("%1 %2 pt at %3: %4").arg(family).arg(points).arg(dpr).arg(text);
                        QVERIFY2(layouts.Width(text) == fm.horizontalAdvance(text), qPrintable(where));
                        {
                            QPainter p(&expected);
                            p.setFont(font);
                            p.setPen(QColor(192, 192, 192));
                            p.drawText(7, 3 + fm.ascent(), text);
                        }
                        {
                            // This painter gets a pen but no font: the font has to come from Use,
                            // the colour from the painter.
                            QPainter p(&actual);
                            p.setPen(QColor(192, 192, 192));
                            layouts.Draw(p, 7, 3 + fm.ascent(), text);
                        }
                        QVERIFY2(actual == expected, qPrintable(where));
                    }
                }
    }

    // A new font or density starts over, and lines beyond the kept ones are laid out again, not mixed up.
    void keptLinesFollowTheFontAndSurviveTurnover()
    {
        QFont small{QStringLiteral("DejaVu Sans")};
        small.setPointSize(9);
        QFont large = small;
        large.setPointSize(14);
        QImage one = Canvas(1.0);
        QImage two = Canvas(2.0);
        TTextLayouts layouts;
        const QString line = QStringLiteral("Snapshot 3 -21.7dB");
        // The same line is measured at every step, so a width left over from the previous font or
        // density would show.
        layouts.Use(small, &one);
        QCOMPARE(layouts.Width(line), QFontMetrics(small, &one).horizontalAdvance(line));
        layouts.Use(large, &one);
        QCOMPARE(layouts.Width(line), QFontMetrics(large, &one).horizontalAdvance(line));
        layouts.Use(large, &two);
        QCOMPARE(layouts.Width(line), QFontMetrics(large, &two).horizontalAdvance(line));
        QFont bold = large;
        bold.setBold(true);
        layouts.Use(bold, &two);
        QCOMPARE(layouts.Width(line), QFontMetrics(bold, &two).horizontalAdvance(line));

        const QFontMetrics fm(small, &one);
        layouts.Use(small, &one);
        // Each round asks for 215 different lines, from 0.0dB and -0.7dB to -149.8dB; the second
        // repeats them after the others have passed through.
        for (int round = 0; round < 2; ++round)
            for (int n = 0; n < 1500; n += 7) {
                const QString text = QString::number(-n / 10.0, 'f', 1) + QStringLiteral("dB");
                QVERIFY2(layouts.Width(text) == fm.horizontalAdvance(text), qPrintable(text));
            }
        QCOMPARE(layouts.Width(QString()), 0);
    }
};

QTEST_MAIN(TestTextLayouts)
#include "test_textlayouts.moc"
