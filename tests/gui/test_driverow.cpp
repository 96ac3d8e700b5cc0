// The drive row in the app: what it sets and the curve it gives, its undo,
// documents and the legend.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/gui/mainwindow.h"
#include "calc/curvestore.h"
#include "calc/drive.h"
#include "calc/evaluate.h"
#include "calc/sweep.h"
#include "calc/traceinfo.h"
#include "history/core/history.h"
#include "circuit/core/builtins.h"
#include "testsupport.h"

using namespace qm;
using test::ChooseFile;

namespace {

// As the user picks an item: the box shows it and says it was activated.
void Pick(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

class TestDriveRow : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<test::ScriptedPrompter> prompter;
    QTemporaryDir dir;

    double Live(int point) const
    {
        return Evaluate(w->ActiveCircuit(), w->LiveDesign(), StepMedium).level[point];
    }

private slots:
    void init()
    {
        prompter = std::make_unique<test::ScriptedPrompter>();
        w = test::freshMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        w.reset();
        prompter->verifyAllAnswered();
        prompter.reset();
    }

    void aStageIsPickedTypedAndUndone()
    {
        auto* box = w->Child<QComboBox>("cbDrive");
        auto* ra = w->Child<QLineEdit>("edtDriveRa");
        auto* ck = w->Child<QLineEdit>("edtDriveCk");
        QCOMPARE(box->currentText(), QStringLiteral("Circuit's own"));
        QVERIFY(ra->isHidden() && w->Child<QLineEdit>("edtDriveR")->isHidden());
        const double bare = Curves[0][384];

        Pick(box, QStringLiteral("12AX7"));
        QCOMPARE(w->State().FDrive.kind, TDriveKind::Triode);
        QCOMPARE(w->State().FDrive.triode, TTriodeStage{});
        QVERIFY(!ra->isHidden() && !ck->isHidden());
        QCOMPARE(ra->text(), QStringLiteral("100kΩ"));
        QCOMPARE(ck->text(), QStringLiteral("22uF"));
        QCOMPARE(History.Count(), 1);
        QCOMPARE(History.Items(0).Note, std::string("change drive"));
        QVERIFY(w->State().FModified);
        // The stage's gain is in the curve, which the live trace names.
        QCOMPARE(Curves[0][384], Live(384));
        QVERIFY(Curves[0][384] > bare + 25);
        QCOMPARE(ShortText(CurveInfos[0]), std::string("Marshall 5/5/5, drive 12AX7"));

        // Emptied, the bypass is gone and the gain falls; "µ" reads as micro.
        test::typeAndEnter(ck, QString());
        QCOMPARE(w->State().FDrive.triode.ck, 0.0);
        const double unbypassed = Curves[0][384];
        QVERIFY(unbypassed < bare + 25);
        test::typeAndEnter(ck, QStringLiteral("10µ"));
        QCOMPARE(w->State().FDrive.triode.ck, 10e-6);
        QCOMPARE(History.Count(), 3);

        // A value the stage cannot take rolls back with the reason, unrecorded.
        QString why;
        prompter->push(test::ScriptedPrompter::note(&why));
        test::typeAndEnter(ra, QStringLiteral("0"));
        QVERIFY2(why.contains(QStringLiteral("plate resistor")), qPrintable(why));
        QVERIFY2(why.endsWith(QStringLiteral("The drive keeps its value.")), qPrintable(why));
        QCOMPARE(ra->text(), QStringLiteral("100kΩ"));
        QCOMPARE(History.Count(), 3);

        // Another tube keeps the stage's values.
        Pick(box, QStringLiteral("12AU7"));
        QCOMPARE(w->State().FDrive.triode.tube, std::string("12AU7"));
        QCOMPARE(w->State().FDrive.triode.ck, 10e-6);

        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(box->currentText(), QStringLiteral("12AX7"));
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(Curves[0][384], unbypassed);
        w->Child<QAction>("actEditUndo")->trigger();
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->State().FDrive, TDrive{});
        QCOMPARE(box->currentText(), QStringLiteral("Circuit's own"));
        QVERIFY(ra->isHidden());
        QCOMPARE(Curves[0][384], bare); // the loop routine's again
        QCOMPARE(History.Count(), 4);
        w->Child<QAction>("actEditRedo")->trigger();
        QCOMPARE(box->currentText(), QStringLiteral("12AX7"));
        QCOMPARE(Curves[0][384], Live(384));
    }

