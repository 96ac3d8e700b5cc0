#pragma once

#include <QCoreApplication>
#include <QWindow>

#include <cmath>

#include "plot/gui/plotter.h"

namespace qm::bench {

// The plot as a 1280 x 800 main window placed it before its panel and the
// plot shared a splitter; kept, so the plot benchmarks' figures compare with
// earlier runs (bench-gui's window benchmarks name the plot's size they ran at).
constexpr int PlotW = 1280 - 320 - 8;
constexpr int PlotH = 800 - 36;

// A live trace and 23 snapshots with some shape, so every segment has a slope;
// every one shown, none the reference.
inline void FillStore()
{
    CurveStore.Reset();
    CurveCount = MaxCurves;
    for (int k = 0; k < MaxCurves; ++k) {
        for (int i = FirstPoint; i <= LastPoint; ++i)
            Curves[k][i] = -25 + 15 * std::sin((i - FirstPoint) / 40.0 + k * 0.3) - k * 0.5;
        CurveColours[k] = PlotPalette[k % 11];
    }
    AutoYScale = false;
}

// Shown at the 1280 x 800 window's size and painted once.
inline void ShowPlot(TPlotter& plot)
{
    plot.resize(PlotW, PlotH);
    plot.show();
    plot.FillXTable();
    for (int n = 0; n < 100 && !(plot.windowHandle() && plot.windowHandle()->isExposed()); ++n)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    plot.repaint();
}

} // namespace qm::bench
