// Undo and redo of the main window: the Edit menu's two commands, their
// captions after every change of the history, and the replay, which the
// workspace does.

#include <QAction>

#include <string>

#include "app/gui/mainwindow.h"
#include "history/core/history.h"

namespace qm {

TfrmMain::SuppressScope::SuppressScope(TfrmMain& w) : FWindow(w), FWas(w.FSuppressHistory)
{
    FWindow.FSuppressHistory = true;
}

TfrmMain::SuppressScope::~SuppressScope()
{
    FWindow.FSuppressHistory = FWas;
}

void TfrmMain::actEditUndoExecute()
{
    History.Undo();
}
void TfrmMain::actEditRedoExecute()
{
    History.Redo();
}

void TfrmMain::HistoryChanged()
{
    // Position lies between the entries: with 3 entries and position 2, item 1 is the next to undo
    // and item 2 the next to redo.
    const int position = History.Position();
    actEditUndo->setEnabled(position > 0);
    actEditRedo->setEnabled(History.Count() > position);

    // "&Undo <note>" with the hint "Undo <note>", or the bare verb when there is nothing to do.
    auto describe = [](QAction* action, const QString& verb, int item) {
        // Relies on setEnabled having run just above: a disabled action never asks for item -1 or
        // for the one past the end.
        if (action->isEnabled()) {
            const QString note = QString::fromStdString(History.Items(item).Note);
            action->setText(QLatin1Char('&') + verb + QLatin1Char(' ') + note);
            action->setStatusTip(verb + QLatin1Char(' ') + note);
        } else {
            action->setText(QLatin1Char('&') + verb);
            action->setStatusTip(QString());
        }
        action->setToolTip(action->statusTip());
    };
    describe(actEditUndo, QStringLiteral("Undo"), position - 1);
    describe(actEditRedo, QStringLiteral("Redo"), position);
}

// Replay sets the workspace; the window follows it as it follows any change.
void TfrmMain::Redo(const TStackHistoryEntry& entry)
{
    FWorkspace.Replay(entry, true);
}
void TfrmMain::Undo(const TStackHistoryEntry& entry)
{
    FWorkspace.Replay(entry, false);
}

} // namespace qm
