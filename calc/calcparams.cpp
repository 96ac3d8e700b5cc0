/*
 * Maps a circuit's parts and pot positions onto the flat block of resistor, capacitor and inductor
 * slots used for the response calculation. Each circuit in the table has one fill template,
 * written against a source that offers value, valueR, lower and upper, so the same mapping serves
 * the live component list and a design. A table ties the circuit's key to both instantiations and
 * to its response routine, and lookups by page first turn the page into a key. For a circuit
 * without a row the page fill throws, the design fill returns false and the response lookups give
 * null.
 */
#include "calc/calcparams.h"

#include <iterator>

#include "calc/responses.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/error.h"

namespace qm {

// A block shared by the whole program. The fills below do not name it: they write to whichever
// block the caller passes.
TCalcParams CalcParams{};

namespace {

// What a fill reads, by the part's local name ("R1"), with the pot's
// position: the live component list (by the built-in's identifiers, through
// the three controls) or a design.
struct TListSource {
    // The source only borrows the circuit and the list; it is built as a temporary for a single
    // fill.
    const TCircuit& circuit;
    const TSymbolList& list;
    TTrackPos bass, mid, treble;

    std::string id(const char* name) const { return circuit.IdOf(name); }
    TTrackPos at(const char* pot) const
    {
        // The list's callers still hand the three rows over one by one.
        const TKnob* k = circuit.KnobOfPot(pot);
        // A pot that no knob drives gets a default position instead of an error.
        if (!k)
            return TTrackPos{};
        // Knobs are told apart by address, so their order in the circuit matters: the first takes
        // bass, the second mid, and any later one treble.
        return k == &circuit.knobs[0] ? bass : k == &circuit.knobs[1] ? mid : treble;
    }
    double value(const char* name) const { return list.GetValue(id(name)); }
    double valueR(const char* name) const { return list.GetValueR(id(name)); }
    double lower(const char* pot) const { return list.GetPotLower(id(pot), at(pot)); }
    double upper(const char* pot) const { return list.GetPotUpper(id(pot), at(pot)); }
};

// Needs no track positions, unlike the list source, because the pot halves are worked out from the
// design itself.
struct TDesignSource {
    const TCircuit& circuit;
    const TDesign& design;

