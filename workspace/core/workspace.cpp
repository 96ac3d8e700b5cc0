#include "workspace/core/workspace.h"

#include <algorithm>
#include <utility>

#include "calc/drive.h"
#include "calc/evaluate.h"
#include "calc/traceinfo.h"
#include "calc/load.h"
#include "circuit/core/builtins.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

struct TWorkspace::TObjects {
    TCircuitLibrary library = TCircuitLibrary::BuiltIns();
    TSymbolList parts;
    TStackHistory history;
    TCurveStore curves;
};

namespace {

std::vector<std::pair<std::string, int>> CentredBuiltInKnobs()
{
    return {{"Bass", 50}, {"Mid", 50}, {"Treble", 50}};
}

} // namespace

TWorkspace::TWorkspace() : FOwned(std::make_unique<TObjects>())
{
    FLibrary = &FOwned->library;
    FBuiltInParts = &FOwned->parts;
    FHistory = &FOwned->history;
    FCurves = &FOwned->curves;
    FHistory->OnRedo = [this](const TStackHistoryEntry& e) { Replay(e, true); };
    FHistory->OnUndo = [this](const TStackHistoryEntry& e) { Replay(e, false); };
    BuildCatalogue(*FBuiltInParts);
    FBuiltInKnobs = CentredBuiltInKnobs();
}

TWorkspace::TWorkspace(TCircuitLibrary& library, TSymbolList& parts, TStackHistory& history,
                       TCurveStore& curves)
    : FLibrary(&library), FBuiltInParts(&parts), FHistory(&history), FCurves(&curves)
{
    FBuiltInKnobs = CentredBuiltInKnobs();
}

TWorkspace::~TWorkspace()
{
    // The program's library outlives its workspace: what was brought in goes.
    for (const TImportedCircuit& c : FImported)
        if (FLibrary->Find(c.key))
            FLibrary->Remove(c.key);
}

namespace {

// The program's components edited through their dialogs are its workspace's steps.
void EditInProgram(TSymbol& symbol, const std::string& before, const std::string& after)
{
    TWorkspace::Program().Edited({symbol.GetName(), before, after});
}

} // namespace

TWorkspace& TWorkspace::Program()
{
    static TWorkspace workspace(MutableLibrary(), SymbolList, qm::History, CurveStore);
    static const bool hooked = (SetEditAppliedHook(EditInProgram), true);
    (void)hooked;
    return workspace;
}

void TWorkspace::Reset()
{
    RemoveAllImported();
    BuildCatalogue(*FBuiltInParts);
    FBuiltInKnobs = CentredBuiltInKnobs();
    FPage = 0;
    FLoad = {};
    FDrive = {};
    FMeasured = {};
    FLiveExact = false;
    FHistory->Clear();
    Changed(wcAll);
}

void TWorkspace::Observe(const void* observer, std::function<void(unsigned what)> onChange)
{
    FObserver = observer;
    FOnChange = std::move(onChange);
}

void TWorkspace::StopObserving(const void* observer)
{
    if (FObserver != observer)
        return;
    FObserver = nullptr;
    FOnChange = nullptr;
}

void TWorkspace::Changed(unsigned what)
{
    FDesign.reset();
    // The live trace is of the design before: its phase and impedance too.
    if (what)
        FLiveExact = false;
    if (what && FOnChange)
        FOnChange(what);
}

// ---- what it holds ----------------------------------------------------------

int TWorkspace::BuiltInCount() const
{
    int n = 0;
    while (n < FLibrary->Count() && FLibrary->At(n).BuiltIn())
        ++n;
    return n;
}

const TImportedCircuit* TWorkspace::FindImported(std::string_view key) const
{
    for (const TImportedCircuit& c : FImported)
        if (c.key == key)
            return &c;
    return nullptr;
}

TImportedCircuit* TWorkspace::FindImportedMutable(std::string_view key)
{
    return const_cast<TImportedCircuit*>(FindImported(key));
}

const TSymbolList& TWorkspace::PartsOf(const TCircuit& circuit) const
{
    const TImportedCircuit* c = FindImported(circuit.key);
    return c ? *c->parts : *FBuiltInParts;
}

std::string TWorkspace::PartsKey(const TCircuit& circuit) const
{
    return FindImported(circuit.key) ? circuit.key : std::string();
}

