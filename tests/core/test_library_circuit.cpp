// A circuit that is not one of the eight, made as a value here and put in a
// library of its own, goes through the calls a built-in goes through: its
// curves, its SPICE netlist, its transfer function and its digital filter.

#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "calc/evaluate.h"
#include "calc/iir.h"
#include "calc/nodal.h"
#include "calc/sweep.h"
#include "calc/transfer.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "doc/core/export_filter.h"
#include "doc/core/export_spice.h"
#include "fixtures.h"

using namespace qm;
using test::Lines;
namespace fs = std::filesystem;

namespace {

using cd = std::complex<double>;

// Only Rg is handed to the circuit. Pot and C restate values the fixture sets itself, so a change
// there has to be repeated here.
constexpr double Rg = 10e3, Pot = 100e3, C = 10e-9;

TCircuit RcCircuit()
{
    return test::OneKnobRc("rc-test", Rg);
}

// The pot's part in the signal path at a knob position: its lower part, R*t + 1.
double SeriesR(int tone)
{
    // At tone 40 this is 10000 + 40000 + 1 = 50001 ohm.
    return Rg + Pot * tone / 100.0 + 1;
}

// The generator's resistance and the pot in series, then the capacitor to ground: a first-order
// low pass without load. At tone 40 its corner is near 318 Hz.
cd Analytic(int tone, cd s)
{
    return 1.0 / (1.0 + s * SeriesR(tone) * C);
}

// Gives each test a library of its own, the built-in circuits plus the RC one. GoogleTest makes a
// new fixture object per test, so a circuit added by one test is not seen by the next.
class LibraryCircuitTest : public test::PointLocaleTest {
protected:
    void SetUp() override
    {
        PointLocaleTest::SetUp();
        library.Add(RcCircuit());
    }
    const TCircuit& Rc() const { return library.Get("rc-test"); }
    // The default design with only the knob moved. The result of SetKnob is checked, since a
    // refused knob would leave a test comparing the wrong setting.
    TDesign At(int tone) const
    {
        TDesign d = DefaultDesign(Rc());
        EXPECT_TRUE(d.SetKnob("Tone", tone));
        return d;
    }
    TCircuitLibrary library = TCircuitLibrary::BuiltIns();
};

} // namespace

TEST_F(LibraryCircuitTest, CurvesAndTransferFunctionAreTheAnalyticOnes)
{
    // The program's own library is not touched: no table gains a row.
    EXPECT_EQ(Library().Find("rc-test"), nullptr);
    ASSERT_EQ(library.Count(), 9);
    for (const int tone : {0, 40, 100}) {
        SCOPED_TRACE("tone " + std::to_string(tone));
        const TCurveSet curves = Evaluate(Rc(), At(tone), StepHigh, evAll);
        ASSERT_EQ(curves.what, unsigned(evAll));
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const cd s = AtFrequency(PointFrequency(a));
            const cd h = Analytic(tone, s);
            // The impedance is that seen from the input node, behind the generator's resistance,
            // so Rg comes off again: at tone 40 the resistive part is 40001 ohm.
            const cd zin = SeriesR(tone) - Rg + 1.0 / (s * C);
            EXPECT_NEAR(curves.level[a], 20 * std::log10(std::abs(h)), 1e-9) << a;
            EXPECT_NEAR(curves.phase[a], std::arg(h) * 180 / std::numbers::pi, 1e-9) << a;
            // As a complex number: a 1 ohm real part beside a megohm of capacitor has no phase digits to
            // spare.
            const cd got = std::polar(curves.zin[a], curves.zinPhase[a] * std::numbers::pi / 180);
            EXPECT_LT(std::abs(got - zin) / std::abs(zin), 1e-9) << a;
        }

        // H(s) = 1 / (1 + s (Rg + Rp) C).
        const TTransfer h = ExtractTransfer(Rc(), At(tone));
        // The sizes are asserted first because the coefficients are then read by index, constant
        // term first.
        ASSERT_EQ(h.num.size(), 1u);
        ASSERT_EQ(h.den.size(), 2u);
        EXPECT_NEAR(h.num[0], 1.0, 1e-12);
        EXPECT_NEAR(h.den[0], 1.0, 1e-12);
        // Taken as a ratio: the coefficient is only about 5e-4 at tone 40, so an absolute
        // tolerance would say little about its digits.
        EXPECT_NEAR(h.den[1] / (SeriesR(tone) * C), 1.0, 1e-9);
    }
    // A design of another circuit is refused, not evaluated against this one.
    EXPECT_THROW(Evaluate(Rc(), DefaultDesign(library.Get("fender")), StepHigh), Error);
    EXPECT_THROW(ExtractTransfer(Rc(), DefaultDesign(library.Get("fender"))), Error);
}

