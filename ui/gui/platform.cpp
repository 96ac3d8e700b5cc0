/*
 * Sends modal dialogs through one replaceable prompter and turns escaped exceptions into an error
 * box. guarded() and Application::notify() both catch, then pass the text to showError(), which
 * runs its box through prompter(). The chosen prompter and the showingError flag are unlocked
 * globals, so calls belong on the GUI thread.
 */
#include "ui/gui/platform.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include <exception>

namespace qm::ui {

namespace {

class DefaultPrompter : public Prompter {
public:
    int exec(QDialog& dialog) override { return dialog.exec(); }
};

DefaultPrompter defaultPrompter;
Prompter* currentPrompter = nullptr;

// Guards against a second error box while one is already up (an error raised
// while the first box runs its nested loop would otherwise stack boxes).
bool showingError = false;

} // namespace

Prompter& prompter()
{
    return currentPrompter ? *currentPrompter : defaultPrompter;
}

void setPrompter(Prompter* p)
{
    currentPrompter = p;
}

void showError(QWidget* parent, const QString& message)
{
    // A message that arrives meanwhile is dropped, not queued.
    if (showingError)
        return;
    showingError = true;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmark"), message, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("msgError"));
    try {
        prompter().exec(box);
    } catch (...) {
        // Without this reset, a prompter that throws would leave the flag set and silence later
        // errors.
        showingError = false;
        throw;
    }
    showingError = false;
}

bool guarded(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        showError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        showError(parent, QStringLiteral("Unknown error"));
    }
    return false;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(activeWindow(), QString::fromUtf8(e.what()));
    } catch (...) {
        showError(activeWindow(), QStringLiteral("Unknown error"));
    }
    // The event counts as unhandled once its handler has thrown.
    return false;
}

bool openInBrowser(const QString& urlOrPath)
{
    QUrl url;
    // An existing file wins over a URL reading of the same text.
    if (QFileInfo::exists(urlOrPath))
        url = QUrl::fromLocalFile(QFileInfo(urlOrPath).absoluteFilePath());
    else
        url = QUrl(urlOrPath, QUrl::StrictMode);
    // A missing "notes.html" parses as a valid relative URL, so only the scheme test rejects it.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace qm::ui
