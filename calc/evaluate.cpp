#include "calc/evaluate.h"

#include <cmath>

#include "calc/calcparams.h"
#include "calc/nodal.h"

namespace qm {

namespace {

// The loop routine's level, or false when it cannot give a finite one at
// every point it evaluates (-inf, a shorted output, counts as given).
bool LoopLevel(const TCircuit& circuit, const TDesign& design, int step, TCurve& level)
{
    const TResponseFunc response = ResponseOf(circuit.key);
    TCalcParams params{};
    if (!response || design.load.Active() || !FillCalcParams(circuit, design, params))
        return false;
    bool finite = true;
    SweepLevelInto(
        level,
        [&](int a) {
            const double v = response(params, PointFrequency(a));
            finite = finite && !std::isnan(v) && v != HUGE_VAL;
            return v;
        },
        step);
    return finite;
}

} // namespace

void Evaluate(const TCircuit& circuit, const TDesign& design, int step, unsigned what, TCurveSet& out)
{
    CheckDesign(circuit, design);
    out.what = 0;
    const bool level = (what & evLevel) != 0;
    const bool loop = level && LoopLevel(circuit, design, step, out.level);
    if ((level && !loop) || (what & (evPhase | evZin)) != 0) {
        const TNetwork net(circuit, design);
        if (level && !loop)
            SweepLevelInto(out.level, [&](int a) { return LevelDb(net.Transfer(AtFrequency(PointFrequency(a)))); },
                           step);
        if ((what & (evPhase | evZin)) != 0)
            for (int a = FirstPoint; a <= LastPoint; ++a) {
                const TNodalPoint p = net.Solve(AtFrequency(PointFrequency(a)));
                out.phase[a] = PhaseDeg(p.transfer);
                out.zin[a] = std::abs(p.zin);
                out.zinPhase[a] = PhaseDeg(p.zin);
            }
    }
    out.what = what & evAll;
}

TCurveSet Evaluate(const TCircuit& circuit, const TDesign& design, int step, unsigned what)
{
    TCurveSet out;
    Evaluate(circuit, design, step, what, out);
    return out;
}

} // namespace qm
