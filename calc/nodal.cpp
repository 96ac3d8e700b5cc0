#include "calc/nodal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <numeric>
#include <type_traits>

#include "calc/drive.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

using cd = std::complex<double>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// An impedance or admittance this far below any part a design can hold (1e-100
// ohm beside at least 1e-3 ohm, 1e-100 S beside 1e-9 S) changes no digit of
// the result as a short or open would, and its square underflows.
constexpr double Negligible = 1e-100;

int Find(std::vector<int>& parent, int i)
{
    while (parent[std::size_t(i)] != i)
        i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
    return i;
}

// Twice the digits of a double, as the unevaluated sum hi + lo. The solve
// falls back to it where a network's values lie so far apart that a double
// cannot hold its small currents beside its large ones.
struct TWide {
    double hi, lo;
    TWide() = default;
    TWide(double x) : hi(x), lo(0) {}
    TWide(double h, double l) : hi(h), lo(l) {}
};

inline TWide QuickSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

inline TWide TwoSum(double a, double b)
{
    const double s = a + b, v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// The exact product by splitting, so no fused multiply-add is needed.
inline TWide TwoProduct(double a, double b)
{
    constexpr double Split = 134217729.0; // 2^27 + 1
    const double p = a * b;
    const double ta = Split * a, ah = ta - (ta - a), al = a - ah;
    const double tb = Split * b, bh = tb - (tb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline TWide operator+(TWide a, TWide b)
{
    const TWide s = TwoSum(a.hi, b.hi), t = TwoSum(a.lo, b.lo);
    const TWide u = QuickSum(s.hi, s.lo + t.hi);
    return QuickSum(u.hi, u.lo + t.lo);
}
inline TWide operator-(TWide a)
{
    return {-a.hi, -a.lo};
}
inline TWide operator-(TWide a, TWide b)
{
    return a + -b;
}
inline TWide operator*(TWide a, TWide b)
{
    const TWide p = TwoProduct(a.hi, b.hi);
    return QuickSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
inline TWide operator/(TWide a, TWide b)
{
    const double q1 = a.hi / b.hi;
    const TWide r1 = a - b * TWide(q1);
    const double q2 = r1.hi / b.hi;
    const TWide r2 = r1 - b * TWide(q2);
    return QuickSum(q1, q2) + TWide(r2.hi / b.hi);
}

inline double Approx(double x)
{
    return x;
}
inline double Approx(TWide x)
{
    return x.hi + x.lo;
}

// Complex values over double or TWide, with the textbook product: the
// library's also checks for NaN and infinities on every call, which costs the
// solve a tenth, and the values here are finite.
template <class T>
struct TCx {
    T re, im;
};
template <class T>
inline TCx<T> operator+(const TCx<T>& a, const TCx<T>& b)
{
    return {a.re + b.re, a.im + b.im};
}
template <class T>
inline TCx<T> operator-(const TCx<T>& a, const TCx<T>& b)
{
    return {a.re - b.re, a.im - b.im};
}
template <class T>
inline TCx<T> operator*(const TCx<T>& a, const TCx<T>& b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <class T>
inline TCx<T>& operator+=(TCx<T>& a, const TCx<T>& b)
{
    return a = a + b;
}
template <class T>
inline TCx<T>& operator-=(TCx<T>& a, const TCx<T>& b)
{
    return a = a - b;
}
template <class T>
inline double Size(const TCx<T>& a)
{
    return std::abs(Approx(a.re)) + std::abs(Approx(a.im));
}
template <class T>
inline bool IsZero(const TCx<T>& a)
{
    return Approx(a.re) == 0 && Approx(a.im) == 0;
}
template <class T>
inline TCx<T> Reciprocal(const TCx<T>& a)
{
    const T d = a.re * a.re + a.im * a.im;
    return {a.re / d, -a.im / d};
}
template <class T>
inline TCx<T> From(cd x)
{
    return {T(x.real()), T(x.imag())};
}
template <class T>
inline cd ToComplex(const TCx<T>& a)
{
    return {Approx(a.re), Approx(a.im)};
}

// Uninitialised room: the solver writes each value before reading it, and
// clearing the whole capacity on every solve costs more than solving.
template <class C, std::size_t N>
struct TScratch {
    alignas(C) unsigned char bytes[N * sizeof(C)];
    C* data() { return std::launder(reinterpret_cast<C*>(bytes)); }
};

// Where the non-zero entries of the matrix and its factors lie: a network's
// matrix is sparse and mostly near its diagonal, and a zero entry changes
// nothing, so the loops stop there. Only each row's span [first, last) is
// written at all; the entries outside it are zero and never read.
struct TFactorShape {
    int perm[TNetwork::MaxUnknowns];       // the row chosen at step k
    int rowsEnd[TNetwork::MaxUnknowns];    // past the last row with a non-zero in column k
    int columnsEnd[TNetwork::MaxUnknowns]; // past the last non-zero of U's row k
    int first[TNetwork::MaxUnknowns], last[TNetwork::MaxUnknowns];

    // Starts every row's span at its diagonal, zero.
    template <class C>
    void Start(int n, C* A)
    {
        for (int r = 0; r < n; ++r) {
            rowsEnd[r] = r + 1;
            first[r] = r;
            last[r] = r + 1;
            A[r * n + r] = C{0, 0};
        }
    }
    // Widens row r's span to hold [from, to), the new entries zero.
    template <class C>
    void Widen(int n, C* A, int r, int from, int to)
    {
        for (int c = from; c < first[r]; ++c)
            A[r * n + c] = C{0, 0};
        for (int c = last[r]; c < to; ++c)
            A[r * n + c] = C{0, 0};
        first[r] = std::min(first[r], from);
        last[r] = std::max(last[r], to);
    }
    bool Holds(int r, int c) const { return c >= first[r] && c < last[r]; }
};

// Factors A in place for n unknowns, A row-major n x n, by LU with partial
// pivoting: U above the diagonal and on it, the multipliers below, the row
// chosen at step k in shape.perm[k]. shape.rowsEnd comes in as the matrix's
// own, as do the rows' spans.
// The pivot is chosen as if every row were scaled to its largest entry by a
// power of two (equilibrated), so a row of microsiemens competes fairly with
// one of kilosiemens and no rounding changes. False, with the column in
// `failed`, when a pivot is exactly zero.
template <class C>
bool FactorDense(int n, C* A, TFactorShape& shape, int& failed)
{
    int columns[TNetwork::MaxUnknowns];
    double scale[TNetwork::MaxUnknowns];
    auto at = [&](int r, int c) -> C& { return A[r * n + c]; };
    for (int r = 0; r < n; ++r) {
        double largest = 0;
        for (int c = shape.first[r]; c < shape.last[r]; ++c)
            largest = std::max(largest, Size(at(r, c)));
        int exponent = 0;
        std::frexp(largest, &exponent);
        scale[r] = largest > 0 ? std::ldexp(1.0, -exponent) : 1.0;
    }
    int* const end = shape.rowsEnd;
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        double best = Size(at(k, k)) * scale[k];
        for (int r = k + 1; r < end[k]; ++r) {
            if (!shape.Holds(r, k))
                continue;
            const double m = Size(at(r, k)) * scale[r];
            if (m > best) {
                best = m;
                pivot = r;
            }
        }
        if (best == 0) {
            failed = k;
            return false;
        }
        shape.perm[k] = pivot;
        if (pivot != k) {
            const int from = std::min(shape.first[k], shape.first[pivot]),
                      to = std::max(shape.last[k], shape.last[pivot]);
            shape.Widen(n, A, k, from, to);
            shape.Widen(n, A, pivot, from, to);
            std::swap(scale[k], scale[pivot]);
            for (int c = from; c < to; ++c) {
                std::swap(at(k, c), at(pivot, c));
                if (!IsZero(at(pivot, c)))
                    end[c] = std::max(end[c], pivot + 1);
            }
        }
        const C inv = Reciprocal(at(k, k));
        int used = 0;
        for (int c = k + 1; c < shape.last[k]; ++c)
            if (!IsZero(at(k, c)))
                columns[used++] = c;
        shape.columnsEnd[k] = used > 0 ? columns[used - 1] + 1 : k + 1;
        for (int r = k + 1; r < end[k]; ++r) {
            if (!shape.Holds(r, k) || IsZero(at(r, k)))
                continue;
            const C f = at(r, k) * inv;
            at(r, k) = f;
            if (used > 0)
                shape.Widen(n, A, r, columns[0], columns[used - 1] + 1);
            for (int j = 0; j < used; ++j) {
                at(r, columns[j]) -= f * at(k, columns[j]);
                end[columns[j]] = std::max(end[columns[j]], r + 1);
            }
        }
    }
    return true;
}

// Solves with the factors of FactorDense, b in place.
template <class C>
void SolveFactored(int n, const C* A, const TFactorShape& shape, C* b)
{
    auto at = [&](int r, int c) -> const C& { return A[r * n + c]; };
    // Whole rows moved, multipliers included, so every swap comes first.
    for (int k = 0; k < n; ++k)
        std::swap(b[k], b[shape.perm[k]]);
    for (int k = 0; k < n; ++k)
        for (int r = k + 1; r < shape.rowsEnd[k]; ++r)
            if (shape.Holds(r, k) && !IsZero(at(r, k)))
                b[r] -= at(r, k) * b[k];
    for (int k = n - 1; k >= 0; --k) {
        C sum = b[k];
        for (int c = k + 1; c < shape.columnsEnd[k]; ++c)
            if (!IsZero(at(k, c)))
                sum -= at(k, c) * b[c];
        b[k] = sum * Reciprocal(at(k, k));
    }
}

// One element as the solve sees it: the unknowns of its ends (or the known
// ground or source), its admittance and dY/ds.
struct TStamp {
    int p, q;
    cd g, dg;
};

// A controlled source or a measured short as the solve sees it: the unknowns
// (or known nodes) of its output and sensed ends, the place of its own
// current among the unknowns and that of the current it follows.
struct TActiveStamp {
    TElementKind kind;
    int p, q, c, d;
    int branch = -1, control = -1;
    double gain;
};

// What a solve gives, back in doubles.
struct TSolved {
    cd out, in, current, slope;
    int doubtful = -1; // the unknown that did not settle; -1 when every one did
};

// Corrections below this part of the answer end the refinement: the answer
// then satisfies the network's own equations, taken element by element, to
// about as many digits.
constexpr double SettledPart = 1e-12;

// Solves the nodal equations of `stamps` for n unknowns in T's arithmetic:
// the voltages of unknowns in and out, the source current, and with `slope` dV(out)/ds. Every answer is
// refined against the residual of the original equations, each element's
// current from the difference of its ends' voltages, until its correction is
// below SettledPart of it. False, with the worst unknown, when that does not
// happen within a few steps or a pivot is zero.
template <class T>
bool SolveStamps(int n, const TStamp* stamps, int count, const TActiveStamp* actives, int activeCount, int in,
                 int out, bool slope, TSolved& result)
{
    using C = TCx<T>;
    constexpr int KnownSource = -2;
    // A double's voltages cannot tell apart nodes closer than its last digit;
    // twice the digits can, and the rest of that is noise.
    constexpr double Noise = std::is_same_v<T, double> ? 0.0 : 1e-28;
    constexpr int MaxSteps = std::is_same_v<T, double> ? 3 : 4;
    const C zero{T(0), T(0)}, one{T(1), T(0)};
    TScratch<C, std::size_t(TNetwork::MaxUnknowns) * TNetwork::MaxUnknowns> matrix;
    TScratch<C, TNetwork::MaxUnknowns> solution, correction, derivative, rhs;
    C* const A = matrix.data();
    C* const x = solution.data();
    C* const d = correction.data();
    TFactorShape shape;
    shape.Start(n, A);
    for (int i = 0; i < n; ++i)
        x[i] = zero;
    for (int k = 0; k < count; ++k) {
        const TStamp& e = stamps[k];
        const C g = From<T>(e.g);
        if (e.p >= 0)
            A[e.p * n + e.p] += g;
        if (e.q >= 0)
            A[e.q * n + e.q] += g;
        if (e.p >= 0 && e.q >= 0) {
            shape.Widen(n, A, e.p, e.q, e.q + 1);
            shape.Widen(n, A, e.q, e.p, e.p + 1);
            A[e.p * n + e.q] -= g;
            A[e.q * n + e.p] -= g;
            shape.rowsEnd[e.p] = std::max(shape.rowsEnd[e.p], e.q + 1);
            shape.rowsEnd[e.q] = std::max(shape.rowsEnd[e.q], e.p + 1);
        }
        if (e.p == KnownSource && e.q >= 0)
            x[e.q] += g;
        if (e.q == KnownSource && e.p >= 0)
            x[e.p] += g;
    }
    // The controlled sources' entries are not symmetric: each is placed on its own.
    auto put = [&](int r, int c, double v) {
        if (r < 0 || v == 0)
            return;
        const C g{T(v), T(0)};
        if (c >= 0) {
            shape.Widen(n, A, r, c, c + 1);
            A[r * n + c] += g;
            shape.rowsEnd[c] = std::max(shape.rowsEnd[c], r + 1);
        } else if (c == KnownSource) {
            x[r] -= g;
        }
    };
    for (int k = 0; k < activeCount; ++k) {
        const TActiveStamp& e = actives[k];
        if (e.branch >= 0) {
            // Its current leaves p into the element; V(p) - V(q) is fixed.
            put(e.p, e.branch, 1);
            put(e.q, e.branch, -1);
            put(e.branch, e.p, 1);
            put(e.branch, e.q, -1);
        }
        switch (e.kind) {
        case TElementKind::Vccs:
            put(e.p, e.c, e.gain);
            put(e.p, e.d, -e.gain);
            put(e.q, e.c, -e.gain);
            put(e.q, e.d, e.gain);
            break;
        case TElementKind::Cccs:
            put(e.p, e.control, e.gain);
            put(e.q, e.control, -e.gain);
            break;
        case TElementKind::Vcvs:
            put(e.branch, e.c, -e.gain);
            put(e.branch, e.d, e.gain);
            break;
        case TElementKind::Ccvs:
            put(e.branch, e.control, -e.gain);
            break;
        default:
            break;
        }
    }
    int failed = 0;
    if (!FactorDense(n, A, shape, failed)) {
        result.doubtful = failed;
        return false;
    }
    SolveFactored(n, A, shape, x);

    // Voltages of v, the source held at `source`.
    auto at = [&](const C* v, int u, const C& source) {
        return u >= 0 ? v[u] : u == KnownSource ? source : zero;
    };
    // The current a controlled source or measured short carries from p to q.
    auto activeCurrent = [&](const C* v, const TActiveStamp& e, const C& source) {
        const C g{T(e.gain), T(0)};
        switch (e.kind) {
        case TElementKind::Vccs:
            return g * (at(v, e.c, source) - at(v, e.d, source));
        case TElementKind::Cccs:
            return g * v[e.control];
        default:
            return v[e.branch];
        }
    };
    // Current leaving the source class into the stack.
    auto sourceCurrent = [&](const C* v, const C& source) {
        C sum = zero;
        for (int k = 0; k < count; ++k) {
            const TStamp& e = stamps[k];
            if ((e.p == KnownSource) != (e.q == KnownSource))
                sum += From<T>(e.g) * (source - at(v, e.p == KnownSource ? e.q : e.p, source));
        }
        for (int k = 0; k < activeCount; ++k) {
            const TActiveStamp& e = actives[k];
            if ((e.p == KnownSource) != (e.q == KnownSource)) {
                const C i = activeCurrent(v, e, source);
                sum += e.p == KnownSource ? i : zero - i;
            }
        }
        return sum;
    };
    // Refines v, the solution of Y v = rhs (null: zero) with the source at
    // `source`, until out and, with `current`, the source current settle.
    auto refine = [&](C* v, const C* rhs0, const C& source, bool current) {
        double previous = std::numeric_limits<double>::infinity();
        for (int step = 0; step < MaxSteps; ++step) {
            for (int i = 0; i < n; ++i)
                d[i] = rhs0 ? rhs0[i] : zero;
            for (int k = 0; k < count; ++k) {
                const TStamp& e = stamps[k];
                const C i = From<T>(e.g) * (at(v, e.p, source) - at(v, e.q, source)); // leaves p
                if (e.p >= 0)
                    d[e.p] -= i;
                if (e.q >= 0)
                    d[e.q] += i;
            }
            for (int k = 0; k < activeCount; ++k) {
                const TActiveStamp& e = actives[k];
                const C i = activeCurrent(v, e, source);
                if (e.p >= 0)
                    d[e.p] -= i;
                if (e.q >= 0)
                    d[e.q] += i;
                if (e.branch < 0)
                    continue;
                C rule = at(v, e.p, source) - at(v, e.q, source);
                const C g{T(e.gain), T(0)};
                if (e.kind == TElementKind::Vcvs)
                    rule -= g * (at(v, e.c, source) - at(v, e.d, source));
                else if (e.kind == TElementKind::Ccvs)
                    rule -= g * v[e.control];
                d[e.branch] -= rule;
            }
            SolveFactored(n, A, shape, d);
            double largest = 0;
            for (int i = 0; i < n; ++i) {
                v[i] += d[i];
                largest = std::max(largest, Size(v[i]));
            }
            // How far the answers moved, as a part of themselves.
            double moved = 0;
            auto weigh = [&](double change, double size) {
                if (change > 0)
                    moved = std::max(moved, change / (size + Noise / SettledPart * largest));
            };
            if (out >= 0)
                weigh(Size(d[out]), Size(v[out]));
            if (current)
                weigh(Size(sourceCurrent(d, zero)), Size(sourceCurrent(v, source)));
            if (!(moved > SettledPart))
                return true;
            if (!(moved < 0.5 * previous)) // not converging
                break;
            previous = moved;
        }
        int worst = 0;
        double most = -1;
        for (int i = 0; i < n; ++i)
            if (const double m = Size(d[i]) / (Size(v[i]) + 1e-300); m > most) {
                most = m;
                worst = i;
            }
        result.doubtful = worst;
        return false;
    };
    if (!refine(x, nullptr, one, true))
        return false;
    result.out = out >= 0 ? ToComplex(x[out]) : cd(0);
    result.in = in >= 0 ? ToComplex(x[in]) : cd(0);
    result.current = ToComplex(sourceCurrent(x, one));
    if (!slope)
        return true;
    // Y V = I at every s, so Y dV/ds = -(dY/ds) V, the known nodes fixed: the
    // same factors give the slope, refined as the solution is.
    C* const r0 = rhs.data();
    C* const v = derivative.data();
    for (int i = 0; i < n; ++i)
        r0[i] = zero;
    for (int k = 0; k < count; ++k) {
        const TStamp& e = stamps[k];
        if (e.dg == cd(0, 0))
            continue;
        const C i = From<T>(e.dg) * (at(x, e.p, one) - at(x, e.q, one));
        if (e.p >= 0)
            r0[e.p] -= i;
        if (e.q >= 0)
            r0[e.q] += i;
    }
    for (int i = 0; i < n; ++i)
        v[i] = r0[i];
    SolveFactored(n, A, shape, v);
    if (!refine(v, r0, zero, false)) // the known nodes do not move with s
        return false;
    result.slope = out >= 0 ? ToComplex(v[out]) : cd(0);
    return true;
}

} // namespace

// An element's admittance at s, or whether it is a short or open there.
TNetwork::TAdmittance TNetwork::AdmittanceAt(const TElement& e, std::complex<double> s)
{
    // Written out by hand: the library's complex division is a call with
    // scaling the values here never need.
    auto inverse = [](double re, double im) -> TAdmittance {
        if (re == 0 && im == 0)
            return {TState::Short, 0, 0};
        if (std::isinf(re) || std::isinf(im))
            return {TState::Open, 0, 0};
        const double size = std::abs(re) + std::abs(im);
        if (size < Negligible)
            return {TState::Short, 0, 0};
        if (size > 1 / Negligible)
            return {TState::Open, 0, 0};
        const double d = re * re + im * im;
        return {TState::Normal, re / d, -im / d};
    };
    TAdmittance y{TState::Normal, 0, 0};
    switch (e.kind) {
    case TElementKind::Resistor:
        y = inverse(e.value, 0);
        break;
    case TElementKind::Capacitor:
        if (std::isinf(e.value))
            return {TState::Short, 0, 0};
        y.re = s.real() * e.value;
        y.im = s.imag() * e.value;
        break;
    case TElementKind::Inductor:
        if (std::isinf(e.value))
            return {TState::Open, 0, 0};
        y = inverse(s.real() * e.value + e.seriesR, s.imag() * e.value);
        break;
    case TElementKind::Short:
        if (!e.measured)
            return {TState::Short, 0, 0};
        return y;
    default:
        return y; // stamped by kind, never merged or dropped
    }
    // No admittance at all, an infinite impedance among them: open. So is one
    // too small to square (a capacitor of 1e-300 F), and one too large a short.
    const double size = std::abs(y.re) + std::abs(y.im);
    if (y.state == TState::Normal && size < Negligible)
        y = {TState::Open, 0, 0};
    else if (y.state == TState::Normal && size > 1 / Negligible)
        y = {TState::Short, 0, 0};
    return y;
}

TNetwork::TNetwork(const TCircuit& stack, const TDesign& stackDesign)
    : FCircuit(stack.key), FLoad(stackDesign.load), FNodeLabels(stack.nodeLabels)
{
    CheckDesign(stack, stackDesign);
    // The drive's own parts join the stack's as parts of one circuit.
    const TDrivenCircuit driven(stack, stackDesign);
    const TCircuit& circuit = driven.Circuit();
    const TDesign& design = driven.Design();
    FNodeNames.push_back(NodeGround);
    auto node = [&](const std::string& name) {
        for (std::size_t i = 0; i < FNodeNames.size(); ++i)
            if (FNodeNames[i] == name)
                return int(i);
        FNodeNames.push_back(name);
        return int(FNodeNames.size() - 1);
    };
    int line = 0;
    auto add = [&](TElementKind kind, const std::string& a, const std::string& b, double value,
                   std::string name, const std::string& part, double seriesR = 0) {
        FElements.push_back({kind, node(a), node(b), value, seriesR, std::move(name), part, line});
    };
    for (std::size_t i = 0; i < circuit.parts.size(); ++i) {
        const TCircuitPart& p = circuit.parts[i];
        const TPartValue& v = design.parts[i];
        const std::string id = circuit.IdOf(p);
        const double value = PartValueIn(circuit, design, i);
        line = p.line;
        switch (p.kind) {
        case TSymbolKind::Generator:
        case TSymbolKind::Resistor:
            add(TElementKind::Resistor, p.a, p.b, value, id, id);
            break;
        case TSymbolKind::Capacitor:
            add(TElementKind::Capacitor, p.a, p.b, value, id, id);
            break;
        case TSymbolKind::Inductor:
            add(TElementKind::Inductor, p.a, p.b, value, id, id, v.dcResistance);
            break;
        case TSymbolKind::Pot:
            add(TElementKind::Resistor, p.a, p.wiper, PotUpper(circuit, design, p.name), id + "a", id);
            add(TElementKind::Resistor, p.wiper, p.b, PotLower(circuit, design, p.name), id + "b", id);
            break;
        }
    }
    // Controlled parts after the passive ones, so the parts keep their elements' places.
    for (const TControlledPart& p : circuit.controlled) {
        line = p.line;
        auto put = [&](TElementKind kind, const std::string& a, const std::string& b, const std::string& c,
                       const std::string& d, double gain, std::string name) {
            add(kind, a, b, gain, std::move(name), p.name);
            FElements.back().c = node(c);
            FElements.back().d = node(d);
        };
        switch (p.kind) {
        case TControlledKind::Vcvs:
            put(TElementKind::Vcvs, p.a, p.b, p.c, p.d, p.gain, p.name);
            break;
        case TControlledKind::Vccs:
            put(TElementKind::Vccs, p.a, p.b, p.c, p.d, p.gain, p.name);
            break;
        case TControlledKind::Cccs:
        case TControlledKind::Ccvs:
            put(p.kind == TControlledKind::Cccs ? TElementKind::Cccs : TElementKind::Ccvs, p.a, p.b, NodeGround,
                NodeGround, p.gain, p.name);
            break;
        case TControlledKind::Short:
            put(TElementKind::Short, p.a, p.b, NodeGround, NodeGround, 0, p.name);
            break;
        case TControlledKind::OpAmp: {
            // 1 S into Aol ohm and 1/(2 pi GBW) farad: Aol at DC, the pole at
            // GBW/Aol; a unity buffer drives the output. Rational in s throughout.
            const std::string pole = p.name + "_pole";
            put(TElementKind::Vccs, NodeGround, pole, p.c, p.d, 1.0, p.name + "g");
            add(TElementKind::Resistor, pole, NodeGround, p.gain, p.name + "r", p.name);
            if (p.gbw > 0)
                add(TElementKind::Capacitor, pole, NodeGround, 1 / (2 * std::numbers::pi * p.gbw), p.name + "c",
                    p.name);
            put(TElementKind::Vcvs, p.a, NodeGround, pole, NodeGround, 1.0, p.name + "e");
            break;
        }
        }
    }
    for (const TControlledPart& p : circuit.controlled) {
        if (p.kind != TControlledKind::Cccs && p.kind != TControlledKind::Ccvs)
            continue;
        for (std::size_t k = 0; k < FElements.size(); ++k) {
            const TElement& e = FElements[k];
            if (e.kind == TElementKind::Short && SameTextNoCase(e.part, p.control)) {
                FElements[k].measured = true;
                for (TElement& f : FElements)
                    if (f.part == p.name)
                        f.control = int(k);
            }
        }
    }
    line = 0;
    const TLoad& load = design.load;
    if (load.r)
        add(TElementKind::Resistor, NodeOut, NodeGround, *load.r, "LoadR", "Load");
    if (load.c)
        add(TElementKind::Capacitor, NodeOut, NodeGround, *load.c, "LoadC", "Load");
    FSource = node(NodeSource);
    FIn = node(NodeIn);
    FOut = node(NodeOut);
    for (const TElement& e : FElements) {
        const bool branch = IsVoltageDefined(e.kind) && (e.kind != TElementKind::Short || e.measured);
        FBranchOf.push_back(branch ? FBranches++ : -1);
    }
    if (int(FNodeNames.size()) > MaxNodes || int(FElements.size()) > MaxElements ||
        int(FNodeNames.size()) + FBranches > MaxUnknowns)
        throw Error("the circuit's network has more nodes or parts than the calculation takes");
    for (const TElement& e : FElements)
        FStates.push_back(AdmittanceAt(e, cd(0, 1)).state);
    FTopology = Resolve(FStates);
    CheckActive();
    CheckOutputConnected();
}

void TNetwork::CheckActive() const
{
    const int n = NodeCount();
    auto named = [&](std::size_t k) {
        const TElement& e = FElements[k];
        return e.part + (e.line > 0 ? " (line " + std::to_string(e.line) + ")" : "");
    };
    // The source, the 0 ohm parts, then each voltage-defined element: one
    // that joins nodes already joined closes a loop whose current nothing sets.
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    parent[std::size_t(Find(parent, FSource))] = Find(parent, 0);
    for (std::size_t k = 0; k < FElements.size(); ++k)
        if (IsPassive(FElements[k].kind) && FStates[k] == TState::Short)
            parent[std::size_t(Find(parent, FElements[k].a))] = Find(parent, FElements[k].b);
    for (std::size_t k = 0; k < FElements.size(); ++k) {
        const TElement& e = FElements[k];
        if (!IsVoltageDefined(e.kind))
            continue;
        const int a = Find(parent, e.a), b = Find(parent, e.b);
        if (a == b)
            throw Error(named(k) + " closes a loop of voltage sources and shorts (nodes " + NodeName(e.a) +
                        " and " + NodeName(e.b) + " are already joined), so its current has no single value");
        parent[std::size_t(a)] = b;
    }
    // Ends that float: the element's equations then leave a voltage free.
    for (std::size_t k = 0; k < FElements.size(); ++k) {
        const TElement& e = FElements[k];
        if (IsPassive(e.kind) || (e.kind == TElementKind::Short && !e.measured))
            continue;
        for (const int node : {e.a, e.b})
            if (FTopology.unknownOf[std::size_t(node)] == Floating)
                throw Error("Node " + NodeName(node) + " is reached only through current sources (" + named(k) +
                            " among them), so its voltage has no single value");
        if (e.kind == TElementKind::Vcvs || e.kind == TElementKind::Vccs)
            for (const int node : {e.c, e.d})
                if (FTopology.unknownOf[std::size_t(node)] == Floating)
                    throw Error("Node " + NodeName(node) + ", which " + named(k) +
                                " senses, has no path to ground, so its voltage has no single value");
    }
}

std::string TNetwork::PartsNamed(const std::vector<std::size_t>& elements) const
{
    std::string list;
    std::vector<std::string> seen;
    for (const std::size_t k : elements) {
        const TElement& e = FElements[k];
        if (std::find(seen.begin(), seen.end(), e.part) != seen.end())
            continue;
        seen.push_back(e.part);
        list += (list.empty() ? "" : "; ") + e.part + (e.line > 0 ? ", line " + std::to_string(e.line) : "");
    }
    return list;
}

// The output (or the input) of a network that floats has no voltage at any
// frequency: every curve would be NaN, so the design is refused, naming the
// open parts that were its only way in.
void TNetwork::CheckOutputConnected() const
{
    for (const int node : {FIn, FOut}) {
        if (FTopology.unknownOf[std::size_t(node)] != Floating)
            continue;
        // The island the node belongs to, through the parts that conduct.
        std::vector<bool> island(std::size_t(NodeCount()), false);
        island[std::size_t(node)] = true;
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t k = 0; k < FElements.size(); ++k)
                if (FStates[k] != TState::Open &&
                    island[std::size_t(FElements[k].a)] != island[std::size_t(FElements[k].b)]) {
                    island[std::size_t(FElements[k].a)] = island[std::size_t(FElements[k].b)] = true;
                    grew = true;
                }
        }
        std::vector<std::size_t> open;
        for (std::size_t k = 0; k < FElements.size(); ++k)
            if (FStates[k] == TState::Open &&
                (island[std::size_t(FElements[k].a)] || island[std::size_t(FElements[k].b)]))
                open.push_back(k);
        throw Error("Node " + ShownNodeName(node) +
                    (open.empty() ? std::string(" is connected to nothing")
                                  : " is connected only through open parts (" + PartsNamed(open) + ")"));
    }
}

const std::string& TNetwork::ShownNodeName(int node) const
{
    const auto label = FNodeLabels.find(NodeName(node));
    return label == FNodeLabels.end() ? NodeName(node) : label->second;
}

std::string TNetwork::DoubtMessage(int node, double hertz) const
{
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < FElements.size(); ++k)
        if (FElements[k].a == node || FElements[k].b == node)
            at.push_back(k);
    return "The circuit cannot be computed at " + FormatGeneral(hertz) + " Hz: the equations at node " +
           ShownNodeName(node) + " (" + PartsNamed(at) +
           ") have no accurate answer (a singular network there, or values too far apart)";
}