TSymbolList& TWorkspace::MutablePartsOf(std::string_view key)
{
    if (key.empty())
        return *FBuiltInParts;
    if (TImportedCircuit* c = FindImportedMutable(key))
        return *c->parts;
    throw Error("The circuit that part belongs to is no longer open");
}

std::vector<std::pair<std::string, int>>& TWorkspace::KnobsMutable(const TCircuit& circuit)
{
    if (TImportedCircuit* c = FindImportedMutable(circuit.key))
        return c->knobs;
    return FBuiltInKnobs;
}

std::vector<std::pair<std::string, int>> TWorkspace::KnobsOf(const TCircuit& circuit) const
{
    const auto& held = const_cast<TWorkspace*>(this)->KnobsMutable(circuit);
    std::vector<std::pair<std::string, int>> knobs;
    for (const TKnob& k : circuit.knobs) {
        int position = k.defaultPosition;
        for (const auto& [name, at] : held)
            if (name == k.name)
                position = at;
        knobs.emplace_back(k.name, position);
    }
    return knobs;
}

int TWorkspace::Knob(std::string_view name) const
{
    for (const auto& [knob, at] : KnobsOf(Active()))
        if (knob == name)
            return at;
    return 50;
}

const TDesign& TWorkspace::Design() const
{
    // Parts may change under the workspace's feet (a list edited directly): the revision tells.
    if (!FDesign || FDesignRevision != PartsRevision()) {
        FDesign = DesignOf(Active());
        FDesignRevision = PartsRevision();
    }
    return *FDesign;
}

TDesign TWorkspace::DesignOf(const TCircuit& circuit) const
{
    TDesign design = DesignFromList(circuit, KnobsOf(circuit), PartsOf(circuit), FLoad);
    design.drive = FDrive;
    return design;
}

TOwnCircuitDocument TWorkspace::DocumentOf(const TImportedCircuit& c) const
{
    TOwnCircuitDocument d;
    d.source = c.source;
    d.knobs = c.knobs;
    d.parts = EditedParts(FLibrary->Get(c.key), *c.parts);
    return d;
}

std::vector<TOwnCircuitDocument> TWorkspace::ImportedDocuments() const
{
    std::vector<TOwnCircuitDocument> docs;
    for (const TImportedCircuit& c : FImported)
        docs.push_back(DocumentOf(c));
    return docs;
}

bool TWorkspace::ChangedSinceSaved(std::string_view key) const
{
    const TImportedCircuit* c = FindImported(key);
    return c && DocumentOf(*c) != c->saved;
}

void TWorkspace::MarkSaved()
{
    for (TImportedCircuit& c : FImported)
        c.saved = DocumentOf(c);
}

std::string TWorkspace::UniqueCaption(const std::string& base) const
{
    const std::string start = base.empty() ? std::string("Netlist") : base;
    std::string caption = start;
    for (int n = 2; FLibrary->IndexOfCaption(caption, true) >= 0; ++n)
        caption = start + " (" + std::to_string(n) + ")";
    return caption;
}

std::string TWorkspace::FreeCaption(const std::string& caption, std::string_view key) const
{
    const int other = FLibrary->IndexOfCaption(caption, true);
    return other >= 0 && FLibrary->At(other).key != key ? UniqueCaption(caption) : caption;
}

// ---- edits --------------------------------------------------------------------

void TWorkspace::SetKnob(std::string_view name, int position)
{
    const int before = Knob(name);
    if (before == position || !Active().FindKnob(name))
        return;
    TKnobCommand command{std::string(name), before, position};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command));
}

void TWorkspace::ResetKnobs()
{
    TResetCommand command{KnobsOf(Active())};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command));
}

void TWorkspace::PlaceKnobs(const std::vector<std::pair<std::string, int>>& positions)
{
    auto& knobs = KnobsMutable(Active());
    bool moved = false;
    for (const auto& [name, position] : positions)
        for (auto& [knob, at] : knobs)
            if (knob == name && at != position) {
                at = position;
                moved = true;
            }
    Changed(moved ? wcKnobs : 0u);
}

