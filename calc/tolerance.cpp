/*
 * Estimates how part tolerances spread a circuit's response, and which parts matter most.
 * ToleranceBand evaluates the nominal design, then many randomly varied copies from VariedDesign,
 * and reduces the stored curves to percentiles at each sweep point. ToleranceSensitivity uses no
 * random numbers: it moves one part at a time by its full tolerance and ranks the parts by the
 * change in level. Both take each part's percentage from PercentOf and apply the factor through
 * Scale.
 */
#include "calc/tolerance.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>

#include "calc/parallel.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// SplitMix64: spreads (seed, run) over the engine's seed space, so runs
// next to each other start far apart.
std::uint64_t Mix(std::uint64_t x)
{
    // The addition keeps an input of 0 from staying 0 through the shifts and multiplications
    // below. Unsigned arithmetic wraps, as the method needs.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A double in (0, 1) from the top 53 bits of the engine's output.
double Unit(std::mt19937_64& engine)
{
    // The added half keeps the result off 0, where the logarithm in Factor would be infinite.
    return (double(engine() >> 11) + 0.5) * 0x1.0p-53;
}

// A factor 1 + t*x, x in [-1, 1]: uniform, or normal with 3 sigma = 1 redrawn beyond 1.
double Factor(std::mt19937_64& engine, double t, TTolerance::TDistribution distribution)
{
    if (distribution == TTolerance::TDistribution::Uniform)
        return 1 + t * (2 * Unit(engine) - 1);
    for (;;) {
        // Box-Muller turns two uniform draws into one normal value, and dividing by 3 puts three
        // sigma at 1. Redrawing the tails keeps the factor within the same limits as the uniform
        // case: 0.95 to 1.05 for t = 0.05.
        const double z =
            std::sqrt(-2 * std::log(Unit(engine))) * std::cos(2 * std::numbers::pi * Unit(engine)) / 3;
        if (std::fabs(z) <= 1)
            return 1 + t * z;
    }
}

bool Cancelled(const std::function<bool()>& cancelled)
{
    // An empty function means the caller cannot cancel. It is tested first because calling it
    // would throw.
    return cancelled && cancelled();
}

// The phase `v` moved by whole turns to within half a turn of `nominal`.
double NearestTurn(double v, double nominal)
{
    if (!std::isfinite(v) || !std::isfinite(nominal))
        return v;
    // For v = -179 and nominal = 179 the difference is -358, the remainder is 2 and the result is
    // 181, next to the nominal instead of a turn away.
    return nominal + std::remainder(v - nominal, 360.0);
}

// Part `i` of the design times `factor`. A part whose value follows the knobs
// is taken at the design's knobs first, and so moves too.
void Scale(const TCircuit& circuit, TDesign& design, std::size_t i, double factor)
{
    TPartValue& part = design.parts[i];
    // The value has to be worked out before userSet is raised. Once it is raised, a further call
    // scales the stored number and does not evaluate the expression again.
    if (circuit.parts[i].expression && !part.userSet) {
        part.value = PartValueIn(circuit, design, i);
        part.userSet = true;
    }
    part.value *= factor;
}

} // namespace

void CheckTolerance(const TTolerance& tolerance)
{
    auto percent = [](double p, const std::string& what) {
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(p >= 0 && p <= 100))
            throw Error("the tolerance of " + what + " must be from 0 to 100 percent");
    };
    percent(tolerance.resistor, "resistors");
    percent(tolerance.capacitor, "capacitors");
    percent(tolerance.inductor, "inductors");
    percent(tolerance.pot, "pots");
    for (const auto& [name, p] : tolerance.parts)
        percent(p, name);
    if (tolerance.runs < 1 || tolerance.runs > 1000000)
        throw Error("the number of runs must be from 1 to 1000000");
}

double TTolerance::PercentOf(const TCircuitPart& part) const
{
    // Comes before the lookup by name, so an entry in parts cannot vary a fixed part or the
    // generator.
    if (part.fixed || part.kind == TSymbolKind::Generator)
        return 0;
    // A named entry overrides the percentage of its kind, and the first match wins if a name is
    // listed twice.
    for (const auto& [name, p] : parts)
        if (SameTextNoCase(name, part.name))
            return p;
    switch (part.kind) {
    case TSymbolKind::Resistor:
        return resistor;
    case TSymbolKind::Capacitor:
        return capacitor;
    case TSymbolKind::Inductor:
        return inductor;
    case TSymbolKind::Pot:
        return pot;
    case TSymbolKind::Generator:
        break;
    }
    return 0;
}

TDesign VariedDesign(const TCircuit& circuit, const TDesign& design, const TTolerance& tolerance, int run)
{
    // The engine depends on the seed and the run alone, so a run gives the same design whichever
    // worker takes it and in whatever order. Mixing the run first matters: a plain XOR would give
    // seed 1, run 2 and seed 2, run 1 the same start.
    std::mt19937_64 engine(Mix(tolerance.seed ^ Mix(std::uint64_t(run))));
    TDesign d = design;
    for (std::size_t i = 0; i < circuit.parts.size(); ++i) {
        const double t = tolerance.PercentOf(circuit.parts[i]) / 100;
        // Drawn for every part, so one part's tolerance does not shift another's numbers.
        const double f = Factor(engine, t, tolerance.distribution);
        // Scaling by 1 would not be harmless: Scale would still turn an expression part into one
        // with a set value.
        if (t > 0)
            Scale(circuit, d, i, f);
    }
    return d;
}

