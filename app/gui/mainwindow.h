#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/nodal.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "doc/core/document_circuits.h"
#include "history/core/history.h"
#include "model/core/eseries.h"
#include "circuit/core/builtins.h"
#include "model/core/error.h"
#include "workspace/core/workspace.h"

class QAction;
class QDockWidget;
class QColorDialog;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSlider;
class QTabWidget;

namespace qm {

namespace ui {
template <class Window>
struct TCommandRow;
}

class TPlotPanel;
class TControlPanel;
class TPlotter;
class TFiguresPanel;
class TTraceList;
class TTolerancePanel;
class TToleranceRunner;
struct TToleranceJob;
struct TToleranceSettings;
struct TPartSweepStep;
struct TCurveSet;
class TSchematicPage;
class TOwnCircuitPage;
class TdlgImportCircuit;
class TdlgAbout;
struct TStackHistoryEntry;
class TMeasuredSet;
class TAudioControl;

// The main window: the eight circuit pages, the three tone controls, the plot,
// the menus and the four buttons, and the state of the open document.
// Construction runs FormCreate. Its controls and state are its own: tests and
// the screenshot tool find controls by their object names and read the state
// through State(), and change both only through controls and commands.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The window's state as tests and the screenshot tool read it.
    struct TState {
        bool FCreated;
        bool FModified;
        QString FFileName;
        int FBassPos;
        int FMidPos;
        int FTreblePos;
        QString FTabCaption;
        int FTabIndex;
        bool FSuppressHistory;
        int FResolutionStep;
        TLoad FLoad;
        TDrive FDrive;
    };
    const TState State() const;
    // A control, action or dialog of the window by its object name.
    template <class T>
    T* Child(const char* name) const
    {
        T* child = findChild<T*>(QString::fromLatin1(name));
        if (!child)
            throw Error(std::string("No ") + name + " in TfrmMain::Child");
        return child;
    }
    // The schematic page of a circuit, by page index.
    TSchematicPage* Page(int index) const;
    // The circuit shown and the design being edited on it: its knobs where
    // the bars stand, its parts as the component list holds them, the load.
    const TCircuit& ActiveCircuit() const;
    TDesign LiveDesign() const;
    // Each knob row's name and position, top to bottom.
    std::vector<std::pair<std::string, int>> KnobPositions() const;
    // Where the bar of row `row` stands; 50 for a row the page does not have.
    int KnobAt(std::size_t row) const;

    TdlgAbout* AboutBox = nullptr; // set by the program body

    // ---- routines -------------------------------------------------------------
    void SetModified(bool value);
    void SetFileName(const QString& name);
    void UpdateCaption();
    int ActivePageIndex() const;
    // Caption of a page as documents and history notes carry it. Taken from the
    // circuit, not the tab: some platform themes add accelerator marks to tab texts.
    QString PageCaption(int index) const;
    // Selects a page from code: PageControl1Change does not run.
    void SelectPage(int index);

    // ---- handlers -------------------------------------------------------------
    void actPlotResetControlsExecute();
    void actPlotSnapshotExecute();
    void actPlotClearExecute();
    void actPlotExampleExecute();
    // One snapshot per value of a part, the design left as it was (sweeppartdialog.cpp).
    void actPlotSweepPartExecute();
    // Takes each step's curves as a snapshot named by its label, circuit i's for
    // step i, then the live curve again.
    void SnapshotSteps(const std::vector<const TCircuit*>& circuits, const std::vector<TPartSweepStep>& steps,
                       const std::vector<TCurveSet>& curves);
    void actPlotSetColourExecute();
    void actPlotCycleColourExecute();
    // The load row: an edit finished in the resistance or the capacitance box.
    void LoadEdited(bool resistance);
    // Takes `load`, shows it and recalculates, as any change does.
    void SetLoad(const TLoad& load);
    void RefreshLoadEdits();
    // The drive row (driverow.cpp): made once under the load row; a kind picked
    // or a value typed is one undoable step, as a load edit is.
    void BuildDriveRow(TControlPanel* panel);
    // An edit with no change of its own leaves Undo and Redo to the window.
    static void LeaveUndoToWindow(QLineEdit* edit);
    void DriveKindPicked(int index);
    void DriveEdited(QLineEdit* edit);
    void SetDrive(const TDrive& drive);
    void RefreshDriveRow();