namespace {

// Every change checked before any is made, so a refusal leaves the parts as they were.
void CheckChanges(const std::vector<TValueCommand>& changes, TWorkspace& w)
{
    for (const TValueCommand& c : changes) {
        const TSymbolList& list = w.MutablePartsOf(c.circuit);
        const int index = list.IndexOf(c.part);
        if (index < 0 || !list.Objects(index))
            throw Error("No part " + c.part + " to change");
        list.Objects(index)->CheckInfo(c.after);
    }
}

} // namespace

void TWorkspace::SetValues(std::vector<TValueCommand> changes, std::string_view note)
{
    if (changes.empty())
        return;
    CheckChanges(changes, *this);
    TValuesCommand command{std::move(changes)};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command), note);
}

void TWorkspace::SetValue(TValueCommand change, const std::function<void(const TDesign&)>& check)
{
    CheckChanges({change}, *this);
    const char* where = " in TWorkspace";
    const unsigned what = ApplyQuietly(change, true, where);
    FDesign.reset();
    if (check) {
        try {
            check(DesignOf(Active()));
        } catch (...) {
            ApplyQuietly(change, false, where);
            FDesign.reset();
            throw;
        }
    }
    Changed(what);
    FHistory->Record(std::move(change));
}

void TWorkspace::Edited(TValueCommand change)
{
    Changed(wcParts);
    FHistory->Record(std::move(change));
}

void TWorkspace::PlacePage(int page)
{
    if (page < 0 || page >= FLibrary->Count())
        return;
    FPage = page;
    Changed(wcPage);
}

void TWorkspace::SetLoad(const TLoad& load)
{
    if (load == FLoad)
        return;
    TLoadCommand command{PackLoad(FLoad), PackLoad(load)};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command));
}

void TWorkspace::SetDrive(const TDrive& drive)
{
    if (drive == FDrive)
        return;
    TDriveCommand command{PackDrive(FDrive), PackDrive(drive)};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command));
}

void TWorkspace::ShowPage(int page)
{
    ShowPage(page, FPage, FLibrary->At(FPage).caption);
}

void TWorkspace::ShowPage(int page, int from, const std::string& fromCaption)
{
    if (page < 0 || page >= FLibrary->Count())
        return;
    TPageCommand command{from, page, fromCaption, FLibrary->At(page).caption};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command));
}

std::string TWorkspace::AddImported(const TOwnCircuitSource& source, TNetlistCircuit read,
                                    const std::vector<std::pair<std::string, int>>& knobs,
                                    const std::vector<std::pair<std::string, std::string>>& parts)
{
    const int number = ++FKeys;
    TImportedCircuit added;
    added.key = "own-" + std::to_string(number);
    added.source = source;
    TCircuit circuit = std::move(read.circuit);
    circuit.key = added.key;
    circuit.tabName = "tabOwn" + std::to_string(number);
    if (!source.caption.empty())
        circuit.caption = circuit.printedName = source.caption;
    added.source.caption = circuit.caption;
    added.steps = std::move(read.steps);
    added.parts = std::make_unique<TSymbolList>();
    AddCircuitParts(circuit, *added.parts);
    for (const auto& [name, info] : parts)
        if (const TCircuitPart* p = circuit.FindPart(name))
            added.parts->SetInfo(circuit.IdOf(*p), info);
    for (const TKnob& k : circuit.knobs) {
        int position = k.defaultPosition;
        for (const auto& [name, at] : knobs)
            if (SameTextNoCase(name, k.name))
                position = at;
        added.knobs.emplace_back(k.name, position);
    }
    FLibrary->Add(std::move(circuit));
    FImported.push_back(std::move(added));
    FImported.back().saved = DocumentOf(FImported.back());
    return FImported.back().key;
}

std::string TWorkspace::Import(const TOwnCircuitSource& source, TNetlistCircuit read,
                               const std::vector<std::pair<std::string, int>>& knobs,
                               const std::vector<std::pair<std::string, std::string>>& parts)
{
    const std::string key = AddImported(source, std::move(read), knobs, parts);
    TImportPageCommand command{key, FLibrary->IndexOf(key), FPage, FLibrary->Get(key).caption};
    FPage = command.page;
    Changed(wcCircuits | wcPage);
    FHistory->Record(std::move(command));
    return key;
}

void TWorkspace::Rename(std::string_view key, const std::string& caption)
{
    const TCircuit* circuit = FLibrary->Find(key);
    if (!circuit || circuit->caption == caption)
        return;
    TRenamePageCommand command{std::string(key), circuit->caption, caption};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command));
}