std::complex<double> SourcePhasor(const TCircuit& circuit)
{
    if (circuit.sourcePhaseDeg == 0)
        return circuit.sourceVolts;
    return circuit.sourceVolts * std::polar(1.0, circuit.sourcePhaseDeg * (std::numbers::pi / 180.0));
}

TNetwork::TTopology TNetwork::Resolve(const std::vector<TState>& states) const
{
    const int n = NodeCount();
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t k = 0; k < FElements.size(); ++k)
        if (states[k] == TState::Short)
            parent[std::size_t(Find(parent, FElements[k].a))] = Find(parent, FElements[k].b);

    // Classes reached from ground or the source through elements that conduct;
    // anything else floats and has no defined voltage.
    const int ground = Find(parent, 0), source = Find(parent, FSource);
    std::vector<bool> reached(static_cast<std::size_t>(n), false);
    reached[std::size_t(ground)] = reached[std::size_t(source)] = true;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t k = 0; k < FElements.size(); ++k) {
            // A current source or a sensing input sets no voltage: it reaches nothing.
            const TElementKind kind = FElements[k].kind;
            if (states[k] != TState::Normal || kind == TElementKind::Vccs || kind == TElementKind::Cccs)
                continue;
            const int a = Find(parent, FElements[k].a), b = Find(parent, FElements[k].b);
            if (reached[std::size_t(a)] != reached[std::size_t(b)]) {
                reached[std::size_t(a)] = reached[std::size_t(b)] = true;
                grew = true;
            }
        }
    }

    TTopology t;
    t.sourceShorted = ground == source;
    std::vector<int> unknownOfClass(static_cast<std::size_t>(n), Floating);
    for (int c = 0; c < n; ++c)
        if (Find(parent, c) == c && reached[std::size_t(c)] && c != ground && c != source)
            unknownOfClass[std::size_t(c)] = t.unknowns++;
    unknownOfClass[std::size_t(source)] = KnownSource;
    unknownOfClass[std::size_t(ground)] = KnownGround;
    t.unknownOf.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        t.unknownOf[std::size_t(i)] = unknownOfClass[std::size_t(Find(parent, i))];
    return t;
}

