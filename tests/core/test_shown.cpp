#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calc/shown.h"
#include "doc/core/export_csv.h"
#include "model/core/error.h"
#include "fixtures.h"

namespace {

using namespace qm;

// Level of a made-up trace at sweep point a: a slope and an offset, so
// differences and shifts are known in closed form.
double Made(int a, double slope, double offset)
{
    return slope * (a - 384) / 128.0 + offset;
}

void Fill(TCurve& c, double slope, double offset)
{
    for (int a = FirstPoint; a <= LastPoint; ++a)
        c[a] = Made(a, slope, offset);
}

// Live: slope 1, offset -10; snapshots 1..3 with slopes 2, -3, 0.5 and offsets -4, -20, 7.
struct TFour {
    std::unique_ptr<TCurveStore> store = std::make_unique<TCurveStore>();
    const double slope[4] = {1, 2, -3, 0.5};
    const double offset[4] = {-10, -4, -20, 7};
    TFour()
    {
        store->FCount = 4;
        for (int k = 0; k < 4; ++k)
            Fill(store->FLevel[k], slope[k], offset[k]);
    }
};

TEST(ShownTraces, HiddenSnapshotsAreLeftOutAndTheLiveTraceLeads)
{
    TFour t;
    t.store->SetHidden(2, true);
    auto shown = std::make_unique<TShownTraces>();
    ShowTraces(*t.store, {}, *shown);
    ASSERT_EQ(shown->count, 3);
    EXPECT_EQ(shown->index[0], 0);
    EXPECT_EQ(shown->index[1], 1);
    EXPECT_EQ(shown->index[2], 3);
    // Off, what is shown is the store's own curve, not a copy of it.
    for (int i = 0; i < shown->count; ++i)
        EXPECT_EQ(shown->level[i], &t.store->FLevel[shown->index[i]]);
    EXPECT_EQ(shown->reference, -1);
}

TEST(ShownTraces, EachViewShiftsEveryTraceAsItSays)
{
    struct Case {
        const char* what;
        TLevelView view;
        int reference; // chosen in the store
        bool hideReference;
    };
    const Case cases[] = {
        {"difference from the live trace by default", {true, false}, -1, false},
        {"difference from a chosen snapshot", {true, false}, 2, false},
        {"difference from a hidden snapshot", {true, false}, 2, true},
        {"normalised", {false, true}, 2, false},
        {"normalised difference", {true, true}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFour t;
        ASSERT_TRUE(t.store->SetReference(c.reference));
        if (c.hideReference) {
            ASSERT_TRUE(t.store->SetHidden(c.reference, true));
        }
        auto shown = std::make_unique<TShownTraces>();
        ShowTraces(*t.store, c.view, *shown);
        const int ref = c.view.difference ? (c.reference < 0 ? 0 : c.reference) : -1;
        EXPECT_EQ(shown->reference, ref);
        EXPECT_EQ(shown->count, c.hideReference ? 3 : 4);
        for (int i = 0; i < shown->count; ++i) {
            const int k = shown->index[i];
            for (int a = FirstPoint; a <= LastPoint; ++a) {
                // Normalised, the offsets drop out (each trace is 0 dB at point 384, 1 kHz).
                double want = Made(a, t.slope[k], c.view.normalise ? 0 : t.offset[k]);
                if (ref >= 0)
                    want -= Made(a, t.slope[ref], c.view.normalise ? 0 : t.offset[ref]);
                ASSERT_NEAR((*shown->level[i])[a], want, 1e-12) << "trace " << k << " point " << a;
            }
            if (k == ref) {
                for (const double v : shown->level[i]->v)
                    ASSERT_EQ(v, 0.0) << "the reference is the 0 dB line";
            }
        }
        // The store is left as it was.
        EXPECT_EQ(t.store->FLevel[1][500], Made(500, 2, -4));
    }
}

TEST(ShownTraces, NormalisingReadsBetweenSweepPointsInLogFrequency)
{
    TCurve c;
    for (int a = FirstPoint; a <= LastPoint; ++a)
        c[a] = (a % 2 == 0) ? 0.0 : -6.0;
    // At a sweep point exactly, halfway in log f between two, a quarter of the way.
    EXPECT_EQ(LevelAtFrequency(c, 1000.0), c[384]);
    EXPECT_NEAR(LevelAtFrequency(c, std::sqrt(PointFrequency(384) * PointFrequency(385))), -3.0, 1e-9);
    EXPECT_NEAR(LevelAtFrequency(c, std::pow(10.0, 385.25 / 128.0)), -4.5, 1e-9);
    // Beyond the sweep, the end's level.
    EXPECT_EQ(LevelAtFrequency(c, 1.0), c[FirstPoint]);
    EXPECT_EQ(LevelAtFrequency(c, 1e6), c[LastPoint]);
}

TEST(ShownTraces, TheRelativeAxisHoldsTheCurvesAndZero)
{
    struct Case {
        double lo, hi;
        int top, bottom;
    };
    const Case cases[] = {
        {-0.3, 0.2, 2, -2}, // nearly flat: at least 4 dB
        {-7.1, 3.2, 4, -8}, // whole steps of 2 dB outside the curves
        {2.0, 9.0, 10, -2}, // all above 0 dB: 0 dB still on the axis
        {-41.0, -12.5, 2, -42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
        TCurveStore store;
        // Point 128 is left out: a wild value there must not stretch the axis.
        store.FLevel[0][FirstPoint] = 500;
        for (int a = FirstPoint + 1; a <= LastPoint; ++a)
            store.FLevel[0][a] = a % 2 ? c.lo : c.hi;
        store.FLevel[0][300] = -std::numeric_limits<double>::infinity();
        auto shown = std::make_unique<TShownTraces>();
        ShowTraces(store, {}, *shown);
        int top = 0, bottom = 0;
        RelativeAxis(*shown, top, bottom);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(bottom, c.bottom);
    }
}

using ShownCsv = test::PointLocaleTest;

TEST_F(ShownCsv, TheCsvCarriesWhatIsShownUnderItsOwnColumnName)
{
    struct Case {
        TLevelView view;
        const char* column;
    };
    const Case cases[] = {{{false, false}, "level_db"},
                          {{true, false}, "level_diff_db"},
                          {{false, true}, "level_norm_db"},
                          {{true, true}, "level_norm_diff_db"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TFour t;
        t.store->SetHidden(3, true);
        t.store->SetReference(1);
        auto shown = std::make_unique<TShownTraces>();
        ShowTraces(*t.store, c.view, *shown);
        std::vector<TCsvTrace> traces;
        for (int i = 0; i < shown->count; ++i) {
            const int k = shown->index[i];
            traces.push_back({std::string("t").append(std::to_string(k)), shown->level[i],
                              &t.store->FPhase[k], &t.store->FZin[k]});
        }
        const std::string csv = TracesToCsv(traces, LevelColumn(c.view));
        const std::string header = csv.substr(0, csv.find('\n'));
        const std::string col(c.column);
        // Appended, not summed: GCC 12 warns falsely on a long chain of string sums.
        std::string expected = "point,frequency_hz";
        for (const char* t : {"t0", "t1", "t2"})
            expected.append(",")
                .append(t)
                .append(" ")
                .append(col)
                .append(",")
                .append(t)
                .append(" phase_deg,")
                .append(t)
                .append(" impedance_ohm");
        EXPECT_EQ(header, expected);
        // The 1 kHz line (point 384): the live trace's shown level in the first level column.
        const std::size_t at = csv.find("\n384,");
        ASSERT_NE(at, std::string::npos);
        const std::string line = csv.substr(at + 1, csv.find('\n', at + 1) - at - 1);
        const double live = c.view.normalise ? 0.0 : -10.0;
        const double ref = c.view.difference ? (c.view.normalise ? 0.0 : -4.0) : 0.0;
        const std::string want = std::string("384,1000,").append(std::to_string(int(live - ref)));
        EXPECT_EQ(line.substr(0, want.size() + 1), want + ",");
    }
}

TEST_F(ShownCsv, LevelsThatCannotBeComparedAreRefusedWithTheirPlace)
{
    // Two shorted outputs: -inf minus -inf has no value.
    TCurveStore store;
    store.FCount = 2;
    Fill(store.FLevel[0], 1, -3);
    Fill(store.FLevel[1], 1, -3);
    store.FLevel[0][400] = store.FLevel[1][400] = -std::numeric_limits<double>::infinity();
    auto shown = std::make_unique<TShownTraces>();
    ShowTraces(store, {true, false}, *shown);
    EXPECT_TRUE(std::isnan((*shown->level[1])[400]));
    const std::vector<TCsvTrace> traces = {{"live", shown->level[0], &store.FPhase[0], &store.FZin[0]},
                                           {"snap", shown->level[1], &store.FPhase[1], &store.FZin[1]}};
    try {
        TracesToCsv(traces, LevelColumn(shown->view));
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("level_diff_db at 1333.5"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("is not a number"), std::string::npos) << e.what();
    }
}

} // namespace
