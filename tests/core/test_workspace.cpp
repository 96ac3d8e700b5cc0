// A workspace driven without a window: each edit is one step of its history,
// which undo and redo take back and forth to the same design and document.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "calc/drive.h"
#include "calc/sweep.h"
#include "doc/core/document.h"
#include "doc/core/document_circuits.h"
#include "doc/core/document_curves.h"
#include "model/core/error.h"
#include "workspace/core/workspace.h"

namespace {

using namespace qm;

// One parameter drives both halves of a divider: Rt and Rb add up to 100k plus 2 at each tilt, and
// the +1 keeps either from reaching 0 at the ends (tilt 1 gives Rt 1 and Rb 100001). R1 and C1 are
// plain values, so the tests can edit them by name.
const std::string Tilt = "Tilt\n"
                         ".param tilt=0.5\n"
                         "V1 in 0 AC 1\n"
                         "R1 in a 10k\n"
                         "Rt a out {100k*(1-tilt)+1}\n"
                         "Rb out 0 {100k*tilt+1}\n"
                         "C1 a 0 22n\n"
                         ".step param tilt 0 1 0.5\n"
                         ".end\n";

// Brings the Tilt netlist in under `caption`; its key.
std::string ImportTilt(TWorkspace& w, const std::string& caption = "Tilt")
{
    // Import records a history step and brings the new page to the front, so callers that need
    // another page or an empty history must see to that afterwards.
    TOwnCircuitSource source;
    source.netlist = Tilt;
    source.caption = caption;
    return w.Import(source, ReadNetlist(Tilt));
}

// A point index into the level and phase arrays, not a frequency.
constexpr int OneKilohertz = 384; // 10^(384/128) Hz

TMeasuredCurve Measured(const std::string& name, double level)
{
    // Three points a decade apart, falling by 1 each: a level of -3 gives -3, -4, -5. Different
    // levels therefore make curves that can be told apart in the document.
    TMeasuredCurve m;
    m.name = name;
    m.curve.frequency = {100, 1000, 10000};
    m.curve.level = {level, level - 1, level - 2};
    return m;
}

// What an edit may change, all of it: the design shown and the document.
struct TSeen {
    // Held by value, so a state taken before an edit stays as it was while the workspace moves on.
    TDesign design;
    std::string document;
    int page = 0;
    int circuits = 0;
    // Compares member by member, so a field added here joins the undo and redo checks by itself.
    bool operator==(const TSeen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of TSeen.
void PrintTo(const TSeen& s, std::ostream* os)
{
    *os << "page " << s.page << " of " << s.circuits << ", design of " << s.design.circuit << ", document:\n"
        << s.document;
}

TSeen Seen(const TWorkspace& w)
{
    // Aggregate initialisation: the order must follow the members of TSeen.
    return {w.Design(), w.DocumentText(), w.Page(), w.Library().Count()};
}

TEST(Workspace, EveryEditIsOneStepThatUndoAndRedoRetrace)
{
    // `edit` may begin with changes that are no step (a page selected from
    // code, a knob placed, a curve added): what the step undoes is the state
    // just before its one recorded change.
    struct TCase {
        const char* name;
        std::function<void(TWorkspace&, const std::string& tilt)> setup;
        std::function<void(TWorkspace&, const std::string& tilt)> edit;
        // The text the history must show for the step.
        const char* note;
    };
    const auto none = [](TWorkspace&, const std::string&) {};
    TDrive triode;
    triode.kind = TDriveKind::Triode;
    const TCase cases[] = {
        {"knob", none, [](TWorkspace& w, auto&) { w.SetKnob("Bass", 70); }, "Bass control change"},
        {"a run of one knob", none,
         [](TWorkspace& w, auto&) {
             // Three moves of the same knob must merge into one step, whose undo goes back to the
             // position before 60, not to 70.
             for (int p : {60, 70, 80})
                 w.SetKnob("Treble", p);
         },
         "Treble control change"},
        {"reset",
         [](TWorkspace& w, auto&) {
             // Moves two knobs away from their start, so that the reset has something to change.
             w.PlaceKnobs({{"Bass", 20}, {"Mid", 90}});
         },
         [](TWorkspace& w, auto&) { w.ResetKnobs(); }, "reset controls"},
        {"a built-in's part", none,
         [](TWorkspace& w, auto&) {
             // The change carries the old text as well as the new one, since undo puts the old one
             // back.
             w.SetValue({"FR1", w.BuiltInParts().GetInfo("FR1"), "220000"});
         },
         "change FR1"},
        {"an imported circuit's parts", none,
         [](TWorkspace& w, const std::string& tilt) {
             // The fourth field is the circuit's key, which tells whose R1 and C1 are meant. Both
             // changes go in one call and so make one step under the given note.
             const TSymbolList& parts = w.MutablePartsOf(tilt);
             w.SetValues(
                 {{"R1", parts.GetInfo("R1"), "4700", tilt}, {"C1", parts.GetInfo("C1"), "1E-8", tilt}},
                 "snap to E12");
         },
         "snap to E12"},
        {"load", none,
         [](TWorkspace& w, auto&) {
             w.SetLoad({10e3, 100e-12});
         },
         "change load"},
        {"drive", none, [&](TWorkspace& w, auto&) { w.SetDrive(triode); }, "change drive"},
        {"page", none, [](TWorkspace& w, auto&) { w.ShowPage(2); }, "tab change to Vox"},
        {"the imported page's knob",
         [](TWorkspace& w, const std::string& tilt) { w.PlacePage(w.Library().IndexOf(tilt)); },
         [](TWorkspace& w, auto&) { w.SetKnob("tilt", 10); }, "tilt control change"},
        {"import", none, [](TWorkspace& w, auto&) { ImportTilt(w, "Other"); }, "import circuit Other"},
        {"rename", none, [](TWorkspace& w, const std::string& tilt) { w.Rename(tilt, "Tilted"); },
         "rename page to Tilted"},
        {"remove the page shown",
         [](TWorkspace& w, const std::string& tilt) { w.PlacePage(w.Library().IndexOf(tilt)); },
         [](TWorkspace& w, const std::string& tilt) { w.Remove(tilt); }, "remove page Tilt"},
        {"measured curves",
         [](TWorkspace& w, auto&) {
             ASSERT_EQ(w.AddMeasured(Measured("a", -3)), "");
             ASSERT_EQ(w.AddMeasured(Measured("b", -6)), "");
         },
         [](TWorkspace& w, auto&) {
             // One flag for each measured curve, in the order added: a goes, b stays.
             w.RemoveMeasured({true, false}, "remove measured curve a");
         },
         "remove measured curve a"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkspace w;
        const std::string tilt = ImportTilt(w);
        // The import left its own page shown; the built-in cases need a built-in one.
        w.PlacePage(0);
        c.setup(w, tilt);
        // Drops the steps of the import and of the setup, so the count below is that of the edit
        // alone.
        w.History().Clear();
        const TSeen before = Seen(w);

        c.edit(w, tilt);
        const TSeen after = Seen(w);
        // Without a visible change the undo check below would pass even if undo did nothing.
        EXPECT_NE(after, before);
        // Fatal on failure, because the next line reads item 0.
        ASSERT_EQ(w.History().Count(), 1);
        EXPECT_EQ(w.History().Items(0).Note, c.note);

        w.Undo();
        // The position counts the steps in force: 0 after the undo, 1 after the redo.
        EXPECT_EQ(w.History().Position(), 0);
        EXPECT_EQ(Seen(w), before);
        w.Redo();
        EXPECT_EQ(w.History().Position(), 1);
        EXPECT_EQ(Seen(w), after);
    }
}

TEST(Workspace, ViewsHearOfEachChangeOnceAndNothingOfNoChange)
{
    TWorkspace w;
    std::vector<unsigned> heard;
    // Only its address matters, as the identity under which the callback is registered.
    int observer = 0;
    w.Observe(&observer, [&](unsigned what) { heard.push_back(what); });
    // Hands over what was heard and empties the list, so each check sees only the notices since
    // the previous one.
    auto take = [&] { return std::exchange(heard, {}); };

    w.SetKnob("Bass", 50);
    w.SetLoad({});
    w.SetValues({}, "nothing");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(w.History().Count(), 0);

    w.SetKnob("Bass", 60);
    EXPECT_EQ(take(), std::vector<unsigned>{wcKnobs});
    w.ShowPage(1);
    EXPECT_EQ(take(), std::vector<unsigned>{wcPage});
    ImportTilt(w);
    // One notice with both bits set, not two notices.
    EXPECT_EQ(take(), std::vector<unsigned>{wcCircuits | wcPage});

    // Undo of a move whose earlier position the knob holds again changes nothing.
    w.Undo(); // the import
    // Leaves the Bass step from 50 to 60 as the next to undo. Placing the knob at 50 by hand then
    // makes that undo a move from 50 to 50: the position still drops to 0, but no view is told.
    w.Undo(); // the page
    w.PlaceKnobs({{"Bass", 50}});
    take();
    w.Undo();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(w.History().Position(), 0);

    // The design shown follows every change, a list edited directly included.
    const TDesign& design = w.Design();
    EXPECT_EQ(design, w.DesignOf(w.Active()));
    // Goes past SetValue, straight into the list, where the shown circuit's R1 is kept as MR1.
    w.BuiltInParts().SetInfo("MR1", "47000");
    EXPECT_EQ(w.Design().Part("R1")->value, 47000);
    w.SetLoad({1e6, {}});
    EXPECT_EQ(w.Design().load.r, 1e6);

    // An older observer's going leaves a newer one be.
    take();
    int newer = 0;
    w.Observe(&newer, [&](unsigned what) { heard.push_back(what); });
    w.StopObserving(&observer);
    w.SetKnob("Mid", 10);
    // A single entry: the newer callback is still registered and the older one is not called as
    // well.
    EXPECT_EQ(take(), std::vector<unsigned>{wcKnobs});
}

TEST(Workspace, ReplayOfWhatIsGoneIsRefusedAndChangesNothing)
{
    TWorkspace w;
    const std::string tilt = ImportTilt(w);
    w.Remove(tilt);
    // Only records a step and applies nothing. With the import and the removal it is the third,
    // hence position 3 below.
    w.History().AddParamChange("FX9", "1", "2");
    const TSeen before = Seen(w);
    try {
        w.Undo();
        // FAIL returns from the test, so an undo that does not throw cannot slip through to the
        // checks below.
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unhandled symbol FX9 in TfrmMain::Undo");
    }
    EXPECT_EQ(w.History().Position(), 3);
    EXPECT_EQ(Seen(w), before);

    // A part of a circuit no longer open.
    w.History().AddParamChange("R1", "1000", "2000", "own-99");
    EXPECT_THROW(w.Undo(), Error);
    EXPECT_EQ(Seen(w), before);
}

TEST(Workspace, EachWorkspaceKeepsItsOwnState)
{
    TWorkspace a, b;
    a.SetKnob("Bass", 10);
    a.SetValue({"FR1", a.BuiltInParts().GetInfo("FR1"), "1000"});
    ImportTilt(a);
    EXPECT_EQ(b.Knob("Bass"), 50);
    // A fresh workspace supplies the default to compare with.
    EXPECT_EQ(b.BuiltInParts().GetValue("FR1"), TWorkspace().BuiltInParts().GetValue("FR1"));
    EXPECT_EQ(b.Library().Count(), 8);
    EXPECT_EQ(b.History().Count(), 0);
    // The knob, the part and the import.
    EXPECT_EQ(a.History().Count(), 3);
    EXPECT_EQ(TWorkspace::Program().Library().IndexOfCaption("Tilt"), -1);

    // Each evaluates into its own curve store, the design it shows.
    a.PlacePage(0);
    // The import moved this workspace to its own page; with both on the same built-in, the levels
    // differ through the edited settings. The second argument asks for the exact evaluation, which
    // LiveExact reports.
    a.Evaluate(StepMedium, true);
    b.Evaluate(StepMedium, false);
    EXPECT_EQ(a.Curves().FDesign[0], a.Design());
    EXPECT_EQ(b.Curves().FDesign[0], b.Design());
    EXPECT_NE(a.Curves().FLevel[0][OneKilohertz], b.Curves().FLevel[0][OneKilohertz]);
    EXPECT_TRUE(a.LiveExact());
    EXPECT_FALSE(b.LiveExact());
    // Makes up for the evaluation above that was not exact, after which the phase must hold a
    // finite value.
    b.EnsureExact(StepMedium);
    EXPECT_TRUE(std::isfinite(b.Curves().FPhase[0][OneKilohertz]));
    // A change leaves the live trace of the design before: no longer exact.
    a.SetKnob("Bass", 90);
    EXPECT_FALSE(a.LiveExact());
}

TEST(Workspace, ADocumentOpensAsItWasWritten)
{
    TWorkspace w;
    const std::string tilt = ImportTilt(w);
    // Works because the import has just shown its page; the Treble knob below likewise needs the
    // built-in page first.
    w.SetKnob("tilt", 30);
    w.SetValue({"R1", w.MutablePartsOf(tilt).GetInfo("R1"), "22000", tilt});
    w.ShowPage(1);
    w.SetKnob("Treble", 85);
    w.SetValue({"FC1", w.BuiltInParts().GetInfo("FC1"), "4.7E-10"});
    w.SetLoad({1e6, 220e-12});
    ASSERT_EQ(w.AddMeasured(Measured("amp", -4)), "");
    const std::string text = w.DocumentText();

    TWorkspace opened;
    opened.SetKnob("Bass", 0); // undone by nothing: the document replaces it
    // The three readers each take their own part of the same text: settings, own circuits and
    // measured curves.
    opened.Open(ParseDocument(text, opened.BuiltInParts()), ParseOwnCircuits(text), ReadMeasuredCurves(text));
    EXPECT_EQ(opened.DocumentText(), text);
    EXPECT_EQ(opened.Design(), w.Design());
    EXPECT_EQ(opened.Page(), 1);
    EXPECT_EQ(opened.History().Count(), 0);
    // The key is asked of the opened workspace rather than taken from the one that wrote the text.
    EXPECT_FALSE(opened.ChangedSinceSaved(opened.Imported().at(0).key));
    opened.PlacePage(opened.Library().IndexOf(opened.Imported().at(0).key));
    EXPECT_EQ(opened.Knob("tilt"), 30);
}

} // namespace
