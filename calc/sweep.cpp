#include "calc/sweep.h"

#include "calc/calcparams.h"
#include "calc/traceinfo.h"

#include <cmath>

namespace qm {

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

namespace {

// The loop routines and the nodal solver agree to this in every ordinary
// design; where they do not, the loop routine has lost the result.
constexpr double SolverAgreementDb = 1e-6;

bool Agrees(double loop, double nodal)
{
    if (loop == nodal) // a shorted output is -inf in both
        return true;
    return std::isfinite(loop) && std::isfinite(nodal) && std::fabs(loop - nodal) <= SolverAgreementDb;
}

} // namespace

void SweepCircuit(TResponseFunc response, const TNetwork& net, int step)
{
    TCurve level;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        // An ideal source shorted to ground by 0 ohm parts has no answer of its
        // own; the stack then gets no signal at all, and presents a short.
        const TNodalPoint p =
            net.SourceShorted() ? TNodalPoint{0.0, 0.0} : net.Solve(AtFrequency(PointFrequency(a)));
        level[a] = LevelDb(p.transfer);
        PhaseCurves[0][a] = PhaseDeg(p.transfer);
        ZinCurves[0][a] = std::abs(p.zin);
        ZinPhaseCurves[0][a] = PhaseDeg(p.zin);
    }
    if (!net.Load().Active()) {
        // The loop routines give the curve when they can. A part taken out (a
        // 0 F capacitor is open, which a loop cannot carry), a shorted one that
        // leaves a loop without impedance, or values far from ordinary make
        // them lose it: then the whole curve is the nodal solver's, the limit
        // the network has.
        bool agree = true;
        SweepLevel(
            [&](int a) {
                const double v = response(CalcParams, PointFrequency(a));
                agree = agree && Agrees(v, level[a]);
                return v;
            },
            step);
        if (agree)
            return;
    }
    SweepLevel([&level](int a) { return level[a]; }, step);
}

} // namespace qm
