#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "calc/calcparams.h"
#include "calc/nodal.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "fixtures.h"
#include "model/core/error.h"

using namespace qm;

namespace {

using cd = std::complex<double>;

constexpr double Inf = std::numeric_limits<double>::infinity();

struct Controls {
    TTrackPos bass, mid, treble;
};

class NodalTest : public test::CatalogueTest {
protected:
    TDesign Design(const TCircuit& circuit, Controls c, const TLoad& load = {})
    {
        return DesignFromList(circuit, test::Knobs(c.bass.Position, c.mid.Position, c.treble.Position), list,
                              load);
    }
    TNetwork Network(const TCircuit& circuit, Controls c, const TLoad& load = {})
    {
        return TNetwork(circuit, Design(circuit, c, load));
    }
    // Worst difference, in dB, between the loop routine and the nodal level over
    // the whole sweep. Equal infinities (a shorted output) agree.
    double WorstSweepDifference(const TCircuit& circuit, Controls c)
    {
        EXPECT_TRUE(FillCalcParams(circuit, Design(circuit, c), CalcParams));
        const TResponseFunc loop = ResponseOf(circuit.key);
        const TNetwork net = Network(circuit, c);
        double worst = 0;
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const double f = PointFrequency(a);
            const double want = loop(CalcParams, f), got = LevelDb(net.Transfer(AtFrequency(f)));
            if (want == got)
                continue;
            const double d = std::abs(want - got);
            worst = std::isnan(d) ? Inf : std::max(worst, d);
        }
        return worst;
    }
};

} // namespace

TEST_F(NodalTest, AgreesWithTheLoopRoutinesOverTheWholeSweep)
{
    for (const TCircuit& circuit : BuiltInCircuits())
        for (int pos : {0, 50, 100}) {
            const TTrackPos p{pos, 100};
            EXPECT_LT(WorstSweepDifference(circuit, {p, p, p}), 1e-6) << circuit.caption << " at " << pos;
        }

    // Random positions, component values a decade either way, random tapers.
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<int> position(0, 100);
    for (const TCircuit& circuit : BuiltInCircuits())
        for (int trial = 0; trial < 12; ++trial) {
            BuildCatalogue(list);
            const std::string values = test::RandomiseValues(list, circuit, rng);
            const Controls c{{position(rng), 100}, {position(rng), 100}, {position(rng), 100}};
            EXPECT_LT(WorstSweepDifference(circuit, c), 1e-6)
                << circuit.caption << " at " << c.bass.Position << "/" << c.mid.Position << "/"
                << c.treble.Position << values;
        }
}

TEST_F(NodalTest, ZeroOhmPartsAreShorts)
{
    // Each resistor, inductor and the source resistance at 0 ohm, with an ideal
    // source as well. A loop analysis takes 0 ohm in its stride, the nodal one
    // merges nodes; both must give the same curve.
    for (const TCircuit& circuit : BuiltInCircuits()) {
        for (const TCircuitPart* p : circuit.UserParts()) {
            if (p->kind == TSymbolKind::Capacitor || p->kind == TSymbolKind::Pot)
                continue;
            const std::string id = circuit.IdOf(*p);
            BuildCatalogue(list);
            list.SetInfo(id, p->kind == TSymbolKind::Inductor ? "0|0" : "0");
            list.SetInfo(circuit.IdOf("G"), "0");
            if (id == "HR1")
                continue; // below
            EXPECT_LT(WorstSweepDifference(circuit, {{30, 100}, {60, 100}, {80, 100}}), 1e-6)
                << circuit.caption << " with " << id << " at 0";
        }
    }
    // With the Hiwatt's R1 and source both at 0 the loop elimination, which does
    // not pivot, meets a zero pivot; the nodal level is the limit of small values.
    const Controls c{{30, 100}, {60, 100}, {80, 100}};
    BuildCatalogue(list);
    list.SetInfo("HR1", "0");
    list.SetInfo("HG", "0");
    const TCircuit& hiwatt = Library().Get("hiwatt");
    ASSERT_TRUE(FillCalcParams(hiwatt, Design(hiwatt, c), CalcParams));
    EXPECT_TRUE(std::isnan(ResponseHiwatt(CalcParams, 1000)));
    const TNetwork zero = Network(hiwatt, c);
    list.SetInfo("HR1", "1e-3");
    list.SetInfo("HG", "1e-3");
    const TNetwork small = Network(hiwatt, c);
    for (double f : {10.0, 1000.0, 29000.0})
        EXPECT_NEAR(LevelDb(zero.Transfer(AtFrequency(f))), LevelDb(small.Transfer(AtFrequency(f))), 1e-4);
}

