// The main window driven as a user drives it: start-up, the tone controls and
// tabs with their history records, undo and redo, the plot commands, resizing
// and help.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QCursor>
#include <QTest>
#include <QUrl>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "app/gui/pagetabs.h"
#include "model/gui/aboutbox.h"
#include "history/gui/historydialog.h"
#include "calc/calcparams.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "history/core/history.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/symbol.h"
#include "model/gui/schematic.h"
#include "plot/gui/plotter.h"
#include "testsupport.h"

using namespace qm;

namespace {

// The response of circuit `key` at sweep point `a` for the given bar positions,
// computed straight from the component list.
double Expected(std::string_view key, int bass, int mid, int treble, int a)
{
    // The circuit is looked up by key, its parameters are filled from the component list with the
    // three given bar positions, and the circuit's own response function is evaluated at the
    // frequency of point a. SymbolList is read at the time of the call, so a component edited
    // earlier in a test counts here too: after FR1 becomes 220k, the expected Fender curve is the
    // one for 220k.
    const TCircuit& c = Library().Get(key);
    TCalcParams params{};
    FillCalcParams(c, DesignFromList(c, {{"Bass", bass}, {"Mid", mid}, {"Treble", treble}}, SymbolList),
                   params);
    return ResponseOf(c.key)(params, PointFrequency(a));
}

// Points evaluated at every resolution (no interpolation involved).
constexpr int ProbePoints[] = {128, 256, 384, 512, 572};

// Compares a stored curve with freshly computed values at the probe points. In this program's
// tests index 0 holds the live curve and 1 upwards hold snapshots, newest first. The comparison is
// exact, with no tolerance, so the stored value and Expected() must come from the same arithmetic
// on the same inputs.
bool CurveIs(int k, std::string_view key, int bass, int mid, int treble)
{
    // The probes from 128 to 512 lie 128 apart, which the steps 16, 4 and 1 all divide. 572 is 60
    // past 512, and 16 does not divide 60, so at Low it must be evaluated apart from that grid. A
    // new probe has to be a point that Low evaluates as well, or the check meets an interpolated
    // value.
    for (int a : ProbePoints)
        if (Curves[k][a] != Expected(key, bass, mid, treble, a))
            return false;
    return true;
}

// History records hold std::string while the expected captions are QString. The conversion reads
// the bytes as UTF-8, so both sides can be compared, and printed on failure, as QString.
QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

// Builds a scripted answer for the colour dialog. The lambda copies its captures, including the
// shownFirst pointer, so the QColor it points at must still exist when the dialog opens. With
// accept false the new colour is still set before the dialog is rejected, which lets a test show
// that a cancelled choice is ignored.
test::ScriptedPrompter::Answer ChooseColour(QColor chosen, QColor* shownFirst = nullptr, bool accept = true)
{
    return [=](QDialog& d) {
        auto* dialog = qobject_cast<QColorDialog*>(&d);
        // A dialog of another type is turned down, and shownFirst keeps the value it had, so the
        // test fails on its own checks instead of acting on the wrong dialog.
        if (!dialog)
            return int(QDialog::Rejected);
        // The dialog's opening colour has to be read before setCurrentColor() replaces it, or the
        // test would see its own choice.
        if (shownFirst)
            *shownFirst = dialog->currentColor();
        dialog->setCurrentColor(chosen);
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    };
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its data, so a test
// gets a new window on freshly reset program state. That state is global (History, Curves,
// SymbolList and the plot settings), which is why tests compare the window with these globals as
// well as with its own widgets. A test function takes its rows from the slot with the same name
// plus _data.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> w;
    // Answers nothing: a dialog that a test did not ask for is recorded, not waited for.
    std::unique_ptr<test::ScriptedPrompter> unexpectedDialogs;

    // Finds a label by object name among the window's descendants and gives null when there is
    // none. The callers check the pointer with QVERIFY first, so that a missing label is reported
    // as a failure and not as a crash.
    QLabel* label(const char* name) const { return w->findChild<QLabel*>(QString::fromLatin1(name)); }

    // Where a control stands in the window's client area.
    QRect inClient(const QWidget* control) const
    {
        // Mapping to the central widget leaves out the menu bar and the window frame, whose
        // heights differ between platforms, so the rectangles can be compared with fixed design
        // numbers. mapTo() needs the central widget to be an ancestor of the control.
        return QRect(control->mapTo(w->centralWidget(), QPoint(0, 0)), control->size());
    }

    // The strip that shows the tabs and takes the clicks. It is a separate widget from the tab bar
    // built into QTabWidget, which stays hidden, so mouse and key events must go to this one.
    TPageTabs* tabs() const { return w->findChild<TPageTabs*>(QStringLiteral("PageControl1Tabs")); }

    void clickTab(int index)
    {
        // Clicks the middle of a tab as a user would and checks that the page follows. QVERIFY and
        // QCOMPARE return from this helper alone on failure: the failure is recorded, but the
        // calling test goes on to its next line.
        TPageTabs* strip = tabs();
        QVERIFY(strip);
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), index);
    }

