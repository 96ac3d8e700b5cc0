#pragma once

#include <QString>

#include "model/gui/editdialogs.h"

namespace qm {

class TfrmMain;
class TdlgAbout;
class TdlgHistory;

// The program's windows, created once in order and kept for the whole run:
// main window, about box, the five component dialogs, the history view.
struct TAppWindows {
    TfrmMain* main = nullptr;
    TdlgAbout* about = nullptr;
    TEditDialogs edits{};
    TdlgHistory* history = nullptr;
};

TAppWindows CreateAppWindows();

// Centres and shows the main window, then opens `document` (a path as given on
// the command line, made absolute) as Open would; empty opens nothing. A failed
// load has shown its message and the window stays on the empty document.
// false when the load failed.
bool ShowMainWindow(TAppWindows& windows, const QString& document);

// Puts the program-wide state (component list, history and its events, curve
// store, plot axis, edit hook) back as a fresh start has it, so that a new main
// window starts like the program does. Used by the screenshot tool and tests.
void ResetProgramState();
void DestroyAppWindows(TAppWindows& windows);

} // namespace qm
