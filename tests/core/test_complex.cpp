#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "calc/complex.h"

using namespace qm;

namespace {

// Straightforward Cramer's rule, kept here as the yardstick for the solver:
// n + 1 separate eliminations, each exactly as written out step by step.
TComplex PlainDeterminant(int n, TComplexMatrix A)
{
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j) {
            const TComplex f = CDiv(A.m[j][i], A.m[i][i]);
            for (int k = i; k < n; ++k)
                A.m[j][k] = CSub(A.m[j][k], CMul(f, A.m[i][k]));
        }
    TComplex det = A.m[0][0];
    for (int i = 1; i < n; ++i)
        det = CMul(det, A.m[i][i]);
    return det;
}

TComplexVector PlainSolveCramer(int n, const TComplexMatrix& M, const TComplexVector& B)
{
    TComplexVector X{};
    const TComplex D = PlainDeterminant(n, M);
    TComplexMatrix W = M;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            W.m[i][j] = B.v[i];
        const TComplex Dj = PlainDeterminant(n, W);
        for (int i = 0; i < n; ++i)
            W.m[i][j] = M.m[i][j];
        X.v[j] = CDiv(Dj, D);
    }
    return X;
}

// Same double to the last bit, signed zeros and infinities included. Any NaN
// matches any NaN: which operand's NaN survives depends on how the compiler
// orders a commutative operation.
bool SameBits(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool SameBits(TComplex a, TComplex b)
{
    return SameBits(a.re, b.re) && SameBits(a.im, b.im);
}

TComplexMatrix FilledWith(TComplex value)
{
    TComplexMatrix M;
    for (auto& row : M.m)
        for (auto& c : row)
            c = value;
    return M;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Complex, ArithmeticAsTheResponseRoutinesUseIt)
{
    struct Case {
        const char* what;
        TComplex got, want;
    };
    const Case cases[] = {
        {"capacitor -j/(wC)", CDiv(CMake(0, -1), CMake(2, 0)), CMake(0, -0.5)},
        {"equal resistors in parallel", CParallel(CMake(1000, 0), CMake(1000, 0)), CMake(500, 0)},
        {"R parallel -jR", CParallel(CMake(1000, 0), CMake(0, -1000)), CMake(500, -500)},
        {"product", CMul(CMake(1, 2), CMake(3, -4)), CMake(11, 2)},
        {"quotient", CDiv(CMake(11, 2), CMake(3, -4)), CMake(1, 2)},
        {"sum of four", CAdd4(CMake(1, 1), CMake(2, -3), CMake(0.5, 0), CMake(-1, 4)), CMake(2.5, 2)},
        {"difference", CSub(CMake(1, 1), CNeg(CMake(2, -3))), CMake(3, -2)},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.got.re, c.want.re) << c.what;
        EXPECT_DOUBLE_EQ(c.got.im, c.want.im) << c.what;
    }
    EXPECT_EQ(CAbs(CMake(3, 4)), 5.0);
}

TEST(Complex, DeterminantUsesOnlyTheBlockAndNoRowExchanges)
{
    // Everything outside the block is NaN: touching it would show in the result.
    TComplexMatrix M = FilledWith(CMake(NaN, NaN));
    M.m[0][0] = CMake(1, 0);
    M.m[0][1] = CMake(2, 0);
    M.m[1][0] = CMake(3, 0);
    M.m[1][1] = CMake(4, 0);
    const TComplex d2 = ComplexDeterminant(2, M);
    EXPECT_EQ(d2.re, -2.0);
    EXPECT_EQ(d2.im, 0.0);

    const TComplex d1 = ComplexDeterminant(1, M);
    EXPECT_EQ(d1.re, 1.0);
    EXPECT_EQ(d1.im, 0.0);

    // The caller's matrix is not touched.
    EXPECT_EQ(M.m[1][1].re, 4.0);

    // A zero first pivot is not avoided by swapping rows (which would give -1).
    TComplexMatrix Z = FilledWith(CMake(NaN, NaN));
    Z.m[0][0] = CMake(0, 0);
    Z.m[0][1] = CMake(1, 0);
    Z.m[1][0] = CMake(1, 0);
    Z.m[1][1] = CMake(0, 0);
    const TComplex dz = ComplexDeterminant(2, Z);
    EXPECT_FALSE(std::isfinite(dz.re) && std::isfinite(dz.im));
}

