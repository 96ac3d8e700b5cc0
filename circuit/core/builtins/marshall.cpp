// The Marshall tone stack.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"MG", K::Generator, 1300, 0, 0, "Zsrc", "1.3kΩ", "src", "in", "", ValueSlot("Rg")},
    {"MR1", K::Resistor, 33000, 0, 0, "R1", "33kΩ", "in", "A", "", ValueSlot("R1")},
    {"MR2", K::Pot, 220000, 0, ptLinear, "R2 (Treble)", "220kΩ", "T", "B", "out", PotSlots("R2a", "R2b")},
    {"MR3", K::Pot, 1000000, 0, ptLogB, "R3 (Bass)", "1MΩ", "M", "B", "M", LowerSlot("R3")},
    {"MR4", K::Pot, 25000, 0, ptLinear, "R4 (Mid)", "25kΩ", "M", "0", "X", PotSlots("R4a", "R4b")},
    {"MR5", K::Resistor, 517000, 0, 0, "R5", "517kΩ", "out", "0", "", ValueSlot("R5")},
    {"MC1", K::Capacitor, 4.7E-10, 0, 0, "C1", "470pF", "in", "T", "", ValueSlot("C1")},
    {"MC2", K::Capacitor, 2.2E-8, 0, 0, "C2", "22nF", "A", "B", "", ValueSlot("C2")},
    {"MC3", K::Capacitor, 2.2E-8, 0, 0, "C3", "22nF", "A", "X", "", ValueSlot("C3")},
};

// R3 is a variable resistor with its wiper tied to M. R4 is a full divider here: its wiper is a
// node of its own, X, so it fills two slots.
constexpr TBuiltinKnob Knobs[] = {{"Bass", "R3"}, {"Mid", "R4"}, {"Treble", "R2"}};

// The pots form a column at x = 16, joined at B, {16, 11}, and M, {16, 17}. MC3 goes to the mid
// wiper, not to M. With that wiper at the top, X and M coincide; at the bottom MC3 is grounded,
// yet the whole 25 kΩ still lies between M and ground, so B keeps up to 1.025 MΩ to ground.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "MG", 4, 6.5);
    // The mid wiper is at x = 14.7, on the left, to meet MC3 end to end; the other two face right.
    // MR3 is drawn from B down to M, the reverse of its node order in Parts.
    d.components.insert(d.components.end(),
                        {
                            {"MR1", S::Resistor, {6.5, 4}, {6.5, 11}, {}, {5.8, 7.5}, L::Left},
                            {"MC1", S::Capacitor, {6.5, 4}, {16, 4}, {}, {11.25, 3.0}, L::Above},
                            {"MR2", S::Pot, {16, 4}, {16, 11}, {17.3, 7.5}, {15.2, 7.5}, L::Left},
                            {"MR5", S::Resistor, {22, 7.5}, {22, 12}, {}, {22.8, 9.75}, L::Right},
                            {"MC2", S::Capacitor, {6.5, 11}, {16, 11}, {}, {9.6, 12.0}, L::Below},
                            {"MR3", S::Pot, {16, 11}, {16, 17}, {17.3, 14}, {18.1, 14.4}, L::Right},
                            {"MR4", S::Pot, {16, 17}, {16, 23}, {14.7, 20}, {17.0, 20}, L::Right},
                            {"MC3", S::Capacitor, {6.5, 20}, {14.7, 20}, {}, {10.6, 19.0}, L::Above},
                        });
    // The wire at x = 6.5 extends node A down to row 20 for MC3, and the last one ties the bass
    // wiper to M.
    d.wires.insert(d.wires.end(), {
                                      {{17.3, 7.5}, {26, 7.5}},
                                      {{6.5, 11}, {6.5, 20}},
                                      {{17.3, 14}, {17.3, 17}, {16, 17}},
                                  });
    // {16, 23} needs no dot, because only the pot's end and the ground meet there.
    d.dots = {{22, 7.5}, {6.5, 11}, {16, 11}, {16, 17}};
    d.grounds.insert(d.grounds.end(), {{22, 12}, {16, 23}});
    d.markers = {{{6.5, 4}, "IN", {6.1, 5.35}, L::Left}, {{26, 7.5}, "OUT", {26, 6.9}, L::Above}};
    return Shifted(d, 0, 0.8); // centred on the page
}

} // namespace

// Drawing is stored without being called, so the drawing is built only when someone asks for it.
constexpr TBuiltinDef MarshallBuiltin{
    .key = "marshall",
    .caption = "Marshall",
    .tabName = "tabMarshall",
    .letter = 'M',
    .printedName = "Marshall",
    .parts = Parts,
    .knobs = Knobs,
    .drawing = Drawing,
    .loop = "ResponseMarshall",
};

} // namespace qm
