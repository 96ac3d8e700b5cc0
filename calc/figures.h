#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The audio band the maximum, the dip and the -3 dB points are taken over:
// a passive stack's level often peaks beyond it, where no one hears it.
constexpr double FiguresLow = 20.0;
constexpr double FiguresHigh = 20000.0;

// A range of frequencies in hertz, low to high.
struct TFrequencyRange {
    double low = 0;
    double high = 0;
};

// Key figures of one response curve as the plot draws it (straight lines
// between the sweep points); every frequency in hertz, level in dB.
struct TKeyFigures {
    double maxLevel = 0; // highest level over FiguresLow..FiguresHigh, first place it occurs
    double maxFrequency = 0;

    // Deepest dip over FiguresLow..FiguresHigh: the point lying furthest below
    // the lower of the highest levels on its left and on its right. Absent on
    // a curve with no point below both sides (monotonic, flat, a single peak).
    bool hasDip = false;
    double dipFrequency = 0;
    double dipLevel = 0;
    double dipDepth = 0;          // below the lower neighbouring peak
    double dipPeakFrequency = 0;  // that lower peak
    double dipOtherFrequency = 0; // the higher one

    // The -3 dB points are the edges of the region around the maximum where
    // the curve stays within 3 dB of it. An edge is absent when that region
    // reaches the end of the band (FiguresLow or FiguresHigh).
    bool hasLow3dB = false;
    double low3dBFrequency = 0;
    bool hasHigh3dB = false;
    double high3dBFrequency = 0;
    // Other regions of the band within 3 dB of the maximum, low to high: on a
    // scooped curve the bass hump beside a treble maximum.
    std::vector<TFrequencyRange> otherWithin3dB;

    double at100Hz = 0;
    double at1kHz = 0;
    double at10kHz = 0;

    double spread = 0; // maximum minus minimum over BandLow..BandHigh
};

TKeyFigures ComputeKeyFigures(const TCurve& curve);

} // namespace qm
