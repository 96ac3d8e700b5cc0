#include "circuit/core/circuit.h"

#include <cctype>
#include <set>

#include "circuit/core/drawing.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

using K = TSymbolKind;

std::string UpperCase(std::string_view s)
{
    std::string out(s);
    for (char& ch : out)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// The eight built-in circuits: parts in catalogue order with their network,
// and the Bass, Mid and Treble knobs (a knob with no pot is shown greyed).
TCircuit BuiltinMarshall()
{
    TCircuit c;
    c.key = "marshall";
    c.caption = "Marshall";
    c.printedName = "Marshall";
    c.tabName = "tabMarshall";
    c.letter = 'M';
    c.parts = {
        {"G", K::Generator, 1300, 0, 0, "Zsrc", "src", "in", ""},
        {"R1", K::Resistor, 33000, 0, 0, "R1", "in", "A", ""},
        {"R2", K::Pot, 220000, 0, ptLinear, "R2 (Treble)", "T", "B", "out"},
        {"R3", K::Pot, 1000000, 0, ptLogB, "R3 (Bass)", "M", "B", "M"},
        {"R4", K::Pot, 25000, 0, ptLinear, "R4 (Mid)", "M", "0", "X"},
        {"R5", K::Resistor, 517000, 0, 0, "R5", "out", "0", ""},
        {"C1", K::Capacitor, 4.7E-10, 0, 0, "C1", "in", "T", ""},
        {"C2", K::Capacitor, 2.2E-8, 0, 0, "C2", "A", "B", ""},
        {"C3", K::Capacitor, 2.2E-8, 0, 0, "C3", "A", "X", ""},
    };
    c.knobs = {{"Bass", {"R3"}}, {"Mid", {"R4"}}, {"Treble", {"R2"}}};
    return c;
}

TCircuit BuiltinFender()
{
    TCircuit c;
    c.key = "fender";
    c.caption = "Fender";
    c.printedName = "Fender";
    c.tabName = "tabFender";
    c.letter = 'F';
    c.parts = {
        {"G", K::Generator, 38000, 0, 0, "Zsrc", "src", "in", ""},
        {"R1", K::Resistor, 100000, 0, 0, "R1", "in", "A", ""},
        {"R2", K::Pot, 250000, 0, ptLogA, "R2 (Treble)", "T", "B", "out"},
        {"R3", K::Pot, 250000, 0, ptLogA, "R3 (Bass)", "M", "B", "M"},
        {"R4", K::Pot, 10000, 0, ptLinear, "R4 (Mid)", "M", "0", "M"},
        {"R5", K::Resistor, 1000000, 0, 0, "R5 (load)", "out", "0", ""},
        {"C1", K::Capacitor, 2.5E-10, 0, 0, "C1", "in", "T", ""},
        {"C2", K::Capacitor, 1E-7, 0, 0, "C2", "A", "B", ""},
        {"C3", K::Capacitor, 4.7E-8, 0, 0, "C3", "A", "M", ""},
    };
    c.knobs = {{"Bass", {"R3"}}, {"Mid", {"R4"}}, {"Treble", {"R2"}}};
    return c;
}

TCircuit BuiltinVox()
{
    TCircuit c;
    c.key = "vox";
    c.caption = "Vox";
    c.printedName = "Vox";
    c.tabName = "tabVox";
    c.letter = 'V';
    c.parts = {
        {"G", K::Generator, 717, 0, 0, "Zsrc", "src", "in", ""},
        {"R1", K::Resistor, 100000, 0, 0, "R1", "in", "A", ""},
        {"R2", K::Resistor, 10000, 0, 0, "R2", "D", "0", ""},
        {"R3", K::Pot, 1000000, 0, ptLogA, "R3 (Treble)", "T", "B", "out"},
        {"R4", K::Pot, 1000000, 0, ptLogA, "R4 / (Bass)", "0", "B", "X"},
        {"R5", K::Resistor, 600000, 0, 0, "R5", "out", "0", ""},
        {"C1", K::Capacitor, 2.2E-8, 0, 0, "C1", "A", "D", ""},
        {"C2", K::Capacitor, 2.2E-8, 0, 0, "C2", "A", "B", ""},
        {"C3", K::Capacitor, 4.7E-11, 0, 0, "C3", "in", "T", ""},
        {"Link", K::Resistor, 0.001, 0, 0, "", "D", "X", "", true},
    };
    c.knobs = {{"Bass", {"R4"}}, {"Mid", {}}, {"Treble", {"R3"}}};
    return c;
}

TCircuit BuiltinJames()
{
    TCircuit c;
    c.key = "james";
    c.caption = "James";
    c.printedName = "James";
    c.tabName = "tabBaxa1";
    c.letter = 'B';
    c.parts = {
        {"G", K::Generator, 38000, 0, 0, "Zsrc", "src", "in", ""},
        {"R1", K::Resistor, 100000, 0, 0, "R1", "in", "P", ""},
        {"R2", K::Pot, 1000000, 0, ptLogB, "R2 / (Bass)", "P", "Q", "V"},
        {"R3", K::Resistor, 10000, 0, 0, "R3", "Q", "0", ""},
        {"R4", K::Resistor, 180000, 0, 0, "R4", "V", "out", ""},
        {"R5", K::Resistor, 1000000, 0, 0, "R5", "out", "0", ""},
        {"R6", K::Pot, 470000, 0, ptLogB, "R6 / Treb", "T", "U", "out"},
        {"C1", K::Capacitor, 4.7E-10, 0, 0, "C1", "P", "V", ""},
        {"C2", K::Capacitor, 4.7E-9, 0, 0, "C2", "V", "Q", ""},
        {"C3", K::Capacitor, 3.3E-10, 0, 0, "C3", "in", "T", ""},
        {"C4", K::Capacitor, 3.3E-9, 0, 0, "C4", "U", "0", ""},
    };
    c.knobs = {{"Bass", {"R2"}}, {"Mid", {}}, {"Treble", {"R6"}}};
    return c;
}

TCircuit BuiltinESeries()
{
    TCircuit c;
    c.key = "e-series";
    c.caption = "E series";
    c.printedName = "E series";
    c.tabName = "tabEseries";
    c.letter = 'E';
    c.parts = {
        {"G", K::Generator, 1300, 0, 0, "Zsrc", "src", "in", ""},
        {"R1", K::Pot, 1000000, 0, ptLogA, "R1", "A", "B", "out"},
        {"R2", K::Resistor, 220000, 0, 0, "R2", "N", "0", ""},
        {"R3", K::Resistor, 100000, 0, 0, "R3", "N", "K", ""},
        {"R4", K::Pot, 1000000, 0, ptLogA, "R4", "U", "0", "K"},
        {"R5", K::Resistor, 220000, 0, 0, "R5", "K", "out", ""},
        {"C1", K::Capacitor, 1E-8, 0, 0, "C1", "B", "0", ""},
        {"C2", K::Capacitor, 2.5E-10, 0, 0, "C2", "in", "A", ""},
        {"C3", K::Capacitor, 1E-7, 0, 0, "C3", "in", "N", ""},
        {"C4", K::Capacitor, 5E-9, 0, 0, "C4", "U", "0", ""},
    };
    c.knobs = {{"Bass", {"R4"}}, {"Mid", {}}, {"Treble", {"R1"}}};
    c.extraTexts = {"Treble", "Bass"};
    return c;
}

TCircuit BuiltinBench()
{
    TCircuit c;
    c.key = "bench";
    c.caption = "Bench";
    c.printedName = "Bench";
    c.tabName = "tabSBench";
    c.letter = 'S';
    c.parts = {
        {"G", K::Generator, 13000, 0, 0, "Zsrc", "src", "in", ""},
        {"R1", K::Pot, 100000, 0, ptLogB, "R1 / Mid", "in", "0", "W1"},
        {"R2", K::Pot, 100000, 0, ptLogB, "R2 / Bass", "in", "0", "W2"},
        {"R3", K::Pot, 100000, 0, ptLogB, "R3 / Treble", "in", "0", "W3"},
        {"R4", K::Resistor, 51000, 0, 0, "R4", "in", "out", ""},
        {"R5", K::Resistor, 5100, 0, 0, "R5", "out", "0", ""},
        {"C1", K::Capacitor, 2.2E-8, 0, 0, "C1", "W1", "J", ""},
        {"C2", K::Capacitor, 6.8E-9, 0, 0, "C2", "W3", "out", ""},
        {"L1", K::Inductor, 6, 600, 0, "L1", "J", "out", ""},
        {"L2", K::Inductor, 20, 600, 0, "L2", "W2", "out", ""},
    };
    c.knobs = {{"Bass", {"R2"}}, {"Mid", {"R1"}}, {"Treble", {"R3"}}};
    return c;
}

TCircuit BuiltinBigMuff()
{
    TCircuit c;
    c.key = "big-muff";
    c.caption = "Big muff";
    c.printedName = "Big Muff";
    c.tabName = "tabMuff";
    c.letter = 'P';
    c.parts = {
        {"G", K::Generator, 1000, 0, 0, "Zsrc", "src", "in", ""},
        {"R1", K::Resistor, 39000, 0, 0, "R1", "in", "X", ""},
        {"R2", K::Resistor, 22000, 0, 0, "R2", "Y", "0", ""},
        {"R3", K::Pot, 100000, 0, ptLinear, "R3 / Mid (tone)", "Y", "X", "out"},
        {"R4", K::Resistor, 1000000, 0, 0, "R4", "out", "0", ""},
        {"C1", K::Capacitor, 4E-9, 0, 0, "C1", "in", "Y", ""},
        {"C2", K::Capacitor, 1E-8, 0, 0, "C2", "X", "0", ""},
    };
    c.knobs = {{"Bass", {}}, {"Mid", {"R3"}}, {"Treble", {}}};
    return c;
}

TCircuit BuiltinHiwatt()
{
    TCircuit c;
    c.key = "hiwatt";
    c.caption = "Hiwatt";
    c.printedName = "Hiwatt";
    c.tabName = "tabHiwatt";
    c.letter = 'H';
    c.parts = {
        {"G", K::Generator, 48400, 0, 0, "ZSrc", "src", "in", ""},
        {"R1", K::Resistor, 100000, 0, 0, "R1", "in", "U", ""},
        {"R2", K::Resistor, 220000, 0, 0, "R2", "Q", "S", ""},
        {"R3", K::Pot, 220000, 0, ptLinear, "Trb R3", "T", "S", "W"},
        {"R4", K::Resistor, 22000, 0, 0, "R4", "W", "out", ""},
        {"R5", K::Resistor, 22000, 0, 0, "R5", "S", "K", ""},
        {"R6", K::Pot, 100000, 0, ptLinear, "R6 Mid", "K", "Z", "K"},
        {"R7", K::Pot, 470000, 0, ptLogB, "Bass R7", "Z", "0", "Z"},
        {"R8", K::Resistor, 220000, 0, 0, "R8", "out", "0", ""},
        {"C1", K::Capacitor, 1E-9, 0, 0, "C1", "in", "Q", ""},
        {"C2", K::Capacitor, 2.2E-10, 0, 0, "C2", "Q", "T", ""},
        {"C3", K::Capacitor, 4.7E-8, 0, 0, "C3", "U", "0", ""},
        {"C4", K::Capacitor, 4.7E-8, 0, 0, "C4", "U", "Z", ""},
        {"C5", K::Capacitor, 1E-9, 0, 0, "C5", "K", "Z", ""},
    };
    c.knobs = {{"Bass", {"R7"}}, {"Mid", {"R6"}}, {"Treble", {"R3"}}};
    return c;
}
} // namespace

