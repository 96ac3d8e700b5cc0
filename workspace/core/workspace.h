#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/curvestore.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "circuit/core/spiceread.h"
#include "doc/core/document.h"
#include "doc/core/document_circuits.h"
#include "doc/core/document_curves.h"
#include "history/core/history.h"
#include "model/core/symbol.h"

namespace qm {

// What a change touched, so that a view refreshes only that.
enum TWorkspaceChange : unsigned {
    wcKnobs = 1u << 0,    // where the knobs of the circuit shown stand
    wcParts = 1u << 1,    // part values
    wcLoad = 1u << 2,     // the next stage's load
    wcDrive = 1u << 3,    // what drives the input
    wcPage = 1u << 4,     // another circuit is shown
    wcCircuits = 1u << 5, // a circuit brought in, taken out or renamed
    wcMeasured = 1u << 6, // the measured curves
    wcAll = 0x7Fu,
};

// A circuit the user brought in, beside its entry in the library: what it was
// read from, its own parts and where its knobs stand.
struct TImportedCircuit {
    std::string key;
    TOwnCircuitSource source;
    std::unique_ptr<TSymbolList> parts;
    std::vector<std::pair<std::string, int>> knobs;
    std::vector<TNetlistStep> steps; // stepped parameters that are no knob
    TOwnCircuitDocument saved;       // as the document last opened or saved holds it
};

// How many colours the plot's measured palette has.
inline constexpr std::size_t MeasuredColours = 6;

// The measured curves a document keeps, each with its colour (an index in the
// measured palette, which the plot owns).
struct TMeasuredCurves {
    std::vector<TMeasuredCurve> curves;
    std::vector<std::size_t> colours;
};
// Adds `curve` at the end in the first colour no curve has; refuses (nothing
// changes) one a document could not keep. The reason, empty on success.
std::string AddMeasuredCurve(TMeasuredCurves& measured, TMeasuredCurve curve);

// The state a document holds and the program edits: the circuit library, one
// design per circuit (the built-ins share their three knobs and their
// component list, as the pages always have), the circuit shown, the load and
// the drive, the measured curves, the history of edits and the curve store.
// Every undoable edit is a command (history/core/history.h) applied through
// one routine, Apply, for the edit and for its undo and redo alike, and
// recorded in one place. Views observe OnChange and show what they read here.
class TWorkspace {
public:
    // A workspace of its own: the built-ins at their defaults, the first page
    // shown, an empty history and curve store.
    TWorkspace();
    ~TWorkspace();
    TWorkspace(const TWorkspace&) = delete;
    TWorkspace& operator=(const TWorkspace&) = delete;

    // The program's workspace: its library, component list, history and curve
    // store are the program-wide `Library()`, `SymbolList`, `History` and `CurveStore`.
    static TWorkspace& Program();

    // Back to the start: the built-ins at their catalogue values, every knob
    // at 50, no imported circuit, no load, the own drive, no measured curve,
    // the first page; the history emptied. Fires OnChange(wcAll).
    void Reset();

    // Called after every change with what it touched. One view observes at a
    // time: a window made while another still exists takes over, and the
    // older one's going leaves it be.
    void Observe(const void* observer, std::function<void(unsigned what)> onChange);
    void StopObserving(const void* observer);
    const void* Observer() const { return FObserver; }

    // ---- what it holds ----------------------------------------------------
    const TCircuitLibrary& Library() const { return *FLibrary; }
    TStackHistory& History() { return *FHistory; }
    const TStackHistory& History() const { return *FHistory; }
    TCurveStore& Curves() { return *FCurves; }
    const TCurveStore& Curves() const { return *FCurves; }
    TSymbolList& BuiltInParts() { return *FBuiltInParts; }
    const TSymbolList& BuiltInParts() const { return *FBuiltInParts; }

