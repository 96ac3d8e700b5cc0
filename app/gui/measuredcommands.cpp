// Measured curves (File > Import > Measured curve..., Plot > Align measured
// curves at 1 kHz, Plot > Remove measured curves) and Plot > Fit to curve....

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <exception>

#include "app/gui/fitdialog.h"
#include "app/gui/mainwindow.h"
#include "app/gui/measured.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "plot/gui/plotter.h"
#include "ui/gui/platform.h"

namespace qm {

void TfrmMain::RefreshMeasured()
{
    FMeasured->Refresh(ActiveCircuit(), LiveDesign());
}

void TfrmMain::actFileImportMeasuredExecute()
{
    if (!ImportCurveDialog) {
        ImportCurveDialog = new QFileDialog(this, QStringLiteral("Import measured curve"));
        ImportCurveDialog->setAcceptMode(QFileDialog::AcceptOpen);
        ImportCurveDialog->setFileMode(QFileDialog::ExistingFile);
        ImportCurveDialog->setNameFilters(
            {QStringLiteral("Curve files (*.txt *.frd *.csv)"), QStringLiteral("All files (*)")});
    }
    if (ui::prompter().exec(*ImportCurveDialog) != QDialog::Accepted)
        return;
    const QStringList files = ImportCurveDialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    const QString path = files.first();
    if (const std::string why = FMeasured->Import(QFile::encodeName(path).toStdString()); !why.empty()) {
        ui::showError(this, QStringLiteral("Cannot import %1: %2")
                                .arg(QDir::toNativeSeparators(path), QString::fromStdString(why)));
        return;
    }
    RefreshMeasured();
    SetModified(true);
    FPlotter->update();
}

void TfrmMain::actPlotAlignMeasuredExecute()
{
    QAction* action = Child<QAction>("actPlotAlignMeasured");
    action->setChecked(!action->isChecked());
    FMeasured->SetAligned(action->isChecked());
    RefreshMeasured();
    FPlotter->update();
}

void TfrmMain::actPlotRemoveMeasuredExecute()
{
    if (FMeasured->Curves().empty())
        return;
    FMeasured->Clear();
    RefreshMeasured();
    SetModified(true);
    FPlotter->update();
}

void TfrmMain::actPlotFitExecute()
{
    const TCircuit& circuit = ActiveCircuit();
    TdlgFit dialog(this, circuit, LiveDesign(), FMeasured->Curves(), FSeries);
    if (ui::prompter().exec(dialog) != QDialog::Accepted || !dialog.Result())
        return;
    const TFitResult& fit = *dialog.Result();
    // One step of the history for every part the fit moved.
    std::vector<TValueCommand> changes;
    for (const std::string& name : fit.parts) {
        const TCircuitPart* part = circuit.FindPart(name);
        const TPartValue* value = fit.design.Part(name);
        if (!part || !value)
            continue;
        const std::string id = circuit.IdOf(*part);
        std::string info = FormatGeneral(value->value);
        if (part->kind == TSymbolKind::Inductor)
            info.append(1, '|').append(FormatGeneral(SymbolList.GetValueR(id)));
        if (info != SymbolList.GetInfo(id))
            changes.push_back({id, SymbolList.GetInfo(id), info});
    }
    if (changes.empty())
        return;
    // Checked whole before any part changes, so a refusal leaves the page as it was.
    for (const TValueCommand& c : changes)
        SymbolList.Objects(SymbolList.IndexOf(c.part))->CheckInfo(c.after);
    for (const TValueCommand& c : changes)
        SymbolList.SetInfo(c.part, c.after);
    History.AddValuesChange(std::move(changes), "fit to " + dialog.Target().name);
    RefreshComponentLabels();
    RefreshAfterChange();
}

} // namespace qm
