#pragma once

#include <string>

#include "app/cli/calcdesign.h"
#include "app/cli/calcoptions.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"

namespace qm {

// What the run prints for `design` of `circuit`: the curve in the columns of
// --output, or what the options ask for instead (--values, --render, the
// filter outputs, --netlist, --fit, --tolerance). Throws CalcInputError.
std::string CalcOutput(const TCalcOptions& o, const TCircuit& circuit, const TDesign& design);

// --steps: one level column for each combination of a netlist file's stepped
// values, each the curve of the file read at those values with the design the
// options make of it.
std::string StepsOutput(const TCalcOptions& o, const TCalcCircuit& file);

} // namespace qm
