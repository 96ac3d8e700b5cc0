#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "calc/sweep.h"

class QPainter;

namespace qm {

// Axis state of the plot, shared by every plot instance for the whole run.
extern int MaxDB;   // 0
extern int MinDB;   // -50
extern int RangeDB; // 50
extern bool AutoYScale;
// The axis as at program start: fixed, 0 to -50 dB.
void ResetPlotAxis();

extern const TColour PlotPalette[11];

// The response plot: black panel, log frequency axis, dB axis, snapshot traces
// cached in a background image, the live trace drawn over it on every paint.
class TPlotter : public QWidget {
    Q_OBJECT
public:
    explicit TPlotter(QWidget* owner);
    ~TPlotter() override;

    void DrawBackground();
    void CycleColour(); // next palette colour, paints at once
    void FillXTable();  // after every placement

    TColour FColour;      // live-trace colour, lime at construction
    int FColourIndex = 0; // position in PlotPalette

    // Layout helpers (pixels), public for tests.
    int FreqToX(double f) const;
    int DbToY(double v) const;
    void UpdateYScale();
    bool BackgroundValid() const { return FBackgroundValid; }
    const int* XPos() const { return FXPos; } // 445 entries, point 128 first
    const QImage& Background() const { return FBackground; }
    // Composes the whole control into `target` as a paint does (benchmarks).
    void Compose(QImage& target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Steps 1 to 6 of a paint: FBuffer ends up holding what the screen shows.
    void ComposeBuffer();
    void DrawCurve(QPainter& painter, int curve, TColour colour);

    QImage FBuffer;
    QImage FBackground;
    bool FBackgroundValid = false;
    int FXPos[PointCount];
    QPoint FPoints[PointCount]; // reused by every trace, so painting allocates nothing
};

} // namespace qm
