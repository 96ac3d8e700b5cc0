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
    TNetwork Network(int page, Controls c, const TLoad& load = {})
    {
        return TNetwork(page, c.bass, c.mid, c.treble, list, load);
    }
    // Worst difference, in dB, between the loop routine and the nodal level over
    // the whole sweep. Equal infinities (a shorted output) agree.
    double WorstSweepDifference(int page, Controls c)
    {
        FillCalcParams(page, c.bass, c.mid, c.treble, list);
        const TResponseFunc loop = ResponseForPage(page);
        const TNetwork net = Network(page, c);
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
    for (int page = 0; page < CircuitCount; ++page)
        for (int pos : {0, 50, 100}) {
            const TTrackPos p{pos, 100};
            EXPECT_LT(WorstSweepDifference(page, {p, p, p}), 1e-6) << Circuit(page).caption << " at " << pos;
        }

    // Random positions, component values a decade either way, random tapers.
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<int> position(0, 100);
    for (int page = 0; page < CircuitCount; ++page)
        for (int trial = 0; trial < 12; ++trial) {
            BuildCatalogue(list);
            const std::string values = test::RandomiseValues(list, page, rng);
            const Controls c{{position(rng), 100}, {position(rng), 100}, {position(rng), 100}};
            EXPECT_LT(WorstSweepDifference(page, c), 1e-6)
                << Circuit(page).caption << " at " << c.bass.Position << "/" << c.mid.Position << "/"
                << c.treble.Position << values;
        }
}

TEST_F(NodalTest, ZeroOhmPartsAreShorts)
{
    // Each resistor, inductor and the source resistance at 0 ohm, with an ideal
    // source as well. A loop analysis takes 0 ohm in its stride, the nodal one
    // merges nodes; both must give the same curve.
    for (int page = 0; page < CircuitCount; ++page) {
        for (const TComponentDef& c : Circuit(page).components) {
            if (c.kind == TSymbolKind::Capacitor || c.kind == TSymbolKind::Pot)
                continue;
            BuildCatalogue(list);
            list.SetInfo(c.id, c.kind == TSymbolKind::Inductor ? "0|0" : "0");
            list.SetInfo(Circuit(page).components[0].id, "0");
            if (std::string(c.id) == "HR1")
                continue; // below
            EXPECT_LT(WorstSweepDifference(page, {{30, 100}, {60, 100}, {80, 100}}), 1e-6)
                << Circuit(page).caption << " with " << c.id << " at 0";
        }
    }
    // With the Hiwatt's R1 and source both at 0 the loop elimination, which does
    // not pivot, meets a zero pivot; the nodal level is the limit of small values.
    const Controls c{{30, 100}, {60, 100}, {80, 100}};
    BuildCatalogue(list);
    list.SetInfo("HR1", "0");
    list.SetInfo("HG", "0");
    FillCalcParams(ciHiwatt, c.bass, c.mid, c.treble, list);
    EXPECT_TRUE(std::isnan(ResponseHiwatt(CalcParams, 1000)));
    const TNetwork zero = Network(ciHiwatt, c);
    list.SetInfo("HR1", "1e-3");
    list.SetInfo("HG", "1e-3");
    const TNetwork small = Network(ciHiwatt, c);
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
        int page;
        const char* id;
        double open; // the open part
        double near; // a value whose impedance is nearly open
        double dcR;  // an inductor's DC resistance
    } rows[] = {
        {ciFender, "FC1", 0, 1e-40, 0},      {ciHiwatt, "HC5", 0, 1e-40, 0},
        {ciBench, "SL2", huge, 1e40, 600},   {ciHiwatt, "HR2", huge, 1e40, 0},
        {ciBench, "SC1", 0, 1e-40, 0},       {ciMarshall, "MC1", 1e-300, 1e-40, 0},
        {ciHiwatt, "HC3", 1e-300, 1e-40, 0},
    };
    for (const auto& r : rows) {
        BuildCatalogue(list);
        test::ForceValue(list, "SL1", huge, 600);
        test::ForceValue(list, r.id, r.open, r.dcR);
        const TNetwork open = Network(r.page, {{40, 100}, {40, 100}, {40, 100}});
        test::ForceValue(list, "SL1", 1e40, 600);
        test::ForceValue(list, r.id, r.near, r.dcR);
        const TNetwork near = Network(r.page, {{40, 100}, {40, 100}, {40, 100}});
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
    for (int page = 0; page < CircuitCount; ++page) {
        const TNetwork net = Network(page, {{30, 100}, {60, 100}, {80, 100}});
        const cd dc = net.Transfer(0), near = net.Transfer(cd(0, 1e-6));
        EXPECT_NEAR(std::abs(dc - near), 0, 1e-8) << Circuit(page).caption;
    }
    list.SetInfo("SL1", "6|600");
    const TNetwork bench = Network(ciBench, {{30, 100}, {60, 100}, {80, 100}});
    const cd pole(-100.0, 0); // 600 ohm / 6 H
    const cd at = bench.Transfer(pole), near = bench.Transfer(pole + 1e-5);
    EXPECT_TRUE(std::isfinite(at.real()));
    EXPECT_NEAR(std::abs(at - near), 0, 1e-6 * std::abs(at));

    // The Big Muff at DC: R1, the lower part of the tone pot, then R4 beside the
    // upper part and R2.
    const TNetwork muff = Network(ciBigMuff, {{50, 100}, {50, 100}, {50, 100}});
    const double r3a = 50001, r3b = 50001;
    const double rest = 1e6 * (r3b + 22000) / (1e6 + r3b + 22000);
    const cd zin = muff.InputImpedance(0);
    EXPECT_NEAR(zin.real(), 39000 + r3a + rest, 1e-6);
    EXPECT_NEAR(zin.imag(), 0, 1e-9);
    // The Fender's input is all behind capacitors: at DC it draws nothing.
    EXPECT_TRUE(std::isinf(Network(ciFender, {{50, 100}, {50, 100}, {50, 100}}).InputImpedance(0).real()));
}

