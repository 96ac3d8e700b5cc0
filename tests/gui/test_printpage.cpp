/*
 * Checks the printed page of a tone stack circuit by drawing it in three ways: onto a paint device
 * that records each line, curve and text, onto an image whose pixels are counted, and into a PDF
 * read back with external tools. The tests share the plotter's global curves, curve count and dB
 * axis, which init() puts back to one flat curve before each run. A test then fills the symbol
 * list, changes the globals it needs, calls RenderPrintPage or PrintPlot and compares the result.
 * Where output is inspected after drawing, the painter or printer mostly lives in an inner block,
 * so that it is finished before its output is read.
 */
#include <QtTest>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPaintEngine>
#include <QTextItem>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "circuit/core/builtins.h"
#include "model/core/error.h"
#include "model/core/symbol.h"
#include "plot/gui/plotter.h"
#include "plot/gui/printpage.h"
#include "quillmark_version.h"

using namespace qm;

namespace {

// Gives the word expected between name and caption in a printed component line. It is kept apart
// from TypeName(), so the PDF test does not take its expectation from the list objects.
QString KindName(TSymbolKind kind)
{
    switch (kind) {
    case TSymbolKind::Generator:
        return QStringLiteral("Generator");
    case TSymbolKind::Resistor:
        return QStringLiteral("Resistor");
    case TSymbolKind::Pot:
        return QStringLiteral("Potentiometer");
    case TSymbolKind::Capacitor:
        return QStringLiteral("Capacitor");
    case TSymbolKind::Inductor:
        return QStringLiteral("Inductor");
    }
    // Reached for a kind without a case above; the empty word then makes the expected line fail to
    // match.
    return {};
}

// Makes curve k flat at v dB over the inclusive range FirstPoint to LastPoint. It leaves
// CurveCount alone, so the caller must raise that for the curve to count as present.
void FillCurve(int k, double v)
{
    for (int i = FirstPoint; i <= LastPoint; ++i)
        Curves[k][i] = v;
}

// Searches the executable path; an empty result means the tool is not installed, which callers
// test before using it.
QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Waits up to 30 seconds for the program. A failed start, a timeout and a non-zero exit code all
// give an empty string, so callers treat empty as failure.
QString Run(const QString& exe, const QStringList& args)
{
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Vertical runs of black pixels in one column: (first row, length).
std::vector<std::pair<int, int>> BlackRuns(const QImage& img, int x)
{
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    // Goes one row past the bottom, where black is false, so a run touching the last row is closed
    // too. With height 10 and rows 8 and 9 black, y = 10 adds (8, 2).
    for (int y = 0; y <= img.height(); ++y) {
        // The height test must come first, as it keeps pixel() from being asked for a row outside
        // the image. Gray 100 and above counts as not black, which drops faint edge pixels.
        const bool black = y < img.height() && qGray(img.pixel(x, y)) < 100;
        if (black && start < 0)
            start = y;
        if (!black && start >= 0) {
            runs.emplace_back(start, y - start);
            start = -1;
        }
    }
    return runs;
}

// A paint device that keeps what is drawn on it, with the pen width and font of
// each call, so the page layout can be checked to the pixel.
class TRecordingEngine : public QPaintEngine {
public:
    // The width is the pen's at the moment of drawing, since later pen changes must not alter what
    // was recorded.
    struct TLine {
        QLine line;
        qreal width;
    };
    struct TPolyline {
        std::vector<QPoint> points;
        qreal width;
    };
    struct TText {
        QPointF at;
        QString text;
        QFont font;
    };
    // Claiming all features keeps QPainter from replacing drawing calls with its own emulation
    // before they reach this engine.
    TRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Qt calls this before drawing when painter state has changed. Only the parts flagged dirty
    // are taken over, so pen width and font keep their last values between changes.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyPen)
            penWidth = state.pen().widthF();
        if (state.state() & QPaintEngine::DirtyFont)
            font = state.font();
    }
    void drawLines(const QLine* l, int n) override
    {
        for (int i = 0; i < n; ++i)
            lines.push_back({l[i], penWidth});
    }
    void drawLines(const QLineF* l, int n) override
    {
        // Rounds the end points to whole pixels, so both overloads fill the same integer records.
        for (int i = 0; i < n; ++i)
            lines.push_back({l[i].toLine(), penWidth});
    }
    // Qt sends polylines here with PolylineMode. For another mode QVERIFY records a failure and
    // leaves this method alone, so the shape is missing from polylines as well.
    void drawPolygon(const QPoint* p, int n, PolygonDrawMode mode) override
    {
        QVERIFY(mode == PolylineMode);
        polylines.push_back({std::vector<QPoint>(p, p + n), penWidth});
    }
    void drawPolygon(const QPointF* p, int n, PolygonDrawMode mode) override
    {
        QVERIFY(mode == PolylineMode);
        std::vector<QPoint> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back(p[i].toPoint());
        polylines.push_back({pts, penWidth});
    }
    // The point p is the start of the text's baseline, not its top-left corner; comparisons of
    // positions therefore add the font's ascent.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // One drawn text may arrive in pieces (a change of script, as for the
        // ohm sign): a piece that continues the last one on its baseline joins it.
        if (!texts.empty()) {
            TText& last = texts.back();
            // Measured for this device, so a font sized in points gets the right pixel width. If
            // the last text starts at 100 and is 40 wide, a piece at 140.4 joins it and one at 141
            // starts a new text.
            const qreal end =
                last.at.x() + QFontMetricsF(last.font, paintDevice()).horizontalAdvance(last.text);
            if (last.at.y() == p.y() && last.font == font && std::abs(p.x() - end) < 1) {
                last.text += item.text();
                return;
            }
        }
        texts.push_back({p, item.text(), font});
    }
    // The base class requires this override; pixmaps are not recorded.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }

    qreal penWidth = 1;
    QFont font;
    std::vector<TLine> lines;
    std::vector<TPolyline> polylines;
    std::vector<TText> texts;
};

// Describes a page of the given pixel size and resolution to Qt and hands out the recording
// engine. The engine is mutable because paintEngine() is const yet must return a pointer through
// which Qt can draw.
class TRecordingDevice : public QPaintDevice {
public:
    TRecordingDevice(int w, int h, int dpi) : FW(w), FH(h), FDpi(dpi) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TRecordingEngine engine;

protected:
    // Qt reads size and resolution from here. The dpi decides how large point-sized fonts become:
    // 14 points at 200 dpi is about 39 pixels.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return FW;
        case PdmHeight:
            return FH;
        case PdmWidthMM:
            // An inch is 25.4 mm, written as 254/10 to stay in integers. A width of 1700 at 200
            // dpi gives 431800 / 2000 = 215, with the fraction cut off.
            return FW * 254 / (10 * FDpi);
        case PdmHeightMM:
            return FH * 254 / (10 * FDpi);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return FDpi;
        case PdmNumColors:
            return 256;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this by the same scale factor, so it stands for a ratio of 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int FW, FH, FDpi;
};

// Expected positions are computed from the metrics of these fonts, so family, size and weight have
// to agree with those the page draws with.
QFont PrintFont(int points, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

} // namespace

