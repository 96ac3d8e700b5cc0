// The Hiwatt tone stack.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"HG", K::Generator, 48400, 0, 0, "ZSrc", "48.4kΩ", "src", "in", "", ValueSlot("Rg")},
    {"HR1", K::Resistor, 100000, 0, 0, "R1", "100kΩ", "in", "U", "", ValueSlot("R1")},
    {"HR2", K::Resistor, 220000, 0, 0, "R2", "220kΩ", "Q", "S", "", ValueSlot("R2")},
    {"HR3", K::Pot, 220000, 0, ptLinear, "Trb R3", "220kΩ", "T", "S", "W", PotSlots("R3a", "R3b")},
    {"HR4", K::Resistor, 22000, 0, 0, "R4", "22kΩ", "W", "out", "", ValueSlot("R4")},
    {"HR5", K::Resistor, 22000, 0, 0, "R5", "22kΩ", "S", "K", "", ValueSlot("R5")},
    {"HR6", K::Pot, 100000, 0, ptLinear, "R6 Mid", "100kΩ", "K", "Z", "K", LowerSlot("R6")},
    {"HR7", K::Pot, 470000, 0, ptLogB, "Bass R7", "470kΩ", "Z", "0", "Z", LowerSlot("R7")},
    {"HR8", K::Resistor, 220000, 0, 0, "R8", "220kΩ", "out", "0", "", ValueSlot("R8")},
    {"HC1", K::Capacitor, 1E-9, 0, 0, "C1", "1nF", "in", "Q", "", ValueSlot("C1")},
    {"HC2", K::Capacitor, 2.2E-10, 0, 0, "C2", "220pF", "Q", "T", "", ValueSlot("C2")},
    {"HC3", K::Capacitor, 4.7E-8, 0, 0, "C3", "47nF", "U", "0", "", ValueSlot("C3")},
    {"HC4", K::Capacitor, 4.7E-8, 0, 0, "C4", "47nF", "U", "Z", "", ValueSlot("C4")},
    {"HC5", K::Capacitor, 1E-9, 0, 0, "C5", "1nF", "K", "Z", "", ValueSlot("C5")},
};

// Bass and Mid turn variable resistors, HR7 and HR6, each with one slot. Treble turns HR3 as a
// full divider between T and S, so it alone has two.
constexpr TBuiltinKnob Knobs[] = {{"Bass", "R7"}, {"Mid", "R6"}, {"Treble", "R3"}};

// Two paths leave the input. HC1 feeds the treble network at the top, while HR1 with HC3 forms a
// low-pass, near 1/(2π · 100000 · 4.7E-8) or 34 Hz when unloaded, whose output HC4 couples to node
// Z. The column at x = 16 joins them: HR3, HR5, HR6 and HR7 run from T down to ground through S, K
// and Z.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    // The input column is 6 here, not the 6.5 of the other drawings that use this call, and HC1,
    // HR1 and the IN marker follow it.
    AddDrivingStage(d, "HG", 4, 6);
    // HC5 stands at x = 13.5 beside HR6 because the two are in parallel between K and Z. With the
    // pot at its full 100 kΩ, the capacitor takes over above about 1/(2π · 100000 · 1E-9), or 1.6
    // kHz.
    d.components.insert(d.components.end(),
                        {
                            {"HC1", S::Capacitor, {6, 4}, {10.5, 4}, {}, {8.25, 3.0}, L::Above},
                            {"HC2", S::Capacitor, {10.5, 4}, {16, 4}, {}, {13.25, 3.0}, L::Above},
                            {"HR2", S::Resistor, {10.5, 4}, {10.5, 10.5}, {}, {9.7, 7.25}, L::Left},
                            {"HR3", S::Pot, {16, 4}, {16, 10.5}, {17.3, 7.25}, {15.2, 7.25}, L::Left},
                            {"HR4", S::Resistor, {17.3, 7.25}, {23, 7.25}, {}, {20.15, 6.6}, L::Above},
                            {"HR8", S::Resistor, {23, 7.25}, {23, 12.5}, {}, {23.8, 9.9}, L::Right},
                            {"HR5", S::Resistor, {16, 10.5}, {16, 14.5}, {}, {16.8, 12.5}, L::Right},
                            {"HR6", S::Pot, {16, 14.5}, {16, 19}, {17.3, 16.75}, {18.0, 16.75}, L::Right},
                            {"HC5", S::Capacitor, {13.5, 14.5}, {13.5, 19}, {}, {12.45, 16.75}, L::Left},
                            {"HR7", S::Pot, {16, 19}, {16, 24}, {17.3, 21.5}, {18.0, 21.5}, L::Right},
                            {"HR1", S::Resistor, {6, 4}, {6, 19}, {}, {5.3, 11.5}, L::Left},
                            {"HC3", S::Capacitor, {6, 19}, {6, 23.5}, {}, {4.9, 21.25}, L::Left},
                            {"HC4", S::Capacitor, {6, 19}, {13.5, 19}, {}, {9.75, 19.9}, L::Below},
                        });
    // The wires at y = 14.5 and y = 19 close that parallel pair, and the one at y = 10.5 brings
    // HR2 to node S.
    d.wires.insert(d.wires.end(), {
                                      {{10.5, 10.5}, {16, 10.5}},
                                      {{23, 7.25}, {26.5, 7.25}},
                                      {{16, 14.5}, {13.5, 14.5}},
                                      {{13.5, 19}, {16, 19}},
                                      {{17.3, 16.75}, {17.3, 19}, {16, 19}},
                                      {{17.3, 21.5}, {17.3, 24}, {16, 24}},
                                  });
    // {10.5, 10.5} and {13.5, 14.5} have no dots, since a wire only turns into a part there.
    d.dots = {{10.5, 4}, {16, 10.5}, {23, 7.25}, {16, 14.5}, {16, 19}, {13.5, 19}, {6, 19}, {16, 24}};
    d.grounds.insert(d.grounds.end(), {{23, 12.5}, {16, 24}, {6, 23.5}});
    d.markers = {{{6, 4}, "IN", {5.6, 5.3}, L::Left}, {{26.5, 7.25}, "OUT", {26.5, 6.6}, L::Above}};
    // Returned without a shift, so the coordinates above are the final ones.
    return d;
}

} // namespace

// The letter has to stay 'H' as long as the identifiers in Parts begin with it:
// TCircuit::FindPartById strips that letter before it looks for the name.
constexpr TBuiltinDef HiwattBuiltin{
    .key = "hiwatt",
    .caption = "Hiwatt",
    .tabName = "tabHiwatt",
    .letter = 'H',
    .printedName = "Hiwatt",
    .parts = Parts,
    .knobs = Knobs,
    .drawing = Drawing,
    .loop = "ResponseHiwatt",
};

} // namespace qm
