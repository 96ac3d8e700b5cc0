#include <QtTest>

#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <charconv>

#include "app/gui/mainwindow.h"
#include "calc/sweep.h"
#include "model/core/notation.h"
#include "plot/gui/plotter.h"
#include "testsupport.h"

using namespace qm;
using test::ChooseFile;
using test::ScriptedPrompter;

namespace {

ScriptedPrompter::Answer Note(QString* text)
{
    return [text](QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            *text = box->text();
        return int(QDialog::Accepted);
    };
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One CSV line into fields, quotes undone.
QStringList Fields(const QString& line)
{
    QStringList out;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += line[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            out << field;
            field.clear();
        } else {
            field += c;
        }
    }
    out << field;
    return out;
}

double Number(const QString& text)
{
    const QByteArray b = text.toLatin1();
    double v = 0;
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size() ? v : std::nan("");
}

} // namespace

class TestPlotExport : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SetNumberFormat({',', '.'}); // exports use "." whatever the locale
        w = test::freshMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->Child<QAction>("actPlotExample")->trigger();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
    }
    void cleanup()
    {
        w.reset();
        SetNumberFormat({'.', ','});
    }

    void svgImageParsesAndShowsLegendAndMarkers()
    {
        const int xa = w->Child<TPlotter>("FPlotter")->XPos()[256 - FirstPoint];
        const int xb = w->Child<TPlotter>("FPlotter")->XPos()[384 - FirstPoint];
        QTest::mouseClick(w->Child<TPlotter>("FPlotter"), Qt::LeftButton, Qt::NoModifier, QPoint(xa, 100));
        QTest::mouseClick(w->Child<TPlotter>("FPlotter"), Qt::LeftButton, Qt::NoModifier, QPoint(xb, 100));
        const QString path = tmp->filePath(QStringLiteral("plot.svg"));
        prompter.push(ChooseFile(path));
        w->Child<QAction>("actFileExportImage")->trigger();
        QVERIFY(prompter.unexpected.isEmpty());

        QXmlStreamReader xml(Read(path));
        QStringList texts;
        int lines = 0;
        QString root;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (root.isEmpty())
                root = xml.name().toString();
            if (xml.name() == QLatin1String("polyline") || xml.name() == QLatin1String("path"))
                ++lines;
            if (xml.name() == QLatin1String("text"))
                texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(root, QStringLiteral("svg"));
        QVERIFY(lines >= CurveCount); // every trace drawn as vectors
        for (const char* want : {"-50dB", "1000Hz", "Bass 0", "Treble 10", "A", "B"})
            QVERIFY2(texts.contains(QString::fromLatin1(want)), want);
    }

    void pngImageIsThePlotAsShown()
    {
        // Without an extension the chosen type gives it.
        prompter.push(ChooseFile(tmp->filePath(QStringLiteral("plot")), QStringLiteral("PNG image (*.png)")));
        w->Child<QAction>("actFileExportImage")->trigger();
        QImage png(tmp->filePath(QStringLiteral("plot.png")));
        QVERIFY(!png.isNull());
        const QImage shown = w->Child<TPlotter>("FPlotter")->Grab();
        QCOMPARE(png.size(), shown.size());
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));

        // Copy plot puts the same picture on the clipboard.
        w->Child<QAction>("actEditCopyPlot")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 shown.convertToFormat(QImage::Format_RGB32));
    }

    void imageTypeFollowsTheName_data()
    {
        QTest::addColumn<QString>("filter"); // the type picked in the dialog
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("svg");
        const QString png = QStringLiteral("PNG image (*.png)"), svg = QStringLiteral("SVG image (*.svg)");
        // A known extension decides, whatever the type; any other name takes the type's.
        QTest::newRow("bare name, SVG type") << svg << "plot"
                                             << "plot.svg" << true;
        QTest::newRow("bare name, PNG type") << png << "plot"
                                             << "plot.png" << false;
        QTest::newRow(".svg, PNG type") << png << "plot1.svg"
                                        << "plot1.svg" << true;
        QTest::newRow(".png, SVG type") << svg << "plot1.png"
                                        << "plot1.png" << false;
        QTest::newRow(".SVG in capitals, PNG type") << png << "Plot2.SVG"
                                                    << "Plot2.SVG" << true;
        QTest::newRow("other extension, SVG type") << svg << "plot.v2"
                                                   << "plot.v2.svg" << true;
    }
    void imageTypeFollowsTheName()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, svg);
        prompter.push(ChooseFile(tmp->filePath(typed), filter));
        w->Child<QAction>("actFileExportImage")->trigger();
        QVERIFY(prompter.unexpected.isEmpty());
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{written});
        const QByteArray bytes = Read(tmp->filePath(written));
        if (svg)
            QVERIFY2(bytes.contains("<svg"), bytes.left(40).constData());
        else
            QVERIFY(bytes.startsWith("\x89PNG\r\n"));
    }

    void csvReadsBackToTheStoredCurves()
    {
        const QString path = tmp->filePath(QStringLiteral("curves.csv"));
        prompter.push(ChooseFile(path));
        w->Child<QAction>("actFileExportCsv")->trigger();
        const QStringList rows = QString::fromUtf8(Read(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + PointCount);
        const QStringList header = Fields(rows[0]);
        QCOMPARE(header.size(), 2 + 3 * CurveCount);
        QCOMPARE(header[0], QStringLiteral("point"));
        QCOMPARE(header[1], QStringLiteral("frequency_hz"));
        for (int k = 0; k < CurveCount; ++k) {
            const QString name = w->Child<TPlotter>("FPlotter")->TraceName(k);
            QCOMPARE(header[2 + 3 * k], name + QStringLiteral(" level_db"));
            QCOMPARE(header[3 + 3 * k], name + QStringLiteral(" phase_deg"));
            QCOMPARE(header[4 + 3 * k], name + QStringLiteral(" impedance_ohm"));
        }
        QCOMPARE(header[5], QStringLiteral("Treble 10 level_db"));
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            const QStringList f = Fields(rows[1 + a - FirstPoint]);
            QCOMPARE(f.size(), header.size());
            QCOMPARE(f[0].toInt(), a);
            QCOMPARE(Number(f[1]), PointFrequency(a));
            for (int k = 0; k < CurveCount; ++k) {
                QCOMPARE(Number(f[2 + 3 * k]), Curves[k][a]);
                QCOMPARE(Number(f[3 + 3 * k]), PhaseCurves[k][a]);
                QCOMPARE(Number(f[4 + 3 * k]), ZinCurves[k][a]);
            }
        }
    }

    void failedWriteShowsItsErrorAndKeepsTheEarlierFile()
    {
        const QString path = tmp->filePath(QStringLiteral("curves.csv"));
        const QByteArray earlier("an earlier export\n");
        QVERIFY(test::writeFile(path, earlier));
        QString error;
        prompter.push(ChooseFile(path));
        prompter.push(Note(&error));
        {
            test::FileSizeLimit limit(200);
            QVERIFY(limit.active());
            w->Child<QAction>("actFileExportCsv")->trigger();
        }
        QVERIFY(prompter.allUsed());
        QVERIFY2(error.startsWith(QStringLiteral("Cannot export ")), qPrintable(error));
        QCOMPARE(Read(path), earlier);
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{QStringLiteral("curves.csv")});

        // Cancelling writes nothing and shows nothing.
        prompter.push([](QDialog&) { return int(QDialog::Rejected); });
        w->Child<QAction>("actFileExportImage")->trigger();
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{QStringLiteral("curves.csv")});
        QVERIFY(prompter.unexpected.isEmpty());
    }

    void everyExportSaysWhyInOneForm_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("settings"); // a settings dialog comes before the file dialog
        QTest::newRow("PNG image") << "actFileExportImage"
                                   << "plot.png" << false;
        QTest::newRow("SVG image") << "actFileExportImage"
                                   << "plot.svg" << false;
        QTest::newRow("CSV curves") << "actFileExportCsv"
                                    << "curves.csv" << false;
        QTest::newRow("SPICE netlist") << "actFileExportSpice"
                                       << "stack.cir" << false;
        QTest::newRow("digital filter") << "actFileExportFilter"
                                        << "filter.h" << true;
    }
    void everyExportSaysWhyInOneForm()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        QFETCH(bool, settings);
        const QString path = tmp->filePath(name);
        QVERIFY(test::writeFile(path, "earlier"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QString error;
        if (settings)
            prompter.push([](QDialog&) { return int(QDialog::Accepted); });
        prompter.push(ChooseFile(path));
        prompter.push(Note(&error));
        w->Child<QAction>(action.toLatin1().constData())->trigger();
        QVERIFY(prompter.allUsed());
        QVERIFY(prompter.unexpected.isEmpty());
        QCOMPARE(error, QStringLiteral("Cannot export %1: the file is read-only").arg(path));
        QCOMPARE(Read(path), QByteArray("earlier"));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

private:
    ScriptedPrompter prompter;
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<QTemporaryDir> tmp;
};

QTEST_MAIN(TestPlotExport)
#include "test_plotexport.moc"
