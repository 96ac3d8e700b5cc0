#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calc/nodal.h"
#include "calc/sweep.h"
#include "circuit/core/design.h"
#include "circuit/core/spiceread.h"
#include "fixtures.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

const fs::path AmpDir = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "amps";
const fs::path ToneStacksLib = "/usr/share/faust/tonestacks.lib";

// Every file of the library, its model in tonestacks.lib (none when the file's
// network is not the lib's) and its knobs in order.
struct TAmp {
    const char* file;
    const char* model;
    std::vector<std::string> knobs;
};

const std::vector<std::string> Bmt = {"bass", "mid", "treble"};
const std::vector<std::string> Bt = {"bass", "treble"};

const TAmp Amps[] = {
    {"ampeg-reverberocket.cir", "ampeg_rev", Bmt},
    {"ampeg-vl501.cir", "ampeg", Bmt},
    {"bogner-triple-giant.cir", "bogner", Bmt},
    {"fender-bassman-5f6a.cir", "bassman", Bmt},
    {"fender-blues-junior.cir", "fender_blues", Bmt},
    {"fender-default.cir", "fender_default", Bmt},
    {"fender-hot-rod-deville.cir", "fender_deville", Bmt},
    {"fender-princeton-aa1164.cir", "princeton", Bt},
    {"fender-twin-reverb-aa270.cir", "twin", Bmt},
    {"gibsen-gs12.cir", "gibsen", Bmt},
    {"groove-tubes-trio.cir", "groove", Bmt},
    {"hughes-kettner.cir", "crunch", Bmt},
    {"ibanez-gx20.cir", "ibanez", Bmt},
    {"marshall-jcm2000.cir", "jcm2000", Bmt},
    {"marshall-jcm800-2203.cir", "jcm800", Bmt},
    {"marshall-jtm45.cir", "jtm45", Bmt},
    {"marshall-m2199.cir", "m2199", Bmt},
    {"marshall-major-lead-200.cir", "mlead", Bmt},
    {"mesa-boogie-mark.cir", "mesa", Bmt},
    {"peavey-c20.cir", "peavey", Bmt},
    {"roland-cube60.cir", "roland", Bmt},
    {"soldano-slo100.cir", "soldano", Bmt},
    {"sovtek-mig100h.cir", "sovtek", Bmt},
    {"vox-ac15.cir", "ac15", Bmt},
    {"vox-ac30-top-boost.cir", nullptr, Bt}, // the Top Boost's own network
};

// Knob positions (bass, mid, treble) the curves are compared at.
struct TSetting {
    int bass, mid, treble;
};
const TSetting Settings[] = {{50, 50, 50}, {0, 100, 25}, {100, 0, 100}, {20, 70, 85}};

std::string Slurp(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f) << path;
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string Name(const TSetting& s)
{
    return std::to_string(s.bass) + "/" + std::to_string(s.mid) + "/" + std::to_string(s.treble);
}

bool HasKnob(const TCircuit& c, const char* name)
{
    return std::any_of(c.knobs.begin(), c.knobs.end(), [&](const TKnob& k) { return k.name == name; });
}

TDesign At(const TCircuit& c, const TSetting& s)
{
    TDesign d = DefaultDesign(c);
    d.SetKnob("bass", s.bass);
    d.SetKnob("mid", s.mid);
    d.SetKnob("treble", s.treble);
    return d;
}

// The text without the lines whose first word is one of `words`, lower case.
std::string WithoutLines(const std::string& text, const std::vector<std::string>& words)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::string first = line.substr(0, line.find(' '));
        std::transform(first.begin(), first.end(), first.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (std::find(words.begin(), words.end(), first) == words.end())
            out += line + "\n";
    }
    return out;
}

// ---- the lib's closed form ------------------------------------------------------

struct TLibStack {
    double C1, C2, C3, R1, R2, R3, R4;
};

// A model's values as tonestacks.lib gives them ("R1 = 250:k;").
TLibStack ReadLibModel(const std::string& lib, const std::string& model)
{
    const std::size_t start = lib.find("\n    " + model + " = environment {");
    if (start == std::string::npos)
        throw std::runtime_error("no model " + model + " in tonestacks.lib");
    const std::string block = lib.substr(start, lib.find("};", start) - start);
    const std::map<std::string, double> units = {{"k", 1e3}, {"M", 1e6}, {"nF", 1e-9}, {"pF", 1e-12}};
    auto value = [&](const std::string& name) {
        const std::size_t at = block.find(name + " = ");
        if (at == std::string::npos)
            throw std::runtime_error(model + " has no " + name);
        char* end = nullptr;
        const double number = std::strtod(block.c_str() + at + name.size() + 3, &end);
        const std::size_t unitAt = std::size_t(end + 1 - block.c_str());
        const std::string unit = block.substr(unitAt, block.find(';', at) - unitAt);
        return number * units.at(unit);
    };
    return {value("C1"), value("C2"), value("C3"), value("R1"), value("R2"), value("R3"), value("R4")};
}

