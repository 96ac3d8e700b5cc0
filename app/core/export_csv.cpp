/*
 * Builds CSV text from sweep curves. CurveToCsv is the one-column case of CurvesToCsv, and both
 * frequencies and levels pass through AppendExportNumber.
 */
#include "app/core/export_csv.h"

#include <charconv>

namespace qm {

void AppendExportNumber(std::string& out, double v)
{
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room and its error code needs no test.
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

std::string CurveToCsv(const TCurve& curve)
{
    const TCsvColumn level[] = {{"level_db", &curve}};
    return CurvesToCsv(level);
}

std::string CurvesToCsv(std::span<const TCsvColumn> columns)
{
    std::string out;
    // An estimate that spares reallocations, not a limit: 445 points and one column reserve 445 *
    // 48 + 32 = 21392 bytes.
    out.reserve(std::size_t(PointCount) * (24 + 24 * columns.size()) + 32);
    out += "point,frequency_hz";
    for (const TCsvColumn& c : columns) {
        out.push_back(',');
        out += c.name;
    }
    out.push_back('\n');
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        out += std::to_string(a);
        out.push_back(',');
        AppendExportNumber(out, PointFrequency(a));
        for (const TCsvColumn& c : columns) {
            out.push_back(',');
            AppendExportNumber(out, (*c.curve)[a]);
        }
        out.push_back('\n');
    }
    return out;
}

} // namespace qm
