#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "calc/tolerance.h"
#include "circuit/core/circuit.h"
#include "circuit/core/spiceread.h"
#include "model/core/error.h"

namespace qm {
namespace {

bool Same(const TCurve& a, const TCurve& b)
{
    return std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

const TCircuit& Bench()
{
    return Library().Get("bench");
}

// The same seed gives the same band bit for bit on one thread and on all;
// a run's parts come from (seed, run) alone.
TEST(Tolerance, TheBandIsTheSameOnAnyNumberOfThreads)
{
    TTolerance t;
    t.runs = 200;
    t.seed = 7;
    const TDesign d = DefaultDesign(Bench());
    const TToleranceBand one = ToleranceBand(Bench(), d, StepMedium, t, 1);
    const TToleranceBand all = ToleranceBand(Bench(), d, StepMedium, t);
    for (const auto& [a, b] : {std::pair{&one.p5, &all.p5},
                               {&one.p50, &all.p50},
                               {&one.p95, &all.p95},
                               {&one.min, &all.min},
                               {&one.max, &all.max}})
        EXPECT_TRUE(Same(*a, *b));
    TTolerance other = t;
    other.seed = 8;
    EXPECT_FALSE(Same(ToleranceBand(Bench(), d, StepMedium, other, 1).p95, one.p95));
    // Ordered at every point, the nominal curve inside the extremes.
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        ASSERT_LE(one.min[a], one.p5[a]) << a;
        ASSERT_LE(one.p5[a], one.p50[a]) << a;
        ASSERT_LE(one.p50[a], one.p95[a]) << a;
        ASSERT_LE(one.p95[a], one.max[a]) << a;
        ASSERT_LE(one.min[a], one.nominal[a]) << a;
        ASSERT_GE(one.max[a], one.nominal[a]) << a;
    }
    EXPECT_LT(one.min[300], one.max[300]);
}

// Every drawn value stays within its tolerance; the two laws have the spread
// they should: uniform with mean 1, normal with 3 sigma = t cut at t.
TEST(Tolerance, DrawsStayWithinTheirTolerance)
{
    const TDesign d = DefaultDesign(Bench());
    for (auto law : {TTolerance::TDistribution::Uniform, TTolerance::TDistribution::Normal}) {
        TTolerance t;
        t.distribution = law;
        t.parts = {{"C1", 30}};
        double sum = 0, squares = 0;
        int count = 0;
        for (int run = 0; run < 4000; ++run) {
            const TDesign v = VariedDesign(Bench(), d, t, run);
            for (std::size_t i = 0; i < d.parts.size(); ++i) {
                const double p = t.PercentOf(Bench().parts[i]) / 100;
                const double f = v.parts[i].value / d.parts[i].value;
                ASSERT_LE(std::fabs(f - 1), p + 1e-15) << Bench().parts[i].name;
                if (Bench().parts[i].name == "C1") {
                    sum += (f - 1) / p;
                    squares += (f - 1) * (f - 1) / (p * p);
                    ++count;
                }
            }
        }
        const double mean = sum / count, sd = std::sqrt(squares / count - mean * mean);
        EXPECT_NEAR(mean, 0, 0.03);
        // Uniform over [-1, 1]: 1/sqrt(3); normal, sigma 1/3 cut at 3 sigma: 0.329.
        EXPECT_NEAR(sd, law == TTolerance::TDistribution::Uniform ? 1 / std::sqrt(3.0) : 0.329, 0.02);
    }
}

// Tolerances of 0 are exact: the band is the nominal curve; one part with a
// tolerance is the only one that moves, and it tops the sensitivity table.
TEST(Tolerance, ExactPartsStayAndOnePartAloneMoves)
{
    const TDesign d = DefaultDesign(Bench());
    TTolerance exact;
    exact.resistor = exact.capacitor = exact.inductor = exact.pot = 0;
    exact.runs = 20;
    const TToleranceBand band = ToleranceBand(Bench(), d, StepLow, exact);
    EXPECT_TRUE(Same(band.min, band.nominal));
    EXPECT_TRUE(Same(band.max, band.nominal));

    TTolerance one = exact;
    one.parts = {{"L2", 10}};
    const TDesign v = VariedDesign(Bench(), d, one, 3);
    for (std::size_t i = 0; i < d.parts.size(); ++i)
        if (Bench().parts[i].name == "L2")
            EXPECT_NE(v.parts[i].value, d.parts[i].value);
        else
            EXPECT_EQ(v.parts[i].value, d.parts[i].value) << Bench().parts[i].name;

    const auto ranked = ToleranceSensitivity(Bench(), d, TTolerance{});
    ASSERT_FALSE(ranked.empty());
    for (std::size_t i = 1; i < ranked.size(); ++i)
        EXPECT_GE(ranked[i - 1].second, ranked[i].second);
    for (const auto& [name, rms] : ranked)
        EXPECT_NE(name, "G"); // the source resistance has no tolerance
    EXPECT_EQ(ToleranceSensitivity(Bench(), d, one).size(), 1u);
}

// Phase and impedance come with the level when asked for: the same bit for bit
// on one thread and on all, the level band as without them, and an unset
// cancel flag changes nothing.
TEST(Tolerance, PhaseAndImpedanceBandsAreTheSameOnAnyNumberOfThreads)
{
    TTolerance t;
    t.runs = 150;
    t.seed = 11;
    const TDesign d = DefaultDesign(Bench());
    const auto never = [] { return false; };
    const TToleranceBand one = ToleranceBand(Bench(), d, StepMedium, t, 1, evAll);
    const TToleranceBand all = ToleranceBand(Bench(), d, StepMedium, t, 0, evAll, never);
    const TToleranceBand level = ToleranceBand(Bench(), d, StepMedium, t);
    EXPECT_EQ(one.what, unsigned(evLevel | evPhase | evZin)); // the runs give no group delay
    for (const auto& [a, b] : {std::pair{&one.phase.p5, &all.phase.p5},
                               {&one.phase.p50, &all.phase.p50},
                               {&one.phase.p95, &all.phase.p95},
                               {&one.zin.p5, &all.zin.p5},
                               {&one.zin.p95, &all.zin.p95},
                               {&one.zin.max, &all.zin.max},
                               {&one.p5, &level.p5},
                               {&all.p95, &level.p95},
                               {&all.p50, &level.p50}})
        EXPECT_TRUE(Same(*a, *b));
    const TCurveSet exact = Evaluate(Bench(), d, StepMedium, evAll);
    EXPECT_TRUE(Same(one.nominalPhase, exact.phase));
    EXPECT_TRUE(Same(one.nominalZin, exact.zin));
    bool spread = false;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        for (const auto* q : {&one.phase, &one.zin}) {
            ASSERT_LE(q->min[a], q->p5[a]) << a;
            ASSERT_LE(q->p5[a], q->p50[a]) << a;
            ASSERT_LE(q->p50[a], q->p95[a]) << a;
            ASSERT_LE(q->p95[a], q->max[a]) << a;
        }
        // Within half a turn of the nominal phase, which lies inside the runs.
        ASSERT_LE(one.phase.max[a] - one.phase.min[a], 360) << a;
        ASSERT_LE(one.phase.min[a], one.nominalPhase[a] + 1e-9) << a;
        ASSERT_GE(one.phase.max[a], one.nominalPhase[a] - 1e-9) << a;
        ASSERT_GT(one.zin.min[a], 0) << a;
        spread = spread || one.zin.p95[a] > one.zin.p5[a] * 1.01;
    }
    EXPECT_TRUE(spread);
}

// The runs ask before each one whether to go on: once told to stop, each
// thread stops at its next run, on one thread and on all; a question that
// stops at once stops the ranking too.
TEST(Tolerance, ACancelledBandStops)
{
    const TDesign d = DefaultDesign(Bench());
    TTolerance t;
    t.runs = 5000;
    for (int threads : {1, 0}) {
        std::atomic<int> asked{0};
        const auto after50 = [&] { return ++asked > 50; };
        EXPECT_THROW(ToleranceBand(Bench(), d, StepLow, t, threads, evAll, after50), CancelledError);
        EXPECT_GT(asked, 50) << threads;
        EXPECT_LT(asked, 500) << threads;
    }
    const auto now = [] { return true; };
    EXPECT_THROW(ToleranceSensitivity(Bench(), d, t, now), CancelledError);
    EXPECT_THROW(ToleranceBand(Bench(), d, StepHigh, t, 0, evLevel, now), CancelledError);
}

// An imported pot drawn as two resistors whose values follow the knob: each
// leg moves within its tolerance at the knob's position, in the runs and in
// the ranking, and the legs of other parts stay.
TEST(Tolerance, PartsThatFollowAKnobMoveToo)
{
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
                      "fender-ltspice.net";
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f) << path;
    const TCircuit c = ReadNetlist(std::string(std::istreambuf_iterator<char>(f), {})).circuit;
    TDesign d = DefaultDesign(c);
    d.SetKnob("treble", 30);
    TTolerance t;
    t.resistor = t.capacitor = t.inductor = t.pot = 0;
    t.parts = {{"R2a", 10}};
    std::size_t leg = c.parts.size();
    for (std::size_t i = 0; i < c.parts.size(); ++i)
        if (c.parts[i].name == "R2a")
            leg = i;
    ASSERT_LT(leg, c.parts.size());
    ASSERT_TRUE(c.parts[leg].expression);
    const double at = PartValueIn(c, d, leg);
    bool moved = false;
    for (int run = 0; run < 20; ++run) {
        const TDesign v = VariedDesign(c, d, t, run);
        const double ratio = PartValueIn(c, v, leg) / at;
        EXPECT_LE(std::fabs(ratio - 1), 0.1 + 1e-12) << run;
        moved = moved || std::fabs(ratio - 1) > 1e-3;
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            if (i != leg) {
                EXPECT_EQ(PartValueIn(c, v, i), PartValueIn(c, d, i)) << c.parts[i].name;
            }
        }
    }
    EXPECT_TRUE(moved);
    t.runs = 50;
    const TToleranceBand band = ToleranceBand(c, d, StepMedium, t);
    EXPECT_FALSE(Same(band.min, band.max));
    const auto ranked = ToleranceSensitivity(c, d, t);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].first, "R2a");
    EXPECT_GT(ranked[0].second, 0.01);
}

TEST(Tolerance, BadSettingsAreRefused)
{
    const TDesign d = DefaultDesign(Bench());
    for (auto spoil : {+[](TTolerance& t) { t.resistor = -1; }, +[](TTolerance& t) { t.pot = 1000; },
                       +[](TTolerance& t) { t.runs = 0; },
                       +[](TTolerance& t) {
                           t.parts = {{"R4", NAN}};
                       }}) {
        TTolerance t;
        spoil(t);
        EXPECT_THROW(ToleranceBand(Bench(), d, StepLow, t), Error);
        EXPECT_THROW(CheckTolerance(t), Error);
    }
    EXPECT_NO_THROW(CheckTolerance(TTolerance{}));
}

} // namespace
} // namespace qm
