#include "app/cli/calccli.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/cli/filtercli.h"
#include "audio/core/render.h"
#include "doc/core/document.h"
#include "doc/core/document_circuits.h"
#include "doc/core/export_csv.h"
#include "doc/core/export_spice.h"
#include "calc/drive.h"
#include "calc/evaluate.h"
#include "calc/load.h"
#include "calc/sweep.h"
#include "calc/fit.h"
#include "calc/parallel.h"
#include "calc/tolerance.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "circuit/core/spiceread.h"
#include "circuit/core/builtins.h"
#include "model/core/error.h"
#include "model/core/eseries.h"
#include "model/core/exportnumber.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "quillmark_version.h"

namespace qm {

namespace {

constexpr const char* UsageHead =
    "Usage: quillmark-calc [DOCUMENT.qsf] [SETTING]... [--output LIST]\n"
    "                      [--resolution low|medium|high]\n"
    "       quillmark-calc [DOCUMENT.qsf] [SETTING]... --netlist\n"
    "       quillmark-calc [DOCUMENT.qsf] [SETTING]... --values\n"
    "       quillmark-calc [DOCUMENT.qsf] [SETTING]... --transfer\n"
    "       quillmark-calc [DOCUMENT.qsf] [SETTING]... --iir RATE [--prewarp HZ]\n"
    "                      [--iir-format csv|json|c|faust] [--knob-grid]\n"
    "       quillmark-calc [DOCUMENT.qsf] [SETTING]... --render IN OUT\n"
    "       quillmark-calc [DOCUMENT.qsf] [SETTING]... --faust-plugin\n"
    "       quillmark-calc [DOCUMENT.qsf] [SETTING]... --iir-format c --live\n"
    "       quillmark-calc --circuit-file FILE [--knob NAME=POS]... [--set NAME=VALUE]...\n"
    "                      [--out-node NODE] [--load-r VALUE] [--load-c VALUE]\n"
    "                      [--drive-r VALUE | --drive-triode TUBE[,RA,RK,CK]] [OUTPUT]\n"
    "       quillmark-calc --help\n"
    "       quillmark-calc --version\n"
    "\n"
    "SETTING is --circuit CAPTION, --bass N, --mid N, --treble N, --set ID=INFO,\n"
    "--load-r VALUE, --load-c VALUE, --drive-r VALUE, --drive-triode TUBE[,RA,RK,CK]\n"
    "or --snap SERIES.\n"
    "\n"
    "Prints the response curve of a tone stack as CSV: point,frequency_hz,level_db\n"
    "for the 445 sweep points 128..572 (f = 10^(point/128) Hz, level in dB re 1 V).\n"
    "\n"
    "  DOCUMENT.qsf         load a saved document (tab, control positions, components)\n"
    "  --set ID=INFO        give component ID an info text, e.g. FR1=220000,\n"
    "                       FR2=250000|2, SL1=6|400; repeatable, applied in order;\n"
    "                       no value is negative, a resistance is 0 or 1e-3..1e9,\n"
    "                       a capacitance 0 (open) or 1e-15..1e-3, an inductance 0\n"
    "                       or 1e-9..1e3; a shorted output prints the level -inf\n";

constexpr const char* UsageTail =
    "  --bass N, --mid N, --treble N\n"
    "                       control positions, integers clamped to 0..100; one\n"
    "                       the circuit lacks (Mid on the Vox) has no effect\n"
    "  --resolution R       low (every 16th point), medium (every 4th), high (all)\n"
    "  --transfer           print H(s) instead: numerator,c0,c1,... and\n"
    "                       denominator,d0,d1,... in ascending powers of s\n"
    "  --iir RATE           print the digital filter at RATE Hz (8000..384000),\n"
    "                       bilinear transform, as biquads: section,b0,b1,b2,a1,a2\n"
    "  --prewarp HZ         match the analog response exactly at HZ (below RATE/2)\n"
    "  --iir-format F       csv (default), json, c (a self-contained C header) or\n"
    "                       faust (a .dsp file; not with --knob-grid)\n"
    "  --live               with --iir-format c: a header whose coefficient function\n"
    "                       takes the knobs (0..10) and the rate; --iir not needed\n"
    "  --faust-plugin       print a Faust program with one slider per knob, running\n"
    "                       at the host's rate\n"
    "  --knob-grid          the filter at every 10th position of each enabled control,\n"
    "                       at most 11 x 11 x 11 settings; a knob given with --knob\n"
    "                       keeps its place, out of the grid\n"
    "  --output LIST        columns after point,frequency_hz, comma-separated, in\n"
    "                       the order given: level (level_db), phase (phase_deg),\n"
    "                       zin (zin_ohm,zin_phase_deg); default level. Phase and\n"
    "                       input impedance are exact at every point, so\n"
    "                       --resolution needs level in the list\n"
    "  --load-r VALUE, --load-c VALUE\n"
    "                       the next stage's input across the output, resistance\n"
    "                       and capacitance in parallel, e.g. 1M, 220p; off unless\n"
    "                       given or in the document\n"
    "  --drive-r VALUE      drive the circuit from VALUE ohms instead of its own\n"
    "                       source resistance, e.g. 38k\n"
    "  --drive-triode TUBE[,RA,RK,CK]\n"
    "                       drive it from a common-cathode stage: TUBE 12AX7, 12AT7\n"
    "                       or 12AU7, plate resistor RA (100k), cathode resistor\n"
    "                       RK (1.5k), bypass CK (22u; 0 or none for no bypass);\n"
    "                       the grid is fed through the circuit's own source\n"
    "                       resistance, the plate drives the stack\n"
    "  --netlist            print the SPICE netlist of the settings instead\n"
    "  --render IN OUT      play the sound file IN (WAV, FLAC, Ogg, AIFF...) through\n"
    "                       the design into OUT, a 32-bit float WAV at IN's rate\n"
    "                       and channels, the same length; prints nothing\n"
    "  --snap SERIES        set every resistor, capacitor and inductor of the\n"
    "                       circuit to the nearest value of E3, E6, E12, E24, E48,\n"
    "                       E96 or E192 before computing (pots and the source keep\n"
    "                       theirs)\n"
    "  --values             print the parts' values instead: part,value, one line\n"
    "                       per part (a pot its total, a part that follows a knob\n"
    "                       at the knob's place)\n"
    "  --tolerance LIST     the band real parts give: R=5,C=10,L=10,P=20 percent\n"
    "                       (kinds not named keep these; 0 is exact); the columns\n"
    "                       become level_db,p5_db,p50_db,p95_db,min_db,max_db\n"
    "  --distribution D     uniform (default) or normal (3 sigma = the tolerance)\n"
    "  --runs N             variations drawn, default 1000\n"
    "  --seed S             where the draws start, default 1; the same seed gives\n"
    "                       the same band on any number of threads\n"
    "  --threads N          1 to run on one thread; more use the worker threads\n"
    "  --fit FILE           fit the parts to the curve in FILE (frequency,level\n"
    "                       lines: CSV, REW text, FRD, or this program's CSV) and\n"
    "                       print the fitted values as --values does, then\n"
    "                       rms_db,VALUE\n"
    "  --fit-parts LIST     the parts to change (default: every resistor and\n"
    "                       capacitor that is not a pot)\n"
    "  --fit-range LO,HI    the band fitted, in Hz (default 20,20000)\n"
    "  --free-gain          fit the shape only: the curve's level is free\n"
    "  --series SERIES      then take real values of this E series\n"
    "  --circuit-file FILE  a SPICE netlist (plain, LTspice or KiCad export)\n"
    "                       instead of a built-in circuit; every output works on it\n"
    "  --knob NAME=POS      with --circuit-file: knob NAME (a .step parameter, any\n"
    "                       .param between 0 and 1, or a KiCad pot by its name) at\n"
    "                       POS, 0..100 (the parameter at POS/100); --set\n"
    "                       NAME=VALUE sets a part by its netlist name to a\n"
    "                       plain number\n"
    "  --out-node NODE      with --circuit-file: the output node (default out;\n"
    "                       KiCad's \"/NODE\" is found as NODE)\n"
    "  --steps              with --circuit-file: the level at every value of its\n"
    "                       stepped parameters (.step param that is no knob), one\n"
    "                       column per value, named \"level_db RL=10k\"\n"
    "  --source NAME        with --circuit-file: the input among several AC sources\n"
    "  -h, --help           show this text\n"
    "  --version            show the program version\n"
    "\n"
    "Order: defaults (Marshall, 50/50/50, medium), then the document, then --set,\n"
    "then --circuit and the control positions.\n";

// The --circuit line lists the library's captions, so a new circuit shows up by itself.
std::string Usage()
{
    std::vector<std::string> words;
    const std::size_t count = std::size_t(Library().Count());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& caption = Library().At(int(i)).caption;
        std::string word = caption.find(' ') != std::string::npos ? '"' + caption + '"' : caption;
        if (i + 2 < count)
            word += ',';
        words.push_back(word);
        if (i + 2 == count)
            words.push_back("or");
    }
    words.push_back("(letter case ignored)");

