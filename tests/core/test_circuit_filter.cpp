#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>

#include "calc/iir.h"
#include "calc/nodal.h"
#include "calc/sweep.h"
#include "calc/transfer.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"

#include "fixtures.h"

using namespace qm;
using C = std::complex<double>;

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

TTrackPos At(int p)
{
    return {p, 100};
}

class CircuitFilterTest : public test::CatalogueTest {
protected:
    TNetwork Network(const TCircuit& c, int bass, int mid, int treble, const TLoad& load = {})
    {
        return TNetwork(c, DesignFromList(c, test::Knobs(bass, mid, treble), list, load));
    }
    // Worst |N/D - nodal| / |nodal| over the 445 sweep points.
    static double WorstSweepError(const TNetwork& n, const TTransfer& h)
    {
        double worst = 0;
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const C s(0, TwoPi * PointFrequency(a));
            const C want = n.Transfer(s);
            worst = std::max(worst, std::abs(TransferAt(h, s) - want) / std::abs(want));
        }
        return worst;
    }
    // Steady-state gain in dB of the cascade run sample by sample in T, as the
    // exported header runs it (transposed direct form II), on a sine at f.
    template <class T>
    static double RunGainDb(const std::vector<TBiquad>& sections, double f, double fs)
    {
        std::vector<std::array<T, 5>> c;
        for (const TBiquad& s : sections)
            c.push_back({T(s.b0), T(s.b1), T(s.b2), T(s.a1), T(s.a2)});
        std::vector<std::array<T, 2>> st(c.size(), {T(0), T(0)});
        const double w = TwoPi * f / fs;
        const long settle = long(fs); // a second: the slowest pole is a few hertz
        const long periods = std::max(1L, long(std::ceil(f * 0.5)));
        const long n = std::lround(double(periods) * fs / f);
        double re = 0, im = 0;
        for (long k = 0; k < settle + n; ++k) {
            T x = T(std::sin(w * double(k)));
            for (std::size_t i = 0; i < c.size(); ++i) {
                const T y = c[i][0] * x + st[i][0];
                st[i][0] = c[i][1] * x - c[i][3] * y + st[i][1];
                st[i][1] = c[i][2] * x - c[i][4] * y;
                x = y;
            }
            if (k >= settle) {
                re += double(x) * std::sin(w * double(k));
                im += double(x) * std::cos(w * double(k));
            }
        }
        return 10 * std::log10(re * re + im * im) - 20 * std::log10(double(n) / 2);
    }
    static int Reactive(const TCircuit& circuit)
    {
        int n = 0;
        for (const TCircuitPart& c : circuit.parts)
            n += c.kind == TSymbolKind::Capacitor || c.kind == TSymbolKind::Inductor;
        return n;
    }
};

} // namespace

TEST_F(CircuitFilterTest, TransferFunctionReproducesTheNodalResponseAtEverySweepPoint)
{
    for (const TCircuit& circuit : BuiltInCircuits()) {
        SCOPED_TRACE(circuit.caption);
        const TNetwork n = Network(circuit, 50, 50, 50);
        const TTransfer h = ExtractTransfer(n);
        EXPECT_LT(WorstSweepError(n, h), 1e-9);
        EXPECT_LE(PolyDegree(h.den), Reactive(circuit));
        EXPECT_EQ(h.den[std::size_t(PolyLowestIndex(h.den))], 1.0);
    }

    // Random positions and tapers, values a decade either way, sometimes a load.
    std::mt19937 rng(1212);
    std::uniform_int_distribution<int> position(0, 100), coin(0, 3);
    std::uniform_real_distribution<double> decade(-1.0, 1.0);
    for (const TCircuit& circuit : BuiltInCircuits())
        for (int trial = 0; trial < 12; ++trial) {
            BuildCatalogue(list);
            const std::string values = test::RandomiseValues(list, circuit, rng);
            TLoad load;
            if (coin(rng) == 0)
                load.r = 1e6 * std::pow(10.0, decade(rng));
            if (coin(rng) == 0)
                load.c = 100e-12 * std::pow(10.0, decade(rng));
            const int b = position(rng), m = position(rng), t = position(rng);
            const TNetwork n = Network(circuit, b, m, t, load);
            const TTransfer h = ExtractTransfer(n);
            EXPECT_LT(WorstSweepError(n, h), 1e-9) << circuit.caption << " at " << b << "/" << m << "/" << t
                                                   << values << (load.Active() ? " with a load" : "");
            EXPECT_LE(PolyDegree(h.den), Reactive(circuit) + (load.c ? 1 : 0));
        }
}

