#pragma once

#include <cmath>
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

// The Newton polygon: indices, in order, of the upper convex hull of the points
// (i, log|c_i|) over the i that `keep` admits. An edge from i to j stands for
// j - i roots of magnitude about |c_i / c_j|^(1 / (j - i)).
template <typename Keep>
std::vector<int> NewtonHull(const std::vector<long double>& c, Keep keep)
{
    std::vector<int> hull;
    auto y = [&](int i) { return std::log(std::fabs(c[std::size_t(i)])); };
    for (int i = 0; i < int(c.size()); ++i) {
        if (!keep(i))
            continue;
        while (hull.size() >= 2) {
            const int j = hull[hull.size() - 1], k = hull[hull.size() - 2];
            // Drop j when it lies on or below the chord from k to i.
            if ((y(j) - y(k)) * (i - k) <= (y(i) - y(k)) * (j - k))
                hull.pop_back();
            else
                break;
        }
        hull.push_back(i);
    }
    return hull;
}

// Relative distance under which a zero and a pole count as the same root.
constexpr double CommonRootTolerance = 1e-9;

// Cancels common factors of num and den: exact powers of s first, then every
// zero and pole (or conjugate pair) that agree within CommonRootTolerance of
// their magnitude. Returns how many roots were cancelled.
int CancelCommonFactors(TPoly& num, TPoly& den);

} // namespace qm
