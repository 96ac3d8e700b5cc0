/*
 * Constant tables describe the built-in tone stack circuits: the parts of each with their default
 * values, and one row per circuit that ties its page, letter and knobs to those parts. The lookups
 * search these tables and return indexes, references or pointers into them, which stay valid for
 * the whole run. BuildCatalogue copies the defaults into a symbol list, in an order of its own
 * that differs from the page order. A circuit's pots are named by identifier in its row, so
 * renaming a part means changing both places.
 */
#include "model/core/catalogue.h"

#include <iterator>
#include <string>

#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// Values are in ohms, farads and henries, and the last text states the same value for reading:
// 2.5E-10 is "250pF". The two are written separately, so change them together. The fourth number
// is the DC resistance, used for inductors, and the fifth the taper, used for pots; both are 0
// where they do not apply.
constexpr TComponentDef FenderParts[] = {
    {"FG", TSymbolKind::Generator, 38000, 0, 0, "Zsrc", "38kΩ"},
    {"FR1", TSymbolKind::Resistor, 100000, 0, 0, "R1", "100kΩ"},
    {"FR2", TSymbolKind::Pot, 250000, 0, ptLogA, "R2 (Treble)", "250kΩ"},
    {"FR3", TSymbolKind::Pot, 250000, 0, ptLogA, "R3 (Bass)", "250kΩ"},
    {"FR4", TSymbolKind::Pot, 10000, 0, ptLinear, "R4 (Mid)", "10kΩ"},
    {"FR5", TSymbolKind::Resistor, 1000000, 0, 0, "R5 (load)", "1MΩ"},
    {"FC1", TSymbolKind::Capacitor, 2.5E-10, 0, 0, "C1", "250pF"},
    {"FC2", TSymbolKind::Capacitor, 1E-7, 0, 0, "C2", "100nF"},
    {"FC3", TSymbolKind::Capacitor, 4.7E-8, 0, 0, "C3", "47nF"},
};

// There is no mid pot here, so the circuit's row has a null in that place.
constexpr TComponentDef VoxParts[] = {
    {"VG", TSymbolKind::Generator, 717, 0, 0, "Zsrc", "717Ω"},
    {"VR1", TSymbolKind::Resistor, 100000, 0, 0, "R1", "100kΩ"},
    {"VR2", TSymbolKind::Resistor, 10000, 0, 0, "R2", "10kΩ"},
    {"VR3", TSymbolKind::Pot, 1000000, 0, ptLogA, "R3 (Treble)", "1MΩ"},
    {"VR4", TSymbolKind::Pot, 1000000, 0, ptLogA, "R4 / (Bass)", "1MΩ"},
    {"VR5", TSymbolKind::Resistor, 600000, 0, 0, "R5", "600kΩ"},
    {"VC1", TSymbolKind::Capacitor, 2.2E-8, 0, 0, "C1", "22nF"},
    {"VC2", TSymbolKind::Capacitor, 2.2E-8, 0, 0, "C2", "22nF"},
    {"VC3", TSymbolKind::Capacitor, 4.7E-11, 0, 0, "C3", "47pF"},
};

constexpr TComponentDef MarshallParts[] = {
    {"MG", TSymbolKind::Generator, 1300, 0, 0, "Zsrc", "1.3kΩ"},
    {"MR1", TSymbolKind::Resistor, 33000, 0, 0, "R1", "33kΩ"},
    {"MR2", TSymbolKind::Pot, 220000, 0, ptLinear, "R2 (Treble)", "220kΩ"},
    {"MR3", TSymbolKind::Pot, 1000000, 0, ptLogB, "R3 (Bass)", "1MΩ"},
    {"MR4", TSymbolKind::Pot, 25000, 0, ptLinear, "R4 (Mid)", "25kΩ"},
    {"MR5", TSymbolKind::Resistor, 517000, 0, 0, "R5", "517kΩ"},
    {"MC1", TSymbolKind::Capacitor, 4.7E-10, 0, 0, "C1", "470pF"},
    {"MC2", TSymbolKind::Capacitor, 2.2E-8, 0, 0, "C2", "22nF"},
    {"MC3", TSymbolKind::Capacitor, 2.2E-8, 0, 0, "C3", "22nF"},
};

