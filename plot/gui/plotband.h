#pragma once

#include <optional>

#include "calc/sweep.h"
#include "calc/tolerance.h"
#include "plot/gui/plotscale.h"

class QPainter;

namespace qm {

// The tolerance band of the live trace as the plot shades it behind that
// trace: 5 % to 95 % and the median, per view. Empty until a band is set, and
// again once cleared; the level view only where the phase and impedance were
// not computed.
class TPlotBand {
public:
    void Set(const TToleranceBand& band);
    void Clear();
    bool Shown() const { return FShown; }
    // Whether `view` has its curves in the band.
    bool Has(TPlotView view) const;
    // Counts every Set and Clear, so a composed image knows when it is stale.
    unsigned Revision() const { return FRevision; }

    struct TCurves {
        const TCurve& low;
        const TCurve& median;
        const TCurve& high;
    };
    TCurves Of(TPlotView view) const;
    // The 5 % and 95 % values at a fractional sweep point, on the lines as drawn.
    struct TRange {
        double low, high;
    };
    std::optional<TRange> At(TPlotView view, double point) const;

    // The shaded area and the median line in `live`'s colour over `columns`.
    void Draw(QPainter& painter, const TPlotScale& scale, const TPointColumns& columns, TColour live) const;

private:
    bool FShown = false;
    unsigned FWhat = 0;
    unsigned FRevision = 0;
    TToleranceBand FBand{};
};

} // namespace qm