class TestPrintPage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so changes to these
    // globals do not leak into the next one. Colours and the curves after the first are not reset,
    // but with CurveCount at 1 they are outside the count.
    void init()
    {
        CurveCount = 1;
        FillCurve(0, -20);
        AutoYScale = false;
        MaxDB = 0;
        MinDB = -50;
        RangeDB = 50;
    }

    // The title names the circuit by its printed name: "Big Muff" on the Big muff page.
    void titleNamesTheCircuit_data()
    {
        QTest::addColumn<QString>("circuit");
        QTest::addColumn<QString>("title");
        const char* rows[][2] = {{"marshall", "Marshall"}, {"fender", "Fender"},     {"vox", "Vox"},
                                 {"james", "James"},       {"e-series", "E series"}, {"bench", "Bench"},
                                 {"big-muff", "Big Muff"}, {"hiwatt", "Hiwatt"}};
        for (const auto& [key, title] : rows)
            QTest::newRow(key) << QString::fromLatin1(key)
                               << QStringLiteral("Tone Stack: ") + QString::fromLatin1(title);
    }
    void titleNamesTheCircuit()
    {
        QFETCH(QString, circuit);
        QFETCH(QString, title);
        TSymbolList list;
        BuildCatalogue(list);
        TRecordingDevice device(850, 1100, 100);
        {
            QPainter p(&device);
            RenderPrintPage(p, 850, 1100, Library().Get(circuit.toStdString()), list);
        }
        // The title has to be the first text drawn, as the check looks at the front of the list.
        QVERIFY(!device.engine.texts.empty());
        QCOMPARE(device.engine.texts.front().text, title);
    }

    // One row for each built-in circuit, so a newly added circuit is tested without a change here.
    void pdfHoldsTitleComponentsAndFooter_data()
    {
        QTest::addColumn<QString>("key");
        for (const TCircuit& c : BuiltInCircuits())
            QTest::newRow(c.caption.c_str()) << QString::fromStdString(c.key);
    }
    void pdfHoldsTitleComponentsAndFooter()
    {
        QFETCH(QString, key);
        const TCircuit& circuit = Library().Get(key.toStdString());
        const QString pdftotext = Tool("pdftotext");
        // Ends this row as skipped, not failed.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        TSymbolList list;
        BuildCatalogue(list);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("page.pdf"));
        {
            // The inner block destroys the printer before the file is read, so the PDF is complete
            // by then.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            PrintPlot(printer, circuit, list);
        }
        // The final "-" sends the text to standard output, and UTF-8 matches the decoding in
        // Run().
        const QString text =
            Run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
        QVERIFY2(!text.isEmpty(), "no text extracted");
        // pdftotext ends each page with a form feed, so one form feed means one page.
        QCOMPARE(text.count(QLatin1Char('\f')), 1); // one page
        QVERIFY(text.contains(QStringLiteral("Tone Stack: ") + QString::fromStdString(circuit.printedName)));
        QVERIFY(text.contains(QStringLiteral("Frequency")));
        QVERIFY(text.contains(QStringLiteral("Printed by Quillmark " QUILLMARK_VERSION)));
        for (const char* label : {"-50dB", "0dB", "10Hz", "10000Hz"})
            QVERIFY2(text.contains(QLatin1String(label)), label);

        // Each component of the circuit, without its circuit letter, in list order.
        std::vector<const TCircuitPart*> defs = circuit.UserParts();
        // The page is expected to list components by name. Sorting touches this local vector of
        // pointers, not the circuit.
        std::sort(defs.begin(), defs.end(),
                  [](const TCircuitPart* a, const TCircuitPart* b) { return a->name < b->name; });
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& l : lines)
            l = l.trimmed();
        // The search resumes after each hit, so the lines must appear in the sorted order and one
        // line cannot serve for two components.
        qsizetype from = 0;
        for (const TCircuitPart* d : defs) {
            const QString line = QString::fromStdString(d->name) + QStringLiteral(", ") + KindName(d->kind) +
                                 QStringLiteral(", ") +
                                 QString::fromStdString(list.GetCaption(circuit.IdOf(*d)));
            const qsizetype at = lines.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(line));
            from = at + 1;
        }
        // Counts every kind word standing between commas in the whole text. Since each expected
        // line was found above, an equal total means there are no further component lines.
        int typed = 0;
        for (const QString& kind :
             {QStringLiteral("Generator"), QStringLiteral("Resistor"), QStringLiteral("Potentiometer"),
              QStringLiteral("Capacitor"), QStringLiteral("Inductor")})
            typed += text.count(QStringLiteral(", ") + kind + QStringLiteral(", "));
        QCOMPARE(typed, int(defs.size())); // nothing of the other circuits

        const QString pdfinfo = Tool("pdfinfo");
        // pdfinfo is optional; without it the title and page count in the file's metadata go
        // unchecked.
        if (!pdfinfo.isEmpty()) {
            const QString info = Run(pdfinfo, {file});
            QVERIFY(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Quillmark\\n"))));
            // The line break after the 1 keeps a count such as 10 from matching.
            QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        }
    }

    void fiveBlackTracesOnTheFixedAxis()
    {
        TSymbolList list;
        BuildCatalogue(list);
        // The screen's automatic axis plays no part on paper.
        AutoYScale = true;
        // On this range the levels -34.5 and -44.5 would lie off the axis, so a page that used it
        // would upset the count or spacing measured below.
        MaxDB = -2;
        MinDB = -28;
        RangeDB = 26;
        CurveCount = 5;
        // The levels are 10 dB apart and end in .5, so each trace runs midway between two of the 1
        // dB grid lines and does not merge with them.
        const double levels[5] = {-4.5, -14.5, -24.5, -34.5, -44.5};
        // Strong colours: a trace drawn in its own colour would have unequal channels and fail the
        // gray check.
        const TColour colours[5] = {RGB(0, 255, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 0),
                                    RGB(0, 255, 255)};
        for (int k = 0; k < 5; ++k) {
            // Shifts the levels so that curve order differs from height order: curve 0 gets -24.5
            // and curve 3 gets -4.5.
            FillCurve(k, levels[(k + 2) % 5]);
            CurveColours[k] = colours[k];
        }
        QImage img(850, 1100, QImage::Format_RGB32);
        img.setDotsPerMeterX(3937); // 100 dpi
        img.setDotsPerMeterY(3937);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            RenderPrintPage(p, img.width(), img.height(), Library().Get("fender"), list);
        }
        // No colour anywhere: every pixel is a shade of gray.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) {
                // Every third pixel is enough, because a horizontal trace five pixels thick cannot
                // fall between sampled rows.
                const QRgb c = img.pixel(x, y);
                QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
            }
        // Columns free of vertical grid lines cross the five 5-pixel traces, evenly spaced.
        int checked = 0;
        // Starts in the middle and stays 60 pixels off the right edge. At most five usable columns
        // are measured.
        for (int x = img.width() / 2; x < img.width() - 60 && checked < 5; x += 7) {
            const auto runs = BlackRuns(img, x);
            if (std::any_of(runs.begin(), runs.end(), [](auto r) { return r.second > 40; }))
                continue; // a vertical line
            std::vector<double> centres;
            // Lengths 5 to 8 pick out the traces: grid lines are 1 or 3 pixels thick, and the
            // upper limit leaves room for soft edges. A run from row 100 of length 5 has its
            // centre at 102.
            for (auto [start, len] : runs)
                if (len >= 5 && len <= 8)
                    centres.push_back(start + (len - 1) / 2.0);
            QCOMPARE(int(centres.size()), 5);
            // The first gap is the measure for the others, which may differ by 2 pixels because
            // positions are rounded.
            const double gap = centres[1] - centres[0];
            QVERIFY(gap > 50);
            for (int k = 2; k < 5; ++k)
                QVERIFY(std::abs(centres[k] - centres[k - 1] - gap) <= 2);
            ++checked;
        }
        // Without this the test could pass with every column skipped and nothing measured.
        QVERIFY(checked >= 3);
    }

    void layoutFollowsTheTextMetrics_data()
    {
        QTest::addColumn<QString>("extraId"); // a further component of the Fender page
        QTest::addColumn<int>("snapshots");
        QTest::newRow("Fender, live trace only") << QString() << 0;
        QTest::newRow("a long line moves the plot right, four snapshots") << "FRWITHAVERYLONGNAME1" << 4;
    }
    void layoutFollowsTheTextMetrics()
    {
        QFETCH(QString, extraId);
        QFETCH(int, snapshots);
        TSymbolList list;
        BuildCatalogue(list);
        // The leading F places the resistor among the Fender components, and its long name makes
        // that line wider than the title.
        if (!extraId.isEmpty())
            list.AddResistor(extraId.toStdString(), 4700);
        // The screen's automatic axis plays no part on paper.
        AutoYScale = true;
        MaxDB = -2;
        MinDB = -28;
        RangeDB = 26;
        CurveCount = 1 + snapshots;
        // One entry per curve, live trace first. CurveCount is 1 or 5 with the rows above; a row
        // with more than four snapshots would need more levels.
        const double levels[] = {-20, 2, -70, -35, -12.3}; // above 0 and below -50 are clamped
        for (int k = 0; k < CurveCount; ++k)
            FillCurve(k, levels[k]);

        // 8.5 by 11 inches at 200 dpi.
        const int W = 1700, H = 2200, dpi = 200;
        TRecordingDevice device(W, H, dpi);
        {
            QPainter p(&device);
            RenderPrintPage(p, W, H, Library().Get("fender"), list);
        }
        const TRecordingEngine& rec = device.engine;

        const QFontMetrics fm14(PrintFont(14, true), &device);
        const QFontMetrics fm10(PrintFont(10, false), &device);
        const QFontMetrics fm8(PrintFont(8, false), &device);
        // A text line advances by its height plus a third, in integer division: a height of 46
        // gives 46 + 15 = 61.
        const int L14 = fm14.height() + fm14.height() / 3;
        const int L10 = fm10.height() + fm10.height() / 3;

        // Texts are checked by their top-left corner.
        std::size_t t = 0;
        // Checks the text at index t and moves on, so the drawing order is part of what is tested.
        // A failed check returns from the lambda, not from the test, which then carries on with
        // the failure recorded.
        auto nextText = [&](const QString& text, const QFontMetrics& fm, int x, int y, int points,
                            bool bold) {
            QVERIFY2(t < rec.texts.size(), qPrintable(text));
            const TRecordingEngine::TText& got = rec.texts[t++];
            QCOMPARE(got.text, text);
            QCOMPARE(got.font.pointSize(), points);
            QCOMPARE(got.font.bold(), bold);
            QCOMPARE(got.at, QPointF(x, y + fm.ascent()));
        };

        const QString title = QStringLiteral("Tone Stack: Fender");
        nextText(title, fm14, 0, 0, 14, true);
        int maxW = fm14.horizontalAdvance(title);
        int n = 0;
        // Rebuilds the expected lines in the list's own order. The first letter of an id selects
        // the circuit and is cut from the printed name.
        for (int i = 0; i < list.Count(); ++i) {
            const std::string& id = list.Names(i);
            if (id[0] != 'F')
                continue;
            const QString line = QString::fromStdString(id.substr(1) + ", " + list.Objects(i)->TypeName() +
                                                        ", " + list.GetCaption(id));
            // The extra L10 leaves one empty line under the title. With L14 = 60 and L10 = 40 the
            // components start at 100, 140 and so on.
            nextText(line, fm10, 0, L14 + L10 + n * L10, 10, false);
            maxW = std::max(maxW, fm10.horizontalAdvance(line));
            ++n;
        }
        QCOMPARE(n, int(Library().Get("fender").UserParts().size()) + (extraId.isEmpty() ? 0 : 1));

        // The plot starts right of the widest text, with room for the dB labels between, so a
        // longer component line pushes it to the right.
        const int X0 = fm10.horizontalAdvance(QStringLiteral("0-50dB0")) + maxW;
        // Half of the widest frequency label is kept free at the right edge.
        const int X1 = W - fm10.horizontalAdvance(QStringLiteral("10000Hz")) / 2;
        const int Y0 = fm10.height();
        // Five text lines and 10 pixels at the bottom hold the frequency labels, the caption and
        // the footer.
        const int Y1 = H - 10 - 5 * fm10.height();
        if (!extraId.isEmpty())
            QVERIFY(maxW > fm14.horizontalAdvance(title));
        // Maps 0 dB to Y0 and -50 dB to Y1. With Y0 = 30 and Y1 = 2030, -20 gives 30 + 20 * 2000 /
        // 50 = 830; a level of 2 lands on Y0 and -70 on Y1. Positions are compared exactly, so the
        // cut to int matters.
        auto y = [&](double v) { return Y0 + int(-std::clamp(v, -50.0, 0.0) * (Y1 - Y0) / 50); };
        // A logarithmic axis of 3.46875 decades from 10 Hz. 1000 Hz is two decades in, at 2 /
        // 3.46875 or about 0.577 of the width.
        auto x = [&](double f) { return X0 + int((X1 - X0) * (std::log10(f) - 1) / 3.46875); };

        // The grid: 51 thin lines, the six tens again thick, and the verticals
        // up to the plot's right edge (20 kHz is the last below 29.4 kHz).
        std::vector<TRecordingEngine::TLine> want;
        for (int v = -50; v <= 0; ++v)
            want.push_back({QLine(X0, y(v), X1, y(v)), 1});
        for (int v = -50; v <= 0; v += 10)
            want.push_back({QLine(X0, y(v), X1, y(v)), 3});
        // Nine lines for each of the first three decades, then 10 and 20 kHz, make 29. With the 57
        // horizontal lines above, 86 are expected, in this order.
        for (double d = 10; d <= 10000; d *= 10)
            for (int m = 1; m <= 9; ++m)
                if (m * d <= 20000)
                    want.push_back({QLine(x(m * d), Y0, x(m * d), Y1), m == 1 ? 3.0 : 1.0});
        QCOMPARE(rec.lines.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            QCOMPARE(rec.lines[i].line, want[i].line);
            QCOMPARE(rec.lines[i].width, want[i].width);
        }

        const int hW = fm10.height();
        const int spaceW = fm10.horizontalAdvance(QLatin1Char(' '));
        // These labels end one space left of the plot and are centred vertically on their grid
        // lines.
        for (int v = -50; v <= 0; v += 10) {
            const QString text = QString::number(v) + QStringLiteral("dB");
            nextText(text, fm10, X0 - spaceW - fm10.horizontalAdvance(text), y(v) - hW / 2, 10, false);
        }
        // One label per decade, centred on its vertical line and half a text height below the
        // plot.
        for (int f = 10; f <= 10000; f *= 10) {
            const QString text = QString::number(f) + QStringLiteral("Hz");
            nextText(text, fm10, x(f) - fm10.horizontalAdvance(text) / 2, Y1 + hW / 2, 10, false);
        }

        // Every curve, live trace first, 5 pixels wide, on the fixed 0..-50 dB axis.
        QCOMPARE(int(rec.polylines.size()), CurveCount);
        for (int k = 0; k < CurveCount; ++k) {
            const TRecordingEngine::TPolyline& pl = rec.polylines[std::size_t(k)];
            QCOMPARE(pl.width, 5.0);
            QCOMPARE(int(pl.points.size()), PointCount);
            QCOMPARE(pl.points.front(), QPoint(X0, y(levels[k])));
            // Points are stored from FirstPoint on, so the curve index is shifted by it; index 384
            // must lie at 1000 Hz.
            QCOMPARE(pl.points[384 - FirstPoint], QPoint(x(1000), y(levels[k])));
            QCOMPARE(pl.points.back(), QPoint(x(PointFrequency(LastPoint)), y(levels[k])));
        }

        // The caption, centred under the plot, clear below the frequency
        // labels; the footer clear below it, still on the page.
        QVERIFY(t + 1 < rec.texts.size());
        const QString caption = QStringLiteral("Frequency");
        // The height is read back from the page and then only bounded. The nextText() call below
        // therefore pins the wording, font and horizontal position, and moves t on to the footer.
        const int captionY = int(rec.texts[t].at.y()) - fm10.ascent();
        QVERIFY2(captionY >= Y1 + hW / 2 + hW, qPrintable(QString::number(captionY)));
        nextText(caption, fm10, (X0 + X1 - fm10.horizontalAdvance(caption)) / 2, captionY, 10, false);
        // The wording is taken from the page too; apart from the program's name it is left open
        // here.
        const QString footer = rec.texts[t].text;
        QVERIFY2(footer.contains(QStringLiteral("Quillmark")), qPrintable(footer));
        const int footerY = int(rec.texts[t].at.y()) - fm8.ascent();
        QVERIFY(footerY >= captionY + hW);
        QVERIFY(footerY + fm8.height() <= H);
        nextText(footer, fm8, (X0 + X1 - fm8.horizontalAdvance(footer)) / 2, footerY, 8, false);
        // No text may follow the footer.
        QCOMPARE(t, rec.texts.size());
    }

    void aFailingPageSendsNothing()
    {
        TSymbolList list;
        BuildCatalogue(list);
        // The F makes this entry part of the Fender page, which is why the Marshall page at the
        // end can still print from the same list.
        list.Add("FR9"); // an entry without a component: the page cannot be drawn
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("broken.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        bool thrown = false;
        try {
            PrintPlot(printer, Library().Get("fender"), list);
        } catch (const Error& e) {
            thrown = true;
            // The message must name the entry that stopped the page.
            QVERIFY2(QString::fromStdString(e.what()).contains(QStringLiteral("FR9")), e.what());
        }
        QVERIFY(thrown);
        // Nothing was sent: no page, not even a part page, reached the file.
        QVERIFY(!QFile::exists(file));
        // The printer must not be left in the middle of a job after the error.
        QVERIFY(printer.printerState() != QPrinter::Active);

        // Another circuit of the same list still prints.
        QPrinter again(QPrinter::HighResolution);
        again.setOutputFormat(QPrinter::PdfFormat);
        again.setOutputFileName(dir.filePath(QStringLiteral("fine.pdf")));
        PrintPlot(again, Library().Get("marshall"), list);
        // The second printer still exists at this point, so data must have reached the file before
        // its destructor runs.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("fine.pdf"))).size() > 0);
    }

    void aJobThatCannotStartIsAnError()
    {
        TSymbolList list;
        BuildCatalogue(list);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the PDF cannot be created and painting cannot begin.
        const QString file = QStringLiteral("/nonexistent-quillmark-dir/page.pdf");
        printer.setOutputFileName(file);
        try {
            PrintPlot(printer, Library().Get("fender"), list);
            // Reached when PrintPlot returns normally; the test demands an Error whose message
            // contains the file path.
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(file), e.what());
        }
    }
};

// Supplies main() with the application object that fonts and painting need, then runs the private
// slots. The moc include that follows is required because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestPrintPage)
#include "test_printpage.moc"