    const std::string indent(23, ' ');
    std::string text = "  --circuit CAPTION    ";
    std::size_t lineStart = 0;
    bool first = true;
    for (const std::string& word : words) {
        if (!first && text.size() - lineStart + 1 + word.size() > 79) {
            text += '\n';
            lineStart = text.size();
            text += indent;
        } else if (!first) {
            text += ' ';
        }
        text += word;
        first = false;
    }
    return UsageHead + text + '\n' + UsageTail;
}

struct BadInput {
    std::string message;
};

[[noreturn]] void Bad(std::string message)
{
    throw BadInput{std::move(message)};
}

// Paths are shown whole; other arguments are cut if absurdly long.
std::string Quote(std::string_view text, std::size_t maxChars = 200)
{
    std::string out = "\"";
    out += MessageText(text, maxChars);
    out += '"';
    return out;
}

// Whole-string integer; values beyond the int range saturate (they clamp anyway).
bool ParseControl(std::string_view text, int& value)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // One sign at most: from_chars reads "-" itself, so "+-5" must stop here.
    if (first != last && *first == '+' && ++first != last && *first == '-')
        return false;
    long long n = 0;
    const auto [ptr, ec] = std::from_chars(first, last, n);
    if (first == last || ptr != last)
        return false;
    if (ec == std::errc::result_out_of_range) {
        value = (first != last && *first == '-') ? std::numeric_limits<int>::min()
                                                 : std::numeric_limits<int>::max();
        return true;
    }
    if (ec != std::errc())
        return false;
    n = std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    value = int(n);
    return true;
}

