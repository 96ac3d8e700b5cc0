#pragma once

#include <QPoint>
#include <QRect>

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
    QRect FRect;
    int FRowHeight = 0;
    TTextLayouts FText; // the names, shaped once while they stand
};

} // namespace qm
