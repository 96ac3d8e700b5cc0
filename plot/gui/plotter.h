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

class QColor;
class QPainter;

namespace qm {

// Axis state of the plot, shared by every plot instance for the whole run.
extern int MaxDB;   // 0
extern int MinDB;   // -50
extern int RangeDB; // 50
extern bool AutoYScale;
// The legend of the traces, shown while there are snapshots to tell apart.
extern bool ShowLegend;

// What the plot shows of every trace. The level is the default, and the only
// view the printed page knows.
enum class TPlotView { Level, Phase, Impedance };
extern TPlotView PlotView;
extern bool AutoPhaseScale; // phase axis from the curves instead of -180..180
// The axis as at program start: fixed, 0 to -50 dB.
void ResetPlotAxis();

extern const TColour PlotPalette[11];

// Between the program's 0xRRGGBB colours and Qt's.
QColor ToQColor(TColour c);
TColour FromQColor(const QColor& c);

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
};

// The response plot: black panel, log frequency axis, dB axis, snapshot traces
// cached in a background image, the live trace drawn over it on every paint.
// A measuring cursor and two markers are drawn over the composed image.
class TPlotter : public QWidget {
    Q_OBJECT
public:
    struct TReadoutLine {
        bool swatch = false;
        TColour colour = 0;
        QString text;
    };

    explicit TPlotter(QWidget* owner);
    ~TPlotter() override;

    // Redraws the panel and its snapshots and asks for a repaint.
    void DrawBackground();
    void CycleColour(); // next palette colour, paints at once
    void FillXTable();  // after every placement

    TColour FColour;      // live-trace colour, lime at construction
    int FColourIndex = 0; // position in PlotPalette

    // Layout helpers (pixels), public for tests.
    int FreqToX(double f) const;
    int DbToY(double v) const;
    void UpdateYScale();
    // The y pixel of a value of the current view: dB, degrees or ohms.
    int YOf(double v) const;
    // The curves of the current view (Curves, PhaseCurves or ZinCurves).
    static const TCurve& ViewCurve(int curve);
    // Axis of the phase and impedance views: degrees, or decades of ohms.
    double AxisTop() const { return FAxisTop; }
    double AxisBottom() const { return FAxisBottom; }
    bool BackgroundValid() const { return FBackgroundValid; }
    const int* XPos() const { return FXPos; } // 445 entries, point 128 first
    const QImage& Background() const { return FBackground; }
    // Composes the whole control into `target` as a paint does (benchmarks).
    void Compose(QImage& target);
    // The control as shown, cursor, markers and readout box included.
    QImage Grab();
    // The same drawn on any painter in the control's logical pixels (vector output).
    void Render(QPainter& painter);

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
    const std::vector<TReadoutLine>& ReadoutCache() const { return FLines; }
    // Name of trace k in the readout and the legend.
    QString TraceName(int curve) const;
    // The legend's frame and each entry's row (live trace first); empty when not shown.
    QRect LegendRect() const { return FLegendRect; }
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
    // Label font and the margins around the grid, from the control's font.
    void ScaleLabels();
    // The box's lines and place for the current readout, kept for the paints.
    void RebuildReadout();
    void DrawOverlay(QPainter& painter) const;
    // Black panel, grid, frame, labels and snapshots.
    void PaintPanel(QPainter& painter);
    // Horizontal grid and labels of the phase and impedance views.
    void PaintValueAxis(QPainter& painter);
    // Places the legend where it covers the fewest trace points and draws it.
    void DrawLegend(QPainter& painter);
    QRegion OverlayRegion() const;
    // Where the letter of marker 0 (A) or 1 (B) stands; empty when not set.
    QRect MarkerLabelRect(int marker) const;
    // Repaints what the old and the new overlay cover, and tells the status bar.
    void OverlayChanged(const QRegion& before);

    // The panel into FBackground, without a repaint request (a paint's own step).
    void RedrawBackground();
    // Steps 1 to 6 of a paint: FBuffer ends up holding what the screen shows.
    // True when it was composed anew rather than kept.
    bool ComposeBuffer();
    void DrawCurve(QPainter& painter, int curve, TColour colour);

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
    QRect FLegendRect;
    int FLegendRowHeight = 0;

    bool FCursorShown = false;
    double FCursorPoint = FirstPoint;
    bool FHasA = false;
    bool FHasB = false;
    double FMarkA = 0;
    double FMarkB = 0;
    QFont FLabelFont;
    int FLeftMargin = 40;
    int FTopMargin = 8;
    int FBottomMargin = 24;
    int FSwatch = 8;
    TDrawCounts FCounts;
    std::vector<TReadoutLine> FLines;
    QRect FBox;
    int FXPos[PointCount];
    QPoint FPoints[PointCount]; // reused by every trace, so painting allocates nothing
};

} // namespace qm
