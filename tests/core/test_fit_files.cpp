/*
 * Covers what surrounds the fit: turning measurement text into points, reading a level between
 * them, the rms difference between two curves, and the progress callback that can also cancel. The
 * reader tests go through ReadTargetCurve, while the progress tests fill their target directly
 * from an evaluated design. Those run the same fit with and without a callback, or with one that
 * returns false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/fit.h"
#include "circuit/core/circuit.h"
#include "model/core/error.h"

namespace qm {
namespace {

// The files measuring programs and spreadsheets write, each read to the same points.
TEST(CurveFiles, EveryDialectReadsItsPoints)
{
    // Every text holds the points 20, 1000 and 20000 Hz. A point in "20.000" is a decimal point,
    // "2e4" is 20000, and phase columns are ignored.
    const struct {
        const char* what;
        const char* text;
    } files[] = {
        {"REW text, spaces", "* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n"
                             "20.000 -12.5 45.0\n1000.0 -3.25 0.0\n20000 -20 -90\n"},
        {"REW text, commas", "* Source: REW\r\n* Freq(Hz), SPL(dB), Phase(degrees)\r\n"
                             "20.000, -12.5, 45.0\r\n1000.0, -3.25, 0.0\r\n20000, -20, -90\r\n"},
        {"FRD, tabs", "* FRD\n20\t-12.5\t45\n1000\t-3.25\t0\n2e4\t-20\t-90\n"},
        {"CSV with header", "Frequency,Level\n20,-12.5\n1000,-3.25\n20000,-20\n"},
        {"CSV without header", "20,-12.5\n1000,-3.25\n20000,-20\n"},
        {"semicolons, decimal commas", "Frequenz;Pegel\n20;-12,5\n1000;-3,25\n20000;-20\n"},
        {"this program's CSV", "point,frequency_hz,level_db,phase_deg\n0,20,-12.5,4\n1,1000,-3.25,5\n"
                               "2,20000,-20,6\n"},
    };
    for (const auto& f : files) {
        const TTargetCurve c = ReadTargetCurve(f.text);
        // These numbers are exact in binary, so a correct reading compares equal without a
        // tolerance.
        EXPECT_EQ(c.frequency, (std::vector<double>{20, 1000, 20000})) << f.what;
        EXPECT_EQ(c.level, (std::vector<double>{-12.5, -3.25, -20})) << f.what;
    }
}

// Past the header a line that is not a point is refused by its number, in every dialect.
TEST(CurveFiles, BadLinesAreNamed)
{
    const struct {
        const char* text;
        const char* message;
    } files[] = {
        {"* REW\n20 -1\n30 -2\n* a note\n", "line 4"},
        {"f;l\n20;-1\n30;-2,5x\n", "line 3"},
        {"f;l\n20;-1\n10;-2\n", "line 3 of the curve file: the frequencies must rise"},
        {"20\t-1\n20\t-2\n", "line 2 of the curve file: the frequencies must rise"},
        {"20 -1\n30 nan\n", "line 2"},
        {"* only a header\n* and more\n", "fewer than two points"},
        {"20,-1\n-30,-2\n", "line 2"},
    };
    for (const auto& f : files) {
        try {
            ReadTargetCurve(f.text);
            ADD_FAILURE() << f.message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
        }
    }
}

// 1000 Hz is halfway from 100 to 10000 in log frequency, so the level is -10; a line in plain
// hertz would give about -1.8. Beyond either end the end level holds.
TEST(CurveFiles, LevelBetweenPointsIsStraightInLogFrequency)
{
    const TTargetCurve c = ReadTargetCurve("100,0\n10000,-20\n");
    EXPECT_DOUBLE_EQ(TargetLevelAt(c, 1000), -10);
    EXPECT_DOUBLE_EQ(TargetLevelAt(c, 10), 0);
    EXPECT_DOUBLE_EQ(TargetLevelAt(c, 1e5), -20);
}

TEST(CurveFiles, RmsDifferenceCountsOnlyWhereTheCurveIs)
{
    TCurve level{};
    for (int a = FirstPoint; a <= LastPoint; ++a)
        level[a] = -a / 100.0;
    // The same line 3 dB up, from 100 Hz to 10 kHz only.
    std::string text;
    for (int a = 256; a <= 512; ++a)
        text += std::to_string(PointFrequency(a)) + ',' + std::to_string(-a / 100.0 + 3) + '\n';
    const TTargetCurve c = ReadTargetCurve(text);
    // The tolerance leaves room for the six decimals std::to_string writes.
    EXPECT_NEAR(RmsDifferenceDb(level, c, 20, 20000), 3, 1e-4);
    // The last argument shifts the target: 3 - 3 = 0. Added to the level instead, it would give 6.
    EXPECT_NEAR(RmsDifferenceDb(level, c, 20, 20000, -3), 0, 1e-4);
    // No target point lies in this range, and NaN keeps that from looking like a perfect match of
    // 0.
    EXPECT_TRUE(std::isnan(RmsDifferenceDb(level, c, 20000, 25000)));
    // One infinite level inside the compared range makes the whole result NaN.
    level[400] = -HUGE_VAL;
    EXPECT_TRUE(std::isnan(RmsDifferenceDb(level, c, 20, 20000)));
}

TDesign Changed(const TCircuit& fender)
{
    TDesign d = DefaultDesign(fender);
    d.Part("R1")->value *= 1.4;
    d.Part("C2")->value *= 0.6;
    return d;
}

// Skips the text and its checks, so the target holds the evaluated levels at full precision.
TTargetCurve CurveOf(const TCircuit& circuit, const TDesign& design)
{
    const TCurveSet c = Evaluate(circuit, design, StepHigh, evLevel);
    TTargetCurve t;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        t.frequency.push_back(PointFrequency(a));
        t.level.push_back(c.level[a]);
    }
    return t;
}

// Being watched changes nothing of the result; the fractions rise to 1.
TEST(FitProgress, ReportsWithoutChangingTheResult)
{
    const TCircuit& fender = Library().Get("fender");
    const TTargetCurve target = CurveOf(fender, Changed(fender));
    // The second round adds the choice of series values, which must report its progress just as
    // steadily.
    for (const std::optional<TESeries> series : {std::optional<TESeries>(), std::optional(TESeries::E12)}) {
        TFitRequest request;
        request.parts = {"R1", "C2"};
        request.series = series;
        const TFitResult plain = FitToCurve(fender, DefaultDesign(fender), target, request);
        std::vector<double> seen;
        const TFitResult watched = FitToCurve(fender, DefaultDesign(fender), target, request, [&](double f) {
            seen.push_back(f);
            return true;
        });
        EXPECT_EQ(watched.design, plain.design);
        EXPECT_EQ(watched.rmsDb, plain.rmsDb);
        // Must stop the test when it fails, since front() and back() below need a filled vector.
        ASSERT_GT(seen.size(), 10u);
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(seen[i - 1], seen[i]);
        EXPECT_GE(seen.front(), 0);
        EXPECT_EQ(seen.back(), 1.0);
    }
}

TEST(FitProgress, FalseCancelsAtOnce)
{
    const TCircuit& fender = Library().Get("fender");
    const TTargetCurve target = CurveOf(fender, Changed(fender));
    // 1 cancels at the very first report, 25 in the midst of the work.
    for (const int after : {1, 25}) {
        TFitRequest request;
        request.parts = {"R1", "C2"};
        int calls = 0;
        // The callback returns false on call number `after`: for 25, the first 24 calls let the
        // fit go on.
        EXPECT_THROW(FitToCurve(fender, DefaultDesign(fender), target, request,
                                [&](double) { return ++calls < after; }),
                     FitCancelled);
        EXPECT_EQ(calls, after); // no evaluation asks again once cancelled
    }
}

} // namespace
} // namespace qm
