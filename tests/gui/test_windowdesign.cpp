// The window as a view of one design: knob rows from the circuit's knobs, the
// live design they give, snapshots that keep their design, and phase and
// impedance computed when something needs them.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <memory>

#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "calc/sweep.h"
#include "circuit/core/circuit.h"
#include "history/core/history.h"
#include "model/core/symbol.h"
#include "model/gui/editdialogs.h"
#include "plot/gui/plotter.h"
#include "testsupport.h"

using namespace qm;

class TestWindowDesign : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> w;

private slots:
    void init() { w = test::freshMainWindow(); }
    void cleanup()
    {
        w.reset();
        PlotView = TPlotView::Level;
    }

    // Every page has a row per knob of its circuit, enabled where the knob
    // turns a pot and showing that pot's taper.
    void knobRowsFollowTheCircuit()
    {
        auto* tabs = w->Child<QTabWidget>("PageControl1");
        for (int page = 0; page < Library().Count(); ++page) {
            tabs->setCurrentIndex(page);
            const TCircuit& c = Library().At(page);
            QCOMPARE(&w->ActiveCircuit(), &c);
            for (const TKnob& knob : c.knobs) {
                const QString name = QString::fromStdString(knob.name);
                auto* bar = w->Child<QSlider>(qPrintable(QStringLiteral("tb") + name));
                auto* taper = w->Child<QLabel>(qPrintable(QStringLiteral("labPt") + name));
                QCOMPARE(bar->isEnabled(), !knob.pots.empty());
                const QString want =
                    knob.pots.empty()
                        ? QStringLiteral("n/a")
                        : QString::fromStdString(SymbolList.GetPotTypeLabel(c.IdOf(knob.pots[0])));
                QCOMPARE(taper->text(), want);
            }
        }
    }

    // The bars and the component list are the design that is evaluated and
    // that a snapshot keeps.
    void liveDesignIsWhatTheBarsAndPartsSay()
    {
        w->Child<QTabWidget>("PageControl1")->setCurrentIndex(Library().IndexOf("hiwatt"));
        w->Child<QSlider>("tbBass")->setValue(80);
        w->Child<QSlider>("tbTreble")->setValue(10);
        SymbolList.SetInfo("HR2", "150000");
        const TDesign d = w->LiveDesign();
        QCOMPARE(d.circuit, std::string("hiwatt"));
        QCOMPARE(d.Knob("Bass"), 80);
        QCOMPARE(d.Knob("Mid"), 50);
        QCOMPARE(d.Knob("Treble"), 10);
        QCOMPARE(d.Part("R2")->value, 150000.0);

        w->Child<QSlider>("tbMid")->setValue(30); // recalculates with the new part too
        w->actPlotSnapshotExecute();
        QCOMPARE(CurveCount, 2);
        QVERIFY(CurveStore.FDesign[1] == w->LiveDesign());
        const TCurveSet want = Evaluate(w->ActiveCircuit(), w->LiveDesign(), StepMedium, evAll);
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            QCOMPARE(Curves[1][a], want.level[a]);
            QCOMPARE(PhaseCurves[1][a], want.phase[a]);
            QCOMPARE(ZinCurves[1][a], want.zin[a]);
        }
    }

    // In the level view a move computes the level alone; the phase view, a
    // snapshot or a CSV export get phase and impedance of the design as it is.
    void phaseAndImpedanceAreThereWhenAskedFor()
    {
        auto* bass = w->Child<QSlider>("tbBass");
        bass->setValue(0);
        bass->setValue(100);
        const TCurveSet want = Evaluate(w->ActiveCircuit(), w->LiveDesign(), StepMedium, evAll);
        w->actViewPhaseExecute();
        for (int a = FirstPoint; a <= LastPoint; ++a) {
            QCOMPARE(PhaseCurves[0][a], want.phase[a]);
            QCOMPARE(ZinPhaseCurves[0][a], want.zinPhase[a]);
        }
        // In the phase view every move keeps them current.
        bass->setValue(20);
        const TCurveSet moved = Evaluate(w->ActiveCircuit(), w->LiveDesign(), StepMedium, evAll);
        QCOMPARE(PhaseCurves[0][300], moved.phase[300]);
        w->actViewLevelExecute();
    }

    // One command sets the page's resistors, capacitors and inductors to the
    // chosen series as one step; pots and the source resistance stay.
    void snapToSeriesIsOneStep()
    {
        w->Child<QTabWidget>("PageControl1")->setCurrentIndex(Library().IndexOf("bench"));
        SymbolList.SetInfo("SR4", "47500");    // E12: 47k
        SymbolList.SetInfo("SL1", "6|600");    // E12: 5.6 H, its resistance kept
        SymbolList.SetInfo("SR1", "104000|2"); // a pot: kept
        w->Child<QAction>("actSeriesE12")->trigger();
        const int before = History.Count();
        w->Child<QAction>("actEditSnapSeries")->trigger();
        QCOMPARE(History.Count(), before + 1);
        QCOMPARE(QString::fromStdString(History.Items(before).Note), QStringLiteral("snap to E12"));
        const struct {
            const char* id;
            const char* info;
        } snapped[] = {{"SR4", "47000"},   {"SR5", "4700"},   {"SC1", "2.2E-8"},   {"SC2", "6.8E-9"},
                       {"SL1", "5.6|600"}, {"SL2", "22|600"}, {"SR1", "104000|2"}, {"SG", "13000"}};
        for (const auto& c : snapped)
            QCOMPARE(QString::fromStdString(SymbolList.GetInfo(c.id)), QString::fromLatin1(c.info));
        QCOMPARE(w->LiveDesign().Part("R4")->value, 47000.0);
        // Already on the series: nothing to do, nothing recorded.
        w->Child<QAction>("actEditSnapSeries")->trigger();
        QCOMPARE(History.Count(), before + 1);
        History.Undo();
        QCOMPARE(QString::fromStdString(SymbolList.GetInfo("SR4")), QStringLiteral("47500"));
        QCOMPARE(QString::fromStdString(SymbolList.GetInfo("SL1")), QStringLiteral("6|600"));
        QCOMPARE(QString::fromStdString(SymbolList.GetInfo("SR5")), QStringLiteral("5100"));
        History.Redo();
        QCOMPARE(QString::fromStdString(SymbolList.GetInfo("SR5")), QStringLiteral("4700"));
    }

    // The component dialogs offer the series values nearest what is typed, of
    // the series Edit > Series chose, in the dialog's unit.
    void dialogsOfferTheNearestSeriesValues()
    {
        const TEditDialogs dialogs = CreateEditDialogs();
        w->Child<QAction>("actSeriesE12")->trigger();
        dialogs.resistor->edtSource->setText(QStringLiteral("4.9kΩ"));
        QCOMPARE(dialogs.resistor->NearestValueTexts(),
                 QStringList({"2.7kΩ", "3.3kΩ", "3.9kΩ", "4.7kΩ", "5.6kΩ", "6.8kΩ", "8.2kΩ"}));
        w->Child<QAction>("actSeriesE3")->trigger();
        dialogs.capacitor->edtSource->setText(QStringLiteral("20n"));
        QCOMPARE(dialogs.capacitor->NearestValueTexts().mid(2, 3), QStringList({"10nF", "22nF", "47nF"}));
        dialogs.capacitor->edtSource->setText(QStringLiteral("abc"));
        QVERIFY(dialogs.capacitor->NearestValueTexts().isEmpty());
    }

    // Undo and redo of a knob move and a reset work on the rows by name.
    void replayFindsTheRowsByName()
    {
        auto* mid = w->Child<QSlider>("tbMid");
        mid->setValue(70);
        w->actPlotResetControlsExecute();
        QCOMPARE(mid->value(), 50);
        History.Undo();
        QCOMPARE(mid->value(), 70);
        QCOMPARE(w->State().FMidPos, 70);
        History.Undo();
        QCOMPARE(mid->value(), 50);
        History.Redo();
        QCOMPARE(w->LiveDesign().Knob("Mid"), 70);
    }
};

QTEST_MAIN(TestWindowDesign)
#include "test_windowdesign.moc"
