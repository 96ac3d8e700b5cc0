#include "calc/groupdelay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/core/notation.h"

namespace qm {

namespace {

std::string Localised(const char* text, bool unit = true)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', GetNumberFormat().decimalSeparator);
    return unit ? out + "ms" : out;
}

} // namespace

std::string FormatDelay(double ms)
{
    if (!std::isfinite(ms))
        return "-ms";
    // A value that rounds to nothing at a thousandth of a microsecond is no delay at all.
    if (std::fabs(ms) < 5e-7)
        return Localised("0");
    const int magnitude = int(std::floor(std::log10(std::fabs(ms))));
    const int decimals = std::clamp(2 - magnitude, 0, 6);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, ms);
    return Localised(buf);
}

std::string FormatMilliseconds(double ms, double step, bool unit)
{
    const int decimals =
        step > 0 && std::isfinite(step) ? std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 9) : 0;
    char buf[64];
    // No "-0" for the zero line.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(ms) < step * 1e-6 ? 0.0 : ms);
    return Localised(buf, unit);
}

} // namespace qm
