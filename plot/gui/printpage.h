#pragma once

#include <QString>

#include <vector>

#include "calc/load.h"
#include "calc/sweep.h"

class QPainter;
class QPrinter;

namespace qm {

class TSymbolList;
struct TCircuit;

// Draws the printed page of `circuit` on `painter` in device pixels, W x H:
// title, the circuit's component list (the load after it, when set), the plot of all
// curves on a fixed 0..-50 dB axis (with `measured`, levels at the sweep
// points and NaN where a curve has none, dashed), "Frequency" and the footer.
void RenderPrintPage(QPainter& painter, int W, int H, const TCircuit& circuit, const TSymbolList& list,
                     const TLoad& load = {}, const std::vector<TCurve>& measured = {});

// Begins the job (title "Quillmark"), renders one page, ends it. If drawing
// fails after the job began, the job is aborted and the error rethrown. A job
// printed to a file writes beside it and replaces it only with a file that is
// not empty and, for PDF, whole; else Error, and any earlier file stays. A
// file that must not be replaced (read-only, a folder, a pipe) is an Error too.
void PrintPlot(QPrinter& printer, const TCircuit& circuit, const TSymbolList& list, const TLoad& load = {},
               const std::vector<TCurve>& measured = {});

// Gives `to` the printer, output and page settings the user chose on `from`
// (Print setup and the print dialog), so every job can run on a fresh printer.
void CopyPrinterSettings(const QPrinter& from, QPrinter& to);

} // namespace qm
