// The Vox tone stack: treble and bass, no mid.

#include "circuit/core/builtins/definitions.h"

namespace qm {

namespace {

using K = TSymbolKind;
using S = TSchSymbol;
using L = TLabelSide;

// Identifier, kind, value, DC resistance, taper, schematic text, default
// caption, nodes a, b and wiper, and the loop routine's slots.
constexpr TBuiltinPart Parts[] = {
    {"VG", K::Generator, 717, 0, 0, "Zsrc", "717Ω", "src", "in", "", ValueSlot("Rg")},
    {"VR1", K::Resistor, 100000, 0, 0, "R1", "100kΩ", "in", "A", "", ValueSlot("R1")},
    {"VR2", K::Resistor, 10000, 0, 0, "R2", "10kΩ", "D", "0", "", ValueSlot("R2")},
    {"VR3", K::Pot, 1000000, 0, ptLogA, "R3 (Treble)", "1MΩ", "T", "B", "out", PotSlots("R3a", "R3b")},
    {"VR4", K::Pot, 1000000, 0, ptLogA, "R4 / (Bass)", "1MΩ", "0", "B", "X", PotSlots("R4b", "R4a")},
    {"VR5", K::Resistor, 600000, 0, 0, "R5", "600kΩ", "out", "0", "", ValueSlot("R5")},
    {"VC1", K::Capacitor, 2.2E-8, 0, 0, "C1", "22nF", "A", "D", "", ValueSlot("C1")},
    {"VC2", K::Capacitor, 2.2E-8, 0, 0, "C2", "22nF", "A", "B", "", ValueSlot("C2")},
    {"VC3", K::Capacitor, 4.7E-11, 0, 0, "C3", "47pF", "in", "T", "", ValueSlot("C3")},
};

// D and X stay two separate nodes because of this entry. It has no identifier, caption or slot,
// and the drawing shows it only as the plain wire from {14.7, 15} to {6.5, 15}.
constexpr TBuiltinFixed Fixed[] = {
    // The wire from the bass wiper to the C1/R2 junction, as the loop routine has it.
    {"Link", 0.001, "D", "X"},
};

// The numbers differ from the Marshall and Fender stacks: here R4 is the bass pot and R3 the
// treble pot.
constexpr TBuiltinKnob Knobs[] = {{"Bass", "R4"}, {"Mid", nullptr}, {"Treble", "R3"}};

// Node A feeds VC2 to the right and VC1 downwards. The bass wiper reaches the junction of VC1 and
// VR2, so with the wiper at the top of its pot the two 22 nF capacitors are in effect parallel, 44
// nF from A to B. At the bottom that junction is grounded and VR2 is bypassed.
TSchematicDef Drawing()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "VG", 4, 6.5);
    // VR4 is drawn from B down to its grounded end, while Parts names the grounded end first; the
    // points follow the page, not the node order.
    d.components.insert(d.components.end(),
                        {
                            {"VR1", S::Resistor, {6.5, 4}, {6.5, 11}, {}, {5.8, 7.5}, L::Left},
                            {"VC3", S::Capacitor, {6.5, 4}, {16, 4}, {}, {11.25, 3.0}, L::Above},
                            {"VR3", S::Pot, {16, 4}, {16, 11}, {17.3, 7.5}, {15.2, 7.5}, L::Left},
                            {"VR5", S::Resistor, {22, 7.5}, {22, 11.5}, {}, {22.8, 9.5}, L::Right},
                            {"VC2", S::Capacitor, {6.5, 11}, {16, 11}, {}, {11.25, 12.0}, L::Below},
                            {"VC1", S::Capacitor, {6.5, 11}, {6.5, 15}, {}, {5.6, 13}, L::Left},
                            {"VR2", S::Resistor, {6.5, 15}, {6.5, 20.5}, {}, {5.8, 17.75}, L::Left},
                            {"VR4", S::Pot, {16, 11}, {16, 19}, {14.7, 15}, {17.0, 15}, L::Right},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{17.3, 7.5}, {26, 7.5}},
                                      {{14.7, 15}, {6.5, 15}},
                                  });
    // {6.5, 15} is the junction of VC1, VR2 and the bass wiper's wire.
    d.dots = {{22, 7.5}, {6.5, 11}, {16, 11}, {6.5, 15}};
    d.grounds.insert(d.grounds.end(), {{22, 11.5}, {6.5, 20.5}, {16, 19}});
    d.markers = {{{6.5, 4}, "IN", {6.1, 5.35}, L::Left}, {{26, 7.5}, "OUT", {26, 6.9}, L::Above}};
    // The lowest point is y = 20.5, against 23 in the Marshall drawing, hence the larger shift. A
    // change in the drawing's height calls for a new value.
    return Shifted(d, 0, 2.2); // centred on the page
}

} // namespace

constexpr TBuiltinDef VoxBuiltin{
    .key = "vox",
    .caption = "Vox",
    .tabName = "tabVox",
    .letter = 'V',
    .printedName = "Vox",
    .parts = Parts,
    .fixed = Fixed,
    .knobs = Knobs,
    .drawing = Drawing,
    .loop = "ResponseVox",
};

} // namespace qm