// The lib's transfer function of its network, ideal source and no load: treble
// pot R1 with t the wiper's part towards the bass pot, bass R2 a variable
// resistor of l x R2, mid R3 a divider with m x R3 from its wiper to ground.
std::complex<double> LibTransfer(const TLibStack& v, double t, double m, double l, std::complex<double> s)
{
    const auto [C1, C2, C3, R1, R2, R3, R4] = v;
    return TransferAt(test::FenderStackTransfer(t, m, l, R1, R2, R3, R4, C1, C2, C3), s);
}

} // namespace

TEST(AmpLibrary, EveryFileReadsWithItsKnobsSourceAndLoad)
{
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(AmpDir))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> listed;
    for (const TAmp& a : Amps)
        listed.push_back(a.file);
    EXPECT_EQ(files, listed) << "every file of examples/amps is in the table, and only those";

    for (const TAmp& a : Amps) {
        SCOPED_TRACE(a.file);
        const std::string text = Slurp(AmpDir / a.file);
        const TNetlistCircuit n = ReadNetlist(text, {a.file});
        EXPECT_TRUE(n.warnings.empty()) << n.warnings[0];
        EXPECT_NE(n.title.find("tone stack"), std::string::npos) << n.title;
        std::vector<std::string> knobs;
        for (const TKnob& k : n.circuit.knobs)
            knobs.push_back(k.name);
        EXPECT_EQ(knobs, a.knobs);
        // The driving stage in series with the source, the next stage across the output.
        const TCircuitPart* src = n.circuit.FindPart("Rsrc");
        const TCircuitPart* load = n.circuit.FindPart("Rload");
        ASSERT_TRUE(src && load);
        EXPECT_EQ(src->a, NodeIn);
        EXPECT_TRUE(src->value >= 100 && src->value <= 100e3) << src->value;
        EXPECT_EQ(load->a + " " + load->b, std::string(NodeOut) + " 0");
        EXPECT_GE(load->value, 100e3);
        EXPECT_NE(text.find("/usr/share/faust/tonestacks.lib"), std::string::npos);
        EXPECT_NE(text.find("Second source:"), std::string::npos);
    }
}

TEST(AmpLibrary, EveryKnobMovesTheCurve)
{
    for (const TAmp& a : Amps) {
        const TCircuit c = ReadNetlist(Slurp(AmpDir / a.file)).circuit;
        for (const std::string& knob : a.knobs) {
            SCOPED_TRACE(std::string(a.file) + " " + knob);
            TDesign low = DefaultDesign(c), high = DefaultDesign(c);
            ASSERT_TRUE(low.SetKnob(knob, 0) && high.SetKnob(knob, 100));
            const TNetwork lo(c, low), hi(c, high);
            double moved = 0;
            for (int p = FirstPoint; p <= LastPoint; p += 4) {
                const std::complex<double> s = AtFrequency(PointFrequency(p));
                moved = std::max(moved, std::fabs(LevelDb(hi.Transfer(s)) - LevelDb(lo.Transfer(s))));
            }
            EXPECT_GT(moved, 1.0);
        }
    }
}

