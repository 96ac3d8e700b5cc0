/*
 * Reduces a level curve to its key figures and turns numbers into display text. Frequencies become
 * positions on a logarithmic point axis, and levels between sweep points are read on the straight
 * line joining them. ComputeKeyFigures first samples the band into a list, finds the maximum, and
 * then derives the dip and the 3 dB regions from that list; the fixed frequencies and the spread
 * are read from the curve itself.
 */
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

// A decade spans 128 points, so 100 Hz lies at 256 and 1 kHz at 384. `f` must be positive for a
// finite result.
double PointOfFrequency(double f)
{
    return 128.0 * std::log10(f);
}

double LevelAt(const TCurve& curve, double point)
{
    // Written as a negation so that NaN also returns here, before the conversion to int, which is
    // undefined for it.
    if (!(point > FirstPoint))
        return curve[FirstPoint];
    if (point >= LastPoint)
        return curve[LastPoint];
    const int i = int(point);
    const double t = point - i;
    return curve[i] + (curve[i + 1] - curve[i]) * t;
}

// Interpolates the logarithm of the values: halfway between 100 and 10000 it gives 1000, where a
// straight line would give 5050.
double LogLinearAt(const TCurve& curve, double point)
{
    const double p =
        std::clamp(std::isnan(point) ? double(FirstPoint) : point, double(FirstPoint), double(LastPoint));
    // Capped one below the last point so that i + 1 exists; at LastPoint itself the fraction is
    // then 1 and the result is b.
    const int i = std::min(int(p), LastPoint - 1);
    const double a = curve[i];
    const double b = curve[i + 1];
    // Zero, negative and NaN values have no usable logarithm, so they fall back to the straight
    // line.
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
    // Powers of 1000: 4700 has log10 of about 3.67, giving group 1 and "4.70k". The clamp keeps
    // the index inside Prefixes, so anything below 1e-12 still reads in p.
    int group = int(std::floor(std::log10(magnitude) / 3.0));
    group = std::clamp(group, -Unity, 3);
    double scaled = value / std::pow(1000.0, group);
    // Three significant digits: 4.7 gets two decimals, 47 one, 470 none. Zero must not reach the
    // logarithm, hence the early return above.
    auto decimals = [](double s) { return std::clamp(2 - int(std::floor(std::log10(std::fabs(s)))), 0, 2); };
    // Rounding 999.6 to three digits gives 1000: the next prefix then.
    const double rounded =
        std::round(scaled * std::pow(10.0, decimals(scaled))) / std::pow(10.0, decimals(scaled));
    // For 999.6 `scaled` becomes 0.9996, which prints with two decimals as 1.00. In the top group
    // there is no further prefix, so the number stays at 1000 or more.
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

namespace {

// The curve over FiguresLow..FiguresHigh as the plot draws it: the band's two
// ends read on the line, and every sweep point between.
struct TBandSamples {
    int count = 0;
    double point[PointCount + 2];
    double frequency[PointCount + 2];
    double level[PointCount + 2];

    void Add(double p, double f, double v)
    {
        point[count] = p;
        frequency[count] = f;
        level[count] = v;
        ++count;
    }
};

void SampleBand(const TCurve& c, TBandSamples& s)
{
    const double from = PointOfFrequency(FiguresLow);
    const double to = PointOfFrequency(FiguresHigh);
    s.Add(from, FiguresLow, LevelAt(c, from));
    // Starts strictly above `from` and stops before `to`, so an end that falls on a sweep point is
    // not sampled twice.
    for (int i = int(std::floor(from)) + 1; i < to; ++i)
        s.Add(i, PointFrequency(i), c[i]);
    s.Add(to, FiguresHigh, LevelAt(c, to));
}

} // namespace

TKeyFigures ComputeKeyFigures(const TCurve& c)
{
    TKeyFigures k;
    TBandSamples s;
    SampleBand(c, s);
    const double* v = s.level;
    const int n = s.count;

    // The strict comparison keeps the lowest frequency among equal maxima.
    int top = 0;
    for (int i = 1; i < n; ++i)
        if (v[i] > v[top])
            top = i;
    k.maxLevel = v[top];
    k.maxFrequency = s.frequency[top];

    // Highest level strictly right of each sample, at the nearest sample holding it.
    int rightPeak[PointCount + 2];
    rightPeak[n - 1] = -1;
    for (int i = n - 2; i >= 0; --i) {
        const int after = rightPeak[i + 1];
        rightPeak[i] = (after < 0 || v[i + 1] >= v[after]) ? i + 1 : after;
    }
    // A dip is as deep as the lower of the highest levels on its two sides: with peaks of 0 and -2
    // dB around a sample at -10 dB the depth is 8. A curve that only rises or only falls never
    // exceeds the threshold and reports no dip.
    int leftPeak = -1;
    double bestDepth = DipThreshold;
    for (int i = 1; i < n - 1; ++i) {
        if (leftPeak < 0 || v[i - 1] >= v[leftPeak])
            leftPeak = i - 1;
        const int right = rightPeak[i];
        const int lower = v[leftPeak] <= v[right] ? leftPeak : right;
        const double depth = v[lower] - v[i];
        if (depth > bestDepth) {
            bestDepth = depth;
            k.hasDip = true;
            k.dipFrequency = s.frequency[i];
            k.dipLevel = v[i];
            k.dipDepth = depth;
            k.dipPeakFrequency = s.frequency[lower];
            k.dipOtherFrequency = s.frequency[lower == leftPeak ? right : leftPeak];
        }
    }

    // Regions within 3 dB of the maximum, each a run of samples above the
    // target; an edge between two samples lies on the straight line between them.
    const double target = k.maxLevel - 3.0;
    // Interpolates in points, hence in log frequency. With a target of -3, -1 inside and -5
    // outside, t is 0.5. An outside level of -inf gives t = 0, putting the edge on the inside
    // sample.
    auto crossing = [&](int inside, int outside) {
        const double t = (v[inside] - target) / (v[inside] - v[outside]);
        const double p =
            s.point[inside] + (s.point[outside] - s.point[inside]) * (std::isfinite(t) ? t : 0.0);
        return std::pow(10.0, p / 128.0);
    };
    for (int i = 0; i < n;) {
        // The maximum is admitted by index because the comparison fails for it when its level is
        // -inf, where the target is -inf too.
        if (!(v[i] > target) && i != top) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < n && (v[last + 1] > target || last + 1 == top))
            ++last;
        const TFrequencyRange range{i == 0 ? FiguresLow : crossing(i, i - 1),
                                    last == n - 1 ? FiguresHigh : crossing(last, last + 1)};
        // The run holding the maximum supplies the 3 dB edges. If it reaches an end of the band
        // there is no crossing on that side, so the flag is false and the frequency 0.
        if (top >= i && top <= last) {
            k.hasLow3dB = i > 0;
            k.low3dBFrequency = k.hasLow3dB ? range.low : 0;
            k.hasHigh3dB = last < n - 1;
            k.high3dBFrequency = k.hasHigh3dB ? range.high : 0;
        } else {
            k.otherWithin3dB.push_back(range);
        }
        i = last + 1;
    }

    k.at100Hz = c[256];
    k.at1kHz = c[384];
    k.at10kHz = c[512];

    const double from = PointOfFrequency(BandLow);
    const double to = PointOfFrequency(BandHigh);
    // The band limits may lie between points, so they are interpolated. On straight segments the
    // other extremes can only occur at the whole points visited below.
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
