/*
 * Turns a circuit's part values and a frequency into an output level in dB by loop analysis. Every
 * response function takes the same path: impedances at the angular frequency, a symmetric loop
 * matrix, a 1 V excitation, SolveCramer for the loop currents, then the voltage across the output.
 * A diagonal entry sums what its loop runs through. An off-diagonal entry holds what two loops
 * share, negative when they run through it in opposite directions. Nothing is kept between calls.
 */
#include "calc/responses.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "calc/calcparams.h"
#include "calc/complex.h"

namespace qm {

namespace {

// Everything here lives on the stack: a sweep calls these hundreds of times.

inline double Omega(double f)
{
    return 2.0 * std::numbers::pi * f;
}

// -j / (wC)
inline TComplex ZCap(double w, double c)
{
    // For 100 nF at 1 kHz, w is about 6283.2 and wC about 6.283e-4, so the result is about
    // -j1591.5 ohm. Both w and c have to be non-zero, as their product is the divisor.
    return CDiv(CMake(0.0, -1.0), CFromReal(w * c));
}
// j wL
inline TComplex ZInd(double w, double l)
{
    // Grows with frequency where ZCap falls: 1 H at 1 kHz gives about j6283 ohm.
    return CMul(CMake(0.0, 1.0), CFromReal(w * l));
}

inline TComplex R(double r)
{
    return CFromReal(r);
}

// Loop matrix with the top-left n x n block cleared; rows and columns from 1.
struct TLoopMatrix {
    TComplexMatrix Z;
    explicit TLoopMatrix(int n)
    {
        // Loops that share nothing keep this zero and need no Mutual call. Only the n x n block is
        // cleared, so n has to match the size handed to SolveCramer.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                Z.m[r][c] = CMake(0.0, 0.0);
    }
    void Diag(int r, TComplex v) { Z.m[r - 1][r - 1] = v; }
    // A shared impedance, the same on both sides of the diagonal.
    void Mutual(int r, int c, TComplex v)
    {
        // The value is stored as given, so the caller applies CNeg when the two loops oppose each
        // other.
        Z.m[r - 1][c - 1] = v;
        Z.m[c - 1][r - 1] = v;
    }
};

// Excitation with 1 V on the loops listed, 0 elsewhere.
inline TComplexVector Excitation(int n, std::initializer_list<int> driven)
{
    TComplexVector E;
    for (int i = 0; i < n; ++i)
        E.v[i] = CMake(0.0, 0.0);
    // Loop numbers start at 1 while E.v starts at 0. A loop is listed when the generator lies in
    // it, so two loops sharing the generator are both driven.
    for (int i : driven)
        E.v[i - 1] = CMake(1.0, 0.0);
    return E;
}

inline double Db(double magnitude)
{
    // With a 1 V source the magnitude is already the gain: 0.5 gives about -6.02 dB, and 0 gives
    // minus infinity.
    return 20.0 * std::log10(magnitude);
}

} // namespace

double ResponseFender(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2), ZC3 = ZCap(w, p.C3);

    TLoopMatrix L(4);
    L.Diag(1, CAdd(R(p.Rg + p.R1 + p.R4), ZC3));
    L.Diag(2, CAdd3(R(p.R1 + p.R2a + p.R2b), ZC1, ZC2));
    // Loop 3 has no part to itself: C3 is shared with loop 1, C2 with loop 2 and R3 with loop 4.
    L.Diag(3, CAdd3(R(p.R3), ZC2, ZC3));
    L.Diag(4, R(p.R2b + p.R3 + p.R4 + p.R5));
    L.Mutual(1, 2, CNeg(R(p.R1)));
    L.Mutual(1, 3, CNeg(ZC3));
    L.Mutual(1, 4, CNeg(R(p.R4)));
    L.Mutual(2, 3, CNeg(ZC2));
    L.Mutual(2, 4, CNeg(R(p.R2b)));
    L.Mutual(3, 4, CNeg(R(p.R3)));

    const TComplexVector I = SolveCramer(4, L.Z, Excitation(4, {1}));
    // Only loop 4 runs through R5, so its current, I.v[3], is the whole output current.
    return Db(p.R5 * CAbs(I.v[3]));
}

double ResponseMarshall(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2), ZC3 = ZCap(w, p.C3);

    // With R4a at 0 and R4b standing for R4, this matrix equals the one in ResponseFender. R4a
    // sits in series with R3 in the branch between loops 3 and 4, so it enters both diagonals and
    // their mutual term.
    TLoopMatrix L(4);
    L.Diag(1, CAdd(R(p.Rg + p.R1 + p.R4b), ZC3));
    L.Diag(2, CAdd3(R(p.R1 + p.R2a + p.R2b), ZC1, ZC2));
    L.Diag(3, CAdd3(R(p.R3 + p.R4a), ZC2, ZC3));
    L.Diag(4, R(p.R2b + p.R3 + p.R4a + p.R4b + p.R5));
    L.Mutual(1, 2, CNeg(R(p.R1)));
    L.Mutual(1, 3, CNeg(ZC3));
    L.Mutual(1, 4, CNeg(R(p.R4b)));
    L.Mutual(2, 3, CNeg(ZC2));
    L.Mutual(2, 4, CNeg(R(p.R2b)));
    L.Mutual(3, 4, CNeg(R(p.R3 + p.R4a)));

    const TComplexVector I = SolveCramer(4, L.Z, Excitation(4, {1}));
    return Db(p.R5 * CAbs(I.v[3]));
}

