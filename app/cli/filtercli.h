#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/export_filter.h"
#include "calc/nodal.h"
#include "model/core/symbol.h"

namespace qm {

// The transfer-function and digital-filter outputs of quillmark-calc.
struct TFilterOptions {
    bool transfer = false;
    std::optional<double> rate; // --iir
    std::optional<double> prewarpHz;
    std::optional<TFilterFormat> format;
    bool knobGrid = false;
    bool Active() const { return transfer || rate.has_value(); }
};

// --transfer and --knob-grid, which take no value. True when `arg` was one.
bool TakeFilterFlag(std::string_view arg, TFilterOptions& o);
// --iir, --prewarp and --iir-format, which take one.
bool IsFilterOption(std::string_view name);
// Throws Error naming the option when the value is unreadable.
void SetFilterOption(std::string_view name, const std::string& value, TFilterOptions& o);
// Options that only make sense together; throws Error when they are not.
void CheckFilterOptions(const TFilterOptions& o);

// The output text for the circuit on `page` at positions bass, mid, treble.
std::string FilterOutput(const TFilterOptions& o, int page, const int pos[3], const TSymbolList& list,
                         const TLoad& load = {});

} // namespace qm
