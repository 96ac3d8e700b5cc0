/*
 * Paints the program icon with vector drawing at whatever size is asked, back to front: panel,
 * grid lines, curve. QuillmarkIcons collects several such pixmaps in one QIcon.
 */
#include "app/gui/appicon.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

QPixmap QuillmarkIcon(int size)
{
    // Drawn on a 48-unit grid, the same picture as packaging/quillmark.svg.
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, and the panel's rounded corners leave some of it
    // uncovered.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: the 3.2 unit curve is about 1.1 pixels wide at size 16.
    p.scale(size / 48.0, size / 48.0);

    p.setPen(QPen(QColor(0x5a, 0x64, 0x70), 1.5));
    p.setBrush(QColor(0x1b, 0x21, 0x2a));
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 7, 7);

    p.setPen(QPen(QColor(0x3a, 0x44, 0x50), 1));
    for (double x : {14.0, 24.0, 34.0})
        p.drawLine(QPointF(x, 8), QPointF(x, 40));
    for (double y : {16.0, 24.0, 32.0})
        p.drawLine(QPointF(7, y), QPointF(41, y));

    // A tone-stack response: full bass, a scooped middle, rising treble.
    QPainterPath curve(QPointF(7, 15));
    // Both pieces have level tangents at (25, 31), so they join without a kink.
    curve.cubicTo(QPointF(15, 15), QPointF(18, 31), QPointF(25, 31));
    curve.cubicTo(QPointF(32, 31), QPointF(35, 13), QPointF(41, 11));
    // The panel's brush is still set and would fill the area under the open curve.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x2e, 0xe6, 0x5a), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);
    return pixmap;
}

QIcon QuillmarkIcons()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QuillmarkIcon(size));
    return icon;
}

} // namespace qm
