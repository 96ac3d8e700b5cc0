/*
 * Tests the polynomial routines and the extraction of a transfer function from a small circuit,
 * against known roots, closed-form coefficients and exact error texts. Polynomial cases start from
 * chosen roots, expand them to coefficients and check what the routines give back. Circuit cases
 * build a network with the one-line part helpers, pass it to ExtractTransfer and compare numerator
 * and denominator coefficient by coefficient, lowest power of s first. That comparison works
 * because a ratio of polynomials is fixed only up to a common factor, and the expected results
 * have the lowest nonzero denominator coefficient at 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>

#include "calc/polynomial.h"
#include "calc/transfer.h"
#include "model/core/error.h"

using namespace qm;
using C = std::complex<double>;

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// Divides by the wanted magnitude, so want must not be zero: the infinity or NaN that follows
// would fail the caller's EXPECT_LT.
double RelErr(C got, C want)
{
    return std::abs(got - want) / std::abs(want);
}

// Every wanted root has a found root within tol of its magnitude, one for one.
void ExpectRoots(TRoots found, TRoots want, double tol)
{
    // Leaves only this helper, not the calling test. It also guarantees that the search below
    // never runs on an empty list, whose end iterator must not be dereferenced.
    ASSERT_EQ(found.size(), want.size());
    for (const C& w : want) {
        auto it = std::min_element(found.begin(), found.end(),
                                   [&](C a, C b) { return std::abs(a - w) < std::abs(b - w); });
        // The floor of 1e-300 gives a wanted root of 0 a limit that is almost nothing, so roots at
        // the origin must come back as practically exact zeros.
        EXPECT_LE(std::abs(*it - w), tol * std::max(std::abs(w), 1e-300)) << w << " found " << *it;
        // A found root is used up once matched. A wanted double root such as -4, -4 therefore
        // needs two found roots near -4, not one counted twice.
        found.erase(it);
    }
}

TElement Part(TElementKind kind, int a, int b, double v, double rdc = 0)
{
    // Value-initialised, so a field not set below starts at zero.
    TElement e{};
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.value = v;
    e.seriesR = rdc;
    return e;
}
TElement R(int a, int b, double v)
{
    return Part(TElementKind::Resistor, a, b, v);
}
TElement Cap(int a, int b, double v)
{
    return Part(TElementKind::Capacitor, a, b, v);
}
TElement L(int a, int b, double v, double rdc)
{
    return Part(TElementKind::Inductor, a, b, v, rdc);
}

// Network: node 1 = src, node 2 = out unless told otherwise.
TLinearNetwork Net(int nodes, std::vector<TElement> es, int out = 2)
{
    TLinearNetwork n;
    // The count includes node 0, the common return: three nodes are numbered 0 to 2.
    n.nodeCount = nodes;
    n.src = 1;
    n.out = out;
    n.elements = std::move(es);
    return n;
}

// The tolerance is relative to each coefficient, so a wanted 0 must be matched exactly. The equal
// sizes also rule out a surplus highest coefficient, even one that is only rounding.
void ExpectPoly(const TPoly& got, const TPoly& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * std::fabs(want[i])) << "coefficient " << i;
}

} // namespace

TEST(Polynomial, RootsOfSpreadAndRepeatedFactors)
{
    struct Case {
        TRoots roots;
        double tol;
    };
    const Case cases[] = {
        {{-1.0, -2.0, -3.0}, 1e-13},
        // Poles of a few hertz next to megahertz, as a 1 ohm pot part makes them.
        {{-60.0, -6.3e3, -2.2e5, -3.1e7, C(-800, 1200), C(-800, -1200)}, 1e-11},
        {{0.0, 0.0, -5.0, C(2, 7), C(2, -7)}, 1e-12},
        // Double roots are only determined to about the square root of eps.
        {{-4.0, -4.0, -9.0}, 1e-7},
        {{-1e-3, -1.0, -1e3, -1e6, C(-1e4, 3e4), C(-1e4, -3e4), C(-50, 1), C(-50, -1)}, 1e-10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.roots.size() << " roots");
        // The constant 2.5 scales the whole polynomial and must not move its roots.
        const TPoly p = PolyFromRoots(c.roots, 2.5);
        const TRoots found = PolyRoots(p);
        ExpectRoots(found, c.roots, c.tol);
        // Conjugate-closed: every non-real root has its exact conjugate.
        for (const C& r : found) {
            // std::find compares with ==, so a conjugate that differs in the last bit counts as
            // missing.
            if (r.imag() != 0) {
                EXPECT_NE(std::find(found.begin(), found.end(), std::conj(r)), found.end());
            }
        }
    }
}

TEST(Polynomial, RandomOrderEightRootsAreFoundAccurately)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> exponent(1.0, 6.0), sign(-1.0, 1.0);
    for (int trial = 0; trial < 50; ++trial) {
        TRoots roots;
        while (roots.size() < 8) {
            // The exponent is uniform, so magnitudes spread evenly over the decades from 10 to
            // 1e6.
            const double m = std::pow(10.0, exponent(rng));
            // A pair fills two places. Starting one only below six roots cannot overshoot eight,
            // and the last place always goes to a real root.
            if (roots.size() < 6 && sign(rng) > 0) {
                // The angle runs from 0.55 pi to 0.95 pi, 99 to 171 degrees. That keeps pairs in
                // the left half plane and off the real axis, where the two would merge into a
                // double root that 1e-8 is too strict for.
                const C z = std::polar(m, std::numbers::pi * (0.55 + 0.4 * std::fabs(sign(rng))));
                roots.push_back(z);
                roots.push_back(std::conj(z));
            } else {
                roots.push_back(-m);
            }
        }
        SCOPED_TRACE(trial);
        ExpectRoots(PolyRoots(PolyFromRoots(roots, 1.0)), roots, 1e-8);
    }
}

TEST(Polynomial, NormaliseMakesTheLowestDenominatorCoefficientOne)
{
    // The denominator's lowest nonzero coefficient is the 3 of s, so both polynomials are divided
    // by 3: 6 becomes 2 and 12 becomes 4.
    TPoly num{0.0, 6.0}, den{0.0, 3.0, 12.0};
    NormaliseTransfer(num, den);
    EXPECT_EQ(num, (TPoly{0.0, 2.0}));
    EXPECT_EQ(den, (TPoly{0.0, 1.0, 4.0}));
    TPoly zero{0.0, 0.0};
    EXPECT_THROW(NormaliseTransfer(num, zero), Error);
}

TEST(Polynomial, CommonFactorsCancelOnlyWithinTheTolerance)
{
    const C pair(-3, 4);
    struct Case {
        TRoots zeros, poles;
        int cancelled;
        std::size_t numDegree, denDegree;
    };
    // Each cancelled root counts singly, so a conjugate pair counts as two. In the first row -1
    // and one of the two poles at 0 cancel against the zeros, leaving degree 1 over degree 3.
    const Case cases[] = {
        {{-1.0, -2.0, 0.0}, {-1.0, -3.0, -4.0, 0.0, 0.0}, 2, 1, 3},
        {{pair, std::conj(pair), -7.0}, {pair, std::conj(pair), -8.0}, 2, 1, 1},
        // Apart by 1e-6 of their size: a real, if small, feature of the response.
        {{-1.0 * (1 + 1e-6), -2.0}, {-1.0, -3.0}, 0, 2, 2},
        {{-5.0}, {-6.0, -7.0}, 0, 1, 2},
    };
    for (const Case& c : cases) {
        TPoly num = PolyFromRoots(c.zeros, 3.0), den = PolyFromRoots(c.poles, 2.0);
        // CancelCommonFactors changes its arguments, so the originals are kept for comparing the
        // two responses.
        const TPoly num0 = num, den0 = den;
        EXPECT_EQ(CancelCommonFactors(num, den), c.cancelled);
        EXPECT_EQ(PolyDegree(num), int(c.numDegree));
        EXPECT_EQ(PolyDegree(den), int(c.denDegree));
        for (double f : {0.3, 1.7, 9.0, 44.0}) {
            // No root in the table has a positive real part, so a real part of 0.1 keeps s off
            // every zero and pole and neither division is by zero.
            const C s(0.1, f);
            EXPECT_LT(RelErr(PolyEval(num, s) / PolyEval(den, s), PolyEval(num0, s) / PolyEval(den0, s)),
                      1e-12);
        }
    }
}

TEST(Transfer, RcLowPassOverTheWholeValueRange)
{
    // pF with MOhm and uF with ohms: the scaling must serve both.
    const double values[][2] = {{1e6, 10e-12}, {10, 100e-6}, {4.7e3, 22e-9}, {1e7, 1e-12}};
    for (const auto& v : values) {
        const TTransfer h = ExtractTransfer(Net(3, {R(1, 2, v[0]), Cap(2, 0, v[1])}));
        ExpectPoly(h.num, {1.0}, 1e-14);
        ExpectPoly(h.den, {1.0, v[0] * v[1]}, 1e-13);
    }
}

TEST(Transfer, SeriesRlcAndTwoSectionLadderMatchTheirClosedForms)
{
    const double r = 1500, rl = 80, l = 0.5, c = 47e-9;
    const TTransfer rlc = ExtractTransfer(Net(4, {R(1, 3, r), L(3, 2, l, rl), Cap(2, 0, c)}));
    ExpectPoly(rlc.num, {1.0}, 1e-13);
    // The winding resistance adds to the resistor: 1580 ohms times 47 nF gives 7.426e-5 for the s
    // coefficient.
    ExpectPoly(rlc.den, {1.0, (r + rl) * c, l * c}, 1e-13);

    // Time constants four decades apart.
    const double r1 = 1e6, c1 = 1e-6, r2 = 100, c2 = 1e-9;
    const TTransfer ladder =
        ExtractTransfer(Net(4, {R(1, 3, r1), Cap(3, 0, c1), R(3, 2, r2), Cap(2, 0, c2)}));
    ExpectPoly(ladder.num, {1.0}, 1e-13);
    // The r1 * c2 term comes from the second section loading the first. The s coefficient is 1 +
    // 1e-7 + 1e-3, so at a tolerance of 1e-13 even the smallest term must be right.
    ExpectPoly(ladder.den, {1.0, r1 * c1 + r2 * c2 + r1 * c2, r1 * r2 * c1 * c2}, 1e-13);

    // High-pass: a zero at DC stays in the numerator.
    const TTransfer hp = ExtractTransfer(Net(3, {Cap(1, 2, c), R(2, 0, r)}));
    ExpectPoly(hp.num, {0.0, r * c}, 1e-13);
    ExpectPoly(hp.den, {1.0, r * c}, 1e-13);
}

TEST(Transfer, ShortsOpensAndDeadEndsAddNoOrder)
{
    const double r = 10e3, c = 100e-9;
    struct Case {
        const char* what;
        TLinearNetwork net;
        double tau; // expected first-order 1/(1 + s tau)
    };
    // Each row is the same 10 kOhm and 100 nF low-pass, tau 1 ms, with parts added or split. Two
    // capacitors of 2c in series make c, as do 0.25c and 0.75c in parallel. The island has no path
    // to node 0, so its voltages are undetermined, yet the extraction must still succeed.
    const Case cases[] = {
        {"0 ohm source resistance", Net(4, {R(1, 3, 0), R(3, 2, r), Cap(2, 0, c)}), r * c},
        {"0 ohm inductor with no resistance", Net(4, {L(1, 3, 0, 0), R(3, 2, r), Cap(2, 0, c)}), r * c},
        {"open parts: 0 F and infinite ohms",
         Net(3, {R(1, 2, r), Cap(2, 0, c), Cap(2, 0, 0), R(1, 2, INFINITY)}), r * c},
        {"capacitor to a node going nowhere", Net(4, {R(1, 2, r), Cap(2, 0, c), Cap(2, 3, 1e-6)}), r * c},
        {"resistor chain dead end", Net(5, {R(1, 2, r), Cap(2, 0, c), R(2, 3, 5), Cap(3, 4, 1e-9)}), r * c},
        {"two capacitors in series", Net(4, {R(1, 2, r), Cap(2, 3, 2 * c), Cap(3, 0, 2 * c)}), r * c},
        {"two capacitors in parallel", Net(3, {R(1, 2, r), Cap(2, 0, 0.25 * c), Cap(2, 0, 0.75 * c)}), r * c},
        {"island elsewhere", Net(6, {R(1, 2, r), Cap(2, 0, c), R(4, 5, 1), Cap(4, 5, 1e-9)}), r * c},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        const TTransfer h = ExtractTransfer(cs.net);
        ExpectPoly(h.num, {1.0}, 1e-12);
        ExpectPoly(h.den, {1.0, cs.tau}, 1e-12);
    }
}

// The messages reach users of quillmark-calc and the filter dialog, so they say
// what is wrong with the circuit, not which routine found it.
TEST(Transfer, FailuresAreNamedForTheUser)
{
    TLinearNetwork badOut = Net(3, {R(1, 2, 1.0)});
    badOut.out = 7;
    // A short across the ideal source: no voltage can satisfy both.
    const TLinearNetwork shorted = Net(3, {R(1, 0, 0.0), R(1, 2, 1e3), Cap(2, 0, 1e-9)});
    const struct {
        const char* what;
        // The lambdas hold the local networks by reference, which is sound because they run before
        // this test returns.
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {"part on a missing node", [] { ExtractTransfer(Net(3, {R(1, 5, 1.0)})); },
         "the circuit's network joins a part to a node it does not have"},
        {"output on a missing node", [&] { ExtractTransfer(badOut); },
         "the circuit's network has its source or output on a node it does not have"},
        {"singular", [&] { ExtractTransfer(shorted); },
         "the transfer function cannot be found: at these component values the circuit's equations have no "
         "single "
         "solution"},
        {"zero denominator",
         [] {
             TPoly num{1.0}, den{0.0, 0.0};
             NormaliseTransfer(num, den);
         },
         "the transfer function has a zero denominator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            // Reached only if nothing was thrown. An exception of another type passes the handler
            // below and GoogleTest reports it as a failure.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
