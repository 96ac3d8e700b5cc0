// The driving stage: its text forms, the resistance in place of the
// generator, the triode stage's gain against the textbook, the command line
// and the legend.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/calccli.h"
#include "calc/drive.h"
#include "calc/evaluate.h"
#include "calc/nodal.h"
#include "calc/sweep.h"
#include "calc/traceinfo.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "fixtures.h"
#include "model/core/error.h"

using namespace qm;

namespace {

// The circuit with its three knobs at the middle and its parts as the list has them. Since values
// come from the list, a test can change one with SetInfo before calling this.
TDesign Builtin(const TCircuit& circuit, const TSymbolList& list)
{
    return DesignFromList(circuit, test::Knobs(50, 50, 50), list);
}

// Fills in the fields without checking them, so 0 is possible and stands for an ideal source.
TDrive Resistance(double r)
{
    TDrive d;
    d.kind = TDriveKind::Resistance;
    d.r = r;
    return d;
}

// The defaults are those the typed form gives to fields left out. A ck of 0 means no bypass
// capacitor.
TDrive Triode(const char* tube, double ra = 100e3, double rk = 1.5e3, double ck = 22e-6)
{
    TDrive d;
    d.kind = TDriveKind::Triode;
    d.triode = {tube, ra, rk, ck};
    return d;
}

// What one run of the calculator leaves behind, with output and errors apart so that a refusal can
// be shown to print no data.
struct TCalc {
    int code;
    std::string out, err;
};

// Runs the command line within the test process, so no program has to be started and the streams
// are plain strings.
TCalc Calc(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = RunCalc(args, out, err);
    return {code, out.str(), err.str()};
}

// The base class supplies the list of parts that the tests hand to Builtin.
class DriveTest : public test::CatalogueTest {};

} // namespace

TEST_F(DriveTest, TextFormsRoundTripAndRefuseWhatTheyCannotTake)
{
    // The thirds and sevenths have no short decimal form, so they come back equal only if the text
    // carries every digit a double needs. The zeros cover a source without resistance, a grounded
    // cathode and a stage without bypass.
    const TDrive drives[] = {Resistance(38e3),
                             Resistance(0),
                             Resistance(1.0 / 3.0 * 1e5),
                             Triode("12AX7"),
                             Triode("12AT7", 220e3, 2.7e3, 0),
                             Triode("12AU7", 1.0 / 7.0 * 1e6, 0, 1e-3)};
    for (const TDrive& d : drives) {
        const std::string exact = PackDrive(d);
        EXPECT_EQ(UnpackDrive(exact), d) << exact;
        // A document's form, in a locale with a decimal comma, reads back in either.
        UseComma();
        const std::string shown = PackDrive(d, false);
        const TDrive read = ReadDriveText(shown);
        // The number format is shared by the whole process. It is put back before the checks, and
        // the next drive's exact form is again written with a decimal point.
        SetNumberFormat({'.', ','});
        EXPECT_EQ(read.kind, d.kind) << shown;
        // The tolerance is relative, about the last digits of a double. For a resistance of 0 it
        // is 0 as well, so that one must come back exactly.
        EXPECT_NEAR(read.r, d.r, 1e-14 * d.r) << shown;
        EXPECT_EQ(read.triode.tube, d.triode.tube) << shown;
        EXPECT_NEAR(read.triode.ra, d.triode.ra, 1e-14 * d.triode.ra) << shown;
    }
    // The default drive, the circuit's own generator, packs to nothing.
    EXPECT_EQ(PackDrive({}), "");
    // The exact form may use an exponent, as in 1e+05; the document's form next to it writes the
    // same values out in plain digits.
    EXPECT_EQ(PackDrive(Triode("12AX7")), "12AX7;1e+05;1500;2.2e-05");
    EXPECT_EQ(PackDrive(Triode("12AX7"), false), "12AX7;100000;1500;0.000022");
    EXPECT_EQ(PackDrive(Resistance(38e3), false), "R;38000");
    // Case does not matter in the R or in the tube's name, and the tube comes back in the table's
    // spelling.
    EXPECT_EQ(UnpackDrive("r;1000"), Resistance(1000));
    EXPECT_EQ(UnpackDrive("12au7;100000;1500;0").triode.tube, "12AU7");

    // A wrong number of fields or an unknown tube makes the text no drive at all, while a value
    // out of range is named by its part. 1e400 is beyond the largest double, about 1.8e308.
    const struct {
        const char* text;
        const char* reason;
    } refused[] = {
        {"R", "is not a drive"},
        {"R;abc", "is not a drive"},
        {"R;38000;1", "is not a drive"},
        {"R;-1", "has a resistance that is negative"},
        {"R;1e400", "has a resistance that"},
        {"12AX7;100000;1500", "is not a drive"},
        {"12AX9;100000;1500;0", "is not a drive"},
        {"12AX7;0;1500;0", "has a plate resistor that is 0"},
        {"12AX7;100000;-1;0", "has a cathode resistor that is negative"},
        {"12AX7;100000;1500;2", "has a bypass capacitor that"},
        {"triode", "is not a drive"},
    };
    for (const auto& r : refused) {
        try {
            ReadDriveText(r.text);
            ADD_FAILURE() << r.text << " was read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << r.text << ": " << e.what();
        }
        // The same text through the other reader, which does not throw: it falls back to the
        // default drive.
        EXPECT_EQ(UnpackDrive(r.text), TDrive{}) << r.text;
    }
}

