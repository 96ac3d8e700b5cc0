#include "calc/nodal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <numeric>

#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/error.h"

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

// Uninitialised room for complex values: the solver writes each before reading
// it, and clearing the whole capacity on every solve costs more than solving.
template <std::size_t N>
struct TScratch {
    alignas(cd) unsigned char bytes[N * sizeof(cd)];
    cd* data() { return std::launder(reinterpret_cast<cd*>(bytes)); }
};

// x * y as the finite values here need it: the library's product also checks
// for NaN and infinities on every call, which costs the solve a tenth.
inline cd Times(cd x, cd y)
{
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}

// Where the non-zero entries of the matrix and its factors lie: a network's
// matrix is sparse and mostly near its diagonal, and a zero entry changes
// nothing, so the loops stop there. Only each row's span [first, last) is
// written at all; the entries outside it are zero and never read.
struct TFactorShape {
    int perm[TNetwork::MaxNodes];       // the row chosen at step k
    int rowsEnd[TNetwork::MaxNodes];    // past the last row with a non-zero in column k
    int columnsEnd[TNetwork::MaxNodes]; // past the last non-zero of U's row k
    int first[TNetwork::MaxNodes], last[TNetwork::MaxNodes];

    // Starts every row's span at its diagonal, zero.
    void Start(int n, cd* A)
    {
        for (int r = 0; r < n; ++r) {
            rowsEnd[r] = r + 1;
            first[r] = r;
            last[r] = r + 1;
            A[r * n + r] = 0;
        }
    }
    // Widens row r's span to hold [from, to), the new entries zero.
    void Widen(int n, cd* A, int r, int from, int to)
    {
        for (int c = from; c < first[r]; ++c)
            A[r * n + c] = 0;
        for (int c = last[r]; c < to; ++c)
            A[r * n + c] = 0;
        first[r] = std::min(first[r], from);
        last[r] = std::max(last[r], to);
    }
    bool Holds(int r, int c) const { return c >= first[r] && c < last[r]; }
};

// Factors A in place for n unknowns, A row-major n x n, by LU with partial
// pivoting: U above the diagonal and on it, the multipliers below, the row
// chosen at step k in shape.perm[k]. shape.rowsEnd comes in as the matrix's
// own (the matrix is symmetric in its pattern), as do the rows' spans. False
// when a pivot is exactly zero.
bool FactorDense(int n, cd* A, TFactorShape& shape)
{
    int columns[TNetwork::MaxNodes];
    auto at = [&](int r, int c) -> cd& { return A[r * n + c]; };
    int* const end = shape.rowsEnd;
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        double best = std::abs(at(k, k).real()) + std::abs(at(k, k).imag());
        for (int r = k + 1; r < end[k]; ++r) {
            if (!shape.Holds(r, k))
                continue;
            const double m = std::abs(at(r, k).real()) + std::abs(at(r, k).imag());
            if (m > best) {
                best = m;
                pivot = r;
            }
        }
        if (best == 0)
            return false;
        shape.perm[k] = pivot;
        if (pivot != k) {
            const int from = std::min(shape.first[k], shape.first[pivot]),
                      to = std::max(shape.last[k], shape.last[pivot]);
            shape.Widen(n, A, k, from, to);
            shape.Widen(n, A, pivot, from, to);
            for (int c = from; c < to; ++c) {
                std::swap(at(k, c), at(pivot, c));
                if (at(pivot, c) != cd(0, 0))
                    end[c] = std::max(end[c], pivot + 1);
            }
        }
        const double pr = at(k, k).real(), pi = at(k, k).imag();
        const double d = pr * pr + pi * pi;
        const cd inv(pr / d, -pi / d);
        int used = 0;
        for (int c = k + 1; c < shape.last[k]; ++c)
            if (at(k, c) != cd(0, 0))
                columns[used++] = c;
        shape.columnsEnd[k] = used > 0 ? columns[used - 1] + 1 : k + 1;
        for (int r = k + 1; r < end[k]; ++r) {
            if (!shape.Holds(r, k) || at(r, k) == cd(0, 0))
                continue;
            const cd f = Times(at(r, k), inv);
            at(r, k) = f;
            if (used > 0)
                shape.Widen(n, A, r, columns[0], columns[used - 1] + 1);
            for (int j = 0; j < used; ++j) {
                at(r, columns[j]) -= Times(f, at(k, columns[j]));
                end[columns[j]] = std::max(end[columns[j]], r + 1);
            }
        }
    }
    return true;
}

