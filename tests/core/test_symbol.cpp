#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "history/core/history.h"
#include "circuit/core/builtins.h"
#include "model/core/error.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "fixtures.h"

namespace qm {
namespace {

const std::string Ohm = "\xCE\xA9";

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

class SymbolListTest : public test::CatalogueTest {};

TEST_F(SymbolListTest, LookupErrorsNameIdentifierAndOperation)
{
    list.Add("QX1"); // an entry without an object
    const struct {
        const char* op;
        std::function<void(std::string_view)> call;
    } ops[] = {
        {"Edit", [&](std::string_view id) { list.Edit(id); }},
        {"GetCaption", [&](std::string_view id) { list.GetCaption(id); }},
        {"GetValue", [&](std::string_view id) { list.GetValue(id); }},
        {"GetValueR", [&](std::string_view id) { list.GetValueR(id); }},
        {"GetPotType", [&](std::string_view id) { list.GetPotType(id); }},
        {"SetInfo", [&](std::string_view id) { list.SetInfo(id, "1"); }},
        // The label and the taper law look the pot up through GetPotType.
        {"GetPotType", [&](std::string_view id) { list.GetPotTypeLabel(id); }},
        {"GetPotType", [&](std::string_view id) { list.GetPotFraction(id, {}); }},
    };
    for (const auto& op : ops) {
        EXPECT_EQ(ErrorOf([&] { op.call("XX9"); }),
                  std::string("Unhandled symbol XX9 in TSymbolList::") + op.op);
        EXPECT_EQ(ErrorOf([&] { op.call("QX1"); }),
                  std::string("No object for QX1 in TSymbolList::") + op.op);
    }
    EXPECT_EQ(ErrorOf([&] { list.GetPotType("FR1"); }), "FR1 is not of type pot in TSymbolList::GetPotType");
    EXPECT_EQ(ErrorOf([&] { list.GetPotLower("FC1", {}); }),
              "FC1 is not of type pot in TSymbolList::GetPotType");
}

TEST_F(SymbolListTest, PotTypesAndLabels)
{
    EXPECT_EQ(list.GetPotType("FR4"), ptLinear);
    EXPECT_EQ(list.GetPotTypeLabel("FR4"), "Linear");
    EXPECT_EQ(list.GetPotTypeLabel("FR2"), "Log A");
    EXPECT_EQ(list.GetPotTypeLabel("MR3"), "Log B");

    // No info text admits code 7, but a pot made directly can hold it.
    list.AddPot("FR2", 250000, 7);
    EXPECT_EQ(list.GetPotType("FR2"), 7);
    EXPECT_EQ(ErrorOf([&] { list.GetPotTypeLabel("FR2"); }),
              "Unhandled pot type in TSymbolList::GetPotTypeLabel");
}

TEST(SymbolListBasics, SortedCaseInsensitiveWithoutDuplicates)
{
    TSymbolList list;
    for (const char* id : {"VR5", "fr1", "BG", "BC1", "MC1", "BR1"})
        list.AddResistor(id, 1);
    EXPECT_EQ(list.Add("FR1"), list.IndexOf("fr1")); // already there
    EXPECT_EQ(list.Add("Bg"), list.IndexOf("BG"));
    ASSERT_EQ(list.Count(), 6);

    const std::vector<std::string> expected = {"BC1", "BG", "BR1", "fr1", "MC1", "VR5"};
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Names(i), expected[std::size_t(i)]);
    }
    EXPECT_EQ(list.IndexOf("FR1"), 3);
    EXPECT_EQ(list.IndexOf("mc1"), 4);
    EXPECT_EQ(list.IndexOf("MC"), -1);
    EXPECT_EQ(list.IndexOf("ZZ9"), -1);
    EXPECT_EQ(list.IndexOf(""), -1);

    // An identifier added bare gets its object from the next Add of that kind.
    const int bare = list.Add("HC5");
    EXPECT_EQ(list.Objects(bare), nullptr);
    list.AddCapacitor("hc5", 1e-9);
    EXPECT_EQ(list.Count(), 7);
    EXPECT_EQ(list.GetCaption("HC5"), "1nF");
    EXPECT_THROW(list.Names(7), Error);
    EXPECT_THROW(list.Objects(-1), Error);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("BG"), -1);
}

