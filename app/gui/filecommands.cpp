// Document commands (Open, Revert, Save, Save As, the save question, closing)
// and the two printing commands of the main window.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSlider>

#include <exception>
#include <functional>
#include <string>

#include "app/gui/measured.h"
#include "doc/core/document.h"
#include "doc/core/document_curves.h"
#include "doc/core/document_circuits.h"
#include "doc/core/export_live.h"
#include "doc/core/export_spice.h"
#include "app/gui/mainwindow.h"
#include "history/core/history.h"
#include "model/core/symbol.h"
#include "plot/gui/printpage.h"
#include "ui/gui/filewriter.h"
#include "ui/gui/platform.h"

namespace qm {

namespace {

const QString MessageTitle = QStringLiteral("Quillmark");
const QString SaveQuestion = QStringLiteral("This file has not been saved.  Do you want to save it?");

// QPrinter is not a QObject; this child of the window frees it with the window.
class PrinterHolder : public QObject {
public:
    explicit PrinterHolder(QObject* owner) : QObject(owner), printer(QPrinter::HighResolution) {}
    QPrinter printer;
};

QPrinter& EnsurePrinter(TfrmMain& w, QPrinter*& printer)
{
    if (!printer)
        printer = &(new PrinterHolder(&w))->printer;
    return *printer;
}

QFileDialog* MakeFileDialog(TfrmMain& w, const QString& title)
{
    auto* d = new QFileDialog(&w, title);
    d->setNameFilter(QStringLiteral("Tonestack files (*.qsf)"));
    d->setDefaultSuffix(QStringLiteral("qsf"));
    return d;
}

QFileDialog& EnsureOpenDialog(TfrmMain& w, QFileDialog*& dialog)
{
    if (!dialog) {
        dialog = MakeFileDialog(w, QStringLiteral("Open tonestack file"));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    return *dialog;
}

QFileDialog& EnsureSaveDialog(TfrmMain& w, QFileDialog*& dialog)
{
    if (!dialog) {
        dialog = MakeFileDialog(w, QStringLiteral("Save tonestack file"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Save As onto an existing file replaces it without a question.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    return *dialog;
}

// Runs a file dialog; the chosen path, or empty when cancelled. The dialog
// object is kept, so it remembers the last name for its next use.
QString RunFileDialog(QFileDialog& dialog)
{
    if (ui::prompter().exec(dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

bool TfrmMain::actFileSaveExecute()
{
    if (FFileName.isEmpty())
        return actFileSaveAsExecute();
    return SaveDocument(FFileName);
}

bool TfrmMain::actFileSaveAsExecute()
{
    const QString path = RunFileDialog(EnsureSaveDialog(*this, SaveDialog1));
    if (path.isEmpty())
        return false;
    return SaveDocument(path);
}

bool TfrmMain::SaveDocument(const QString& path)
{
    auto fail = [&](const QString& why) {
        ui::showError(this, QStringLiteral("Cannot save %1: %2").arg(Shown(path), why));
        return false;
    };

    std::string text;
    try {
        text = FWorkspace.DocumentText();
        if (text.size() > MaxDocumentBytes)
            return fail(QStringLiteral("with its imported circuits and measured curves the document would be "
                                       "larger than 1 MiB, too large to be opened again"));
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }

    if (const QString why = ui::writeFileAtomically(path, QByteArray::fromStdString(text)); !why.isEmpty())
        return fail(why);

    // Only a written file becomes the document's name: after a refused Save
    // As, Revert and Save must still aim at the file the user had.
    SetFileName(path);
    SetModified(false);
    FWorkspace.MarkSaved();
    return true;
}

namespace {

// Asks for the file through `dialog` (made on first use, so it keeps its
// folder) and writes what `make` gives, or names why it cannot.
void ExportThrough(QWidget* owner, QFileDialog*& dialog, const QString& title, const QString& filter,
                   const QString& suffix, const std::function<std::string()>& make)
{
    if (!dialog) {
        dialog = new QFileDialog(owner, title);
        dialog->setNameFilter(filter);
        dialog->setDefaultSuffix(suffix);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    }
    const QString path = RunFileDialog(*dialog);
    if (path.isEmpty())
        return;
    QString why;
    try {
        ui::WaitCursor busy; // a large netlist's plug-in polynomials take up to a second
        why = ui::writeFileAtomically(path, QByteArray::fromStdString(make()));
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    if (!why.isEmpty())
        ui::showError(owner, ui::exportFailure(path, why));
}

} // namespace

void TfrmMain::actFileExportSpiceExecute()
{
    ExportThrough(this, FExportSpiceDialog, QStringLiteral("Export SPICE netlist"),
                  QStringLiteral("SPICE netlists (*.cir)"), QStringLiteral("cir"),
                  [this] { return SpiceNetlist(ActiveCircuit(), LiveDesign()); });
}

void TfrmMain::actFileExportPluginExecute()
{
    ExportThrough(this, FExportPluginDialog, QStringLiteral("Export plug-in"),
                  QStringLiteral("Faust files (*.dsp)"), QStringLiteral("dsp"),
                  [this] { return ExportFaustPlugin(ActiveCircuit(), LiveDesign()); });
}

bool TfrmMain::QuerySave()
{
    if (!FModified)
        return true;
    QMessageBox box(QMessageBox::Question, MessageTitle, SaveQuestion,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel); // also the title bar's close button
    const int answer = ui::prompter().exec(box);
    if (answer == QMessageBox::No)
        return true; // only an explicit No discards
    if (answer != QMessageBox::Yes)
        return false; // Cancel: the close or the Open is abandoned, nothing lost
    // Yes but nothing written (Save As cancelled, write failed): the caller
    // must not go on and lose the work.
    return actFileSaveExecute();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (QuerySave())
        event->accept();
    else
        event->ignore();
}

void TfrmMain::actFileOpenExecute()
{
    if (!QuerySave())
        return;
    const QString path = RunFileDialog(EnsureOpenDialog(*this, OpenDialog1));
    if (!path.isEmpty())
        OpenDocument(path);
}

bool TfrmMain::OpenDocument(const QString& path)
{
    // The name changes only with a load that succeeded: a later Save must not
    // put the old design over a file that failed to load.
    if (!LoadDocument(path))
        return false;
    SetFileName(path);
    actFileRevert->setEnabled(true);
    return true;
}

void TfrmMain::actFileRevertExecute()
{
    // The file named in the caption, without a save question.
    if (!FFileName.isEmpty())
        LoadDocument(FFileName);
}

bool TfrmMain::LoadDocument(const QString& path)
{
    auto fail = [&](const QString& why) {
        ui::showError(this, QStringLiteral("Cannot open %1: %2").arg(Shown(path), why));
        return false;
    };

    std::string bytes;
    if (const std::string why = ReadDocumentFile(QFile::encodeName(path).toStdString(), bytes); !why.empty())
        return fail(QString::fromStdString(why));

    // Everything is read and checked before anything is applied.
    TParsedDocument doc;
    std::vector<TParsedOwnCircuit> own;
    std::vector<TMeasuredCurve> measured;
    try {
        doc = ParseDocument(bytes, SymbolList);
        own = ParseOwnCircuits(bytes);
        measured = ReadMeasuredCurves(bytes);
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }

    try {
        FWorkspace.Open(doc, std::move(own), std::move(measured));
        SetModified(false);
        actPlotClearExecute();
        HistoryChanged();
    } catch (const std::exception& e) {
        // Not expected after a successful check; shown rather than lost.
        return fail(QString::fromStdString(e.what()));
    }
    QCoreApplication::processEvents();
    return true;
}

void TfrmMain::actFilePrintExecute()
{
    QPrinter& settings = EnsurePrinter(*this, Printer);
    QPrintDialog dialog(&settings, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (ui::prompter().exec(dialog) != QDialog::Accepted)
        return;
    try {
        ui::WaitCursor busy;
        // A printer that has run a job does not reliably run another (after a
        // failed one every later PDF came out empty): each job gets its own,
        // set up as the user chose, and `settings` never prints.
        QPrinter job(QPrinter::HighResolution);
        CopyPrinterSettings(settings, job);
        std::vector<TCurve> measured;
        for (const TMeasuredTrace& t : FMeasured->Layer().Traces())
            measured.push_back(t.level);
        PrintPlot(job, ActiveCircuit(), PartsOf(ActiveCircuit()), FWorkspace.Load(), measured);
    } catch (const std::exception& e) {
        ui::showError(this, QString::fromStdString(e.what()));
    }
}

void TfrmMain::actFilePrintSetupExecute()
{
    QPageSetupDialog dialog(&EnsurePrinter(*this, Printer), this);
    ui::prompter().exec(dialog);
}

} // namespace qm