    // Returns a reference into the design, valid as long as the design's part is. A missing part
    // throws, so value and valueR never meet a null pointer.
    const TPartValue& part(const char* name) const
    {
        if (const TPartValue* p = design.Part(name))
            return *p;
        throw Error("The design has no part " + std::string(name));
    }
    double value(const char* name) const { return part(name).value; }
    double valueR(const char* name) const { return part(name).dcResistance; }
    double lower(const char* pot) const { return PotLower(circuit, design, pot); }
    double upper(const char* pot) const { return PotUpper(circuit, design, pot); }
};

// Each fill writes its circuit's slots one by one, straight into the block: a
// failed lookup leaves the slots before it new and the rest as they were.
template <class S>
void FillMarshall(const S& s, TCalcParams& p)
{
    // In this circuit the upper half of a split pot goes to the slot ending in a, the lower half
    // to b. R3 uses its lower half alone and so has one slot.
    p.R1 = s.value("R1");
    p.R2a = s.upper("R2");
    p.R2b = s.lower("R2");
    p.R3 = s.lower("R3");
    p.R4a = s.upper("R4");
    p.R4b = s.lower("R4");
    p.R5 = s.value("R5");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.C3 = s.value("C3");
    p.Rg = s.value("G");
}

template <class S>
void FillFender(const S& s, TCalcParams& p)
{
    p.R1 = s.value("R1");
    p.R2a = s.upper("R2");
    p.R2b = s.lower("R2");
    p.R3 = s.lower("R3");
    // R4 has a single slot here, where the Marshall fill splits it into R4a and R4b. A slot's
    // meaning depends on the circuit, so a block filled for one does not suit another's response.
    p.R4 = s.lower("R4");
    p.R5 = s.value("R5");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.C3 = s.value("C3");
    p.Rg = s.value("G");
}

template <class S>
void FillVox(const S& s, TCalcParams& p)
{
    p.R1 = s.value("R1");
    p.R2 = s.value("R2");
    p.R3a = s.upper("R3");
    p.R3b = s.lower("R3");
    // The halves of R4 go in the opposite way to those of R3. With 30k below and 70k above on both
    // pots, R3a is 70k but R4a is 30k; exchanging them would mirror the control.
    p.R4a = s.lower("R4");
    p.R4b = s.upper("R4");
    p.R5 = s.value("R5");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.C3 = s.value("C3");
    p.Rg = s.value("G");
}

template <class S>
void FillJames(const S& s, TCalcParams& p)
{
    p.R1 = s.value("R1");
    p.R2a = s.upper("R2");
    p.R2b = s.lower("R2");
    p.R3 = s.value("R3");
    p.R4 = s.value("R4");
    p.R5 = s.value("R5");
    p.R6a = s.upper("R6");
    p.R6b = s.lower("R6");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.C3 = s.value("C3");
    // Circuits without a C4, such as Fender, leave this slot alone, so a block used again after
    // this fill still holds the value from here.
    p.C4 = s.value("C4");
    p.Rg = s.value("G");
}

template <class S>
void FillESeries(const S& s, TCalcParams& p)
{
    p.R1a = s.upper("R1");
    p.R1b = s.lower("R1");
    p.R2 = s.value("R2");
    p.R3 = s.value("R3");
    // Reversed against R1 above: the lower half goes to the a slot.
    p.R4a = s.lower("R4");
    p.R4b = s.upper("R4");
    p.R5 = s.value("R5");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.C3 = s.value("C3");
    p.C4 = s.value("C4");
    p.Rg = s.value("G");
}

template <class S>
void FillBench(const S& s, TCalcParams& p)
{
    p.R1a = s.upper("R1");
    p.R1b = s.lower("R1");
    p.R2a = s.upper("R2");
    p.R2b = s.lower("R2");
    p.R3a = s.upper("R3");
    p.R3b = s.lower("R3");
    p.R4 = s.value("R4");
    p.R5 = s.value("R5");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.L1 = s.value("L1");
    p.L2 = s.value("L2");
    // An inductor fills two slots from one part: its value goes to L1 and its DC resistance to
    // RL1.
    p.RL1 = s.valueR("L1");
    p.RL2 = s.valueR("L2");
    p.Rg = s.value("G");
}

// The tone pot's lower part goes into R3a.
template <class S>
void FillBigMuff(const S& s, TCalcParams& p)
{
    p.R1 = s.value("R1");
    p.R2 = s.value("R2");
    p.R3a = s.lower("R3");
    p.R3b = s.upper("R3");
    p.R4 = s.value("R4");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.Rg = s.value("G");
}

template <class S>
void FillHiwatt(const S& s, TCalcParams& p)
{
    p.R1 = s.value("R1");
    p.R2 = s.value("R2");
    p.R3a = s.upper("R3");
    p.R3b = s.lower("R3");
    p.R4 = s.value("R4");
    p.R5 = s.value("R5");
    // R6 and R7 are pots of which only the lower half counts, while R3 needs both halves.
    p.R6 = s.lower("R6");
    p.R7 = s.lower("R7");
    p.R8 = s.value("R8");
    p.C1 = s.value("C1");
    p.C2 = s.value("C2");
    p.C3 = s.value("C3");
    p.C4 = s.value("C4");
    p.C5 = s.value("C5");
    p.Rg = s.value("G");
}

// The loop routines and their fills, by circuit key: the exact fast path of
// the built-ins.
struct TCircuitCalc {
    const char* key;
    // Two pointers are needed because each source type has its own instantiation of the fill
    // template.
    void (*fillList)(const TListSource&, TCalcParams&);
    void (*fillDesign)(const TDesignSource&, TCalcParams&);
    TResponseFunc response;
};

// Rows are found by key, so their order is free, but each key must equal the circuit's own key
// exactly. A circuit added here needs a fill and a response that agree on the slots.
constexpr TCircuitCalc CalcTable[] = {
    {"marshall", FillMarshall<TListSource>, FillMarshall<TDesignSource>, ResponseMarshall},
    {"fender", FillFender<TListSource>, FillFender<TDesignSource>, ResponseFender},
    {"vox", FillVox<TListSource>, FillVox<TDesignSource>, ResponseVox},
    {"james", FillJames<TListSource>, FillJames<TDesignSource>, ResponseJames},
    {"e-series", FillESeries<TListSource>, FillESeries<TDesignSource>, ResponseESeries},
    {"bench", FillBench<TListSource>, FillBench<TDesignSource>, ResponseBench},
    {"big-muff", FillBigMuff<TListSource>, FillBigMuff<TDesignSource>, ResponseBigMuff},
    {"hiwatt", FillHiwatt<TListSource>, FillHiwatt<TDesignSource>, ResponseHiwatt},
};

const TCircuitCalc* CalcOf(std::string_view key)
{
    for (const TCircuitCalc& c : CalcTable)
        if (key == c.key)
            return &c;
    return nullptr;
}

const TCircuitCalc* CalcOfPage(int pageIndex)
{
    // Checked before the library is indexed. Null can therefore mean a page out of range or a
    // library circuit that has no row in the table.
    if (pageIndex < 0 || pageIndex >= Library().Count())
        return nullptr;
    return CalcOf(Library().At(pageIndex).key);
}

} // namespace

void FillCalcParams(int pageIndex, TTrackPos bass, TTrackPos mid, TTrackPos treble, const TSymbolList& list,
                    TCalcParams& params)
{
    const TCircuitCalc* calc = CalcOfPage(pageIndex);
    // Thrown before any slot is written, so the caller's block is unchanged in this case.
    if (!calc)
        throw Error("Vars not initialised in TfrmMain::SetCalcParms");
    // The three positions share one type and are matched by order alone, so a swap here would
    // compile and turn the wrong pots.
    calc->fillList(TListSource{Library().At(pageIndex), list, bass, mid, treble}, params);
}

// False means only that the circuit has no row, and the block is then untouched. A part missing
// from the design still throws: for Marshall without C2, the slots up to C1 are new while C2, C3
// and Rg keep their old values.
bool FillCalcParams(const TCircuit& circuit, const TDesign& design, TCalcParams& params)
{
    const TCircuitCalc* calc = CalcOf(circuit.key);
    if (!calc)
        return false;
    calc->fillDesign(TDesignSource{circuit, design}, params);
    return true;
}

// Null is an ordinary answer here, where the fill for the same page would throw, so callers must
// test it before calling the routine.
TResponseFunc ResponseForPage(int pageIndex)
{
    const TCircuitCalc* calc = CalcOfPage(pageIndex);
    return calc ? calc->response : nullptr;
}

TResponseFunc ResponseOf(std::string_view key)
{
    const TCircuitCalc* calc = CalcOf(key);
    return calc ? calc->response : nullptr;
}

} // namespace qm