// The typed form has commas between fields and takes component notation, unlike the stored form
// with its semicolons and plain numbers.
TEST_F(DriveTest, StageAsTypedTakesNotationDefaultsAndNone)
{
    // Fields left empty or off the end take the defaults, so "12AU7,,,0" has 100k and 1.5k. Both
    // "none" and 0 leave out the capacitor. The bytes \xC2\xB5 are the micro sign in UTF-8.
    const struct {
        const char* text;
        TTriodeStage stage;
    } read[] = {
        {"12AX7", {"12AX7", 100e3, 1.5e3, 22e-6}},
        {"12at7,220k,2.7k,none", {"12AT7", 220e3, 2.7e3, 0}},
        {"12AU7,,,0", {"12AU7", 100e3, 1.5e3, 0}},
        {"12AX7,100k,820,22\xC2\xB5", {"12AX7", 100e3, 820, 22e-6}},
        {"12AX7,1meg,0,4.7u", {"12AX7", 1e6, 0, 4.7e-6}},
    };
    for (const auto& r : read) {
        const TTriodeStage s = ReadTriodeStage(r.text);
        EXPECT_EQ(s.tube, r.stage.tube) << r.text;
        EXPECT_DOUBLE_EQ(s.ra, r.stage.ra) << r.text;
        EXPECT_DOUBLE_EQ(s.rk, r.stage.rk) << r.text;
        EXPECT_DOUBLE_EQ(s.ck, r.stage.ck) << r.text;
    }
    // "." is the decimal point whatever the locale.
    UseComma();
    EXPECT_DOUBLE_EQ(ReadTriodeStage("12AX7,100k,1.5k").rk, 1.5e3);
    // Puts back the shared number format, which the tests after this one rely on.
    SetNumberFormat({'.', ','});

    // Only the plate resistor may not be 0; a cathode resistor of 0 was read above. "12AX7,0" also
    // shows that the fields present are checked even when the rest are left out.
    const struct {
        const char* text;
        const char* reason;
    } refused[] = {
        {"12AX8", "the tube \"12AX8\" is not one the stage knows"},
        {"", "is not one the stage knows"},
        {"12AX7,100k,1.5k,22u,1", "more than four fields"},
        {"12AX7,0", "the plate resistor \"0\" is 0"},
        {"12AX7,abc", "the plate resistor \"abc\" is not a value"},
        {"12AX7,100k,-1", "the cathode resistor \"-1\" is negative"},
        {"12AX7,100k,1.5k,2", "the bypass capacitor \"2\""},
    };
    for (const auto& r : refused) {
        try {
            ReadTriodeStage(r.text);
            ADD_FAILURE() << r.text << " was read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << r.text << ": " << e.what();
        }
    }
}

