/*
 * Draws extra level curves as dashed lines, with a legend box of their own, in the level view
 * alone. Set replaces the traces and steps one revision for changed curves and another for changed
 * legend contents, so unchanged data costs no redraw. DrawLegend picks the box's place and leaves
 * it in FRect with the row height; DescriptionAt reads both, so it answers for the legend as last
 * drawn.
 */
#include "plot/gui/plotmeasured.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

extern const TColour MeasuredPalette[6] = {
    RGB(255, 165, 0),   // orange
    RGB(255, 128, 192), // pink
    RGB(160, 120, 255), // violet
    RGB(200, 255, 120), // pale green
    RGB(255, 215, 160), // peach
    RGB(120, 200, 200), // teal
};

namespace {

constexpr TColour Silver = RGB(192, 192, 192);

// Compared byte by byte because a NaN, which marks a gap, never equals itself: by value, a curve
// with gaps would seem changed at every Set.
bool SameCurve(const TCurve& a, const TCurve& b)
{
    return std::memcmp(&a, &b, sizeof(TCurve)) == 0;
}

QPen DashedPen(TColour c)
{
    QPen pen(ToQColor(c), 1, Qt::DashLine);
    // Qt's default square caps would lengthen each dash at both ends and narrow the gaps.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

void TMeasuredLayer::Set(std::vector<TMeasuredTrace> traces)
{
    bool curves = traces.size() != FTraces.size();
    bool notes = curves;
    // The loop stops at the first changed curve and may miss a changed name after it; that does no
    // harm, as a curve change steps the note revision too.
    for (std::size_t k = 0; !curves && k < traces.size(); ++k) {
        curves = !SameCurve(traces[k].level, FTraces[k].level) || traces[k].colour != FTraces[k].colour;
        notes = notes || traces[k].name != FTraces[k].name || traces[k].note != FTraces[k].note;
    }
    FTraces = std::move(traces);
    FCurveRevision += curves;
    FNoteRevision += curves || notes;
}

void TMeasuredLayer::DrawCurves(QPainter& p, const TPlotFrame& frame) const
{
    if (frame.scale.View() != TPlotView::Level || FTraces.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    std::vector<QPoint> run;
    run.reserve(PointCount);
    for (const TMeasuredTrace& t : FTraces) {
        p.setPen(DashedPen(t.colour));
        // One line per stretch of points the file covers.
        auto flush = [&] {
            // A point alone between two gaps makes no line: with points 0 to 4 and 6 finite and 5
            // not, only 0 to 4 are drawn.
            if (run.size() > 1)
                p.drawPolyline(run.data(), int(run.size()));
            run.clear();
        };
        for (int n = 0; n < PointCount; ++n) {
            if (!std::isfinite(t.level.v[n])) {
                flush();
                continue;
            }
            run.emplace_back(frame.columns[n], frame.scale.YOf(t.level.v[n]));
        }
        // The last stretch has no gap after it to end it.
        flush();
    }
    p.restore();
}

QString TMeasuredLayer::LegendLine(int k) const
{
    const TMeasuredTrace& t = FTraces.at(std::size_t(k));
    return t.note.isEmpty() ? t.name : t.name + QStringLiteral(": ") + t.note;
}

QString TMeasuredLayer::DescriptionAt(QPoint pos) const
{
    if (FRect.isEmpty() || !FRect.contains(pos) || FRowHeight <= 0)
        return {};
    // Division truncates towards zero, so the top padding counts as the first row. With a padding
    // of 4, rows of 16 and three traces, y = 2 gives row 0, while y = 53, in the bottom padding,
    // gives 3 and no description.
    const int k = (pos.y() - FRect.top() - BoxPad) / FRowHeight;
    return k >= 0 && k < int(FTraces.size()) ? FTraces[std::size_t(k)].description : QString();
}

void TMeasuredLayer::DrawLegend(QPainter& p, const TPlotFrame& frame, QRect avoid, bool shown)
{
    // Emptied before any return, so a legend that is not drawn answers no position.
    FRect = QRect();
    const int count = int(FTraces.size());
    if (!shown || count == 0 || frame.scale.View() != TPlotView::Level)
        return;
    const QFontMetrics fm(frame.font, p.device());
    const int row = fm.height();
    FRowHeight = row;
    int textWidth = 0;
    for (int k = 0; k < count; ++k)
        textWidth = std::max(textWidth, fm.horizontalAdvance(LegendLine(k)));
    const int swatch = 2 * frame.swatch;
    const QSize size(2 * BoxPad + swatch + BoxPad + textWidth, 2 * BoxPad + count * row);
    const TPlotScale& s = frame.scale;
    const int X0 = s.Left() + BoxPad, X1 = s.Right() - BoxPad;
    const int Y0 = s.Top() + BoxPad, Y1 = s.Bottom() - BoxPad;
    // On a tie the earlier corner wins, so the bottom right comes first.
    const QRect corners[4] = {QRect(QPoint(X1 - size.width(), Y1 - size.height()), size),
                              QRect(QPoint(X0, Y1 - size.height()), size),
                              QRect(QPoint(X1 - size.width(), Y0), size), QRect(QPoint(X0, Y0), size)};
    int best = -1;
    int fewest = 0;
    for (int c = 0; c < 4; ++c) {
        if (corners[c].intersects(avoid))
            continue;
        int covered = 0;
        for (int k = 0; k < frame.traces.Count(); ++k)
            for (int n = 0; n < PointCount; ++n)
                covered += corners[c].contains(frame.columns[n], frame.YAt(k, n));
        // The finite test stands first to keep gaps away from YOf.
        for (const TMeasuredTrace& t : FTraces)
            for (int n = 0; n < PointCount; ++n)
                covered += std::isfinite(t.level.v[n]) &&
                           corners[c].contains(frame.columns[n], frame.scale.YOf(t.level.v[n]));
        if (best < 0 || covered < fewest) {
            fewest = covered;
            best = c;
        }
    }
    // Every corner under the traces' legend (a tiny plot): below it then.
    FRect = best >= 0 ? corners[best] : QRect(QPoint(avoid.left(), avoid.bottom() + 1 + BoxPad), size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(frame.font);
    p.fillRect(FRect, Qt::black);
    p.setPen(QPen(ToQColor(Silver), 1));
    // A one-pixel outline reaches one pixel past the rectangle's width and height; shrinking it
    // keeps the border inside FRect.
    p.drawRect(FRect.adjusted(0, 0, -1, -1));
    for (int k = 0; k < count; ++k) {
        const int y = FRect.top() + BoxPad + k * row;
        const int x = FRect.left() + BoxPad;
        p.setPen(DashedPen(FTraces[std::size_t(k)].colour));
        p.drawLine(x, y + row / 2, x + swatch - 1, y + row / 2);
        // Text takes the pen's colour, so the trace's pen is replaced before the name is written.
        p.setPen(QPen(ToQColor(Silver), 1));
        p.drawText(x + swatch + BoxPad, y + fm.ascent(), LegendLine(k));
    }
    p.restore();
}

} // namespace qm
