// The values the entries accept, at their ends: every output of the design
// (curve, phase, input impedance, transfer function, digital filter, netlist)
// is finite and they all tell the same.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "doc/core/export_spice.h"
#include "calc/evaluate.h"
#include "calc/calcparams.h"
#include "calc/iir.h"
#include "calc/load.h"
#include "calc/sweep.h"
#include "calc/transfer.h"
#include "fixtures.h"
#include "model/core/symbol.h"

using namespace qm;

namespace {

class ValueRangeTest : public test::CatalogueTest {
protected:
    // Checks every output of `circuit` at `pos` for all controls; "" when they agree.
    void ExpectOutputsAgree(const TCircuit& circuit, int pos, const TLoad& load = {})
    {
        const TDesign design = DesignFromList(circuit, test::Knobs(pos, pos, pos), list, load);
        const TNetwork net(circuit, design);
        const TCurveSet curves = Evaluate(circuit, design, StepHigh, evAll);
        const TTransfer h = ExtractTransfer(net);
        bool silent = true; // a shorted output: -inf dB at every point
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const std::complex<double> t = TransferAt(h, AtFrequency(PointFrequency(a)));
            const double level = curves.level[a];
            ASSERT_FALSE(std::isnan(level) || level == INFINITY) << a;
            ASSERT_TRUE(std::isfinite(curves.phase[a])) << a;
            ASSERT_TRUE(curves.zin[a] > 0 && !std::isnan(curves.zin[a])) << a;
            ASSERT_TRUE(std::isfinite(curves.zinPhase[a])) << a;
            if (std::isinf(level)) {
                // Nothing left but rounding: below -240 dB.
                ASSERT_LT(std::abs(t), 1e-12) << a;
                continue;
            }
            silent = false;
            ASSERT_NEAR(LevelDb(t), level, 2e-6) << a;
            // Far below the output's level its phase is rounding, not a value.
            if (level > -200) {
                ASSERT_NEAR(std::remainder(PhaseDeg(t) - curves.phase[a], 360.0), 0, 1e-4) << a;
            }
        }

        const TDigitalFilter d = BilinearCascade(h, 48000);
        for (const TBiquad& s : d.sections)
            ASSERT_TRUE(std::isfinite(s.b0 + s.b1 + s.b2 + s.a1 + s.a2));
        if (!silent)
            for (double f : {20.0, 1000.0, 15000.0}) {
                const double analog = LevelDb(TransferAt(h, AtFrequency(AnalogFrequency(f, 48000, 0))));
                if (analog > -200) {
                    ASSERT_NEAR(LevelDb(CascadeResponse(d.sections, f, 48000)), analog, 1e-6) << f;
                }
            }

        const std::string netlist = LowerCaseAscii(SpiceNetlist(circuit, design));
        ASSERT_EQ(netlist.find("nan"), std::string::npos) << netlist;
        ASSERT_EQ(netlist.find("inf"), std::string::npos) << netlist;
    }
};

// What a text of `kind` is with `value` (and a second field).
std::string Info(TSymbolKind kind, const std::string& value, const std::string& second)
{
    if (kind == TSymbolKind::Pot)
        return value + "|0";
    if (kind == TSymbolKind::Inductor)
        return value + "|" + second;
    return value;
}

} // namespace

