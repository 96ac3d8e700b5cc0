#include "calc/traceinfo.h"

#include "calc/drive.h"
#include "circuit/core/circuit.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// A control position as the scale under the bar marks it: 50 -> "5", 25 -> "2.5".
std::string Mark(int position)
{
    std::string text = std::to_string(position / 10);
    if (position % 10 != 0) {
        text += GetNumberFormat().decimalSeparator;
        text += char('0' + std::abs(position % 10));
    }
    return text;
}

const char* ResolutionName(int step)
{
    switch (step) {
    case StepLow:
        return "Low";
    case StepMedium:
        return "Medium";
    case StepHigh:
        return "High";
    default:
        return "custom";
    }
}

// "10kΩ 1nF", either part alone, empty without a load; written as the load row shows it.
std::string LoadText(const TLoad& load)
{
    std::string text;
    if (load.r)
        text = FloatToEng(*load.r, "\u03a9");
    if (load.c) {
        if (!text.empty())
            text += ' ';
        text += FloatToEng(*load.c, "F");
    }
    return text;
}

} // namespace

TTraceInfo DescribeDesign(const TCircuit& circuit, const TDesign& design, int step)
{
    TTraceInfo info;
    info.circuit = circuit.key;
    info.knobs = design.knobs;
    info.step = step;
    info.load = design.load;
    info.drive = design.drive;
    for (std::size_t i = 0; i < circuit.parts.size() && i < design.parts.size(); ++i) {
        const TCircuitPart& def = circuit.parts[i];
        const TPartValue& v = design.parts[i];
        if (def.fixed || (v.value == def.value && v.dcResistance == def.dcResistance && v.taper == def.taper))
            continue;
        std::string value = FloatToEng(v.value, UnitOfKind(def.kind));
        if (def.kind == TSymbolKind::Pot)
            value += std::string(" ") + TaperLabel(v.taper);
        info.changed.emplace_back(def.name, value);
    }
    return info;
}

namespace {

// "10/5/2": each knob's mark, in order.
std::string Marks(const TTraceInfo& info, const char* sep, bool named)
{
    std::string text;
    for (const auto& [name, position] : info.knobs) {
        if (!text.empty())
            text += sep;
        if (named)
            text += name + ' ';
        text += Mark(position);
    }
    return text;
}

} // namespace

std::string ShortText(const TTraceInfo& info)
{
    std::string text = info.label;
    const TCircuit* circuit = Library().Find(info.circuit);
    if (text.empty() && circuit) {
        text = circuit->caption;
        text += ' ' + Marks(info, "/", false);
        if (!info.changed.empty())
            text += ", " + std::to_string(info.changed.size()) + " changed";
    }
    if (!text.empty() && info.load.Active())
        text += ", load " + LoadText(info.load);
    if (!text.empty() && info.drive.Active())
        text += ", drive " + DriveText(info.drive);
    return text;
}

std::string FullText(const TTraceInfo& info)
{
    const TCircuit* circuit = Library().Find(info.circuit);
    if (!circuit)
        return std::string();
    std::string text = circuit->caption;
    text += ": " + Marks(info, ", ", true);
    text += "; resolution ";
    text += ResolutionName(info.step);
    if (info.changed.empty()) {
        text += "; components at their defaults";
    } else {
        text += ';';
        const char* sep = " ";
        for (const auto& [id, value] : info.changed) {
            text += sep + id + ' ' + value;
            sep = ", ";
        }
    }
    if (info.load.Active())
        text += "; load " + LoadText(info.load);
    if (info.drive.Active())
        text += "; drive " + DriveText(info.drive);
    return text;
}

} // namespace qm