TEST_F(NodalTest, OpenValuesAreTheLimitOfHugeImpedances)
{
    struct Row {
        int page;
        const char* id;
        const char* open; // info of the open part
        const char* near; // a value whose impedance is nearly open
    };
    // The largest double is as open as a value gets; with SC1 at 0 it leaves the
    // node between SC1 and SL1 floating. Values no entry takes go in directly.
    // 1e-300 F is too small to square: as open as 0.
    const double huge = 1.7976931348623e308;
    const struct {
        const char* circuit;
        const char* id;
        double open; // the open part
        double near; // a value whose impedance is nearly open
        double dcR;  // an inductor's DC resistance
    } rows[] = {
        {"fender", "FC1", 0, 1e-40, 0},      {"hiwatt", "HC5", 0, 1e-40, 0},
        {"bench", "SL2", huge, 1e40, 600},   {"hiwatt", "HR2", huge, 1e40, 0},
        {"bench", "SC1", 0, 1e-40, 0},       {"marshall", "MC1", 1e-300, 1e-40, 0},
        {"hiwatt", "HC3", 1e-300, 1e-40, 0},
    };
    for (const auto& r : rows) {
        BuildCatalogue(list);
        test::ForceValue(list, "SL1", huge, 600);
        test::ForceValue(list, r.id, r.open, r.dcR);
        const TNetwork open = Network(Library().Get(r.circuit), {{40, 100}, {40, 100}, {40, 100}});
        test::ForceValue(list, "SL1", 1e40, 600);
        test::ForceValue(list, r.id, r.near, r.dcR);
        const TNetwork near = Network(Library().Get(r.circuit), {{40, 100}, {40, 100}, {40, 100}});
        for (double f : {10.0, 1000.0, 29000.0}) {
            const TNodalPoint a = open.Solve(AtFrequency(f)), b = near.Solve(AtFrequency(f));
            EXPECT_NEAR(LevelDb(a.transfer), LevelDb(b.transfer), 1e-9) << r.id << " " << f;
            EXPECT_NEAR(std::abs(a.zin) / std::abs(b.zin), 1.0, 1e-9) << r.id << " " << f;
        }
    }
}

TEST_F(NodalTest, DirectCurrentAndSingularFrequenciesAreTheirLimits)
{
    // At s = 0 capacitors open and inductors are their DC resistance; with that
    // resistance 0 an inductor shorts there only. At s = -R/L an inductor shorts.
    list.SetInfo("SL2", "20|0");
    for (const TCircuit& circuit : BuiltInCircuits()) {
        const TNetwork net = Network(circuit, {{30, 100}, {60, 100}, {80, 100}});
        const cd dc = net.Transfer(0), near = net.Transfer(cd(0, 1e-6));
        EXPECT_NEAR(std::abs(dc - near), 0, 1e-8) << circuit.caption;
    }
    list.SetInfo("SL1", "6|600");
    const TNetwork bench = Network(Library().Get("bench"), {{30, 100}, {60, 100}, {80, 100}});
    const cd pole(-100.0, 0); // 600 ohm / 6 H
    const cd at = bench.Transfer(pole), near = bench.Transfer(pole + 1e-5);
    EXPECT_TRUE(std::isfinite(at.real()));
    EXPECT_NEAR(std::abs(at - near), 0, 1e-6 * std::abs(at));

    // The Big Muff at DC: R1, the lower part of the tone pot, then R4 beside the
    // upper part and R2.
    const TNetwork muff = Network(Library().Get("big-muff"), {{50, 100}, {50, 100}, {50, 100}});
    const double r3a = 50001, r3b = 50001;
    const double rest = 1e6 * (r3b + 22000) / (1e6 + r3b + 22000);
    const cd zin = muff.InputImpedance(0);
    EXPECT_NEAR(zin.real(), 39000 + r3a + rest, 1e-6);
    EXPECT_NEAR(zin.imag(), 0, 1e-9);
    // The Fender's input is all behind capacitors: at DC it draws nothing.
    EXPECT_TRUE(std::isinf(
        Network(Library().Get("fender"), {{50, 100}, {50, 100}, {50, 100}}).InputImpedance(0).real()));
}

