// The Big Muff tone control: one pot, on the Mid row.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"PG", K::Generator, 1000, 0, 0, "Zsrc", "1kΩ", "src", "in", "", ValueSlot("Rg")},
    {"PR1", K::Resistor, 39000, 0, 0, "R1", "39kΩ", "in", "X", "", ValueSlot("R1")},
    {"PR2", K::Resistor, 22000, 0, 0, "R2", "22kΩ", "Y", "0", "", ValueSlot("R2")},
    {"PR3", K::Pot, 100000, 0, ptLinear, "R3 / Mid (tone)", "100kΩ", "Y", "X", "out", PotSlots("R3b", "R3a")},
    {"PR4", K::Resistor, 1000000, 0, 0, "R4", "1MΩ", "out", "0", "", ValueSlot("R4")},
    {"PC1", K::Capacitor, 4E-9, 0, 0, "C1", "4nF", "in", "Y", "", ValueSlot("C1")},
    {"PC2", K::Capacitor, 1E-8, 0, 0, "C2", "10nF", "X", "0", "", ValueSlot("C2")},
};

// A null pot keeps the knob's place in the Bass, Mid, Treble order while giving it nothing to
// turn.
constexpr TBuiltinKnob Knobs[] = {{"Bass", nullptr}, {"Mid", "R3"}, {"Treble", nullptr}};

// Draws two filters one above the other, with the pot blending them. Taken alone, PC1 into PR2 is
// a high-pass at 1/(2π · 22000 · 4E-9), about 1.8 kHz, and PR1 into PC2 a low-pass at about 408
// Hz; the gap between them makes the mid dip.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    // The two numbers are the row and the column of the input node, the same point as the IN
    // marker at {6.5, 11}, so the two have to move together.
    AddDrivingStage(d, "PG", 11, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"PC1", S::Capacitor, {6.5, 6}, {14, 6}, {}, {10.25, 5.0}, L::Above},
                            {"PR2", S::Resistor, {14, 6}, {14, 10.5}, {}, {14.8, 8.25}, L::Right},
                            {"PR1", S::Resistor, {6.5, 16}, {14, 16}, {}, {10.25, 16.6}, L::Below},
                            {"PC2", S::Capacitor, {14, 16}, {14, 20.5}, {}, {15.1, 18.25}, L::Right},
                            {"PR3", S::Pot, {19, 6}, {19, 16}, {20.3, 11}, {18.3, 13.4}, L::Left},
                            {"PR4", S::Resistor, {24, 11}, {24, 16.5}, {}, {24.8, 13.75}, L::Right},
                        });
    // Inserted, not assigned, so that whatever the driving stage has put in the list stays. The
    // first wire feeds both filters from the input, which sits halfway down it.
    d.wires.insert(d.wires.end(), {
                                      {{6.5, 6}, {6.5, 16}},
                                      {{14, 6}, {19, 6}},
                                      {{14, 16}, {19, 16}},
                                      {{20.3, 11}, {26.5, 11}},
                                  });
    d.dots = {{14, 6}, {14, 16}, {24, 11}};
    d.grounds.insert(d.grounds.end(), {{14, 10.5}, {14, 20.5}, {24, 16.5}});
    d.markers = {{{6.5, 11}, "IN", {7.0, 11}, L::Right}, {{26.5, 11}, "OUT", {26.5, 10.4}, L::Above}};
    // Anything new has to go into d before this line, in unshifted coordinates.
    return Shifted(d, 0, 2); // centred on the page
}

} // namespace

// The letter is 'P' to agree with the identifiers in Parts; James has 'B' and Marshall 'M'.
constexpr TBuiltinDef BigMuffBuiltin{
    .key = "big-muff",
    .caption = "Big muff",
    .tabName = "tabMuff",
    .letter = 'P',
    .printedName = "Big Muff",
    .parts = Parts,
    .knobs = Knobs,
    .drawing = Drawing,
    .loop = "ResponseBigMuff",
};

} // namespace qm