// The published form has the mid pot's wiper on C3 with its whole track to
// ground; ours has the mid pot as a variable resistor. At mid 10 the two are
// the same network, so the comparison runs there, at every bass and treble.
TEST_F(CircuitFilterTest, FenderMatchesThePublishedThirdOrderForm)
{
    list.SetInfo("FG", "0");
    test::ForceValue(list, "FR5", 1.7976931348623e308); // no load
    const double R1 = list.GetValue("FR2"), R2 = list.GetValue("FR3"), R3 = list.GetValue("FR4");
    const double R4 = list.GetValue("FR1"), C1 = list.GetValue("FC1"), C2 = list.GetValue("FC2"),
                 C3 = list.GetValue("FC3");
    double worstRaw = 0;
    for (int bass : {0, 20, 50, 80, 100})
        for (int treble : {0, 30, 50, 100}) {
            SCOPED_TRACE(::testing::Message() << "bass " << bass << ", treble " << treble);
            const TNetwork n = Network(Library().Get("fender"), bass, 100, treble);
            const TTransfer h = ExtractTransfer(n);
            const double t = list.GetPotFraction("FR2", At(treble)), l = list.GetPotFraction("FR3", At(bass));
            // The published values, and the same form with our 1 ohm in each pot
            // part folded in: treble R1 + 2 split at (t R1 + 1), bass l R2 + 1,
            // mid R3 + 1.
            const TTransfer raw = test::FenderStackTransfer(t, 1.0, l, R1, R2, R3, R4, C1, C2, C3);
            const TTransfer folded = test::FenderStackTransfer(
                (t * R1 + 1) / (R1 + 2), 1.0, (l * R2 + 1) / R2, R1 + 2, R2, R3 + 1, R4, C1, C2, C3);
            ASSERT_EQ(h.num.size(), 4u);
            ASSERT_EQ(h.den.size(), 4u);
            for (std::size_t i = 1; i < 4; ++i) {
                EXPECT_NEAR(h.num[i], folded.num[i], 1e-10 * folded.num[i]) << "b" << i;
                EXPECT_NEAR(h.den[i], folded.den[i], 1e-10 * folded.den[i]) << "a" << i;
            }
            EXPECT_EQ(h.num[0], 0.0);
            // Against the published values the difference is all the 1 ohm parts:
            // no larger than what folding them into the same form changes.
            for (int a = FirstPoint; a <= LastPoint; ++a) {
                const C s(0, TwoPi * PointFrequency(a));
                const C want = TransferAt(raw, s), fold = TransferAt(folded, s), got = TransferAt(h, s);
                const double explained = std::abs(fold - want) / std::abs(want);
                const double diff = std::abs(got - want) / std::abs(want);
                EXPECT_LE(diff, explained + 1e-9) << PointFrequency(a) << " Hz";
                worstRaw = std::max(worstRaw, diff);
            }
        }
    // At bass or treble 0 a 1 ohm part against 0 ohm decides the upper
    // frequencies' tail, yet the whole difference stays below 0.1 %.
    EXPECT_LT(worstRaw, 1e-3);
}

TEST_F(CircuitFilterTest, DigitalFilterIsTheNetworksBilinearImageInDoubleAndHoldsInFloat)
{
    for (const TCircuit& circuit : BuiltInCircuits()) {
        SCOPED_TRACE(circuit.caption);
        const TNetwork n = Network(circuit, 50, 50, 50);
        const TTransfer h = ExtractTransfer(n);
        for (double fs : {44100.0, 48000.0, 96000.0}) {
            const TDigitalFilter d = BilinearCascade(h, fs);
            double worst = 0;
            for (double f = 10; f < 0.49 * fs; f *= 1.05) {
                const C want =
                    TransferAt(h, C(0, TwoPi * fs / std::numbers::pi * std::tan(std::numbers::pi * f / fs)));
                worst = std::max(worst, std::abs(CascadeResponse(d.sections, f, fs) - want) / std::abs(want));
            }
            EXPECT_LT(worst, 1e-9) << fs;
        }
        // Float coefficients, as a plug-in stores them, against the double cascade.
        const TDigitalFilter d = BilinearCascade(h, 44100);
        EXPECT_LT(test::FloatCoefficientErrorDb(d, 1.005), 0.01);

        // And run in float arithmetic, sample by sample, against the same run in double.
        double worstRun = 0;
        for (double f = 20; f <= 20000; f *= 1.35)
            worstRun = std::max(worstRun, std::fabs(RunGainDb<float>(d.sections, f, 44100) -
                                                    RunGainDb<double>(d.sections, f, 44100)));
        EXPECT_LT(worstRun, 0.01);
    }
}
