// The next stage's load in the app: the row under the tone controls, its undo,
// the curve it gives, documents, the printed page and the SPICE export.

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <optional>

#include "doc/core/export_spice.h"
#include "app/gui/mainwindow.h"
#include "calc/nodal.h"
#include "calc/sweep.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "plot/gui/printpage.h"
#include "testsupport.h"

using namespace qm;
using test::ChooseFile;

namespace {

// The level of Marshall at 50/50/50 under `load`, by the nodal solver.
double LoadedLevel(const TLoad& load, int point)
{
    const TCircuit& marshall = Library().Get("marshall");
    const TNetwork net(marshall, DesignFromList(marshall, {}, SymbolList, load));
    return LevelDb(net.Transfer(AtFrequency(PointFrequency(point))));
}

// Answers the error box, keeping its text.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLoadRow : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<test::ScriptedPrompter> prompter;
    QTemporaryDir dir;

private slots:
    void init()
    {
        prompter = std::make_unique<test::ScriptedPrompter>();
        w = test::freshMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Every dialog was expected, and every answer given.
    void cleanup()
    {
        w.reset();
        prompter->verifyAllAnswered();
        prompter.reset();
    }

    void editsRollBackAndUndoLikeAComponent()
    {
        QVERIFY(!w->State().FLoad.Active());
        QVERIFY(w->Child<QLineEdit>("edtLoadR")->text().isEmpty());
        const double bare = Curves[0][384];

        test::typeAndEnter(w->Child<QLineEdit>("edtLoadR"), QStringLiteral("100k"));
        QCOMPARE(w->State().FLoad.r, std::optional<double>(1e5));
        QCOMPARE(w->Child<QLineEdit>("edtLoadR")->text(), QStringLiteral("100kΩ"));
        QCOMPARE(History.Count(), 1);
        QCOMPARE(History.Items(0).Note, std::string("change load"));
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo change load"));
        QVERIFY(w->State().FModified);
        // The live curve is the nodal one with the load: lower than without it.
        QCOMPARE(Curves[0][384], LoadedLevel(w->State().FLoad, 384));
        QVERIFY(Curves[0][384] < bare - 1);

        test::typeAndEnter(w->Child<QLineEdit>("edtLoadC"), QStringLiteral("470p"));
        QCOMPARE(w->State().FLoad.c, std::optional<double>(EngToFloat("470p")));
        QCOMPARE(w->Child<QLineEdit>("edtLoadC")->text(), QStringLiteral("470pF"));
        QCOMPARE(Curves[0][512], LoadedLevel(w->State().FLoad, 512));

        // Unreadable text rolls back, saying why, with no record; the same value
        // again records nothing either.
        QString why;
        prompter->push(test::ScriptedPrompter::note(&why));
        test::typeAndEnter(w->Child<QLineEdit>("edtLoadR"), QStringLiteral("12x"));
        QCOMPARE(w->Child<QLineEdit>("edtLoadR")->text(), QStringLiteral("100kΩ"));
        QVERIFY2(why.startsWith(QStringLiteral("\"12x\" is not a value")), qPrintable(why));
        test::typeAndEnter(w->Child<QLineEdit>("edtLoadR"), QStringLiteral("100000"));
        QCOMPARE(History.Count(), 2);
        QCOMPARE(w->State().FLoad, (TLoad{1e5, EngToFloat("470p")}));

        // Emptied, the part is off.
        test::typeAndEnter(w->Child<QLineEdit>("edtLoadR"), QString());
        QCOMPARE(w->State().FLoad, (TLoad{{}, EngToFloat("470p")}));
        QCOMPARE(History.Count(), 3);

        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->State().FLoad, (TLoad{1e5, EngToFloat("470p")}));
        QCOMPARE(w->Child<QLineEdit>("edtLoadR")->text(), QStringLiteral("100kΩ"));
        w->Child<QAction>("actEditUndo")->trigger();
        w->Child<QAction>("actEditUndo")->trigger();
        QVERIFY(!w->State().FLoad.Active());
        QVERIFY(w->Child<QLineEdit>("edtLoadC")->text().isEmpty());
        // Back to the loop routine's curve exactly, and undo recorded nothing new.
        QCOMPARE(Curves[0][384], bare);
        QCOMPARE(History.Count(), 3);
        w->Child<QAction>("actEditRedo")->trigger();
        QCOMPARE(w->State().FLoad, (TLoad{1e5, {}}));
        QCOMPARE(Curves[0][384], LoadedLevel(w->State().FLoad, 384));
    }

