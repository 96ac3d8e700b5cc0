#include "calc/polynomial.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "model/core/error.h"

namespace qm {

namespace {

using LComplex = std::complex<long double>;

// p and p' at z, both by Horner.
void EvalWithDerivative(const std::vector<long double>& a, LComplex z, LComplex& p, LComplex& dp)
{
    p = 0;
    dp = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        dp = dp * z + p;
        p = p * z + a[i];
    }
}

// Starting points on circles whose radii come from the upper convex hull of
// (i, log|a_i|): each hull edge of width k holds k roots of about that size,
// which keeps widely spread roots (a few hertz next to hundreds of kilohertz)
// apart from the first step.
std::vector<LComplex> StartingPoints(const std::vector<long double>& a)
{
    const std::vector<int> hull = NewtonHull(a, [&](int i) { return a[std::size_t(i)] != 0; });
    std::vector<LComplex> z;
    constexpr long double Offset = 0.4L;
    for (std::size_t e = 0; e + 1 < hull.size(); ++e) {
        const int i = hull[e], j = hull[e + 1];
        const int k = j - i;
        const long double r = std::pow(std::fabs(a[std::size_t(i)] / a[std::size_t(j)]), 1.0L / k);
        for (int m = 0; m < k; ++m) {
            const long double angle = 2 * std::numbers::pi_v<long double> * m / k + Offset + 0.3L * e;
            z.push_back(std::polar(r, angle));
        }
    }
    return z;
}

void MakeConjugateClosed(TRoots& roots)
{
    constexpr double RealTolerance = 1e-8;
    std::vector<bool> done(roots.size(), false);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (done[i])
            continue;
        const std::complex<double> z = roots[i];
        if (std::fabs(z.imag()) <= RealTolerance * std::abs(z)) {
            roots[i] = z.real();
            done[i] = true;
            continue;
        }
        std::size_t best = roots.size();
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t j = i + 1; j < roots.size(); ++j) {
            if (done[j] || (roots[j].imag() > 0) == (z.imag() > 0))
                continue;
            const double d = std::abs(roots[j] - std::conj(z));
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        done[i] = true;
        if (best == roots.size()) {
            roots[i] = z.real();
            continue;
        }
        const std::complex<double> w = roots[best];
        const double re = 0.5 * (z.real() + w.real());
        const double im = 0.5 * (std::fabs(z.imag()) + std::fabs(w.imag()));
        roots[i] = {re, im};
        roots[best] = {re, -im};
        done[best] = true;
    }
}

} // namespace

int PolyDegree(const TPoly& p)
{
    for (std::size_t i = p.size(); i-- > 0;)
        if (p[i] != 0.0)
            return int(i);
    return -1;
}

void PolyTrim(TPoly& p)
{
    p.resize(std::size_t(PolyDegree(p) + 1));
}

int PolyLowestIndex(const TPoly& p)
{
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i] != 0.0)
            return int(i);
    return -1;
}

std::complex<double> PolyEval(const TPoly& p, std::complex<double> s)
{
    return std::complex<double>(PolyEval(p, std::complex<long double>(s)));
}

std::complex<long double> PolyEval(const TPoly& p, std::complex<long double> s)
{
    std::complex<long double> v = 0;
    for (std::size_t i = p.size(); i-- > 0;)
        v = v * s + static_cast<long double>(p[i]);
    return v;
}

void NormaliseTransfer(TPoly& num, TPoly& den)
{
    const int low = PolyLowestIndex(den);
    if (low < 0)
        throw Error("the transfer function has a zero denominator");
    const double d = den[std::size_t(low)];
    // + 0.0 turns a -0 from the division into 0, so exports never show "-0".
    for (double& c : num)
        c = c / d + 0.0;
    for (double& c : den)
        c = c / d + 0.0;
    den[std::size_t(low)] = 1.0;
}