private slots:
    void init()
    {
        // The prompter is made first so that a dialog raised while the window is being built is
        // caught too. The program state is reset before the window is constructed, because the
        // window reads that state as it starts.
        unexpectedDialogs = std::make_unique<test::ScriptedPrompter>();
        ResetProgramState();
        w = std::make_unique<TfrmMain>();
        w->show();
        // Several tests check visibility, painted colours or exact geometry, and these hold only
        // once the window is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanup()
    {
        // The window goes first, while a prompter is still there to catch a dialog raised during
        // its destruction, and the global state is reset after nothing uses it any more. The list
        // of unexpected dialogs is copied out before its owner is deleted.
        w.reset();
        ResetProgramState();
        const QString unexpected = unexpectedDialogs->unexpected;
        unexpectedDialogs.reset();
        // This check comes last because QVERIFY2 returns on failure. Placed earlier, it would
        // leave the window or the changed global state behind for the next test.
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected));
    }

    void startUpState()
    {
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 0);
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->tabText(0), QStringLiteral("Marshall"));
        // The tool tip is still the general instruction here. Once a bar has moved, its tip shows
        // the position instead, for example "80%".
        for (QSlider* bar :
             {w->Child<QSlider>("tbBass"), w->Child<QSlider>("tbMid"), w->Child<QSlider>("tbTreble")}) {
            QCOMPARE(bar->value(), 50);
            QVERIFY(bar->isEnabled());
            QCOMPARE(bar->toolTip(), QStringLiteral("Move the control left and right to alter the response"));
        }
        QCOMPARE(w->State().FBassPos, 50);
        QCOMPARE(w->State().FMidPos, 50);
        QCOMPARE(w->State().FTreblePos, 50);
        QVERIFY(w->Child<QAction>("Medium1")->isChecked());
        QVERIFY(!w->Child<QAction>("Low1")->isChecked());
        QVERIFY(!w->Child<QAction>("High1")->isChecked());
        // The step is the distance between evaluated curve points: 16 for Low, 4 for Medium and 1
        // for High. Start-up is at Medium.
        QCOMPARE(w->State().FResolutionStep, 4);
        // A new document counts as modified from the start, hence the asterisk behind the caption
        // although no file has been named.
        QCOMPARE(w->windowTitle(), QStringLiteral("Quillmark 1.4 <empty file> *"));
        QVERIFY(w->State().FModified);
        QVERIFY(w->State().FCreated);
        // Save is disabled in spite of the modified flag, because it depends on a file name being
        // set. Undo and Redo are disabled because the history is empty.
        for (QAction* a : {w->Child<QAction>("actFileSave"), w->Child<QAction>("actFileRevert"),
                           w->Child<QAction>("actEditUndo"), w->Child<QAction>("actEditRedo")})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QCOMPARE(History.Count(), 0);
        QCOMPARE(w->Child<QLabel>("labPtBass")->text(), QStringLiteral("Log B"));
        QCOMPARE(w->Child<QLabel>("labPtMid")->text(), QStringLiteral("Linear"));
        QCOMPARE(w->Child<QLabel>("labPtTreble")->text(), QStringLiteral("Linear"));
        QVERIFY(label("labMR3"));
        // The label is found by the component's name with "lab" in front, here MR3 of the Marshall
        // circuit, and shows the value in its printed form.
        QCOMPARE(label("labMR3")->text(), QStringLiteral("1MΩ"));
        QVERIFY(CurveIs(0, "marshall", 50, 50, 50));

        // Design geometry, and the plot at its place beside the left column.
        QCOMPARE(w->centralWidget()->size(), QSize(735, 472));
        // The plot ends 8 pixels short of the client area on both sides: 320 + 407 = 727 = 735 - 8
        // across, and 28 + 436 = 464 = 472 - 8 down. The resizing test relies on the same margins
        // at a larger size.
        QCOMPARE(inClient(w->Child<TPlotter>("FPlotter")), QRect(320, 28, 407, 436));
        QCOMPARE(inClient(w->Child<QTabWidget>("PageControl1")), QRect(8, 8, 298, 305));
        QCOMPARE(inClient(w->Child<QPushButton>("btnSnapshot")).x(),
                 inClient(w->Child<TPlotter>("FPlotter")).x());

        // The page order is part of the contract, since other tests select pages by number: 1 is
        // Fender, 2 is Vox and 5 is Bench. Object names and captions are listed separately because
        // they do not match for every page, as with tabBaxa1, which shows "James".
        static const char* const names[8] = {"tabMarshall", "tabFender", "tabVox",  "tabBaxa1",
                                             "tabEseries",  "tabSBench", "tabMuff", "tabHiwatt"};
        static const char* const captions[8] = {"Marshall", "Fender", "Vox",      "James",
                                                "E series", "Bench",  "Big muff", "Hiwatt"};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(w->Child<QTabWidget>("PageControl1")->widget(i)->objectName(),
                     QString::fromLatin1(names[i]));
            QCOMPARE(w->Child<QTabWidget>("PageControl1")->tabText(i), QString::fromLatin1(captions[i]));
        }
    }

    void commandTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("enabled");
        // The row's name doubles as the object name used to find the action, so it must match
        // exactly. An empty key means that the command has no shortcut and an empty hint that it
        // has no status tip. Commands count as enabled unless the row says otherwise.
        auto row = [](const char* name, const char* text, QKeySequence key, const char* hint,
                      bool enabled = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text) << key
                                << QString::fromLatin1(hint) << enabled;
        };
        row("actFileOpen", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O), "Open an existing saved file");
        row("actFileRevert", "&Revert", {}, "Revert to the previous file on disk", false);
        row("actFileSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), "Save the current file", false);
        row("actFileSaveAs", "Save &As...", {}, "Save the current file with a new name");
        row("actFilePrint", "&Print", QKeySequence(Qt::CTRL | Qt::Key_P), "Prints the current plot");
        row("actFilePrintSetup", "Print s&etup...", {}, "Sets the printer up");
        row("actFileExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4), "Exits the application");
        row("actEditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "", false);
        row("actEditRedo", "&Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), "", false);
        row("actPlotSnapshot", "&Snapshot", {}, "Take a snapshot of the current trace");
        row("actPlotClear", "&Clear", {}, "Clear all plotted traces");
        row("actPlotExample", "S&weep", {}, "Produce an example of min/mid/max for each control");
        row("actPlotSweepPart", "Sweep &part...", {},
            "One snapshot for each of several values of a part or of the load");
        row("actPlotResetControls", "&Reset controls", {}, "Reset the controls to a central position");
        row("actPlotSetColour", "Set c&olour...", {}, "Sets the plot colour");
        row("actPlotCycleColour", "&Cycle colours automatically", {},
            "Cycles the colours every time you produce a change to a component value");
        row("Low1", "&Low", QKeySequence(Qt::CTRL | Qt::Key_L), "");
        row("Medium1", "&Medium", QKeySequence(Qt::CTRL | Qt::Key_M), "");
        row("High1", "&High", QKeySequence(Qt::CTRL | Qt::Key_H), "");
        row("Autoscale1", "Auto Y scale", {}, "");
        row("Contents1", "&Contents", QKeySequence(Qt::Key_F1), "");
        row("About1", "&About...", {}, "");
        // These two commands exist but are both disabled and hidden, and commandTable() picks them
        // out by name to expect that. They are therefore absent from the Help menu text in
        // menusAndButtons().
        row("actHelpHistory", "&History", {}, "", false);
        row("actHelpLog", "&Log results", {}, "", false);
    }
    void commandTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QKeySequence, key);
        QFETCH(QString, hint);
        QFETCH(bool, enabled);
        // The lookup goes by name because the action varies from row to row. The enabled states
        // belong to a window just opened, with no file name and an empty history.
        auto* a = w->findChild<QAction*>(name);
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), key);
        QCOMPARE(a->statusTip(), hint);
        QCOMPARE(a->isEnabled(), enabled);
        // Visibility and checkability are worked out from the name instead of having columns of
        // their own. A new checkable command has to be added to the list below, or its row fails
        // at the isCheckable() comparison.
        const bool hidden = name == QLatin1String("actHelpHistory") || name == QLatin1String("actHelpLog");
        QCOMPARE(a->isVisible(), !hidden);
        const bool checkable = name == QLatin1String("Low1") || name == QLatin1String("Medium1") ||
                               name == QLatin1String("High1") || name == QLatin1String("Autoscale1") ||
                               name == QLatin1String("actPlotCycleColour");
        QCOMPARE(a->isCheckable(), checkable);
        // Medium1 is left out because it is the resolution in use at start-up and so is checked.
        // The other checkable commands start unchecked.
        if (checkable && name != QLatin1String("Medium1"))
            QVERIFY(!a->isChecked());
    }

    void menusAndButtons()
    {
        // Each menu is flattened to one string, such as "&Resolution:&Low|&Medium|&High|-|Auto Y
        // scale", with "-" for a separator. Order, wording and accelerator marks are compared in
        // one go, so a new or renamed command has to be entered here as well. Hidden actions are
        // skipped.
        QStringList menus;
        for (QAction* top : w->menuBar()->actions()) {
            QStringList items;
            for (QAction* a : top->menu()->actions())
                if (a->isVisible())
                    items << (a->isSeparator() ? QStringLiteral("-") : a->text());
            menus << top->text() + QLatin1Char(':') + items.join(QLatin1Char('|'));
        }
        QCOMPARE(
            menus,
            QStringList({
                QStringLiteral(
                    "&File:&Open...|Open examp&le|&Revert|&Save|Save &As...|&Import circuit...|Rename pa&ge...|Remo&ve "
                    "page|I&mport|Expor&t|Export SPICE "
                    "&netlist...|-|&Print|Print s&etup...|-|E&xit"),
                QStringLiteral("&Edit:&Undo|&Redo|-|&Copy plot|-|&Snap parts to series|S&eries"),
                QStringLiteral(
                    "&Plot:&Snapshot|&Clear|S&weep|Sweep &part...|-|&Reset controls|-|"
                    "Set c&olour...|&Cycle colours automatically|-|&Legend|&Figures|Traces an&d reference|-|"
                    "&Tolerance band|Tolera&nces...|Part r&anking|-|F&it to curve...|Ali&gn measured "
                    "curves at 1 kHz|R&emove measured curves...|-|&View|&Markers"),
                QStringLiteral("&Resolution:&Low|&Medium|&High|-|Auto Y scale"),
                QStringLiteral("&Audio:&Play|-|&B: reference snapshot|B&ypass|&Level-matched|Soft l&imit|-|"
                               "Audio pa&nel|&Settings..."),
                QStringLiteral("&Help:&Contents|&About..."),
            }));

        // Pairs a button with the command it stands for. The last field tells whether the button's
        // tool tip must repeat the command's status tip; for Button2 that comparison is left out.
        struct B {
            QPushButton* b;
            QAction* a;
            QRect r;
            bool hint;
        };
        const B buttons[] = {
            {w->Child<QPushButton>("btnSnapshot"), w->Child<QAction>("actPlotSnapshot"),
             QRect(320, 0, 75, 18), true},
            {w->Child<QPushButton>("btnClear"), w->Child<QAction>("actPlotClear"), QRect(408, 0, 75, 18),
             true},
            {w->Child<QPushButton>("Button1"), w->Child<QAction>("actPlotExample"), QRect(496, 0, 75, 18),
             true},
            {w->Child<QPushButton>("Button2"), w->Child<QAction>("actPlotResetControls"),
             QRect(8, 424, 88, 18), false},
        };
        for (const B& b : buttons) {
            QCOMPARE(inClient(b.b), b.r);
            // Accelerator marks are removed from both texts, since button and menu command may
            // mark different letters or none. The rest of the wording must be the same.
            QCOMPARE(QString(b.b->text()).remove(QLatin1Char('&')),
                     QString(b.a->text()).remove(QLatin1Char('&')));
            if (b.hint)
                QCOMPARE(b.b->toolTip(), b.a->statusTip());
            // The spy is attached before the click and counts exactly one trigger. A button wired
            // to its action twice would give 2, and one that bypassed the action would give 0.
            QSignalSpy spy(b.a, &QAction::triggered);
            QTest::mouseClick(b.b, Qt::LeftButton);
            QCOMPARE(spy.count(), 1);
        }
    }

    void captionForms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty") << QString() << false << QStringLiteral("Quillmark 1.4 <empty file>");
        QTest::newRow("empty, modified")
            << QString() << true << QStringLiteral("Quillmark 1.4 <empty file> *");
        QTest::newRow("path") << QStringLiteral("/home/u/amp.qsf") << false
                              << QStringLiteral("Quillmark 1.4 [/home/u/amp.qsf]");
        QTest::newRow("path, modified") << QStringLiteral("/home/u/amp.qsf") << true
                                        << QStringLiteral("Quillmark 1.4 [/home/u/amp.qsf] *");
    }
    void captionForms()
    {
        QFETCH(QString, file);
        QFETCH(bool, modified);
        QFETCH(QString, caption);
        // Name and flag are set independently, which gives the four forms of the caption: with or
        // without a path in brackets, and with or without the asterisk.
        w->SetFileName(file);
        w->SetModified(modified);
        QCOMPARE(w->windowTitle(), caption);
        // Save follows the file name alone. With a path it is enabled even for an unmodified
        // document, and without one it stays disabled even when there are changes.
        QCOMPARE(w->Child<QAction>("actFileSave")->isEnabled(), !file.isEmpty());

        // The caption is written only when its text changes.
        QSignalSpy spy(w.get(), &QWidget::windowTitleChanged);
        // The spy was created after the first caption was set, so it counts just these repeats.
        // Both leave the text as it was and must not signal a title change.
        w->SetModified(modified);
        w->UpdateCaption();
        QCOMPARE(spy.count(), 0);
    }

    void bassDragIsOneEntry()
    {
        // Three page steps of 10 take the bar from 50 to 80. Successive moves of the same bar
        // merge into the last record: its redo value is replaced each time (60, 70, 80), while its
        // undo value stays at the 50 where the first move began.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w->Child<QSlider>("tbBass"), Qt::Key_PageUp);
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 80);
        QCOMPARE(History.Count(), 1);
        const TStackHistoryEntry& e = History.Items(0);
        QCOMPARE(e.RCommand, hcControlChange);
        // In a record the R fields hold what redo restores and the U fields what undo restores.
        // For a control change these are the new and old positions together with the control's
        // name, which is the same on both sides.
        QCOMPARE(e.RInt, 80);
        QCOMPARE(e.UInt, 50);
        QCOMPARE(e.RString, std::string("Bass"));
        QCOMPARE(e.UString, std::string("Bass"));
        QCOMPARE(e.Note, std::string("Bass control change"));
        QCOMPARE(w->State().FBassPos, 80);
        QCOMPARE(w->Child<QSlider>("tbBass")->toolTip(), QStringLiteral("80%"));
        // The record's note is added to the command's text and status tip. The menu text keeps its
        // accelerator mark and the status tip has none.
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo Bass control change"));
        QCOMPARE(w->Child<QAction>("actEditUndo")->statusTip(), QStringLiteral("Undo Bass control change"));
        QVERIFY(w->Child<QAction>("actEditUndo")->isEnabled());
        QVERIFY(!w->Child<QAction>("actEditRedo")->isEnabled());
        QVERIFY(CurveIs(0, "marshall", 80, 50, 50));
    }

    // The hint under the pointer follows the bar at once, as while dragging it.
    void hintFollowsTheBarUnderThePointer()
    {
        // The tip appears only while the pointer is over the bar, so the pointer is moved to the
        // bar's centre in screen coordinates. Some platforms do not let a program place the
        // pointer; the test is then skipped, as its precondition cannot be met.
        const QPoint centre =
            w->Child<QSlider>("tbMid")->mapToGlobal(w->Child<QSlider>("tbMid")->rect().center());
        QCursor::setPos(centre);
        if (QCursor::pos() != centre)
            QSKIP("this platform cannot place the pointer");
        w->Child<QSlider>("tbMid")->setValue(75);
        // The first showing may take a moment, hence the waiting form of the check. After that the
        // text is compared directly, because an open tip has to change together with the bar, also
        // at the ends 0 and 100.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("75%"));
        w->Child<QSlider>("tbMid")->setValue(0);
        QCOMPARE(QToolTip::text(), QStringLiteral("0%"));
        w->Child<QSlider>("tbMid")->setValue(100);
        QCOMPARE(QToolTip::text(), QStringLiteral("100%"));
        // The tip belongs to the application and not to this window, so it is closed here and does
        // not stay open into the next test.
        QToolTip::hideText();
    }

    void bassMidBassIsThreeEntries()
    {
        // Moves merge only with the latest record of the same control. The Mid move stands between
        // the two Bass moves, so the second Bass move opens a new record, which undoes to 60 and
        // not to the original 50.
        w->Child<QSlider>("tbBass")->setValue(60);
        w->Child<QSlider>("tbMid")->setValue(40);
        w->Child<QSlider>("tbBass")->setValue(70);
        QCOMPARE(History.Count(), 3);
        struct R {
            const char* name;
            int r, u;
        };
        const R expected[] = {{"Bass", 60, 50}, {"Mid", 40, 50}, {"Bass", 70, 60}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(History.Items(i).RString, std::string(expected[i].name));
            QCOMPARE(History.Items(i).RInt, expected[i].r);
            QCOMPARE(History.Items(i).UInt, expected[i].u);
        }
        QCOMPARE(w->Child<QSlider>("tbMid")->toolTip(), QStringLiteral("40%"));
        QVERIFY(CurveIs(0, "marshall", 70, 40, 50));
    }

    void tabChange_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("caption");
        // One character per row in the order bass, mid, treble, with "-" for a row the circuit
        // does not use. Such a row also shows "n/a" as its taper. Page 0 has no entry because it
        // is already selected at start-up, so clicking it changes nothing.
        QTest::addColumn<QString>("rows"); // enabled rows, b m t
        QTest::addColumn<QStringList>("tapers");
        QTest::newRow("Fender") << 1 << "Fender"
                                << "bmt" << QStringList{"Log A", "Linear", "Log A"};
        QTest::newRow("Vox") << 2 << "Vox"
                             << "b-t" << QStringList{"Log A", "n/a", "Log A"};
        QTest::newRow("James") << 3 << "James"
                               << "b-t" << QStringList{"Log B", "n/a", "Log B"};
        QTest::newRow("E series") << 4 << "E series"
                                  << "b-t" << QStringList{"Log A", "n/a", "Log A"};
        QTest::newRow("Bench") << 5 << "Bench"
                               << "bmt" << QStringList{"Log B", "Log B", "Log B"};
        QTest::newRow("Big muff") << 6 << "Big muff"
                                  << "-m-" << QStringList{"n/a", "Linear", "n/a"};
        QTest::newRow("Hiwatt") << 7 << "Hiwatt"
                                << "bmt" << QStringList{"Log B", "Linear", "Linear"};
    }
    void tabChange()
    {
        QFETCH(int, page);
        QFETCH(QString, caption);
        QFETCH(QString, rows);
        QFETCH(QStringList, tapers);
        // Some platform themes add accelerator marks to tab texts; the record
        // still carries the circuit's own caption.
        for (int i = 0; i < w->Child<QTabWidget>("PageControl1")->count(); ++i)
            w->Child<QTabWidget>("PageControl1")
                ->setTabText(i, QLatin1Char('&') + w->Child<QTabWidget>("PageControl1")->tabText(i));
        // The Treble move makes record 0, so the tab change is expected as record 1. The position
        // 30 must also carry over to the new circuit, which the curve check at the end confirms.
        w->Child<QSlider>("tbTreble")->setValue(30);
        // Cleared so that the modified flag found afterwards can come only from the tab change.
        w->SetModified(false);
        clickTab(page);

        QCOMPARE(History.Count(), 2);
        const TStackHistoryEntry& e = History.Items(1);
        QCOMPARE(e.RCommand, hcTabChange);
        QCOMPARE(e.RInt, page);
        QCOMPARE(Text(e.RString), caption);
        // The undo side names the page being left, by index and caption. The test starts on page
        // 0, hence 0 and "Marshall".
        QCOMPARE(e.UInt, 0);
        QCOMPARE(e.UString, std::string("Marshall"));
        QCOMPARE(Text(e.Note), QStringLiteral("tab change to ") + caption);
        QCOMPARE(w->State().FTabIndex, page);
        QCOMPARE(w->State().FTabCaption, caption);
        QVERIFY(w->State().FModified);

        const std::array<QWidget*, 3> names = {w->Child<QLabel>("labBass"), w->Child<QLabel>("labMid"),
                                               w->Child<QLabel>("labTreble")};
        const std::array<QSlider*, 3> bars = {w->Child<QSlider>("tbBass"), w->Child<QSlider>("tbMid"),
                                              w->Child<QSlider>("tbTreble")};
        const std::array<QLabel*, 3> tapersShown = {
            w->Child<QLabel>("labPtBass"), w->Child<QLabel>("labPtMid"), w->Child<QLabel>("labPtTreble")};
        // The name, bar and taper label of a row are enabled or greyed together. A row without use
        // is greyed but stays visible, so the layout is the same for all circuits.
        for (int r = 0; r < 3; ++r) {
            const bool on = rows.at(r) != QLatin1Char('-');
            QCOMPARE(names[r]->isEnabled(), on);
            QCOMPARE(bars[r]->isEnabled(), on);
            QCOMPARE(tapersShown[r]->isEnabled(), on);
            QVERIFY(bars[r]->isVisible());
            QCOMPARE(tapersShown[r]->text(), tapers[r]);
        }
        // A greyed bar keeps its position and cannot be moved by the user.
        for (QSlider* bar : bars)
            if (!bar->isEnabled()) {
                const int before = bar->value();
                QTest::keyClick(bar, Qt::Key_PageUp);
                QCOMPARE(bar->value(), before);
            }
        // Still two records: the key presses on greyed bars have added nothing.
        QCOMPARE(History.Count(), 2);
        // The page number is used directly as an index into the circuit library, so the tabs and
        // the library must keep the same order.
        QVERIFY(CurveIs(0, Library().At(page).key, 50, 50, 30));
    }

    // At the design size every caption has a whole tab of its own on the
    // strip, none hidden, cut or overlapping, and no tab covers the page.
    void allTabsShownAtTheDesignSize()
    {
        TPageTabs* strip = tabs();
        QVERIFY(strip);
        // The built-in tab bar must be hidden, or two sets of tabs would appear. The strip takes
        // over its job and shows the eight captions in two rows.
        QVERIFY(!w->Child<QTabWidget>("PageControl1")->tabBar()->isVisible());
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->toolTip(), QStringLiteral("Double-click on any component value to change it"));
        QCOMPARE(strip->count(), 8);
        QCOMPARE(strip->rowCount(), 2);
        // This local rectangle hides the member function inClient() for the rest of the test,
        // which is why the mapping is written out here. The strip must lie within the tab widget's
        // start-up rectangle.
        const QRect inClient(strip->mapTo(w->centralWidget(), QPoint(0, 0)), strip->size());
        QVERIFY(QRect(8, 8, 298, 305).contains(inClient));

        // The rows stay where they are whichever tab is selected: the first
        // four captions on top, the last four next to the page.
        std::vector<QRect> first;
        for (int i = 0; i < 8; ++i)
            first.push_back(strip->tabRect(i));
        // The selections cover both rows: the first tab and the last tab of the top row, and one
        // tab of the bottom row. Positions recorded before any selection are the reference, so a
        // strip that moved the selected row next to the page would fail.
        for (int selected : {0, 6, 3}) {
            w->SelectPage(selected);
            QWidget* page = w->Child<QTabWidget>("PageControl1")->currentWidget();
            // The page's rectangle is first taken in the tab widget's coordinates and then shifted
            // by the strip's position, so that it can be compared with tabRect(), which counts
            // from the strip's own corner.
            const QRect pageRect =
                QRect(page->mapTo(w->Child<QTabWidget>("PageControl1"), QPoint(0, 0)), page->size())
                    .translated(-strip->pos());
            QVERIFY(page->isVisible());
            QVERIFY(pageRect.height() > 200);
            for (int i = 0; i < 8; ++i) {
                const QRect r = strip->tabRect(i);
                QVERIFY2(strip->rect().contains(r), qPrintable(QString::number(i)));
                // The caption must be strictly narrower than its tab, so it fits in full without
                // being shortened.
                QVERIFY(strip->fontMetrics().horizontalAdvance(
                            w->Child<QTabWidget>("PageControl1")->tabText(i)) < r.width());
                QVERIFY(!r.intersects(pageRect));
                // tabAt() has to be the inverse of tabRect(), otherwise a click would select a
                // different tab from the one drawn there. The inner loop then compares each pair
                // of tabs once, by looking only at lower indexes.
                QCOMPARE(strip->tabAt(r.center()), i);
                for (int j = 0; j < i; ++j)
                    QVERIFY(!r.intersects(strip->tabRect(j)));
            }
            for (int i = 0; i < 8; ++i) {
                QCOMPARE(strip->tabRect(i), first[std::size_t(i)]);
                QCOMPARE(strip->tabRect(i).top(), i < 4 ? 0 : strip->rowHeight());
            }
            // QRect::bottom() is top + height - 1, so this says that the second row ends on the
            // strip's last pixel line, with no gap beneath it.
            QCOMPARE(strip->tabRect(7).bottom(), strip->height() - 1);
        }
    }

    // A click on each tab, in any row, selects it with one record; a click on
    // the selected tab, and the second click of a double click, do nothing.
    void clickEachTabOnce()
    {
        TPageTabs* strip = tabs();
        QVERIFY(strip);
        QSignalSpy changes(w->Child<QTabWidget>("PageControl1"), &QTabWidget::currentChanged);
        int records = 0;
        // The list begins at 1 because page 0 is already selected, visits all eight pages and then
        // jumps between the rows with 0, 6 and 2. Unlike bar moves, successive tab changes do not
        // merge, so ten clicks give ten records.
        for (int page : {1, 2, 3, 4, 5, 6, 7, 0, 6, 2}) {
            clickTab(page);
            ++records;
            QCOMPARE(changes.count(), records);
            QCOMPARE(History.Count(), records);
            QCOMPARE(Text(History.Items(records - 1).Note),
                     QStringLiteral("tab change to ") + w->Child<QTabWidget>("PageControl1")->tabText(page));
            QCOMPARE(w->State().FTabIndex, page);

            // With the flag cleared, a second click on the selected tab must add no record and
            // must leave the document unmodified.
            w->SetModified(false);
            clickTab(page);
            QCOMPARE(History.Count(), records);
            QVERIFY(!w->State().FModified);
        }

        // Page 2 is in the first row; the second row stays next to the page.
        const QPoint onBench = strip->tabRect(5).center();
        QCOMPARE(strip->tabRect(5).top(), strip->rowHeight());
        // The events of a double click as the window system delivers them.
        quint64 time = quint64(QTest::lastMouseTimestamp) + 10000;
        for (QEvent::Type type :
             {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // For a press or double click the left button is in the set of buttons held down. For
            // a release that set is already empty, as Qt reports it.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, onBench, strip->mapToGlobal(onBench), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(time += 40);
            QApplication::sendEvent(strip, &event);
        }
        // Qt Test's own clock is moved past the hand-made events, so that the right click below
        // gets a later time than they had.
        QTest::lastMouseTimestamp = int(time + 1000);
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 5);
        // The whole double click counts as one selection: a single new record and a single page
        // change.
        QCOMPARE(History.Count(), records + 1);
        QCOMPARE(changes.count(), records + 1);

        // Other buttons choose nothing.
        QTest::mouseClick(strip, Qt::RightButton, {}, strip->tabRect(1).center());
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 5);
    }

    void tabKeys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onStrip");
        QTest::addColumn<int>("page");
        // Keys and modifiers are stored as plain integers, so the columns need no enum types, and
        // tabKeys() casts them back. The arrow keys stop at the ends (Right on page 7 stays at 7),
        // while Ctrl+Tab goes round (from 7 to 0).
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Right") << 0 << int(Qt::Key_Right) << none << true << 1;
        QTest::newRow("Down") << 2 << int(Qt::Key_Down) << none << true << 3;
        QTest::newRow("Right into the next row") << 3 << int(Qt::Key_Right) << none << true << 4;
        QTest::newRow("Left into the row before") << 4 << int(Qt::Key_Left) << none << true << 3;
        QTest::newRow("Up") << 6 << int(Qt::Key_Up) << none << true << 5;
        QTest::newRow("Left at the first tab") << 0 << int(Qt::Key_Left) << none << true << 0;
        QTest::newRow("Right at the last tab") << 7 << int(Qt::Key_Right) << none << true << 7;
        QTest::newRow("Home") << 6 << int(Qt::Key_Home) << none << true << 0;
        QTest::newRow("End") << 2 << int(Qt::Key_End) << none << true << 7;
        QTest::newRow("End at the last tab") << 7 << int(Qt::Key_End) << none << true << 7;
        QTest::newRow("Ctrl+Tab on a bar") << 2 << int(Qt::Key_Tab) << ctrl << false << 3;
        QTest::newRow("Ctrl+Tab wraps") << 7 << int(Qt::Key_Tab) << ctrl << false << 0;
        QTest::newRow("Ctrl+Shift+Tab") << 5 << int(Qt::Key_Tab) << ctrlShift << false << 4;
        // Qt reports Shift+Tab as Backtab on many platforms, so both forms of the backward
        // shortcut have rows.
        QTest::newRow("Ctrl+Shift+Backtab wraps") << 0 << int(Qt::Key_Backtab) << ctrlShift << false << 7;
        QTest::newRow("Ctrl+Tab on the strip") << 3 << int(Qt::Key_Tab) << ctrl << true << 4;
    }

    // Keys on the focused strip, and Ctrl+Tab with the focus elsewhere in the
    // window, select as the user does: one record when the page changes.
    void tabKeys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, onStrip);
        QFETCH(int, page);
        TPageTabs* strip = tabs();
        QVERIFY(strip);
        // Keyboard focus exists only in an active window. Where the platform refuses to activate
        // it, the test is skipped, because the focus check below could not succeed.
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            QSKIP("the window cannot be made active on this platform");
        // Start on that page as a user gets there, then count from an empty history.
        w->Child<QTabWidget>("PageControl1")->setCurrentIndex(start);
        // Reaching the start page has itself left a record unless that page is 0. Clearing the
        // history makes the record under test number 0 in every row.
        History.Clear();
        // The cast gives both branches a common type, since a TPageTabs pointer and a QSlider
        // pointer do not convert to each other.
        QWidget* target = onStrip ? static_cast<QWidget*>(strip) : w->Child<QSlider>("tbBass");
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        QSignalSpy changes(w->Child<QTabWidget>("PageControl1"), &QTabWidget::currentChanged);
        // Kept to show that the key was used for the tabs alone: with the focus on the Bass bar, a
        // key that also reached the bar could move it.
        const int bass = w->Child<QSlider>("tbBass")->value();

        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), page);
        // A key that has nowhere to go, such as Left on page 0, must leave no record and signal no
        // change.
        const int records = page == start ? 0 : 1;
        QCOMPARE(changes.count(), records);
        QCOMPARE(History.Count(), records);
        if (records) {
            QCOMPARE(History.Items(0).UInt, start);
            QCOMPARE(History.Items(0).RInt, page);
        }
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), bass);
    }

    void resetControls_data()
    {
        QTest::addColumn<int>("bass");
        QTest::addColumn<int>("mid");
        QTest::addColumn<int>("treble");
        QTest::newRow("all centred") << 50 << 50 << 50;
        QTest::newRow("80/50/7") << 80 << 50 << 7;
    }
    void resetControls()
    {
        QFETCH(int, bass);
        QFETCH(int, mid);
        QFETCH(int, treble);
        w->Child<QSlider>("tbBass")->setValue(bass);
        w->Child<QSlider>("tbMid")->setValue(mid);
        w->Child<QSlider>("tbTreble")->setValue(treble);
        // Setting a bar to the value it already has signals nothing, so the number of records
        // differs by row: none for the centred case and two (Bass and Treble) for 80/50/7. Hence
        // the count is read and not assumed.
        const int before = History.Count();
        w->SetModified(false);
        Curves[0][300] = 123.0; // a sentinel that only a recalculation overwrites
        QTest::mouseClick(w->Child<QPushButton>("Button2"), Qt::LeftButton);

        // A reset leaves one record even when the bars are already centred, and the bars moving
        // back to 50 add none of their own.
        QCOMPARE(History.Count(), before + 1);
        const TStackHistoryEntry& e = History.Items(before);
        QCOMPARE(e.RCommand, hcResetControls);
        QCOMPARE(e.RInt, 0);
        // The three old positions are packed into one number with three decimal digits apiece,
        // enough for 100. For 80/50/7 that is 80000000 + 50000 + 7 = 80050007, from which undo
        // gets all three back.
        QCOMPARE(e.UInt, bass * 1000000 + mid * 1000 + treble);
        QCOMPARE(e.Note, std::string("reset controls"));
        for (QSlider* bar :
             {w->Child<QSlider>("tbBass"), w->Child<QSlider>("tbMid"), w->Child<QSlider>("tbTreble")})
            QCOMPARE(bar->value(), 50);
        QCOMPARE(w->State().FBassPos, 50);
        QCOMPARE(w->State().FMidPos, 50);
        QCOMPARE(w->State().FTreblePos, 50);
        QVERIFY(!w->State().FSuppressHistory);
        const bool moved = bass != 50 || mid != 50 || treble != 50;
        QCOMPARE(w->State().FModified, moved);
        // With nothing moved there is no recalculation and the sentinel survives. Otherwise the
        // new curve must have overwritten it. The modified flag follows the same condition,
        // although the record is written in both cases.
        QCOMPARE(Curves[0][300] == 123.0, !moved);
        if (moved)
            QVERIFY(CurveIs(0, "marshall", 50, 50, 50));
    }

    void undoRedoControlChange()
    {
        w->Child<QSlider>("tbBass")->setValue(70);
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 50);
        QCOMPARE(w->State().FBassPos, 50);
        // Undo does not remove the record; it moves the position back in front of it. Count says
        // how many records exist and Position how many of them are in effect, here 1 and 0.
        QCOMPARE(History.Count(), 1);
        QCOMPARE(History.Position(), 0);
        QVERIFY(CurveIs(0, "marshall", 50, 50, 50));
        QVERIFY(!w->Child<QAction>("actEditUndo")->isEnabled());
        // With nothing left to undo, the command returns to its bare text and empty status tip,
        // and the note moves over to Redo.
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo"));
        QCOMPARE(w->Child<QAction>("actEditUndo")->statusTip(), QString());
        QCOMPARE(w->Child<QAction>("actEditRedo")->text(), QStringLiteral("&Redo Bass control change"));
        QCOMPARE(w->Child<QAction>("actEditRedo")->statusTip(), QStringLiteral("Redo Bass control change"));

        w->Child<QAction>("actEditRedo")->trigger();
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 70);
        QCOMPARE(w->State().FBassPos, 70);
        QCOMPARE(History.Count(), 1);
        QVERIFY(!w->Child<QAction>("actEditRedo")->isEnabled());
        QCOMPARE(w->Child<QAction>("actEditRedo")->text(), QStringLiteral("&Redo"));
        QVERIFY(CurveIs(0, "marshall", 70, 50, 50));

        // A move after the undo is a new change from the replayed position: the
        // undone move goes, and the way back to 50 stays.
        w->Child<QAction>("actEditUndo")->trigger();
        w->Child<QSlider>("tbBass")->setValue(20);
        QCOMPARE(History.Count(), 1);
        QCOMPARE(History.Position(), 1);
        QCOMPARE(History.Items(0).UInt, 50);
        QCOMPARE(History.Items(0).RInt, 20);
        QVERIFY(w->Child<QAction>("actEditUndo")->isEnabled());
        QVERIFY(!w->Child<QAction>("actEditRedo")->isEnabled());
        // Two different kinds of record are now undone in turn, first the tab change and then the
        // Bass move from 50 to 20, which brings the history back to position 0.
        clickTab(Library().IndexOf("vox"));
        w->Child<QAction>("actEditUndo")->trigger();
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 50);
        QCOMPARE(History.Position(), 0);
    }

    void undoRedoReset()
    {
        w->Child<QSlider>("tbBass")->setValue(30);
        w->Child<QSlider>("tbTreble")->setValue(100);
        // The record packs 30/50/100 as 30050100. The value 100 fills its three digits, so this
        // also shows that a bar at its maximum does not spill into its neighbour when the number
        // is taken apart.
        w->Child<QAction>("actPlotResetControls")->trigger();
        QCOMPARE(History.Count(), 3);
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo reset controls"));

        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 30);
        QCOMPARE(w->Child<QSlider>("tbMid")->value(), 50);
        QCOMPARE(w->Child<QSlider>("tbTreble")->value(), 100);
        QCOMPARE(w->State().FBassPos, 30);
        QCOMPARE(w->State().FTreblePos, 100);
        // Undo puts back several bars at once, yet the count stays at three: moves made by a
        // replay must not be recorded as new changes.
        QCOMPARE(History.Count(), 3);
        QVERIFY(CurveIs(0, "marshall", 30, 50, 100));

        w->Child<QAction>("actEditRedo")->trigger();
        for (QSlider* bar :
             {w->Child<QSlider>("tbBass"), w->Child<QSlider>("tbMid"), w->Child<QSlider>("tbTreble")})
            QCOMPARE(bar->value(), 50);
        QCOMPARE(w->State().FTreblePos, 50);
        QCOMPARE(History.Count(), 3);
        QVERIFY(!w->State().FSuppressHistory);
    }

    void undoRedoTabChange()
    {
        clickTab(1);
        clickTab(2);
        QCOMPARE(History.Count(), 2);

        w->Child<QAction>("actEditUndo")->trigger();
        // A replayed tab change has to do everything a click does: switch the page, enable the
        // rows in use, set the taper texts and recalculate the curve. Vox had greyed Mid, and
        // Fender needs it again.
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 1);
        QCOMPARE(w->State().FTabIndex, 1);
        QCOMPARE(History.Count(), 2);
        QCOMPARE(History.Position(), 1);
        QCOMPARE(w->Child<QAction>("actEditRedo")->text(), QStringLiteral("&Redo tab change to Vox"));
        QVERIFY(w->Child<QSlider>("tbMid")->isEnabled());
        QCOMPARE(w->Child<QLabel>("labPtMid")->text(), QStringLiteral("Linear"));
        QVERIFY(CurveIs(0, "fender", 50, 50, 50));

        w->Child<QAction>("actEditRedo")->trigger();
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 2);
        QVERIFY(!w->Child<QSlider>("tbMid")->isEnabled());
        QVERIFY(CurveIs(0, "vox", 50, 50, 50));

        // The next tab record starts from the page the replay left.
        w->Child<QAction>("actEditUndo")->trigger();
        // The click drops the undone Vox record and puts its own in the same place, so the count
        // stays at two. Its undo side must name Fender, page 1, so the window's remembered page
        // has to follow replays as well as clicks.
        clickTab(3);
        QCOMPARE(History.Count(), 2);
        QCOMPARE(History.Items(1).UInt, 1);
        QCOMPARE(History.Items(1).UString, std::string("Fender"));
    }

    void undoRedoComponentChange()
    {
        // The hook answers in place of the edit dialog. It returns false, changing nothing, unless
        // it is given a resistor whose field reads 100kΩ, so the test also confirms which value
        // the dialog would have shown. The new value is typed as "220k" and must be read as
        // 220000.
        SetEditDialogHook([](TSymbolKind kind, TEditFields& fields) {
            if (kind != TSymbolKind::Resistor || fields.source != "100kΩ")
                return false;
            fields.source = "220k";
            return true;
        });
        w->SetModified(false);
        // The signal is emitted by hand on the Fender page while Marshall is the page shown, so
        // the change, its undo and its redo all act on a circuit that is not visible.
        emit w->Page(Library().IndexOf("fender"))->componentDoubleClicked(QStringLiteral("FR1"));
        QCOMPARE(SymbolList.GetValue("FR1"), 220000.0);
        QVERIFY(label("labFR1"));
        QCOMPARE(label("labFR1")->text(), QStringLiteral("220kΩ"));
        QVERIFY(w->State().FModified);
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo change FR1"));

        // Undone while another circuit is shown: its label still follows.
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(SymbolList.GetValue("FR1"), 100000.0);
        QCOMPARE(label("labFR1")->text(), QStringLiteral("100kΩ"));
        QCOMPARE(w->Child<QAction>("actEditRedo")->text(), QStringLiteral("&Redo change FR1"));
        w->Child<QAction>("actEditRedo")->trigger();
        QCOMPARE(SymbolList.GetValue("FR1"), 220000.0);
        QCOMPARE(History.Count(), 1);

        // The live curve follows a component change of the shown circuit.
        clickTab(Library().IndexOf("fender"));
        // Expected() reads the edited component list, so this passes only if the live curve uses
        // 220k for FR1. A curve still based on the 100k value would differ.
        QVERIFY(CurveIs(0, "fender", 50, 50, 50));
    }

    void replayOfAMissingComponentFails_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("message");
        // The two rows fail at different stages: in the first the name is missing from the
        // component list, and in the second it is listed but no object on any page carries it.
        // Each has its own message.
        QTest::newRow("not in the list") << false << QStringLiteral("Unhandled symbol ZZ9 in TfrmMain::Undo");
        QTest::newRow("no object") << true << QStringLiteral("No object for ZZ9 in TfrmMain::Undo");
    }
    void replayOfAMissingComponentFails()
    {
        QFETCH(bool, listed);
        QFETCH(QString, message);
        if (listed)
            SymbolList.Add("ZZ9");
        // The record is put into the history directly, since no edit in the window could produce
        // one for this name.
        History.AddParamChange("ZZ9", "1", "2");
        test::ScriptedPrompter p;
        QString shown;
        // The answer captures shown by reference, takes the text from the message box and closes
        // it with Ok. If a different dialog appeared, shown would stay empty and the comparison
        // would fail.
        p.push([&shown](QDialog& d) {
            if (auto* box = qobject_cast<QMessageBox*>(&d))
                shown = box->text();
            return int(QMessageBox::Ok);
        });
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(shown, message);
        // A replay that fails must leave the record in effect: the position stays at 1 and Undo
        // stays available.
        QCOMPARE(History.Position(), 1);
        QVERIFY(w->Child<QAction>("actEditUndo")->isEnabled());

        // The window carries on.
        w->Child<QSlider>("tbMid")->setValue(10);
        // The Mid move is added behind the failed record, so recording works normally after the
        // error.
        QCOMPARE(History.Count(), 2);
        QVERIFY(p.unexpected.isEmpty());
    }

    void snapshotsFillTheStore()
    {
        QVERIFY(w->Child<QPushButton>("btnSnapshot")->isEnabled());
        QVERIFY(w->Child<QPushButton>("btnClear")->isEnabled());
        // The store holds 24 curves including the live one, so 23 snapshots fill it. The button
        // must still be enabled before each of them and is greyed only after the last.
        for (int i = 0; i < 23; ++i) {
            QVERIFY(w->Child<QPushButton>("btnSnapshot")->isEnabled());
            QTest::mouseClick(w->Child<QPushButton>("btnSnapshot"), Qt::LeftButton);
        }
        QCOMPARE(CurveCount, 24);
        QVERIFY(!w->Child<QPushButton>("btnSnapshot")->isEnabled());
        // Only the button is greyed when the store is full. The command stays enabled, so it has
        // to check for itself that there is room, and triggering it leaves the count at 24.
        QVERIFY(w->Child<QAction>("actPlotSnapshot")->isEnabled());
        w->Child<QAction>("actPlotSnapshot")->trigger();
        QCOMPARE(CurveCount, 24);

        w->Child<QAction>("actPlotClear")->trigger();
        // Clear removes the snapshots and keeps the live curve, hence 1 and not 0. It also greys
        // its own button, until the next snapshot enables it again, while the menu command stays
        // enabled.
        QCOMPARE(CurveCount, 1);
        QVERIFY(w->Child<QPushButton>("btnSnapshot")->isEnabled());
        QVERIFY(!w->Child<QPushButton>("btnClear")->isEnabled());
        QVERIFY(w->Child<QAction>("actPlotClear")->isEnabled());
        QTest::mouseClick(w->Child<QPushButton>("btnSnapshot"), Qt::LeftButton);
        QVERIFY(w->Child<QPushButton>("btnClear")->isEnabled());
        // Taking and clearing snapshots are not undoable and leave no records.
        QCOMPARE(History.Count(), 0);
    }

    void sweep_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("start");     // bass, mid, treble
        QTest::addColumn<int>("undos");            // of the moves to the start
        QTest::addColumn<QList<int>>("snapshots"); // newest first, three numbers each
        QTest::addColumn<bool>("saved");           // the document unmodified before the sweep
        // Read in threes, newest first: Treble at 100, 50, 0, then Mid, then Bass, with the other
        // two bars at 50. The sweep thus ran Bass, Mid, Treble, each from 0 through 50 to 100,
        // which gives nine snapshots.
        const QList<int> marshall = {50, 50, 100, 50, 50,  50, 50, 50, 0,  50, 100, 50, 50, 50,
                                     50, 50, 0,   50, 100, 50, 50, 50, 50, 50, 0,   50, 50};
        QTest::newRow("Marshall") << Library().IndexOf("marshall") << QList<int>{50, 50, 50} << 0 << marshall
                                  << true;
        // The user's own last move must not take in the sweep's moves of that bar.
        QTest::newRow("Marshall after a Bass move")
            << Library().IndexOf("marshall") << QList<int>{0, 50, 50} << 0 << marshall << false;
        // The Treble move to 80 is undone before the sweep, so one record waits to be redone. An
        // ordinary bar move would discard it, and the sweep must not.
        QTest::newRow("Marshall with a move to redo")
            << Library().IndexOf("marshall") << QList<int>{30, 50, 80} << 1 << marshall << false;
        // A greyed bar is not swept, so six snapshots remain. Mid still stands at 50 in them
        // although it started at 70, so it is centred during the sweep and put back afterwards.
        QTest::newRow("Vox, Mid disabled")
            << Library().IndexOf("vox") << QList<int>{20, 70, 90} << 0
            << QList<int>{50, 50, 100, 50, 50, 50, 50, 50, 0, 100, 50, 50, 50, 50, 50, 0, 50, 50} << true;
    }
    void sweep()
    {
        QFETCH(int, page);
        QFETCH(QList<int>, start);
        QFETCH(int, undos);
        QFETCH(QList<int>, snapshots);
        QFETCH(bool, saved);
        if (page != 0)
            clickTab(page);
        w->Child<QSlider>("tbBass")->setValue(start[0]);
        w->Child<QSlider>("tbMid")->setValue(start[1]);
        w->Child<QSlider>("tbTreble")->setValue(start[2]);
        for (int i = 0; i < undos; ++i)
            w->Child<QAction>("actEditUndo")->trigger();
        // The positions are read back, not taken from the row, because the undos may have changed
        // them: in the row with one undo, Treble is at 50 and not at 80.
        const int bass = w->Child<QSlider>("tbBass")->value(), mid = w->Child<QSlider>("tbMid")->value(),
                  treble = w->Child<QSlider>("tbTreble")->value();
        // The records are copied, since Items() refers to the live history and a change to it
        // would then show on both sides of the comparison.
        std::vector<TStackHistoryEntry> before;
        for (int i = 0; i < History.Count(); ++i)
            before.push_back(History.Items(i));
        const int position = History.Position();
        const QString undoText = w->Child<QAction>("actEditUndo")->text(),
                      redoText = w->Child<QAction>("actEditRedo")->text();
        // Rows with saved false keep the flag that a new document starts with. Together the rows
        // show that the sweep neither sets nor clears it.
        if (saved)
            w->SetModified(false);
        const QString caption = w->windowTitle();

        QTest::mouseClick(w->Child<QPushButton>("Button1"), Qt::LeftButton);

        // The sweep ends where it began: nothing a document holds has changed.
        QCOMPARE(w->State().FModified, !saved);
        QCOMPARE(w->windowTitle(), caption);

        const int n = int(snapshots.size()) / 3;
        // The live curve at index 0 comes on top of the snapshots: 27 numbers make 9 snapshots and
        // so 10 curves.
        QCOMPARE(CurveCount, n + 1);
        for (int k = 1; k <= n; ++k) {
            // Snapshot k starts at entry (k - 1) * 3, so number 1 uses entries 0 to 2 and number 2
            // uses entries 3 to 5.
            const int* s = &snapshots[(k - 1) * 3];
            QVERIFY2(CurveIs(k, Library().At(page).key, s[0], s[1], s[2]),
                     qPrintable(QStringLiteral("snapshot %1").arg(k)));
        }
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), bass);
        QCOMPARE(w->Child<QSlider>("tbMid")->value(), mid);
        QCOMPARE(w->Child<QSlider>("tbTreble")->value(), treble);
        QVERIFY(CurveIs(0, Library().At(page).key, bass, mid, treble));
        QCOMPARE(w->State().FBassPos, bass);
        QCOMPARE(w->State().FMidPos, mid);
        QCOMPARE(w->State().FTreblePos, treble);
        QVERIFY(!w->State().FSuppressHistory);

        // The history is exactly as it was.
        QCOMPARE(History.Count(), int(before.size()));
        QCOMPARE(History.Position(), position);
        // The fields are compared one by one, so a sweep that merged its moves into the user's
        // last Bass record would be noticed even though the count stayed the same.
        for (int i = 0; i < History.Count(); ++i) {
            const TStackHistoryEntry& e = History.Items(i);
            QCOMPARE(e.RCommand, before[std::size_t(i)].RCommand);
            QCOMPARE(e.RString, before[std::size_t(i)].RString);
            QCOMPARE(e.RInt, before[std::size_t(i)].RInt);
            QCOMPARE(e.UInt, before[std::size_t(i)].UInt);
        }
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), undoText);
        QCOMPARE(w->Child<QAction>("actEditRedo")->text(), redoText);
    }

    void cyclingColours()
    {
        // The live curve's entry in CurveColours is filled in when the plot is painted, so a
        // repaint has to come before it is read.
        w->Child<TPlotter>("FPlotter")->repaint();
        QCOMPARE(CurveColours[0], RGB(0, 255, 0));
        w->Child<QAction>("actPlotCycleColour")->trigger();
        QVERIFY(w->Child<QAction>("actPlotCycleColour")->isChecked());

        // The snapshot keeps the colour the live curve had, and the live curve moves on to the
        // next one. The newest snapshot is at index 1 and pushes older ones up, so the second
        // snapshot is also looked for at index 1.
        w->Child<QAction>("actPlotSnapshot")->trigger();
        QCOMPARE(CurveColours[1], RGB(0, 255, 0));
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), RGB(0, 0, 255));
        w->Child<QAction>("actPlotSnapshot")->trigger();
        QCOMPARE(CurveColours[1], RGB(0, 0, 255));
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), RGB(255, 251, 240));

        // A moved control does not advance the colour.
        w->Child<QSlider>("tbBass")->setValue(10);
        w->Child<TPlotter>("FPlotter")->repaint();
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), RGB(255, 251, 240));

        w->Child<QAction>("actPlotCycleColour")->trigger();
        QVERIFY(!w->Child<QAction>("actPlotCycleColour")->isChecked());
        // With cycling switched off, a snapshot leaves the live curve's colour as it is.
        w->Child<QAction>("actPlotSnapshot")->trigger();
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), RGB(255, 251, 240));
    }

    void setColour()
    {
        test::ScriptedPrompter p;
        QColor first, second;
        // The answers are used in the order they were pushed: the first dialog is accepted with
        // red and the second is cancelled after dark blue was set in it.
        p.push(ChooseColour(QColor(255, 0, 0), &first));
        p.push(ChooseColour(QColor(0, 0, 128), &second, false));
        // Cycling is switched on first to show that choosing a colour switches it off. Otherwise
        // the next snapshot would replace the chosen red at once.
        w->Child<QAction>("actPlotCycleColour")->trigger();
        w->SetModified(false);

        w->Child<QAction>("actPlotSetColour")->trigger();
        QCOMPARE(first, QColor(0, 255, 0));
        QVERIFY(!w->Child<QAction>("actPlotCycleColour")->isChecked());
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), RGB(255, 0, 0));
        // The plot colour is not part of the document, so choosing one does not mark it as
        // modified.
        QVERIFY(!w->State().FModified);
        w->Child<TPlotter>("FPlotter")->repaint();
        QCOMPARE(CurveColours[0], RGB(255, 0, 0));
        w->Child<QAction>("actPlotSnapshot")->trigger();
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), RGB(255, 0, 0));

        // Cancelled: nothing changes, and the dialog had opened on the last choice.
        w->Child<QAction>("actPlotSetColour")->trigger();
        QCOMPARE(second, QColor(255, 0, 0));
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), RGB(255, 0, 0));
        QVERIFY(p.allUsed());

        // The number of custom colour slots is up to Qt, so the loop stops at whichever is
        // smaller, that number or the 16 colours in the table.
        const int custom = std::min(QColorDialog::customCount(), 16);
        const QColor expected[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                     {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < custom; ++i)
            QCOMPARE(QColorDialog::customColor(i), expected[i]);
    }

    void autoYScale()
    {
        w->Child<QAction>("Autoscale1")->trigger();
        QVERIFY(w->Child<QAction>("Autoscale1")->isChecked());
        QVERIFY(AutoYScale);
        // Known values are written straight into the live curve: flat at -10 with one peak and one
        // dip. Repainting reads the stored points without recalculating them, so these values
        // decide the scale.
        for (int a = FirstPoint; a <= LastPoint; ++a)
            Curves[0][a] = -10.0;
        Curves[0][200] = -3.2;
        Curves[0][400] = -27.5;
        w->Child<TPlotter>("FPlotter")->repaint();
        // The limits are whole decibels outside the data, with -2 above the peak of -3.2 and -28
        // below the dip of -27.5. They are worked out while painting, hence the repaint first.
        QCOMPARE(MaxDB, -2);
        QCOMPARE(MinDB, -28);

        w->Child<QAction>("Autoscale1")->trigger();
        QVERIFY(!w->Child<QAction>("Autoscale1")->isChecked());
        QVERIFY(!AutoYScale);
        w->Child<TPlotter>("FPlotter")->repaint();
        // Without automatic scaling the plot returns to its fixed range from 0 to -50, whatever
        // the curve holds.
        QCOMPARE(MaxDB, 0);
        QCOMPARE(MinDB, -50);
    }

    void resolutionMenu_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("step");
        QTest::newRow("Low") << "Low1" << 16;
        QTest::newRow("High") << "High1" << 1;
        QTest::newRow("Medium again") << "Medium1" << 4;
    }
    void resolutionMenu()
    {
        QFETCH(QString, action);
        QFETCH(int, step);
        // The move recalculates the curve at the Medium step first, so the checks below show what
        // the change of resolution does to an existing curve.
        w->Child<QSlider>("tbBass")->setValue(73);
        w->findChild<QAction*>(action)->trigger();
        QCOMPARE(w->State().FResolutionStep, step);
        QCOMPARE(w->Child<QAction>("Low1")->isChecked(), step == 16);
        QCOMPARE(w->Child<QAction>("Medium1")->isChecked(), step == 4);
        QCOMPARE(w->Child<QAction>("High1")->isChecked(), step == 1);
        // Every point of a High sweep is evaluated; the probes are evaluated at any step.
        QVERIFY(CurveIs(0, "marshall", 73, 50, 50));
        // Point 131 lies 3 past the evaluated point 128, so it is on neither the grid of 4 nor
        // that of 16. An exact match there is expected only when every point is computed.
        if (step == 1)
            QCOMPARE(Curves[0][131], Expected("marshall", 73, 50, 50, 131));
    }

    // Low, Medium and High are one exclusive radio group: choosing the checked
    // one again keeps it checked, and the mark always sits on the step in use.
    void resolutionIsOneRadioGroup()
    {
        QActionGroup* group = w->Child<QAction>("Low1")->actionGroup();
        QVERIFY(group);
        QCOMPARE(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
        QCOMPARE(group->actions(), (QList<QAction*>{w->Child<QAction>("Low1"), w->Child<QAction>("Medium1"),
                                                    w->Child<QAction>("High1")}));
        QCOMPARE(group->checkedAction(), w->Child<QAction>("Medium1"));
        // Low1 is listed twice so that the second trigger hits an action that is already checked,
        // which must not uncheck it.
        for (QAction* a : {w->Child<QAction>("Low1"), w->Child<QAction>("Low1"), w->Child<QAction>("High1"),
                           w->Child<QAction>("Medium1")}) {
            a->trigger();
            QCOMPARE(group->checkedAction(), a);
            QCOMPARE(w->State().FResolutionStep, a == w->Child<QAction>("Low1")    ? 16
                                                 : a == w->Child<QAction>("High1") ? 1
                                                                                   : 4);
        }
    }

    void redoShortcuts_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    }
    void redoShortcuts()
    {
        QFETCH(QKeySequence, key);
        // Ctrl+Y is the primary shortcut that the command table checks, and Ctrl+Shift+Z is a
        // further one, so the whole list is searched.
        QVERIFY(w->Child<QAction>("actEditRedo")->shortcuts().contains(key));
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            QSKIP("the window cannot be made active on this platform");
        w->Child<QSlider>("tbBass")->setValue(70);
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 50);
        // The keys go to the Treble bar while the change to redo belongs to Bass. The shortcut
        // therefore has to work across the window, wherever the focus is.
        w->Child<QSlider>("tbTreble")->setFocus();
        QTest::keySequence(w->Child<QSlider>("tbTreble"), key);
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 70);
        QCOMPARE(History.Position(), 1);
        // Ctrl+Z is still Undo alone, not taken by the second Redo key.
        QTest::keySequence(w->Child<QSlider>("tbTreble"), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 50);
    }

    // The plot is re-placed on a resize, never re-created: the chosen colour
    // and the cycling position survive.
    void resizeKeepsThePlotState()
    {
        test::ScriptedPrompter p;
        p.push(ChooseColour(QColor(255, 0, 255)));
        w->Child<QAction>("actPlotSetColour")->trigger();
        // Two steps bring the colour index to 2, a value that a newly made plot would not have, so
        // the later comparison can tell a kept plot from a replaced one.
        w->Child<TPlotter>("FPlotter")->CycleColour();
        w->Child<TPlotter>("FPlotter")->CycleColour();
        const TColour colour = w->Child<TPlotter>("FPlotter")->Colour();
        QCOMPARE(w->Child<TPlotter>("FPlotter")->ColourIndex(), 2);
        // A QPointer becomes null when its object is destroyed. If the plot were re-created, the
        // comparison after the resize would fail even if the new object had the same address.
        QPointer<TPlotter> plot = w->Child<TPlotter>("FPlotter");

        // The part of the window's height not taken by the central widget, mainly the menu bar, is
        // added to the request so that the client area comes out at exactly 700. Resizing may take
        // effect later, so the check waits for it.
        const int extra = w->height() - w->centralWidget()->height();
        w->resize(1000, 700 + extra);
        QTRY_COMPARE(w->centralWidget()->size(), QSize(1000, 700));
        QCOMPARE(w->Child<TPlotter>("FPlotter"), plot.data());
        // Both sides grow, in the design's proportions.
        const QRect grown = inClient(w->Child<TPlotter>("FPlotter"));
        // The left edge scales with the width: 320 * 1000 / 735 is 435 in whole numbers, and 4
        // pixels either way are allowed for rounding. The margins of 8 stay fixed, so the right
        // edge is 1000 - 8 - 1 = 991, as QRect counts its last pixel inclusively.
        QVERIFY2(std::abs(grown.left() - 320 * 1000 / 735) <= 4, qPrintable(QString::number(grown.left())));
        QCOMPARE(grown.top(), 28);
        QCOMPARE(grown.right(), 1000 - 8 - 1);
        QCOMPARE(grown.bottom(), 700 - 8 - 1);
        QCOMPARE(inClient(w->Child<QPushButton>("btnSnapshot")).x(), grown.left());
        // The table of horizontal positions must have been rebuilt for the new width: its last
        // entry agrees with the frequency mapping and lies within a pixel of 8 from the plot's
        // right edge.
        const int lastX = w->Child<TPlotter>("FPlotter")->XPos()[PointCount - 1];
        QCOMPARE(lastX, w->Child<TPlotter>("FPlotter")->FreqToX(PointFrequency(LastPoint)));
        QVERIFY(std::abs(lastX - (w->Child<TPlotter>("FPlotter")->width() - 8)) <= 1);
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Colour(), colour);
        QCOMPARE(w->Child<TPlotter>("FPlotter")->ColourIndex(), 2);
        w->Child<TPlotter>("FPlotter")->repaint();
        // The cached background must be redrawn at the new size too, or the grid would no longer
        // fit the curves.
        QCOMPARE(w->Child<TPlotter>("FPlotter")->Background().size(), w->Child<TPlotter>("FPlotter")->size());

        // Never smaller than the design.
        w->resize(200, 150);
        QTRY_COMPARE(w->centralWidget()->size(), QSize(735, 472));
        QCOMPARE(inClient(w->Child<TPlotter>("FPlotter")), QRect(320, 28, 407, 436));
    }

    void programWindowsAndAboutBox()
    {
        // The fixture's window is removed and the state reset first, because CreateAppWindows()
        // builds a main window of its own on the same global state. cleanup() later resets an
        // empty pointer, which does nothing.
        w.reset();
        ResetProgramState();
        TAppWindows windows = CreateAppWindows();
        QVERIFY(windows.main && windows.about && windows.history);
        QVERIFY(windows.edits.generator && windows.edits.resistor && windows.edits.capacitor &&
                windows.edits.pot && windows.edits.inductor);
        QCOMPARE(windows.main->AboutBox, windows.about);
        QCOMPARE(SymbolList.Count(), 79);

        test::ScriptedPrompter p;
        QDialog* shown = nullptr;
        // Only the dialog's address is noted. Comparing it with windows.about shows that the
        // command opens the one box created at start-up and not a new one.
        p.push([&shown](QDialog& d) {
            shown = &d;
            return int(QDialog::Rejected);
        });
        windows.main->Child<QAction>("About1")->trigger();
        QCOMPARE(shown, static_cast<QDialog*>(windows.about));
        DestroyAppWindows(windows);
        // DestroyAppWindows() also clears the pointers it is given, so the main window can be seen
        // to be gone.
        QVERIFY(!windows.main);
    }

    void helpOpensThePageInTheBrowser()
    {
        test::UrlRecorder rec;
        // While this handler is set, file addresses go to the recorder's openUrl slot and no
        // browser starts. The recorder must outlive the registration, which is undone further
        // down.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &rec, "openUrl");
        // The current directory belongs to the whole process, so it is remembered here and
        // restored before the final checks.
        const QString home = QDir::currentPath();
        QTemporaryDir temp;
        // A folder name with a space, as in many users' homes.
        const QString work = temp.filePath(QStringLiteral("my amps"));
        QVERIFY(QDir(work).mkpath(QStringLiteral("help/htmlfiles")));
        QFile page(QDir(work).filePath(QStringLiteral("help/htmlfiles/tonestack.htm")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
        page.close();
        QVERIFY(QDir::setCurrent(work));
        // The canonical form resolves symbolic links, since the temporary folder may be reached
        // through one. Without it the same file could appear under two different paths.
        const QString expected = QFileInfo(page.fileName()).canonicalFilePath();
        QCOMPARE(TfrmMain::HelpPagePath(), expected);

        w->Child<QAction>("Contents1")->trigger();
        // F1 works with the focus on another control.
        w->activateWindow();
        // The F1 key press is tried only if the window could be made active. The expected number
        // of opened pages is therefore 2 or 1, and the test still covers the menu command when
        // activation fails.
        const bool active = QTest::qWaitForWindowActive(w.get());
        if (active) {
            w->Child<QSlider>("tbTreble")->setFocus();
            QTest::keyClick(w->Child<QSlider>("tbTreble"), Qt::Key_F1);
        }
        QCOMPARE(rec.urls.size(), active ? 2 : 1);
        for (const QUrl& url : rec.urls)
            QCOMPARE(url, QUrl::fromLocalFile(expected));

        // Without a page under the current directory the installed copy serves,
        // and with none at all the user is told.
        QVERIFY(page.remove());
        rec.urls.clear();
        test::ScriptedPrompter p;
        QString message;
        // What follows depends on the machine: with a help page installed that copy must open, and
        // without one a message appears. An answer is pushed only for the second case, because
        // otherwise no dialog is due.
        const QString fallback = TfrmMain::HelpPagePath();
        if (fallback.isEmpty())
            p.push([&message](QDialog& d) {
                if (auto* box = qobject_cast<QMessageBox*>(&d))
                    message = box->text();
                return int(QMessageBox::Ok);
            });
        w->Child<QAction>("Contents1")->trigger();
        // Directory and handler are put back before the remaining checks, since a failing check
        // returns at once and would otherwise leave them changed for later tests.
        QVERIFY(QDir::setCurrent(home));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (fallback.isEmpty()) {
            QVERIFY(rec.urls.isEmpty());
            QVERIFY2(message.startsWith(QStringLiteral("Help page not found: ")), qPrintable(message));
        } else {
            // The fallback must come from outside the temporary folder; a path inside it would
            // mean that the removed page was still being found.
            QVERIFY(!fallback.startsWith(temp.path()));
            QCOMPARE(rec.urls, QList<QUrl>{QUrl::fromLocalFile(fallback)});
        }
        QVERIFY(p.unexpected.isEmpty());
    }
};

// Supplies a main() that creates the application object and runs the test slots in the order they
// are declared. The class is defined in a source file, so the moc output has to be included below
// it for Q_OBJECT to link.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
