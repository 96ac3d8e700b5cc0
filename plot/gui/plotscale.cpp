/*
 * Converts between pixels of the plot and the quantities on its axes, and picks round steps for
 * the delay axis. The setters store geometry, zoom window and axis ends, and the inverse mappings
 * read them at call time, correcting their result against the forward mapping. TPointColumns
 * instead caches the pixel column of each sweep point, so Fill has to run again after the scale's
 * geometry or window changes and before columns are looked up.
 */
#include "plot/gui/plotscale.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// The inverse of a truncating axis may round onto the neighbouring pixel;
// a step of one ulp at a time brings it back onto its own.
template <typename Pixel>
double OntoPixel(double v, int pixel, Pixel pixelOf, double towards)
{
    // `towards` is the infinity where pixel numbers grow: positive for x, negative for y. After 64
    // steps the value is returned as it stands.
    for (int i = 0; i < 64 && pixelOf(v) != pixel; ++i)
        v = std::nextafter(v, pixelOf(v) < pixel ? towards : -towards);
    return v;
}

} // namespace

// `right` and `bottom` are margin widths, not coordinates.
void TPlotScale::SetGeometry(int width, int height, int left, int top, int right, int bottom)
{
    FWidth = width;
    FHeight = height;
    FLeft = left;
    FTop = top;
    FRightMargin = right;
    FBottomMargin = bottom;
}

void TPlotScale::SetWindow(const TViewWindow& window)
{
    FWindow = window;
}

void TPlotScale::SetLevelAxis(int maxDB, int minDB)
{
    FMaxDB = maxDB;
    FMinDB = minDB;
}

void TPlotScale::SetView(TPlotView view, double top, double bottom)
{
    FView = view;
    FAxisTop = top;
    FAxisBottom = bottom;
}

// In the level view the ends given to SetView are ignored in favour of the dB limits.
double TPlotScale::AxisHigh() const
{
    return FView == TPlotView::Level ? FMaxDB : FAxisTop;
}

double TPlotScale::AxisLow() const
{
    return FView == TPlotView::Level ? FMinDB : FAxisBottom;
}

double TPlotScale::FrequencyAtX(int x) const
{
    const int span = FWidth - FLeft - FRightMargin;
    if (span <= 0)
        return 10;
    x = std::clamp(x, FLeft, Right());
    const double low = FWindow.Low();
    // The window's ends are base-10 exponents: with ends 1 and 4 over 300 pixels, 100 pixels in
    // gives 10^2 = 100 Hz.
    const double f = std::pow(10.0, low + double(x - FLeft) * (FWindow.High() - low) / span);
    return OntoPixel(
        f, x, [this](double hz) { return XOfFrequency(hz); }, HUGE_VAL);
}

double TPlotScale::LevelAtY(int y) const
{
    // Works on a copy, so the dB axis can be read in any view with the same geometry and window.
    TPlotScale level = *this;
    level.FView = TPlotView::Level;
    return level.ValueAtY(y);
}

double TPlotScale::ValueAtY(int y) const
{
    const double high = FWindow.YFull() ? AxisHigh() : ShownHigh();
    const double low = FWindow.YFull() ? AxisLow() : ShownLow();
    const int span = FHeight - FTop - FBottomMargin;
    if (span <= 0 || !(high > low))
        return high;
    y = std::clamp(y, FTop, Bottom());
    double v = high - double(y - FTop) * (high - low) / span;
    // The impedance axis is linear in the exponent, while YOf takes ohms.
    if (FView == TPlotView::Impedance)
        v = std::pow(10.0, v);
    // Down the axis is down in value: rows grow as the value falls.
    return OntoPixel(
        v, y, [this](double u) { return YOf(u); }, -HUGE_VAL);
}

double DelayAxisStep(double top, double bottom)
{
    const double range = top - bottom;
    if (!(range > 0) || !std::isfinite(range))
        return 1;
    // Starts from the decade at or below an eighth of the range, then takes the first multiple
    // giving at most eight intervals: 0.003 starts at 0.0001 and ends at 0.0005, six intervals.
    double step = std::pow(10.0, std::floor(std::log10(range / 8)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (range / (step * m) <= 8 * (1 + 1e-9))
            return step * m;
    return step * 10;
}

TDelayAxis DelayAxis(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
        return {};
    // Zero always lies on the axis, even when both extremes have the same sign.
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    if (hi - lo < 1e-6) // a flat zero: nothing to scale by
        return {};
    // Whole steps around the extremes can need the next step up; two passes settle it.
    double step = DelayAxisStep(hi, lo);
    TDelayAxis axis;
    for (int pass = 0; pass < 3; ++pass) {
        // The 1e-9 keeps an extreme already on a step from being pushed out by rounding. For
        // -0.0001 to 0.0039 the step 0.0005 widens the axis to -0.0005 to 0.004, nine intervals,
        // so the next pass uses 0.001 and gives -0.001 to 0.004.
        axis.top = std::ceil(hi / step - 1e-9) * step;
        axis.bottom = std::floor(lo / step + 1e-9) * step;
        const double wanted = DelayAxisStep(axis.top, axis.bottom);
        if (wanted <= step)
            break;
        step = wanted;
    }
    axis.step = step;
    return axis;
}

void TPointColumns::Fill(const TPlotScale& scale)
{
    for (int i = FirstPoint; i <= LastPoint; ++i)
        FX[i - FirstPoint] = scale.XOfFrequency(PointFrequency(i));
}

double TPointColumns::PointAtX(int x) const
{
    // These end tests also keep n + 1 inside the table below.
    if (x <= FX[0])
        return FirstPoint;
    if (x >= FX[PointCount - 1])
        return LastPoint;
    // The last sweep point at or left of x, then along its segment.
    const int n = int(std::upper_bound(FX, FX + PointCount, x) - FX) - 1;
    const int span = FX[n + 1] - FX[n];
    const double t = span > 0 ? double(x - FX[n]) / span : 0.0;
    return FirstPoint + n + t;
}

int TPointColumns::XAtPoint(double point) const
{
    point = std::clamp(point, double(FirstPoint), double(LastPoint));
    // The last point belongs to the last segment with t = 1, so FX[n + 1] stays in range.
    const int n = std::min(int(point) - FirstPoint, PointCount - 2);
    const double t = point - (FirstPoint + n);
    return int(std::lround(FX[n] + (FX[n + 1] - FX[n]) * t));
}

} // namespace qm