// Solves with the factors of FactorDense, b in place.
void SolveFactored(int n, const cd* A, const TFactorShape& shape, cd* b)
{
    auto at = [&](int r, int c) { return A[r * n + c]; };
    // Whole rows moved, multipliers included, so every swap comes first.
    for (int k = 0; k < n; ++k)
        std::swap(b[k], b[shape.perm[k]]);
    for (int k = 0; k < n; ++k)
        for (int r = k + 1; r < shape.rowsEnd[k]; ++r)
            if (shape.Holds(r, k) && at(r, k) != cd(0, 0))
                b[r] -= Times(at(r, k), b[k]);
    for (int k = n - 1; k >= 0; --k) {
        cd sum = b[k];
        for (int c = k + 1; c < shape.columnsEnd[k]; ++c)
            if (at(k, c) != cd(0, 0))
                sum -= Times(at(k, c), b[c]);
        const double pr = at(k, k).real(), pi = at(k, k).imag();
        const double d = pr * pr + pi * pi;
        b[k] = cd((sum.real() * pr + sum.imag() * pi) / d, (sum.imag() * pr - sum.real() * pi) / d);
    }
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

TNetwork::TNetwork(int circuit, TTrackPos bass, TTrackPos mid, TTrackPos treble, const TSymbolList& list,
                   const TLoad& load)
    : TNetwork(Library().At(circuit),
               DesignFromList(Library().At(circuit),
                              {{"Bass", bass.Position}, {"Mid", mid.Position}, {"Treble", treble.Position}},
                              list, load))
{}

TNetwork::TNetwork(const TCircuit& circuit, const TDesign& design) : FCircuit(circuit.key), FLoad(design.load)
{
    CheckDesign(circuit, design);
    FNodeNames.push_back(NodeGround);
    auto node = [&](const std::string& name) {
        for (std::size_t i = 0; i < FNodeNames.size(); ++i)
            if (FNodeNames[i] == name)
                return int(i);
        FNodeNames.push_back(name);
        return int(FNodeNames.size() - 1);
    };
    auto add = [&](TElementKind kind, const std::string& a, const std::string& b, double value,
                   std::string name, const std::string& part, double seriesR = 0) {
        FElements.push_back({kind, node(a), node(b), value, seriesR, std::move(name), part});
    };
    for (std::size_t i = 0; i < circuit.parts.size(); ++i) {
        const TCircuitPart& p = circuit.parts[i];
        const TPartValue& v = design.parts[i];
        const std::string id = circuit.IdOf(p);
        const double value = PartValueIn(circuit, design, i);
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
    const TLoad& load = design.load;
    if (load.r)
        add(TElementKind::Resistor, NodeOut, NodeGround, *load.r, "LoadR", "Load");
    if (load.c)
        add(TElementKind::Capacitor, NodeOut, NodeGround, *load.c, "LoadC", "Load");
    FSource = node(NodeSource);
    FIn = node(NodeIn);
    FOut = node(NodeOut);
    if (int(FNodeNames.size()) > MaxNodes || int(FElements.size()) > MaxElements)
        throw Error("the circuit's network has more nodes or parts than the calculation takes");
    for (const TElement& e : FElements)
        FStates.push_back(AdmittanceAt(e, cd(0, 1)).state);
    FTopology = Resolve(FStates);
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
            if (states[k] != TState::Normal)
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
            dy[k] = -e.value * Times(y[k].y(), y[k].y());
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
    const int n = t.unknowns;
    TScratch<std::size_t(MaxNodes) * MaxNodes> matrix;
    TScratch<MaxNodes> rhs;
    cd* const A = matrix.data();
    cd* const b = rhs.data();
    TFactorShape shape;
    shape.Start(n, A);
    for (int i = 0; i < n; ++i)
        b[i] = 0;
    // Every element that joins two different solved or known nodes, with its
    // admittance and the unknowns of its ends.
    auto forEachStamp = [&](auto&& stamp) {
        for (std::size_t k = 0; k < FElements.size(); ++k) {
            if (y[k].state != TState::Normal)
                continue;
            const int p = t.unknownOf[std::size_t(FElements[k].a)],
                      q = t.unknownOf[std::size_t(FElements[k].b)];
            if (p == q || p == Floating || q == Floating)
                continue;
            stamp(y[k].y(), p, q);
        }
    };
    double largest = 0, smallest = std::numeric_limits<double>::infinity();
    forEachStamp([&](const cd g, const int p, const int q) {
        const double size = std::abs(g.real()) + std::abs(g.imag());
        largest = std::max(largest, size);
        smallest = std::min(smallest, size);
        if (p >= 0)
            A[p * n + p] += g;
        if (q >= 0)
            A[q * n + q] += g;
        if (p >= 0 && q >= 0) {
            shape.Widen(n, A, p, q, q + 1);
            shape.Widen(n, A, q, p, p + 1);
            A[p * n + q] -= g;
            A[q * n + p] -= g;
            shape.rowsEnd[p] = std::max(shape.rowsEnd[p], q + 1);
            shape.rowsEnd[q] = std::max(shape.rowsEnd[q], p + 1);
        }
        if (p == KnownSource && q >= 0)
            b[q] += g;
        if (q == KnownSource && p >= 0)
            b[p] += g;
    });
    const int in = t.unknownOf[std::size_t(FIn)], out = t.unknownOf[std::size_t(FOut)];
    if (!FactorDense(n, A, shape))
        return {cd(NaN, NaN), cd(NaN, NaN)};
    SolveFactored(n, A, shape, b);
    // One step of refinement. Summing a tiny resistor's conductance with the
    // others into one matrix entry (the Vox's 0.001 ohm link: 1000 S beside
    // microsiemens) rounds the small ones away and costs about nine digits; the
    // residual, taken element by element, sees them all again. Below a spread
    // of a million the loss stays under 1e-10 and the step is not worth it.
    const bool refine = largest > 1e6 * smallest;
    // x += Y^-1 (rhs - Y x), the source node held at `source` (rhs null: zero).
    const auto refineStep = [&](cd* x, const cd* rhs, cd source) {
        auto v = [&](int u) -> cd { return u >= 0 ? x[u] : u == KnownSource ? source : cd(0); };
        TScratch<MaxNodes> residual;
        cd* const r = residual.data();
        for (int i = 0; i < n; ++i)
            r[i] = rhs ? rhs[i] : cd(0);
        forEachStamp([&](const cd g, const int p, const int q) {
            const cd i = g * (v(p) - v(q)); // leaves p
            if (p >= 0)
                r[p] -= i;
            if (q >= 0)
                r[q] += i;
        });
        SolveFactored(n, A, shape, r);
        for (int i = 0; i < n; ++i)
            x[i] += r[i];
    };
    if (refine)
        refineStep(b, nullptr, cd(1));
    // Y V = I at every s, so Y dV/ds = -(dY/ds) V, the known nodes fixed: the
    // same factors give the slope, refined as the solution is.
    if (dy && slope) {
        auto v = [&](int u) -> cd { return u >= 0 ? b[u] : u == KnownSource ? cd(1) : cd(0); };
        TScratch<MaxNodes> rhs0, deriv;
        cd* const r0 = rhs0.data();
        cd* const d = deriv.data();
        for (int i = 0; i < n; ++i)
            r0[i] = 0;
        for (std::size_t k = 0; k < FElements.size(); ++k) {
            if (y[k].state != TState::Normal || dy[k] == cd(0, 0))
                continue;
            const int p = t.unknownOf[std::size_t(FElements[k].a)],
                      q = t.unknownOf[std::size_t(FElements[k].b)];
            if (p == q || p == Floating || q == Floating)
                continue;
            const cd i = dy[k] * (v(p) - v(q));
            if (p >= 0)
                r0[p] -= i;
            if (q >= 0)
                r0[q] += i;
        }
        for (int i = 0; i < n; ++i)
            d[i] = r0[i];
        SolveFactored(n, A, shape, d);
        if (refine)
            refineStep(d, r0, cd(0)); // the known nodes do not move with s
        *slope = out >= 0 ? d[out] : cd(0);
    }
    auto voltage = [&](int u) -> cd {
        if (u >= 0)
            return b[u];
        if (u == KnownGround)
            return 0;
        if (u == KnownSource)
            return 1;
        return cd(NaN, NaN);
    };
    // Current leaving the source class into the stack.
    cd current = 0;
    for (std::size_t k = 0; k < FElements.size(); ++k) {
        if (y[k].state != TState::Normal)
            continue;
        const int p = t.unknownOf[std::size_t(FElements[k].a)], q = t.unknownOf[std::size_t(FElements[k].b)];
        if ((p == KnownSource) == (q == KnownSource))
            continue;
        current += y[k].y() * (cd(1) - voltage(p == KnownSource ? q : p));
    }
    const cd vin = voltage(in);
    // A stack that draws nothing (capacitors open at s = 0) is an infinite impedance.
    const cd zin = current == cd(0, 0) ? cd(std::numeric_limits<double>::infinity(), 0) : vin / current;
    return {voltage(out), zin};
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

} // namespace qm
