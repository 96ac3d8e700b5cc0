#pragma once

#include <complex>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "calc/load.h"
#include "circuit/core/design.h"
#include "circuit/core/limits.h"
#include "model/core/symbol.h"

namespace qm {

// The passive kinds, then the controlled sources as TControlledKind has them
// (an op-amp becomes a Vccs into an RC node and a unity Vcvs) and 0 V sources.
enum class TElementKind { Resistor, Capacitor, Inductor, Vcvs, Vccs, Cccs, Ccvs, Short };

inline bool IsPassive(TElementKind k)
{
    return k == TElementKind::Resistor || k == TElementKind::Capacitor || k == TElementKind::Inductor;
}
// Elements that fix the voltage between their ends and carry an unknown current.
inline bool IsVoltageDefined(TElementKind k)
{
    return k == TElementKind::Vcvs || k == TElementKind::Ccvs || k == TElementKind::Short;
}

// An element between node indices `a` and `b`, values in SI units. An
// inductor's DC resistance `seriesR` is in series with `value` henries; other
// kinds have seriesR 0. Values are as the user set them: a 0 ohm resistor is a
// short, 0 farad or an infinite resistance is open. A controlled source's
// `value` is its gain, its output from a to b as TControlledPart has it.
struct TElement {
    TElementKind kind;
    int a, b;
    double value;
    double seriesR = 0;
    std::string name; // "FR1"; a pot's parts "FR2a" (upper), "FR2b" (lower); "LoadR", "LoadC"
    std::string part; // the netlist part it comes from ("FR2"), or the load's name
    int line = 0;     // the part's netlist line; 0 for the built-ins and the load
    int c = 0, d = 0; // Vcvs, Vccs: the sensed nodes
    int control = -1; // Cccs, Ccvs: index of the Short whose current they follow
    // A Short that a Cccs or Ccvs follows keeps its own current unknown;
    // any other is merged away as a 0 ohm part is.
    bool measured = false;
};

// Transfer and input impedance at one complex frequency.
struct TNodalPoint {
    std::complex<double> transfer; // V(out) / V(src)
    std::complex<double> zin;      // V(in) / current from the source resistance into `in`
    // A node where the solve could not be made to meet the network's equations
    // (values too far apart even for twice a double's digits, or a singular
    // network); both values are then NaN. -1 when it did.
    int doubtfulNode = -1;
};

// One circuit's netlist resolved at the given control positions and component
// values: the pots split into their two parts through the taper law, exactly as
// FillCalcParams splits them, and the load added when active. Node 0 is ground.
//
// Solving is modified nodal analysis over complex admittances with the source
// node known, dense LU with partial pivoting on the equilibrated rows, each
// answer refined against the element-by-element residual and solved again
// with twice a double's digits where that does not settle. Parts whose
// impedance is zero are merged into one node, open ones dropped, so no value
// makes it divide by zero. Nothing is allocated per solve.
class TNetwork {
public:
    // Throws Error when the design does not fit the circuit, or when its
    // output is reached only through open parts (0 F capacitors), so that it
    // has no voltage at all.
    TNetwork(const TCircuit& circuit, const TDesign& design);

    const std::string& Circuit() const { return FCircuit; } // the circuit's key
    const TLoad& Load() const { return FLoad; }
    int NodeCount() const { return int(FNodeNames.size()); } // ground included
    const std::string& NodeName(int node) const { return FNodeNames[std::size_t(node)]; }
    // The node as the user's netlist names it, for messages.
    const std::string& ShownNodeName(int node) const;
    int Ground() const { return 0; }
    int Source() const { return FSource; }
    int In() const { return FIn; }
    int Out() const { return FOut; }
    // True when 0 ohm parts join the source to ground at every frequency but 0
    // (the source resistance among them), so Solve has no answer.
    bool SourceShorted() const { return FTopology.sourceShorted; }
    // The source resistance is the resistor element from Source() to In().
    const std::vector<TElement>& Elements() const { return FElements; }

