/*
 * Checks FillCalcParams, which turns a circuit and a design into the resistances, capacitances and
 * inductances of a TCalcParams block. Most designs are read off the component list at chosen knob
 * positions, so a test that changes the list does so before it asks for the design. The expected
 * numbers are worked out from the pot value and its taper. Other tests compare the block byte by
 * byte with a copy taken earlier, which shows the slots a fill touched, including after a failed
 * lookup or for a circuit with no response routine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "calc/calcparams.h"
#include "fixtures.h"
#include "calc/responses.h"
#include "model/core/error.h"
#include "model/core/symbol.h"

using namespace qm;

namespace {

const TCircuit& Builtin(const char* key)
{
    return Library().Get(key);
}

// A block whose every slot holds a value no fill ever writes.
TCalcParams Poisoned()
{
    // The block is treated as a plain run of doubles. The assertion stops the build if its size is
    // no longer a whole number of them, because the copy below would then read past the array.
    constexpr std::size_t n = sizeof(TCalcParams) / sizeof(double);
    static_assert(n * sizeof(double) == sizeof(TCalcParams));
    double slots[n];
    // Each slot gets its own negative number, slot 0 holding -12345 and slot 5 holding -12350, so
    // a value moved from one slot to another shows as well as an overwritten one.
    for (std::size_t i = 0; i < n; ++i)
        slots[i] = -12345.0 - double(i);
    TCalcParams p;
    std::memcpy(&p, slots, sizeof p);
    return p;
}

class CalcParamsTest : public test::CatalogueTest {
protected:
    // The design of a built-in as the list holds it.
    TDesign At(const TCircuit& c, int bass, int mid, int treble) const
    {
        // The list is read at the moment of the call, so a SetInfo or AddPot has to come first to
        // have any effect on the design.
        return DesignFromList(c, test::Knobs(bass, mid, treble), list);
    }
    TDesign At(const TCircuit& c, int position) const { return At(c, position, position, position); }
};

} // namespace

TEST_F(CalcParamsTest, TaperLawsReachTheBlockAsPotParts)
{
    struct Row {
        int position;
        double linear, logA, logB;
    };
    // Both log laws are two straight lines that meet at half travel, hence rows on either side of
    // 50. "Log A" reaches 0.3 there, so 25 gives 0.15 and 75 gives 0.3 + 0.25 * 1.4 = 0.65. "Log
    // B" reaches 0.1, so 75 gives 0.1 + 0.25 * 1.8 = 0.55.
    const Row rows[] = {
        {0, 0.0, 0.0, 0.0},  {25, 0.25, 0.15, 0.05}, {49, 0.49, 0.294, 0.098},
        {50, 0.5, 0.3, 0.1}, {75, 0.75, 0.65, 0.55}, {100, 1.0, 1.0, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("position " + std::to_string(r.position));
        TCalcParams p{};
        // Fender: FR2 250k "Log A" on treble, FR4 10k linear on mid.
        ASSERT_TRUE(FillCalcParams(Builtin("fender"), At(Builtin("fender"), r.position), p));
        // Each part carries one extra ohm, so neither is zero at the ends of the travel. At
        // position 25 the lower part is 250000 * 0.15 + 1 = 37501 and the upper 212501.
        EXPECT_NEAR(p.R2b, 250000 * r.logA + 1, 1e-6);
        EXPECT_NEAR(p.R2a, 250000 * (1 - r.logA) + 1, 1e-6);
        EXPECT_NEAR(p.R4, 10000 * r.linear + 1, 1e-6);
        // Marshall: MR3 1M "Log B" on bass, lower part only.
        ASSERT_TRUE(FillCalcParams(Builtin("marshall"), At(Builtin("marshall"), r.position), p));
        EXPECT_NEAR(p.R3, 1e6 * r.logB + 1, 1e-6);
    }

    // A taper code outside 0..2 (only a pot made directly can hold one) behaves as linear.
    list.AddPot("FR2", 250000, 7);
    TCalcParams p{};
    FillCalcParams(Builtin("fender"), At(Builtin("fender"), 25, 50, 25), p);
    // 250000 * 0.25 + 1 is the linear result; "Log A" would give 37501 at the same position.
    EXPECT_NEAR(p.R2b, 62501.0, 1e-6);
    EXPECT_NEAR(p.R2a, 187501.0, 1e-6);
}

TEST_F(CalcParamsTest, EachControlMovesItsOwnPotPart)
{
    // Three different positions, so a control or a part mixed up shows:
    // bass 0, mid 100, treble 25 (linear 0.25, "Log A" 0.15, "Log B" 0.05).
    struct Slot {
        const char* circuit;
        const char* name;
        double TCalcParams::*slot;
        double want;
    };
    // At 0 and 100 all three tapers agree, so the bass and mid rows only tell which control and
    // which part was used. The treble rows check the taper too: the 470k "Log B" pot of "james"
    // gives 470000 * 0.05 + 1 = 23501 below and 446501 above.
    const Slot slots[] = {
        {"fender", "R2a", &TCalcParams::R2a, 212501},
        {"fender", "R2b", &TCalcParams::R2b, 37501},
        {"fender", "R3", &TCalcParams::R3, 1},
        {"fender", "R4", &TCalcParams::R4, 10001},
        {"vox", "R3a", &TCalcParams::R3a, 850001},
        {"vox", "R3b", &TCalcParams::R3b, 150001},
        {"vox", "R4a", &TCalcParams::R4a, 1},
        {"vox", "R4b", &TCalcParams::R4b, 1000001},
        {"marshall", "R2a", &TCalcParams::R2a, 165001},
        {"marshall", "R2b", &TCalcParams::R2b, 55001},
        {"marshall", "R3", &TCalcParams::R3, 1},
        {"marshall", "R4a", &TCalcParams::R4a, 1},
        {"marshall", "R4b", &TCalcParams::R4b, 25001},
        {"james", "R2a", &TCalcParams::R2a, 1000001},
        {"james", "R2b", &TCalcParams::R2b, 1},
        {"james", "R6a", &TCalcParams::R6a, 446501},
        {"james", "R6b", &TCalcParams::R6b, 23501},
        {"e-series", "R1a", &TCalcParams::R1a, 850001},
        {"e-series", "R1b", &TCalcParams::R1b, 150001},
        {"e-series", "R4a", &TCalcParams::R4a, 1},
        {"e-series", "R4b", &TCalcParams::R4b, 1000001},
        {"bench", "R1a", &TCalcParams::R1a, 1},
        {"bench", "R1b", &TCalcParams::R1b, 100001},
        {"bench", "R2a", &TCalcParams::R2a, 100001},
        {"bench", "R2b", &TCalcParams::R2b, 1},
        {"bench", "R3a", &TCalcParams::R3a, 95001},
        {"bench", "R3b", &TCalcParams::R3b, 5001},
        {"big-muff", "R3a", &TCalcParams::R3a, 100001},
        {"big-muff", "R3b", &TCalcParams::R3b, 1},
        {"hiwatt", "R3a", &TCalcParams::R3a, 165001},
        {"hiwatt", "R3b", &TCalcParams::R3b, 55001},
        {"hiwatt", "R6", &TCalcParams::R6, 100001},
        {"hiwatt", "R7", &TCalcParams::R7, 1},
    };
    for (const Slot& s : slots) {
        // Zeroed for each row, so a slot the fill skips reads 0 and fails even where the wanted
        // value is 1.
        TCalcParams p{};
        const TCircuit& c = Builtin(s.circuit);
        ASSERT_TRUE(FillCalcParams(c, At(c, 0, 100, 25), p));
        EXPECT_NEAR(p.*s.slot, s.want, 1e-6) << c.caption << " " << s.name;
    }

    // The inductors' two values go to their own slots.
    TCalcParams p{};
    // Sets the value and the series resistance of the first inductor only. The second must still
    // show its defaults, 20 and 600.
    list.SetInfo("SL1", "5|400");
    FillCalcParams(Builtin("bench"), At(Builtin("bench"), 50), p);
    EXPECT_EQ(p.L1, 5.0);
    EXPECT_EQ(p.RL1, 400.0);
    EXPECT_EQ(p.L2, 20.0);
    EXPECT_EQ(p.RL2, 600.0);
}

// Each built-in writes the slots of its own assignments and no other, and
// finds its loop routine by its key.
TEST_F(CalcParamsTest, EachCircuitWritesItsOwnSlots)
{
    // Must follow the field order of TCalcParams, since the same index picks the name here and the
    // double in the block. The assertion below catches a wrong count but not a wrong order.
    static const char* const names[] = {"R1",  "R1a", "R1b", "R2", "R2a", "R2b", "R3",  "R3a", "R3b", "R4",
                                        "R4a", "R4b", "R5",  "R6", "R6a", "R6b", "R7",  "R8",  "C1",  "C2",
                                        "C3",  "C4",  "C5",  "L1", "L2",  "RL1", "RL2", "Rg"};
    static_assert(std::size(names) * sizeof(double) == sizeof(TCalcParams));
    const struct {
        const char* circuit;
        std::vector<std::string> slots;
    } cases[] = {
        {"fender", {"R1", "R2a", "R2b", "R3", "R4", "R5", "C1", "C2", "C3", "Rg"}},
        {"vox", {"R1", "R2", "R3a", "R3b", "R4a", "R4b", "R5", "C1", "C2", "C3", "Rg"}},
        {"marshall", {"R1", "R2a", "R2b", "R3", "R4a", "R4b", "R5", "C1", "C2", "C3", "Rg"}},
        {"james", {"R1", "R2a", "R2b", "R3", "R4", "R5", "R6a", "R6b", "C1", "C2", "C3", "C4", "Rg"}},
        {"e-series", {"R1a", "R1b", "R2", "R3", "R4a", "R4b", "R5", "C1", "C2", "C3", "C4", "Rg"}},
        {"bench",
         {"R1a", "R1b", "R2a", "R2b", "R3a", "R3b", "R4", "R5", "C1", "C2", "L1", "L2", "RL1", "RL2", "Rg"}},
        {"big-muff", {"R1", "R2", "R3a", "R3b", "R4", "C1", "C2", "Rg"}},
        {"hiwatt",
         {"R1", "R2", "R3a", "R3b", "R4", "R5", "R6", "R7", "R8", "C1", "C2", "C3", "C4", "C5", "Rg"}},
    };
    for (const auto& c : cases) {
        const TCircuit& circuit = Builtin(c.circuit);
        EXPECT_NE(ResponseOf(circuit.key), nullptr) << c.circuit;
        // Starting from zeros or ordinary values could hide a write that happened to store what
        // was already there.
        TCalcParams p = Poisoned();
        const TCalcParams before = p;
        ASSERT_TRUE(FillCalcParams(circuit, At(circuit, 30, 60, 90), p)) << c.circuit;
        std::vector<std::string> written;
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (std::memcmp(reinterpret_cast<const double*>(&p) + i,
                            reinterpret_cast<const double*>(&before) + i, sizeof(double)) != 0)
                written.push_back(names[i]);
        // The order counts as well: the names are collected in block order, so each expected list
        // above has to be in that order. A missing slot and an extra one both fail.
        EXPECT_EQ(written, c.slots) << c.circuit;
    }
}

TEST_F(CalcParamsTest, OtherCircuitsSlotsAreLeftAlone)
{
    // One block serves both fills, so what the first circuit wrote is still there when the second
    // is filled.
    TCalcParams p{};
    FillCalcParams(Builtin("hiwatt"), At(Builtin("hiwatt"), 30, 60, 90), p);
    const TCalcParams hiwatt = p;
    FillCalcParams(Builtin("fender"), At(Builtin("fender"), 50), p);
    EXPECT_EQ(p.R6, hiwatt.R6);
    EXPECT_EQ(p.R7, hiwatt.R7);
    EXPECT_EQ(p.R8, hiwatt.R8);
    EXPECT_EQ(p.C4, hiwatt.C4);
    EXPECT_EQ(p.C5, hiwatt.C5);

    // The Fender response does not see them.
    FillCalcParams(Builtin("fender"), At(Builtin("fender"), 50), CalcParams);
    // Exact equality is right here: both calls get the same Fender slots, and only the leftovers
    // in R6, R7, R8, C4 and C5 differ on purpose.
    const double clean = ResponseFender(CalcParams, 1000);
    CalcParams = p;
    EXPECT_EQ(ResponseFender(CalcParams, 1000), clean);
}

TEST_F(CalcParamsTest, FailuresLeaveTheBlockAsDocumented)
{
    // A circuit without a loop routine changes nothing at all.
    {
        const TCircuit rc = test::OneKnobRc();
        TCalcParams p = Poisoned();
        const TCalcParams before = p;
        // A missing routine is reported by the return value, while a missing part further down
        // throws.
        EXPECT_FALSE(FillCalcParams(rc, DefaultDesign(rc), p));
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }

    // A failed lookup keeps what was written before it and nothing after: the
    // slots are written in their order, the source resistance last.
    const TCircuit& fender = Builtin("fender");
    TDesign partial = At(fender, 50);
    // A value other than the default proves that R1 came from this design.
    partial.Part("R1")->value = 47000;
    // R2 is the pot behind R2a and R2b, so the fill stops after R1 and before either of them.
    std::erase_if(partial.parts, [](const TPartValue& v) { return v.name == "R2"; });
    TCalcParams p = Poisoned();
    const TCalcParams before = p;
    EXPECT_THROW(FillCalcParams(fender, partial, p), Error);
    EXPECT_EQ(p.R1, 47000.0);
    EXPECT_EQ(p.R2a, before.R2a);
    EXPECT_EQ(p.R2b, before.R2b);
    EXPECT_EQ(p.R5, before.R5);
    EXPECT_EQ(p.Rg, before.Rg);
}