// The identifiers begin with B, which is also this circuit's letter. Bench and Big Muff use S and
// P, so the three do not collide.
constexpr TComponentDef JamesParts[] = {
    {"BG", TSymbolKind::Generator, 38000, 0, 0, "Zsrc", "38kΩ"},
    {"BR1", TSymbolKind::Resistor, 100000, 0, 0, "R1", "100kΩ"},
    {"BR2", TSymbolKind::Pot, 1000000, 0, ptLogB, "R2 / (Bass)", "1MΩ"},
    {"BR3", TSymbolKind::Resistor, 10000, 0, 0, "R3", "10kΩ"},
    {"BR4", TSymbolKind::Resistor, 180000, 0, 0, "R4", "180kΩ"},
    {"BR5", TSymbolKind::Resistor, 1000000, 0, 0, "R5", "1MΩ"},
    {"BR6", TSymbolKind::Pot, 470000, 0, ptLogB, "R6 / Treb", "470kΩ"},
    {"BC1", TSymbolKind::Capacitor, 4.7E-10, 0, 0, "C1", "470pF"},
    {"BC2", TSymbolKind::Capacitor, 4.7E-9, 0, 0, "C2", "4.7nF"},
    {"BC3", TSymbolKind::Capacitor, 3.3E-10, 0, 0, "C3", "330pF"},
    {"BC4", TSymbolKind::Capacitor, 3.3E-9, 0, 0, "C4", "3.3nF"},
};

// The pot captions are plain "R1" and "R4", while the pots of the other circuits name their
// control in the caption.
constexpr TComponentDef ESeriesParts[] = {
    {"EG", TSymbolKind::Generator, 1300, 0, 0, "Zsrc", "1.3kΩ"},
    {"ER1", TSymbolKind::Pot, 1000000, 0, ptLogA, "R1", "1MΩ"},
    {"ER2", TSymbolKind::Resistor, 220000, 0, 0, "R2", "220kΩ"},
    {"ER3", TSymbolKind::Resistor, 100000, 0, 0, "R3", "100kΩ"},
    {"ER4", TSymbolKind::Pot, 1000000, 0, ptLogA, "R4", "1MΩ"},
    {"ER5", TSymbolKind::Resistor, 220000, 0, 0, "R5", "220kΩ"},
    {"EC1", TSymbolKind::Capacitor, 1E-8, 0, 0, "C1", "10nF"},
    {"EC2", TSymbolKind::Capacitor, 2.5E-10, 0, 0, "C2", "250pF"},
    {"EC3", TSymbolKind::Capacitor, 1E-7, 0, 0, "C3", "100nF"},
    {"EC4", TSymbolKind::Capacitor, 5E-9, 0, 0, "C4", "5nF"},
};

// The inductors are the only parts with a DC resistance, 600 ohms each, which BuildCatalogue
// passes on with the inductance.
constexpr TComponentDef BenchParts[] = {
    {"SG", TSymbolKind::Generator, 13000, 0, 0, "Zsrc", "13kΩ"},
    {"SR1", TSymbolKind::Pot, 100000, 0, ptLogB, "R1 / Mid", "100kΩ"},
    {"SR2", TSymbolKind::Pot, 100000, 0, ptLogB, "R2 / Bass", "100kΩ"},
    {"SR3", TSymbolKind::Pot, 100000, 0, ptLogB, "R3 / Treble", "100kΩ"},
    {"SR4", TSymbolKind::Resistor, 51000, 0, 0, "R4", "51kΩ"},
    {"SR5", TSymbolKind::Resistor, 5100, 0, 0, "R5", "5.1kΩ"},
    {"SC1", TSymbolKind::Capacitor, 2.2E-8, 0, 0, "C1", "22nF"},
    {"SC2", TSymbolKind::Capacitor, 6.8E-9, 0, 0, "C2", "6.8nF"},
    {"SL1", TSymbolKind::Inductor, 6, 600, 0, "L1", "6H"},
    {"SL2", TSymbolKind::Inductor, 20, 600, 0, "L2", "20H"},
};

