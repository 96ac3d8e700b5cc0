#pragma once

#include <span>
#include <string_view>

#include "circuit/core/circuit.h"
#include "model/core/symbol.h"

namespace qm {

// Node names every netlist shares: the ideal 1 V source drives `src` against
// ground `0`, the generator's source resistance runs from `src` to `in`, and the
// output is taken at `out`.

// One part of a circuit's network.
// - Generator, Resistor, Capacitor, Inductor: two terminals `a` and `b`. An
//   inductor carries its DC resistance in series.
// - Pot: `a` is the end the wiper reaches at control position 10, `b` the end it
//   rests at when the control is at 0, `wiper` the wiper. The part a-wiper is the
//   upper part R*(1-t)+1, the part wiper-b the lower part R*t+1. A pot used as a
//   variable resistor has its wiper tied to `a`.
// - A part with `fixedValue` > 0 is not a catalogue component: a resistor of that
//   many ohms that the network needs (the Vox stack's link).
struct TNetPart {
    const char* id; // catalogue identifier, or the fixed part's own name
    TSymbolKind kind;
    const char* a;
    const char* b;
    const char* wiper = nullptr;
    double fixedValue = 0;
};

// The network of one circuit: every catalogue component of the circuit exactly
// once, in the order of the catalogue, then any fixed parts.
struct TNetlist {
    int circuit;
    std::span<const TNetPart> parts;
};

// The netlist of the circuit on page `circuit`; throws Error for an unknown page.
const TNetlist& NetlistOf(int circuit);

enum class TControl { Bass, Mid, Treble };
// The tone control that moves pot `id` of `circuit`, as the catalogue says;
// throws Error when no control of the circuit moves it.
TControl ControlOfPot(int circuit, std::string_view id);
// Its name in lower case: "bass", "mid", "treble".
const char* ControlName(TControl control);

} // namespace qm
