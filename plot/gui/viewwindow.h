#pragma once

#include <vector>

#include "calc/sweep.h"

namespace qm {

// The part of the plot's axes on screen: the frequency window in decades
// (log10 Hz) and the y window as fractions of the view's axis, 0 the top and
// 1 the bottom, so it holds in every view and through an automatic axis.
// Always inside the full axes and never narrower than the minimum spans.
class TViewWindow {
public:
    static constexpr double FullLow = 1.0;               // 10 Hz
    static constexpr double FullHigh = 1.0 + DecadeSpan; // sweep point 572
    // A tenth of a decade still holds a dozen sweep points.
    static constexpr double MinDecades = 0.1;
    // A fiftieth of the axis: 1 dB of the fixed 50 dB level axis.
    static constexpr double MinFraction = 0.02;

    double Low() const { return FLow; }    // log10 Hz at the left edge
    double High() const { return FHigh; }  // log10 Hz at the right edge
    double YFrom() const { return FFrom; } // fraction of the axis at the top edge
    double YTo() const { return FTo; }     // at the bottom edge

    bool FrequencyFull() const { return FLow == FullLow && FHigh == FullHigh; }
    bool YFull() const { return FFrom == 0 && FTo == 1; }
    bool Full() const { return FrequencyFull() && YFull(); }

    void Reset() { *this = TViewWindow(); }
    void ResetFrequency();
    // Low to high in hertz, kept inside the sweep; a reversed pair is put in order.
    void SetFrequency(double lowHz, double highHz);
    // Top and bottom fractions of the axis.
    void SetY(double from, double to);
    // `factor` below 1 zooms in, above 1 out; `at` stays where it is on screen
    // (log10 Hz, or a fraction of the axis).
    void ZoomFrequency(double at, double factor);
    void ZoomY(double at, double factor);
    // Moves the window by decades, or by fractions of the axis, stopping at the ends.
    void PanFrequency(double decades);
    void PanY(double fraction);

    bool operator==(const TViewWindow&) const = default;

private:
    double FLow = FullLow;
    double FHigh = FullHigh;
    double FFrom = 0;
    double FTo = 1;
};

// Grid steps that follow the zoom. A level of detail of the log frequency
// axis: 0 the decades, 1 the 1-2-5 of every decade, 2 every whole multiple,
// then halves, fifths, tenths ... of it (1-2-5 within the decades).
constexpr int LogDetailLevels = 9;
// The ticks of `level` inside [low, high] (log10 of the values), low to high.
std::vector<double> LogTicks(double low, double high, int level);
// How many LogTicks would give, without making them.
int LogTickCount(double low, double high, int level);
// The smallest 1-2-5 step (at least `least`) whose ticks stand `spacing`
// units apart or more.
double LinearStep(double spacing, double least = 1);
// The finer step of the grid between labels `step` apart (2 within 10, 1
// within 2 or 5); 0 when it would be below `least`.
double MinorStep(double step, double least = 1);

} // namespace qm