double ResponseVox(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2), ZC3 = ZCap(w, p.C3);
    // The wire from the bass wiper to the C1/R2 junction, kept as a tiny resistor.
    constexpr double Link = 0.001;

    TLoopMatrix L(5);
    L.Diag(1, CAdd(R(p.Rg + p.R1 + p.R2), ZC1));
    L.Diag(2, CAdd3(R(p.R1 + p.R3a + p.R3b), ZC2, ZC3));
    // Loops 3 and 4 meet in Link, so it has to appear in both diagonals and in Mutual(3, 4) with
    // the same value.
    L.Diag(3, CAdd3(R(p.R4a + Link), ZC1, ZC2));
    L.Diag(4, R(p.R2 + p.R4b + Link));
    L.Diag(5, R(p.R3b + p.R4a + p.R4b + p.R5));
    L.Mutual(1, 2, CNeg(R(p.R1)));
    L.Mutual(1, 3, CNeg(ZC1));
    L.Mutual(1, 4, CNeg(R(p.R2)));
    L.Mutual(2, 3, CNeg(ZC2));
    L.Mutual(2, 5, CNeg(R(p.R3b)));
    L.Mutual(3, 4, CNeg(R(Link)));
    L.Mutual(3, 5, CNeg(R(p.R4a)));
    L.Mutual(4, 5, CNeg(R(p.R4b)));

    const TComplexVector I = SolveCramer(5, L.Z, Excitation(5, {1}));
    return Db(p.R5 * CAbs(I.v[4]));
}

double ResponseJames(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2), ZC3 = ZCap(w, p.C3), ZC4 = ZCap(w, p.C4);
    // Folding series and parallel parts into single impedances first keeps this network down to
    // three loops.
    const TComplex ZA = CParallel(R(p.R2a), ZC1);
    const TComplex ZB = CParallel(R(p.R2b), ZC2);
    const TComplex ZT = CAdd(R(p.R6b), ZC4);
    const TComplex ZL = CParallel(ZT, R(p.R5));

    TLoopMatrix L(3);
    L.Diag(1, CAdd3(R(p.Rg + p.R1 + p.R3), ZA, ZB));
    L.Diag(2, CAdd3(R(p.R1 + p.R4 + p.R6a), ZC3, ZA));
    L.Diag(3, CAdd3(R(p.R3 + p.R4), ZB, ZL));
    L.Mutual(1, 2, CNeg(CAdd(R(p.R1), ZA)));
    L.Mutual(1, 3, CNeg(CAdd(R(p.R3), ZB)));
    L.Mutual(2, 3, CNeg(R(p.R4)));

    const TComplexVector I = SolveCramer(3, L.Z, Excitation(3, {1}));
    // The output stands across ZL, which only loop 3 runs through. The magnitude of a product is
    // the product of the magnitudes, so no complex multiplication is needed.
    return Db(CAbs(ZL) * CAbs(I.v[2]));
}

double ResponseESeries(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2), ZC3 = ZCap(w, p.C3), ZC4 = ZCap(w, p.C4);
    const TComplex ZP = CParallel(CAdd(R(p.R4b), ZC4), R(p.R4a));

    TLoopMatrix L(4);
    L.Diag(1, CAdd3(R(p.Rg + p.R1a + p.R1b), ZC1, ZC2));
    L.Diag(2, CAdd(R(p.Rg + p.R2), ZC3));
    L.Diag(3, CAdd3(R(p.R1a + p.R3 + p.R5), ZC2, ZC3));
    L.Diag(4, CAdd(R(p.R2 + p.R3), ZP));
    // Both loops run through the generator the same way.
    L.Mutual(1, 2, R(p.Rg));
    // Positive for the same reason as the generator term: loops 1 and 3 run through R1a and C2 in
    // the same direction.
    L.Mutual(1, 3, CAdd(R(p.R1a), ZC2));
    L.Mutual(2, 3, CNeg(ZC3));
    L.Mutual(2, 4, CNeg(R(p.R2)));
    L.Mutual(3, 4, CNeg(R(p.R3)));

    const TComplexVector I = SolveCramer(4, L.Z, Excitation(4, {1, 2}));
    // The output spans R5, carried by loop 3, and ZP, carried by loop 4. The two voltages differ
    // in phase, so they are added as complex numbers before the magnitude is taken.
    const TComplex Vout = CAdd(CMul(I.v[2], R(p.R5)), CMul(I.v[3], ZP));
    return Db(CAbs(Vout));
}

