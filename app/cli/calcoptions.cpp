/*
 * Turns the argument list into a TCalcOptions, or into the help or version text. ParseCalcArgs
 * walks the arguments once from left to right and stores what it meets; the helpers above it read
 * single values. Rules between options are mostly tested after the loop, so that they hold in
 * whatever order the options came. Refusals written here go through RefuseCalcInput, whose
 * exception RunCalc turns into one message and status 2. Names of parts, knobs and circuits are
 * only stored, since no circuit has been read yet.
 */
#include "app/cli/calcoptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "calc/drive.h"
#include "calc/load.h"
#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "doc/core/document.h"
#include "model/core/error.h"
#include "model/core/notation.h"
#include "model/core/printable.h"
#include "quillmark_version.h"

namespace qm {

// Callers count on this not returning: ParseColumns would otherwise store a column that was never
// set, and ParseTolerance would accept an unknown kind. The message has no program name and no
// line end, since RunCalc adds both.
void RefuseCalcInput(std::string message)
{
    throw CalcInputError{std::move(message)};
}

// The limit is for the quoted text alone; the two quote marks come on top of it. File paths are
// passed with 4096, other typed values with the default.
std::string CalcQuote(std::string_view text, std::size_t maxChars)
{
    std::string out = "\"";
    out += MessageText(text, maxChars);
    out += '"';
    return out;
}

// Parsed positions are stored as typed and may be any int, so CalcDesign passes them through here
// before they reach a knob: 150 becomes 100 and -20 becomes 0.
int ClampPosition(int position)
{
    return std::clamp(position, 0, 100);
}

namespace {

// The help is in two halves because Usage builds the --circuit entry that stands between them.
// This half must end with a line end, as the built entry starts a new line. The numbers are plain
// text and follow no constant in the code; 572 - 128 + 1 gives the 445 points.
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

// Defaults, limits and accepted words are typed by hand here, so a change in the parsing below,
// such as another --resolution word or a new limit for --runs, has to be made in this text as
// well.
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
    // The words are gathered first and laid out afterwards. A caption together with its quotes and
    // comma is one word, so a line break cannot fall inside it.
    std::vector<std::string> words;
    const std::size_t count = std::size_t(Library().Count());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& caption = Library().At(int(i)).caption;
        // A caption with a space is shown in double quotes, as it has to be typed in a shell to
        // arrive as one argument.
        std::string word = caption.find(' ') != std::string::npos ? '"' + caption + '"' : caption;
        // Commas follow all but the last two captions, and "or" goes before the last. With A, B
        // and C, i = 0 gives "A,", i = 1 gives "B" and then "or", i = 2 gives "C". Adding to i
        // instead of subtracting from the unsigned count avoids a wrap when there are fewer than
        // two captions.
        if (i + 2 < count)
            word += ',';
        words.push_back(word);
        if (i + 2 == count)
            words.push_back("or");
    }
    words.push_back("(letter case ignored)");

