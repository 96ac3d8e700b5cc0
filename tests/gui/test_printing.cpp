// The Print command of the main window, printing to a PDF file.

#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "app/gui/mainwindow.h"
#include "calc/sweep.h"
#include "history/core/history.h"
#include "model/core/symbol.h"
#include "testsupport.h"

using namespace qm;
using qm::test::FileSizeLimit;
using qm::test::ScriptedPrompter;

namespace {

// Accepts the print dialog with its printer sent to a PDF file, as when the
// user picks printing to a file.
ScriptedPrompter::Answer printToFile(const QString& path, bool* toFileOffered = nullptr)
{
    // The path is captured by value because the answer runs later, when the dialog opens.
    // toFileOffered is captured as a bare pointer, so the caller's bool must live until then.
    return [path, toFileOffered](QDialog& d) {
        auto* pd = qobject_cast<QPrintDialog*>(&d);
        // Any dialog other than a print dialog is turned down before a printer is touched.
        if (!pd)
            return int(QDialog::Rejected);
        if (toFileOffered)
            *toFileOffered = pd->testOption(QAbstractPrintDialog::PrintToFile);
        pd->printer()->setOutputFormat(QPrinter::PdfFormat);
        pd->printer()->setOutputFileName(path);
        return int(QDialog::Accepted);
    };
}

// Returns the tool's standard output, or an empty string if it cannot start, takes over 30 seconds
// or exits with a nonzero code. Callers need no separate error check, as their searches then find
// nothing and the test fails.
QString run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Folds each run of spaces and line breaks into one space, so a phrase is still found when
// pdftotext breaks it across lines.
QString simplified(const QString& s)
{
    return s.simplified();
}

} // namespace

// The temporary folder is shared by the tests and removed with this object. Tests that write into
// it use file names of their own, so that a file left by one cannot satisfy or upset another.
class TestPrinting : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void printsOnePageToPdf_data();
    void printsOnePageToPdf();
    void cancelledPrintDoesNothing();
    void failedJobIsReportedAndCursorRestored();
    void printSetupIsKeptForThePrint();
    void failedJobDoesNotSpoilTheNextOne();
    void failedJobKeepsTheEarlierPdf();
};

void TestPrinting::printsOnePageToPdf_data()
{
    // The page number selects the page in the window and also indexes the letter table in the
    // test, so it must match the stack named beside it.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("snapshots");
    QTest::newRow("Marshall, live trace only") << 0 << QStringLiteral("Marshall") << 0;
    QTest::newRow("Big muff, four snapshots") << 6 << QStringLiteral("Big Muff") << 4;
}

void TestPrinting::printsOnePageToPdf()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    QFETCH(int, snapshots);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        QSKIP("pdftotext/pdfinfo not installed");

    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    w->SelectPage(page);
    for (int i = 0; i < snapshots; ++i)
        w->actPlotSnapshotExecute();
    // Read after the snapshots are taken, so that the later comparison covers printing alone.
    const bool modified = w->State().FModified;

    const QString path = dir.filePath(QStringLiteral("page%1.pdf").arg(page));
    bool toFileOffered = false;
    p.push(printToFile(path, &toFileOffered));
    w->actFilePrintExecute();
    QCOMPARE(p.unexpected, QString());
    QVERIFY(toFileOffered);
    // Qt keeps override cursors on a stack and returns null only when it is empty, so this fails
    // if the job leaves even one behind.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(w->State().FModified, modified); // printing is not an edit
    QVERIFY(QFile::exists(path));

    const QString info = run(pdfinfo, {path});
    // The line break in the pattern pins the whole number: "Pages: 12" does not match, though it
    // begins with 1.
    QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(info).hasMatch(), qPrintable(info));
    QVERIFY2(QRegularExpression(QStringLiteral("Title:\\s+Quillmark\\n")).match(info).hasMatch(),
             qPrintable(info));

    // The final "-" makes pdftotext write to standard output, which is what run reads, and the
    // encoding matches its UTF-8 decoding.
    const QString text = simplified(
        run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")}));
    QVERIFY2(text.contains(QStringLiteral("Tone Stack: ") + name), qPrintable(text));
    // The first letter of a symbol's id ties it to a page: page 0 gives M and page 6 gives P.
    const char letter = "MFVBESPH"[page];
    int lines = 0;
    for (int i = 0; i < SymbolList.Count(); ++i) {
        const std::string& id = SymbolList.Names(i);
        if (id[0] != letter)
            continue;
        ++lines;
        const TSymbol& s = *SymbolList.Objects(i);
        // The page letter is dropped from the printed name, so an id such as MR1 would be looked
        // for as "R1, " followed by type and caption.
        const QString line =
            QString::fromStdString(id.substr(1) + ", " + s.TypeName() + ", " + s.GetCaption());
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in: ") + text));
    }
    // Without this a loop that matched no symbols would pass having checked nothing.
    QVERIFY(lines >= 5);
    QVERIFY(text.contains(QStringLiteral("Frequency")));
    QVERIFY2(text.contains(QStringLiteral("Quillmark")), qPrintable(text)); // the footer
    QVERIFY(text.contains(QStringLiteral("-50dB")));
    QVERIFY(text.contains(QStringLiteral("10000Hz")));
}

