#pragma once

#include <algorithm>
#include <cmath>

#include "calc/sweep.h"
#include "plot/gui/viewwindow.h"

namespace qm {

// What the plot shows of every trace. The level is the default, and the only
// view the printed page knows.
enum class TPlotView { Level, Phase, Impedance, GroupDelay };

// Where a value stands on the plot, in the control's logical pixels: the log
// frequency axis and the y axis of each view (dB, degrees, ohms on a log
// axis). A plain value with no widget behind it, so a part of the plot can
// be laid out, and tested, from a copy.
class TPlotScale {
public:
    // The control's size and the margins around the grid.
    void SetGeometry(int width, int height, int left, int top, int right, int bottom);
    // Whole dB, the top first; a range of zero puts every level on the top line.
    void SetLevelAxis(int maxDB, int minDB);
    // The view `YOf` answers for; `top` and `bottom` are degrees, decades of
    // ohms (log10) or milliseconds for the phase, impedance and group delay views.
    void SetView(TPlotView view, double top = 180, double bottom = -180);
    // The zoomed part of the axes; the full axes unless set. Off the window
    // a frequency or value maps beyond the grid, for the painter to clip.
    void SetWindow(const TViewWindow& window);
    const TViewWindow& Window() const { return FWindow; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The grid's frame.
    int Left() const { return FLeft; }
    int Right() const { return FWidth - FRightMargin; }
    int Top() const { return FTop; }
    int Bottom() const { return FHeight - FBottomMargin; }
    TPlotView View() const { return FView; }
    // The y axis's ends in its own units (dB, degrees or log10 ohms) as the
    // window shows them.
    double ShownHigh() const;
    double ShownLow() const;
    int MaxDB() const { return FMaxDB; }
    int MinDB() const { return FMinDB; }
    double AxisTop() const { return FAxisTop; }
    double AxisBottom() const { return FAxisBottom; }

    // Columns are truncated toward the left, rows toward the top: a line and
    // its label land on the same pixel.
    int XOfFrequency(double hz) const;
    int YOfLevel(double dB) const;
    // The current view's quantity; beyond the axis it stands on the edge, a
    // NaN on the top one, an impedance not above zero (NaN too) on the bottom.
    int YOf(double v) const;
    // YOf of `count` values at once, row for row the same.
    void YsOf(const double* v, int* rows, int count) const;
    // The same places before truncation, for vector output that keeps the
    // curves' own shape instead of whole pixels.
    double ExactXOfFrequency(double hz) const;
    double ExactYOf(double v) const;
    // Back from a pixel, clamped to the grid: the frequency at the left of
    // column x, the value at the top of row y, each on that pixel again.
    double FrequencyAtX(int x) const;
    double LevelAtY(int y) const;
    double ValueAtY(int y) const;

    bool operator==(const TPlotScale&) const = default;

private:
    // The axis range of the current view in its own units (dB or log10 ohms).
    double AxisHigh() const;
    double AxisLow() const;

    int FWidth = 0;
    int FHeight = 0;
    int FLeft = 0;
    int FTop = 0;
    int FRightMargin = 0;
    int FBottomMargin = 0;
    int FMaxDB = 0;
    int FMinDB = -50;
    TPlotView FView = TPlotView::Level;
    double FAxisTop = 180;
    double FAxisBottom = -180;
    TViewWindow FWindow;
};

// Inline: the plot asks for every point of every trace, several times a paint.
inline int TPlotScale::XOfFrequency(double hz) const
{
    const int span = FWidth - FLeft - FRightMargin;
    if (FWindow.FrequencyFull())
        return FLeft + int(std::trunc(span * (std::log10(hz) - 1.0) / DecadeSpan));
    // Zoomed, a frequency far off the window still lands on a pixel an int holds.
    const double x = span * (std::log10(hz) - FWindow.Low()) / (FWindow.High() - FWindow.Low());
    return FLeft + int(std::trunc(std::clamp(x, -1e6, 1e6)));
}

inline int TPlotScale::YOfLevel(double v) const
{
    // Written so that a NaN lands on the top edge instead of reaching the cast.
    if (!(v <= FMaxDB))
        v = FMaxDB;
    else if (v < FMinDB)
        v = FMinDB;
    const int range = FMaxDB - FMinDB;
    if (range <= 0)
        return FTop;
    if (FWindow.YFull())
        return FTop + int(std::trunc((FMaxDB - v) * (FHeight - FTop - FBottomMargin) / range));
    const double high = FMaxDB - FWindow.YFrom() * range;
    const double low = FMaxDB - FWindow.YTo() * range;
    const double y = (high - v) * (FHeight - FTop - FBottomMargin) / (high - low);
    return FTop + int(std::trunc(std::clamp(y, -1e6, 1e6)));
}

inline int TPlotScale::YOf(double v) const
{
    if (FView == TPlotView::Level)
        return YOfLevel(v);
    if (FView == TPlotView::Impedance)
        v = v > 0 ? std::log10(v) : FAxisBottom;
    if (!(v <= FAxisTop))
        v = FAxisTop;
    else if (v < FAxisBottom)
        v = FAxisBottom;
    if (!(FAxisTop > FAxisBottom))
        return FTop;
    if (FWindow.YFull())
        return FTop +
               int(std::trunc((FAxisTop - v) * (FHeight - FTop - FBottomMargin) / (FAxisTop - FAxisBottom)));
    const double high = ShownHigh();
    const double y = (high - v) * (FHeight - FTop - FBottomMargin) / (high - ShownLow());
    return FTop + int(std::trunc(std::clamp(y, -1e6, 1e6)));
}

inline void TPlotScale::YsOf(const double* v, int* rows, int count) const
{
    if (FView == TPlotView::Impedance) {
        for (int n = 0; n < count; ++n)
            rows[n] = YOf(v[n]);
        return;
    }
    // YOf's own steps with its constants taken once, so the loop runs on vectors.
    const bool level = FView == TPlotView::Level;
    const double top = level ? FMaxDB : FAxisTop;
    const double bottom = level ? FMinDB : FAxisBottom;
    if (level ? FMaxDB - FMinDB <= 0 : !(FAxisTop > FAxisBottom)) {
        for (int n = 0; n < count; ++n)
            rows[n] = FTop;
        return;
    }
    const double span = FHeight - FTop - FBottomMargin;
    double high = top;
    double range = level ? double(FMaxDB - FMinDB) : FAxisTop - FAxisBottom;
    if (!FWindow.YFull()) {
        if (level) {
            const int whole = FMaxDB - FMinDB;
            high = FMaxDB - FWindow.YFrom() * whole;
            range = high - (FMaxDB - FWindow.YTo() * whole);
        } else {
            high = ShownHigh();
            range = high - ShownLow();
        }
    }
    // A local: a store through `rows` could otherwise change FTop for all the compiler knows.
    const int first = FTop;
    for (int n = 0; n < count; ++n) {
        double x = v[n];
        x = x <= top ? x : top; // a NaN too
        x = x < bottom ? bottom : x;
        double y = (high - x) * span / range;
        y = y < -1e6 ? -1e6 : y;
        y = y > 1e6 ? 1e6 : y;
        rows[n] = first + int(y); // truncates, as std::trunc does
    }
}

inline double TPlotScale::ShownHigh() const
{
    const double high = FView == TPlotView::Level ? FMaxDB : FAxisTop;
    const double low = FView == TPlotView::Level ? FMinDB : FAxisBottom;
    return FWindow.YFrom() == 0 ? high : high - FWindow.YFrom() * (high - low);
}

inline double TPlotScale::ShownLow() const
{
    const double high = FView == TPlotView::Level ? FMaxDB : FAxisTop;
    const double low = FView == TPlotView::Level ? FMinDB : FAxisBottom;
    return FWindow.YTo() == 1 ? low : high - FWindow.YTo() * (high - low);
}

inline double TPlotScale::ExactXOfFrequency(double hz) const
{
    const int span = FWidth - FLeft - FRightMargin;
    if (FWindow.FrequencyFull())
        return FLeft + span * (std::log10(hz) - 1.0) / DecadeSpan;
    const double x = span * (std::log10(hz) - FWindow.Low()) / (FWindow.High() - FWindow.Low());
    return FLeft + std::clamp(x, -1e6, 1e6);
}

inline double TPlotScale::ExactYOf(double v) const
{
    double top = FMaxDB, bottom = FMinDB;
    if (FView != TPlotView::Level) {
        top = FAxisTop;
        bottom = FAxisBottom;
        if (FView == TPlotView::Impedance)
            v = v > 0 ? std::log10(v) : FAxisBottom;
    }
    if (!(v <= top))
        v = top;
    else if (v < bottom)
        v = bottom;
    if (!(top > bottom))
        return FTop;
    // The window's part of the axis; the whole axis when not zoomed.
    const double high = ShownHigh();
    const double y = (high - v) * (FHeight - FTop - FBottomMargin) / (high - ShownLow());
    return FTop + std::clamp(y, -1e6, 1e6);
}

// The group delay axis: from `lo` to `hi` ms (the curves' extremes), zero
// included, widened to whole labelled steps of 1, 2 or 5 times a power of ten,
// at most eight of them. Without finite values, 0 to 1 ms.
struct TDelayAxis {
    double top = 1, bottom = 0, step = 0.2;
};
TDelayAxis DelayAxis(double lo, double hi);
// The labelled step for an axis from `bottom` to `top`, as DelayAxis chose it.
double DelayAxisStep(double top, double bottom);

// The column of every sweep point on a scale, and back: the plot draws its
// lines through these columns and reads the cursor on them.
class TPointColumns {
public:
    void Fill(const TPlotScale& scale);
    const int* Data() const { return FX; } // PointCount entries, point 128 first
    int operator[](int n) const { return FX[n]; }
    // Fractional sweep point under column x, on the lines as drawn; clamped
    // to the sweep.
    double PointAtX(int x) const;
    int XAtPoint(double point) const;

private:
    int FX[PointCount] = {};
};

} // namespace qm
