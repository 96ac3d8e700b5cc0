// Open, Revert, Save, Save As, the save question and closing, driven through the
// real main window with the dialogs answered by a script.

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/mainwindow.h"
#include "calc/sweep.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "testsupport.h"

using namespace qm;
using qm::test::allInfos;
using qm::test::FileSizeLimit;
using qm::test::ScriptedPrompter;
using qm::test::writeFile;

namespace {

// Drives the main window's file commands with scripted dialog answers, then checks the window, the
// files on disk and what the dialogs showed. A test creates a ScriptedPrompter and a fresh window,
// pushes its answers in the order the dialogs will appear, runs the command and looks at
// p.unexpected for a dialog nobody planned. Component values, the undo history and the curve count
// are globals, so tests depend on freshMainWindow() to bring the start-up state back. Documents
// are text lines of key=value, and the same small helpers write, read and compare them throughout.
const QString SaveQuestion = QStringLiteral("This file has not been saved.  Do you want to save it?");

// Answers a file dialog with `path`, recording its title.
ScriptedPrompter::Answer chooseFile(const QString& path, QString* title = nullptr)
{
    // The answer runs later, when the dialog comes up, so the path is held by value while the
    // string behind title must still be alive then.
    return [path, title](QDialog& d) {
        auto* fd = qobject_cast<QFileDialog*>(&d);
        if (title)
            *title = d.windowTitle();
        // The title is recorded before this check, so a wrong kind of dialog still leaves its
        // title behind and is then turned down.
        if (!fd)
            return int(QDialog::Rejected);
        // The answer stands in for exec(): it sets the selection on a dialog that is never run and
        // hands back the result code.
        fd->selectFile(path);
        return int(QDialog::Accepted);
    };
}

ScriptedPrompter::Answer cancel()
{
    // Rejected is 0, the same number as QMessageBox::NoButton, so this suits file dialogs. For a
    // message box use press(QMessageBox::Cancel).
    return [](QDialog&) { return int(QDialog::Rejected); };
}

// Answers a message box with `button`, keeping the box for inspection.
struct SeenBox {
    // Stays empty until the answer has run, so a box that never appeared fails the text checks. A
    // second answer given the same SeenBox overwrites the first.
    QString title, text;
    QMessageBox::StandardButtons buttons;
};
ScriptedPrompter::Answer press(QMessageBox::StandardButton button, SeenBox* seen = nullptr)
{
    // Nothing is clicked: the code is returned even if the box has no such button. What the box
    // really offers is checked through seen->buttons.
    return [button, seen](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        // The values are copied out so that the test can look at them after the box itself is
        // gone.
        if (seen && box)
            *seen = {box->windowTitle(), box->text(), box->standardButtons()};
        return int(box ? button : QMessageBox::NoButton);
    };
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unopenable file and an empty one both give an empty array, so tests that care about the
    // difference ask QFile::exists. Without the Text flag, CR LF pairs arrive unchanged.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything a load may change.
struct WindowState {
    // Page and slider positions come from the window, while curves and history are sizes of global
    // lists. A load applied halfway would disturb at least one of these fields.
    int page, bass, mid, treble, curves, history;
    bool modified;
    QString caption, file;
    std::vector<std::string> infos;
};

WindowState capture(const TfrmMain& w)
{
    // The values must follow the order of the members in WindowState. The first six are all int,
    // so two swapped entries would compile and only mislabel a failure.
    return {w.ActivePageIndex(),
            w.Child<QSlider>("tbBass")->value(),
            w.Child<QSlider>("tbMid")->value(),
            w.Child<QSlider>("tbTreble")->value(),
            CurveCount,
            History.Count(),
            w.State().FModified,
            w.windowTitle(),
            w.State().FFileName,
            allInfos()};
}

void compareState(const WindowState& a, const WindowState& b)
{
    // A failing QCOMPARE records the failure and returns from this helper, not from the test that
    // called it. Pass the actual state first and the expected one second.
    QCOMPARE(a.page, b.page);
    QCOMPARE(a.bass, b.bass);
    QCOMPARE(a.mid, b.mid);
    QCOMPARE(a.treble, b.treble);
    QCOMPARE(a.curves, b.curves);
    QCOMPARE(a.history, b.history);
    QCOMPARE(a.modified, b.modified);
    QCOMPARE(a.caption, b.caption);
    QCOMPARE(a.file, b.file);
    QVERIFY(a.infos == b.infos);
}

QString captionFor(const QString& path, bool modified)
{
    // The whole path goes between the brackets, not just the file name, and the star follows after
    // a space: "Quillmark 1.4 [/tmp/x/a.qsf] *".
    return QStringLiteral("Quillmark 1.4 [") + path + QStringLiteral("]") +
           (modified ? QStringLiteral(" *") : QString());
}

// Opens `path` in `w`; a modified document is discarded by answering No.
void openFile(TfrmMain& w, ScriptedPrompter& p, const QString& path)
{
    // Answers are used up in order, so the No may be pushed only when the question will come. A
    // surplus one would be handed to the file dialog. A fresh window already counts as modified.
    if (w.State().FModified)
        p.push(press(QMessageBox::No));
    p.push(chooseFile(path));
    w.actFileOpenExecute();
}

// A distinct valid info text for a component: every number changed, tapers rotated.
std::string editedInfo(const TSymbol& s)
{
    // Scaling leaves a value of 0 unchanged, which is why roundTripOfAFullyEditedDesign checks
    // that every text really differs.
    const std::string v = FormatGeneral(s.GetValue() * 1.5);
    switch (s.Kind()) {
    case TSymbolKind::Pot:
        // The remainder keeps the taper within 0 to 2: 0 becomes 1, 1 becomes 2 and 2 becomes 0.
        return v + "|" + std::to_string((static_cast<const TSymbolPot&>(s).Taper() + 1) % 3);
    case TSymbolKind::Inductor:
        // The added 1 makes a zero change as well: 0 becomes 1, and 10 becomes 21.
        return v + "|" + FormatGeneral(s.GetValueR() * 2 + 1);
    default:
        return v;
    }
}

} // namespace

// Qt Test calls the private slots on one object, so the temporary directory lasts for the whole
// run and files from earlier tests and rows are still in it. Tests that need a clean listing make
// a directory of their own.
class TestDocuments : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Builds the path and creates nothing, so a name such as "missing/doc.qsf" can point into a
    // directory that does not exist.
    QString at(const QString& name) const { return dir.filePath(name); }

private slots:
    void saveAsAfterStartUp();
    void fileDialogsOfferTonestackFiles();
    // A slot ending in _data fills the table for the slot named without the ending, which then
    // runs once per row.
    void loadRules_data();
    void loadRules();
    void loadedPageIsTheUndoTarget();
    void tabIsTheCircuitCaptionWhateverTheTabShows();
    void badDocumentChangesNothing_data();
    void badDocumentChangesNothing();
    void roundTripOfAFullyEditedDesign();
    void revertReloadsTheFileInTheCaption();
    void saveQuestion();
    void failedSaveKeepsOldFileAndModifiedMark_data();
    void failedSaveKeepsOldFileAndModifiedMark();
    void saveOnAFullDiskKeepsTheOldFile();
    void pipesAndDevicesAreRefusedWithoutReading();
};

