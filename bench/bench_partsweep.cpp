#include <benchmark/benchmark.h>

#include "calc/partsweep.h"
#include "circuit/core/circuit.h"
#include "circuit/core/builtins.h"
#include "model/core/symbol.h"

namespace {

using namespace qm;

// Plot > Sweep part... as the window computes it: ten log-spaced values of the
// Bench stack's L1 from the typed range, a design for each, and every step's
// curves at High (level, phase, impedance, group delay), as snapshots keep them.
void PartSweepBenchHigh(benchmark::State& state)
{
    TSymbolList list;
    BuildCatalogue(list);
    const TCircuit& circuit = Library().Get("bench");
    const TDesign base = DesignFromList(circuit, {}, list);
    const TPartSweepInput input{
        .kind = TSweepValues::Range, .list = "", .from = "1", .to = "20", .count = "10"};
    std::size_t made = 0;
    for (auto _ : state) {
        const std::vector<TPartSweepStep> steps =
            PartSweepSteps(circuit, base, "L1", PartSweepValues(input, TQuantity::Inductance));
        const std::vector<TCurveSet> curves = EvaluatePartSweep(circuit, steps, StepHigh);
        made = curves.size();
        benchmark::DoNotOptimize(curves.data());
        benchmark::ClobberMemory();
    }
    if (made != 10)
        state.SkipWithError("the sweep did not give ten curves");
}
BENCHMARK(PartSweepBenchHigh)->Unit(benchmark::kMillisecond);

// What the group delay adds to the exact curves of a view other than the
// level: phase and impedance alone (0), and with the delay (1), Bench at High.
void ExactCurvesBenchHigh(benchmark::State& state)
{
    TSymbolList list;
    BuildCatalogue(list);
    const TCircuit& circuit = Library().Get("bench");
    const TDesign design = DesignFromList(circuit, {}, list);
    const unsigned what = state.range(0) != 0 ? unsigned(evAll) : unsigned(evLevel | evPhase | evZin);
    TCurveSet curves;
    for (auto _ : state) {
        Evaluate(circuit, design, StepHigh, what, curves);
        benchmark::DoNotOptimize(curves.groupDelay.v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ExactCurvesBenchHigh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
