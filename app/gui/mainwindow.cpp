#include "app/gui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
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
#include "app/gui/pagetabs.h"
#include "calc/calcparams.h"
#include "calc/load.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "calc/traceinfo.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "model/core/catalogue.h"
#include "model/core/symbol.h"
#include "model/gui/aboutbox.h"
#include "model/gui/schematic.h"
#include "plot/gui/plotter.h"
#include "plot/gui/readoutstrip.h"
#include "quillmark_version.h"
#include "ui/gui/platform.h"

namespace qm {

namespace {

// The plot's left edge and the circuit panel's width in the window's design.
constexpr int DesignPlotLeft = 320;
constexpr int DesignPanelWidth = 314;

// A track bar as the calculation sees it.
TTrackPos TrackPos(const QSlider* bar)
{
    return TTrackPos{bar->value(), bar->maximum()};
}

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

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    CreateActions();
    CreateControls();
    CreateColourDialog();

    SetFileName(QString());
    SetResolution(StepMedium);
    BuildCatalogue(SymbolList);

    FPlotter = new TPlotter(FPlotPanel);
    FPlotter->setObjectName(QStringLiteral("FPlotter"));
    PlacePlotter();
    CreatePlotExtras();
    (new TDockRoom(this, FiguresDock))->setObjectName(QStringLiteral("FiguresRoom"));
    // Tab follows the layout: the circuit panel from top to bottom, then the
    // plot's buttons and the plot.
    QWidget* const order[] = {PageControl1, tbBass,      tbMid,    tbTreble, Button2, edtLoadR,
                              edtLoadC,     btnSnapshot, btnClear, Button1,  FPlotter};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    History.OnChange = [this](TStackHistory&) { HistoryChanged(); };
    History.OnRedo = [this](const TStackHistoryEntry& e) { Redo(e); };
    History.OnUndo = [this](const TStackHistoryEntry& e) { Undo(e); };

    FTabCaption = PageCaption(PageControl1->currentIndex());
    FTabIndex = PageControl1->currentIndex();
    UpdateCaption();
    RefreshComponentLabels();
    FCreated = true;
    RefreshAfterChange();
}

TfrmMain::~TfrmMain()
{
    // The history outlives the window: leave it no handler pointing at us.
    History.OnChange = nullptr;
    History.OnRedo = nullptr;
    History.OnUndo = nullptr;
    // A load edit that has the focus finishes its edit when the children go,
    // after this window is no longer one.
    for (QLineEdit* edit : {edtLoadR, edtLoadC})
        if (edit)
            edit->disconnect(this);
    // The Figures dock reports being hidden as the children go, too; and the
    // room keeper watches this window, which is no longer one then.
    if (FiguresDock)
        FiguresDock->disconnect(this);
    delete findChild<TDockRoom*>(QStringLiteral("FiguresRoom"), Qt::FindDirectChildrenOnly);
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
    for (int i = 0; i < CircuitCount; ++i) {
        Pages[i] = new TSchematicPage(i); // names itself after its circuit's tab
        PageControl1->addTab(Pages[i], QString::fromUtf8(Circuit(i).caption));
        connect(Pages[i], &TSchematicPage::componentDoubleClicked, this,
                [this](const QString& id) { ui::guarded(this, [this, id] { EditSymbol(id); }); });
    }
    PageControl1->setCurrentIndex(0);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (!FSelectingPage)
            ui::guarded(this, [this] { PageControl1Change(); });
    });

    auto label = [panel](const char* name, const QString& text) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto bar = [this, panel](const char* name, void (TfrmMain::*handler)()) {
        auto* s = new QSlider(Qt::Horizontal, panel);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 100);
        s->setValue(50);
        s->setTickPosition(QSlider::NoTicks);
        s->setToolTip(QString::fromUtf8(BarHint));
        connect(s, &QSlider::valueChanged, this,
                [this, handler](int) { ui::guarded(this, [this, handler] { (this->*handler)(); }); });
        return s;
    };
    tbBass = bar("tbBass", &TfrmMain::tbBassChange);
    tbMid = bar("tbMid", &TfrmMain::tbMidChange);
    tbTreble = bar("tbTreble", &TfrmMain::tbTrebleChange);
    labBass = label("labBass", QStringLiteral("Bass"));
    labMid = label("labMid", QStringLiteral("Mid"));
    labTreble = label("labTreble", QStringLiteral("Treble"));
    labPtBass = label("labPtBass", QStringLiteral("Log A"));
    labPtMid = label("labPtMid", QStringLiteral("Log A"));
    labPtTreble = label("labPtTreble", QStringLiteral("Lin"));
    panel->Rows[0] = {labBass, tbBass, labPtBass};
    panel->Rows[1] = {labMid, tbMid, labPtMid};
    panel->Rows[2] = {labTreble, tbTreble, labPtTreble};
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
    return TState{FCreated,    FModified, FFileName,        FBassPos,        FMidPos, FTreblePos,
                  FTabCaption, FTabIndex, FSuppressHistory, FResolutionStep, FLoad};
}

