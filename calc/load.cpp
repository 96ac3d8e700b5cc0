/*
 * Converts the circuit's load to and from text. PackLoad and UnpackLoad are a pair using the
 * charconv functions, so no locale alters the digits; ReadLoadValue takes one typed part, rewrites
 * it into notation EngToFloat reads and reports failures as Error.
 */
#include "calc/load.h"

#include <charconv>

#include "model/core/error.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"

namespace qm {

std::string PackLoad(const TLoad& load)
{
    std::string out;
    auto put = [&](const std::optional<double>& v) {
        if (!v)
            return;
        // The shortest form of a double takes at most 24 characters, so this always suffices and
        // only the end pointer is used.
        char buf[64];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, *v).ptr);
    };
    put(load.r);
    out.push_back(';');
    put(load.c);
    return out;
}

double ReadLoadValue(std::string_view text, bool resistance)
{
    // "meg" before a unit, if any: "1meg", "1MEG", "1megΩ".
    std::string_view body = text, unit;
    for (std::string_view u : {std::string_view("\xCE\xA9"), std::string_view("F"), std::string_view("f")})
        if (body.size() > u.size() && body.substr(body.size() - u.size()) == u) {
            unit = u;
            body.remove_suffix(u.size());
            break;
        }
    std::string typed;
    // "1megΩ" leaves the body "1meg" and becomes "1MΩ"; a bare "meg" has nothing before it and
    // goes on unchanged.
    if (body.size() > 3 && SameTextNoCase(body.substr(body.size() - 3), "meg")) {
        typed.append(body.substr(0, body.size() - 3));
        typed.push_back('M');
        typed.append(unit);
    } else {
        typed.assign(text);
    }
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    double v = 0;
    try {
        v = EngToFloat(typed);
    } catch (const Error&) {
        throw Error(quoted +
                    " is not a value: type a number, optionally followed by p, n, u, m, k, M or meg, e.g. " +
                    (resistance ? "1M or 100k" : "220p or 1n"));
    }
    const std::string problem =
        ValueRangeProblem(resistance ? TQuantity::Resistance : TQuantity::Capacitance, v);
    if (!problem.empty())
        throw Error(quoted + " " + problem);
    // Negative zero equals 0 too, so it comes back as plain 0, which PackLoad writes without a
    // sign.
    return v == 0 ? 0.0 : v;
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
        // "12x" parses as 12 but stops at the x, so the part counts as unreadable.
        if (r.ec != std::errc() || r.ptr != part.data() + part.size())
            ok = false;
        else
            v = d;
    };
    TLoad load;
    bool ok = true;
    get(text.substr(0, semi), load.r, ok);
    get(text.substr(semi + 1), load.c, ok);
    // One bad part drops both: "1000;x" gives no load rather than the resistance alone.
    return ok ? load : TLoad{};
}

} // namespace qm
