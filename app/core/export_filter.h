#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calc/iir.h"
#include "calc/nodal.h"
#include "model/core/symbol.h"

namespace qm {

// What a digital filter was made from, as the exported files name it.
struct TFilterSetting {
    std::string circuit;       // caption, "Fender"
    int position[3] = {50, 50, 50}; // bass, mid, treble
    bool enabled[3] = {true, true, true};
    std::vector<std::pair<std::string, std::string>> components; // identifier, info string
    std::vector<std::pair<std::string, double>> extras;           // e.g. the load, when set
};

// Coefficients at positions 0, 10, ..., 100 of each enabled control, the first
// enabled control varying slowest. Every entry has the same number of sections
// (a shorter cascade is padded with pass-through sections).
struct TKnobGrid {
    std::vector<int> controls; // 0 bass, 1 mid, 2 treble
    double sampleRate = 48000;
    double prewarpHz = 0;
    std::size_t sections = 0;
    std::vector<std::vector<TBiquad>> filters;
};

constexpr int GridStep = 10;
constexpr int GridPoints = 100 / GridStep + 1;

// design(bass, mid, treble) gives the filter at one setting; disabled controls
// stay at the setting's position.
TKnobGrid BuildKnobGrid(const TFilterSetting& setting,
                        const std::function<TDigitalFilter(int, int, int)>& design);

enum class TFilterFormat { Csv, Json, CHeader };

std::string WriteFilter(TFilterFormat format, const TDigitalFilter& filter, const TFilterSetting& setting);
std::string WriteKnobGrid(TFilterFormat format, const TKnobGrid& grid, const TFilterSetting& setting);

// The setting as the files name it: the circuit on `page`, its enabled
// controls at `positions` (bass, mid, treble), its components' info strings
// from `list`, and the load when set.
TFilterSetting FilterSettingOf(int page, const int positions[3], const TSymbolList& list, const TLoad& load);

// The whole export: the circuit's transfer function through the bilinear
// transform, at this setting or over the knob grid, in `format`. Throws Error
// for a bad rate or prewarp frequency.
std::string ExportDigitalFilter(TFilterFormat format, bool knobGrid, int page, const int positions[3],
                                const TSymbolList& list, const TLoad& load, double sampleRate, double prewarpHz);

// "qm_fender", "qm_e_series": the prefix of every C name in an exported header.
std::string CIdentifierOf(const std::string& circuit);

} // namespace qm
