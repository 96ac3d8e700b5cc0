#include "plot/gui/plotreadout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "calc/figures.h"
#include "calc/groupdelay.h"
#include "model/core/notation.h"

namespace qm {

namespace {

constexpr TColour Black = RGB(0, 0, 0);
constexpr TColour Silver = RGB(192, 192, 192);
constexpr TColour CursorColour = RGB(255, 255, 255);
constexpr int BoxGap = 8; // between the cursor line and the box

// A pen of one pixel, never antialiased, so the lines land on whole pixels.
QPen LinePen(TColour c)
{
    return QPen(ToQColor(c), 1);
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A difference with its sign: "+0.8dB", "-2.9dB", and "0.0dB" for one that
// rounds to nothing (one decimal, as the text shows it).
QString Signed(const std::string& text, double d)
{
    // No sign on a value that has none to show ("-dB").
    return d >= 0.05 && std::isfinite(d) ? QLatin1Char('+') + Q(text) : Q(text);
}

// A trace's value in the view's unit, as the readout shows it.
QString ValueText(TPlotView view, double v)
{
    switch (view) {
    case TPlotView::Phase:
        return Q(FormatDegrees(v));
    case TPlotView::Impedance:
        return Q(FormatEngineering(v, "\u03a9"));
    case TPlotView::GroupDelay:
        return Q(FormatDelay(v));
    case TPlotView::Level:
        break;
    }
    return Q(FormatLevel(v));
}

QString DifferenceText(TPlotView view, double d)
{
    if (view == TPlotView::Level)
        return Signed(FormatLevel(d), d);
    if (view == TPlotView::Phase)
        return Signed(FormatDegrees(d), d);
    if (view == TPlotView::GroupDelay)
        return (d >= 5e-7 ? QStringLiteral("+") : QString()) + Q(FormatDelay(d));
    return (d > 0 ? QStringLiteral("+") : QString()) + Q(FormatEngineering(d, "\u03a9"));
}

QString Octaves(double fA, double fB)
{
    const double octaves = std::log2(fB / fA);
    QString ratio = QString::number(octaves, 'f', 2);
    if (octaves >= 0)
        ratio.prepend(QLatin1Char('+'));
    ratio.replace(QLatin1Char('.'), QLatin1Char(GetNumberFormat().decimalSeparator));
    return ratio;
}

// The grid's own rectangle, frame included: a zoomed view keeps its lines inside.
QRect GridOf(const TPlotScale& s)
{
    return QRect(s.Left(), s.Top(), s.Right() - s.Left() + 1, s.Bottom() - s.Top() + 1);
}

QRect WholeOf(const TPlotScale& s)
{
    return QRect(0, 0, s.Width(), s.Height());
}

// "5–95 %: -12.3 … -10.1 dB", in the view's unit.
QString BandText(const TReadout& r)
{
    QString low, high;
    switch (r.view) {
    case TPlotView::Level:
        low = Q(FormatLevel(r.bandLow));
        high = Q(FormatLevel(r.bandHigh));
        break;
    case TPlotView::Phase:
        low = Q(FormatDegrees(r.bandLow));
        high = Q(FormatDegrees(r.bandHigh));
        break;
    case TPlotView::Impedance:
        low = Q(FormatEngineering(r.bandLow, "\u03a9"));
        high = Q(FormatEngineering(r.bandHigh, "\u03a9"));
        break;
    case TPlotView::GroupDelay:
        low = Q(FormatDelay(r.bandLow));
        high = Q(FormatDelay(r.bandHigh));
        break;
    }
    return QStringLiteral("5\u201395 %: ") + low + QStringLiteral(" \u2026 ") + high;
}

} // namespace

std::vector<TReadoutLine> ReadoutLinesOf(const TReadout& r, const TPlotTraces& traces, bool brief)
{
    std::vector<TReadoutLine> lines;
    if (!r.shown)
        return lines;
    lines.push_back({false, 0, Q(FormatEngineering(r.frequency, "Hz"))});
    const double fA = std::pow(10.0, r.pointA / 128.0);
    const double fB = std::pow(10.0, r.pointB / 128.0);
    if (r.hasA || r.hasB) {
        QStringList markers;
        if (r.hasA)
            markers << QStringLiteral("A ") + Q(FormatEngineering(fA, "Hz"));
        if (r.hasB)
            markers << QStringLiteral("B ") + Q(FormatEngineering(fB, "Hz"));
        lines.push_back({false, 0, markers.join(QStringLiteral("  "))});
    }
    const bool both = r.hasA && r.hasB;
    if (both)
        lines.push_back({false, 0,
                         QStringLiteral("\u0394f ") + Q(FormatEngineering(fB - fA, "Hz")) +
                             QStringLiteral(" (") + Octaves(fA, fB) + QStringLiteral(" oct)")});
    for (int k = 0; k < r.count; ++k) {
        // The level always; the phase beside it in the phase view, the impedance alone in its own.
        QString text = traces.Name(k) + QLatin1Char(' ');
        switch (r.view) {
        case TPlotView::Level:
            text += r.relative ? Signed(FormatLevel(r.level[k]), r.level[k]) : Q(FormatLevel(r.level[k]));
            break;
        case TPlotView::Phase:
            text += Q(FormatLevel(r.level[k])) + QLatin1Char(' ') + Q(FormatDegrees(r.phase[k]));
            break;
        case TPlotView::Impedance:
            text += Q(FormatEngineering(r.value[k], "\u03a9"));
            break;
        case TPlotView::GroupDelay:
            text += Q(FormatDelay(r.value[k]));
            break;
        }
        // Each marker's own reading, then their difference.
        if (r.hasA && !brief)
            text += QStringLiteral("  A ") + ValueText(r.view, r.valueA[k]);
        if (r.hasB && !brief)
            text += QStringLiteral("  B ") + ValueText(r.view, r.valueB[k]);
        if (both)
            text += QStringLiteral("  \u0394 ") + DifferenceText(r.view, r.valueB[k] - r.valueA[k]);
        lines.push_back({true, r.colour[k], text});
        if (k == 0 && r.band)
            lines.push_back({false, 0, BandText(r)});
    }
    return lines;
}

QString MarkerTableOf(const TReadout& r, const TPlotTraces& traces)
{
    if (!r.hasA && !r.hasB)
        return {};
    const double fA = std::pow(10.0, r.pointA / 128.0);
    const double fB = std::pow(10.0, r.pointB / 128.0);
    const bool both = r.hasA && r.hasB;
    const QChar tab = QLatin1Char('\t');
    QString header = QStringLiteral("Trace");
    QString freq = QStringLiteral("Frequency");
    if (r.hasA) {
        header += tab + QStringLiteral("A");
        freq += tab + Q(FormatEngineering(fA, "Hz"));
    }
    if (r.hasB) {
        header += tab + QStringLiteral("B");
        freq += tab + Q(FormatEngineering(fB, "Hz"));
    }
    if (both) {
        header += tab + QStringLiteral("B - A");
        freq += tab + Q(FormatEngineering(fB - fA, "Hz")) + QStringLiteral(" (") + Octaves(fA, fB) +
                QStringLiteral(" oct)");
    }
    QString text = header + QLatin1Char('\n') + freq + QLatin1Char('\n');
    for (int k = 0; k < r.count; ++k) {
        QString row = traces.Name(k);
        if (r.hasA)
            row += tab + ValueText(r.view, r.valueA[k]);
        if (r.hasB)
            row += tab + ValueText(r.view, r.valueB[k]);
        if (both)
            row += tab + DifferenceText(r.view, r.valueB[k] - r.valueA[k]);
        text += row + QLatin1Char('\n');
    }
    return text;
}

void TPlotReadout::SetMarkers(const TMarkers& m)
{
    FHasA = m.hasA;
    FHasB = m.hasB;
    FMarkA = m.a;
    FMarkB = m.b;
}

void TPlotReadout::ShowCursor(double point)
{
    FCursorShown = true;
    FCursorPoint = point;
}

void TPlotReadout::HideCursor()
{
    FCursorShown = false;
}

void TPlotReadout::DropMarker()
{
    if (FHasA && !FHasB) {
        FMarkB = FCursorPoint;
        FHasB = true;
    } else {
        FMarkA = FCursorPoint;
        FHasA = true;
        FHasB = false;
    }
}

void TPlotReadout::SetMarker(int marker)
{
    FCursorShown = true;
    (marker == 0 ? FMarkA : FMarkB) = FCursorPoint;
    (marker == 0 ? FHasA : FHasB) = true;
}

void TPlotReadout::ClearMarkers()
{
    FHasA = FHasB = false;
}

TReadout TPlotReadout::Read(const TPlotTraces& traces, TColour live, TPlotView view) const
{
    TReadout r;
    r.shown = FCursorShown;
    r.point = FCursorPoint;
    r.frequency = std::pow(10.0, FCursorPoint / 128.0);
    r.count = traces.Count();
    r.hasA = FHasA;
    r.hasB = FHasB;
    r.pointA = FMarkA;
    r.pointB = FMarkB;
    r.view = view;
    r.relative = view == TPlotView::Level && traces.View().Relative();
    // Read on the lines as drawn: straight in ohms' logarithms on the impedance axis.
    auto at = [&](int k, double point) {
        return view == TPlotView::Impedance ? LogLinearAt(traces.Impedance(k), point)
                                            : LevelAt(traces.Of(view, k), point);
    };
    for (int k = 0; k < r.count; ++k) {
        // The level view reads what it shows; the phase view the level as stored.
        const TCurve& level = view == TPlotView::Level ? traces.ShownLevel(k) : traces.Level(k);
        r.level[k] = LevelAt(level, FCursorPoint);
        r.levelA[k] = LevelAt(level, FMarkA);
        r.levelB[k] = LevelAt(level, FMarkB);
        r.phase[k] = LevelAt(traces.Phase(k), FCursorPoint);
        r.value[k] = at(k, FCursorPoint);
        r.valueA[k] = at(k, FMarkA);
        r.valueB[k] = at(k, FMarkB);
        r.colour[k] = k == 0 ? live : traces.Colour(k);
    }
    return r;
}

void TPlotReadout::Rebuild(const TReadout& r, const TPlotFrame& frame, const QRect& legend)
{
    FLines = ReadoutLinesOf(r, frame.traces);
    if (r.hasA || r.hasB)
        FBriefLines = ReadoutLinesOf(r, frame.traces, true);
    else
        FBriefLines = FLines;
    FBoxLines = FLines;
    if (!FCursorShown) {
        FBox = QRect();
        return;
    }
    const TPlotScale& s = frame.scale;
    const int swatch = frame.swatch;
    const QFontMetrics fm(frame.font, frame.device);
    FText.Use(frame.font, frame.device);
    const auto widest = [&] {
        int most = 0;
        for (const TReadoutLine& line : FBoxLines)
            most = std::max(most, FText.Width(line.text));
        return most;
    };
    int textWidth = widest();
    // The markers' own values widen every line: where that would take more
    // than half the grid, the box keeps to the differences (the status bar
    // and the copied table still give them).
    if ((r.hasA || r.hasB) && textWidth > (s.Right() - s.Left()) / 2) {
        FBoxLines = FBriefLines;
        textWidth = widest();
    }
    // Never wider than the control: longer lines are elided as they are drawn.
    textWidth = std::min(textWidth, std::max(0, s.Width() - (2 * BoxPad + swatch + BoxPad)));
    const int w = 2 * BoxPad + swatch + BoxPad + textWidth;
    const int h = 2 * BoxPad + int(FBoxLines.size()) * fm.height();
    const int cx = frame.columns.XAtPoint(FCursorPoint);
    const int X0 = s.Left();
    const int X1 = s.Right();

    // Beside the cursor on either side, or, when too wide for that, against
    // either end of the grid; at the top or the bottom of the grid, or just
    // above or below the legend. Of these it takes the place that hides the
    // least: whole inside the control, never over the points being read, then
    // as little of the legend and of the axis labels as can be, not across the
    // cursor line or the marker letters, and then the fewest points of all
    // the traces.
    const int lefts[4] = {cx + BoxGap, cx - BoxGap - w, X1 - BoxPad - w, X0 + BoxPad};
    const int highest = std::max(0, s.Top() + BoxPad);
    const int lowest = std::max(highest, s.Bottom() - BoxPad - h);
    int tops[4] = {highest, lowest};
    int heights = 2;
    if (!legend.isEmpty())
        for (const int t : {legend.top() - BoxPad - h, legend.bottom() + 1 + BoxPad})
            if (t > highest && t < lowest)
                tops[heights++] = t;
    const QRect labels[2] = {MarkerLabelRect(0, frame, legend), MarkerLabelRect(1, frame, legend)};
    const QRect whole = WholeOf(s);
    const int* const columns = frame.columns.Data();
    const int count = r.count;
    // What hides least but the trace points, then those points: a place
    // already beaten on the first is not counted on the second.
    TTraceRows own; // used only when the frame keeps no rows
    const int* rows[MaxCurves] = {};
    bool fetched = false;
    using TRank = std::tuple<int, int, int, int, int, int>;
    TRank bestRank{};
    int bestPoints = 0;
    bool found = false;
    for (int c = 0; c < 4; ++c) {
        const int left = c < 2 ? lefts[c] : std::clamp(lefts[c], 0, std::max(0, s.Width() - w));
        QRect boxes[4];
        TRank ranks[4];
        bool open[4];
        bool any = false;
        for (int t = 0; t < heights; ++t) {
            const QRect box(left, tops[t], w, h);
            int read = 0;
            for (int k = 0; k < count; ++k)
                read += box.contains(cx, s.YOf(r.value[k]));
            const int cut = whole.contains(box) ? 0 : 1;
            // How much of the legend and of the label margins it would hide.
            const QRect overLegend = box.intersected(legend);
            const int legendArea = overLegend.width() * overLegend.height();
            const int outside = std::max(0, X0 + 1 - box.left()) + std::max(0, box.right() + 1 - X1);
            const int crosses = box.left() <= cx + 1 && box.right() >= cx - 1 ? 1 : 0;
            int marks = 0;
            for (int m = 0; m < 2; ++m)
                marks += !labels[m].isEmpty() && box.intersects(labels[m]);
            boxes[t] = box;
            ranks[t] = TRank{cut, read, legendArea, outside, crosses, marks};
            open[t] = !found || ranks[t] <= bestRank;
            any = any || open[t];
        }
        if (!any)
            continue;
        // Every height in one pass over the columns the box spans (they rise with the point).
        const int* first = std::lower_bound(columns, columns + PointCount, left);
        const int* last = std::upper_bound(first, columns + PointCount, left + w - 1);
        int points[4] = {0, 0, 0, 0};
        const int from = int(first - columns);
        const int to = int(last - columns);
        if (!fetched) {
            frame.RowsOf(r.view, own, rows);
            fetched = true;
        }
        for (int k = 0; k < count; ++k) {
            const int* y = rows[k];
            for (int t = 0; t < heights; ++t) {
                const int top = boxes[t].top();
                const int bottom = boxes[t].bottom();
                int in = 0;
                for (int n = from; n < to; ++n)
                    in += y[n] >= top && y[n] <= bottom;
                points[t] += in;
            }
        }
        for (int t = 0; t < heights; ++t) {
            if (!open[t])
                continue;
            if (!found || ranks[t] < bestRank || (ranks[t] == bestRank && points[t] < bestPoints)) {
                bestRank = ranks[t];
                bestPoints = points[t];
                FBox = boxes[t];
                found = true;
            }
        }
    }
}

QRect TPlotReadout::MarkerLabelRect(int marker, const TPlotFrame& frame, const QRect& legend) const
{
    if (!HasMarker(marker))
        return QRect();
    const QFontMetrics fm(frame.font, frame.device);
    const int x = frame.columns.XAtPoint(MarkerPoint(marker)) + 2;
    const QSize size(fm.horizontalAdvance(QStringLiteral("B")) + 2, fm.height());
    // At the foot of the grid, unless the legend stands there.
    const QRect low(QPoint(x, frame.scale.Bottom() - 2 - size.height()), size);
    if (!low.intersects(legend))
        return low;
    return QRect(QPoint(x, frame.scale.Top() + 2), size);
}

QRegion TPlotReadout::Region(const TPlotFrame& frame, const QRect& legend) const
{
    QRegion region;
    const int top = frame.scale.Top();
    const int h = frame.scale.Bottom() - top + 1;
    for (int m = 0; m < 2; ++m)
        if (HasMarker(m)) {
            region += QRect(frame.columns.XAtPoint(MarkerPoint(m)) - 1, top, 3, h);
            region += MarkerLabelRect(m, frame, legend);
        }
    if (FCursorShown) {
        region += QRect(frame.columns.XAtPoint(FCursorPoint) - 2, top, 5, h);
        region += FBox.adjusted(-1, -1, 1, 1);
    }
    return region;
}

void TPlotReadout::Draw(QPainter& p, const TPlotFrame& frame, const QRect& legend) const
{
    if (!FCursorShown && !FHasA && !FHasB)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(frame.font);
    const QFontMetrics fm(frame.font, p.device());
    FText.Use(frame.font, p.device());
    const int Y0 = frame.scale.Top();
    const int Y1 = frame.scale.Bottom();
    const int swatch = frame.swatch;
    // The lines pass under the legend: drawn through it they would cut its names.
    const auto lines = [&](const auto& draw) {
        p.save();
        if (!legend.isEmpty())
            p.setClipRegion(QRegion(WholeOf(frame.scale)) - legend, Qt::IntersectClip);
        if (!frame.scale.Window().Full())
            p.setClipRect(GridOf(frame.scale), Qt::IntersectClip);
        draw();
        p.restore();
    };

    // Dashes over a black line: on a grid line of the same silver the gaps
    // still show, so the marker never vanishes into 100 Hz or 1 kHz.
    const QPen dashed(ToQColor(Silver), 1, Qt::DashLine);
    const char* const names[2] = {"A", "B"};
    for (int m = 0; m < 2; ++m) {
        if (!HasMarker(m))
            continue;
        const int x = frame.columns.XAtPoint(MarkerPoint(m));
        // Zoomed off the window: no line and no letter in the margins.
        if (x < frame.scale.Left() || x > frame.scale.Right())
            continue;
        lines([&] {
            p.setPen(LinePen(Black));
            p.drawLine(x, Y0, x, Y1);
            p.setPen(dashed);
            p.drawLine(x, Y0, x, Y1);
        });
        const QRect label = MarkerLabelRect(m, frame, legend);
        p.fillRect(label, Qt::black);
        p.setPen(ToQColor(Silver));
        p.drawText(label.left() + 1, label.top() + fm.ascent(), QString::fromLatin1(names[m]));
    }

    if (FCursorShown) {
        // White between two black columns: it cuts every grid line it
        // crosses, so it never reads as one of the decade lines.
        const int x = frame.columns.XAtPoint(FCursorPoint);
        lines([&] {
            p.setPen(LinePen(Black));
            p.drawLine(x - 1, Y0, x - 1, Y1);
            p.drawLine(x + 1, Y0, x + 1, Y1);
            p.setPen(LinePen(CursorColour));
            p.drawLine(x, Y0, x, Y1);
        });

        const QRect box = FBox;
        p.fillRect(box, Qt::black);
        p.setPen(LinePen(Silver));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        int y = box.top() + BoxPad;
        for (const TReadoutLine& line : FBoxLines) {
            const int tx = box.left() + BoxPad + swatch + BoxPad;
            if (line.swatch)
                p.fillRect(QRect(box.left() + BoxPad, y + (fm.height() - swatch) / 2, swatch, swatch),
                           ToQColor(line.colour));
            p.setPen(ToQColor(Silver));
            // Elided only when the box was narrowed: elidedText measures
            // fractional advances and would cut a line that was laid out to fit.
            const int room = box.right() + 1 - BoxPad - tx;
            if (FText.Width(line.text) > room)
                p.drawText(tx, y + fm.ascent(), fm.elidedText(line.text, Qt::ElideRight, room));
            else
                FText.Draw(p, tx, y + fm.ascent(), line.text);
            y += fm.height();
        }
    }
    p.restore();
}

} // namespace qm