TEST_F(SymbolListTest, NameOf)
{
    const int index = list.IndexOf("SL1");
    EXPECT_EQ(list.NameOf(list.Objects(index)), "SL1");
    TSymbolResistor stranger(100);
    EXPECT_EQ(list.NameOf(&stranger), "#N/A");
    EXPECT_EQ(list.NameOf(nullptr), "#N/A");
    // GetName looks in the program's list, where this one is not.
    EXPECT_EQ(list.Objects(index)->GetName(), "#N/A");
}

TEST_F(SymbolListTest, InfoTextsAreRead)
{
    const struct {
        const char* id;
        const char* info;
        double value;
        double valueR;
        int taper; // -1 for no pot
        const char* infoAfter;
    } cases[] = {
        {"FR2", "220000|2", 220000, 0, 2, "220000|2"},
        {"FR2", "250000|0", 250000, 0, 0, "250000|0"},
        {"SL1", "5\r\n400", 5, 400, -1, "5|400"},
        {"SL1", "5\r400", 5, 400, -1, "5|400"},
        {"SL1", "5\n400\n", 5, 400, -1, "5|400"},
        {"SL1", " 2.5 | 1E3 ", 2.5, 1000, -1, "2.5|1000"},
        {"FC2", "4.7E-8", 4.7e-8, 0, -1, "4.7E-8"},
        {"FG", " 1300 ", 1300, 0, -1, "1300"},
        // The ends of the ranges, and 0 (a capacitor taken out) with no sign.
        {"FC2", "-0", 0, 0, -1, "0"},
        {"FC2", "1E-15", 1e-15, 0, -1, "1E-15"},
        {"FC2", "1E-3", 1e-3, 0, -1, "0.001"},
        {"FR1", "1E-3", 1e-3, 0, -1, "0.001"},
        {"FR2", "1E9|0", 1e9, 0, 0, "1000000000|0"},
        {"SL1", "1E3|0", 1e3, 0, -1, "1000|0"},
        {"SL1", "1E-9|1E9", 1e-9, 1e9, -1, "1E-9|1000000000"},
    };
    for (const auto& c : cases) {
        list.SetInfo(c.id, c.info);
        EXPECT_EQ(list.GetValue(c.id), c.value) << c.info;
        EXPECT_EQ(list.GetValueR(c.id), c.valueR) << c.info;
        if (c.taper >= 0) {
            EXPECT_EQ(list.GetPotType(c.id), c.taper) << c.info;
        }
        EXPECT_EQ(list.GetInfo(c.id), c.infoAfter) << c.info;
    }
}

