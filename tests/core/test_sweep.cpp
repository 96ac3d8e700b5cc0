#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "calc/calcparams.h"
#include "calc/responses.h"
#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "calc/transfer.h"
#include "fixtures.h"
#include "model/core/symbol.h"

using namespace qm;

// A response function swept into the live curve by the sweep's own points
// and straight lines.
void Sweep(TResponseFunc response, int step)
{
    SweepLevelInto(
        Curves[0], [response](int a) { return response(CalcParams, PointFrequency(a)); }, step);
}

// ---- heap watch --------------------------------------------------------------
// Global allocation functions that count while gCountAllocations is set. They
// serve the whole test binary; outside the watched region they only forward.

namespace {
bool gCountAllocations = false;
int gAllocations = 0;

void* Allocate(std::size_t size)
{
    if (gCountAllocations)
        ++gAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    if (gCountAllocations)
        ++gAllocations;
    const std::size_t a = std::size_t(align);
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded ? rounded : a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return AllocateAligned(size, align);
}
// The nothrow forms too (std::stable_sort's buffer uses them): left to the
// runtime, they would hand out memory that the deletes above cannot free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return AllocateAligned(size, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept
{
    return operator new(size, align, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

// ---- probe response ----------------------------------------------------------

namespace {

// Records where it was called; a curved function of log f, so a straight line
// between two evaluated points is never the function itself.
int gCalls = 0;
double gCalledAt[LastPoint + 1];
int gThrowOnCall = -1;

double Shape(const TCalcParams&, double f)
{
    const double x = std::log10(f);
    return -3.0 * x * x + std::sin(7.0 * x);
}

double Probe(const TCalcParams&, double f)
{
    if (gCalls == gThrowOnCall)
        throw std::runtime_error("probe");
    if (gCalls <= LastPoint)
        gCalledAt[gCalls] = f;
    ++gCalls;
    return Shape(CalcParams, f);
}

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCurveStore();
        gCalls = 0;
        gThrowOnCall = -1;
    }
};

} // namespace

namespace {

// Just enough unsigned big-integer arithmetic to compare x^128 with 10^a exactly.
using Big = std::vector<std::uint32_t>; // little-endian limbs

Big Multiply(const Big& x, const Big& y)
{
    Big r(x.size() + y.size(), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < y.size(); ++j) {
            const std::uint64_t t = std::uint64_t(x[i]) * y[j] + r[i + j] + carry;
            r[i + j] = std::uint32_t(t);
            carry = t >> 32;
        }
        r[i + y.size()] = std::uint32_t(carry);
    }
    while (r.size() > 1 && r.back() == 0)
        r.pop_back();
    return r;
}

Big ShiftLeft(Big x, int bits)
{
    Big r(std::size_t(bits / 32), 0);
    r.insert(r.end(), x.begin(), x.end());
    if (bits % 32) {
        std::uint32_t carry = 0;
        for (std::size_t i = std::size_t(bits / 32); i < r.size(); ++i) {
            const std::uint32_t v = r[i];
            r[i] = (v << (bits % 32)) | carry;
            carry = v >> (32 - bits % 32);
        }
        if (carry)
            r.push_back(carry);
    }
    return r;
}

int Compare(const Big& x, const Big& y)
{
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (std::size_t i = x.size(); i-- > 0;)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

// Sign of (n * 2^e)^128 - 10^a.
int CompareToPowerOfTen(std::uint64_t n, int e, int a)
{
    Big lhs{std::uint32_t(n), std::uint32_t(n >> 32)};
    for (int k = 0; k < 7; ++k)
        lhs = Multiply(lhs, lhs);
    Big rhs{1};
    for (int k = 0; k < a; ++k)
        rhs = Multiply(rhs, Big{5});
    // (n 2^e)^128 against 5^a 2^a: move the powers of two to one side.
    const int t = 128 * e - a;
    if (t >= 0)
        lhs = ShiftLeft(lhs, t);
    else
        rhs = ShiftLeft(rhs, -t);
    return Compare(lhs, rhs);
}

// The point halfway between two neighbouring positive doubles, as n * 2^e.
void Midpoint(double x, double y, std::uint64_t& n, int& e)
{
    int ex = 0, ey = 0;
    const auto mx = std::uint64_t(std::ldexp(std::frexp(x, &ex), 53));
    const auto my = std::uint64_t(std::ldexp(std::frexp(y, &ey), 53));
    e = std::min(ex, ey) - 53 - 1;
    n = ((mx << (ex - 53 - e)) + (my << (ey - 53 - e))) / 2;
}

} // namespace

// f(a) is correctly rounded when 10^(a/128) lies strictly between the midpoints
// to its neighbours, i.e. lower^128 < 10^a < upper^128, checked exactly.
TEST_F(SweepTest, PointFrequenciesAreCorrectlyRounded)
{
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        SCOPED_TRACE(a);
        const double f = PointFrequency(a);
        std::uint64_t n = 0;
        int e = 0;
        Midpoint(std::nextafter(f, 0.0), f, n, e);
        EXPECT_LT(CompareToPowerOfTen(n, e, a), 0);
        Midpoint(f, std::nextafter(f, HUGE_VAL), n, e);
        EXPECT_GT(CompareToPowerOfTen(n, e, a), 0);
    }
    // Where pow in double is one unit low.
    EXPECT_EQ(PointFrequency(396), 1240.9377607517197);
    EXPECT_NE(PointFrequency(396), 1240.9377607517195);
}