    int Page() const { return FPage; }
    const TCircuit& Active() const { return FLibrary->At(FPage); }
    // The parts of `circuit`: the built-ins share one list.
    const TSymbolList& PartsOf(const TCircuit& circuit) const;
    // The key MutablePartsOf and a value command take for the parts of `circuit`.
    std::string PartsKey(const TCircuit& circuit) const;
    // By an imported circuit's key; the built-ins' list for an empty key.
    // Throws Error for a key no open circuit has.
    TSymbolList& MutablePartsOf(std::string_view key);
    // Where the knobs of `circuit` stand, in its knobs' order.
    std::vector<std::pair<std::string, int>> KnobsOf(const TCircuit& circuit) const;
    // Position of a knob of the circuit shown; 50 for a knob it lacks.
    int Knob(std::string_view name) const;
    const TLoad& Load() const { return FLoad; }
    const TDrive& Drive() const { return FDrive; }
    // The design of the circuit shown, built once per change.
    const TDesign& Design() const;
    TDesign DesignOf(const TCircuit& circuit) const;

    const std::vector<TImportedCircuit>& Imported() const { return FImported; }
    const TImportedCircuit* FindImported(std::string_view key) const;
    // Each imported circuit as a document writes it, and whether it differs
    // from what the document last opened or saved held.
    TOwnCircuitDocument DocumentOf(const TImportedCircuit& circuit) const;
    std::vector<TOwnCircuitDocument> ImportedDocuments() const;
    bool ChangedSinceSaved(std::string_view key) const;
    void MarkSaved();

    const TMeasuredCurves& Measured() const { return FMeasured; }

    // ---- edits, each one undoable step ---------------------------------------
    // A knob of the circuit shown; a run of moves of one knob is one step.
    void SetKnob(std::string_view name, int position);
    // Every knob of the circuit shown to 50.
    void ResetKnobs();
    // Part values, each checked before any changes; nothing happens for no
    // change. `note` names the step; one change alone is noted "change ID".
    void SetValues(std::vector<TValueCommand> changes, std::string_view note);
    // One part; `check`, when given, sees the design with the new value and
    // may refuse it by throwing: the part keeps its value then.
    void SetValue(TValueCommand change, const std::function<void(const TDesign&)>& check = {});
    void SetLoad(const TLoad& load);
    void SetDrive(const TDrive& drive);
    void ShowPage(int page);
    // The same, recorded as coming from page `from` (the page the user last
    // chose, where a page selected from code is shown now).
    void ShowPage(int page, int from, const std::string& fromCaption);
    // A circuit read from a netlist, as a page after the others, shown; its
    // parts at `parts` (name, info) and knobs at `knobs`. Returns its key.
    std::string Import(const TOwnCircuitSource& source, TNetlistCircuit read,
                       const std::vector<std::pair<std::string, int>>& knobs = {},
                       const std::vector<std::pair<std::string, std::string>>& parts = {});
    void Rename(std::string_view key, const std::string& caption);
    void Remove(std::string_view key);
    // Adds a measured curve at the end; refuses (nothing changes) one a
    // document could not keep. The reason, empty on success.
    std::string AddMeasured(TMeasuredCurve curve);
    // Takes out the measured curves marked in `drop`; nothing for none.
    void RemoveMeasured(const std::vector<bool>& drop, std::string_view note);

    // A component its own dialog changed (TSymbol::Edit): one step.
    void Edited(TValueCommand change);

    // ---- changes that are no step of the history ---------------------------
    // Another page shown, as code selects it.
    void PlacePage(int page);
    // The knobs of the circuit shown, as a sweep turns them.
    void PlaceKnobs(const std::vector<std::pair<std::string, int>>& positions);
    // A caption no page has yet: `base`, else "base (2)", "base (3)" ...
    std::string UniqueCaption(const std::string& base) const;

