#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/calcoptions.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "circuit/core/spiceread.h"
#include "model/core/symbol.h"

namespace qm {

// The circuit a run computes and what the document leaves of its design.
struct TCalcCircuit {
    TCircuit circuit;
    std::vector<std::pair<std::string, int>> knobs; // by name; a knob not named stays at its default
    TLoad load;
    TDrive drive{};
    // The parts --set ID=INFO edits, by identifier, as the document left them:
    // every built-in's for a built-in (a document holds them all, and --set
    // may name any), its own for a circuit the document brought in. Null when
    // neither a document nor a --set needs it, and for a netlist file, whose
    // --set gives NAME=VALUE.
    std::unique_ptr<TSymbolList> parts;
    // A netlist file as read, for --steps, which reads it again at each value.
    std::string netlist;
    TNetlistOptions reading;
    std::vector<TNetlistStep> steps;
    // The reader's warnings and notes, told once the run has succeeded.
    std::string messages;
};

// The circuit of the run: the netlist --circuit-file names, else the page
// --circuit names or the document shows (Marshall without either), each with
// the document's parts, knob positions, load and drive. Throws
// CalcInputError when a file cannot be read or a circuit is unknown.
TCalcCircuit ReadCalcCircuit(const TCalcOptions& o);

// The netlist file of `file` read again with stepped parameters at `at`.
TCalcCircuit ReadCalcStep(const TCalcCircuit& file, const std::vector<std::pair<std::string, double>>& at);

// The design the options make of `circuit`, over what the document left:
// --bass, --mid and --treble turn the knobs of those names (a knob the circuit
// lacks has no effect), --knob any knob of a netlist; each --set in order
// (through `circuit.parts` by identifier and info text, else by a netlist's
// part name and a number); the load and the drive; then --snap. Throws
// CalcInputError naming the option a knob or a part refuses.
TDesign CalcDesign(TCalcCircuit& circuit, const TCalcOptions& o);

} // namespace qm
