#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/core/expression.h"
#include "model/core/symbol.h"

namespace qm {

struct TSchematicDef;

// One part of a circuit, by its local name ("R1", "C2", "G" for the driving
// stage's source resistance).
// - Generator, Resistor, Capacitor, Inductor: two terminals `a` and `b`; an
//   inductor carries its DC resistance in series.
// - Pot: `a` is the end the wiper reaches at position 100, `b` the end it rests
//   at when the knob is at 0. The part a-wiper is the upper part R*(1-t)+1, the
//   part wiper-b the lower part R*t+1. A pot used as a variable resistor has its
//   wiper tied to `a`.
// - A fixed part is a resistor the network needs that the user does not edit
//   (the Vox stack's link): not in documents, not on the schematic.
struct TCircuitPart {
    std::string name;
    TSymbolKind kind = TSymbolKind::Resistor;
    double value = 0;        // default, in ohm, farad or henry
    double dcResistance = 0; // inductors
    std::uint8_t taper = 0;  // pots
    std::string label;       // what the schematic shows, "R2 (Treble)"
    std::string a, b, wiper; // node names
    bool fixed = false;
    // An imported part whose value follows knob parameters (an LTspice pot's
    // two resistors): the design's value is used only once the user sets it.
    std::shared_ptr<const TExpression> expression{};
    // Added to each part of a pot: the built-ins' 1 ohm; an imported
    // potentiometer splits exactly.
    double potEndOhms = 1;
    int line = 0; // an imported part's netlist line, for messages; 0 for the built-ins
};

// A linear controlled source or a 0 V source, as small-signal analysis sees
// an active stage. Not edited by the user: no value in a design.
// - Vcvs (E): V(a) - V(b) = gain * (V(c) - V(d)).
// - Vccs (G): gain * (V(c) - V(d)) amperes flow from a through the source to b.
// - Cccs (F): gain * I(control) flows from a through the source to b.
// - Ccvs (H): V(a) - V(b) = gain * I(control), gain in ohms.
// - Short: a 0 V source from a to b (an ammeter, or a supply without AC); its
//   current from a through it to b is what F and H follow.
// - OpAmp: V(a) = A(s) * (V(c) - V(d)) with the single pole
//   A(s) = gain / (1 + s * gain / (2 pi gbw)); gbw 0 is a flat gain. b unused.
enum class TControlledKind { Vcvs, Vccs, Cccs, Ccvs, Short, OpAmp };

struct TControlledPart {
    std::string name; // "E1", "XU1"
    TControlledKind kind = TControlledKind::Vcvs;
    std::string a, b;    // output n+ n-
    std::string c, d;    // sensed nc+ nc-; an op-amp's in+ and in-
    std::string control; // F, H: the Short whose current they follow
    double gain = 0;
    double gbw = 0; // op-amps, Hz
    int line = 0;   // netlist line, for messages; 0 for parts made by code
};

// A knob the user turns, 0..100, and the pots it moves. Several pots make a
// ganged pot; none makes a row shown greyed (Mid on the Vox page).
struct TKnob {
    std::string name; // "Bass"
    std::vector<std::string> pots;
    int defaultPosition = 50;
    // A netlist's own value of the knob's parameter (0.333), which the default
    // position (33) stands for; when absent that position is position / 100.
    std::optional<double> defaultValue{};
    // Parts whose expression reads this knob's parameter (imported netlists).
    std::vector<std::string> parts{};
};

// Node names every network shares: the ideal source drives `src` against
// ground `0` through the generator's resistance into `in`; the output is `out`.
inline constexpr const char* NodeGround = "0";
inline constexpr const char* NodeSource = "src";
inline constexpr const char* NodeIn = "in";
inline constexpr const char* NodeOut = "out";

// A circuit as data: what it is called, its parts and their network, its knobs
// and, for the built-ins, its drawing and document letter.
struct TCircuit {
    std::string key;         // stable, "fender", "big-muff"
    std::string caption;     // tab caption and document Tab value, "Big muff"
    std::string printedName; // the printed page's title, "Big Muff"
    std::string tabName;     // object name of its page, "tabMuff"
    char letter = 0;         // a built-in's document letter ('P'); 0 for other circuits
    std::vector<TCircuitPart> parts;
    std::vector<TKnob> knobs;
    std::vector<TControlledPart> controlled; // active stages' sources; none in the built-ins
    std::vector<std::string> extraTexts; // fixed texts beside the schematic
    std::shared_ptr<const TSchematicDef> drawing;
    // The source's AC magnitude in volts and phase in degrees, as an imported
    // netlist's source line gives them; the built-ins' is 1 V at 0.
    double sourceVolts = 1;
    double sourcePhaseDeg = 0;
    // A netlist's own names of the nodes the network renamed ("in", "out",
    // "out_"), for messages; nodes not in it keep their name.
    std::map<std::string, std::string> nodeLabels;