void TWorkspace::Remove(std::string_view key)
{
    const int page = FLibrary->IndexOf(key);
    if (page < 0 || !FindImported(key))
        return;
    TRemovePageCommand command{std::string(key), page, FLibrary->At(page).caption};
    Apply(command, true, " in TWorkspace");
    FHistory->Record(std::move(command));
}

void TWorkspace::TakeOut(std::string_view key)
{
    const int index = FLibrary->IndexOf(key);
    const auto it = std::find_if(FImported.begin(), FImported.end(),
                                 [&](const TImportedCircuit& c) { return c.key == key; });
    if (index < 0 || it == FImported.end())
        throw Error("The page to remove is no longer open");
    TKept kept{std::move(*it), FLibrary->At(index)};
    FImported.erase(it);
    FLibrary->Remove(key);
    FKept.push_back(std::move(kept));
    // The page before it is shown in its place; another page shown stays.
    if (FPage >= index)
        FPage = std::max(0, FPage - 1);
}

void TWorkspace::PutBack(std::string_view key, int page)
{
    const auto it =
        std::find_if(FKept.begin(), FKept.end(), [&](const TKept& k) { return k.imported.key == key; });
    const int first = BuiltInCount();
    if (it == FKept.end() || page < first || page > FLibrary->Count())
        throw Error("The page to put back is no longer kept");
    it->circuit.caption = it->circuit.printedName = it->imported.source.caption =
        FreeCaption(it->imported.source.caption, key);
    FLibrary->Insert(page, it->circuit);
    FImported.insert(FImported.begin() + (page - first), std::move(it->imported));
    FKept.erase(it);
    FPage = page;
}

void TWorkspace::RemoveAllImported()
{
    for (const TImportedCircuit& c : FImported)
        FLibrary->Remove(c.key);
    FImported.clear();
    FKept.clear();
    FPage = std::min(FPage, BuiltInCount() - 1);
}

// ---- measured curves ----------------------------------------------------------

void TWorkspace::SetMeasuredCurves(std::vector<TMeasuredCurve> curves)
{
    FMeasured.curves = std::move(curves);
    FMeasured.colours.clear();
    for (std::size_t k = 0; k < FMeasured.curves.size(); ++k)
        FMeasured.colours.push_back(k % MeasuredColours);
}

std::string AddMeasuredCurve(TMeasuredCurves& measured, TMeasuredCurve curve)
{
    std::vector<TMeasuredCurve> curves = measured.curves;
    curves.push_back(std::move(curve));
    // The document keeps the points, and a document is at most 1 MiB; the
    // rest of it takes a few kilobytes.
    if (WriteMeasuredCurves(curves).size() + 16384 > MaxDocumentBytes)
        return "it holds too many points to be kept in a document (at most 1 MiB of measured curves); "
               "export it with fewer points";
    // The first colour no curve shown has, so a new curve stands out.
    std::size_t colour = 0;
    while (colour < MeasuredColours &&
           std::find(measured.colours.begin(), measured.colours.end(), colour) != measured.colours.end())
        ++colour;
    measured.curves = std::move(curves);
    measured.colours.push_back(colour % MeasuredColours);
    return {};
}

std::string TWorkspace::AddMeasured(TMeasuredCurve curve)
{
    std::string why = AddMeasuredCurve(FMeasured, std::move(curve));
    if (why.empty())
        Changed(wcMeasured);
    return why;
}

namespace {

// Takes out the curves marked in `drop`; what was taken, as the history keeps it.
TMeasuredCommand DropMeasured(TMeasuredCurves& m, const std::vector<bool>& drop)
{
    TMeasuredCommand removal;
    TMeasuredCurves kept;
    std::vector<TMeasuredCurve> dropped;
    for (std::size_t k = 0; k < m.curves.size(); ++k)
        if (k >= drop.size() || !drop[k]) {
            kept.curves.push_back(std::move(m.curves[k]));
            kept.colours.push_back(m.colours[k]);
        } else {
            removal.at.push_back(k);
            removal.colours.push_back(m.colours[k]);
            dropped.push_back(std::move(m.curves[k]));
        }
    removal.curves = WriteMeasuredCurves(dropped);
    m = std::move(kept);
    return removal;
}

} // namespace