    // What users type and paste: the SPICE "meg" in any case reads, 0 shows as
    // 0, and a value the load cannot have rolls back with the reason.
    void typedValuesReadOrRollBackSayingWhy()
    {
        const struct {
            const char* edit;
            QString typed;
            std::optional<double> value; // none: refused
            QString shown;               // accepted: the box afterwards; refused: the reason begins so
        } cases[] = {
            {"edtLoadR", "1meg", 1e6, "1MΩ"},
            {"edtLoadR", "2.2MEG", 2.2e6, "2.2MΩ"},
            {"edtLoadR", "470k", 470e3, "470kΩ"},
            {"edtLoadR", "0", 0.0, "0Ω"},
            {"edtLoadC", "0", 0.0, "0F"},
            {"edtLoadC", "100p", 100e-12, "100pF"},
            {"edtLoadR",
             "abc",
             {},
             "\"abc\" is not a value: type a number, optionally followed by p, n, u, m, k, M or meg"},
            {"edtLoadR", "-1M", {}, "\"-1M\" is negative: a resistance must be 0 or from 1 mΩ to 1 GΩ"},
            {"edtLoadR", "1e308", {}, "\"1e308\" is out of range"},
            {"edtLoadC", "-1p", {}, "\"-1p\" is negative: a capacitance"},
            {"edtLoadC",
             "1e-100",
             {},
             "\"1e-100\" is out of range: a capacitance must be 0 or from 1 fF to 1 mF"},
            {"edtLoadC",
             "1e-400",
             {},
             "\"1e-400\" is out of range: a capacitance must be 0 or from 1 fF to 1 mF"},
        };
        for (const auto& c : cases) {
            const bool resistance = QByteArray(c.edit) == "edtLoadR";
            QLineEdit* edit = w->Child<QLineEdit>(c.edit);
            const TLoad before = w->State().FLoad;
            const QString shownBefore = edit->text();
            const int entries = History.Count();
            QString why;
            if (!c.value)
                prompter->push(test::ScriptedPrompter::note(&why));
            test::typeAndEnter(edit, c.typed);
            const std::optional<double> part = resistance ? w->State().FLoad.r : w->State().FLoad.c;
            if (c.value) {
                QCOMPARE(part, c.value);
                QCOMPARE(edit->text(), c.shown);
            } else {
                QCOMPARE(w->State().FLoad, before);
                QCOMPARE(edit->text(), shownBefore);
                QCOMPARE(History.Count(), entries);
                QVERIFY2(why.startsWith(c.shown), qPrintable(why));
                QVERIFY2(why.endsWith(QStringLiteral("The load keeps its value.")), qPrintable(why));
            }
        }
        QVERIFY(std::isinf(Curves[0][384])); // the 0 ohm load shorts the output
    }

