#include "calc/calcparams.h"

#include <iterator>

#include "calc/responses.h"
#include "model/core/catalogue.h"
#include "model/core/error.h"

namespace qm {

TCalcParams CalcParams{};

namespace {

// What a fill reads: the component list and the three controls.
struct TFillSource {
    const TSymbolList& list;
    TTrackPos bass, mid, treble;

    double value(const char* id) const { return list.GetValue(id); }
    double valueR(const char* id) const { return list.GetValueR(id); }
    double lower(const char* id, TTrackPos c) const { return list.GetPotLower(id, c); }
    double upper(const char* id, TTrackPos c) const { return list.GetPotUpper(id, c); }
};

// Each fill writes its circuit's slots one by one, straight into the block: a
// failed lookup leaves the slots before it new and the rest as they were.
void FillMarshall(const TFillSource& s, TCalcParams& p)
{
    p.R1 = s.value("MR1");
    p.R2a = s.upper("MR2", s.treble);
    p.R2b = s.lower("MR2", s.treble);
    p.R3 = s.lower("MR3", s.bass);
    p.R4a = s.upper("MR4", s.mid);
    p.R4b = s.lower("MR4", s.mid);
    p.R5 = s.value("MR5");
    p.C1 = s.value("MC1");
    p.C2 = s.value("MC2");
    p.C3 = s.value("MC3");
    p.Rg = s.value("MG");
}

void FillFender(const TFillSource& s, TCalcParams& p)
{
    p.R1 = s.value("FR1");
    p.R2a = s.upper("FR2", s.treble);
    p.R2b = s.lower("FR2", s.treble);
    p.R3 = s.lower("FR3", s.bass);
    p.R4 = s.lower("FR4", s.mid);
    p.R5 = s.value("FR5");
    p.C1 = s.value("FC1");
    p.C2 = s.value("FC2");
    p.C3 = s.value("FC3");
    p.Rg = s.value("FG");
}

void FillVox(const TFillSource& s, TCalcParams& p)
{
    p.R1 = s.value("VR1");
    p.R2 = s.value("VR2");
    p.R3a = s.upper("VR3", s.treble);
    p.R3b = s.lower("VR3", s.treble);
    p.R4a = s.lower("VR4", s.bass);
    p.R4b = s.upper("VR4", s.bass);
    p.R5 = s.value("VR5");
    p.C1 = s.value("VC1");
    p.C2 = s.value("VC2");
    p.C3 = s.value("VC3");
    p.Rg = s.value("VG");
}

void FillJames(const TFillSource& s, TCalcParams& p)
{
    p.R1 = s.value("BR1");
    p.R2a = s.upper("BR2", s.bass);
    p.R2b = s.lower("BR2", s.bass);
    p.R3 = s.value("BR3");
    p.R4 = s.value("BR4");
    p.R5 = s.value("BR5");
    p.R6a = s.upper("BR6", s.treble);
    p.R6b = s.lower("BR6", s.treble);
    p.C1 = s.value("BC1");
    p.C2 = s.value("BC2");
    p.C3 = s.value("BC3");
    p.C4 = s.value("BC4");
    p.Rg = s.value("BG");
}

void FillESeries(const TFillSource& s, TCalcParams& p)
{
    p.R1a = s.upper("ER1", s.treble);
    p.R1b = s.lower("ER1", s.treble);
    p.R2 = s.value("ER2");
    p.R3 = s.value("ER3");
    p.R4a = s.lower("ER4", s.bass);
    p.R4b = s.upper("ER4", s.bass);
    p.R5 = s.value("ER5");
    p.C1 = s.value("EC1");
    p.C2 = s.value("EC2");
    p.C3 = s.value("EC3");
    p.C4 = s.value("EC4");
    p.Rg = s.value("EG");
}

void FillBench(const TFillSource& s, TCalcParams& p)
{
    p.R1a = s.upper("SR1", s.mid);
    p.R1b = s.lower("SR1", s.mid);
    p.R2a = s.upper("SR2", s.bass);
    p.R2b = s.lower("SR2", s.bass);
    p.R3a = s.upper("SR3", s.treble);
    p.R3b = s.lower("SR3", s.treble);
    p.R4 = s.value("SR4");
    p.R5 = s.value("SR5");
    p.C1 = s.value("SC1");
    p.C2 = s.value("SC2");
    p.L1 = s.value("SL1");
    p.L2 = s.value("SL2");
    p.RL1 = s.valueR("SL1");
    p.RL2 = s.valueR("SL2");
    p.Rg = s.value("SG");
}

// The tone pot's lower part goes into R3a.
void FillBigMuff(const TFillSource& s, TCalcParams& p)
{
    p.R1 = s.value("PR1");
    p.R2 = s.value("PR2");
    p.R3a = s.lower("PR3", s.mid);
    p.R3b = s.upper("PR3", s.mid);
    p.R4 = s.value("PR4");
    p.C1 = s.value("PC1");
    p.C2 = s.value("PC2");
    p.Rg = s.value("PG");
}

void FillHiwatt(const TFillSource& s, TCalcParams& p)
{
    p.R1 = s.value("HR1");
    p.R2 = s.value("HR2");
    p.R3a = s.upper("HR3", s.treble);
    p.R3b = s.lower("HR3", s.treble);
    p.R4 = s.value("HR4");
    p.R5 = s.value("HR5");
    p.R6 = s.lower("HR6", s.mid);
    p.R7 = s.lower("HR7", s.bass);
    p.R8 = s.value("HR8");
    p.C1 = s.value("HC1");
    p.C2 = s.value("HC2");
    p.C3 = s.value("HC3");
    p.C4 = s.value("HC4");
    p.C5 = s.value("HC5");
    p.Rg = s.value("HG");
}

// What the calculation knows of each circuit, by page index.
struct TCircuitCalc {
    void (*fill)(const TFillSource&, TCalcParams&);
    TResponseFunc response;
};

constexpr TCircuitCalc CalcTable[] = {
    {FillMarshall, ResponseMarshall}, // ciMarshall
    {FillFender, ResponseFender},     // ciFender
    {FillVox, ResponseVox},           // ciVox
    {FillJames, ResponseJames},       // ciJames
    {FillESeries, ResponseESeries},   // ciESeries
    {FillBench, ResponseBench},       // ciBench
    {FillBigMuff, ResponseBigMuff},   // ciBigMuff
    {FillHiwatt, ResponseHiwatt},     // ciHiwatt
};
static_assert(std::size(CalcTable) == CircuitCount, "one calculation row per circuit");

} // namespace

void FillCalcParams(int pageIndex, TTrackPos bass, TTrackPos mid, TTrackPos treble, const TSymbolList& list,
                    TCalcParams& params)
{
    if (pageIndex < 0 || pageIndex >= CircuitCount)
        throw Error("Vars not initialised in TfrmMain::SetCalcParms");
    CalcTable[pageIndex].fill(TFillSource{list, bass, mid, treble}, params);
}

TResponseFunc ResponseForPage(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= CircuitCount)
        return nullptr;
    return CalcTable[pageIndex].response;
}

} // namespace qm
