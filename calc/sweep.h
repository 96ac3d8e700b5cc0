#pragma once

#include <cstdint>
#include <cmath>

#include "calc/nodal.h"
#include "calc/responses.h"

namespace qm {

constexpr int FirstPoint = 128;
constexpr int LastPoint = 572;
constexpr int PointCount = LastPoint - FirstPoint + 1; // 445
constexpr int MaxCurves = 24;

// Resolution steps of the Resolution menu.
constexpr int StepLow = 16;
constexpr int StepMedium = 4;
constexpr int StepHigh = 1;

// One curve, indexed by sweep point 128..572.
struct TCurve {
    double v[PointCount];
    double& operator[](int point) { return v[point - FirstPoint]; }
    double operator[](int point) const { return v[point - FirstPoint]; }
};

// 24-bit colour, 0xRRGGBB.
using TColour = std::uint32_t;
constexpr TColour RGB(int r, int g, int b)
{
    return TColour((r << 16) | (g << 8) | b);
}

// The window's curve store (curvestore.h) by its parts: curve 0 is the live
// response, 1..CurveCount-1 snapshots, newest first; beside each level curve
// its phase and input impedance.
extern TCurve (&Curves)[MaxCurves];
extern int& CurveCount;
extern TColour (&CurveColours)[MaxCurves];
extern TCurve (&PhaseCurves)[MaxCurves];
extern TCurve (&ZinCurves)[MaxCurves];
extern TCurve (&ZinPhaseCurves)[MaxCurves];

// Decades the sweep spans: log10 f(572) - log10 f(128). Both plots scale by it.
constexpr double DecadeSpan = double(LastPoint - FirstPoint) / 128.0; // 3.46875

// f(a) = 10^(a/128) correctly rounded to double, so exactly 10, 100, 1000,
// 10000 at the whole decades.
double PointFrequency(int point);

// `c` from `level` (point in, dB out) at every `step`-th point and at 572,
// straight lines between; a gap with an infinite end is evaluated point by
// point, since a line from it would be NaN. Allocates nothing.
template <typename Level>
void SweepLevelInto(TCurve& c, Level level, int step)
{
    // A step below 1 would never reach the last point.
    const int s = step < 1 ? 1 : step;
    int a = FirstPoint;
    int p = 0;
    bool havePrevious = false;
    for (;;) {
        c[a] = level(a);
        if (havePrevious && a - p > 1) {
            const int gap = a - p;
            const double base = c[p];
            const double diff = c[a] - base;
            // A line from an infinite end (a shorted output is -inf dB) would
            // give NaN: such a gap is evaluated point by point instead.
            for (int i = 1; i < gap; ++i)
                c[p + i] = std::isfinite(diff) ? base + diff / gap * i : level(p + i);
        }
        if (a == LastPoint)
            break;
        p = a;
        havePrevious = true;
        // Compared without forming a + s, which a huge step would overflow.
        a = s >= LastPoint - a ? LastPoint : a + s;
    }
}

} // namespace qm

namespace qm {

// The window's store: TCurveStore::TakeSnapshot, ClearSnapshots and Reset.
bool TakeSnapshot();
void ClearSnapshots();
void ResetCurveStore();

} // namespace qm