    // At any complex frequency s (rad/s), not only on the jw axis. A stack that
    // draws no current (s = 0 with the input behind capacitors) has an infinite
    // input impedance; 0 ohm parts that short the source to ground, or an exactly
    // singular network, give NaN for both.
    TNodalPoint Solve(std::complex<double> s) const;
    std::complex<double> Transfer(std::complex<double> s) const { return Solve(s).transfer; }
    std::complex<double> InputImpedance(std::complex<double> s) const { return Solve(s).zin; }
    // The transfer and, from the same factors, its derivative dH/ds: the
    // group delay needs the slope of the exact network, not of a rounded curve.
    TNodalPoint Solve(std::complex<double> s, std::complex<double>& slope) const;
    // Why a point with doubtfulNode set was not given: the node and the parts
    // that meet there, with their lines ("... node n0 (R3, line 4; L1, line 5)").
    std::string DoubtMessage(int node, double hertz) const;

    static constexpr int MaxNodes = NetworkMaxNodes;
    static constexpr int MaxElements = NetworkMaxElements;
    // Node unknowns and the currents of voltage-defined elements together.
    static constexpr int MaxUnknowns = MaxNodes + 32;

private:
    enum class TState : unsigned char { Normal, Short, Open };
    // Plain doubles, so an array of them costs nothing to declare.
    struct TAdmittance {
        TState state;
        double re, im;
        std::complex<double> y() const { return {re, im}; }
    };
    static TAdmittance AdmittanceAt(const TElement& e, std::complex<double> s);

    // Node classes after merging shorts, and the unknown each maps to.
    static constexpr int KnownGround = -1, KnownSource = -2, Floating = -3;
    struct TTopology {
        std::vector<int> unknownOf; // per node
        int unknowns = 0;
        bool sourceShorted = false; // the source's class holds ground
    };
    TTopology Resolve(const std::vector<TState>& states) const;
    void CheckOutputConnected() const;
    // Refuses what has no single solution whatever the values: a loop of
    // voltage-defined elements, a node reached only through current sources,
    // a sensed node connected to nothing.
    void CheckActive() const;
    // "R3, line 4; L1, line 5": each part of the elements once.
    std::string PartsNamed(const std::vector<std::size_t>& elements) const;
    // With `dy` (each element's dY/ds) also the transfer's derivative into `slope`.
    TNodalPoint SolveWith(const TTopology& t, const TAdmittance* y, const std::complex<double>* dy = nullptr,
                          std::complex<double>* slope = nullptr) const;

    std::string FCircuit;
    TLoad FLoad;
    std::vector<std::string> FNodeNames;
    std::map<std::string, std::string> FNodeLabels;
    int FSource = -1, FIn = -1, FOut = -1;
    std::vector<TElement> FElements;
    std::vector<int> FBranchOf; // per element: its current's place among the branches, or -1
    int FBranches = 0;
    // Element states at s = j (those of every s but 0 for ordinary values) and
    // their topology, so most solves merge nothing.
    std::vector<TState> FStates;
    TTopology FTopology;
};

// The source's AC voltage as a phasor: V(out) is this times the transfer.
std::complex<double> SourcePhasor(const TCircuit& circuit);

// s on the jw axis at `hertz`.
inline std::complex<double> AtFrequency(double hertz)
{
    return {0.0, 2.0 * std::numbers::pi * hertz};
}

// Level in dB, phase in degrees in (-180, 180].
double LevelDb(std::complex<double> h);
double PhaseDeg(std::complex<double> h);
// -d(arg H)/dw in seconds from H and dH/ds on the jw axis: -Re(H'/H). An
// output with no signal (H = 0 or no answer) has no phase to follow: 0.
double GroupDelaySeconds(std::complex<double> h, std::complex<double> slope);

} // namespace qm
