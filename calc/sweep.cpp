#include "calc/sweep.h"

#include <cmath>

namespace qm {

namespace {

// pow in double is one unit in the last place off at some points (396 among
// them); worked in extended precision and rounded once, every point comes out
// correctly rounded (exp10l in a tenth of powl's time, which was most of a
// curve's work). a/128 is exact in binary, so whole decades stay exact.
struct TFrequencyTable {
    double f[PointCount];
    TFrequencyTable()
    {
        for (int a = FirstPoint; a <= LastPoint; ++a)
            f[a - FirstPoint] = double(::exp10l(static_cast<long double>(a) / 128.0L));
    }
};

} // namespace

double PointFrequency(int point)
{
    static const TFrequencyTable table;
    if (point >= FirstPoint && point <= LastPoint)
        return table.f[point - FirstPoint];
    return double(std::pow(10.0L, static_cast<long double>(point) / 128.0L));
}

} // namespace qm
