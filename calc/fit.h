#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/evaluate.h"
#include "model/core/eseries.h"

namespace qm {

// A curve to fit to, as a file gives it: frequencies rising, levels in dB.
struct TTargetCurve {
    std::vector<double> frequency, level;
};

// The largest curve file that is read.
constexpr std::size_t MaxCurveFileBytes = std::size_t(10) << 20;

// Reads "frequency,level" lines (a header line and further columns allowed;
// a header naming frequency_hz and level_db picks those columns, as the
// program's own CSV has them). Throws Error naming the line for text that is
// not such a curve: no points, a value that is not a number, falling
// frequencies, more than MaxCurveFileBytes.
TTargetCurve ReadTargetCurve(std::string_view text);

struct TFitRequest {
    std::vector<std::string> parts; // local names; empty: every resistor and capacitor that is not a pot
    double low = 20, high = 20000;  // Hz
    bool freeGain = false;          // a measured curve has an arbitrary level
    std::optional<TESeries> series; // make the values real parts of this series
};

struct TFitResult {
    TDesign design;
    double rmsDb = 0;               // over the range, after the gain when free
    double gainDb = 0;              // the level added to the design's curve when the gain is free
    double startRmsDb = 0;          // of the design as it was
    std::vector<std::string> parts; // the parts fitted
};

// The RMS difference in dB between `design` (every point exact) and the
// target over the request's range, with the best gain when it is free.
double FitRmsDb(const TCircuit& circuit, const TDesign& design, const TTargetCurve& target,
                const TFitRequest& request, double* gainDb = nullptr);

// Changes the chosen parts, searched in log terms within a factor of 10 of
// their start, to minimise the RMS difference (NLopt's BOBYQA with a few
// restarts); with a series, then takes for each part one of the series values
// around it, choosing the combination that fits best (never worse than
// rounding each). Throws Error for a part that is not there or is a pot, or a
// range outside the target's frequencies.
TFitResult FitToCurve(const TCircuit& circuit, const TDesign& design, const TTargetCurve& target,
                      const TFitRequest& request);

} // namespace qm
