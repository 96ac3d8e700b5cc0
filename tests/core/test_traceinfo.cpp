#include <gtest/gtest.h>

#include "calc/traceinfo.h"
#include "fixtures.h"

using namespace qm;

class TraceInfo : public test::CatalogueTest {
protected:
    void TearDown() override
    {
        ResetCurveStore();
        test::CatalogueTest::TearDown();
    }
    // What a trace of a built-in at these knobs, as the list holds it, was taken of.
    TTraceInfo Described(const char* key, int bass, int mid, int treble, int step,
                         const TLoad& load = {}) const
    {
        const TCircuit& c = Library().Get(key);
        return DescribeDesign(c, DesignFromList(c, test::Knobs(bass, mid, treble), list, load), step);
    }
};

TEST_F(TraceInfo, ShortAndFullTextOfASetting)
{
    TTraceInfo info = Described("fender", 100, 50, 20, StepMedium);
    EXPECT_TRUE(info.changed.empty());
    EXPECT_EQ(ShortText(info), "Fender 10/5/2");
    EXPECT_EQ(FullText(info),
              "Fender: Bass 10, Mid 5, Treble 2; resolution Medium; components at their defaults");

    // Positions between the marks keep their tenth, in the locale's form.
    info = Described("marshall", 25, 0, 73, StepHigh);
    EXPECT_EQ(ShortText(info), "Marshall 2.5/0/7.3");
    UseComma();
    EXPECT_EQ(ShortText(info), "Marshall 2,5/0/7,3");
}

TEST_F(TraceInfo, ComponentsAwayFromTheirDefaults)
{
    list.SetInfo("FR1", "120000");
    list.SetInfo("FR2", list.GetInfo("FR2").substr(0, list.GetInfo("FR2").find('|')) + "|0");
    list.SetInfo("MR1", "1000"); // another circuit's part does not count
    const TTraceInfo info = Described("fender", 50, 50, 50, StepLow);
    ASSERT_EQ(info.changed.size(), 2u);
    EXPECT_EQ(ShortText(info), "Fender 5/5/5, 2 changed");
    const std::string full = FullText(info);
    EXPECT_NE(full.find("resolution Low"), std::string::npos) << full;
    EXPECT_NE(full.find("R1 120k"), std::string::npos) << full;
    EXPECT_NE(full.find("R2 "), std::string::npos) << full;
    EXPECT_EQ(full.find("MR1"), std::string::npos) << full;
}

TEST_F(TraceInfo, SnapshotsCarryTheirSetting)
{
    SetLiveInfo(Described("fender", 0, 50, 50, StepMedium));
    ASSERT_TRUE(TakeSnapshot());
    LabelCurve(1, "Bass 0");
    SetLiveInfo(Described("vox", 50, 50, 50, StepMedium));
    ASSERT_TRUE(TakeSnapshot());
    EXPECT_EQ(ShortText(CurveInfos[0]), "Vox 5/5/5");
    EXPECT_EQ(ShortText(CurveInfos[1]), "Vox 5/5/5");
    EXPECT_EQ(ShortText(CurveInfos[2]), "Bass 0");
    // The label names the trace; the full text still tells its setting.
    EXPECT_EQ(FullText(CurveInfos[2]).rfind("Fender: Bass 0,", 0), 0u);

    // A revision is counted only for a real change, so a cached legend can trust it.
    const unsigned revision = CurveInfoRevision;
    SetLiveInfo(CurveInfos[0]);
    EXPECT_EQ(CurveInfoRevision, revision);
    SetLiveInfo(Described("vox", 60, 50, 50, StepMedium));
    EXPECT_NE(CurveInfoRevision, revision);
}

// Snapshots that differ only in their load must not read alike (legend, readout,
// status bar, CSV headers all take this name).
TEST_F(TraceInfo, TheLoadIsInTheName)
{
    const struct {
        TLoad load;
        const char* name;
        const char* fullEnd;
    } cases[] = {
        {{}, "Marshall 10/5/5", "components at their defaults"},
        {{10e3, {}}, "Marshall 10/5/5, load 10k\u03a9", "; load 10k\u03a9"},
        {{{}, 10e-9}, "Marshall 10/5/5, load 10nF", "; load 10nF"},
        {{1e6, 100e-12}, "Marshall 10/5/5, load 1M\u03a9 100pF", "; load 1M\u03a9 100pF"},
    };
    for (const auto& c : cases) {
        TTraceInfo info = Described("marshall", 100, 50, 50, StepMedium, c.load);
        EXPECT_EQ(ShortText(info), c.name);
        EXPECT_TRUE(FullText(info).ends_with(c.fullEnd)) << FullText(info);
        // A sweep's label keeps the load too.
        info.label = "Bass 10";
        EXPECT_EQ(ShortText(info), "Bass 10" + std::string(c.name).substr(15));
    }
    // A trace of unknown origin has no name, load or not (the plot numbers it).
    TTraceInfo unknown;
    unknown.load.r = 10e3;
    EXPECT_EQ(ShortText(unknown), "");
}
