#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qm {

// Runs quillmark-calc with its arguments (without the program name): the curve
// or the help into `out`, the messages for standard error into `err` (one on
// bad input, the netlist reader's warnings on success). Returns the exit
// status: 0, or 2 on bad input.
int RunCalc(const std::vector<std::string>& args, std::string& out, std::string& err);

// The same written to the streams; a failed write of `out` is told on `err`
// with the exit status 2.
int RunCalc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// What `err` gets when standard output cannot take the output.
inline constexpr const char* CalcWriteFailed = "quillmark-calc: cannot write to standard output\n";

} // namespace qm
