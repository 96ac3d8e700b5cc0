/*
 * Checks the text that WriteFilter and WriteKnobGrid make of a digital filter as CSV, JSON and a C
 * header, and the setting that FilterSettingOf names for a design. The writer tests start from
 * Sample, a cascade computed from fixed roots, and Setting, fixed knobs and part values, so what
 * is read back can be compared with the very objects written. The C header is tested by use: it
 * goes into a TempDir, Shell compiles and runs it, and the response it prints is held against
 * CascadeResponse. The last test needs the catalogue fixture, as it works on a symbol list whose
 * values and locale it changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "doc/core/export_filter.h"
#include "calc/iir.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/error.h"
#include "model/core/symbol.h"

#include "fixtures.h"

using namespace qm;
using test::Lines;
namespace fs = std::filesystem;

namespace {

// Turns Hz into rad/s: a real pole at -TwoPi * f has its corner at f Hz.
constexpr double TwoPi = 2 * std::numbers::pi;

// A fifth-order filter with a 3 Hz pole: slow to settle, long coefficients.
TDigitalFilter Sample(double rate = 48000)
{
    // The roots are real and negative, so the analogue filter is stable. Five poles cannot fit
    // into fewer than three second-order sections, which is why a test below may index
    // sections[1].
    const TRoots zeros{-TwoPi * 60, -TwoPi * 800},
        poles{-TwoPi * 3, -TwoPi * 90, -TwoPi * 700, -TwoPi * 5000, -TwoPi * 40000};
    TTransfer h{PolyFromRoots(zeros, 1.0), PolyFromRoots(poles, 1.0)};
    NormaliseTransfer(h.num, h.den);
    return BilinearCascade(h, rate);
}

// The knob names are in lower case, as BuildKnobGrid reports them, while a TDesign is asked for
// "Bass" and "Treble". Mid is left out because it turns no pot in this circuit.
TFilterSetting Setting(const char* circuit = "E series")
{
    TFilterSetting s;
    s.circuit = circuit;
    s.knobs = {{"bass", 30}, {"treble", 70}};
    s.components = {{"ER1", "1000000|1"}, {"EC1", "4.7E-9"}};
    return s;
}

// Parses the comma-separated fields after the first `skip`. The counter also runs over skipped
// fields, so "2,0.5,0" with skip 1 gives {0.5, 0}. Text that is no number becomes 0 and shows up
// as a wrong value in the comparison.
std::vector<double> Fields(const std::string& line, std::size_t skip)
{
    std::vector<double> v;
    std::istringstream in(line);
    std::size_t i = 0;
    for (std::string f; std::getline(in, f, ','); ++i)
        if (i >= skip)
            v.push_back(std::strtod(f.c_str(), nullptr));
    return v;
}

// Owns a fresh directory and deletes it with its contents at the end of the scope, also when an
// ASSERT leaves the test early. Keep the object alive as long as its files are needed.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp replaces the six X in place, so the template has to be a writable string and not
        // a literal.
        std::string t = (fs::temp_directory_path() / "qm-export-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// Returns the raw status of std::system, where 0 means success. The redirection comes last, so for
// a command that ends in "> out.txt" the error output lands in that file too.
int Shell(const std::string& command)
{
    return std::system((command + " 2>&1").c_str());
}

// A file that cannot be opened gives an empty string, so callers notice it only by what they then
// fail to parse.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(ExportFilter, CsvCarriesEverySectionAsRoundTripNumbers)
{
    const TDigitalFilter d = Sample();
    const std::vector<std::string> lines = Lines(WriteFilter(TFilterFormat::Csv, d, Setting()));
    // One header line, then one row per section. The sizes must match before the loop indexes
    // lines[i + 1].
    ASSERT_EQ(lines.size(), d.sections.size() + 1);
    EXPECT_EQ(lines[0], "section,b0,b1,b2,a1,a2");
    for (std::size_t i = 0; i < d.sections.size(); ++i) {
        // Rows count from 1. Comparing two characters works for one-digit numbers, that is for up
        // to nine sections.
        EXPECT_EQ(lines[i + 1].substr(0, 2), std::to_string(i + 1) + ",");
        const std::vector<double> v = Fields(lines[i + 1], 1);
        const TBiquad& s = d.sections[i];
        // Compared with == and no tolerance: the text must hold enough digits to give back the
        // same doubles.
        EXPECT_EQ(v, (std::vector<double>{s.b0, s.b1, s.b2, s.a1, s.a2}));
    }
}

TEST(ExportFilter, JsonNamesTheSettingAndTheRate)
{
    TDigitalFilter d = Sample(96000);
    // Set by hand after the cascade was computed, so it changes the reported field and not the
    // coefficients.
    d.prewarpHz = 1000;
    TFilterSetting s = Setting();
    // The quote inside the id must come out escaped, or the JSON string would end early.
    s.components.push_back({"odd\"id", "x"});
    const std::string json = WriteFilter(TFilterFormat::Json, d, s);
    for (const char* want : {"\"circuit\": \"E series\"", "\"controls\": {\"bass\": 30, \"treble\": 70}",
                             "\"ER1\": \"1000000|1\"", "\"odd\\\"id\": \"x\"", "\"sample_rate\": 96000",
                             "\"prewarp_hz\": 1000", "\"sections\": ["})
        EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;
    // The first "b1" in the text belongs to the first section; 6 is the length of the key with its
    // quotes, colon and space. strtod stops by itself at the end of the number.
    EXPECT_EQ(std::strtod(json.substr(json.find("\"b1\": ") + 6).c_str(), nullptr), d.sections[0].b1);
}

TEST(ExportFilter, KnobGridVisitsEveryEnabledPositionWithFixedSectionCount)
{
    const TFilterSetting s = Setting(); // bass and treble turn pots, mid none
    const TCircuit& eSeries = Library().Get("e-series");
    TDesign design = DefaultDesign(eSeries);
    // These positions must not survive in the swept knobs: the first call already sees 0 and 0,
    // while Mid stays at 50 in each call checked below.
    design.SetKnob("Bass", 30);
    design.SetKnob("Treble", 70);
    std::vector<std::array<int, 3>> calls;
    const TDigitalFilter big = Sample(), one{48000, 0, {{0.5, 0, 0, 0, 0}}};
    const TKnobGrid grid = BuildKnobGrid(eSeries, design, [&](const TDesign& d) {
        const int b = d.Knob("Bass"), t = d.Knob("Treble");
        calls.push_back({b, d.Knob("Mid"), t});
        // Filters of two lengths, so the grid has to pad: 0 and 0 sum to 0 and give `big`, 0 and
        // 10 sum to 10 and give `one`, a plain gain of 0.5.
        return (b + t) % 20 == 0 ? big : one;
    });
    EXPECT_EQ(grid.knobs, (std::vector<std::string>{"bass", "treble"}));
    // Two knobs at 0, 10, ... 100 make 11 * 11 = 121 calls. The last knob runs fastest: call 1
    // moves treble to 10, and call 11 is the first with bass at 10.
    ASSERT_EQ(calls.size(), 121u);
    EXPECT_EQ(calls[0], (std::array<int, 3>{0, 50, 0}));
    EXPECT_EQ(calls[1], (std::array<int, 3>{0, 50, 10}));
    EXPECT_EQ(calls[11], (std::array<int, 3>{10, 50, 0}));
    EXPECT_EQ(calls[120], (std::array<int, 3>{100, 50, 100}));
    EXPECT_EQ(grid.sections, big.sections.size());
    for (const auto& f : grid.filters)
        EXPECT_EQ(f.size(), grid.sections);
    // Padding passes the signal unchanged.
    EXPECT_EQ(std::abs(CascadeResponse(grid.filters[1], 1000, 48000)), 0.5);

    const std::vector<std::string> lines = Lines(WriteKnobGrid(TFilterFormat::Csv, grid, s));
    EXPECT_EQ(lines[0], "bass,treble,section,b0,b1,b2,a1,a2");
    // Thanks to the padding each grid point takes the same number of rows, so the count is a plain
    // product plus the header.
    ASSERT_EQ(lines.size(), 1 + 121 * grid.sections);
    EXPECT_EQ(lines.back().substr(0, 8), "100,100,");
}

// A filter with fewer sections than its network needs is an error, not a file:
// in every format, alone or as a knob grid, for an empty cascade, a coefficient
// that is not a number and the tiny prewarp that once made both.
TEST(ExportFilter, AFilterThatCannotBeRightWritesNoFile)
{
    const TFilterSetting s = Setting();
    const TDigitalFilter empty{48000, 0, {}};
    TDigitalFilter notANumber = Sample();
    // The bad value sits in the second section, so a check of the first one alone would not find
    // it.
    notANumber.sections[1].a1 = NAN;
    TKnobGrid emptyGrid;
    emptyGrid.knobs = {"bass", "treble"};
    // 121 is the right number of points for two knobs, which leaves the missing sections as the
    // thing to complain about.
    emptyGrid.filters.assign(121, {});
    const TCircuit& bigMuff = Library().Get("big-muff");
    for (const TFilterFormat format : {TFilterFormat::Csv, TFilterFormat::Json, TFilterFormat::CHeader}) {
        SCOPED_TRACE(int(format));
        // Turns either outcome into a string, so a write that wrongly succeeds fails the
        // comparison and shows its size. An exception of another type is not caught and fails the
        // test.
        const auto message = [](const auto& write) {
            try {
                const std::string text = write();
                return "wrote " + std::to_string(text.size()) + " bytes";
            } catch (const Error& e) {
                return std::string(e.what());
            }
        };
        EXPECT_EQ(message([&] { return WriteFilter(format, empty, s); }),
                  "the digital filter has no sections, so there is nothing to write");
        EXPECT_EQ(message([&] { return WriteKnobGrid(format, emptyGrid, s); }),
                  "the digital filter has no sections, so there is nothing to write");
        EXPECT_EQ(message([&] { return WriteFilter(format, notANumber, s); }),
                  "a coefficient of the digital filter is not a finite number, so it cannot be written");
        for (const bool grid : {false, true})
            EXPECT_EQ(message([&] {
                          // 1e-320 is a subnormal double, still greater than zero, so a test for a
                          // positive value would let it through; the message asks for at least 1
                          // Hz.
                          return ExportDigitalFilter(format, grid, bigMuff, DefaultDesign(bigMuff), 48000,
                                                     1e-320);
                      }),
                      "prewarp frequency 1e-320 Hz is below 1 Hz");
    }
}

// The header compiles cleanly as C99 and C++17, and its filter, run on an
// impulse, has the response the cascade has.
TEST(ExportFilter, CHeaderCompilesWarningFreeAndFiltersAsExported)
{
    const std::string cc = QM_C_COMPILER, cxx = QM_CXX_COMPILER;
    if (cc.empty())
        GTEST_SKIP() << "no C compiler";
    TempDir dir;
    const TDigitalFilter d = Sample();
    const TFilterSetting s = Setting("E series");
    std::ofstream(dir.path / "filter.h") << WriteFilter(TFilterFormat::CHeader, d, s);
    // A variant whose bass knob turns nothing: the grid runs over treble alone.
    TCircuit trebleOnly = Library().Get("e-series");
    // Works on a copy, so the library's circuit keeps its bass pot for the other tests.
    trebleOnly.knobs[0].pots.clear();
    TFilterSetting one = s;
    // The setting must list the same knobs as the grid, so bass goes here too.
    one.knobs.erase(one.knobs.begin());
    TDigitalFilter other = d;
    other.sections[0].b0 *= 2;
    // Only treble 40 holds the expected filter; the other positions have a different b0, so a
    // header that picks the wrong grid entry gives a wrong response.
    const TKnobGrid grid = BuildKnobGrid(trebleOnly, DefaultDesign(trebleOnly), [&](const TDesign& x) {
        return x.Knob("Treble") == 40 ? d : other;
    });
    std::ofstream(dir.path / "grid.h") << WriteKnobGrid(TFilterFormat::CHeader, grid, one);
    const double f = 1234.5;
    // The program sums y[n] * exp(-jwn) over the impulse response, which is the frequency response
    // at f. 400000 samples are about 8.3 s, while the 3 Hz pole decays with a time constant of
    // about 53 ms, so the cut tail does not matter. The stream writes f with six significant
    // digits: 1234.5 fits, a longer number would be rounded and no longer match `want`.
    std::ofstream(dir.path / "main.c") << R"(#include <math.h>
#include <stdio.h>
#include <string.h>
#include "filter.h"
#include "grid.h"

static void response(double *re, double *im, int grid)
{
    qm_e_series_state st;
    qm_e_series_grid_state gs;
    const double w = 2.0 * 3.14159265358979323846 * )"
                                       << f << R"( / QM_E_SERIES_SAMPLE_RATE;
    long n;
    memset(&st, 0, sizeof st);
    memset(&gs, 0, sizeof gs);
    *re = *im = 0.0;
    for (n = 0; n < 400000; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        const double y = grid ? qm_e_series_grid_process(&gs, 40, x) : qm_e_series_process(&st, x);
        *re += y * cos(w * (double)n);
        *im -= y * sin(w * (double)n);
    }
}

int main(void)
{
    double re, im, gre, gim;
    response(&re, &im, 0);
    response(&gre, &gim, 1);
    printf("%.17g %.17g %.17g %.17g %d\n", re, im, gre, gim, QM_E_SERIES_SECTIONS);
    return 0;
}
)";
    // -Werror turns a warning into a failed exit status, which is all that the checks on Shell
    // look at.
    const std::string flags = " -Wall -Wextra -pedantic -Werror -I" + dir.path.string();
    const fs::path main = dir.path / "main.c";
    ASSERT_EQ(
        Shell(cc + " -std=c99" + flags + " -o " + (dir.path / "c").string() + " " + main.string() + " -lm"),
        0);
    // -x c++ is needed because the .c ending would otherwise choose the language.
    ASSERT_EQ(Shell(cxx + " -std=c++17" + flags + " -x c++ -o " + (dir.path / "cxx").string() + " " +
                    main.string()),
              0);
    const std::complex<double> want = CascadeResponse(d.sections, f, 48000);
    for (const char* exe : {"c", "cxx"}) {
        SCOPED_TRACE(exe);
        ASSERT_EQ(Shell((dir.path / exe).string() + " > " + (dir.path / "out.txt").string()), 0);
        std::istringstream in(ReadAll(dir.path / "out.txt"));
        // Starting from zeros makes missing or unreadable output fail the checks below.
        double re = 0, im = 0, gre = 0, gim = 0;
        int sections = 0;
        in >> re >> im >> gre >> gim >> sections;
        EXPECT_LT(std::abs(std::complex<double>(re, im) - want), 1e-9 * std::abs(want));
        EXPECT_LT(std::abs(std::complex<double>(gre, gim) - want), 1e-9 * std::abs(want));
        EXPECT_EQ(sections, int(d.sections.size()));
    }
}

namespace {
class FilterSettingTest : public test::CatalogueTest {};
} // namespace

// What the files name for a built-in is what they named before designs: the
// enabled rows as bass/mid/treble and every component's info text as the list
// gives it, in either locale.
TEST_F(FilterSettingTest, BuiltInsKeepTheirControlsAndInfoTexts)
{
    std::mt19937 rng(17);
    for (const bool comma : {false, true}) {
        // The comma pass comes second because nothing in the loop switches back.
        if (comma)
            UseComma();
        for (const TCircuit& circuit : BuiltInCircuits()) {
            SCOPED_TRACE(circuit.caption);
            const std::string values = test::RandomiseValues(list, circuit, rng);
            const TFilterSetting s =
                FilterSettingOf(circuit, DesignFromList(circuit, test::Knobs(10, 20, 30), list));
            std::vector<std::pair<std::string, std::string>> components;
            // Both lists are compared in order, so the setting must name the parts in the order of
            // UserParts.
            for (const TCircuitPart* p : circuit.UserParts())
                components.emplace_back(circuit.IdOf(*p), list.GetInfo(circuit.IdOf(*p)));
            EXPECT_EQ(s.components, components) << values;
            // The rows a pot turns, greyed ones left out.
            const std::pair<const char*, int> rows[] = {{"Bass", 10}, {"Mid", 20}, {"Treble", 30}};
            std::vector<TFilterKnob> knobs;
            for (const auto& [name, position] : rows)
                if (!circuit.FindKnob(name)->pots.empty())
                    knobs.push_back({LowerCaseAscii(name), position});
            EXPECT_EQ(s.knobs, knobs);
            EXPECT_EQ(s.circuit, circuit.caption);
        }
    }
}