int Clamp100(int v)
{
    return std::clamp(v, 0, 100);
}

enum class TColumn { Level, Phase, Zin };

struct Options {
    std::optional<std::string> document;
    std::vector<std::string> sets;
    std::optional<std::string> circuit;
    std::optional<int> bass, mid, treble;
    std::optional<int> step;
    TFilterOptions filter;
    std::optional<std::vector<TColumn>> columns;
    std::optional<double> loadR, loadC;
    std::optional<TDrive> drive; // --drive-r or --drive-triode
    bool netlist = false;
    std::optional<TESeries> snap;
    bool values = false;
    bool steps = false; // with --circuit-file: one level column per step
    std::optional<std::string> circuitFile, outNode, source;
    std::vector<std::pair<std::string, int>> knobs; // --knob NAME=POS, in order
    std::optional<TTolerance> tolerance;            // --tolerance
    TTolerance draws;                               // --distribution, --runs and --seed
    bool toleranceSettings = false;                 // one of those or --threads given
    int threads = 0;
    std::optional<std::string> fit;    // --fit FILE
    std::vector<std::string> fitParts; // --fit-parts
    std::optional<std::pair<double, double>> fitRange;
    bool freeGain = false;
    std::optional<TESeries> fitSeries; // --series
    bool fitSettings = false;
    std::optional<std::pair<std::string, std::string>> render; // --render IN OUT
};

// "R=5,C=10,L=10,P=20": kinds not named keep their defaults.
TTolerance ParseTolerance(const std::string& text)
{
    TTolerance t;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const std::size_t eq = item.find('=');
        double v = 0;
        const std::string number = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        if (eq != 1 || number.empty() || ec != std::errc() || end != number.data() + number.size())
            Bad("--tolerance item " + Quote(item) + " is not of the form R=5, C=10, L=10 or P=20");
        if (!(v >= 0 && v <= 100))
            Bad("--tolerance item " + Quote(item) + ": a tolerance must be from 0 to 100 percent");
        switch (std::toupper(static_cast<unsigned char>(item[0]))) {
        case 'R':
            t.resistor = v;
            break;
        case 'C':
            t.capacitor = v;
            break;
        case 'L':
            t.inductor = v;
            break;
        case 'P':
            t.pot = v;
            break;
        default:
            Bad("--tolerance item " + Quote(item) + " names no kind: R, C, L or P");
        }
        if (comma == std::string::npos)
            return t;
        start = comma + 1;
    }
}

std::vector<TColumn> ParseColumns(std::string_view list)
{
    std::vector<TColumn> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view word =
            list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        TColumn c;
        if (word == "level")
            c = TColumn::Level;
        else if (word == "phase")
            c = TColumn::Phase;
        else if (word == "zin")
            c = TColumn::Zin;
        else
            Bad("--output item " + Quote(word) + " in " + Quote(list) + " is not level, phase or zin");
        if (std::find(columns.begin(), columns.end(), c) != columns.end())
            Bad("--output " + Quote(list) + " names " + Quote(word) + " twice");
        columns.push_back(c);
        if (comma == std::string_view::npos)
            return columns;
        start = comma + 1;
    }
}

// A typed value with "." as in every number on the command line, engineering
// suffixes allowed, within the range the calculation takes.
double ParseLoadValue(std::string_view name, const std::string& text)
{
    if (text.find(',') != std::string::npos)
        Bad(std::string(name) + " value " + Quote(text) +
            " has a \",\"; numbers on the command line take \".\" as the decimal point");
    try {
        return ReadLoadValue(NormaliseInfoSeparators(text), name != "--load-c");
    } catch (const Error& e) {
        Bad(std::string(name) + " value " + MessageText(e.what(), 300));
    }
}

bool IsDriveOption(std::string_view name)
{
    return name == "--drive-r" || name == "--drive-triode";
}

