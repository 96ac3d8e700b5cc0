/*
 * Turns an analogue transfer function into a cascade of second-order digital sections by the
 * bilinear transform. BilinearCascade maps roots one by one instead of expanding polynomials, then
 * tries the ways to share poles and zeros among sections and keeps the one whose coefficients
 * suffer least from rounding to float. Groupings lists the candidates, Expand makes their
 * coefficients and SectionCost rates them. The chosen sections are ordered by pole radius and
 * scaled to equal peaks. Polynomials here are in w = 1/z with ascending powers, and EvalW
 * evaluates them on the unit circle. The parameter checks run first, since the later formulas rely
 * on their ranges.
 */
#include "calc/iir.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <limits>
#include <numbers>
#include <string>

#include "model/core/error.h"

namespace qm {

namespace {

using Complex = std::complex<double>;

// The shortest text that reads back to v, so a number shows as it was typed.
std::string Hz(double v)
{
    // Without a precision argument to_chars gives the shortest form that reads back exactly, and
    // 64 characters hold that for any double.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end) + " Hz";
}

[[noreturn]] void NotFinite(double sampleRate)
{
    throw Error("cannot make a digital filter of this circuit at " + Hz(sampleRate) +
                ": its coefficients would not be finite numbers");
}

// Roots of one side of a section: one real root, two real roots or a pair.
struct Group {
    // Holds one or two roots; a complex root is always stored together with its conjugate.
    std::vector<Complex> roots;
    unsigned mask = 0; // which roots of its side, so costs can be kept per pair of groups
};

// Coefficients of prod (1 - r w) in w = 1/z, real by construction.
std::vector<double> Expand(const std::vector<Complex>& roots)
{
    // A conjugate pair multiplies out to 1 - 2 Re(r) w + |r|^2 w^2; std::norm is the squared
    // magnitude. Using the formula avoids a leftover imaginary part.
    if (roots.size() == 2 && roots[0].imag() != 0)
        return {1.0, -2.0 * roots[0].real(), std::norm(roots[0])};
    std::vector<double> c{1.0};
    for (const Complex& r : roots) {
        c.push_back(0.0);
        // Runs downwards so that c[i - 1] still holds the value from before this root. Roots 0.5
        // and 0.2 give {1, -0.5} and then {1, -0.7, 0.1}.
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] -= r.real() * c[i - 1];
    }
    return c;
}

Complex EvalW(const std::vector<double>& c, Complex w)
{
    Complex v = 0;
    // Horner's scheme from the highest power down. The decrement sits in the test because an
    // unsigned index cannot fall below 0.
    for (std::size_t i = c.size(); i-- > 0;)
        v = v * w + c[i];
    return v;
}

// Groupings of real roots into pairs, at most one left single.
void RealPairings(const std::vector<Complex>& roots, std::vector<std::size_t> rest,
                  std::vector<Group>& current, bool singleUsed, std::vector<std::vector<Group>>& out)
{
    if (rest.empty()) {
        out.push_back(current);
        return;
    }
    // Settling the first remaining root at each level, either alone or with a later partner,
    // produces every grouping once. Three real roots give three: each root in turn is the single
    // one.
    const std::size_t first = rest.front();
    rest.erase(rest.begin());
    // A single is allowed only when an odd number of roots is left, so the others can still pair
    // up. An even set never gets one.
    if (!singleUsed && rest.size() % 2 == 0) {
        current.push_back({{roots[first]}, 1u << first});
        RealPairings(roots, rest, current, true, out);
        // `current` is shared by the whole recursion, so what was pushed must be popped before the
        // next choice.
        current.pop_back();
    }
    for (std::size_t j = 0; j < rest.size(); ++j) {
        std::vector<std::size_t> remaining = rest;
        const std::size_t partner = remaining[j];
        remaining.erase(remaining.begin() + long(j));
        current.push_back({{roots[first], roots[partner]}, (1u << first) | (1u << partner)});
        RealPairings(roots, remaining, current, singleUsed, out);
        current.pop_back();
    }
}

// All ways to cut a root set into section groups (pairs stay whole).
// Empty when the roots are not closed under conjugation (a root of neither
// sign of imaginary part, such as NaN, or a pair member missing): a grouping
// that left roots out would make a cascade too short.
std::vector<std::vector<Group>> Groupings(const std::vector<Complex>& roots)
{
    // A pair is built from its root with positive imaginary part, and the lower one is merely
    // counted. The mask therefore marks a pair by one bit, which is still unique within its side.
    std::vector<std::size_t> reals;
    std::vector<Group> pairs;
    std::size_t below = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (roots[i].imag() == 0)
            reals.push_back(i);
        else if (roots[i].imag() > 0)
            pairs.push_back({{roots[i], std::conj(roots[i])}, 1u << i});
        else if (roots[i].imag() < 0)
            ++below;
    }
    // The limit of 32 matches the bits of a mask. The empty result leaves BilinearCascade without
    // sections, and its count check then throws.
    if (below != pairs.size() || reals.size() + 2 * pairs.size() != roots.size() || roots.size() > 32)
        return {};
    std::vector<std::vector<Group>> out;
    std::vector<Group> current;
    RealPairings(roots, reals, current, false, out);
    for (std::vector<Group>& g : out)
        g.insert(g.begin(), pairs.begin(), pairs.end());
    return out;
}

