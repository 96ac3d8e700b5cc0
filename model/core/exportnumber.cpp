/*
 * Turns doubles into text with std::to_chars, whose shortest form always fits the 64-byte buffer.
 */
#include "model/core/exportnumber.h"

#include <charconv>

namespace qm {

void AppendExportNumber(std::string& out, double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string ExportNumber(double v)
{
    std::string out;
    AppendExportNumber(out, v);
    return out;
}

} // namespace qm