// A resistance drive is the generator at that value, for every built-in and
// in every curve: the loop routine gives the one, the network the other.
TEST_F(DriveTest, ResistanceIsTheGeneratorAtThatValue)
{
    for (const TCircuit& circuit : BuiltInCircuits()) {
        for (const double r : {0.0, 1e3, 38e3, 250e3}) {
            // Starts from a fresh catalogue on each pass, because the generator's value set
            // further down would otherwise still be in the list for the next resistance.
            BuildCatalogue(list);
            TDesign driven = Builtin(circuit, list);
            driven.drive = Resistance(r);
            // The generator's resistance is listed under the circuit's letter and G, such as FG.
            // The driven design was made before this, so it gets its resistance from the drive
            // alone.
            list.SetInfo(std::string(1, circuit.letter) + "G", FormatGeneral(r));
            const TDesign generator = Builtin(circuit, list);
            const TCurveSet a = Evaluate(circuit, driven, StepHigh, evAll);
            const TCurveSet b = Evaluate(circuit, generator, StepHigh, evAll);
            for (int p = FirstPoint; p <= LastPoint; ++p) {
                SCOPED_TRACE(circuit.caption + " at " + std::to_string(r) + " ohm, point " +
                             std::to_string(p));
                EXPECT_NEAR(a.level[p], b.level[p], 1e-6);
                EXPECT_NEAR(a.phase[p], b.phase[p], 1e-7);
                // Impedances are compared as a ratio because their size varies widely. The group
                // delay can come near 0, where a ratio is of no use, so it has a small absolute
                // tolerance plus a relative one.
                EXPECT_NEAR(a.zin[p] / b.zin[p], 1.0, 1e-9);
                EXPECT_NEAR(a.groupDelay[p], b.groupDelay[p], 1e-9 + 1e-7 * std::abs(b.groupDelay[p]));
            }
        }
    }
}

// At 1 kHz the stage's gain, the level with it over the level from an ideal
// source at the stack's input, is the textbook's with the stack's input
// impedance across the plate resistor: -mu Z/(rp + Z) with the cathode
// bypassed (by the largest capacitor, as the book's is wholly), -mu Z/(rp + Z
// + (mu + 1) Rk) without.
TEST_F(DriveTest, StageGainAtMidbandIsTheTextbooks)
{
    const double f = 1000;
    for (const char* key : {"marshall", "fender", "vox"}) {
        const TCircuit& circuit = Library().Get(key);
        for (const TTriodeTube& tube : TriodeTubes()) {
            for (const bool bypassed : {true, false}) {
                SCOPED_TRACE(circuit.caption + ", " + tube.name + (bypassed ? " bypassed" : " unbypassed"));
                // With 0 ohm in front, the transfer is the stack's own, with no loss in a
                // generator, and can serve as the divisor for the stage's gain.
                TDesign ideal = Builtin(circuit, list);
                ideal.drive = Resistance(0);
                TDesign staged = ideal;
                // At 1 kHz, 1e-3 F is about 0.16 ohm, next to nothing beside the 1.5k it bridges,
                // which comes close to the complete bypass the formula assumes.
                staged.drive = Triode(tube.name, 100e3, 1.5e3, bypassed ? 1e-3 : 0);
                const TNodalPoint stack = TNetwork(circuit, ideal).Solve(AtFrequency(f));
                const TNodalPoint driven = TNetwork(circuit, staged).Solve(AtFrequency(f));
                // Both networks contain the same stack, so the ratio leaves what the stage does,
                // including its loading by the stack.
                const std::complex<double> gain = driven.transfer / stack.transfer;
                // For the signal the plate resistor and the stack's input are in parallel, product
                // over sum. The impedance is complex, so its phase enters the gain.
                const std::complex<double> z = 100e3 * stack.zin / (100e3 + stack.zin);
                const std::complex<double> book =
                    -tube.mu * z / (tube.rp + z + (bypassed ? 0.0 : (tube.mu + 1) * 1.5e3));
                // A level in dB carries no sign, so this alone would also pass for a stage that
                // does not invert; the ratio on the next line settles that.
                EXPECT_NEAR(LevelDb(gain), LevelDb(book), 0.01);
                EXPECT_GT((gain / book).real(), 0.99); // it inverts, as the book's does
                // The stack's input impedance is its own, not the grid's.
                const TCurveSet curves = Evaluate(circuit, staged, StepHigh, evZin);
                // The stack's impedance from the ideal drive is complex, while the curve holds its
                // magnitude, hence the abs.
                EXPECT_NEAR(curves.zin[384] / std::abs(stack.zin), 1.0, 1e-9);
            }
        }
    }
}

