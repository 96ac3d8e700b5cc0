// Plot > Sweep part...: one snapshot per value, named after the part and the
// value, the design, the history and the modified mark left as they were.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstring>
#include <memory>

#include "app/gui/importcircuit.h"
#include "app/gui/sweeppartdialog.h"
#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "plot/gui/plotter.h"
#include "testsupport.h"

using namespace qm;

namespace {

// Drives the sweep command through its real dialog and checks which snapshots it adds to the plot
// and what it leaves alone. A case is a TFill; Run queues an answer that has FillIn enter it in
// the dialog, triggers the menu action and returns the problem the dialog reported, empty for
// acceptable input. Answers must be queued before the action is triggered, since the dialog takes
// them while it runs. Results are read from the global CurveStore, where slot 0 holds the live
// curves and snapshots follow from slot 1, newest first.
struct TFill {
    const char* part; // the designator the combo box item starts with
    const char* mode; // "list", "range", "series"
    const char* list = "";
    // Both ends serve the "range" and the "series" mode, and may run downwards, as in 33k to 22k.
    const char* from = "";
    const char* to = "";
    const char* count = "5";
    // Spaces a range by equal ratios instead of equal steps.
    bool log = true;
    const char* series = "E12";
};

// Sets every field whatever the mode, so that a case does not depend on what the dialog held when
// it opened.
void FillIn(TdlgSweepPart& d, const TFill& f)
{
    // The " (" after the designator ends the match there: "R1 (" does not select an item starting
    // with "R10 (". If nothing matches, the selection stays as it was.
    const QString part = QString::fromLatin1(f.part) + QStringLiteral(" (");
    for (int i = 0; i < d.cbPart->count(); ++i)
        if (d.cbPart->itemText(i).startsWith(part))
            d.cbPart->setCurrentIndex(i);
    (QString::fromLatin1(f.mode) == QLatin1String("range")    ? d.rbRange
     : QString::fromLatin1(f.mode) == QLatin1String("series") ? d.rbSeries
                                                              : d.rbList)
        ->setChecked(true);
    d.edList->setText(QString::fromUtf8(f.list));
    d.edFrom->setText(QString::fromUtf8(f.from));
    d.edTo->setText(QString::fromUtf8(f.to));
    d.edCount->setText(QString::fromUtf8(f.count));
    d.chkLog->setChecked(f.log);
    d.cbSeries->setCurrentText(QString::fromLatin1(f.series));
}

// Compares bytes, with no tolerance. That suits curves computed twice from equal input, where the
// smallest difference means that the input or the calculation was not the same.
bool Same(const TCurve& a, const TCurve& b)
{
    return std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

} // namespace

class TestSweepPart : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> w;

    // Runs the command with the dialog filled in as `f`; `force` presses Sweep
    // even where the dialog greys it; `then` answers what comes after the dialog.
    QString Run(const TFill& f, test::ScriptedPrompter& prompter, bool force = false,
                test::ScriptedPrompter::Answer then = {})
    {
        // Filled in by the answer below through a reference, which holds because the dialog opens
        // and closes within trigger().
        QString problem;
        prompter.push([&](QDialog& d) {
            auto* dialog = qobject_cast<TdlgSweepPart*>(&d);
            // A different dialog is cancelled without touching `problem`, so the caller sees an
            // empty string; the snapshot counts then reveal that no sweep took place.
            if (!dialog)
                return int(QDialog::Rejected);
            FillIn(*dialog, f);
            problem = dialog->Problem();
            const bool enabled = dialog->buttons->button(QDialogButtonBox::Ok)->isEnabled();
            // The button must be enabled exactly when no problem is shown. A mismatch in either
            // direction replaces the text with one that no case expects, so the caller's
            // comparison fails.
            if (enabled != problem.isEmpty())
                problem = QStringLiteral("Sweep enabled with a problem shown");
            // Returning Accepted does not go through the button, which is how `force` gets past a
            // greyed one.
            return int(enabled || force ? QDialog::Accepted : QDialog::Rejected);
        });
        // Queued second because answers are used in order. An empty `then` adds nothing, which
        // keeps allUsed() true when no second dialog is due.
        if (then)
            prompter.push(std::move(then));
        w->Child<QAction>("actPlotSweepPart")->trigger();
        return problem;
    }

private slots:
    void init()
    {
        // Fixes the separators, so that inputs and trace names such as 31.6k do not depend on an
        // earlier setting.
        SetNumberFormat({'.', ','});
        w = test::freshMainWindow();
    }
    void cleanup() { w.reset(); }