TEST_F(LibraryCircuitTest, NetlistNamesItsPartsByTheirLocalNames)
{
    TDesign d = At(40);
    // The load is off by default; setting it makes the RLoad line appear.
    d.load.r = 1e6;
    const std::string text = SpiceNetlist(Rc(), d);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "* Quillmark: RC tone stack, tone 40 of 100");
    EXPECT_EQ(lines[1], "V1 src 0 AC 1");
    // Newlines at both ends make a text match a whole line. The pot is split at its wiper: the
    // upper part is 60000 + 1 ohm with both ends on the input node, so it carries no current, and
    // the lower 40000 + 1 ohm is in the signal path.
    for (const char* want :
         {"\nRG src in 10000\n", "\n* P1: 1e+05 ohm pot, Linear, tone at 40 of 100; ", "\nRP1a in in 60001\n",
          "\nRP1b in out 40001\n", "\nCC1 out 0 1e-08\n", "\nRLoad out 0 1e+06\n", "\n.end\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST_F(LibraryCircuitTest, DigitalFilterAndKnobGridFollowTheKnob)
{
    const double rate = 48000;
    // The false asks for the one setting rather than the grid, and the final 0 for no prewarping.
    const std::string json = ExportDigitalFilter(TFilterFormat::Json, false, Rc(), At(40), rate, 0);
    for (const char* want : {"\"circuit\": \"RC\"", "\"controls\": {\"tone\": 40}",
                             "\"components\": {\"G\": \"10000\", \"P1\": \"100000|0\", \"C1\": \"1E-8\"}"})
        EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;

    // The digital response at f is the analog one at the bilinear transform's warped frequency.
    const TDigitalFilter d = BilinearCascade(ExtractTransfer(Rc(), At(40)), rate);
    for (const double f : {20.0, 1000.0, 15000.0}) {
        // At 15000 Hz the warped frequency is about 22866 Hz, so a comparison at f itself would
        // fail.
        const double warped = rate / std::numbers::pi * std::tan(std::numbers::pi * f / rate);
        EXPECT_LT(std::abs(CascadeResponse(d.sections, f, rate) - Analytic(40, AtFrequency(warped))), 1e-9)
            << f;
    }

    // The grid runs over the one knob; its entry at 40 is the filter at 40.
    const std::vector<std::string> grid =
        Lines(ExportDigitalFilter(TFilterFormat::Csv, true, Rc(), At(70), rate, 0));
    // One header line, then one line per section for each knob position. Asserted, as the lines
    // are indexed below.
    ASSERT_EQ(grid.size(), 1u + GridPoints * d.sections.size());
    EXPECT_EQ(grid[0], "tone,section,b0,b1,b2,a1,a2");
    const std::vector<std::string> single =
        Lines(ExportDigitalFilter(TFilterFormat::Csv, false, Rc(), At(40), rate, 0));
    // The grid goes in steps of 10, so position 40 is entry 4 and its rows start at 1 + 4 *
    // sections. The grid was exported from a design at 70, which must not affect the rows.
    for (std::size_t i = 0; i < d.sections.size(); ++i)
        EXPECT_EQ(grid[1 + 4 * d.sections.size() + i], "40," + single[1 + i]);
}

// Knob names a user gives become names in JSON, CSV and C: lower case, each
// once, clear of the names the C code itself uses; a knob that turns no pot
// is not in the files.
TEST_F(LibraryCircuitTest, KnobNamesOfAnyCircuitMakeAHeaderThatCompiles)
{
    using K = TSymbolKind;
    TCircuit c;
    c.key = "two-knob";
    c.caption = "Two knob";
    c.printedName = c.caption;
    c.tabName = "tabTwo";
    // Each pot is a variable resistor with its wiper tied to its first end, so this is a ladder of
    // two RC stages: in to A, then A to out, with a capacitor to ground after each.
    c.parts = {
        {"G", K::Generator, 1000, 0, 0, "Zsrc", "src", "in", ""},
        {"P1", K::Pot, 100e3, 0, ptLinear, "P1", "in", "A", "in"},
        {"C1", K::Capacitor, 10e-9, 0, 0, "C1", "A", "0", ""},
        {"P2", K::Pot, 250e3, 0, ptLogA, "P2", "A", "out", "A"},
        {"C2", K::Capacitor, 1e-9, 0, 0, "C2", "out", "0", ""},
    };
    // X has to come out as knob_x and Tone 2 as tone_2, while Spare turns no pot and must not
    // appear.
    c.knobs = {{"X", {"P1"}}, {"Spare", {}}, {"Tone 2", {"P2"}}};
    library.Add(c);
    const TCircuit& two = library.Get("two-knob");
    TDesign d = DefaultDesign(two);
    // Tone 2 is left at its default, which the JSON below shows as 50.
    d.SetKnob("X", 30);

    const std::string json = ExportDigitalFilter(TFilterFormat::Json, true, two, d, 48000, 0);
    EXPECT_NE(json.find("\"controls\": {\"knob_x\": 30, \"tone_2\": 50}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"grid_controls\": [\"knob_x\", \"tone_2\"]"), std::string::npos) << json;
    EXPECT_EQ(json.find("spare"), std::string::npos);

    const std::string cc = QM_C_COMPILER;
    if (cc.empty())
        GTEST_SKIP() << "no C compiler";
    // The process id keeps test programs that run at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("qm-library-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the header is fully written
    // before the compiler reads it.
    std::ofstream(dir / "grid.h") << ExportDigitalFilter(TFilterFormat::CHeader, true, two, d, 48000, 0);
    // The zeroed state makes the first output the start of the impulse response. The settings 40
    // and 60 differ from the design's 30 and 50, so the header has to pick its entry by the
    // arguments. Seventeen digits carry a double through text unchanged.
    std::ofstream(dir / "main.c") << R"(#include <stdio.h>
#include <string.h>
#include "grid.h"
int main(void)
{
    qm_two_knob_grid_state st;
    memset(&st, 0, sizeof st);
    printf("%.17g\n", qm_two_knob_grid_process(&st, 40, 60, 1.0));
    return 0;
}
)";
    // With -Werror and -pedantic a mere warning in the generated header fails the test.
    const std::string build = cc + " -std=c99 -Wall -Wextra -pedantic -Werror -I" + dir.string() + " -o " +
                              (dir / "run").string() + " " + (dir / "main.c").string() + " 2>&1";
    const int built = std::system(build.c_str());
    // The program is run only if it was built; -1 otherwise fails the assertion below.
    const int ran =
        built == 0 ? std::system(((dir / "run").string() + " > " + (dir / "out.txt").string()).c_str()) : -1;
    std::ifstream in(dir / "out.txt");
    // Stays NaN if there is no output to read, and NaN fails the comparison at the end.
    double first = NAN;
    in >> first;
    // Cleared away before the assertions, since a failing one leaves the test at once.
    fs::remove_all(dir);
    ASSERT_EQ(built, 0);
    ASSERT_EQ(ran, 0);
    // An impulse's first sample is the product of the sections' b0 at that setting.
    TDesign at = d;
    // These two settings must match the arguments in main.c above.
    at.SetKnob("X", 40);
    at.SetKnob("Tone 2", 60);
    double b0 = 1;
    for (const TBiquad& s : BilinearCascade(ExtractTransfer(two, at), 48000).sections)
        b0 *= s.b0;
    EXPECT_NEAR(first, b0, 1e-15 + 1e-12 * std::fabs(b0));
}

// ---- against ngspice ------------------------------------------------------------

TEST_F(LibraryCircuitTest, NgspiceGivesTheLevelAndPhaseOfEvaluate)
{
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ngspice is not installed";
    const fs::path dir = fs::temp_directory_path() / ("qm-library-ngspice-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Indices into the sweep, not frequencies; PointFrequency turns them into hertz.
    const int points[] = {128, 256, 384, 450, 512, 572};
    for (const int tone : {0, 40, 100}) {
        SCOPED_TRACE("tone " + std::to_string(tone));
        TDesign d = At(tone);
        // One of the three runs carries a capacitive load, so the load is compared with ngspice as
        // well.
        if (tone == 100)
            d.load.c = 100e-12;
        std::string netlist = SpiceNetlist(Rc(), d);
        // Cuts the closing .end off so that the control block can go in before it; a new .end is
        // added after the loop.
        netlist.erase(netlist.rfind(".end"));
        // More printed digits than usual, which the 1e-6 tolerance below needs.
        netlist += ".control\nset numdgt=17\n";
        for (const int a : points) {
            // to_chars writes the shortest text that reads back as the same double, whatever the
            // locale, but no terminator; the last byte is kept free for it.
            char f[64];
            *std::to_chars(f, f + sizeof f - 1, PointFrequency(a)).ptr = '\0';
            // A one-point analysis per frequency, so each print gives a single "name = value"
            // line.
            netlist += std::string("ac lin 1 ") + f + " " + f + "\nprint vdb(out) vp(out)\n";
        }
        netlist += ".endc\n.end\n";
        std::ofstream(dir / "rc.cir", std::ios::binary) << netlist;
        ASSERT_EQ(std::system(("cd '" + dir.string() + "' && ngspice -b rc.cir > rc.out 2>&1").c_str()), 0);
        std::ifstream out(dir / "rc.out");
        std::vector<double> level, phase;
        for (std::string line; std::getline(out, line);) {
            std::istringstream words(line);
            std::string name, eq;
            double v = NAN;
            // Other lines of the ngspice output do not have this form and are passed over.
            if (words >> name >> eq >> v && eq == "=" && (name == "vdb(out)" || name == "vp(out)"))
                (name == "vdb(out)" ? level : phase).push_back(v);
        }
        // Values are matched to points by position, so a missing or extra one must stop the test
        // here.
        ASSERT_EQ(level.size(), std::size(points));
        ASSERT_EQ(phase.size(), std::size(points));
        const TCurveSet curves = Evaluate(Rc(), d, StepHigh, evLevel | evPhase);
        for (std::size_t k = 0; k < std::size(points); ++k) {
            EXPECT_NEAR(level[k], curves.level[points[k]], 1e-6) << points[k];
            // ngspice gives radians. The remainder folds the difference into -180 to 180 degrees,
            // so 180 against -180 counts as equal.
            EXPECT_NEAR(std::remainder(phase[k] * 180 / std::numbers::pi - curves.phase[points[k]], 360.0), 0,
                        1e-6)
                << points[k];
        }
    }
    fs::remove_all(dir);
}
