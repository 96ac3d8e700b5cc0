#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "calc/nodal.h"
#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "fixtures.h"

namespace qm {
namespace {

class GroupDelay : public test::CatalogueTest {
protected:
    void TearDown() override
    {
        ResetCurveStore();
        test::CatalogueTest::TearDown();
    }
};

// The low pass again with its resistance split by a 1 mOhm link, as the Vox
// stack has one: 1000 S beside microsiemens in one matrix.
TCircuit LinkedRc()
{
    TCircuit c = test::OneKnobRc("gd-linked");
    c.caption = "Linked RC";
    c.printedName = "Linked RC";
    c.tabName = "tabLinkedRc";
    for (TCircuitPart& p : c.parts)
        if (p.name == "P1")
            p.b.assign(1, 'x'); // not = "x": GCC 12 warns falsely of an overlap there
    c.parts.push_back({"R9", TSymbolKind::Resistor, 1e-3, 0, 0, "R9", "x", "out", ""});
    return c;
}

// A first-order low pass has tau = RC / (1 + (wRC)^2): at the corner exactly
// half its DC delay, at every point to 1e-12.
TEST_F(GroupDelay, AnRcLowPassHasItsClosedForm)
{
    TCircuitLibrary lib = TCircuitLibrary::BuiltIns();
    lib.Add(test::OneKnobRc("gd-rc"));
    lib.Add(LinkedRc());
    for (const char* key : {"gd-rc", "gd-linked"}) {
        const TCircuit& c = lib.Get(key);
        for (const int tone : {0, 30, 100}) {
            TDesign d = DefaultDesign(c);
            ASSERT_TRUE(d.SetKnob("Tone", tone));
            for (const int step : {StepHigh, StepLow}) {
                const TCurveSet got = Evaluate(c, d, step, evAll);
                ASSERT_TRUE(got.what & evGroupDelay);
                // The pot's lower part R*t+1 in series with Rg (and the link), into 10 nF.
                const double link = c.FindPart("R9") ? 1e-3 : 0;
                const double rc = (1000 + 100000 * tone / 100.0 + 1 + link) * 10e-9;
                for (int a = FirstPoint; a <= LastPoint; ++a) {
                    const double w = 2 * std::numbers::pi * PointFrequency(a);
                    const double want = 1e3 * rc / (1 + (w * rc) * (w * rc));
                    ASSERT_NEAR(got.groupDelay[a] / want, 1, 1e-12)
                        << key << " tone " << tone << " point " << a;
                }
            }
        }
    }
}

// On every built-in, loaded and unloaded, the delay is the slope of the exact
// phase: central differences of arg H close either side of each point.
TEST_F(GroupDelay, IsTheSlopeOfTheExactPhaseOnEveryBuiltIn)
{
    struct TCase {
        int bass, mid, treble;
        TLoad load;
    };
    const TCase cases[] = {{50, 50, 50, {}}, {0, 100, 10, {}}, {100, 0, 100, TLoad{1e6, 220e-12}}};
    for (const TCircuit& c : BuiltInCircuits()) {
        for (const TCase& k : cases) {
            const TDesign d =
                DesignFromList(c, {{"Bass", k.bass}, {"Mid", k.mid}, {"Treble", k.treble}}, list, k.load);
            const TCurveSet got = Evaluate(c, d, StepMedium, evGroupDelay);
            const TNetwork net(c, d);
            for (int a = FirstPoint; a <= LastPoint; a += 7) {
                const double w = 2 * std::numbers::pi * PointFrequency(a);
                // Central differences at h and h/2, extrapolated (Richardson): error of order h^4.
                auto slope = [&](double h) {
                    return std::arg(net.Transfer({0, w + h}) / net.Transfer({0, w - h})) / (2 * h);
                };
                const double h = 1e-3 * w;
                const double want = -1e3 * (4 * slope(h / 2) - slope(h)) / 3;
                ASSERT_TRUE(std::isfinite(got.groupDelay[a]));
                ASSERT_NEAR(got.groupDelay[a], want, 1e-6 * std::abs(want) + 1e-6)
                    << c.caption << " " << k.bass << "/" << k.mid << "/" << k.treble << " point " << a;
            }
        }
    }
}

// Asked for alone it costs no level; asked for with the rest it changes none of them.
TEST_F(GroupDelay, ComesOnlyWhenAskedAndLeavesTheOtherCurvesAlone)
{
    const TCircuit& c = Library().Get("bench");
    const TDesign d = DesignFromList(c, {}, list);
    const TCurveSet all = Evaluate(c, d, StepHigh, evAll);
    const TCurveSet without = Evaluate(c, d, StepHigh, evLevel | evPhase | evZin);
    EXPECT_EQ(without.what & evGroupDelay, 0u);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        EXPECT_EQ(all.level[a], without.level[a]) << a;
        EXPECT_EQ(all.phase[a], without.phase[a]) << a;
        EXPECT_EQ(all.zin[a], without.zin[a]) << a;
    }
    const TCurveSet alone = Evaluate(c, d, StepHigh, evGroupDelay);
    EXPECT_EQ(alone.what, unsigned(evGroupDelay));
    EXPECT_EQ(std::memcmp(alone.groupDelay.v, all.groupDelay.v, sizeof alone.groupDelay.v), 0);
}

// A shorted output has no phase to follow: the delay is 0, never NaN.
TEST_F(GroupDelay, IsZeroWhereTheOutputIsShorted)
{
    for (const TCircuit& c : BuiltInCircuits()) {
        const TCurveSet got = Evaluate(c, DesignFromList(c, {}, list, TLoad{0.0, {}}), StepHigh, evAll);
        for (int a = FirstPoint; a <= LastPoint; ++a)
            ASSERT_EQ(got.groupDelay[a], 0.0) << c.caption << " point " << a;
    }
}

TEST_F(GroupDelay, ASnapshotKeepsItsOwn)
{
    const TCircuit& c = Library().Get("marshall");
    TCurveStore store;
    const TDesign first = DesignFromList(c, {{"Treble", 0}}, list);
    const TDesign second = DesignFromList(c, {{"Treble", 100}}, list);
    const TCurveSet a = Evaluate(c, first, StepMedium, evAll), b = Evaluate(c, second, StepMedium, evAll);
    store.SetLive(a, first);
    ASSERT_TRUE(store.TakeSnapshot());
    store.SetLive(b, second);
    EXPECT_EQ(std::memcmp(store.FGroupDelay[1].v, a.groupDelay.v, sizeof a.groupDelay.v), 0);
    EXPECT_EQ(std::memcmp(store.FGroupDelay[0].v, b.groupDelay.v, sizeof b.groupDelay.v), 0);
    // A level-only evaluation leaves the live delay as it was.
    store.SetLive(Evaluate(c, first, StepMedium, evLevel), first);
    EXPECT_EQ(std::memcmp(store.FGroupDelay[0].v, b.groupDelay.v, sizeof b.groupDelay.v), 0);
}

} // namespace
} // namespace qm