    // ---- measuring plot (plotcommands.cpp) ------------------------------------
    void actPlotLegendExecute();
    void actPlotFiguresExecute();
    void actFileExportImageExecute(); // PNG or SVG, by the name's extension
    void actFileExportCsvExecute();
    void actFileExportFilterExecute(); // filterdialog.cpp
    void actFileExportSoundExecute();  // soundexport.cpp
    void actEditCopyPlotExecute();
    // Every resistor, capacitor and inductor of the page to the chosen series, one undoable step.
    void actEditSnapSeriesExecute();
    void actViewLevelExecute();
    void actViewPhaseExecute();
    void actViewImpedanceExecute();
    void actViewGroupDelayExecute();
    void actViewAutoPhaseExecute();
    // ---- the traces panel and the relative level views (tracecommands.cpp) ----
    void actPlotTracesExecute();
    void actViewDifferenceExecute();
    void actViewNormaliseExecute();
    // ---- zoom and markers (markercommands.cpp) --------------------------------
    void actViewAudioBandExecute();
    void actViewFullExecute();
    void actViewResetZoomExecute();
    void actMarkerPeakExecute();
    void actMarkerDipExecute();
    void actMarker3dBExecute();
    void actMarkerCopyExecute();
    // The plot's context menu: the marker and zoom commands.
    void CreateMarkerMenu();
    // ---- tolerance band (tolerancecommands.cpp) -------------------------------
    void actPlotToleranceBandExecute();
    void actPlotTolerancesExecute();
    void actPlotToleranceRankingExecute();
    void Autoscale1Click();
    void Low1Click();
    void Medium1Click();
    void High1Click();
    void Contents1Click();
    void About1Click();
    void actFileExitExecute();
    void actHelpHistoryExecute() {}
    void actHelpLogExecute() {}

    // ---- document and printing (filecommands.cpp) -----------------------------
    void actFileOpenExecute();
    // Open without its dialog and save question: loads `path` and, on success,
    // makes it the document's name. Also used for the command-line document.
    bool OpenDocument(const QString& path);
    void actFileRevertExecute();
    // true when the document was written.
    bool actFileSaveExecute();
    bool actFileSaveAsExecute();
    void actFileExportSpiceExecute();
    void actFileExportPluginExecute();
    // Asks the save question when modified. true: the caller may go on (No, or
    // saved); false: Cancel, or Yes with nothing saved.
    bool QuerySave();
    void actFilePrintExecute();
    void actFilePrintSetupExecute();
    // Help page: help/htmlfiles/tonestack.htm under the current directory, else the installed copy.
    static QString HelpPagePath();

    // ---- measured curves and fitting (measuredcommands.cpp) -------------------
    void actFileImportMeasuredExecute();
    void actPlotAlignMeasuredExecute();
    void actPlotRemoveMeasuredExecute();
    void actPlotFitExecute();
    const TMeasuredSet& Measured() const { return *FMeasured; }

    // ---- circuits the user brought in (owncircuits.cpp) -----------------------
    // File > Import circuit: the dialog, then a page after the others, shown.
    void actFileImportCircuitExecute();
    // File > Open example: the netlist at `path` imported as Import circuit does it.
    void OpenExample(const QString& path);
    // The page's "Snapshots of the steps": one snapshot per value of stepped
    // parameter `name` of the imported circuit shown, the design left as it was.
    void StepSnapshots(const std::string& name);
    // The page of an imported circuit by page index; nullptr for a built-in's.
    TOwnCircuitPage* OwnPage(int index) const;
    // The list that holds the parts of `circuit`: the program's for the built-ins.
    const TSymbolList& PartsOf(const TCircuit& circuit) const;
    // The user typed `text` into a cell of `part` of imported circuit `key`:
    // checked, applied and recorded as one step, or refused with the reason.
    void EditOwnPart(const std::string& key, const QString& part, int column, const QString& text);
    // File > Rename page: a new caption for the imported circuit's page shown,
    // or for page `index` (a double click on its tab); one undoable step.
    void actFileRenamePageExecute();
    void RenamePage(int index);
    // File > Remove page: takes out the imported circuit's page shown, as one
    // undoable step, after asking when it has changes no document holds.
    void actFileRemovePageExecute();

    // ---- hearing the design (audiocommands.cpp) -------------------------------
    void actAudioPlayExecute();
    void actAudioSettingsExecute();
    void actAudioPanelExecute();
    void actAudioCompareExecute();
    void actAudioBypassExecute();
    void actAudioLevelMatchedExecute();
    void actAudioSoftLimitExecute();
    TAudioControl* Audio() const { return FAudio; }