std::vector<double> CostFrequencies(double fs)
{
    // Evenly spaced on a log axis and returned in radians per sample. At 44100 Hz the upper end is
    // 0.45 * 44100 = 19845 Hz; from about 44444 Hz upwards it is 20000 Hz.
    const double lo = 20.0, hi = std::min(20000.0, 0.45 * fs);
    std::vector<double> w;
    constexpr int Count = 48;
    for (int i = 0; i < Count; ++i)
        w.push_back(2 * std::numbers::pi * lo * std::pow(hi / lo, double(i) / (Count - 1)) / fs);
    return w;
}

// Worst relative response error that rounding these coefficients to float
// can cause: sum of the rounding errors over |A| or |B| at each frequency.
double SectionCost(const std::vector<double>& a, const std::vector<double>& b,
                   const std::vector<double>& omegas)
{
    auto rounding = [](const std::vector<double>& c) {
        double e = 0;
        for (double v : c)
            e += std::fabs(v - double(float(v)));
        return e;
    };
    // The leading 1 is exact in float and adds nothing. Dividing by |A| makes the same error count
    // for more where a pole lies close to the unit circle.
    const double ea = rounding(a), eb = rounding(b);
    double worst = 0;
    for (double om : omegas) {
        const Complex w = std::polar(1.0, -om);
        worst = std::max(worst, ea / std::abs(EvalW(a, w)) + eb / std::abs(EvalW(b, w)));
    }
    return worst;
}

// One candidate section before scaling. The lists hold two or three coefficients, so a first-order
// section must go through Padded before its third is read.
struct Section {
    std::vector<double> a, b; // ascending in 1/z, monic
    double poleRadius = 0;
};

std::vector<double> PeakGrid(double fs)
{
    // DC has no place on a log axis and is added by hand. Nyquist is given exactly as well, since
    // the last computed point may miss it by rounding.
    std::vector<double> w{0.0, std::numbers::pi};
    constexpr int Count = 1024;
    const double lo = 0.1, hi = 0.5 * fs;
    for (int i = 0; i < Count; ++i)
        w.push_back(2 * std::numbers::pi * lo * std::pow(hi / lo, double(i) / (Count - 1)) / fs);
    return w;
}

// The largest |B/A| over the grid, an estimate of the true maximum: a resonance between two grid
// points can be slightly higher. Note the order, numerator first.
double Peak(const std::vector<double>& b, const std::vector<double>& a, const std::vector<double>& grid)
{
    double p = 0;
    for (double om : grid) {
        const Complex w = std::polar(1.0, -om);
        p = std::max(p, std::abs(EvalW(b, w) / EvalW(a, w)));
    }
    return p;
}

std::vector<double> Padded(const std::vector<double>& c)
{
    std::vector<double> p = c;
    p.resize(3, 0.0);
    return p;
}

} // namespace

void CheckSampleRate(double sampleRate)
{
    // The negated range test also refuses NaN, which compares false with both limits.
    if (!(sampleRate >= MinSampleRate && sampleRate <= MaxSampleRate))
        throw Error("sample rate " + Hz(sampleRate) + " is outside " + Hz(MinSampleRate) + " to " +
                    Hz(MaxSampleRate));
}

void CheckPrewarp(double sampleRate, double prewarpHz)
{
    if (!(prewarpHz >= 0) || !std::isfinite(prewarpHz))
        throw Error("prewarp frequency " + Hz(prewarpHz) + " is not a positive frequency");
    if (prewarpHz < MinPrewarpHz)
        throw Error("prewarp frequency " + Hz(prewarpHz) + " is below " + Hz(MinPrewarpHz));
    // At Nyquist the tangent in BilinearConstant reaches its pole at pi/2, so the constant would
    // no longer be usable.
    if (prewarpHz >= 0.5 * sampleRate)
        throw Error("prewarp frequency " + Hz(prewarpHz) + " is at or above the Nyquist frequency " +
                    Hz(0.5 * sampleRate));
}

void CheckDigitalParameters(double sampleRate, double prewarpHz)
{
    CheckSampleRate(sampleRate);
    // 0 means no prewarping and skips the check. The sample rate is checked first because the
    // prewarp limit depends on it.
    if (prewarpHz != 0)
        CheckPrewarp(sampleRate, prewarpHz);
}