// The grid capacitance the plate multiplies: driven through a large source
// resistance, the stage's top end falls as one pole of Cgk + (1 + |A|) Cgp.
TEST_F(DriveTest, MillerCapacitanceComesOfTheNetwork)
{
    // The 1e6 is the resistance in front of the grid, the first part, and the R in the pole
    // frequency below.
    const TCircuit c = test::OneKnobRc("miller", 1e6);
    TDesign d = DefaultDesign(c);
    // The pot as good as a short and the capacitor as good as open: the plate
    // drives nothing but the tube's own parts.
    d.parts[1].value = 1e-3;
    d.parts[2].value = 1e-15;
    d.drive = Triode("12AX7", 100e3, 0, 0);
    // The same stage with nothing in front of the grid, so its input capacitance has no resistance
    // to work against. Subtracting its level removes the gain and whatever happens on the plate
    // side, and leaves the input pole.
    TDesign grounded = d;
    grounded.parts[0].value = 0;
    const TTriodeTube& t = *FindTriodeTube("12AX7");
    // The cathode resistor is 0, so the gain has no (mu + 1) Rk term, and with the plate otherwise
    // unloaded the plate resistor is the whole load.
    const double gain = t.mu * 100e3 / (t.rp + 100e3);
    const double miller = t.cgk + (1 + gain) * t.cgp;
    const double f = 1 / (2 * std::numbers::pi * 1e6 * miller); // the input pole, some 1.5 kHz
    const double drop = LevelDb(TNetwork(c, d).Transfer(AtFrequency(f))) -
                        LevelDb(TNetwork(c, grounded).Transfer(AtFrequency(f)));
    // At its own frequency a single pole has lowered the level by 10 log10(2) = 3.01 dB.
    EXPECT_NEAR(drop, -3.01, 0.1);
}

