/*
 * Looks up parts and knobs inside one circuit, checks that a circuit is well formed, and keeps the
 * ordered list of circuits the program works with. The list holds shared pointers to constant
 * circuits, so a change replaces an entry and leaves the old value to whoever holds it. Circuits
 * that come in through Add or Insert must pass CheckCircuit first, while the built-in ones go in
 * unchecked at the start. Part and knob names match in any case, but keys must match exactly.
 * Library and MutableLibrary give access to one and the same object.
 */
#include "circuit/core/circuit.h"

#include <cctype>
#include <cmath>
#include <set>

#include "circuit/core/builtins.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

using K = TSymbolKind;

// Makes the set keys in CheckCircuit, so that "r1" and "R1" count as the same name. The cast is
// needed because toupper is undefined for negative char values.
std::string UpperCase(std::string_view s)
{
    std::string out(s);
    for (char& ch : out)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

} // namespace

// The pointer goes into parts, so it is valid only while that vector is unchanged.
const TCircuitPart* TCircuit::FindPart(std::string_view name) const
{
    for (const TCircuitPart& p : parts)
        if (SameTextNoCase(p.name, name))
            return &p;
    return nullptr;
}

// With letter 'F', "FR1" and "fR1" both find part R1, and a bare "R1" finds nothing. With letter 0
// the identifier is the name itself.
const TCircuitPart* TCircuit::FindPartById(std::string_view id) const
{
    if (letter == 0)
        return FindPart(id);
    // The empty test has to come first, as id[0] is read next. The sum gives the small letter: 'F'
    // - 'A' + 'a' is 'f'.
    if (id.empty() || (id[0] != letter && id[0] != char(letter - 'A' + 'a')))
        return nullptr;
    return FindPart(id.substr(1));
}

std::string TCircuit::IdOf(const TCircuitPart& part) const
{
    return IdOf(part.name);
}

std::string TCircuit::IdOf(std::string_view name) const
{
    std::string id;
    // Without this test a letter of 0 would put a NUL character at the front of the identifier.
    if (letter != 0)
        id += letter;
    id += name;
    return id;
}

const TKnob* TCircuit::FindKnob(std::string_view name) const
{
    for (const TKnob& k : knobs)
        if (SameTextNoCase(k.name, name))
            return &k;
    return nullptr;
}

const TControlledPart* TCircuit::FindControlled(std::string_view name) const
{
    for (const TControlledPart& p : controlled)
        if (SameTextNoCase(p.name, name))
            return &p;
    return nullptr;
}

// Returns the first knob in list order; CheckCircuit relies on that to notice a pot with two
// knobs.
const TKnob* TCircuit::KnobOfPot(std::string_view name) const
{
    for (const TKnob& k : knobs)
        for (const std::string& pot : k.pots)
            if (SameTextNoCase(pot, name))
                return &k;
    return nullptr;
}

std::vector<const TCircuitPart*> TCircuit::UserParts() const
{
    std::vector<const TCircuitPart*> out;
    for (const TCircuitPart& p : parts)
        if (!p.fixed)
            out.push_back(&p);
    return out;
}

std::string InputSourceText(const TCircuit& circuit)
{
    std::string name = "the source";
    for (const TCircuitPart& p : circuit.parts)
        if (p.kind == K::Generator)
            name = p.name;
    return "Input: " + name + ", AC " + FormatGeneral(circuit.sourceVolts) + " V, " +
           FormatGeneral(circuit.sourcePhaseDeg) + "\u00B0";
}

