#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

#include "calc/sweep.h"
#include "plot/gui/plottraces.h"

class QPainter;

namespace qm {

// A measured curve as the plot draws it, apart from the snapshots: its level
// at the sweep points (NaN where the file has no data), its colour and its
// legend line.
struct TMeasuredTrace {
    QString name;        // the file's name
    QString note;        // the RMS difference from the live trace, or why there is none
    QString description; // for the legend row's tooltip: its points, range and offset
    TCurve level{};
    TColour colour = 0;
};

// Colours of the measured curves, in import order, clear of the live palette's.
extern const TColour MeasuredPalette[6];

// The measured curves' layer of the level view: dashed lines over the
// snapshots and their own legend box in a corner the traces' legend leaves.
class TMeasuredLayer {
public:
    // Takes the traces; the revisions count what changed, so the plot redraws
    // its cached panel only for new curves and its legend only for new notes.
    void Set(std::vector<TMeasuredTrace> traces);
    const std::vector<TMeasuredTrace>& Traces() const { return FTraces; }
    unsigned CurveRevision() const { return FCurveRevision; }
    unsigned NoteRevision() const { return FNoteRevision; }

    void DrawCurves(QPainter& painter, const TPlotFrame& frame) const;
    // The box in the corner covering fewest trace points, not at `avoid`;
    // nothing without curves, outside the level view or when not `shown`.
    void DrawLegend(QPainter& painter, const TPlotFrame& frame, QRect avoid, bool shown);
    // Where the box was last drawn; empty when it was not.
    QRect LegendRect() const { return FRect; }
    // The text of row `k` of the box.
    QString LegendLine(int k) const;
    // The description of the curve whose row holds `pos`; empty when none.
    QString DescriptionAt(QPoint pos) const;

private:
    std::vector<TMeasuredTrace> FTraces;
    unsigned FCurveRevision = 0;
    unsigned FNoteRevision = 0;
    QRect FRect;
    int FRowHeight = 0;
};

} // namespace qm
