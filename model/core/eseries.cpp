/*
 * Maps component values onto the preferred numbers of the E3 to E192 series. Each series is held
 * as the integer digits of one decade, and the enumerator's number picks its row in a shared
 * table. The snapping and nearest-value functions scale those digits into the decades around the
 * wanted value, then choose by the distance between logarithms. Both check the value's range
 * first, because the decade is found with a logarithm that has no usable result for zero,
 * negatives or NaN.
 */
#include "model/core/eseries.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// The IEC 60063 series as published, in the significant digits of one decade
// (E24 and below keep their historical values, 2.7, 3.0, ... 8.2; E192 has 9.20
// where the formula gives 9.19).
constexpr int E3Digits[] = {
    10,
    22,
    47,
};
constexpr int E6Digits[] = {
    10, 15, 22, 33, 47, 68,
};
constexpr int E12Digits[] = {
    10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82,
};
constexpr int E24Digits[] = {
    10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30, 33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91,
};
constexpr int E48Digits[] = {
    100, 105, 110, 115, 121, 127, 133, 140, 147, 154, 162, 169, 178, 187, 196, 205,
    215, 226, 237, 249, 261, 274, 287, 301, 316, 332, 348, 365, 383, 402, 422, 442,
    464, 487, 511, 536, 562, 590, 619, 649, 681, 715, 750, 787, 825, 866, 909, 953,
};
constexpr int E96Digits[] = {
    100, 102, 105, 107, 110, 113, 115, 118, 121, 124, 127, 130, 133, 137, 140, 143, 147, 150, 154, 158,
    162, 165, 169, 174, 178, 182, 187, 191, 196, 200, 205, 210, 215, 221, 226, 232, 237, 243, 249, 255,
    261, 267, 274, 280, 287, 294, 301, 309, 316, 324, 332, 340, 348, 357, 365, 374, 383, 392, 402, 412,
    422, 432, 442, 453, 464, 475, 487, 499, 511, 523, 536, 549, 562, 576, 590, 604, 619, 634, 649, 665,
    681, 698, 715, 732, 750, 768, 787, 806, 825, 845, 866, 887, 909, 931, 953, 976,
};
constexpr int E192Digits[] = {
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 120, 121, 123, 124, 126,
    127, 129, 130, 132, 133, 135, 137, 138, 140, 142, 143, 145, 147, 149, 150, 152, 154, 156, 158, 160,
    162, 164, 165, 167, 169, 172, 174, 176, 178, 180, 182, 184, 187, 189, 191, 193, 196, 198, 200, 203,
    205, 208, 210, 213, 215, 218, 221, 223, 226, 229, 232, 234, 237, 240, 243, 246, 249, 252, 255, 258,
    261, 264, 267, 271, 274, 277, 280, 284, 287, 291, 294, 298, 301, 305, 309, 312, 316, 320, 324, 328,
    332, 336, 340, 344, 348, 352, 357, 361, 365, 370, 374, 379, 383, 388, 392, 397, 402, 407, 412, 417,
    422, 427, 432, 437, 442, 448, 453, 459, 464, 470, 475, 481, 487, 493, 499, 505, 511, 517, 523, 530,
    536, 542, 549, 556, 562, 569, 576, 583, 590, 597, 604, 612, 619, 626, 634, 642, 649, 657, 665, 673,
    681, 690, 698, 706, 715, 723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816, 825, 835, 845, 856,
    866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988,
};

struct TSeriesRow {
    const char* name;
    std::span<const int> digits;
    int scale; // the digits of 1.0
};

// Indexed by int(series), so the rows must stay in the order of the TESeries enumerators; a row
// out of place would give a series another one's name and digits.
constexpr TSeriesRow SeriesTable[] = {
    {"E3", E3Digits, 10},    {"E6", E6Digits, 10},    {"E12", E12Digits, 10},    {"E24", E24Digits, 10},
    {"E48", E48Digits, 100}, {"E96", E96Digits, 100}, {"E192", E192Digits, 100},
};

