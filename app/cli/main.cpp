#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/calccli.h"
#include "model/core/notation.h"

namespace {

// The environment's value for a locale category as setlocale reads it: LC_ALL,
// then the category's own variable, then LANG.
std::string_view LocaleVariable(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return {};
}

bool IsCLocale(std::string_view name)
{
    return name.empty() || name == "C" || name == "POSIX" || name == "C.UTF-8" || name == "C.utf8";
}

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

// Written with stdio rather than iostreams: a curve is a few hundred lines, and
// the streams' start-up would cost the program more than the work.
int main(int argc, char** argv)
{
    // Past a file size limit a write then fails with a reason to report,
    // instead of the signal ending the program mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Of the user's locale only what the program uses: the decimal separator
    // of the numbers it shows and reads, and the system's messages in the
    // user's language and characters (a file that cannot be read). The C
    // locales give all three as the C library starts, so setlocale, which
    // reads their files all the same, is left out for them: it cost a curve a
    // twentieth of its run. LANGUAGE picks messages even under C.UTF-8.
    const std::pair<int, const char*> categories[] = {
        {LC_CTYPE, "LC_CTYPE"}, {LC_MESSAGES, "LC_MESSAGES"}, {LC_NUMERIC, "LC_NUMERIC"}};
    bool plain = !Set("LANGUAGE") && !Set("LOCPATH");
    for (const auto& [category, variable] : categories)
        plain = plain && IsCLocale(LocaleVariable(variable));
    if (!plain)
        for (const auto& [category, variable] : categories)
            std::setlocale(category, "");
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
