#pragma once

#include <optional>

namespace qm {

// The next stage's input across the output: a resistance and a capacitance in
// parallel from `out` to ground, each off until set.
struct TLoad {
    std::optional<double> r; // ohm
    std::optional<double> c; // farad
    bool Active() const { return r.has_value() || c.has_value(); }
    bool operator==(const TLoad&) const = default;
};

} // namespace qm