TSchematicPage* TfrmMain::Page(int index) const
{
    if (index < 0 || index >= CircuitCount)
        throw Error("No page " + std::to_string(index) + " in TfrmMain::Page");
    return Pages[index];
}

int TfrmMain::ActivePageIndex() const
{
    return PageControl1->currentIndex();
}

QString TfrmMain::PageCaption(int index) const
{
    if (index >= 0 && index < CircuitCount)
        return QString::fromUtf8(Circuit(index).caption);
    return PageControl1->tabText(index);
}

void TfrmMain::SetCalcParms()
{
    FillCalcParams(ActivePageIndex(), TrackPos(tbBass), TrackPos(tbMid), TrackPos(tbTreble), SymbolList);
}

void TfrmMain::Recalculate()
{
    if (!FCreated)
        return;
    SetCalcParms();
    if (TResponseFunc response = ResponseForPage(ActivePageIndex())) {
        const TNetwork net(ActivePageIndex(), TrackPos(tbBass), TrackPos(tbMid), TrackPos(tbTreble),
                           SymbolList, FLoad);
        SweepCircuit(response, net, FResolutionStep);
    }
    SetLiveInfo(DescribeSetting(ActivePageIndex(), tbBass->value(), tbMid->value(), tbTreble->value(),
                                FResolutionStep, SymbolList, FLoad));
    RefreshFigures();
    FPlotter->update();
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
    for (TSchematicPage* page : Pages)
        page->RefreshLabels(SymbolList);

    const int index = ActivePageIndex();
    const TControlRows rows = ControlRowsOf(index);
    auto enableRow = [](bool on, QLabel* name, QSlider* bar, QLabel* taper) {
        name->setEnabled(on);
        bar->setEnabled(on);
        taper->setEnabled(on);
    };
    enableRow(rows.bassEnabled, labBass, tbBass, labPtBass);
    enableRow(rows.trebleEnabled, labTreble, tbTreble, labPtTreble);
    enableRow(rows.midEnabled, labMid, tbMid, labPtMid);

    const TCircuitDef& circuit = Circuit(index);
    auto taperText = [](const char* pot) {
        return pot ? Q(SymbolList.GetPotTypeLabel(pot)) : QStringLiteral("n/a");
    };
    labPtBass->setText(taperText(circuit.bassPot));
    labPtMid->setText(taperText(circuit.midPot));
    labPtTreble->setText(taperText(circuit.treblePot));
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
    const bool was = FSelectingPage;
    FSelectingPage = true;
    PageControl1->setCurrentIndex(index);
    FSelectingPage = was;
}

