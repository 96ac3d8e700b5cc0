#include <benchmark/benchmark.h>

#include <atomic>

#include "calc/calcparams.h"
#include "calc/evaluate.h"
#include "calc/fit.h"
#include "calc/tolerance.h"
#include "circuit/core/circuit.h"
#include "calc/iir.h"
#include "calc/nodal.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "calc/transfer.h"
#include "circuit/core/builtins.h"
#include "model/core/symbol.h"

namespace {

using namespace qm;

const TSymbolList& DefaultList()
{
    static TSymbolList list;
    static const bool built = (BuildCatalogue(list), true);
    (void)built;
    return list;
}

// One recalculation of the level view as the main window does it: the design
// off the list, then one evaluation of its level (the loop routine, checked
// against the network at its ends, its dips and every 64th point) at the given
// resolution.
void Recalculation(benchmark::State& state, const char* key, int step)
{
    const TSymbolList& list = DefaultList();
    const TCircuit& circuit = Library().Get(key);
    TCurveSet curves;
    for (auto _ : state) {
        Evaluate(circuit, DesignFromList(circuit, {}, list), step, evLevel, curves);
        benchmark::DoNotOptimize(curves.level.v);
        benchmark::ClobberMemory();
    }
}

// A recalculation with a load across the output: level, phase and input
// impedance at every point by the nodal solver.
void NodalSweep(benchmark::State& state, const char* key)
{
    const TSymbolList& list = DefaultList();
    const TCircuit& circuit = Library().Get(key);
    TCurveSet curves;
    for (auto _ : state) {
        Evaluate(circuit, DesignFromList(circuit, {}, list, TLoad{1e6, 100e-12}), StepHigh, evAll, curves);
        benchmark::DoNotOptimize(curves.level.v);
        benchmark::DoNotOptimize(curves.zinPhase.v);
        benchmark::ClobberMemory();
    }
}

// One entry of a digital-filter export: the network, its transfer function and
// the 48 kHz cascade. A knob grid costs up to 1331 of these.
void DigitalFilter(benchmark::State& state, const char* key)
{
    const TSymbolList& list = DefaultList();
    const TCircuit& circuit = Library().Get(key);
    for (auto _ : state) {
        const TNetwork net(circuit, DesignFromList(circuit, {}, list));
        const TDigitalFilter d = BilinearCascade(ExtractTransfer(net), 48000);
        benchmark::DoNotOptimize(d.sections.data());
    }
}

// A tolerance band: 1000 variations of Bench at High on the worker threads.
void ToleranceBandBenchHigh(benchmark::State& state)
{
    const TCircuit& circuit = Library().Get("bench");
    const TDesign design = DefaultDesign(circuit);
    const TTolerance tolerance;
    const int threads = int(state.range(0));
    for (auto _ : state) {
        const TToleranceBand band = ToleranceBand(circuit, design, StepHigh, tolerance, threads);
        benchmark::DoNotOptimize(band.p95.v);
    }
}

// The band as the window asks for it: level, phase and impedance of 1000
// variations of Bench at Medium, asked before every run whether to go on.
void ToleranceBandAllViews(benchmark::State& state)
{
    const TCircuit& circuit = Library().Get("bench");
    const TDesign design = DefaultDesign(circuit);
    const TTolerance tolerance;
    const std::atomic<bool> cancel{false};
    const auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
    for (auto _ : state) {
        const TToleranceBand band =
            ToleranceBand(circuit, design, StepMedium, tolerance, 0, evAll, cancelled);
        benchmark::DoNotOptimize(band.zin.p95.v);
    }
}

// Past one block of runs: 20,000 variations of Bench at Medium in all views,
// the runs counted per point between blocks instead of kept whole.
void ToleranceBandManyRuns(benchmark::State& state)
{
    const TCircuit& circuit = Library().Get("bench");
    const TDesign design = DefaultDesign(circuit);
    TTolerance tolerance;
    tolerance.runs = 20000;
    for (auto _ : state) {
        const TToleranceBand band = ToleranceBand(circuit, design, StepMedium, tolerance, 0, evAll);
        benchmark::DoNotOptimize(band.zin.p95.v);
    }
}

// Fitting four Fender parts from the defaults to a curve made with them
// changed by up to a factor of two.
void FitFourFenderParts(benchmark::State& state)
{
    const TCircuit& circuit = Library().Get("fender");
    TDesign changed = DefaultDesign(circuit);
    changed.Part("R1")->value *= 1.6;
    changed.Part("C1")->value *= 0.7;
    changed.Part("C2")->value *= 1.9;
    changed.Part("R5")->value *= 0.55;
    const TCurveSet c = Evaluate(circuit, changed, StepHigh, evLevel);
    TTargetCurve target;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        target.frequency.push_back(PointFrequency(a));
        target.level.push_back(c.level[a]);
    }
    TFitRequest request;
    request.parts = {"R1", "C1", "C2", "R5"};
    double rms = 0;
    // Arg 1: watched by a progress callback, as the app's fit dialog does.
    std::atomic<double> fraction{0};
    const TFitProgress progress = [&](double f) {
        fraction = f;
        return true;
    };
    for (auto _ : state) {
        rms = FitToCurve(circuit, DefaultDesign(circuit), target, request,
                         state.range(0) ? progress : TFitProgress{})
                  .rmsDb;
        benchmark::DoNotOptimize(rms);
    }
    state.counters["rms_db"] = rms;
}

} // namespace

BENCHMARK(FitFourFenderParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ToleranceBandBenchHigh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ToleranceBandAllViews)->Unit(benchmark::kMillisecond);
BENCHMARK(ToleranceBandManyRuns)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(DigitalFilter, Fender, "fender")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DigitalFilter, Hiwatt, "hiwatt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DigitalFilter, Bench, "bench")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(NodalSweep, Marshall_High, "marshall")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodalSweep, Fender_High, "fender")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodalSweep, Vox_High, "vox")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodalSweep, James_High, "james")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodalSweep, ESeries_High, "e-series")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodalSweep, Bench_High, "bench")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodalSweep, BigMuff_High, "big-muff")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NodalSweep, Hiwatt_High, "hiwatt")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(Recalculation, Marshall_High, "marshall", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, Fender_High, "fender", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, Vox_High, "vox", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, James_High, "james", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, ESeries_High, "e-series", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, Bench_High, "bench", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, BigMuff_High, "big-muff", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, Hiwatt_High, "hiwatt", StepHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, Bench_Medium, "bench", StepMedium)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Recalculation, Bench_Low, "bench", StepLow)->Unit(benchmark::kMicrosecond);
