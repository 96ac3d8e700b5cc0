// Menus and commands built from a table: placement in menu order with
// separators and submenus, exclusive groups, check marks owned by the
// handler, several shortcuts, start state, and guarded handlers.

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <memory>

#include "model/core/error.h"
#include "testsupport.h"
#include "ui/gui/commandtable.h"

using namespace qm;

namespace {

class TWindow : public QMainWindow {
public:
    QStringList calls; // handler calls, with the mark each saw
    QAction* Kept = nullptr;

    void Record(const char* what) { calls << QString::fromLatin1(what); }
    void Toggle() { calls << QStringLiteral("toggle saw %1").arg(int(Find("actToggle")->isChecked())); }
    void Fail() { throw Error("failed on purpose"); }
    QAction* Find(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }
};

using TRow = ui::TCommandRow<TWindow>;

std::vector<TRow> Table()
{
    return {
        ui::MenuRow<TWindow>("mnuFile", "&File"),
        {.name = "actOpen",
         .caption = "&Open",
         .hint = "Open a file",
         .keys = {Qt::CTRL | Qt::Key_O},
         .handler = [](TWindow& w) { w.Record("open"); },
         .menu = "mnuFile",
         .slot = &TWindow::Kept},
        {.name = "mnuExport", .caption = "&Export", .menu = "mnuFile", .separated = true, .submenu = true},
        {.name = "actCsv",
         .caption = "&CSV",
         .handler = [](TWindow& w) { w.Record("csv"); },
         .menu = "mnuExport"},
        {.name = "actPng",
         .caption = "&PNG",
         .handler = [](TWindow& w) { w.Record("png"); },
         .menu = "mnuExport"},
        {.name = "actQuit", .caption = "&Quit", .menu = "mnuFile", .separated = true},
        ui::MenuRow<TWindow>("mnuView", "&View"),
        {.name = "actLevel",
         .caption = "&Level",
         .handler = [](TWindow& w) { w.Record("level"); },
         .menu = "mnuView",
         .group = "View"},
        {.name = "actPhase",
         .caption = "&Phase",
         .handler = [](TWindow& w) { w.Record("phase"); },
         .menu = "mnuView",
         .group = "View"},
        {.name = "actToggle",
         .caption = "&Legend",
         .handler = &TWindow::Toggle,
         .menu = "mnuView",
         .checkable = true,
         .separated = true},
        {.name = "actRedo",
         .caption = "&Redo",
         .keys = {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
         .menu = "mnuView",
         .enabled = false},
        {.name = "actSecret", .caption = "&Secret", .menu = "mnuView", .visible = false},
        {.name = "actFail", .caption = "Fail", .handler = &TWindow::Fail},
    };
}

// A menu's items as "caption", "-" for a separator and "caption>" for a submenu.
QStringList Items(const QMenu* menu)
{
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + (a->menu() ? QStringLiteral(">") : QString()));
    return items;
}

} // namespace

class TestCommandTable : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindow> w;

private slots:
    void init()
    {
        w = std::make_unique<TWindow>();
        ui::BuildCommands(*w, Table());
    }
    void cleanup() { w.reset(); }

    void menusInTableOrder()
    {
        QStringList bar;
        for (QAction* top : w->menuBar()->actions())
            bar << top->text();
        QCOMPARE(bar, (QStringList{"&File", "&View"}));
        auto* file = w->findChild<QMenu*>(QStringLiteral("mnuFile"));
        auto* exportMenu = w->findChild<QMenu*>(QStringLiteral("mnuExport"));
        auto* view = w->findChild<QMenu*>(QStringLiteral("mnuView"));
        QVERIFY(file && exportMenu && view);
        QCOMPARE(Items(file), (QStringList{"&Open", "-", "&Export>", "-", "&Quit"}));
        QCOMPARE(Items(exportMenu), (QStringList{"&CSV", "&PNG"}));
        QCOMPARE(Items(view), (QStringList{"&Level", "&Phase", "-", "&Legend", "&Redo", "&Secret"}));
        // A command without a menu still belongs to the window, for its shortcut.
        QVERIFY(w->actions().contains(w->Find("actFail")));
        QVERIFY(w->actions().contains(w->Find("actCsv")));
    }

    void rowFields()
    {
        QAction* open = w->Find("actOpen");
        QCOMPARE(w->Kept, open);
        QCOMPARE(open->statusTip(), QStringLiteral("Open a file"));
        QCOMPARE(open->toolTip(), QStringLiteral("Open a file"));
        QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QAction* redo = w->Find("actRedo");
        QCOMPARE(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
        QVERIFY(!redo->isEnabled());
        QVERIFY(!w->Find("actSecret")->isVisible());
        QCOMPARE(w->Find("actQuit")->statusTip(), QString());
        for (const char* name : {"actOpen", "actCsv", "actQuit", "actRedo"})
            QVERIFY2(!w->Find(name)->isCheckable(), name);
        w->Find("actCsv")->trigger();
        w->Find("actQuit")->trigger(); // no handler: nothing happens
        QCOMPARE(w->calls, (QStringList{"csv"}));
    }

    // A group row is a radio item; Qt moves the mark before the handler runs.
    void groupIsExclusive()
    {
        QAction* level = w->Find("actLevel");
        QAction* phase = w->Find("actPhase");
        QActionGroup* group = w->findChild<QActionGroup*>(QStringLiteral("View"));
        QVERIFY(group);
        QCOMPARE(group->actions(), (QList<QAction*>{level, phase}));
        QVERIFY(level->isCheckable() && phase->isCheckable());
        phase->trigger();
        QVERIFY(phase->isChecked() && !level->isChecked());
        level->trigger();
        level->trigger();
        QVERIFY(level->isChecked() && !phase->isChecked());
        QCOMPARE(w->calls, (QStringList{"phase", "level", "level"}));
    }

    // A checkable row's handler sees the mark as it was and sets it itself.
    void checkableLeavesTheMarkToTheHandler()
    {
        QAction* toggle = w->Find("actToggle");
        QVERIFY(toggle->isCheckable());
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        QVERIFY(!toggle->isChecked());
        toggle->setChecked(true);
        toggle->trigger();
        QVERIFY(toggle->isChecked());
        QCOMPARE(w->calls, (QStringList{"toggle saw 0", "toggle saw 1"}));
    }

    void failingHandlerIsShown()
    {
        test::ScriptedPrompter p;
        QString text;
        p.push([&text](QDialog& d) {
            if (auto* box = qobject_cast<QMessageBox*>(&d))
                text = box->text();
            return int(QMessageBox::Ok);
        });
        w->Find("actFail")->trigger();
        QCOMPARE(text, QStringLiteral("failed on purpose"));
        QVERIFY(p.allUsed());
    }

    void unknownMenuIsAnError()
    {
        TWindow other;
        const std::vector<TRow> rows = {{.name = "actLost", .caption = "Lost", .menu = "mnuNowhere"}};
        try {
            ui::BuildCommands(other, rows);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unknown menu mnuNowhere in BuildCommands"));
        }
    }
};

QTEST_MAIN(TestCommandTable)
#include "test_commandtable.moc"