// Throws at the first broken rule and returns quietly if all hold. Parts and controlled parts
// share one set of names, so neither may repeat a name of the other.
void CheckCircuit(const TCircuit& c)
{
    // It always throws, so the code after a failed test may count on the rule, as with the null
    // checks below.
    auto fail = [&](const std::string& why) { throw Error("Circuit \"" + c.caption + "\": " + why); };
    if (c.key.empty())
        fail("it has no key");
    std::set<std::string> names;
    bool generator = false, out = false;
    for (const TCircuitPart& p : c.parts) {
        if (p.name.empty())
            fail("a part has no name");
        if (!names.insert(UpperCase(p.name)).second)
            fail("part " + p.name + " appears twice");
        if (p.a.empty() || p.b.empty() || (p.kind == K::Pot && p.wiper.empty()))
            fail("part " + p.name + " is not connected");
        if (p.kind == K::Generator) {
            // The direction counts too: a source resistance from in to src is refused.
            if (generator || p.a != NodeSource || p.b != NodeIn)
                fail("it needs exactly one source resistance, from src to in");
            generator = true;
        }
        // The wiper counts, since a pot may reach the output by its wiper alone.
        for (const std::string* n : {&p.a, &p.b, &p.wiper})
            if (*n == NodeOut)
                out = true;
    }
    using C = TControlledKind;
    for (const TControlledPart& p : c.controlled) {
        if (p.name.empty())
            fail("a part has no name");
        if (!names.insert(UpperCase(p.name)).second)
            fail("part " + p.name + " appears twice");
        const bool sensing = p.kind == C::Vcvs || p.kind == C::Vccs || p.kind == C::OpAmp;
        // Only an op-amp may leave b empty. The sensing kinds also need c and d, the nodes they
        // read.
        if (p.a.empty() || (p.b.empty() && p.kind != C::OpAmp) || (sensing && (p.c.empty() || p.d.empty())))
            fail("part " + p.name + " is not connected");
        if (!std::isfinite(p.gain) || !std::isfinite(p.gbw) || p.gbw < 0 || (p.kind == C::OpAmp && !(p.gain > 0)))
            fail("part " + p.name + " has a gain that is not a number");
        if (p.kind == C::Cccs || p.kind == C::Ccvs) {
            const TControlledPart* control = c.FindControlled(p.control);
            if (!control || control->kind != C::Short)
                fail("part " + p.name + " follows the current of " + p.control + ", which is not a 0 V source");
        }
        // Nodes c and d are left out: sensing the output does not drive it.
        for (const std::string* n : {&p.a, &p.b})
            if (*n == NodeOut)
                out = true;
    }
    if (!generator)
        fail("it has no source resistance");
    if (!out)
        fail("nothing connects to its output");
    if (!std::isfinite(c.sourceVolts) || c.sourceVolts == 0 || !std::isfinite(c.sourcePhaseDeg))
        fail("its source's AC magnitude is 0 or not a number");
    std::set<std::string> knobNames;
    for (const TKnob& k : c.knobs) {
        if (k.name.empty() || !knobNames.insert(UpperCase(k.name)).second)
            fail("its knob names are empty or repeated");
        for (const std::string& pot : k.pots) {
            const TCircuitPart* p = c.FindPart(pot);
            if (!p || p->kind != K::Pot)
                fail("knob " + k.name + " turns " + pot + ", which is not one of its pots");
            // KnobOfPot gives the first knob with this pot, so a second one sees a different
            // address. This works only because k refers into c.knobs and is not a copy.
            if (c.KnobOfPot(pot) != &k)
                fail("pot " + pot + " is turned by two knobs");
        }
    }
}

TCircuitLibrary TCircuitLibrary::BuiltIns()
{
    // Fixed data, checked once by the tests (CircuitCheck.EveryBuiltInIsSelfConsistent),
    // not at every start.
    TCircuitLibrary lib;
    for (const TBuiltinDef* def : BuiltinDefs())
        lib.FCircuits.push_back(std::make_shared<const TCircuit>(MakeBuiltinCircuit(*def)));
    return lib;
}

// The reference lasts as long as the circuit does; Remove or SetCaption can end it.
const TCircuit& TCircuitLibrary::At(int index) const
{
    if (index < 0 || index >= Count())
        throw Error("Circuit page " + std::to_string(index) + " does not exist");
    return *FCircuits[std::size_t(index)];
}

// Both checks come before the list is touched, so a failure leaves the library as it was.
void TCircuitLibrary::Add(TCircuit circuit)
{
    CheckCircuit(circuit);
    if (Find(circuit.key))
        throw Error("A circuit with the key \"" + circuit.key + "\" is already there");
    FCircuits.push_back(std::make_shared<const TCircuit>(std::move(circuit)));
}