TEST_F(NodalTest, AShortedIdealSourceHasNoAnswer)
{
    // An ideal source with 0 ohm parts from `in` to ground: no limit exists.
    list.SetInfo("SG", "0");
    list.SetInfo("SR4", "0");
    list.SetInfo("SR5", "0");
    const TNodalPoint p = Network(ciBench, {{50, 100}, {50, 100}, {50, 100}}).Solve(AtFrequency(1000));
    EXPECT_TRUE(std::isnan(p.transfer.real()));
    EXPECT_TRUE(std::isnan(p.zin.real()));
    // With a source resistance the same stack is a dead short at `in`.
    list.SetInfo("SG", "100");
    const TNodalPoint q = Network(ciBench, {{50, 100}, {50, 100}, {50, 100}}).Solve(AtFrequency(1000));
    EXPECT_EQ(q.transfer, cd(0));
    EXPECT_EQ(q.zin, cd(0));
}

TEST_F(NodalTest, InputImpedanceIsTheStacksOwnWhateverDrivesIt)
{
    // V(in) = Zin / (Zin + Rg) for every source resistance, an ideal source included.
    for (int page = 0; page < CircuitCount; ++page) {
        const std::string g = Circuit(page).components[0].id;
        const Controls c{{20, 100}, {70, 100}, {90, 100}};
        for (double f : {20.0, 700.0, 15000.0}) {
            BuildCatalogue(list);
            const TNodalPoint base = Network(page, c).Solve(AtFrequency(f));
            for (double rg : {0.0, 10.0, 47000.0, 1e9}) {
                list.SetInfo(g, FormatGeneral(rg));
                const TNodalPoint p = Network(page, c).Solve(AtFrequency(f));
                // The Vox link costs a few digits.
                EXPECT_NEAR(std::abs(p.zin - base.zin) / std::abs(base.zin), 0, 1e-8)
                    << Circuit(page).caption << " Rg " << rg;
                // The transfer from `in` to `out` does not change with Rg either.
                const double rg0 = Circuit(page).components[0].value;
                const cd ratio = p.transfer / base.transfer;
                const cd want = (base.zin + rg0) / (base.zin + rg);
                EXPECT_NEAR(std::abs(ratio - want), 0, 1e-8) << Circuit(page).caption << " Rg " << rg;
            }
        }
    }
}

TEST_F(NodalTest, LoadSitsAcrossTheOutput)
{
    const Controls c{{50, 100}, {50, 100}, {50, 100}};
    // A 1 Mohm load beside the Fender's 1 Mohm R5 is R5 at 500 kohm.
    const TNetwork loaded = Network(ciFender, c, TLoad{1e6, {}});
    list.SetInfo("FR5", "500000");
    const TNetwork halved = Network(ciFender, c);
    list.SetInfo("FR5", "1000000");
    for (double f : {10.0, 500.0, 20000.0})
        EXPECT_NEAR(LevelDb(loaded.Transfer(AtFrequency(f))), LevelDb(halved.Transfer(AtFrequency(f))), 1e-9);

    // Through the output impedance found with a resistive load, a capacitive one
    // divides the open-circuit voltage by 1 + sC Zout.
    for (int page = 0; page < CircuitCount; ++page) {
        const TNetwork bare = Network(page, c), withR = Network(page, c, TLoad{100e3, {}}),
                       withC = Network(page, c, TLoad{{}, 470e-12});
        const TNetwork both = Network(page, c, TLoad{100e3, 470e-12});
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
    const TNetwork bare = Network(ciMarshall, c);
    for (const TLoad& l : {TLoad{}, TLoad{{}, 0.0}, TLoad{Inf, {}}})
        EXPECT_EQ(Network(ciMarshall, c, l).Transfer(AtFrequency(1000)), bare.Transfer(AtFrequency(1000)));
    EXPECT_EQ(Network(ciMarshall, c, TLoad{0.0, {}}).Transfer(AtFrequency(1000)), cd(0));
    EXPECT_FALSE(TLoad{}.Active());
    EXPECT_TRUE((TLoad{{}, 1e-9}.Active()));
}

TEST_F(NodalTest, ResolvedNetworkNamesItsNodesAndElements)
{
    const TNetwork net = Network(ciFender, {{50, 100}, {50, 100}, {100, 100}}, TLoad{220e3, 100e-12});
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

    const TNetwork bench = Network(ciBench, {{50, 100}, {50, 100}, {50, 100}});
    for (const TElement& e : bench.Elements())
        if (e.name == "SL1") {
            EXPECT_EQ(e.kind, TElementKind::Inductor);
            EXPECT_EQ(e.value, 6);
            EXPECT_EQ(e.seriesR, 600);
        }
    EXPECT_THROW(Network(CircuitCount, {}), Error);
    TSymbolList empty;
    EXPECT_THROW(TNetwork(ciFender, {}, {}, {}, empty), Error);
}

TEST(NodalPhaseTest, PhaseLiesInTheHalfOpenCircle)
{
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(-1, 0)), 180);
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(-1, -0.0)), 180);
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(0, -1)), -90);
    EXPECT_DOUBLE_EQ(PhaseDeg(cd(1, 1)), 45);
    EXPECT_DOUBLE_EQ(LevelDb(cd(0, 0.1)), -20);
}
