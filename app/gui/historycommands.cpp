// Undo and redo of the main window: the Edit menu's two commands, their
// captions after every change of the history, and the replay of each kind of
// entry on the circuit, the tone controls and the tabs.

#include <QAction>
#include <QSlider>
#include <QTabWidget>

#include <string>

#include "app/gui/mainwindow.h"
#include "calc/load.h"
#include "history/core/history.h"
#include "model/core/error.h"
#include "model/core/symbol.h"

namespace qm {

TfrmMain::SuppressScope::SuppressScope(TfrmMain& w) : FWindow(w)
{
    FWindow.FSuppressHistory = true;
}

TfrmMain::SuppressScope::~SuppressScope()
{
    FWindow.FSuppressHistory = false;
    FWindow.FBassPos = FWindow.tbBass->value();
    FWindow.FMidPos = FWindow.tbMid->value();
    FWindow.FTreblePos = FWindow.tbTreble->value();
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
    const int position = History.Position();
    actEditUndo->setEnabled(position > 0);
    actEditRedo->setEnabled(History.Count() > position);

    // "&Undo <note>" with the hint "Undo <note>", or the bare verb when there is nothing to do.
    auto describe = [](QAction* action, const QString& verb, int item) {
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

void TfrmMain::Redo(const TStackHistoryEntry& entry)
{
    Replay(entry, true);
}
void TfrmMain::Undo(const TStackHistoryEntry& entry)
{
    Replay(entry, false);
}

void TfrmMain::Replay(const TStackHistoryEntry& entry, bool redo)
{
    const THistoryCommand command = redo ? entry.RCommand : entry.UCommand;
    const int value = redo ? entry.RInt : entry.UInt;
    const std::string& text = redo ? entry.RString : entry.UString;
    const char* where = redo ? " in TfrmMain::Redo" : " in TfrmMain::Undo";

    switch (command) {
    case hcParamChange: {
        const std::string id = ParamChangeId(entry.Note);
        const int index = SymbolList.IndexOf(id);
        if (index < 0)
            throw Error("Unhandled symbol " + id + where);
        TSymbol* symbol = SymbolList.Objects(index);
        if (!symbol)
            throw Error("No object for " + id + where);
        symbol->SetInfo(text);
        RefreshComponentLabels();
        RefreshAfterChange();
        break;
    }
    case hcControlChange: {
        SuppressScope suppress(*this);
        if (text == "Bass")
            tbBass->setValue(value);
        else if (text == "Mid")
            tbMid->setValue(value);
        else if (text == "Treble")
            tbTreble->setValue(value);
        break;
    }
    case hcResetControls: {
        SuppressScope suppress(*this);
        if (redo)
            SetBars(50, 50, 50);
        else {
            const TControlPositions p = UnpackControls(value);
            SetBars(p.bass, p.mid, p.treble);
        }
        break;
    }
    case hcTabChange:
        SelectPage(value);
        FTabIndex = PageControl1->currentIndex();
        // The next tab record carries the page shown now as its earlier page.
        FTabCaption = PageCaption(FTabIndex);
        RefreshComponentLabels();
        RefreshAfterChange();
        break;
    case hcLoadChange: {
        SuppressScope suppress(*this);
        SetLoad(UnpackLoad(text));
        break;
    }
    case hcNull:
    case hcNew:
    case hcLoad:
        break;
    }
}

} // namespace qm
