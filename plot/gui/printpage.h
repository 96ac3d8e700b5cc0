#pragma once

#include <QString>

class QPainter;
class QPrinter;

namespace qm {

class TSymbolList;

// Circuit letter and printed name of a page index; '?' and empty for any other.
char CurrentTopologyLetter(int pageIndex);
QString CurrentTopologyName(int pageIndex);

// Draws the printed page on `painter` in device pixels, W x H: title, the
// circuit's component list, the plot of all curves on a fixed 0..-50 dB axis,
// "Frequency" and the footer.
void RenderPrintPage(QPainter& painter, int W, int H, int pageIndex, const TSymbolList& list);

// Begins the job (title "Quillmark"), renders one page, ends it. If drawing
// fails after the job began, the job is aborted and the error rethrown.
void PrintPlot(QPrinter& printer, int pageIndex, const TSymbolList& list);

} // namespace qm
