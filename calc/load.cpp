#include "calc/load.h"

#include <charconv>

namespace qm {

std::string PackLoad(const TLoad& load)
{
    std::string out;
    auto put = [&](const std::optional<double>& v) {
        if (!v)
            return;
        char buf[64];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, *v).ptr);
    };
    put(load.r);
    out.push_back(';');
    put(load.c);
    return out;
}

TLoad UnpackLoad(std::string_view text)
{
    const std::size_t semi = text.find(';');
    if (semi == std::string_view::npos)
        return {};
    auto get = [](std::string_view part, std::optional<double>& v, bool& ok) {
        if (part.empty())
            return;
        double d = 0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), d);
        if (r.ec != std::errc() || r.ptr != part.data() + part.size())
            ok = false;
        else
            v = d;
    };
    TLoad load;
    bool ok = true;
    get(text.substr(0, semi), load.r, ok);
    get(text.substr(semi + 1), load.c, ok);
    return ok ? load : TLoad{};
}

} // namespace qm
