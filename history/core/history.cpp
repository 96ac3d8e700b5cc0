#include "history/core/history.h"

#include "model/core/symbol.h"

#include <charconv>
#include <iterator>
#include <utility>

namespace qm {

TStackHistory History;

namespace {

// A component edited through its dialog is one step of the program's history,
// unless a workspace takes the edits over.
void RecordEdit(TSymbol& symbol, const std::string& before, const std::string& after)
{
    History.AddParamChange(symbol.GetName(), before, after);
}

[[maybe_unused]] const bool EditsRecorded = [] {
    if (!EditAppliedHook())
        SetEditAppliedHook(RecordEdit);
    return true;
}();

} // namespace

void ResetHistory()
{
    History.Clear();
    History.OnChange = nullptr;
    History.OnRedo = nullptr;
    History.OnUndo = nullptr;
}

namespace {
const std::string_view ParamChangePrefix = "change ";
} // namespace

std::string ParamChangeNote(std::string_view id)
{
    return std::string(ParamChangePrefix) + std::string(id);
}

std::string ParamChangeId(std::string_view note)
{
    return note.size() > ParamChangePrefix.size() ? std::string(note.substr(ParamChangePrefix.size()))
                                                  : std::string();
}

std::int32_t PackControls(const TControlPositions& p)
{
    return p.bass * 1000000 + p.mid * 1000 + p.treble;
}

void TStackHistory::AddEntry(std::unique_ptr<TStackHistoryEntry> entry)
{
    TruncateRedo();
    FEntries.push_back(std::move(entry));
    FPosition = Count();
}

void TStackHistory::TruncateRedo()
{
    if (FEntries.empty())
        return;
    // One notification per dropped entry: the history view follows each one.
    while (Count() > FPosition) {
        FEntries.pop_back();
        DoChange();
    }
}

void TStackHistory::Clear()
{
    FEntries.clear();
    FPosition = 0;
}

void TStackHistory::Redo()
{
    if (!OnRedo || FEntries.empty() || FPosition >= Count())
        return;
    // The replay runs first: if it throws, the position stays and nothing fires.
    OnRedo(*FEntries[std::size_t(FPosition)]);
    ++FPosition;
    DoChange();
}

void TStackHistory::Undo()
{
    if (!OnUndo || FEntries.empty() || FPosition <= 0)
        return;
    OnUndo(*FEntries[std::size_t(FPosition - 1)]);
    --FPosition;
    DoChange();
}

void TStackHistory::DoChange()
{
    if (OnChange)
        OnChange(*this);
}

void TStackHistory::CommandName(std::uint8_t code, std::string& name)
{
    static const char* const names[] = {"NULL",           "New",           "Load",       "ParamChange",
                                        "ControlChange",  "ResetControls", "TabChange",  "LoadChange",
                                        "MeasuredChange", "RenamePage",    "RemovePage", "DriveChange",
                                        "ImportPage"};
    if (code < std::size(names))
        name = names[code];
}

std::string TStackHistory::CommandName(std::uint8_t code)
{
    std::string name;
    CommandName(code, name);
    return name;
}

namespace {

// The view's fields and the default note of each kind of command.
struct TDescribe {
    TStackHistoryEntry& e;

