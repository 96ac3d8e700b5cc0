#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qm {

enum THistoryCommand : std::uint8_t {
    hcNull = 0,
    hcNew = 1,
    hcLoad = 2,
    hcParamChange = 3,
    hcControlChange = 4,
    hcResetControls = 5,
    hcTabChange = 6,
    hcLoadChange = 7,
    hcMeasuredChange = 8,
    hcRenamePage = 9,
    hcRemovePage = 10,
    hcDriveChange = 11,
    hcImportPage = 12,
};

// What an entry changes, as a typed command: replay applies `after` for a
// redo and `before` for an undo, and needs nothing else of the entry.
struct TKnobCommand {
    std::string knob; // the knob's name
    int before = 50, after = 50;
    bool operator==(const TKnobCommand&) const = default;
};
struct TValueCommand {
    std::string part;          // the part's identifier, "FR1"
    std::string before, after; // info strings
    std::string circuit{};     // an imported circuit's key: the part is in its own list
    bool operator==(const TValueCommand&) const = default;
};
// Several parts at once, as one step (every part of a page snapped to a series).
struct TValuesCommand {
    std::vector<TValueCommand> changes;
    bool operator==(const TValuesCommand&) const = default;
};
// Every knob back to 50; `before` holds each knob's position by name.
struct TResetCommand {
    std::vector<std::pair<std::string, int>> before;
    bool operator==(const TResetCommand&) const = default;
};
struct TPageCommand {
    int before = 0, after = 0; // page index in the list of pages
    std::string beforeCaption{}, afterCaption{};
    bool operator==(const TPageCommand&) const = default;
};
struct TLoadCommand {
    std::string before, after; // the load's text form
    bool operator==(const TLoadCommand&) const = default;
};
// Measured curves taken off the plot: redo takes them out again, undo puts
// them back where they were, in their colours.
struct TMeasuredCommand {
    std::vector<std::size_t> at;      // each curve's index in the list before
    std::vector<std::size_t> colours; // each curve's colour, an index in the measured palette
    std::string curves;               // the curves as a document keeps them
    bool operator==(const TMeasuredCommand&) const = default;
};
// An imported circuit's page, by its circuit's key: renamed, or taken out
// from page index `page` (the window keeps what it needs to put it back).
struct TRenamePageCommand {
    std::string circuit;
    std::string before, after; // captions
    bool operator==(const TRenamePageCommand&) const = default;
};
struct TRemovePageCommand {
    std::string circuit;
    int page = 0;
    std::string caption{};
    bool operator==(const TRemovePageCommand&) const = default;
};
// A circuit brought in as page `page`, shown; undo takes it out again and
// shows page `from`.
struct TImportPageCommand {
    std::string circuit;
    int page = 0, from = 0;
    std::string caption{};
    bool operator==(const TImportPageCommand&) const = default;
};
struct TDriveCommand {
    std::string before, after; // the drive's text form
    bool operator==(const TDriveCommand&) const = default;
};
using THistoryAction = std::variant<std::monostate, TKnobCommand, TValueCommand, TResetCommand, TPageCommand,
                                    TLoadCommand, TValuesCommand, TMeasuredCommand, TRenamePageCommand,
                                    TRemovePageCommand, TDriveCommand, TImportPageCommand>;

// An entry keeps its command codes, integers and texts as the history view
// shows them; `Command` is what replay applies.
struct TStackHistoryEntry {
    THistoryCommand RCommand = hcNull;
    std::int32_t RInt = 0;
    double RFloat = 0;
    std::string RString;
    THistoryCommand UCommand = hcNull;
    std::int32_t UInt = 0;
    double UFloat = 0;
    std::string UString;
    std::string Note;
    THistoryAction Command;
};

class TStackHistory {
public:
    std::function<void(TStackHistory& sender)> OnChange;
    std::function<void(const TStackHistoryEntry& entry)> OnRedo;
    std::function<void(const TStackHistoryEntry& entry)> OnUndo;

    int Count() const { return int(FEntries.size()); }
    int Position() const { return FPosition; }
    const TStackHistoryEntry& Items(int index) const { return *FEntries.at(std::size_t(index)); }
    const TStackHistoryEntry* Last() const { return FEntries.empty() ? nullptr : FEntries.back().get(); }

    void AddEntry(std::unique_ptr<TStackHistoryEntry> entry);
    // The one way a command becomes an entry: the view's codes, integers and
    // texts are derived from it, and the note when `note` is empty. A knob
    // move onto the last entry done, a move of the same knob, extends it.
    void Record(THistoryAction command, std::string_view note = {});
    void TruncateRedo();
    void Clear(); // fires no notification
    void Redo();
    void Undo();
    void DoChange();

    // Display name of a code; `name` is left untouched for an unknown code.
    static void CommandName(std::uint8_t code, std::string& name);
    static std::string CommandName(std::uint8_t code);

    void AddControlChange(std::string_view name, int oldPos, int newPos, std::string_view note);
    // `circuit` names an imported circuit whose own list holds the part; empty for the program's list.
    void AddParamChange(std::string_view name, std::string_view oldInfo, std::string_view newInfo,
                        std::string_view circuit = {});
    // Every knob to 50, from the positions in `before`. The view's UInt shows
    // three positions in decimal fields (bass in the millions, mid in the
    // thousands, treble in the units) as it always has; replay never reads it.
    void AddResetKnobs(std::vector<std::pair<std::string, int>> before);
    void AddResetControls(int bass, int mid, int treble);
    // Several component edits as one entry with the note `note`; the view's
    // texts list them as "ID=info" separated by ";".
    void AddValuesChange(std::vector<TValueCommand> changes, std::string_view note);
    void AddTabChange(std::string_view oldCaption, std::string_view newCaption, int oldIndex, int newIndex);
    // A change of the load across the output, each side packed by PackLoad;
    // the note is "change load".
    void AddLoadChange(std::string_view oldLoad, std::string_view newLoad);
    // A change of the drive, each side packed by PackDrive; the note is "change drive".
    void AddDriveChange(std::string_view oldDrive, std::string_view newDrive);
    void AddMeasuredRemoval(TMeasuredCommand removal, std::string_view note);
    // Notes "rename page to " and "remove page " with the caption.
    void AddRenamePage(std::string_view circuit, std::string_view oldCaption, std::string_view newCaption);
    void AddRemovePage(std::string_view circuit, std::string_view caption, int page);
    // Note "import circuit " with the caption.
    void AddImportPage(std::string_view circuit, std::string_view caption, int page, int from);

private:
    std::vector<std::unique_ptr<TStackHistoryEntry>> FEntries;
    int FPosition = 0;
};

// How an entry carries what replay needs, encoded and decoded in one place.
// A component edit's note is "change " and the component's identifier; replay
// reads the identifier back from the note (empty when nothing follows "change ").
std::string ParamChangeNote(std::string_view id);
std::string ParamChangeId(std::string_view note);

// The three tone-control positions of a reset, packed in decimal fields of three
// digits (bass in the millions, mid in the thousands, treble in the units).
struct TControlPositions {
    int bass = 0;
    int mid = 0;
    int treble = 0;
};
std::int32_t PackControls(const TControlPositions& positions);

// The one history of the program.
extern TStackHistory History;
// Empties the global history and unbinds its three events, as at program start.
void ResetHistory();

} // namespace qm
