/*
 * Checks the Faust text export against a cascade computed straight from the same circuit and
 * design. At and Cascade build that reference, and Tf2Sections parses the exported program back
 * into biquads that must equal it exactly. Refusals are compared by their message text. The last
 * test goes furthest: faust and a C++ compiler turn the text into a program, and its output on an
 * impulse is held against ImpulseResponse in time and CascadeResponse in frequency.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/calccli.h"
#include "calc/iir.h"
#include "calc/transfer.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "doc/core/export_filter.h"
#include "model/core/error.h"

#include "fixtures.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// Starts from the circuit's default design, so only the three knobs and the load differ from it.
// The key must name a library circuit with Bass, Mid and Treble knobs; the one-knob RC below is
// therefore set up by hand.
TDesign At(const char* key, int bass, int mid, int treble, TLoad load = {})
{
    TDesign d = DefaultDesign(Library().Get(key));
    d.SetKnob("Bass", bass);
    d.SetKnob("Mid", mid);
    d.SetKnob("Treble", treble);
    d.load = load;
    return d;
}

// The expected side of the comparisons: it goes from circuit to transfer function to biquads
// without touching the text writer. The tests pass a prewarp of 0 for a filter that is not
// prewarped.
TDigitalFilter Cascade(const char* key, const TDesign& d, double rate, double prewarp)
{
    return BilinearCascade(ExtractTransfer(Library().Get(key), d), rate, prewarp);
}

// Every fi.tf2(...) of `process`, its five numbers read back.
std::vector<TBiquad> Tf2Sections(const std::string& dsp)
{
    std::vector<TBiquad> out;
    // The leading line break ties the match to a definition at the start of a line, so the same
    // words inside a comment or a declared name do not count.
    const std::size_t process = dsp.find("\nprocess = ");
    EXPECT_NE(process, std::string::npos);
    // EXPECT_NE does not stop the function, and substr(npos) would throw. The empty result makes
    // the caller's section count fail instead.
    if (process == std::string::npos)
        return out;
    const std::string body = dsp.substr(process);
    // The argument list ends at the first closing parenthesis, which holds as long as the five
    // arguments are plain numbers.
    const std::regex tf2(R"(fi\.tf2\(([^)]*)\))");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), tf2); it != std::sregex_iterator(); ++it) {
        std::vector<double> v;
        std::istringstream in((*it)[1].str());
        for (std::string f; std::getline(in, f, ',');) {
            // from_chars does not skip blanks, so the field " -0.5" has to be read from index 1.
            const std::size_t a = f.find_first_not_of(' ');
            // from_chars leaves x alone when it fails, and a NaN equals nothing, so an unread
            // number cannot pass the later comparison.
            double x = NAN;
            const auto r = std::from_chars(f.data() + a, f.data() + f.size(), x);
            // The pointer test asks for the whole field: "0.5x" would yield 0.5 without an error
            // but stop before the x.
            EXPECT_TRUE(r.ec == std::errc() && r.ptr == f.data() + f.size()) << f;
            v.push_back(x);
        }
        EXPECT_EQ(v.size(), 5u) << (*it)[0].str();
        // A wrong count has only been recorded so far. Padding with NaN keeps v[0] to v[4] in
        // range and the section unequal to any real one.
        v.resize(5, NAN);
        out.push_back({v[0], v[1], v[2], v[3], v[4]});
    }
    return out;
}

// y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2], section after section.
std::vector<double> ImpulseResponse(const std::vector<TBiquad>& sections, std::size_t n)
{
    // A unit impulse, so n must be at least 1.
    std::vector<double> x(n, 0.0);
    x[0] = 1;
    for (const TBiquad& s : sections) {
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Samples before the start count as zero, so each section begins at rest. With b0 = 1,
            // b1 = 0.5, a1 = -0.5 and the rest 0, the impulse gives 1, then 0.5 + 0.5 = 1, then
            // 0.5.
            y[i] = s.b0 * x[i] + (i >= 1 ? s.b1 * x[i - 1] - s.a1 * y[i - 1] : 0) +
                   (i >= 2 ? s.b2 * x[i - 2] - s.a2 * y[i - 2] : 0);
        }
        // The output of one section is the input of the next; with no sections the impulse itself
        // comes back.
        x = std::move(y);
    }
    return x;
}

std::string ReadAll(const fs::path& p)
{
    // A file that cannot be opened gives an empty string, which suits the failure messages this is
    // used for.
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Shell(const std::string& command)
{
    // The result is a wait status rather than a plain exit code, but 0 still means that the
    // command ran and succeeded, the one value the callers accept.
    return std::system(command.c_str());
}

} // namespace

TEST(FaustExport, NamesTheSettingAndRateAndRunsTheCascadeExactly)
{
    // The load has to equal the 1M and 100p given to the command line below, or the two texts
    // would differ.
    const TDesign d = At("fender", 70, 40, 60, TLoad{1e6, 100e-12});
    const TDigitalFilter want = Cascade("fender", d, 96000, 2000);
    const std::string dsp =
        ExportDigitalFilter(TFilterFormat::Faust, false, Library().Get("fender"), d, 96000, 2000);
    for (const char* line :
         {"// Circuit: Fender. bass 70, mid 40, treble 60.\n", "// Sample rate 96000 Hz, prewarp 2000 Hz.\n",
          "\nimport(\"stdfaust.lib\");\n", "\ndeclare name \"Fender tone stack\";\n"})
        EXPECT_NE(dsp.find(line), std::string::npos) << line << "\n" << dsp;
    // 100e-12 is written in its shortest form, 1e-10, and the line break shows that the load
    // closes its line.
    EXPECT_NE(dsp.find(" LoadR=1e+06 LoadC=1e-10\n"), std::string::npos) << dsp;
    EXPECT_NE(dsp.find(" FR2=250000|1 "), std::string::npos)
        << dsp; // a pot's info text, as a document holds it
    // Every line before the program is a comment.
    const std::size_t declare = dsp.find("\ndeclare ");
    // If no declare line were found, the whole text would be taken as the head, and its import
    // line would then fail the comment check.
    std::istringstream head(dsp.substr(0, declare));
    for (std::string line; std::getline(head, line);)
        EXPECT_TRUE(line.empty() || line.rfind("// ", 0) == 0) << line;

    const std::vector<TBiquad> got = Tf2Sections(dsp);
    // Fatal, because the loop uses the index of one list in the other.
    ASSERT_EQ(got.size(), want.sections.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const TBiquad &g = got[i], &w = want.sections[i];
        // Compared without a tolerance: the text must carry enough digits to restore each double
        // bit for bit. As vectors, all five numbers are shown on a mismatch.
        EXPECT_EQ((std::vector<double>{g.b0, g.b1, g.b2, g.a1, g.a2}),
                  (std::vector<double>{w.b0, w.b1, w.b2, w.a1, w.a2}))
            << "section " << i + 1;
    }

    // quillmark-calc writes the same file.
    std::ostringstream out, err;
    ASSERT_EQ(
        RunCalc({"--circuit", "Fender", "--bass", "70", "--mid", "40", "--treble", "60", "--load-r", "1M",
                 "--load-c", "100p", "--iir", "96000", "--prewarp", "2000", "--iir-format", "faust"},
                out, err),
        0)
        << err.str();
    EXPECT_EQ(out.str(), dsp);
}

TEST(FaustExport, KnobGridIsRefusedWithItsReason)
{
    const TCircuit& c = Library().Get("marshall");
    const TDesign d = DefaultDesign(c);
    // Turns success and refusal alike into a string, so one comparison checks both that an Error
    // was thrown and what it says. A write that goes through gives "wrote N bytes", which cannot
    // equal a reason.
    const auto message = [](const auto& write) {
        try {
            return "wrote " + std::to_string(write().size()) + " bytes";
        } catch (const Error& e) {
            return std::string(e.what());
        }
    };
    const std::string why =
        "a knob-grid table cannot be written as Faust; export the current knob setting instead";
    EXPECT_EQ(message([&] { return ExportDigitalFilter(TFilterFormat::Faust, true, c, d, 48000, 0); }), why);
    // A valid grid, so the refusal that follows is due to the format and not to the data.
    const TKnobGrid grid =
        BuildKnobGrid(c, d, [&](const TDesign& at) { return Cascade("marshall", at, 48000, 0); });
    EXPECT_EQ(message([&] { return WriteKnobGrid(TFilterFormat::Faust, grid, FilterSettingOf(c, d)); }), why);
    // The formats that have a grid still write it.
    EXPECT_EQ(
        message([&] { return WriteKnobGrid(TFilterFormat::Csv, grid, FilterSettingOf(c, d)); }).substr(0, 6),
        "wrote ");
    // An empty cascade is refused as in every other format.
    EXPECT_EQ(message([&] {
                  return WriteFilter(TFilterFormat::Faust, {48000, 0, {}}, FilterSettingOf(c, d));
              }),
              "the digital filter has no sections, so there is nothing to write");
}

// The .dsp through Debian's faust into C++ in double, built and run on an
// impulse: its samples are the cascade's own, and their spectrum is the
// cascade's response.
class FaustCompileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without faust the test is skipped on a developer's machine but fails where CI is exactly
        // "true", so a build server cannot pass by leaving it out.
        if (std::system("command -v faust >/dev/null 2>&1") != 0) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true")
                FAIL() << "faust is not installed (tools/dev installs it)";
            GTEST_SKIP() << "faust is not installed";
        }
        // The process id and the test name keep simultaneous runs apart; remove_all then clears
        // what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("quillmark-faust-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or failure in SetUp, when dir has not been chosen yet
        // and is still empty.
        if (!dir.empty())
            fs::remove_all(dir);
    }
    fs::path dir;
};

constexpr std::size_t PrintedSamples = 4096;
// At 192 kHz, the highest rate used here, this is about 2.08 s. A 3 Hz pole has a time constant of
// 1 / (2 pi 3) = 0.053 s, so some 39 of them pass and the cut-off tail is near 1e-17 of its start.
constexpr long DftSamples = 400000; // the slowest pole (a 3 Hz one) has died away by then
// Each lies below half the lowest rate tested, 22050 Hz.
const double ProbeHz[] = {40, 1000, 9000};

// A driver with the few pieces of Faust's architecture the generated class uses.
const char* const Driver = R"(#define FAUSTFLOAT double
#include <cmath>
#include <cstdio>
#include <vector>
struct Meta { virtual ~Meta() {} void declare(const char*, const char*) {} };
struct UI { virtual ~UI() {} void openVerticalBox(const char*) {} void closeBox() {} };
class dsp { public: virtual ~dsp() {} };
#include "filter.cpp"
int main(int argc, char** argv)
{
    const double rate = std::atof(argv[1]);
    QmFilter f;
    f.init(int(rate));
    if (f.getNumInputs() != 1 || f.getNumOutputs() != 1)
        return 3;
    std::vector<double> y(N);
    double in = 0, out = 0;
    double* ins[1] = {&in};
    double* outs[1] = {&out};
    for (long n = 0; n < N; ++n) {
        in = n == 0 ? 1.0 : 0.0;
        f.compute(1, ins, outs);
        y[n] = out;
    }
    for (long n = 0; n < PRINTED; ++n)
        std::printf("%.17g\n", y[n]);
    for (int k = 2; k < argc; ++k) {
        const double w = 2 * 3.14159265358979323846 * std::atof(argv[k]) / rate;
        double re = 0, im = 0;
        for (long n = 0; n < N; ++n) {
            re += y[n] * std::cos(w * double(n));
            im -= y[n] * std::sin(w * double(n));
        }
        std::printf("%.17g %.17g\n", re, im);
    }
    return 0;
}
)";

TEST_F(FaustCompileTest, CompiledProgramMatchesTheCascadeWithin1e9)
{
    // A built-in with its load, a prewarped one at a high rate, a first-order
    // circuit of no library, and a setting whose names would break a careless file.
    const TDesign marshall = At("marshall", 30, 80, 60, TLoad{100e3, 470e-12});
    const TDesign bench = At("bench", 90, 10, 50);
    const TCircuit rc = test::OneKnobRc();
    TDesign rcAt = DefaultDesign(rc);
    rcAt.SetKnob("Tone", 30);
    const TDesign vox = At("vox", 20, 50, 80);
    TFilterSetting odd = FilterSettingOf(Library().Get("vox"), vox);
    // Copied raw, the quote would end a string and the line break would end a comment, leaving a
    // second definition of process. The component value adds a comment end and a trailing
    // backslash. The filter expected is still the plain Vox one.
    odd.circuit = "Vox \"odd\"\nprocess = _;";
    odd.components.emplace_back("VX\n", "1 // */ \"x\\");
    const TDigitalFilter voxWant = Cascade("vox", vox, 48000, 0);
    const struct {
        const char* name;
        std::string dsp;
        TDigitalFilter want;
    } cases[] = {
        {"Marshall loaded, 48 kHz",
         ExportDigitalFilter(TFilterFormat::Faust, false, Library().Get("marshall"), marshall, 48000, 0),
         Cascade("marshall", marshall, 48000, 0)},
        {"Bench at 192 kHz, prewarped",
         ExportDigitalFilter(TFilterFormat::Faust, false, Library().Get("bench"), bench, 192000, 3000),
         Cascade("bench", bench, 192000, 3000)},
        {"one-knob RC, first order, 44.1 kHz",
         ExportDigitalFilter(TFilterFormat::Faust, false, rc, rcAt, 44100, 0),
         BilinearCascade(ExtractTransfer(rc, rcAt), 44100, 0)},
        {"names that must not break the file", WriteFilter(TFilterFormat::Faust, voxWant, odd), voxWant},
    };

    const std::string cxx = QM_CXX_COMPILER;
    ASSERT_FALSE(cxx.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& dsp = c.dsp;
        const TDigitalFilter& want = c.want;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before faust reads it.
        std::ofstream(dir / "filter.dsp") << dsp;
        // N and PRINTED come first because the driver text uses them; the L makes them long like
        // its loop counters.
        std::ofstream(dir / "main.cpp") << "#define N " << DftSamples << "L\n#define PRINTED "
                                        << PrintedSamples << "L\n#include <cstdlib>\n"
                                        << Driver;
        const std::string d = dir.string();
        // Double precision is needed for the 1e-9 bound, as single precision carries only about
        // seven digits. The class name and the output file are the ones the driver refers to, so
        // this step must precede the C++ compiler.
        ASSERT_EQ(
            Shell("cd '" + d +
                  "' && faust -lang cpp -double -cn QmFilter -o filter.cpp filter.dsp > faust.log 2>&1"),
            0)
            << ReadAll(dir / "faust.log") << dsp;
        ASSERT_EQ(Shell("cd '" + d + "' && " + cxx + " -std=c++17 -O1 -o drive main.cpp > cxx.log 2>&1"), 0)
            << ReadAll(dir / "cxx.log");
        std::string probes;
        for (double hz : ProbeHz)
            probes += " " + std::to_string(hz);
        ASSERT_EQ(
            Shell("cd '" + d + "' && ./drive " + std::to_string(want.sampleRate) + probes + " > out.txt"), 0);

        // The driver prints the samples first and then one real and imaginary pair per probe, so
        // the reads below must keep that order.
        std::istringstream in(ReadAll(dir / "out.txt"));
        const std::vector<double> own = ImpulseResponse(want.sections, PrintedSamples);
        double peak = 0, worst = 0;
        for (std::size_t n = 0; n < PrintedSamples; ++n) {
            double y = NAN;
            ASSERT_TRUE(in >> y) << "sample " << n;
            peak = std::max(peak, std::abs(own[n]));
            // The error is judged against the largest sample, since the response decays and a
            // bound relative to each tiny late sample would ask for too much.
            worst = std::max(worst, std::abs(y - own[n]));
        }
        // Two silent filters would agree perfectly; this rules that out.
        ASSERT_GT(peak, 0);
        EXPECT_LE(worst, 1e-9 * peak);
        for (double hz : ProbeHz) {
            double re = NAN, im = NAN;
            ASSERT_TRUE(in >> re >> im) << hz;
            const std::complex<double> h = CascadeResponse(want.sections, hz, want.sampleRate);
            // Comparing complex values checks phase as well as level. The bound follows the level:
            // at -20 dB, where the magnitude is 0.1, it allows 1e-10.
            EXPECT_LE(std::abs(std::complex<double>(re, im) - h), 1e-9 * std::abs(h)) << hz << " Hz";
        }
    }
}
