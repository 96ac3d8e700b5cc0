// The James (Baxandall) tone stack: treble and bass, no mid.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"BG", K::Generator, 38000, 0, 0, "Zsrc", "38kΩ", "src", "in", "", ValueSlot("Rg")},
    {"BR1", K::Resistor, 100000, 0, 0, "R1", "100kΩ", "in", "P", "", ValueSlot("R1")},
    {"BR2", K::Pot, 1000000, 0, ptLogB, "R2 / (Bass)", "1MΩ", "P", "Q", "V", PotSlots("R2a", "R2b")},
    {"BR3", K::Resistor, 10000, 0, 0, "R3", "10kΩ", "Q", "0", "", ValueSlot("R3")},
    {"BR4", K::Resistor, 180000, 0, 0, "R4", "180kΩ", "V", "out", "", ValueSlot("R4")},
    {"BR5", K::Resistor, 1000000, 0, 0, "R5", "1MΩ", "out", "0", "", ValueSlot("R5")},
    {"BR6", K::Pot, 470000, 0, ptLogB, "R6 / Treb", "470kΩ", "T", "U", "out", PotSlots("R6a", "R6b")},
    {"BC1", K::Capacitor, 4.7E-10, 0, 0, "C1", "470pF", "P", "V", "", ValueSlot("C1")},
    {"BC2", K::Capacitor, 4.7E-9, 0, 0, "C2", "4.7nF", "V", "Q", "", ValueSlot("C2")},
    {"BC3", K::Capacitor, 3.3E-10, 0, 0, "C3", "330pF", "in", "T", "", ValueSlot("C3")},
    {"BC4", K::Capacitor, 3.3E-9, 0, 0, "C4", "3.3nF", "U", "0", "", ValueSlot("C4")},
};

// Bass is R2 and Treble R6. The Mid entry stays in the list with a null pot, so the three knobs
// keep the same order as in the other circuits.
constexpr TBuiltinKnob Knobs[] = {{"Bass", "R2"}, {"Mid", nullptr}, {"Treble", "R6"}};

// The bass half hangs on the left and the treble half on the right of one input rail, and they
// meet at {20, 12}. At low frequencies the left side is a plain divider of BR1, BR2 and BR3:
// ignoring source and load, node V gets 1010/1110, about 0.91 of the input, with the wiper at the
// top and 10/1110, about 0.009, at the bottom, a range of some 40 dB.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "BG", 4, 6.5);
    // BC1 and BC2 each bridge one part of the bass pot. They meet at {12, 12}, level with its
    // wiper, so the straight wire from the wiper to BR4 passes through their junction. The treble
    // wiper is on the left of its pot, at {21.2, 12}, to face that same row.
    d.components.insert(d.components.end(),
                        {
                            {"BR1", S::Resistor, {9, 4}, {9, 8.5}, {}, {9.8, 6.25}, L::Right},
                            {"BR2", S::Pot, {9, 8.5}, {9, 15.5}, {10.3, 12}, {8.3, 12}, L::Left},
                            {"BC1", S::Capacitor, {12, 8.5}, {12, 12}, {}, {12.9, 9.85}, L::Right},
                            {"BC2", S::Capacitor, {12, 12}, {12, 15.5}, {}, {12.9, 14.15}, L::Right},
                            {"BR3", S::Resistor, {9, 15.5}, {9, 20}, {}, {8.3, 17.75}, L::Left},
                            {"BR4", S::Resistor, {15.5, 12}, {20, 12}, {}, {17.95, 11.4}, L::Above},
                            {"BC3", S::Capacitor, {22.5, 4}, {22.5, 8.5}, {}, {23.4, 6.25}, L::Right},
                            {"BR6", S::Pot, {22.5, 8.5}, {22.5, 15.5}, {21.2, 12}, {23.4, 12}, L::Right},
                            {"BC4", S::Capacitor, {22.5, 15.5}, {22.5, 19.5}, {}, {23.4, 17.5}, L::Right},
                            {"BR5", S::Resistor, {23.5, 21}, {23.5, 24.8}, {}, {24.3, 22.9}, L::Right},
                        });
    // The last wire carries the output from the meeting point down to a row of its own, clear of
    // the treble pot, where BR5 and the OUT marker sit.
    d.wires.insert(d.wires.end(), {
                                      {{6.5, 4}, {22.5, 4}},
                                      {{9, 8.5}, {12, 8.5}},
                                      {{10.3, 12}, {15.5, 12}},
                                      {{12, 15.5}, {9, 15.5}},
                                      {{20, 12}, {21.2, 12}},
                                      {{20, 12}, {20, 21}, {26, 21}},
                                  });
    // {22.5, 4} has no dot, as the input rail just turns down into BC3 there.
    d.dots = {{9, 4}, {9, 8.5}, {12, 12}, {9, 15.5}, {20, 12}, {23.5, 21}};
    d.grounds.insert(d.grounds.end(), {{9, 20}, {22.5, 19.5}, {23.5, 24.8}});
    d.markers = {{{6.5, 4}, "IN", {6.5, 4.6}, L::Below}, {{26, 21}, "OUT", {26, 20.4}, L::Above}};
    return d;
}

} // namespace

// The letter is 'B' because the identifiers in Parts start with it. No other definition here uses
// the same one, which matters because the library returns the first built-in circuit that answers
// to an identifier.
constexpr TBuiltinDef JamesBuiltin{
    .key = "james",
    .caption = "James",
    .tabName = "tabBaxa1",
    .letter = 'B',
    .printedName = "James",
    .parts = Parts,
    .knobs = Knobs,
    .drawing = Drawing,
    .loop = "ResponseJames",
};

} // namespace qm