TEST_F(NodalTest, AShortedIdealSourceHasNoAnswer)
{
    // An ideal source with 0 ohm parts from `in` to ground: no limit exists.
    list.SetInfo("SG", "0");
    list.SetInfo("SR4", "0");
    list.SetInfo("SR5", "0");
    const TNodalPoint p =
        Network(Library().Get("bench"), {{50, 100}, {50, 100}, {50, 100}}).Solve(AtFrequency(1000));
    EXPECT_TRUE(std::isnan(p.transfer.real()));
    EXPECT_TRUE(std::isnan(p.zin.real()));
    // With a source resistance the same stack is a dead short at `in`.
    list.SetInfo("SG", "100");
    const TNodalPoint q =
        Network(Library().Get("bench"), {{50, 100}, {50, 100}, {50, 100}}).Solve(AtFrequency(1000));
    EXPECT_EQ(q.transfer, cd(0));
    EXPECT_EQ(q.zin, cd(0));
}

TEST_F(NodalTest, InputImpedanceIsTheStacksOwnWhateverDrivesIt)
{
    // V(in) = Zin / (Zin + Rg) for every source resistance, an ideal source included.
    for (const TCircuit& circuit : BuiltInCircuits()) {
        const std::string g = circuit.IdOf("G");
        const Controls c{{20, 100}, {70, 100}, {90, 100}};
        for (double f : {20.0, 700.0, 15000.0}) {
            BuildCatalogue(list);
            const TNodalPoint base = Network(circuit, c).Solve(AtFrequency(f));
            for (double rg : {0.0, 10.0, 47000.0, 1e9}) {
                list.SetInfo(g, FormatGeneral(rg));
                const TNodalPoint p = Network(circuit, c).Solve(AtFrequency(f));
                // The Vox link costs a few digits.
                EXPECT_NEAR(std::abs(p.zin - base.zin) / std::abs(base.zin), 0, 1e-8)
                    << circuit.caption << " Rg " << rg;
                // The transfer from `in` to `out` does not change with Rg either.
                const double rg0 = circuit.FindPart("G")->value;
                const cd ratio = p.transfer / base.transfer;
                const cd want = (base.zin + rg0) / (base.zin + rg);
                EXPECT_NEAR(std::abs(ratio - want), 0, 1e-8) << circuit.caption << " Rg " << rg;
            }
        }
    }
}

