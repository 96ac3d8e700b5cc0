#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <vector>

#include "calc/sweep.h"
#include "plot/gui/plotband.h"
#include "plot/gui/plotlegend.h"
#include "plot/gui/plotreadout.h"
#include "plot/gui/plotscale.h"
#include "plot/gui/plottraces.h"

class QPainter;

namespace qm {

// Axis state of the plot, shared by every plot instance for the whole run.
extern int MaxDB;   // 0
extern int MinDB;   // -50
extern int RangeDB; // 50
extern bool AutoYScale;
// The legend of the traces, shown while there are snapshots to tell apart.
extern bool ShowLegend;

// What the plot shows of every trace.
extern TPlotView PlotView;
extern bool AutoPhaseScale; // phase axis from the curves instead of -180..180
// The axis as at program start: fixed, 0 to -50 dB.
void ResetPlotAxis();

// The response plot: black panel, log frequency axis, dB axis, snapshot traces
// cached in a background image, the live trace drawn over it on every paint.
// A measuring cursor and two markers are drawn over the composed image. The
// control handles the events and composes; its scale, legend and readout are
// parts of their own.
class TPlotter : public QWidget {
    Q_OBJECT
public:
    explicit TPlotter(QWidget* owner);
    ~TPlotter() override;

    // Redraws the panel and its snapshots and asks for a repaint.
    void DrawBackground();
    void CycleColour(); // next palette colour, paints at once
    void FillXTable();  // after every placement

    // The live trace's colour: lime at construction, then the palette's or
    // the one the user chose; a new one shows at the next paint.
    TColour Colour() const { return FColour; }
    int ColourIndex() const { return FColourIndex; } // position in PlotPalette
    void SetColour(TColour colour);

    // The scale as the control stands now: its size, margins and axes.
    TPlotScale Scale() const;
    const TPlotTraces& Traces() const { return FTraces; }
    // Layout helpers (pixels), public for tests.
    int FreqToX(double f) const;
    int DbToY(double v) const;
    void UpdateYScale();
    // The y pixel of a value of the current view: dB, degrees or ohms.
    int YOf(double v) const;
    // Axis of the phase and impedance views: degrees, or decades of ohms.
    double AxisTop() const { return FAxisTop; }
    double AxisBottom() const { return FAxisBottom; }
    bool BackgroundValid() const { return FBackgroundValid; }
    const int* XPos() const { return FColumns.Data(); } // 445 entries, point 128 first
    const QImage& Background() const { return FBackground; }
    // Composes the whole control into `target` as a paint does (benchmarks).
    void Compose(QImage& target);
    // The control as shown, cursor, markers and readout box included.
    QImage Grab();
    // The same drawn on any painter in the control's logical pixels (vector
    // output); `exact` draws the curves through their unrounded places.
    void Render(QPainter& painter, bool exact = false);

    // The tolerance band shaded behind the live trace, and read at the cursor.
    void SetBand(const TToleranceBand& band);
    void ClearBand();
    const TPlotBand& Band() const { return FBand; }

    // ---- cursor and markers -------------------------------------------------
    // Fractional sweep point under pixel column x, on the lines as drawn.
    double PointAtX(int x) const;
    int XAtPoint(double point) const;
    void SetCursorPoint(double point); // shows the cursor there
    void HideCursor();
    void DropMarker();          // A, then B, then A again (B taken away)
    void SetMarker(int marker); // 0: A, 1: B, at the cursor, which it shows
    void ClearMarkers();
    TReadout Readout() const;
    // One line per trace: the frequency first, then "<name> <level>" lines,
    // with the marker differences when both markers are down.
    QStringList ReadoutLines() const;
    QRect ReadoutBox() const; // where the box stands; empty when hidden
    // The box's lines as last laid out, for the status bar.
    const std::vector<TReadoutLine>& ReadoutCache() const { return FReadout.Lines(); }
    // Name of trace k in the readout and the legend.
    QString TraceName(int curve) const;
    // The legend's frame and each entry's row (live trace first); empty when not shown.
    QRect LegendRect() const { return FLegend.Rect(); }
    // The trace whose legend row holds `pos`, -1 when none.
    int LegendEntryAt(QPoint pos) const;

    // How often the panel and the live trace were drawn and the control painted.
    struct TDrawCounts {
        int background = 0;
        int live = 0;
        int paints = 0;
    };
    const TDrawCounts& DrawCounts() const { return FCounts; }

signals:
    void readoutChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override; // a new font sizes the labels
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override; // legend tooltips; keeps its status tip for the strip

private:
    // What the legend and the readout lay themselves out on, over `scale`.
    TPlotFrame FrameOn(const TPlotScale& scale) const;
    // Label font and the margins around the grid, from the control's font.
    void ScaleLabels();
    // The box's lines and place for the current readout, kept for the paints.
    void RebuildReadout();
    void DrawOverlay(QPainter& painter) const;
    // Black panel, grid, frame, labels and snapshots.
    void PaintPanel(QPainter& painter);
    // Horizontal grid and labels of the phase and impedance views.
    void PaintValueAxis(QPainter& painter, const TPlotScale& scale);
    QRegion OverlayRegion() const;
    // Repaints what the old and the new overlay cover, and tells the status bar.
    void OverlayChanged(const QRegion& before);

    // The panel into FBackground, without a repaint request (a paint's own step).
    void RedrawBackground();
    // Steps 1 to 6 of a paint: FBuffer ends up holding what the screen shows.
    // True when it was composed anew rather than kept.
    bool ComposeBuffer();
    void DrawCurve(QPainter& painter, const TPlotScale& scale, int curve, TColour colour);
    bool FExactCurves = false; // while Render draws for vector output

    void BandChanged();

    TPlotTraces FTraces;
    TPlotBand FBand;
    unsigned FComposedBandRevision = 0;
    TPlotLegend FLegend;
    TPlotReadout FReadout;
    TPointColumns FColumns;
    TColour FColour;
    int FColourIndex = 0;

    QImage FBuffer;
    QImage FBackground;
    bool FBackgroundValid = false;
    // FBuffer holds the background and this live trace in this colour: a
    // paint for the cursor alone copies it as it is.
    bool FComposedValid = false;
    TCurve FComposedLive{};
    TColour FComposedColour = 0;
    unsigned FComposedInfoRevision = 0;
    TPlotView FDrawnView = TPlotView::Level;
    double FAxisTop = 180;
    double FAxisBottom = -180;
    bool FComposedLegend = false;

    QFont FLabelFont;
    int FLeftMargin = 40;
    int FTopMargin = 8;
    int FBottomMargin = 24;
    int FSwatch = 8;
    TDrawCounts FCounts;
    QPoint FPoints[PointCount]; // reused by every trace, so painting allocates nothing
};

} // namespace qm
