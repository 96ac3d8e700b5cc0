// The Bench tone stack: three pots, each with its own network to the output, two of them through an inductor.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"SG", K::Generator, 13000, 0, 0, "Zsrc", "13kΩ", "src", "in", "", ValueSlot("Rg")},
    {"SR1", K::Pot, 100000, 0, ptLogB, "R1 / Mid", "100kΩ", "in", "0", "W1", PotSlots("R1a", "R1b")},
    {"SR2", K::Pot, 100000, 0, ptLogB, "R2 / Bass", "100kΩ", "in", "0", "W2", PotSlots("R2a", "R2b")},
    {"SR3", K::Pot, 100000, 0, ptLogB, "R3 / Treble", "100kΩ", "in", "0", "W3", PotSlots("R3a", "R3b")},
    {"SR4", K::Resistor, 51000, 0, 0, "R4", "51kΩ", "in", "out", "", ValueSlot("R4")},
    {"SR5", K::Resistor, 5100, 0, 0, "R5", "5.1kΩ", "out", "0", "", ValueSlot("R5")},
    {"SC1", K::Capacitor, 2.2E-8, 0, 0, "C1", "22nF", "W1", "J", "", ValueSlot("C1")},
    {"SC2", K::Capacitor, 6.8E-9, 0, 0, "C2", "6.8nF", "W3", "out", "", ValueSlot("C2")},
    {"SL1", K::Inductor, 6, 600, 0, "L1", "6H", "J", "out", "", CoilSlots("L1", "RL1")},
    {"SL2", K::Inductor, 20, 600, 0, "L2", "20H", "W2", "out", "", CoilSlots("L2", "RL2")},
};

// Pots are named without the 'S' that starts the identifiers in Parts, so "R2" is SR2. The path
// behind each wiper sets its band: SL2 alone favours the lows, SC2 alone the highs, and SC1 in
// series with SL1 passes best near 1/(2π√(6 · 2.2E-8)), about 438 Hz.
constexpr TBuiltinKnob Knobs[] = {{"Bass", "R2"}, {"Mid", "R1"}, {"Treble", "R3"}};

// Places the parts by hand on a grid whose y grows downwards. Parts whose ends share a point are
// joined without a wire: SC1 ends and SL1 starts at {12.8, 8.5}, which is node J. Nothing here
// reads Parts, so a change of nodes there has to be repeated here.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    // The source sits low on the left so the pot labels fit beside the input rail.
    d.components.push_back({"SG", S::Generator, {1.5, 3.4}, {6, 3.4}, {}, {3.75, 2.8}, L::Above});
    d.sources.push_back({{1.5, 20.4}, {1.5, 23.9}});
    d.grounds.push_back({1.5, 23.9});
    // The third point is the wiper, filled in for the pots and left empty for two-ended parts.
    d.components.insert(d.components.end(),
                        {
                            {"SR4", S::Resistor, {6, 3.4}, {24, 3.4}, {}, {15, 2.8}, L::Above},
                            {"SR1", S::Pot, {6, 6}, {11.5, 6}, {8.75, 7.3}, {5.4, 6}, L::Left},
                            {"SC1", S::Capacitor, {10.3, 8.5}, {12.8, 8.5}, {}, {11.55, 9.6}, L::Below},
                            {"SL1", S::Inductor, {12.8, 8.5}, {20, 8.5}, {}, {16.25, 9.2}, L::Below},
                            {"SR2", S::Pot, {6, 12.5}, {11.5, 12.5}, {8.75, 13.8}, {5.4, 12.5}, L::Left},
                            {"SL2", S::Inductor, {11, 15}, {20, 15}, {}, {15.5, 15.7}, L::Below},
                            {"SR3", S::Pot, {6, 18.5}, {11.5, 18.5}, {8.75, 19.8}, {5.4, 18.5}, L::Left},
                            {"SC2", S::Capacitor, {12, 21}, {16, 21}, {}, {14, 21.95}, L::Below},
                            {"SR5", S::Resistor, {24, 21}, {24, 24.9}, {}, {24.8, 22.95}, L::Right},
                        });
    // The first wire links the source to SG. The verticals at x = 6 and x = 24 are the input and
    // output rails, so every pot starts on one and every wiper path ends on the other.
    d.wires = {
        {{1.5, 20.4}, {1.5, 3.4}},
        {{6, 3.4}, {6, 18.5}},
        {{24, 3.4}, {24, 21}},
        {{24, 3.4}, {26.5, 3.4}},
        {{8.75, 7.3}, {8.75, 8.5}, {10.3, 8.5}},
        {{20, 8.5}, {24, 8.5}},
        {{8.75, 13.8}, {8.75, 15}, {11, 15}},
        {{20, 15}, {24, 15}},
        {{8.75, 19.8}, {8.75, 21}, {12, 21}},
        {{16, 21}, {24, 21}},
    };
    // Dots mark points where three or more lines meet. {6, 18.5} has none because the input rail
    // simply ends there at SR3.
    d.dots = {{6, 6}, {6, 12.5}, {24, 3.4}, {24, 8.5}, {24, 15}, {24, 21}};
    // Appended, since the source's ground is already in the list and an assignment would drop it.
    d.grounds.insert(d.grounds.end(), {{11.5, 6}, {11.5, 12.5}, {11.5, 18.5}, {24, 24.9}});
    d.markers = {{{6, 3.4}, "IN", {6.4, 4.4}, L::Right}, {{26.5, 3.4}, "OUT", {26.5, 4.0}, L::Below}};
    return d;
}

} // namespace

// A constexpr object has internal linkage by default; the extern declaration in definitions.h is
// what lets other files refer to this one, so that include must stay.
constexpr TBuiltinDef BenchBuiltin{
    .key = "bench",
    .caption = "Bench",
    .tabName = "tabSBench",
    .letter = 'S',
    .printedName = "Bench",
    .parts = Parts,
    .knobs = Knobs,
    .drawing = Drawing,
    .loop = "ResponseBench",
};

} // namespace qm