TEST_F(NodalTest, LoadSitsAcrossTheOutput)
{
    const Controls c{{50, 100}, {50, 100}, {50, 100}};
    // A 1 Mohm load beside the Fender's 1 Mohm R5 is R5 at 500 kohm.
    const TNetwork loaded = Network(Library().Get("fender"), c, TLoad{1e6, {}});
    list.SetInfo("FR5", "500000");
    const TNetwork halved = Network(Library().Get("fender"), c);
    list.SetInfo("FR5", "1000000");
    for (double f : {10.0, 500.0, 20000.0})
        EXPECT_NEAR(LevelDb(loaded.Transfer(AtFrequency(f))), LevelDb(halved.Transfer(AtFrequency(f))), 1e-9);

    // Through the output impedance found with a resistive load, a capacitive one
    // divides the open-circuit voltage by 1 + sC Zout.
    for (const TCircuit& circuit : BuiltInCircuits()) {
        const TNetwork bare = Network(circuit, c), withR = Network(circuit, c, TLoad{100e3, {}}),
                       withC = Network(circuit, c, TLoad{{}, 470e-12});
        const TNetwork both = Network(circuit, c, TLoad{100e3, 470e-12});
        for (double f : {30.0, 3000.0, 25000.0}) {
            const cd s = AtFrequency(f), open = bare.Transfer(s);
            const cd zout = (open / withR.Transfer(s) - 1.0) * 100e3;
            const cd yc = s * 470e-12, yr = 1.0 / 100e3;
            EXPECT_NEAR(std::abs(withC.Transfer(s) - open / (1.0 + yc * zout)), 0, 1e-9 * std::abs(open));
            EXPECT_NEAR(std::abs(both.Transfer(s) - open / (1.0 + (yc + yr) * zout)), 0,
                        1e-9 * std::abs(open));
        }
    }

    // Off, 0 F and an open resistance change nothing; 0 ohm silences the output.
    const TNetwork bare = Network(Library().Get("marshall"), c);
    for (const TLoad& l : {TLoad{}, TLoad{{}, 0.0}, TLoad{Inf, {}}})
        EXPECT_EQ(Network(Library().Get("marshall"), c, l).Transfer(AtFrequency(1000)),
                  bare.Transfer(AtFrequency(1000)));
    EXPECT_EQ(Network(Library().Get("marshall"), c, TLoad{0.0, {}}).Transfer(AtFrequency(1000)), cd(0));
    EXPECT_FALSE(TLoad{}.Active());
    EXPECT_TRUE((TLoad{{}, 1e-9}.Active()));
}

TEST_F(NodalTest, ResolvedNetworkNamesItsNodesAndElements)
{
    const TNetwork net =
        Network(Library().Get("fender"), {{50, 100}, {50, 100}, {100, 100}}, TLoad{220e3, 100e-12});
    EXPECT_EQ(net.NodeName(net.Ground()), "0");
    EXPECT_EQ(net.NodeName(net.Source()), "src");
    EXPECT_EQ(net.NodeName(net.In()), "in");
    EXPECT_EQ(net.NodeName(net.Out()), "out");
    std::map<std::string, TElement> byName;
    for (const TElement& e : net.Elements())
        byName.emplace(e.name, e);
    // Two elements per pot, one per other part, two for the load.
    EXPECT_EQ(byName.size(), std::size_t(9 + 3 + 2));
    const TElement& g = byName.at("FG");
    EXPECT_EQ(g.a, net.Source());
    EXPECT_EQ(g.b, net.In());
    EXPECT_EQ(g.value, 38000);
    // Treble at 10: upper part 1 ohm, the wiper at the top.
    EXPECT_NEAR(byName.at("FR2a").value, 1, 1e-6);
    EXPECT_NEAR(byName.at("FR2b").value, 250001, 1e-6);
    EXPECT_EQ(byName.at("FR2b").part, "FR2");
    EXPECT_EQ(byName.at("FR2a").b, net.Out());
    EXPECT_EQ(byName.at("LoadR").kind, TElementKind::Resistor);
    EXPECT_EQ(byName.at("LoadC").kind, TElementKind::Capacitor);
    EXPECT_EQ(byName.at("LoadC").a, net.Out());
    EXPECT_EQ(byName.at("LoadC").b, net.Ground());

    const TNetwork bench = Network(Library().Get("bench"), {{50, 100}, {50, 100}, {50, 100}});
    for (const TElement& e : bench.Elements())
        if (e.name == "SL1") {
            EXPECT_EQ(e.kind, TElementKind::Inductor);
            EXPECT_EQ(e.value, 6);
            EXPECT_EQ(e.seriesR, 600);
        }
    TSymbolList empty;
    EXPECT_THROW(DesignFromList(Library().Get("fender"), {}, empty), Error);
}

TEST(NodalPhaseTest, PhaseLiesInTheHalfOpenCircle)
{
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(-1, 0)), 180);
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(-1, -0.0)), 180);
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(0, -1)), -90);
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(1, 1)), 45);
    EXPECT_DOUBLE_EQ(LevelDb(cd(0, 0.1)), -20);
}
