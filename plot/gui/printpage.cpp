#include "plot/gui/printpage.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QDir>
#include <QFile>
#include <QPrinter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "model/core/error.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "plot/gui/plotscale.h"
#include "plot/gui/plottraces.h"
#include "quillmark_version.h"
#include "ui/gui/filewriter.h"

namespace qm {

namespace {

// Draws `text` with its top-left corner at (x, y), as the page layout measures it.
void TextOut(QPainter& p, const QFontMetrics& fm, int x, int y, const QString& text)
{
    p.drawText(x, y + fm.ascent(), text);
}

QFont PageFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// Line height of a font on this device: h + h div 3 of "Wy".
int LineHeight(const QFontMetrics& fm)
{
    return fm.height() + fm.height() / 3;
}

// The component lines of the circuit, in the list's order: identifier without
// the circuit letter, type name, value. Throws the list's own error for an
// entry that holds no component.
std::vector<QString> ComponentLines(const TCircuit& circuit, const TSymbolList& list, const TLoad& load)
{
    std::vector<QString> lines;
    const char letter = circuit.letter;
    // An imported circuit has a list of its own, by the netlist's names; the
    // parts that follow a knob's formula are the knob's, not parts to list.
    const TCircuit* imported = circuit.BuiltIn() ? nullptr : &circuit;
    const bool own = imported != nullptr;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& id = list.Names(i);
        if (id.empty() || (!own && std::toupper(static_cast<unsigned char>(id[0])) != letter))
            continue;
        if (own)
            if (const TCircuitPart* part = imported->FindPart(id); !part || part->expression)
                continue;
        // The caption comes first: it fails for an empty entry before the
        // component itself is touched.
        const std::string caption = list.GetCaption(id);
        const TSymbol* symbol = list.Objects(i);
        lines.push_back(QString::fromStdString(id.substr(own ? 0 : 1)) + QStringLiteral(", ") +
                        QString::fromStdString(symbol->TypeName()) + QStringLiteral(", ") +
                        QString::fromStdString(caption));
    }
    if (load.r)
        lines.push_back(QStringLiteral("Load R, Resistor, ") +
                        QString::fromStdString(FloatToEng(*load.r, "\xCE\xA9")));
    if (load.c)
        lines.push_back(QStringLiteral("Load C, Capacitor, ") +
                        QString::fromStdString(FloatToEng(*load.c, "F")));
    return lines;
}

} // namespace