    bool BuiltIn() const { return letter != 0; }
    // Part by local name (case-insensitive); nullptr when none.
    const TCircuitPart* FindPart(std::string_view name) const;
    // By its identifier in documents and on the command line: the built-in's
    // letter and the local name ("FR2"); a circuit without letter uses the name.
    const TCircuitPart* FindPartById(std::string_view id) const;
    std::string IdOf(const TCircuitPart& part) const;
    std::string IdOf(std::string_view name) const;
    const TKnob* FindKnob(std::string_view name) const;
    const TControlledPart* FindControlled(std::string_view name) const;
    // The knob that turns pot `name`; nullptr when none does.
    const TKnob* KnobOfPot(std::string_view name) const;
    // The parts a user edits: every part that is not fixed, in order.
    std::vector<const TCircuitPart*> UserParts() const;
};

// The circuits the program knows, in page order: the eight built-ins first,
// then the ones a user brought in.
class TCircuitLibrary {
public:
    // The eight built-in circuits in tab order, each made from its definition (builtins.h).
    static TCircuitLibrary BuiltIns();

    int Count() const { return int(FCircuits.size()); }
    const TCircuit& At(int index) const;
    // Throws Error when the key is taken or the circuit is not self-consistent.
    void Add(TCircuit circuit);
    // Takes out a circuit a user brought in; throws Error for a built-in or an absent key.
    void Remove(std::string_view key);
    // Adds a circuit a user brought in at `index`, after the built-ins; checked as Add does.
    void Insert(int index, TCircuit circuit);
    // A circuit a user brought in under another caption (and printed name).
    void SetCaption(std::string_view key, const std::string& caption);
    const TCircuit* Find(std::string_view key) const;
    const TCircuit& Get(std::string_view key) const; // throws Error when absent
    int IndexOf(std::string_view key) const;         // -1 when absent
    // Page of a caption; exact match unless ignoreCase. -1 when none.
    int IndexOfCaption(std::string_view caption, bool ignoreCase = false) const;
    int IndexOfLetter(char letter) const;
    // A built-in's part by its document identifier ("FR2"), with its circuit.
    struct TPartRef {
        const TCircuit* circuit = nullptr;
        const TCircuitPart* part = nullptr;
    };
    TPartRef FindPartById(std::string_view id) const;

private:
    std::vector<std::shared_ptr<const TCircuit>> FCircuits;
};

// The program's library; the built-ins are there from the start.
const TCircuitLibrary& Library();
TCircuitLibrary& MutableLibrary();
// The built-ins of the program's library, in page order.
std::vector<std::reference_wrapper<const TCircuit>> BuiltInCircuits();

// The input source as an imported circuit's page shows it, "Input: V1, AC 7.9 V, 30°".
std::string InputSourceText(const TCircuit& circuit);

// Checks what the network code relies on: unique part names, nodes named,
// a generator from src to in, an `out` node, every pot of a knob a pot.
// Throws Error with a message naming the circuit.
void CheckCircuit(const TCircuit& circuit);

} // namespace qm
