#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "calc/netlist.h"
#include "model/core/catalogue.h"
#include "model/core/error.h"

using namespace qm;

TEST(NetlistTest, EveryCircuitHoldsItsCatalogueOnceAroundTheCommonNodes)
{
    for (int page = 0; page < CircuitCount; ++page) {
        const TCircuitDef& circuit = Circuit(page);
        const TNetlist& net = NetlistOf(page);
        SCOPED_TRACE(circuit.caption);
        EXPECT_EQ(net.circuit, page);

        std::map<std::string, int> seen;
        std::set<std::string> nodes;
        int generators = 0;
        for (const TNetPart& p : net.parts) {
            ++seen[p.id];
            ASSERT_TRUE(p.a && p.b) << p.id;
            nodes.insert(p.a);
            nodes.insert(p.b);
            const TComponentDef* def = FindComponentDef(p.id);
            if (p.fixedValue > 0) {
                // Parts of the network's own are no catalogue component.
                EXPECT_EQ(def, nullptr) << p.id;
                EXPECT_EQ(p.kind, TSymbolKind::Resistor) << p.id;
                continue;
            }
            ASSERT_NE(def, nullptr) << p.id;
            EXPECT_EQ(p.kind, def->kind) << p.id;
            EXPECT_EQ(p.kind == TSymbolKind::Pot, p.wiper != nullptr) << p.id;
            if (p.wiper) {
                nodes.insert(p.wiper);
                EXPECT_NO_THROW(ControlOfPot(page, p.id)) << p.id;
                // A pot used as a variable resistor ties its wiper to the end it reaches at 10.
                EXPECT_NE(std::string(p.wiper), p.b) << p.id;
            } else {
                EXPECT_NE(std::string(p.a), p.b) << p.id;
            }
            if (p.kind == TSymbolKind::Generator) {
                ++generators;
                EXPECT_STREQ(p.a, NodeSource);
                EXPECT_STREQ(p.b, NodeIn);
            }
        }
        EXPECT_EQ(generators, 1);
        for (const TComponentDef& c : circuit.components)
            EXPECT_EQ(seen[c.id], 1) << c.id;
        for (const auto& [id, count] : seen)
            EXPECT_EQ(count, 1) << id;
        for (const char* n : {NodeGround, NodeSource, NodeIn, NodeOut})
            EXPECT_TRUE(nodes.count(n)) << n;
    }
    // The Vox stack's wire from the bass wiper is the routine's 0.001 ohm link.
    int links = 0;
    for (const TNetPart& p : NetlistOf(ciVox).parts)
        if (p.fixedValue > 0) {
            ++links;
            EXPECT_DOUBLE_EQ(p.fixedValue, 0.001);
        }
    EXPECT_EQ(links, 1);
    // Controls as the catalogue assigns them; no control moves a fixed part.
    EXPECT_EQ(ControlOfPot(ciBench, "SR1"), TControl::Mid);
    EXPECT_EQ(ControlOfPot(ciBench, "sr2"), TControl::Bass);
    EXPECT_EQ(ControlOfPot(ciHiwatt, "HR3"), TControl::Treble);
    EXPECT_STREQ(ControlName(TControl::Treble), "treble");
    EXPECT_THROW(ControlOfPot(ciBench, "SR4"), Error);
    EXPECT_THROW(ControlOfPot(ciFender, "SR1"), Error);
    EXPECT_THROW(NetlistOf(-1), Error);
    EXPECT_THROW(NetlistOf(CircuitCount), Error);
}
