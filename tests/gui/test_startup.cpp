// The desktop program's command line: a document given as argument opens as
// Open opens it, and --help, --version and bad arguments need no display.

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "history/core/history.h"
#include "model/core/symbol.h"
#include "testsupport.h"

using namespace qm;
using qm::test::allInfos;
using qm::test::ScriptedPrompter;
using qm::test::writeFile;

namespace {

// The program's windows for one test, created and freed as the program body does.
struct Windows {
    TAppWindows w;
    Windows()
    {
        // Comes before the windows are created, so that they are built on the reset state and not
        // on what an earlier test left in globals such as SymbolList and History.
        ResetProgramState();
        w = CreateAppWindows();
    }
    // Runs on an early exit too: a failing QVERIFY or QCOMPARE returns from the test function, and
    // the windows are still freed.
    ~Windows() { DestroyAppWindows(w); }
};

} // namespace

// Qt Test uses one object for the whole run, so the temporary folder is shared by every test and
// row. File names therefore must not clash: the "missing" row relies on nobody having written
// missing.qsf.
class TestStartup : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void documentArgumentOpensIt();
    void badDocumentStartsEmpty_data();
    void badDocumentStartsEmpty();
    void commandLineWithoutDisplay_data();
    void commandLineWithoutDisplay();
};

void TestStartup::documentArgumentOpensIt()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    // The positions all differ from the default of 50 that an empty document shows, so a slider
    // left unset is noticed, even for the value 0.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("design.qsf")),
                      "Tab=Big muff\r\nPos1=80\r\nPos2=10\r\nPos3=0\r\nPR1=47000\r\n"));
    // The working directory belongs to the whole process. It is put back straight after the call
    // under test, and the result is kept in `opened` until then, because a QVERIFY failing in
    // between would return and leave later tests in the temporary folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));

    ScriptedPrompter prompts;
    Windows app;
    TfrmMain& w = *app.w.main;
    // Relative and roundabout, as a shell may pass it.
    const bool opened = ShowMainWindow(app.w, QStringLiteral("sub/../design.qsf"));
    QDir::setCurrent(previous);

    QVERIFY(opened);
    QCOMPARE(prompts.shown, 0);
    QVERIFY(w.isVisible());
    // The state must hold the absolute path with "sub/.." resolved. The relative form would no
    // longer lead to the file once the working directory has changed back.
    const QString full = QDir(dir.path()).absoluteFilePath(QStringLiteral("design.qsf"));
    QCOMPARE(w.State().FFileName, full);
    QCOMPARE(w.windowTitle(), QStringLiteral("Quillmark 1.4 [") + full + QStringLiteral("]"));
    QCOMPARE(w.PageCaption(w.ActivePageIndex()), QStringLiteral("Big muff"));
    QCOMPARE(w.State().FTabCaption, QStringLiteral("Big muff"));
    QCOMPARE(w.Child<QSlider>("tbBass")->value(), 80);
    QCOMPARE(w.Child<QSlider>("tbMid")->value(), 10);
    QCOMPARE(w.Child<QSlider>("tbTreble")->value(), 0);
    QCOMPARE(QString::fromStdString(SymbolList.GetInfo("PR1")), QStringLiteral("47000"));
    // Loading moves sliders and sets a component, but none of that may count as an edit or add a
    // history entry.
    QVERIFY(!w.State().FModified);
    QCOMPARE(History.Count(), 0);
    // As after Open: Save writes back to it and Revert reloads it.
    QVERIFY(w.Child<QAction>("actFileSave")->isEnabled());
    QVERIFY(w.Child<QAction>("actFileRevert")->isEnabled());
}