    // Ctrl+Z in a load box right after a change undoes the change, as it does
    // anywhere in the window; while the user types, it undoes the typing.
    void undoKeysInTheBoxReachTheHistory()
    {
        QLineEdit* edit = w->Child<QLineEdit>("edtLoadR");
        test::typeAndEnter(edit, QStringLiteral("100k"));
        QCOMPARE(edit, QApplication::focusWidget());
        QCOMPARE(w->State().FLoad.r, std::optional<double>(1e5));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!w->State().FLoad.Active());
        QVERIFY(edit->text().isEmpty());
        QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w->State().FLoad.r, std::optional<double>(1e5));
        QCOMPARE(edit->text(), QStringLiteral("100kΩ"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w->State().FLoad.r, std::optional<double>(1e5)); // nothing left to redo

        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, QStringLiteral("7"));
        QCOMPARE(edit->text(), QStringLiteral("100kΩ7"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("100kΩ"));
        QCOMPARE(w->State().FLoad.r, std::optional<double>(1e5));
        QCOMPARE(History.Count(), 1);
    }

    void documentsKeepTheLoad()
    {
        const QString path = dir.filePath(QStringLiteral("loaded.qsf"));
        test::typeAndEnter(w->Child<QLineEdit>("edtLoadR"), QStringLiteral("1M"));
        test::typeAndEnter(w->Child<QLineEdit>("edtLoadC"), QStringLiteral("220p"));
        prompter->push(ChooseFile(path));
        QVERIFY(w->actFileSaveAsExecute());
        const QByteArray text = ReadAll(path);
        QVERIFY(text.endsWith("LoadR=1000000\r\nLoadC=2.2E-10\r\n"));

        // A document without a load turns the load off; this one brings it back.
        const QString plain = dir.filePath(QStringLiteral("plain.qsf"));
        QVERIFY(test::writeFile(plain, "Tab=Marshall\r\n"));
        QVERIFY(w->OpenDocument(plain));
        QVERIFY(!w->State().FLoad.Active());
        QVERIFY(w->Child<QLineEdit>("edtLoadR")->text().isEmpty());
        QVERIFY(w->OpenDocument(path));
        QCOMPARE(w->State().FLoad, (TLoad{1e6, EngToFloat("220p")}));
        QCOMPARE(w->Child<QLineEdit>("edtLoadC")->text(), QStringLiteral("220pF"));
        QVERIFY(!w->State().FModified);
        QCOMPARE(Curves[0][384], LoadedLevel(w->State().FLoad, 384));
    }

    void spiceExportWritesTheNetlistOrSaysWhy()
    {
        test::typeAndEnter(w->Child<QLineEdit>("edtLoadR"), QStringLiteral("47k"));
        w->Child<QSlider>("tbTreble")->setValue(80);
        const QString path = dir.filePath(QStringLiteral("stack.cir"));
        prompter->push(ChooseFile(path));
        w->Child<QAction>("actFileExportSpice")->trigger();
        QCOMPARE(ReadAll(path),
                 QByteArray::fromStdString(SpiceNetlist(
                     Library().Get("marshall"), DesignFromList(Library().Get("marshall"), {{"Treble", 80}},
                                                               SymbolList, w->State().FLoad))));

        // A named pipe in the way is never replaced: the error is shown and the
        // pipe stays.
        const QString fifo = dir.filePath(QStringLiteral("pipe.cir"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QString error;
        prompter->push(ChooseFile(fifo));
        prompter->push(test::ScriptedPrompter::note(&error));
        w->Child<QAction>("actFileExportSpice")->trigger();
        QVERIFY2(error.startsWith(QStringLiteral("Cannot export ") + fifo), qPrintable(error));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    void printedComponentListShowsTheLoad()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        auto print = [&](const TLoad& load) {
            const QString file = dir.filePath(QStringLiteral("page.pdf"));
            {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(file);
                PrintPlot(printer, Library().Get("fender"), SymbolList, load);
            }
            QProcess p;
            p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString loaded = print(TLoad{1e6, 1e-10});
        QVERIFY2(loaded.contains(QStringLiteral("Load R, Resistor, 1MΩ")), qPrintable(loaded));
        QVERIFY(loaded.contains(QStringLiteral("Load C, Capacitor, 100pF")));
        const QString bare = print(TLoad{});
        QVERIFY(bare.contains(QStringLiteral("R5, Resistor, 1MΩ")));
        QVERIFY(!bare.contains(QStringLiteral("Load")));
    }
};

QTEST_MAIN(TestLoadRow)
#include "test_loadrow.moc"