    // ---- undo and redo (historycommands.cpp) ----------------------------------
    void actEditUndoExecute();
    void actEditRedoExecute();

protected:
    void closeEvent(QCloseEvent* event) override;   // FormCloseQuery
    void resizeEvent(QResizeEvent* event) override; // FormResize

private:
    // ---- the window's own routines and handlers --------------------------------
    // Puts the plot at its place for the current client size and refills its x table.
    void PlacePlotter();
    // The readout in the status bar and the figures panel, once the plot exists.
    void CreatePlotExtras();
    // The figures follow the live trace while their panel is shown.
    void RefreshFigures();
    void CreateTraceList();
    // A trace hidden, renamed, deleted or made the reference from the panel.
    void TracesEdited();
    // The tolerance band's worker and its ranking panel, once the plot exists.
    void CreateToleranceExtras();
    // Starts the band and the ranking anew for the live design when they are
    // shown and it changed (cancelling a run under way); stops them when neither is.
    void RefreshTolerance();
    void RefreshTolerance(const TDesign& live); // `live` is LiveDesign(), built once per change
    void ToleranceFinished();
    // Reads, checks and applies a whole document; on any failure shows the
    // error and changes nothing. true on success.
    bool LoadDocument(const QString& path);
    // Writes the document to `path`, which becomes its name; on failure shows
    // the error and changes nothing. true on success.
    bool SaveDocument(const QString& path);
    void HistoryChanged();
    void Redo(const TStackHistoryEntry& entry);
    void Undo(const TStackHistoryEntry& entry);
    void SetCalcParms(const TDesign& live);
    // The live trace's phase, impedance and group delay, where the last
    // recalculation left them out; a snapshot, an export and their views need them.
    void EnsureLiveExact();
    std::unique_ptr<TMeasuredSet> FMeasured; // the document's measured curves
    QFileDialog* ImportCurveDialog = nullptr;
    // The measured curves' levels and RMS follow the live design.
    void RefreshMeasured();
    void RefreshMeasured(const TDesign& live);
    TESeries FSeries = TESeries::E24; // the series Edit > Series chose, for the run
    void SetSeries(TESeries series);
    // Several part values as one undoable step, each checked before any changes;
    // nothing happens for no change.
    void ApplyValueChanges(std::vector<TValueCommand> changes, const std::string& note);
    void Recalculate();
    // The audio stream hears the live design and the reference snapshot's.
    void CreateAudio();
    void PostAudioDesigns();
    TAudioControl* FAudio = nullptr;
    void RefreshAfterChange();
    // A knob row's bar moved (tbBassChange, tbMidChange, tbTrebleChange for
    // the built-ins' rows).
    void KnobChange(std::size_t row);
    void PageControl1Change();
    void EditSymbol(const QString& id);
    void SetResolution(int step);
    void RefreshComponentLabels();

    // ---- controls -------------------------------------------------------------
    QTabWidget* PageControl1 = nullptr;
    std::vector<TSchematicPage*> FPages; // by page index, one per built-in circuit
    // The workspace the window shows: the program's. The window observes it
    // and follows each change (WorkspaceChanged); its edits go through it.
    TWorkspace& FWorkspace;
    void WorkspaceChanged(unsigned what);
    // The imported circuits' pages, by circuit key, made and taken out as the
    // library changes; the page shown as the workspace's.
    std::vector<std::pair<std::string, TOwnCircuitPage*>> FOwnPages;
    void SyncPages();
    // The bars where the workspace's knobs stand, without their handlers.
    void SyncKnobBars();
    TOwnCircuitPage* MakeOwnPage(const TImportedCircuit& imported);
    void FillExamplesMenu();
    // Adds the circuit the dialog read as a page, shown; false when it reads not.
    bool ImportFromDialog(TdlgImportCircuit& dialog);
    void RefreshOwnPages();
    // One row per knob of the circuit shown: "lab" + name, "tb" + name and
    // "labPt" + name (labBass, tbBass, labPtBass), and where the bar stands.
    struct TKnobRow {
        std::string name;
        QLabel* label = nullptr;
        QSlider* bar = nullptr;
        QLabel* taper = nullptr;
    };
    std::vector<TKnobRow> FKnobs;
    // Makes the rows fit the knobs of `circuit`: the same names keep their
    // rows, others are made anew. The eight built-ins share Bass, Mid, Treble.
    void BuildKnobRows(const TCircuit& circuit);
    TKnobRow* KnobRow(std::string_view name);
    // Tab runs as the layout reads: pages, knob rows, reset, load, plot buttons, plot.
    void FollowLayoutInTabOrder();
    // After the knob rows or the tabs changed: the circuit panel is placed
    // anew and the window grows, within its screen, to show all of it.
    void FitContent();
    QPushButton* btnSnapshot = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* Button1 = nullptr; // Sweep
    QPushButton* Button2 = nullptr; // Reset controls
    QLabel* labLoad = nullptr;
    QLineEdit* edtLoadR = nullptr; // the load's resistance, empty when off
    QLineEdit* edtLoadC = nullptr; // and its capacitance
    QLabel* labDrive = nullptr;
    QComboBox* cbDrive = nullptr;    // the circuit's own, a resistance, a tube
    QLineEdit* edtDriveR = nullptr;  // the resistance
    QLineEdit* edtDriveRa = nullptr; // the stage's plate resistor
    QLineEdit* edtDriveRk = nullptr; // its cathode resistor
    QLineEdit* edtDriveCk = nullptr; // its bypass, empty for none
    TPlotter* FPlotter = nullptr;

