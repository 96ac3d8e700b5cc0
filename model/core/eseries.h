#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

// The IEC 60063 preferred-number series of real parts.
enum class TESeries { E3, E6, E12, E24, E48, E96, E192 };

std::span<const TESeries> AllESeries();
const char* ESeriesName(TESeries series); // "E24"
// A name in any letter case ("e24"); none for an unknown one.
std::optional<TESeries> ESeriesByName(std::string_view name);
// The series' values in the decade 1 <= v < 10, in order.
std::vector<double> ESeriesDecade(TESeries series);

// The series value nearest `value` in log terms, in any decade (the boundary
// between two neighbours is their geometric mean). Values outside 1e-30..1e30
// (0, negatives, NaN, 1e-320, 1e308) come back as they are.
double SnapToESeries(double value, TESeries series);
// The `count` series values nearest `value`, in ascending order; none outside 1e-30..1e30.
std::vector<double> NearestESeriesValues(double value, TESeries series, int count);

} // namespace qm
