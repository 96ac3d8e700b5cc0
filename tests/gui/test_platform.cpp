// The platform layer: the dialog seam, errors stopped at the handler and at
// the event loop, and the two control rules the window logic relies on.

#include <QDesktopServices>
#include <QMessageBox>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include "app/gui/mainwindow.h"
#include "app/gui/pagetabs.h"
#include "calc/sweep.h"
#include "history/core/history.h"
#include "model/core/error.h"
#include "model/core/symbol.h"
#include "model/gui/schematic.h"
#include "plot/gui/plotter.h"
#include "testsupport.h"
#include "ui/gui/platform.h"

using namespace qm;

namespace {

// Answers a message box, keeping what it showed.
struct SeenBox {
    QString title, text;
    // Stays NoIcon, with both strings empty, when no message box was answered, so a test can tell
    // an untouched record from a filled one.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The returned answer holds a reference to seen, so the record must still exist when the dialog
// comes up. A second box overwrites what the first one left. A dialog that is not a message box
// leaves the record alone but is still answered with Ok.
test::ScriptedPrompter::Answer Capture(SeenBox& seen)
{
    return [&seen](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (box) {
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
        }
        return int(QMessageBox::Ok);
    };
}

// An object whose event handler throws, as a handler left unguarded would.
class Thrower : public QObject {
public:
    // Only QEvent::User throws. Everything else must reach QObject::event, which also delivers
    // queued calls: the event loop test posts one to this same object.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw Error("broken on purpose");
        return QObject::event(e);
    }
};

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> w;

    // The state is reset before the window is built, so each test can compare History.Count() with
    // absolute numbers.
    void makeWindow()
    {
        ResetProgramState();
        w = std::make_unique<TfrmMain>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    // Qt Test runs this after every test function and every data row, also after a failed one.
    // Tests that made no window reach it with w null, where reset() does nothing.
    void cleanup()
    {
        w.reset();
        ResetProgramState();
    }

    void showErrorGoesThroughThePrompter()
    {
        test::ScriptedPrompter p;
        SeenBox seen;
        p.push(Capture(seen));
        ui::showError(nullptr, QStringLiteral("'x' is not a valid floating point value"));
        QCOMPARE(p.shown, 1);
        QCOMPARE(seen.title, QStringLiteral("Quillmark"));
        QCOMPARE(seen.text, QStringLiteral("'x' is not a valid floating point value"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }

    void guardedShowsWhatEscapes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("result");
        // Nothing is shown in this row, so the expected text is the empty string that SeenBox
        // starts with.
        QTest::newRow("nothing thrown") << 0 << QString() << true;
        QTest::newRow("model error") << 1 << QStringLiteral("Unhandled symbol XX in TSymbolList::Edit")
                                     << false;
        QTest::newRow("standard exception") << 2 << QStringLiteral("vector::at") << false;
        // The thrown value is an int, which carries no text of its own, so a fixed message is
        // expected.
        QTest::newRow("anything else") << 3 << QStringLiteral("Unknown error") << false;
    }
    void guardedShowsWhatEscapes()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, result);
        test::ScriptedPrompter p;
        SeenBox seen;
        // An answer is queued only where a box is due. In the row that throws nothing, a box would
        // show up in p.shown or p.unexpected.
        if (!result)
            p.push(Capture(seen));
        // Counts how far the body got. With kind 2 it becomes 1, the throw skips the second
        // increment, and guarded returns false; with kind 0 it ends at 2.
        int reached = 0;
        const bool ok = ui::guarded(nullptr, [&] {
            ++reached;
            if (kind == 1)
                throw Error("Unhandled symbol XX in TSymbolList::Edit");
            if (kind == 2)
                throw std::out_of_range("vector::at");
            if (kind == 3)
                throw 42;
            ++reached;
        });
        QCOMPARE(ok, result);
        QCOMPARE(reached, result ? 2 : 1);
        QCOMPARE(p.shown, result ? 0 : 1);
        QCOMPARE(seen.text, message);
        QVERIFY(p.unexpected.isEmpty());
    }

