#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qm {

// Runs quillmark-calc with its arguments (without the program name). Writes the
// curve or the help to `out`, one message to `err` on bad input. Returns the
// exit status: 0, or 2 on bad input.
int RunCalc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace qm
