#pragma once

#include <string>
#include <utility>
#include <vector>

#include "calc/load.h"
#include "calc/sweep.h"
#include "circuit/core/design.h"
#include "model/core/symbol.h"

namespace qm {

// What a trace was taken of: the circuit by key, its knob positions (0..100)
// in the circuit's order, the resolution step, the parts set away from the
// circuit's defaults as (local name, value text) pairs, and the load.
struct TTraceInfo {
    std::string circuit; // key; empty: not known
    std::vector<std::pair<std::string, int>> knobs;
    int step = StepMedium;
    std::vector<std::pair<std::string, std::string>> changed;
    std::string label; // set by a sweep: "Bass 0"; overrides the short text
    TLoad load;        // named after the setting when set
    TDrive drive{};    // named after the load when not the circuit's own
    bool operator==(const TTraceInfo&) const = default;
};

// The window's store's descriptions, parallel to Curves, and their revision.
extern TTraceInfo (&CurveInfos)[MaxCurves];
extern unsigned& CurveInfoRevision;

// What an evaluation of `design` at `step` was taken of.
TTraceInfo DescribeDesign(const TCircuit& circuit, const TDesign& design, int step);
// The window's store: TCurveStore::SetLiveInfo and Label.
void SetLiveInfo(TTraceInfo info);
void LabelCurve(int curve, std::string label);

// "Fender 10/5/2" (marks, not positions), ", 2 changed" when components
// differ; the sweep label instead when there is one; then ", load 10kΩ 1nF"
// when a load is set, so traces that differ only in their load read apart;
// then ", drive 12AX7" when the drive is not the circuit's own.
// Empty when not known.
std::string ShortText(const TTraceInfo& info);
// "Fender: Bass 10, Mid 5, Treble 2; resolution Medium; R1 120kΩ, C2 22nF; load 1MΩ; drive 12AX7".
std::string FullText(const TTraceInfo& info);

} // namespace qm
