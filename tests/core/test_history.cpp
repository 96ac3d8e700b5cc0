#include <gtest/gtest.h>

#include <variant>

#include <stdexcept>
#include <string>
#include <vector>

#include "calc/load.h"
#include "history/core/history.h"

namespace {

using qm::PackLoad;
using qm::TLoad;
using qm::TStackHistory;
using qm::TStackHistoryEntry;
using qm::UnpackLoad;

// A history with its three events wired to counters, as the main window wires them.
struct Recorder {
    TStackHistory h;
    int changes = 0;
    std::vector<int> positionsAtChange;
    std::vector<TStackHistoryEntry> redone, undone;
    std::vector<int> positionsAtReplay;

    Recorder()
    {
        h.OnChange = [this](TStackHistory& sender) {
            EXPECT_EQ(&sender, &h);
            ++changes;
            positionsAtChange.push_back(sender.Position());
        };
        h.OnRedo = [this](const TStackHistoryEntry& e) {
            positionsAtReplay.push_back(h.Position());
            redone.push_back(e);
        };
        h.OnUndo = [this](const TStackHistoryEntry& e) {
            positionsAtReplay.push_back(h.Position());
            undone.push_back(e);
        };
    }
};

TEST(History, RunOfOneControlMergesIntoOneEntry)
{
    Recorder r;
    r.h.AddControlChange("Bass", 50, 60, "Bass control change");
    r.h.AddControlChange("Bass", 60, 70, "Bass control change");
    r.h.AddControlChange("Bass", 70, 65, "Bass control change");
    ASSERT_EQ(r.h.Count(), 1);
    const TStackHistoryEntry& e = r.h.Items(0);
    EXPECT_EQ(e.RCommand, qm::hcControlChange);
    EXPECT_EQ(e.UCommand, qm::hcControlChange);
    EXPECT_EQ(e.RInt, 65);
    EXPECT_EQ(e.UInt, 50);
    EXPECT_EQ(e.RString, "Bass");
    EXPECT_EQ(e.UString, "Bass");
    EXPECT_EQ(e.Note, "Bass control change");
    EXPECT_EQ(r.changes, 3);

    r.h.Undo();
    ASSERT_EQ(r.undone.size(), 1u);
    EXPECT_EQ(r.undone[0].UInt, 50);
    EXPECT_EQ(r.h.Position(), 0);
}

TEST(History, AnotherControlEndsTheRun)
{
    Recorder r;
    r.h.AddControlChange("Bass", 50, 60, "Bass control change");
    r.h.AddControlChange("Mid", 50, 40, "Mid control change");
    r.h.AddControlChange("Bass", 60, 70, "Bass control change");
    ASSERT_EQ(r.h.Count(), 3);
    EXPECT_EQ(r.h.Items(2).UInt, 60);
    EXPECT_EQ(r.h.Items(2).RInt, 70);
    EXPECT_EQ(r.h.Position(), 3);
}

TEST(History, RecordingAfterUndosDropsTheRedoTailWithOneNotificationEach)
{
    Recorder r;
    r.h.AddControlChange("Bass", 50, 60, "Bass control change");
    r.h.AddControlChange("Mid", 50, 40, "Mid control change");
    r.h.AddControlChange("Treble", 50, 30, "Treble control change");
    r.h.Undo();
    r.h.Undo();
    ASSERT_EQ(r.h.Position(), 1);
    r.changes = 0;
    r.positionsAtChange.clear();

    r.h.AddTabChange("Marshall", "Vox", 0, 2);
    EXPECT_EQ(r.changes, 3);
    EXPECT_EQ(r.h.Count(), 2);
    EXPECT_EQ(r.h.Position(), 2);
    // Two drops while the position is still 1, then the notice of the new entry.
    EXPECT_EQ(r.positionsAtChange, (std::vector<int>{1, 1, 2}));

    const TStackHistoryEntry& e = *r.h.Last();
    EXPECT_EQ(e.RCommand, qm::hcTabChange);
    EXPECT_EQ(e.RInt, 2);
    EXPECT_EQ(e.RString, "Vox");
    EXPECT_EQ(e.UInt, 0);
    EXPECT_EQ(e.UString, "Marshall");
    EXPECT_EQ(e.Note, "tab change to Vox");
    EXPECT_EQ(e.RFloat, 0.0);
    EXPECT_EQ(e.UFloat, 0.0);
}

TEST(History, MoveAfterUndoIsANewChangeThatDropsTheRedoTail)
{
    Recorder r;
    r.h.AddControlChange("Treble", 50, 100, "Treble control change");
    r.h.Undo();
    ASSERT_EQ(r.h.Position(), 0);
    r.changes = 0;
    r.positionsAtChange.clear();

    // The undone move is dropped (one notice), the new one appended (another).
    r.h.AddControlChange("Treble", 50, 0, "Treble control change");
    ASSERT_EQ(r.h.Count(), 1);
    EXPECT_EQ(r.h.Position(), 1);
    EXPECT_EQ(r.h.Items(0).UInt, 50);
    EXPECT_EQ(r.h.Items(0).RInt, 0);
    EXPECT_EQ(r.positionsAtChange, (std::vector<int>{0, 1}));

    // The way back to 50 is still there.
    r.h.Undo();
    ASSERT_EQ(r.undone.size(), 2u);
    EXPECT_EQ(r.undone[1].UInt, 50);

    // Redone to the end, the entry is the last one done again and merges.
    r.h.Redo();
    r.h.AddControlChange("Treble", 0, 25, "Treble control change");
    ASSERT_EQ(r.h.Count(), 1);
    EXPECT_EQ(r.h.Items(0).UInt, 50);
    EXPECT_EQ(r.h.Items(0).RInt, 25);

    // With Mid undone after Bass, a Bass move is a new entry (dropping Mid),
    // not a merge into the Bass entry before it.
    r.h.AddControlChange("Bass", 50, 80, "Bass control change");
    r.h.AddControlChange("Mid", 50, 40, "Mid control change");
    r.h.Undo();
    ASSERT_EQ(r.h.Position(), 2);
    r.h.AddControlChange("Bass", 80, 90, "Bass control change");
    ASSERT_EQ(r.h.Count(), 3);
    EXPECT_EQ(r.h.Position(), 3);
    EXPECT_EQ(r.h.Items(1).RInt, 80);
    EXPECT_EQ(r.h.Items(2).RString, "Bass");
    EXPECT_EQ(r.h.Items(2).UInt, 80);
    EXPECT_EQ(r.h.Items(2).RInt, 90);
}

TEST(History, EntryFieldsDecodeWhatTheRecordingEncoded)
{
    Recorder r;
    r.h.AddParamChange("FR1", "1", "2");
    EXPECT_EQ(qm::ParamChangeId(r.h.Items(0).Note), "FR1");
    EXPECT_EQ(qm::ParamChangeId("change "), "");
    EXPECT_EQ(qm::ParamChangeId(""), "");

    const qm::TControlPositions cases[] = {{30, 50, 100}, {0, 0, 0}, {100, 100, 100}, {0, 999, 1}};
    for (const qm::TControlPositions& p : cases) {
        r.h.AddResetControls(p.bass, p.mid, p.treble);
        // Replay takes the positions from the command, by knob name.
        const auto& reset = std::get<qm::TResetCommand>(r.h.Last()->Command);
        const std::vector<std::pair<std::string, int>> expected = {
            {"Bass", p.bass}, {"Mid", p.mid}, {"Treble", p.treble}};
        EXPECT_EQ(reset.before, expected);
    }
}

// Each recording operation leaves the command replay applies, both ways; a
// merged knob move keeps the first position to go back to.
TEST(History, EntriesCarryTheirCommands)
{
    Recorder r;
    r.h.AddControlChange("Tilt", 50, 60, "Tilt control change");
    r.h.AddControlChange("Tilt", 60, 75, "Tilt control change");
    r.h.AddParamChange("FR1", "100000", "220000");
    r.h.AddTabChange("Marshall", "Vox", 0, 2);
    r.h.AddLoadChange(";", "1000000;");
    r.h.AddResetKnobs({{"Tilt", 75}, {"Gain", 10}});
    ASSERT_EQ(r.h.Count(), 5);
    EXPECT_EQ(std::get<qm::TKnobCommand>(r.h.Items(0).Command), (qm::TKnobCommand{"Tilt", 50, 75}));
    EXPECT_EQ(std::get<qm::TValueCommand>(r.h.Items(1).Command),
              (qm::TValueCommand{"FR1", "100000", "220000"}));
    EXPECT_EQ(std::get<qm::TPageCommand>(r.h.Items(2).Command), (qm::TPageCommand{0, 2, "Marshall", "Vox"}));
    EXPECT_EQ(std::get<qm::TLoadCommand>(r.h.Items(3).Command), (qm::TLoadCommand{";", "1000000;"}));
    const auto& reset = std::get<qm::TResetCommand>(r.h.Items(4).Command);
    EXPECT_EQ(reset.before.size(), 2u);
    // Two knobs do not fit the view's three decimal fields.
    EXPECT_EQ(r.h.Items(4).UInt, 0);
}

TEST(History, OtherRecordingOperationsFillTheirEntries)
{
    Recorder r;
    r.h.AddResetControls(30, 50, 100);
    r.h.AddParamChange("FR1", "100000", "220000");
    ASSERT_EQ(r.h.Count(), 2);

    const TStackHistoryEntry& reset = r.h.Items(0);
    EXPECT_EQ(reset.RCommand, qm::hcResetControls);
    EXPECT_EQ(reset.UCommand, qm::hcResetControls);
    EXPECT_EQ(reset.RInt, 0);
    EXPECT_EQ(reset.UInt, 30 * 1000000 + 50 * 1000 + 100);
    EXPECT_EQ(reset.RString, "");
    EXPECT_EQ(reset.UString, "");
    EXPECT_EQ(reset.Note, "reset controls");

    const TStackHistoryEntry& param = r.h.Items(1);
    EXPECT_EQ(param.RCommand, qm::hcParamChange);
    EXPECT_EQ(param.UCommand, qm::hcParamChange);
    EXPECT_EQ(param.RInt, 0);
    EXPECT_EQ(param.UInt, 0);
    EXPECT_EQ(param.RString, "220000");
    EXPECT_EQ(param.UString, "100000");
    EXPECT_EQ(param.Note, "change FR1");
    EXPECT_EQ(r.changes, 2);

    // A control move after other entries starts its own entry.
    r.h.AddControlChange("Bass", 50, 60, "Bass control change");
    EXPECT_EQ(r.h.Count(), 3);
}

TEST(History, ReplayRunsTheCallbackBeforeMovingAndNotifiesAfter)
{
    Recorder r;
    r.h.AddControlChange("Bass", 50, 60, "Bass control change");
    r.h.AddControlChange("Mid", 50, 40, "Mid control change");
    r.changes = 0;
    r.positionsAtChange.clear();

    r.h.Undo();
    r.h.Undo();
    r.h.Redo();
    EXPECT_EQ(r.positionsAtReplay, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(r.positionsAtChange, (std::vector<int>{1, 0, 1}));
    ASSERT_EQ(r.undone.size(), 2u);
    EXPECT_EQ(r.undone[0].RString, "Mid");
    EXPECT_EQ(r.undone[1].RString, "Bass");
    ASSERT_EQ(r.redone.size(), 1u);
    EXPECT_EQ(r.redone[0].RString, "Bass");
}

TEST(History, ReplayDoesNothingWhenItCannot)
{
    struct Case {
        const char* what;
        int entries, undos;
        bool clearUndo, clearRedo;
        bool callUndo;
    };
    const Case cases[] = {
        {"undo on empty history", 0, 0, false, false, true},
        {"redo on empty history", 0, 0, false, false, false},
        {"undo at position 0", 2, 2, false, false, true},
        {"redo at the end", 2, 0, false, false, false},
        {"undo without OnUndo", 2, 0, true, false, true},
        {"redo without OnRedo", 2, 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        for (int i = 0; i < c.entries; ++i)
            r.h.AddParamChange("FR1", "1", "2");
        for (int i = 0; i < c.undos; ++i)
            r.h.Undo();
        if (c.clearUndo)
            r.h.OnUndo = nullptr;
        if (c.clearRedo)
            r.h.OnRedo = nullptr;
        const int position = r.h.Position();
        const int changes = r.changes;
        const std::size_t replays = r.positionsAtReplay.size();
        c.callUndo ? r.h.Undo() : r.h.Redo();
        EXPECT_EQ(r.h.Position(), position);
        EXPECT_EQ(r.changes, changes);
        EXPECT_EQ(r.positionsAtReplay.size(), replays);
    }
}

TEST(History, ThrowingReplayLeavesThePositionAndFiresNothing)
{
    Recorder r;
    r.h.AddParamChange("FR1", "1", "2");
    r.h.AddParamChange("FR1", "2", "3");
    r.h.Undo();
    ASSERT_EQ(r.h.Position(), 1);
    r.changes = 0;
    r.h.OnUndo = [](const TStackHistoryEntry&) { throw std::runtime_error("undo failed"); };
    r.h.OnRedo = [](const TStackHistoryEntry&) { throw std::runtime_error("redo failed"); };

    EXPECT_THROW(r.h.Undo(), std::runtime_error);
    EXPECT_EQ(r.h.Position(), 1);
    EXPECT_THROW(r.h.Redo(), std::runtime_error);
    EXPECT_EQ(r.h.Position(), 1);
    EXPECT_EQ(r.changes, 0);
}

TEST(History, ClearEmptiesWithoutNotification)
{
    Recorder r;
    for (int i = 0; i < 5; ++i)
        r.h.AddParamChange("FR1", "1", "2");
    r.h.Undo();
    r.changes = 0;
    r.h.Clear();
    EXPECT_EQ(r.h.Count(), 0);
    EXPECT_EQ(r.h.Position(), 0);
    EXPECT_EQ(r.h.Last(), nullptr);
    EXPECT_EQ(r.changes, 0);
}

TEST(History, ResetEmptiesTheGlobalHistoryAndUnbindsItsEvents)
{
    int calls = 0;
    qm::History.OnChange = [&calls](TStackHistory&) { ++calls; };
    qm::History.OnRedo = [&calls](const TStackHistoryEntry&) { ++calls; };
    qm::History.OnUndo = [&calls](const TStackHistoryEntry&) { ++calls; };
    qm::History.AddParamChange("FR1", "1", "2");
    qm::History.AddParamChange("FR2", "1", "2");
    qm::History.Undo();
    calls = 0;
    qm::ResetHistory();
    EXPECT_EQ(qm::History.Count(), 0);
    EXPECT_EQ(qm::History.Position(), 0);
    EXPECT_FALSE(qm::History.OnChange);
    EXPECT_FALSE(qm::History.OnRedo);
    EXPECT_FALSE(qm::History.OnUndo);
    EXPECT_EQ(calls, 0);
}

TEST(History, LoadChangeCarriesBothLoadsAndRoundTrips)
{
    TStackHistory h;
    h.AddLoadChange(PackLoad({}), PackLoad({1e6, 1.0 / 3.0 * 1e-9}));
    ASSERT_EQ(h.Count(), 1);
    const TStackHistoryEntry& e = h.Items(0);
    EXPECT_EQ(e.RCommand, qm::hcLoadChange);
    EXPECT_EQ(e.UCommand, qm::hcLoadChange);
    EXPECT_EQ(e.Note, "change load");
    EXPECT_EQ(e.UString, ";");
    const TLoad back = UnpackLoad(e.RString);
    EXPECT_EQ(back.r, 1e6);
    EXPECT_EQ(back.c, 1.0 / 3.0 * 1e-9); // exactly
    EXPECT_EQ(PackLoad({{}, 4.7e-10}), ";4.7e-10");
    for (const char* bad : {"", "1e6", "x;", ";1e-9z"}) {
        const TLoad none = UnpackLoad(bad);
        EXPECT_FALSE(none.r || none.c) << bad;
    }
}

TEST(History, CommandNames)
{
    const char* const names[] = {"NULL",           "New",           "Load",       "ParamChange",
                                 "ControlChange",  "ResetControls", "TabChange",  "LoadChange",
                                 "MeasuredChange", "RenamePage",    "RemovePage", "DriveChange",
                                 "ImportPage"};
    for (int code = 0; code < 13; ++code)
        EXPECT_EQ(TStackHistory::CommandName(std::uint8_t(code)), names[code]);

    std::string name = "kept";
    TStackHistory::CommandName(13, name);
    EXPECT_EQ(name, "kept");
    TStackHistory::CommandName(255, name);
    EXPECT_EQ(name, "kept");
    TStackHistory::CommandName(qm::hcTabChange, name);
    EXPECT_EQ(name, "TabChange");
}

} // namespace
