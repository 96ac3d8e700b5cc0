#pragma once

#include <QByteArray>
#include <vector>

#include "doc/core/export_csv.h"

namespace qm {

class TPlotter;

// The plot as shown, legend and markers included: PNG at the screen's pixel
// density, SVG as vectors in the control's logical pixels.
QByteArray PlotPng(TPlotter& plot);
QByteArray PlotSvg(TPlotter& plot);

// Every trace in use, live trace first, named as the legend names it; in the
// group delay view with that curve too.
std::vector<TCsvTrace> PlotTraces(const TPlotter& plot);
QByteArray PlotCsv(const TPlotter& plot);

} // namespace qm