// The single pot is entered as the mid control, so bass and treble are null in the circuit's row.
constexpr TComponentDef BigMuffParts[] = {
    {"PG", TSymbolKind::Generator, 1000, 0, 0, "Zsrc", "1kΩ"},
    {"PR1", TSymbolKind::Resistor, 39000, 0, 0, "R1", "39kΩ"},
    {"PR2", TSymbolKind::Resistor, 22000, 0, 0, "R2", "22kΩ"},
    {"PR3", TSymbolKind::Pot, 100000, 0, ptLinear, "R3 / Mid (tone)", "100kΩ"},
    {"PR4", TSymbolKind::Resistor, 1000000, 0, 0, "R4", "1MΩ"},
    {"PC1", TSymbolKind::Capacitor, 4E-9, 0, 0, "C1", "4nF"},
    {"PC2", TSymbolKind::Capacitor, 1E-8, 0, 0, "C2", "10nF"},
};

constexpr TComponentDef HiwattParts[] = {
    {"HG", TSymbolKind::Generator, 48400, 0, 0, "ZSrc", "48.4kΩ"},
    {"HR1", TSymbolKind::Resistor, 100000, 0, 0, "R1", "100kΩ"},
    {"HR2", TSymbolKind::Resistor, 220000, 0, 0, "R2", "220kΩ"},
    {"HR3", TSymbolKind::Pot, 220000, 0, ptLinear, "Trb R3", "220kΩ"},
    {"HR4", TSymbolKind::Resistor, 22000, 0, 0, "R4", "22kΩ"},
    {"HR5", TSymbolKind::Resistor, 22000, 0, 0, "R5", "22kΩ"},
    {"HR6", TSymbolKind::Pot, 100000, 0, ptLinear, "R6 Mid", "100kΩ"},
    {"HR7", TSymbolKind::Pot, 470000, 0, ptLogB, "Bass R7", "470kΩ"},
    {"HR8", TSymbolKind::Resistor, 220000, 0, 0, "R8", "220kΩ"},
    {"HC1", TSymbolKind::Capacitor, 1E-9, 0, 0, "C1", "1nF"},
    {"HC2", TSymbolKind::Capacitor, 2.2E-10, 0, 0, "C2", "220pF"},
    {"HC3", TSymbolKind::Capacitor, 4.7E-8, 0, 0, "C3", "47nF"},
    {"HC4", TSymbolKind::Capacitor, 4.7E-8, 0, 0, "C4", "47nF"},
    {"HC5", TSymbolKind::Capacitor, 1E-9, 0, 0, "C5", "1nF"},
};

// Same order as the pots in the parts table: ER1 is the treble pot and ER4 the bass pot.
constexpr const char* ESeriesTexts[] = {"Treble", "Bass"};

// One row per circuit, by page index.
constexpr TCircuitDef CircuitTable[] = {
    {"tabMarshall", "Marshall", 'M', "Marshall", "MR3", "MR4", "MR2", MarshallParts, {}},
    {"tabFender", "Fender", 'F', "Fender", "FR3", "FR4", "FR2", FenderParts, {}},
    {"tabVox", "Vox", 'V', "Vox", "VR4", nullptr, "VR3", VoxParts, {}},
    {"tabBaxa1", "James", 'B', "James", "BR2", nullptr, "BR6", JamesParts, {}},
    {"tabEseries", "E series", 'E', "E series", "ER4", nullptr, "ER1", ESeriesParts, ESeriesTexts},
    {"tabSBench", "Bench", 'S', "Bench", "SR2", "SR1", "SR3", BenchParts, {}},
    {"tabMuff", "Big muff", 'P', "Big Muff", nullptr, "PR3", nullptr, BigMuffParts, {}},
    {"tabHiwatt", "Hiwatt", 'H', "Hiwatt", "HR7", "HR6", "HR3", HiwattParts, {}},
};