// --output and --resolution shape the curve; an option that would be dropped
// unseen is refused instead.
void CheckCurveOptions(const Options& o)
{
    // A render prints nothing, so every other output would be dropped.
    if (o.render) {
        const char* other = o.netlist          ? "--netlist"
                            : o.filter.Active() ? (o.filter.transfer ? "--transfer" : "--iir")
                            : o.values          ? "--values"
                            : o.tolerance       ? "--tolerance"
                            : o.fit             ? "--fit"
                            : o.columns         ? "--output"
                            : o.step            ? "--resolution"
                                                : nullptr;
        if (other)
            Bad(std::string("--render cannot be given with ") + other);
    }
    const char* instead = o.filter.transfer ? "--transfer" : o.filter.rate ? "--iir" : nullptr;
    if (o.netlist && instead)
        Bad("--netlist cannot be given with --transfer or --iir");
    if (o.netlist)
        instead = "--netlist";
    if (o.fit && (instead || o.tolerance || o.values))
        Bad(std::string("--fit cannot be given with ") + (instead       ? instead
                                                          : o.tolerance ? "--tolerance"
                                                                        : "--values"));
    if (o.fit && o.columns)
        Bad("--output cannot be given with --fit");
    if (o.fitSettings && !o.fit)
        Bad("--fit-parts, --fit-range, --free-gain and --series need --fit");
    if (o.tolerance && instead)
        Bad(std::string("--tolerance cannot be given with ") + instead);
    if (o.tolerance && o.columns)
        Bad("--output cannot be given with --tolerance");
    if (o.toleranceSettings && !o.tolerance)
        Bad("--distribution, --runs, --seed and --threads need --tolerance");
    if (o.values && instead)
        Bad(std::string("--values cannot be given with ") + instead);
    if (o.values)
        instead = "--values";
    if (instead && o.columns)
        Bad(std::string("--output cannot be given with ") + instead);
    if (instead && o.step)
        Bad(std::string("--resolution cannot be given with ") + instead);
    // Phase and impedance are exact at every point whatever the resolution.
    if (o.step && o.columns &&
        std::find(o.columns->begin(), o.columns->end(), TColumn::Level) == o.columns->end())
        Bad("--resolution needs level in --output");
}

