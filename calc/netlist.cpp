#include "calc/netlist.h"

#include <string>

#include "model/core/catalogue.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

using K = TSymbolKind;

constexpr TNetPart MarshallNet[] = {
    {"MG", K::Generator, "src", "in"},
    {"MR1", K::Resistor, "in", "A"},
    {"MR2", K::Pot, "T", "B", "out"},
    {"MR3", K::Pot, "M", "B", "M"},
    {"MR4", K::Pot, "M", "0", "X"},
    {"MR5", K::Resistor, "out", "0"},
    {"MC1", K::Capacitor, "in", "T"},
    {"MC2", K::Capacitor, "A", "B"},
    {"MC3", K::Capacitor, "A", "X"},
};

constexpr TNetPart FenderNet[] = {
    {"FG", K::Generator, "src", "in"},
    {"FR1", K::Resistor, "in", "A"},
    {"FR2", K::Pot, "T", "B", "out"},
    {"FR3", K::Pot, "M", "B", "M"},
    {"FR4", K::Pot, "M", "0", "M"},
    {"FR5", K::Resistor, "out", "0"},
    {"FC1", K::Capacitor, "in", "T"},
    {"FC2", K::Capacitor, "A", "B"},
    {"FC3", K::Capacitor, "A", "M"},
};

constexpr TNetPart VoxNet[] = {
    {"VG", K::Generator, "src", "in"},
    {"VR1", K::Resistor, "in", "A"},
    {"VR2", K::Resistor, "D", "0"},
    {"VR3", K::Pot, "T", "B", "out"},
    {"VR4", K::Pot, "0", "B", "X"},
    {"VR5", K::Resistor, "out", "0"},
    {"VC1", K::Capacitor, "A", "D"},
    {"VC2", K::Capacitor, "A", "B"},
    {"VC3", K::Capacitor, "in", "T"},
    // The wire from the bass wiper to the C1/R2 junction, as the routine has it.
    {"VLink", K::Resistor, "D", "X", nullptr, 0.001},
};

constexpr TNetPart JamesNet[] = {
    {"BG", K::Generator, "src", "in"},
    {"BR1", K::Resistor, "in", "P"},
    {"BR2", K::Pot, "P", "Q", "V"},
    {"BR3", K::Resistor, "Q", "0"},
    {"BR4", K::Resistor, "V", "out"},
    {"BR5", K::Resistor, "out", "0"},
    {"BR6", K::Pot, "T", "U", "out"},
    {"BC1", K::Capacitor, "P", "V"},
    {"BC2", K::Capacitor, "V", "Q"},
    {"BC3", K::Capacitor, "in", "T"},
    {"BC4", K::Capacitor, "U", "0"},
};

constexpr TNetPart ESeriesNet[] = {
    {"EG", K::Generator, "src", "in"},
    {"ER1", K::Pot, "A", "B", "out"},
    {"ER2", K::Resistor, "N", "0"},
    {"ER3", K::Resistor, "N", "K"},
    {"ER4", K::Pot, "U", "0", "K"},
    {"ER5", K::Resistor, "K", "out"},
    {"EC1", K::Capacitor, "B", "0"},
    {"EC2", K::Capacitor, "in", "A"},
    {"EC3", K::Capacitor, "in", "N"},
    {"EC4", K::Capacitor, "U", "0"},
};

constexpr TNetPart BenchNet[] = {
    {"SG", K::Generator, "src", "in"},
    {"SR1", K::Pot, "in", "0", "W1"},
    {"SR2", K::Pot, "in", "0", "W2"},
    {"SR3", K::Pot, "in", "0", "W3"},
    {"SR4", K::Resistor, "in", "out"},
    {"SR5", K::Resistor, "out", "0"},
    {"SC1", K::Capacitor, "W1", "J"},
    {"SC2", K::Capacitor, "W3", "out"},
    {"SL1", K::Inductor, "J", "out"},
    {"SL2", K::Inductor, "W2", "out"},
};

constexpr TNetPart BigMuffNet[] = {
    {"PG", K::Generator, "src", "in"},
    {"PR1", K::Resistor, "in", "X"},
    {"PR2", K::Resistor, "Y", "0"},
    {"PR3", K::Pot, "Y", "X", "out"},
    {"PR4", K::Resistor, "out", "0"},
    {"PC1", K::Capacitor, "in", "Y"},
    {"PC2", K::Capacitor, "X", "0"},
};

constexpr TNetPart HiwattNet[] = {
    {"HG", K::Generator, "src", "in"},
    {"HR1", K::Resistor, "in", "U"},
    {"HR2", K::Resistor, "Q", "S"},
    {"HR3", K::Pot, "T", "S", "W"},
    {"HR4", K::Resistor, "W", "out"},
    {"HR5", K::Resistor, "S", "K"},
    {"HR6", K::Pot, "K", "Z", "K"},
    {"HR7", K::Pot, "Z", "0", "Z"},
    {"HR8", K::Resistor, "out", "0"},
    {"HC1", K::Capacitor, "in", "Q"},
    {"HC2", K::Capacitor, "Q", "T"},
    {"HC3", K::Capacitor, "U", "0"},
    {"HC4", K::Capacitor, "U", "Z"},
    {"HC5", K::Capacitor, "K", "Z"},
};

constexpr TNetlist Netlists[] = {
    {ciMarshall, MarshallNet}, {ciFender, FenderNet},   {ciVox, VoxNet},         {ciJames, JamesNet},
    {ciESeries, ESeriesNet},   {ciBench, BenchNet},     {ciBigMuff, BigMuffNet}, {ciHiwatt, HiwattNet},
};
static_assert(std::size(Netlists) == CircuitCount, "one netlist per circuit");

} // namespace

const TNetlist& NetlistOf(int circuit)
{
    if (circuit < 0 || circuit >= CircuitCount)
        throw Error("Circuit page " + std::to_string(circuit) + " has no netlist");
    return Netlists[circuit];
}

} // namespace qm

namespace qm {

TControl ControlOfPot(int circuit, std::string_view id)
{
    const TCircuitDef& def = Circuit(circuit);
    auto is = [&](const char* pot) { return pot && SameTextNoCase(pot, id); };
    if (is(def.bassPot))
        return TControl::Bass;
    if (is(def.midPot))
        return TControl::Mid;
    if (is(def.treblePot))
        return TControl::Treble;
    throw Error("Pot " + std::string(id) + " has no control on page " + std::to_string(circuit));
}

const char* ControlName(TControl control)
{
    switch (control) {
    case TControl::Bass:
        return "bass";
    case TControl::Mid:
        return "mid";
    case TControl::Treble:
        return "treble";
    }
    return "";
}

} // namespace qm