TEST_F(SymbolListTest, FailingInfoTextChangesNothing)
{
    const struct {
        const char* id;
        const char* info;
        const char* reason;
    } cases[] = {
        {"SL1", "5", "the DC resistance after \"|\" is missing"},
        {"SL1", "5|", "the DC resistance after \"|\" is missing"},
        {"SL1", "5|abc", "the DC resistance \"abc\" is not a valid number"},
        {"SL1", "5||400", "the DC resistance \"\" is not a valid number"},
        {"SL1", "x|600", "the value \"x\" is not a valid number"},
        {"SL1", "", "the value is missing"},
        {"FR2", "220000", "the taper code after \"|\" is missing"},
        // Only the texts "0", "1" and "2" are taper codes; no low byte passes.
        {"FR2", "220000|x", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|2 ", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000| 2", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|+1", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|01", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|1.0", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|3", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|7", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|256", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|257", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|-1", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000||1", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "220000|99999999999", "it has a taper code other than 0, 1 or 2"},
        {"FR2", "1,5|2", "the value \"1,5\" is not a valid number"},
        {"FC2", "abc", "the value \"abc\" is not a valid number"},
        {"FC2", "", "the value \"\" is not a valid number"},
        {"FC2", "1|2", "the value \"1|2\" is not a valid number"},
        {"FG", "100k", "the value \"100k\" is not a valid number"},
        // A field past the kind's would be dropped unseen.
        {"FR2", "1e3|1|1", "has more than two fields separated by \"|\""},
        {"SL1", "5|400|9", "has more than two fields separated by \"|\""},
        // No passive part has a negative value; past the ranges the
        // calculation cannot stay finite.
        {"FG", "-48400", "is negative: a resistance must be 0 or from 1 m\u03a9 to 1 G\u03a9"},
        {"FR1", "1e308", "is out of range: a resistance must be 0 or from 1 m\u03a9 to 1 G\u03a9"},
        {"FR1", "1e-7", "is out of range: a resistance must be 0 or from 1 m\u03a9 to 1 G\u03a9"},
        {"FC2", "-1e-9", "is negative: a capacitance must be 0 or from 1 fF to 1 mF"},
        {"FC2", "1e-300", "is out of range: a capacitance must be 0 or from 1 fF to 1 mF"},
        {"FC2", "1.5", "is out of range: a capacitance must be 0 or from 1 fF to 1 mF"},
        {"FR2", "1e100|1",
         "has a value that is out of range: a resistance must be 0 or from 1 m\u03a9 to 1 G\u03a9"},
        {"SL1", "-6|400", "has a value that is negative: an inductance must be 0 or from 1 nH to 1 kH"},
        {"SL1", "6|-400",
         "has a DC resistance that is negative: a resistance must be 0 or from 1 m\u03a9 to 1 G\u03a9"},
    };
    for (const auto& c : cases) {
        const std::string before = list.GetInfo(c.id);
        const double valueR = list.GetValueR(c.id);
        const std::string expected =
            std::string("Invalid info text \"") + c.info + "\" for " + c.id + ": " + c.reason;
        EXPECT_EQ(ErrorOf([&] { list.SetInfo(c.id, c.info); }), expected);
        EXPECT_EQ(list.GetInfo(c.id), before) << c.info;
        EXPECT_EQ(list.GetValueR(c.id), valueR) << c.info;

        // The component itself checks and sets with a message that names the text.
        TSymbol* symbol = list.Objects(list.IndexOf(c.id));
        const std::string own = std::string("Invalid info text \"") + c.info + "\": " + c.reason;
        EXPECT_EQ(ErrorOf([&] { symbol->CheckInfo(c.info); }), own);
        EXPECT_EQ(ErrorOf([&] { symbol->SetInfo(c.info); }), own);
        EXPECT_EQ(list.GetInfo(c.id), before) << c.info;
    }
}

TEST_F(SymbolListTest, CheckInfoAcceptsWithoutChanging)
{
    TSymbol* pot = list.Objects(list.IndexOf("FR2"));
    EXPECT_NO_THROW(pot->CheckInfo("1000|2"));
    EXPECT_EQ(pot->GetInfo(), "250000|1");
}

TEST_F(SymbolListTest, InfoRoundTripRoundsTo15Digits)
{
    // A typed 22n is one step above the double nearest 2.2E-8; the info text
    // brings back the nearest one.
    list.SetInfo("FC2", FormatGeneral(EngToFloat("22n")));
    EXPECT_EQ(list.GetInfo("FC2"), "2.2E-8");
    EXPECT_EQ(list.GetValue("FC2"), 2.2e-8);

    SetNumberFormat({',', '.'});
    list.SetInfo("SL2", "0,125|1,5E3");
    EXPECT_EQ(list.GetInfo("SL2"), "0,125|1500");
    EXPECT_THROW(list.SetInfo("SL2", "0.125|1500"), Error);
    EXPECT_EQ(list.GetValue("SL2"), 0.125);
}

TEST(Symbols, KindsUnitsAndTypeNames)
{
    TSymbolGenerator g(1300);
    TSymbolResistor r(100000);
    TSymbolPot p(250000, ptLogA);
    TSymbolCapacitor c(2.5e-10);
    TSymbolInductor l(6, 600);
    const struct {
        const TSymbol& s;
        TSymbolKind kind;
        const char* type;
        std::string units;
        std::string caption;
        double valueR;
    } cases[] = {
        {g, TSymbolKind::Generator, "Generator", Ohm, "1.3k" + Ohm, 0},
        {r, TSymbolKind::Resistor, "Resistor", Ohm, "100k" + Ohm, 0},
        {p, TSymbolKind::Pot, "Potentiometer", Ohm, "250k" + Ohm, 0},
        {c, TSymbolKind::Capacitor, "Capacitor", "F", "250pF", 0},
        {l, TSymbolKind::Inductor, "Inductor", "H", "6H", 600},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.s.Kind(), k.kind);
        EXPECT_EQ(k.s.TypeName(), k.type);
        EXPECT_EQ(k.s.Units(), k.units);
        EXPECT_EQ(k.s.GetCaption(), k.caption);
        EXPECT_EQ(k.s.GetValueR(), k.valueR);
    }
}

