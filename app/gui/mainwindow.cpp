#include "app/gui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>
#include <string>

#include "app/gui/mainlayout.h"
#include "app/gui/measured.h"
#include "app/gui/pagetabs.h"
#include "app/gui/partstable.h"
#include "calc/calcparams.h"
#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "calc/load.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "calc/traceinfo.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "circuit/core/builtins.h"
#include "model/core/symbol.h"
#include "model/gui/aboutbox.h"
#include "model/gui/editdialogs.h"
#include "model/gui/schematic.h"
#include "plot/gui/plotter.h"
#include "plot/gui/readoutstrip.h"
#include "quillmark_version.h"
#include "ui/gui/keyboard.h"
#include "ui/gui/platform.h"

namespace qm {

namespace {

// Undo and redo keys in a load box with no typing pending go to the window's
// Undo and Redo, so Ctrl+Z right after a load change takes it back; while the
// user types, the box undoes its own typing.
class TLoadUndoKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && event->type() == QEvent::ShortcutOverride && !edit->isModified()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y)) {
                event->ignore(); // not the box's: the shortcut goes to the window
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The plot's left edge and the circuit panel's width in the window's design.
constexpr int DesignPlotLeft = 320;
constexpr int DesignPanelWidth = 314;

const char* const BarHint = "Move the control left and right to alter the response";

// The help page, below a help folder.
const char* const HelpPage = "htmlfiles/tonestack.htm";

// The colour dialog's custom colours, as red, green, blue.
constexpr int CustomColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {128, 128, 128}, {192, 192, 192}, {255, 0, 0},
    {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},
    {255, 255, 255}, {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction (FormCreate)

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), FWorkspace(TWorkspace::Program())
{
    setObjectName(QStringLiteral("frmMain"));
    CreateActions();
    FillExamplesMenu();
    CreateControls();
    CreateColourDialog();

    SetFileName(QString());
    SetResolution(StepMedium);
    // A window starts on the program's defaults; it follows every later change.
    FWorkspace.Reset();
    FWorkspace.Observe(this, [this](unsigned what) { WorkspaceChanged(what); });

    FPlotter = new TPlotter(FPlotPanel);
    FPlotter->setObjectName(QStringLiteral("FPlotter"));
    FMeasured = std::make_unique<TMeasuredSet>();
    FMeasured->Attach(&FWorkspace);
    FPlotter->SetMeasured(&FMeasured->Layer());
    PlacePlotter();
    CreatePlotExtras();
    (new TDockRoom(this, FiguresDock))->setObjectName(QStringLiteral("FiguresRoom"));
    CreateTraceList();
    CreateToleranceExtras();
    CreateAudio();
    // Tab follows the layout: the circuit panel from top to bottom, then the
    // plot's buttons and the plot.
    FollowLayoutInTabOrder();

    History.OnChange = [this](TStackHistory&) { HistoryChanged(); };
    History.OnRedo = [this](const TStackHistoryEntry& e) { Redo(e); };
    History.OnUndo = [this](const TStackHistoryEntry& e) { Undo(e); };

    Child<QAction>((std::string("actSeries") + ESeriesName(FSeries)).c_str())->setChecked(true);
    SetEditDialogSeries(FSeries);
    FTabIndex = FWorkspace.Page();
    FTabCaption = PageCaption(FTabIndex);
    UpdateCaption();
    RefreshComponentLabels();
    FCreated = true;
    RefreshAfterChange();
}

TfrmMain::~TfrmMain()
{
    // The workspace and its history outlive the window: leave them no handler
    // pointing at us, unless a newer window has taken them over.
    const bool observed = FWorkspace.Observer() == this;
    FWorkspace.StopObserving(this);
    if (observed) {
        History.OnChange = nullptr;
        History.OnRedo = nullptr;
        History.OnUndo = nullptr;
    }
    FPlotter->SetMeasured(nullptr);
    // A load edit that has the focus finishes its edit when the children go,
    // after this window is no longer one.
    for (QLineEdit* edit : {edtLoadR, edtLoadC, edtDriveR, edtDriveRa, edtDriveRk, edtDriveCk})
        if (edit)
            edit->disconnect(this);
    // The Figures dock reports being hidden as the children go, too; and the
    // room keepers (of every panel) watch this window, which is no longer one then.
    if (FiguresDock)
        FiguresDock->disconnect(this);
    if (TracesDock)
        TracesDock->disconnect(this);
    qDeleteAll(findChildren<TDockRoom*>(Qt::FindDirectChildrenOnly));
    // The circuits brought in go with the window.
    if (observed)
        FWorkspace.RemoveAllImported();
}

void TfrmMain::CreateColourDialog()
{
    ColorDialog1 = new QColorDialog(ToQColor(FChosenColour), this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    for (int i = 0; i < 20 && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i,
                                     QColor(CustomColours[i][0], CustomColours[i][1], CustomColours[i][2]));
}

void TfrmMain::CreateControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // The circuit panel and the plot share the width through a splitter: the
    // schematic, drawn as vectors, grows with its panel.
    auto* splitter = new QSplitter(Qt::Horizontal, client);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(DesignPlotLeft - DesignPanelWidth);
    auto* clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(splitter);
    auto* panel = new TControlPanel(splitter);
    panel->setObjectName(QStringLiteral("controlPanel"));
    FPlotPanel = new TPlotPanel(splitter);
    FPlotPanel->setObjectName(QStringLiteral("plotPanel"));
    splitter->addWidget(panel);
    splitter->addWidget(FPlotPanel);

    // All eight captions do not fit one row of tabs in the design width: the
    // page control shows them on a two-row strip of its own.
    auto* pageControl = new TPageControl(panel);
    panel->Pages = pageControl;
    PageControl1 = pageControl;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    const QString pageHint = QStringLiteral("Double-click on any component value to change it");
    PageControl1->setToolTip(pageHint);
    pageControl->Tabs()->setObjectName(QStringLiteral("PageControl1Tabs"));
    pageControl->Tabs()->setToolTip(pageHint);
    for (int i = 0; i < Library().Count(); ++i) {
        auto* page = new TSchematicPage(Library().At(i)); // names itself after its circuit's tab
        FPages.push_back(page);
        PageControl1->addTab(page, QString::fromStdString(Library().At(i).caption));
        connect(page, &TSchematicPage::componentDoubleClicked, this,
                [this](const QString& id) { ui::guarded(this, [this, id] { EditSymbol(id); }); });
    }
    PageControl1->setCurrentIndex(0);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (!FSelectingPage)
            ui::guarded(this, [this] { PageControl1Change(); });
    });
    connect(pageControl->Tabs(), &TPageTabs::tabDoubleClicked, this,
            [this](int index) { ui::guarded(this, [this, index] { RenamePage(index); }); });

    auto label = [panel](const char* name, const QString& text) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    FControlPanel = panel;
    BuildKnobRows(Library().At(0));
    for (int i = 0; i < 11; ++i) {
        const std::string name = "labScale" + std::to_string(i);
        panel->Scale[i] = label(name.c_str(), QString::number(i));
    }

    auto button = [](QWidget* parent, const char* name, QAction* action, bool showHint) {
        auto* b = new QPushButton(action->text(), parent);
        b->setObjectName(QString::fromLatin1(name));
        if (showHint)
            b->setToolTip(action->statusTip());
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    btnSnapshot = button(FPlotPanel, "btnSnapshot", actPlotSnapshot, true);
    btnClear = button(FPlotPanel, "btnClear", actPlotClear, true);
    Button1 = button(FPlotPanel, "Button1", actPlotExample, true);
    FPlotPanel->Buttons[0] = btnSnapshot;
    FPlotPanel->Buttons[1] = btnClear;
    FPlotPanel->Buttons[2] = Button1;
    Button2 = button(panel, "Button2", actPlotResetControls, false);
    // Alt+R belongs to the Resolution menu.
    Button2->setText(QString(actPlotResetControls->text()).remove(QLatin1Char('&')));
    panel->Reset = Button2;

    // The next stage's load, typed in engineering notation like a component.
    labLoad = label("labLoad", QStringLiteral("Load"));
    auto loadEdit = [this, panel](const char* name, const char* off, const char* hint, bool resistance) {
        auto* e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(QString::fromUtf8(off));
        e->setToolTip(QString::fromUtf8(hint));
        connect(e, &QLineEdit::editingFinished, this,
                [this, resistance] { ui::guarded(this, [this, resistance] { LoadEdited(resistance); }); });
        LeaveUndoToWindow(e);
        return e;
    };
    edtLoadR =
        loadEdit("edtLoadR", "R off",
                 "Input resistance of the next stage across the output, e.g. 1M; empty for none", true);
    edtLoadC =
        loadEdit("edtLoadC", "C off",
                 "Input capacitance of the next stage across the output, e.g. 100p; empty for none", false);
    panel->LoadName = labLoad;
    panel->LoadR = edtLoadR;
    panel->LoadC = edtLoadC;
    BuildDriveRow(panel);

    // The plot's cursor readout.
    auto* readout = new TReadoutStrip(statusBar());
    readout->setObjectName(QStringLiteral("ReadoutStrip"));
    statusBar()->addWidget(readout, 1);

    // The window opens at its design size, or larger where the font needs it;
    // the client area is what lies between the menu bar and the status bar.
    const QSize panelSize = panel->minimumSizeHint();
    const QSize plotSize = FPlotPanel->minimumSizeHint();
    splitter->setSizes({panelSize.width(), plotSize.width()});
    const QSize clientSize(panelSize.width() + splitter->handleWidth() + plotSize.width(),
                           std::max(panelSize.height(), plotSize.height()));
    client->resize(clientSize);
    resize(clientSize.width(),
           clientSize.height() + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

// ---------------------------------------------------------------------------
// Recalculation, caption, file name

const TfrmMain::TState TfrmMain::State() const
{
    return TState{FCreated,
                  FModified,
                  FFileName,
                  FWorkspace.Knob("Bass"),
                  FWorkspace.Knob("Mid"),
                  FWorkspace.Knob("Treble"),
                  FTabCaption,
                  FTabIndex,
                  FSuppressHistory,
                  FResolutionStep,
                  FWorkspace.Load(),
                  FWorkspace.Drive()};
}

TSchematicPage* TfrmMain::Page(int index) const
{
    if (index < 0 || index >= int(FPages.size()))
        throw Error("No page " + std::to_string(index) + " in TfrmMain::Page");
    return FPages[std::size_t(index)];
}

int TfrmMain::ActivePageIndex() const
{
    return FWorkspace.Page();
}

QString TfrmMain::PageCaption(int index) const
{
    if (index >= 0 && index < Library().Count())
        return QString::fromStdString(Library().At(index).caption);
    return PageControl1->tabText(index);
}

void TfrmMain::SetCalcParms(const TDesign& live)
{
    FillCalcParams(ActiveCircuit(), live, CalcParams);
}

const TCircuit& TfrmMain::ActiveCircuit() const
{
    return FWorkspace.Active();
}

std::vector<std::pair<std::string, int>> TfrmMain::KnobPositions() const
{
    return FWorkspace.KnobsOf(ActiveCircuit());
}

int TfrmMain::KnobAt(std::size_t row) const
{
    const std::vector<std::pair<std::string, int>> knobs = KnobPositions();
    return row < knobs.size() ? knobs[row].second : 50;
}

TDesign TfrmMain::LiveDesign() const
{
    return FWorkspace.Design();
}

const TSymbolList& TfrmMain::PartsOf(const TCircuit& circuit) const
{
    return FWorkspace.PartsOf(circuit);
}

void TfrmMain::WorkspaceChanged(unsigned what)
{
    if (what & (wcCircuits | wcPage))
        SyncPages();
    if ((what & (wcCircuits | wcPage)) && !FPageFromCode) {
        FTabIndex = FWorkspace.Page();
        FTabCaption = PageCaption(FTabIndex);
    }
    if (what & (wcCircuits | wcPage | wcParts))
        RefreshComponentLabels();
    else if (what & wcKnobs)
        SyncKnobBars();
    if (what & wcLoad)
        RefreshLoadEdits();
    if (what & wcDrive) {
        const TDrive& drive = FWorkspace.Drive();
        if (drive.kind == TDriveKind::Resistance)
            FDriveR = drive.r;
        if (drive.kind == TDriveKind::Triode)
            FDriveStage = drive.triode;
        RefreshDriveRow();
    }
    RefreshAfterChange();
}

void TfrmMain::SyncKnobBars()
{
    SuppressScope suppress(*this);
    const std::vector<std::pair<std::string, int>> knobs = KnobPositions();
    for (std::size_t i = 0; i < FKnobs.size() && i < knobs.size(); ++i) {
        QSlider* bar = FKnobs[i].bar;
        if (bar->value() == knobs[i].second)
            continue;
        const QSignalBlocker quiet(bar);
        bar->setValue(knobs[i].second);
        bar->setToolTip(QString::number(knobs[i].second) + QLatin1Char('%'));
    }
}

void TfrmMain::Recalculate()
{
    if (!FCreated)
        return;
    // Built once: everything the change refreshes reads this one.
    const TDesign& design = FWorkspace.Design();
    SetCalcParms(design);
    // Phase and impedance cost a nodal solve at every point: only for the
    // view that shows them, else when a snapshot or an export asks.
    FWorkspace.Evaluate(FResolutionStep, FPlotter->Settings().view != TPlotView::Level);
    RefreshMeasured(design);
    // An imported circuit's table shows the parts that follow its knobs.
    if (TOwnCircuitPage* page = OwnPage(ActivePageIndex()))
        page->Refresh(ActiveCircuit(), PartsOf(ActiveCircuit()), design);
    RefreshFigures();
    RefreshTolerance(design);
    PostAudioDesigns();
    FPlotter->update();
}

void TfrmMain::EnsureLiveExact()
{
    if (FCreated)
        FWorkspace.EnsureExact(FResolutionStep);
}

void TfrmMain::RefreshAfterChange()
{
    Recalculate();
    SetModified(true);
}

void TfrmMain::SetModified(bool value)
{
    FModified = value;
    UpdateCaption();
}

void TfrmMain::SetFileName(const QString& name)
{
    FFileName = name;
    UpdateCaption();
    actFileSave->setEnabled(!name.isEmpty());
}

void TfrmMain::UpdateCaption()
{
    QString caption = QStringLiteral("Quillmark " QUILLMARK_PRODUCT_VERSION);
    if (!FFileName.isEmpty())
        caption += QStringLiteral(" [") + FFileName + QStringLiteral("]");
    else
        caption += QStringLiteral(" <empty file>");
    if (FModified)
        caption += QStringLiteral(" *");
    if (caption != windowTitle())
        setWindowTitle(caption);
}

void TfrmMain::RefreshComponentLabels()
{
    for (TSchematicPage* page : FPages)
        page->RefreshLabels(SymbolList);

    const TCircuit& circuit = ActiveCircuit();
    BuildKnobRows(circuit);
    // A row is enabled exactly when its knob turns a pot or a part's formula;
    // the taper is the first pot's, a formula's law is its own.
    const TSymbolList& parts = PartsOf(circuit);
    bool anyOn = false;
    for (std::size_t i = 0; i < FKnobs.size(); ++i) {
        const TKnobRow& row = FKnobs[i];
        const TKnob& knob = circuit.knobs[i];
        const bool on = !knob.pots.empty() || !knob.parts.empty();
        anyOn = anyOn || on;
        row.label->setEnabled(on);
        row.bar->setEnabled(on);
        row.taper->setEnabled(on);
        row.taper->setText(!knob.pots.empty() ? Q(parts.GetPotTypeLabel(circuit.IdOf(knob.pots.front())))
                           : on               ? QStringLiteral("Param")
                                              : QStringLiteral("n/a"));
    }
    SyncKnobBars();
    // Sweep turns knobs: a circuit without one has nothing to sweep.
    const bool sweep = anyOn;
    actPlotExample->setEnabled(sweep);
    Button1->setEnabled(sweep);
    // Only an imported circuit's page is the user's to rename or take out.
    const bool imported = FWorkspace.FindImported(circuit.key) != nullptr;
    actFileRenamePage->setEnabled(imported);
    actFileRemovePage->setEnabled(imported);
    RefreshOwnPages();
}

void TfrmMain::BuildKnobRows(const TCircuit& circuit)
{
    bool same = FKnobs.size() == circuit.knobs.size();
    for (std::size_t i = 0; same && i < FKnobs.size(); ++i)
        same = FKnobs[i].name == circuit.knobs[i].name;
    if (same)
        return;
    for (TKnobRow& row : FKnobs) {
        delete row.label;
        delete row.bar;
        delete row.taper;
    }
    FKnobs.clear();
    FControlPanel->Rows.clear();
    for (const TKnob& knob : circuit.knobs) {
        TKnobRow row;
        row.name = knob.name;
        const QString name = QString::fromStdString(knob.name);
        row.label = new QLabel(name, FControlPanel);
        row.label->setObjectName(QStringLiteral("lab") + name);
        row.taper = new QLabel(QStringLiteral("Lin"), FControlPanel);
        row.taper->setObjectName(QStringLiteral("labPt") + name);
        row.bar = new QSlider(Qt::Horizontal, FControlPanel);
        row.bar->setObjectName(QStringLiteral("tb") + name);
        row.bar->setRange(0, 100);
        row.bar->setValue(50);
        row.bar->setTickPosition(QSlider::NoTicks);
        row.bar->setToolTip(QString::fromUtf8(BarHint));
        ui::ShowSliderFocus(row.bar);
        const std::size_t index = FKnobs.size();
        connect(row.bar, &QSlider::valueChanged, this,
                [this, index](int) { ui::guarded(this, [this, index] { KnobChange(index); }); });
        for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.bar),
                           static_cast<QWidget*>(row.taper)})
            w->show();
        FControlPanel->Rows.push_back({row.label, row.bar, row.taper});
        FKnobs.push_back(row);
    }
    FollowLayoutInTabOrder();
    FitContent();
}

