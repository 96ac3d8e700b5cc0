// The E series tone stack: treble and bass, no mid.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"EG", K::Generator, 1300, 0, 0, "Zsrc", "1.3kΩ", "src", "in", "", ValueSlot("Rg")},
    {"ER1", K::Pot, 1000000, 0, ptLogA, "R1", "1MΩ", "A", "B", "out", PotSlots("R1a", "R1b")},
    {"ER2", K::Resistor, 220000, 0, 0, "R2", "220kΩ", "N", "0", "", ValueSlot("R2")},
    {"ER3", K::Resistor, 100000, 0, 0, "R3", "100kΩ", "N", "K", "", ValueSlot("R3")},
    {"ER4", K::Pot, 1000000, 0, ptLogA, "R4", "1MΩ", "U", "0", "K", PotSlots("R4b", "R4a")},
    {"ER5", K::Resistor, 220000, 0, 0, "R5", "220kΩ", "K", "out", "", ValueSlot("R5")},
    {"EC1", K::Capacitor, 1E-8, 0, 0, "C1", "10nF", "B", "0", "", ValueSlot("C1")},
    {"EC2", K::Capacitor, 2.5E-10, 0, 0, "C2", "250pF", "in", "A", "", ValueSlot("C2")},
    {"EC3", K::Capacitor, 1E-7, 0, 0, "C3", "100nF", "in", "N", "", ValueSlot("C3")},
    {"EC4", K::Capacitor, 5E-9, 0, 0, "C4", "5nF", "U", "0", "", ValueSlot("C4")},
};

// "R4" and "R1" are ER4 and ER1 without their letter. The null pot leaves the Mid knob in its
// usual second place with nothing to turn.
constexpr TBuiltinKnob Knobs[] = {{"Bass", "R4"}, {"Mid", nullptr}, {"Treble", "R1"}};

// Beside R1 and R4, the pots the Treble and Bass knobs turn.
constexpr const char* Texts[] = {"Treble", "Bass"};

// Both signal paths start with a capacitor, EC2 towards the treble pot and EC3 towards the bass
// side, so no direct current gets from the input to the output. The paths meet again at {19.5,
// 16.5}, the output node, where ER5 joins the wire to the wiper of ER1.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "EG", 4, 6.5);
    // Points run left to right or top to bottom, not in the node order of Parts: ER4 starts at its
    // grounded end {10, 19}, though Parts names U first. Its wiper at {13, 16.5} touches ER3 and
    // ER5 directly, which makes node K without a wire.
    d.components.insert(d.components.end(),
                        {
                            {"EC2", S::Capacitor, {22, 4}, {22, 8}, {}, {22.9, 6}, L::Right},
                            {"ER1", S::Pot, {22, 8}, {22, 15.5}, {20.7, 11.75}, {22.9, 11.2}, L::Right},
                            {"EC1", S::Capacitor, {22, 15.5}, {22, 19.5}, {}, {22.9, 17.5}, L::Right},
                            {"EC3", S::Capacitor, {13, 4}, {13, 9.5}, {}, {13.9, 6.75}, L::Right},
                            {"ER2", S::Resistor, {9.5, 9.5}, {9.5, 14}, {}, {8.7, 11.75}, L::Left},
                            {"ER3", S::Resistor, {13, 9.5}, {13, 16.5}, {}, {13.9, 11.7}, L::Right},
                            {"ER4", S::Pot, {10, 19}, {16, 19}, {13, 16.5}, {13, 20}, L::Below},
                            {"EC4", S::Capacitor, {16, 19}, {16, 22.5}, {}, {16.9, 20.75}, L::Right},
                            {"ER5", S::Resistor, {13, 16.5}, {19.5, 16.5}, {}, {16.25, 15.8}, L::Above},
                        });
    // The last two wires both start at the output node: one climbs to the wiper of ER1, the other
    // goes down and right to the OUT marker.
    d.wires.insert(d.wires.end(), {
                                      {{6.5, 4}, {22, 4}},
                                      {{13, 9.5}, {9.5, 9.5}},
                                      {{19.5, 16.5}, {19.5, 11.75}, {20.7, 11.75}},
                                      {{19.5, 16.5}, {19.5, 21.5}, {26, 21.5}},
                                  });
    // {16, 19} gets no dot because only two parts, ER4 and EC4, meet there.
    d.dots = {{13, 4}, {13, 9.5}, {13, 16.5}, {19.5, 16.5}};
    d.grounds.insert(d.grounds.end(), {{22, 19.5}, {9.5, 14}, {10, 19}, {16, 22.5}});
    d.markers = {{{6.5, 4}, "IN", {6.5, 4.6}, L::Below}, {{26, 21.5}, "OUT", {26, 20.9}, L::Above}};
    // The captions are taken from Texts by index, so reordering that array would put "Bass" beside
    // the treble pot. The definition below hands out the same array, which keeps the two in step.
    d.texts = {{Texts[0], {22.9, 13.4}, L::Right}, {Texts[1], {13, 22.75}, L::Below}};
    return Shifted(d, 0, 0.6); // centred on the page
}

} // namespace

constexpr TBuiltinDef ESeriesBuiltin{
    .key = "e-series",
    .caption = "E series",
    .tabName = "tabEseries",
    .letter = 'E',
    .printedName = "E series",
    .parts = Parts,
    .knobs = Knobs,
    .extraTexts = Texts,
    .drawing = Drawing,
    .loop = "ResponseESeries",
};

} // namespace qm
