#include "calc/calcparams.h"

#include <iterator>

#include "calc/responses.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/error.h"

namespace qm {

TCalcParams CalcParams{};

namespace {

// What a fill reads, by the part's local name ("R1"), with the pot's position.
struct TDesignSource {
    const TCircuit& circuit;
    const TDesign& design;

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
    void (*fillDesign)(const TDesignSource&, TCalcParams&);
    TResponseFunc response;
};

constexpr TCircuitCalc CalcTable[] = {
    {"marshall", FillMarshall<TDesignSource>, ResponseMarshall},
    {"fender", FillFender<TDesignSource>, ResponseFender},
    {"vox", FillVox<TDesignSource>, ResponseVox},
    {"james", FillJames<TDesignSource>, ResponseJames},
    {"e-series", FillESeries<TDesignSource>, ResponseESeries},
    {"bench", FillBench<TDesignSource>, ResponseBench},
    {"big-muff", FillBigMuff<TDesignSource>, ResponseBigMuff},
    {"hiwatt", FillHiwatt<TDesignSource>, ResponseHiwatt},
};

const TCircuitCalc* CalcOf(std::string_view key)
{
    for (const TCircuitCalc& c : CalcTable)
        if (key == c.key)
            return &c;
    return nullptr;
}

} // namespace

bool FillCalcParams(const TCircuit& circuit, const TDesign& design, TCalcParams& params)
{
    const TCircuitCalc* calc = CalcOf(circuit.key);
    if (!calc)
        return false;
    calc->fillDesign(TDesignSource{circuit, design}, params);
    return true;
}

TResponseFunc ResponseOf(std::string_view key)
{
    const TCircuitCalc* calc = CalcOf(key);
    return calc ? calc->response : nullptr;
}

} // namespace qm