void TestDocuments::saveAsAfterStartUp()
{
    // Declared before the window, so it is there while the window is built and is destroyed after
    // it.
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // The start-up document has no file yet, so there is nothing to save to or reload from.
    QVERIFY(!w->Child<QAction>("actFileSave")->isEnabled());
    QVERIFY(!w->Child<QAction>("actFileRevert")->isEnabled());

    // An existing file of that name is replaced without a question.
    const QString path = at("startup.qsf");
    QVERIFY(writeFile(path, "junk that must go\r\n"));
    QString title;
    p.push(chooseFile(path, &title));
    QVERIFY(w->actFileSaveAsExecute());
    QCOMPARE(title, QStringLiteral("Save tonestack file"));
    QCOMPARE(p.unexpected, QString());

    const QByteArray bytes = readAll(path);
    // The last line is terminated too. That is why the split below yields one empty piece at the
    // end, which has to go before counting.
    QVERIFY(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the final LF
    // One Tab line, three Pos lines and 79 components make 83, so the components fill indexes 4 to
    // 82.
    QCOMPARE(lines.size(), 83);
    for (QByteArray& l : lines) {
        // After the split at LF a line must end in one CR. With that removed, another CR would
        // mean a doubled or stray line ending.
        QVERIFY2(l.endsWith('\r'), l.constData());
        l.chop(1);
        QVERIFY(!l.contains('\r'));
    }
    QCOMPARE(lines[0], QByteArray("Tab=Marshall"));
    QCOMPARE(lines[1], QByteArray("Pos1=50"));
    QCOMPARE(lines[2], QByteArray("Pos2=50"));
    QCOMPARE(lines[3], QByteArray("Pos3=50"));
    // Components are written in the order of SymbolList, so entry i stands at line index 4 + i.
    // The two checks after the loop pin the first and last names independently of the list.
    for (int i = 0; i < SymbolList.Count(); ++i)
        QCOMPARE(lines[4 + i],
                 QByteArray::fromStdString(SymbolList.Names(i) + "=" + SymbolList.Objects(i)->GetInfo()));
    QVERIFY(lines[4].startsWith("BC1="));
    QVERIFY(lines[82].startsWith("VR5="));

    QCOMPARE(w->windowTitle(), captionFor(path, false));
    QCOMPARE(w->State().FFileName, path);
    QVERIFY(w->Child<QAction>("actFileSave")->isEnabled());
    QVERIFY(!w->Child<QAction>("actFileRevert")->isEnabled()); // only Open enables it
    QCOMPARE(History.Count(), 0);                              // saving records nothing
}

void TestDocuments::fileDialogsOfferTonestackFiles()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // The defaults differ from what the tests expect in at least one checked field, so a dialog
    // that was never looked at cannot pass.
    struct Seen {
        QStringList filters;
        QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        bool confirmsOverwrite = true;
    };
    // Works for both dialogs: it records the settings first, then accepts the given name, or
    // rejects the dialog if the name is empty.
    auto look = [](QDialog& d, Seen& seen, const QString& choose) {
        auto* fd = qobject_cast<QFileDialog*>(&d);
        if (!fd)
            return int(QDialog::Rejected);
        // The option is phrased as a negative, hence the inversion: with DontConfirmOverwrite set,
        // confirmsOverwrite becomes false.
        seen = {fd->nameFilters(), fd->acceptMode(), fd->fileMode(),
                !fd->testOption(QFileDialog::DontConfirmOverwrite)};
        if (choose.isEmpty())
            return int(QDialog::Rejected);
        fd->selectFile(choose);
        return int(QDialog::Accepted);
    };
    const QStringList filter{QStringLiteral("Tonestack files (*.qsf)")};

    // A name typed without an extension gets ".qsf"; an existing file is replaced unasked.
    Seen save;
    p.push([&](QDialog& d) { return look(d, save, at("plain")); });
    QVERIFY(w->actFileSaveAsExecute());
    QCOMPARE(save.filters, filter);
    QCOMPARE(save.accept, QFileDialog::AcceptSave);
    QVERIFY(!save.confirmsOverwrite);
    QCOMPARE(w->State().FFileName, at("plain.qsf"));
    QVERIFY(QFile::exists(at("plain.qsf")));

    // Open takes only a file that exists.
    Seen open;
    // The Save As just before left the document unmodified, so this dialog comes without a save
    // question. The empty name rejects it, and the document must keep its file name.
    p.push([&](QDialog& d) { return look(d, open, QString()); });
    w->actFileOpenExecute();
    QCOMPARE(open.filters, filter);
    QCOMPARE(open.accept, QFileDialog::AcceptOpen);
    QCOMPARE(open.mode, QFileDialog::ExistingFile);
    QCOMPARE(p.unexpected, QString());
    QVERIFY(p.allUsed());
    QCOMPARE(w->State().FFileName, at("plain.qsf"));
}

