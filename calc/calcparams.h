#pragma once

#include <string_view>

#include "calc/responses.h"
#include "circuit/core/design.h"
#include "model/core/symbol.h"

namespace qm {

// The 28 calculation parameters in SI units, in slot order.
struct TCalcParams {
    double R1, R1a, R1b;
    double R2, R2a, R2b;
    double R3, R3a, R3b;
    double R4, R4a, R4b;
    double R5;
    double R6, R6a, R6b;
    double R7;
    double R8;
    double C1, C2, C3, C4, C5;
    double L1, L2;
    double RL1, RL2;
    double Rg;
};

// The program-wide block the response routines read. Zero before the first fill.
extern TCalcParams CalcParams;

// Fills the slots of a built-in circuit from a design: each part into the
// slots its definition names (builtins.h), in slot order. False, changing
// nothing, for a circuit without a loop routine (the nodal solver's).
bool FillCalcParams(const TCircuit& circuit, const TDesign& design, TCalcParams& params);

// The loop routine of a circuit key, by the name its definition gives;
// nullptr for a circuit without one.
TResponseFunc ResponseOf(std::string_view key);

} // namespace qm