// Each part at 0 and at each end of its range in turn, the others as they
// come, with the controls at both ends and in the middle.
TEST_F(ValueRangeTest, EveryPartAtTheEndsOfItsRangeGivesOutputsThatAgree)
{
    for (const TCircuit& circuit : BuiltInCircuits()) {
        for (const TCircuitPart* c : circuit.UserParts()) {
            const std::string id = circuit.IdOf(*c);
            std::vector<std::string> infos;
            const std::string dcR = FormatGeneral(c->dcResistance);
            if (c->kind == TSymbolKind::Capacitor)
                infos = {"0", "1E-15", "1E-3"};
            else if (c->kind == TSymbolKind::Inductor)
                infos = {Info(c->kind, "0", dcR), Info(c->kind, "1E-9", dcR), Info(c->kind, "1E3", dcR),
                         Info(c->kind, "6", "0"), Info(c->kind, "6", "1E-3"), Info(c->kind, "6", "1E9")};
            else
                infos = {Info(c->kind, "0", ""), Info(c->kind, "1E-3", ""), Info(c->kind, "1E9", "")};
            for (const std::string& info : infos) {
                BuildCatalogue(list);
                list.SetInfo(id, info); // accepted, as a document or --set would
                for (int pos : {0, 50, 100}) {
                    SCOPED_TRACE(circuit.caption + " " + id + "=" + info + " at " + std::to_string(pos));
                    ExpectOutputsAgree(circuit, pos);
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

TEST_F(ValueRangeTest, LoadsAtTheEndsOfTheirRangesGiveOutputsThatAgree)
{
    const TLoad loads[] = {{0.0, {}},  {1e-3, {}},   {1e9, {}},   {{}, 1e-15},
                           {{}, 1e-3}, {1e9, 1e-15}, {1e-3, 1e-3}};
    for (const TCircuit& circuit : BuiltInCircuits())
        for (const TLoad& load : loads) {
            SCOPED_TRACE(circuit.caption + " load " + PackLoad(load));
            ExpectOutputsAgree(circuit, 50, load);
            if (HasFatalFailure())
                return;
        }
}

// Every part anywhere in its range at once, spread over the decades, a tenth
// of them at 0: the widest designs the entries let through.
TEST_F(ValueRangeTest, DesignsSpreadOverTheWholeRangesGiveOutputsThatAgree)
{
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](double lo, double hi) {
        return unit(rng) < 0.1
                   ? 0.0
                   : std::pow(10.0, std::log10(lo) + (std::log10(hi) - std::log10(lo)) * unit(rng));
    };
    const auto builtIns = BuiltInCircuits();
    for (std::size_t design = 0; design < 400; ++design) {
        const TCircuit& circuit = builtIns[design % builtIns.size()];
        BuildCatalogue(list);
        std::string values;
        for (const TCircuitPart* c : circuit.UserParts()) {
            std::string info;
            if (c->kind == TSymbolKind::Capacitor)
                info = FormatGeneral(pick(1e-15, 1e-3));
            else if (c->kind == TSymbolKind::Inductor)
                info = FormatGeneral(pick(1e-9, 1e3)) + "|" + FormatGeneral(pick(1e-3, 1e9));
            else
                info = Info(c->kind, FormatGeneral(pick(1e-3, 1e9)), "");
            list.SetInfo(circuit.IdOf(*c), info);
            values += " " + circuit.IdOf(*c) + "=" + info;
        }
        const int pos = int(unit(rng) * 100);
        // Such a design has no transfer function; its curves are checked elsewhere.
        if (TNetwork(circuit, DesignFromList(circuit, test::Knobs(pos, pos, pos), list)).SourceShorted())
            continue;
        SCOPED_TRACE(circuit.caption + " at " + std::to_string(pos) + ":" + values);
        ExpectOutputsAgree(circuit, pos);
        if (HasFatalFailure())
            return;
    }
}

// The ends themselves are what the entries take, and a step past them is refused.
TEST(ValueRangeProblem, BoundsOfEachQuantity)
{
    const struct {
        TQuantity q;
        double inside[4];
        double outside[4];
    } rows[] = {
        {TQuantity::Resistance, {0, 1e-3, 1, 1e9}, {-1e-300, 9.9e-4, 1.0000001e9, NAN}},
        {TQuantity::Capacitance, {0, 1e-15, 1e-9, 1e-3}, {-1, 9.9e-16, 1.0000001e-3, 1e308}},
        {TQuantity::Inductance, {0, 1e-9, 6, 1e3}, {-6, 9.9e-10, 1.0001e3, -INFINITY}},
    };
    for (const auto& r : rows) {
        for (double v : r.inside)
            EXPECT_EQ(ValueRangeProblem(r.q, v), "") << v;
        for (double v : r.outside)
            EXPECT_NE(ValueRangeProblem(r.q, v), "") << v;
    }
}
