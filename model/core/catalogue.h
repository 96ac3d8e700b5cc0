#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/core/symbol.h"

namespace qm {

// Tab order of the circuit pages; the value is the page index.
enum TCircuitIndex : int {
    ciMarshall = 0,
    ciFender = 1,
    ciVox = 2,
    ciJames = 3,
    ciESeries = 4,
    ciBench = 5,
    ciBigMuff = 6,
    ciHiwatt = 7,
};
constexpr int CircuitCount = 8;

struct TComponentDef {
    const char* id; // "FR2"
    TSymbolKind kind;
    double value;               // ohm, farad, henry
    double dcResistance;        // inductors only, else 0
    std::uint8_t taper;         // pots only, else 0
    const char* schematicText;  // "R2 (Treble)"
    const char* defaultCaption; // "250kΩ", what GetCaption shows for the default
};

struct TCircuitDef {
    const char* tabName;     // "tabMarshall"
    const char* caption;     // "Marshall" (tab caption, document Tab value)
    char letter;             // 'M'
    const char* printedName; // "Marshall" ("Big Muff" for the Big muff page)
    const char* bassPot;     // nullptr where the row is disabled
    const char* midPot;
    const char* treblePot;
    std::span<const TComponentDef> components; // in the order of the catalogue tables
    std::span<const char* const> extraTexts;   // fixed texts beside the schematic ("Treble", "Bass")
};

// The eight circuits by page index.
std::span<const TCircuitDef> Circuits();
const TCircuitDef& Circuit(int pageIndex);

// Page index of a tab caption; exact match unless ignoreCase. -1 when none.
int CircuitIndexByCaption(std::string_view caption, bool ignoreCase = false);
// Page index of a circuit letter ('F' -> 1); -1 when none.
int CircuitIndexByLetter(char letter);
// Component definition by identifier (case-insensitive), nullptr when none.
const TComponentDef* FindComponentDef(std::string_view id);

// Adds the 79 default components, circuit by circuit in the order Fender, Vox,
// Marshall, James, E series, Bench, Big muff, Hiwatt.
void BuildCatalogue(TSymbolList& list);

// Row enabled states and taper labels of the tone controls for one page,
// as the main window shows them ("Linear", "Log A", "Log B" or "n/a").
struct TControlRows {
    bool bassEnabled, midEnabled, trebleEnabled;
};
TControlRows ControlRowsOf(int pageIndex);

} // namespace qm
