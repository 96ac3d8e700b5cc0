/*
 * Turns measured curves into the keyed text lines a document stores, and parses them back. Writing
 * emits a name line and then that curve's points, passing names and numbers through small helpers
 * that fit them to one line. Reading walks the lines once and adds points to the curve begun last,
 * so line order alone decides which curve a point belongs to. The first line that breaks the
 * format throws, and no partial result is returned.
 */
#include "doc/core/document_curves.h"

#include <charconv>
#include <cmath>

#include "doc/core/document.h"
#include "model/core/notation.h"

namespace qm {

namespace {

constexpr std::string_view CurveKey = "MeasuredCurve";
constexpr std::string_view PointKey = "MeasuredPoint";

// Shortest text that reads back to the same double, with the locale's separator.
std::string Exact(double v)
{
    // The shortest form of a double takes at most 24 characters, so 32 leave room.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    const char decimal = GetNumberFormat().decimalSeparator;
    for (char& c : text)
        if (c == '.')
            c = decimal;
    return text;
}

} // namespace

std::string MeasuredCurveName(std::string_view fileName)
{
    // A CR or LF in the name would split its line in two. The cast keeps bytes of 0x80 and above,
    // as in UTF-8 text, from comparing as negative and being blanked.
    std::string name(fileName);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return name;
}

std::string WriteMeasuredCurves(const std::vector<TMeasuredCurve>& curves)
{
    std::string out;
    for (const TMeasuredCurve& m : curves) {
        out.append(CurveKey).append("=").append(MeasuredCurveName(m.name)).append("\r\n");
        // Levels are read at the frequency's index, so level must hold at least as many values as
        // frequency.
        for (std::size_t i = 0; i < m.curve.frequency.size(); ++i)
            out.append(PointKey)
                .append("=")
                .append(Exact(m.curve.frequency[i]))
                .append("|")
                .append(Exact(m.curve.level[i]))
                .append("\r\n");
    }
    return out;
}

std::vector<TMeasuredCurve> ReadMeasuredCurves(std::string_view bytes)
{
    std::vector<TMeasuredCurve> curves;
    // Line of the open curve's name: a curve that is too short is reported there, not at the line
    // that ended it.
    int curveLine = 0;
    // A curve is checked for its points when the next one starts and at the end.
    const auto close = [&] {
        if (!curves.empty() && curves.back().curve.frequency.size() < 2)
            throw LineFailure(curveLine, CurveKey, curves.back().name,
                              "is a measured curve of fewer than two points");
    };
    for (const TKeyedLine& keyed : KeyedLines(bytes)) {
        const int lineNo = keyed.number;
        const std::string_view key = keyed.key;
        const std::string_view value = keyed.value;
        if (SameTextNoCase(key, CurveKey)) {
            close();
            curves.push_back({std::string(value), {}});
            curveLine = lineNo;
            continue;
        }
        if (!SameTextNoCase(key, PointKey))
            continue;
        if (curves.empty())
            throw LineFailure(lineNo, key, value, "is a point of no measured curve");
        const std::size_t bar = value.find('|');
        double f = 0, level = 0;
        if (bar == std::string_view::npos || !ReadDecimalEitherSeparator(value.substr(0, bar), f) ||
            !ReadDecimalEitherSeparator(value.substr(bar + 1), level) || !std::isfinite(f) ||
            !std::isfinite(level))
            throw LineFailure(lineNo, key, value, "is not a frequency and a level");
        TTargetCurve& c = curves.back().curve;
        if (!(f > 0))
            throw LineFailure(lineNo, key, value, "has a frequency that is not positive");
        // Strictly rising: after 100, another 100 is refused just as 90 is. A curve's first point
        // has nothing to compare with.
        if (!c.frequency.empty() && f <= c.frequency.back())
            throw LineFailure(lineNo, key, value, "does not rise above the frequency before it");
        c.frequency.push_back(f);
        c.level.push_back(level);
    }
    close();
    return curves;
}

} // namespace qm