TEST(Complex, SolveCramerSmallSystems)
{
    const TComplex garbage = CMake(NaN, NaN);

    // n = 1: B[1] / M[1][1]
    {
        TComplexMatrix M = FilledWith(garbage);
        M.m[0][0] = CMake(0, 2);
        TComplexVector B{};
        B.v[0] = CMake(4, 2);
        const TComplexVector X = SolveCramer(1, M, B);
        EXPECT_TRUE(SameBits(X.v[0], CDiv(B.v[0], M.m[0][0])));
    }
    // Diagonal block: B[i] / M[i][i] for each i.
    {
        TComplexMatrix M = FilledWith(garbage);
        TComplexVector B{};
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j)
                M.m[i][j] = CMake(0, 0);
            M.m[i][i] = CMake(i + 1, -0.5 * i);
            B.v[i] = CMake(1, i);
        }
        const TComplexVector X = SolveCramer(5, M, B);
        for (int i = 0; i < 5; ++i) {
            const TComplex want = CDiv(B.v[i], M.m[i][i]);
            EXPECT_NEAR(X.v[i].re, want.re, 1e-15) << i;
            EXPECT_NEAR(X.v[i].im, want.im, 1e-15) << i;
        }
    }
    // A full 3 x 3 system: M X reproduces B.
    {
        TComplexMatrix M = FilledWith(garbage);
        const TComplex rows[3][3] = {
            {{4, 1}, {-1, 0}, {0, -2}}, {{-1, 0}, {5, -3}, {2, 0}}, {{0, -2}, {2, 0}, {3, 1}}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                M.m[r][c] = rows[r][c];
        TComplexVector B{};
        B.v[0] = CMake(1, 0);
        B.v[1] = CMake(0, 1);
        B.v[2] = CMake(-2, 3);
        const TComplexVector X = SolveCramer(3, M, B);
        for (int r = 0; r < 3; ++r) {
            TComplex sum = CMake(0, 0);
            for (int c = 0; c < 3; ++c)
                sum = CAdd(sum, CMul(M.m[r][c], X.v[c]));
            EXPECT_NEAR(sum.re, B.v[r].re, 1e-12) << r;
            EXPECT_NEAR(sum.im, B.v[r].im, 1e-12) << r;
        }
    }
}

TEST(Complex, SolverMatchesPlainCramerBitForBit)
{
    // Loop matrices like the circuits': resistances from 1 ohm to megohms,
    // reactances over many decades, symmetric, diagonal the largest.
    std::mt19937_64 rng(20261220);
    std::uniform_real_distribution<double> exponent(0.0, 6.5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto magnitude = [&] { return std::pow(10.0, exponent(rng)); };

    int compared = 0, finite = 0;
    for (int n = 1; n <= MaxLoops; ++n) {
        for (int trial = 0; trial < 300; ++trial) {
            TComplexMatrix M = FilledWith(CMake(NaN, NaN));
            TComplexVector B;
            for (auto& b : B.v)
                b = CMake(NaN, NaN);
            for (int r = 0; r < n; ++r) {
                for (int c = r + 1; c < n; ++c) {
                    // About a third of the pairs share nothing, as in the sparse circuits.
                    const TComplex z = unit(rng) < -0.35
                                           ? CMake(0, 0)
                                           : CMake(unit(rng) * magnitude(), unit(rng) * magnitude());
                    M.m[r][c] = z;
                    M.m[c][r] = z;
                }
                M.m[r][r] = CMake(magnitude() * n * 10, unit(rng) * magnitude());
                B.v[r] = trial % 2 ? CMake(r == 0 ? 1 : 0, 0) : CMake(unit(rng), unit(rng));
            }
            const TComplexVector want = PlainSolveCramer(n, M, B);
            const TComplexVector got = SolveCramer(n, M, B);
            for (int j = 0; j < n; ++j) {
                finite += std::isfinite(want.v[j].re) && std::isfinite(want.v[j].im);
                ++compared;
                ASSERT_TRUE(SameBits(got.v[j], want.v[j]))
                    << "n=" << n << " trial=" << trial << " j=" << j << ": " << got.v[j].re << ","
                    << got.v[j].im << " vs " << want.v[j].re << "," << want.v[j].im;
            }
            ASSERT_TRUE(SameBits(ComplexDeterminant(n, M), PlainDeterminant(n, M))) << n;
        }
    }
    // The comparison is only worth something on real numbers.
    EXPECT_GT(finite, compared * 9 / 10);
}