TEST(TaperLaw, FractionAtPositions)
{
    const int positions[] = {0, 25, 50, 75, 100};
    const struct {
        std::uint8_t taper;
        double t[5];
    } cases[] = {
        {ptLinear, {0, 0.25, 0.5, 0.75, 1}}, {ptLogA, {0, 0.15, 0.3, 0.65, 1}},
        {ptLogB, {0, 0.05, 0.1, 0.55, 1}},   {7, {0, 0.25, 0.5, 0.75, 1}}, // unknown codes are linear
        {255, {0, 0.25, 0.5, 0.75, 1}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(TaperFraction(c.taper, {positions[i], 100}), c.t[i], 1e-12)
                << "taper " << int(c.taper) << " at " << positions[i];
        }

    // Two segments; the second starts at exactly half travel.
    EXPECT_NEAR(TaperFraction(ptLogA, {49, 100}), 0.294, 1e-12);
    EXPECT_NEAR(TaperFraction(ptLogA, {50, 100}), 0.3, 1e-12);
    // The segments meet at half travel only to rounding, which shows the branch taken.
    EXPECT_EQ(TaperFraction(ptLogA, {50, 100}), 1.4 * 0.5 - 0.4);
    EXPECT_EQ(TaperFraction(ptLogB, {50, 100}), 1.8 * 0.5 - 0.8);
    EXPECT_NEAR(TaperFraction(ptLogB, {49, 100}), 0.098, 1e-12);
    EXPECT_NEAR(TaperFraction(ptLogB, {51, 100}), 0.118, 1e-12);
    EXPECT_NEAR(TaperFraction(ptLogA, {5, 10}), 0.3, 1e-12); // x uses Max
}

TEST_F(SymbolListTest, PotPartsFollowTheTaper)
{
    const struct {
        int position;
        double lower, upper;
    } cases[] = {{50, 75001, 175001}, {0, 1, 250001}, {100, 250001, 1}};
    for (const auto& c : cases) {
        EXPECT_NEAR(list.GetPotLower("FR2", {c.position, 100}), c.lower, 1e-6) << c.position;
        EXPECT_NEAR(list.GetPotUpper("FR2", {c.position, 100}), c.upper, 1e-6) << c.position;
        EXPECT_NEAR(list.GetPotFraction("fr2", {c.position, 100}), (c.lower - 1) / 250000, 1e-12);
    }
    list.AddPot("FR2", 250000, 9);
    EXPECT_NEAR(list.GetPotLower("FR2", {30, 100}), 75001, 1e-6);
}

// ---- Edit through a fake dialog --------------------------------------------

struct FakeDialog {
    bool ok = true;
    std::string source, res;
    int taper = -1; // -1: leave the taper as shown
    bool setSource = false, setRes = false;
    // What the dialog was shown.
    int calls = 0;
    TSymbolKind shownKind{};
    TEditFields shown;
};

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetNumberFormat();
        SetNumberFormat({'.', ','});
        wasEmpty = SymbolList.Count() == 0;
        if (wasEmpty)
            BuildCatalogue(SymbolList);
        for (const char* id : Touched)
            infos.push_back(SymbolList.GetInfo(id));
        History.Clear();
        SetEditRefusedHook([this](TSymbolKind, const std::string& reason) { refusals.push_back(reason); });
        SetEditDialogHook([this](TSymbolKind kind, TEditFields& fields) {
            ++dialog.calls;
            dialog.shownKind = kind;
            dialog.shown = fields;
            if (dialog.setSource)
                fields.source = dialog.source;
            if (dialog.setRes)
                fields.res = dialog.res;
            if (dialog.taper >= 0)
                fields.taper = dialog.taper;
            return dialog.ok;
        });
        Reset();
    }
    // The defaults, whatever an earlier test left behind, and an empty history.
    void Reset()
    {
        History.Clear();
        SymbolList.SetInfo("FR1", "100000");
        SymbolList.SetInfo("FR2", "250000|1");
        SymbolList.SetInfo("FC2", "1E-7");
        SymbolList.SetInfo("SL1", "6|600");
    }
    void TearDown() override
    {
        SetEditDialogHook(nullptr);
        SetEditRefusedHook(nullptr);
        History.Clear();
        for (std::size_t i = 0; i < std::size(Touched); ++i)
            SymbolList.SetInfo(Touched[i], infos[i]);
        if (wasEmpty)
            SymbolList.Clear();
        SetNumberFormat(saved);
    }
    void Type(const char* source)
    {
        dialog.source = source;
        dialog.setSource = true;
    }
    static constexpr const char* Touched[] = {"FR1", "FR2", "FC2", "SL1"};
    std::vector<std::string> infos;
    bool wasEmpty = false;
    FakeDialog dialog;
    std::vector<std::string> refusals; // what the refusal hook was given
    TNumberFormat saved;
};

