#pragma once

// The eight built-in circuits, each defined once, in a file of its own under
// builtins/. Everything else the program knows of a built-in is made from
// that definition: its TCircuit in the library, its components in the
// component list, its schematic page and the fill of its loop routine.

#include <cstdint>
#include <span>
#include <string_view>

#include "circuit/core/circuit.h"
#include "circuit/core/drawing.h"
#include "model/core/symbol.h"

namespace qm {

// The parameters of the loop routine a part fills, by their names in the
// routine's block ("R2a"); nullptr where it fills none. A pot's upper part is
// R*(1-t)+1, its lower part R*t+1.
struct TLoopSlots {
    const char* value = nullptr;
    const char* upper = nullptr;
    const char* lower = nullptr;
    const char* dcResistance = nullptr;
};
// The part's value in one slot.
constexpr TLoopSlots ValueSlot(const char* value)
{
    return {value, nullptr, nullptr, nullptr};
}
// A pot's two parts, the upper one first.
constexpr TLoopSlots PotSlots(const char* upper, const char* lower)
{
    return {nullptr, upper, lower, nullptr};
}
// A pot used as a variable resistor: its lower part only.
constexpr TLoopSlots LowerSlot(const char* lower)
{
    return {nullptr, nullptr, lower, nullptr};
}
// An inductor's inductance and its DC resistance.
constexpr TLoopSlots CoilSlots(const char* value, const char* dcResistance)
{
    return {value, nullptr, nullptr, dcResistance};
}

// One component of a built-in.
struct TBuiltinPart {
    const char* id; // document identifier: the circuit's letter and the local name, "FR2"
    TSymbolKind kind;
    double value;               // ohm, farad, henry
    double dcResistance;        // inductors only, else 0
    std::uint8_t taper;         // pots only, else 0
    const char* label;          // the schematic's text, "R2 (Treble)"
    const char* defaultCaption; // what the component list shows for the default, "250kΩ"
    const char* a;              // the nodes it connects, as TCircuitPart has them
    const char* b;
    const char* wiper; // pots only, else ""
    TLoopSlots loop;
};

// A resistor the network needs that the user does not edit: no component, no document line.
struct TBuiltinFixed {
    const char* name;
    double ohms;
    const char* a;
    const char* b;
};

// A knob and the pot it turns, by local name; nullptr for a row shown greyed.
struct TBuiltinKnob {
    const char* name;
    const char* pot;
};

struct TBuiltinDef {
    const char* key;         // "big-muff"
    const char* caption;     // tab caption and document Tab value, "Big muff"
    const char* tabName;     // object name of its page, "tabMuff"
    char letter;             // document letter, 'P'
    const char* printedName; // the printed page's title, "Big Muff"
    std::span<const TBuiltinPart> parts;
    std::span<const TBuiltinFixed> fixed{};
    std::span<const TBuiltinKnob> knobs;       // in the order a document's Pos1, Pos2, Pos3 hold them
    std::span<const char* const> extraTexts{}; // fixed texts beside the schematic ("Treble", "Bass")
    TSchematicDef (*drawing)();
    const char* loop; // the name the calculation knows its loop routine by; nullptr for none
};

// The built-ins in page order.
std::span<const TBuiltinDef* const> BuiltinDefs();
// A built-in by key; nullptr for any other circuit.
const TBuiltinDef* FindBuiltinDef(std::string_view key);

// The built-in as a circuit value, its drawing made once and shared.
TCircuit MakeBuiltinCircuit(const TBuiltinDef& def);

// Adds the 79 default components, circuit by circuit in the order Fender, Vox,
// Marshall, James, E series, Bench, Big muff, Hiwatt.
void BuildCatalogue(TSymbolList& list);

} // namespace qm