void TestPrinting::cancelledPrintDoesNothing()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    const QString path = dir.filePath(QStringLiteral("cancelled.pdf"));
    // The file target is set before rejecting, so a job that ran in spite of the cancel would
    // leave a file at this path to be noticed.
    p.push([&](QDialog& d) {
        if (auto* pd = qobject_cast<QPrintDialog*>(&d)) {
            pd->printer()->setOutputFormat(QPrinter::PdfFormat);
            pd->printer()->setOutputFileName(path);
        }
        return int(QDialog::Rejected);
    });
    w->actFilePrintExecute();
    QCOMPARE(p.unexpected, QString());
    QVERIFY(p.allUsed());
    QVERIFY(!QFile::exists(path));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrinting::failedJobIsReportedAndCursorRestored()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    const QString path = dir.filePath(QStringLiteral("no/such/dir/page.pdf"));
    QString error;
    p.push(printToFile(path));
    // Answers are queued in the order the dialogs appear: the print dialog first, then the error
    // box. A dialog of another type leaves error empty, which fails the check below.
    p.push([&](QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            error = box->text();
        return int(QMessageBox::Ok);
    });
    w->actFilePrintExecute();
    QCOMPARE(p.unexpected, QString());
    QVERIFY(p.allUsed());
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrinting::printSetupIsKeptForThePrint()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // Kept past the setup dialog to be compared with the print dialog's printer. Both must be the
    // same object, not just two with equal settings.
    QPrinter* setUp = nullptr;
    p.push([&](QDialog& d) {
        auto* sd = qobject_cast<QPageSetupDialog*>(&d);
        if (!sd)
            return int(QDialog::Rejected);
        setUp = sd->printer();
        setUp->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    w->actFilePrintSetupExecute();
    QVERIFY(setUp != nullptr);

    // The print dialog starts from the printer as set up, and the job prints so.
    QPrinter* printing = nullptr;
    // Starts as the opposite of the expected value, so the test cannot pass unless the print
    // dialog really reports landscape.
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    const QString path = dir.filePath(QStringLiteral("landscape.pdf"));
    p.push([&](QDialog& d) {
        if (auto* pd = qobject_cast<QPrintDialog*>(&d)) {
            printing = pd->printer();
            orientation = printing->pageLayout().orientation();
        }
        // Builds the usual answer and calls it at once on this dialog, after the orientation has
        // been noted.
        return printToFile(path)(d);
    });
    w->actFilePrintExecute();
    QCOMPARE(p.unexpected, QString());
    QVERIFY(p.allUsed());
    QCOMPARE(printing, setUp);
    QCOMPARE(orientation, QPageLayout::Landscape);

    // Looked up this late so that the checks on the printer run even where the tool is missing;
    // only the page size is skipped.
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        QSKIP("pdfinfo not installed");
    // The two captures are width and height. A landscape sheet reported as "842 x 595" passes,
    // since 842 is greater than 595.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(run(pdfinfo, {path}));
    QVERIFY(size.hasMatch());
    QVERIFY2(size.captured(1).toDouble() > size.captured(2).toDouble(), qPrintable(size.captured(0)));
}

// All the jobs go through one window, so anything a failed job leaves behind in it would reach the
// next.
void TestPrinting::failedJobDoesNotSpoilTheNextOne()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    QString error;
    const auto noteError = [&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        error = box ? box->text() : QStringLiteral("no message box");
        return int(QMessageBox::Ok);
    };

    // Jobs that meet a full disk: the engine writes nothing, or part of the
    // file, and still reports success. The user must hear of it, and no cut
    // file is left to pass for a print.
    for (const rlim_t room : {rlim_t(0), rlim_t(1500)}) {
        error.clear();
        // The limit is part of the name, giving full0.pdf and full1500.pdf, so neither round sees
        // the other's file.
        const QString full = dir.filePath(QStringLiteral("full%1.pdf").arg(room));
        p.push(printToFile(full));
        p.push(noteError);
        {
            // The inner block confines the limit to the print itself; the checks and later jobs
            // run outside it.
            FileSizeLimit limit(room);
            QVERIFY(limit.active());
            w->actFilePrintExecute();
        }
        // Only the start is compared, because the reason after the colon is left open here. The
        // refused targets below are compared in full.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot print to ") + full + QStringLiteral(": ")),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(full));
    }

    // Then targets the job must not or cannot write: a missing folder, a named
    // pipe (opening it would wait for ever), a read-only file.
    const QString fifo = dir.filePath(QStringLiteral("pipe.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    {
        // The block closes the file, so "old" is on disk before write permission is taken away.
        QFile f(locked);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
    }
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    // Each target is paired with the reason expected in the message. qt_error_string supplies the
    // system's own wording for the missing folder.
    const std::pair<QString, QString> refused[] = {
        {dir.filePath(QStringLiteral("missing/lost.pdf")), qt_error_string(ENOENT)},
        {fifo, QStringLiteral("not a regular file")},
        {locked, QStringLiteral("the file is read-only")}};
    for (const auto& [target, why] : refused) {
        error.clear();
        p.push(printToFile(target));
        p.push(noteError);
        w->actFilePrintExecute();
        QCOMPARE(error, QStringLiteral("Cannot print to %1: %2").arg(target, why));
    }
    // A regular file here would mean the job had put its output in place of the pipe.
    QVERIFY(!QFileInfo(fifo).isFile());
    QFile old(locked);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));

    // The next job prints its page as if nothing had happened.
    const QString second = dir.filePath(QStringLiteral("second.pdf"));
    p.push(printToFile(second));
    w->actFilePrintExecute();
    QCOMPARE(p.unexpected, QString());
    QVERIFY(p.allUsed());
    QVERIFY(QFileInfo(second).size() > 1000);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestPrinting::failedJobKeepsTheEarlierPdf()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // A folder of its own, because the test lists the whole contents and files from other tests
    // would show up.
    QTemporaryDir own;
    const QString path = own.filePath(QStringLiteral("print.pdf"));
    p.push(printToFile(path));
    w->actFilePrintExecute();
    QCOMPARE(p.unexpected, QString());
    // This object is opened again after each job. Every open goes by path, so it reads whatever
    // file stands there at that moment.
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray earlier = first.readAll();
    first.close();
    // Makes sure the later limit of 1500 bytes falls well inside a full print and so cuts the job
    // part way.
    QVERIFY(earlier.size() > 5000);
    // Sets mode 0640, which the last job must carry over to the new file.
    QVERIFY(QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    // The job runs out of room part way: the earlier print stays whole, and no
    // part file is left beside it.
    w->SelectPage(1);
    QString error;
    p.push(printToFile(path));
    p.push([&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        error = box ? box->text() : QStringLiteral("no message box");
        return int(QMessageBox::Ok);
    });
    {
        FileSizeLimit limit(1500);
        QVERIFY(limit.active());
        w->actFilePrintExecute();
    }
    QVERIFY(p.allUsed());
    QVERIFY2(error.startsWith(QStringLiteral("Cannot print to ") + path + QStringLiteral(": ")),
             qPrintable(error));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), earlier);
    first.close();
    QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{QStringLiteral("print.pdf")});

    // With room again the new page takes the old one's place, keeping its permissions.
    p.push(printToFile(path));
    w->actFilePrintExecute();
    QCOMPARE(p.unexpected, QString());
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray replaced = first.readAll();
    // Page 1 was selected after the first print, so equal bytes would mean the old file was never
    // replaced.
    QVERIFY(replaced.size() > 5000 && replaced != earlier);
    // A PDF ends with this marker, so finding it last shows the file was written to its end.
    // Trimming allows for a closing line break.
    QVERIFY(replaced.trimmed().endsWith("%%EOF"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits, so a regular file's 0100640 compares as 0640.
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
    QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{QStringLiteral("print.pdf")});
}

// The class is declared in a source file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
