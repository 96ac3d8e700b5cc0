#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "calc/evaluate.h"
#include "calc/calcparams.h"
#include "calc/figures.h"
#include "calc/responses.h"
#include "fixtures.h"

using namespace qm;

namespace {

TCurve Make(const std::function<double(int)>& level)
{
    TCurve c{};
    for (int i = FirstPoint; i <= LastPoint; ++i)
        c[i] = level(i);
    return c;
}

double F(double point)
{
    return std::pow(10.0, point / 128.0);
}

} // namespace

TEST(LevelAt, ReadsOnTheStraightLineBetweenPoints)
{
    const TCurve c = Make([](int i) { return i % 2 ? -10.0 : 0.0; });
    EXPECT_DOUBLE_EQ(LevelAt(c, 300), 0.0);
    EXPECT_DOUBLE_EQ(LevelAt(c, 301), -10.0);
    EXPECT_DOUBLE_EQ(LevelAt(c, 300.25), -2.5);
    EXPECT_DOUBLE_EQ(LevelAt(c, 301.75), -2.5);
    // Outside the sweep: the end points, also for a NaN position.
    EXPECT_DOUBLE_EQ(LevelAt(c, 100), 0.0);
    EXPECT_DOUBLE_EQ(LevelAt(c, 600), 0.0);
    EXPECT_DOUBLE_EQ(LevelAt(c, std::nan("")), 0.0);
    EXPECT_DOUBLE_EQ(PointOfFrequency(1000), 384.0);
}

class EngineeringForm : public test::PointLocaleTest {};