TEST_F(SweepTest, PointFrequencies)
{
    EXPECT_EQ(PointFrequency(128), 10.0);
    EXPECT_EQ(PointFrequency(256), 100.0);
    EXPECT_EQ(PointFrequency(384), 1000.0);
    EXPECT_EQ(PointFrequency(512), 10000.0);
    EXPECT_NEAR(PointFrequency(572), 29427.0, 0.5);
    EXPECT_NEAR(PointFrequency(129) / PointFrequency(128), std::pow(10.0, 1.0 / 128), 1e-15);
}

TEST_F(SweepTest, EvaluatedPointsAndStraightLinesBetween)
{
    struct Row {
        const char* name;
        int step;
        int evaluated;
    };
    const Row rows[] = {{"Low", StepLow, 29}, {"Medium", StepMedium, 112}, {"High", StepHigh, 445}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        Sweep(Probe, r.step);
        ASSERT_EQ(gCalls, r.evaluated);

        // Which points were evaluated, in order, ending on 572.
        bool evaluated[LastPoint + 1] = {};
        for (int k = 0; k < gCalls; ++k) {
            const int a = k + 1 < gCalls ? FirstPoint + k * r.step : LastPoint;
            EXPECT_EQ(gCalledAt[k], PointFrequency(a)) << "call " << k;
            evaluated[a] = true;
        }
        ASSERT_TRUE(evaluated[384]); // 1 kHz in every resolution
        EXPECT_EQ(Curves[0][384], Shape(CalcParams, 1000.0));

        // Every point between two evaluated ones: p + (a - p) / gap * i.
        int p = FirstPoint;
        for (int a = FirstPoint + 1; a <= LastPoint; ++a) {
            if (!evaluated[a])
                continue;
            EXPECT_EQ(Curves[0][a], Shape(CalcParams, PointFrequency(a))) << a;
            for (int i = 1; i < a - p; ++i) {
                const double want = Curves[0][p] + (Curves[0][a] - Curves[0][p]) / (a - p) * i;
                EXPECT_EQ(Curves[0][p + i], want) << p + i;
            }
            p = a;
        }
    }
}