void TestStartup::badDocumentStartsEmpty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // not written when empty
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.qsf" << QByteArray() << "";
    QTest::newRow("folder") << "folder.qsf" << QByteArray() << "";
    // Bass and Mid would be set before the bad Treble: nothing may stay.
    QTest::newRow("bad position") << "pos.qsf" << QByteArray("Tab=Vox\r\nPos1=90\r\nPos2=5\r\nPos3=abc\r\n")
                                  << "Pos3";
    // The valid FR1 comes before the empty MR1, so a loader that applied values as it read them
    // would leave 22000 behind; the comparison with the defaults catches that.
    QTest::newRow("bad component") << "comp.qsf" << QByteArray("Tab=Fender\r\nFR1=22000\r\nMR1=\r\n")
                                   << "MR1";
}

void TestStartup::badDocumentStartsEmpty()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = dir.filePath(name);
    // Three situations: a directory bearing the document's name, a file with bad content, and,
    // when neither branch applies, no such path at all.
    if (name == QStringLiteral("folder.qsf"))
        QVERIFY(QDir(dir.path()).mkpath(name));
    else if (!content.isEmpty())
        QVERIFY(writeFile(path, content));

    ScriptedPrompter prompts;
    QString text;
    // Keeps the message for the checks after the call. Any dialog other than a message box leaves
    // `text` empty, and the search for the path then fails.
    prompts.push([&text](QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            text = box->text();
        return int(QMessageBox::Ok);
    });
    Windows app;
    TfrmMain& w = *app.w.main;
    // Taken from the new windows before the document is tried, as the baseline for finding values
    // that a failed load left behind.
    const std::vector<std::string> defaults = allInfos();

    // False reports the failed document only; the window has to be shown all the same.
    QVERIFY(!ShowMainWindow(app.w, path));
    // The scripted answer being used proves that the error was reported, and an empty `unexpected`
    // that no further dialog followed.
    QVERIFY(prompts.allUsed());
    QVERIFY2(prompts.unexpected.isEmpty(), qPrintable(prompts.unexpected));
    QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY(w.isVisible());
    // The empty document, exactly as without an argument.
    QCOMPARE(w.windowTitle(), QStringLiteral("Quillmark 1.4 <empty file> *"));
    QVERIFY(w.State().FFileName.isEmpty());
    QCOMPARE(w.ActivePageIndex(), 0);
    QCOMPARE(w.Child<QSlider>("tbBass")->value(), 50);
    QCOMPARE(w.Child<QSlider>("tbMid")->value(), 50);
    QCOMPARE(w.Child<QSlider>("tbTreble")->value(), 50);
    QVERIFY(allInfos() == defaults);
    // With no file name there is nothing to write back to or reload.
    QVERIFY(!w.Child<QAction>("actFileSave")->isEnabled());
    QVERIFY(!w.Child<QAction>("actFileRevert")->isEnabled());
    QCOMPARE(History.Count(), 0);
}

void TestStartup::commandLineWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // exact standard output
    QTest::addColumn<QString>("err"); // part of standard error; empty: none at all
    // Success exits with 0 and writes to standard output; each refused command line exits with 2
    // and writes to standard error alone.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "quillmark 1.4.0.60\n"
                             << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "unknown option \"--bogus\"";
    QTest::newRow("two documents") << QStringList{"a.qsf", "b.qsf"} << 2 << ""
                                   << "more than one document";
    // Qt takes -platform and its value for itself when the application object gets the arguments.
    // Expecting "unknown option" shows that the program checks them first.
    QTest::newRow("toolkit option") << QStringList{"-platform", "xcb"} << 2 << ""
                                    << "unknown option";
}

void TestStartup::commandLineWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No platform plug-in and no display: creating the application would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment is changed; the test process keeps its own display
    // settings.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_GUI_EXE), args);
    // Starting is asynchronous, so a program that cannot be started also shows up here as false,
    // as does one still running after 20 seconds.
    QVERIFY(p.waitForFinished(20000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), out);
    const QString stderrText = QString::fromUtf8(p.readAllStandardError());
    if (err.isEmpty())
        QVERIFY2(stderrText.isEmpty(), qPrintable(stderrText));
    else
        QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