void RenderPrintPage(QPainter& painter, int W, int H, const TCircuit& circuit, const TSymbolList& list,
                     const TLoad& load, const std::vector<TCurve>& measured)
{
    QPaintDevice* device = painter.device();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);

    const QFont titleFont = PageFont(14, true);
    painter.setFont(titleFont);
    const QFontMetrics fm14(titleFont, device);
    const int L14 = LineHeight(fm14);
    const QString title = QStringLiteral("Tone Stack: ") + QString::fromStdString(circuit.printedName);
    TextOut(painter, fm14, 0, 0, title);
    int maxW = fm14.horizontalAdvance(title);

    const QFont listFont = PageFont(10, false);
    painter.setFont(listFont);
    const QFontMetrics fm10(listFont, device);
    const int L10 = LineHeight(fm10);

    int n = 0;
    for (const QString& line : ComponentLines(circuit, list, load)) {
        TextOut(painter, fm10, 0, L14 + L10 + n * L10, line);
        maxW = std::max(maxW, fm10.horizontalAdvance(line));
        ++n;
    }

    const int X0 = fm10.horizontalAdvance(QStringLiteral("0-50dB0")) + maxW;
    const int X1 = W - fm10.horizontalAdvance(QStringLiteral("10000Hz")) / 2;
    const int Y0 = fm10.height();
    const int Y1 = H - 10 - 5 * fm10.height();
    const int hW = fm10.height();

    // The page always shows 0 to -50 dB, whatever the screen's axis.
    TPlotScale scale;
    scale.SetGeometry(W, H, X0, Y0, W - X1, H - Y1);
    scale.SetLevelAxis(0, -50);
    auto freqToX = [&scale](double f) { return scale.XOfFrequency(f); };
    auto dbToY = [&scale](double v) { return scale.YOfLevel(v); };

    painter.setPen(QPen(Qt::black, 1));
    for (int v = -50; v <= 0; ++v)
        painter.drawLine(X0, dbToY(v), X1, dbToY(v));
    painter.setPen(QPen(Qt::black, 3));
    for (int v = -50; v <= 0; v += 10)
        painter.drawLine(X0, dbToY(v), X1, dbToY(v));

    double decade = 10;
    for (int d = 1; d <= 4; ++d, decade *= 10) {
        for (int m = 1; m <= 9; ++m) {
            const int x = freqToX(m * decade);
            // The sweep ends below 30 kHz: the grid stops at the plot's edge.
            if (x > X1)
                break;
            painter.setPen(QPen(Qt::black, m == 1 ? 3 : 1));
            painter.drawLine(x, Y0, x, Y1);
        }
    }

    painter.setPen(QPen(Qt::black, 1));
    const int spaceW = fm10.horizontalAdvance(QLatin1Char(' '));
    for (int v = -50; v <= 0; v += 10) {
        const QString text = QString::number(v) + QStringLiteral("dB");
        TextOut(painter, fm10, X0 - spaceW - fm10.horizontalAdvance(text), dbToY(v) - hW / 2, text);
    }
    int hz = 10;
    for (int d = 1; d <= 4; ++d, hz *= 10) {
        const QString text = QString::number(hz) + QStringLiteral("Hz");
        TextOut(painter, fm10, freqToX(hz) - fm10.horizontalAdvance(text) / 2, Y1 + hW / 2, text);
    }

    // Every trace in black: the live trace first, then the snapshots, newest first.
    QPoint points[PointCount];
    TPointColumns xs;
    xs.Fill(scale);
    painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Stored levels, whatever any plot shows: the page depends on no plot's settings.
    const TLevelView stored;
    const TPlotTraces traces(&CurveStore, &stored);
    for (int k = 0; k < traces.Count(); ++k) {
        for (int n2 = 0; n2 < PointCount; ++n2)
            points[n2] = QPoint(xs[n2], dbToY(traces.Level(k).v[n2]));
        painter.drawPolyline(points, PointCount);
    }
    // Measured curves dashed over them, each stretch the file covers.
    // As thick as the traces, dashes of about a sixtieth of the plot's width.
    QPen dashed(Qt::black, 5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    const qreal dash = std::max(2.0, (X1 - X0) / 60.0 / 5.0);
    dashed.setDashPattern({dash, dash * 0.6});
    painter.setPen(dashed);
    for (const TCurve& curve : measured) {
        int run = 0;
        for (int n2 = 0; n2 <= PointCount; ++n2) {
            if (n2 < PointCount && std::isfinite(curve.v[n2])) {
                points[run++] = QPoint(xs[n2], dbToY(curve.v[n2]));
                continue;
            }
            if (run > 1)
                painter.drawPolyline(points, run);
            run = 0;
        }
    }

    painter.setPen(QPen(Qt::black, 1));
    // The caption stands below the frequency labels (the 1000Hz label is
    // near the middle), and the footer below the caption.
    const QString caption = QStringLiteral("Frequency");
    const int captionY = Y1 + hW / 2 + hW + hW / 4;
    TextOut(painter, fm10, (X0 + X1 - fm10.horizontalAdvance(caption)) / 2, captionY, caption);

    const QFont footerFont = PageFont(8, false);
    painter.setFont(footerFont);
    const QFontMetrics fm8(footerFont, device);
    const QString footer = QStringLiteral("Printed by Quillmark " QUILLMARK_VERSION);
    const int footerY = std::max(Y1 + (7 * fm8.height()) / 2, captionY + hW + fm8.height() / 4);
    TextOut(painter, fm8, (X0 + X1 - fm8.horizontalAdvance(footer)) / 2, footerY, footer);
}