TToleranceBand ToleranceBand(const TCircuit& circuit, const TDesign& design, int step,
                             const TTolerance& tolerance, int threads, unsigned what,
                             const std::function<bool()>& cancelled)
{
    CheckTolerance(tolerance);
    TToleranceBand band;
    // The level is computed whatever the caller asks for, and bits other than phase and input
    // impedance are dropped.
    band.what = evLevel | (what & (evPhase | evZin));
    const bool phase = band.what & evPhase, zin = band.what & evZin;
    {
        std::optional<TSequentialScope> alone;
        if (threads == 1)
            alone.emplace();
        const TCurveSet nominal = Evaluate(circuit, design, step, band.what);
        band.nominal = nominal.level;
        band.nominalPhase = nominal.phase;
        band.nominalZin = nominal.zin;
    }
    const int n = tolerance.runs;
    const std::size_t size = std::size_t(n) * PointCount;
    // One flat array per quantity, run after run: point 130 of run 2 is at 2 * 445 + 2 = 892. Each
    // run writes only its own stretch, so workers need no lock. Quantities not asked for stay
    // empty.
    std::vector<double> levels(size), phases(phase ? size : 0), zins(zin ? size : 0);
    const auto runs = [&](int begin, int end) {
        TCurveSet out;
        for (int run = begin; run < end && !Cancelled(cancelled); ++run) {
            Evaluate(circuit, VariedDesign(circuit, design, tolerance, run), step, band.what, out);
            const auto at = std::ptrdiff_t(run) * PointCount;
            std::copy(out.level.v, out.level.v + PointCount, levels.begin() + at);
            if (phase)
                std::copy(out.phase.v, out.phase.v + PointCount, phases.begin() + at);
            if (zin)
                std::copy(out.zin.v, out.zin.v + PointCount, zins.begin() + at);
        }
    };
    if (threads == 1) {
        const TSequentialScope alone;
        runs(0, n);
    } else if (!cancelled) {
        ParallelFor(n, 2, runs);
    } else {
        // In blocks: workers busy with another call when one block starts are
        // asked again for the next, and a cancel is seen between blocks too.
        constexpr int Block = 128;
        for (int begin = 0; begin < n && !Cancelled(cancelled); begin += Block) {
            const int count = std::min(Block, n - begin);
            // The worker's range counts from the start of the block, so begin is added to get the
            // real run number. With 300 runs the blocks hold 128, 128 and 44.
            ParallelFor(count, 2, [&](int b, int e) { runs(begin + b, begin + e); });
        }
    }
    // A cancelled sweep leaves some runs unfilled, so it has to end here, before the zeros in
    // their place reach the percentiles.
    if (Cancelled(cancelled))
        throw CancelledError();
    std::vector<double> at(static_cast<std::size_t>(n));
    // Nearest rank, as an index from 0: with 10 runs the 5th, 50th and 95th percentiles are
    // entries 0, 4 and 9. The result is a value some run produced, never one between two runs.
    auto rank = [&](double p) { return std::size_t(std::max(0.0, std::ceil(p * n) - 1)); };
    const auto percentiles = [&](const std::vector<double>& values, const TCurve* nominal, TCurve& p5,
                                 TCurve& p50, TCurve& p95, TCurve& min, TCurve& max) {
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            for (int run = 0; run < n; ++run) {
                const double v = values[std::size_t(run) * PointCount + std::size_t(a - FirstPoint)];
                // Phases are brought near the nominal before sorting. Otherwise values on either
                // side of the 180 degree wrap would land at opposite ends of the order.
                at[std::size_t(run)] = nominal ? NearestTurn(v, (*nominal)[a]) : v;
            }
            std::sort(at.begin(), at.end());
            p5[a] = at[rank(0.05)];
            p50[a] = at[rank(0.50)];
            p95[a] = at[rank(0.95)];
            min[a] = at.front();
            max[a] = at.back();
        }
    };
    percentiles(levels, nullptr, band.p5, band.p50, band.p95, band.min, band.max);
    if (phase)
        percentiles(phases, &band.nominalPhase, band.phase.p5, band.phase.p50, band.phase.p95, band.phase.min,
                    band.phase.max);
    if (zin)
        percentiles(zins, nullptr, band.zin.p5, band.zin.p50, band.zin.p95, band.zin.min, band.zin.max);
    return band;
}

std::vector<std::pair<std::string, double>> ToleranceSensitivity(const TCircuit& circuit,
                                                                 const TDesign& design,
                                                                 const TTolerance& tolerance,
                                                                 const std::function<bool()>& cancelled)
{
    const TCurve nominal = Evaluate(circuit, design, StepHigh, evLevel).level;
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < circuit.parts.size(); ++i) {
        const double t = tolerance.PercentOf(circuit.parts[i]) / 100;
        if (t <= 0)
            continue;
        if (Cancelled(cancelled))
            throw CancelledError();
        TDesign d = design;
        // Only the upward move is tried, with all other parts left at the design's values.
        Scale(circuit, d, i, 1 + t);
        const TCurve moved = Evaluate(circuit, d, StepHigh, evLevel).level;
        double sum = 0;
        int count = 0;
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const double f = PointFrequency(a);
            // The sweep runs from 10 Hz to about 29.4 kHz, and points outside 20 Hz to 20 kHz do
            // not count towards the ranking.
            if (f < 20 || f > 20000)
                continue;
            const double diff = moved[a] - nominal[a];
            // Two levels of minus infinity differ by NaN, which would spoil the whole sum. Such
            // points are left out of the count as well, so the mean covers just the points added.
            if (std::isfinite(diff)) {
                sum += diff * diff;
                ++count;
            }
        }
        // The root mean square change in dB, or 0 when no point could be compared.
        out.emplace_back(circuit.parts[i].name, count ? std::sqrt(sum / count) : 0);
    }
    // Largest change first, and parts with equal changes stay in the circuit's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

} // namespace qm
