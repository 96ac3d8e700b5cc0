/*
 * Holds the built-in circuits to fixed tables and compares the three places they appear in: the
 * definitions, the circuit library and the component list. The first tests walk all definitions
 * and require the same identifiers, values, tapers and captions everywhere. Later ones check
 * sample texts, the sort order of the list, that info texts can be read back in, and the lookups
 * by caption, letter and identifier. Tests that need the list use the fixture; the others work on
 * the library or the definitions alone.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "circuit/core/builtins.h"
#include "circuit/core/circuit.h"
#include "model/core/error.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "fixtures.h"

namespace qm {
namespace {

class Catalogue : public test::CatalogueTest {};

TEST_F(Catalogue, CircuitsInPageOrder)
{
    // The row number is also the expected index in both the definitions and the library, so
    // reordering circuits means reordering rows. A null pot marks a knob that turns nothing in
    // that circuit. The component counts add up to the 79 checked in the next test.
    const struct {
        const char* key;
        const char* tab;
        const char* caption;
        char letter;
        const char* printed;
        const char* bass;
        const char* mid;
        const char* treble;
        std::size_t components;
    } expected[] = {
        {"marshall", "tabMarshall", "Marshall", 'M', "Marshall", "MR3", "MR4", "MR2", 9},
        {"fender", "tabFender", "Fender", 'F', "Fender", "FR3", "FR4", "FR2", 9},
        {"vox", "tabVox", "Vox", 'V', "Vox", "VR4", nullptr, "VR3", 9},
        {"james", "tabBaxa1", "James", 'B', "James", "BR2", nullptr, "BR6", 11},
        {"e-series", "tabEseries", "E series", 'E', "E series", "ER4", nullptr, "ER1", 10},
        {"bench", "tabSBench", "Bench", 'S', "Bench", "SR2", "SR1", "SR3", 10},
        {"big-muff", "tabMuff", "Big muff", 'P', "Big Muff", nullptr, "PR3", nullptr, 7},
        {"hiwatt", "tabHiwatt", "Hiwatt", 'H', "Hiwatt", "HR7", "HR6", "HR3", 14},
    };
    // These two stop the test on a mismatch, since the loop indexes the definitions and the
    // library by row.
    ASSERT_EQ(BuiltinDefs().size(), std::size(expected));
    ASSERT_EQ(Library().Count(), int(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.caption);
        const TBuiltinDef& def = *BuiltinDefs()[i];
        // Compares addresses: the lookup must return the very definition in the list, not an equal
        // copy.
        EXPECT_EQ(FindBuiltinDef(e.key), &def);
        const TCircuit& c = Library().At(int(i));
        EXPECT_EQ(c.key, e.key);
        EXPECT_EQ(c.tabName, e.tab);
        EXPECT_EQ(c.caption, e.caption);
        EXPECT_EQ(c.letter, e.letter);
        EXPECT_EQ(c.printedName, e.printed);
        EXPECT_EQ(c.UserParts().size(), e.components);
        EXPECT_EQ(def.parts.size(), e.components);
        // The knobs in document order, each turning the pot of the table or none.
        ASSERT_EQ(c.knobs.size(), 3u);
        // Same order as the pots array below and as the knobs in the circuit, because one index
        // runs through all three.
        const char* names[] = {"Bass", "Mid", "Treble"};
        const char* pots[] = {e.bass, e.mid, e.treble};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.knobs[std::size_t(k)].name, names[k]);
            const std::vector<std::string>& turned = c.knobs[std::size_t(k)].pots;
            if (!pots[k]) {
                EXPECT_TRUE(turned.empty()) << names[k];
                continue;
            }
            ASSERT_EQ(turned.size(), 1u) << names[k];
            // A knob stores the pot's local name, and IdOf puts the circuit's letter in front:
            // "R3" in the Fender becomes "FR3".
            EXPECT_EQ(c.IdOf(turned[0]), pots[k]);
            EXPECT_NO_THROW(list.GetPotType(pots[k])) << pots[k];
        }
        for (const TBuiltinPart& d : def.parts) {
            EXPECT_EQ(d.id[0], c.letter) << d.id;
        }
        if (c.key == "e-series") {
            ASSERT_EQ(c.extraTexts.size(), 2u);
            EXPECT_EQ(c.extraTexts[0], "Treble");
            EXPECT_EQ(c.extraTexts[1], "Bass");
        } else {
            EXPECT_TRUE(c.extraTexts.empty());
        }
    }
    // Keys are matched with case, so the caption "Marshall" does not find the key "marshall".
    EXPECT_EQ(FindBuiltinDef("Marshall"), nullptr);
    EXPECT_EQ(FindBuiltinDef(test::OneKnobRc().key), nullptr);
}

// The component list and the library's circuits both come from the
// definitions: each component once, in both, as defined.
TEST_F(Catalogue, ComponentsBuiltAsDefined)
{
    std::map<TSymbolKind, int> kinds;
    int total = 0;
    for (const TBuiltinDef* c : BuiltinDefs()) {
        for (const TBuiltinPart& d : c->parts) {
            SCOPED_TRACE(d.id);
            ++total;
            ++kinds[d.kind];
            // Asserted before use, because a negative index must not reach Objects.
            const int index = list.IndexOf(d.id);
            ASSERT_GE(index, 0);
            const TSymbol* s = list.Objects(index);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Kind(), d.kind);
            EXPECT_EQ(s->GetValue(), d.value);
            EXPECT_EQ(s->GetValueR(), d.dcResistance);
            // The taper is asked of the list for pots only. The library part below is compared for
            // every kind.
            if (d.kind == TSymbolKind::Pot) {
                EXPECT_EQ(list.GetPotType(d.id), d.taper);
            }
            EXPECT_EQ(list.GetCaption(d.id), d.defaultCaption);

            // The result pairs the part with its circuit. Going back through IdOf must give the
            // identifier that was looked up.
            const TCircuitLibrary::TPartRef ref = Library().FindPartById(d.id);
            ASSERT_NE(ref.part, nullptr);
            EXPECT_EQ(ref.circuit->key, c->key);
            EXPECT_EQ(ref.circuit->IdOf(*ref.part), d.id);
            EXPECT_EQ(ref.part->kind, d.kind);
            EXPECT_EQ(ref.part->value, d.value);
            EXPECT_EQ(ref.part->dcResistance, d.dcResistance);
            EXPECT_EQ(ref.part->taper, d.taper);
            EXPECT_EQ(ref.part->label, d.label);
            EXPECT_FALSE(ref.part->fixed);
        }
    }
    // The five kinds below add up to the same total, 8 + 24 + 19 + 26 + 2 = 79, so a component of
    // any further kind would show.
    EXPECT_EQ(total, 79);
    EXPECT_EQ(list.Count(), 79);
    EXPECT_EQ(kinds[TSymbolKind::Generator], 8);
    EXPECT_EQ(kinds[TSymbolKind::Resistor], 24);
    EXPECT_EQ(kinds[TSymbolKind::Pot], 19);
    EXPECT_EQ(kinds[TSymbolKind::Capacitor], 26);
    EXPECT_EQ(kinds[TSymbolKind::Inductor], 2);
}

// A definition whose part does not carry its circuit's letter could not be
// written to a document and read back: it is refused.
TEST(CatalogueDefinitions, APartOutsideItsCircuitsLetterIsRefused)
{
    const TBuiltinDef& fender = *FindBuiltinDef("fender");
    // A local copy, so the shared definition stays as it is. The changed definition only views
    // this array, which therefore has to outlive it.
    TBuiltinPart parts[] = {fender.parts[0], fender.parts[1]};
    parts[1].id = "MR1";
    TBuiltinDef wrong = fender;
    wrong.parts = parts;
    // Caught by hand rather than with EXPECT_THROW, because the message must also name the
    // offending part.
    try {
        MakeBuiltinCircuit(wrong);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("MR1"), std::string::npos) << e.what();
    }
    // With the view cut to the first part the same definition is accepted, which pins the refusal
    // on the second part's identifier.
    wrong.parts = std::span(parts, 1);
    EXPECT_EQ(MakeBuiltinCircuit(wrong).parts.size(), 1u);
}

TEST_F(Catalogue, SpotValuesCaptionsAndTexts)
{
    // The info text is the bare value in base units, so 250pF reads 2.5E-10. Pots add their taper
    // code after the bar (0 linear, 1 "Log A", 2 "Log B") and inductors their resistance. The
    // bytes CE A9 in the captions are the UTF-8 ohm sign.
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
        const TCircuitPart* part = Library().FindPartById(c.id).part;
        ASSERT_NE(part, nullptr) << c.id;
        EXPECT_EQ(part->label, c.schematic) << c.id;
    }
    EXPECT_EQ(list.GetValueR("SL2"), 600);
    // A part without a series resistance reports zero.
    EXPECT_EQ(list.GetValueR("FR1"), 0);
    // Identifiers are found whatever their case.
    EXPECT_EQ(list.GetValue("fr1"), 100000);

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
    // What a component held before its own text is written back to it.
    struct FakeState {
        double value, valueR;
        std::string info;
    };
    // Both decimal separators are tried, because the text is produced and parsed under the current
    // number format. A writer and a reader that disagreed on the separator would change a value
    // such as 2.5E-10.
    for (const char sep : {'.', ','}) {
        SetNumberFormat({sep, sep == '.' ? ',' : '.'});
        for (int i = 0; i < list.Count(); ++i) {
            const std::string id = list.Names(i);
            const FakeState before{list.GetValue(id), list.GetValueR(id), list.GetInfo(id)};
            // -1 marks a component that is not a pot, and the check at the end of the loop then
            // skips it.
            const int taper = list.Objects(i)->Kind() == TSymbolKind::Pot ? list.GetPotType(id) : -1;
            list.SetInfo(id, before.info);
            // Compared without tolerance: the text must carry every digit the value needs.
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
    const TCircuitLibrary& lib = Library();
    // Captions match with case unless the second argument is true, and always as a whole, so "Big"
    // alone finds nothing.
    EXPECT_EQ(lib.IndexOfCaption("Big muff"), lib.IndexOf("big-muff"));
    EXPECT_EQ(lib.IndexOfCaption("big MUFF"), -1);
    EXPECT_EQ(lib.IndexOfCaption("big MUFF", true), lib.IndexOf("big-muff"));
    EXPECT_EQ(lib.IndexOfCaption("E series"), lib.IndexOf("e-series"));
    EXPECT_EQ(lib.IndexOfCaption("Big"), -1);
    EXPECT_EQ(lib.IndexOfCaption("", true), -1);

    const struct {
        char letter;
        const char* key;
    } letters[] = {{'M', "marshall"}, {'F', "fender"},   {'V', "vox"},    {'B', "james"}, {'E', "e-series"},
                   {'S', "bench"},    {'P', "big-muff"}, {'H', "hiwatt"}, {'J', ""},      {'?', ""}};
    for (const auto& l : letters) {
        EXPECT_EQ(lib.IndexOfLetter(l.letter), lib.IndexOf(l.key)) << l.letter;
    }

    // Lower case is accepted, but the identifier built back from the part is the upper-case one.
    const TCircuitLibrary::TPartRef hg = lib.FindPartById("hg");
    ASSERT_NE(hg.part, nullptr);
    EXPECT_EQ(hg.circuit->IdOf(*hg.part), "HG");
    // Fails on the letter, as no built-in has X. The next one has a valid letter, F, but "R" is
    // only the start of local names and not a part.
    EXPECT_EQ(lib.FindPartById("XX9").part, nullptr);
    EXPECT_EQ(lib.FindPartById("FR").part, nullptr);
}

// A row is enabled exactly when its knob turns a pot.
TEST(CatalogueLookups, ControlRows)
{
    // Agrees with the null pots in the page order table: "vox", "james" and "e-series" have no mid
    // pot, and "big-muff" has nothing else.
    const struct {
        const char* key;
        bool bass, mid, treble;
    } cases[] = {
        {"marshall", true, true, true},   {"fender", true, true, true},    {"vox", true, false, true},
        {"james", true, false, true},     {"e-series", true, false, true}, {"bench", true, true, true},
        {"big-muff", false, true, false}, {"hiwatt", true, true, true},
    };
    for (const auto& c : cases) {
        const TCircuit& circuit = Library().Get(c.key);
        // The knob itself exists in every built-in, even when it turns nothing, so the pointer is
        // used without a check and an empty pot list is what disables the row.
        auto enabled = [&](const char* knob) { return !circuit.FindKnob(knob)->pots.empty(); };
        EXPECT_EQ(enabled("Bass"), c.bass) << c.key;
        EXPECT_EQ(enabled("Mid"), c.mid) << c.key;
        EXPECT_EQ(enabled("Treble"), c.treble) << c.key;
    }
}

} // namespace
} // namespace qm
