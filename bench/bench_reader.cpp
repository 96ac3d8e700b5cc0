#include <benchmark/benchmark.h>

#include <string>

#include "calc/evaluate.h"
#include "circuit/core/design.h"
#include "circuit/core/spiceread.h"

namespace {

using namespace qm;

// Four tone stacks in a row, each behind the last through a divider: 40
// parts, three knobs on every stack's pots, as an LTspice export writes them.
std::string FortyParts()
{
    std::string s = "* C:\\bench\\four-stacks.asc\nV1 n0 0 AC 1\n.param bass=0.5 mid=0.5 treble=0.5\n";
    for (int k = 0; k < 4; ++k) {
        const std::string i = std::to_string(k), in = "n" + i,
                          next = k == 3 ? "out" : "n" + std::to_string(k + 1);
        s += "C1_" + i + " " + in + " T" + i + " 250p\n";
        s += "R2a_" + i + " T" + i + " W" + i + " {250k*(1-treble)+1}\n";
        s += "R2b_" + i + " W" + i + " B" + i + " {250k*treble+1}\n";
        s += "R1_" + i + " " + in + " A" + i + " 56k\n";
        s += "C2_" + i + " A" + i + " B" + i + " 22n\n";
        s += "C3_" + i + " A" + i + " M" + i + " 22n\n";
        s += "R3_" + i + " B" + i + " M" + i + " {1Meg*bass**3.32+1}\n";
        s += "R4_" + i + " M" + i + " 0 {25k*mid+1}\n";
        s += "Rs_" + i + " W" + i + " " + next + " 10k\n";
        s += "Rg_" + i + " " + next + " 0 1Meg\n";
    }
    s += ".step param bass 0 1 0.5\n.step param mid 0 1 0.5\n.step param treble 0 1 0.5\n.ac dec 100 10 30k\n"
         ".backanno\n.end\n";
    return s;
}

void ReadForty(benchmark::State& state)
{
    const std::string text = FortyParts();
    for (auto _ : state) {
        TNetlistCircuit n = ReadNetlist(text);
        benchmark::DoNotOptimize(n.circuit.parts.data());
    }
}

// A megabyte that reads: the forty parts behind comments and parameters.
void ReadMegabyte(benchmark::State& state)
{
    std::string text = FortyParts();
    const std::size_t end = text.rfind(".end");
    std::string padding;
    for (int i = 0; padding.size() < (1u << 20); ++i)
        padding += ".param unused" + std::to_string(i) + "={2*pi_" + std::to_string(i % 7) +
                   "+1} ; parameters no part uses\n* a comment line of the kind exports write\n";
    padding += ".param pi_0=1 pi_1=1 pi_2=1 pi_3=1 pi_4=1 pi_5=1 pi_6=1\n";
    text.insert(end, padding);
    for (auto _ : state) {
        TNetlistCircuit n = ReadNetlist(text);
        benchmark::DoNotOptimize(n.circuit.parts.data());
    }
    state.counters["bytes"] = double(text.size());
}

// A megabyte of parts, refused once they outgrow the calculation.
void RefuseMegabyte(benchmark::State& state)
{
    std::string text = "t\nV1 in 0 AC 1\nR0 in out 1k\n";
    while (text.size() < (1u << 20))
        text += "R" + std::to_string(text.size()) + " out 0 1k\n";
    for (auto _ : state) {
        try {
            ReadNetlist(text);
            state.SkipWithError("read");
        } catch (const NetlistError& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
    state.counters["bytes"] = double(text.size());
}

// Level, phase and impedance at all 445 points, as the window asks at High.
void HighSweepForty(benchmark::State& state)
{
    const TCircuit c = ReadNetlist(FortyParts()).circuit;
    TDesign d = DefaultDesign(c);
    d.SetKnob("treble", 70);
    TCurveSet curves;
    for (auto _ : state) {
        Evaluate(c, d, StepHigh, evAll, curves);
        benchmark::DoNotOptimize(curves.zinPhase.v);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(ReadForty)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(RefuseMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(HighSweepForty)->Unit(benchmark::kMicrosecond);
