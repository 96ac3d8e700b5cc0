#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc/iir.h"
#include "calc/transfer.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "circuit/core/builtins.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"

namespace qm::test {

// The Fender-type stack's third-order transfer function with an ideal source
// and no load, from D. T. Yeh and J. O. Smith, "Discretization of the '59
// Fender Bassman tone stack", Proc. DAFx-06, Montreal, 2006, eq. (2)-(3) in
// our names: R1 treble pot (FR2), R2 bass pot (FR3), R3 mid pot (FR4), R4 slope
// resistor (FR1), C1..C3 = FC1..FC3; t, l, m the treble, bass and mid fractions.
inline TTransfer FenderStackTransfer(double t, double m, double l, double R1, double R2, double R3, double R4,
                                     double C1, double C2, double C3)
{
    const double b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) -
                      m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) +
                      (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double b3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4) -
                      m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4) +
                      m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4) +
                      t * C1 * C2 * C3 * R1 * R3 * R4 - t * m * C1 * C2 * C3 * R1 * R3 * R4 +
                      t * l * C1 * C2 * C3 * R1 * R2 * R4;
    const double a1 =
        (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) -
                      m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4) +
                      (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 +
                       C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double a3 =
        l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4) -
        m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4) +
        m * (C1 * C2 * C3 * R3 * R3 * R4 + C1 * C2 * C3 * R1 * R3 * R3 - C1 * C2 * C3 * R1 * R3 * R4) +
        l * C1 * C2 * C3 * R1 * R2 * R4 + C1 * C2 * C3 * R1 * R3 * R4;
    return {{0.0, b1, b2, b3}, {1.0, a1, a2, a3}};
}

// A circuit that is none of the eight, as a value: the source resistance
// `rg`, a 100k linear pot P1 used as a variable resistor (wiper tied to the end
// it reaches at 100) and a 10 nF capacitor to ground, one knob "Tone": a first
// order low pass whose corner the knob moves.
inline TCircuit OneKnobRc(std::string key = "rc-test", double rg = 1000)
{
    using K = TSymbolKind;
    TCircuit c;
    c.key = std::move(key);
    c.caption = "RC";
    c.printedName = "RC";
    c.tabName = "tabRc";
    c.parts = {
        {"G", K::Generator, rg, 0, 0, "Zsrc", "src", "in", ""},
        {"P1", K::Pot, 100e3, 0, ptLinear, "P1 (Tone)", "in", "out", "in"},
        {"C1", K::Capacitor, 10e-9, 0, 0, "C1", "out", "0", ""},
    };
    c.knobs = {{"Tone", {"P1"}}};
    return c;
}

// Starts from a "." locale and leaves the number format as it found it.
class PointLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetNumberFormat();
        SetNumberFormat({'.', ','});
    }
    void TearDown() override { SetNumberFormat(saved); }
    static void UseComma() { SetNumberFormat({',', '.'}); }
    TNumberFormat saved;
};

// A private component list with the default catalogue, in a "." locale.
class CatalogueTest : public PointLocaleTest {
protected:
    void SetUp() override
    {
        PointLocaleTest::SetUp();
        BuildCatalogue(list);
    }
    TSymbolList list;
};

// Bass, Mid and Treble at the given positions, as a built-in's design names them.
inline std::vector<std::pair<std::string, int>> Knobs(int bass, int mid, int treble)
{
    return {{"Bass", bass}, {"Mid", mid}, {"Treble", treble}};
}

// Sets every component of a built-in to its default value times a random
// factor of up to a decade either way (an inductor's DC resistance too), each
// pot to a random taper. Returns the values set, for a failure message.
inline std::string RandomiseValues(TSymbolList& list, const TCircuit& circuit, std::mt19937& rng)
{
    std::uniform_int_distribution<int> taper(0, 2);
    std::uniform_real_distribution<double> decade(-1.0, 1.0);
    std::string values;
    for (const TCircuitPart* p : circuit.UserParts()) {
        const std::string id = circuit.IdOf(*p);
        const std::string v = FormatGeneral(p->value * std::pow(10.0, decade(rng)));
        if (p->kind == TSymbolKind::Pot)
            list.SetInfo(id, v + "|" + std::to_string(taper(rng)));
        else if (p->kind == TSymbolKind::Inductor)
            list.SetInfo(id, v + "|" + FormatGeneral(p->dcResistance * std::pow(10.0, decade(rng))));
        else
            list.SetInfo(id, v);
        values += " " + id + "=" + list.GetInfo(id);
    }
    return values;
}

// Worst level difference in dB, 20 Hz..20 kHz at 44.1 kHz, between a cascade
// and the same cascade with its coefficients rounded to float, as a plug-in
// stores them; the frequency steps by `ratio`.
inline double FloatCoefficientErrorDb(const TDigitalFilter& d, double ratio)
{
    std::vector<TBiquad> rounded;
    for (const TBiquad& s : d.sections)
        rounded.push_back({float(s.b0), float(s.b1), float(s.b2), float(s.a1), float(s.a2)});
    auto db = [](std::complex<double> h) { return 20 * std::log10(std::abs(h)); };
    double worst = 0;
    for (double f = 20; f <= 20000; f *= ratio)
        worst = std::max(worst, std::fabs(db(CascadeResponse(rounded, f, 44100)) -
                                          db(CascadeResponse(d.sections, f, 44100))));
    return worst;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Puts a value that no entry accepts (1e-300 F, the largest double as an open
// resistor) straight into the list, for what the calculation makes of it.
// `second` is an inductor's DC resistance; a pot keeps its taper.
inline void ForceValue(TSymbolList& list, const std::string& id, double value, double second = 0)
{
    switch (list.Objects(list.IndexOf(id))->Kind()) {
    case TSymbolKind::Generator:
        list.AddGenerator(id, value);
        break;
    case TSymbolKind::Resistor:
        list.AddResistor(id, value);
        break;
    case TSymbolKind::Capacitor:
        list.AddCapacitor(id, value);
        break;
    case TSymbolKind::Inductor:
        list.AddInductor(id, value, second);
        break;
    case TSymbolKind::Pot:
        list.AddPot(id, value, list.GetPotType(id));
        break;
    }
}

// One of the files in examples/, and its text as the program reads it.
inline std::string ExamplePath(const std::string& name)
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / name)
        .string();
}
inline std::string ExampleText(const std::string& name)
{
    const std::string path = ExamplePath(name);
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f) << path;
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace qm::test
