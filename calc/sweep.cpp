#include "calc/sweep.h"

#include <cmath>

namespace qm {

TCurve Curves[MaxCurves]{};
int CurveCount = 1;
TColour CurveColours[MaxCurves]{};

double PointFrequency(int point)
{
    // 1/128 is exact in binary, so whole decades come out exactly.
    return std::pow(10.0, point * 0.0078125);
}

void SweepResponse(TResponseFunc response, int step)
{
    // A step below 1 would never reach the last point.
    const int s = step < 1 ? 1 : step;
    TCurve& c = Curves[0];
    int a = FirstPoint;
    int p = 0;
    bool havePrevious = false;
    for (;;) {
        c[a] = response(PointFrequency(a));
        if (havePrevious && a - p > 1) {
            const int gap = a - p;
            const double base = c[p];
            const double diff = c[a] - base;
            for (int i = 1; i < gap; ++i)
                c[p + i] = base + diff / gap * i;
        }
        if (a == LastPoint)
            break;
        p = a;
        havePrevious = true;
        // Compared without forming a + s, which a huge step would overflow.
        a = s >= LastPoint - a ? LastPoint : a + s;
    }
}

bool TakeSnapshot()
{
    if (CurveCount >= MaxCurves)
        return false;
    for (int k = CurveCount - 1; k >= 0; --k) {
        Curves[k + 1] = Curves[k];
        CurveColours[k + 1] = CurveColours[k];
    }
    ++CurveCount;
    return true;
}

void ClearSnapshots()
{
    CurveCount = 1;
}

} // namespace qm
