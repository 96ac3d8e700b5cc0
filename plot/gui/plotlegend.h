#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <vector>

#include "plot/gui/plottraces.h"
#include "plot/gui/textlayouts.h"

class QPainter;

namespace qm {

// The legend of the traces: a swatch and a name per trace, live trace first,
// in the corner of the grid where it covers the fewest trace points.
class TPlotLegend {
public:
    // Places and draws it; one trace alone, or `shown` false, draws nothing.
    void Draw(QPainter& painter, const TPlotFrame& frame, bool shown);
    // Where it was last drawn; empty when it was not.
    QRect Rect() const { return FRect; }
    // The trace whose row holds `pos`, -1 when none.
    int EntryAt(QPoint pos, const TPlotTraces& traces) const;

private:
    // What a drawn box shows, and on what kind of image.
    struct TKey {
        QStringList names;
        std::vector<TColour> colours;
        QFont font;
        int swatch = 0;
        QSize size;
        int dotsX = 0;
        int dotsY = 0;
        bool operator==(const TKey&) const = default;
    };
    void Paint(QPainter& p, const TPlotFrame& frame, const QString* names, QPoint at);
    QRect FRect;
    QImage FBox; // the box as last drawn, to copy
    TKey FBoxKey;
    int FRowHeight = 0;
    TTextLayouts FText; // the names, shaped once while they stand
};

} // namespace qm
