#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "calc/calcparams.h"
#include "calc/responses.h"
#include "fixtures.h"
#include "model/core/symbol.h"

using namespace qm;

namespace {

class ResponsesTest : public test::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        CalcParams = TCalcParams{};
    }
    double Level(const char* key, int bass, int mid, int treble, double f)
    {
        const TCircuit& c = Library().Get(key);
        FillCalcParams(c, DesignFromList(c, test::Knobs(bass, mid, treble), list), CalcParams);
        const TResponseFunc response = ResponseOf(key);
        return response ? response(CalcParams, f) : NAN;
    }
};

} // namespace

TEST_F(ResponsesTest, DefaultCircuitsMatchTheReferenceLevels)
{
    struct Row {
        const char* circuit;
        int position; // all three controls
        double at100, at1k, at10k;
    };
    const Row rows[] = {
        {"fender", 50, -15.01, -21.98, -13.46},  {"fender", 0, -98.28, -97.41, -94.64},
        {"fender", 100, -15.49, -13.27, -3.87},  {"marshall", 50, -5.57, -9.39, -5.02},
        {"marshall", 0, -13.16, -14.74, -31.36}, {"marshall", 100, -5.24, -6.59, -0.41},
        {"vox", 50, -10.28, -22.10, -11.96},     {"vox", 0, -21.52, -21.02, -20.42},
        {"vox", 100, -14.14, -21.64, -2.68},     {"james", 50, -22.22, -21.74, -23.32},
        {"james", 0, -29.64, -23.85, -41.08},    {"james", 100, -6.14, -18.15, -4.77},
        {"e-series", 50, -8.49, -7.59, -6.87},   {"e-series", 0, -34.28, -37.70, -56.16},
        {"e-series", 100, -3.92, -17.95, -0.84}, {"bench", 50, -24.88, -24.94, -24.75},
        {"bench", 0, -25.51, -25.06, -31.99},    {"bench", 100, -16.54, -24.76, -12.09},
        {"big-muff", 50, -7.58, -14.29, -7.15},  {"big-muff", 0, -2.86, -8.64, -25.70},
        {"big-muff", 100, -17.66, -9.15, -0.89}, {"hiwatt", 50, -24.45, -22.29, -13.55},
        {"hiwatt", 0, -42.30, -28.27, -22.72},   {"hiwatt", 100, -23.47, -21.72, -8.51},
    };
    for (const Row& r : rows) {
        const double want[3] = {r.at100, r.at1k, r.at10k};
        const double freq[3] = {100, 1000, 10000};
        for (int k = 0; k < 3; ++k) {
            const double got = Level(r.circuit, r.position, r.position, r.position, freq[k]);
            // Equal when rounded to two decimals.
            EXPECT_NEAR(got, want[k], 0.005) << r.circuit << " at " << r.position << ", " << freq[k] << " Hz";
        }
    }
    EXPECT_EQ(ResponseOf(test::OneKnobRc().key), nullptr);
    EXPECT_EQ(ResponseOf(""), nullptr);
}

TEST_F(ResponsesTest, ControlsWithoutAPotHaveNoEffect)
{
    struct Row {
        const char* circuit;
        bool bass, mid, treble; // which controls must not matter
    };
    const Row rows[] = {
        {"vox", false, true, false},
        {"james", false, true, false},
        {"e-series", false, true, false},
        {"big-muff", true, false, true},
    };
    for (const Row& r : rows) {
        for (double f : {30.0, 400.0, 3000.0, 20000.0}) {
            const double base = Level(r.circuit, 30, 30, 30, f);
            const char* name = r.circuit;
            if (r.bass) {
                EXPECT_EQ(Level(r.circuit, 90, 30, 30, f), base) << name << " bass " << f;
            }
            if (r.mid) {
                EXPECT_EQ(Level(r.circuit, 30, 90, 30, f), base) << name << " mid " << f;
            }
            if (r.treble) {
                EXPECT_EQ(Level(r.circuit, 30, 30, 90, f), base) << name << " treble " << f;
            }
        }
        // The control that is left does matter.
        if (r.bass) {
            EXPECT_NE(Level(r.circuit, 30, 90, 30, 1000), Level(r.circuit, 30, 30, 30, 1000));
        } else {
            EXPECT_NE(Level(r.circuit, 90, 30, 30, 100), Level(r.circuit, 30, 30, 30, 100));
        }
    }
}

TEST_F(ResponsesTest, BenchAtMidTravelIsNearlyFlat)
{
    double lo = 1e9, hi = -1e9;
    for (double f = 100; f <= 10000; f *= 1.1) {
        const double v = Level("bench", 50, 50, 50, f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(hi - lo, 0.25);
}