TEST_F(DriveTest, CommandLineTakesAResistanceOrAStage)
{
    // --drive-r is the generator's --set.
    const TCalc driven = Calc({"--circuit", "Fender", "--drive-r", "10k"});
    // FG is the generator's resistance of the same circuit, and 10000 is the 10k given to the
    // drive.
    const TCalc set = Calc({"--circuit", "Fender", "--set", "FG=10000"});
    ASSERT_EQ(driven.code, 0) << driven.err;
    std::istringstream a(driven.out), b(set.out);
    std::string lineA, lineB;
    // Drops the column names from both outputs before the rows are compared in step.
    std::getline(a, lineA);
    std::getline(b, lineB);
    int rows = 0;
    for (; std::getline(a, lineA) && std::getline(b, lineB); ++rows)
        EXPECT_NEAR(std::stod(lineA.substr(lineA.rfind(',') + 1)),
                    std::stod(lineB.substr(lineB.rfind(',') + 1)), 1e-6);
    // The loop ends with the shorter output, so without this count empty or cut output would pass
    // unnoticed.
    EXPECT_EQ(rows, PointCount);
    TDesign staged = Builtin(Library().Get("hiwatt"), list);
    // The same stage as the command line asks for, "none" being a ck of 0.
    staged.drive = Triode("12AT7", 220e3, 2.7e3, 0);
    const TCalc r =
        Calc({"--circuit", "Hiwatt", "--drive-triode", "12AT7,220k,2.7k,none", "--resolution", "high"});
    ASSERT_EQ(r.code, 0) << r.err;
    const TCurveSet want = Evaluate(Library().Get("hiwatt"), staged, StepHigh);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    for (int p = FirstPoint; std::getline(lines, line); ++p)
        EXPECT_EQ(std::stod(line.substr(line.rfind(',') + 1)), want.level[p]) << line;
    // --values gives what the curve is computed with: the drive's resistance as the generator.
    EXPECT_NE(Calc({"--drive-r", "10k", "--values"}).out.find("\nMG,10000\n"), std::string::npos);
    // The tube appears in the netlist as a current source from the stack's input to the cathode,
    // controlled by the voltage from grid to cathode, with a transconductance of 0.0016 A/V.
    EXPECT_NE(Calc({"--drive-triode", "12AX7", "--netlist"})
                  .out.find("GDrive.Gm in drive.k drive.g drive.k 0.0016"),
              std::string::npos);

    // The two options exclude each other in either order and with either way of giving a value. In
    // the other cases the message quotes the option or the field at fault.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--drive-r", "10k", "--drive-triode", "12AX7"},
         "--drive-r and --drive-triode cannot be given together"},
        {{"--drive-triode=12AX7", "--drive-r=1k"}, "cannot be given together"},
        {{"--drive-r", "-1"}, "--drive-r value \"-1\" is negative"},
        {{"--drive-r", "2G"}, "--drive-r value \"2G\""},
        {{"--drive-r", "1,5k"}, "has a \",\""},
        {{"--drive-triode", "EL84"}, "--drive-triode value \"EL84\": the tube \"EL84\" is not one"},
        {{"--drive-triode", "12AX7,0"}, "the plate resistor \"0\" is 0"},
        {{"--drive-triode", "12AX7,100k,1.5k,1"}, "the bypass capacitor \"1\""},
        {{"--drive-triode"}, "needs a value"},
    };
    for (const auto& c : refused) {
        const TCalc out = Calc(c.args);
        EXPECT_EQ(out.code, 2) << c.message;
        // Arguments are refused before any row is written, so a script reading the output never
        // gets part of a curve.
        EXPECT_EQ(out.out, "") << c.message;
        EXPECT_NE(out.err.find(c.message), std::string::npos) << out.err;
    }
}

// The circuit's own generator is not mentioned; another drive is added after the knobs, and after
// the load if there is one.
TEST_F(DriveTest, LegendNamesADriveThatIsNotTheCircuitsOwn)
{
    const TCircuit& marshall = Library().Get("marshall");
    TDesign d = Builtin(marshall, list);
    EXPECT_EQ(ShortText(DescribeDesign(marshall, d, StepMedium)), "Marshall 5/5/5");
    d.drive = Triode("12AX7");
    // A stage with the default parts is named by its tube alone.
    EXPECT_EQ(ShortText(DescribeDesign(marshall, d, StepMedium)), "Marshall 5/5/5, drive 12AX7");
    EXPECT_NE(FullText(DescribeDesign(marshall, d, StepMedium)).find("; drive 12AX7"), std::string::npos);
    d.drive = Triode("12AT7", 220e3, 1.5e3, 0);
    d.load.r = 1e6;
    // Only what departs from the defaults is spelled out: Ra is 220k instead of 100k and the
    // capacitor is missing, while Rk is at its default of 1.5k and is left out.
    EXPECT_EQ(ShortText(DescribeDesign(marshall, d, StepMedium)),
              "Marshall 5/5/5, load 1M\u03a9, drive 12AT7 Ra 220k\u03a9 unbypassed");
    d.drive = Resistance(38e3);
    // Takes the load away again, so the next text differs from the first only by its drive.
    d.load = {};
    EXPECT_EQ(ShortText(DescribeDesign(marshall, d, StepMedium)), "Marshall 5/5/5, drive 38k\u03a9");
}