void TestDocuments::loadRules_data()
{
    // The columns after the content give the state expected after the load. A value the file does
    // not set must remain as it was before, so bass is 70 in rows without a usable Pos1.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("bass");
    QTest::addColumn<int>("mid");
    QTest::addColumn<int>("treble");
    QTest::addColumn<QString>("mr1"); // expected info of MR1, empty: the default

    // Before each load: Marshall, bars 70/50/50, one snapshot, one history entry.
    QTest::newRow("Big muff page") << QByteArray("Tab=Big muff\r\n") << 6 << 70 << 50 << 50 << "";
    // Keys match in any case but the tab caption must match exactly: "big Muff" leaves page 0,
    // while pos1 and mr1 take effect.
    QTest::newRow("tab in wrong case, lower-case keys")
        << QByteArray("Tab=big Muff\r\npos1=10\r\nmr1=2200\r\n") << 0 << 10 << 50 << 50 << "2200";
    // The value is not trimmed, so "Vox " names no tab and the page stays at 0. The lines after it
    // are still applied.
    QTest::newRow("tab with trailing space")
        << QByteArray("Tab=Vox \r\nPos2=30\r\n") << 0 << 70 << 30 << 50 << "";
    // Numbers out of range are accepted and moved to the nearest end, 150 to 100 and -5 to 0,
    // instead of being refused.
    QTest::newRow("positions clamped")
        << QByteArray("Pos1=150\r\nPos2=-5\r\nPos3=100\r\n") << 0 << 100 << 0 << 100 << "";
    // None of these lines is an error, not even "=5" with its empty key. Pos3=20 in their midst
    // must still be applied.
    QTest::newRow("unknown keys and lines without = ignored")
        << QByteArray("Hello there\r\nFoo=bar\r\n=5\r\nPos3=20\r\nXR9=1\r\n") << 0 << 70 << 50 << 20 << "";
    // Pos2 and POS2 are the same key, so 10 stands and 90 is dropped. MR1 likewise keeps 1000, not
    // 5.
    QTest::newRow("first line wins, empty Tab/Pos keep state")
        << QByteArray("Tab=\r\nPos1=\r\nPos2=10\r\nPOS2=90\r\nMR1=1000\r\nMr1=5\r\n") << 0 << 70 << 10 << 50
        << "1000";
    QTest::newRow("lone LF endings") << QByteArray("Tab=Hiwatt\nPos3=0\n") << 7 << 70 << 50 << 0 << "";
    // A file without lines is a valid document: it keeps page and sliders, yet still clears
    // snapshots and history like other loads.
    QTest::newRow("empty file") << QByteArray() << 0 << 70 << 50 << 50 << "";
    // If the mark were taken as part of the first key, the Tab line would count as unknown and the
    // page would stay at 0 instead of 2.
    QTest::newRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBFTab=Vox\r\nPos1=5\r\n") << 2 << 5 << 50 << 50 << "";
}

