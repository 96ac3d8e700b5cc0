#pragma once

#include <cmath>

namespace qm {

struct TComplex {
    double re;
    double im;
};

inline TComplex CMake(double x, double y)
{
    return {x, y};
}
inline TComplex CFromReal(double x)
{
    return {x, 0.0};
}
inline TComplex CAdd(TComplex a, TComplex b)
{
    return {a.re + b.re, a.im + b.im};
}
inline TComplex CAdd3(TComplex a, TComplex b, TComplex c)
{
    return {a.re + b.re + c.re, a.im + b.im + c.im};
}
inline TComplex CAdd4(TComplex a, TComplex b, TComplex c, TComplex d)
{
    return {a.re + b.re + c.re + d.re, a.im + b.im + c.im + d.im};
}
inline TComplex CSub(TComplex a, TComplex b)
{
    return {a.re - b.re, a.im - b.im};
}
inline TComplex CNeg(TComplex a)
{
    return {-a.re, -a.im};
}
inline TComplex CMul(TComplex a, TComplex b)
{
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
// Textbook division on purpose: no scaling, no zero test.
inline TComplex CDiv(TComplex a, TComplex b)
{
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline double CAbs(TComplex a)
{
    return std::sqrt(a.re * a.re + a.im * a.im);
}
inline TComplex CParallel(TComplex a, TComplex b)
{
    return CDiv(CMul(a, b), CAdd(a, b));
}

constexpr int MaxLoops = 7;

// Row by row, 0-based in code: m[r][c] is row r+1, column c+1 of the text.
struct TComplexMatrix {
    TComplex m[MaxLoops][MaxLoops];
};
struct TComplexVector {
    TComplex v[MaxLoops];
};

// Gaussian elimination without pivoting on a copy of the top-left n x n block.
TComplex ComplexDeterminant(int n, TComplexMatrix M);
// Cramer's rule: n + 1 determinants. Entries above n of the result are unset.
TComplexVector SolveCramer(int n, const TComplexMatrix& M, const TComplexVector& B);

} // namespace qm