TEST_F(EngineeringForm, ThreeSignificantDigitsWithPrefix)
{
    const struct {
        double value;
        const char* unit;
        const char* text;
    } cases[] = {
        {1240.3, "Hz", "1.24kHz"},
        {10, "Hz", "10.0Hz"},
        {82.4, "Hz", "82.4Hz"},
        {999.6, "Hz", "1.00kHz"},
        {29427.3, "Hz", "29.4kHz"},
        {-1120, "Hz", "-1.12kHz"},
        {47000, "\u03a9", "47.0k\u03a9"},
        {1.2e6, "\u03a9", "1.20M\u03a9"},
        {0, "Hz", "0Hz"},
        {0.5, "V", "500mV"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatEngineering(c.value, c.unit), c.text) << c.value;
    UseComma();
    EXPECT_EQ(FormatEngineering(1240.3, "Hz"), "1,24kHz");
    EXPECT_EQ(FormatLevel(-12.34), "-12,3dB");
}

TEST_F(EngineeringForm, Levels)
{
    EXPECT_EQ(FormatLevel(-12.34), "-12.3dB");
    EXPECT_EQ(FormatLevel(-0.01), "0.0dB");
    EXPECT_EQ(FormatLevel(3), "3.0dB");
}

TEST(KeyFigures, FlatCurveHasNoDipAndNoMinus3dBPoints)
{
    const TKeyFigures k = ComputeKeyFigures(Make([](int) { return -6.0; }));
    EXPECT_DOUBLE_EQ(k.maxLevel, -6.0);
    EXPECT_DOUBLE_EQ(k.maxFrequency, FiguresLow); // the first place holding it, in the band
    EXPECT_FALSE(k.hasDip);
    EXPECT_FALSE(k.hasLow3dB);
    EXPECT_FALSE(k.hasHigh3dB);
    EXPECT_TRUE(k.otherWithin3dB.empty());
    EXPECT_DOUBLE_EQ(k.at100Hz, -6.0);
    EXPECT_DOUBLE_EQ(k.spread, 0.0);
}

TEST(KeyFigures, SinglePeak)
{
    // A tent: 0 dB at 1 kHz, falling 0.1 dB per sweep point either side.
    const TKeyFigures k = ComputeKeyFigures(Make([](int i) { return -0.1 * std::abs(i - 384); }));
    EXPECT_DOUBLE_EQ(k.maxLevel, 0.0);
    EXPECT_DOUBLE_EQ(k.maxFrequency, 1000.0);
    EXPECT_FALSE(k.hasDip);
    ASSERT_TRUE(k.hasLow3dB);
    ASSERT_TRUE(k.hasHigh3dB);
    EXPECT_NEAR(k.low3dBFrequency, F(354), 1e-9);
    EXPECT_NEAR(k.high3dBFrequency, F(414), 1e-9);
    EXPECT_NEAR(k.at100Hz, -12.8, 1e-12);
    EXPECT_DOUBLE_EQ(k.at1kHz, 0.0);
    EXPECT_NEAR(k.at10kHz, -12.8, 1e-12);
    // Lowest in the band at its lower edge, 82 Hz.
    EXPECT_NEAR(k.spread, 0.1 * (384 - PointOfFrequency(82)), 1e-9);
}

TEST(KeyFigures, Minus3dBCrossingIsInterpolated)
{
    // 0 dB up to 1 kHz, then 2 dB down per point: -3 dB lies half-way between 385 and 386.
    const TKeyFigures k = ComputeKeyFigures(Make([](int i) { return i <= 384 ? 0.0 : -2.0 * (i - 384); }));
    EXPECT_FALSE(k.hasLow3dB);
    ASSERT_TRUE(k.hasHigh3dB);
    EXPECT_NEAR(k.high3dBFrequency, F(385.5), 1e-9);
}

TEST(KeyFigures, DipIsMeasuredFromTheLowerNeighbouringPeak)
{
    // Peaks of -2 dB at 100 Hz and -5 dB at 10 kHz, -15 dB at 1 kHz between them,
    // and a shallower dip of 1 dB left of the first peak.
    const TCurve c = Make([](int i) {
        if (i < 200)
            return -2.0 - (i < 164 ? 0.0 : 1.0 - std::abs(i - 182) / 18.0);
        if (i <= 256)
            return -2.0;
        if (i <= 384)
            return -2.0 - 13.0 * (i - 256) / 128.0;
        if (i <= 512)
            return -15.0 + 10.0 * (i - 384) / 128.0;
        return -5.0 - 0.01 * (i - 512);
    });
    const TKeyFigures k = ComputeKeyFigures(c);
    ASSERT_TRUE(k.hasDip);
    EXPECT_DOUBLE_EQ(k.dipFrequency, 1000.0);
    EXPECT_DOUBLE_EQ(k.dipLevel, -15.0);
    EXPECT_DOUBLE_EQ(k.dipDepth, 10.0);
    EXPECT_DOUBLE_EQ(k.dipPeakFrequency, 10000.0);
    EXPECT_DOUBLE_EQ(k.dipOtherFrequency, 100.0);
}

TEST(KeyFigures, TakenOverTheAudioBand)
{
    // Rising to its highest at the sweep's end, 29.4 kHz, with a notch at 12 Hz:
    // neither is heard, so the maximum is at 20 kHz on the drawn line and there is no dip.
    const TCurve c = Make([](int i) { return i == 138 ? -60.0 : -40.0 + 0.05 * i; });
    const TKeyFigures k = ComputeKeyFigures(c);
    EXPECT_DOUBLE_EQ(k.maxFrequency, FiguresHigh);
    EXPECT_NEAR(k.maxLevel, -40.0 + 0.05 * PointOfFrequency(FiguresHigh), 1e-9);
    EXPECT_FALSE(k.hasDip);
    // Within 3 dB from 60 points below 20 kHz up to the band's end.
    ASSERT_TRUE(k.hasLow3dB);
    EXPECT_NEAR(k.low3dBFrequency, F(PointOfFrequency(FiguresHigh) - 60), 1e-6);
    EXPECT_FALSE(k.hasHigh3dB);

    // A dip just inside the band counts, one just outside does not.
    const auto dipAt = [](int point) {
        return ComputeKeyFigures(Make([point](int i) { return i == point ? -20.0 : -10.0; }));
    };
    EXPECT_TRUE(dipAt(167).hasDip);  // 20.2 Hz
    EXPECT_FALSE(dipAt(166).hasDip); // 19.8 Hz
    EXPECT_TRUE(dipAt(550).hasDip);  // 19.8 kHz
    EXPECT_FALSE(dipAt(551).hasDip); // 20.2 kHz
}

TEST(KeyFigures, Minus3dBPointsAreTheEdgesOfTheRegionAroundTheMaximum)
{
    // A scooped curve: a hump of -1 dB at 100 Hz, a dip to -12 dB at 1 kHz, a
    // treble plateau at 0 dB from 5 kHz on. The region around the maximum runs
    // from -3 dB on the treble slope to the band's end; the hump, also within
    // 3 dB, is another region with its own edges.
    const TCurve c = Make([](int i) {
        if (i <= 256)
            return -1.0 - 0.1 * (256 - i);
        if (i <= 384)
            return -1.0 - 11.0 * (i - 256) / 128.0;
        if (i <= 473)
            return -12.0 + 12.0 * (i - 384) / 89.0;
        return 0.0;
    });
    const TKeyFigures k = ComputeKeyFigures(c);
    EXPECT_DOUBLE_EQ(k.maxLevel, 0.0);
    EXPECT_DOUBLE_EQ(k.maxFrequency, PointFrequency(473));
    ASSERT_TRUE(k.hasLow3dB);
    EXPECT_NEAR(k.low3dBFrequency, F(384 + 89 * 9.0 / 12.0), 1e-6);
    EXPECT_FALSE(k.hasHigh3dB);
    ASSERT_EQ(k.otherWithin3dB.size(), 1u);
    EXPECT_NEAR(k.otherWithin3dB[0].low, F(256 - 20), 1e-6);
    EXPECT_NEAR(k.otherWithin3dB[0].high, F(256 + 2.0 * 128 / 11.0), 1e-6);

    // The same hump as the maximum: the plateau drops to -2.5 dB, so the hump
    // is now the highest and the plateau the other region.
    const TCurve lower = Make([&c](int i) { return i <= 384 ? c[i] : std::min(c[i], -2.5); });
    const TKeyFigures h = ComputeKeyFigures(lower);
    EXPECT_DOUBLE_EQ(h.maxFrequency, 100.0);
    ASSERT_TRUE(h.hasLow3dB && h.hasHigh3dB);
    EXPECT_NEAR(h.low3dBFrequency, F(256 - 30), 1e-6);
    EXPECT_NEAR(h.high3dBFrequency, F(256 + 3.0 * 128 / 11.0), 1e-6);
    ASSERT_EQ(h.otherWithin3dB.size(), 1u);
    EXPECT_NEAR(h.otherWithin3dB[0].low, F(384 + 89 * 8.0 / 12.0), 1e-6);
    EXPECT_DOUBLE_EQ(h.otherWithin3dB[0].high, FiguresHigh);
}

TEST(KeyFigures, MonotonicCurveHasNoDip)
{
    EXPECT_FALSE(ComputeKeyFigures(Make([](int i) { return -0.05 * i; })).hasDip);
    EXPECT_FALSE(ComputeKeyFigures(Make([](int i) { return -40 + 0.05 * i; })).hasDip);
}

class MarshallFigures : public test::CatalogueTest {};

TEST_F(MarshallFigures, DefaultSettingScoop)
{
    const TCircuit& marshall = Library().Get("marshall");
    const TCurve c = Evaluate(marshall, DesignFromList(marshall, {}, list), StepHigh).level;
    const TKeyFigures k = ComputeKeyFigures(c);
    // The mid scoop of the default setting: near 700 Hz, some 4.5 dB under the bass hump near 110 Hz.
    ASSERT_TRUE(k.hasDip);
    EXPECT_GT(k.dipFrequency, 600);
    EXPECT_LT(k.dipFrequency, 800);
    EXPECT_GT(k.dipPeakFrequency, 90);
    EXPECT_LT(k.dipPeakFrequency, 130);
    EXPECT_NEAR(k.dipDepth, 4.46, 0.05);
    // The scoop is the lowest point between its two peaks, the lower peak the highest on its side.
    const double a = PointOfFrequency(k.dipPeakFrequency);
    const double b = PointOfFrequency(k.dipOtherFrequency);
    for (int i = int(std::lround(a)); i <= int(std::lround(b)); ++i)
        EXPECT_GE(c[i], k.dipLevel);
    for (int i = FirstPoint; i < int(std::lround(a)); ++i)
        EXPECT_LE(c[i], k.dipLevel + k.dipDepth);
    EXPECT_DOUBLE_EQ(k.at1kHz, c[384]);

    // Its highest level in the band is at 20 kHz, the treble shelf; the -3 dB
    // point is that shelf's lower edge near 1.5 kHz, and the bass hump around
    // 110 Hz is within 3 dB of it too, from about 40 Hz to 320 Hz.
    EXPECT_DOUBLE_EQ(k.maxFrequency, FiguresHigh);
    ASSERT_TRUE(k.hasLow3dB);
    EXPECT_GT(k.low3dBFrequency, 1400);
    EXPECT_LT(k.low3dBFrequency, 1600);
    EXPECT_FALSE(k.hasHigh3dB);
    ASSERT_EQ(k.otherWithin3dB.size(), 1u);
    EXPECT_GT(k.otherWithin3dB[0].low, 35);
    EXPECT_LT(k.otherWithin3dB[0].low, 45);
    EXPECT_GT(k.otherWithin3dB[0].high, 300);
    EXPECT_LT(k.otherWithin3dB[0].high, 340);
}