const TCircuitPart* TCircuit::FindPart(std::string_view name) const
{
    for (const TCircuitPart& p : parts)
        if (SameTextNoCase(p.name, name))
            return &p;
    return nullptr;
}

const TCircuitPart* TCircuit::FindPartById(std::string_view id) const
{
    if (letter == 0)
        return FindPart(id);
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

void CheckCircuit(const TCircuit& c)
{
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
            if (generator || p.a != NodeSource || p.b != NodeIn)
                fail("it needs exactly one source resistance, from src to in");
            generator = true;
        }
        for (const std::string* n : {&p.a, &p.b, &p.wiper})
            if (*n == NodeOut)
                out = true;
    }
    if (!generator)
        fail("it has no source resistance");
    if (!out)
        fail("nothing connects to its output");
    std::set<std::string> knobNames;
    for (const TKnob& k : c.knobs) {
        if (k.name.empty() || !knobNames.insert(UpperCase(k.name)).second)
            fail("its knob names are empty or repeated");
        for (const std::string& pot : k.pots) {
            const TCircuitPart* p = c.FindPart(pot);
            if (!p || p->kind != K::Pot)
                fail("knob " + k.name + " turns " + pot + ", which is not one of its pots");
            if (c.KnobOfPot(pot) != &k)
                fail("pot " + pot + " is turned by two knobs");
        }
    }
}

