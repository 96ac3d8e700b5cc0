/*
 * Drives the command-line calculator and compares its exit code, standard output and standard
 * error with numbers worked out straight from the core library. Calc runs a case inside this
 * process, the parsing helpers turn the printed CSV back into doubles, and Direct, Evaluate or
 * TNetwork supply the expected values. Where the environment or a real locale matters, RunBuilt
 * starts the built program through a shell instead. The Cli fixture gives a test its own scratch
 * folder and puts back the process-wide number format, which some tests switch to a decimal comma.
 * Refusals share one contract: exit code 2, empty standard output and a message on standard error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/calccli.h"
#include "doc/core/export_spice.h"
#include "calc/evaluate.h"
#include "circuit/core/spiceread.h"
#include "doc/core/document.h"
#include "model/core/exportnumber.h"
#include "calc/calcparams.h"
#include "calc/nodal.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "circuit/core/builtins.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"

namespace {

// A path in the temporary folder of this process's own, so runs of the suite
// side by side do not share files.
std::filesystem::path ScratchPath(const std::string& name)
{
    // The process id goes in front of the extension, so the ending survives: "qm-cli-bad.cir" in
    // process 42 becomes "qm-cli-bad-42.cir". The split is at the first dot. A name without a dot,
    // such as "qm-cli-steps", is kept whole, since substr with a count of npos takes the full
    // string, and gets the id at its end.
    const std::size_t dot = name.find('.');
    // The test for npos has to come before the second substr, which would throw out_of_range if it
    // were asked to start there.
    return std::filesystem::temp_directory_path() / (name.substr(0, dot) + "-" + std::to_string(::getpid()) +
                                                     (dot == std::string::npos ? "" : name.substr(dot)));
}

using namespace qm;

// What one run left behind. The two streams are kept apart so that a test can require a refusal to
// leave standard output empty.
struct Result {
    int code;
    std::string out, err;
};

// The arguments as one line, to say which case failed.
std::string Joined(const std::vector<std::string>& args)
{
    // The line is for trace messages and nothing is quoted in it, so an empty argument shows as
    // two spaces in a row and an argument with a space looks like two.
    std::string line;
    for (const std::string& a : args)
        line += a + " ";
    return line;
}

// Runs the tool in this process without a shell. The arguments leave out the program name, and
// they may be empty or contain spaces because nothing splits them. The run sees this process's
// global state, so a number format set with UseComma or an edit to SymbolList is in place while it
// works.
Result Calc(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    // The code is taken first, so both streams hold their full text by the time they are copied
    // into the result.
    const int code = RunCalc(args, out, err);
    return {code, out.str(), err.str()};
}

// A newline at the end of the text gives no extra empty line, which is why a curve counts as its
// header plus its points. A carriage return would stay in the line and show up as a difference.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads a number the way the tool must print it, with a point in any locale, because from_chars
// ignores the locale. The whole text has to be used up: "1,5" stops at the comma and fails the
// check. The failure is recorded without ending the test, and what was read so far, or 0, is
// returned.
double ParseDouble(std::string_view text)
{
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    return v;
}

// Level column of a curve as the tool printed it.
std::vector<double> Levels(const std::string& out)
{
    std::vector<double> levels;
    const std::vector<std::string> lines = SplitLines(out);
    for (std::size_t i = 1; i < lines.size(); ++i)
        levels.push_back(ParseDouble(lines[i].substr(lines[i].rfind(',') + 1)));
    return levels;
}

// The curve computed straight from the core, for comparison.
std::vector<double> Direct(const char* key, int bass, int mid, int treble, int step,
                           const std::vector<std::pair<std::string, std::string>>& sets = {})
{
    // A list of its own, filled with the catalogue's defaults before the overrides go in, so
    // neither the program's global list nor an earlier case can influence the expected curve.
    TSymbolList list;
    BuildCatalogue(list);
    for (const auto& [id, info] : sets)
        list.SetInfo(id, info);
    // The loop routine itself, as the sweep evaluates it.
    const TCircuit& circuit = Library().Get(key);
    // The braces keep plain fields from starting with indeterminate values, whichever of them
    // FillCalcParams sets for this circuit.
    TCalcParams params{};
    FillCalcParams(circuit, DesignFromList(circuit, {{"Bass", bass}, {"Mid", mid}, {"Treble", treble}}, list),
                   params);
    const TResponseFunc response = ResponseOf(key);
    TCurve curve;
    SweepLevelInto(
        curve, [&](int a) { return response(params, PointFrequency(a)); }, step);
    // The copy starts at FirstPoint, as Levels does, so the two vectors can be compared whole and
    // a caller subtracts FirstPoint from a point number to index it.
    return std::vector<double>(curve.v, curve.v + PointCount);
}

// One message naming `message` on standard error, nothing on standard output, exit 2.
void ExpectRefused(const std::vector<std::string>& args, const char* message)
{
    // The message may be a fragment, since file names and quoted values can stand around it. These
    // are EXPECT checks, so a loop over many refusals goes on after one fails.
    const Result r = Calc(args);
    EXPECT_EQ(r.code, 2) << message;
    EXPECT_EQ(r.out, "") << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// Fixture for the cases that run the tool. The scratch folder's name holds the process id and the
// test's name, so parallel runs and different tests do not meet in it. The number format is global
// to the process; it is saved before the test body and restored after it, so a test may call
// UseComma without undoing it.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetNumberFormat();
        dir = std::filesystem::temp_directory_path() /
              ("qm_cli_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // GoogleTest calls this after a failed ASSERT too, so a test that stops early passes neither
    // its comma format nor its files on to the next one. remove_all also takes named pipes and
    // nested folders.
    void TearDown() override
    {
        SetNumberFormat(saved);
        std::filesystem::remove_all(dir);
    }
    // Binary mode keeps carriage returns, byte-order marks and zero bytes exactly as the test
    // gives them. The stream is a temporary, so the file is flushed and closed before its path is
    // returned and the tool can read it at once. Writing the same name again replaces the earlier
    // content.
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Sets the program's own number format. The point becomes the thousands separator, so a number
    // that passes through this format where it should not comes out visibly different. A locale of
    // the C library is tried separately, by starting the built program with LC_ALL.
    static void UseComma()
    {
        TNumberFormat f;
        f.decimalSeparator = ',';
        f.thousandSeparator = '.';
        SetNumberFormat(f);
    }

    // The format in force when the test began. SetUp has to fill it before the test body can call
    // UseComma, or TearDown would restore the wrong one.
    TNumberFormat saved;
    // Filled by SetUp. Two tests below shadow it with a local folder from ScratchPath, which
    // TearDown does not know about and which they therefore remove themselves.
    std::filesystem::path dir;
};

// With no arguments the tool must behave as if Marshall, knobs at 50 and medium resolution had
// been given; the expected curve is computed with those settings spelled out.
TEST_F(Cli, DefaultCurveHasTheShapeAndTheValuesOfTheSweep)
{
    const Result r = Calc({});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = SplitLines(r.out);
    // One header line and 445 sweep points. It is an ASSERT because the loop below indexes the
    // lines without further checks.
    ASSERT_EQ(lines.size(), 446u);
    EXPECT_EQ(lines[0], "point,frequency_hz,level_db");
    ASSERT_EQ(r.out.back(), '\n');

    const std::vector<double> expected = Direct("marshall", 50, 50, 50, StepMedium);
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        const std::string& line = lines[std::size_t(a - FirstPoint + 1)];
        SCOPED_TRACE(line);
        const std::size_t c1 = line.find(',');
        const std::size_t c2 = line.find(',', c1 + 1);
        ASSERT_NE(c2, std::string::npos);
        // Exactly two commas may stand in a line. A third would mean an extra column or a number
        // printed with a decimal comma.
        EXPECT_EQ(line.find(',', c2 + 1), std::string::npos);
        EXPECT_EQ(line.substr(0, c1), std::to_string(a));
        // Compared for equality, not closeness: the printed digits must read back to the very
        // double the core computed. The same holds for the level on the next line.
        EXPECT_EQ(ParseDouble(line.substr(c1 + 1, c2 - c1 - 1)), PointFrequency(a));
        EXPECT_EQ(ParseDouble(line.substr(c2 + 1)), expected[std::size_t(a - FirstPoint)]);
    }
    EXPECT_EQ(lines[1].substr(0, 7), "128,10,");
    EXPECT_EQ(lines[257].substr(0, 9), "384,1000,");
}

TEST_F(Cli, OptionsGiveTheCurveOfTheirSettings)
{
    // The arguments of one run beside the settings they should amount to; Direct turns the
    // settings into the expected curve without going through the option parser.
    struct Case {
        std::vector<std::string> args;
        const char* circuit;
        int bass, mid, treble, step;
        std::vector<std::pair<std::string, std::string>> sets;
    };
    // The expected settings carry the parsing rules. Positions outside the scale are clamped, so
    // 150 becomes 100 and -5 becomes 0. Captions match in any letter case, and a value may follow
    // either a space or "=". When a part is set twice the later value wins, also under another
    // case: MR1=47000 and then mr1=68000 leaves 68000.
    const Case cases[] = {
        {{"--resolution", "high"}, "marshall", 50, 50, 50, StepHigh, {}},
        {{"--resolution=low", "--circuit", "Bench"}, "bench", 50, 50, 50, StepLow, {}},
        {{"--circuit", "big MUFF", "--mid", "20"}, "big-muff", 50, 20, 50, StepMedium, {}},
        {{"--circuit", "e series", "--bass", "150", "--treble", "-5"},
         "e-series",
         100,
         50,
         0,
         StepMedium,
         {}},
        {{"--bass", "0", "--mid", "100", "--treble", "7"}, "marshall", 0, 100, 7, StepMedium, {}},
        {{"--set", "MR1=47000", "--set", "MR3=500000|2", "--set", "mr1=68000"},
         "marshall",
         50,
         50,
         50,
         StepMedium,
         {{"MR1", "68000"}, {"MR3", "500000|2"}}},
        {{"--circuit", "Bench", "--set", "SL1=4.5|450"},
         "bench",
         50,
         50,
         50,
         StepMedium,
         {{"SL1", "4.5|450"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Calc(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Levels(r.out), Direct(c.circuit, c.bass, c.mid, c.treble, c.step, c.sets));
    }
    // The cases above must not all be the default curve in disguise.
    EXPECT_NE(Levels(Calc({"--circuit", "Bench"}).out), Levels(Calc({}).out));
    EXPECT_NE(Levels(Calc({"--set", "MR1=68000"}).out), Levels(Calc({}).out));
}

// Columns of a CSV curve by header name.
std::map<std::string, std::vector<double>> Columns(const std::string& out)
{
    const std::vector<std::string> lines = SplitLines(out);
    std::vector<std::string> names;
    std::map<std::string, std::vector<double>> columns;
    // The first line gives the names, and cells of later lines are matched to them by position.
    // Cells beyond the last name are dropped. A column that received no number is missing from the
    // map, not present and empty, which is what the count() tests of the callers rely on.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::size_t k = 0;
        for (std::string cell; std::getline(in, cell, ','); ++k) {
            if (i == 0)
                names.push_back(cell);
            else if (k < names.size())
                columns[names[k]].push_back(ParseDouble(cell));
        }
    }
    return columns;
}

TEST_F(Cli, OutputListLoadAndNetlist)
{
    // The expected header follows the order in which --output lists the quantities, and zin takes
    // two columns, magnitude and phase. An empty pair of braces in the load means that this half
    // of it is not given.
    struct Case {
        std::vector<std::string> args;
        std::string header;
        TLoad load;
        int step;
    };
    const Case cases[] = {
        {{"--output", "phase"}, "point,frequency_hz,phase_deg", {}, StepMedium},
        {{"--output=zin,level", "--resolution", "low"},
         "point,frequency_hz,zin_ohm,zin_phase_deg,level_db",
         {},
         StepLow},
        {{"--output", "level,phase,zin", "--load-r", "470k", "--load-c", "220p"},
         "point,frequency_hz,level_db,phase_deg,zin_ohm,zin_phase_deg",
         {470e3, EngToFloat("220p")},
         StepMedium},
        {{"--load-c=1.5e-9", "--output", "level,phase"},
         "point,frequency_hz,level_db,phase_deg",
         {{}, 1.5e-9},
         StepMedium},
        {{"--load-r", "100000", "--output", "level"}, "point,frequency_hz,level_db", {1e5, {}}, StepMedium},
        // The SPICE spelling of mega, pasted from a netlist.
        {{"--load-r", "1MEG", "--load-c", "1E-15"}, "point,frequency_hz,level_db", {1e6, 1e-15}, StepMedium},
    };
    // The comma format set in the second round stays in force until TearDown, so the checks after
    // this loop run under it as well.
    for (bool commaLocale : {false, true}) {
        if (commaLocale)
            UseComma();
        for (const Case& c : cases) {
            SCOPED_TRACE(Joined(c.args));
            std::vector<std::string> args = c.args;
            // Treble 20 is away from the middle, so a run that ignored the knob would not match.
            // Bass and mid are named on neither side and take their defaults in both.
            args.insert(args.end(), {"--circuit", "Hiwatt", "--treble", "20"});
            const Result r = Calc(args);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(SplitLines(r.out)[0], c.header);
            const auto got = Columns(r.out);

            // What the core gives for these settings: the level as the sweep
            // has it, phase and impedance exact at every point.
            TSymbolList list;
            BuildCatalogue(list);
            const TCircuit& hiwatt = Library().Get("hiwatt");
            const TDesign design = DesignFromList(hiwatt, {{"Treble", 20}}, list, c.load);
            const TNetwork net(hiwatt, design);
            const TCurveSet curves = Evaluate(hiwatt, design, c.step, evLevel);
            for (int a = FirstPoint; a <= LastPoint; ++a) {
                const std::size_t i = std::size_t(a - FirstPoint);
                const TNodalPoint p = net.Solve(AtFrequency(PointFrequency(a)));
                // Quantities the case did not ask for are skipped here; the header check above is
                // what makes sure that the requested ones were printed. ASSERT ends the test at
                // the first wrong point, which spares hundreds of follow-up messages.
                if (got.count("level_db")) {
                    ASSERT_EQ(got.at("level_db")[i], curves.level[a]) << a;
                }
                if (got.count("phase_deg")) {
                    ASSERT_EQ(got.at("phase_deg")[i], PhaseDeg(p.transfer)) << a;
                }
                if (got.count("zin_ohm")) {
                    ASSERT_EQ(got.at("zin_ohm")[i], std::abs(p.zin)) << a;
                    ASSERT_EQ(got.at("zin_phase_deg")[i], PhaseDeg(p.zin)) << a;
                }
            }
        }
    }
    // A load changes the level; the netlist is the export's, load included.
    EXPECT_NE(Levels(Calc({"--load-r", "10k"}).out), Levels(Calc({}).out));
    TSymbolList list;
    BuildCatalogue(list);
    list.SetInfo("VR1", "68000");
    // The options appear in mixed order, with --netlist in the middle, and the result must equal
    // the exporter's text character for character. The list edited above plays the part of --set,
    // and the TLoad with an empty first field that of --load-c 1n.
    const Result net =
        Calc({"--circuit", "vox", "--set", "VR1=68000", "--bass", "30", "--netlist", "--load-c", "1n"});
    ASSERT_EQ(net.code, 0) << net.err;
    const TCircuit& vox = Library().Get("vox");
    EXPECT_EQ(net.out, SpiceNetlist(vox, DesignFromList(vox, {{"Bass", 30}}, list, TLoad{{}, 1e-9})));
}

// A capacitor at 0 is the natural way to take it out: the curve is the open
// circuit's, a number on every line. A shorted output is -inf dB, as the help says.
TEST_F(Cli, PartsTakenOutGiveANumberOnEveryLine)
{
    const struct {
        std::vector<std::string> args;
        const char* circuit;
        const char* id;
    } cases[] = {
        {{"--set", "MC1=0"}, "marshall", "MC1"},
        {{"--circuit", "Hiwatt", "--set", "HR1=0"}, "hiwatt", "HR1"},
        {{"--circuit", "Fender", "--set", "FC3=0"}, "fender", "FC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Calc(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        // The text is put in lower case first so that "nan", "NaN" and "-nan" are all found by one
        // search.
        EXPECT_EQ(LowerCaseAscii(r.out).find("nan"), std::string::npos);
        TSymbolList list;
        BuildCatalogue(list);
        list.SetInfo(c.id, "0");
        const TCircuit& circuit = Library().Get(c.circuit);
        const TNetwork net(circuit, DesignFromList(circuit, {}, list));
        const std::vector<double> got = Levels(r.out);
        // Compares points that lie StepMedium apart, the step of the default resolution, with the
        // solution of the whole network. Two routes of calculation may round differently, hence
        // the tolerance. A NaN on either side fails ASSERT_NEAR, because no comparison with NaN is
        // true.
        for (int a = FirstPoint; a <= LastPoint; a += StepMedium)
            ASSERT_NEAR(got[std::size_t(a - FirstPoint)],
                        LevelDb(net.Transfer(AtFrequency(PointFrequency(a)))), 1e-9)
                << a;
    }
    const Result all =
        Calc({"--set", "MC1=0", "--set", "MC2=0", "--set", "MC3=0", "--output", "level,phase,zin"});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(LowerCaseAscii(all.out).find("nan"), std::string::npos);
    // rfind with position 0 can match only at the start of the line, so the test passes over the
    // header and nothing else. For the rest, the text after the last comma must be exactly "-inf".
    for (const std::string& line : SplitLines(Calc({"--set", "MR5=0"}).out))
        if (line.rfind("point", 0) != 0) {
            EXPECT_EQ(line.substr(line.rfind(',') + 1), "-inf") << line;
        }
}

TEST_F(Cli, DocumentLoadAppliesAndTheOptionsOverrideIt)
{
    // The document holds its capacitance with a decimal comma, 4,7E-10, and must be understood as
    // the 470p typed below. Both documents name the same Tab, so the load is the one difference
    // between them.
    const std::string doc = WriteFile("loaded.qsf", "Tab=Fender\r\nLoadR=220000\r\nLoadC=4,7E-10\r\n");
    const std::string plain = WriteFile("plain.qsf", "Tab=Fender\r\n");
    auto level = [&](const std::vector<std::string>& args) { return Levels(Calc(args).out); };
    EXPECT_EQ(level({doc}), level({plain, "--load-r", "220k", "--load-c", "470p"}));
    // The two halves of the load are overridden separately: a resistance on the command line
    // replaces 220000 while the document's 470 pF stays in force.
    EXPECT_EQ(level({doc, "--load-r", "1M"}), level({plain, "--load-r", "1M", "--load-c", "470p"}));
    // Without this the equalities above would also hold if loads were ignored everywhere.
    EXPECT_NE(level({doc}), level({plain}));
}

TEST_F(Cli, OutputUsesAPointWhateverTheLocale)
{
    const Result plain = Calc({"--circuit", "Fender", "--set", "FC1=3.3E-10"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    UseComma();
    const Result comma = Calc({"--circuit", "Fender", "--set", "FC1=3.3E-10"});
    ASSERT_EQ(comma.code, 0) << comma.err;
    // The complete text is compared, which covers the point, frequency and level columns together.
    // A decimal comma in a CSV line would also shift its columns.
    EXPECT_EQ(comma.out, plain.out);
}

// Typed numbers are read as the output is written: "." only, in any locale.
TEST_F(Cli, CommandLineNumbersTakeAPointOnly)
{
    for (bool commaLocale : {false, true}) {
        SCOPED_TRACE(commaLocale ? "comma locale" : "point locale");
        if (commaLocale)
            UseComma();
        // Every identifier here has three letters, so substr(4) drops it with its "=" and leaves
        // the value. The message must quote that value as it was typed. The comma is refused in a
        // DC resistance and in front of a taper code too, not just in a plain value.
        for (const char* set : {"FR1=1,000", "FC1=3,3E-10", "SL1=6|400,5", "FR2=250000,5|1"}) {
            SCOPED_TRACE(set);
            const Result r = Calc({"--circuit", "Fender", "--set", set});
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(std::string(set).substr(4)), std::string::npos) << r.err;
        }
        // Under the comma format the point is the thousands separator, yet 1.5E5 must still mean
        // 150000 in both rounds.
        const Result point = Calc({"--circuit", "Fender", "--set", "FR1=1.5E5"});
        ASSERT_EQ(point.code, 0) << point.err;
        EXPECT_EQ(Levels(point.out), Direct("fender", 50, 50, 50, StepMedium, {{"FR1", "150000"}}));
    }
}

TEST_F(Cli, DocumentIsAppliedLikeTheLoaderBeforeTheOptions)
{
    // One document with several rules in it. Pos1, Pos2 and Pos3 are bass, mid and treble; 150 and
    // -5 are clamped to 100 and 0, and the empty Pos3 leaves treble at 50. The identifier fc1 is
    // taken in lower case, and 3,3E-10 is read with its decimal comma.
    const std::string doc =
        WriteFile("design.qsf", "Tab=Fender\r\nPos1=150\r\nPos2=-5\r\nPos3=\r\nFR1=47000\r\nfc1=3,3E-10\r\n");
    const std::vector<std::pair<std::string, std::string>> docSets = {{"FR1", "47000"}, {"FC1", "3.3E-10"}};

    struct Case {
        std::vector<std::string> args;
        const char* circuit;
        int bass, mid, treble;
        std::vector<std::pair<std::string, std::string>> sets;
    };
    // The second case puts --set in front of the document and still expects 68000, so options win
    // by their kind and not by their place. In the third, --circuit replaces the document's Tab
    // and --mid its Pos2, while bass 100 is kept from the document.
    const Case cases[] = {
        {{doc}, "fender", 100, 0, 50, docSets},
        {{"--set", "FR1=68000", doc}, "fender", 100, 0, 50, {{"FR1", "68000"}, {"FC1", "3.3E-10"}}},
        {{doc, "--circuit", "Vox", "--mid", "30"}, "vox", 100, 30, 50, docSets},
    };
    for (const Case& c : cases) {
        const Result r = Calc(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Levels(r.out), Direct(c.circuit, c.bass, c.mid, c.treble, StepMedium, c.sets));
    }

    // A leading byte-order mark does not hide the first line.
    const std::string marked = WriteFile("marked.qsf", "\xEF\xBB\xBFTab=Hiwatt\r\nPos3=5\r\n");
    const Result withMark = Calc({marked});
    ASSERT_EQ(withMark.code, 0) << withMark.err;
    EXPECT_EQ(Levels(withMark.out), Direct("hiwatt", 50, 50, 5, StepMedium));

    // A Tab that differs from a caption only in case selects no page.
    const std::string lower = WriteFile("lower.qsf", "Tab=fender\r\nPos1=20\r\n");
    // The run is accepted and falls back to Marshall, the default circuit, but Pos1=20 is still
    // applied to it.
    const Result r = Calc({lower});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Levels(r.out), Direct("marshall", 20, 50, 50, StepMedium));
}

TEST_F(Cli, BadInputGivesOneMessageLineNothingOnStdoutAndExitTwo)
{
    const std::string badPos = WriteFile("badpos.qsf", "Tab=Vox\r\nPos1=1\r\nPos2=2\r\nPos3=abc\r\n");
    const std::string badComp = WriteFile("badcomp.qsf", "Tab=Vox\nFR2=250000\n");
    // The length is passed because the text contains a zero byte, at which conversion from a plain
    // literal would stop: four characters for "MR1=", three odd bytes, and carriage return with
    // line feed make 9.
    const std::string binary = WriteFile("binary.qsf", std::string("MR1=\0\xff\x01\r\n", 9));
    const std::string missing = (dir / "missing.qsf").string();
    const std::string notDoc = WriteFile("image.qsf", "\x89PNG\r\n\x1a\n\x01\x02=\x03");
    // 2 << 20 is 2 MiB of digits on one line, twice the limit that the message states.
    const std::string huge = WriteFile("huge.qsf", "Tab=Vox\r\n" + std::string(2 << 20, '7'));
    const std::string badLoad = WriteFile("badload.qsf", "Tab=Vox\r\nLoadC=1nF\r\n");
    const std::string negativeLoad = WriteFile("negload.qsf", "Tab=Vox\r\nPos1=5\r\nLoadR=-1\r\n");
    const std::string negativePart = WriteFile("negpart.qsf", "Tab=Hiwatt\r\nHG=-48400\r\n");
    const std::string fifo = (dir / "x.qsf").string();
    // Nothing writes to this pipe, so a tool that opened it and waited for data would hang the
    // suite. It has to be refused by its file type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    // The fragments show what a message owes the user: the option or part, the offending text as
    // typed, and for a document also its path, the key and the line counted from 1. A zero byte is
    // shown as \x00. Captions ignore letter case but not a trailing space, while the words of
    // --resolution must match in case too. Giving two documents is refused even if they are the
    // same file.
    const Case cases[] = {
        {{"--bogus"}, {"--bogus"}},
        {{"-x"}, {"-x"}},
        {{"--bass"}, {"--bass"}},
        {{"--bass", "x"}, {"--bass", "x"}},
        {{"--treble", "5x"}, {"--treble", "5x"}},
        {{"--bass", "+-5"}, {"--bass", "+-5"}},
        {{"--mid=+"}, {"--mid", "+"}},
        {{"--mid", ""}, {"--mid"}},
        {{"--resolution", "ultra"}, {"ultra"}},
        {{"--resolution", "High"}, {"High"}},
        {{"--circuit", "Nope"}, {"Nope"}},
        {{"--circuit", "Big muff "}, {"Big muff "}},
        {{"--set", "XX9=1"}, {"XX9"}},
        {{"--set", "FR1"}, {"FR1"}},
        {{"--set", "FR2=250000"}, {"250000", "FR2"}},
        {{"--set", "MR1=22n"}, {"22n", "MR1"}},
        {{"--set", "SL1=5|x"}, {"5|x", "SL1"}},
        {{"--set", "FR2=250000|7"}, {"FR2", "\"250000|7\" has a taper code other than 0, 1 or 2"}},
        {{"--set", "FR2=250000|256"}, {"FR2", "\"250000|256\" has a taper code other than 0, 1 or 2"}},
        {{"--set", "FR2=250000|01"}, {"FR2", "\"250000|01\" has a taper code other than 0, 1 or 2"}},
        {{missing}, {missing}},
        {{dir.string()}, {dir.string()}},
        {{badPos, badPos}, {badPos}},
        {{badPos}, {badPos, "Line 4", "Pos3", "abc"}},
        {{badComp}, {badComp, "Line 2", "FR2", "250000"}},
        {{binary}, {binary, "Line 1", "MR1", "\\x00"}},
        {{notDoc}, {notDoc, "not a Quillmark document"}},
        {{huge}, {huge, "larger than 1 MiB"}},
        {{fifo}, {fifo, "not a regular file"}},
        {{"/dev/zero"}, {"/dev/zero", "not a regular file"}},
        {{"--set", "MR1=47000", "--circuit", "nowhere"}, {"nowhere"}},
        {{"--output", "level,bogus"}, {"--output", "bogus"}},
        {{"--output", ""}, {"--output"}},
        {{"--output", "phase,"}, {"--output", "phase,"}},
        {{"--output", "zin,level,zin"}, {"--output", "zin", "twice"}},
        {{"--output"}, {"--output"}},
        {{"--load-r", "1,5k"}, {"--load-r", "1,5k", "\".\""}},
        {{"--load-c", "22x"}, {"--load-c", "22x"}},
        {{"--load-r="}, {"--load-r"}},
        {{"--netlist=yes"}, {"--netlist takes no value"}},
        {{"--transfer=1"}, {"--transfer takes no value"}},
        {{"--knob-grid=", "--iir", "48000"}, {"--knob-grid takes no value"}},
        {{"--help=all"}, {"--help takes no value"}},
        {{badLoad}, {badLoad, "Line 2", "LoadC", "1nF"}},
        // No passive part or load is negative, none so large or small that the
        // calculation cannot stay finite, and no info text has a field too many.
        {{"--circuit", "Hiwatt", "--set", "HG=-48400"}, {"HG", "\"-48400\" is negative", "resistance"}},
        {{"--set", "MR5=-1"}, {"MR5", "\"-1\" is negative"}},
        {{"--set", "MR1=1e308"}, {"MR1", "\"1e308\" is out of range", "1 G\u03a9"}},
        {{"--set", "MR2=1e100|1"}, {"MR2", "has a value that is out of range"}},
        {{"--set", "MC1=1e-300"}, {"MC1", "\"1e-300\" is out of range", "capacitance", "1 fF"}},
        {{"--set", "SL1=6|-1"}, {"SL1", "has a DC resistance that is negative"}},
        {{"--set", "MR2=1e3|1|1"}, {"MR2", "\"1e3|1|1\" has more than two fields separated by \"|\""}},
        {{"--set", "SL1=6|400|0"}, {"SL1", "more than two fields"}},
        {{"--load-r", "-1"}, {"--load-r", "\"-1\" is negative"}},
        {{"--load-c", "-1p"}, {"--load-c", "\"-1p\" is negative"}},
        {{"--load-c", "1e308", "--transfer"}, {"--load-c", "\"1e308\" is out of range", "1 mF"}},
        {{"--load-c", "1e-100", "--transfer"}, {"--load-c", "\"1e-100\" is out of range", "1 fF"}},
        {{"--load-r", "2e12"}, {"--load-r", "out of range"}},
        {{negativeLoad}, {negativeLoad, "Line 3", "LoadR", "\"-1\" is negative"}},
        {{negativePart}, {negativePart, "Line 2", "HG", "\"-48400\" is negative"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Calc(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Needed before the next check: for an empty string find gives npos and size() - 1 wraps
        // round to the same number, so the comparison would pass with no message at all.
        ASSERT_FALSE(r.err.empty());
        // The first newline must be the last character, which means one line, properly ended.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.err.find(m), std::string::npos) << r.err << " should mention " << m;
    }
}

// A number no double holds (it was taken as 0, an open capacitor or a short)
// is refused at every entry with the message of the range's own ends.
TEST_F(Cli, NumbersPastTheDoublesAreRefusedAsTheRangesEndsAre)
{
    // The netlist supplies a part C1, so that --set is also tried on a circuit read from a file,
    // where the names come from the netlist and not from the catalogue.
    const std::string rc = WriteFile("rc.cir", "rc\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1n\n.end\n");
    // "X" stands for the number.
    const std::vector<std::vector<std::string>> entries = {
        {"--set", "MC1=X"}, {"--set", "SL1=6|X"}, {"--set", "MR2=X|1"},
        {"--load-c", "X"},  {"--load-r", "X"},    {"--circuit-file", rc, "--set", "C1=X"},
        {"DOC:MC1=X"},      {"DOC:LoadC=X"},
    };
    // The number, and the one at the range's end whose message it shares.
    const std::pair<const char*, const char*> numbers[] = {{"1e-400", "1e-320"},
                                                           {"1E-400", "1E-320"},
                                                           {"-1e-400", "-1e-320"},
                                                           {"1e400", "1e308"},
                                                           {"-1e400", "-1e308"}};
    // Puts the number in place of the X and runs the entry. An entry that starts with "DOC:" is
    // turned into a line of a document, written afresh for each call, and the document's path
    // becomes the argument.
    auto with = [&](const std::vector<std::string>& entry, const std::string& number) {
        std::vector<std::string> args;
        for (std::string a : entry) {
            // The netlist's path is left alone, since the name of the temporary folder may happen
            // to contain an X.
            if (const std::size_t x = a.find('X'); x != std::string::npos && a != rc)
                a.replace(x, 1, number);
            if (a.rfind("DOC:", 0) == 0)
                a = WriteFile("d.qsf", "Tab=Marshall\r\n" + a.substr(4) + "\r\n");
            args.push_back(a);
        }
        return Calc(args);
    };
    for (const auto& entry : entries)
        for (const auto& [number, end] : numbers) {
            // 1e-400 is below the smallest double and 1e400 above the largest, whereas 1e-320 and
            // 1e308 can still be held. The run with the number that fits supplies the message, its
            // number is swapped for the other one, and the two texts must then agree exactly.
            // Nobody has to repeat the message's wording here.
            SCOPED_TRACE(Joined(entry) + number);
            const Result past = with(entry, number);
            const Result atEnd = with(entry, end);
            EXPECT_EQ(past.code, 2);
            EXPECT_EQ(past.out, "");
            std::string want = atEnd.err;
            // replace would throw if the number were not found, so its presence is asserted first.
            ASSERT_NE(want.find(end), std::string::npos) << want;
            want.replace(want.find(end), std::string(end).size(), number);
            EXPECT_EQ(past.err, want);
            // Makes sure that the shared message is the one that states the permitted range, for
            // the negative numbers as well.
            EXPECT_NE(want.find(" must be 0 or from "), std::string::npos) << want;
        }
}

// An option that the chosen output would drop is refused, not ignored; the
// combinations that do take effect still run.
TEST_F(Cli, OptionsThatCannotTakeEffectAreRefused)
{
    // The first two cases give the same pair of options in opposite order and expect the same
    // message, so the order must not matter. --resolution has a bearing on the level alone, which
    // is why it is refused for phase and zin and accepted as soon as level is among the outputs.
    const struct {
        std::vector<std::string> args;
        const char* message; // nullptr: accepted
    } cases[] = {
        {{"--netlist", "--output", "phase"}, "--output cannot be given with --netlist"},
        {{"--output=level", "--netlist"}, "--output cannot be given with --netlist"},
        {{"--netlist", "--resolution", "high"}, "--resolution cannot be given with --netlist"},
        {{"--transfer", "--output", "level"}, "--output cannot be given with --transfer"},
        {{"--transfer", "--resolution", "low"}, "--resolution cannot be given with --transfer"},
        {{"--iir", "48000", "--output", "zin"}, "--output cannot be given with --iir"},
        {{"--resolution=medium", "--iir", "48000", "--knob-grid"}, "--resolution cannot be given with --iir"},
        {{"--netlist", "--transfer"}, "--netlist cannot be given with --transfer or --iir"},
        {{"--transfer", "--knob-grid"}, "--knob-grid needs --iir RATE"},
        {{"--netlist", "--iir-format", "json"}, "--iir-format needs --iir RATE"},
        {{"--output", "phase,zin", "--resolution", "high"}, "--resolution needs level in --output"},
        {{"--resolution", "low", "--output", "zin"}, "--resolution needs level in --output"},
        {{"--output", "zin,level", "--resolution", "low"}, nullptr},
        {{"--resolution", "high", "--output", "level"}, nullptr},
        {{"--netlist", "--load-r", "1M", "--load-c", "100p"}, nullptr},
        {{"--transfer", "--load-r", "1M"}, nullptr},
        {{"--iir", "48000", "--load-c", "220p", "--prewarp", "1000", "--iir-format", "c"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Calc(c.args);
        if (!c.message) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_FALSE(r.out.empty());
            continue;
        }
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // The whole text is compared here, program name and newline included, so a second
        // complaint or a note beside the message would fail.
        EXPECT_EQ(r.err, std::string("quillmark-calc: ") + c.message + "\n");
    }
}

TEST_F(Cli, HelpVersionAndTheGlobalListLeftAsItWas)
{
    const Result help = Calc({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    // A result of 0 from rfind with position 0 means that the help begins with this text.
    EXPECT_EQ(help.out.rfind("Usage: quillmark-calc [DOCUMENT.qsf]", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--resolution low|medium|high"), std::string::npos);
    // The --circuit text names every circuit of the catalogue, each on one line.
    const std::size_t from = help.out.find("--circuit CAPTION    ");
    const std::size_t to = help.out.find("(letter case ignored)\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The search is confined to the description of --circuit, so a caption that the help mentions
    // elsewhere does not count as listed.
    const std::string circuits = help.out.substr(from, to - from);
    for (const TCircuit& c : BuiltInCircuits()) {
        const std::string caption = c.caption;
        // A caption with a space must be shown in quotation marks, the way it has to be typed in a
        // shell; one without a space is looked up bare.
        const std::string shown = caption.find(' ') == std::string::npos ? caption : '"' + caption + '"';
        EXPECT_NE(circuits.find(shown), std::string::npos) << shown;
    }

    const Result version = Calc({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "quillmark-calc 1.4.0.60\n");

    // A run works on its own list: it reads nothing from the program's list and
    // leaves none of its edits there.
    SymbolList.Clear();
    BuildCatalogue(SymbolList);
    const Result plain = Calc({});
    // 1234 in the program's list must not change the default curve. The run after that sets the
    // same part to 47000, and the 1234 must still be there when it ends.
    SymbolList.SetInfo("MR1", "1234");
    EXPECT_EQ(Calc({}).out, plain.out);
    ASSERT_EQ(Calc({"--set", "MR1=47000", "--set", "FR1=1000"}).code, 0);
    EXPECT_EQ(SymbolList.GetInfo("MR1"), "1234");
    // Brings MR1 back to its catalogue value, so that the comparison below finds nothing but
    // traces of the runs, such as the FR1=1000 given above. It also leaves the global list at its
    // defaults for the tests that follow.
    SymbolList.SetInfo("MR1", "33000");
    TSymbolList defaults;
    BuildCatalogue(defaults);
    ASSERT_EQ(SymbolList.Count(), defaults.Count());
    for (int i = 0; i < defaults.Count(); ++i)
        EXPECT_EQ(SymbolList.GetInfo(defaults.Names(i)), defaults.GetInfo(defaults.Names(i)));
}

// Runs the built program by the shell, `before` its name and `args` after it;
// what the command writes into `out`, and the exit status.
int RunBuilt(const std::string& before, const std::string& args, std::string& out)
{
    // The program's path stands in single quotes so that spaces in it do no harm. The text before
    // it is left unquoted on purpose: NAME=value in that place becomes an environment variable for
    // this one command and does not touch the test process.
    const std::string command = before + " '" + QM_CALC_EXE + "' " + args;
    FILE* p = ::popen(command.c_str(), "r");
    // -1 stands for a shell that could not be started, and below for a command that did not exit
    // normally. An exit status lies between 0 and 255, so the two cannot be confused.
    if (!p)
        return -1;
    char buf[4096];
    out.clear();
    // The pipe is read to its end before pclose waits for the command; a command with more output
    // than the pipe holds would otherwise not get to finish. popen delivers standard output alone,
    // so callers that want the errors add 2>&1 to the arguments.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built program, as a script would run it.
TEST_F(Cli, BuiltProgramPrintsTheCurveAndRejectsBadInput)
{
    // Standard error is thrown away, which makes the output comparable with the out stream of a
    // run in this process and leaves it empty for a refusal.
    const auto runProcess = [](const std::string& args, std::string& out) {
        return RunBuilt("", args + " 2>/dev/null", out);
    };
    std::string out;
    ASSERT_EQ(runProcess("--resolution high --circuit Hiwatt --bass 30", out), 0);
    const Result inProcess = Calc({"--resolution", "high", "--circuit", "Hiwatt", "--bass", "30"});
    ASSERT_EQ(inProcess.code, 0);
    EXPECT_EQ(SplitLines(out).size(), 446u);
    EXPECT_EQ(out, inProcess.out);

    EXPECT_EQ(runProcess("--circuit Nope", out), 2);
    EXPECT_EQ(out, "");
}

// The built program opens NLopt only for a fit: without a loadable library a
// curve still comes out (it would not start), and a fit says what is missing;
// with it, the fit is the one the program's core makes.
TEST_F(Cli, BuiltProgramOpensTheFitLibraryOnlyForAFit)
{
    // The curve to be fitted comes from the tool itself with FR1 changed, so the fit has a
    // solution within its one free part.
    const std::string target = WriteFile(
        "target.csv", Calc({"--circuit", "Fender", "--set", "FR1=160000", "--resolution", "high"}).out);
    const std::filesystem::path libs = dir / "libs";
    std::filesystem::create_directory(libs);
    // The dynamic loader searches LD_LIBRARY_PATH before the system's folders, so it meets this
    // text file under the library's name first and cannot load it. An installed NLopt is thereby
    // hidden from the one command that gets this path.
    std::ofstream(libs / "libnlopt.so.0") << "not a library";
    // Standard output and error together.
    const auto run = [](const std::string& environment, const std::string& args, std::string& out) {
        return RunBuilt(environment, args + " 2>&1", out);
    };
    const std::string without = "LD_LIBRARY_PATH='" + libs.string() + "'";
    const std::string fit = "--circuit Fender --fit '" + target + "' --fit-parts FR1";
    std::string out;
    // With both streams captured, equality with the plain curve shows that the unusable library is
    // not even mentioned when no fit is asked for.
    ASSERT_EQ(run(without, "--circuit Fender", out), 0) << out;
    EXPECT_EQ(out, Calc({"--circuit", "Fender"}).out);
    EXPECT_EQ(run(without, fit, out), 2);
    EXPECT_NE(out.find("quillmark-calc: --fit \"" + target +
                       "\": cannot fit: NLopt (package libnlopt0) is missing: "),
              std::string::npos)
        << out;
    // Here the environment is untouched, so this part needs an NLopt that can be loaded. The fit
    // must also be repeatable, because its text is compared with that of a second fit made in this
    // process.
    ASSERT_EQ(run("", fit, out), 0) << out;
    EXPECT_EQ(out, Calc({"--circuit", "Fender", "--fit", target, "--fit-parts", "FR1"}).out);
}

// Under a locale with a decimal comma the netlist is the one of any other
// locale: its sweep's stop frequency was written "29427,2717622", which
// ngspice does not read as a number.
TEST_F(Cli, BuiltProgramWritesTheNetlistAlikeInACommaLocale)
{
    const std::filesystem::path locale = dir / "locales" / "de_DE.UTF-8";
    // Creates just the parent folder; localedef makes the locale's own folder inside it.
    std::filesystem::create_directories(locale.parent_path());
    const std::string make = "localedef -i de_DE -f UTF-8 '" + locale.string() + "' >/dev/null 2>&1";
    // The file LC_NUMERIC decides, not the exit status, because localedef can report warnings
    // through its status and still have written the locale. Where it cannot be made the test is
    // skipped, not failed.
    if (std::system(make.c_str()) == -1 || !std::filesystem::exists(locale / "LC_NUMERIC"))
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    // LOCPATH tells the C library where to look for locales, and LC_ALL must name the folder made
    // above exactly. Nothing has to be installed on the system for this.
    const std::string german = "LOCPATH='" + locale.parent_path().string() + "' LC_ALL=de_DE.UTF-8";
    std::string out;
    // The locale is in force: the program's own numbers take its comma.
    ASSERT_EQ(RunBuilt(german, "--load-c 1e-3.5 2>&1", out), 2);
    // If the locale were silently ignored, the comparisons below would pass without having tried
    // anything; this message proves that it was taken up.
    EXPECT_NE(out.find("\"1e-3,5\""), std::string::npos) << out;
    for (const std::string args : {"--netlist", "--circuit Bench --treble 30 --load-r 1M --netlist"}) {
        SCOPED_TRACE(args);
        std::string inC;
        ASSERT_EQ(RunBuilt("", args, inC), 0);
        ASSERT_EQ(RunBuilt(german, args + " 2>&1", out), 0) << out;
        // The stop frequency is that of the last sweep point: 444 steps after 10 Hz, at 128 steps
        // to a decade, give 10 * 10^(444/128), about 29427.27 Hz.
        EXPECT_NE(out.find("\n.ac dec 128 10 29427.2717622\n"), std::string::npos) << out;
        EXPECT_EQ(out, inC);
    }
}

// --values lists every part the user can set, by its document identifier,
// numbers that read back exactly; --snap moves resistors, capacitors and
// inductors to the series before anything is computed, and the curve follows.
TEST_F(Cli, ValuesAndSnapToASeries)
{
    const Result plain = Calc({"--circuit", "Bench", "--set", "SR4=47500", "--values"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const std::vector<std::string> lines = SplitLines(plain.out);
    ASSERT_EQ(lines.size(), 11u); // header and the ten parts
    EXPECT_EQ(lines[0], "part,value");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SR4,47500"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SC2,6.8e-09"), lines.end());

    // The series name is typed in lower case here and in capitals further down; both are accepted.
    const Result snapped = Calc({"--circuit", "Bench", "--set", "SR4=47500", "--snap", "e12", "--values"});
    ASSERT_EQ(snapped.code, 0) << snapped.err;
    // SR4 moves from 47500 to its neighbour 47000. SG stays at 13000, which is not an E12 value,
    // so snapping passes it over.
    const struct {
        const char* line;
    } want[] = {{"SR4,47000"}, {"SR5,4700"}, {"SL1,5.6"}, {"SL2,22"}, {"SR1,1e+05"}, {"SG,13000"}};
    // The newline belongs to the searched text, so that "SR5,4700" is not found inside a longer
    // number such as 47000.
    for (const auto& w : want)
        EXPECT_NE(snapped.out.find(std::string(w.line) + "\n"), std::string::npos) << w.line << "\n"
                                                                                   << snapped.out;

    // The curve of the snapped design is the curve of the same values set by hand.
    const Result curve = Calc({"--circuit", "Bench", "--snap", "E12"});
    // The second field, 600, is the coils' DC resistance. Snapping rounds the inductance and
    // leaves that resistance as it is.
    const Result byHand = Calc({"--circuit", "Bench", "--set", "SR4=47000", "--set", "SR5=4700", "--set",
                                "SL1=5.6|600", "--set", "SL2=22|600"});
    ASSERT_EQ(curve.code, 0) << curve.err;
    EXPECT_EQ(curve.out, byHand.out);
    EXPECT_NE(curve.out, Calc({"--circuit", "Bench"}).out);

    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--snap", "E25"}, "--snap value \"E25\" is not E3, E6, E12, E24, E48, E96 or E192"},
        {{"--values", "--netlist"}, "--values cannot be given with --netlist"},
        {{"--values", "--transfer"}, "--values cannot be given with --transfer"},
        {{"--values", "--output", "phase"}, "--output cannot be given with --values"},
        {{"--values=1"}, "--values takes no value"},
    };
    for (const auto& b : bad)
        ExpectRefused(b.args, b.message);
}

// --steps: one level column per combination of the stepped values, each the
// curve of the netlist read with that value as its .param.
TEST_F(Cli, StepsPrintOneColumnPerValue)
{
    const std::filesystem::path dir = ScratchPath("qm-cli-steps");
    std::filesystem::create_directories(dir);
    // The same text serves the included file and the reference netlist below, so the two circuits
    // can differ in nothing but their parameter values.
    const std::string body = "V1 in 0 AC 1\nR1 in out 10k\nR5 out 0 {RL}\nC1 out 0 {Cx}\n";
    std::ofstream(dir / "load.inc") << body;
    // RL has three listed values, of which 1T is left out. Cx goes by octaves from 1n to 2n with
    // one point to the octave, which gives 1n and 2n. Two by two makes four columns, with Cx
    // changing faster. Cx has no .param line and is defined by its step alone.
    std::ofstream(dir / "steps.cir") << "load\n.param RL=100k\n.include load.inc\n"
                                        ".step param RL list 10k 1T 1Meg\n.step oct param Cx 1n 2n 1\n.end\n";
    const Result r =
        Calc({"--circuit-file", (dir / "steps.cir").string(), "--steps", "--resolution", "high"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 446u);
    EXPECT_EQ(lines[0], "point,frequency_hz,level_db RL=10k Cx=1n,level_db RL=10k Cx=2n,"
                        "level_db RL=1M Cx=1n,level_db RL=1M Cx=2n");
    // Leaving out a value is reported on standard error while the run still succeeds with the
    // remaining columns.
    EXPECT_NE(r.err.find("RL = 1000000000000 is left out"), std::string::npos) << r.err;
    // The third column: the netlist with those values written in.
    const TNetlistCircuit one = ReadNetlist("load\n.param RL=1Meg Cx=1n\n" + body);
    const TCurveSet want = Evaluate(one.circuit, DefaultDesign(one.circuit), StepHigh, evLevel);
    // A stride of 37 divides the 444 intervals evenly, 12 times, so both ends of the sweep are
    // among the points compared.
    for (int a = FirstPoint; a <= LastPoint; a += 37) {
        const std::string& line = lines[std::size_t(a - FirstPoint + 1)];
        std::vector<std::string> cells;
        std::stringstream cellsIn(line);
        for (std::string c; std::getline(cellsIn, c, ',');)
            cells.push_back(c);
        // Point number, frequency and four levels. cells[4] is therefore the third level column,
        // RL=1M with Cx=1n, the pair of values that the reference netlist uses.
        ASSERT_EQ(cells.size(), 6u) << line;
        EXPECT_EQ(cells[4], ExportNumber(want.level[a])) << a;
    }
    std::ofstream(dir / "plain.cir") << "plain\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n";
    ExpectRefused({"--circuit-file", (dir / "plain.cir").string(), "--steps"}, "steps no parameter");
    ExpectRefused({"--steps"}, "--steps needs --circuit-file");
    std::filesystem::remove_all(dir);
}

// Each step's circuit takes the design options as the file's own does, --snap
// among them (it was dropped); an output that would be dropped for the step
// columns is refused, as everywhere else.
TEST_F(Cli, StepsTakeTheDesignOptionsAndRefuseOtherOutputs)
{
    const std::string steps = ".param Cx=1n\n.step param Cx list 1n 2.2n\n.end\n";
    // The two netlists differ in R1 only. 10.5k lies between the E12 values 10k and 12k and is
    // nearer to 10k, so snapping the first must give the second.
    const std::string off =
        WriteFile("off.cir", "rc\nV1 in 0 AC 1\nR1 in out 10.5k\nC1 out 0 {Cx}\n" + steps);
    const std::string e12 = WriteFile("e12.cir", "rc\nV1 in 0 AC 1\nR1 in out 10k\nC1 out 0 {Cx}\n" + steps);
    const Result snapped = Calc({"--circuit-file", off, "--steps", "--snap", "E12"});
    ASSERT_EQ(snapped.code, 0) << snapped.err;
    EXPECT_EQ(snapped.out, Calc({"--circuit-file", e12, "--steps"}).out);
    // Confirms that 10.5k and 10k do give different output; otherwise the equality above would say
    // nothing about --snap.
    EXPECT_NE(snapped.out, Calc({"--circuit-file", off, "--steps"}).out);
    // The same holds for the other design options.
    EXPECT_EQ(Calc({"--circuit-file", off, "--steps", "--set", "R1=10000", "--load-r", "1M"}).out,
              Calc({"--circuit-file", e12, "--steps", "--load-r", "1M"}).out);

    // Each set of options is added to a command that is valid by itself, so the refusal comes from
    // the combination. The netlist's path merely fills the places where --fit and --render want a
    // file name.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--netlist"}, "--steps cannot be given with --netlist"},
        {{"--values"}, "--steps cannot be given with --values"},
        {{"--transfer"}, "--steps cannot be given with --transfer"},
        {{"--iir", "48000"}, "--steps cannot be given with --iir"},
        {{"--faust-plugin"}, "--steps cannot be given with --faust-plugin"},
        {{"--iir-format", "c", "--live"}, "--steps cannot be given with --live"},
        {{"--output", "phase"}, "--steps cannot be given with --output"},
        {{"--tolerance", "R=5"}, "--steps cannot be given with --tolerance"},
        {{"--fit", off}, "--steps cannot be given with --fit"},
        {{"--render", off, off + ".wav"}, "--steps cannot be given with --render"},
    };
    for (const auto& r : refused) {
        std::vector<std::string> args = {"--circuit-file", off, "--steps"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(Joined(args));
        const Result got = Calc(args);
        EXPECT_EQ(got.code, 2);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, std::string("quillmark-calc: ") + r.message + "\n");
    }
    // The refusal has to come before any work is done: --render must not have created its output
    // file.
    EXPECT_FALSE(std::filesystem::exists(off + ".wav"));
}

// A netlist instead of a built-in: the curve is the evaluation of the circuit
// the reader makes, its knobs and parts set by name; every output works on it.
TEST_F(Cli, ANetlistFileTakesThePlaceOfACircuit)
{
    // Three steps up from this source file, out of core and tests, lead to the project's root. The
    // test therefore needs the source tree to be in place when it runs, not just when it is built.
    const std::filesystem::path examples =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
    const std::string fender = (examples / "fender-ltspice.net").string();
    std::string text;
    // An empty string from the reader means success; otherwise it holds the error text, which this
    // comparison would then print.
    ASSERT_EQ(ReadDocumentFile(fender, text), "");
    const TNetlistCircuit read = ReadNetlist(text);
    TDesign d = DefaultDesign(read.circuit);
    // From here the design is altered directly, as --knob and --set should do it. The knob and R5
    // both have to exist in the example netlist, since the pointer from Part is used without a
    // check.
    ASSERT_TRUE(d.SetKnob("treble", 100));
    d.Part("R5")->value = 220e3;
    d.Part("R5")->userSet = true;
    const TCurveSet want = Evaluate(read.circuit, d, StepHigh, evLevel);

    const Result r = Calc(
        {"--circuit-file", fender, "--knob", "treble=100", "--set", "R5=220000", "--resolution", "high"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 446u);
    // The stride of 37 reaches the first and the last of the 445 points. Complete lines are
    // compared, built with the same number formatter the export uses.
    for (int a = FirstPoint; a <= LastPoint; a += 37) {
        std::string expected =
            std::to_string(a) + ',' + ExportNumber(PointFrequency(a)) + ',' + ExportNumber(want.level[a]);
        EXPECT_EQ(lines[std::size_t(a - FirstPoint + 1)], expected);
    }
    // Skipped commands are told on standard error, not refused.
    EXPECT_NE(r.err.find("Skipped"), std::string::npos) << r.err;
    for (const char* output : {"--netlist", "--transfer", "--values"}) {
        const Result o = Calc({"--circuit-file", fender, output});
        EXPECT_EQ(o.code, 0) << output << " " << o.err;
        EXPECT_FALSE(o.out.empty()) << output;
    }
    const Result iir = Calc({"--circuit-file", fender, "--iir", "48000"});
    EXPECT_EQ(iir.code, 0) << iir.err;

    const std::filesystem::path bad = ScratchPath("qm-cli-bad.cir");
    std::ofstream(bad) << "bad\nV1 in 0 AC 1\nR1 in out 1k\nQ1 out in 0 npn\n.end\n";
    // The value of --set is a plain number for a netlist too: R5=1k is refused, although --load-r
    // does understand the suffix.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--circuit-file", (examples / "none.cir").string()}, "cannot read netlist"},
        {{"--circuit-file", bad.string()}, "line 4"},
        {{"--circuit-file", fender, "--knob", "volume=3"}, "the netlist has no knob \"volume\""},
        {{"--circuit-file", fender, "--knob", "treble"}, "is not of the form NAME=POS"},
        {{"--circuit-file", fender, "--set", "R9=1000"}, "the netlist has no part \"R9\""},
        {{"--circuit-file", fender, "--set", "R5=1k"}, "is not a number"},
        {{"--circuit-file", fender, "--set", "R5=-5"}, "negative"},
        {{"--circuit-file", fender, "--circuit", "Fender"}, "--circuit-file cannot be given with"},
        {{"--knob", "treble=3"}, "--knob needs --circuit-file"},
        {{"--out-node", "x"}, "--out-node needs --circuit-file"},
    };
    for (const auto& c : refused)
        ExpectRefused(c.args, c.message);
    // The file lies beside the fixture's folder and not in it, so TearDown would leave it behind.
    std::filesystem::remove(bad);
}

// One builder makes the design of a page and of a netlist file: the same part
// values and load, given to a built-in and to the netlist --netlist writes of
// it, give the same curve. (The input impedance differs: the netlist's source
// resistance is a part of the stack.)
TEST_F(Cli, APageAndItsNetlistTakeThePartsAndTheLoadAlike)
{
    // The export puts the SPICE letter for the kind of part in front of the identifier, since
    // SPICE tells an element's type by its first letter: FR1 becomes RFR1 and FC2 becomes CFC2.
    const struct {
        const char* circuit;
        std::vector<std::pair<std::string, std::string>> sets; // identifier, netlist name
    } cases[] = {
        {"Fender", {{"FR1", "RFR1"}, {"FC2", "CFC2"}}},
        {"Bench", {{"SR4", "RSR4"}, {"SC2", "CSC2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.circuit);
        // Treble 70 is worked into the netlist's values at this point. That is why the command for
        // the page repeats the option below and the one for the file does not.
        const Result netlist = Calc({"--circuit", c.circuit, "--treble", "70", "--netlist"});
        ASSERT_EQ(netlist.code, 0) << netlist.err;
        const std::string file = WriteFile("page.cir", netlist.out);
        for (const bool loaded : {false, true}) {
            std::vector<std::string> page = {"--circuit", c.circuit,  "--treble",
                                             "70",        "--output", "level,phase"};
            std::vector<std::string> read = {"--circuit-file", file, "--output", "level,phase"};
            // Going over both argument lists by pointer makes sure that they receive the very same
            // load.
            for (auto* args : {&page, &read})
                if (loaded)
                    args->insert(args->end(), {"--load-r", "470k", "--load-c", "220p"});
            page.insert(page.end(),
                        {"--set", c.sets[0].first + "=47000", "--set", c.sets[1].first + "=1e-8"});
            read.insert(read.end(),
                        {"--set", c.sets[0].second + "=47000", "--set", c.sets[1].second + "=1e-8"});
            const Result fromPage = Calc(page), fromFile = Calc(read);
            ASSERT_EQ(fromPage.code, 0) << fromPage.err;
            ASSERT_EQ(fromFile.code, 0) << fromFile.err;
            auto want = Columns(fromPage.out), got = Columns(fromFile.out);
            ASSERT_EQ(got.size(), want.size());
            // Unloaded, the page's level is its loop routine's, within 1e-6 dB of the network.
            const double levelTolerance = loaded ? 1e-9 : 1e-6;
            for (std::size_t i = 0; i < std::size_t(PointCount); ++i) {
                ASSERT_NEAR(got["level_db"][i], want["level_db"][i], levelTolerance) << i;
                ASSERT_NEAR(got["phase_deg"][i], want["phase_deg"][i], 1e-9) << i;
            }
            // The options took effect.
            EXPECT_NE(
                want,
                Columns(Calc({"--circuit", c.circuit, "--treble", "70", "--output", "level,phase"}).out));
        }
    }
}

// --values prints the values the curve is computed with: a part that follows
// a knob at the knob's place (position 100 is the parameter at 1), as the
// netlist of the same settings has it.
TEST_F(Cli, ValuesFollowTheKnobsAsTheNetlistDoes)
{
    const std::string file = WriteFile("knob.cir", "knob\n.param treble=0.5\nV1 in 0 AC 1\n"
                                                   "R1 in out {100k*treble+1}\nC1 out 0 10n\n"
                                                   ".step param treble list 0 0.5 1\n.end\n");
    // The position is divided by 100 and put into 100k*treble+1: 100 gives 100001, 30 gives 30001
    // and 0 gives 1. The added ohm keeps the resistor above zero at the bottom of the knob.
    const struct {
        const char* knob;
        const char* r1;
    } cases[] = {{"treble=100", "100001"}, {"treble=0", "1"}, {"treble=30", "30001"}};
    for (const auto& c : cases) {
        const Result values = Calc({"--circuit-file", file, "--knob", c.knob, "--values"});
        const Result netlist = Calc({"--circuit-file", file, "--knob", c.knob, "--netlist"});
        ASSERT_EQ(values.code, 0) << values.err;
        ASSERT_EQ(netlist.code, 0) << netlist.err;
        EXPECT_EQ(values.out, std::string("part,value\nR1,") + c.r1 + "\nC1,1e-08\n") << c.knob;
        // The exporter's R stands in front of the name R1, hence RR1. The newline closes the
        // number, so the value 1 cannot be matched by a longer one.
        EXPECT_NE(netlist.out.find(std::string("RR1 in out ") + c.r1 + "\n"), std::string::npos)
            << c.knob << "\n"
            << netlist.out;
    }
}

// --tolerance gives the band beside the nominal curve, the same on one thread
// and on all; bad settings are refused.
TEST_F(Cli, ToleranceBandColumns)
{
    // The seed is fixed so that the random draws can be repeated; the comparisons below depend on
    // it.
    const std::vector<std::string> base = {"--circuit", "Bench", "--tolerance", "R=5,P=0",
                                           "--runs",    "60",    "--seed",      "11"};
    const Result all = Calc(base);
    ASSERT_EQ(all.code, 0) << all.err;
    const std::vector<std::string> lines = SplitLines(all.out);
    ASSERT_EQ(lines.size(), 446u);
    EXPECT_EQ(lines[0], "point,frequency_hz,level_db,p5_db,p50_db,p95_db,min_db,max_db");
    std::vector<std::string> one = base;
    // One thread must give the same text as the default number of threads, so the draws may not
    // depend on how the runs are shared out.
    one.insert(one.end(), {"--threads", "1"});
    EXPECT_EQ(Calc(one).out, all.out);
    std::vector<std::string> other = base;
    // Index 7 is the value after --seed, so this line must change along with the list above.
    // Another seed must give another band, which shows that the seed is used.
    other[7] = "12";
    EXPECT_NE(Calc(other).out, all.out);
    // The level column is the curve of the design itself.
    const std::vector<std::string> plain = SplitLines(Calc({"--circuit", "Bench"}).out);
    // Each line must begin with the complete line of the plain curve followed by a comma. The
    // tolerance columns are thus added behind the nominal curve without altering it. Starting at 1
    // passes over the headers, and every 50th line is looked at.
    for (std::size_t k = 1; k < lines.size(); k += 50)
        EXPECT_EQ(lines[k].substr(0, plain[k].size() + 1), plain[k] + ",") << k;

    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--tolerance", "R=-1"}, "a tolerance must be from 0 to 100 percent"},
        {{"--tolerance", "R=1000"}, "a tolerance must be from 0 to 100 percent"},
        {{"--tolerance", "X=5"}, "names no kind"},
        {{"--tolerance", "R5"}, "is not of the form"},
        {{"--tolerance", "R=5", "--runs", "0"}, "--runs value \"0\" is not a whole number from 1 to 1000000"},
        {{"--tolerance", "R=5", "--distribution", "gauss"}, "is not uniform or normal"},
        {{"--runs", "5"}, "need --tolerance"},
        {{"--tolerance", "R=5", "--netlist"}, "--tolerance cannot be given with --netlist"},
        {{"--tolerance", "R=5", "--output", "phase"}, "--output cannot be given with --tolerance"},
    };
    for (const auto& b : bad)
        ExpectRefused(b.args, b.message);
}

// --fit prints the fitted values and the RMS they reach; fed back with --set,
// they give that curve.
TEST_F(Cli, FitPrintsValuesThatReproduceItsRms)
{
    const std::filesystem::path target = ScratchPath("qm-cli-target.csv");
    {
        // The target is made with two parts moved away from their defaults, the same two that the
        // fit may change, so a close fit is known to exist.
        const Result made = Calc(
            {"--circuit", "Fender", "--set", "FR1=160000", "--set", "FC2=1.9e-7", "--resolution", "high"});
        ASSERT_EQ(made.code, 0) << made.err;
        std::ofstream(target) << made.out;
    }
    const Result fit = Calc({"--circuit", "Fender", "--fit", target.string(), "--fit-parts", "FR1,FC2"});
    ASSERT_EQ(fit.code, 0) << fit.err;
    const std::vector<std::string> lines = SplitLines(fit.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "part,value");
    ASSERT_EQ(lines.back().rfind("rms_db,", 0), 0u) << lines.back();
    // substr(7) drops "rms_db," and leaves the number.
    EXPECT_LT(std::stod(lines.back().substr(7)), 0.05);
    std::vector<std::string> args = {"--circuit", "Fender", "--resolution", "high"};
    // Turns a line such as "FR1,160000" back into the option value "FR1=160000": three characters
    // for the name, and what follows the comma from position 4.
    for (const std::string& line : lines)
        if (line.rfind("FR1,", 0) == 0 || line.rfind("FC2,", 0) == 0)
            args.insert(args.end(), {"--set", line.substr(0, 3) + "=" + line.substr(4)});
    // Four arguments to begin with and two for each fitted part make 8. Any other count means that
    // a part was missing from the output or printed twice.
    ASSERT_EQ(args.size(), 8u);
    const std::vector<std::string> again = SplitLines(Calc(args).out),
                                   want = SplitLines(Calc({"--circuit", "Fender", "--set", "FR1=160000",
                                                           "--set", "FC2=1.9e-7", "--resolution", "high"})
                                                         .out);
    ASSERT_EQ(again.size(), want.size());
    double worst = 0;
    // Takes the largest difference at a single point, a stricter measure than the RMS, which could
    // hide a narrow peak.
    for (std::size_t k = 1; k < again.size(); ++k)
        worst = std::max(worst, std::fabs(std::stod(again[k].substr(again[k].rfind(',') + 1)) -
                                          std::stod(want[k].substr(want[k].rfind(',') + 1))));
    EXPECT_LT(worst, 0.05);

    // The range from 1001 to 1015 Hz is empty because sweep points are a factor of 10^(1/128)
    // apart, about 1.8 percent: after 1000 Hz the next one lies near 1018 Hz.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--fit", "/nonexistent/curve.csv"}, "cannot read curve"},
        {{"--fit", target.string(), "--fit-parts", "FR2"}, "is a pot"},
        {{"--fit", target.string(), "--fit-parts", "FR9"}, "no part"},
        {{"--fit", target.string(), "--fit-range", "5,20000"}, "outside the curve's frequencies"},
        {{"--fit", target.string(), "--fit-range", "100"}, "is not LO,HI"},
        {{"--fit", target.string(), "--series", "E7"}, "--series value \"E7\""},
        {{"--free-gain"}, "need --fit"},
        {{"--fit", target.string(), "--netlist"}, "--fit cannot be given with --netlist"},
        // Once printed rms_db,0 and moved the parts, or rms_db,inf and -nan.
        {{"--fit", target.string(), "--fit-range", "1001,1015"}, "holds none of the curve's sweep points"},
        {{"--fit", WriteFile("huge.csv", "10,1e308\n30000,1e308\n")}, "1e+308 dB, lies beyond"},
        {{"--fit", WriteFile("huge.csv", "10,-1e308\n30000,-1e308\n"), "--free-gain"}, "lies beyond"},
    };
    for (const auto& b : bad) {
        std::vector<std::string> args = {"--circuit", "Fender"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        ExpectRefused(args, b.message);
    }
    std::filesystem::remove(target);
}

// The curve and netlist files are read only when they are regular files: a
// named pipe (which would wait for a writer) and a file that cannot be read are
// refused with the reason, nothing on standard output.
TEST_F(Cli, CurveAndNetlistFilesThatCannotBeReadAreRefused)
{
    const std::filesystem::path dir = ScratchPath("qm-cli-unreadable");
    // mkfifo fails when its name is already taken, so leftovers of an interrupted run with the
    // same process id are cleared first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = (dir / "locked.cir").string();
    std::ofstream(locked) << "t\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1n\n.end\n";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const bool root = ::geteuid() == 0; // root reads a file without read permission
    // The same pipe is tried at both entries, since a curve and a netlist arrive through different
    // options. Either one would block the suite if the pipe were opened and waited on.
    ExpectRefused({"--circuit", "Fender", "--fit", fifo}, "not a regular file");
    ExpectRefused({"--circuit-file", fifo}, "not a regular file");
    if (!root)
        ExpectRefused({"--circuit-file", locked}, "cannot read netlist");
    ExpectRefused({"--circuit", "Fender", "--fit", dir.string()}, "not a regular file");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
}

} // namespace
