/*
 * Checks the tables of preferred component values and the functions that search them.
 * ESeriesDecade gives one decade, from 1 up to but not including 10, which the first two tests
 * hold against known members and the rounding rule. The later tests pass values of many sizes, so
 * they also cover scaling to the right decade and the step into the next one. Zero, negative and
 * extreme inputs have nothing to offer: snapping returns them unchanged, and the search for
 * nearest values returns an empty list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/core/eseries.h"

namespace qm {
namespace {

bool Holds(const std::vector<double>& decade, double v)
{
    return std::any_of(decade.begin(), decade.end(), [v](double d) { return std::fabs(d - v) < 1e-12; });
}

TEST(ESeries, TablesHaveTheirCountsAndKnownMembers)
{
    const struct {
        TESeries series;
        std::size_t count;
        std::vector<double> members;
        std::vector<double> notMembers;
    } cases[] = {
        {TESeries::E3, 3, {1.0, 2.2, 4.7}, {3.3}},
        {TESeries::E6, 6, {1.5, 3.3, 6.8}, {2.7}},
        {TESeries::E12, 12, {1.2, 2.7, 3.9, 5.6, 8.2}, {3.0, 9.1}},
        // The historical values, not 10^(i/24) rounded (2.6, 2.9, 3.2, 3.5, 3.8, 4.2, 4.6, 8.3).
        {TESeries::E24, 24, {2.7, 3.0, 3.3, 3.6, 3.9, 4.3, 4.7, 8.2, 9.1}, {2.6, 2.9, 4.6, 8.3}},
        {TESeries::E48, 48, {1.05, 4.64, 9.53}, {4.7}},
        {TESeries::E96, 96, {1.02, 4.75, 9.76}, {4.7}},
        {TESeries::E192, 192, {1.01, 4.70, 9.20, 9.88}, {9.19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ESeriesName(c.series));
        const std::vector<double> d = ESeriesDecade(c.series);
        EXPECT_EQ(d.size(), c.count);
        EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
        EXPECT_EQ(d.front(), 1.0);
        EXPECT_LT(d.back(), 10.0);
        for (double v : c.members)
            EXPECT_TRUE(Holds(d, v)) << v;
        for (double v : c.notMembers)
            EXPECT_FALSE(Holds(d, v)) << v;
    }
}

// Each series holds the coarser ones; from E48 up the values are 10^(i/N)
// to three digits, E192's 9.20 the one exception the standard makes.
TEST(ESeries, SeriesNestAndFollowTheirRule)
{
    // The chain stops at E24 because the finer series do not contain it: 4.7 is in E24 but in
    // neither E48 nor E96, as the table above shows.
    const TESeries order[] = {TESeries::E3, TESeries::E6, TESeries::E12, TESeries::E24};
    for (std::size_t i = 1; i < std::size(order); ++i)
        for (double v : ESeriesDecade(order[i - 1]))
            EXPECT_TRUE(Holds(ESeriesDecade(order[i]), v)) << ESeriesName(order[i]) << " " << v;
    for (TESeries s : {TESeries::E48, TESeries::E96, TESeries::E192}) {
        const std::vector<double> d = ESeriesDecade(s);
        const double n = double(d.size());
        for (std::size_t i = 0; i < d.size(); ++i) {
            // Scaling by 100 before rounding keeps two decimals: for E48 and i = 1, 10^(1/48) =
            // 1.0491 gives 1.05.
            const double rule = std::round(100 * std::pow(10.0, double(i) / n)) / 100;
            // The rule gives 10^(185/192) = 9.1948, which rounds to 9.19, so this entry needs its
            // own check.
            if (s == TESeries::E192 && i == 185)
                EXPECT_NEAR(d[i], 9.20, 1e-12);
            else
                EXPECT_NEAR(d[i], rule, 1e-12) << ESeriesName(s) << " " << i;
        }
    }
    const std::vector<double> e96 = ESeriesDecade(TESeries::E96), e192 = ESeriesDecade(TESeries::E192);
    // 10^(i/96) equals 10^(2i/192), so E96 is each second entry of E192. The exception at 185 has
    // an odd index and does not reach E96.
    for (std::size_t i = 0; i < e96.size(); ++i)
        EXPECT_EQ(e96[i], e192[2 * i]);
}

TEST(ESeries, SnapIsNearestInLogTermsInEveryDecade)
{
    // Between 8.2 and 10 the boundary is sqrt(82) = 9.0554; between 4.7 and 5.6, sqrt(26.32) = 5.1303.
    const struct {
        double value;
        TESeries series;
        double snapped;
    } cases[] = {
        {9.05, TESeries::E12, 8.2},       {9.06, TESeries::E12, 10},         {9.7e3, TESeries::E12, 10e3},
        {5.13e-9, TESeries::E12, 4.7e-9}, {5.131e-9, TESeries::E12, 5.6e-9}, {4.69e-9, TESeries::E12, 4.7e-9},
        {217e3, TESeries::E24, 220e3},    {1e-15, TESeries::E6, 1e-15},      {0.99e9, TESeries::E3, 1e9},
        {3.14e-3, TESeries::E24, 3.0e-3}, {3.15e-3, TESeries::E24, 3.3e-3},  {9.2e5, TESeries::E192, 9.2e5},
        {9.19e5, TESeries::E192, 9.2e5},  {0.997, TESeries::E96, 1.0},       {1.012, TESeries::E96, 1.02},
        {33000, TESeries::E6, 33000},
    };
    // Compared exactly, so scaling by powers of ten may leave no rounding error in the result. In
    // E24 the boundary between 3.0 and 3.3 is sqrt(9.9) = 3.1464, which 3.14 and 3.15 lie on
    // either side of.
    for (const auto& c : cases)
        EXPECT_EQ(SnapToESeries(c.value, c.series), c.snapped) << c.value << " " << ESeriesName(c.series);
    // Nothing to snap.
    for (double v : {0.0, -4.7e3, 1e-320, 1e308, double(INFINITY)})
        EXPECT_EQ(SnapToESeries(v, TESeries::E12), v) << v;
    // NaN is unequal to itself, so it cannot join the EXPECT_EQ loop above.
    EXPECT_TRUE(std::isnan(SnapToESeries(std::nan(""), TESeries::E12)));
}

TEST(ESeries, NearestValuesAndNames)
{
    // The window crosses a decade: 82e3 comes from the one below, and the result is in rising
    // order.
    const std::vector<double> got = NearestESeriesValues(100e3, TESeries::E12, 3);
    EXPECT_EQ(got, (std::vector<double>{82e3, 100e3, 120e3}));
    for (double v : {0.0, -1.0, 1e-320, 1e308, double(NAN)})
        EXPECT_TRUE(NearestESeriesValues(v, TESeries::E12, 3).empty()) << v;
    EXPECT_EQ(ESeriesByName("e24"), TESeries::E24);
    EXPECT_EQ(ESeriesByName("E192"), TESeries::E192);
    EXPECT_FALSE(ESeriesByName("E25").has_value());
    EXPECT_FALSE(ESeriesByName("").has_value());
}

} // namespace
} // namespace qm
