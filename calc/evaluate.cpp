#include "calc/evaluate.h"

#include <cmath>

#include "calc/calcparams.h"
#include "calc/nodal.h"

namespace qm {

namespace {

// The loop routines and the nodal solver agree to this in every ordinary
// design; where they do not, the loop routine has lost the result (values far
// apart make its loop equations ill-conditioned; a 0 F capacitor is open, which
// a loop cannot carry).
constexpr double SolverAgreementDb = 1e-6;

bool Agrees(double loop, double nodal)
{
    if (loop == nodal) // a shorted output is -inf in both
        return true;
    return std::isfinite(loop) && std::isfinite(nodal) && std::fabs(loop - nodal) <= SolverAgreementDb;
}

} // namespace

void Evaluate(const TCircuit& circuit, const TDesign& design, int step, unsigned what, TCurveSet& out)
{
    CheckDesign(circuit, design);
    out.what = 0;
    const TNetwork net(circuit, design);
    // An ideal source shorted to ground by 0 ohm parts has no answer of its
    // own; the stack then gets no signal at all, and presents a short.
    auto solve = [&](int a) {
        return net.SourceShorted() ? TNodalPoint{0.0, 0.0} : net.Solve(AtFrequency(PointFrequency(a)));
    };
    // Phase and impedance at every point; the level of the same solves checks the loop routine.
    const bool exact = (what & (evPhase | evZin)) != 0;
    TCurve nodal;
    if (exact)
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const TNodalPoint p = solve(a);
            nodal[a] = LevelDb(p.transfer);
            out.phase[a] = PhaseDeg(p.transfer);
            out.zin[a] = std::abs(p.zin);
            out.zinPhase[a] = PhaseDeg(p.zin);
        }
    auto nodalAt = [&](int a) { return exact ? nodal[a] : LevelDb(solve(a).transfer); };
    if ((what & evLevel) != 0) {
        // The loop routine gives the level where it has one, the design no load,
        // and it agrees with the network at every point it evaluates.
        const TResponseFunc response = ResponseOf(circuit.key);
        TCalcParams params{};
        bool loop = response && !design.load.Active() && FillCalcParams(circuit, design, params);
        if (loop)
            SweepLevelInto(
                out.level,
                [&](int a) {
                    const double v = response(params, PointFrequency(a));
                    loop = loop && Agrees(v, nodalAt(a));
                    return v;
                },
                step);
        if (!loop)
            SweepLevelInto(out.level, nodalAt, step);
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
