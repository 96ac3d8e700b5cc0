// Measured curves (File > Import > Measured curve..., Plot > Align measured
// curves at 1 kHz, Plot > Remove measured curves...) and Plot > Fit to curve....

#include <QAction>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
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
    RefreshMeasured(LiveDesign());
}

void TfrmMain::RefreshMeasured(const TDesign& live)
{
    // The fixed axis is the plot's 0 to -50 dB; auto Y scale takes every curve in itself.
    FMeasured->Refresh(ActiveCircuit(), live,
                       FPlotter->Settings().autoYScale ? std::nullopt
                                                       : std::optional<TMeasuredSet::TAxis>({0, -50}));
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
    const std::vector<TMeasuredCurve>& curves = FMeasured->Curves();
    if (curves.empty())
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgRemoveMeasured"));
    dialog.setWindowTitle(QStringLiteral("Remove measured curves"));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstRemove"));
    for (const TMeasuredCurve& m : curves) {
        auto* item = new QListWidgetItem(QString::fromStdString(m.name), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Remove"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(
        new QLabel(QStringLiteral("Remove the ticked curves from the plot and the document:"), &dialog));
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (ui::prompter().exec(dialog) != QDialog::Accepted)
        return;
    std::vector<bool> drop;
    for (int i = 0; i < list->count(); ++i)
        drop.push_back(list->item(i)->checkState() == Qt::Checked);
    if (std::find(drop.begin(), drop.end(), true) == drop.end())
        return;
    const std::size_t count = std::size_t(std::count(drop.begin(), drop.end(), true));
    const std::string note =
        count == 1 ? "remove measured curve " +
                         curves[std::size_t(std::find(drop.begin(), drop.end(), true) - drop.begin())].name
                   : "remove " + std::to_string(count) + " measured curves";
    FWorkspace.RemoveMeasured(drop, note);
}

void TfrmMain::actPlotFitExecute()
{
    const TCircuit& circuit = ActiveCircuit();
    TdlgFit dialog(this, circuit, LiveDesign(), FMeasured->Curves(), FSeries);
    if (ui::prompter().exec(dialog) != QDialog::Accepted || !dialog.Result())
        return;
    const TFitResult& fit = *dialog.Result();
    // An imported circuit's parts are in its own list.
    const std::string own = FWorkspace.PartsKey(circuit);
    const TSymbolList& list = PartsOf(circuit);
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
            info.append(1, '|').append(FormatGeneral(list.GetValueR(id)));
        if (info != list.GetInfo(id))
            changes.push_back({id, list.GetInfo(id), info, own});
    }
    ApplyValueChanges(std::move(changes), "fit to " + dialog.Target().name);
}

} // namespace qm