    void oneSnapshotPerValueAndTheDesignAsItWas()
    {
        struct TCase {
            TFill fill;
            QStringList names; // newest first
        };
        // The logarithmic range from 10k to 100k in 3 values multiplies by the square root of 10
        // each time: 10k, 31.6k, 100k. The E12 case runs down through 33k, 27k and 22k, so 22k is
        // taken last and listed first.
        const TCase cases[] = {
            {{"C1", "list", "1n, 22n, 100n"}, {"C1 = 100n", "C1 = 22n", "C1 = 1n"}},
            {{"R1", "range", "", "10k", "100k", "3", true}, {"R1 = 100k", "R1 = 31.6k", "R1 = 10k"}},
            {{"R1", "series", "", "33k", "22k", "", true, "E12"}, {"R1 = 22k", "R1 = 27k", "R1 = 33k"}},
            // A trace taken with a load names it, as every trace does.
            {{"Load C", "list", "100p 1n"}, {"Load C = 1n, load 1nF", "Load C = 100p, load 100pF"}},
        };
        for (const TCase& c : cases) {
            // Each case needs an empty plot, or the snapshots of the case before would upset the
            // counts and slots below.
            w = test::freshMainWindow();
            // Matched by StepHigh in the Evaluate call below: the snapshots must be computed with
            // the step chosen in the window.
            w->Child<QAction>("High1")->trigger();
            w->Child<QAction>("actPlotSnapshot")->trigger(); // one there already
            // From here to `live` the state is recorded after the setup actions, so that later
            // differences come from the sweep alone.
            const TDesign design = w->LiveDesign();
            const std::vector<std::string> infos = test::allInfos();
            const int entries = History.Count();
            const bool modified = w->State().FModified;
            const TCurve live = CurveStore.FLevel[0];

            test::ScriptedPrompter prompter;
            QCOMPARE(Run(c.fill, prompter), QString());
            QVERIFY(prompter.allUsed());
            // The 2 stands for the live curves and the earlier snapshot; the C1 case with its
            // three values gives 5.
            QCOMPARE(CurveStore.FCount, 2 + int(c.names.size()));
            auto* plot = w->Child<TPlotter>("FPlotter");
            for (int k = 1; k <= c.names.size(); ++k) {
                QCOMPARE(plot->TraceName(k), c.names[k - 1]);
                // Each snapshot is its own design's curves, the rest of the design untouched.
                const TDesign& d = CurveStore.FDesign[k];
                const TCurveSet want = Evaluate(w->ActiveCircuit(), d, StepHigh, evAll);
                QVERIFY(Same(CurveStore.FLevel[k], want.level));
                QVERIFY(Same(CurveStore.FPhase[k], want.phase));
                QVERIFY(Same(CurveStore.FGroupDelay[k], want.groupDelay));
                // Putting the original parts and load back must give the original design, which
                // proves that nothing else was altered. The load is included because the "Load C"
                // case sweeps it. The check after it demands a real change, so a swept value must
                // not leave the design equal to the original.
                TDesign back = d;
                back.parts = design.parts;
                back.load = design.load;
                QCOMPARE(back == design, true);
                QVERIFY(!(d == design));
            }
            // The older snapshot stays behind the new ones.
            QVERIFY(CurveStore.FDesign[1 + c.names.size()] == design);
            QVERIFY(w->LiveDesign() == design);
            QCOMPARE(test::allInfos(), infos);
            QCOMPARE(History.Count(), entries);
            QCOMPARE(w->State().FModified, modified);
            QVERIFY(Same(CurveStore.FLevel[0], live));
        }
    }

    void badInputIsNamedAndChangesNothing()
    {
        // Twenty snapshots leave room for three more.
        for (int i = 0; i < 20; ++i)
            w->Child<QAction>("actPlotSnapshot")->trigger();
        // Live curves plus 20 snapshots. The store is full at 24, which leaves the three places
        // that the cases below count on.
        QCOMPARE(CurveStore.FCount, 21);
        struct TCase {
            TFill fill;
            const char* says;
        };
        // Some limits in numbers: a logarithmic range cannot start at 0, as no ratio leads away
        // from it; four values exceed the three free places; E24 from 1k to 10k has 24 values in
        // the decade plus the 10k end, 25 in all, above 23.
        const TCase cases[] = {
            {{"C1", "list", "1n, abc"}, "\"abc\" is not a value"},
            {{"C1", "list", "-1n"}, "is negative"},
            {{"C1", "list", ""}, "no value"},
            {{"R1", "range", "", "10k", "100k", "1"}, "is not a number of values"},
            {{"R1", "range", "", "0", "100k", "3", true}, "cannot start or end at 0"},
            {{"R1", "list", "1k 2k 3k 4k"}, "room for only 3 more"},
            {{"R1", "series", "", "1k", "10k", "", true, "E24"}, "at most 23 values"},
        };
        for (const TCase& c : cases) {
            // First the dialog alone has to refuse the input, then the window has to refuse it
            // when the dialog is accepted regardless.
            for (const bool force : {false, true}) {
                test::ScriptedPrompter prompter;
                QString shown;
                const TCurve live = CurveStore.FLevel[0];
                // A forced press reaches the window, which refuses it with the same reason.
                const QString problem = Run(
                    c.fill, prompter, force, !force ? test::ScriptedPrompter::Answer() : [&](QDialog& d) {
                        if (auto* box = qobject_cast<QMessageBox*>(&d))
                            shown = box->text();
                        return int(QMessageBox::Ok);
                    });
                // In the forced round this also proves that the window's message appeared, as its
                // answer would otherwise be left over.
                QVERIFY(prompter.allUsed());
                QVERIFY2(problem.contains(QString::fromUtf8(c.says)), qPrintable(problem));
                if (force)
                    QVERIFY2(shown.contains(QString::fromUtf8(c.says)), qPrintable(shown));
                // A refused sweep is refused whole: of the four values, the three that would fit
                // are not stored either.
                QCOMPARE(CurveStore.FCount, 21);
                QVERIFY(Same(CurveStore.FLevel[0], live));
            }
        }
        // Three values fit exactly.
        test::ScriptedPrompter prompter;
        QCOMPARE(Run({"R1", "list", "1k 2k 3k"}, prompter), QString());
        QCOMPARE(CurveStore.FCount, 24);
        QVERIFY(!w->Child<QPushButton>("btnSnapshot")->isEnabled());
        // A full plot takes no sweep at all.
        test::ScriptedPrompter full;
        // Not forced, so the reason comes from the dialog itself, even though the value is valid.
        QVERIFY(Run({"R1", "list", "1k"}, full).contains(QStringLiteral("no room for more snapshots")));
        QCOMPARE(CurveStore.FCount, 24);
    }

