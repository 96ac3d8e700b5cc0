#include "plot/gui/plotlegend.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace qm {

namespace {

constexpr TColour Silver = RGB(192, 192, 192);

} // namespace

void TPlotLegend::Draw(QPainter& p, const TPlotFrame& frame, bool shown)
{
    FRect = QRect();
    const int count = frame.traces.Count();
    // One trace needs no telling apart: the plot then stands as it always did.
    if (!shown || count < 2)
        return;
    const QFontMetrics fm(frame.font, p.device());
    FText.Use(frame.font, p.device());
    FRowHeight = fm.height();
    int textWidth = 0;
    QString names[MaxCurves];
    for (int k = 0; k < count; ++k) {
        names[k] = frame.traces.LegendName(k);
        textWidth = std::max(textWidth, FText.Width(names[k]));
    }
    const int swatch = frame.swatch;
    const QSize size(2 * BoxPad + swatch + BoxPad + textWidth, 2 * BoxPad + count * FRowHeight);
    const TPlotScale& s = frame.scale;
    const int X0 = s.Left() + BoxPad;
    const int X1 = s.Right() - BoxPad;
    const int Y0 = s.Top() + BoxPad;
    const int Y1 = s.Bottom() - BoxPad;
    const QRect corners[4] = {QRect(QPoint(X1 - size.width(), Y0), size), QRect(QPoint(X0, Y0), size),
                              QRect(QPoint(X1 - size.width(), Y1 - size.height()), size),
                              QRect(QPoint(X0, Y1 - size.height()), size)};
    int best = 0;
    int fewest = -1;
    TTraceRows own; // used only when the frame keeps no rows
    const int* rows[MaxCurves] = {};
    frame.RowsOf(frame.scale.View(), own, rows);
    for (int c = 0; c < 4; ++c) {
        // Only the points in the corner's columns can lie in it (the columns rise with the point).
        const int* columns = frame.columns.Data();
        const int first = int(std::lower_bound(columns, columns + PointCount, corners[c].left()) - columns);
        const int last = int(std::upper_bound(columns, columns + PointCount, corners[c].right()) - columns);
        // The columns are inside the corner's by their choice: only the rows tell.
        const int top = corners[c].top();
        const int bottom = corners[c].bottom();
        int covered = 0;
        for (int k = 0; k < count; ++k) {
            const int* y = rows[k];
            for (int n = first; n < last; ++n)
                covered += y[n] >= top && y[n] <= bottom;
        }
        if (fewest < 0 || covered < fewest) {
            fewest = covered;
            best = c;
        }
    }
    FRect = corners[best];
    // The box is opaque and drawn on whole pixels: on an image of one pixel
    // per unit it is the same wherever it stands, so it is drawn once and
    // copied while its names, colours and font stay.
    QPaintDevice* device = p.device();
    const bool copyable = device && device->devType() == QInternal::Image &&
                          device->devicePixelRatioF() == 1.0 &&
                          p.deviceTransform().type() == QTransform::TxNone;
    if (!copyable) {
        Paint(p, frame, names, FRect.topLeft());
        return;
    }
    const auto* target = static_cast<const QImage*>(device);
    TKey key{QStringList(names, names + count),
             {},
             frame.font,
             swatch,
             size,
             target->dotsPerMeterX(),
             target->dotsPerMeterY()};
    for (int k = 0; k < count; ++k)
        key.colours.push_back(frame.ColourOf(k));
    if (FBox.isNull() || !(key == FBoxKey)) {
        FBox = QImage(size, QImage::Format_RGB32);
        FBox.setDotsPerMeterX(key.dotsX);
        FBox.setDotsPerMeterY(key.dotsY);
        QPainter box(&FBox);
        Paint(box, frame, names, QPoint(0, 0));
        box.end();
        FBoxKey = std::move(key);
    }
    p.drawImage(FRect.topLeft(), FBox);
}

void TPlotLegend::Paint(QPainter& p, const TPlotFrame& frame, const QString* names, QPoint at)
{
    const QFontMetrics fm(frame.font, p.device());
    FText.Use(frame.font, p.device());
    const QRect box(at, FRect.size());
    const int swatch = frame.swatch;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(frame.font);
    p.fillRect(box, Qt::black);
    p.setPen(QPen(ToQColor(Silver), 1));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    for (int k = 0; k < frame.traces.Count(); ++k) {
        const int y = box.top() + BoxPad + k * FRowHeight;
        p.fillRect(QRect(box.left() + BoxPad, y + (FRowHeight - swatch) / 2, swatch, swatch),
                   ToQColor(frame.ColourOf(k)));
        FText.Draw(p, box.left() + 2 * BoxPad + swatch, y + fm.ascent(), names[k]);
    }
    p.restore();
}

int TPlotLegend::EntryAt(QPoint pos, const TPlotTraces& traces) const
{
    if (FRect.isEmpty() || !FRect.contains(pos) || FRowHeight <= 0)
        return -1;
    const int row = (pos.y() - FRect.top() - BoxPad) / FRowHeight;
    return row >= 0 && row < traces.Count() ? row : -1;
}

} // namespace qm
