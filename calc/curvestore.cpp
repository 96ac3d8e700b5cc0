/*
 * Keeps a plot's traces in parallel arrays that share one index, so moving a trace means moving
 * its entry in each array. SetLive and SetLiveInfo fill slot 0 and TakeSnapshot copies it upward,
 * so both must run before the snapshot. The free functions at the end act on the global
 * CurveStore.
 */
#include "calc/curvestore.h"

#include <utility>

namespace qm {

TCurveStore CurveStore;

TCurve (&Curves)[MaxCurves] = CurveStore.FLevel;
int& CurveCount = CurveStore.FCount;
TColour (&CurveColours)[MaxCurves] = CurveStore.FColour;
TCurve (&PhaseCurves)[MaxCurves] = CurveStore.FPhase;
TCurve (&ZinCurves)[MaxCurves] = CurveStore.FZin;
TCurve (&ZinPhaseCurves)[MaxCurves] = CurveStore.FZinPhase;
TTraceInfo (&CurveInfos)[MaxCurves] = CurveStore.FInfo;
unsigned& CurveInfoRevision = CurveStore.FInfoRevision;

void TCurveStore::SetLive(const TCurveSet& curves, const TDesign& design)
{
    // A kind of curve absent from `what` keeps its earlier values in slot 0.
    if ((curves.what & evLevel) != 0)
        FLevel[0] = curves.level;
    if ((curves.what & evPhase) != 0)
        FPhase[0] = curves.phase;
    if ((curves.what & evZin) != 0) {
        FZin[0] = curves.zin;
        FZinPhase[0] = curves.zinPhase;
    }
    if ((curves.what & evGroupDelay) != 0)
        FGroupDelay[0] = curves.groupDelay;
    FDesign[0] = design;
}

bool TCurveStore::TakeSnapshot()
{
    if (FCount >= MaxCurves)
        return false;
    // From the top down, so each slot is copied before it is overwritten: with FCount 3 the moves
    // are 2 to 3, 1 to 2, 0 to 1.
    for (int k = FCount - 1; k >= 0; --k) {
        for (TCurve* store : {FLevel, FPhase, FZin, FZinPhase, FGroupDelay})
            store[k + 1] = store[k];
        FColour[k + 1] = FColour[k];
        FInfo[k + 1] = FInfo[k];
        FDesign[k + 1] = FDesign[k];
    }
    ++FCount;
    ++FInfoRevision;
    return true;
}

void TCurveStore::ClearSnapshots()
{
    // The arrays keep the old snapshots; only the count puts them out of use.
    FCount = 1;
    ++FInfoRevision;
}

void TCurveStore::Reset()
{
    for (TCurve* store : {FLevel, FPhase, FZin, FZinPhase, FGroupDelay})
        for (int k = 0; k < MaxCurves; ++k)
            store[k] = TCurve{};
    for (int k = 0; k < MaxCurves; ++k) {
        FColour[k] = 0;
        FInfo[k] = TTraceInfo{};
        FDesign[k] = TDesign{};
    }
    // Counted on rather than zeroed, so a remembered revision no longer matches.
    ++FInfoRevision;
    FCount = 1;
}

void TCurveStore::SetLiveInfo(TTraceInfo info)
{
    if (info == FInfo[0])
        return;
    FInfo[0] = std::move(info);
    ++FInfoRevision;
}

void TCurveStore::Label(int curve, std::string label)
{
    // Checked against the array size, not FCount, so an unused slot can be labelled.
    if (curve < 0 || curve >= MaxCurves)
        return;
    FInfo[curve].label = std::move(label);
    ++FInfoRevision;
}

bool TakeSnapshot()
{
    return CurveStore.TakeSnapshot();
}

void ClearSnapshots()
{
    CurveStore.ClearSnapshots();
}

void ResetCurveStore()
{
    CurveStore.Reset();
}

void SetLiveInfo(TTraceInfo info)
{
    CurveStore.SetLiveInfo(std::move(info));
}

void LabelCurve(int curve, std::string label)
{
    CurveStore.Label(curve, std::move(label));
}

} // namespace qm
