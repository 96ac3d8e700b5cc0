#include "calc/sweep.h"

#include "calc/calcparams.h"
#include "calc/traceinfo.h"

#include <cmath>

namespace qm {

TCurve Curves[MaxCurves]{};
int CurveCount = 1;
TColour CurveColours[MaxCurves]{};
TCurve PhaseCurves[MaxCurves]{};
TCurve ZinCurves[MaxCurves]{};
TCurve ZinPhaseCurves[MaxCurves]{};

void ResetCurveStore()
{
    for (TCurve* store : {Curves, PhaseCurves, ZinCurves, ZinPhaseCurves})
        for (int k = 0; k < MaxCurves; ++k)
            store[k] = TCurve{};
    for (TColour& c : CurveColours)
        c = 0;
    for (TTraceInfo& info : CurveInfos)
        info = TTraceInfo{};
    ++CurveInfoRevision;
    CurveCount = 1;
}

namespace {

// pow in double is one unit in the last place off at some points (396 among
// them); worked in extended precision and rounded once, every point comes out
// correctly rounded. a/128 is exact in binary, so whole decades stay exact.
struct TFrequencyTable {
    double f[PointCount];
    TFrequencyTable()
    {
        for (int a = FirstPoint; a <= LastPoint; ++a)
            f[a - FirstPoint] = double(std::pow(10.0L, static_cast<long double>(a) / 128.0L));
    }
};

} // namespace

double PointFrequency(int point)
{
    static const TFrequencyTable table;
    if (point >= FirstPoint && point <= LastPoint)
        return table.f[point - FirstPoint];
    return double(std::pow(10.0L, static_cast<long double>(point) / 128.0L));
}

namespace {

template <typename Level>
void SweepLevel(Level level, int step)
{
    SweepLevelInto(Curves[0], level, step);
}

} // namespace

void SweepResponse(TResponseFunc response, int step)
{
    SweepLevel([response](int a) { return response(CalcParams, PointFrequency(a)); }, step);
}

void SweepCircuit(TResponseFunc response, const TNetwork& net, int step)
{
    TCurve level;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        const TNodalPoint p = net.Solve(AtFrequency(PointFrequency(a)));
        level[a] = LevelDb(p.transfer);
        PhaseCurves[0][a] = PhaseDeg(p.transfer);
        ZinCurves[0][a] = std::abs(p.zin);
        ZinPhaseCurves[0][a] = PhaseDeg(p.zin);
    }
    if (net.Load().Active())
        SweepLevel([&level](int a) { return level[a]; }, step);
    else
        SweepResponse(response, step);
}

bool TakeSnapshot()
{
    if (CurveCount >= MaxCurves)
        return false;
    for (int k = CurveCount - 1; k >= 0; --k) {
        for (TCurve* store : {Curves, PhaseCurves, ZinCurves, ZinPhaseCurves})
            store[k + 1] = store[k];
        CurveColours[k + 1] = CurveColours[k];
        CurveInfos[k + 1] = CurveInfos[k];
    }
    ++CurveCount;
    ++CurveInfoRevision;
    return true;
}

void ClearSnapshots()
{
    CurveCount = 1;
    ++CurveInfoRevision;
}

} // namespace qm