void TestDocuments::loadRules()
{
    QFETCH(QByteArray, content);
    QFETCH(int, page);
    QFETCH(int, bass);
    QFETCH(int, mid);
    QFETCH(int, treble);
    QFETCH(QString, mr1);

    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // Taken before the load, so that the expected list can be built as the defaults with at most
    // MR1 replaced.
    const std::vector<std::string> defaults = allInfos();
    const int mr1Index = SymbolList.IndexOf("MR1");
    // Moves bass off its default of 50, so rows without Pos1 show whether a load keeps the current
    // value or resets it. The change also makes the history entry that the load must remove.
    w->Child<QSlider>("tbBass")->setValue(70);
    w->actPlotSnapshotExecute();
    QCOMPARE(CurveCount, 2);
    QVERIFY(History.Count() > 0);

    // The rows share this name, so each one writes over the file of the row before.
    const QString path = at(QStringLiteral("rules.qsf"));
    QVERIFY(writeFile(path, content));
    QString title;
    p.push(press(QMessageBox::No)); // discard the modified start-up document
    p.push(chooseFile(path, &title));
    w->actFileOpenExecute();
    QCOMPARE(p.unexpected, QString());
    QCOMPARE(title, QStringLiteral("Open tonestack file"));

    QCOMPARE(w->ActivePageIndex(), page);
    // The state keeps its own copy of the page and caption beside the tab widget, and a load has
    // to bring both into line.
    QCOMPARE(w->State().FTabIndex, page);
    QCOMPARE(w->State().FTabCaption, w->Child<QTabWidget>("PageControl1")->tabText(page));
    QCOMPARE(w->Child<QSlider>("tbBass")->value(), bass);
    QCOMPARE(w->Child<QSlider>("tbMid")->value(), mid);
    QCOMPARE(w->Child<QSlider>("tbTreble")->value(), treble);
    QCOMPARE(w->State().FBassPos, bass);
    std::vector<std::string> expected = defaults;
    // Comparing the whole list also catches a load that changes a component the file never
    // mentioned.
    if (!mr1.isEmpty())
        expected[std::size_t(mr1Index)] = mr1.toStdString();
    QVERIFY(allInfos() == expected);

    QCOMPARE(CurveCount, 1);      // snapshots cleared
    QCOMPARE(History.Count(), 0); // the bars' records superseded
    QVERIFY(!w->Child<QAction>("actEditUndo")->isEnabled());
    QVERIFY(!w->State().FModified);
    QCOMPARE(w->windowTitle(), captionFor(path, false));
    QVERIFY(w->Child<QAction>("actFileRevert")->isEnabled());
    QVERIFY(w->Child<QAction>("actFileSave")->isEnabled());
}

void TestDocuments::loadedPageIsTheUndoTarget()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    const QString path = at("muff.qsf");
    QVERIFY(writeFile(path, "Tab=Big muff\r\n"));
    openFile(*w, p, path);
    QCOMPARE(w->ActivePageIndex(), 6);

    // Undo must return to page 6, which the load selected. A window that still remembered page 0
    // from before the load would go back there instead.
    w->Child<QTabWidget>("PageControl1")->setCurrentIndex(1); // as the user does
    QCOMPARE(History.Count(), 1);
    w->actEditUndoExecute();
    QCOMPARE(w->ActivePageIndex(), 6);
    QCOMPARE(p.unexpected, QString());
}

