#include "calc/complex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

TComplex ComplexDeterminant(int n, TComplexMatrix M)
{
    // M is our private copy. No pivoting: the circuits never give a zero pivot,
    // and row exchanges would change the rounding of every result.
    auto& A = M.m;
    for (int i = 0; i < n - 1; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const TComplex f = CDiv(A[j][i], A[i][i]);
            for (int k = i; k < n; ++k)
                A[j][k] = CSub(A[j][k], CMul(f, A[i][k]));
        }
    }
    TComplex det = A[0][0];
    for (int i = 1; i < n; ++i)
        det = CMul(det, A[i][i]);
    return det;
}

namespace {

// Cramer's rule as n + 1 separate eliminations repeats a lot of work: the
// elimination steps before the replaced column j are the same for M and for
// the matrix with column j replaced by B (same pivots, same factors, and B
// goes through them as one more column). So M is eliminated once with B
// carried along, and each replaced matrix only finishes its own trailing
// block. Every entry still sees the same operations in the same order as in
// ComplexDeterminant, so the results are the same to the last bit. Entries
// left of the pivot are never read again and are not updated.

#if defined(__SSE2__)

// One complex number per SSE2 register, [re, im]. Each packed operation is the
// IEEE operation of the scalar formula lane by lane; a subtraction becomes the
// addition of a negated product, which rounds identically.
using TCell = __m128d;

inline TCell Load(TComplex c)
{
    return _mm_set_pd(c.im, c.re);
}
inline TComplex Store(TCell v)
{
    TComplex c;
    _mm_storel_pd(&c.re, v);
    _mm_storeh_pd(&c.im, v);
    return c;
}

// A divisor prepared once: its parts broadcast and re*re + im*im in both lanes.
struct TDivisor {
    TCell bre, bim, dd;
    explicit TDivisor(TCell b) : bre(_mm_unpacklo_pd(b, b)), bim(_mm_unpackhi_pd(b, b))
    {
        const TCell sq = _mm_mul_pd(b, b);
        const TCell d = _mm_add_sd(sq, _mm_unpackhi_pd(sq, sq));
        dd = _mm_unpacklo_pd(d, d);
    }
};

// CDiv(a, b)
inline TCell Div(TCell a, const TDivisor& b)
{
    const TCell p = _mm_mul_pd(a, b.bre);                       // [a.re*b.re, a.im*b.re]
    const TCell q = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), b.bim); // [a.im*b.im, a.re*b.im]
    const TCell signHigh = _mm_set_pd(-0.0, 0.0);
    return _mm_div_pd(_mm_add_pd(p, _mm_xor_pd(q, signHigh)), b.dd);
}

// CMul(a, b)
inline TCell Mul(TCell a, TCell b)
{
    const TCell bre = _mm_unpacklo_pd(b, b);
    const TCell bim = _mm_unpackhi_pd(b, b);
    const TCell signLow = _mm_set_pd(0.0, -0.0);
    const TCell p = _mm_mul_pd(a, bre);                                            // [a.re*b.re, a.im*b.re]
    const TCell q = _mm_mul_pd(_mm_xor_pd(_mm_shuffle_pd(a, a, 1), signLow), bim); // [-a.im*b.im, a.re*b.im]
    return _mm_add_pd(p, q);
}

// Factor f prepared once per row: fv = [f.re, f.im], fs = [-f.im, f.re].
struct TFactor {
    TCell fv, fs;
    explicit TFactor(TCell f) : fv(f), fs(_mm_xor_pd(_mm_shuffle_pd(f, f, 1), _mm_set_pd(0.0, -0.0))) {}
};

// CSub(a, CMul(f, b))
inline TCell MulSub(TCell a, const TFactor& f, TCell b)
{
    const TCell p = _mm_mul_pd(f.fv, _mm_unpacklo_pd(b, b));
    const TCell q = _mm_mul_pd(f.fs, _mm_unpackhi_pd(b, b));
    return _mm_sub_pd(a, _mm_add_pd(p, q));
}

#else

