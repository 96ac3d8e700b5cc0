#pragma once

#include "calc/sweep.h"
#include "circuit/core/design.h"

namespace qm {

// What an evaluation computes; phase and impedance cost a nodal solve at
// every point, so they are asked for only where they are shown or kept.
enum TEvalWhat : unsigned {
    evLevel = 1,
    evPhase = 2,
    evZin = 4,
    evGroupDelay = 8,
    evAll = evLevel | evPhase | evZin | evGroupDelay,
};

// The curves of one evaluation, by sweep point. `what` says which hold values.
struct TCurveSet {
    TCurve level{};
    TCurve phase{};      // of V(out)/V(src), degrees
    TCurve zin{};        // magnitude of the input impedance, ohm
    TCurve zinPhase{};   // its phase, degrees
    TCurve groupDelay{}; // -d(phase)/dw of V(out)/V(src), milliseconds
    unsigned what = 0;
};

// Evaluates `design` of `circuit`, reading nothing else. The level comes at
// every `step`-th point with straight lines between: from the circuit's loop
// routine where it has one, the design no load, and the routine agrees with
// the nodal solver to 1e-6 dB at every point it evaluates (told from a few
// points where the two meet ten thousand times closer, without solving the
// others); else from the nodal solver (a capacitor of 0 F is open, which a
// loop cannot carry; values far apart make the loop equations lose the
// result). Phase, impedance and group delay come from the nodal solver exactly
// at every point, the group delay from the derivative of the network's
// solution. Throws Error when the design does not fit the circuit.
void Evaluate(const TCircuit& circuit, const TDesign& design, int step, unsigned what, TCurveSet& out);
TCurveSet Evaluate(const TCircuit& circuit, const TDesign& design, int step, unsigned what = evLevel);

} // namespace qm