TEST_F(SweepTest, InterpolationLandmarks)
{
    Sweep(Probe, StepMedium);
    EXPECT_NEAR(Curves[0][130], (Curves[0][128] + Curves[0][132]) / 2, 1e-12);
    EXPECT_NE(Curves[0][130], Shape(CalcParams, PointFrequency(130)));

    // Low: the last gap is twelve points, from 560 to 572.
    Sweep(Probe, StepLow);
    const double c560 = Curves[0][560], c572 = Curves[0][572];
    EXPECT_EQ(c560, Shape(CalcParams, PointFrequency(560)));
    EXPECT_EQ(c572, Shape(CalcParams, PointFrequency(572)));
    EXPECT_NEAR(Curves[0][566], c560 + (c572 - c560) * 6 / 12, 1e-12);
    EXPECT_NEAR(Curves[0][571], c560 + (c572 - c560) * 11 / 12, 1e-12);

    // The same resolution again gives the same values.
    TCurve first = Curves[0];
    Sweep(Probe, StepLow);
    for (int a = FirstPoint; a <= LastPoint; ++a)
        EXPECT_EQ(Curves[0][a], first[a]) << a;

    // A step below 1 still ends: every point is evaluated.
    gCalls = 0;
    Sweep(Probe, 0);
    EXPECT_EQ(gCalls, PointCount);

    // A step beyond the grid lands on the last point: only the two ends.
    for (const int step : {444, 445, std::numeric_limits<int>::max()}) {
        gCalls = 0;
        Sweep(Probe, step);
        ASSERT_EQ(gCalls, 2) << step;
        EXPECT_EQ(gCalledAt[1], PointFrequency(LastPoint)) << step;
        EXPECT_EQ(Curves[0][300],
                  Shape(CalcParams, 10.0) +
                      (Shape(CalcParams, PointFrequency(LastPoint)) - Shape(CalcParams, 10.0)) / 444 * 172)
            << step;
    }
}

// A response that is -inf dB over a band (an output shorted there): no line is
// drawn from an infinite end, so no point comes out NaN and the points of such
// a gap are the response's own.
TEST_F(SweepTest, GapWithAnInfiniteEndIsEvaluatedPointByPoint)
{
    const TResponseFunc shortedLow = [](const TCalcParams&, double f) {
        return f < 50 ? -std::numeric_limits<double>::infinity() : 20 * std::log10(f / 1000);
    };
    Sweep(shortedLow, StepLow);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        ASSERT_FALSE(std::isnan(Curves[0][a])) << a;
        if (PointFrequency(a) < 50) {
            EXPECT_EQ(Curves[0][a], -std::numeric_limits<double>::infinity()) << a;
        }
    }
    // 50 Hz lies at point 217.5, in the gap 208..224: evaluated, not drawn.
    for (int a = 209; a < 224; ++a)
        EXPECT_EQ(Curves[0][a], shortedLow(CalcParams, PointFrequency(a))) << a;
    // Above it the lines are drawn as ever.
    EXPECT_EQ(Curves[0][230], Curves[0][224] + (Curves[0][240] - Curves[0][224]) / 16 * 6);
}

TEST_F(SweepTest, FailingResponseKeepsWhatWasWritten)
{
    for (int a = FirstPoint; a <= LastPoint; ++a)
        Curves[0][a] = 7.0;
    gThrowOnCall = 3; // the fourth evaluation, at point 140 on Medium
    EXPECT_THROW(Sweep(Probe, StepMedium), std::runtime_error);
    for (int a = FirstPoint; a <= 136; ++a)
        EXPECT_NE(Curves[0][a], 7.0) << a;
    for (int a = 137; a <= LastPoint; ++a)
        EXPECT_EQ(Curves[0][a], 7.0) << a;
}

TEST_F(SweepTest, SweepAllocatesNothing)
{
    TSymbolList list;
    BuildCatalogue(list);
    for (const TCircuit& c : BuiltInCircuits()) {
        FillCalcParams(c, DesignFromList(c, test::Knobs(20, 50, 80), list), CalcParams);
        const TResponseFunc response = ResponseOf(c.key);
        gAllocations = 0;
        gCountAllocations = true;
        Sweep(response, StepHigh);
        gCountAllocations = false;
        EXPECT_EQ(gAllocations, 0) << c.caption;
    }
    // The watch itself works.
    gCountAllocations = true;
    delete new int(1);
    gCountAllocations = false;
    EXPECT_EQ(gAllocations, 1);
}

