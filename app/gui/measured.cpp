#include "app/gui/measured.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "calc/evaluate.h"
#include "calc/figures.h"
#include "calc/fit.h"
#include "doc/core/document.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

constexpr double AlignHz = 1000;
constexpr int AlignPoint = 384; // 10^(384/128) Hz = 1 kHz

} // namespace

namespace {

// Two decimals with the locale's separator.
std::string RmsNumber(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    std::string text(buffer);
    for (char& c : text)
        if (c == '.')
            c = GetNumberFormat().decimalSeparator;
    return text;
}

} // namespace

std::string RmsText(double rmsDb)
{
    if (!std::isfinite(rmsDb))
        return "no RMS";
    return RmsNumber(rmsDb) + " dB RMS";
}

std::string ReadCurveFile(const std::string& path, TMeasuredCurve& curve)
{
    std::string bytes;
    if (std::string why = ReadFileUpTo(path, bytes, MaxCurveFileBytes, "larger than 10 MiB"); !why.empty())
        return why;
    try {
        curve.curve = ReadTargetCurve(bytes);
    } catch (const Error& e) {
        return e.what();
    }
    curve.name = MeasuredCurveName(QFileInfo(QFile::decodeName(path.c_str())).fileName().toStdString());
    return {};
}

std::string TMeasuredSet::Import(const std::string& path)
{
    TMeasuredCurve m;
    if (std::string why = ReadCurveFile(path, m); !why.empty())
        return why;
    std::vector<TMeasuredCurve> curves = FCurves;
    curves.push_back(std::move(m));
    // The document keeps the points, and a document is at most 1 MiB; the
    // rest of it takes a few kilobytes.
    if (WriteMeasuredCurves(curves).size() + 16384 > MaxDocumentBytes)
        return "it holds too many points to be kept in a document (at most 1 MiB of measured curves); "
               "export it with fewer points";
    // The first colour no curve shown has, so a new curve stands out.
    std::size_t colour = 0;
    while (colour < std::size(MeasuredPalette) &&
           std::find(FColours.begin(), FColours.end(), colour) != FColours.end())
        ++colour;
    FCurves = std::move(curves);
    FColours.push_back(colour % std::size(MeasuredPalette));
    FOffsets.assign(FCurves.size(), 0);
    FRms.assign(FCurves.size(), std::numeric_limits<double>::quiet_NaN());
    return {};
}

void TMeasuredSet::SetCurves(std::vector<TMeasuredCurve> curves)
{
    FCurves = std::move(curves);
    FColours.clear();
    for (std::size_t k = 0; k < FCurves.size(); ++k)
        FColours.push_back(k % std::size(MeasuredPalette));
    FOffsets.assign(FCurves.size(), 0);
    FRms.assign(FCurves.size(), std::numeric_limits<double>::quiet_NaN());
}

void TMeasuredSet::Remove(const std::vector<bool>& drop)
{
    std::vector<TMeasuredCurve> curves;
    std::vector<std::size_t> colours;
    for (std::size_t k = 0; k < FCurves.size(); ++k)
        if (k >= drop.size() || !drop[k]) {
            curves.push_back(std::move(FCurves[k]));
            colours.push_back(FColours[k]);
        }
    FCurves = std::move(curves);
    FColours = std::move(colours);
    FOffsets.assign(FCurves.size(), 0);
    FRms.assign(FCurves.size(), std::numeric_limits<double>::quiet_NaN());
}

void TMeasuredSet::Refresh(const TCircuit& circuit, const TDesign& design)
{
    std::vector<TMeasuredTrace> traces;
    if (FCurves.empty()) {
        FLayer.Set({});
        return;
    }
    // Every point exact, as a fit counts it, whatever the resolution shown.
    const TCurveSet live = Evaluate(circuit, design, StepHigh, evLevel);
    for (std::size_t k = 0; k < FCurves.size(); ++k) {
        const TTargetCurve& c = FCurves[k].curve;
        const bool reaches = c.frequency.front() <= AlignHz && AlignHz <= c.frequency.back();
        double offset = 0;
        if (FAligned && reaches && std::isfinite(live.level[AlignPoint]))
            offset = live.level[AlignPoint] - TargetLevelAt(c, AlignHz);
        FOffsets[k] = offset;
        FRms[k] = RmsDifferenceDb(live.level, c, 20, 20000, offset);
        TMeasuredTrace t;
        t.name = FCurves[k].name.empty() ? QStringLiteral("Measured curve")
                                         : QString::fromStdString(FCurves[k].name);
        std::string note = RmsText(FRms[k]);
        if (!std::isfinite(FRms[k]))
            note += c.frequency.back() < 20 || c.frequency.front() > 20000
                        ? ": the curve does not reach 20 Hz-20 kHz"
                        : ": the live trace has no finite level there";
        if (FAligned && !reaches)
            note += ", not aligned: no 1 kHz";
        t.note = QString::fromStdString(note);
        t.colour = MeasuredPalette[FColours[k]];
        std::string about = std::to_string(c.frequency.size()) + " points from " +
                            FormatEngineering(c.frequency.front(), "Hz") + " to " +
                            FormatEngineering(c.frequency.back(), "Hz");
        if (offset != 0)
            about += std::string(", moved ") + (offset > 0 ? "up " : "down ") + RmsNumber(std::fabs(offset)) +
                     " dB to meet the live trace at 1 kHz";
        t.description = QString::fromStdString(about);
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const double f = PointFrequency(a);
            t.level[a] = f >= c.frequency.front() && f <= c.frequency.back()
                             ? TargetLevelAt(c, f) + offset
                             : std::numeric_limits<double>::quiet_NaN();
        }
        traces.push_back(std::move(t));
    }
    FLayer.Set(std::move(traces));
}

} // namespace qm