void TestDocuments::tabIsTheCircuitCaptionWhateverTheTabShows()
{
    // Some platform themes put accelerator marks into tab texts ("&Big muff");
    // the document keeps the circuit's own caption all the same.
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // With the marks in place a tab shows "&Vox", so code that took the caption from the widget
    // would write the mark to the file, or fail to find the page on reading.
    for (int i = 0; i < w->Child<QTabWidget>("PageControl1")->count(); ++i)
        w->Child<QTabWidget>("PageControl1")
            ->setTabText(i, QLatin1Char('&') + w->Child<QTabWidget>("PageControl1")->tabText(i));
    w->SelectPage(6);
    const QString path = at("marked.qsf");
    p.push(chooseFile(path));
    QVERIFY(w->actFileSaveAsExecute());
    QVERIFY2(readAll(path).startsWith("Tab=Big muff\r\n"), readAll(path).left(20).constData());

    // The same file is replaced by a document with a bare caption, to test the reading direction
    // against the marked tabs.
    QVERIFY(writeFile(path, "Tab=Vox\r\n"));
    openFile(*w, p, path);
    QCOMPARE(p.unexpected, QString());
    QCOMPARE(w->ActivePageIndex(), 2);
    QCOMPARE(w->State().FTabIndex, 2);
    QCOMPARE(w->State().FTabCaption, QStringLiteral("Vox"));
}

void TestDocuments::badDocumentChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    // Text the error message must contain: the offending value, the key or the general reason. The
    // line column counts from 1.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("line");

    // Each begins with parts that a reader going line by line would apply.
    QTest::newRow("Pos3 of letters") << QByteArray(
                                            "Tab=Fender\r\nPos1=10\r\nMR1=2200\r\nPos3=abc\r\nPos2=20\r\n")
                                     << "abc" << 4;
    // An empty value is an error for a component, whereas an empty Tab or Pos keeps the current
    // state, as loadRules shows.
    QTest::newRow("component with empty value")
        << QByteArray("Tab=Vox\r\nPos1=20\r\nMR1=2200\r\nFC1=\r\n") << "FC1" << 4;
    QTest::newRow("component with unreadable value") << QByteArray("Pos2=5\r\nMR1=12q\r\n") << "12q" << 2;
    // Not documents at all (no line says which): line 0 means no line is named.
    const QString notDocument = QStringLiteral("not a Quillmark document");
    // The length is given because the data holds zero bytes. Without it the array would end at the
    // first of them, after 8 of the 18 bytes.
    QTest::newRow("image") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR=\x01", 18) << notDocument << 0;
    // Two bytes of mark and nine characters of two bytes each make 20, again passed explicitly
    // because of the zero bytes.
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFET\0a\0b\0=\0V\0o\0x\0\r\0\n\0", 20) << notDocument
                                 << 0;
    // 1 << 20 is exactly 1 MiB, and the 9 bytes of the first line take the file just past the
    // limit.
    QTest::newRow("over 1 MiB") << QByteArray("Tab=Vox\r\n") + QByteArray(1 << 20, '7')
                                << QStringLiteral("larger than 1 MiB") << 0;
}

void TestDocuments::badDocumentChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(int, line);

    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    const QString good = at("good.qsf");
    // Gives the document a file and clears the start-up modified mark, so the later Open goes
    // straight to its dialog.
    p.push(chooseFile(good));
    QVERIFY(w->actFileSaveAsExecute());
    // Start unmodified, with a history entry and a snapshot, so that a load
    // applied in part would show in every one of them.
    w->Child<QSlider>("tbBass")->setValue(70);
    // Saving clears the modified mark but leaves the history entry of the bass change. The
    // snapshot that follows does not mark the document again.
    QVERIFY(w->actFileSaveExecute());
    w->actPlotSnapshotExecute();
    const WindowState before = capture(*w);
    QCOMPARE(before.curves, 2);
    QCOMPARE(before.history, 1);
    QVERIFY(!before.modified);

    const QString bad = at("bad.qsf");
    QVERIFY(writeFile(bad, content));
    SeenBox error;
    p.push(chooseFile(bad)); // no save question: nothing is modified
    p.push(press(QMessageBox::Ok, &error));
    w->actFileOpenExecute();
    QCOMPARE(p.unexpected, QString());
    // Proves that the error box did appear, since an answer left over would mean the bad file was
    // accepted in silence.
    QVERIFY(p.allUsed());

    QVERIFY2(error.text.startsWith(QStringLiteral("Cannot open ") + bad), qPrintable(error.text));
    QVERIFY2(error.text.contains(key), qPrintable(error.text));
    if (line > 0)
        QVERIFY2(error.text.contains(QStringLiteral("line %1").arg(line), Qt::CaseInsensitive),
                 qPrintable(error.text));
    // Failures inside compareState do not stop this test, so the checks after it still run.
    compareState(capture(*w), before);
    QVERIFY(!w->Child<QAction>("actFileRevert")->isEnabled());

    // Save still goes to the good file, not over the bad one.
    w->Child<QSlider>("tbMid")->setValue(10);
    QVERIFY(w->actFileSaveExecute());
    QCOMPARE(readAll(bad), content);
}