TNodalPoint TNetwork::Solve(std::complex<double> s) const
{
    TAdmittance y[MaxElements];
    const std::size_t count = FElements.size();
    bool sameStates = true;
    for (std::size_t k = 0; k < count; ++k) {
        y[k] = AdmittanceAt(FElements[k], s);
        sameStates = sameStates && y[k].state == FStates[k];
    }
    if (sameStates)
        return SolveWith(FTopology, y);
    // s = 0 or a value that turns a part into a short or open only there.
    std::vector<TState> states(count);
    for (std::size_t k = 0; k < count; ++k)
        states[k] = y[k].state;
    return SolveWith(Resolve(states), y);
}

TNodalPoint TNetwork::Solve(std::complex<double> s, std::complex<double>& slope) const
{
    TAdmittance y[MaxElements];
    cd dy[MaxElements];
    const std::size_t count = FElements.size();
    bool sameStates = true;
    for (std::size_t k = 0; k < count; ++k) {
        const TElement& e = FElements[k];
        y[k] = AdmittanceAt(e, s);
        sameStates = sameStates && y[k].state == FStates[k];
        // sC gives C; 1/(sL + R) gives -L/(sL + R)^2 = -L y^2; a resistor none.
        dy[k] = 0;
        if (y[k].state == TState::Normal && e.kind == TElementKind::Capacitor)
            dy[k] = e.value;
        else if (y[k].state == TState::Normal && e.kind == TElementKind::Inductor)
            dy[k] = -e.value * ToComplex(From<double>(y[k].y()) * From<double>(y[k].y()));
    }
    slope = 0;
    if (sameStates)
        return SolveWith(FTopology, y, dy, &slope);
    std::vector<TState> states(count);
    for (std::size_t k = 0; k < count; ++k)
        states[k] = y[k].state;
    return SolveWith(Resolve(states), y, dy, &slope);
}

