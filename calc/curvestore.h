#pragma once

#include <string>

#include "calc/evaluate.h"
#include "calc/traceinfo.h"
#include "circuit/core/design.h"

namespace qm {

// The traces of one plot: curve 0 is the live one, 1..FCount-1 snapshots,
// newest first. Each keeps its curves, colour, description and the design it
// was taken of. Several stores can exist side by side; the window shows one.
class TCurveStore {
public:
    TCurve FLevel[MaxCurves]{};
    // The phase of V(out)/V(src) in degrees, and the input impedance at `in`
    // as magnitude in ohms and phase in degrees, curve for curve.
    TCurve FPhase[MaxCurves]{};
    TCurve FZin[MaxCurves]{};
    TCurve FZinPhase[MaxCurves]{};
    // The group delay in milliseconds, curve for curve.
    TCurve FGroupDelay[MaxCurves]{};
    TColour FColour[MaxCurves]{};
    TTraceInfo FInfo[MaxCurves]{};
    TDesign FDesign[MaxCurves]{};
    int FCount = 1;
    // Bumped whenever a description changes, so a cached legend knows.
    unsigned FInfoRevision = 0;

    // The live trace from an evaluation: the curves it holds, and its design.
    void SetLive(const TCurveSet& curves, const TDesign& design);
    // Shifts every trace up one place (curve 1 becomes a copy of the live one)
    // and counts it. False, changing nothing, when the store is full.
    bool TakeSnapshot();
    // Drops every snapshot; the live trace stays.
    void ClearSnapshots();
    // As at program start: one curve in use, every curve and colour zero.
    void Reset();
    // Stores the live trace's description; counts a revision only when it differs.
    void SetLiveInfo(TTraceInfo info);
    void Label(int curve, std::string label);
};

// The store the window shows.
extern TCurveStore CurveStore;

} // namespace qm
