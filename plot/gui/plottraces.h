#pragma once

#include <QFont>
#include <QString>

#include <algorithm>

#include "calc/curvestore.h"
#include "calc/sweep.h"
#include "plot/gui/plotscale.h"

class QColor;
class QPaintDevice;

namespace qm {

// The live trace's colours, in the order Plot > Cycle colour steps through.
extern const TColour PlotPalette[11];

// Between the program's 0xRRGGBB colours and Qt's.
QColor ToQColor(TColour c);
TColour FromQColor(const QColor& c);

// The traces the plot draws, as the curve store holds them: trace 0 is the
// live one, then the snapshots, newest first. Every part of the plot reads
// the store through here and nowhere else.
class TPlotTraces {
public:
    // The window's store unless another is given.
    explicit TPlotTraces(TCurveStore* store = &CurveStore) : FStore(store) {}
    TCurveStore& Store() const { return *FStore; }
    int Count() const;
    const TCurve& Level(int k) const;
    const TCurve& Phase(int k) const;
    const TCurve& Impedance(int k) const;  // magnitude in ohms
    const TCurve& GroupDelay(int k) const; // milliseconds
    // The curve the view draws: level, phase, impedance or group delay.
    const TCurve& Of(TPlotView view, int k) const;
    TColour Colour(int k) const;
    // The store keeps the live trace in the colour it was last drawn in, for
    // a snapshot to take.
    void SetLiveColour(TColour c);
    // Counts every change of what the traces were taken of.
    unsigned InfoRevision() const;
    // "Marshall 5/5/5", "Bass 0", …; "Live" or "#k" when not known.
    QString Name(int k) const;
    // The whole setting, for a tooltip; empty when not known.
    QString Description(int k) const;

private:
    TCurveStore* FStore;
};

// Inline: read for every point of every trace.
inline int TPlotTraces::Count() const
{
    return std::clamp(FStore->FCount, 0, MaxCurves);
}

inline const TCurve& TPlotTraces::Level(int k) const
{
    return FStore->FLevel[k];
}

inline const TCurve& TPlotTraces::Phase(int k) const
{
    return FStore->FPhase[k];
}

inline const TCurve& TPlotTraces::Impedance(int k) const
{
    return FStore->FZin[k];
}

inline const TCurve& TPlotTraces::GroupDelay(int k) const
{
    return FStore->FGroupDelay[k];
}

inline const TCurve& TPlotTraces::Of(TPlotView view, int k) const
{
    switch (view) {
    case TPlotView::Phase:
        return Phase(k);
    case TPlotView::Impedance:
        return Impedance(k);
    case TPlotView::GroupDelay:
        return GroupDelay(k);
    case TPlotView::Level:
        break;
    }
    return Level(k);
}

inline TColour TPlotTraces::Colour(int k) const
{
    return FStore->FColour[k];
}

// What the plot's parts lay themselves out on: the scale and the columns of
// the sweep points, the traces, the label font, the device it is measured on
// and the colour swatch's size, and the live trace's colour (the store's may
// lag until the next paint).
struct TPlotFrame {
    const TPlotScale& scale;
    const TPointColumns& columns;
    const TPlotTraces& traces;
    const QFont& font;
    const QPaintDevice* device;
    int swatch;
    TColour live;

    TColour ColourOf(int k) const { return k == 0 ? live : traces.Colour(k); }
    // The y pixel of trace k at sweep point index n (0..PointCount-1) in the scale's view.
    int YAt(int k, int n) const { return scale.YOf(traces.Of(scale.View(), k).v[n]); }
};

// Inner margin of the plot's boxes (legend, readout).
constexpr int BoxPad = 4;

} // namespace qm