using TCell = TComplex;
inline TCell Load(TComplex c)
{
    return c;
}
inline TComplex Store(TCell v)
{
    return v;
}
struct TDivisor {
    TCell b;
    explicit TDivisor(TCell v) : b(v) {}
};
inline TCell Div(TCell a, const TDivisor& d)
{
    return CDiv(a, d.b);
}
inline TCell Mul(TCell a, TCell b)
{
    return CMul(a, b);
}
struct TFactor {
    TCell fv;
    explicit TFactor(TCell f) : fv(f) {}
};
inline TCell MulSub(TCell a, const TFactor& f, TCell b)
{
    return CSub(a, CMul(f.fv, b));
}

#endif

// One elimination step with pivot row i: every row j below it loses
// f * row i over columns from..Cols-1, f = A[j][i] / A[i][i].
template <int Rows, int Cols>
inline void EliminateBelow(TCell (&A)[Rows][Cols], int i, int from)
{
    const TDivisor pivot(A[i][i]);
    for (int j = i + 1; j < Rows; ++j) {
        const TFactor f(Div(A[j][i], pivot));
        for (int k = from; k < Cols; ++k)
            A[j][k] = MulSub(A[j][k], f, A[i][k]);
    }
}

// Finishes the elimination of a K x K trailing block and multiplies its
// diagonal onto `det`, left to right (starting from the block's first pivot
// when there is no prefix).
template <int K>
inline TCell FinishDeterminant(TCell (&S)[K][K], TCell det, bool first)
{
    for (int i = 0; i < K - 1; ++i)
        EliminateBelow(S, i, i + 1);
    for (int i = 0; i < K; ++i)
        det = (first && i == 0) ? S[0][0] : Mul(det, S[i][i]);
    return det;
}

// Determinant of the matrix whose column S (0-based) is B, from the state of
// the shared elimination after S steps; `prefix` is the product of the first
// S pivots.
template <int N, int S>
inline TCell ReplacedDeterminant(const TCell (&A)[N][N + 1], TCell prefix)
{
    constexpr int K = N - S;
    TCell blk[K][K];
    for (int r = 0; r < K; ++r) {
        blk[r][0] = A[S + r][N];
        for (int c = 1; c < K; ++c)
            blk[r][c] = A[S + r][S + c];
    }
    return FinishDeterminant<K>(blk, prefix, S == 0);
}

template <int N, int S>
inline void SharedSteps(TCell (&A)[N][N + 1], TCell prefix, TCell (&Dj)[N], TCell& D)
{
    Dj[S] = ReplacedDeterminant<N, S>(A, prefix);
    const TCell pivotProduct = S == 0 ? A[0][0] : Mul(prefix, A[S][S]);
    if constexpr (S < N - 1) {
        EliminateBelow(A, S, S + 1);
        SharedSteps<N, S + 1>(A, pivotProduct, Dj, D);
    } else {
        D = pivotProduct;
    }
}

template <int N>
TComplexVector Solve(const TComplexMatrix& M, const TComplexVector& B)
{
    // M's block with B as column N.
    TCell A[N][N + 1];
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c)
            A[r][c] = Load(M.m[r][c]);
        A[r][N] = Load(B.v[r]);
    }
    TCell Dj[N];
    TCell D;
    SharedSteps<N, 0>(A, Load(CMake(0.0, 0.0)), Dj, D);

    const TDivisor det(D);
    TComplexVector X;
    for (int j = 0; j < N; ++j)
        X.v[j] = Store(Div(Dj[j], det));
    return X;
}

} // namespace

TComplexVector SolveCramer(int n, const TComplexMatrix& M, const TComplexVector& B)
{
    switch (n) {
    case 1:
        return Solve<1>(M, B);
    case 2:
        return Solve<2>(M, B);
    case 3:
        return Solve<3>(M, B);
    case 4:
        return Solve<4>(M, B);
    case 5:
        return Solve<5>(M, B);
    case 6:
        return Solve<6>(M, B);
    case 7:
        return Solve<7>(M, B);
    default: {
        // No system of that size exists; nothing to solve.
        return TComplexVector{};
    }
    }
}

} // namespace qm
