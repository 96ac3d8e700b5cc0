#include "doc/core/export_filter.h"

#include <algorithm>
#include <cmath>

#include "calc/transfer.h"
#include "model/core/error.h"
#include "model/core/exportnumber.h"
#include "model/core/notation.h"
#include "quillmark_version.h"

namespace qm {

namespace {

// A file of no sections would pass as a filter that silences everything.
const char* const NoSections = "the digital filter has no sections, so there is nothing to write";

// Shortest text that reads back to the same double.
std::string Num(double v)
{
    if (!std::isfinite(v))
        throw Error("a coefficient of the digital filter is not a finite number, so it cannot be written");
    return ExportNumber(v);
}

// A C double constant: the same digits, with a point when they have none.
std::string CNum(double v)
{
    std::string s = Num(v);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Comments must not end early.
std::string CommentSafe(std::string text)
{
    for (std::size_t i; (i = text.find("*/")) != std::string::npos;)
        text.replace(i, 2, "* /");
    return text;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// A line comment of Faust ends at the line's end: no text may break it.
std::string LineSafe(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

// A Faust string: no quote or backslash to escape, no line break.
std::string FaustString(const std::string& text)
{
    std::string out;
    for (const char c : LineSafe(text))
        if (c != '"' && c != '\\')
            out += c;
    return '"' + out + '"';
}

std::string SectionValues(const TBiquad& s, const char* sep, std::string (*num)(double));

std::string FaustFilter(const TDigitalFilter& filter, const TFilterSetting& setting)
{
    std::string out = "// Digital filter, exported by Quillmark " + std::string(QUILLMARK_VERSION) + ".\n";
    out += "// Circuit: " + LineSafe(setting.circuit) + ".";
    for (const TFilterKnob& k : setting.knobs)
        out += " " + k.name + " " + std::to_string(k.position) + ",";
    if (out.back() == ',')
        out.back() = '.';
    out += "\n// Components:";
    for (const auto& [cid, info] : setting.components)
        out += ' ' + LineSafe(cid) + '=' + LineSafe(info);
    for (const auto& [key, value] : setting.extras)
        out += ' ' + LineSafe(key) + '=' + Num(value);
    out += "\n// Sample rate " + Num(filter.sampleRate) + " Hz, prewarp " +
           (filter.prewarpHz > 0 ? Num(filter.prewarpHz) + " Hz" : std::string("none")) + ".\n";
    // The coefficients are fixed numbers: at another rate the response moves.
    out += "// The coefficients hold at that sample rate only.\n";
    out += "// Sections run in order, fi.tf2(b0, b1, b2, a1, a2) with a0 = 1:\n";
    out += "//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]\n\n";
    out += "declare name " + FaustString(setting.circuit + " tone stack") + ";\n";
    out += "declare version " + FaustString(QUILLMARK_VERSION) + ";\n\n";
    out += "import(\"stdfaust.lib\");\n\n";
    out += "process = ";
    for (std::size_t i = 0; i < filter.sections.size(); ++i)
        out += std::string(i ? "\n        : " : "") + "fi.tf2(" +
               SectionValues(filter.sections[i], ", ", CNum) + ")";
    out += ";\n";
    return out;
}

std::string SectionValues(const TBiquad& s, const char* sep, std::string (*num)(double))
{
    return num(s.b0) + sep + num(s.b1) + sep + num(s.b2) + sep + num(s.a1) + sep + num(s.a2);
}

std::string JsonSection(const TBiquad& s)
{
    return "{\"b0\": " + Num(s.b0) + ", \"b1\": " + Num(s.b1) + ", \"b2\": " + Num(s.b2) +
           ", \"a1\": " + Num(s.a1) + ", \"a2\": " + Num(s.a2) + "}";
}

std::string JsonHead(const TFilterSetting& setting, double sampleRate, double prewarpHz)
{
    std::string out =
        "{\n  \"generator\": " + JsonString(std::string("Quillmark ") + QUILLMARK_VERSION) + ",\n";
    out += "  \"circuit\": " + JsonString(setting.circuit) + ",\n";
    out += "  \"controls\": {";
    bool first = true;
    for (const TFilterKnob& k : setting.knobs) {
        out += std::string(first ? "" : ", ") + JsonString(k.name) + ": " + std::to_string(k.position);
        first = false;
    }
    out += "},\n  \"components\": {";
    first = true;
    for (const auto& [id, info] : setting.components) {
        out += std::string(first ? "" : ", ") + JsonString(id) + ": " + JsonString(info);
        first = false;
    }
    out += "},\n";
    for (const auto& [key, value] : setting.extras)
        out += "  " + JsonString(key) + ": " + Num(value) + ",\n";
    out += "  \"sample_rate\": " + Num(sampleRate) + ",\n";
    out += "  \"prewarp_hz\": " + Num(prewarpHz) + ",\n";
    return out;
}

// guardPart tells a filter's header from a grid's; macroPart keeps their names
// apart, so both can be included together.
std::string CHead(const TFilterSetting& setting, double sampleRate, double prewarpHz, const std::string& what,
                  const std::string& guardPart, const std::string& macroPart)
{
    const std::string id = CIdentifierOf(setting.circuit);
    std::string out = "/* " + CommentSafe(what) + ", exported by Quillmark " + QUILLMARK_VERSION + ".\n";
    out += " * Circuit: " + CommentSafe(setting.circuit) + ".";
    for (const TFilterKnob& k : setting.knobs)
        out += " " + k.name + " " + std::to_string(k.position) + ",";
    if (out.back() == ',')
        out.back() = '.';
    out += "\n * Components:";
    for (const auto& [cid, info] : setting.components)
        out += ' ' + CommentSafe(cid) + '=' + CommentSafe(info);
    for (const auto& [key, value] : setting.extras)
        out += ' ' + CommentSafe(key) + '=' + Num(value);
    out += "\n * Sample rate " + Num(sampleRate) + " Hz, prewarp " +
           (prewarpHz > 0 ? Num(prewarpHz) + " Hz" : std::string("none")) + ".\n";
    out += " * Sections run in order, a0 = 1 (transposed direct form II below):\n";
    out += " *   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]\n */\n";
    const std::string guard = Upper(id) + guardPart + "_H";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    out += "#define " + Upper(id) + macroPart + "_SAMPLE_RATE " + CNum(sampleRate) + "\n";
    out += "#define " + Upper(id) + macroPart + "_PREWARP_HZ " + CNum(prewarpHz) + "\n";
    return out;
}

std::string CProcess(const std::string& id, const std::string& coefficients, const std::string& extraArgs,
                     const std::string& sectionsMacro)
{
    std::string out;
    out += "\n/* One channel's state: two values per section. Zero it to start. */\n";
    out += "typedef struct {\n    double s[" + sectionsMacro + "][2];\n} " + id + "_state;\n\n";
    out += "static inline double " + id + "_process(" + id + "_state *st" + extraArgs + ", double x)\n{\n";
    out += "    int i;\n";
    out += "    for (i = 0; i < " + sectionsMacro + "; ++i) {\n";
    out += "        const double *c = " + coefficients + "[i];\n";
    out += "        const double y = c[0] * x + st->s[i][0];\n";
    out += "        st->s[i][0] = c[1] * x - c[3] * y + st->s[i][1];\n";
    out += "        st->s[i][1] = c[2] * x - c[4] * y;\n";
    out += "        x = y;\n    }\n    return x;\n}\n";
    return out;
}

// A knob's name as the files use it: in JSON, CSV and as a C parameter, so
// lower case letters, digits and "_", clear of the names the C code uses.
std::string FileKnobName(std::string_view name)
{
    std::string out;
    for (const char c : LowerCaseAscii(name)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    static const char* const Taken[] = {"st",     "x",     "y",      "i",      "c",       "int",
                                        "double", "const", "static", "inline", "return",  "for",
                                        "if",     "else",  "void",   "char",   "typedef", "struct"};
    if (out.empty() || (out[0] >= '0' && out[0] <= '9') ||
        std::find(std::begin(Taken), std::end(Taken), out) != std::end(Taken))
        out = "knob_" + out;
    return out;
}

// A knob that moves something: a pot, or a part whose value follows its
// parameter (an imported netlist's .param and .step knobs).
bool Turns(const TKnob& knob)
{
    return !knob.pots.empty() || !knob.parts.empty();
}

// The knobs that move something, in the circuit's order, each named once.
std::vector<TFilterKnob> FileKnobs(const TCircuit& circuit, const TDesign& design)
{
    std::vector<TFilterKnob> knobs;
    for (const TKnob& k : circuit.knobs) {
        if (!Turns(k))
            continue;
        const std::string base = FileKnobName(k.name);
        std::string name = base;
        for (int n = 2;
             std::any_of(knobs.begin(), knobs.end(), [&](const TFilterKnob& f) { return f.name == name; });
             ++n)
            name = base + "_" + std::to_string(n);
        knobs.push_back({name, design.Knob(k.name)});
    }
    return knobs;
}

struct TGridKnob {
    std::string knob; // the circuit's name, for the design
    std::string file; // as the files name it
};

// The knobs a grid runs over: those that move something, less the ones held
// at their place. Refused past MaxGridSettings before any filter is designed.
std::vector<TGridKnob> GridKnobs(const TCircuit& circuit, const TDesign& design,
                                 const std::vector<std::string>& held)
{
    const std::vector<TFilterKnob> named = FileKnobs(circuit, design);
    std::vector<TGridKnob> knobs;
    std::size_t n = 0;
    for (const TKnob& k : circuit.knobs) {
        if (!Turns(k))
            continue;
        const std::string& file = named[n++].name;
        if (std::none_of(held.begin(), held.end(),
                         [&](const std::string& h) { return SameTextNoCase(h, k.name); }))
            knobs.push_back({k.name, file});
    }
    std::size_t settings = 1;
    for (std::size_t i = 0; i < knobs.size() && settings <= MaxGridSettings; ++i)
        settings *= GridPoints;
    if (settings > MaxGridSettings) {
        std::string names;
        for (const TGridKnob& k : knobs)
            names += (names.empty() ? "" : ", ") + k.file;
        // 11^N is exact and fits an unsigned long long up to N = 18.
        const std::string count = knobs.size() <= 18
                                      ? std::to_string((unsigned long long)std::pow(11.0L, knobs.size()))
                                      : "11^" + std::to_string(knobs.size());
        throw KnobGridSizeError("a knob grid over the " + std::to_string(knobs.size()) + " knobs " + names +
                                " has " + count + " settings, more than the " +
                                std::to_string(MaxGridSettings) + " (11 x 11 x 11) a grid may hold");
    }
    return knobs;
}

// A part's info text as a document holds it.
std::string InfoText(const TCircuitPart& part, const TPartValue& value)
{
    switch (part.kind) {
    case TSymbolKind::Pot:
        return FormatGeneral(value.value) + "|" + std::to_string(unsigned(value.taper));
    case TSymbolKind::Inductor:
        return FormatGeneral(value.value) + "|" + FormatGeneral(value.dcResistance);
    default:
        return FormatGeneral(value.value);
    }
}

} // namespace

const char* const FaustGridRefusal =
    "a knob-grid table cannot be written as Faust; export the current knob setting instead";

std::string CIdentifierOf(const std::string& circuit)
{
    std::string id = "qm_";
    for (const char c : circuit) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            id += c;
        else if (c >= 'A' && c <= 'Z')
            id += char(c - 'A' + 'a');
        else if (id.back() != '_')
            id += '_';
    }
    while (id.size() > 3 && id.back() == '_')
        id.pop_back();
    return id;
}

TKnobGrid BuildKnobGrid(const TCircuit& circuit, const TDesign& design,
                        const std::function<TDigitalFilter(const TDesign&)>& filterAt,
                        const std::vector<std::string>& held)
{
    TKnobGrid grid;
    const std::vector<TGridKnob> knobs = GridKnobs(circuit, design, held);
    for (const TGridKnob& k : knobs)
        grid.knobs.push_back(k.file);
    std::size_t count = 1;
    for (std::size_t i = 0; i < knobs.size(); ++i)
        count *= GridPoints;
    TDesign at = design;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t rest = k;
        for (std::size_t i = knobs.size(); i-- > 0;) {
            at.SetKnob(knobs[i].knob, int(rest % GridPoints) * GridStep);
            rest /= GridPoints;
        }
        const TDigitalFilter f = filterAt(at);
        grid.sampleRate = f.sampleRate;
        grid.prewarpHz = f.prewarpHz;
        grid.sections = std::max(grid.sections, f.sections.size());
        grid.filters.push_back(f.sections);
    }
    for (std::vector<TBiquad>& f : grid.filters)
        f.resize(grid.sections, TBiquad{1, 0, 0, 0, 0});
    return grid;
}

std::string WriteFilter(TFilterFormat format, const TDigitalFilter& filter, const TFilterSetting& setting)
{
    if (filter.sections.empty())
        throw Error(NoSections);
    std::string out;
    switch (format) {
    case TFilterFormat::Csv:
        out = "section,b0,b1,b2,a1,a2\n";
        for (std::size_t i = 0; i < filter.sections.size(); ++i)
            out += std::to_string(i + 1) + "," + SectionValues(filter.sections[i], ",", Num) + "\n";
        break;
    case TFilterFormat::Json:
        out = JsonHead(setting, filter.sampleRate, filter.prewarpHz);
        out += "  \"sections\": [";
        for (std::size_t i = 0; i < filter.sections.size(); ++i)
            out += std::string(i ? ",\n    " : "\n    ") + JsonSection(filter.sections[i]);
        out += "\n  ]\n}\n";
        break;
    case TFilterFormat::CHeader: {
        const std::string id = CIdentifierOf(setting.circuit);
        const std::string n = Upper(id) + "_SECTIONS";
        out = CHead(setting, filter.sampleRate, filter.prewarpHz, "Digital filter", "_FILTER", "");
        out += "#define " + n + " " + std::to_string(filter.sections.size()) + "\n\n";
        out += "/* b0, b1, b2, a1, a2 of each section */\n";
        out += "static const double " + id + "_sos[" + n + "][5] = {\n";
        for (const TBiquad& s : filter.sections)
            out += "    {" + SectionValues(s, ", ", CNum) + "},\n";
        out += "};\n";
        out += CProcess(id, id + "_sos", "", n);
        out += "\n#endif\n";
        break;
    }
    case TFilterFormat::Faust:
        out = FaustFilter(filter, setting);
        break;
    }
    return out;
}

std::string WriteKnobGrid(TFilterFormat format, const TKnobGrid& grid, const TFilterSetting& setting)
{
    if (format == TFilterFormat::Faust)
        throw Error(FaustGridRefusal);
    if (grid.filters.empty() || grid.sections == 0 ||
        std::any_of(grid.filters.begin(), grid.filters.end(),
                    [](const std::vector<TBiquad>& f) { return f.empty(); }))
        throw Error(NoSections);
    const std::size_t dims = grid.knobs.size();
    auto positionsOf = [&](std::size_t k) {
        std::vector<int> p(dims);
        for (std::size_t i = dims; i-- > 0;) {
            p[i] = int(k % GridPoints) * GridStep;
            k /= GridPoints;
        }
        return p;
    };
    std::string out;
    switch (format) {
    case TFilterFormat::Csv: {
        for (const std::string& k : grid.knobs)
            out += k + ",";
        out += "section,b0,b1,b2,a1,a2\n";
        for (std::size_t k = 0; k < grid.filters.size(); ++k) {
            std::string lead;
            for (int p : positionsOf(k))
                lead += std::to_string(p) + ",";
            for (std::size_t i = 0; i < grid.filters[k].size(); ++i)
                out +=
                    lead + std::to_string(i + 1) + "," + SectionValues(grid.filters[k][i], ",", Num) + "\n";
        }
        break;
    }
    case TFilterFormat::Json: {
        out = JsonHead(setting, grid.sampleRate, grid.prewarpHz);
        out += "  \"grid_controls\": [";
        for (std::size_t i = 0; i < dims; ++i)
            out += std::string(i ? ", " : "") + JsonString(grid.knobs[i]);
        out += "],\n  \"grid_positions\": [";
        for (int p = 0; p < GridPoints; ++p)
            out += std::string(p ? ", " : "") + std::to_string(p * GridStep);
        out += "],\n  \"sections_per_filter\": " + std::to_string(grid.sections) + ",\n  \"filters\": [";
        for (std::size_t k = 0; k < grid.filters.size(); ++k) {
            out += std::string(k ? ",\n" : "\n") + "    {";
            const std::vector<int> p = positionsOf(k);
            for (std::size_t i = 0; i < dims; ++i)
                out += JsonString(grid.knobs[i]) + ": " + std::to_string(p[i]) + ", ";
            out += "\"sections\": [";
            for (std::size_t i = 0; i < grid.filters[k].size(); ++i)
                out += std::string(i ? ", " : "") + JsonSection(grid.filters[k][i]);
            out += "]}";
        }
        out += "\n  ]\n}\n";
        break;
    }
    case TFilterFormat::CHeader: {
        const std::string id = CIdentifierOf(setting.circuit);
        const std::string u = Upper(id);
        out = CHead(setting, grid.sampleRate, grid.prewarpHz, "Knob-grid table of digital filters", "_GRID",
                    "_GRID");
        out += "#define " + u + "_GRID_SECTIONS " + std::to_string(grid.sections) + "\n";
        out += "#define " + u + "_GRID_POINTS " + std::to_string(GridPoints) + "\n";
        out += "#define " + u + "_GRID_STEP " + std::to_string(GridStep) + "\n\n";
        std::string dimsText, index, args;
        for (const std::string& k : grid.knobs) {
            dimsText += "[" + u + "_GRID_POINTS]";
            index += "[" + k + " / " + u + "_GRID_STEP]";
            args += ", int " + k;
        }
        out += "/* Indexed";
        for (const std::string& k : grid.knobs)
            out += " [" + k + " / 10]";
        out += "[section][b0, b1, b2, a1, a2], positions 0, 10, ..., 100. */\n";
        out += "static const double " + id + "_grid" + dimsText + "[" + u + "_GRID_SECTIONS][5] = {\n";
        // Nested braces, one level per control.
        std::size_t k = 0;
        std::function<void(std::size_t, const std::string&)> level = [&](std::size_t d,
                                                                         const std::string& indent) {
            if (d == dims) {
                for (const TBiquad& s : grid.filters[k])
                    out += indent + "{" + SectionValues(s, ", ", CNum) + "},\n";
                ++k;
                return;
            }
            for (int p = 0; p < GridPoints; ++p) {
                out += indent + "{\n";
                level(d + 1, indent + "    ");
                out += indent + "},\n";
            }
        };
        level(0, "    ");
        out += "};\n";
        out += "\n/* Positions on the grid (multiples of " + std::to_string(GridStep) +
               ", 0..100) pick a filter. */";
        out += CProcess(id + "_grid", id + "_grid" + index, args, u + "_GRID_SECTIONS");
        out += "\n#endif\n";
        break;
    }
    case TFilterFormat::Faust: // refused above
        break;
    }
    return out;
}

std::vector<TFilterKnob> FilterKnobs(const TCircuit& circuit, const TDesign& design)
{
    return FileKnobs(circuit, design);
}

std::string CNumber(double v)
{
    return CNum(v);
}

std::string CCommentText(const std::string& text)
{
    return CommentSafe(text);
}

std::string FaustLineText(const std::string& text)
{
    return LineSafe(text);
}

std::string FaustStringOf(const std::string& text)
{
    return FaustString(text);
}

TFilterSetting FilterSettingOf(const TCircuit& circuit, const TDesign& design)
{
    CheckDesign(circuit, design);
    TFilterSetting s;
    s.circuit = circuit.caption;
    s.knobs = FileKnobs(circuit, design);
    for (std::size_t i = 0; i < circuit.parts.size(); ++i)
        if (!circuit.parts[i].fixed) {
            // A part that follows a knob's formula, at the knobs of the setting.
            TPartValue value = design.parts[i];
            value.value = PartValueIn(circuit, design, i);
            s.components.emplace_back(circuit.IdOf(circuit.parts[i]), InfoText(circuit.parts[i], value));
        }
    if (design.load.r)
        s.extras.emplace_back("LoadR", *design.load.r);
    if (design.load.c)
        s.extras.emplace_back("LoadC", *design.load.c);
    return s;
}

std::string ExportDigitalFilter(TFilterFormat format, bool knobGrid, const TCircuit& circuit,
                                const TDesign& design, double sampleRate, double prewarpHz,
                                const std::vector<std::string>& held)
{
    // Refused before up to 1331 filters are designed for nothing.
    if (knobGrid && format == TFilterFormat::Faust)
        throw Error(FaustGridRefusal);
    if (knobGrid)
        (void)GridKnobs(circuit, design, held);
    CheckDigitalParameters(sampleRate, prewarpHz);
    const TFilterSetting setting = FilterSettingOf(circuit, design);
    // BilinearCascade refuses a cascade shorter than the network's order needs, at
    // any grid position too, where padding would otherwise hide it.
    auto filterAt = [&](const TDesign& d) {
        return BilinearCascade(ExtractTransfer(circuit, d), sampleRate, prewarpHz);
    };
    if (knobGrid) {
        // Which of up to 1331 settings failed is what the user needs to know.
        auto located = [&](const TDesign& d) {
            try {
                return filterAt(d);
            } catch (const Error& e) {
                std::string at;
                for (const TFilterKnob& k : FileKnobs(circuit, d))
                    at += (at.empty() ? "" : ", ") + k.name + " " + std::to_string(k.position);
                throw Error("knob-grid position " + at + ": " + e.what());
            }
        };
        return WriteKnobGrid(format, BuildKnobGrid(circuit, design, located, held), setting);
    }
    return WriteFilter(format, filterAt(design), setting);
}

} // namespace qm
