#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <vector>

#include "doc/core/export_csv.h"

namespace qm {

class TPlotter;

// The plot as shown, legend and markers included: PNG at the screen's pixel
// density, SVG as vectors in the control's logical pixels.
QByteArray PlotPng(TPlotter& plot);
QByteArray PlotSvg(TPlotter& plot);

// How large an exported image is: as the plot stands on the screen, a size in
// pixels (a slide), or a size in millimetres at a resolution (a page).
enum class TImageSizing { AsShown, Pixels, Millimetres };

struct TImageSize {
    TImageSizing sizing = TImageSizing::AsShown;
    int widthPx = 1600, heightPx = 900;
    double widthMm = 160, heightMm = 100, dpi = 300;
    QString title; // drawn across the top when not blank
};

constexpr int MaxImageSide = 20000;
constexpr double MaxImagePixels = 50e6;
constexpr double MinImageDpi = 10;
constexpr double MaxImageDpi = 10000;

// What an image of `size` becomes for a plot shown at `shown` logical pixels on
// a screen of `screenDpi`: the file's pixels, the logical size the plot is laid
// out at (its labels as large beside the curves as on the screen, or as on
// paper at the chosen size), the height of the title band in those logical
// pixels, and the resolution the file names (0: none chosen). Throws Error,
// with a message for the user, for a size that is no size or is too large.
struct TImageLayout {
    QSize pixels;
    QSize logical; // the whole image, title band included
    int titleHeight = 0;
    double scale = 1; // pixels per logical pixel
    double dpi = 0;
};
TImageLayout ImageLayout(const TImageSize& size, QSize shown, double screenDpi, int titleHeight);
// The title band's height in logical pixels, for a title in the plot's font.
int ImageTitleHeight(const TPlotter& plot);

// The plot at `size`, with its title: PNG naming the chosen resolution, SVG with
// the curves through their exact places. The default size without a title
// gives the same PNG as PlotPng. Throw Error for a bad size.
QByteArray PlotPng(TPlotter& plot, const TImageSize& size);
QByteArray PlotSvg(TPlotter& plot, const TImageSize& size);

// Every trace shown (hidden snapshots left out), live trace first, named as the
// readout names it, its level as the level view shows it; in the group delay
// view with that curve too.
std::vector<TCsvTrace> PlotTraces(const TPlotter& plot);
QByteArray PlotCsv(const TPlotter& plot);

} // namespace qm