void TfrmMain::LeaveUndoToWindow(QLineEdit* edit)
{
    edit->installEventFilter(new TLoadUndoKeys(edit));
}

void TfrmMain::FitContent()
{
    FControlPanel->Arrange();
    if (isVisible())
        FitOnScreen(*this);
}

void TfrmMain::FollowLayoutInTabOrder()
{
    if (!FPlotter)
        return;
    std::vector<QWidget*> order{PageControl1};
    for (const TKnobRow& row : FKnobs)
        order.push_back(row.bar);
    order.insert(order.end(), {Button2, edtLoadR, edtLoadC, cbDrive, edtDriveR, edtDriveRa, edtDriveRk,
                               edtDriveCk, btnSnapshot, btnClear, Button1, static_cast<QWidget*>(FPlotter)});
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

TfrmMain::TKnobRow* TfrmMain::KnobRow(std::string_view name)
{
    for (TKnobRow& row : FKnobs)
        if (row.name == name)
            return &row;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Resolution

void TfrmMain::SetResolution(int step)
{
    FResolutionStep = step;
    Low1->setChecked(step == StepLow);
    Medium1->setChecked(step == StepMedium);
    High1->setChecked(step == StepHigh);
    Recalculate();
}

void TfrmMain::Low1Click()
{
    SetResolution(StepLow);
}
void TfrmMain::Medium1Click()
{
    SetResolution(StepMedium);
}
void TfrmMain::High1Click()
{
    SetResolution(StepHigh);
}

// ---------------------------------------------------------------------------
// Pages and tone controls

void TfrmMain::SelectPage(int index)
{
    const bool was = FPageFromCode;
    FPageFromCode = true;
    FWorkspace.PlacePage(index);
    FPageFromCode = was;
}

void TfrmMain::PageControl1Change()
{
    FWorkspace.ShowPage(PageControl1->currentIndex(), FTabIndex, FTabCaption.toStdString());
}

namespace {

// Shows at once the hint of whatever lies under the pointer, where the pointer is.
void ShowHintUnderPointer()
{
    const QPoint pos = QCursor::pos();
    QWidget* w = QApplication::widgetAt(pos);
    while (w && w->toolTip().isEmpty())
        w = w->parentWidget();
    if (w)
        QToolTip::showText(pos, w->toolTip(), w);
}

} // namespace

void TfrmMain::KnobChange(std::size_t index)
{
    TKnobRow& row = FKnobs.at(index);
    const int value = row.bar->value();
    row.bar->setToolTip(QString::number(value) + QLatin1Char('%'));
    if (FSuppressHistory)
        FWorkspace.PlaceKnobs({{row.name, value}});
    else
        FWorkspace.SetKnob(row.name, value);
    ShowHintUnderPointer();
}

void TfrmMain::SetSeries(TESeries series)
{
    FSeries = series;
    SetEditDialogSeries(series);
}

void TfrmMain::actEditSnapSeriesExecute()
{
    const TCircuit& circuit = ActiveCircuit();
    // An imported circuit's parts are in its own list.
    const std::string own = FWorkspace.PartsKey(circuit);
    const TSymbolList& list = PartsOf(circuit);
    std::vector<TValueCommand> changes;
    for (const TCircuitPart* part : circuit.UserParts()) {
        // A part that follows a knob is a pot's leg, not a part to buy.
        if ((part->kind != TSymbolKind::Resistor && part->kind != TSymbolKind::Capacitor &&
             part->kind != TSymbolKind::Inductor) ||
            part->expression)
            continue;
        const std::string id = circuit.IdOf(*part);
        const double value = list.GetValue(id);
        const double snapped = SnapToESeries(value, FSeries);
        if (snapped == value)
            continue;
        std::string info = FormatGeneral(snapped);
        if (part->kind == TSymbolKind::Inductor)
            info.append(1, '|').append(FormatGeneral(list.GetValueR(id)));
        changes.push_back({id, list.GetInfo(id), info, own});
    }
    ApplyValueChanges(std::move(changes), std::string("snap to ") + ESeriesName(FSeries));
}

void TfrmMain::ApplyValueChanges(std::vector<TValueCommand> changes, const std::string& note)
{
    FWorkspace.SetValues(std::move(changes), note);
}

void TfrmMain::actPlotResetControlsExecute()
{
    FWorkspace.ResetKnobs();
}

// ---------------------------------------------------------------------------
// Plot commands

void TfrmMain::actPlotSnapshotExecute()
{
    EnsureLiveExact();
    if (!TakeSnapshot())
        return;
    if (CurveCount == MaxCurves)
        btnSnapshot->setEnabled(false);
    btnClear->setEnabled(true);
    FPlotter->DrawBackground();
    if (actPlotCycleColour->isChecked())
        FPlotter->CycleColour();
}

void TfrmMain::actPlotClearExecute()
{
    btnSnapshot->setEnabled(true);
    ClearSnapshots();
    FPlotter->DrawBackground();
    FPlotter->update();
    btnClear->setEnabled(false);
}

void TfrmMain::actPlotExampleExecute()
{
    actPlotClearExecute();
    // The sweep ends where it began, so it is no change of the user's: it
    // records nothing, merges into nothing and leaves the modified mark alone.
    const bool modified = FModified;
    const std::vector<std::pair<std::string, int>> start = KnobPositions();
    QWidget* client = centralWidget();

    // Each knob that turns a pot in turn, the others at 50; each snapshot is
    // named after the knob it sweeps: "Bass 0", "Bass 5", "Bass 10".
    static constexpr int Positions[3] = {0, 50, 100};
    // An imported circuit may have many knobs: its first one only, so the
    // snapshots stay few enough to tell apart.
    const bool firstOnly = !ActiveCircuit().BuiltIn();
    for (const TKnobRow& swept : FKnobs) {
        if (firstOnly && &swept != &FKnobs.front())
            break;
        if (!swept.bar->isEnabledTo(client))
            continue;
        for (int p : Positions) {
            std::vector<std::pair<std::string, int>> setting;
            for (const TKnobRow& row : FKnobs)
                setting.emplace_back(row.name, &row == &swept ? p : 50);
            FWorkspace.PlaceKnobs(setting);
            const int before = CurveCount;
            actPlotSnapshotExecute();
            if (CurveCount > before)
                LabelCurve(1, swept.name + ' ' + std::to_string(p / 10));
        }
    }

    FWorkspace.PlaceKnobs(start);
    SetModified(modified);
}

void TfrmMain::actPlotSetColourExecute()
{
    ColorDialog1->setCurrentColor(ToQColor(FChosenColour));
    if (ui::prompter().exec(*ColorDialog1) != QDialog::Accepted)
        return;
    FChosenColour = FromQColor(ColorDialog1->currentColor());
    actPlotCycleColour->setChecked(false);
    FPlotter->SetColour(FChosenColour);
    Recalculate();
}

void TfrmMain::actPlotCycleColourExecute()
{
    actPlotCycleColour->setChecked(!actPlotCycleColour->isChecked());
}

void TfrmMain::Autoscale1Click()
{
    Autoscale1->setChecked(!Autoscale1->isChecked());
    TPlotSettings settings = FPlotter->Settings();
    settings.autoYScale = Autoscale1->isChecked();
    FPlotter->SetSettings(settings);
    RefreshMeasured();
    FPlotter->update();
}

void TfrmMain::PlacePlotter()
{
    FPlotPanel->Plot = FPlotter;
    FPlotPanel->Arrange();
    FPlotter->FillXTable();
    FPlotter->update();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The plot is re-placed, not re-created: its live colour and cycling
    // position belong to the user.
    if (FPlotter)
        PlacePlotter();
}

// ---------------------------------------------------------------------------
// Components, help, about, exit

void TfrmMain::EditSymbol(const QString& id)
{
    // An accepted edit is the workspace's step; the window follows it.
    SymbolList.Edit(id.toStdString());
}

QString TfrmMain::HelpPagePath()
{
    const QString page = QString::fromLatin1(HelpPage);
    const QString candidates[] = {
        QDir::current().filePath(QStringLiteral("help/") + page),
        QString::fromUtf8(QUILLMARK_HELP_DIR) + QLatin1Char('/') + page,
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmark/help/") + page,
    };
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return QString();
}

void TfrmMain::Contents1Click()
{
    const QString path = HelpPagePath();
    if (path.isEmpty()) {
        ui::showError(this,
                      QStringLiteral("Help page not found: ") +
                          QDir::current().filePath(QStringLiteral("help/") + QString::fromLatin1(HelpPage)));
        return;
    }
    // The path itself: a URL string of a folder with a space in its name
    // would not read back as a valid address.
    if (!ui::openInBrowser(path))
        ui::showError(this, QStringLiteral("Unable to open the help page ") + path +
                                QStringLiteral(" in the web browser"));
}

void TfrmMain::About1Click()
{
    if (!AboutBox)
        AboutBox = new TdlgAbout(this);
    ui::prompter().exec(*AboutBox);
}

void TfrmMain::actFileExitExecute()
{
    close();
}

// ---------------------------------------------------------------------------
// The load row

void TfrmMain::RefreshLoadEdits()
{
    auto show = [](QLineEdit* edit, const std::optional<double>& v, const char* units) {
        // FloatToEng writes 0 in its picofarad row ("0pΩ"); a bare 0 reads better.
        if (!v)
            edit->setText(QString());
        else if (*v == 0)
            edit->setText(QLatin1Char('0') + QString::fromUtf8(units));
        else
            edit->setText(QString::fromStdString(FloatToEng(*v, units)));
    };
    show(edtLoadR, FWorkspace.Load().r, "\xCE\xA9");
    show(edtLoadC, FWorkspace.Load().c, "F");
}

void TfrmMain::SetLoad(const TLoad& load)
{
    FWorkspace.SetLoad(load);
}

void TfrmMain::LoadEdited(bool resistance)
{
    QLineEdit* edit = resistance ? edtLoadR : edtLoadC;
    TLoad next = FWorkspace.Load();
    std::optional<double>& part = resistance ? next.r : next.c;
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) {
        part.reset();
    } else {
        try {
            part = ReadLoadValue(text, resistance);
        } catch (const Error& e) {
            // As a component edit: the old value comes back, and the user learns why.
            RefreshLoadEdits();
            ShowRefusedValue(this, QString::fromUtf8(e.what()), QStringLiteral("The load keeps its value."));
            return;
        }
    }
    if (next == FWorkspace.Load()) {
        RefreshLoadEdits(); // the same value, shown as the program writes it
        return;
    }
    FWorkspace.SetLoad(next);
}

} // namespace qm
