#pragma once

#include <optional>
#include <string>
#include <vector>

#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "doc/core/document_curves.h"
#include "workspace/core/workspace.h"
#include "plot/gui/plotmeasured.h"

namespace qm {

// The measured curves of the open document and what the plot shows of them:
// each curve's level at the sweep points, moved to meet the live trace at
// 1 kHz while aligned, and its RMS difference from the live trace over
// 20 Hz-20 kHz (where the curve reaches), both following the design.
class TMeasuredSet {
public:
    // The curves are a workspace's, once attached; until then its own.
    void Attach(TWorkspace* workspace) { FWorkspace = workspace; }
    // Reads a curve file and adds it under its file name; the reason it was
    // refused, empty on success (nothing changes then).
    std::string Import(const std::string& path);
    const std::vector<TMeasuredCurve>& Curves() const { return List().curves; }

    bool Aligned() const { return FAligned; }
    void SetAligned(bool on) { FAligned = on; }

    // Recomputes levels and RMS for the design shown; cheap when there are no
    // curves. On a fixed axis (top and bottom in dB) a curve that would lie
    // wholly off it is aligned at 1 kHz, with a note, so that it shows.
    struct TAxis {
        double top, bottom;
    };
    void Refresh(const TCircuit& circuit, const TDesign& design, std::optional<TAxis> fixedAxis = {});
    // Of curve k after the last Refresh: the offset added (dB) and the RMS
    // difference (NaN when the curve does not reach 20 Hz-20 kHz).
    double OffsetDb(std::size_t k) const { return FOffsets.at(k); }
    double RmsDb(std::size_t k) const { return FRms.at(k); }

    TMeasuredLayer& Layer() { return FLayer; }
    const TMeasuredLayer& Layer() const { return FLayer; }

private:
    const TMeasuredCurves& List() const { return FWorkspace ? FWorkspace->Measured() : FOwn; }
    TWorkspace* FWorkspace = nullptr;
    TMeasuredCurves FOwn;
    std::vector<double> FOffsets, FRms;
    bool FAligned = false;
    TMeasuredLayer FLayer;
};

// Reads a curve file into `curve`, named by the file; the reason it was
// refused, empty on success.
std::string ReadCurveFile(const std::string& path, TMeasuredCurve& curve);

// The RMS as the legend and the fit dialog show it: "1.23 dB RMS".
std::string RmsText(double rmsDb);

} // namespace qm