    void eventLoopCatchesAndCarriesOn()
    {
        test::ScriptedPrompter p;
        SeenBox seen;
        p.push(Capture(seen));
        p.push(Capture(seen));
        Thrower t;
        QEvent user(QEvent::User);
        // sendEvent delivers synchronously, so the box has been shown and answered by the time it
        // returns and can be checked at once.
        QCoreApplication::sendEvent(&t, &user);
        QCOMPARE(p.shown, 1);
        QCOMPARE(seen.text, QStringLiteral("broken on purpose"));

        // A posted event that throws: the loop shows it and goes on with the next event.
        QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
        bool later = false;
        // Queued behind the throwing event for the same receiver at the same priority, so it runs
        // second. The flag can turn true only if the loop outlived the exception.
        QMetaObject::invokeMethod(
            &t, [&later] { later = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(later);
        QCOMPARE(p.shown, 2);
    }

    void openInBrowserHandsTheUrlOn()
    {
        test::UrlRecorder rec;
        // The handlers take the place of the desktop's own, so no browser or file manager opens
        // during the test. The slot is looked up by its name at run time.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &rec, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &rec, "openUrl");
        // The running test's own executable serves as a local file that is sure to exist.
        const QString exe = QCoreApplication::applicationFilePath();
        QVERIFY(ui::openInBrowser(exe));
        QVERIFY(ui::openInBrowser(QStringLiteral("https://quillmark.example.org/")));
        QVERIFY(!ui::openInBrowser(QStringLiteral("no such file or address")));
        // Handlers are registered for the whole process while rec is local, so they are removed
        // before the comparisons, which leave the function when they fail.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(rec.urls.size(), 2);
        QCOMPARE(rec.urls[0], QUrl::fromLocalFile(exe));
        QCOMPARE(rec.urls[1], QUrl(QStringLiteral("https://quillmark.example.org/")));
    }

    // Setting a bar from code runs its handler as a user move does, only on a
    // change, after clamping. The handler marks the document modified and
    // writes the percentage hint, which shows whether it ran.
    void barSetterRunsHandlerOnlyOnChange_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("runs");
        // The bar starts at 50 in a new window, so setting 50 is no change.
        QTest::newRow("same position") << 50 << 50 << false;
        QTest::newRow("move") << 75 << 75 << true;
        QTest::newRow("above the range") << 150 << 100 << true;
        QTest::newRow("below the range") << -7 << 0 << true;
    }
    void barSetterRunsHandlerOnlyOnChange()
    {
        QFETCH(int, set);
        QFETCH(int, position);
        QFETCH(bool, runs);
        makeWindow();
        w->SetModified(false);
        // Read before the bar is set, because the row without a change expects this very hint to
        // remain.
        const QString designHint = w->Child<QSlider>("tbBass")->toolTip();
        w->Child<QSlider>("tbBass")->setValue(set);
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), position);
        QCOMPARE(w->State().FModified, runs);
        QCOMPARE(w->State().FBassPos, position);
        QCOMPARE(w->Child<QSlider>("tbBass")->toolTip(),
                 runs ? QString::number(position) + QLatin1Char('%') : designHint);
        // A handler run leaves exactly one history entry. For 150 the bar stops at 100, the hint
        // reads "100%" and the count is 1.
        QCOMPARE(History.Count(), runs ? 1 : 0);

        // The same clamped value again runs nothing.
        w->SetModified(false);
        // In the row for 150 the value is clamped to 100 again, which the bar already holds, so no
        // change is signalled.
        w->Child<QSlider>("tbBass")->setValue(set);
        QVERIFY(!w->State().FModified);
    }

    void pageFromCodeDoesNotRunTheChangeHandler()
    {
        makeWindow();
        w->SelectPage(2);
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 2);
        QCOMPARE(History.Count(), 0);
        // The visible page is now 2, yet the recorded tab stays at 0: the state follows the change
        // handler, not the control.
        QCOMPARE(w->State().FTabIndex, 0);
        QCOMPARE(w->State().FTabCaption, QStringLiteral("Marshall"));
    }

    void pageFromTheUserRunsTheChangeHandler()
    {
        makeWindow();
        auto* bar = w->findChild<TPageTabs*>(QStringLiteral("PageControl1Tabs"));
        QVERIFY(bar);

        // By mouse.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 1);
        QCOMPARE(History.Count(), 1);
        QCOMPARE(History.Items(0).Note, std::string("tab change to Fender"));
        QCOMPARE(w->State().FTabIndex, 1);

        // By keyboard on the tab strip, and with Ctrl+Tab on the page control.
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 2);
        QTest::keyClick(w->Child<QTabWidget>("PageControl1"), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->currentIndex(), 3);
        // One entry each for the click, the arrow key and Ctrl+Tab. The last one names the new
        // page in Note and the page left behind in UString.
        QCOMPARE(History.Count(), 3);
        QCOMPARE(History.Items(2).Note, std::string("tab change to James"));
        QCOMPARE(History.Items(2).UString, std::string("Vox"));
        QCOMPARE(w->State().FTabCaption, QStringLiteral("James"));
    }

    void handlerErrorIsShownAndTheWindowCarriesOn()
    {
        makeWindow();
        test::ScriptedPrompter p;
        SeenBox seen;
        p.push(Capture(seen));
        w->SetModified(false);
        // Emitting the signal directly stands in for a double click on a part with an unknown
        // name. The error has to be caught inside this call, as no event loop runs before the
        // checks.
        emit w->Page(0)->componentDoubleClicked(QStringLiteral("XX9"));
        QCOMPARE(p.shown, 1);
        QCOMPARE(seen.title, QStringLiteral("Quillmark"));
        QCOMPARE(seen.text, QStringLiteral("Unhandled symbol XX9 in TSymbolList::Edit"));
        QVERIFY(!w->State().FModified); // the handler stopped where it failed

        w->Child<QSlider>("tbTreble")->setValue(60);
        // The slider's entry is the only one, so the failed double click recorded nothing.
        QCOMPARE(History.Count(), 1);
        QVERIFY(w->State().FModified);
        QVERIFY(p.unexpected.isEmpty());
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, which does not catch what
// event handlers throw. The application object must exist before any widget, and the number of
// failed tests becomes the exit code.
int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
