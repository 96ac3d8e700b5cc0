#pragma once

// A window's menus and commands from one table, in menu order: a command is
// one row plus its handler. Rows that open a menu come before the rows that
// name it in `menu`.

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/core/error.h"
#include "ui/gui/platform.h"

namespace qm::ui {

template <class Window>
struct TCommandRow {
    const char* name = nullptr; // object name of the action or menu
    const char* caption = "";
    const char* hint = "";                 // status tip and tooltip; empty: none
    std::array<QKeySequence, 2> keys = {}; // shortcuts; the first is the one the menu shows
    std::function<void(Window&)> handler = {};
    const char* menu = nullptr; // the menu that lists the row; none: the menu bar (a menu) or no menu
    // The handler sets the check mark itself; Qt's own toggle is undone before it runs.
    bool checkable = false;
    // Rows of one group are exclusive radio items; Qt moves the mark, then the handler runs.
    const char* group = nullptr;
    bool separated = false; // a separator stands before the row in its menu
    bool enabled = true;    // at start
    bool visible = true;
    bool submenu = false;             // the row is a menu
    QAction* Window::*slot = nullptr; // where the window keeps the action, if its code needs it
};

// The row of a menu; `parent` empty: on the menu bar.
template <class Window>
TCommandRow<Window> MenuRow(const char* name, const char* caption, const char* parent = nullptr)
{
    TCommandRow<Window> row;
    row.name = name;
    row.caption = caption;
    row.menu = parent;
    row.submenu = true;
    return row;
}

// Builds the rows into `window`: every action is also added to the window,
// so its shortcut works wherever the focus is. Handlers run guarded.
template <class Window>
void BuildCommands(Window& window, const std::vector<TCommandRow<Window>>& rows)
{
    QHash<QString, QMenu*> menus;
    QHash<QString, QActionGroup*> groups;
    auto menuOf = [&menus](const char* name) -> QMenu* {
        if (!name)
            return nullptr;
        QMenu* m = menus.value(QString::fromLatin1(name));
        if (!m)
            throw Error(std::string("Unknown menu ") + name + " in BuildCommands");
        return m;
    };
    for (const TCommandRow<Window>& row : rows) {
        QMenu* parent = menuOf(row.menu);
        if (parent && row.separated)
            parent->addSeparator();
        const QString caption = QString::fromUtf8(row.caption);
        if (row.submenu) {
            QMenu* m = parent ? parent->addMenu(caption) : window.menuBar()->addMenu(caption);
            m->setObjectName(QString::fromLatin1(row.name));
            m->setToolTipsVisible(true);
            menus.insert(m->objectName(), m);
            continue;
        }
        auto* a = new QAction(caption, &window);
        a->setObjectName(QString::fromLatin1(row.name));
        const QString hint = QString::fromUtf8(row.hint);
        a->setStatusTip(hint);
        if (!hint.isEmpty())
            a->setToolTip(hint);
        QList<QKeySequence> keys;
        for (const QKeySequence& key : row.keys)
            if (!key.isEmpty())
                keys << key;
        a->setShortcuts(keys);
        window.addAction(a);
        if (row.group) {
            QActionGroup*& group = groups[QString::fromLatin1(row.group)];
            if (!group) {
                group = new QActionGroup(&window);
                group->setObjectName(QString::fromLatin1(row.group));
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            a->setCheckable(true);
            group->addAction(a);
        } else if (row.checkable) {
            a->setCheckable(true);
        }
        const bool ownsMark = row.checkable && !row.group;
        QObject::connect(a, &QAction::triggered, &window, [&window, a, ownsMark, handler = row.handler] {
            if (ownsMark)
                a->setChecked(!a->isChecked());
            if (handler)
                guarded(&window, [&window, &handler] { handler(window); });
        });
        a->setEnabled(row.enabled);
        a->setVisible(row.visible);
        if (parent)
            parent->addAction(a);
        if (row.slot)
            window.*row.slot = a;
    }
}

} // namespace qm::ui
