/*
 * Paints a plot's cursor readout as a single row, cut after a whole segment. Lines() picks the
 * plot's full or brief list and FittingCount() tells how many of its segments the width holds;
 * paintEvent and ShownCount() use the same pair, so the number reported is the number drawn.
 * FittingCount() also gives FText the current font and device, so it has to run before FText
 * draws. With no segments and the focus on the plot, the row shows the plot's status tip instead.
 */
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
    if (ShowsTip())
        return FPlot->statusTip();
    QStringList parts;
    if (FPlot)
        for (const TReadoutLine& line : Lines())
            parts << line.text;
    return parts.join(QStringLiteral("  "));
}

bool TReadoutStrip::ShowsTip() const
{
    return FPlot && FPlot->ReadoutCache().empty() && FPlot->hasFocus();
}

QSize TReadoutStrip::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 2);
}

QSize TReadoutStrip::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height() + 2);
}

int TReadoutStrip::ShownCount() const
{
    return FPlot ? FittingCount(Lines()) : 0;
}

const std::vector<TReadoutLine>& TReadoutStrip::Lines() const
{
    const auto& full = FPlot->ReadoutCache();
    const auto& brief = FPlot->ReadoutBriefCache();
    if (brief.size() != full.size())
        return full;
    const int shown = FittingCount(full);
    // The brief list has to show more segments to win; a tie keeps the full text. If 3 of 5 fit in
    // full and 5 in brief, brief is taken.
    return shown == int(full.size()) || shown >= FittingCount(brief) ? full : brief;
}

int TReadoutStrip::FittingCount(const std::vector<TReadoutLine>& lines) const
{
    FText.Use(font(), this);
    const int count = int(lines.size());
    const int more = FText.Width(QString(QChar(0x2026)));
    int x = 0;
    for (int k = 0; k < count; ++k) {
        const TReadoutLine& line = lines[size_t(k)];
        // paintEvent advances x by these same amounts, 12 pixels for a swatch and its space; a
        // change here has to be made there too.
        x += (line.swatch ? Swatch + 4 : 0) + FText.Width(line.text);
        // The last one needs no room after it; any other leaves room for the ellipsis.
        if (x > width() - (k + 1 < count ? Gap + more : 0))
            return k;
        x += Gap;
    }
    return count;
}

void TReadoutStrip::paintEvent(QPaintEvent*)
{
    if (!FPlot)
        return;
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int top = (height() - fm.height()) / 2;
    if (ShowsTip()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(0, top + fm.ascent(), fm.elidedText(FPlot->statusTip(), Qt::ElideRight, width()));
        return;
    }
    const auto& lines = Lines();
    const int shown = FittingCount(lines);
    p.setPen(palette().color(QPalette::WindowText));
    int x = 0;
    for (int k = 0; k < shown; ++k) {
        const TReadoutLine& line = lines[size_t(k)];
        if (line.swatch) {
            // Framed in the text's colour: cream or white would vanish on a light bar.
            const QRect square(x, top + (fm.height() - Swatch) / 2, Swatch, Swatch);
            p.fillRect(square, QColor::fromRgb(QRgb(0xFF000000u | line.colour)));
            // A one-pixel outline reaches a pixel past its rectangle on the right and bottom,
            // hence the smaller one.
            p.drawRect(square.adjusted(0, 0, -1, -1));
            x += Swatch + 4;
        }
        FText.Draw(p, x, top + fm.ascent(), line.text);
        x += FText.Width(line.text) + Gap;
    }
    // x stands one Gap past the last whole segment, where FittingCount() kept room for the
    // ellipsis.
    if (shown < int(lines.size()))
        FText.Draw(p, x, top + fm.ascent(), QString(QChar(0x2026)));
}

} // namespace qm