// Returns false when the run ends here (help or version written to `out`).
bool ParseArgs(const std::vector<std::string>& args, Options& o, std::string& out)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out = Usage();
            return false;
        }
        if (arg == "--version") {
            out = std::string("quillmark-calc ") + QUILLMARK_VERSION + "\n";
            return false;
        }
        if (arg == "--free-gain") {
            o.freeGain = o.fitSettings = true;
            continue;
        }
        if (arg == "--values") {
            o.values = true;
            continue;
        }
        if (arg == "--netlist") {
            o.netlist = true;
            continue;
        }
        if (arg == "--steps") {
            o.steps = true;
            continue;
        }
        if (arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (arg.size() > 1 && arg[0] == '-')
                Bad("unknown option " + Quote(arg));
            if (o.document)
                Bad("more than one document given: " + Quote(*o.document, 4096) + " and " + Quote(arg, 4096));
            o.document = std::string(arg);
            continue;
        }

        if (TakeFilterFlag(arg, o.filter))
            continue;
        if (arg == "--render") {
            if (i + 2 >= args.size())
                Bad("option --render needs two files, IN and OUT");
            o.render = std::pair{args[i + 1], args[i + 2]};
            i += 2;
            continue;
        }
        // "--name value" or "--name=value".
        std::string_view name = arg;
        std::optional<std::string> value;
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = std::string(arg.substr(eq + 1));
        }
        const bool known =
            name == "--circuit" || name == "--bass" || name == "--mid" || name == "--treble" ||
            name == "--resolution" || name == "--set" || name == "--output" || name == "--load-r" ||
            name == "--load-c" || name == "--snap" || name == "--circuit-file" || name == "--out-node" || name == "--source" ||
            name == "--knob" || name == "--tolerance" || name == "--distribution" || name == "--runs" ||
            name == "--seed" || name == "--threads" || name == "--fit" || name == "--fit-parts" ||
            name == "--fit-range" || name == "--series" || IsFilterOption(name) || IsDriveOption(name);
        if (!known) {
            TFilterOptions scratch; // only asks whether it is a flag
            const bool flag = name == "--netlist" || name == "--values" || name == "--free-gain" || name == "--steps" ||
                              name == "--help" || name == "--version" || TakeFilterFlag(name, scratch);
            if (value && flag)
                Bad(std::string(name) + " takes no value");
            Bad("unknown option " + Quote(name));
        }
        if (!value) {
            if (i + 1 >= args.size())
                Bad("option " + std::string(name) + " needs a value");
            value = args[++i];
        }

        if (IsFilterOption(name)) {
            SetFilterOption(name, *value, o.filter);
        } else if (name == "--circuit") {
            o.circuit = *value;
        } else if (name == "--set") {
            o.sets.push_back(*value);
        } else if (name == "--output") {
            o.columns = ParseColumns(*value);
        } else if (name == "--fit") {
            o.fit = *value;
        } else if (name == "--fit-parts") {
            o.fitSettings = true;
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = value->find(',', start);
                const std::string part =
                    value->substr(start, comma == std::string::npos ? comma : comma - start);
                if (part.empty())
                    Bad("--fit-parts " + Quote(*value) + " has an empty name");
                o.fitParts.push_back(part);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (name == "--fit-range") {
            o.fitSettings = true;
            const std::size_t comma = value->find(',');
            double lo = 0, hi = 0;
            const std::string a = comma == std::string::npos ? std::string() : value->substr(0, comma);
            const std::string b = comma == std::string::npos ? std::string() : value->substr(comma + 1);
            const auto ra = std::from_chars(a.data(), a.data() + a.size(), lo);
            const auto rb = std::from_chars(b.data(), b.data() + b.size(), hi);
            if (a.empty() || b.empty() || ra.ec != std::errc() || rb.ec != std::errc() ||
                ra.ptr != a.data() + a.size() || rb.ptr != b.data() + b.size() || !(lo > 0) || !(hi > lo))
                Bad("--fit-range " + Quote(*value) + " is not LO,HI in Hz with 0 < LO < HI");
            o.fitRange = std::pair{lo, hi};
        } else if (name == "--series") {
            o.fitSettings = true;
            o.fitSeries = ESeriesByName(*value);
            if (!o.fitSeries)
                Bad("--series value " + Quote(*value) + " is not E3, E6, E12, E24, E48, E96 or E192");
        } else if (name == "--tolerance") {
            o.tolerance = ParseTolerance(*value);
        } else if (name == "--distribution" || name == "--runs" || name == "--seed" || name == "--threads") {
            o.toleranceSettings = true;
            std::int32_t n = 0;
            if (name == "--distribution") {
                if (*value == "uniform")
                    o.draws.distribution = TTolerance::TDistribution::Uniform;
                else if (*value == "normal")
                    o.draws.distribution = TTolerance::TDistribution::Normal;
                else
                    Bad("--distribution value " + Quote(*value) + " is not uniform or normal");
            } else if (name == "--seed") {
                std::uint64_t seed = 0;
                const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seed);
                if (value->empty() || ec != std::errc() || end != value->data() + value->size())
                    Bad("--seed value " + Quote(*value) + " is not a whole number from 0 up");
                o.draws.seed = seed;
            } else if (!ReadInteger(*value, n) || n < 1 || (name == "--runs" && n > 1000000)) {
                Bad(std::string(name) + " value " + Quote(*value) + " is not a whole number from 1" +
                    (name == "--runs" ? " to 1000000" : " up"));
            } else if (name == "--runs") {
                o.draws.runs = n;
            } else {
                o.threads = n;
            }
        } else if (name == "--circuit-file") {
            o.circuitFile = *value;
        } else if (name == "--out-node") {
            o.outNode = *value;
        } else if (name == "--source") {
            o.source = *value;
        } else if (name == "--knob") {
            const std::size_t eq = value->find('=');
            std::int32_t n = 0;
            if (eq == std::string::npos || eq == 0 || !ReadInteger(value->substr(eq + 1), n))
                Bad("--knob " + Quote(*value) + " is not of the form NAME=POS (an integer 0..100)");
            o.knobs.emplace_back(value->substr(0, eq), n);
        } else if (name == "--snap") {
            o.snap = ESeriesByName(*value);
            if (!o.snap)
                Bad("--snap value " + Quote(*value) + " is not E3, E6, E12, E24, E48, E96 or E192");
        } else if (name == "--load-r" || name == "--load-c") {
            (name == "--load-r" ? o.loadR : o.loadC) = ParseLoadValue(name, *value);
        } else if (name == "--drive-r" || name == "--drive-triode") {
            TDrive drive;
            if (name == "--drive-r") {
                drive.kind = TDriveKind::Resistance;
                drive.r = ParseLoadValue("--drive-r", *value);
            } else {
                drive.kind = TDriveKind::Triode;
                try {
                    drive.triode = ReadTriodeStage(*value);
                } catch (const Error& e) {
                    Bad("--drive-triode value " + Quote(*value) + ": " + MessageText(e.what(), 300));
                }
            }
            // As any option given again, the last one counts; the two kinds are one drive.
            if (o.drive && o.drive->kind != drive.kind)
                Bad("--drive-r and --drive-triode cannot be given together");
            o.drive = drive;
        } else if (name == "--resolution") {
            if (*value == "low")
                o.step = StepLow;
            else if (*value == "medium")
                o.step = StepMedium;
            else if (*value == "high")
                o.step = StepHigh;
            else
                Bad("--resolution value " + Quote(*value) + " is not low, medium or high");
        } else {
            int n = 0;
            if (!ParseControl(*value, n))
                Bad(std::string(name) + " value " + Quote(*value) + " is not a valid integer");
            (name == "--bass" ? o.bass : name == "--mid" ? o.mid : o.treble) = n;
        }
    }
    CheckFilterOptions(o.filter);
    CheckCurveOptions(o);
    if (o.tolerance) {
        o.tolerance->distribution = o.draws.distribution;
        o.tolerance->runs = o.draws.runs;
        o.tolerance->seed = o.draws.seed;
    }
    if (o.circuitFile && (o.document || o.circuit || o.bass || o.mid || o.treble))
        Bad("--circuit-file cannot be given with a document, --circuit, --bass, --mid or --treble");
    if (!o.circuitFile && (o.outNode || !o.knobs.empty() || o.steps))
        Bad(std::string(o.outNode ? "--out-node" : o.steps ? "--steps" : "--knob") + " needs --circuit-file");
    if (!o.circuitFile && o.source)
        Bad("--source needs --circuit-file");
    return true;
}

// "part,value" lines of the values the design is computed with: a part that
// follows a knob at the design's knobs, as the curve and the netlist take it.
std::string PartValues(const TCircuit& stack, const TDesign& stackDesign)
{
    // The generator at the drive's resistance, as the curve takes it.
    const TDrivenCircuit driven(stack, stackDesign);
    const TCircuit& circuit = driven.Circuit();
    const TDesign& design = driven.Design();
    std::string text = "part,value\n";
    for (std::size_t i = 0; i < circuit.parts.size(); ++i)
        if (!circuit.parts[i].fixed)
            text +=
                circuit.IdOf(circuit.parts[i]) + ',' + ExportNumber(PartValueIn(circuit, design, i)) + '\n';
    return text;
}

