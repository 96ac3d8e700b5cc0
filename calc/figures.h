#pragma once

#include <string>
#include <string_view>

#include "calc/sweep.h"

namespace qm {

// Fractional sweep point of a frequency: 128 * log10 f.
double PointOfFrequency(double f);
// Level at a fractional sweep point, on the straight line between the two
// sweep points around it (as the plot draws it); clamped to 128..572.
double LevelAt(const TCurve& curve, double point);

// The same on a logarithmic axis: on the straight line between the two
// points' logarithms, as a log axis draws it. Falls back to LevelAt where a
// value is not positive.
double LogLinearAt(const TCurve& curve, double point);

// Three significant digits with an SI prefix and the locale's decimal
// separator: 1240.3, "Hz" -> "1.24kHz".
std::string FormatEngineering(double value, std::string_view unit);
// A level in dB with one decimal: "-12.3dB".
std::string FormatLevel(double db);
// A phase in degrees with one decimal: "-45.2°".
std::string FormatDegrees(double degrees);

// The guitar's band for the spread figure.
constexpr double BandLow = 82.0;
constexpr double BandHigh = 5000.0;

// Key figures of one response curve; every frequency in hertz, level in dB.
struct TKeyFigures {
    double maxLevel = 0; // highest level, first point where it occurs
    double maxFrequency = 0;

    // Deepest dip: the point lying furthest below the lower of the highest
    // levels on its left and on its right. Absent on a curve with no point
    // below both sides (monotonic, flat, a single peak).
    bool hasDip = false;
    double dipFrequency = 0;
    double dipLevel = 0;
    double dipDepth = 0;          // below the lower neighbouring peak
    double dipPeakFrequency = 0;  // that lower peak
    double dipOtherFrequency = 0; // the higher one

    // Where the curve, walking outward from the maximum, first falls 3 dB
    // below it; absent when it stays within 3 dB to the end of the sweep.
    bool hasLow3dB = false;
    double low3dBFrequency = 0;
    bool hasHigh3dB = false;
    double high3dBFrequency = 0;

    double at100Hz = 0;
    double at1kHz = 0;
    double at10kHz = 0;

    double spread = 0; // maximum minus minimum over BandLow..BandHigh
};

TKeyFigures ComputeKeyFigures(const TCurve& curve);

} // namespace qm
