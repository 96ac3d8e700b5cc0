#pragma once

#include "calc/curvestore.h"

namespace qm {

// How the level view shows the traces: each minus the reference, each shifted
// to 0 dB at NormalFrequency, or both (shifted first). Off: as the store holds them.
struct TLevelView {
    bool difference = false;
    bool normalise = false;
    bool Relative() const { return difference || normalise; }
    bool operator==(const TLevelView&) const = default;
};

constexpr double NormalFrequency = 1000.0; // "1kHz" in the captions

// Level of a curve at a frequency in hertz, on the straight line between the
// sweep points around it in log frequency (as the plot draws it).
double LevelAtFrequency(const TCurve& curve, double hz);

// The traces the plot shows, in the store's order with the hidden snapshots
// left out: the live trace first, always. A level that cannot be compared
// (a shorted output against another) is NaN or infinite here, as IEEE
// arithmetic gives it; a CSV of it is refused.
struct TShownTraces {
    int count = 0;
    int index[MaxCurves] = {};           // the store's curve of each shown trace
    const TCurve* level[MaxCurves] = {}; // as shown: into the store, or into `relative`
    int reference = -1;                  // store curve subtracted, -1 when not a difference
    TLevelView view;
    TCurve relative[MaxCurves];
};

// Fills `out` from `store`; allocates nothing, so a pointer move can afford it.
void ShowTraces(const TCurveStore& store, TLevelView view, TShownTraces& out);

// The level axis of a relative view, in whole dB: the shown levels' range
// (point 128 left out, as the automatic axis does) in steps of 2 dB, 0 dB
// always inside it and at least 4 dB high.
void RelativeAxis(const TShownTraces& shown, int& top, int& bottom);

// The CSV header of the level column of each trace: "level_db" as stored,
// "level_diff_db", "level_norm_db" or "level_norm_diff_db" as shown.
const char* LevelColumn(TLevelView view);

} // namespace qm