void TWorkspace::RemoveMeasured(const std::vector<bool>& drop, std::string_view note)
{
    if (std::find(drop.begin(), drop.end(), true) == drop.end())
        return;
    TMeasuredCommand removal = DropMeasured(FMeasured, drop);
    Changed(wcMeasured);
    FHistory->Record(std::move(removal), note);
}

// ---- documents -------------------------------------------------------------

void TWorkspace::Open(const TParsedDocument& doc, std::vector<TParsedOwnCircuit> own,
                      std::vector<TMeasuredCurve> measured)
{
    // The document's imported circuits replace the open ones, before its Tab
    // is looked up among the pages.
    RemoveAllImported();
    for (TParsedOwnCircuit& c : own)
        AddImported(c.document.source, std::move(c.read), c.document.knobs, c.document.parts);
    if (doc.tab)
        if (const int page = FLibrary->IndexOfCaption(*doc.tab); page >= 0)
            FPage = page;
    // Pos1..Pos3 are the first three knobs of the page shown.
    auto& knobs = KnobsMutable(Active());
    const TCircuit& shown = Active();
    for (std::size_t p = 0; p < 3 && p < shown.knobs.size(); ++p)
        if (doc.pos[p])
            for (auto& [name, at] : knobs)
                if (name == shown.knobs[p].name)
                    at = std::clamp(*doc.pos[p], 0, 100);
    ApplyDocumentComponents(doc, *FBuiltInParts);
    FLoad = doc.load;
    FDrive = doc.drive;
    SetMeasuredCurves(std::move(measured));
    MarkSaved();
    FHistory->Clear();
    Changed(wcAll);
}

std::string TWorkspace::DocumentText() const
{
    const std::vector<std::pair<std::string, int>> knobs = KnobsOf(Active());
    auto at = [&](std::size_t i) { return i < knobs.size() ? knobs[i].second : 50; };
    TDocumentState state;
    state.tab = Active().caption;
    state.pos1 = at(0);
    state.pos2 = at(1);
    state.pos3 = at(2);
    state.load = FLoad;
    state.drive = FDrive;
    // Imported circuits follow, with their netlists, then the measured
    // curves: a document without them is as it always was.
    return WriteDocument(state, *FBuiltInParts) + WriteOwnCircuits(ImportedDocuments()) +
           WriteMeasuredCurves(FMeasured.curves);
}

// ---- curves -------------------------------------------------------------------

void TWorkspace::Evaluate(int step, bool exact)
{
    const TDesign& design = Design();
    FCurves->SetLive(qm::Evaluate(Active(), design, step, exact ? evAll : evLevel), design);
    FCurves->SetLiveInfo(DescribeDesign(Active(), design, step));
    FLiveExact = exact;
}

void TWorkspace::ShowLive(const TCircuit& circuit, const TCurveSet& curves, const TDesign& design, int step)
{
    FCurves->SetLive(curves, design);
    FCurves->SetLiveInfo(DescribeDesign(circuit, design, step));
    FLiveExact = true;
}

void TWorkspace::EnsureExact(int step)
{
    if (FLiveExact)
        return;
    const TDesign& design = Design();
    FCurves->SetLive(qm::Evaluate(Active(), design, step, evPhase | evZin | evGroupDelay), design);
    FLiveExact = true;
}

// ---- undo and redo -----------------------------------------------------------

void TWorkspace::Replay(const TStackHistoryEntry& entry, bool redo)
{
    Apply(entry.Command, redo, redo ? " in TfrmMain::Redo" : " in TfrmMain::Undo");
}

void TWorkspace::Apply(const THistoryAction& command, bool redo, const char* where)
{
    Changed(ApplyQuietly(command, redo, where));
}

// Each kind of command applied on the workspace, for the edit itself and for
// its undo and redo; what it touched, for the views.
struct TApplyCommand {
    TWorkspace& w;
    bool redo;
    const char* where;

    TSymbol& Part(const std::string& key, const std::string& id) const
    {
        TSymbolList& list = w.MutablePartsOf(key);
        const int index = list.IndexOf(id);
        if (index < 0)
            throw Error("Unhandled symbol " + id + where);
        TSymbol* symbol = list.Objects(index);
        if (!symbol)
            throw Error("No object for " + id + where);
        return *symbol;
    }
    unsigned Place(const std::string& knob, int position) const
    {
        for (auto& [name, at] : w.KnobsMutable(w.Active()))
            if (name == knob && at != position) {
                at = position;
                return wcKnobs;
            }
        return 0;
    }