    void Both(THistoryCommand code) const { e.RCommand = e.UCommand = code; }
    void operator()(const std::monostate&) const {}
    void operator()(const TKnobCommand& c) const
    {
        Both(hcControlChange);
        e.RInt = c.after;
        e.UInt = c.before;
        e.RString = e.UString = c.knob;
        e.Note = c.knob + " control change";
    }
    void operator()(const TValueCommand& c) const
    {
        Both(hcParamChange);
        e.RString = c.after;
        e.UString = c.before;
        e.Note = ParamChangeNote(c.part);
    }
    void operator()(const TValuesCommand& c) const
    {
        Both(hcParamChange);
        for (const TValueCommand& one : c.changes) {
            const char* sep = e.RString.empty() ? "" : ";";
            e.RString += sep + one.part + '=' + one.after;
            e.UString += sep + one.part + '=' + one.before;
        }
        e.Note = "change values";
    }
    void operator()(const TResetCommand& c) const
    {
        Both(hcResetControls);
        if (c.before.size() == 3)
            e.UInt = PackControls({c.before[0].second, c.before[1].second, c.before[2].second});
        e.Note = "reset controls";
    }
    void operator()(const TPageCommand& c) const
    {
        Both(hcTabChange);
        e.RInt = c.after;
        e.RString = c.afterCaption;
        e.UInt = c.before;
        e.UString = c.beforeCaption;
        e.Note = "tab change to " + c.afterCaption;
    }
    void operator()(const TLoadCommand& c) const
    {
        Both(hcLoadChange);
        e.RString = c.after;
        e.UString = c.before;
        e.Note = "change load";
    }
    void operator()(const TDriveCommand& c) const
    {
        Both(hcDriveChange);
        e.RString = c.after;
        e.UString = c.before;
        e.Note = "change drive";
    }
    void operator()(const TMeasuredCommand&) const
    {
        Both(hcMeasuredChange);
        e.Note = "remove measured curves";
    }
    void operator()(const TRenamePageCommand& c) const
    {
        Both(hcRenamePage);
        e.RString = c.after;
        e.UString = c.before;
        e.Note = "rename page to " + c.after;
    }
    void operator()(const TRemovePageCommand& c) const
    {
        Both(hcRemovePage);
        e.RInt = e.UInt = c.page;
        e.RString = e.UString = c.caption;
        e.Note = "remove page " + c.caption;
    }
    void operator()(const TImportPageCommand& c) const
    {
        Both(hcImportPage);
        e.RInt = c.page;
        e.UInt = c.from;
        e.RString = e.UString = c.caption;
        e.Note = "import circuit " + c.caption;
    }
};

} // namespace

void TStackHistory::Record(THistoryAction command, std::string_view note)
{
    // A run of moves of one control is one entry, but only while that entry is
    // the last one done: merging into an undone entry would lose the way back.
    if (const auto* knob = std::get_if<TKnobCommand>(&command);
        knob && !FEntries.empty() && FPosition == Count()) {
        TStackHistoryEntry& last = *FEntries.back();
        if (last.RCommand == hcControlChange && last.RString == knob->knob) {
            last.RInt = knob->after;
            std::get<TKnobCommand>(last.Command).after = knob->after;
            DoChange();
            return;
        }
    }
    auto entry = std::make_unique<TStackHistoryEntry>();
    std::visit(TDescribe{*entry}, command);
    if (!note.empty())
        entry->Note = std::string(note);
    entry->Command = std::move(command);
    AddEntry(std::move(entry));
    DoChange();
}

void TStackHistory::AddControlChange(std::string_view name, int oldPos, int newPos, std::string_view note)
{
    Record(TKnobCommand{std::string(name), oldPos, newPos}, note);
}

void TStackHistory::AddParamChange(std::string_view name, std::string_view oldInfo, std::string_view newInfo,
                                   std::string_view circuit)
{
    Record(
        TValueCommand{std::string(name), std::string(oldInfo), std::string(newInfo), std::string(circuit)});
}

void TStackHistory::AddValuesChange(std::vector<TValueCommand> changes, std::string_view note)
{
    Record(TValuesCommand{std::move(changes)}, note);
}

void TStackHistory::AddResetControls(int bass, int mid, int treble)
{
    AddResetKnobs({{"Bass", bass}, {"Mid", mid}, {"Treble", treble}});
}

void TStackHistory::AddResetKnobs(std::vector<std::pair<std::string, int>> before)
{
    Record(TResetCommand{std::move(before)});
}

void TStackHistory::AddTabChange(std::string_view oldCaption, std::string_view newCaption, int oldIndex,
                                 int newIndex)
{
    Record(TPageCommand{oldIndex, newIndex, std::string(oldCaption), std::string(newCaption)});
}

void TStackHistory::AddLoadChange(std::string_view oldLoad, std::string_view newLoad)
{
    Record(TLoadCommand{std::string(oldLoad), std::string(newLoad)});
}

void TStackHistory::AddDriveChange(std::string_view oldDrive, std::string_view newDrive)
{
    Record(TDriveCommand{std::string(oldDrive), std::string(newDrive)});
}

void TStackHistory::AddMeasuredRemoval(TMeasuredCommand removal, std::string_view note)
{
    Record(std::move(removal), note);
}

void TStackHistory::AddRenamePage(std::string_view circuit, std::string_view oldCaption,
                                  std::string_view newCaption)
{
    Record(TRenamePageCommand{std::string(circuit), std::string(oldCaption), std::string(newCaption)});
}

void TStackHistory::AddRemovePage(std::string_view circuit, std::string_view caption, int page)
{
    Record(TRemovePageCommand{std::string(circuit), page, std::string(caption)});
}

void TStackHistory::AddImportPage(std::string_view circuit, std::string_view caption, int page, int from)
{
    Record(TImportPageCommand{std::string(circuit), page, from, std::string(caption)});
}

} // namespace qm
