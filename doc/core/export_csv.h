#pragma once

#include <span>
#include <string>
#include <vector>

#include "calc/sweep.h"

namespace qm {

// One curve as CSV: the line "point,frequency_hz,level_db", then one line per
// sweep point 128..572 with the point, its frequency in hertz and the level in
// dB. Every line ends with LF.
std::string CurveToCsv(const TCurve& curve);

// Several curves side by side: "point,frequency_hz" and then each column's
// name, one line per sweep point, in the order given.
struct TCsvColumn {
    const char* name; // "level_db"
    const TCurve* curve;
};
// A NaN in any curve throws Error naming the column and the frequency; -inf
// (a shorted output's level) and inf are written as "-inf" and "inf".
std::string CurvesToCsv(std::span<const TCsvColumn> columns);

// One trace of the plot for the table below: its name and its three curves.
struct TCsvTrace {
    std::string name;
    const TCurve* level;     // dB
    const TCurve* phase;     // degrees
    const TCurve* impedance; // input impedance magnitude, ohms
    // Milliseconds; a column of its own only when given (the group delay view).
    const TCurve* groupDelay = nullptr;
};

// Every trace side by side, as CurvesToCsv lays them out: per trace the
// columns "<name> level_db", "<name> phase_deg" and "<name> impedance_ohm",
// then "<name> group_delay_ms" for a trace that gives it, quoted where a name
// holds a comma or a quote. A name given before is
// numbered, "<name> (2)", so every header is unique.
std::string TracesToCsv(const std::vector<TCsvTrace>& traces);

} // namespace qm