void TCircuitLibrary::Remove(std::string_view key)
{
    const int i = IndexOf(key);
    if (i < 0 || FCircuits[std::size_t(i)]->BuiltIn())
        throw Error("There is no imported circuit \"" + std::string(key) + "\" to take out");
    FCircuits.erase(FCircuits.begin() + i);
}

void TCircuitLibrary::Insert(int index, TCircuit circuit)
{
    CheckCircuit(circuit);
    if (Find(circuit.key))
        throw Error("A circuit with the key \"" + circuit.key + "\" is already there");
    int builtIns = 0;
    while (builtIns < Count() && FCircuits[std::size_t(builtIns)]->BuiltIn())
        ++builtIns;
    // Imported circuits stay behind the built-in ones. With 8 built-in and 2 imported, 8 to 10 are
    // accepted, and 10 appends.
    if (circuit.BuiltIn() || index < builtIns || index > Count())
        throw Error("Circuit page " + std::to_string(index) + " cannot take an imported circuit");
    FCircuits.insert(FCircuits.begin() + index, std::make_shared<const TCircuit>(std::move(circuit)));
}

void TCircuitLibrary::SetCaption(std::string_view key, const std::string& caption)
{
    const int i = IndexOf(key);
    if (i < 0 || FCircuits[std::size_t(i)]->BuiltIn())
        throw Error("There is no imported circuit \"" + std::string(key) + "\" to rename");
    // A new value: whoever holds the old one keeps it as it was.
    TCircuit renamed = *FCircuits[std::size_t(i)];
    renamed.caption = renamed.printedName = caption;
    FCircuits[std::size_t(i)] = std::make_shared<const TCircuit>(std::move(renamed));
}

const TCircuit* TCircuitLibrary::Find(std::string_view key) const
{
    const int i = IndexOf(key);
    return i < 0 ? nullptr : FCircuits[std::size_t(i)].get();
}

const TCircuit& TCircuitLibrary::Get(std::string_view key) const
{
    if (const TCircuit* c = Find(key))
        return *c;
    throw Error("There is no circuit \"" + std::string(key) + "\"");
}

int TCircuitLibrary::IndexOf(std::string_view key) const
{
    for (std::size_t i = 0; i < FCircuits.size(); ++i)
        if (FCircuits[i]->key == key)
            return int(i);
    return -1;
}

int TCircuitLibrary::IndexOfCaption(std::string_view caption, bool ignoreCase) const
{
    for (std::size_t i = 0; i < FCircuits.size(); ++i) {
        const std::string_view name = FCircuits[i]->caption;
        if (ignoreCase ? SameTextNoCase(name, caption) : name == caption)
            return int(i);
    }
    return -1;
}

// A letter of 0 means none and gives -1; otherwise it would match the first circuit without a
// letter.
int TCircuitLibrary::IndexOfLetter(char letter) const
{
    for (std::size_t i = 0; i < FCircuits.size(); ++i)
        if (letter != 0 && FCircuits[i]->letter == letter)
            return int(i);
    return -1;
}

// Imported circuits are passed over, as one without a letter would take any identifier for a plain
// name.
TCircuitLibrary::TPartRef TCircuitLibrary::FindPartById(std::string_view id) const
{
    for (const auto& c : FCircuits)
        if (c->BuiltIn())
            if (const TCircuitPart* p = c->FindPartById(id))
                return {c.get(), p};
    return {};
}

// Built on the first call and kept until the program ends.
TCircuitLibrary& MutableLibrary()
{
    static TCircuitLibrary library = TCircuitLibrary::BuiltIns();
    return library;
}

const TCircuitLibrary& Library()
{
    return MutableLibrary();
}

// The references point at the circuits, not at the list's slots, so they survive when the list
// grows; Remove and SetCaption refuse built-in circuits.
std::vector<std::reference_wrapper<const TCircuit>> BuiltInCircuits()
{
    std::vector<std::reference_wrapper<const TCircuit>> out;
    for (int i = 0; i < Library().Count(); ++i)
        if (Library().At(i).BuiltIn())
            out.push_back(std::cref(Library().At(i)));
    return out;
}

} // namespace qm
