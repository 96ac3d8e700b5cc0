#include "app/gui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QTabWidget>
#include <QToolTip>

#include <string>

#include "app/gui/pagetabs.h"
#include "calc/calcparams.h"
#include "calc/responses.h"
#include "calc/sweep.h"
#include "history/core/history.h"
#include "model/core/catalogue.h"
#include "model/core/symbol.h"
#include "model/gui/aboutbox.h"
#include "model/gui/schematic.h"
#include "plot/gui/plotter.h"
#include "quillmark_version.h"
#include "ui/gui/platform.h"

namespace qm {

namespace {

constexpr int DesignClientWidth = 735;
constexpr int DesignClientHeight = 472;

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

QColor ToQColor(TColour c)
{
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}
TColour FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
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

    FPlotter = new TPlotter(centralWidget());
    FPlotter->setObjectName(QStringLiteral("FPlotter"));
    PlacePlotter();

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
    client->setMinimumSize(DesignClientWidth, DesignClientHeight);
    setCentralWidget(client);

    // All eight captions do not fit one row of tabs in the design width: the
    // page control shows them on a two-row strip of its own.
    auto* pageControl = new TPageControl(client);
    PageControl1 = pageControl;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 298, 305);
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

    auto label = [client](const char* name, const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, client);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, 17);
        return l;
    };
    auto bar = [this, client](const char* name, int y, void (TfrmMain::*handler)()) {
        auto* s = new QSlider(Qt::Horizontal, client);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 100);
        s->setValue(50);
        s->setTickPosition(QSlider::NoTicks);
        s->setGeometry(48, y, 225, 25);
        s->setToolTip(QString::fromUtf8(BarHint));
        connect(s, &QSlider::valueChanged, this,
                [this, handler](int) { ui::guarded(this, [this, handler] { (this->*handler)(); }); });
        return s;
    };
    tbBass = bar("tbBass", 320, &TfrmMain::tbBassChange);
    tbMid = bar("tbMid", 344, &TfrmMain::tbMidChange);
    tbTreble = bar("tbTreble", 368, &TfrmMain::tbTrebleChange);
    labBass = label("labBass", QStringLiteral("Bass"), 8, 324, 40);
    labMid = label("labMid", QStringLiteral("Mid"), 8, 348, 40);
    labTreble = label("labTreble", QStringLiteral("Treble"), 8, 372, 40);
    labPtBass = label("labPtBass", QStringLiteral("Log A"), 272, 324, 40);
    labPtMid = label("labPtMid", QStringLiteral("Log A"), 272, 348, 40);
    labPtTreble = label("labPtTreble", QStringLiteral("Lin"), 272, 372, 40);

    static constexpr int ScaleX[11] = {56, 78, 96, 118, 138, 158, 178, 198, 219, 238, 256};
    for (int i = 0; i < 11; ++i) {
        const std::string name = "labScale" + std::to_string(i);
        label(name.c_str(), QString::number(i), ScaleX[i], 400, 16);
    }

    auto button = [client](const char* name, QAction* action, int x, int y, int w, bool showHint) {
        auto* b = new QPushButton(action->text(), client);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, 18);
        if (showHint)
            b->setToolTip(action->statusTip());
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    btnSnapshot = button("btnSnapshot", actPlotSnapshot, 320, 0, 75, true);
    btnClear = button("btnClear", actPlotClear, 408, 0, 75, true);
    Button1 = button("Button1", actPlotExample, 496, 0, 75, true);
    Button2 = button("Button2", actPlotResetControls, 8, 424, 88, false);
    // Alt+R belongs to the Resolution menu.
    Button2->setText(QString(actPlotResetControls->text()).remove(QLatin1Char('&')));

    // The window opens at its design size; the client area is what lies below the menu bar.
    client->resize(DesignClientWidth, DesignClientHeight);
    resize(DesignClientWidth, DesignClientHeight + menuBar()->sizeHint().height());
}

// ---------------------------------------------------------------------------
// Recalculation, caption, file name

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
    FillCalcParams(ActivePageIndex(), TTrackPos{tbBass->value(), tbBass->maximum()},
                   TTrackPos{tbMid->value(), tbMid->maximum()},
                   TTrackPos{tbTreble->value(), tbTreble->maximum()}, SymbolList);
}

void TfrmMain::Recalculate()
{
    if (!FCreated)
        return;
    SetCalcParms();
    if (TResponseFunc response = ResponseForPage(ActivePageIndex()))
        SweepResponse(response, FResolutionStep);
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
    // records nothing and merges into nothing.
    SuppressScope suppress(*this);
    const int bass = tbBass->value();
    const int mid = tbMid->value();
    const int treble = tbTreble->value();
    QWidget* client = centralWidget();

    auto series = [this](int b, int m, int t) {
        SetBars(b, m, t);
        Recalculate();
        actPlotSnapshotExecute();
    };
    static constexpr int Positions[3] = {0, 50, 100};
    if (tbBass->isEnabledTo(client))
        for (int p : Positions)
            series(p, 50, 50);
    if (tbMid->isEnabledTo(client))
        for (int p : Positions)
            series(50, p, 50);
    if (tbTreble->isEnabledTo(client))
        for (int p : Positions)
            series(50, 50, p);

    SetBars(bass, mid, treble);
}

void TfrmMain::actPlotSetColourExecute()
{
    ColorDialog1->setCurrentColor(ToQColor(FChosenColour));
    if (ui::prompter().exec(*ColorDialog1) != QDialog::Accepted)
        return;
    FChosenColour = FromQColor(ColorDialog1->currentColor());
    actPlotCycleColour->setChecked(false);
    FPlotter->FColour = FChosenColour;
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
    const QWidget* client = centralWidget();
    const int left = btnSnapshot->x();
    FPlotter->setGeometry(left, 28, client->width() - left - 8, client->height() - 36);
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

} // namespace qm
