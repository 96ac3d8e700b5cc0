/*
 * Pins down the built-in catalogue: the table of circuits, the component definitions under each,
 * and the list that BuildCatalogue makes from them. The Catalogue tests work on a list built anew
 * for each test and compare it with the definitions and with literal values. The CatalogueLookups
 * tests need no list, as they only query the definitions by caption, letter, identifier or page. A
 * deliberate change to a default component has to be repeated in the tables and totals here.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/core/catalogue.h"
#include "model/core/error.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "fixtures.h"

namespace qm {
namespace {

// GoogleTest names a suite after its fixture class, so this empty subclass gives these tests a
// suite name of their own.
class Catalogue : public test::CatalogueTest {};

TEST_F(Catalogue, CircuitsInPageOrder)
{
    // The row index is the page number, so the order of the rows is part of the check. A null pot
    // means that the circuit lacks that control.
    const struct {
        const char* tab;
        const char* caption;
        char letter;
        const char* printed;
        const char* bass;
        const char* mid;
        const char* treble;
        std::size_t components;
    } expected[] = {
        {"tabMarshall", "Marshall", 'M', "Marshall", "MR3", "MR4", "MR2", 9},
        {"tabFender", "Fender", 'F', "Fender", "FR3", "FR4", "FR2", 9},
        {"tabVox", "Vox", 'V', "Vox", "VR4", nullptr, "VR3", 9},
        {"tabBaxa1", "James", 'B', "James", "BR2", nullptr, "BR6", 11},
        {"tabEseries", "E series", 'E', "E series", "ER4", nullptr, "ER1", 10},
        {"tabSBench", "Bench", 'S', "Bench", "SR2", "SR1", "SR3", 10},
        {"tabMuff", "Big muff", 'P', "Big Muff", nullptr, "PR3", nullptr, 7},
        {"tabHiwatt", "Hiwatt", 'H', "Hiwatt", "HR7", "HR6", "HR3", 14},
    };
    // Ends the test on a mismatch, because the loop below asks for each page up to CircuitCount.
    ASSERT_EQ(Circuits().size(), std::size_t(CircuitCount));
    // Two names are compared as text when both exist. Otherwise the pointers are compared, which
    // is true only if both are null, and no string is built from a null pointer.
    auto same = [](const char* a, const char* b) { return a && b ? std::string(a) == b : a == b; };
    for (int i = 0; i < CircuitCount; ++i) {
        const TCircuitDef& c = Circuit(i);
        const auto& e = expected[i];
        SCOPED_TRACE(e.caption);
        EXPECT_STREQ(c.tabName, e.tab);
        EXPECT_STREQ(c.caption, e.caption);
        EXPECT_EQ(c.letter, e.letter);
        EXPECT_STREQ(c.printedName, e.printed);
        EXPECT_TRUE(same(c.bassPot, e.bass));
        EXPECT_TRUE(same(c.midPot, e.mid));
        EXPECT_TRUE(same(c.treblePot, e.treble));
        EXPECT_EQ(c.components.size(), e.components);
        for (const char* pot : {c.bassPot, c.midPot, c.treblePot})
            if (pot) {
                // A control that names a pot must name one the list can look up.
                EXPECT_NO_THROW(list.GetPotType(pot)) << pot;
            }
        for (const TComponentDef& d : c.components) {
            // The first character of an identifier ties it to its circuit: MR3 belongs to the page
            // with letter M.
            EXPECT_EQ(d.id[0], c.letter) << d.id;
        }
        if (i == ciESeries) {
            ASSERT_EQ(c.extraTexts.size(), 2u);
            EXPECT_STREQ(c.extraTexts[0], "Treble");
            EXPECT_STREQ(c.extraTexts[1], "Bass");
        } else {
            EXPECT_TRUE(c.extraTexts.empty());
        }
    }
    // Valid pages run from 0 to 7, so these are the nearest values outside either end.
    EXPECT_THROW(Circuit(8), Error);
    EXPECT_THROW(Circuit(-1), Error);
}

TEST_F(Catalogue, ComponentsBuiltAsDefined)
{
    std::map<TSymbolKind, int> kinds;
    int total = 0;
    for (const TCircuitDef& c : Circuits()) {
        for (const TComponentDef& d : c.components) {
            SCOPED_TRACE(d.id);
            ++total;
            ++kinds[d.kind];
            const int index = list.IndexOf(d.id);
            // A missing component ends the test here, before its index is used to fetch the
            // object.
            ASSERT_GE(index, 0);
            const TSymbol* s = list.Objects(index);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Kind(), d.kind);
            EXPECT_EQ(s->GetValue(), d.value);
            EXPECT_EQ(s->GetValueR(), d.dcResistance);
            // Only pots have a taper, so the list is not asked for one on other kinds.
            if (d.kind == TSymbolKind::Pot) {
                EXPECT_EQ(list.GetPotType(d.id), d.taper);
            }
            EXPECT_EQ(list.GetCaption(d.id), d.defaultCaption);
            // Compares addresses: the lookup must return the very entry in the circuit table, not
            // an equal one elsewhere.
            EXPECT_EQ(FindComponentDef(d.id), &d);
        }
    }
    // Equal totals on both sides show that the list holds nothing beyond the definitions. The
    // kinds below add up to the same figure: 8 + 24 + 19 + 26 + 2 = 79.
    EXPECT_EQ(total, 79);
    EXPECT_EQ(list.Count(), 79);
    EXPECT_EQ(kinds[TSymbolKind::Generator], 8);
    EXPECT_EQ(kinds[TSymbolKind::Resistor], 24);
    EXPECT_EQ(kinds[TSymbolKind::Pot], 19);
    EXPECT_EQ(kinds[TSymbolKind::Capacitor], 26);
    EXPECT_EQ(kinds[TSymbolKind::Inductor], 2);
}

TEST_F(Catalogue, SpotValuesCaptionsAndTexts)
{
    // The info text is the plain value, followed after a bar by the taper code for a pot or the DC
    // resistance for an inductor: "250000|1" is a 250k pot with taper 1, "6|600" is 6 H with 600
    // ohms. The caption shows the same value with a unit prefix, so 2.5E-10 becomes 250pF. The ohm
    // sign is spelled out as its UTF-8 bytes.
    const struct {
        const char* id;
        const char* caption;
        const char* info;
        const char* schematic;
    } cases[] = {
        {"FR1", "100k\xCE\xA9", "100000", "R1"},
        {"FR2", "250k\xCE\xA9", "250000|1", "R2 (Treble)"},
        {"FC1", "250pF", "2.5E-10", "C1"},
        {"FC2", "100nF", "1E-7", "C2"},
        {"SL1", "6H", "6|600", "L1"},
        {"SL2", "20H", "20|600", "L2"},
        {"MG", "1.3k\xCE\xA9", "1300", "Zsrc"},
        {"HG", "48.4k\xCE\xA9", "48400", "ZSrc"},
        {"SR5", "5.1k\xCE\xA9", "5100", "R5"},
        {"PC1", "4nF", "4E-9", "C1"},
        {"EC2", "250pF", "2.5E-10", "C2"},
        {"MR3", "1M\xCE\xA9", "1000000|2", "R3 (Bass)"},
        {"VG", "717\xCE\xA9", "717", "Zsrc"},
        {"PR3", "100k\xCE\xA9", "100000|0", "R3 / Mid (tone)"},
        {"BR6", "470k\xCE\xA9", "470000|2", "R6 / Treb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.GetCaption(c.id), c.caption) << c.id;
        EXPECT_EQ(list.GetInfo(c.id), c.info) << c.id;
        // Asserted, since the next line reads through the pointer.
        ASSERT_NE(FindComponentDef(c.id), nullptr) << c.id;
        EXPECT_STREQ(FindComponentDef(c.id)->schematicText, c.schematic) << c.id;
    }
    EXPECT_EQ(list.GetValueR("SL2"), 600);
    // A component without a second value reports 0 for it, and the line below shows that
    // identifiers are found whatever their case.
    EXPECT_EQ(list.GetValueR("FR1"), 0);
    EXPECT_EQ(list.GetValue("fr1"), 100000);

    // The labels follow the taper codes in the info texts: 0 is "Linear", 1 "Log A" and 2 "Log B".
    const struct {
        const char* id;
        const char* label;
    } labels[] = {{"MR3", "Log B"}, {"MR4", "Linear"}, {"MR2", "Linear"}, {"VR4", "Log A"},
                  {"VR3", "Log A"}, {"PR3", "Linear"}, {"SR1", "Log B"},  {"SR2", "Log B"},
                  {"SR3", "Log B"}, {"ER1", "Log A"},  {"HR7", "Log B"},  {"FR4", "Linear"}};
    for (const auto& l : labels) {
        EXPECT_EQ(list.GetPotTypeLabel(l.id), l.label) << l.id;
    }
}

TEST_F(Catalogue, ListOrderIsSorted)
{
    // Sorting is by identifier and not by page, so the James parts come first although James is
    // the fourth circuit, and BG falls between its capacitors and its resistors.
    const char* first[] = {"BC1", "BC2", "BC3", "BC4", "BG", "BR1"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.Names(i), first[i]);
    }
    EXPECT_EQ(list.Names(list.Count() - 1), "VR5");
    for (int i = 1; i < list.Count(); ++i) {
        // Strictly less, so a duplicate name fails as well as a wrong order.
        EXPECT_LT(list.Names(i - 1), list.Names(i));
    }
}

TEST_F(Catalogue, DefaultInfoTextsRoundTrip)
{
    struct FakeState {
        double value, valueR;
        std::string info;
    };
    for (const char sep : {'.', ','}) {
        // The format is switched before the texts are read, so each text is written and parsed
        // with the same separator. The fixture restores the format when the test ends.
        SetNumberFormat({sep, sep == '.' ? ',' : '.'});
        for (int i = 0; i < list.Count(); ++i) {
            const std::string id = list.Names(i);
            const FakeState before{list.GetValue(id), list.GetValueR(id), list.GetInfo(id)};
            // -1 marks a component that is not a pot, and its taper check is skipped below.
            const int taper = list.Objects(i)->Kind() == TSymbolKind::Pot ? list.GetPotType(id) : -1;
            list.SetInfo(id, before.info);
            // Compared exactly, so the info text has to carry enough digits to give back the same
            // double.
            EXPECT_EQ(list.GetValue(id), before.value) << id << " sep " << sep;
            EXPECT_EQ(list.GetValueR(id), before.valueR) << id;
            EXPECT_EQ(list.GetInfo(id), before.info) << id;
            if (taper >= 0) {
                EXPECT_EQ(list.GetPotType(id), taper) << id;
            }
        }
    }
}

TEST(CatalogueLookups, ByCaptionLetterAndIdentifier)
{
    // A caption must match as a whole, and in the same case unless the second argument is true. A
    // partial caption such as "Big" or an empty one gives -1.
    EXPECT_EQ(CircuitIndexByCaption("Big muff"), ciBigMuff);
    EXPECT_EQ(CircuitIndexByCaption("big MUFF"), -1);
    EXPECT_EQ(CircuitIndexByCaption("big MUFF", true), ciBigMuff);
    EXPECT_EQ(CircuitIndexByCaption("E series"), ciESeries);
    EXPECT_EQ(CircuitIndexByCaption("Big"), -1);
    EXPECT_EQ(CircuitIndexByCaption("", true), -1);

    // James answers to B and not to J, because the letter is a field of its own and not the
    // caption's initial.
    const struct {
        char letter;
        int page;
    } letters[] = {{'M', ciMarshall}, {'F', ciFender},  {'V', ciVox},    {'B', ciJames}, {'E', ciESeries},
                   {'S', ciBench},    {'P', ciBigMuff}, {'H', ciHiwatt}, {'J', -1},      {'?', -1}};
    for (const auto& l : letters) {
        EXPECT_EQ(CircuitIndexByLetter(l.letter), l.page) << l.letter;
    }

    ASSERT_NE(FindComponentDef("hg"), nullptr);
    // The definition keeps its own spelling, so a lookup for "hg" still yields "HG".
    EXPECT_STREQ(FindComponentDef("hg")->id, "HG");
    EXPECT_EQ(FindComponentDef("XX9"), nullptr);
    // A mere prefix of existing identifiers finds nothing.
    EXPECT_EQ(FindComponentDef("FR"), nullptr);
}

TEST(CatalogueLookups, ControlRows)
{
    // A row is enabled where the circuit has a pot for it, which agrees with the null pots in
    // CircuitsInPageOrder: Vox, James and E series lack a mid control, and Big muff has nothing
    // else.
    const struct {
        int page;
        bool bass, mid, treble;
    } cases[] = {
        {ciMarshall, true, true, true},  {ciFender, true, true, true},   {ciVox, true, false, true},
        {ciJames, true, false, true},    {ciESeries, true, false, true}, {ciBench, true, true, true},
        {ciBigMuff, false, true, false}, {ciHiwatt, true, true, true},
    };
    for (const auto& c : cases) {
        const TControlRows rows = ControlRowsOf(c.page);
        EXPECT_EQ(rows.bassEnabled, c.bass) << c.page;
        EXPECT_EQ(rows.midEnabled, c.mid) << c.page;
        EXPECT_EQ(rows.trebleEnabled, c.treble) << c.page;
    }
}

} // namespace
} // namespace qm