// What the run prints for `design` of `circuit`, after --snap.
std::string Output(const Options& o, const TCircuit& circuit, TDesign design)
{
    if (o.snap)
        for (std::size_t i = 0; i < circuit.parts.size(); ++i) {
            const TCircuitPart& part = circuit.parts[i];
            // A part that follows a knob is a pot's leg, not a part to buy.
            const bool snapped = !part.fixed && !part.expression &&
                                 (part.kind == TSymbolKind::Resistor || part.kind == TSymbolKind::Capacitor ||
                                  part.kind == TSymbolKind::Inductor);
            if (snapped)
                design.parts[i].value = SnapToESeries(design.parts[i].value, *o.snap);
        }
    if (o.values)
        return PartValues(circuit, design);
    if (o.render) {
        if (const std::string why = audio::SoundLibraryMissing(); !why.empty())
            Bad("--render needs libsndfile (package libsndfile1): " + why);
        try {
            audio::RenderFile(circuit, design, o.render->first, o.render->second);
        } catch (const Error& e) {
            Bad(e.what());
        }
        return {};
    }
    if (o.filter.Active()) {
        // A knob given its place with --knob stays there, out of the grid.
        std::vector<std::string> held;
        for (const auto& [name, position] : o.knobs)
            held.push_back(name);
        try {
            return FilterOutput(o.filter, circuit, design, held);
        } catch (const KnobGridSizeError& e) {
            Bad(std::string(e.what()) +
                (o.circuitFile ? "; give knobs their place with --knob NAME=POS to keep them out of the grid"
                               : ""));
        }
    }
    if (o.netlist)
        return SpiceNetlist(circuit, design);

    if (o.fit) {
        std::string text;
        if (const std::string why = ReadFileUpTo(*o.fit, text, MaxCurveFileBytes, "larger than 10 MiB");
            !why.empty())
            Bad("cannot read curve " + Quote(*o.fit, 4096) + ": " + why);
        TFitRequest request;
        for (const std::string& id : o.fitParts) {
            const TCircuitPart* part = circuit.FindPartById(id);
            request.parts.push_back(part ? part->name : id);
        }
        if (o.fitRange) {
            request.low = o.fitRange->first;
            request.high = o.fitRange->second;
        }
        request.freeGain = o.freeGain;
        request.series = o.fitSeries;
        TFitResult fit;
        try {
            fit = FitToCurve(circuit, design, ReadTargetCurve(text), request);
        } catch (const Error& e) {
            Bad("--fit " + Quote(*o.fit, 4096) + ": " + e.what());
        }
        return PartValues(circuit, fit.design) + "rms_db," + ExportNumber(fit.rmsDb) + '\n';
    }
    if (o.tolerance) {
        const TToleranceBand band =
            ToleranceBand(circuit, design, o.step.value_or(StepMedium), *o.tolerance, o.threads);
        const std::vector<TCsvColumn> columns = {{"level_db", &band.nominal}, {"p5_db", &band.p5},
                                                 {"p50_db", &band.p50},       {"p95_db", &band.p95},
                                                 {"min_db", &band.min},       {"max_db", &band.max}};
        return CurvesToCsv(columns);
    }
    const std::vector<TColumn> wanted = o.columns.value_or(std::vector<TColumn>{TColumn::Level});
    unsigned what = 0;
    for (const TColumn c : wanted)
        what |= c == TColumn::Level ? evLevel : c == TColumn::Phase ? evPhase : evZin;
    // One curve is a fraction of a millisecond; starting the worker threads
    // for it would cost the program more than the work.
    const TSequentialScope oneThread;
    const TCurveSet curves = Evaluate(circuit, design, o.step.value_or(StepMedium), what);

    std::vector<TCsvColumn> columns;
    for (const TColumn c : wanted) {
        if (c == TColumn::Level)
            columns.push_back({"level_db", &curves.level});
        if (c == TColumn::Phase)
            columns.push_back({"phase_deg", &curves.phase});
        if (c == TColumn::Zin) {
            columns.push_back({"zin_ohm", &curves.zin});
            columns.push_back({"zin_phase_deg", &curves.zinPhase});
        }
    }
    return CurvesToCsv(columns);
}

