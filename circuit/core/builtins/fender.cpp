// The Fender tone stack.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"FG", K::Generator, 38000, 0, 0, "Zsrc", "38kΩ", "src", "in", "", ValueSlot("Rg")},
    {"FR1", K::Resistor, 100000, 0, 0, "R1", "100kΩ", "in", "A", "", ValueSlot("R1")},
    {"FR2", K::Pot, 250000, 0, ptLogA, "R2 (Treble)", "250kΩ", "T", "B", "out", PotSlots("R2a", "R2b")},
    {"FR3", K::Pot, 250000, 0, ptLogA, "R3 (Bass)", "250kΩ", "M", "B", "M", LowerSlot("R3")},
    {"FR4", K::Pot, 10000, 0, ptLinear, "R4 (Mid)", "10kΩ", "M", "0", "M", LowerSlot("R4")},
    {"FR5", K::Resistor, 1000000, 0, 0, "R5 (load)", "1MΩ", "out", "0", "", ValueSlot("R5")},
    {"FC1", K::Capacitor, 2.5E-10, 0, 0, "C1", "250pF", "in", "T", "", ValueSlot("C1")},
    {"FC2", K::Capacitor, 1E-7, 0, 0, "C2", "100nF", "A", "B", "", ValueSlot("C2")},
    {"FC3", K::Capacitor, 4.7E-8, 0, 0, "C3", "47nF", "A", "M", "", ValueSlot("C3")},
};

// The bass and mid pots have their wipers tied to node M in Parts, so each acts as a variable
// resistor with a single slot; only the treble pot uses both halves.
constexpr TBuiltinKnob Knobs[] = {{"Bass", "R3"}, {"Mid", "R4"}, {"Treble", "R2"}};

// The three pots stand in one column at x = 16 and share their end points: {16, 11} is node B and
// {16, 17} node M. From B to ground through the column there is at most 250000 + 10000 = 260 kΩ.
// With the mid pot at 0 Ω, M is grounded and FC3 runs from A straight to ground.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    // Row 4 and column 6.5 are the input node, where FR1, FC1 and the IN marker also start; moving
    // one means moving all.
    AddDrivingStage(d, "FG", 4, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"FR1", S::Resistor, {6.5, 4}, {6.5, 11}, {}, {5.8, 7.5}, L::Left},
                            {"FC1", S::Capacitor, {6.5, 4}, {16, 4}, {}, {11.25, 3.0}, L::Above},
                            {"FR2", S::Pot, {16, 4}, {16, 11}, {17.3, 7.5}, {15.2, 7.5}, L::Left},
                            {"FR5", S::Resistor, {22, 7.5}, {22, 12}, {}, {22.8, 9.75}, L::Right},
                            {"FC2", S::Capacitor, {6.5, 11}, {16, 11}, {}, {9.6, 12.0}, L::Below},
                            {"FR3", S::Pot, {16, 11}, {16, 17}, {17.3, 14}, {18.1, 14.4}, L::Right},
                            {"FC3", S::Capacitor, {6.5, 17}, {16, 17}, {}, {11.25, 18.0}, L::Below},
                            {"FR4", S::Pot, {16, 17}, {16, 23}, {17.3, 20}, {18.1, 20.4}, L::Right},
                        });
    // The second wire carries node A down from FR1 to FC3. The third ties the bass wiper to the
    // lower end of its pot, which is M, as Parts has it.
    d.wires.insert(d.wires.end(), {
                                      {{17.3, 7.5}, {26, 7.5}},
                                      {{6.5, 11}, {6.5, 17}},
                                      {{17.3, 14}, {17.3, 17}, {16, 17}},
                                      {{17.3, 20}, {17.3, 23}, {16, 23}},
                                  });
    // {6.5, 17} has no dot, being only the corner where the wire from A turns into FC3.
    d.dots = {{22, 7.5}, {6.5, 11}, {16, 11}, {16, 17}, {16, 23}};
    d.grounds.insert(d.grounds.end(), {{22, 12}, {16, 23}});
    d.markers = {{{6.5, 4}, "IN", {6.1, 5.35}, L::Left}, {{26, 7.5}, "OUT", {26, 6.9}, L::Above}};
    // The shift comes last so that every list above can use the same unshifted grid.
    return Shifted(d, 0, 0.8); // centred on the page
}

} // namespace

constexpr TBuiltinDef FenderBuiltin{
    .key = "fender",
    .caption = "Fender",
    .tabName = "tabFender",
    .letter = 'F',
    .printedName = "Fender",
    .parts = Parts,
    .knobs = Knobs,
    .drawing = Drawing,
    .loop = "ResponseFender",
};

} // namespace qm
