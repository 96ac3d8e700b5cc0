#pragma once

// The small layer between the window logic and Qt: modal dialogs and message
// boxes go through one seam so tests can answer them, and exceptions are
// stopped at the event-loop boundary and shown to the user.

#include <QApplication>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace qm::ui {

class Prompter {
public:
    virtual ~Prompter() = default;
    // Runs a modal dialog (edit dialogs, file, colour, print dialogs, message
    // boxes) and returns its result code. A QMessageBox returns the
    // StandardButton pressed.
    virtual int exec(QDialog& dialog) = 0;
};

// The prompter in use; by default it simply runs dialog.exec().
Prompter& prompter();
// Replaces the prompter (tests). nullptr restores the default. Not owned.
void setPrompter(Prompter* p);

// Shows an error message box with `message` (through the prompter).
void showError(QWidget* parent, const QString& message);

// Runs `handler`; an exception that leaves it is shown with showError and
// swallowed, so the program carries on with the state reached.
// Returns false when an exception was caught.
bool guarded(QWidget* parent, const std::function<void()>& handler);

// QApplication that also catches what escapes an event handler.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The wait cursor for the lifetime of the object, so it comes back on every exit path.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Opens a local file or URL in the system's browser; false when that failed.
bool openInBrowser(const QString& urlOrPath);

} // namespace qm::ui