// A row's place is its page index, so Marshall is page 0 and Fender page 1. The ci constants must
// follow any reordering, because BuildCatalogue uses them as indexes into this table.
static_assert(std::size(CircuitTable) == CircuitCount, "one row per circuit");

// The order in which the components enter the list.
constexpr int BuildOrder[] = {ciFender, ciVox, ciMarshall, ciJames, ciESeries, ciBench, ciBigMuff, ciHiwatt};
// This compares the number of entries, so a new circuit needs its own distinct constant in the
// list.
static_assert(std::size(BuildOrder) == CircuitCount, "every circuit is built once");

} // namespace

std::span<const TCircuitDef> Circuits()
{
    return CircuitTable;
}

// The index searches return -1 when nothing matches; passing that on ends in the Error here
// instead of a read outside the table.
const TCircuitDef& Circuit(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= CircuitCount)
        throw Error("Circuit page " + std::to_string(pageIndex) + " does not exist");
    return CircuitTable[pageIndex];
}

// The first match in page order wins, and -1 means no circuit has the caption. With ignoreCase
// off, the spelling must match exactly.
int CircuitIndexByCaption(std::string_view caption, bool ignoreCase)
{
    for (int i = 0; i < CircuitCount; ++i) {
        const std::string_view name = CircuitTable[i].caption;
        if (ignoreCase ? SameTextNoCase(name, caption) : name == caption)
            return i;
    }
    return -1;
}

// The comparison is exact: 'F' finds Fender, 'f' gives -1.
int CircuitIndexByLetter(char letter)
{
    for (int i = 0; i < CircuitCount; ++i)
        if (CircuitTable[i].letter == letter)
            return i;
    return -1;
}

// One search over all circuits is enough because no identifier occurs twice, each circuit's parts
// starting with its own letter. The case of the identifier does not matter, and an unknown one
// gives null.
const TComponentDef* FindComponentDef(std::string_view id)
{
    for (const TCircuitDef& circuit : CircuitTable)
        for (const TComponentDef& def : circuit.components)
            if (SameTextNoCase(def.id, id))
                return &def;
    return nullptr;
}

// Parts are added in BuildOrder and, within a circuit, in table order, from Fender's FG to
// Hiwatt's HC5, 79 in all. The list is not emptied first, so whatever it already holds is left to
// the caller.
void BuildCatalogue(TSymbolList& list)
{
    for (const int page : BuildOrder) {
        for (const TComponentDef& def : CircuitTable[page].components) {
            // There is no default branch: a new kind of symbol needs a case here, or its parts
            // would be left out of the list without an error.
            switch (def.kind) {
            case TSymbolKind::Generator:
                list.AddGenerator(def.id, def.value);
                break;
            case TSymbolKind::Resistor:
                list.AddResistor(def.id, def.value);
                break;
            case TSymbolKind::Pot:
                list.AddPot(def.id, def.value, def.taper);
                break;
            case TSymbolKind::Capacitor:
                list.AddCapacitor(def.id, def.value);
                break;
            case TSymbolKind::Inductor:
                // The series resistance goes in with the inductance: SL1 is added as 6 H with 600
                // ohms.
                list.AddInductor(def.id, def.value, def.dcResistance);
                break;
            }
        }
    }
}

TControlRows ControlRowsOf(int pageIndex)
{
    // A row is enabled exactly when the circuit has a pot for it.
    const TCircuitDef& c = Circuit(pageIndex);
    // Vox gives bass and treble without mid, Big Muff mid alone. A page that does not exist has
    // already thrown in Circuit.
    return TControlRows{c.bassPot != nullptr, c.midPot != nullptr, c.treblePot != nullptr};
}

} // namespace qm
