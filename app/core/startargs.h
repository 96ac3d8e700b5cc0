#pragma once

#include <string>
#include <vector>

namespace qm {

// What the desktop program's command line asks for. It is read before the
// application object exists, so --help, --version and bad arguments need no
// display.
struct TStartArgs {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string file;    // Run: the document to open, empty for none
    std::string output;  // Help, Version: the text for standard output
    std::string message; // Error: the text for standard error
};

// Reads the arguments after the program name: none, one document, --help or
// --version; anything else is an error (exit status 2).
TStartArgs ParseStartArgs(const std::vector<std::string>& args);

} // namespace qm