void TestDocuments::roundTripOfAFullyEditedDesign()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    w->Child<QTabWidget>("PageControl1")->setCurrentIndex(5); // Bench
    w->Child<QSlider>("tbBass")->setValue(13);
    w->Child<QSlider>("tbMid")->setValue(77);
    w->Child<QSlider>("tbTreble")->setValue(0);
    // Taken after the sliders were moved but before the components change, and used again below to
    // recognise a fresh start.
    const std::vector<std::string> defaults = allInfos();
    for (int i = 0; i < SymbolList.Count(); ++i)
        SymbolList.SetInfo(SymbolList.Names(i), editedInfo(*SymbolList.Objects(i)));
    const std::vector<std::string> edited = allInfos();
    // A component left unchanged would survive the round trip even if it were never saved or
    // loaded.
    for (std::size_t i = 0; i < edited.size(); ++i)
        QVERIFY2(edited[i] != defaults[i], edited[i].c_str());

    const QString path = at("design.qsf");
    p.push(chooseFile(path));
    QVERIFY(w->actFileSaveAsExecute());
    // Destroys the old window first. Assigning directly would build the new one while the old one
    // still existed, with both using the same global lists.
    w.reset();

    // A new start: the defaults are back until the file is opened.
    w = qm::test::freshMainWindow();
    // Shows that the edited values found later come from the file and are not left over in the
    // global list.
    QVERIFY(allInfos() == defaults);
    openFile(*w, p, path);
    QCOMPARE(p.unexpected, QString());
    QCOMPARE(w->ActivePageIndex(), 5);
    QCOMPARE(w->Child<QSlider>("tbBass")->value(), 13);
    QCOMPARE(w->Child<QSlider>("tbMid")->value(), 77);
    QCOMPARE(w->Child<QSlider>("tbTreble")->value(), 0);
    QVERIFY(allInfos() == edited);
    QVERIFY(!w->State().FModified);
}

void TestDocuments::revertReloadsTheFileInTheCaption()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    const QString first = at("first.qsf");
    QVERIFY(writeFile(first, "Pos1=10\r\nMR1=1000\r\n"));
    openFile(*w, p, first);
    QCOMPARE(w->Child<QSlider>("tbBass")->value(), 10);

    // Edits, then Revert: no question, the edits are gone.
    w->Child<QSlider>("tbBass")->setValue(60);
    // Changes the component table directly, so Revert has to restore both a slider and a
    // component.
    SymbolList.SetInfo("MR1", "4700");
    w->actFileRevertExecute();
    QCOMPARE(p.unexpected, QString());
    QCOMPARE(w->Child<QSlider>("tbBass")->value(), 10);
    QCOMPARE(SymbolList.GetInfo("MR1"), std::string("1000"));
    QVERIFY(!w->State().FModified);
    QCOMPARE(History.Count(), 0);

    // After Save As under a new name, Revert reads the file the caption names.
    w->Child<QSlider>("tbBass")->setValue(20);
    const QString second = at("second.qsf");
    p.push(chooseFile(second));
    QVERIFY(w->actFileSaveAsExecute());
    w->Child<QSlider>("tbBass")->setValue(30);
    w->actFileRevertExecute();
    QCOMPARE(p.unexpected, QString());
    QCOMPARE(w->Child<QSlider>("tbBass")->value(), 20);
    QCOMPARE(w->windowTitle(), captionFor(second, false));
}

