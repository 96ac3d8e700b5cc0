#include "plot/gui/readoutstrip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "plot/gui/plotter.h"

namespace qm {

namespace {

constexpr int Swatch = 8;
constexpr int Gap = 12; // between segments

} // namespace

TReadoutStrip::TReadoutStrip(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TReadoutStrip::SetSource(const TPlotter* plot)
{
    FPlot = plot;
    update();
}

QString TReadoutStrip::Text() const
{
    QStringList parts;
    if (FPlot)
        for (const TPlotter::TReadoutLine& line : FPlot->ReadoutCache())
            parts << line.text;
    return parts.join(QStringLiteral("  "));
}

QSize TReadoutStrip::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 2);
}

QSize TReadoutStrip::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height() + 2);
}

void TReadoutStrip::paintEvent(QPaintEvent*)
{
    if (!FPlot)
        return;
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int top = (height() - fm.height()) / 2;
    int x = 0;
    for (const TPlotter::TReadoutLine& line : FPlot->ReadoutCache()) {
        if (x >= width())
            break; // what would not show is not laid out
        if (line.swatch) {
            p.fillRect(QRect(x, top + (fm.height() - Swatch) / 2, Swatch, Swatch),
                       QColor::fromRgb(QRgb(0xFF000000u | line.colour)));
            x += Swatch + 4;
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(x, top + fm.ascent(), line.text);
        x += fm.horizontalAdvance(line.text) + Gap;
    }
}

} // namespace qm