// digits * 10^exponent, rounded once: a power of ten from 1e0 to 1e22 is exact.
double Scaled(int digits, int exponent)
{
    if (exponent >= 0)
        return double(digits) * std::pow(10.0, exponent);
    // 47 with exponent -10 is 47 / 1e10, because 1e-10 is not exact in binary and multiplying by
    // it would round twice.
    return double(digits) / std::pow(10.0, -exponent);
}

} // namespace

std::span<const TESeries> AllESeries()
{
    static const TESeries all[] = {TESeries::E3,  TESeries::E6,  TESeries::E12, TESeries::E24,
                                   TESeries::E48, TESeries::E96, TESeries::E192};
    return all;
}

const char* ESeriesName(TESeries series)
{
    return SeriesTable[int(series)].name;
}

std::optional<TESeries> ESeriesByName(std::string_view name)
{
    for (const TESeries s : AllESeries())
        if (SameTextNoCase(ESeriesName(s), name))
            return s;
    return std::nullopt;
}

std::vector<double> ESeriesDecade(TESeries series)
{
    const TSeriesRow& row = SeriesTable[int(series)];
    std::vector<double> out;
    for (const int d : row.digits)
        out.push_back(double(d) / row.scale);
    return out;
}

namespace {

// The series' values in the decade of `value` and `spread` decades either side.
std::vector<double> ValuesAround(double value, TESeries series, int spread)
{
    const TSeriesRow& row = SeriesTable[int(series)];
    // The exponent that goes with integer digits, not with 1 <= v < 10: 4700 in E24 has
    // floor(3.67) = 3, less 1 for two-digit numbers, so 47 * 10^2. floor is needed below 1, where
    // a plain cast would round up: 4.7e-9 has log10 -8.33, which must become -9.
    const int decade = int(std::floor(std::log10(value))) - (row.scale == 100 ? 2 : 1);
    std::vector<double> all;
    for (int e = decade - spread; e <= decade + spread; ++e)
        for (const int d : row.digits)
            all.push_back(Scaled(d, e));
    return all;
}

// Nearest in log terms: the boundary is the geometric mean of two neighbours.
double LogDistance(double a, double b)
{
    // The ratio decides, not the difference. In E3, 3.3 goes to 4.7 (distance 0.35) rather than
    // 2.2 (0.41), though 2.2 is nearer by subtraction.
    return std::fabs(std::log(a / b));
}

} // namespace

// Beyond these no part exists, and the decades around would leave the doubles.
constexpr double SmallestSnapped = 1e-30, LargestSnapped = 1e30;

double SnapToESeries(double value, TESeries series)
{
    // Written as a negated range so that NaN, which fails both comparisons, is returned here too.
    if (!(value >= SmallestSnapped && value <= LargestSnapped))
        return value;
    // The decade beside too, so 9.7 can go up to 10 and 1.02 down to 0.98.
    const std::vector<double> all = ValuesAround(value, series, 1);
    // The candidates are never empty, so the dereference holds; on an equal distance the first,
    // lower value wins.
    return *std::min_element(all.begin(), all.end(), [&](double a, double b) {
        return LogDistance(value, a) < LogDistance(value, b);
    });
}

std::vector<double> NearestESeriesValues(double value, TESeries series, int count)
{
    // A negative count would turn into a huge std::size_t below and select everything.
    if (!(value >= SmallestSnapped && value <= LargestSnapped) || count <= 0)
        return {};
    // Five decades, so E3 offers 15 candidates at most; a larger count returns just those.
    std::vector<double> all = ValuesAround(value, series, 2);
    std::sort(all.begin(), all.end(),
              [&](double a, double b) { return LogDistance(value, a) < LogDistance(value, b); });
    all.resize(std::min<std::size_t>(all.size(), std::size_t(count)));
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace qm