TEST_F(SweepTest, SnapshotsShiftUpAndClearKeepsTheLiveTrace)
{
    Sweep(Probe, StepHigh);
    const TCurve live1 = Curves[0];
    CurveColours[0] = RGB(0, 255, 0);
    ASSERT_TRUE(TakeSnapshot());
    EXPECT_EQ(CurveCount, 2);

    // A different live trace, then a second snapshot: newest first.
    for (double& v : Curves[0].v)
        v -= 1.0;
    const TCurve live2 = Curves[0];
    CurveColours[0] = RGB(0, 0, 255);
    ASSERT_TRUE(TakeSnapshot());
    EXPECT_EQ(CurveCount, 3);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        ASSERT_EQ(Curves[0][a], live2[a]);
        ASSERT_EQ(Curves[1][a], live2[a]);
        ASSERT_EQ(Curves[2][a], live1[a]);
    }
    EXPECT_EQ(CurveColours[0], RGB(0, 0, 255));
    EXPECT_EQ(CurveColours[1], RGB(0, 0, 255));
    EXPECT_EQ(CurveColours[2], RGB(0, 255, 0));

    // Fill the store: 23 snapshots beside the live trace, then no more.
    while (CurveCount < MaxCurves)
        ASSERT_TRUE(TakeSnapshot());
    EXPECT_EQ(CurveCount, 24);
    const TCurve last = Curves[23];
    const TColour lastColour = CurveColours[23];
    EXPECT_FALSE(TakeSnapshot());
    EXPECT_EQ(CurveCount, 24);
    EXPECT_EQ(CurveColours[23], lastColour);
    for (int a = FirstPoint; a <= LastPoint; ++a)
        ASSERT_EQ(Curves[23][a], last[a]);
    // The oldest snapshot has reached the top of the store.
    EXPECT_EQ(Curves[23][300], live1[300]);

    ClearSnapshots();
    EXPECT_EQ(CurveCount, 1);
    for (int a = FirstPoint; a <= LastPoint; ++a)
        ASSERT_EQ(Curves[0][a], live2[a]);
    ASSERT_TRUE(TakeSnapshot());
    EXPECT_EQ(CurveCount, 2);
}

TEST_F(SweepTest, ResetPutsTheStoreBackAsAtStart)
{
    Sweep(Probe, StepHigh);
    CurveColours[0] = RGB(0, 255, 0);
    while (TakeSnapshot()) {
    }
    for (TCurve* store : {PhaseCurves, ZinCurves, ZinPhaseCurves})
        store[5][300] = 1.0;
    ResetCurveStore();
    EXPECT_EQ(CurveCount, 1);
    for (int k = 0; k < MaxCurves; ++k) {
        EXPECT_EQ(CurveColours[k], 0u) << k;
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            ASSERT_EQ(Curves[k][a], 0.0) << k << " " << a;
            ASSERT_EQ(PhaseCurves[k][a], 0.0) << k << " " << a;
            ASSERT_EQ(ZinCurves[k][a], 0.0) << k << " " << a;
            ASSERT_EQ(ZinPhaseCurves[k][a], 0.0) << k << " " << a;
        }
    }
    ASSERT_TRUE(TakeSnapshot());
    EXPECT_EQ(CurveCount, 2);
}

namespace {

class CircuitSweepTest : public SweepTest {
protected:
    void SetUp() override
    {
        SweepTest::SetUp();
        BuildCatalogue(list);
    }
    TDesign Design(const TCircuit& c, const TLoad& load = {}) const
    {
        return DesignFromList(c, test::Knobs(bass, mid, treble), list, load);
    }
    TNetwork Network(const TCircuit& c, const TLoad& load = {}) const { return TNetwork(c, Design(c, load)); }
    TCurveSet Evaluated(const TCircuit& c, int step, const TLoad& load = {}) const
    {
        return Evaluate(c, Design(c, load), step, evAll);
    }
    TSymbolList list;
    int bass = 20, mid = 50, treble = 80;
};

} // namespace