double BilinearConstant(double sampleRate, double prewarpHz)
{
    if (prewarpHz > 0) {
        const double w = 2 * std::numbers::pi * prewarpHz;
        // Chosen so that the analogue and digital responses agree exactly at prewarpHz. At 48000
        // Hz with prewarp at 12000 Hz the tangent is 1 and the constant is w, about 75398, against
        // 96000 without prewarping.
        return w / std::tan(w / (2 * sampleRate));
    }
    return 2 * sampleRate;
}

// The analogue frequency whose response the digital filter shows at `f`. At 48000 Hz without
// prewarping, 12000 Hz shows what the circuit does at about 15279 Hz; at the prewarp frequency the
// two are equal.
double AnalogFrequency(double f, double sampleRate, double prewarpHz)
{
    return BilinearConstant(sampleRate, prewarpHz) * std::tan(std::numbers::pi * f / sampleRate) /
           (2 * std::numbers::pi);
}

TDigitalFilter BilinearCascade(const TTransfer& h, double sampleRate, double prewarpHz)
{
    CheckDigitalParameters(sampleRate, prewarpHz);
    TPoly num = h.num, den = h.den;
    PolyTrim(num);
    PolyTrim(den);
    if (den.empty())
        throw Error("the circuit has no transfer function at this setting: its denominator is zero");
    TDigitalFilter filter;
    filter.sampleRate = sampleRate;
    filter.prewarpHz = prewarpHz;
    if (num.empty()) {
        // A zero numerator has no roots or gain to map, so silence is one section of zeros.
        filter.sections.push_back({0, 0, 0, 0, 0});
        return filter;
    }
    const double K = BilinearConstant(sampleRate, prewarpHz);

    // s^k -> K^k (1 - w)^k / (1 + w)^k and (1 - s/r) -> (1 - K/r)(1 - q w)/(1 + w)
    // with q = (K + r)/(K - r): roots and gain of the image, factor by factor.
    Complex gain = num[std::size_t(PolyLowestIndex(num))] / den[std::size_t(PolyLowestIndex(den))];
    auto image = [&](const TPoly& p, std::vector<Complex>& digital, bool numerator) {
        for (const Complex& r : PolyRoots(p)) {
            // A root at the origin has no factor 1 - s/r. It maps to w = 1, which is DC, and
            // leaves a factor K in the gain.
            if (r == 0.0) {
                digital.push_back(1.0);
                gain = numerator ? gain * K : gain / K;
                continue;
            }
            Complex q = (K + r) / (K - r);
            // Groupings tells real roots by an imaginary part of exactly 0, so no residue of the
            // complex division may remain.
            if (r.imag() == 0)
                q = q.real();
            digital.push_back(q);
            const Complex g = 1.0 - K / r;
            gain = numerator ? gain * g : gain / g;
        }
    };
    std::vector<Complex> zeros, poles;
    image(num, zeros, true);
    image(den, poles, false);
    // The missing roots at -1 are the factors 1 + w left over when the degrees differ. With K =
    // 96000, a single pole at -32000 gives q = 0.5 and gain 1/4, so the filter is 0.25 (1 + w) /
    // (1 - 0.5 w), which is 1 at DC.
    while (zeros.size() < poles.size())
        zeros.push_back(-1.0);
    while (poles.size() < zeros.size())
        poles.push_back(-1.0);
    // Conjugate roots contribute conjugate factors, so the imaginary part is only rounding.
    const double totalGain = gain.real();
    const auto finite = [](const Complex& c) { return std::isfinite(c.real()) && std::isfinite(c.imag()); };
    // A root equal to K maps to infinity and is caught here, before it can reach the grouping.
    if (!std::isfinite(K) || !std::isfinite(totalGain) || !std::all_of(zeros.begin(), zeros.end(), finite) ||
        !std::all_of(poles.begin(), poles.end(), finite))
        NotFinite(sampleRate);

    if (poles.empty()) {
        filter.sections.push_back({totalGain, 0, 0, 0, 0});
        return filter;
    }

    // Choose the grouping with the least float rounding cost.
    const std::vector<double> omegas = CostFrequencies(sampleRate);
    const auto poleGroupings = Groupings(poles), zeroGroupings = Groupings(zeros);
    // The same pair of groups turns up in many groupings, and its cost depends on nothing else.
    // The key holds the pole mask in the high half and the zero mask in the low half.
    std::unordered_map<std::uint64_t, double> known;
    double bestCost = std::numeric_limits<double>::infinity();
    std::vector<Section> best;
    for (const std::vector<Group>& pg : poleGroupings) {
        std::vector<std::vector<double>> as;
        for (const Group& g : pg)
            as.push_back(Expand(g.roots));
        for (const std::vector<Group>& zg : zeroGroupings) {
            // Only as many zero groups as pole groups can pair up.
            if (zg.size() != pg.size())
                continue;
            std::vector<std::vector<double>> bs;
            for (const Group& g : zg)
                bs.push_back(Expand(g.roots));
            // cost[i][j]: poles of group i with zeros of group j, sizes matching.
            const std::size_t n = pg.size();
            // Pairs of unequal size stay at infinity, so an assignment that uses one can never
            // beat bestCost.
            std::vector<double> cost(n * n, std::numeric_limits<double>::infinity());
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    if (pg[i].roots.size() == zg[j].roots.size()) {
                        const auto key = (std::uint64_t(pg[i].mask) << 32) | zg[j].mask;
                        auto it = known.find(key);
                        if (it == known.end())
                            it = known.emplace(key, SectionCost(as[i], bs[j], omegas)).first;
                        cost[i * n + j] = it->second;
                    }
            std::vector<std::size_t> perm(n);
            // next_permutation visits all orders only when it starts from the ascending one.
            for (std::size_t i = 0; i < n; ++i)
                perm[i] = i;
            do {
                double total = 0;
                // Costs are not negative, so adding up can stop once the total reaches the best so
                // far.
                for (std::size_t i = 0; i < n && total < bestCost; ++i)
                    total += cost[i * n + perm[i]];
                if (total < bestCost) {
                    bestCost = total;
                    best.clear();
                    for (std::size_t i = 0; i < n; ++i) {
                        double radius = 0;
                        for (const Complex& p : pg[i].roots)
                            radius = std::max(radius, std::abs(p));
                        best.push_back({as[i], bs[perm[i]], radius});
                    }
                }
            } while (std::next_permutation(perm.begin(), perm.end()));
        }
    }

    // Poles are taken two to a section with at most one left over, so three poles need (3 + 1) / 2
    // = 2 sections.
    if (best.size() != (poles.size() + 1) / 2)
        throw Error("cannot make a digital filter of this circuit at " + Hz(sampleRate) +
                    ": it came out with " + std::to_string(best.size()) + " of the " +
                    std::to_string((poles.size() + 1) / 2) + " sections its order needs");
    // Puts the sections with poles closest to the unit circle last; equal radii keep their order.
    std::stable_sort(best.begin(), best.end(),
                     [](const Section& x, const Section& y) { return x.poleRadius < y.poleRadius; });

    // Equal peaks: g_i = T / peak_i with prod g_i = |G| gives every section the
    // peak T = (|G| prod peak_i)^(1/n); any other spreading raises one of them.
    const std::vector<double> grid = PeakGrid(sampleRate);
    std::vector<double> peaks;
    // Summed as logarithms so that the product of peaks cannot overflow. With |G| = 0.5 and peaks
    // 4 and 2 the target is sqrt(0.5 * 8) = 2, and the section gains 0.5 and 1 multiply back to
    // 0.5.
    double logSum = std::log(std::fabs(totalGain));
    for (const Section& s : best) {
        peaks.push_back(Peak(s.b, s.a, grid));
        logSum += std::log(peaks.back());
    }
    const double target = std::exp(logSum / double(best.size()));
    for (std::size_t i = 0; i < best.size(); ++i) {
        double g = target / peaks[i];
        // The logarithm dropped the sign, so one section has to carry it.
        if (i == 0 && totalGain < 0)
            g = -g;
        const std::vector<double> b = Padded(best[i].b), a = Padded(best[i].a);
        // a[0] is 1 and is not stored; CascadeResponse and SectionPeak put it back.
        filter.sections.push_back({g * b[0], g * b[1], g * b[2], a[1], a[2]});
        const TBiquad& t = filter.sections.back();
        if (!std::isfinite(t.b0) || !std::isfinite(t.b1) || !std::isfinite(t.b2) || !std::isfinite(t.a1) ||
            !std::isfinite(t.a2))
            NotFinite(sampleRate);
    }
    return filter;
}

// Multiplies the section responses at z^-1 = exp(-j 2 pi f / fs). With no sections the result is
// 1.
std::complex<double> CascadeResponse(std::span<const TBiquad> sections, double f, double sampleRate)
{
    const Complex w = std::polar(1.0, -2 * std::numbers::pi * f / sampleRate);
    Complex h = 1.0;
    for (const TBiquad& s : sections)
        h *= (s.b0 + w * (s.b1 + w * s.b2)) / (1.0 + w * (s.a1 + w * s.a2));
    return h;
}

// Uses the grid that BilinearCascade scales with, so sections of one of its filters give equal
// peaks up to rounding.
double SectionPeak(const TBiquad& s, double sampleRate)
{
    return Peak({s.b0, s.b1, s.b2}, {1.0, s.a1, s.a2}, PeakGrid(sampleRate));
}

} // namespace qm