    QAction* actFileOpen = nullptr;
    QAction* actFileRevert = nullptr;
    QAction* actFileSave = nullptr;
    QAction* actFileSaveAs = nullptr;
    QAction* actFileExportSpice = nullptr;
    QAction* actFileRenamePage = nullptr;
    QAction* actFileRemovePage = nullptr;
    QAction* actFilePrint = nullptr;
    QAction* actFilePrintSetup = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actEditUndo = nullptr;
    QAction* actEditRedo = nullptr;
    QAction* actPlotSnapshot = nullptr;
    QAction* actPlotClear = nullptr;
    QAction* actPlotExample = nullptr;
    QAction* actPlotSweepPart = nullptr;
    QAction* actPlotResetControls = nullptr;
    QAction* actPlotSetColour = nullptr;
    QAction* actPlotCycleColour = nullptr;
    QAction* actPlotLegend = nullptr;
    QAction* actPlotFigures = nullptr;
    QAction* actFileExportImage = nullptr;
    QAction* actFileExportCsv = nullptr;
    QAction* actEditCopyPlot = nullptr;
    QAction* actViewLevel = nullptr;
    QAction* actViewPhase = nullptr;
    QAction* actViewImpedance = nullptr;
    QAction* actViewGroupDelay = nullptr;
    QAction* actViewAutoPhase = nullptr;
    QAction* actPlotTraces = nullptr;
    QAction* actViewDifference = nullptr;
    QAction* actViewNormalise = nullptr;
    QAction* actViewAudioBand = nullptr;
    QAction* actViewFull = nullptr;
    QAction* actViewResetZoom = nullptr;
    QAction* actMarkerPeak = nullptr;
    QAction* actMarkerDip = nullptr;
    QAction* actMarker3dB = nullptr;
    QAction* actMarkerCopy = nullptr;
    QAction* actHelpHistory = nullptr;
    QAction* actHelpLog = nullptr;
    QAction* Low1 = nullptr;
    QAction* Medium1 = nullptr;
    QAction* High1 = nullptr;
    QAction* Autoscale1 = nullptr;
    QAction* Contents1 = nullptr;
    QAction* About1 = nullptr;

    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QFileDialog* FExportSpiceDialog = nullptr;
    QFileDialog* FExportPluginDialog = nullptr;
    QColorDialog* ColorDialog1 = nullptr;
    QDockWidget* FiguresDock = nullptr;
    TFiguresPanel* FFigures = nullptr;
    QDockWidget* TracesDock = nullptr;
    TTraceList* FTraceList = nullptr;
    QFileDialog* ExportImageDialog = nullptr;
    QFileDialog* ExportCsvDialog = nullptr;
    QAction* actPlotToleranceBand = nullptr;
    QAction* actPlotToleranceRanking = nullptr;
    QDockWidget* ToleranceDock = nullptr;
    TTolerancePanel* FTolerancePanel = nullptr;
    TToleranceRunner* FToleranceRunner = nullptr;
    std::shared_ptr<TToleranceSettings> FToleranceSettings;
    std::shared_ptr<TToleranceJob> FPendingTolerance; // the job the runner is busy with
    QPrinter* Printer = nullptr; // holds what Print setup and the print dialog chose; never prints

    // ---- state ----------------------------------------------------------------
    bool FCreated = false;
    bool FModified = false;
    QString FFileName;
    // The page last selected by the user or the history: a tab change records
    // it as its earlier page. A page selected from code leaves it.
    QString FTabCaption;
    int FTabIndex = 0;
    bool FPageFromCode = false;
    bool FSuppressHistory = false;
    int FResolutionStep = 4;
    // What the row offers when a resistance or a tube is picked again.
    std::optional<double> FDriveR;
    TTriodeStage FDriveStage;

    // While the window sets the bars to follow the workspace: the bar
    // handlers record nothing.
    class SuppressScope {
    public:
        explicit SuppressScope(TfrmMain& w);
        ~SuppressScope();
        SuppressScope(const SuppressScope&) = delete;
        SuppressScope& operator=(const SuppressScope&) = delete;

    private:
        TfrmMain& FWindow;
        bool FWas;
    };
    // The menus and commands, one row each (commands.cpp).
    static const std::vector<ui::TCommandRow<TfrmMain>>& CommandTable();
    void CreateActions();
    void CreateControls();
    void CreateColourDialog();
    bool FSelectingPage = false;
    TPlotPanel* FPlotPanel = nullptr;       // the buttons and the plot, right of the splitter
    TControlPanel* FControlPanel = nullptr; // the pages, the knob rows, reset and load
    unsigned FChosenColour = 0x00FF00;      // last colour chosen in ColorDialog1 (0xRRGGBB), lime at first
};

} // namespace qm
