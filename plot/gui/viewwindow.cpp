/*
 * Keeps the visible window of the plot's two axes inside its limits and works out grid steps for
 * it. The setters and zooms end in Fit(), which bounds the span and slides the window back onto
 * the axis; Pan() keeps the span and clamps the position itself. Both axes share these helpers,
 * with decades of frequency on one and fractions of the height on the other. The tick functions
 * hold no state and work from the range or spacing they are given.
 */
#include "plot/gui/viewwindow.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// A window [low, low + span] of an axis [full0, full1]: the span within its
// limits, then slid back inside the axis.
void Fit(double& low, double& high, double full0, double full1, double least)
{
    // A NaN passes through clamp unchanged and is caught by the test below, which falls back to
    // the full axis.
    double span = std::clamp(high - low, least, full1 - full0);
    if (!std::isfinite(low) || !std::isfinite(span)) {
        low = full0;
        high = full1;
        return;
    }
    // On an axis from 0 to 1, a window of 0.9 to 1.3 keeps its span of 0.4 and becomes 0.6 to 1.
    low = std::clamp(low, full0, full1 - span);
    high = low + span;
    // Whole: the ends are the axis's own numbers, so a window zoomed out
    // again is the full one exactly.
    if (span >= full1 - full0) {
        low = full0;
        high = full1;
    } else if (high > full1) {
        // Rounding in low + span can land just above the axis end.
        high = full1;
    }
}

void Zoom(double& low, double& high, double at, double factor, double full0, double full1, double least)
{
    // Written as !(factor > 0) so that NaN is turned away along with zero and negatives.
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(at))
        return;
    const double span = high - low;
    const double newSpan = std::clamp(span * factor, least, full1 - full0);
    // The share of the window left of `at`, kept through the zoom. From 0 to 1 with `at` 0.25 and
    // factor 0.5, t is 0.25 and the window becomes 0.125 to 0.625, where 0.25 is still a quarter
    // of the way in. Near an axis end Fit() may then shift it.
    const double t = span > 0 ? std::clamp((at - low) / span, 0.0, 1.0) : 0.5;
    double l = at - t * newSpan;
    double h = l + newSpan;
    Fit(l, h, full0, full1, least);
    low = l;
    high = h;
}

void Pan(double& low, double& high, double by, double full0, double full1)
{
    if (!std::isfinite(by))
        return;
    const double span = high - low;
    // A full window has nowhere to go, and its exact ends stay untouched for FrequencyFull() and
    // YFull().
    if (span >= full1 - full0)
        return;
    low = std::clamp(low + by, full0, full1 - span);
    high = low + span;
}

} // namespace

void TViewWindow::ResetFrequency()
{
    FLow = FullLow;
    FHigh = FullHigh;
}

void TViewWindow::SetFrequency(double lowHz, double highHz)
{
    if (!(lowHz > 0) || !(highHz > 0))
        return;
    double l = std::log10(std::min(lowHz, highHz));
    double h = std::log10(std::max(lowHz, highHz));
    // A too narrow window widens about its middle.
    if (h - l < MinDecades) {
        // 1000 Hz given twice becomes 2.95 to 3.05, about 891 to 1122 Hz.
        const double mid = (l + h) / 2;
        l = mid - MinDecades / 2;
        h = mid + MinDecades / 2;
    }
    Fit(l, h, FullLow, FullHigh, MinDecades);
    FLow = l;
    FHigh = h;
}

void TViewWindow::SetY(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    double f = std::min(from, to);
    double t = std::max(from, to);
    if (t - f < MinFraction) {
        const double mid = (f + t) / 2;
        f = mid - MinFraction / 2;
        t = mid + MinFraction / 2;
    }
    Fit(f, t, 0, 1, MinFraction);
    FFrom = f;
    FTo = t;
}

void TViewWindow::ZoomFrequency(double at, double factor)
{
    Zoom(FLow, FHigh, at, factor, FullLow, FullHigh, MinDecades);
}

void TViewWindow::ZoomY(double at, double factor)
{
    Zoom(FFrom, FTo, at, factor, 0, 1, MinFraction);
}