TEST_F(CircuitSweepTest, LevelFromTheLoopRoutineUnlessLoadedPhaseAndImpedanceAtEveryPoint)
{
    for (const TCircuit& c : BuiltInCircuits()) {
        SCOPED_TRACE(c.caption);
        TCalcParams params{};
        ASSERT_TRUE(FillCalcParams(c, Design(c), params));
        const TResponseFunc response = ResponseOf(c.key);
        TCurve loop;
        SweepLevelInto(
            loop, [&](int a) { return response(params, PointFrequency(a)); }, StepMedium);
        const TNetwork bare = Network(c);
        const TCurveSet got = Evaluated(c, StepMedium);
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            ASSERT_EQ(got.level[a], loop[a]) << a;
            // Exact at every point, also between the evaluated level points.
            const TNodalPoint p = bare.Solve(AtFrequency(PointFrequency(a)));
            ASSERT_EQ(got.phase[a], PhaseDeg(p.transfer)) << a;
            ASSERT_EQ(got.zin[a], std::abs(p.zin)) << a;
            ASSERT_EQ(got.zinPhase[a], PhaseDeg(p.zin)) << a;
        }

        // Loaded, the level is the nodal one, at the same points with lines between.
        const TNetwork loaded = Network(c, TLoad{100e3, 220e-12});
        const TCurveSet withLoad = Evaluated(c, StepMedium, TLoad{100e3, 220e-12});
        auto level = [&](int a) { return LevelDb(loaded.Transfer(AtFrequency(PointFrequency(a)))); };
        EXPECT_EQ(withLoad.level[384], level(384));
        EXPECT_EQ(withLoad.level[572], level(572));
        EXPECT_EQ(withLoad.level[130], (level(128) + level(132)) / 2);
        EXPECT_LT(withLoad.level[384], loop[384]); // the load takes some level
        EXPECT_EQ(withLoad.phase[130], PhaseDeg(loaded.Transfer(AtFrequency(PointFrequency(130)))));
    }
}

// A 0 ohm load shorts the output: the level is -inf dB at every point,
// between the evaluated ones too.
TEST_F(CircuitSweepTest, ShortedOutputIsMinusInfinityEverywhere)
{
    for (const TCircuit& c : BuiltInCircuits()) {
        SCOPED_TRACE(c.caption);
        const TCurveSet got = Evaluated(c, StepLow, TLoad{0.0, {}});
        for (int a = FirstPoint; a <= LastPoint; ++a)
            ASSERT_EQ(got.level[a], -std::numeric_limits<double>::infinity()) << a;
    }
}

TEST_F(CircuitSweepTest, SnapshotsKeepPhaseAndImpedanceWithTheLevel)
{
    const TCircuit& hiwatt = Library().Get("hiwatt");
    TCurveStore store;
    store.SetLive(Evaluated(hiwatt, StepHigh), Design(hiwatt));
    TCurve before[4] = {store.FLevel[0], store.FPhase[0], store.FZin[0], store.FZinPhase[0]};
    ASSERT_TRUE(store.TakeSnapshot());
    treble = 10;
    store.SetLive(Evaluated(hiwatt, StepHigh), Design(hiwatt));
    TCurve* stores[4] = {store.FLevel, store.FPhase, store.FZin, store.FZinPhase};
    for (int i = 0; i < 4; ++i) {
        int changed = 0;
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            ASSERT_EQ(stores[i][1][a], before[i][a]) << i << " " << a;
            changed += stores[i][0][a] != before[i][a];
        }
        EXPECT_GT(changed, 0) << i;
    }
    // The snapshot keeps the design it was taken of.
    EXPECT_EQ(store.FDesign[1].Knob("Treble"), 80);
    EXPECT_EQ(store.FDesign[0].Knob("Treble"), 10);
    // Clearing drops every kind of snapshot at once: the next one lands in place 1.
    store.ClearSnapshots();
    ASSERT_TRUE(store.TakeSnapshot());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stores[i][1][300], stores[i][0][300]) << i;
}

