#include "calc/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/core/notation.h"

namespace qm {

namespace {

std::string WithLocaleSeparator(std::string text)
{
    const char sep = GetNumberFormat().decimalSeparator;
    for (char& c : text)
        if (c == '.')
            c = sep;
    return text;
}

// Smaller than any level change the plot can show, larger than the rounding
// of the sweep's straight-line fill.
constexpr double DipThreshold = 0.01;

} // namespace

double PointOfFrequency(double f)
{
    return 128.0 * std::log10(f);
}

double LevelAt(const TCurve& curve, double point)
{
    if (!(point > FirstPoint))
        return curve[FirstPoint];
    if (point >= LastPoint)
        return curve[LastPoint];
    const int i = int(point);
    const double t = point - i;
    return curve[i] + (curve[i + 1] - curve[i]) * t;
}

double LogLinearAt(const TCurve& curve, double point)
{
    const double p =
        std::clamp(std::isnan(point) ? double(FirstPoint) : point, double(FirstPoint), double(LastPoint));
    const int i = std::min(int(p), LastPoint - 1);
    const double a = curve[i];
    const double b = curve[i + 1];
    if (!(a > 0) || !(b > 0))
        return LevelAt(curve, point);
    return std::pow(10.0, std::log10(a) + (std::log10(b) - std::log10(a)) * (p - i));
}

std::string FormatEngineering(double value, std::string_view unit)
{
    if (!std::isfinite(value))
        return "-";
    if (value == 0) {
        std::string zero(1, '0');
        zero.append(unit);
        return zero;
    }
    static const char* const Prefixes[] = {"p", "n", "u", "m", "", "k", "M", "G"};
    constexpr int Unity = 4;
    const double magnitude = std::fabs(value);
    int group = int(std::floor(std::log10(magnitude) / 3.0));
    group = std::clamp(group, -Unity, 3);
    double scaled = value / std::pow(1000.0, group);
    auto decimals = [](double s) { return std::clamp(2 - int(std::floor(std::log10(std::fabs(s)))), 0, 2); };
    // Rounding 999.6 to three digits gives 1000: the next prefix then.
    const double rounded =
        std::round(scaled * std::pow(10.0, decimals(scaled))) / std::pow(10.0, decimals(scaled));
    if (std::fabs(rounded) >= 1000 && group < 3) {
        ++group;
        scaled = value / std::pow(1000.0, group);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals(scaled), scaled);
    return WithLocaleSeparator(buf) + Prefixes[group + Unity] + std::string(unit);
}

namespace {

// One decimal, no "-0.0": a value that rounds to zero reads 0.0.
std::string OneDecimal(double v, const char* unit)
{
    if (!std::isfinite(v))
        return std::string("-") + unit;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", std::fabs(v) < 0.05 ? 0.0 : v);
    return WithLocaleSeparator(buf) + unit;
}

} // namespace

std::string FormatLevel(double db)
{
    return OneDecimal(db, "dB");
}

std::string FormatDegrees(double degrees)
{
    return OneDecimal(degrees, "\u00b0");
}

TKeyFigures ComputeKeyFigures(const TCurve& c)
{
    TKeyFigures k;
    int top = FirstPoint;
    for (int i = FirstPoint + 1; i <= LastPoint; ++i)
        if (c[i] > c[top])
            top = i;
    k.maxLevel = c[top];
    k.maxFrequency = PointFrequency(top);

    // Highest level strictly right of each point, at the nearest point holding it.
    int rightPeak[PointCount];
    rightPeak[PointCount - 1] = -1;
    for (int i = LastPoint - 1; i >= FirstPoint; --i) {
        const int after = rightPeak[i + 1 - FirstPoint];
        rightPeak[i - FirstPoint] = (after < 0 || c[i + 1] >= c[after]) ? i + 1 : after;
    }
    int leftPeak = -1;
    double bestDepth = DipThreshold;
    for (int i = FirstPoint + 1; i < LastPoint; ++i) {
        if (leftPeak < 0 || c[i - 1] >= c[leftPeak])
            leftPeak = i - 1;
        const int right = rightPeak[i - FirstPoint];
        const int lower = c[leftPeak] <= c[right] ? leftPeak : right;
        const double depth = c[lower] - c[i];
        if (depth > bestDepth) {
            bestDepth = depth;
            k.hasDip = true;
            k.dipFrequency = PointFrequency(i);
            k.dipLevel = c[i];
            k.dipDepth = depth;
            k.dipPeakFrequency = PointFrequency(lower);
            k.dipOtherFrequency = PointFrequency(lower == leftPeak ? right : leftPeak);
        }
    }

    const double target = k.maxLevel - 3.0;
    // The crossing lies on the straight line between the last point within
    // 3 dB and the first one beyond.
    auto crossing = [&](int inside, int outside) {
        const double t = (c[inside] - target) / (c[inside] - c[outside]);
        return std::pow(10.0, (inside + (outside - inside) * t) / 128.0);
    };
    for (int j = top - 1; j >= FirstPoint; --j)
        if (c[j] <= target) {
            k.hasLow3dB = true;
            k.low3dBFrequency = crossing(j + 1, j);
            break;
        }
    for (int j = top + 1; j <= LastPoint; ++j)
        if (c[j] <= target) {
            k.hasHigh3dB = true;
            k.high3dBFrequency = crossing(j - 1, j);
            break;
        }

    k.at100Hz = c[256];
    k.at1kHz = c[384];
    k.at10kHz = c[512];

    const double from = PointOfFrequency(BandLow);
    const double to = PointOfFrequency(BandHigh);
    double lo = std::min(LevelAt(c, from), LevelAt(c, to));
    double hi = std::max(LevelAt(c, from), LevelAt(c, to));
    for (int i = int(std::ceil(from)); i <= int(std::floor(to)); ++i) {
        lo = std::min(lo, c[i]);
        hi = std::max(hi, c[i]);
    }
    k.spread = hi - lo;
    return k;
}

} // namespace qm
