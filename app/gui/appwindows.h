#pragma once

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

// Puts the program-wide state (component list, history and its events, curve
// store, plot axis, edit hook) back as a fresh start has it, so that a new main
// window starts like the program does. Used by the screenshot tool and tests.
void ResetProgramState();
void DestroyAppWindows(TAppWindows& windows);

} // namespace qm
