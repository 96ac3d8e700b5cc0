#pragma once

#include <complex>
#include <vector>

namespace qm {

// Real polynomial in s, ascending powers: c[0] + c[1] s + c[2] s^2 + ...
using TPoly = std::vector<double>;
using TRoots = std::vector<std::complex<double>>;

// Degree after trailing zeros; -1 for the zero polynomial.
int PolyDegree(const TPoly& p);
// Drops trailing zero coefficients (an all-zero polynomial becomes empty).
void PolyTrim(TPoly& p);
// Index of the lowest non-zero coefficient, -1 for the zero polynomial.
int PolyLowestIndex(const TPoly& p);

std::complex<double> PolyEval(const TPoly& p, std::complex<double> s);
std::complex<long double> PolyEval(const TPoly& p, std::complex<long double> s);

// Divides numerator and denominator by the denominator's lowest non-zero
// coefficient, so that coefficient becomes 1. The zero denominator throws.
void NormaliseTransfer(TPoly& num, TPoly& den);

// All roots of p (degree >= 0), zeros at s = 0 included. Aberth-Ehrlich in long
// double from Newton-polygon starting points, then Newton polishing on p; the
// result is closed under conjugation (a pair is made exact, a near-real root real).
TRoots PolyRoots(const TPoly& p);

// Monic-free expansion: lead * prod (s - r) for roots closed under conjugation.
TPoly PolyFromRoots(const TRoots& roots, double lead);

// Relative distance under which a zero and a pole count as the same root.
constexpr double CommonRootTolerance = 1e-9;

// Cancels common factors of num and den: exact powers of s first, then every
// zero and pole (or conjugate pair) that agree within CommonRootTolerance of
// their magnitude. Returns how many roots were cancelled.
int CancelCommonFactors(TPoly& num, TPoly& den);

} // namespace qm
