#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calc/evaluate.h"
#include "calc/partsweep.h"
#include "circuit/core/circuit.h"
#include "circuit/core/builtins.h"
#include "fixtures.h"

namespace qm {
namespace {

using TPartSweep = test::CatalogueTest;

TPartSweepInput List(std::string text)
{
    TPartSweepInput in;
    in.list = std::move(text);
    return in;
}

TPartSweepInput Range(std::string from, std::string to, std::string count, bool log)
{
    TPartSweepInput in;
    in.kind = TSweepValues::Range;
    in.from = std::move(from);
    in.to = std::move(to);
    in.count = std::move(count);
    in.logSpaced = log;
    return in;
}

TPartSweepInput Stretch(TESeries series, std::string from, std::string to)
{
    TPartSweepInput in;
    in.kind = TSweepValues::Series;
    in.series = series;
    in.from = std::move(from);
    in.to = std::move(to);
    return in;
}

TEST_F(TPartSweep, ValuesFromListsRangesAndSeriesStretches)
{
    struct TCase {
        const char* what;
        TPartSweepInput input;
        TQuantity quantity;
        std::vector<double> want;
    };
    const TCase cases[] = {
        {"list", List("100k, 220k, 470k"), TQuantity::Resistance, {100e3, 220e3, 470e3}},
        {"list, other separators", List(" 1meg;2.2M\t330k "), TQuantity::Resistance, {1e6, 2.2e6, 330e3}},
        {"list with an item that is no value", List("1meg 4k7x"), TQuantity::Resistance, {}},
        {"list in order typed", List("22n 4.7n 100nF"), TQuantity::Capacitance, {22e-9, 4.7e-9, 100e-9}},
        {"log range",
         Range("100k", "1M", "5", true),
         TQuantity::Resistance,
         {100e3, 178e3, 316e3, 562e3, 1e6}},
        {"even range", Range("1k", "2k", "3", false), TQuantity::Resistance, {1e3, 1.5e3, 2e3}},
        {"even range from 0", Range("0", "10n", "3", false), TQuantity::Capacitance, {0, 5e-9, 10e-9}},
        {"downward range", Range("10H", "1H", "3", true), TQuantity::Inductance, {10, 3.16, 1}},
        {"E12 stretch",
         Stretch(TESeries::E12, "10k", "22k"),
         TQuantity::Resistance,
         {10e3, 12e3, 15e3, 18e3, 22e3}},
        {"E6 stretch downwards",
         Stretch(TESeries::E6, "1M", "100k"),
         TQuantity::Resistance,
         {1e6, 680e3, 470e3, 330e3, 220e3, 150e3, 100e3}},
        {"E3 stretch of capacitors",
         Stretch(TESeries::E3, "1n", "10n"),
         TQuantity::Capacitance,
         {1e-9, 2.2e-9, 4.7e-9, 10e-9}},
        {"stretch between series values",
         Stretch(TESeries::E24, "4.8k", "5.2k"),
         TQuantity::Resistance,
         {5.1e3}},
    };
    for (const TCase& c : cases) {
        if (c.want.empty()) {
            // "4k7x" is no value: the whole list is refused.
            EXPECT_THROW(PartSweepValues(c.input, c.quantity), Error) << c.what;
            continue;
        }
        // Typed values as the component dialogs read them, to the last digit or so.
        const std::vector<double> got = PartSweepValues(c.input, c.quantity);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-15 * c.want[i]) << c.what << " #" << i;
    }
    // A "," decimal separator takes "," out of the separators.
    UseComma();
    EXPECT_EQ(PartSweepValues(List("4,7k; 10k 2,2M"), TQuantity::Resistance),
              (std::vector<double>{4.7e3, 10e3, 2.2e6}));
}

TEST_F(TPartSweep, InputItCannotTakeIsRefusedWithTheReason)
{
    struct TCase {
        TPartSweepInput input;
        TQuantity quantity;
        const char* says;
    };
    std::string many;
    for (int i = 1; i <= MaxPartSweepValues + 1; ++i)
        many += std::to_string(i) + "k, ";
    const TCase cases[] = {
        {List(""), TQuantity::Resistance, "no value"},
        {List(" , ;"), TQuantity::Resistance, "no value"},
        {List("100k, abc"), TQuantity::Resistance, "\"abc\" is not a value"},
        {List("-1k"), TQuantity::Resistance, "\"-1k\" is negative"},
        {List("2000M"), TQuantity::Resistance, "out of range"},
        {List("2"), TQuantity::Capacitance, "out of range"},
        {List("nan"), TQuantity::Resistance, "\"nan\" is not a value"},
        {List("1e308"), TQuantity::Resistance, "out of range"},
        {List("1e-320"), TQuantity::Resistance, "out of range"},
        {Range("1e-320", "1k", "3", true), TQuantity::Resistance, "out of range"},
        {Range("1k", "1e308", "3", true), TQuantity::Resistance, "out of range"},
        {List(many), TQuantity::Resistance, "at most 23 values"},
        {Range("1k", "10k", "1", true), TQuantity::Resistance, "\"1\" is not a number of values"},
        {Range("1k", "10k", "five", true), TQuantity::Resistance, "\"five\" is not a number of values"},
        {Range("1k", "10k", "24", true), TQuantity::Resistance, "at most 23 values"},
        {Range("1k", "", "3", true), TQuantity::Resistance, "Type both ends"},
        {Stretch(TESeries::E12, " ", "1k"), TQuantity::Resistance, "Type both ends"},
        {Range("1k", "1k", "3", true), TQuantity::Resistance, "two different ends"},
        {Range("0", "1k", "3", true), TQuantity::Resistance, "cannot start or end at 0"},
        {Range("100k", "100.1k", "10", true), TQuantity::Resistance, "too narrow"},
        {Stretch(TESeries::E12, "0", "1k"), TQuantity::Resistance, "above 0"},
        {Stretch(TESeries::E3, "2.3k", "4.6k"), TQuantity::Resistance, "E3 has no value from 2.3k to 4.6k"},
        {Stretch(TESeries::E192, "1k", "1M"), TQuantity::Resistance, "at most 23 values"},
    };
    for (const TCase& c : cases) {
        try {
            const std::vector<double> got = PartSweepValues(c.input, c.quantity);
            ADD_FAILURE() << "took " << got.size() << " values where it should say " << c.says;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// An imported circuit's values may be typed as its netlist writes them; a
// built-in's keep the dialogs' notation alone, and "1M" is mega on both.
TEST_F(TPartSweep, AnImportedCircuitTakesItsNetlistsNotationToo)
{
    struct TCase {
        const char* text;
        double builtIn; // -1: refused
        double imported;
    };
    const TCase cases[] = {
        {"4k7", -1, 4700},
        {"1Meg", 1e6, 1e6},
        {"1MEG", 1e6, 1e6},
        {"1M", 1e6, 1e6},
        {"2.2k\u03a9", 2200, 2200},
        {"100kohm", -1, 100e3},
        {"2R2", -1, -1},
        {"1m5", -1, 1.5e-3},
        {" 10e3 ", 10e3, 10e3},
        {"2M2", -1, -1},
        {"4k7.5", -1, -1},
        {"k47", -1, -1},
        {"abc", -1, -1},
        {"12x", -1, -1},
        {"22kOhm", -1, 22e3},
        {"22kOhmx", -1, -1},
        {"4.7kOhms", -1, 4700},
    };
    for (const TCase& c : cases)
        for (const bool netlist : {false, true}) {
            TPartSweepInput in = List(c.text);
            in.netlist = netlist;
            const double want = netlist ? c.imported : c.builtIn;
            if (want < 0) {
                EXPECT_THROW(PartSweepValues(in, TQuantity::Resistance), Error) << c.text << netlist;
                continue;
            }
            const std::vector<double> got = PartSweepValues(in, TQuantity::Resistance);
            ASSERT_EQ(got.size(), 1u) << c.text;
            EXPECT_NEAR(got[0], want, 1e-15 * want) << c.text << " netlist " << netlist;
        }
    // The ends of a range and of a stretch alike; the reason names the netlist's notation.
    TPartSweepInput range = Range("4k7", "1Meg", "3", true);
    range.netlist = true;
    EXPECT_EQ(PartSweepValues(range, TQuantity::Resistance), (std::vector<double>{4700, 68600, 1e6}));
    TPartSweepInput bad = List("4k7 1x2");
    bad.netlist = true;
    try {
        PartSweepValues(bad, TQuantity::Resistance);
        ADD_FAILURE() << "took 1x2";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"1x2\" is not a value"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("as the netlist writes it, e.g. 4k7 or 1Meg"), std::string::npos)
            << e.what();
    }
}

TEST_F(TPartSweep, EachStepChangesOnlyThePartAndIsNamedAsThePageShowsIt)
{
    const TCircuit& c = Library().Get("fender");
    const TDesign base = DesignFromList(c, {{"Mid", 30}}, list, TLoad{1e6, {}});
    struct TCase {
        const char* part;
        std::vector<double> values;
        std::vector<std::string> labels;
    };
    const TCase cases[] = {
        {"R4", {4.7e3, 22e3}, {"R4 = 4.7k", "R4 = 22k"}}, // a pot, by its whole value
        {"C1", {470e-12}, {"C1 = 470p"}},
        {"G", {1e3}, {"Zsrc = 1k"}},
        {SweepLoadR, {100e3}, {"Load R = 100k"}},
        {SweepLoadC, {220e-12}, {"Load C = 220p"}},
    };
    for (const TCase& k : cases) {
        const std::vector<TPartSweepStep> steps = PartSweepSteps(c, base, k.part, k.values);
        ASSERT_EQ(steps.size(), k.values.size()) << k.part;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].label, k.labels[i]);
            TDesign want = base;
            if (k.part == std::string(SweepLoadR))
                want.load.r = k.values[i];
            else if (k.part == std::string(SweepLoadC))
                want.load.c = k.values[i];
            else {
                want.Part(k.part)->value = k.values[i];
                want.Part(k.part)->userSet = true;
            }
            EXPECT_EQ(steps[i].design, want) << steps[i].label;
        }
    }
    EXPECT_THROW(PartSweepSteps(c, base, "R9", {1e3}), Error);
    // A value no part can take is refused, not evaluated.
    EXPECT_THROW(PartSweepSteps(c, base, "C1", {2.0}), Error);
    // The shown names: every part of the page the user edits, then the load.
    std::vector<std::string> shown;
    for (const TSweepablePart& p : SweepableParts(c))
        shown.push_back(p.shown);
    EXPECT_EQ(shown, (std::vector<std::string>{"Zsrc", "R1", "R2", "R3", "R4", "R5", "C1", "C2", "C3",
                                               "Load R", "Load C"}));
}

TEST_F(TPartSweep, CurvesAreThoseOfEachStepsDesign)
{
    const TCircuit& c = Library().Get("bench");
    const TDesign base = DesignFromList(c, {}, list);
    const std::vector<TPartSweepStep> steps =
        PartSweepSteps(c, base, "L1", PartSweepValues(Range("1", "10", "4", true), TQuantity::Inductance));
    const std::vector<TCurveSet> curves = EvaluatePartSweep(c, steps, StepHigh);
    ASSERT_EQ(curves.size(), 4u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TCurveSet want = Evaluate(c, steps[i].design, StepHigh, evAll);
        EXPECT_EQ(curves[i].what, unsigned(evAll));
        EXPECT_EQ(std::memcmp(curves[i].level.v, want.level.v, sizeof want.level.v), 0);
        EXPECT_EQ(std::memcmp(curves[i].groupDelay.v, want.groupDelay.v, sizeof want.groupDelay.v), 0);
    }
    // A larger inductor moves the response: the steps are not one curve four times.
    EXPECT_NE(std::memcmp(curves[0].level.v, curves[3].level.v, sizeof curves[0].level.v), 0);
}

} // namespace
} // namespace qm