    unsigned operator()(const std::monostate&) const { return 0; }
    unsigned operator()(const TKnobCommand& c) const { return Place(c.knob, redo ? c.after : c.before); }
    unsigned operator()(const TResetCommand& c) const
    {
        unsigned what = 0;
        for (const auto& [knob, position] : c.before)
            what |= Place(knob, redo ? 50 : position);
        return what;
    }
    unsigned operator()(const TValueCommand& c) const
    {
        Part(c.circuit, c.part).SetInfo(redo ? c.after : c.before);
        return wcParts;
    }
    unsigned operator()(const TValuesCommand& c) const
    {
        for (const TValueCommand& one : c.changes)
            Part(one.circuit, one.part);
        for (const TValueCommand& one : c.changes)
            Part(one.circuit, one.part).SetInfo(redo ? one.after : one.before);
        return wcParts;
    }
    unsigned operator()(const TPageCommand& c) const
    {
        // Selecting the page already shown changes nothing, but the page is refreshed as for any.
        const int page = redo ? c.after : c.before;
        if (page >= 0 && page < w.FLibrary->Count())
            w.FPage = page;
        return wcPage;
    }
    unsigned operator()(const TLoadCommand& c) const
    {
        w.FLoad = UnpackLoad(redo ? c.after : c.before);
        return wcLoad;
    }
    unsigned operator()(const TDriveCommand& c) const
    {
        w.FDrive = UnpackDrive(redo ? c.after : c.before);
        return wcDrive;
    }
    unsigned operator()(const TMeasuredCommand& c) const
    {
        TMeasuredCurves& m = w.FMeasured;
        const std::vector<TMeasuredCurve> curves = ReadMeasuredCurves(c.curves);
        if (curves.size() != c.at.size() || c.colours.size() != c.at.size())
            throw Error(std::string("Damaged record of measured curves") + where);
        std::vector<bool> drop(m.curves.size() + (redo ? 0 : curves.size()), false);
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const std::size_t k = c.at[i];
            // Curves are only ever added at the end, so those recorded are where they were.
            if (k >= drop.size() || (redo && !(m.curves[k] == curves[i])))
                throw Error("The measured curve " + curves[i].name + " is not where it was" + where);
            drop[k] = true;
        }
        if (redo) {
            DropMeasured(m, drop);
            return wcMeasured;
        }
        TMeasuredCurves all;
        std::size_t next = 0, back = 0;
        for (std::size_t k = 0; k < drop.size(); ++k)
            if (drop[k]) {
                all.curves.push_back(curves[back]);
                all.colours.push_back(c.colours[back++]);
            } else {
                all.curves.push_back(std::move(m.curves[next]));
                all.colours.push_back(m.colours[next++]);
            }
        m = std::move(all);
        return wcMeasured;
    }
    unsigned operator()(const TRenamePageCommand& c) const
    {
        TImportedCircuit* imported = w.FindImportedMutable(c.circuit);
        if (!imported)
            throw Error("The page to rename is no longer open");
        const std::string caption = w.FreeCaption(redo ? c.after : c.before, c.circuit);
        w.FLibrary->SetCaption(c.circuit, caption);
        imported->source.caption = caption;
        return wcCircuits;
    }
    unsigned operator()(const TRemovePageCommand& c) const
    {
        if (redo)
            w.TakeOut(c.circuit);
        else
            w.PutBack(c.circuit, c.page);
        return wcCircuits | wcPage;
    }
    unsigned operator()(const TImportPageCommand& c) const
    {
        if (redo) {
            w.PutBack(c.circuit, c.page);
        } else {
            w.TakeOut(c.circuit);
            if (c.from >= 0 && c.from < w.FLibrary->Count())
                w.FPage = c.from;
        }
        return wcCircuits | wcPage;
    }
};

unsigned TWorkspace::ApplyQuietly(const THistoryAction& command, bool redo, const char* where)
{
    return std::visit(TApplyCommand{*this, redo, where}, command);
}

} // namespace qm
