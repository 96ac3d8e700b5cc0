#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "circuit/core/circuit.h"
#include "circuit/core/builtins.h"
#include "model/core/error.h"

using namespace qm;

TEST(NetlistTest, EveryCircuitHoldsItsCatalogueOnceAroundTheCommonNodes)
{
    for (const TBuiltinDef* def : BuiltinDefs()) {
        const TCircuit& circuit = Library().Get(def->key);
        SCOPED_TRACE(def->caption);
        EXPECT_EQ(circuit.caption, def->caption);

        std::map<std::string, int> seen;
        std::set<std::string> nodes;
        int generators = 0;
        for (const TCircuitPart& p : circuit.parts) {
            const std::string id = circuit.IdOf(p);
            ++seen[id];
            ASSERT_TRUE(!p.a.empty() && !p.b.empty()) << id;
            nodes.insert(p.a);
            nodes.insert(p.b);
            const TBuiltinPart* component = nullptr;
            for (const TBuiltinPart& d : def->parts)
                if (d.id == id)
                    component = &d;
            if (p.fixed) {
                // Parts of the network's own are no catalogue component.
                EXPECT_EQ(component, nullptr) << id;
                EXPECT_EQ(p.kind, TSymbolKind::Resistor) << id;
                continue;
            }
            ASSERT_NE(component, nullptr) << id;
            EXPECT_EQ(p.kind, component->kind) << id;
            EXPECT_EQ(p.kind == TSymbolKind::Pot, !p.wiper.empty()) << id;
            if (!p.wiper.empty()) {
                nodes.insert(p.wiper);
                EXPECT_NE(circuit.KnobOfPot(p.name), nullptr) << id;
                // A pot used as a variable resistor ties its wiper to the end it reaches at 10.
                EXPECT_NE(p.wiper, p.b) << id;
            } else {
                EXPECT_NE(p.a, p.b) << id;
            }
            if (p.kind == TSymbolKind::Generator) {
                ++generators;
                EXPECT_EQ(p.a, NodeSource);
                EXPECT_EQ(p.b, NodeIn);
            }
        }
        EXPECT_EQ(generators, 1);
        for (const TBuiltinPart& c : def->parts)
            EXPECT_EQ(seen[c.id], 1) << c.id;
        for (const auto& [id, count] : seen)
            EXPECT_EQ(count, 1) << id;
        for (const char* n : {NodeGround, NodeSource, NodeIn, NodeOut})
            EXPECT_TRUE(nodes.count(n)) << n;
    }
    // The Vox stack's wire from the bass wiper is the routine's 0.001 ohm link.
    int links = 0;
    for (const TCircuitPart& p : Library().Get("vox").parts)
        if (p.fixed) {
            ++links;
            EXPECT_DOUBLE_EQ(p.value, 0.001);
        }
    EXPECT_EQ(links, 1);
    // Knobs as the catalogue assigns them; no knob moves a fixed part.
    auto knobOf = [](const char* key, const char* pot) {
        const TKnob* k = Library().Get(key).KnobOfPot(pot);
        return k ? k->name : std::string("none");
    };
    EXPECT_EQ(knobOf("bench", "R1"), "Mid");
    EXPECT_EQ(knobOf("bench", "r2"), "Bass");
    EXPECT_EQ(knobOf("hiwatt", "R3"), "Treble");
    EXPECT_EQ(knobOf("bench", "R4"), "none");
    EXPECT_EQ(knobOf("vox", "Link"), "none");
    EXPECT_THROW(Library().At(-1), Error);
    EXPECT_THROW(Library().At(Library().Count()), Error);
}