// The design of a netlist's circuit as the options set it: knobs, parts, load.
TDesign FileDesign(const Options& o, const TCircuit& circuit)
{
    TDesign design = DefaultDesign(circuit);
    for (const auto& [name, position] : o.knobs)
        if (!design.SetKnob(name, Clamp100(position))) {
            std::string known;
            for (const TKnob& k : circuit.knobs)
                known += (known.empty() ? "" : ", ") + k.name;
            Bad("--knob: the netlist has no knob " + Quote(name) +
                (known.empty() ? std::string(" (it has none)") : " (its knobs: " + known + ")"));
        }
    for (const std::string& set : o.sets) {
        const std::size_t eq = set.find('=');
        if (eq == std::string::npos)
            Bad("--set " + Quote(set) + " is not of the form NAME=VALUE");
        const std::string name = set.substr(0, eq), value = set.substr(eq + 1);
        const TCircuitPart* part = circuit.FindPart(name);
        if (!part || part->fixed)
            Bad("--set: the netlist has no part " + Quote(name));
        // Read as a --set of a built-in's part is, so a number past the doubles
        // meets the range rule below.
        double v = 0;
        if (value.find(',') != std::string::npos || !ReadDecimal(NormaliseInfoSeparators(value), v))
            Bad("--set: " + part->name + " value " + Quote(value) +
                " is not a number (\".\" as the decimal point)");
        const TQuantity q = part->kind == TSymbolKind::Capacitor  ? TQuantity::Capacitance
                            : part->kind == TSymbolKind::Inductor ? TQuantity::Inductance
                                                                  : TQuantity::Resistance;
        if (const std::string problem = ValueRangeProblem(q, v); !problem.empty())
            Bad("--set: " + part->name + " value " + Quote(value) + " " + problem);
        TPartValue* p = design.Part(part->name);
        p->value = v;
        p->userSet = true;
    }
    if (o.loadR)
        design.load.r = o.loadR;
    if (o.loadC)
        design.load.c = o.loadC;
    if (o.drive)
        design.drive = *o.drive;
    return design;
}

// A netlist file instead of a built-in: its knobs by --knob, its parts by
// their netlist names with --set NAME=VALUE.
// The most columns --steps writes.
constexpr std::uint64_t MaxStepColumns = 256;

std::string ComputeFile(const Options& o, std::string& warnings)
{
    const std::string& path = *o.circuitFile;
    std::string text;
    if (const std::string why = ReadDocumentFile(path, text); !why.empty())
        Bad("cannot read netlist " + Quote(path, 4096) + ": " + why);
    TNetlistOptions options;
    options.fileName = path;
    options.key = "file";
    options.outNode = o.outNode.value_or("out");
    options.source = o.source.value_or("");
    options.files = ReadNetlistFileFromDisk;
    TNetlistCircuit read;
    try {
        read = ReadNetlist(text, options);
        // A --knob may name any .param whose value lies in 0..1.
        for (const auto& [name, position] : o.knobs)
            if (!read.circuit.FindKnob(name))
                for (const TKnobCandidate& c : read.candidates)
                    if (SameTextNoCase(c.name, name))
                        options.knobs.push_back(c.name);
        if (!options.knobs.empty())
            read = ReadNetlist(text, options);
    } catch (const NetlistError& e) {
        Bad(e.what());
    }
    for (const std::string& w : read.warnings)
        warnings += "quillmark-calc: warning: " + w + "\n";
    for (const std::string& n : read.notes)
        warnings += "quillmark-calc: note: " + n + "\n";
    if (!o.steps)
        return Output(o, read.circuit, FileDesign(o, read.circuit));

    // Every combination of the steps' values, counted before any is read.
    if (read.steps.empty())
        Bad("--steps: the netlist steps no parameter but its knobs");
    std::uint64_t count = 1;
    for (const TNetlistStep& s : read.steps)
        count = std::min<std::uint64_t>(count * s.values.size(), MaxStepColumns + 1);
    if (count == 0 || count > MaxStepColumns)
        Bad("--steps: the steps make " + (count == 0 ? std::string("no curve") : "more than " + std::to_string(MaxStepColumns) + " curves"));
    std::vector<std::string> names;
    std::vector<TCurveSet> curves;
    std::vector<std::size_t> at(read.steps.size(), 0);
    for (std::uint64_t k = 0; k < count; ++k) {
        std::string name = "level_db";
        options.stepAt.clear();
        for (std::size_t s = 0; s < read.steps.size(); ++s) {
            const double v = read.steps[s].values[at[s]];
            options.stepAt.emplace_back(read.steps[s].name, v);
            name += " " + read.steps[s].name + "=" + FloatToEng(v, "");
        }
        try {
            const TNetlistCircuit step = ReadNetlist(text, options);
            curves.push_back(Evaluate(step.circuit, FileDesign(o, step.circuit), o.step.value_or(StepMedium), evLevel));
        } catch (const NetlistError& e) {
            Bad(e.what());
        }
        names.push_back(std::move(name));
        // The last step turns fastest.
        for (std::size_t s = read.steps.size(); s-- > 0;) {
            if (++at[s] < read.steps[s].values.size())
                break;
            at[s] = 0;
        }
    }
    std::vector<TCsvColumn> columns;
    for (std::size_t k = 0; k < curves.size(); ++k)
        columns.push_back({names[k].c_str(), &curves[k].level});
    return CurvesToCsv(columns);
}