    // The entry's opening text below is 23 characters long too, so wrapped lines start right under
    // the first caption. Change both together.
    const std::string indent(23, ' ');
    std::string text = "  --circuit CAPTION    ";
    std::size_t lineStart = 0;
    bool first = true;
    for (const std::string& word : words) {
        // The 1 is the space before the word: a line of 70 characters still takes a word of 8 (70
        // + 1 + 8 = 79), while a word of 9 goes to the next line. The first word gets neither
        // space nor break, because the opening text already ends in blanks.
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

// Whole-string integer; values beyond the int range saturate (they clamp anyway).
bool ParseControl(std::string_view text, int& value)
{
    // from_chars skips neither blanks nor a plus sign and stops at the first character it cannot
    // use. So the plus is stepped over by hand, and the whole text must be used up: "+5" gives 5,
    // while "5x", " 5", "+" and an empty text are refused.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // One sign at most: from_chars reads "-" itself, so "+-5" must stop here.
    if (first != last && *first == '+' && ++first != last && *first == '-')
        return false;
    long long n = 0;
    const auto [ptr, ec] = std::from_chars(first, last, n);
    // This comes before the range test so that an overlong number with letters after it is
    // refused, not saturated. On a range error ptr still points just past the digits, so the
    // comparison holds there too.
    if (first == last || ptr != last)
        return false;
    // from_chars leaves n unchanged when the number does not fit, so only the sign tells which
    // limit is meant. Twenty nines give the largest int, and with a minus in front the smallest.
    if (ec == std::errc::result_out_of_range) {
        value = (first != last && *first == '-') ? std::numeric_limits<int>::min()
                                                 : std::numeric_limits<int>::max();
        return true;
    }
    if (ec != std::errc())
        return false;
    // Catches numbers that fit a long long but not an int, such as 3000000000 with a 32-bit int,
    // before the conversion could change their value.
    n = std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    value = int(n);
    return true;
}

// "R=5,C=10,L=10,P=20": kinds not named keep their defaults.
TTolerance ParseTolerance(const std::string& text)
{
    // Starts from the default tolerances and overwrites one kind per item, so a kind given twice
    // keeps its last value. An empty list or a trailing comma makes an empty item, which is
    // refused below.
    TTolerance t;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const std::size_t eq = item.find('=');
        double v = 0;
        const std::string number = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        // The "=" must be the second character, so a kind is exactly one letter and item[0] exists
        // for the switch. "R=5" has eq = 1 and the number "5"; "Res=5" (eq = 3), "R=" and "R=5%"
        // are refused.
        if (eq != 1 || number.empty() || ec != std::errc() || end != number.data() + number.size())
            RefuseCalcInput("--tolerance item " + CalcQuote(item) +
                            " is not of the form R=5, C=10, L=10 or P=20");
        // Written as a negated range so that NaN, which from_chars reads from "nan", is refused as
        // well; testing v < 0 || v > 100 would let it pass.
        if (!(v >= 0 && v <= 100))
            RefuseCalcInput("--tolerance item " + CalcQuote(item) +
                            ": a tolerance must be from 0 to 100 percent");
        // The kind letter may be in either case. The cast is needed because toupper is undefined
        // for a negative char.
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
            RefuseCalcInput("--tolerance item " + CalcQuote(item) + " names no kind: R, C, L or P");
        }
        if (comma == std::string::npos)
            return t;
        start = comma + 1;
    }
}

std::vector<TCalcColumn> ParseColumns(std::string_view list)
{
    // Keeps the order of the list, which the help promises for the columns. Words must match
    // exactly, so "Level" is refused, and so is the empty word that an empty list or a stray comma
    // makes.
    std::vector<TCalcColumn> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view word =
            list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        TCalcColumn c;
        if (word == "level")
            c = TCalcColumn::Level;
        else if (word == "phase")
            c = TCalcColumn::Phase;
        else if (word == "zin")
            c = TCalcColumn::Zin;
        else
            RefuseCalcInput("--output item " + CalcQuote(word) + " in " + CalcQuote(list) +
                            " is not level, phase or zin");
        // With this test a returned list holds one to three different columns.
        if (std::find(columns.begin(), columns.end(), c) != columns.end())
            RefuseCalcInput("--output " + CalcQuote(list) + " names " + CalcQuote(word) + " twice");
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
    // The comma has to be looked for in the text as typed, before NormaliseInfoSeparators is
    // applied, since "1,000" could otherwise be read as 1.
    if (text.find(',') != std::string::npos)
        RefuseCalcInput(std::string(name) + " value " + CalcQuote(text) +
                        " has a \",\"; numbers on the command line take \".\" as the decimal point");
    try {
        // The second argument is true for every name but --load-c, so --load-r and --drive-r are
        // read alike. Another capacitance option that uses this function needs this test widened.
        return ReadLoadValue(NormaliseInfoSeparators(text), name != "--load-c");
    } catch (const Error& e) {
        RefuseCalcInput(std::string(name) + " value " + MessageText(e.what(), 300));
    }
}

bool IsDriveOption(std::string_view name)
{
    return name == "--drive-r" || name == "--drive-triode";
}

