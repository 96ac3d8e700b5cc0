#pragma once

#include <string>

namespace qm {

// A number as every export writes it: the shortest text that reads back to
// the same double, with "." whatever the user's locale, so files compare
// and load alike everywhere.
void AppendExportNumber(std::string& out, double v);
std::string ExportNumber(double v);

} // namespace qm