TEST_F(EditTest, AcceptedInputRecordsOneChange)
{
    Type("220k");
    SymbolList.Edit("fr1");
    EXPECT_EQ(dialog.shownKind, TSymbolKind::Resistor);
    EXPECT_EQ(dialog.shown.source, "100k" + Ohm);
    EXPECT_EQ(SymbolList.GetCaption("FR1"), "220k" + Ohm);
    ASSERT_EQ(History.Count(), 1);
    const TStackHistoryEntry& e = History.Items(0);
    EXPECT_EQ(e.RCommand, hcParamChange);
    EXPECT_EQ(e.UCommand, hcParamChange);
    EXPECT_EQ(e.RString, "220000");
    EXPECT_EQ(e.UString, "100000");
    EXPECT_EQ(e.Note, "change FR1");
}

TEST_F(EditTest, OutcomesPerKind)
{
    const struct {
        const char* name;
        const char* id;
        bool ok;
        const char* source; // nullptr: keep what is shown
        const char* res;
        int taper;
        const char* infoAfter;
        const char* undo; // nullptr: no entry
        const char* redo;
    } cases[] = {
        {"unchanged OK", "FC2", true, nullptr, nullptr, -1, "1E-7", "1E-7", "1E-7"},
        {"cancel", "FC2", false, "1n", nullptr, -1, "1E-7", nullptr, nullptr},
        {"unreadable value", "FC2", true, "4n7", nullptr, -1, "1E-7", nullptr, nullptr},
        {"empty value", "FC2", true, "", nullptr, -1, "1E-7", nullptr, nullptr},
        {"taper only", "FR2", true, nullptr, nullptr, 2, "250000|2", "250000|1", "250000|2"},
        {"taper with bad value", "FR2", true, "xyz", nullptr, 2, "250000|1", nullptr, nullptr},
        {"pot value and taper", "FR2", true, "1M", nullptr, 0, "1000000|0", "250000|1", "1000000|0"},
        {"inductor resistance", "SL1", true, nullptr, "400", -1, "6|400", "6|600", "6|400"},
        {"inductor bad resistance", "SL1", true, "10", "abc", -1, "6|600", nullptr, nullptr},
        {"inductor bad value", "SL1", true, "x", "400", -1, "6|600", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        dialog = FakeDialog{};
        dialog.ok = c.ok;
        if (c.source)
            Type(c.source);
        if (c.res) {
            dialog.res = c.res;
            dialog.setRes = true;
        }
        dialog.taper = c.taper;

        EXPECT_NO_THROW(SymbolList.Edit(c.id));
        EXPECT_EQ(dialog.calls, 1);
        EXPECT_EQ(SymbolList.GetInfo(c.id), c.infoAfter);
        if (c.undo) {
            ASSERT_EQ(History.Count(), 1);
            EXPECT_EQ(History.Items(0).UString, c.undo);
            EXPECT_EQ(History.Items(0).RString, c.redo);
            EXPECT_EQ(History.Items(0).Note, std::string("change ") + c.id);
        } else {
            EXPECT_EQ(History.Count(), 0);
        }
    }
}

TEST_F(EditTest, DialogShowsCurrentValues)
{
    dialog.ok = false;
    SymbolList.Edit("SL1");
    EXPECT_EQ(dialog.shownKind, TSymbolKind::Inductor);
    EXPECT_EQ(dialog.shown.source, "6H");
    EXPECT_EQ(dialog.shown.res, "600" + Ohm);

    SymbolList.Edit("FR2");
    EXPECT_EQ(dialog.shownKind, TSymbolKind::Pot);
    EXPECT_EQ(dialog.shown.source, "250k" + Ohm);
    EXPECT_EQ(dialog.shown.taper, ptLogA);

    dialog.ok = true;
    Type("1u");
    SymbolList.Edit("FC2");
    EXPECT_EQ(SymbolList.GetCaption("FC2"), "1000nF");
}

TEST_F(EditTest, RefusedInputRollsBackAndSaysWhy)
{
    const std::string resistance = "a resistance must be 0 or from 1 m\u03a9 to 1 G\u03a9";
    const struct {
        const char* id;
        const char* source;
        const char* res; // nullptr: as shown
        const char* infoAfter;
        std::string reason;
    } cases[] = {
        {"FR1", "-1k", nullptr, "100000", "\"-1k\" is negative: " + resistance},
        {"FR1", "1e308", nullptr, "100000", "\"1e308\" is out of range: " + resistance},
        {"FC2", "-100n", nullptr, "1E-7",
         "\"-100n\" is negative: a capacitance must be 0 or from 1 fF to 1 mF"},
        {"FC2", "4n7", nullptr, "1E-7",
         "\"4n7\" is not a value: type a number, optionally followed by p, n, u, m, k or M, e.g. 4.7n or "
         "100k"},
        {"FR2", "-250k", nullptr, "250000|1", "\"-250k\" is negative: " + resistance},
        {"SL1", "10", "-400", "6|600", "DC resistance \"-400\" is negative: " + resistance},
        {"SL1", "1M", "400", "6|600",
         "Inductor value \"1M\" is out of range: an inductance must be 0 or from 1 nH to 1 kH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Reset();
        refusals.clear();
        dialog = FakeDialog{};
        Type(c.source);
        if (c.res) {
            dialog.res = c.res;
            dialog.setRes = true;
        }
        EXPECT_NO_THROW(SymbolList.Edit(c.id));
        EXPECT_EQ(SymbolList.GetInfo(c.id), c.infoAfter);
        EXPECT_EQ(History.Count(), 0);
        EXPECT_EQ(refusals, std::vector<std::string>{c.reason});
    }
    // 0 takes a capacitor out: accepted, recorded, nothing refused.
    Reset();
    refusals.clear();
    Type("0");
    SymbolList.Edit("FC2");
    EXPECT_EQ(SymbolList.GetInfo("FC2"), "0");
    EXPECT_EQ(History.Count(), 1);
    EXPECT_TRUE(refusals.empty());
}

TEST_F(EditTest, WithoutHookNothingHappens)
{
    SetEditDialogHook(nullptr);
    EXPECT_NO_THROW(SymbolList.Edit("FR1"));
    EXPECT_EQ(SymbolList.GetInfo("FR1"), "100000");
    EXPECT_EQ(History.Count(), 0);
}

} // namespace
} // namespace qm
