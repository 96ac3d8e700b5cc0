#include "calc/traceinfo.h"

#include "model/core/catalogue.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// The catalogue as it ships, to tell the user's changes from the defaults.
const TSymbolList& Defaults()
{
    static const TSymbolList* list = [] {
        auto* l = new TSymbolList;
        BuildCatalogue(*l);
        return l;
    }();
    return *list;
}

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

TTraceInfo DescribeSetting(int circuit, int bass, int mid, int treble, int step, const TSymbolList& list,
                           const TLoad& load)
{
    TTraceInfo info;
    info.load = load;
    info.circuit = circuit;
    info.bass = bass;
    info.mid = mid;
    info.treble = treble;
    info.step = step;
    if (circuit < 0 || circuit >= CircuitCount)
        return info;
    for (const TComponentDef& part : Circuit(circuit).components) {
        if (list.IndexOf(part.id) < 0)
            continue;
        if (list.GetInfo(part.id) == Defaults().GetInfo(part.id))
            continue;
        std::string value = list.GetCaption(part.id);
        if (part.kind == TSymbolKind::Pot)
            value += ' ' + list.GetPotTypeLabel(part.id);
        info.changed.emplace_back(std::string(part.id).substr(1), value);
    }
    return info;
}

std::string ShortText(const TTraceInfo& info)
{
    std::string text = info.label;
    if (text.empty() && info.circuit >= 0 && info.circuit < CircuitCount) {
        text = Circuit(info.circuit).caption;
        text += ' ' + Mark(info.bass) + '/' + Mark(info.mid) + '/' + Mark(info.treble);
        if (!info.changed.empty())
            text += ", " + std::to_string(info.changed.size()) + " changed";
    }
    if (!text.empty() && info.load.Active())
        text += ", load " + LoadText(info.load);
    return text;
}

std::string FullText(const TTraceInfo& info)
{
    if (info.circuit < 0 || info.circuit >= CircuitCount)
        return std::string();
    std::string text = Circuit(info.circuit).caption;
    text += ": Bass " + Mark(info.bass) + ", Mid " + Mark(info.mid) + ", Treble " + Mark(info.treble);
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
    return text;
}

} // namespace qm
