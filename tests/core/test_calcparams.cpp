/*
 * Checks how FillCalcParams turns a page number, three knob positions and the component list into
 * the block of doubles that the response functions read. The tests start from the default
 * catalogue, sometimes change a component, fill a block and compare its slots with values worked
 * out by hand. The three positions go in as bass, mid and treble, in that order. The rest covers
 * what a fill must leave alone: slots belonging to other circuits, and the block's contents when
 * the fill throws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "calc/calcparams.h"
#include "fixtures.h"
#include "calc/responses.h"
#include "model/core/catalogue.h"
#include "model/core/error.h"
#include "model/core/symbol.h"

using namespace qm;

namespace {

// Positions count out of 100, so At(25) puts a linear pot at a quarter of its track.
TTrackPos At(int position)
{
    return TTrackPos{position, 100};
}

// A block whose every slot holds a value no fill ever writes.
TCalcParams Poisoned()
{
    constexpr std::size_t n = sizeof(TCalcParams) / sizeof(double);
    // The block is handled as a plain run of doubles. If its size were not a whole number of them,
    // the copy below would read past the array or leave bytes unset, so the build stops instead.
    static_assert(n * sizeof(double) == sizeof(TCalcParams));
    double slots[n];
    for (std::size_t i = 0; i < n; ++i)
        slots[i] = -12345.0 - double(i);
    // Slot 0 gets -12345 and slot 3 gets -12348. As no two slots are equal, a value moved from one
    // slot to another shows as well as one overwritten.
    TCalcParams p;
    std::memcpy(&p, slots, sizeof p);
    return p;
}

using CalcParamsTest = test::CatalogueTest;

} // namespace

TEST_F(CalcParamsTest, TaperLawsReachTheBlockAsPotParts)
{
    struct Row {
        int position;
        double linear, logA, logB;
    };
    // The log laws are two straight pieces meeting at 50: "Log A" reaches 0.3 there and "Log B"
    // 0.1. At 49 that gives 0.49 x 0.6 = 0.294 for "Log A", at 75 it gives 0.3 + 0.25 x 1.4 =
    // 0.65.
    const Row rows[] = {
        {0, 0.0, 0.0, 0.0},  {25, 0.25, 0.15, 0.05}, {49, 0.49, 0.294, 0.098},
        {50, 0.5, 0.3, 0.1}, {75, 0.75, 0.65, 0.55}, {100, 1.0, 1.0, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("position " + std::to_string(r.position));
        TCalcParams p{};
        // Fender: FR2 250k "Log A" on treble, FR4 10k linear on mid.
        FillCalcParams(ciFender, At(r.position), At(r.position), At(r.position), list, p);
        // Each pot part carries 1 ohm on top of its share of the track, so no part reaches zero at
        // an end stop. At 25 the treble pot gives 37501 below and 212501 above.
        EXPECT_NEAR(p.R2b, 250000 * r.logA + 1, 1e-6);
        EXPECT_NEAR(p.R2a, 250000 * (1 - r.logA) + 1, 1e-6);
        EXPECT_NEAR(p.R4, 10000 * r.linear + 1, 1e-6);
        // Marshall: MR3 1M "Log B" on bass, lower part only.
        FillCalcParams(ciMarshall, At(r.position), At(r.position), At(r.position), list, p);
        EXPECT_NEAR(p.R3, 1e6 * r.logB + 1, 1e-6);
    }

    // A taper code outside 0..2 (only a pot made directly can hold one) behaves as linear.
    list.AddPot("FR2", 250000, 7);
    TCalcParams p{};
    FillCalcParams(ciFender, At(25), At(50), At(25), list, p);
    // Linear gives 250000 x 0.25 + 1 = 62501, where the pot's usual "Log A" would give 37501.
    EXPECT_NEAR(p.R2b, 62501.0, 1e-6);
    EXPECT_NEAR(p.R2a, 187501.0, 1e-6);
}

TEST_F(CalcParamsTest, EachControlMovesItsOwnPotPart)
{
    // Three different positions, so a control or a part mixed up shows:
    // bass 0, mid 100, treble 25 (linear 0.25, "Log A" 0.15, "Log B" 0.05).
    struct Slot {
        int page;
        const char* name;
        // A pointer to member lets one loop read a different slot for each row.
        double TCalcParams::*slot;
        double want;
    };
    // Which part is called a or b differs between circuits. With bass at 0, James has R2a at
    // 1000001 and R2b at 1, while Vox and E series have R4a at 1 and R4b at 1000001. Big muff's
    // mid pot is likewise the reverse of Marshall's. Exchanging a and b to make them look alike
    // would break the rows here.
    const Slot slots[] = {
        {ciFender, "R2a", &TCalcParams::R2a, 212501},   {ciFender, "R2b", &TCalcParams::R2b, 37501},
        {ciFender, "R3", &TCalcParams::R3, 1},          {ciFender, "R4", &TCalcParams::R4, 10001},
        {ciVox, "R3a", &TCalcParams::R3a, 850001},      {ciVox, "R3b", &TCalcParams::R3b, 150001},
        {ciVox, "R4a", &TCalcParams::R4a, 1},           {ciVox, "R4b", &TCalcParams::R4b, 1000001},
        {ciMarshall, "R2a", &TCalcParams::R2a, 165001}, {ciMarshall, "R2b", &TCalcParams::R2b, 55001},
        {ciMarshall, "R3", &TCalcParams::R3, 1},        {ciMarshall, "R4a", &TCalcParams::R4a, 1},
        {ciMarshall, "R4b", &TCalcParams::R4b, 25001},  {ciJames, "R2a", &TCalcParams::R2a, 1000001},
        {ciJames, "R2b", &TCalcParams::R2b, 1},         {ciJames, "R6a", &TCalcParams::R6a, 446501},
        {ciJames, "R6b", &TCalcParams::R6b, 23501},     {ciESeries, "R1a", &TCalcParams::R1a, 850001},
        {ciESeries, "R1b", &TCalcParams::R1b, 150001},  {ciESeries, "R4a", &TCalcParams::R4a, 1},
        {ciESeries, "R4b", &TCalcParams::R4b, 1000001}, {ciBench, "R1a", &TCalcParams::R1a, 1},
        {ciBench, "R1b", &TCalcParams::R1b, 100001},    {ciBench, "R2a", &TCalcParams::R2a, 100001},
        {ciBench, "R2b", &TCalcParams::R2b, 1},         {ciBench, "R3a", &TCalcParams::R3a, 95001},
        {ciBench, "R3b", &TCalcParams::R3b, 5001},      {ciBigMuff, "R3a", &TCalcParams::R3a, 100001},
        {ciBigMuff, "R3b", &TCalcParams::R3b, 1},       {ciHiwatt, "R3a", &TCalcParams::R3a, 165001},
        {ciHiwatt, "R3b", &TCalcParams::R3b, 55001},    {ciHiwatt, "R6", &TCalcParams::R6, 100001},
        {ciHiwatt, "R7", &TCalcParams::R7, 1},
    };
    for (const Slot& s : slots) {
        // The block starts at zero and no expected value is below 1, so a slot the fill misses
        // fails too.
        TCalcParams p{};
        FillCalcParams(s.page, At(0), At(100), At(25), list, p);
        EXPECT_NEAR(p.*s.slot, s.want, 1e-6) << Circuit(s.page).caption << " " << s.name;
    }

    // The inductors' two values go to their own slots.
    TCalcParams p{};
    // The text holds the inductance, then the DC resistance. Only SL1 is changed, so L2 and RL2
    // must still show the defaults, 20 and 600.
    list.SetInfo("SL1", "5|400");
    FillCalcParams(ciBench, At(50), At(50), At(50), list, p);
    EXPECT_EQ(p.L1, 5.0);
    EXPECT_EQ(p.RL1, 400.0);
    EXPECT_EQ(p.L2, 20.0);
    EXPECT_EQ(p.RL2, 600.0);
}

TEST_F(CalcParamsTest, OtherCircuitsSlotsAreLeftAlone)
{
    TCalcParams p{};
    FillCalcParams(ciHiwatt, At(30), At(60), At(90), list, p);
    // Kept as a copy because the next fill writes into the same block.
    const TCalcParams hiwatt = p;
    FillCalcParams(ciFender, At(50), At(50), At(50), list, p);
    EXPECT_EQ(p.R6, hiwatt.R6);
    EXPECT_EQ(p.R7, hiwatt.R7);
    EXPECT_EQ(p.R8, hiwatt.R8);
    EXPECT_EQ(p.C4, hiwatt.C4);
    EXPECT_EQ(p.C5, hiwatt.C5);

    // The Fender response does not see them.
    FillCalcParams(ciFender, At(50), At(50), At(50), list, CalcParams);
    // This fill and the last one into p both use 50/50/50, so the two blocks agree in the Fender's
    // own slots and the results can be compared exactly.
    const double clean = ResponseFender(CalcParams, 1000);
    CalcParams = p;
    EXPECT_EQ(ResponseFender(CalcParams, 1000), clean);
}

TEST_F(CalcParamsTest, FailuresLeaveTheBlockAsDocumented)
{
    // An unknown page changes nothing at all.
    for (int page : {-1, CircuitCount}) {
        // The two pages lie just outside either end of the valid range.
        TCalcParams p = Poisoned();
        const TCalcParams before = p;
        try {
            FillCalcParams(page, At(50), At(50), At(50), list, p);
            ADD_FAILURE() << "page " << page << " accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Vars not initialised in TfrmMain::SetCalcParms");
        }
        // Comparing raw bytes covers the whole block, including slots this test does not name.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << page;
    }

    // A failed lookup keeps what was written before it and nothing after.
    TSymbolList partial;
    // With FR1 as the only component, the fill can write R1 and then fails at its next lookup. The
    // checks below therefore also fix the order: R1 comes before the pot parts and the source
    // resistance.
    partial.AddResistor("FR1", 47000);
    TCalcParams p = Poisoned();
    const TCalcParams before = p;
    EXPECT_THROW(FillCalcParams(ciFender, At(50), At(50), At(50), partial, p), Error);
    EXPECT_EQ(p.R1, 47000.0);
    EXPECT_EQ(p.R2a, before.R2a);
    EXPECT_EQ(p.R2b, before.R2b);
    EXPECT_EQ(p.Rg, before.Rg);
}