// The per-point work of an evaluation allocates nothing: the network is
// solved and the loop routine run with what was set up once.
TEST_F(CircuitSweepTest, SolvingAtEveryPointAllocatesNothing)
{
    for (const TCircuit& c : BuiltInCircuits())
        for (const TLoad& load : {TLoad{}, TLoad{47e3, 1e-9}}) {
            const TNetwork net = Network(c, load);
            TCalcParams params{};
            FillCalcParams(c, Design(c, load), params);
            const TResponseFunc response = ResponseOf(c.key);
            TCurve level;
            gAllocations = 0;
            gCountAllocations = true;
            for (int a = FirstPoint; a <= LastPoint; ++a)
                level[a] = LevelDb(net.Solve(AtFrequency(PointFrequency(a))).transfer);
            SweepLevelInto(
                level, [&](int a) { return response(params, PointFrequency(a)); }, StepHigh);
            gCountAllocations = false;
            EXPECT_EQ(gAllocations, 0) << c.caption;
        }
}

// A capacitor at 0 is open, and one too small to square (1e-300 F) is as open.
// A loop routine cannot carry an open part (it gives NaN); the curve is then
// the network's own, which the transfer function, worked out another way,
// confirms. The same for the Hiwatt's R1 and source at 0, where the loop
// elimination meets a zero pivot.
TEST_F(CircuitSweepTest, PartsTakenOutGiveTheCurveOfTheNetworkWithoutThem)
{
    for (const TCircuit& circuit : BuiltInCircuits()) {
        std::vector<std::string> caps;
        for (const TCircuitPart& c : circuit.parts)
            if (c.kind == TSymbolKind::Capacitor)
                caps.push_back(circuit.IdOf(c));
        struct Case {
            std::string name;
            std::vector<std::string> parts;
            double value;
        };
        std::vector<Case> cases{{"every capacitor at 0", caps, 0},
                                {"every capacitor at 1e-300", caps, 1e-300}};
        for (const std::string& c : caps) {
            cases.push_back({c + " at 0", {c}, 0});
            cases.push_back({c + " at 1e-300", {c}, 1e-300});
        }
        if (circuit.key == "hiwatt")
            cases.push_back({"HR1 and HG at 0", {"HR1", "HG"}, 0});
        for (const Case& c : cases) {
            SCOPED_TRACE(circuit.caption + ", " + c.name);
            BuildCatalogue(list);
            for (const std::string& id : c.parts)
                test::ForceValue(list, id, c.value);
            const TCurveSet got = Evaluated(circuit, StepMedium);
            // The limit: the same parts at exactly 0.
            for (const std::string& id : c.parts)
                test::ForceValue(list, id, 0);
            const TTransfer h = ExtractTransfer(Network(circuit));
            for (int a = FirstPoint; a <= LastPoint; ++a) {
                ASSERT_FALSE(std::isnan(got.level[a])) << a;
                ASSERT_FALSE(std::isnan(got.phase[a])) << a;
                ASSERT_FALSE(std::isnan(got.zin[a])) << a;
                if (a % StepMedium != 0 && a != LastPoint)
                    continue;
                const double want = LevelDb(TransferAt(h, AtFrequency(PointFrequency(a))));
                if (std::isinf(want)) {
                    ASSERT_EQ(got.level[a], want) << a;
                } else {
                    ASSERT_NEAR(got.level[a], want, 1e-6) << a;
                }
            }
        }
    }
}

// 0 ohm parts that short the ideal source to ground leave the network without
// an answer of its own: the stack gets no signal (-inf dB) and is a short.
TEST_F(CircuitSweepTest, ASourceShortedToGroundGivesNoSignalAndNoNaN)
{
    list.SetInfo("SG", "0");
    list.SetInfo("SR4", "0");
    list.SetInfo("SR5", "0");
    const TCircuit& bench = Library().Get("bench");
    const TNetwork net = Network(bench);
    ASSERT_TRUE(net.SourceShorted());
    const TCurveSet got = Evaluated(bench, StepMedium);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        ASSERT_EQ(got.level[a], -std::numeric_limits<double>::infinity()) << a;
        ASSERT_EQ(got.phase[a], 0.0) << a;
        ASSERT_EQ(got.zin[a], 0.0) << a;
        ASSERT_EQ(got.zinPhase[a], 0.0) << a;
    }
}
