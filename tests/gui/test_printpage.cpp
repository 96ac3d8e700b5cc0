#include <QtTest>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include "calc/sweep.h"
#include "model/core/catalogue.h"
#include "model/core/error.h"
#include "model/core/symbol.h"
#include "plot/gui/plotter.h"
#include "plot/gui/printpage.h"
#include "quillmark_version.h"

using namespace qm;

namespace {

QString KindName(TSymbolKind kind)
{
    switch (kind) {
    case TSymbolKind::Generator: return QStringLiteral("Generator");
    case TSymbolKind::Resistor: return QStringLiteral("Resistor");
    case TSymbolKind::Pot: return QStringLiteral("Potentiometer");
    case TSymbolKind::Capacitor: return QStringLiteral("Capacitor");
    case TSymbolKind::Inductor: return QStringLiteral("Inductor");
    }
    return {};
}

void FillCurve(int k, double v)
{
    for (int i = FirstPoint; i <= LastPoint; ++i)
        Curves[k][i] = v;
}

QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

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
    for (int y = 0; y <= img.height(); ++y) {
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

} // namespace

class TestPrintPage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        CurveCount = 1;
        FillCurve(0, -20);
        AutoYScale = false;
        MaxDB = 0;
        MinDB = -50;
        RangeDB = 50;
    }

    void topologyOfEachPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("name");
        QTest::newRow("Marshall") << 0 << "M" << "Marshall";
        QTest::newRow("Fender") << 1 << "F" << "Fender";
        QTest::newRow("Vox") << 2 << "V" << "Vox";
        QTest::newRow("James") << 3 << "B" << "James";
        QTest::newRow("E series") << 4 << "E" << "E series";
        QTest::newRow("Bench") << 5 << "S" << "Bench";
        QTest::newRow("Big muff") << 6 << "P" << "Big Muff";
        QTest::newRow("Hiwatt") << 7 << "H" << "Hiwatt";
        QTest::newRow("none") << -1 << "?" << "";
        QTest::newRow("past the last") << 8 << "?" << "";
    }
    void topologyOfEachPage()
    {
        QFETCH(int, page);
        QFETCH(QString, letter);
        QFETCH(QString, name);
        QCOMPARE(QString(QLatin1Char(CurrentTopologyLetter(page))), letter);
        QCOMPARE(CurrentTopologyName(page), name);
    }

    void pdfHoldsTitleComponentsAndFooter_data()
    {
        QTest::addColumn<int>("page");
        for (int page = 0; page < CircuitCount; ++page)
            QTest::newRow(Circuit(page).caption) << page;
    }
    void pdfHoldsTitleComponentsAndFooter()
    {
        QFETCH(int, page);
        const QString pdftotext = Tool("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        TSymbolList list;
        BuildCatalogue(list);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("page.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            PrintPlot(printer, page, list);
        }
        const QString text = Run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
        QVERIFY2(!text.isEmpty(), "no text extracted");
        QCOMPARE(text.count(QLatin1Char('\f')), 1);   // one page
        QVERIFY(text.contains(QStringLiteral("Tone Stack: ") + CurrentTopologyName(page)));
        QVERIFY(text.contains(QStringLiteral("Frequency")));
        QVERIFY(text.contains(QStringLiteral("Printed by Quillmark " QUILLMARK_VERSION)));
        for (const char* label : {"-50dB", "0dB", "10Hz", "10000Hz"})
            QVERIFY2(text.contains(QLatin1String(label)), label);

        // Each component of the circuit, without its circuit letter, in list order.
        std::vector<const TComponentDef*> defs;
        for (const TComponentDef& d : Circuit(page).components)
            defs.push_back(&d);
        std::sort(defs.begin(), defs.end(),
                  [](const TComponentDef* a, const TComponentDef* b) { return std::string(a->id) < b->id; });
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& l : lines)
            l = l.trimmed();
        qsizetype from = 0;
        for (const TComponentDef* d : defs) {
            const QString line = QString::fromLatin1(d->id + 1) + QStringLiteral(", ") + KindName(d->kind)
                + QStringLiteral(", ") + QString::fromUtf8(d->defaultCaption);
            const qsizetype at = lines.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(line));
            from = at + 1;
        }
        int typed = 0;
        for (const QString& kind : {QStringLiteral("Generator"), QStringLiteral("Resistor"), QStringLiteral("Potentiometer"),
                                    QStringLiteral("Capacitor"), QStringLiteral("Inductor")})
            typed += text.count(QStringLiteral(", ") + kind + QStringLiteral(", "));
        QCOMPARE(typed, int(defs.size()));   // nothing of the other circuits

        const QString pdfinfo = Tool("pdfinfo");
        if (!pdfinfo.isEmpty()) {
            const QString info = Run(pdfinfo, {file});
            QVERIFY(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Quillmark\\n"))));
            QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        }
    }

    void fiveBlackTracesOnTheFixedAxis()
    {
        TSymbolList list;
        BuildCatalogue(list);
        // The screen's automatic axis plays no part on paper.
        AutoYScale = true;
        MaxDB = -2;
        MinDB = -28;
        RangeDB = 26;
        CurveCount = 5;
        const double levels[5] = {-4.5, -14.5, -24.5, -34.5, -44.5};
        const TColour colours[5] = {RGB(0, 255, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255)};
        for (int k = 0; k < 5; ++k) {
            FillCurve(k, levels[(k + 2) % 5]);
            CurveColours[k] = colours[k];
        }
        QImage img(850, 1100, QImage::Format_RGB32);
        img.setDotsPerMeterX(3937);   // 100 dpi
        img.setDotsPerMeterY(3937);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            RenderPrintPage(p, img.width(), img.height(), 1, list);
        }
        // No colour anywhere: every pixel is a shade of gray.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) {
                const QRgb c = img.pixel(x, y);
                QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
            }
        // Columns free of vertical grid lines cross the five 5-pixel traces, evenly spaced.
        int checked = 0;
        for (int x = img.width() / 2; x < img.width() - 60 && checked < 5; x += 7) {
            const auto runs = BlackRuns(img, x);
            if (std::any_of(runs.begin(), runs.end(), [](auto r) { return r.second > 40; }))
                continue;   // a vertical line
            std::vector<double> centres;
            for (auto [start, len] : runs)
                if (len >= 5 && len <= 8)
                    centres.push_back(start + (len - 1) / 2.0);
            QCOMPARE(int(centres.size()), 5);
            const double gap = centres[1] - centres[0];
            QVERIFY(gap > 50);
            for (int k = 2; k < 5; ++k)
                QVERIFY(std::abs(centres[k] - centres[k - 1] - gap) <= 2);
            ++checked;
        }
        QVERIFY(checked >= 3);
    }

    void aFailingPageSendsNothing()
    {
        TSymbolList list;
        BuildCatalogue(list);
        list.Add("FR9");   // an entry without a component: the page cannot be drawn
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("broken.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        bool thrown = false;
        try {
            PrintPlot(printer, 1, list);
        } catch (const Error& e) {
            thrown = true;
            QVERIFY2(QString::fromStdString(e.what()).contains(QStringLiteral("FR9")), e.what());
        }
        QVERIFY(thrown);
        // Nothing was sent: no page, not even a part page, reached the file.
        QVERIFY(!QFile::exists(file));
        QVERIFY(printer.printerState() != QPrinter::Active);

        // Another circuit of the same list still prints.
        QPrinter again(QPrinter::HighResolution);
        again.setOutputFormat(QPrinter::PdfFormat);
        again.setOutputFileName(dir.filePath(QStringLiteral("fine.pdf")));
        PrintPlot(again, 0, list);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("fine.pdf"))).size() > 0);
    }

    void aJobThatCannotStartIsAnError()
    {
        TSymbolList list;
        BuildCatalogue(list);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = QStringLiteral("/nonexistent-quillmark-dir/page.pdf");
        printer.setOutputFileName(file);
        try {
            PrintPlot(printer, 1, list);
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(file), e.what());
        }
    }
};

QTEST_MAIN(TestPrintPage)
#include "test_printpage.moc"