TNodalPoint TNetwork::SolveWith(const TTopology& t, const TAdmittance* y, const cd* dy, cd* slope) const
{
    if (slope)
        *slope = cd(NaN, NaN);
    if (t.sourceShorted)
        return {cd(NaN, NaN), cd(NaN, NaN)};
    // Every element that joins two different solved or known nodes.
    TStamp stamps[MaxElements];
    TActiveStamp actives[MaxElements];
    int count = 0, activeCount = 0;
    for (std::size_t k = 0; k < FElements.size(); ++k) {
        if (y[k].state != TState::Normal)
            continue;
        const TElement& e = FElements[k];
        const int p = t.unknownOf[std::size_t(e.a)], q = t.unknownOf[std::size_t(e.b)];
        if (!IsPassive(e.kind)) {
            const int c = t.unknownOf[std::size_t(e.c)], d = t.unknownOf[std::size_t(e.d)];
            // Ends that float only here (at s = 0, behind capacitors): no single answer.
            for (const int node : {e.a, e.b, e.c, e.d})
                if (t.unknownOf[std::size_t(node)] == Floating)
                    return {cd(NaN, NaN), cd(NaN, NaN), node};
            const int branch = FBranchOf[k] >= 0 ? t.unknowns + FBranchOf[k] : -1;
            const int control = e.control >= 0 ? t.unknowns + FBranchOf[std::size_t(e.control)] : -1;
            actives[activeCount++] = {e.kind, p, q, c, d, branch, control, e.value};
            continue;
        }
        if (p == q || p == Floating || q == Floating)
            continue;
        stamps[count++] = {p, q, y[k].y(), dy ? dy[k] : cd(0)};
    }
    const int in = t.unknownOf[std::size_t(FIn)], out = t.unknownOf[std::size_t(FOut)];
    const int n = t.unknowns + FBranches;
    // In doubles first; where those cannot settle (values far apart: a
    // 1 mohm part beside 1 Gohm ones), again with twice the digits.
    TSolved r;
    const bool wantSlope = dy && slope;
    if (!SolveStamps<double>(n, stamps, count, actives, activeCount, in, out, wantSlope, r) &&
        !SolveStamps<TWide>(n, stamps, count, actives, activeCount, in, out, wantSlope, r)) {
        TNodalPoint doubt{cd(NaN, NaN), cd(NaN, NaN)};
        for (int i = 0; i < NodeCount() && doubt.doubtfulNode < 0; ++i)
            if (t.unknownOf[std::size_t(i)] == r.doubtful)
                doubt.doubtfulNode = i;
        // A current that did not settle: the element's first end.
        for (std::size_t k = 0; k < FElements.size() && doubt.doubtfulNode < 0; ++k)
            if (FBranchOf[k] >= 0 && t.unknowns + FBranchOf[k] == r.doubtful)
                doubt.doubtfulNode = FElements[k].a;
        return doubt;
    }
    if (wantSlope)
        *slope = r.slope;
    auto voltage = [&](int u) -> cd {
        if (u >= 0)
            return u == out ? r.out : r.in;
        if (u == KnownGround)
            return 0;
        if (u == KnownSource)
            return 1;
        return cd(NaN, NaN);
    };
    const cd vout = voltage(out), vin = voltage(in);
    // A stack that draws nothing (capacitors open at s = 0) is an infinite impedance.
    const cd zin = r.current == cd(0, 0) ? cd(std::numeric_limits<double>::infinity(), 0) : vin / r.current;
    return {vout, zin};
}

double LevelDb(std::complex<double> h)
{
    return 20.0 * std::log10(std::abs(h));
}

double GroupDelaySeconds(std::complex<double> h, std::complex<double> slope)
{
    if (!(std::abs(h) > 0) || !std::isfinite(h.real()) || !std::isfinite(h.imag()))
        return 0;
    const double tau = -(slope / h).real();
    return std::isfinite(tau) ? tau : 0;
}

double PhaseDeg(std::complex<double> h)
{
    const double deg = std::arg(h) * (180.0 / std::numbers::pi);
    return deg <= -180.0 ? deg + 360.0 : deg;
}

void CheckNetwork(const TCircuit& circuit, const TDesign& design)
{
    [[maybe_unused]] const TNetwork network(circuit, design);
}

} // namespace qm
