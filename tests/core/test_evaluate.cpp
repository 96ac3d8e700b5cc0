#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "calc/calcparams.h"
#include "calc/evaluate.h"
#include "calc/nodal.h"
#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "circuit/core/builtins.h"
#include "fixtures.h"

namespace qm {
namespace {

class Evaluation : public test::CatalogueTest {
protected:
    void TearDown() override
    {
        ResetCurveStore();
        test::CatalogueTest::TearDown();
    }
};

bool SameBits(const TCurve& a, const TCurve& b)
{
    // Comparing bytes is stricter than comparing doubles: 0.0 and -0.0 differ here, while two NaNs
    // with the same bits are equal.
    return std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

TEST_F(Evaluation, ACircuitThatIsNotBuiltInGoesThroughTheSameCall)
{
    TCircuitLibrary lib = TCircuitLibrary::BuiltIns();
    lib.Add(test::OneKnobRc("test-rc"));
    const TCircuit& c = lib.Get("test-rc");
    TDesign d = DefaultDesign(c);
    ASSERT_TRUE(d.SetKnob("Tone", 30));
    const TCurveSet got = Evaluate(c, d, StepHigh, evAll);
    // P1's lower part (wiper to b) is R*t+1 at t = 0.3, in series with Rg.
    const double r = 100000 * 0.3 + 1, rg = 1000, cap = 10e-9;
    // With r = 30001 the source drives 31001 ohm before the capacitor, so h uses rg + r, while zin
    // is taken behind rg and holds r alone.
    for (int a = FirstPoint; a <= LastPoint; a += 37) {
        const double w = 2 * std::numbers::pi * PointFrequency(a);
        const std::complex<double> h = 1.0 / std::complex<double>(1, w * cap * (rg + r));
        const std::complex<double> zin = std::complex<double>(r, -1 / (w * cap));
        EXPECT_NEAR(got.level[a], 20 * std::log10(std::abs(h)), 1e-9) << a;
        EXPECT_NEAR(got.phase[a], std::arg(h) * 180 / std::numbers::pi, 1e-9) << a;
        EXPECT_NEAR(got.zin[a] / std::abs(zin), 1, 1e-12) << a;
        EXPECT_NEAR(got.zinPhase[a], std::arg(zin) * 180 / std::numbers::pi, 1e-9) << a;
    }
    // A design of another circuit is refused, not evaluated.
    EXPECT_THROW(Evaluate(c, DefaultDesign(lib.Get("fender")), StepHigh), Error);
}

// A 0 F capacitor is open; the loop routine cannot carry that, so the level
// is the nodal solver's limit, finite everywhere.
TEST_F(Evaluation, APartTakenOutGivesTheNetworksLimit)
{
    const TCircuit& c = Library().Get("marshall");
    TDesign d = DefaultDesign(c);
    d.Part("C1")->value = 0;
    const TCurveSet got = Evaluate(c, d, StepHigh);
    const TNetwork net(c, d);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        ASSERT_TRUE(std::isfinite(got.level[a])) << a;
        // EXPECT_EQ allows no rounding difference, so a routine that merely comes close to
        // net.Transfer would fail.
        EXPECT_EQ(got.level[a], LevelDb(net.Transfer(AtFrequency(PointFrequency(a))))) << a;
    }
}

// The level is the loop routine's exactly when the routine agrees with the
// network to 1e-6 dB at every point it is evaluated at, else the network's:
// Evaluate checks the routine at a few points, and those must decide as every
// point would, also for values spread over the whole ranges, where the
// routine loses the result at some points and not at others.
TEST_F(Evaluation, TheLevelIsTheLoopRoutinesWhereItAgreesAtEveryPoint)
{
    std::mt19937_64 random(20270114);
    std::uniform_real_distribution<double> unit(0, 1);
    int fromNetwork = 0, mostlyAgreeing = 0;
    for (int i = 0; i < 600; ++i) {
        const TCircuit& c = Library().At(i % Library().Count());
        TDesign d = DefaultDesign(c);
        for (auto& knob : d.knobs)
            knob.second = int(random() % 101);
        // A few parts at a time, anywhere in their ranges (log-uniform) or at an end.
        for (TPartValue& p : d.parts) {
            const TCircuitPart& part = *c.FindPart(p.name);
            if (part.fixed || unit(random) < 0.4)
                continue;
            const double lo = part.kind == TSymbolKind::Capacitor  ? 1e-15
                              : part.kind == TSymbolKind::Inductor ? 1e-9
                                                                   : 1e-3;
            const double hi = part.kind == TSymbolKind::Capacitor  ? 1e-3
                              : part.kind == TSymbolKind::Inductor ? 1e3
                                                                   : 1e9;
            const double at = unit(random);
            p.value = i % 3 == 0 ? (at < 0.5 ? lo : hi) : std::exp(std::log(lo) + at * std::log(hi / lo));
        }
        const int step = i % 3 == 0 ? StepHigh : i % 3 == 1 ? StepMedium : StepLow;
        SCOPED_TRACE(c.caption + " design " + std::to_string(i));

        TCalcParams params{};
        ASSERT_TRUE(FillCalcParams(c, d, params));
        const TResponseFunc response = ResponseOf(c.key);
        const TNetwork net(c, d);
        int points = 0, disagreeing = 0;
        for (int a = FirstPoint; a <= LastPoint; a += step) {
            const double loop = response(params, PointFrequency(a));
            const double nodal = LevelDb(net.Transfer(AtFrequency(PointFrequency(a))));
            ++points;
            disagreeing += !(loop == nodal || std::fabs(loop - nodal) <= 1e-6);
            if (a + step > LastPoint && a != LastPoint)
                a = LastPoint - step;
        }
        const bool agrees = disagreeing == 0;
        mostlyAgreeing += disagreeing > 0 && disagreeing * 4 < points;
        TCurve want;
        SweepLevelInto(
            want,
            [&](int a) {
                return agrees ? response(params, PointFrequency(a))
                              : LevelDb(net.Transfer(AtFrequency(PointFrequency(a))));
            },
            step);
        fromNetwork += !agrees;
        EXPECT_TRUE(SameBits(Evaluate(c, d, step).level, want));
        // Also where phase and impedance have the network solved at every point.
        EXPECT_TRUE(SameBits(Evaluate(c, d, step, evLevel | evPhase | evZin).level, want));
    }
    // The designs take both ways, some with the routine lost at a few points only.
    EXPECT_GT(fromNetwork, 10);
    EXPECT_LT(fromNetwork, 300);
    EXPECT_GT(mostlyAgreeing, 3);
}

// Designs evaluated on several threads at once give what one thread gives.
TEST_F(Evaluation, ThreadsGiveWhatOneThreadGives)
{
    std::mt19937_64 random(20261221);
    std::vector<TDesign> designs;
    for (int i = 0; i < 96; ++i) {
        const TCircuit& c = Library().At(i % Library().Count());
        TDesign d = DefaultDesign(c);
        for (auto& knob : d.knobs)
            knob.second = int(random() % 101);
        // The exponent runs from -1 to 1 in steps of 0.001, so a part ends between half and double
        // its default value.
        for (TPartValue& p : d.parts)
            p.value *= std::exp2(double(random() % 2001) / 1000.0 - 1.0);
        if (i % 3 == 0)
            d.load = {470e3, 100e-12};
        designs.push_back(std::move(d));
    }
    // Design i writes out[i] and nothing else. With stride 6, thread 0 takes 0, 6, 12 and so on up
    // to 90, so no two threads write the same element, and no lock is needed while the vector
    // keeps its size.
    auto run = [&](std::size_t from, std::size_t stride, std::vector<TCurveSet>& out) {
        for (std::size_t i = from; i < designs.size(); i += stride)
            Evaluate(Library().Get(designs[i].circuit), designs[i], StepHigh, evAll, out[i]);
    };
    std::vector<TCurveSet> alone(designs.size()), together(designs.size());
    run(0, 1, alone);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 6; ++t)
        threads.emplace_back(run, t, 6, std::ref(together));
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < designs.size(); ++i) {
        EXPECT_TRUE(SameBits(alone[i].level, together[i].level)) << i;
        EXPECT_TRUE(SameBits(alone[i].phase, together[i].phase)) << i;
        EXPECT_TRUE(SameBits(alone[i].zin, together[i].zin)) << i;
    }
}

} // namespace
} // namespace qm