// --output and --resolution shape the curve; an option that would be dropped
// unseen is refused instead.
void CheckCurveOptions(const TCalcOptions& o)
{
    // A render prints nothing, so every other output would be dropped.
    if (o.render) {
        // The first match ends the chain, so only one clashing option is named: with --render,
        // --values and --fit the message tells of --values.
        const char* other = o.netlist           ? "--netlist"
                            : o.filter.Active() ? (o.filter.transfer ? "--transfer" : "--iir")
                            : o.values          ? "--values"
                            : o.tolerance       ? "--tolerance"
                            : o.fit             ? "--fit"
                            : o.columns         ? "--output"
                            : o.step            ? "--resolution"
                                                : nullptr;
        if (other)
            RefuseCalcInput(std::string("--render cannot be given with ") + other);
    }
    // This holds the option whose output replaces the curve, and it is filled in steps: --transfer
    // or --iir here, then --netlist, then --values. Each is tested against the earlier ones before
    // it is put in; put in sooner, it would clash with itself.
    const char* instead = o.filter.transfer ? "--transfer" : o.filter.rate ? "--iir" : nullptr;
    if (o.netlist && instead)
        RefuseCalcInput("--netlist cannot be given with --transfer or --iir");
    if (o.netlist)
        instead = "--netlist";
    // --values has not been put into instead yet, so it needs its own test here.
    if (o.fit && (instead || o.tolerance || o.values))
        RefuseCalcInput(std::string("--fit cannot be given with ") + (instead       ? instead
                                                                      : o.tolerance ? "--tolerance"
                                                                                    : "--values"));
    if (o.fit && o.columns)
        RefuseCalcInput("--output cannot be given with --fit");
    // The flag records that one of these four options was typed. The stored settings could not
    // show it, as "--fit-range 20,20000" only repeats the default. toleranceSettings below does
    // the same for --tolerance.
    if (o.fitSettings && !o.fit)
        RefuseCalcInput("--fit-parts, --fit-range, --free-gain and --series need --fit");
    if (o.tolerance && instead)
        RefuseCalcInput(std::string("--tolerance cannot be given with ") + instead);
    if (o.tolerance && o.columns)
        RefuseCalcInput("--output cannot be given with --tolerance");
    if (o.toleranceSettings && !o.tolerance)
        RefuseCalcInput("--distribution, --runs, --seed and --threads need --tolerance");
    if (o.values && instead)
        RefuseCalcInput(std::string("--values cannot be given with ") + instead);
    // From here on instead covers --values too, so the next two tests refuse --output and
    // --resolution beside it.
    if (o.values)
        instead = "--values";
    if (instead && o.columns)
        RefuseCalcInput(std::string("--output cannot be given with ") + instead);
    if (instead && o.step)
        RefuseCalcInput(std::string("--resolution cannot be given with ") + instead);
    // Phase and impedance are exact at every point whatever the resolution.
    if (o.step && o.columns &&
        std::find(o.columns->begin(), o.columns->end(), TCalcColumn::Level) == o.columns->end())
        RefuseCalcInput("--resolution needs level in --output");
}

} // namespace

