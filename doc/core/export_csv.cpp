#include "doc/core/export_csv.h"

#include <cmath>
#include <set>
#include <vector>

#include "model/core/error.h"
#include "model/core/exportnumber.h"

namespace qm {

std::string CurveToCsv(const TCurve& curve)
{
    const TCsvColumn level[] = {{"level_db", &curve}};
    return CurvesToCsv(level);
}

std::string CurvesToCsv(std::span<const TCsvColumn> columns)
{
    std::string out;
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
            const double v = (*c.curve)[a];
            // A number nothing can read back means the calculation failed:
            // refused rather than written. Infinities are the limits a design
            // can have (a shorted output is -inf dB).
            if (std::isnan(v))
                throw Error(std::string("The curves cannot be written: ") + c.name + " at " +
                            ExportNumber(PointFrequency(a)) + " Hz is not a number.");
            AppendExportNumber(out, v);
        }
        out.push_back('\n');
    }
    return out;
}

namespace {

// A CSV field: quoted, with inner quotes doubled, only where it must be.
std::string Field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out(1, '"');
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The traces' names, a repeated one numbered " (2)", " (3)" ... so that no two
// columns share a header, whatever names the traces happen to have.
std::vector<std::string> UniqueNames(const std::vector<TCsvTrace>& traces)
{
    std::set<std::string> taken;
    for (const TCsvTrace& t : traces)
        taken.insert(t.name);
    std::set<std::string> used;
    std::vector<std::string> out;
    for (const TCsvTrace& t : traces) {
        std::string name = t.name;
        for (int n = 2; !used.insert(name).second; ++n) {
            name = t.name + " (" + std::to_string(n) + ")";
            while (taken.count(name) != 0)
                name = t.name + " (" + std::to_string(++n) + ")";
        }
        out.push_back(name);
    }
    return out;
}

} // namespace

std::string TracesToCsv(const std::vector<TCsvTrace>& traces)
{
    std::vector<std::string> names;
    names.reserve(traces.size() * 3);
    std::vector<TCsvColumn> columns;
    for (const std::string& name : UniqueNames(traces)) {
        names.push_back(Field(name + " level_db"));
        names.push_back(Field(name + " phase_deg"));
        names.push_back(Field(name + " impedance_ohm"));
    }
    // Made whole before any c_str() is taken, so none moves.
    std::vector<std::string> delayNames;
    for (const std::string& name : UniqueNames(traces))
        delayNames.push_back(Field(name + " group_delay_ms"));
    for (std::size_t i = 0; i < traces.size(); ++i) {
        columns.push_back({names[3 * i].c_str(), traces[i].level});
        columns.push_back({names[3 * i + 1].c_str(), traces[i].phase});
        columns.push_back({names[3 * i + 2].c_str(), traces[i].impedance});
        if (traces[i].groupDelay)
            columns.push_back({delayNames[i].c_str(), traces[i].groupDelay});
    }
    return CurvesToCsv(columns);
}

} // namespace qm
