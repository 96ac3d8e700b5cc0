// The circuits a user brings in: File > Import circuit, their pages (the parts
// table and the netlist), the edits of their parts, and what the window keeps
// of them for documents.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/gui/examples.h"
#include "app/gui/importcircuit.h"
#include "app/gui/mainlayout.h"
#include "app/gui/mainwindow.h"
#include "app/gui/pagetabs.h"
#include "app/gui/partstable.h"
#include "calc/evaluate.h"
#include "calc/curvestore.h"
#include "calc/partsweep.h"
#include "doc/core/document.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "model/gui/editdialogs.h"
#include "ui/gui/platform.h"

namespace qm {

TOwnCircuitPage* TfrmMain::OwnPage(int index) const
{
    if (index < 0 || index >= Library().Count())
        return nullptr;
    const std::string& key = Library().At(index).key;
    for (const auto& [k, page] : FOwnPages)
        if (k == key)
            return page;
    return nullptr;
}

void TfrmMain::SyncPages()
{
    const bool was = FSelectingPage;
    FSelectingPage = true;
    bool changed = false;
    // Pages whose circuit is gone go, before the tabs are put in order.
    for (auto it = FOwnPages.begin(); it != FOwnPages.end();) {
        if (Library().Find(it->first)) {
            ++it;
            continue;
        }
        if (PageControl1->currentWidget() == it->second)
            PageControl1->setCurrentIndex(std::clamp(FWorkspace.Page(), 0, PageControl1->count() - 2));
        PageControl1->removeTab(PageControl1->indexOf(it->second));
        delete it->second;
        it = FOwnPages.erase(it);
        changed = true;
    }
    for (int i = int(FPages.size()); i < Library().Count(); ++i) {
        const TCircuit& circuit = Library().At(i);
        TOwnCircuitPage* page = nullptr;
        for (const auto& [key, p] : FOwnPages)
            if (key == circuit.key)
                page = p;
        const QString caption = QString::fromStdString(circuit.caption);
        if (!page) {
            if (const TImportedCircuit* imported = FWorkspace.FindImported(circuit.key)) {
                page = MakeOwnPage(*imported);
                FOwnPages.emplace_back(circuit.key, page);
            } else {
                continue;
            }
        }
        if (PageControl1->indexOf(page) != i) {
            if (PageControl1->indexOf(page) >= 0)
                PageControl1->removeTab(PageControl1->indexOf(page));
            PageControl1->insertTab(i, page, caption);
            changed = true;
        } else if (PageControl1->tabText(i) != caption) {
            PageControl1->setTabText(i, caption);
            changed = true;
        }
    }
    PageControl1->setCurrentIndex(FWorkspace.Page());
    FSelectingPage = was;
    if (changed) {
        // The strip is the window's own: it learns of new texts here.
        FControlPanel->Pages->Tabs()->updateGeometry();
        FControlPanel->Pages->Tabs()->update();
        FitContent();
    }
}

TOwnCircuitPage* TfrmMain::MakeOwnPage(const TImportedCircuit& imported)
{
    const TCircuit& added = Library().Get(imported.key);
    auto* page = new TOwnCircuitPage(added, QString::fromStdString(imported.source.netlist));
    // The source's magnitude and phase set the level: shown under the netlist.
    auto* input = new QLabel(QString::fromStdString(InputSourceText(added)), page);
    input->setObjectName(QStringLiteral("labInputSource"));
    page->layout()->addWidget(input);
    if (!imported.source.includes.empty()) {
        QStringList files;
        for (const TNetlistFile& f : imported.source.includes)
            files << QDir::toNativeSeparators(QString::fromStdString(f.path));
        auto* read = new QLabel(QStringLiteral("Files read: ") + files.join(QStringLiteral(", ")), page);
        read->setObjectName(QStringLiteral("labFilesRead"));
        read->setWordWrap(true);
        read->setTextInteractionFlags(Qt::TextSelectableByMouse);
        page->layout()->addWidget(read);
    }
    if (!imported.steps.empty()) {
        auto* steps = new QPushButton(QStringLiteral("Snapshots of the steps"), page);
        steps->setObjectName(QStringLiteral("btnStepSnapshots"));
        QStringList names;
        for (const TNetlistStep& s : imported.steps)
            names << QString::fromStdString(s.name);
        steps->setToolTip(QStringLiteral("One snapshot per value the netlist's .step gives ") +
                          names.join(QStringLiteral(", ")));
        page->layout()->addWidget(steps);
        connect(steps, &QPushButton::clicked, this, [this, names] {
            QString name = names.first();
            if (names.size() > 1) {
                QInputDialog ask(this);
                ask.setObjectName(QStringLiteral("dlgStepParameter"));
                ask.setWindowTitle(QStringLiteral("Snapshots of the steps"));
                ask.setLabelText(QStringLiteral("&Parameter to step:"));
                ask.setComboBoxItems(names);
                ask.setComboBoxEditable(false);
                if (ui::prompter().exec(ask) != QDialog::Accepted)
                    return;
                name = ask.textValue();
            }
            ui::guarded(this, [&] { StepSnapshots(name.toStdString()); });
        });
    }
    const std::string key = imported.key;
    connect(page, &TOwnCircuitPage::partEdited, this,
            [this, key](const QString& part, int column, const QString& text) {
                ui::guarded(this, [&] { EditOwnPart(key, part, column, text); });
            });
    // Its cells are filled with the other pages' (RefreshOwnPages), once the tabs are in order.
    return page;
}

void TfrmMain::actFileImportCircuitExecute()
{
    TdlgImportCircuit dialog(this);
    if (ui::prompter().exec(dialog) != QDialog::Accepted)
        return;
    ImportFromDialog(dialog);
}

bool TfrmMain::ImportFromDialog(TdlgImportCircuit& dialog)
{
    dialog.Read();
    if (!dialog.Result())
        return false;
    TOwnCircuitSource source = dialog.Source();
    source.caption = FWorkspace.UniqueCaption(source.caption);
    // Shown, as one step: undoing it returns to the page the user was on.
    FWorkspace.Import(source, *dialog.Result());
    return true;
}

void TfrmMain::FillExamplesMenu()
{
    auto* menu = findChild<QMenu*>(QStringLiteral("FileExamples1"));
    if (!menu)
        return;
    menu->clear();
    const std::vector<TExample> examples = ListExamples(ExamplesFolder());
    menu->setEnabled(!examples.empty());
    QMenu* group = nullptr;
    bool amps = false;
    for (const TExample& e : examples) {
        if (!amps && QFileInfo(e.path).dir().dirName() == QLatin1String("amps")) {
            amps = true;
            menu->addSeparator();
        }
        QMenu* into = menu;
        if (!e.group.isEmpty()) {
            if (!group || group->title() != QString(e.group).replace(QLatin1Char('&'), QStringLiteral("&&")))
                group = menu->addMenu(QString(e.group).replace(QLatin1Char('&'), QStringLiteral("&&")));
            into = group;
        }
        // An amp's name may hold "&" (Hughes & Kettner): not a mnemonic.
        QAction* a = into->addAction(QString(e.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setData(e.path);
        a->setStatusTip(QDir::toNativeSeparators(e.path));
        const QString path = e.path;
        connect(a, &QAction::triggered, this,
                [this, path] { ui::guarded(this, [&] { OpenExample(path); }); });
    }
}

void TfrmMain::OpenExample(const QString& path)
{
    // The dialog's own reading, unseen: the page is what Import circuit makes of the file.
    TdlgImportCircuit dialog(this);
    dialog.SetFile(path);
    if (!ImportFromDialog(dialog))
        ui::showError(this, dialog.NoteText());
}

void TfrmMain::StepSnapshots(const std::string& name)
{
    const TImportedCircuit* own = FWorkspace.FindImported(ActiveCircuit().key);
    if (!own)
        return;
    const auto step = std::find_if(own->steps.begin(), own->steps.end(),
                                   [&](const TNetlistStep& s) { return SameTextNoCase(s.name, name); });
    if (step == own->steps.end())
        return;
    const TCircuit& circuit = ActiveCircuit();
    const TDesign live = LiveDesign();
    const int room = MaxCurves - CurveCount;
    std::vector<TCircuit> read; // the netlist read again at each value, when no one part takes it
    std::vector<TPartSweepStep> steps;
    std::vector<TCurveSet> curves;
    try {
        if (int(step->values.size()) > room)
            throw Error("the steps give " + std::to_string(step->values.size()) +
                        " snapshots, but the plot has room for only " + std::to_string(room) +
                        " more: clear the snapshots first.");
        bool sweptPart = false;
        if (!step->part.empty()) {
            try {
                steps = PartSweepSteps(circuit, live, step->part, step->values);
                sweptPart = true;
            } catch (const Error&) {
                // A part the sweep does not vary (one that follows a knob): read again instead.
            }
        }
        if (sweptPart) {
            curves = EvaluatePartSweep(circuit, steps, FResolutionStep);
        } else {
            const auto edited = EditedParts(circuit, *own->parts);
            for (const double v : step->values) {
                TCircuit c = ReadOwnCircuit(own->source, own->key, {}, {{step->name, v}}).circuit;
                c.key = circuit.key;
                c.tabName = circuit.tabName;
                c.caption = circuit.caption;
                c.printedName = circuit.printedName;
                // The knobs, the load and the values the user set stay; the netlist gives the rest.
                TDesign d = DefaultDesign(c);
                d.knobs = live.knobs;
                d.load = live.load;
                for (const auto& [part, info] : edited)
                    if (TPartValue* p = d.Part(part); p && live.Part(part))
                        *p = *live.Part(part);
                CheckDesign(c, d);
                steps.push_back({v, {}, std::move(d)});
                read.push_back(std::move(c));
            }
            curves.resize(steps.size());
            for (std::size_t i = 0; i < steps.size(); ++i)
                Evaluate(read[i], steps[i].design, FResolutionStep, evAll, curves[i]);
        }
        for (TPartSweepStep& s : steps)
            s.label = step->name + " = " + FloatToEng(s.value, "");
        for (const TCurveSet& c : curves)
            for (double db : c.level.v)
                if (std::isnan(db))
                    throw Error("a step's curve cannot be computed");
    } catch (const Error& e) {
        ui::showError(this, QStringLiteral("Cannot take the snapshots of the steps: ") +
                                QString::fromUtf8(e.what()));
        return;
    }
    std::vector<const TCircuit*> circuits;
    for (std::size_t i = 0; i < steps.size(); ++i)
        circuits.push_back(read.empty() ? &circuit : &read[i]);
    SnapshotSteps(circuits, steps, curves);
}

void TfrmMain::RefreshOwnPages()
{
    const std::string shown = ActiveCircuit().key;
    for (const auto& [key, page] : FOwnPages) {
        const TImportedCircuit* own = FWorkspace.FindImported(key);
        if (!own)
            continue;
        const TCircuit& circuit = Library().Get(key);
        if (key == shown) {
            page->Refresh(circuit, *own->parts, FWorkspace.Design());
        } else {
            TDesign design = DefaultDesign(circuit);
            for (const auto& [name, position] : own->knobs)
                design.SetKnob(name, position);
            page->Refresh(circuit, *own->parts, design);
        }
    }
}

void TfrmMain::EditOwnPart(const std::string& key, const QString& partName, int column, const QString& text)
{
    const TImportedCircuit* own = FWorkspace.FindImported(key);
    if (!own)
        return;
    const TCircuit& circuit = Library().Get(key);
    const TCircuitPart* part = circuit.FindPart(partName.toStdString());
    if (!part || !EditablePart(*part))
        return;
    const TSymbolList& list = *own->parts;
    const std::string id = circuit.IdOf(*part);
    TSymbol* symbol = list.Objects(list.IndexOf(id));
    const std::string before = symbol->GetInfo();
    const QString kept = QStringLiteral("The part keeps its value.");
    auto refuse = [&](const std::string& reason) {
        RefreshOwnPages();
        ShowRefusedValue(this, QString::fromStdString(reason), kept);
    };

    std::string after;
    if (column == TOwnCircuitPage::ColTaper) {
        if (part->kind != TSymbolKind::Pot)
            return;
        after = FormatGeneral(symbol->GetValue()) + '|' + text.toStdString();
    } else {
        const bool resistance = column == TOwnCircuitPage::ColResistance;
        if (resistance && part->kind != TSymbolKind::Inductor)
            return;
        const std::string typed = text.trimmed().toStdString();
        const char* field = resistance ? "DC resistance " : "";
        double v = 0;
        // As the schematics take values, and as the netlist itself writes them.
        if (!ReadTypedValue(typed, true, v)) {
            refuse(
                std::string(field) + "\"" + MessageText(typed, 40) +
                "\" is not a value: type a number, optionally followed by p, n, u, m, k or M, e.g. 4.7n or "
                "100k, or as the netlist writes it, e.g. 4k7 or 1Meg");
            return;
        }
        const TQuantity quantity = resistance                             ? TQuantity::Resistance
                                   : part->kind == TSymbolKind::Capacitor ? TQuantity::Capacitance
                                   : part->kind == TSymbolKind::Inductor  ? TQuantity::Inductance
                                                                          : TQuantity::Resistance;
        if (const std::string problem = ValueRangeProblem(quantity, v); !problem.empty()) {
            refuse(std::string(field) + "\"" + MessageText(typed, 40) + "\" " + problem);
            return;
        }
        const std::string value = FormatGeneral(v == 0 ? 0.0 : v);
        if (part->kind == TSymbolKind::Inductor)
            after = resistance ? FormatGeneral(symbol->GetValue()) + '|' + value
                               : value + '|' + FormatGeneral(symbol->GetValueR());
        else if (part->kind == TSymbolKind::Pot)
            after = value + '|' + std::to_string(unsigned(static_cast<TSymbolPot*>(symbol)->Taper()));
        else
            after = value;
    }
    try {
        symbol->CheckInfo(after);
    } catch (const Error& e) {
        refuse(e.what());
        return;
    }
    if (after == before) {
        RefreshOwnPages(); // the same value, written as the program writes it
        return;
    }
    // A value the network cannot be computed with is refused before it counts.
    const bool shown = ActiveCircuit().key == key;
    auto computes = [&](const TDesign& design) {
        if (!shown)
            return;
        const TCurveSet curves = Evaluate(circuit, design, FResolutionStep, evLevel);
        for (double db : curves.level.v)
            if (std::isnan(db))
                throw Error("The circuit cannot be computed with this value");
    };
    try {
        FWorkspace.SetValue({id, before, after, key}, computes);
    } catch (const Error& e) {
        refuse(e.what());
    }
}

// ---------------------------------------------------------------------------
// Renaming and removing a page

namespace {

// Why `caption` cannot be a page's, empty when it can; `index` is the page's own.
std::string CaptionProblem(const std::string& caption, int index)
{
    if (caption.empty())
        return "a page needs a caption";
    // A document keeps the caption on one line of its own.
    if (std::any_of(caption.begin(), caption.end(),
                    [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }))
        return "a caption is one line of text, without control characters";
    if (const int other = Library().IndexOfCaption(caption, true); other >= 0 && other != index)
        return "the page " + Library().At(other).caption + " has that caption already";
    return {};
}

} // namespace

void TfrmMain::actFileRenamePageExecute()
{
    RenamePage(ActivePageIndex());
}

void TfrmMain::RenamePage(int index)
{
    if (!OwnPage(index))
        return; // a built-in's caption is the circuit's name
    const TCircuit& circuit = Library().At(index);
    const std::string key = circuit.key, before = circuit.caption;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgRenamePage"));
    dialog.setWindowTitle(QStringLiteral("Rename page"));
    dialog.setLabelText(QStringLiteral("&Caption of the page:"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(QString::fromStdString(before));
    if (ui::prompter().exec(dialog) != QDialog::Accepted)
        return;
    const std::string after = dialog.textValue().trimmed().toStdString();
    if (const std::string problem = CaptionProblem(after, index); !problem.empty()) {
        ui::showError(this, QStringLiteral("Cannot rename the page: ") + QString::fromStdString(problem) +
                                QStringLiteral("."));
        return;
    }
    if (after == before)
        return;
    FWorkspace.Rename(key, after);
}

void TfrmMain::actFileRemovePageExecute()
{
    const TImportedCircuit* own = FWorkspace.FindImported(ActiveCircuit().key);
    if (!own)
        return;
    const std::string key = own->key, caption = own->source.caption;
    if (FWorkspace.ChangedSinceSaved(key)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Remove page"),
                        QStringLiteral("The page %1 has changes that no document holds. Remove it anyway?")
                            .arg(QString::fromStdString(caption)),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (ui::prompter().exec(box) != QMessageBox::Yes)
            return;
    }
    FWorkspace.Remove(key);
}

} // namespace qm
