#include <gtest/gtest.h>

#include <set>
#include <string>

#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/error.h"
#include "fixtures.h"

namespace qm {
namespace {

class CircuitLibrary : public test::CatalogueTest {};

// Documents name parts by the built-in's letter and the local name: the
// library must give exactly the identifiers the component list holds.
TEST_F(CircuitLibrary, BuiltInIdentifiersAreTheComponentList)
{
    const TCircuitLibrary lib = TCircuitLibrary::BuiltIns();
    ASSERT_EQ(lib.Count(), 8);
    std::set<std::string> ids;
    for (int i = 0; i < lib.Count(); ++i) {
        const TCircuit& c = lib.At(i);
        EXPECT_EQ(lib.IndexOf(c.key), i);
        EXPECT_EQ(lib.IndexOfCaption(c.caption), i);
        EXPECT_EQ(lib.IndexOfLetter(c.letter), i);
        for (const TCircuitPart* p : c.UserParts()) {
            const std::string id = c.IdOf(*p);
            // The insertion fails if the identifier was already seen, so two parts cannot share
            // one.
            EXPECT_TRUE(ids.insert(id).second) << id;
            ASSERT_GE(list.IndexOf(id), 0) << id;
            EXPECT_EQ(list.GetValue(id), p->value) << id;
            // Compares pointers: the lookup must lead back to this part inside the library.
            EXPECT_EQ(lib.FindPartById(id).part, p) << id;
        }
    }
    // All identifiers are distinct and found in the list, so equal counts mean that the list has
    // no component the library lacks.
    EXPECT_EQ(int(ids.size()), list.Count());
    EXPECT_EQ(lib.FindPartById("fr2").part, lib.Get("fender").FindPart("R2"));
    EXPECT_EQ(lib.FindPartById("FX9").part, nullptr);
    EXPECT_EQ(lib.IndexOfCaption("big MUFF"), -1);
    EXPECT_EQ(lib.IndexOfCaption("big MUFF", true), lib.IndexOf("big-muff"));
}

// A design read off the list splits its pots as the list does, each pot at
// the position of the knob that turns it.
TEST_F(CircuitLibrary, DesignPotsMatchTheList)
{
    // Moves the bass pot off its default of 1M, so the design shows whether it took the value from
    // the list or from the built-in circuit.
    list.SetInfo("MR3", "500000|2");
    const TCircuit& c = Library().Get("marshall");
    const TDesign d = DesignFromList(c, {{"Bass", 70}, {"Mid", 3}, {"Treble", 100}}, list);
    CheckDesign(c, d);
    EXPECT_EQ(d.Part("R3")->value, 500000);
    const struct {
        const char* pot;
        int position;
    } cases[] = {{"R3", 70}, {"R4", 3}, {"R2", 100}};
    for (const auto& k : cases) {
        const std::string id = c.IdOf(k.pot);
        const TTrackPos at{k.position, 100};
        // The design uses the local name, R3, and the list the full identifier, MR3. The parts are
        // compared exactly, so both sides must compute them alike.
        EXPECT_EQ(PotLower(c, d, k.pot), list.GetPotLower(id, at)) << id;
        EXPECT_EQ(PotUpper(c, d, k.pot), list.GetPotUpper(id, at)) << id;
    }
}

// The library takes the built-ins unchecked: they are held to the check here.
TEST(CircuitCheck, EveryBuiltInIsSelfConsistent)
{
    std::set<std::string> keys;
    for (const TCircuit& c : BuiltInCircuits()) {
        EXPECT_NO_THROW(CheckCircuit(c)) << c.key;
        EXPECT_TRUE(keys.insert(c.key).second) << c.key;
    }
    EXPECT_EQ(keys.size(), 8u);
}

TEST(CircuitCheck, RefusesWhatTheNetworkCannotTake)
{
    auto rc = [] { return test::OneKnobRc("rc"); };
    // The untouched circuit has to pass, otherwise the refusals below would not prove anything
    // about the single change made in each case.
    EXPECT_NO_THROW(CheckCircuit(rc()));
    // The first field is a fragment expected in the error message, which shows that the circuit
    // was refused for the intended reason.
    const struct {
        const char* what;
        void (*spoil)(TCircuit&);
    } cases[] = {
        {"twice", [](TCircuit& c) { c.parts.push_back(c.parts[2]); }},
        {"source", [](TCircuit& c) { c.parts.erase(c.parts.begin()); }},
        {"output",
         [](TCircuit& c) {
             // Renames the output node wherever a part touches it, so the parts stay joined to
             // each other but no node is called "out".
             for (TCircuitPart& p : c.parts)
                 for (std::string* n : {&p.a, &p.b, &p.wiper})
                     if (*n == "out")
                         n->assign(1, 'x');
         }},
        {"not one of its pots", [](TCircuit& c) { c.knobs[0].pots = {"C1"}; }},
        {"two knobs",
         [](TCircuit& c) {
             // P1 already belongs to the "Tone" knob, so this gives it a second one.
             c.knobs.push_back({"Gang", {"P1"}});
         }},
        {"not connected", [](TCircuit& c) { c.parts[1].wiper.clear(); }},
    };
    for (const auto& k : cases) {
        // Each case spoils a new circuit, so no damage carries over to the next.
        TCircuit c = rc();
        k.spoil(c);
        try {
            CheckCircuit(c);
            ADD_FAILURE() << k.what;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(k.what), std::string::npos) << e.what();
        }
    }
    TCircuitLibrary lib = TCircuitLibrary::BuiltIns();
    lib.Add(rc());
    // The built-ins take 0 to 7, so an added circuit comes after them at 8. Adding it a second
    // time under the same key is refused.
    EXPECT_EQ(lib.IndexOf("rc"), 8);
    EXPECT_THROW(lib.Add(rc()), Error);
}

// A page put back goes where it was; a renamed one keeps its place, and a
// copy taken before the rename keeps the old caption.
TEST(CircuitLibraryPages, InsertAndRenameKeepTheOrder)
{
    TCircuitLibrary lib = TCircuitLibrary::BuiltIns();
    auto rc = [](const char* key) {
        TCircuit c = test::OneKnobRc(key);
        c.caption = key;
        return c;
    };
    lib.Add(rc("a"));
    lib.Add(rc("c"));
    lib.Insert(9, rc("b"));
    EXPECT_EQ(lib.IndexOf("a"), 8);
    EXPECT_EQ(lib.IndexOf("b"), 9);
    EXPECT_EQ(lib.IndexOf("c"), 10);
    const TCircuit kept = lib.Get("b");
    lib.SetCaption("b", "Bee");
    EXPECT_EQ(lib.IndexOf("b"), 9);
    EXPECT_EQ(lib.At(9).caption, "Bee");
    EXPECT_EQ(lib.At(9).printedName, "Bee");
    EXPECT_EQ(kept.caption, "b");
    EXPECT_THROW(lib.Insert(3, rc("d")), Error);  // among the built-ins
    EXPECT_THROW(lib.Insert(12, rc("d")), Error); // past the end
    EXPECT_THROW(lib.Insert(9, rc("a")), Error);  // its key is there
    EXPECT_THROW(lib.SetCaption("marshall", "Mine"), Error);
    EXPECT_THROW(lib.SetCaption("none", "Mine"), Error);
    EXPECT_EQ(lib.Count(), 11);
}

} // namespace
} // namespace qm
