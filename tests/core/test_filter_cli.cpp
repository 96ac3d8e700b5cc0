/*
 * Checks the filter export of the calculator's command line, mostly in-process: a test passes
 * options to `RunCalc` through `Calc`, then compares the captured text with figures computed
 * straight from the library or with fixed strings. Two tests run the built executable through a
 * shell instead, and one of them compiles the C header it writes and measures the resulting
 * filter. Netlist tests feed circuits from files, either an example or one generated by
 * `SteppedKnobs`, and check how knobs become settings and grid rows. Tests share helpers but no
 * state; those that need files make a temporary directory and remove it at the end.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/cli/calccli.h"
#include "calc/iir.h"
#include "calc/nodal.h"
#include "calc/transfer.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "circuit/core/spiceread.h"
#include "doc/core/export_filter.h"
#include "circuit/core/builtins.h"
#include "model/core/symbol.h"

#include "fixtures.h"

using namespace qm;
using test::Lines;
namespace fs = std::filesystem;

namespace {

// Member order matters: `Calc` fills this by position with exit code, standard output, then
// standard error.
struct CalcRun {
    int code;
    std::string out, err;
};

// The arguments start at the first option, with no program name in front. String streams replace
// the process's own output, so a test can check that a failure wrote nothing to standard output.
CalcRun Calc(std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int code = RunCalc(args, out, err);
    return {code, out.str(), err.str()};
}

// "name,v0,v1,..." with every number read back exactly.
std::vector<double> Row(const std::string& line, const std::string& name)
{
    std::vector<double> v;
    EXPECT_EQ(line.substr(0, name.size() + 1), name + ",");
    std::size_t at = name.size() + 1;
    // `at` is the start of the next field. On the last field `find` returns npos, which `min` cuts
    // to the line length, so `at` ends one past it and the loop stops. A trailing comma still
    // gives one more, empty field, which fails the check on `from_chars`.
    while (at <= line.size()) {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        double x = 0;
        // `from_chars` ignores the locale and rounds to the nearest double. Requiring `r.ptr` to
        // reach the comma refuses a field with text after its number, such as "1.5x".
        const auto r = std::from_chars(line.data() + at, line.data() + comma, x);
        EXPECT_TRUE(r.ec == std::errc() && r.ptr == line.data() + comma) << line;
        v.push_back(x);
        at = comma + 1;
    }
    return v;
}

// Gives the expected transfer function without the command line: the same circuit and knob
// positions, designed from a freshly built catalogue.
TTransfer Direct(const TCircuit& c, int bass, int mid, int treble)
{
    TSymbolList list;
    BuildCatalogue(list);
    return ExtractTransfer(c, DesignFromList(c, test::Knobs(bass, mid, treble), list));
}

} // namespace

TEST(FilterCli, TransferPrintsBothPolynomialsAsRoundTripNumbers)
{
    for (const TCircuit& circuit : BuiltInCircuits()) {
        const std::string caption = circuit.caption;
        // The three knob options go to each circuit whatever controls it has, and the run must
        // still succeed with nothing on standard error.
        const CalcRun r =
            Calc({"--circuit", caption, "--bass", "20", "--mid", "70", "--treble", "90", "--transfer"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = Lines(r.out);
        // Has to be an ASSERT, because the next checks index both lines.
        ASSERT_EQ(lines.size(), 2u) << caption;
        const TTransfer h = Direct(circuit, 20, 70, 90);
        // Whole vectors are compared with exact equality, so a number printed with too few digits
        // to restore its double fails here, as does a missing or extra coefficient.
        EXPECT_EQ(Row(lines[0], "numerator"), h.num) << caption;
        EXPECT_EQ(Row(lines[1], "denominator"), h.den) << caption;
    }
}

TEST(FilterCli, TransferHonoursTheLoad)
{
    TSymbolList list;
    BuildCatalogue(list);
    TLoad load;
    load.r = 47e3;
    load.c = 470e-12;
    const TCircuit& fender = Library().Get("fender");
    const TTransfer h = ExtractTransfer(fender, DesignFromList(fender, {}, list, load));
    // The comparison below is exact, so "47k" and "470p" must parse to the very doubles written
    // above as 47e3 and 470e-12.
    const CalcRun r = Calc({"--circuit", "Fender", "--load-r", "47k", "--load-c", "470p", "--transfer"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Row(lines[0], "numerator"), h.num);
    EXPECT_EQ(Row(lines[1], "denominator"), h.den);
    EXPECT_EQ(h.den.size(), 5u); // the load's capacitor adds one order
}

TEST(FilterCli, IirPrintsTheCascadeInEachFormat)
{
    const TDigitalFilter d = BilinearCascade(Direct(Library().Get("hiwatt"), 30, 40, 60), 96000, 2000);
    // Same circuit, knobs, rate and prewarp frequency as `d` above; change both together. The JSON
    // run reuses these options and adds its format.
    const std::vector<std::string> common{"--circuit", "hiwatt", "--bass", "30",    "--mid",     "40",
                                          "--treble",  "60",     "--iir",  "96000", "--prewarp", "2000"};
    const CalcRun csv = Calc(common);
    ASSERT_EQ(csv.code, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    // One header row, then one row per section. Sections are numbered from 1 in the output, hence
    // `i + 1` both as the row index and as the expected name.
    ASSERT_EQ(lines.size(), d.sections.size() + 1);
    EXPECT_EQ(lines[0], "section,b0,b1,b2,a1,a2");
    for (std::size_t i = 0; i < d.sections.size(); ++i) {
        const TBiquad& s = d.sections[i];
        EXPECT_EQ(Row(lines[i + 1], std::to_string(i + 1)),
                  (std::vector<double>{s.b0, s.b1, s.b2, s.a1, s.a2}));
    }

    std::vector<std::string> json = common;
    json.insert(json.end(), {"--iir-format", "json"});
    const CalcRun j = Calc(json);
    ASSERT_EQ(j.code, 0) << j.err;
    for (const char* want :
         {"\"circuit\": \"Hiwatt\"", "\"controls\": {\"bass\": 30, \"mid\": 40, \"treble\": 60}",
          "\"sample_rate\": 96000", "\"prewarp_hz\": 2000", "\"HC5\": "})
        EXPECT_NE(j.out.find(want), std::string::npos) << want;

    std::vector<std::string> grid{"--circuit", "Big muff", "--iir", "48000", "--knob-grid"};
    const CalcRun g = Calc(grid);
    ASSERT_EQ(g.code, 0) << g.err;
    const std::vector<std::string> rows = Lines(g.out);
    EXPECT_EQ(rows[0], "mid,section,b0,b1,b2,a1,a2"); // the Big muff has one control
    // Eleven knob positions with the same number of sections each, plus the header, leave
    // remainder 1: two sections would give 1 + 22 = 23 rows, and 23 % 11 = 1. The last row belongs
    // to position 100, so the grid includes its upper end.
    EXPECT_EQ(rows.size() % 11, 1u);
    EXPECT_EQ(rows.back().substr(0, 4), "100,");
}

TEST(FilterCli, BadFilterInputGivesOneMessageNothingOnStdoutAndExitTwo)
{
    // `message` is a part of the expected text, not all of it. Several cases sit right at a limit:
    // 7999 and 384000.00001 lie just outside the rate range, and the latter must be printed with
    // enough digits not to read as 384000. A prewarp of 22050 at rate 44100 is exactly half the
    // rate and is refused too.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--iir", "7999"}, "sample rate 7999 Hz is outside 8000 Hz to 384000 Hz"},
        {{"--iir", "400000"}, "is outside"},
        {{"--iir", "44.1k"}, "--iir value \"44.1k\" is not a number of hertz"},
        {{"--iir", "nan"}, "is not a number of hertz"},
        {{"--iir", "44100", "--prewarp", "22050"}, "at or above the Nyquist frequency 22050 Hz"},
        {{"--iir", "44100", "--prewarp", "-1"}, "is not a positive frequency"},
        {{"--prewarp", "1000"}, "--prewarp needs --iir RATE"},
        {{"--knob-grid"}, "--knob-grid needs --iir RATE"},
        {{"--iir", "48000", "--iir-format", "xml"},
         "--iir-format value \"xml\" is not csv, json, c or faust"},
        {{"--iir", "48000", "--iir-format", "faust", "--knob-grid"},
         "a knob-grid table cannot be written as Faust; export the current knob setting instead"},
        {{"--transfer", "--iir", "48000"}, "--transfer and --iir cannot be given together"},
        {{"--iir"}, "needs a value"},
        {{"--iir", "48000", "--netlist"}, "--netlist cannot be given with --transfer or --iir"},
        {{"--iir", "384000.00001"}, "sample rate 384000.00001 Hz is outside 8000 Hz to 384000 Hz"},
        // A subnormal prewarp crashed the grouping or wrote an empty filter.
        {{"--circuit", "Big muff", "--iir", "48000", "--prewarp", "1e-320"},
         "prewarp frequency 1e-320 Hz is below 1 Hz"},
        {{"--circuit", "Big muff", "--iir", "48000", "--prewarp", "1e-320", "--iir-format", "json"},
         "below 1 Hz"},
        {{"--circuit", "Big muff", "--iir", "48000", "--prewarp", "1e-320", "--iir-format", "c",
          "--knob-grid"},
         "below 1 Hz"},
        {{"--iir", "48000", "--prewarp", "0.5"}, "prewarp frequency 0.5 Hz is below 1 Hz"},
        {{"--iir", "48000", "--prewarp", "0"}, "prewarp frequency 0 Hz is below 1 Hz"},
        // 0 ohm parts that short the source to ground leave the network no solution.
        {{"--circuit", "Bench", "--set", "SG=0", "--set", "SR4=0", "--set", "SR5=0", "--transfer"},
         "the transfer function cannot be found: at these component values"},
        {{"--circuit", "Bench", "--set", "SG=0", "--set", "SR4=0", "--set", "SR5=0", "--iir", "48000"},
         "the transfer function cannot be found"},
        // The grid's failure names the position it failed at.
        {{"--circuit", "Bench", "--set", "SG=0", "--set", "SR4=0", "--set", "SR5=0", "--iir", "48000",
          "--knob-grid"},
         "knob-grid position bass 0, mid 0, treble 0: the transfer function cannot be found"},
    };
    // A message for the user names no routine of the program ("... in ExtractTransfer").
    const std::regex routine(R"( in [A-Z][A-Za-z]+(::[A-Za-z]+)?\s*$)");
    for (const auto& c : cases) {
        const CalcRun r = Calc(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline means a one-line message, with no usage text or second error after
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The pattern is tied to the end of the text and lets whitespace follow, so it also
        // matches when the message's newline comes after the routine name.
        EXPECT_FALSE(std::regex_search(r.err, routine)) << r.err;
    }
}

// The installed program, not only the library: the tiny prewarp exited 139.
TEST(FilterCli, TheProgramRefusesATinyPrewarpWithExitTwo)
{
    const std::string exe = QM_CALC_EXE;
    // `mkdtemp` overwrites the six X characters in place, so it needs a writable buffer that lives
    // through the call; a string literal would not do.
    std::string tmp = (fs::temp_directory_path() / "qm-prewarp-XXXXXX").string();
    const fs::path dir = mkdtemp(tmp.data());
    const int status = std::system((exe + " --circuit \"Big muff\" --iir 48000 --prewarp 1e-320 > " +
                                    (dir / "out").string() + " 2> " + (dir / "err").string())
                                       .c_str());
    // `std::system` returns a wait status, not an exit code, so it must be checked before
    // `WEXITSTATUS` is applied. A crash shows either here or as 128 plus the signal number in the
    // exit code, for example 139 for signal 11, depending on whether the shell stays as the
    // parent.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream out(dir / "out"), err(dir / "err");
    // The extra parentheses make the first argument an expression; without them the line could be
    // parsed as a function declaration. The `{}` is the end-of-stream iterator, so an empty file
    // gives an empty string.
    std::string outText((std::istreambuf_iterator<char>(out)), {}),
        errText((std::istreambuf_iterator<char>(err)), {});
    EXPECT_EQ(outText, "");
    EXPECT_EQ(errText, "quillmark-calc: prewarp frequency 1e-320 Hz is below 1 Hz\n");
    fs::remove_all(dir);
}

// The one-command route: a header from the built program, compiled as C99 and
// C++17 without a warning, whose filter prewarped at 1 kHz gives the analog
// level of the loop routine at the 1 kHz sweep point.
TEST(FilterCli, ExportedHeaderCompilesAndMatchesTheCurveAtItsPrewarpFrequency)
{
    const std::string cc = QM_C_COMPILER, cxx = QM_CXX_COMPILER;
    if (cc.empty())
        GTEST_SKIP() << "no C compiler";
    std::string tmp = (fs::temp_directory_path() / "qm-header-XXXXXX").string();
    const fs::path dir = mkdtemp(tmp.data());
    const std::string exe = QM_CALC_EXE;
    // The added `2>&1` comes after any `> file` in the command, so error text goes into that same
    // file. The raw wait status is returned; it is 0 only when the command exits with 0.
    auto shell = [](const std::string& command) { return std::system((command + " 2>&1").c_str()); };
    for (const char* circuit : {"Bench", "Vox", "E series"}) {
        SCOPED_TRACE(circuit);
        const std::string q = std::string("\"") + circuit + "\"";
        ASSERT_EQ(shell(exe + " --circuit " + q + " --iir 48000 --prewarp 1000 --iir-format c > " +
                        (dir / "filter.h").string()),
                  0);
        // Both headers are included in the same main.c, so this also checks that the single filter
        // and the grid can share one translation unit without clashing names.
        ASSERT_EQ(shell(exe + " --circuit " + q +
                        " --iir 48000 --prewarp 1000 --iir-format c --knob-grid > " +
                        (dir / "grid.h").string()),
                  0);
        ASSERT_EQ(shell(exe + " --circuit " + q + " --resolution high > " + (dir / "curve.csv").string()), 0);
        // Comparing with a `std::string` compares the characters; two `const char*` would be
        // compared by address. The prefixes are spelled out here, which pins the identifiers that
        // the export derives from circuit names.
        const std::string id = circuit == std::string("E series") ? "qm_e_series"
                               : circuit == std::string("Vox")    ? "qm_vox"
                                                                  : "qm_bench";
        // The generated program feeds a unit impulse through the filter from a zeroed state and
        // sums the response against a cosine and a sine at 1 kHz, which gives the filter's level
        // there in dB. The 400000 samples, over 8 s at 48 kHz, let the tail die away. The stream
        // is a temporary, so the file is closed before the compiler reads it.
        std::ofstream(dir / "main.c")
            << "#include <math.h>\n#include <stdio.h>\n#include <string.h>\n"
               "#include \"filter.h\"\n#include \"grid.h\"\n"
               "int main(void)\n{\n"
               "    "
            << id << "_state st;\n    long n;\n    double re = 0.0, im = 0.0;\n"
            << "    const double w = 2.0 * 3.14159265358979323846 * 1000.0 / 48000.0;\n"
               "    memset(&st, 0, sizeof st);\n"
               "    for (n = 0; n < 400000; ++n) {\n"
               "        const double y = "
            << id
            << "_process(&st, n == 0 ? 1.0 : 0.0);\n"
               "        re += y * cos(w * (double)n);\n        im -= y * sin(w * (double)n);\n"
               "    }\n"
               "    printf(\"%.17g\\n\", 10.0 * log10(re * re + im * im));\n"
               "    return 0;\n}\n";
        const std::string flags = " -Wall -Wextra -pedantic -Werror -I" + dir.string() + " ";
        ASSERT_EQ(shell(cc + " -std=c99" + flags + "-o " + (dir / "c").string() + " " +
                        (dir / "main.c").string() + " -lm"),
                  0);
        // `-x c++` has to stand before main.c, since it sets the language of the inputs that
        // follow and overrides the .c ending.
        ASSERT_EQ(shell(cxx + " -std=c++17" + flags + "-x c++ -o " + (dir / "cxx").string() + " " +
                        (dir / "main.c").string()),
                  0);
        // Starts as NaN so that a missing row cannot pass: `EXPECT_NEAR` fails when either value
        // is NaN. `level` below starts the same way for a program that prints nothing.
        double curve1k = NAN;
        std::ifstream csv(dir / "curve.csv");
        // Sweep point 384 is 10^(384/128) = 1000 Hz. `rfind` with position 0 tests for a prefix,
        // and the level is the field after the last comma.
        for (std::string line; std::getline(csv, line);)
            if (line.rfind("384,", 0) == 0)
                curve1k = std::strtod(line.substr(line.rfind(',') + 1).c_str(), nullptr);
        for (const char* bin : {"c", "cxx"}) {
            ASSERT_EQ(shell((dir / bin).string() + " > " + (dir / "out.txt").string()), 0);
            std::ifstream in(dir / "out.txt");
            double level = NAN;
            in >> level;
            // A bilinear filter prewarped at 1 kHz equals the analog response at that frequency,
            // so the tolerance covers just rounding and the cut-off tail. At other frequencies the
            // two would differ.
            EXPECT_NEAR(level, curve1k, 1e-6) << bin;
        }
    }
    fs::remove_all(dir);
}

namespace {

// Three steps up from this source file, through core and tests, reach the project root. The path
// is fixed at compile time, so the source tree must still be in place when the test runs.
std::string Example(const char* name)
{
    return (fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / name).string();
}

// A netlist of `knobs` .step knobs k1, k2, ..., each moving one resistor of a chain.
std::string SteppedKnobs(int knobs)
{
    // Builds the chain in, n1, n2, ... out, so `knobs` must be at least 1. The `+1` keeps a
    // resistor at 1 ohm when its knob is 0. Each parameter starts at 0.5 within a step range of 0
    // to 1, which the export shows as position 50.
    std::string text = "stepped\nV1 in 0 AC 1\n", params = ".param";
    for (int k = 1; k <= knobs; ++k) {
        const std::string n = std::to_string(k);
        const std::string from = k == 1 ? "in" : "n" + std::to_string(k - 1),
                          to = k == knobs ? "out" : "n" + n;
        text += "R" + n + " " + from + " " + to + " {10k*k" + n + "+1}\n.step param k" + n + " list 0 1\n";
        params += " k" + n + "=0.5";
    }
    return text + "C1 out 0 10n\n" + params + "\n.end\n";
}

} // namespace

// A netlist's .param and .step knobs are the setting and the grid of every
// export, by their names, and the grid's filters are those of their settings.
TEST(FilterCli, ANetlistsKnobsAreInTheSettingAndTheGridOfEveryFormat)
{
    const std::string fender = Example("fender-ltspice.net");
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"--circuit-file", fender, "--iir", "48000"};
        args.insert(args.end(), more.begin(), more.end());
        const CalcRun r = Calc(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    // The expected order is treble, bass, mid, unlike the bass, mid, treble order of the built-in
    // circuits.
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> want;
    } cases[] = {
        {{"--iir-format", "json"}, {"\"controls\": {\"treble\": 50, \"bass\": 50, \"mid\": 50}"}},
        {{"--iir-format", "json", "--knob-grid"},
         {"\"controls\": {\"treble\": 50, \"bass\": 50, \"mid\": 50}",
          "\"grid_controls\": [\"treble\", \"bass\", \"mid\"]"}},
        {{"--iir-format", "c"}, {" * Circuit: fender-slope. treble 50, bass 50, mid 50.\n"}},
        {{"--iir-format", "c", "--knob-grid"},
         {"(qm_fender_slope_grid_state *st, int treble, int bass, int mid,"}},
        {{"--iir-format", "faust"}, {"// Circuit: fender-slope. treble 50, bass 50, mid 50.\n"}},
    };
    for (const auto& c : cases) {
        const std::string out = run(c.args);
        for (const char* want : c.want)
            EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out.substr(0, 600);
    }

    // The grid's row at treble 30, bass 70, mid 0 is the filter of that setting.
    const std::vector<std::string> grid = Lines(run({"--knob-grid"}));
    EXPECT_EQ(grid[0], "treble,bass,mid,section,b0,b1,b2,a1,a2");
    const std::vector<std::string> one =
        Lines(run({"--knob", "treble=30", "--knob", "bass=70", "--knob", "mid=0"}));
    // Guards the subtraction below: without a header and at least one section, `sections` would be
    // 0 or wrap around.
    ASSERT_GT(one.size(), 1u);
    const std::size_t sections = one.size() - 1;
    ASSERT_EQ(grid.size(), 1 + 1331 * sections);
    // The first knob varies slowest and the last fastest, in steps of 10. Treble 30, bass 70, mid
    // 0 are indices 3, 7, 0, so the setting is number (3 * 11 + 7) * 11 + 0 = 440. With two
    // sections its first row is 1 + 880 = 881, the 1 being the header.
    const std::size_t row = 1 + ((3 * 11 + 7) * 11 + 0) * sections;
    for (std::size_t s = 0; s < sections; ++s)
        EXPECT_EQ(grid[row + s], "30,70,0," + one[1 + s]);
}

// Past 11 x 11 x 11 settings a grid is refused before any filter is made, with
// the limit and the way out; a knob given its place leaves the grid.
TEST(FilterCli, AKnobGridPastThreeKnobsIsRefusedUnlessKnobsKeepTheirPlace)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("qm-grid-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string four = (dir / "four.cir").string(), seven = (dir / "seven.cir").string();
    std::ofstream(four) << SteppedKnobs(4);
    std::ofstream(seven) << SteppedKnobs(7);

    // The count is 11 to the power of the free knobs: 11^4 = 14641. In the second case `--knob
    // k1=0` holds one of seven, leaving 11^6 = 1771561, still too many, and the message lists just
    // the six that remain.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--circuit-file", four, "--iir", "48000", "--knob-grid"},
         "a knob grid over the 4 knobs k1, k2, k3, k4 has 14641 settings, more than the 1331 (11 x 11 x 11) "
         "a "
         "grid may hold; give knobs their place with --knob NAME=POS to keep them out of the grid"},
        {{"--circuit-file", seven, "--iir", "48000", "--knob-grid", "--iir-format", "c", "--knob", "k1=0"},
         "the 6 knobs k2, k3, k4, k5, k6, k7 has 1771561 settings, more than the 1331"},
    };
    for (const auto& c : refused) {
        const CalcRun r = Calc(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }

    // The core refuses before it designs a single filter.
    const TNetlistCircuit read = ReadNetlist(SteppedKnobs(7));
    // Counts calls of the design callback. Staying at 0 shows that the size is checked up front,
    // not after some of the 11^7 settings have been worked through. The filter returned is a mere
    // pass-through section.
    int designed = 0;
    EXPECT_THROW(BuildKnobGrid(read.circuit, DefaultDesign(read.circuit),
                               [&](const TDesign&) {
                                   ++designed;
                                   return TDigitalFilter{48000, 0, {{1, 0, 0, 0, 0}}};
                               }),
                 KnobGridSizeError);
    EXPECT_EQ(designed, 0);

    // Holding one of four knobs leaves 11^3 = 1331 settings, exactly the limit, which is still
    // accepted. "K2" is given in upper case for the knob k2, so the name must match regardless of
    // case.
    const CalcRun held = Calc(
        {"--circuit-file", four, "--iir", "48000", "--knob-grid", "--iir-format", "json", "--knob", "K2=20"});
    ASSERT_EQ(held.code, 0) << held.err;
    EXPECT_NE(held.out.find("\"controls\": {\"k1\": 50, \"k2\": 20, \"k3\": 50, \"k4\": 50}"),
              std::string::npos)
        << held.out.substr(0, 400);
    // The held knob keeps its place in "controls" above but is absent from "grid_controls" and
    // from the grid entries, the last of which has the three free knobs at 100.
    EXPECT_NE(held.out.find("\"grid_controls\": [\"k1\", \"k3\", \"k4\"]"), std::string::npos);
    EXPECT_NE(held.out.find("{\"k1\": 100, \"k3\": 100, \"k4\": 100, \"sections\""), std::string::npos);
    fs::remove_all(dir);
}