TCircuitLibrary TCircuitLibrary::BuiltIns()
{
    TCircuitLibrary lib;
    for (TCircuit (*make)() : {BuiltinMarshall, BuiltinFender, BuiltinVox, BuiltinJames, BuiltinESeries,
                               BuiltinBench, BuiltinBigMuff, BuiltinHiwatt})
    {
        TCircuit c = make();
        c.drawing = BuiltinDrawing(c.key);
        lib.Add(std::move(c));
    }
    return lib;
}

const TCircuit& TCircuitLibrary::At(int index) const
{
    if (index < 0 || index >= Count())
        throw Error("Circuit page " + std::to_string(index) + " does not exist");
    return *FCircuits[std::size_t(index)];
}

void TCircuitLibrary::Add(TCircuit circuit)
{
    CheckCircuit(circuit);
    if (Find(circuit.key))
        throw Error("A circuit with the key \"" + circuit.key + "\" is already there");
    FCircuits.push_back(std::make_shared<const TCircuit>(std::move(circuit)));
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

int TCircuitLibrary::IndexOfLetter(char letter) const
{
    for (std::size_t i = 0; i < FCircuits.size(); ++i)
        if (letter != 0 && FCircuits[i]->letter == letter)
            return int(i);
    return -1;
}

TCircuitLibrary::TPartRef TCircuitLibrary::FindPartById(std::string_view id) const
{
    for (const auto& c : FCircuits)
        if (c->BuiltIn())
            if (const TCircuitPart* p = c->FindPartById(id))
                return {c.get(), p};
    return {};
}

TCircuitLibrary& MutableLibrary()
{
    static TCircuitLibrary library = TCircuitLibrary::BuiltIns();
    return library;
}

const TCircuitLibrary& Library()
{
    return MutableLibrary();
}

} // namespace qm