TEST(AmpLibrary, AgreesWithNgspiceOnItsOwnText)
{
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ngspice is not installed";
    const fs::path dir = fs::temp_directory_path() / ("quillmark-amps-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const double last = PointFrequency(LastPoint);
    char stop[32];
    std::snprintf(stop, sizeof stop, "%.12g", last * (1 + 1e-9));
    for (const TAmp& a : Amps) {
        SCOPED_TRACE(a.file);
        const std::string text = Slurp(AmpDir / a.file);
        const TCircuit c = ReadNetlist(text).circuit;
        // ngspice takes the file as it is but for .step, which it does not read; the
        // settings are put in one after another.
        std::string control = ".control\nset numdgt=17\nset wr_singlescale\n";
        for (std::size_t i = 0; i < std::size(Settings); ++i) {
            const TSetting& s = Settings[i];
            control += "alterparam bass=" + std::to_string(s.bass / 100.0) + "\n";
            if (HasKnob(c, "mid"))
                control += "alterparam mid=" + std::to_string(s.mid / 100.0) + "\n";
            control += "alterparam treble=" + std::to_string(s.treble / 100.0) + "\nreset\nac dec 128 10 " +
                       stop + "\nwrdata s" + std::to_string(i) + ".txt vdb(out) vp(out)\n";
        }
        std::ofstream(dir / "amp.cir", std::ios::binary)
            << WithoutLines(text, {".step", ".ac", ".end"}) << control << "quit 0\n.endc\n.end\n";
        ASSERT_EQ(std::system(("cd '" + dir.string() + "' && ngspice -b amp.cir > amp.out 2>&1").c_str()), 0)
            << Slurp(dir / "amp.out");
        for (std::size_t i = 0; i < std::size(Settings); ++i) {
            SCOPED_TRACE(Name(Settings[i]));
            std::vector<std::vector<double>> rows;
            std::ifstream in(dir / ("s" + std::to_string(i) + ".txt"));
            for (std::vector<double> row(3); in >> row[0] >> row[1] >> row[2];)
                rows.push_back(row);
            ASSERT_EQ(rows.size(), std::size_t(PointCount));
            const TNetwork net(c, At(c, Settings[i]));
            for (int p = FirstPoint; p <= LastPoint; ++p) {
                const std::vector<double>& r = rows[std::size_t(p - FirstPoint)];
                ASSERT_NEAR(r[0] / PointFrequency(p), 1.0, 1e-9) << p;
                const std::complex<double> h = net.Transfer(AtFrequency(r[0]));
                ASSERT_NEAR(LevelDb(h), r[1], 1e-6) << r[0] << " Hz";
                ASSERT_LT(std::abs(std::remainder(PhaseDeg(h) - r[2] * 180 / M_PI, 360.0)), 1e-6)
                    << r[0] << " Hz";
            }
        }
    }
    fs::remove_all(dir);
}

TEST(AmpLibrary, EqualsTheLibsClosedFormWithAnIdealSourceAndNoLoad)
{
    if (!fs::exists(ToneStacksLib))
        GTEST_SKIP() << ToneStacksLib << " is not installed (Debian's faust package)";
    const std::string lib = Slurp(ToneStacksLib);
    for (const TAmp& a : Amps) {
        if (!a.model)
            continue;
        SCOPED_TRACE(a.file);
        // The lib's network alone: the source straight at the input, nothing across the output.
        std::string text = WithoutLines(Slurp(AmpDir / a.file), {"rsrc", "rload"});
        const std::size_t v1 = text.find("\nV1 drive 0 ");
        ASSERT_NE(v1, std::string::npos);
        text.replace(v1, 12, "\nV1 in 0 ");
        const TCircuit c = ReadNetlist(text).circuit;
        const TLibStack lv = ReadLibModel(lib, a.model);
        const bool mid = HasKnob(c, "mid");
        for (const TSetting& s : Settings) {
            SCOPED_TRACE(Name(s));
            // The files' laws: treble and mid linear, bass exp(3.4 (x - 1)), the lib's.
            // The 1 ohm at each end of a pot's legs is the same as a pot 2 ohm larger
            // whose wiper stands a little off; the bass adds 1 ohm to l x R2.
            TLibStack v = lv;
            const double t = (s.treble / 100.0 * lv.R1 + 1) / (lv.R1 + 2);
            v.R1 = lv.R1 + 2;
            const double l = std::exp((s.bass / 100.0 - 1) * 3.4) + 1 / lv.R2;
            double m = 1; // no mid control: the lib's mid pot at full, a fixed resistor
            if (mid) {
                m = (s.mid / 100.0 * lv.R3 + 1) / (lv.R3 + 2);
                v.R3 = lv.R3 + 2;
            }
            const TNetwork net(c, At(c, s));
            for (int p = FirstPoint; p <= LastPoint; p += 8) {
                const std::complex<double> sj = AtFrequency(PointFrequency(p));
                const std::complex<double> h = net.Transfer(sj), want = LibTransfer(v, t, m, l, sj);
                EXPECT_NEAR(LevelDb(h), LevelDb(want), 1e-9) << PointFrequency(p) << " Hz";
                EXPECT_LT(std::abs(std::remainder(PhaseDeg(h) - PhaseDeg(want), 360.0)), 1e-7)
                    << PointFrequency(p) << " Hz";
            }
        }
    }
}