    // An imported circuit's parts go by their netlist names; a part that
    // followed a knob's formula keeps each swept value instead.
    void anImportedCircuitsParts()
    {
        // One prompter serves the import and both sweeps; every Run adds its own answer to it.
        test::ScriptedPrompter prompter;
        prompter.push([](QDialog& d) {
            auto* dialog = qobject_cast<TdlgImportCircuit*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            // With treble at 0.5 the formula gives Rt 100k*0.5+1, that is 50001 ohms, which
            // neither swept value equals. Rt can thus show whether a snapshot was computed with
            // the swept value or with the formula.
            dialog->SetText(QStringLiteral("Two knobs\n"
                                           ".param treble=0.5\n"
                                           "V1 in 0 AC 1\n"
                                           "R1 in a 47k\n"
                                           "Rt a out {100k*(1-treble)+1}\n"
                                           "Rb out 0 {100k*treble+1}\n"
                                           "C1 in out 1n\n"
                                           "L1 a 0 1 Rser=12\n"
                                           ".step param treble 0 1 0.5\n"
                                           ".end\n"));
            return int(QDialog::Accepted);
        });
        w->Child<QAction>("actFileImportCircuit")->trigger();
        QVERIFY(prompter.allUsed());
        // Makes sure the import took effect; otherwise the sweeps would run on a built-in circuit.
        QVERIFY(!w->ActiveCircuit().BuiltIn());
        const TDesign design = w->LiveDesign();
        for (const TFill& f :
             {TFill{"Rt", "list", "10k 80k"}, TFill{"L1", "range", "", "100m", "10", "3", true}}) {
            // Counted afresh each time because the snapshots add up: the list adds 2, then the
            // range adds 3.
            const int before = CurveStore.FCount;
            QCOMPARE(Run(f, prompter), QString());
            QCOMPARE(CurveStore.FCount, before + (f.mode[0] == 'l' ? 2 : 3));
        }
        auto* plot = w->Child<TPlotter>("FPlotter");
        // L1 was swept last and so stands before Rt. Its range from 100m to 10 in 3 logarithmic
        // values has a factor of 10: 100m, 1, 10.
        const QStringList want = {"L1 = 10", "L1 = 1", "L1 = 100m", "Rt = 80k", "Rt = 10k"};
        for (int k = 1; k <= want.size(); ++k) {
            QCOMPARE(plot->TraceName(k), want[k - 1]);
            const TCurveSet curves = Evaluate(w->ActiveCircuit(), CurveStore.FDesign[k], StepMedium, evAll);
            QVERIFY(Same(CurveStore.FLevel[k], curves.level));
        }
        // Slot 4 is "Rt = 80k". Besides the value, the part must carry userSet, the mark that it
        // no longer follows the formula.
        const TPartValue* rt = CurveStore.FDesign[4].Part("Rt");
        QVERIFY(rt && rt->userSet && rt->value == 80e3);
        // The value is the one computed with, not the formula's.
        QVERIFY(!Same(CurveStore.FLevel[4], CurveStore.FLevel[5]));
        QVERIFY(w->LiveDesign() == design);
    }

    void cancelChangesNothing()
    {
        test::ScriptedPrompter prompter;
        // The input is valid, so cancelling is the only thing that keeps the two snapshots from
        // being taken.
        prompter.push([](QDialog& d) {
            auto* dialog = qobject_cast<TdlgSweepPart*>(&d);
            if (dialog)
                FillIn(*dialog, {"R1", "list", "1k 2k"});
            return int(QDialog::Rejected);
        });
        w->Child<QAction>("actPlotSweepPart")->trigger();
        QVERIFY(prompter.allUsed());
        // Just the live curves.
        QCOMPARE(CurveStore.FCount, 1);
    }
};

QTEST_MAIN(TestSweepPart)
#include "test_sweeppart.moc"