namespace {

// Begins the job, renders one page and ends it; a page that fails to draw
// cancels the job. `shown` names the job's destination in a message.
void RunPrintJob(QPrinter& printer, const QString& shown, const TCircuit& circuit, const TSymbolList& list,
                 const TLoad& load, const std::vector<TCurve>& measured)
{
    printer.setDocName(QStringLiteral("Quillmark"));
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Cannot print to %1: the print job could not be started")
                        .arg(shown)
                        .toStdString());
    try {
        RenderPrintPage(painter, printer.width(), printer.height(), circuit, list, load, measured);
    } catch (...) {
        // Half a page is worse than none: cancel the job rather than send it.
        printer.abort();
        painter.end();
        throw;
    }
    painter.end();
}

} // namespace

void PrintPlot(QPrinter& printer, const TCircuit& circuit, const TSymbolList& list, const TLoad& load,
               const std::vector<TCurve>& measured)
{
    // Read what the page lists before the job begins: most printer engines
    // cannot take back a page once begun, so a bad entry must fail here.
    ComponentLines(circuit, list, load);

    const QString target = printer.outputFileName();
    if (target.isEmpty()) {
        const QString name = printer.printerName();
        RunPrintJob(printer, name.isEmpty() ? QStringLiteral("the printer") : name, circuit, list, load,
                    measured);
        return;
    }

    // The engine opens its file itself and says nothing of one it could not
    // write (a full disk ends the job "successfully" with an empty or cut
    // file): it prints beside the target, and the file takes the target's
    // place only once it is found whole, so a failure keeps an earlier print.
    const QString shown = QDir::toNativeSeparators(target);
    const auto failed = [&](const QString& why) {
        throw Error(QStringLiteral("Cannot print to %1: %2").arg(shown, why).toStdString());
    };
    ui::TStagedFile staged(target);
    if (!staged.error().isEmpty())
        failed(staged.error());
    // The name beside keeps the target's suffix, and with it the print format.
    const QPrinter::OutputFormat format = printer.outputFormat();
    printer.setOutputFileName(staged.path());
    // The caller's printer keeps its own file name, whatever happens below.
    struct Restore {
        QPrinter& printer;
        const QString& target;
        ~Restore() { printer.setOutputFileName(target); }
    } restore{printer, target};
    RunPrintJob(printer, shown, circuit, list, load, measured);

    QFile out(staged.path());
    if (out.size() == 0)
        failed(QStringLiteral("the file was not written"));
    if (format == QPrinter::PdfFormat) {
        // A PDF written whole ends with its end-of-file marker.
        if (!out.open(QIODevice::ReadOnly) || !out.seek(std::max<qint64>(0, out.size() - 64)) ||
            !out.readAll().contains("%%EOF"))
            failed(QStringLiteral("the file could not be written whole"));
        out.close();
    }
    if (const QString why = staged.commit(); !why.isEmpty())
        failed(why);
}

void CopyPrinterSettings(const QPrinter& from, QPrinter& to)
{
    // Printer and format first: choosing them resets the engine and with it
    // the settings below.
    to.setPrinterName(from.printerName());
    to.setOutputFormat(from.outputFormat());
    to.setOutputFileName(from.outputFileName());
    if (to.outputFormat() != from.outputFormat())
        to.setOutputFormat(from.outputFormat()); // the file name's suffix may have switched it
    to.setPageLayout(from.pageLayout());
    to.setFullPage(from.fullPage());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    to.setPageOrder(from.pageOrder());
    to.setPaperSource(from.paperSource());
    to.setPrintRange(from.printRange());
    to.setFromTo(from.fromPage(), from.toPage());
    to.setPdfVersion(from.pdfVersion());
    to.setFontEmbeddingEnabled(from.fontEmbeddingEnabled());
}

} // namespace qm
