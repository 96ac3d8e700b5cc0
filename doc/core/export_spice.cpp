#include "doc/core/export_spice.h"

#include <charconv>
#include <cmath>

#include "calc/sweep.h"
#include "model/core/exportnumber.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// Values in the exports' number form, which reads back exactly and never has
// a SPICE scale suffix ("M" is milli there, "F" femto).
void Line(std::string& out, const std::string& name, const std::string& a, const std::string& b,
          const std::string& value)
{
    out += name + ' ' + a + ' ' + b + ' ' + value + '\n';
}

// ngspice spreads a "dec" sweep evenly over floor(decades * points a decade)
// steps from start to stop. A stop a hair above the last sweep point keeps
// 444 steps against the rounding of that floor, each 1/128 decade to 1e-11:
// the same 445 frequencies the plot is drawn at.
std::string SweepStop()
{
    const double last = PointFrequency(LastPoint);
    const double unit = std::pow(10.0, std::floor(std::log10(last)) - 11); // 12 significant digits
    // "." whatever the C library's locale, as ngspice reads it.
    char buf[32];
    return {buf, std::to_chars(buf, buf + sizeof buf, std::ceil(last * (1 + 1e-12) / unit) * unit,
                               std::chars_format::general, 12)
                     .ptr};
}

std::string Percent(int position)
{
    return std::to_string(position) + " of 100";
}

} // namespace

std::string SpiceNetlist(const TCircuit& circuit, const TDesign& design)
{
    const TNetwork net(circuit, design);

    std::string out = "* Quillmark: " + circuit.caption + " tone stack";
    for (const TKnob& k : circuit.knobs)
        out += ", " + LowerCaseAscii(k.name) + " " + Percent(design.Knob(k.name));
    out += '\n';
    out += "V1 src 0 AC " + ExportNumber(circuit.sourceVolts);
    if (circuit.sourcePhaseDeg != 0) {
        out += ' ';
        out += ExportNumber(circuit.sourcePhaseDeg);
    }
    out += '\n';
    for (const TElement& e : net.Elements()) {
        // Loads are named after what they are, parts after the part.
        const std::string& base = e.part == "Load" ? e.part : e.name;
        const std::string a = net.NodeName(e.a), b = net.NodeName(e.b);
        const TCircuitPart* part = e.part == "Load" ? nullptr : circuit.FindPartById(e.part);
        if (part && part->kind == TSymbolKind::Pot && e.name == e.part + "a") {
            const TPartValue& v = *design.Part(part->name);
            const TKnob* knob = circuit.KnobOfPot(part->name);
            const std::string where =
                knob ? LowerCaseAscii(knob->name) + " at " + Percent(design.Knob(knob->name))
                     : "no knob, at " + Percent(50);
            out += "* " + e.part + ": " + ExportNumber(v.value) + " ohm pot, " + TaperLabel(v.taper) + ", " +
                   where + "; " + e.part + "a upper part, " + e.part + "b lower part\n";
        }
        switch (e.kind) {
        case TElementKind::Resistor:
            if (e.value == 0) {
                // A 0 V source is SPICE's short; a 0 ohm resistor is refused.
                out += "* " + e.name + " is 0 ohm\n";
                Line(out, "V" + base, a, b, "0");
            } else {
                Line(out, "R" + base, a, b, ExportNumber(e.value));
            }
            break;
        case TElementKind::Capacitor:
            Line(out, "C" + base, a, b, ExportNumber(e.value));
            break;
        case TElementKind::Inductor: {
            out += "* " + e.name + ": " + ExportNumber(e.value) + " H with " + ExportNumber(e.seriesR) +
                   " ohm DC resistance in series\n";
            if (e.value == 0 && e.seriesR == 0) {
                Line(out, "V" + base, a, b, "0");
            } else if (e.value == 0) {
                Line(out, "R" + base, a, b, ExportNumber(e.seriesR));
            } else if (e.seriesR == 0) {
                Line(out, "L" + base, a, b, ExportNumber(e.value));
            } else {
                const std::string mid = e.name + "_r";
                Line(out, "L" + base, a, mid, ExportNumber(e.value));
                Line(out, "R" + base + "_r", mid, b, ExportNumber(e.seriesR));
            }
            break;
        }
        case TElementKind::Vcvs:
        case TElementKind::Vccs:
            Line(out, (e.kind == TElementKind::Vcvs ? "E" : "G") + base, a, b,
                 net.NodeName(e.c) + ' ' + net.NodeName(e.d) + ' ' + ExportNumber(e.value));
            break;
        case TElementKind::Cccs:
        case TElementKind::Ccvs:
            // The followed short is written as "V" + its name.
            Line(out, (e.kind == TElementKind::Cccs ? "F" : "H") + base, a, b,
                 "V" + net.Elements()[std::size_t(e.control)].name + ' ' + ExportNumber(e.value));
            break;
        case TElementKind::Short:
            Line(out, "V" + base, a, b, "0");
            break;
        }
    }
    out += "* The sweep points of the plot: 128 a decade from 10 Hz to 10^(572/128) Hz\n";
    out += ".ac dec 128 " + ExportNumber(PointFrequency(FirstPoint)) + ' ' + SweepStop() + '\n';
    out += ".print ac vdb(out) vp(out)\n";
    out += ".end\n";
    return out;
}

} // namespace qm
