#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/filtercli.h"
#include "calc/tolerance.h"
#include "circuit/core/design.h"
#include "model/core/eseries.h"

namespace qm {

// A command line quillmark-calc refuses: the one message it prints after its name.
struct CalcInputError {
    std::string message;
};

[[noreturn]] void RefuseCalcInput(std::string message);

// An argument as a message shows it, in quotes: paths whole, other text cut
// if absurdly long.
std::string CalcQuote(std::string_view text, std::size_t maxChars = 200);

enum class TCalcColumn { Level, Phase, Zin };

// The command line, read and checked but not applied.
struct TCalcOptions {
    std::optional<std::string> document;
    std::vector<std::string> sets; // --set, in order
    std::optional<std::string> circuit;
    std::optional<int> bass, mid, treble;
    std::optional<int> step;
    TFilterOptions filter;
    std::optional<std::vector<TCalcColumn>> columns;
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

// Reads `args` (without the program name) into `o`. Returns false when the
// run ends here, with the help or the version in `out`. Throws
// CalcInputError for an option it does not know, a value it cannot read, or
// options that cannot be given together.
bool ParseCalcArgs(const std::vector<std::string>& args, TCalcOptions& o, std::string& out);

// A position as --bass and the document's controls take it: clamped to 0..100.
int ClampPosition(int position);

} // namespace qm
