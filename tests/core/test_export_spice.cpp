/*
 * Checks the netlist that SpiceNetlist writes for a design, first as text and then by running it
 * in ngspice. The text tests split it into lines and words and compare these with fixed strings or
 * with the elements of a TNetwork built from the same design. The ngspice tests mostly swap the
 * closing .end for a .control block that prints with 17 digits, pass the result to Run and read
 * the numbers back with Printed or TableColumn. Those numbers are then held against the app's own:
 * the nodal solver, the loop routine or Evaluate. Without ngspice these tests are skipped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "doc/core/export_spice.h"
#include "calc/calcparams.h"
#include "calc/drive.h"
#include "calc/evaluate.h"
#include "calc/nodal.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "circuit/core/spiceread.h"
#include "fixtures.h"

using namespace qm;
using test::Lines;

namespace {

// Splits at runs of white space. A blank line gives an empty vector, so code that reads arbitrary
// output has to check the size before it indexes.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// from_chars ignores the locale, and the whole text must be used up: "4.7k" would leave the "k"
// and fail. If nothing can be read the result stays NAN, which equals no number, so the caller's
// comparison fails as well.
double Read(const std::string& text)
{
    double v = NAN;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
    return v;
}

// Design passes on only Position, so the 100 here does not reach the netlist.
constexpr TTrackPos P(int position)
{
    return {position, 100};
}

// A built-in's design with the list's values and the three controls.
TDesign Design(const TCircuit& circuit, TTrackPos bass, TTrackPos mid, TTrackPos treble,
               const TSymbolList& list, const TLoad& load = {})
{
    return DesignFromList(circuit, test::Knobs(bass.Position, mid.Position, treble.Position), list, load);
}

// Values come from the list at the time of the call, so a SetInfo has to come before it to show in
// the text.
std::string Netlist(const TCircuit& circuit, TTrackPos bass, TTrackPos mid, TTrackPos treble,
                    const TSymbolList& list, const TLoad& load = {})
{
    return SpiceNetlist(circuit, Design(circuit, bass, mid, treble, list, load));
}

class SpiceExportTest : public test::CatalogueTest {};

} // namespace

TEST_F(SpiceExportTest, WritesEveryElementOnceWithItsExactValue)
{
    const TTrackPos bass = P(30), mid = P(60), treble = P(90);
    // Nine digits, so a writer that keeps only six would be caught below.
    list.SetInfo("FR1", "123456.789");
    const TLoad load{220e3, 47e-12};
    const std::string text = Netlist(Library().Get("fender"), bass, mid, treble, list, load);
    const std::vector<std::string> lines = Lines(text);
    // Guards the indexing from both ends that follows.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines.front().substr(0, 2), "* ");
    EXPECT_NE(lines.front().find("Fender"), std::string::npos);
    EXPECT_EQ(lines[1], "V1 src 0 AC 1");
    // Only the start is compared, since the stop frequency follows it. The stop is checked against
    // the plot's points in the ngspice tests.
    EXPECT_EQ(lines[lines.size() - 3].substr(0, 15), ".ac dec 128 10 ");
    EXPECT_EQ(lines[lines.size() - 2], ".print ac vdb(out) vp(out)");
    EXPECT_EQ(lines.back(), ".end");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // Element lines against the resolved network, value for value.
    const TCircuit& fender = Library().Get("fender");
    const TNetwork net(fender, Design(fender, bass, mid, treble, list, load));
    std::map<std::string, std::vector<std::string>> elements;
    // Skips the title and source at the front and the three closing lines at the end. Writing i +
    // 3 < size avoids subtracting from an unsigned size.
    for (std::size_t i = 2; i + 3 < lines.size(); ++i)
        if (lines[i][0] != '*') {
            // emplace reports false for a name already present, so an element written twice fails
            // here.
            EXPECT_TRUE(elements.emplace(Words(lines[i])[0], Words(lines[i])).second) << lines[i];
        }
    // With equal counts and each expected name found below, the netlist can hold no element that
    // the network lacks.
    ASSERT_EQ(elements.size(), net.Elements().size());
    for (const TElement& e : net.Elements()) {
        const std::string letter = e.kind == TElementKind::Capacitor ? "C" : "R";
        // The load's elements are named after their part, giving RLoad and CLoad; the others carry
        // the element's own name.
        const std::string name = letter + (e.part == "Load" ? e.part : e.name);
        ASSERT_TRUE(elements.count(name)) << name;
        const std::vector<std::string>& w = elements[name];
        // Name, two nodes and value.
        ASSERT_EQ(w.size(), 4u) << name;
        EXPECT_EQ(w[1], net.NodeName(e.a)) << name;
        EXPECT_EQ(w[2], net.NodeName(e.b)) << name;
        EXPECT_EQ(Read(w[3]), e.value) << name;
    }
    EXPECT_EQ(elements["RFR1"][3], "123456.789");
    // Joining the two nodes checks their order as well: out first, ground second.
    EXPECT_EQ(elements["RLoad"][1] + elements["RLoad"][2], "out0");
    EXPECT_EQ(elements["CLoad"][3], "4.7e-11");
    // The pot's comment names it, its taper and position; no scale suffixes anywhere.
    EXPECT_NE(text.find("* FR2: 250000 ohm pot, Log A, treble at 90 of 100"), std::string::npos);
    // SPICE reads letters after a number as a scale, with m and M both meaning milli, so a value
    // may consist only of these characters.
    for (const auto& [name, w] : elements)
        EXPECT_EQ(w[3].find_first_not_of("0123456789.e+-"), std::string::npos) << name;

    // Without a load there are no load lines.
    const std::string bare = Netlist(Library().Get("fender"), bass, mid, treble, list);
    EXPECT_EQ(bare.find("Load"), std::string::npos);
}

TEST_F(SpiceExportTest, InductorsShortsAndZeroResistanceTakeSpiceForms)
{
    list.SetInfo("SG", "0");
    list.SetInfo("SR4", "0");
    // An inductor's info text holds its inductance and its series resistance, here 20 H and none.
    list.SetInfo("SL2", "20|0");
    const std::string text = Netlist(Library().Get("bench"), P(50), P(50), P(50), list);
    // An inductor with series resistance takes two lines, joined at an extra node named after it;
    // one without takes a single line.
    EXPECT_NE(text.find("LSL1 J SL1_r 6\nRSL1_r SL1_r out 600\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LSL2 W2 out 20\n"), std::string::npos) << text;
    // A resistance of 0 has no finite conductance, so it is written as a 0 V source, which joins
    // the two nodes exactly.
    EXPECT_NE(text.find("VSG src in 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VSR4 in out 0\n"), std::string::npos) << text;
    // The two remaining cases: with both values 0 the inductor is a short and becomes a 0 V
    // source, and with only the inductance 0 it becomes a plain resistor, without the extra node.
    list.SetInfo("SL2", "0|0");
    list.SetInfo("SL1", "0|600");
    const std::string shorted = Netlist(Library().Get("bench"), P(50), P(50), P(50), list);
    EXPECT_NE(shorted.find("VSL2 W2 out 0\n"), std::string::npos) << shorted;
    EXPECT_NE(shorted.find("RSL1 J out 600\n"), std::string::npos) << shorted;
}

// ---- against ngspice ------------------------------------------------------------

namespace {

class NgspiceTest : public SpiceExportTest {
protected:
    void SetUp() override
    {
        SpiceExportTest::SetUp();
        // The skip comes after the base class is set up, because TearDown still runs for a skipped
        // test and calls the base class too.
        if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ngspice is not installed";
        // One folder per process and test: ctest runs the tests side by side.
        dir = std::filesystem::temp_directory_path() /
              ("quillmark-ngspice-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        SpiceExportTest::TearDown();
    }
    // Runs `netlist` in ngspice -b; returns what it printed, its notes and errors
    // after the rest (written to one file they may cut a table's line in two).
    std::string Run(const std::string& netlist)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ngspice opens it.
        std::ofstream(dir / "stack.cir", std::ios::binary) << netlist;
        const std::string command =
            "cd '" + dir.string() + "' && ngspice -b stack.cir > stack.out 2> stack.err";
        // An ASSERT cannot be used in a function that returns a value. After a failure the output
        // is still read, and the callers' checks on its size stop the test.
        EXPECT_EQ(std::system(command.c_str()), 0) << netlist;
        std::string text;
        for (const char* name : {"stack.out", "stack.err"}) {
            std::ifstream f(dir / name, std::ios::binary);
            text.append(std::istreambuf_iterator<char>(f), {});
        }
        return text;
    }
    // Stays empty until ngspice has been found, which tells TearDown whether there is a folder to
    // delete.
    std::filesystem::path dir;
};

// Values of "name = number" lines in order.
std::vector<double> Printed(const std::string& output, const std::string& name)
{
    std::vector<double> values;
    for (const std::string& line : Lines(output)) {
        const std::vector<std::string> w = Words(line);
        // A printed scalar is three words, such as "vdb(out) = -7.5". The size test comes first
        // because the others index the words. The values keep the order of the print commands, so
        // the k-th one belongs to the k-th analysis.
        if (w.size() == 3 && w[0] == name && w[1] == "=")
            values.push_back(std::strtod(w[2].c_str(), nullptr));
    }
    return values;
}

// One column of a table ngspice prints: rows of `width` words numbered from 0.
std::vector<double> TableColumn(const std::string& output, std::size_t width, std::size_t column)
{
    std::vector<double> values;
    for (const std::string& line : Lines(output)) {
        const std::vector<std::string> w = Words(line);
        // A row counts only if its first word is the number of values found so far: after rows 0
        // and 1 only a line starting with 2 is taken. This passes over headings, also those
        // repeated inside a long table. If a row is lost, none after it match, and the caller's
        // size check fails. Columns count from 0, the index itself being column 0.
        if (w.size() == width && w[0] == std::to_string(values.size()))
            values.push_back(std::strtod(w[column].c_str(), nullptr));
    }
    return values;
}

// ngspice gives vp and ph in radians. Going through a unit phasor sends the angle through the same
// PhaseDeg as the app's values.
double Degrees(double radians)
{
    return PhaseDeg(std::polar(1.0, radians));
}

// remainder brings the difference into -180 to 180, so angles on either side of the wrap are
// close: 179.9 and -179.9 differ by 359.8, which becomes -0.2 and then 0.2.
double AngleDifference(double a, double b)
{
    return std::abs(std::remainder(a - b, 360.0));
}

} // namespace

TEST_F(NgspiceTest, ExportedNetlistRunsAsItIs)
{
    const std::string netlist = Netlist(Library().Get("hiwatt"), P(50), P(50), P(50), list, TLoad{1e6, {}});
    const std::string output = Run(netlist);
    EXPECT_NE(output.find("vdb(out)"), std::string::npos) << output;
    EXPECT_NE(output.find("No. of Data Rows : 445"), std::string::npos) << output;
    // Without its first letter the word matches both "Error" and "error".
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;

    // The table ngspice prints: index, frequency, level, phase; one row per plot point.
    const std::vector<double> printed = TableColumn(output, 4, 1);
    ASSERT_EQ(printed.size(), std::size_t(PointCount)) << output;
    for (int a = FirstPoint; a <= LastPoint; ++a)
        EXPECT_NEAR(printed[a - FirstPoint] / PointFrequency(a), 1.0, 1e-6) << "point " << a; // 7 digits

    // To the last digit ngspice keeps: the sweep is the plot's, not one spread to a rounded stop.
    std::string exact = netlist;
    // The control block has to stand before .end, so the closing line is cut off and written again
    // after it. rfind finds the last one, whatever the text before it contains.
    exact.erase(exact.rfind(".end"));
    // `run` carries out the netlist's own .ac line, so the frequencies printed are those of the
    // export. Printing one vector gives two columns, index and value.
    exact += ".control\nset numdgt=17\nrun\nprint frequency\n.endc\n.end\n";
    const std::vector<double> frequency = TableColumn(Run(exact), 2, 1);
    ASSERT_EQ(frequency.size(), std::size_t(PointCount));
    for (int a = FirstPoint; a <= LastPoint; ++a)
        EXPECT_NEAR(frequency[a - FirstPoint] / PointFrequency(a), 1.0, 1e-11) << "point " << a;
}

TEST_F(NgspiceTest, LevelPhaseAndImpedanceAgreeWithTheApp)
{
    struct Row {
        int bass, mid, treble;
        TLoad load;
        std::vector<std::pair<const char*, const char*>> edits; // first letter: the circuit's
    };
    // The rows cover no load, a full load and a load with only a capacitor. The last one also sets
    // two resistors to 0, so the 0 V sources are solved and not just written.
    const Row rows[] = {
        {50, 50, 50, {}, {}},
        {0, 100, 30, {}, {}},
        {100, 10, 77, TLoad{100e3, 470e-12}, {}},
        {65, 35, 20, TLoad{{}, 1e-9}, {{"G", "0"}, {"R1", "0"}}},
    };
    // The indexes span 572 - 128 + 1 = 445 points, the number of rows expected from the whole
    // sweep above.
    const int points[] = {128, 200, 256, 333, 384, 450, 512, 572};
    for (const TCircuit& circuit : BuiltInCircuits()) {
        for (const Row& r : rows) {
            // Each row starts from a rebuilt list, so the edits of one row do not carry over into
            // the next.
            BuildCatalogue(list);
            const char letter = circuit.letter;
            for (const auto& [suffix, info] : r.edits) {
                const std::string id = letter + std::string(suffix);
                // The id is the circuit's letter and the suffix, such as F and R1 for FR1. One
                // that the list does not have, or that is a pot, is passed over.
                if (list.IndexOf(id) >= 0 && list.Objects(list.IndexOf(id))->Kind() != TSymbolKind::Pot)
                    list.SetInfo(id, info);
            }
            const TTrackPos bass = P(r.bass), mid = P(r.mid), treble = P(r.treble);
            std::string netlist = Netlist(circuit, bass, mid, treble, list, r.load);
            netlist.erase(netlist.rfind(".end"));
            netlist += ".control\nset numdgt=17\n";
            for (int a : points) {
                // to_chars gives the shortest text that reads back as the same double, so ngspice
                // solves at exactly the app's frequency. It writes no terminator, so one byte is
                // kept for it.
                char f[64];
                *std::to_chars(f, f + sizeof f - 1, PointFrequency(a)).ptr = '\0';
                // Equal start and stop make a sweep of one point, so the results print as scalars,
                // the form Printed reads.
                netlist += std::string("ac lin 1 ") + f + " " + f + "\n";
                // SPICE counts a source's current as flowing into its positive end, so the current
                // delivered is -i(v1). With the voltage taken at `in`, whatever lies between src
                // and in is not part of the impedance.
                netlist += "let zin = v(in) / (-i(v1))\nprint vdb(out) vp(out) mag(zin) ph(zin)\n";
            }
            netlist += ".endc\n.end\n";
            const std::string output = Run(netlist);
            const std::vector<double> level = Printed(output, "vdb(out)"), phase = Printed(output, "vp(out)"),
                                      zin = Printed(output, "mag(zin)"),
                                      zinPhase = Printed(output, "ph(zin)");
            const std::size_t n = std::size(points);
            // The sizes must match before level[k] can be paired with points[k]; a failed analysis
            // shows up here with ngspice's output.
            ASSERT_EQ(level.size(), n) << output;
            ASSERT_EQ(phase.size(), n) << output;
            ASSERT_EQ(zin.size(), n) << output;
            ASSERT_EQ(zinPhase.size(), n) << output;

            // The app's level: the loop routine, or the nodal solver under a load.
            const TDesign design = Design(circuit, bass, mid, treble, list, r.load);
            TCalcParams params{};
            ASSERT_TRUE(FillCalcParams(circuit, design, params));
            const TNetwork net(circuit, design);
            for (std::size_t k = 0; k < n; ++k) {
                const double f = PointFrequency(points[k]);
                const TNodalPoint p = net.Solve(AtFrequency(f));
                const double app = r.load.Active() ? LevelDb(p.transfer) : ResponseOf(circuit.key)(params, f);
                SCOPED_TRACE(circuit.caption + " at " + std::to_string(r.bass) + "/" + std::to_string(r.mid) +
                             "/" + std::to_string(r.treble) + ", " + std::to_string(f) + " Hz");
                EXPECT_NEAR(level[k], app, 1e-6);
                EXPECT_LT(AngleDifference(Degrees(phase[k]), PhaseDeg(p.transfer)), 1e-6);
                // Impedance is compared as a ratio, as its size varies with circuit and frequency.
                // A ratio off by 1e-7 is about 8.7e-7 dB.
                EXPECT_NEAR(zin[k] / std::abs(p.zin), 1.0, 1e-7); // as close as 1e-6 dB
                EXPECT_LT(AngleDifference(Degrees(zinPhase[k]), PhaseDeg(p.zin)), 1e-6);
            }
        }
    }
}

// A driven stack's netlist carries the drive's parts, the triode's VCCS
// among them, and ngspice draws the app's curve from it at every point: a
// resistance, each tube bypassed and not, under a load, and an imported
// circuit whose grid the source drives directly.
TEST_F(NgspiceTest, DrivenStacksAgreeWithTheApp)
{
    // Only the Resistance row passes r. The triode rows vary the tube and ck: 22e-6 for a bypassed
    // cathode, 0 for one that is not.
    auto drive = [](TDriveKind kind, const char* tube, double ck, double r = 0) {
        TDrive d;
        d.kind = kind;
        d.r = r;
        d.triode = {tube, 100e3, 1.5e3, ck};
        return d;
    };
    // The rows below keep the address of this circuit, so it has to outlive them. R1 starts at the
    // source's own node, with no resistor in between.
    const TCircuit imported =
        ReadNetlist("* rc\nV1 in 0 AC 1\nR1 in out 10k\nC1 out 0 10n\nR2 out 0 1Meg\n").circuit;
    struct Row {
        const TCircuit* circuit;
        TDrive drive;
        TLoad load;
    };
    const Row rows[] = {
        {&Library().Get("marshall"), drive(TDriveKind::Resistance, "12AX7", 0, 38e3), {}},
        {&Library().Get("marshall"), drive(TDriveKind::Triode, "12AX7", 22e-6), {}},
        {&Library().Get("fender"), drive(TDriveKind::Triode, "12AX7", 0), TLoad{1e6, 100e-12}},
        {&Library().Get("vox"), drive(TDriveKind::Triode, "12AT7", 22e-6), {}},
        {&Library().Get("hiwatt"), drive(TDriveKind::Triode, "12AU7", 0), {}},
        {&imported, drive(TDriveKind::Triode, "12AX7", 22e-6), {}},
    };
    for (const Row& r : rows) {
        // The list holds values for the built-ins only, so the imported circuit takes its own
        // defaults.
        TDesign design =
            r.circuit->BuiltIn() ? Design(*r.circuit, P(50), P(50), P(50), list) : DefaultDesign(*r.circuit);
        design.drive = r.drive;
        design.load = r.load;
        std::string netlist = SpiceNetlist(*r.circuit, design);
        netlist.erase(netlist.rfind(".end"));
        netlist += ".control\nset numdgt=17\nrun\nprint vdb(out) vp(out)\n.endc\n.end\n";
        const std::string output = Run(netlist);
        // Printing two vectors over a sweep gives index, frequency, level and phase, hence width 4
        // and columns 2 and 3.
        const std::vector<double> level = TableColumn(output, 4, 2), phase = TableColumn(output, 4, 3);
        ASSERT_EQ(level.size(), std::size_t(PointCount)) << output;
        ASSERT_EQ(phase.size(), std::size_t(PointCount)) << output;
        const TCurveSet app = Evaluate(*r.circuit, design, StepHigh, evLevel | evPhase);
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            SCOPED_TRACE(r.circuit->caption + ", drive " + PackDrive(r.drive) + ", point " +
                         std::to_string(a));
            EXPECT_NEAR(level[std::size_t(a - FirstPoint)], app.level[a], 1e-6);
            EXPECT_LT(AngleDifference(Degrees(phase[std::size_t(a - FirstPoint)]), app.phase[a]), 1e-6);
        }
    }
}

// Active circuits: the export writes the controlled sources, 0 V sources and
// op-amps so that ngspice draws the app's curve, with and without a load.
TEST_F(NgspiceTest, ActiveExamplesExportToTheirCurve)
{
    // Climbs from this source file through tests/core and tests to the project's root, so the
    // source tree must be in place when the test runs.
    const std::filesystem::path examples =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
    const int points[] = {128, 200, 256, 333, 384, 450, 512, 572};
    for (const char* file : {"opamp-baxandall.cir", "overdrive-tone.cir"}) {
        std::ifstream f(examples / file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(f), {}};
        const TCircuit circuit = ReadNetlist(text, {.fileName = file, .key = "active"}).circuit;
        // Makes sure the example really has controlled sources; without them the test would pass
        // without checking what it is for.
        ASSERT_FALSE(circuit.controlled.empty()) << file;
        for (const TLoad& load : {TLoad{}, TLoad{10e3, 1e-9}}) {
            TDesign design = DefaultDesign(circuit);
            design.load = load;
            std::string netlist = SpiceNetlist(circuit, design);
            netlist.erase(netlist.rfind(".end"));
            netlist += ".control\nset numdgt=17\n";
            for (int a : points) {
                char at[64];
                *std::to_chars(at, at + sizeof at - 1, PointFrequency(a)).ptr = '\0';
                netlist += std::string("ac lin 1 ") + at + " " + at + "\nprint vdb(out)\n";
            }
            netlist += ".endc\n.end\n";
            const std::string output = Run(netlist);
            const std::vector<double> level = Printed(output, "vdb(out)");
            ASSERT_EQ(level.size(), std::size(points)) << output;
            const TCurveSet curves = Evaluate(circuit, design, StepHigh, evLevel);
            // Evaluate returns whole curves indexed by plot point, while ngspice solved only the
            // chosen points, so k picks the printed value and points[k] the curve's.
            for (std::size_t k = 0; k < std::size(points); ++k)
                EXPECT_NEAR(level[k], curves.level[points[k]], 1e-6)
                    << file << " at point " << points[k] << (load.Active() ? ", loaded" : "") << "\n"
                    << netlist;
        }
    }
}
