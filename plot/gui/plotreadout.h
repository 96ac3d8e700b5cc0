#pragma once

#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <vector>

#include "plot/gui/plottraces.h"
#include "plot/gui/textlayouts.h"

class QPainter;

namespace qm {

// What the cursor reads: the frequency and every trace's level there, and the
// two markers when dropped. Points are fractional sweep points.
struct TReadout {
    bool shown = false;
    double point = 0;
    double frequency = 0;
    int count = 0;
    double level[MaxCurves] = {};
    TColour colour[MaxCurves] = {};
    bool hasA = false;
    bool hasB = false;
    double pointA = 0;
    double pointB = 0;
    double levelA[MaxCurves] = {};
    double levelB[MaxCurves] = {};
    // The current view's quantity at the cursor and the markers, and the phase.
    double value[MaxCurves] = {};
    double valueA[MaxCurves] = {};
    double valueB[MaxCurves] = {};
    double phase[MaxCurves] = {};
    TPlotView view = TPlotView::Level;
    bool relative = false; // levels relative to a reference or to 1 kHz: signed
    // The live trace's tolerance band at the cursor, 5 % to 95 %, when shown.
    bool band = false;
    double bandLow = 0;
    double bandHigh = 0;
};

// One line of the readout box and of the status bar's strip.
struct TReadoutLine {
    bool swatch = false;
    TColour colour = 0;
    QString text;
};

// The frequency first, then the markers and their distance when dropped, then
// "<name> <value>" for every trace, with the marker difference when both are down;
// after the live trace its band, "5–95 %: -12.3 … -10.1 dB", when shown.
// Each trace's line also gives its value at every marker down unless `brief`
// leaves them to the difference alone.
std::vector<TReadoutLine> ReadoutLinesOf(const TReadout& r, const TPlotTraces& traces, bool brief = false);

// The markers' readout as text, for the clipboard: a header row, the
// frequencies, then one row per trace with its value at A, at B and B - A,
// tab-separated; empty when no marker is down.
QString MarkerTableOf(const TReadout& r, const TPlotTraces& traces);

// Where the markers stand, to put back.
struct TMarkers {
    bool hasA = false;
    bool hasB = false;
    double a = 0;
    double b = 0;
};

// The measuring cursor, markers A and B, and the readout box beside the
// cursor: their state, their place on a frame and their drawing.
class TPlotReadout {
public:
    bool CursorShown() const { return FCursorShown; }
    double CursorPoint() const { return FCursorPoint; }
    bool HasMarker(int marker) const { return marker == 0 ? FHasA : FHasB; }
    double MarkerPoint(int marker) const { return marker == 0 ? FMarkA : FMarkB; }

    // Points are clamped to the sweep by the caller.
    void ShowCursor(double point);
    void HideCursor();
    void DropMarker();          // A, then B, then A again (B taken away)
    void SetMarker(int marker); // 0: A, 1: B, at the cursor, which it shows
    void ClearMarkers();
    TMarkers Markers() const { return {FHasA, FHasB, FMarkA, FMarkB}; }
    void SetMarkers(const TMarkers& m);

    // What the cursor and the markers read on the traces in `view`.
    TReadout Read(const TPlotTraces& traces, TColour live, TPlotView view) const;
    // Lays out the box's lines for `r` where it hides the least of the frame,
    // keeping clear of the legend at `legend`.
    void Rebuild(const TReadout& r, const TPlotFrame& frame, const QRect& legend);
    const std::vector<TReadoutLine>& Lines() const { return FLines; }
    // The same without each marker's own value, where there is no room for it.
    const std::vector<TReadoutLine>& BriefLines() const { return FBriefLines; }
    QRect Box() const { return FBox; } // empty when hidden

    // Where the letter of marker 0 (A) or 1 (B) stands; empty when not set.
    QRect MarkerLabelRect(int marker, const TPlotFrame& frame, const QRect& legend) const;
    // What the cursor, the markers and the box cover.
    QRegion Region(const TPlotFrame& frame, const QRect& legend) const;
    void Draw(QPainter& painter, const TPlotFrame& frame, const QRect& legend) const;

private:
    bool FCursorShown = false;
    double FCursorPoint = FirstPoint;
    bool FHasA = false;
    bool FHasB = false;
    double FMarkA = 0;
    double FMarkB = 0;
    std::vector<TReadoutLine> FLines;
    std::vector<TReadoutLine> FBriefLines;
    std::vector<TReadoutLine> FBoxLines; // FLines, or FBriefLines where the box has no room
    QRect FBox;
    mutable TTextLayouts FText; // the box's lines, laid out as they are measured
};

} // namespace qm
