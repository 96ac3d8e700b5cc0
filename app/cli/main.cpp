#include <csignal>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/calccli.h"
#include "model/core/notation.h"

// Written with stdio rather than iostreams: a curve is a few hundred lines, and
// the streams' start-up would cost the program more than the work.
int main(int argc, char** argv)
{
    // Past a file size limit a write then fails with a reason to report,
    // instead of the signal ending the program mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Of the user's locale only what the program uses: the decimal separator
    // of the numbers it shows and reads, and the system's messages in the
    // user's language and characters (a file that cannot be read).
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_NUMERIC, "");
    qm::SetNumberFormat(qm::NumberFormatFromCLocale());
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    const int status = qm::RunCalc(args, out, err);
    std::fwrite(err.data(), 1, err.size(), stderr);
    if (status != 0)
        return status;
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fputs(qm::CalcWriteFailed, stderr);
        return 2;
    }
    return 0;
}
