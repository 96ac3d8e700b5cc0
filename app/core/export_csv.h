#pragma once

#include <span>
#include <string>

#include "calc/sweep.h"

namespace qm {

// A number as every export writes it: the shortest text that reads back to
// the same double, with "." whatever the user's locale, so files compare
// and load alike everywhere.
void AppendExportNumber(std::string& out, double v);
std::string ExportNumber(double v);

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
std::string CurvesToCsv(std::span<const TCsvColumn> columns);

} // namespace qm
