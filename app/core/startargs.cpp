#include "app/core/startargs.h"

#include "doc/core/document.h"
#include "quillmark_version.h"

namespace qm {

namespace {

constexpr const char* Usage = "Usage: quillmark [DOCUMENT.qsf]\n"
                              "       quillmark --help\n"
                              "       quillmark --version\n"
                              "\n"
                              "Starts the Quillmark tone stack designer, on DOCUMENT.qsf when one is given.\n"
                              "A document that cannot be loaded is reported and the program starts on the\n"
                              "empty document.\n"
                              "\n"
                              "  --help       show this text\n"
                              "  --version    show the program version\n";

TStartArgs Failed(std::string message)
{
    TStartArgs a;
    a.action = TStartArgs::Action::Error;
    a.message = "quillmark: " + message + "\nTry 'quillmark --help' for more information.\n";
    return a;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    out += MessageText(text, 200);
    out += '"';
    return out;
}

} // namespace

TStartArgs ParseStartArgs(const std::vector<std::string>& args)
{
    TStartArgs a;
    for (const std::string& arg : args) {
        if (arg == "--help") {
            a.action = TStartArgs::Action::Help;
            a.output = Usage;
            return a;
        }
        if (arg == "--version") {
            a.action = TStartArgs::Action::Version;
            a.output = std::string("quillmark ") + QUILLMARK_VERSION + "\n";
            return a;
        }
    }
    for (const std::string& arg : args) {
        if (arg.empty())
            return Failed("empty document name");
        if (arg.size() > 1 && arg[0] == '-')
            return Failed("unknown option " + Quoted(arg));
        if (!a.file.empty())
            return Failed("more than one document given");
        a.file = arg;
    }
    return a;
}

} // namespace qm