void TestDocuments::saveQuestion()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // Shown first, because the test tells from isVisible() whether a close was refused.
    w->show();
    const QString named = at("named.qsf");
    // The later checks that this file is absent prove that cancelled saves wrote nothing, which
    // holds only if it was not there to begin with.
    QVERIFY(!QFile::exists(named));

    // Yes, then Save As cancelled: the window stays open with its changes.
    SeenBox box;
    p.push(press(QMessageBox::Yes, &box));
    p.push(cancel());
    // close() returns false when the window refuses the close event.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(w->State().FModified);
    QCOMPARE(box.title, QStringLiteral("Quillmark"));
    QCOMPARE(box.text, SaveQuestion);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    // Cancel abandons the close, and the Open before its dialog.
    p.push(press(QMessageBox::Cancel));
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    p.push(press(QMessageBox::Cancel));
    w->actFileOpenExecute();
    QVERIFY(p.allUsed());
    QCOMPARE(p.unexpected, QString());
    QVERIFY(w->State().FModified);
    QVERIFY(!QFile::exists(named));

    // Yes, then Save As cancelled: Open is abandoned before its dialog.
    p.push(press(QMessageBox::Yes));
    p.push(cancel());
    // Exactly two more dialogs may appear, the question and Save As. A third would be the Open
    // dialog coming up after the save was abandoned.
    const int shown = p.shown;
    w->actFileOpenExecute();
    QCOMPARE(p.shown, shown + 2);
    QCOMPARE(p.unexpected, QString());
    QVERIFY(w->State().FModified);

    // Open with the question answered No, then the dialog cancelled: nothing changes.
    p.push(press(QMessageBox::No));
    p.push(cancel());
    w->actFileOpenExecute();
    QVERIFY(w->State().FModified);
    QVERIFY(w->State().FFileName.isEmpty());

    // Yes with Save As completed: written, and the window closes.
    p.push(press(QMessageBox::Yes));
    p.push(chooseFile(named));
    QVERIFY(w->close());
    QVERIFY(QFile::exists(named));
    QVERIFY(!w->State().FModified);

    // Not modified: no question at all.
    w->show();
    QVERIFY(w->close());

    // Esc and the box's own close button are Cancel: the window stays open
    // with its changes. Then No discards and closes.
    w->show();
    w->Child<QSlider>("tbTreble")->setValue(5);
    // Kept to show at the end that discarding the treble change left the file untouched.
    const QByteArray saved = readAll(named);
    int answer = 0;
    // Unlike press(), this runs the real dialog, because the key press and the close button must
    // go through its own handling. The result is also stored in answer for the test to compare.
    const auto dismiss = [&answer](bool byEscape) {
        return [byEscape, &answer](QDialog& d) {
            // Queued before exec() and carried out by the dialog's event loop. With the dialog as
            // context, the timer is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, &d, [&d, byEscape] {
                if (byEscape)
                    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
                else
                    d.close();
            });
            // Should neither work, No ends the wait, and the test fails.
            QTimer::singleShot(2000, &d, [&d] {
                if (auto* box = qobject_cast<QMessageBox*>(&d))
                    box->button(QMessageBox::No)->click();
            });
            answer = d.exec();
            return answer;
        };
    };
    for (const bool byEscape : {true, false}) {
        p.push(dismiss(byEscape));
        QVERIFY(!w->close());
        // Needed besides the refused close: it tells Cancel from another result that would also
        // keep the window open.
        QCOMPARE(answer, int(QMessageBox::Cancel));
        QVERIFY(w->isVisible());
        QVERIFY(w->State().FModified);
        QCOMPARE(w->Child<QSlider>("tbTreble")->value(), 5);
    }
    p.push(press(QMessageBox::No));
    QVERIFY(w->close());
    QCOMPARE(readAll(named), saved);
    QCOMPARE(p.unexpected, QString());
    QVERIFY(p.allUsed());
}

void TestDocuments::failedSaveKeepsOldFileAndModifiedMark_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");
    // Decides what must survive the failure: an opened document keeps its file and Save, an
    // untitled one stays untitled.
    QTest::addColumn<bool>("opened"); // a document was open before the Save As
    QTest::newRow("directory that does not exist, untitled")
        << QStringLiteral("missing/doc.qsf") << false << false;
    QTest::newRow("read-only file, untitled") << QStringLiteral("locked.qsf") << true << false;
    QTest::newRow("read-only file, opened document") << QStringLiteral("locked.qsf") << true << true;
    QTest::newRow("directory that does not exist, opened document")
        << QStringLiteral("missing/doc.qsf") << false << true;
}