void TViewWindow::PanFrequency(double decades)
{
    Pan(FLow, FHigh, decades, FullLow, FullHigh);
}

void TViewWindow::PanY(double fraction)
{
    Pan(FFrom, FTo, fraction, 0, 1);
}

std::vector<double> LogTicks(double low, double high, int level)
{
    std::vector<double> ticks;
    if (!(high >= low) || !std::isfinite(low) || !std::isfinite(high))
        return ticks;
    // Multiples of `unit` within each decade, as tenths of a hundredth to stay exact.
    static const int Units[LogDetailLevels] = {0, 0, 100, 50, 20, 10, 5, 2, 1};
    level = std::clamp(level, 0, LogDetailLevels - 1);
    // Lets a tick exactly on an edge survive rounding in log10.
    const double eps = 1e-9;
    for (int d = int(std::floor(low)); d <= int(std::floor(high)); ++d) {
        auto add = [&](int hundredths) {
            const double v = d + std::log10(hundredths / 100.0);
            if (v >= low - eps && v <= high + eps)
                ticks.push_back(v);
        };
        if (level == 0) {
            add(100);
        } else if (level == 1) {
            for (const int m : {100, 200, 500})
                add(m);
        } else {
            // Stops short of 1000, which is the next decade's 100 and would appear twice. Level 3
            // steps by 50 and gives 100, 150 ... 950, 18 ticks a decade.
            for (int m = 100; m < 1000; m += Units[level])
                add(m);
        }
    }
    return ticks;
}

int LogTickCount(double low, double high, int level)
{
    if (!(high >= low) || !std::isfinite(low) || !std::isfinite(high))
        return 0;
    level = std::clamp(level, 0, LogDetailLevels - 1);
    if (level <= 1)
        return int(LogTicks(low, high, level).size());
    static const int Units[LogDetailLevels] = {0, 0, 100, 50, 20, 10, 5, 2, 1};
    const int unit = Units[level];
    const double eps = 1e-9;
    int count = 0;
    for (int d = int(std::floor(low)); d <= int(std::floor(high)); ++d) {
        // Hundredths m = 100, 100 + unit, ... below 1000 with d + log10(m / 100) inside.
        const double from = 100 * std::pow(10.0, low - eps - d);
        const double to = 100 * std::pow(10.0, high + eps - d);
        // For 250 to 600 at level 2, d is 2 and unit 100: `from` gives ceil(1.5) and so 300, `to`
        // gives 600, and (600 - 300) / 100 + 1 counts 4 ticks. The units and tolerance have to
        // match LogTicks(), or the two disagree at the edges.
        const int first = std::max(100, int(std::ceil((from - 100) / unit - 1e-9)) * unit + 100);
        const int last = std::min(1000 - unit, int(std::floor((to - 100) / unit + 1e-9)) * unit + 100);
        if (last >= first)
            count += (last - first) / unit + 1;
    }
    return count;
}

double LinearStep(double spacing, double least)
{
    double step = least;
    if (!(spacing > 0) || !std::isfinite(spacing))
        return step;
    // Candidates rise steadily, so the first that is large enough is the smallest: from 1, a
    // spacing of 12 passes 1, 2, 5 and 10 and gives 20.
    for (double decade = least; decade < 1e12; decade *= 10)
        for (const double m : {1.0, 2.0, 5.0})
            if (m * decade >= spacing)
                return m * decade;
    return step;
}

double MinorStep(double step, double least)
{
    if (!(step > 0))
        return 0;
    // The small addition keeps a log10 that falls just short of a whole number from dropping a
    // decade, which would make the mantissa 10 instead of 1.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    // A step of 20 is halved to 10, while 50 gives 10 and 10 gives 2. A step of 1 would give 0.2,
    // below a `least` of 1, so there is no finer grid.
    const double minor = std::fabs(mantissa - 2) < 1e-6 ? step / 2 : step / 5;
    return minor >= least - 1e-9 ? minor : 0;
}

} // namespace qm
