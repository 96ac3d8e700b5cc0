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
    for (int k = FCount - 1; k >= 0; --k) {
        for (TCurve* store : {FLevel, FPhase, FZin, FZinPhase, FGroupDelay})
            store[k + 1] = store[k];
        FColour[k + 1] = FColour[k];
        FInfo[k + 1] = FInfo[k];
        FDesign[k + 1] = FDesign[k];
        FHidden[k + 1] = FHidden[k];
        FName[k + 1] = FName[k];
        FId[k + 1] = FId[k];
    }
    FId[1] = FNextId++;
    // A new snapshot shows and goes by its setting, whatever the live trace's flags.
    FHidden[1] = false;
    FName[1].clear();
    // The reference follows its trace; the live one stays the live one.
    if (FReference > 0)
        ++FReference;
    ++FCount;
    ++FInfoRevision;
    return true;
}

void TCurveStore::ClearSnapshots()
{
    for (int k = 1; k < MaxCurves; ++k) {
        FHidden[k] = false;
        FName[k].clear();
    }
    if (FReference > 0)
        FReference = -1;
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
        FHidden[k] = false;
        FName[k].clear();
        FId[k] = 0;
    }
    FNextId = 1;
    FReference = -1;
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
    if (curve < 0 || curve >= MaxCurves)
        return;
    FInfo[curve].label = std::move(label);
    ++FInfoRevision;
}

bool TCurveStore::DeleteSnapshot(int curve)
{
    if (curve < 1 || curve >= FCount || FCount > MaxCurves)
        return false;
    for (int k = curve; k + 1 < FCount; ++k) {
        for (TCurve* store : {FLevel, FPhase, FZin, FZinPhase, FGroupDelay})
            store[k] = store[k + 1];
        FColour[k] = FColour[k + 1];
        FInfo[k] = std::move(FInfo[k + 1]);
        FDesign[k] = std::move(FDesign[k + 1]);
        FHidden[k] = FHidden[k + 1];
        FName[k] = std::move(FName[k + 1]);
        FId[k] = FId[k + 1];
    }
    --FCount;
    FHidden[FCount] = false;
    FName[FCount].clear();
    FInfo[FCount] = TTraceInfo{};
    // The reference goes with its trace, and follows the ones that moved down.
    if (FReference == curve)
        FReference = -1;
    else if (FReference > curve)
        --FReference;
    ++FInfoRevision;
    return true;
}

bool TCurveStore::SetHidden(int curve, bool hidden)
{
    if (curve < 1 || curve >= FCount || curve >= MaxCurves)
        return false;
    if (FHidden[curve] != hidden) {
        FHidden[curve] = hidden;
        ++FInfoRevision;
    }
    return true;
}

bool TCurveStore::Rename(int curve, std::string name)
{
    if (curve < 1 || curve >= FCount || curve >= MaxCurves)
        return false;
    if (FName[curve] != name) {
        FName[curve] = std::move(name);
        ++FInfoRevision;
    }
    return true;
}

bool TCurveStore::SetReference(int curve)
{
    if (curve < -1 || curve >= FCount || curve >= MaxCurves)
        return false;
    if (FReference != curve) {
        FReference = curve;
        ++FInfoRevision;
    }
    return true;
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