void TestDocuments::failedSaveKeepsOldFileAndModifiedMark()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(bool, opened);

    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    // Empty for an untitled document, so one comparison with FFileName serves both cases below.
    const QString original = opened ? at("original.qsf") : QString();
    if (opened) {
        QVERIFY(writeFile(original, "Pos1=10\r\n"));
        openFile(*w, p, original);
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 10);
    }
    w->Child<QSlider>("tbBass")->setValue(70);
    const QString path = at(name);
    const QByteArray old("Tab=Vox\r\nPos1=1\r\n");
    if (readOnly) {
        QVERIFY(writeFile(path, old));
        // The file is written first and locked afterwards. Its directory stays writable, so a save
        // that swaps in a new file must still respect the lock.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    // Directories are listed too, so a save that created "missing" on its own would be noticed.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    const QString caption = w->windowTitle();
    QVERIFY(caption.endsWith(QStringLiteral(" *")));

    SeenBox error;
    p.push(chooseFile(path));
    p.push(press(QMessageBox::Ok, &error));
    QVERIFY(!w->actFileSaveAsExecute());
    QCOMPARE(p.unexpected, QString());
    QVERIFY2(error.text.startsWith(QStringLiteral("Cannot save ") + path), qPrintable(error.text));

    // The refused name is not taken: caption, Save and Revert keep to the document's own.
    QVERIFY(w->State().FModified);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->State().FFileName, original);
    QCOMPARE(w->Child<QAction>("actFileSave")->isEnabled(), opened);
    if (readOnly)
        QCOMPARE(readAll(path), old);
    else
        QVERIFY(!QFile::exists(path));
    // No temporary file left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), before);

    if (opened) {
        // Revert must read the document's own file, with Pos1=10, and not the name that was just
        // refused. The save after it must go to that file as well.
        w->actFileRevertExecute();
        QCOMPARE(p.unexpected, QString());
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 10);
        QCOMPARE(w->windowTitle(), captionFor(original, false));
        w->Child<QSlider>("tbBass")->setValue(30);
        QVERIFY(w->actFileSaveExecute());
        QVERIFY(readAll(original).contains("Pos1=30\r\n"));
    } else {
        // The save question's Yes asks for a name again; cancelled, the window stays open.
        p.push(press(QMessageBox::Yes));
        p.push(cancel());
        // False tells the caller not to go on. The title checked next proves that Yes led to the
        // Save As dialog and not to a save under the refused name.
        QVERIFY(!w->QuerySave());
        QCOMPARE(p.lastTitle, QStringLiteral("Save tonestack file"));
    }
    QVERIFY(p.allUsed());
    if (readOnly) {
        QCOMPARE(readAll(path), old);
        // Made writable again because the next row writes a file of the same name.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void TestDocuments::saveOnAFullDiskKeepsTheOldFile()
{
    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    w->show();
    // A directory of its own lets the listing below demand full.qsf and nothing else.
    QTemporaryDir own;
    const QString path = own.filePath("full.qsf");
    p.push(chooseFile(path));
    QVERIFY(w->actFileSaveAsExecute());
    const QByteArray old = readAll(path);
    // Makes sure the limit of 100 bytes really cuts the write short.
    QVERIFY(old.size() > 500);
    w->Child<QSlider>("tbBass")->setValue(20);
    QCOMPARE(w->windowTitle(), captionFor(path, true));

    // Ctrl+S: the write stops at 100 bytes.
    SeenBox error;
    p.push(press(QMessageBox::Ok, &error));
    // Starts as true, so the check below passes only if the save itself reported failure.
    bool saved = true;
    {
        // The limit holds to the end of this block, so the checks that follow run without it.
        FileSizeLimit limit(100);
        QVERIFY(limit.active());
        saved = w->actFileSaveExecute();
    }
    QVERIFY(!saved);
    QCOMPARE(p.unexpected, QString());
    QVERIFY2(error.text.startsWith(QStringLiteral("Cannot save ") + path), qPrintable(error.text));
    QCOMPARE(readAll(path), old);
    QVERIFY(w->State().FModified);
    QCOMPARE(w->windowTitle(), captionFor(path, true));
    QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.qsf")});
    // EFBIG is the system's error for a write past the file size limit, and its text has to reach
    // the user at the end of the message.
    QVERIFY2(error.text.endsWith(qt_error_string(EFBIG)),
             qPrintable(error.text)); // the reason, not "Unknown error"

    // Yes on close: the failed save keeps the window open with its changes.
    p.push(press(QMessageBox::Yes));
    p.push(press(QMessageBox::Ok, &error));
    // Starts as true for the same reason as saved above: only a refused close can turn it false.
    bool closed = true;
    {
        FileSizeLimit limit(100);
        closed = w->close();
    }
    QVERIFY(!closed);
    QVERIFY(w->isVisible());
    QVERIFY(w->State().FModified);
    QCOMPARE(readAll(path), old);
    QVERIFY(p.allUsed());
    QCOMPARE(p.unexpected, QString());

    // Room again: the same save goes through.
    QVERIFY(w->actFileSaveExecute());
    QVERIFY(!w->State().FModified);
    QVERIFY(readAll(path).contains("Pos1=20\r\n"));
}

void TestDocuments::pipesAndDevicesAreRefusedWithoutReading()
{
    // Opening the pipe would wait for a writer for ever; /dev/zero never ends.
    QTemporaryDir own;
    const QString fifo = own.filePath("x.qsf");
    // The name is converted to the file system's encoding for the system call, which returns 0 on
    // success.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = own.filePath("zero.qsf"); // the dialog would add ".qsf" to a plain /dev/zero
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));

    ScriptedPrompter p;
    auto w = qm::test::freshMainWindow();
    const QString good = own.filePath("good.qsf");
    p.push(chooseFile(good));
    QVERIFY(w->actFileSaveAsExecute());
    // The state after a completed Save As, which both refused files must leave as it is.
    const WindowState before = capture(*w);
    // The second path is a symbolic link, so the type that counts is that of its target. If either
    // were opened and read, the test would hang instead of failing.
    for (const QString& path : {fifo, zero}) {
        SeenBox error;
        p.push(chooseFile(path));
        p.push(press(QMessageBox::Ok, &error));
        w->actFileOpenExecute();
        QCOMPARE(p.unexpected, QString());
        QVERIFY(p.allUsed());
        QCOMPARE(error.text, QStringLiteral("Cannot open %1: not a regular file").arg(path));
        compareState(capture(*w), before);
    }
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestDocuments)
#include "test_documents.moc"