void TfrmMain::PageControl1Change()
{
    const int index = ActivePageIndex();
    const QString caption = PageCaption(index);
    History.AddTabChange(FTabCaption.toStdString(), caption.toStdString(), FTabIndex, index);
    FTabCaption = caption;
    FTabIndex = index;
    RefreshComponentLabels();
    RefreshAfterChange();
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

void TfrmMain::ControlChanged(const char* name, const char* note, int& position, QSlider* bar)
{
    const int value = bar->value();
    if (!FSuppressHistory)
        History.AddControlChange(name, position, value, note);
    position = value;
    bar->setToolTip(QString::number(value) + QLatin1Char('%'));
    ShowHintUnderPointer();
    RefreshAfterChange();
}

void TfrmMain::tbBassChange()
{
    ControlChanged("Bass", "Bass control change", FBassPos, tbBass);
}
void TfrmMain::tbMidChange()
{
    ControlChanged("Mid", "Mid control change", FMidPos, tbMid);
}
void TfrmMain::tbTrebleChange()
{
    ControlChanged("Treble", "Treble control change", FTreblePos, tbTreble);
}

void TfrmMain::SetBars(int bass, int mid, int treble)
{
    tbBass->setValue(bass);
    tbMid->setValue(mid);
    tbTreble->setValue(treble);
}

void TfrmMain::actPlotResetControlsExecute()
{
    History.AddResetControls(FBassPos, FMidPos, FTreblePos);
    SuppressScope suppress(*this);
    SetBars(50, 50, 50);
}

// ---------------------------------------------------------------------------
// Plot commands

void TfrmMain::actPlotSnapshotExecute()
{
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
    SuppressScope suppress(*this);
    const bool modified = FModified;
    const int bass = tbBass->value();
    const int mid = tbMid->value();
    const int treble = tbTreble->value();
    QWidget* client = centralWidget();

    // Each snapshot is named after the control it sweeps: "Bass 0", "Bass 5", "Bass 10".
    auto series = [this](int b, int m, int t, const char* control, int p) {
        SetBars(b, m, t);
        Recalculate();
        const int before = CurveCount;
        actPlotSnapshotExecute();
        if (CurveCount > before)
            LabelCurve(1, std::string(control) + ' ' + std::to_string(p / 10));
    };
    static constexpr int Positions[3] = {0, 50, 100};
    if (tbBass->isEnabledTo(client))
        for (int p : Positions)
            series(p, 50, 50, "Bass", p);
    if (tbMid->isEnabledTo(client))
        for (int p : Positions)
            series(50, p, 50, "Mid", p);
    if (tbTreble->isEnabledTo(client))
        for (int p : Positions)
            series(50, 50, p, "Treble", p);

    SetBars(bass, mid, treble);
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
    AutoYScale = Autoscale1->isChecked();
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
    SymbolList.Edit(id.toStdString());
    RefreshComponentLabels();
    RefreshAfterChange();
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
        edit->setText(v ? QString::fromStdString(FloatToEng(*v, units)) : QString());
    };
    show(edtLoadR, FLoad.r, "\xCE\xA9");
    show(edtLoadC, FLoad.c, "F");
}

void TfrmMain::SetLoad(const TLoad& load)
{
    FLoad = load;
    RefreshLoadEdits();
    RefreshAfterChange();
}

void TfrmMain::LoadEdited(bool resistance)
{
    QLineEdit* edit = resistance ? edtLoadR : edtLoadC;
    TLoad next = FLoad;
    std::optional<double>& part = resistance ? next.r : next.c;
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) {
        part.reset();
    } else {
        try {
            part = EngToFloat(text);
        } catch (const Error&) {
            // As a component edit: unreadable text rolls back without a word.
            RefreshLoadEdits();
            return;
        }
    }
    if (next == FLoad) {
        RefreshLoadEdits(); // the same value, shown as the program writes it
        return;
    }
    if (!FSuppressHistory)
        History.AddLoadChange(PackLoad(FLoad), PackLoad(next));
    SetLoad(next);
}

} // namespace qm
