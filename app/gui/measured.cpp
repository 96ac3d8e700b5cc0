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

// The first and the last sweep point within the curve's frequencies.
int FirstCovered(const TTargetCurve& c)
{
    int a = FirstPoint;
    while (a < LastPoint && PointFrequency(a) < c.frequency.front())
        ++a;
    return a;
}

int LastCovered(const TTargetCurve& c)
{
    int a = LastPoint;
    while (a > FirstPoint && PointFrequency(a) > c.frequency.back())
        --a;
    return a;
}

// Whether every point of the curve that the plot draws, moved by `offset`,
// lies above or below the axis; a curve that shows nowhere is not.
bool OffAxis(const TTargetCurve& c, double offset, TMeasuredSet::TAxis axis)
{
    bool drawn = false;
    for (int a = FirstCovered(c); a <= LastCovered(c); ++a) {
        const double f = PointFrequency(a);
        if (f < c.frequency.front() || f > c.frequency.back())
            continue;
        const double v = TargetLevelAt(c, f) + offset;
        if (v <= axis.top && v >= axis.bottom)
            return false;
        drawn = drawn || std::isfinite(v);
    }
    return drawn;
}

std::string HzText(double f)
{
    return f == AlignHz ? std::string("1 kHz") : FormatEngineering(f, "Hz");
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

static_assert(std::size(MeasuredPalette) == MeasuredColours, "the workspace counts the palette's colours");

std::string TMeasuredSet::Import(const std::string& path)
{
    TMeasuredCurve m;
    if (std::string why = ReadCurveFile(path, m); !why.empty())
        return why;
    return FWorkspace ? FWorkspace->AddMeasured(std::move(m)) : AddMeasuredCurve(FOwn, std::move(m));
}

void TMeasuredSet::Refresh(const TCircuit& circuit, const TDesign& design, std::optional<TAxis> fixedAxis)
{
    const std::vector<TMeasuredCurve>& FCurves = List().curves;
    const std::vector<std::size_t>& FColours = List().colours;
    FOffsets.assign(FCurves.size(), 0);
    FRms.assign(FCurves.size(), std::numeric_limits<double>::quiet_NaN());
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
        // A curve in SPL (REW's +85 dB) would be drawn wholly off a fixed axis.
        const bool broughtIn = fixedAxis && !(FAligned && reaches) && OffAxis(c, offset, *fixedAxis);
        double at = AlignHz;
        if (broughtIn) {
            // At 1 kHz, or at the sweep point nearest it that the curve reaches.
            const int a = std::clamp(AlignPoint, FirstCovered(c), LastCovered(c));
            at = a == AlignPoint ? AlignHz : PointFrequency(a);
            const double meet = live.level[a];
            offset = (std::isfinite(meet) ? meet : (fixedAxis->top + fixedAxis->bottom) / 2) -
                     TargetLevelAt(c, at);
        }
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
        if (broughtIn)
            note += ", aligned at " + HzText(at) + ": it lies off the axis";
        else if (FAligned && !reaches)
            note += ", not aligned: no 1 kHz";
        t.note = QString::fromStdString(note);
        t.colour = MeasuredPalette[FColours[k]];
        std::string about = std::to_string(c.frequency.size()) + " points from " +
                            FormatEngineering(c.frequency.front(), "Hz") + " to " +
                            FormatEngineering(c.frequency.back(), "Hz");
        if (offset != 0)
            about += std::string(", moved ") + (offset > 0 ? "up " : "down ") + RmsNumber(std::fabs(offset)) +
                     " dB to meet the live trace at " + HzText(at);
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
