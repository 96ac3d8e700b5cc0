// Menus and commands built from a table: placement in menu order with
// separators and submenus, exclusive groups, check marks owned by the
// handler, several shortcuts, start state, and guarded handlers. Then the
// main window's own table: a letter for every item, no shortcut twice, and
// the help's command reference naming every command as the menus have it.

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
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

// Every command of a menu bar as "menu|item|shortcuts", an item in a submenu
// as "submenu > item", the shortcuts as "Ctrl+Y or Ctrl+Shift+Z"; in menu order.
QStringList Commands(const QMenu* menu, const QString& top, const QString& prefix)
{
    QStringList out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString caption = prefix + QString(a->text()).remove(QLatin1Char('&'));
        if (a->menu()) {
            out << Commands(a->menu(), top, caption + QStringLiteral(" > "));
            continue;
        }
        QStringList keys;
        for (const QKeySequence& k : a->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        out << top + QLatin1Char('|') + caption + QLatin1Char('|') + keys.join(QStringLiteral(" or "));
    }
    return out;
}

QString PlainText(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&rsaquo;"), QStringLiteral(">"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

// The help's command reference in the same form, rows of the pages' own keys left out.
QStringList HelpCommands(const QString& page)
{
    const qsizetype from = page.indexOf(QStringLiteral("<h2 id=\"commands\">"));
    const qsizetype to = page.indexOf(QStringLiteral("</table>"), from);
    if (from < 0 || to < 0)
        return {};
    const QString table = page.mid(from, to - from);
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    QString menu;
    for (const QRegularExpressionMatch& r : row.globalMatch(table)) {
        QStringList cells;
        for (const QRegularExpressionMatch& c : cell.globalMatch(r.captured(1)))
            cells << PlainText(c.captured(1));
        if (cells.size() == 4)
            menu = cells.takeFirst();
        if (cells.size() != 3 || menu == QLatin1String("(pages)"))
            continue;
        out << menu + QLatin1Char('|') + cells[0] + QLatin1Char('|') + cells[1];
    }
    return out;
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

    // Each item of the main window's menus opens with a letter no other item of
    // its menu has. Only captions whose wording is fixed keep their own: "Auto
    // Y scale" has no letter, "&Clear" and "&Cycle colours automatically" share C.
    void mainWindowItemsHaveLettersOfTheirOwn()
    {
        test::ScriptedPrompter prompter;
        ResetProgramState();
        TfrmMain main;
        const QSet<QString> fixed = {QStringLiteral("&Clear"), QStringLiteral("&Cycle colours automatically"),
                                     QStringLiteral("Auto Y scale")};
        QList<QList<QAction*>> menus{main.menuBar()->actions()};
        for (int m = 0; m < menus.size(); ++m) {
            QMap<QKeySequence, QStringList> byLetter;
            for (QAction* a : menus[m]) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                if (a->menu())
                    menus << a->menu()->actions();
                const QKeySequence letter = QKeySequence::mnemonic(a->text());
                QVERIFY2(!letter.isEmpty() || fixed.contains(a->text()), qPrintable(a->text()));
                if (!letter.isEmpty())
                    byLetter[letter] << a->text();
            }
            for (const QStringList& captions : byLetter)
                for (const QString& caption : captions)
                    QVERIFY2(captions.size() == 1 || fixed.contains(caption),
                             qPrintable(captions.join(u'/')));
        }
        QVERIFY(menus.size() > 5); // the bar, its five menus, Export and View
    }

    // Copy plot has the desktop's copy key; no two commands share a shortcut.
    void mainWindowShortcutsAreUnique()
    {
        test::ScriptedPrompter prompter;
        ResetProgramState();
        TfrmMain main;
        QCOMPARE(main.Child<QAction>("actEditCopyPlot")->shortcut(), QKeySequence(QKeySequence::Copy));
        QMap<QKeySequence, QString> owner;
        for (const QAction* a : main.findChildren<QAction*>())
            for (const QKeySequence& key : a->shortcuts()) {
                QVERIFY2(!owner.contains(key),
                         qPrintable(key.toString() + QLatin1Char(' ') + owner.value(key) + QLatin1Char('/') +
                                    a->objectName()));
                owner[key] = a->objectName();
            }
    }

    // The help's command reference lists every command of the menus, in menu
    // order, with its shortcuts, and nothing the menus lack.
    void helpReferenceMatchesTheMenus()
    {
        QFile file(qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/help/htmlfiles/tonestack.htm"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QStringList help = HelpCommands(QString::fromUtf8(file.readAll()));
        test::ScriptedPrompter prompter;
        ResetProgramState();
        TfrmMain main;
        QStringList menus;
        for (const QAction* top : main.menuBar()->actions())
            menus << Commands(top->menu(), QString(top->text()).remove(QLatin1Char('&')), QString());
        QVERIFY(menus.contains(QStringLiteral("File|Export SPICE netlist...|")));
        QCOMPARE(help, menus);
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