// Returns false only for the help or the version, with `out` filled. The checks after the loop
// have not run then and `o` may be partly filled, so it must not be used. `o` should come in
// fresh: lists are added to, and a document already in it would count as the first of two.
bool ParseCalcArgs(const std::vector<std::string>& args, TCalcOptions& o, std::string& out)
{
    // i also moves inside the loop, by one when a value is the next argument and by two for
    // --render, so that values are not read as options.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Takes effect at once: arguments after it are not read, but a bad one before it has
        // already been refused.
        if (arg == "--help" || arg == "-h") {
            out = Usage();
            return false;
        }
        if (arg == "--version") {
            out = std::string("quillmark-calc ") + QUILLMARK_VERSION + "\n";
            return false;
        }
        // The second flag lets CheckCurveOptions refuse this option when --fit is not given.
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
        // Whatever does not begin with two dashes is the document, except a longer word with one
        // dash, such as "-x", which is refused as an option. A single "-" is taken as a file name.
        if (arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (arg.size() > 1 && arg[0] == '-')
                RefuseCalcInput("unknown option " + CalcQuote(arg));
            // A second --circuit replaces the first, but a second document is refused, even if it
            // is the same one.
            if (o.document)
                RefuseCalcInput("more than one document given: " + CalcQuote(*o.document, 4096) + " and " +
                                CalcQuote(arg, 4096));
            o.document = std::string(arg);
            continue;
        }

        // Filter options without a value are taken here; those with a value go through
        // IsFilterOption and SetFilterOption further down.
        if (TakeFilterFlag(arg, o.filter))
            continue;
        if (arg == "--render") {
            // Both i + 1 and i + 2 must be valid indexes: with three arguments and --render first,
            // 2 >= 3 is false and the two files are there. They are taken whatever they begin
            // with.
            if (i + 2 >= args.size())
                RefuseCalcInput("option --render needs two files, IN and OUT");
            o.render = std::pair{args[i + 1], args[i + 2]};
            i += 2;
            continue;
        }
        // "--name value" or "--name=value".
        std::string_view name = arg;
        std::optional<std::string> value;
        // Only the first "=" splits, so the value may hold more: "--set=FR1=220000" gives the name
        // --set and the value FR1=220000. "--out-node=" gives an empty value, which still counts
        // as given.
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = std::string(arg.substr(eq + 1));
        }
        // A name added here also needs a branch in the chain below. The last else there takes
        // whatever is left for a control position, so a name without a branch would set the
        // treble.
        const bool known = name == "--circuit" || name == "--bass" || name == "--mid" || name == "--treble" ||
                           name == "--resolution" || name == "--set" || name == "--output" ||
                           name == "--load-r" || name == "--load-c" || name == "--snap" ||
                           name == "--circuit-file" || name == "--out-node" || name == "--source" ||
                           name == "--knob" || name == "--tolerance" || name == "--distribution" ||
                           name == "--runs" || name == "--seed" || name == "--threads" || name == "--fit" ||
                           name == "--fit-parts" || name == "--fit-range" || name == "--series" ||
                           IsFilterOption(name) || IsDriveOption(name);
        if (!known) {
            TFilterOptions scratch; // only asks whether it is a flag
            // A flag gets this far only when written with "=", as in "--netlist=1", because its
            // plain form was taken above. It then gets a clearer message than that of an unknown
            // option.
            const bool flag = name == "--netlist" || name == "--values" || name == "--free-gain" ||
                              name == "--steps" || name == "--help" || name == "--version" ||
                              TakeFilterFlag(name, scratch);
            if (value && flag)
                RefuseCalcInput(std::string(name) + " takes no value");
            RefuseCalcInput("unknown option " + CalcQuote(name));
        }
        if (!value) {
            if (i + 1 >= args.size())
                RefuseCalcInput("option " + std::string(name) + " needs a value");
            // The next argument is the value even if it begins with a dash. That makes "--bass -5"
            // work, and it also makes --values the caption in "--circuit --values".
            value = args[++i];
        }

        if (IsFilterOption(name)) {
            SetFilterOption(name, *value, o.filter);
        } else if (name == "--circuit") {
            o.circuit = *value;
        } else if (name == "--set") {
            // Kept as typed and in order; CalcDesign splits and applies them, because the form
            // depends on whether the circuit comes from a netlist file.
            o.sets.push_back(*value);
        } else if (name == "--output") {
            o.columns = ParseColumns(*value);
        } else if (name == "--fit") {
            o.fit = *value;
        } else if (name == "--fit-parts") {
            o.fitSettings = true;
            // Names are added to those already stored, so two --fit-parts options join their
            // lists.
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = value->find(',', start);
                const std::string part =
                    value->substr(start, comma == std::string::npos ? comma : comma - start);
                // Refuses an empty list, a doubled comma and a comma at either end: "R1,,C1" gives
                // R1 and then an empty name.
                if (part.empty())
                    RefuseCalcInput("--fit-parts " + CalcQuote(*value) + " has an empty name");
                o.fitParts.push_back(part);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (name == "--fit-range") {
            o.fitSettings = true;
            const std::size_t comma = value->find(',');
            double lo = 0, hi = 0;
            // Without a comma both halves stay empty and are refused below. "20,20000" gives "20"
            // and "20000"; in "20,200,2000" the second half is "200,2000", where reading stops at
            // the comma and the end test fails.
            const std::string a = comma == std::string::npos ? std::string() : value->substr(0, comma);
            const std::string b = comma == std::string::npos ? std::string() : value->substr(comma + 1);
            const auto ra = std::from_chars(a.data(), a.data() + a.size(), lo);
            const auto rb = std::from_chars(b.data(), b.data() + b.size(), hi);
            // Both limits are tested by negated comparisons so that a NaN is refused too. Equal
            // limits are refused, as the band would be empty.
            if (a.empty() || b.empty() || ra.ec != std::errc() || rb.ec != std::errc() ||
                ra.ptr != a.data() + a.size() || rb.ptr != b.data() + b.size() || !(lo > 0) || !(hi > lo))
                RefuseCalcInput("--fit-range " + CalcQuote(*value) + " is not LO,HI in Hz with 0 < LO < HI");
            o.fitRange = std::pair{lo, hi};
        } else if (name == "--series") {
            o.fitSettings = true;
            o.fitSeries = ESeriesByName(*value);
            if (!o.fitSeries)
                RefuseCalcInput("--series value " + CalcQuote(*value) +
                                " is not E3, E6, E12, E24, E48, E96 or E192");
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
                    RefuseCalcInput("--distribution value " + CalcQuote(*value) +
                                    " is not uniform or normal");
            } else if (name == "--seed") {
                // The seed has its own 64-bit unsigned variable, as n holds only 32 bits.
                // from_chars takes no minus sign for an unsigned type, so "-1" is refused and does
                // not wrap to a huge seed.
                std::uint64_t seed = 0;
                const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seed);
                if (value->empty() || ec != std::errc() || end != value->data() + value->size())
                    RefuseCalcInput("--seed value " + CalcQuote(*value) + " is not a whole number from 0 up");
                o.draws.seed = seed;
            } else if (!ReadInteger(*value, n) || n < 1 || (name == "--runs" && n > 1000000)) {
                // Only --runs and --threads come here. When neither is refused, n is already
                // filled for the two branches that follow. --threads has no upper limit of its
                // own.
                RefuseCalcInput(std::string(name) + " value " + CalcQuote(*value) +
                                " is not a whole number from 1" + (name == "--runs" ? " to 1000000" : " up"));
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
            // The name ends at the first "=" and must not be empty. The position is not held to
            // 0..100 here: "GAIN=150" is stored as 150, and CalcDesign makes it 100.
            const std::size_t eq = value->find('=');
            std::int32_t n = 0;
            if (eq == std::string::npos || eq == 0 || !ReadInteger(value->substr(eq + 1), n))
                RefuseCalcInput("--knob " + CalcQuote(*value) +
                                " is not of the form NAME=POS (an integer 0..100)");
            // The names have a second use: ReadNetlistFile compares them with the netlist's
            // parameters to find which ones to read as knobs.
            o.knobs.emplace_back(value->substr(0, eq), n);
        } else if (name == "--snap") {
            o.snap = ESeriesByName(*value);
            if (!o.snap)
                RefuseCalcInput("--snap value " + CalcQuote(*value) +
                                " is not E3, E6, E12, E24, E48, E96 or E192");
        } else if (name == "--load-r" || name == "--load-c") {
            (name == "--load-r" ? o.loadR : o.loadC) = ParseLoadValue(name, *value);
        } else if (name == "--drive-r" || name == "--drive-triode") {
            // Built apart from o.drive, so that its kind can be compared with a drive given
            // earlier before replacing it.
            TDrive drive;
            if (name == "--drive-r") {
                drive.kind = TDriveKind::Resistance;
                drive.r = ParseLoadValue("--drive-r", *value);
            } else {
                drive.kind = TDriveKind::Triode;
                try {
                    drive.triode = ReadTriodeStage(*value);
                } catch (const Error& e) {
                    // Caught here, where the option's name and typed text are still known; left to
                    // RunCalc, the message would hold the bare reason only.
                    RefuseCalcInput("--drive-triode value " + CalcQuote(*value) + ": " +
                                    MessageText(e.what(), 300));
                }
            }
            // As any option given again, the last one counts; the two kinds are one drive.
            if (o.drive && o.drive->kind != drive.kind)
                RefuseCalcInput("--drive-r and --drive-triode cannot be given together");
            o.drive = drive;
        } else if (name == "--resolution") {
            // o.step stays unset without this option, which lets CheckCurveOptions tell a typed
            // "medium" from the default.
            if (*value == "low")
                o.step = StepLow;
            else if (*value == "medium")
                o.step = StepMedium;
            else if (*value == "high")
                o.step = StepHigh;
            else
                RefuseCalcInput("--resolution value " + CalcQuote(*value) + " is not low, medium or high");
        } else {
            // Only --bass, --mid and --treble are left here. Even a position of 0 counts as given,
            // which the --circuit-file test after the loop relies on.
            int n = 0;
            if (!ParseControl(*value, n))
                RefuseCalcInput(std::string(name) + " value " + CalcQuote(*value) +
                                " is not a valid integer");
            (name == "--bass" ? o.bass : name == "--mid" ? o.mid : o.treble) = n;
        }
    }
    // These rules have to wait until every argument has been read. The first broken one throws, so
    // a run with several clashes reports one of them.
    CheckFilterOptions(o.filter);
    CheckCurveOptions(o);
    // The draw settings wait in o.draws until now because ParseTolerance returns a new TTolerance.
    // Written into it directly, the 500 of "--runs 500 --tolerance R=5" would be lost.
    if (o.tolerance) {
        o.tolerance->distribution = o.draws.distribution;
        o.tolerance->runs = o.draws.runs;
        o.tolerance->seed = o.draws.seed;
    }
    // These options choose or turn a built-in page or a document's circuit, while a netlist file
    // brings its own circuit and knobs. --set, the load, the drive and --snap stay allowed, as
    // CalcDesign applies them to both.
    if (o.circuitFile && (o.document || o.circuit || o.bass || o.mid || o.treble))
        RefuseCalcInput(
            "--circuit-file cannot be given with a document, --circuit, --bass, --mid or --treble");
    // The message names one option. --knob needs no test of its own: if the other two are absent,
    // only a filled knob list can have made the condition true.
    if (!o.circuitFile && (o.outNode || !o.knobs.empty() || o.steps))
        RefuseCalcInput(std::string(o.outNode ? "--out-node"
                                    : o.steps ? "--steps"
                                              : "--knob") +
                        " needs --circuit-file");
    // Without a netlist file the circuit comes from ReadPage, which does not look at the source
    // name, so the option would be dropped unseen.
    if (!o.circuitFile && o.source)
        RefuseCalcInput("--source needs --circuit-file");
    // --steps prints a level column per value; any other output would be dropped.
    const char* other = o.render               ? "--render"
                        : o.netlist            ? "--netlist"
                        : o.filter.transfer    ? "--transfer"
                        : o.filter.rate        ? "--iir"
                        : o.filter.live        ? "--live"
                        : o.filter.faustPlugin ? "--faust-plugin"
                        : o.values             ? "--values"
                        : o.tolerance          ? "--tolerance"
                        : o.fit                ? "--fit"
                        : o.columns            ? "--output"
                                               : nullptr;
    // RunCalc goes to StepsOutput whenever --steps is set and does not call CalcOutput then, so a
    // second output cannot be served in the same run.
    if (o.steps && other)
        RefuseCalcInput(std::string("--steps cannot be given with ") + other);
    return true;
}

} // namespace qm
