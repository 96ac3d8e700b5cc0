#include "app/core/export_spice.h"

#include <cmath>
#include <cstdio>

#include "app/core/export_csv.h"
#include "calc/netlist.h"
#include "calc/sweep.h"
#include "model/core/catalogue.h"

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
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.12g", std::ceil(last * (1 + 1e-12) / unit) * unit);
    return buf;
}

} // namespace

std::string SpiceNetlist(int circuit, TTrackPos bass, TTrackPos mid, TTrackPos treble,
                         const TSymbolList& list, const TLoad& load)
{
    const TNetwork net(circuit, bass, mid, treble, list, load);
    auto position = [&](TControl c) {
        return c == TControl::Bass ? bass : c == TControl::Mid ? mid : treble;
    };
    auto percent = [](TTrackPos p) { return std::to_string(p.Position) + " of " + std::to_string(p.Max); };

    std::string out = "* Quillmark: " + std::string(Circuit(circuit).caption) + " tone stack, bass " +
                      percent(bass) + ", mid " + percent(mid) + ", treble " + percent(treble) + '\n';
    out += "V1 src 0 AC 1\n";
    for (const TElement& e : net.Elements()) {
        // Loads are named after what they are, catalogue parts after the part.
        const std::string& base = e.part == "Load" ? e.part : e.name;
        const std::string a = net.NodeName(e.a), b = net.NodeName(e.b);
        const TComponentDef* def = FindComponentDef(e.part);
        if (def && def->kind == TSymbolKind::Pot && e.name == e.part + "a") {
            const TControl c = ControlOfPot(circuit, e.part);
            out += "* " + e.part + ": " + ExportNumber(list.GetValue(e.part)) + " ohm pot, " +
                   list.GetPotTypeLabel(e.part) + ", " + ControlName(c) + " at " + percent(position(c)) +
                   "; " + e.part + "a upper part, " + e.part + "b lower part\n";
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
        }
    }
    out += "* The sweep points of the plot: 128 a decade from 10 Hz to 10^(572/128) Hz\n";
    out += ".ac dec 128 " + ExportNumber(PointFrequency(FirstPoint)) + ' ' + SweepStop() + '\n';
    out += ".print ac vdb(out) vp(out)\n";
    out += ".end\n";
    return out;
}

} // namespace qm