double ResponseBench(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2);
    const TComplex ZL1 = ZInd(w, p.L1), ZL2 = ZInd(w, p.L2);
    const TComplex Z1 = CAdd3(ZL1, ZC1, R(p.RL1));

    TLoopMatrix L(7);
    L.Diag(1, R(p.Rg + p.R1a + p.R1b));
    L.Diag(2, CAdd(R(p.R1a + p.R4), Z1));
    L.Diag(3, CAdd(R(p.R1b + p.R5), Z1));
    L.Diag(4, CAdd(R(p.R2a + p.R4 + p.RL2), ZL2));
    L.Diag(5, CAdd(R(p.R2b + p.R5 + p.RL2), ZL2));
    L.Diag(6, CAdd(R(p.R3a + p.R4), ZC2));
    L.Diag(7, CAdd(R(p.R3b + p.R5), ZC2));
    L.Mutual(1, 2, CNeg(R(p.R1a)));
    L.Mutual(1, 3, CNeg(R(p.R1b)));
    L.Mutual(2, 3, CNeg(Z1));
    L.Mutual(2, 4, CNeg(R(p.R4)));
    L.Mutual(2, 6, CNeg(R(p.R4)));
    L.Mutual(3, 5, CNeg(R(p.R5)));
    L.Mutual(3, 7, CNeg(R(p.R5)));
    L.Mutual(4, 5, CNeg(CAdd(R(p.RL2), ZL2)));
    // Loops 4 and 6 both oppose loop 2 in R4, so they run the same way as each other and the term
    // is positive. Loops 5 and 7 do likewise in R5.
    L.Mutual(4, 6, R(p.R4));
    L.Mutual(5, 7, R(p.R5));
    L.Mutual(6, 7, CNeg(ZC2));

    const TComplexVector I = SolveCramer(7, L.Z, Excitation(7, {1}));
    // Current down through the load: I3 - I5 - I7.
    return Db(p.R5 * CAbs(CSub(CSub(I.v[2], I.v[4]), I.v[6])));
}

double ResponseBigMuff(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2);

    TLoopMatrix L(4);
    L.Diag(1, CAdd(R(p.Rg + p.R1), ZC2));
    L.Diag(2, CAdd(R(p.R1 + p.R3a + p.R3b), ZC1));
    L.Diag(3, CAdd(R(p.R3a + p.R4), ZC2));
    L.Diag(4, R(p.R2 + p.R3b + p.R4));
    L.Mutual(1, 2, CNeg(R(p.R1)));
    L.Mutual(1, 3, CNeg(ZC2));
    L.Mutual(2, 3, CNeg(R(p.R3a)));
    L.Mutual(2, 4, CNeg(R(p.R3b)));
    L.Mutual(3, 4, CNeg(R(p.R4)));

    const TComplexVector I = SolveCramer(4, L.Z, Excitation(4, {1}));
    // Loops 3 and 4 cross R4 in opposite directions, so its current is their complex difference,
    // taken before the magnitude.
    return Db(p.R4 * CAbs(CSub(I.v[2], I.v[3])));
}

double ResponseHiwatt(const TCalcParams& p, double f)
{
    const double w = Omega(f);
    const TComplex ZC1 = ZCap(w, p.C1), ZC2 = ZCap(w, p.C2), ZC3 = ZCap(w, p.C3), ZC4 = ZCap(w, p.C4),
                   ZC5 = ZCap(w, p.C5);
    const TComplex ZM = CParallel(ZC5, R(p.R6));

    TLoopMatrix L(5);
    L.Diag(1, CAdd(R(p.Rg + p.R1), ZC3));
    L.Diag(2, CAdd4(R(p.R1 + p.R2 + p.R5), ZC1, ZC4, ZM));
    L.Diag(3, CAdd(R(p.R2 + p.R3a + p.R3b), ZC2));
    L.Diag(4, CAdd(R(p.R3b + p.R4 + p.R5 + p.R7 + p.R8), ZM));
    // Loop 5 is made of shared parts alone: C3 with loop 1, C4 with loop 2 and R7 with loop 4.
    L.Diag(5, CAdd3(R(p.R7), ZC3, ZC4));
    L.Mutual(1, 2, CNeg(R(p.R1)));
    L.Mutual(1, 5, CNeg(ZC3));
    L.Mutual(2, 3, CNeg(R(p.R2)));
    L.Mutual(2, 4, CNeg(CAdd(R(p.R5), ZM)));
    L.Mutual(2, 5, CNeg(ZC4));
    L.Mutual(3, 4, CNeg(R(p.R3b)));
    L.Mutual(4, 5, CNeg(R(p.R7)));

    const TComplexVector I = SolveCramer(5, L.Z, Excitation(5, {1}));
    return Db(p.R8 * CAbs(I.v[3]));
}

} // namespace qm
