#include "calc/calcparams.h"

#include "model/core/error.h"

namespace qm {

TCalcParams CalcParams{};

void FillCalcParams(int pageIndex, TTrackPos bass, TTrackPos mid, TTrackPos treble, const TSymbolList& list,
                    TCalcParams& p)
{
    // Slots are written one by one in this order, straight into the block: a failed
    // lookup leaves the slots before it new and the rest as they were.
    auto value = [&](const char* id) { return list.GetValue(id); };
    auto lower = [&](const char* id, TTrackPos c) { return list.GetPotLower(id, c); };
    auto upper = [&](const char* id, TTrackPos c) { return list.GetPotUpper(id, c); };

    switch (pageIndex) {
    case 1: // Fender
        p.R1 = value("FR1");
        p.R2a = upper("FR2", treble);
        p.R2b = lower("FR2", treble);
        p.R3 = lower("FR3", bass);
        p.R4 = lower("FR4", mid);
        p.R5 = value("FR5");
        p.C1 = value("FC1");
        p.C2 = value("FC2");
        p.C3 = value("FC3");
        p.Rg = value("FG");
        return;
    case 2: // Vox
        p.R1 = value("VR1");
        p.R2 = value("VR2");
        p.R3a = upper("VR3", treble);
        p.R3b = lower("VR3", treble);
        p.R4a = lower("VR4", bass);
        p.R4b = upper("VR4", bass);
        p.R5 = value("VR5");
        p.C1 = value("VC1");
        p.C2 = value("VC2");
        p.C3 = value("VC3");
        p.Rg = value("VG");
        return;
    case 0: // Marshall
        p.R1 = value("MR1");
        p.R2a = upper("MR2", treble);
        p.R2b = lower("MR2", treble);
        p.R3 = lower("MR3", bass);
        p.R4a = upper("MR4", mid);
        p.R4b = lower("MR4", mid);
        p.R5 = value("MR5");
        p.C1 = value("MC1");
        p.C2 = value("MC2");
        p.C3 = value("MC3");
        p.Rg = value("MG");
        return;
    case 3: // James
        p.R1 = value("BR1");
        p.R2a = upper("BR2", bass);
        p.R2b = lower("BR2", bass);
        p.R3 = value("BR3");
        p.R4 = value("BR4");
        p.R5 = value("BR5");
        p.R6a = upper("BR6", treble);
        p.R6b = lower("BR6", treble);
        p.C1 = value("BC1");
        p.C2 = value("BC2");
        p.C3 = value("BC3");
        p.C4 = value("BC4");
        p.Rg = value("BG");
        return;
    case 4: // E series
        p.R1a = upper("ER1", treble);
        p.R1b = lower("ER1", treble);
        p.R2 = value("ER2");
        p.R3 = value("ER3");
        p.R4a = lower("ER4", bass);
        p.R4b = upper("ER4", bass);
        p.R5 = value("ER5");
        p.C1 = value("EC1");
        p.C2 = value("EC2");
        p.C3 = value("EC3");
        p.C4 = value("EC4");
        p.Rg = value("EG");
        return;
    case 5: // Bench
        p.R1a = upper("SR1", mid);
        p.R1b = lower("SR1", mid);
        p.R2a = upper("SR2", bass);
        p.R2b = lower("SR2", bass);
        p.R3a = upper("SR3", treble);
        p.R3b = lower("SR3", treble);
        p.R4 = value("SR4");
        p.R5 = value("SR5");
        p.C1 = value("SC1");
        p.C2 = value("SC2");
        p.L1 = value("SL1");
        p.L2 = value("SL2");
        p.RL1 = list.GetValueR("SL1");
        p.RL2 = list.GetValueR("SL2");
        p.Rg = value("SG");
        return;
    case 6: // Big muff: the tone pot's lower part goes into R3a
        p.R1 = value("PR1");
        p.R2 = value("PR2");
        p.R3a = lower("PR3", mid);
        p.R3b = upper("PR3", mid);
        p.R4 = value("PR4");
        p.C1 = value("PC1");
        p.C2 = value("PC2");
        p.Rg = value("PG");
        return;
    case 7: // Hiwatt
        p.R1 = value("HR1");
        p.R2 = value("HR2");
        p.R3a = upper("HR3", treble);
        p.R3b = lower("HR3", treble);
        p.R4 = value("HR4");
        p.R5 = value("HR5");
        p.R6 = lower("HR6", mid);
        p.R7 = lower("HR7", bass);
        p.R8 = value("HR8");
        p.C1 = value("HC1");
        p.C2 = value("HC2");
        p.C3 = value("HC3");
        p.C4 = value("HC4");
        p.C5 = value("HC5");
        p.Rg = value("HG");
        return;
    default:
        throw Error("Vars not initialised in TfrmMain::SetCalcParms");
    }
}

} // namespace qm