    // A resistance starts at the circuit's own, so the curve stays until a
    // value is typed; then it is the generator at that value.
    void aResistanceStartsAtTheCircuitsOwn()
    {
        auto* r = w->Child<QLineEdit>("edtDriveR");
        const double bare = Curves[0][384];
        Pick(w->Child<QComboBox>("cbDrive"), QStringLiteral("Resistance"));
        QVERIFY(!r->isHidden() && w->Child<QLineEdit>("edtDriveRa")->isHidden());
        QCOMPARE(r->text(), QStringLiteral("1.3kΩ"));
        QVERIFY(std::abs(Curves[0][384] - bare) < 1e-6);
        test::typeAndEnter(r, QStringLiteral("38k"));
        QCOMPARE(w->State().FDrive.r, 38e3);
        TDesign generator = w->LiveDesign();
        generator.drive = {};
        generator.Part("G")->value = 38e3;
        QVERIFY(std::abs(Curves[0][384] - Evaluate(w->ActiveCircuit(), generator, StepMedium).level[384]) <
                1e-6);
        QCOMPARE(ShortText(CurveInfos[0]), std::string("Marshall 5/5/5, drive 38kΩ"));
        // Snapshots keep theirs.
        w->actPlotSnapshotExecute();
        Pick(w->Child<QComboBox>("cbDrive"), QStringLiteral("Circuit's own"));
        QCOMPARE(ShortText(CurveInfos[0]), std::string("Marshall 5/5/5"));
        QCOMPARE(ShortText(CurveInfos[1]), std::string("Marshall 5/5/5, drive 38kΩ"));
        QCOMPARE(CurveStore.FDesign[1].drive.r, 38e3);
    }

    void documentsKeepTheDrive()
    {
        const QString path = dir.filePath(QStringLiteral("driven.qsf"));
        Pick(w->Child<QComboBox>("cbDrive"), QStringLiteral("12AT7"));
        test::typeAndEnter(w->Child<QLineEdit>("edtDriveRa"), QStringLiteral("220k"));
        prompter->push(ChooseFile(path));
        QVERIFY(w->actFileSaveAsExecute());
        QVERIFY(test::readFile(path).endsWith("\r\nDrive=12AT7;220000;1500;0.000022\r\n"));

        // A document without a drive is the circuit's own; this one brings it back.
        const QString plain = dir.filePath(QStringLiteral("plain.qsf"));
        QVERIFY(test::writeFile(plain, "Tab=Marshall\r\n"));
        QVERIFY(w->OpenDocument(plain));
        QCOMPARE(w->State().FDrive, TDrive{});
        QCOMPARE(w->Child<QComboBox>("cbDrive")->currentText(), QStringLiteral("Circuit's own"));
        QVERIFY(w->OpenDocument(path));
        QCOMPARE(w->State().FDrive.triode.tube, std::string("12AT7"));
        QCOMPARE(w->State().FDrive.triode.ra, 220e3);
        QCOMPARE(w->Child<QComboBox>("cbDrive")->currentText(), QStringLiteral("12AT7"));
        QCOMPARE(w->Child<QLineEdit>("edtDriveRa")->text(), QStringLiteral("220kΩ"));
        QVERIFY(!w->State().FModified);
        QCOMPARE(Curves[0][384], Live(384));
    }
};

QTEST_MAIN(TestDriveRow)
#include "test_driverow.moc"
