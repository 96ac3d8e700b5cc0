#include "calc/evaluate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>

#include "calc/calcparams.h"
#include "calc/nodal.h"
#include "calc/parallel.h"
#include "model/core/error.h"

namespace qm {

namespace {

// The loop routines and the nodal solver agree to this in every ordinary
// design; where they do not, the loop routine has lost the result (values far
// apart make its loop equations ill-conditioned; a 0 F capacitor is open, which
// a loop cannot carry).
constexpr double SolverAgreementDb = 1e-6;

// Where the routine meets the network this closely at the checked points, it
// meets it within SolverAgreementDb at every point: its error grows with the
// spread of the values and as the level falls, smoothly between checks no more
// than 64 points apart that take in every dip, by less than a thousandfold in
// many thousand designs spread over the whole ranges.
constexpr double CheckedAgreementDb = 1e-10;
constexpr int CheckSpacing = 64;

// How far apart the two are; 0 for equal infinities (a shorted output is -inf
// in both), infinite when only one is finite.
double Disagreement(double loop, double nodal)
{
    if (loop == nodal)
        return 0;
    if (!std::isfinite(loop) || !std::isfinite(nodal))
        return INFINITY;
    return std::fabs(loop - nodal);
}

} // namespace

void Evaluate(const TCircuit& circuit, const TDesign& design, int step, unsigned what, TCurveSet& out)
{
    CheckDesign(circuit, design);
    out.what = 0;
    const TNetwork net(circuit, design);
    // A triode's plate drives `in`, and the source feeds only its grid: the
    // stack's input impedance is the one its network shows from the source.
    std::optional<TNetwork> stack;
    if (design.drive.kind == TDriveKind::Triode && (what & evZin)) {
        TDesign own = design;
        own.drive = {};
        stack.emplace(circuit, own);
    }
    // The level and phase are of V(out), the source's own magnitude and phase
    // included, as a simulator draws them.
    const std::complex<double> source = SourcePhasor(circuit);
    // Points the solver could not answer, by the node where it failed.
    int doubt[LastPoint + 1];
    std::fill(std::begin(doubt), std::end(doubt), -1);
    // An ideal source shorted to ground by 0 ohm parts has no answer of its
    // own; the stack then gets no signal at all, and presents a short.
    auto solve = [&](int a) {
        TNodalPoint p =
            net.SourceShorted() ? TNodalPoint{0.0, 0.0} : net.Solve(AtFrequency(PointFrequency(a)));
        doubt[a] = p.doubtfulNode;
        if (source != 1.0)
            p.transfer *= source;
        return p;
    };
    const bool exact = (what & (evPhase | evZin | evGroupDelay)) != 0;
    const bool delay = (what & evGroupDelay) != 0;
    const bool level = (what & evLevel) != 0;
    // The loop routine gives the level where it has one, the design no load,
    // and it agrees with the network at every point it evaluates.
    const TResponseFunc response = ResponseOf(circuit.key);
    TCalcParams params{};
    bool loop = level && response && !design.load.Active() && !design.drive.Active() && source == 1.0 &&
                FillCalcParams(circuit, design, params);
    // The points the level is evaluated at, as SweepLevelInto takes them.
    const int s = std::max(step, 1);
    auto evaluated = [&](int a) { return (a - FirstPoint) % s == 0 || a == LastPoint; };

    // The routine at every evaluated point costs a fraction of one nodal solve
    // each, and says where the network checks it: the ends, every few points,
    // each dip and each point without a finite level.
    TCurve nodal, routine;
    int checks[PointCount];
    int checkCount = 0;
    if (loop) {
        // At every point (High) the routine alone is worth the workers.
        ParallelFor(PointCount, s == 1 ? 1 : PointCount + 1, [&](int begin, int end) {
            for (int a = FirstPoint + begin; a < FirstPoint + end; ++a)
                if (evaluated(a))
                    routine[a] = response(params, PointFrequency(a));
        });
        const int every = std::max(CheckSpacing / s, 1);
        int index = 0;
        for (int a = FirstPoint;; a = s >= LastPoint - a ? LastPoint : a + s, ++index) {
            const int before = a == FirstPoint ? a : a - s;
            const int after = a == LastPoint ? a : s >= LastPoint - a ? LastPoint : a + s;
            const bool dip = routine[a] <= routine[before] && routine[a] <= routine[after];
            if (index % every == 0 || a == LastPoint || dip || !std::isfinite(routine[a]))
                checks[checkCount++] = a;
            if (a == LastPoint)
                break;
        }
    }
    auto closeAtChecks = [&] {
        for (int i = 0; i < checkCount; ++i)
            if (!(Disagreement(routine[checks[i]], nodal[checks[i]]) <= CheckedAgreementDb))
                return false;
        return true;
    };
    auto agreesEverywhere = [&] {
        for (int a = FirstPoint; a <= LastPoint; ++a)
            if (evaluated(a) && !(Disagreement(routine[a], nodal[a]) <= SolverAgreementDb))
                return false;
        return true;
    };
    // Only the level asked for: where the checks settle it, the network is
    // solved nowhere else.
    bool settled = false;
    if (loop && !exact) {
        for (int i = 0; i < checkCount; ++i)
            nodal[checks[i]] = LevelDb(solve(checks[i]).transfer);
        settled = closeAtChecks();
    }

    // Every point on its own, so the work splits over threads and comes out
    // the same on any number of them.
    const auto points = [&](int begin, int end) {
        for (int a = FirstPoint + begin; a < FirstPoint + end; ++a) {
            if (exact) {
                std::complex<double> slope = 0;
                TNodalPoint p = !delay                ? solve(a)
                                : net.SourceShorted() ? TNodalPoint{0.0, 0.0}
                                                      : net.Solve(AtFrequency(PointFrequency(a)), slope);
                out.groupDelay[a] = delay ? 1e3 * GroupDelaySeconds(p.transfer, slope) : 0.0;
                if (delay) {
                    doubt[a] = p.doubtfulNode;
                    if (source != 1.0)
                        p.transfer *= source; // a constant factor, which the delay does not see
                }
                nodal[a] = LevelDb(p.transfer);
                out.phase[a] = PhaseDeg(p.transfer);
                const std::complex<double> zin =
                    stack ? stack->Solve(AtFrequency(PointFrequency(a))).zin : p.zin;
                out.zin[a] = std::abs(zin);
                out.zinPhase[a] = PhaseDeg(zin);
            } else if (level && evaluated(a)) {
                nodal[a] = LevelDb(solve(a).transfer);
            }
        }
    };
    if (!settled) {
        const int work = exact ? PointCount : (LastPoint - FirstPoint) / s + 2;
        ParallelFor(PointCount, work >= 64 ? 1 : PointCount + 1, points);
    }
    auto refuseDoubts = [&] {
        for (int a = FirstPoint; a <= LastPoint; ++a)
            if (doubt[a] >= 0)
                throw Error(net.DoubtMessage(doubt[a], PointFrequency(a)));
    };
    refuseDoubts();

    if (level) {
        loop = loop && (settled || closeAtChecks() || agreesEverywhere());
        // Between evaluated points only a gap with an infinite end is read,
        // point by point.
        SweepLevelInto(
            out.level,
            [&](int a) {
                if (evaluated(a))
                    return loop ? routine[a] : nodal[a];
                if (loop)
                    return response(params, PointFrequency(a));
                return exact ? nodal[a] : LevelDb(solve(a).transfer);
            },
            step);
        refuseDoubts(); // points between are solved here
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