// A --set of a part by its identifier in `list`, its info text as a document
// stores it.
void SetPart(TSymbolList& list, const std::string& set)
{
    const std::size_t eq = set.find('=');
    if (eq == std::string::npos)
        Bad("--set " + Quote(set) + " is not of the form ID=INFO");
    const std::string id = set.substr(0, eq);
    const std::string info = set.substr(eq + 1);
    const int index = list.IndexOf(id);
    if (index < 0 || !list.Objects(index))
        Bad("--set: unknown component " + Quote(id));
    // Typed text is read as the output is written, with "." only: "1,000"
    // must not quietly mean 1.
    if (info.find(',') != std::string::npos)
        Bad("--set: " + list.Names(index) + " value " + Quote(info) +
            " has a \",\"; numbers on the command line take \".\" as the decimal point");
    try {
        list.SetInfo(list.Names(index), NormaliseInfoSeparators(info));
    } catch (const TaperCodeError&) {
        Bad("--set: " + list.Names(index) + " value " + Quote(info) + " " + TaperCodeRule);
    } catch (const InfoRuleError& e) {
        Bad("--set: " + list.Names(index) + " value " + Quote(info) + " " + e.Reason());
    } catch (const Error&) {
        Bad("--set: " + Quote(info) + " is not a valid " + LowerCaseAscii(list.Objects(index)->TypeName()) +
            " value for " + list.Names(index));
    }
}

std::string Compute(const Options& o)
{
    // The run's own list: the document and --set edit it as the app's loader
    // and dialogs edit the app's, and nothing outside the run sees it.
    TSymbolList list;
    BuildCatalogue(list);
    TDocumentPlacement placed{Library().IndexOf("marshall"), {50, 50, 50}};
    TLoad load;
    TDrive drive;
    TParsedDocument doc;
    // The circuits the document brought in, and the one its page shows.
    std::vector<TParsedOwnCircuit> own;
    const TParsedOwnCircuit* shown = nullptr;

    // The document goes in as the app's loader takes it, but checked whole first.
    if (o.document) {
        const std::string& path = *o.document;
        std::string bytes;
        if (const std::string why = ReadDocumentFile(path, bytes); !why.empty())
            Bad("cannot read document " + Quote(path, 4096) + ": " + why);
        try {
            doc = ParseDocument(bytes, list);
            own = ParseOwnCircuits(bytes);
        } catch (const DocumentError& e) {
            Bad("document " + Quote(path, 4096) + ": " + e.what());
        }
        placed = PlaceDocument(doc, placed);
        ApplyDocumentComponents(doc, list);
        load = doc.load;
        drive = doc.drive;
        if (doc.tab)
            for (const TParsedOwnCircuit& c : own)
                if (c.document.source.caption == *doc.tab)
                    shown = &c;
    }
    int page = placed.page;
    std::array<int, 3> pos = placed.pos;

    if (o.circuit) {
        shown = nullptr;
        page = Library().IndexOfCaption(*o.circuit, true);
        for (const TParsedOwnCircuit& c : own)
            if (page < 0 && !shown && SameTextNoCase(c.document.source.caption, *o.circuit))
                shown = &c;
        if (page < 0 && !shown)
            Bad("unknown circuit " + Quote(*o.circuit));
    }
    if (o.loadR)
        load.r = o.loadR;
    if (o.loadC)
        load.c = o.loadC;
    if (o.drive)
        drive = *o.drive;
    auto driven = [&](TDesign design) {
        design.drive = drive;
        return design;
    };

    if (shown) {
        // An imported circuit of the document: its own parts, by their netlist
        // names; Pos1..Pos3 are its first three knobs, as the app reads them.
        const TCircuit& circuit = shown->read.circuit;
        TSymbolList parts;
        AddCircuitParts(circuit, parts);
        for (const auto& [name, info] : shown->document.parts)
            parts.SetInfo(circuit.IdOf(*circuit.FindPart(name)), info);
        for (const std::string& set : o.sets)
            SetPart(parts, set);
        std::vector<std::pair<std::string, int>> knobs = shown->document.knobs;
        for (std::size_t i = 0; i < knobs.size() && i < 3; ++i)
            if (doc.pos[i] && !o.circuit)
                knobs[i].second = std::clamp(*doc.pos[i], 0, 100);
        const std::optional<int> named[3] = {o.bass, o.mid, o.treble};
        static const char* const Names[3] = {"Bass", "Mid", "Treble"};
        for (int i = 0; i < 3; ++i)
            for (auto& [name, position] : knobs)
                if (named[i] && SameTextNoCase(name, Names[i]))
                    position = Clamp100(*named[i]);
        return Output(o, circuit, driven(DesignFromList(circuit, knobs, parts, load)));
    }

    for (const std::string& set : o.sets)
        SetPart(list, set);
    if (o.bass)
        pos[0] = Clamp100(*o.bass);
    if (o.mid)
        pos[1] = Clamp100(*o.mid);
    if (o.treble)
        pos[2] = Clamp100(*o.treble);

    const TCircuit& circuit = Library().At(page);
    return Output(
        o, circuit,
        driven(DesignFromList(circuit, {{"Bass", pos[0]}, {"Mid", pos[1]}, {"Treble", pos[2]}}, list, load)));
}

} // namespace

int RunCalc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string text;
    try {
        Options o;
        if (ParseArgs(args, o, text)) {
            std::string warnings;
            text = o.circuitFile ? ComputeFile(o, warnings) : Compute(o);
            err << warnings;
        }
    } catch (const BadInput& e) {
        err << "quillmark-calc: " << e.message << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "quillmark-calc: " << MessageText(e.what(), 200) << "\n";
        return 2;
    }
    out << text;
    out.flush();
    if (!out) {
        err << "quillmark-calc: cannot write to standard output\n";
        return 2;
    }
    return 0;
}

} // namespace qm