TRoots PolyRoots(const TPoly& p)
{
    const int n = PolyDegree(p);
    TRoots roots;
    if (n <= 0)
        return roots;
    const int low = PolyLowestIndex(p);
    roots.assign(std::size_t(low), 0.0);
    std::vector<long double> a(p.begin() + low, p.begin() + n + 1);
    const int m = n - low;
    if (m == 0)
        return roots;

    std::vector<LComplex> z = StartingPoints(a);
    std::vector<bool> settled(std::size_t(m), false);
    constexpr long double Eps = std::numeric_limits<long double>::epsilon();
    for (int iteration = 0; iteration < 500; ++iteration) {
        bool all = true;
        for (int k = 0; k < m; ++k) {
            if (settled[std::size_t(k)])
                continue;
            LComplex pv, dp;
            EvalWithDerivative(a, z[std::size_t(k)], pv, dp);
            if (pv == LComplex(0)) {
                settled[std::size_t(k)] = true;
                continue;
            }
            const LComplex ratio = pv / dp;
            LComplex sum = 0;
            for (int j = 0; j < m; ++j)
                if (j != k)
                    sum += 1.0L / (z[std::size_t(k)] - z[std::size_t(j)]);
            const LComplex w = ratio / (1.0L - ratio * sum);
            z[std::size_t(k)] -= w;
            if (std::abs(w) <= 4 * Eps * std::abs(z[std::size_t(k)]))
                settled[std::size_t(k)] = true;
            else
                all = false;
        }
        if (all)
            break;
    }
    // Polish with plain Newton steps, kept only while they lower |p|.
    for (LComplex& r : z) {
        for (int step = 0; step < 3; ++step) {
            LComplex pv, dp;
            EvalWithDerivative(a, r, pv, dp);
            if (dp == LComplex(0))
                break;
            const LComplex next = r - pv / dp;
            LComplex pn, dn;
            EvalWithDerivative(a, next, pn, dn);
            if (!(std::abs(pn) < std::abs(pv)))
                break;
            r = next;
        }
        roots.emplace_back(std::complex<double>(r));
    }
    MakeConjugateClosed(roots);
    return roots;
}

TPoly PolyFromRoots(const TRoots& roots, double lead)
{
    std::vector<std::complex<long double>> c{1.0L};
    for (const std::complex<double>& r : roots) {
        c.push_back(0);
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] = c[i - 1] - std::complex<long double>(r) * c[i];
        c[0] = -std::complex<long double>(r) * c[0];
    }
    TPoly p(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        p[i] = double(c[i].real() * lead);
    return p;
}

namespace {

// lowest * s^k * prod (1 - s/r): keeps the given lowest coefficient exact and
// stays in range when roots are far apart.
TPoly FromLowestForm(double lowest, int k, const TRoots& roots)
{
    std::vector<std::complex<long double>> c{1.0L};
    for (const std::complex<double>& r : roots) {
        const std::complex<long double> inv = 1.0L / std::complex<long double>(r);
        c.push_back(0);
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] = c[i] - inv * c[i - 1];
    }
    TPoly p(std::size_t(k) + c.size(), 0.0);
    for (std::size_t i = 0; i < c.size(); ++i)
        p[std::size_t(k) + i] = double(c[i].real() * lowest);
    return p;
}

} // namespace

int CancelCommonFactors(TPoly& num, TPoly& den)
{
    PolyTrim(num);
    PolyTrim(den);
    int cancelled = 0;
    const int ln = PolyLowestIndex(num), ld = PolyLowestIndex(den);
    if (ln < 0 || ld < 0)
        return 0;
    if (const int k = std::min(ln, ld); k > 0) {
        num.erase(num.begin(), num.begin() + k);
        den.erase(den.begin(), den.begin() + k);
        cancelled += k;
    }
    if (PolyDegree(num) < 1 || PolyDegree(den) < 1)
        return cancelled;

    TRoots zn = PolyRoots(num), zd = PolyRoots(den);
    std::vector<bool> usedN(zn.size(), false), usedD(zd.size(), false);
    int matched = 0;
    for (std::size_t i = 0; i < zd.size(); ++i) {
        if (zd[i].imag() < 0)
            continue; // a pair is matched through its upper root
        for (std::size_t j = 0; j < zn.size(); ++j) {
            if (usedN[j] || (zn[j].imag() == 0) != (zd[i].imag() == 0) || zn[j].imag() < 0)
                continue;
            if (std::abs(zn[j] - zd[i]) > CommonRootTolerance * std::abs(zd[i]))
                continue;
            usedN[j] = usedD[i] = true;
            matched += zd[i].imag() == 0 ? 1 : 2;
            if (zd[i].imag() != 0) {
                // Mark the conjugates as well.
                for (std::size_t a = 0; a < zd.size(); ++a)
                    if (!usedD[a] && zd[a] == std::conj(zd[i])) {
                        usedD[a] = true;
                        break;
                    }
                for (std::size_t b = 0; b < zn.size(); ++b)
                    if (!usedN[b] && zn[b] == std::conj(zn[j])) {
                        usedN[b] = true;
                        break;
                    }
            }
            break;
        }
    }
    if (matched == 0)
        return cancelled;

    auto rebuild = [](TPoly& p, const TRoots& z, const std::vector<bool>& used) {
        const int low = PolyLowestIndex(p);
        TRoots keep;
        for (std::size_t i = 0; i < z.size(); ++i)
            if (!used[i] && z[i] != 0.0)
                keep.push_back(z[i]);
        // Cancelled roots are never zero here, so the lowest coefficient is
        // still p[low] divided by their prod(1 - 0/r) = 1.
        p = FromLowestForm(p[std::size_t(low)], low, keep);
    };
    rebuild(num, zn, usedN);
    rebuild(den, zd, usedD);
    return cancelled + matched;
}

} // namespace qm
