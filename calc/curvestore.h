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
    // Per trace: left out of the plot, and the name the user gave it (empty:
    // named after its setting). Both move with the snapshot they belong to.
    bool FHidden[MaxCurves]{};
    std::string FName[MaxCurves];
    // The trace the difference view subtracts; -1: none chosen (the live one).
    int FReference = -1;
    // Tells snapshots apart while they move: each new one gets the next number
    // and keeps it; the live trace is 0.
    unsigned FId[MaxCurves]{};
    unsigned FNextId = 1;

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

    // Takes snapshot `curve` (1..FCount-1) out; the older ones move down one
    // place. False, changing nothing, for the live trace or a curve not in use.
    bool DeleteSnapshot(int curve);
    // Hides or shows a snapshot; the live trace is always shown.
    bool SetHidden(int curve, bool hidden);
    // A snapshot's own name; an empty one gives it back its setting's name.
    bool Rename(int curve, std::string name);
    // The difference view's reference: a curve in use, or -1 for none.
    bool SetReference(int curve);
    // The reference the difference view uses: the chosen one, else the live trace.
    int ReferenceOrLive() const { return FReference >= 0 && FReference < FCount ? FReference : 0; }
};

// The store the window shows.
extern TCurveStore CurveStore;

} // namespace qm