    // A document read and checked whole, applied at once: its imported
    // circuits replace the open ones, its Tab picks the page (none matching
    // keeps the page), Pos1..Pos3 set the first three knobs of the page shown,
    // then the components, the load, the drive and the measured curves. The
    // history is emptied, without notice. Changes nothing when it throws.
    void Open(const TParsedDocument& doc, std::vector<TParsedOwnCircuit> own,
              std::vector<TMeasuredCurve> measured);
    // The document's text: the page, the first three knobs, the components,
    // the load and drive, the imported circuits and the measured curves.
    std::string DocumentText() const;

    // ---- curves ----------------------------------------------------------------
    // The live trace of the curve store, of the design shown at resolution
    // `step`: its level, and its phase, impedance and group delay when `exact`.
    void Evaluate(int step, bool exact);
    // The phase, impedance and group delay where the last evaluation left them out.
    void EnsureExact(int step);
    bool LiveExact() const { return FLiveExact; }
    // Curves computed elsewhere (a step of a sweep, with every curve) stand
    // as the live trace until the next evaluation.
    void ShowLive(const TCircuit& circuit, const TCurveSet& curves, const TDesign& design, int step);

    // ---- undo and redo -------------------------------------------------------
    // What an entry's command does, applied on the workspace; `redo` applies
    // its after state, else its before state. Records nothing. Throws Error
    // (ending in " in TfrmMain::Redo" or "::Undo") when the workspace no longer
    // holds what the command names; nothing changes then.
    void Replay(const TStackHistoryEntry& entry, bool redo);
    void Undo() { FHistory->Undo(); }
    void Redo() { FHistory->Redo(); }

private:
    struct TObjects;
    TWorkspace(TCircuitLibrary& library, TSymbolList& parts, TStackHistory& history, TCurveStore& curves);
    friend struct TApplyCommand;

    void Apply(const THistoryAction& command, bool redo, const char* where);
    unsigned ApplyQuietly(const THistoryAction& command, bool redo, const char* where);
    void Changed(unsigned what);
    TImportedCircuit* FindImportedMutable(std::string_view key);
    int BuiltInCount() const;
    // The built-ins share their three knobs.
    std::vector<std::pair<std::string, int>>& KnobsMutable(const TCircuit& circuit);
    // Takes an imported circuit out and keeps it for the history; puts it back.
    void TakeOut(std::string_view key);
    void PutBack(std::string_view key, int page);
    // A caption for circuit `key` that no other page has taken since.
    std::string FreeCaption(const std::string& caption, std::string_view key) const;
    std::string AddImported(const TOwnCircuitSource& source, TNetlistCircuit read,
                            const std::vector<std::pair<std::string, int>>& knobs,
                            const std::vector<std::pair<std::string, std::string>>& parts);

public:
    // Takes every imported circuit out, as a window that closes does; no step of the history.
    void RemoveAllImported();

private:
    void SetMeasuredCurves(std::vector<TMeasuredCurve> curves);

    std::unique_ptr<TObjects> FOwned; // for a workspace of its own
    std::function<void(unsigned what)> FOnChange;
    const void* FObserver = nullptr;
    TCircuitLibrary* FLibrary;
    TSymbolList* FBuiltInParts;
    TStackHistory* FHistory;
    TCurveStore* FCurves;

    int FPage = 0;
    std::vector<std::pair<std::string, int>> FBuiltInKnobs; // Bass, Mid, Treble
    std::vector<TImportedCircuit> FImported;                // in page order after the built-ins
    // Circuits taken out, kept while the history may put them back.
    struct TKept {
        TImportedCircuit imported;
        TCircuit circuit;
    };
    std::vector<TKept> FKept;
    int FKeys = 0; // keys are never reused within a run
    TLoad FLoad;
    TDrive FDrive;
    TMeasuredCurves FMeasured;

    mutable std::optional<TDesign> FDesign; // the live design until the next change
    mutable unsigned FDesignRevision = 0;
    bool FLiveExact = false;
};

} // namespace qm
