// An imported circuit's page as the user keeps it: values typed as its
// netlist writes them, its caption renamed, the page taken out again; each
// change one step of the history.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QSlider>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/gui/mainwindow.h"
#include "app/gui/pagetabs.h"
#include "app/gui/partstable.h"
#include "app/gui/sweeppartdialog.h"
#include "calc/curvestore.h"
#include "history/core/history.h"
#include "testsupport.h"

using namespace qm;

namespace {

const char* const Tilt = "Tilt\n"
                         ".param tone=0.5\n"
                         "V1 in 0 AC 1\n"
                         "R1 in a 4k7\n"
                         "Rt a out {100k*(1-tone)+1}\n"
                         "Rb out 0 {100k*tone+1}\n"
                         "C1 in out 1n\n"
                         "R2 out 0 1Meg\n"
                         ".step param tone 0 1 0.5\n"
                         ".end\n";
const char* const Other = "Other\nV1 in 0 AC 1\nR1 in out 10k\nR2 out 0 10k\n.end\n";

// Answers a message box with `button`, keeping its text.
test::ScriptedPrompter::Answer Press(QMessageBox::StandardButton button, QString* text)
{
    return [button, text](QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            *text = box->text();
        return int(button);
    };
}

// Types `caption` into the rename dialog and presses OK.
test::ScriptedPrompter::Answer Rename(const QString& caption, QString* was = nullptr)
{
    return [caption, was](QDialog& d) {
        auto* dialog = qobject_cast<QInputDialog*>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        if (was)
            *was = dialog->textValue();
        dialog->setTextValue(caption);
        return int(QDialog::Accepted);
    };
}

} // namespace

class TestOwnPages : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<test::ScriptedPrompter> prompter;
    QTemporaryDir dir;

    QTabWidget* Pages() const { return w->Child<QTabWidget>("PageControl1"); }
    // Adds `text` as an imported page and shows it as a click on its tab does.
    int Add(const char* text)
    {
        TOwnCircuitSource source;
        source.netlist = text;
        TNetlistCircuit read = ReadNetlist(text);
        source.caption = TWorkspace::Program().UniqueCaption(read.circuit.caption);
        TWorkspace::Program().Import(source, std::move(read));
        return w->ActivePageIndex();
    }
    TOwnCircuitPage* Page() const { return w->OwnPage(w->ActivePageIndex()); }
    void TypeCell(const char* part, const QString& text)
    {
        Page()->Table()->item(Page()->RowOf(part), TOwnCircuitPage::ColValue)->setText(text);
    }
    double Value(const char* part) const { return w->PartsOf(w->ActiveCircuit()).GetValue(part); }
    void Trigger(const char* action) { w->Child<QAction>(action)->trigger(); }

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
        QCOMPARE(Library().Count(), 8);
    }

    // Each page keeps where its knobs stand while another is shown: the
    // built-ins' three come back as they were left, not at 50.
    void knobsStayWhileAnotherPageIsShown()
    {
        Pages()->setCurrentIndex(Library().IndexOf("fender"));
        w->Child<QSlider>("tbBass")->setValue(80);
        w->Child<QSlider>("tbTreble")->setValue(15);
        const int index = Add(Tilt);
        w->Child<QSlider>("tbtone")->setValue(30);
        Pages()->setCurrentIndex(Library().IndexOf("fender"));
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 80);
        QCOMPARE(w->Child<QSlider>("tbTreble")->value(), 15);
        QCOMPARE(w->State().FBassPos, 80);
        QCOMPARE(w->LiveDesign().Knob("Bass"), 80);
        Pages()->setCurrentIndex(index);
        QCOMPARE(w->Child<QSlider>("tbtone")->value(), 30);
    }

    // A window made while an older one still exists keeps its undo when the
    // older one goes.
    void aNewerWindowKeepsItsUndoWhenAnOlderGoes()
    {
        auto newer = test::freshMainWindow();
        w.reset();
        w = std::move(newer);
        w->show();
        w->Child<QSlider>("tbBass")->setValue(70);
        QVERIFY(w->Child<QAction>("actEditUndo")->isEnabled());
        Trigger("actEditUndo");
        QCOMPARE(w->Child<QSlider>("tbBass")->value(), 50);
        QCOMPARE(w->Child<QAction>("actEditRedo")->text(), QStringLiteral("&Redo Bass control change"));
    }

    // The parts table and Sweep part take "4k7" and "1Meg" as the netlist
    // writes them, beside the schematics' notation; a built-in page's sweep
    // keeps the schematics' alone.
    void valuesAsTheNetlistWritesThem()
    {
        Add(Tilt);
        QCOMPARE(Value("R1"), 4700.0);
        struct {
            const char* typed;
            double value; // 0: refused
        } const cases[] = {{"4k7", 4700},    {"1Meg", 1e6}, {"2.2k", 2200},
                           {"100kohm", 1e5}, {"2M2", 0},    {"4k7x2", 0}};
        for (const auto& c : cases) {
            TypeCell("R1", QStringLiteral("33k"));
            const int before = History.Count();
            QString why;
            if (c.value == 0)
                prompter->push(test::ScriptedPrompter::note(&why));
            TypeCell("R1", QString::fromLatin1(c.typed));
            if (c.value == 0) {
                QVERIFY2(why.contains(QStringLiteral("is not a value")), qPrintable(why));
                QVERIFY2(why.contains(QStringLiteral("as the netlist writes it, e.g. 4k7 or 1Meg")),
                         qPrintable(why));
                QCOMPARE(Value("R1"), 33000.0);
                QCOMPARE(History.Count(), before);
            } else {
                QCOMPARE(Value("R1"), c.value);
                QCOMPARE(History.Count(), before + 1);
            }
        }

        // Sweep part on this page: a list and the ends of a range alike.
        auto sweep = [&](const char* part, const char* list, QString* problem) {
            prompter->push([=](QDialog& d) {
                auto* dialog = qobject_cast<TdlgSweepPart*>(&d);
                if (!dialog)
                    return int(QDialog::Rejected);
                dialog->cbPart->setCurrentIndex(
                    dialog->cbPart->findText(QLatin1String(part), Qt::MatchStartsWith));
                dialog->edList->setText(QLatin1String(list));
                *problem = dialog->Problem();
                return int(problem->isEmpty() ? QDialog::Accepted : QDialog::Rejected);
            });
            Trigger("actPlotSweepPart");
        };
        QString problem;
        sweep("R2 ", "4k7, 1Meg, 220k", &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(CurveCount, 4);
        QCOMPARE(CurveStore.FDesign[3].Part("R2")->value, 4700.0);
        QCOMPARE(CurveStore.FDesign[2].Part("R2")->value, 1e6);
        QCOMPARE(CurveStore.FDesign[1].Part("R2")->value, 220e3);

        // Marshall's parts keep the schematics' notation.
        Pages()->setCurrentIndex(0);
        sweep("R1 ", "4k7", &problem);
        QVERIFY2(problem.contains(QStringLiteral("\"4k7\" is not a value")), qPrintable(problem));
    }

    // A page is renamed from the menu or by a double click on its tab: the
    // tab, the caption the window keeps and the document follow, and Undo
    // and Redo take it back and forth; a caption the page cannot have is refused.
    void renamePage()
    {
        const int index = Add(Tilt);
        Add(Other);
        Pages()->setCurrentIndex(index);
        QVERIFY(w->Child<QAction>("actFileRenamePage")->isEnabled());
        History.Clear();

        QString shown;
        prompter->push(Rename(QStringLiteral("  Tilt control, 1 MΩ load "), &shown));
        Trigger("actFileRenamePage");
        QCOMPARE(shown, QStringLiteral("Tilt"));
        const QString renamed = QStringLiteral("Tilt control, 1 MΩ load");
        QCOMPARE(Pages()->tabText(index), renamed);
        QCOMPARE(w->PageCaption(index), renamed);
        QCOMPARE(w->State().FTabCaption, renamed);
        QCOMPARE(QString::fromStdString(w->ActiveCircuit().printedName), renamed);
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo rename page to ") + renamed);
        QVERIFY(w->State().FModified);
        const QString path = dir.filePath(QStringLiteral("renamed.qsf"));
        prompter->push(test::ChooseFile(path));
        QVERIFY(w->actFileSaveAsExecute());
        QVERIFY(test::readFile(path).contains(("\r\nCircuit1Caption=" + renamed + "\r\n").toUtf8()));

        Trigger("actEditUndo");
        QCOMPARE(Pages()->tabText(index), QStringLiteral("Tilt"));
        QCOMPARE(w->State().FTabCaption, QStringLiteral("Tilt"));
        Trigger("actEditRedo");
        QCOMPARE(Pages()->tabText(index), renamed);

        // A double click on the tab asks for the caption of that page.
        auto* strip = w->findChild<TPageTabs*>(QStringLiteral("PageControl1Tabs"));
        prompter->push(Rename(QStringLiteral("Tilt")));
        QTest::mouseDClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
        QCOMPARE(Pages()->tabText(index), QStringLiteral("Tilt"));
        QCOMPARE(History.Count(), 2);

        const char* const refused[][2] = {
            {"", "a page needs a caption"},
            {"marshall", "the page Marshall has that caption already"},
            {"OTHER", "the page Other has that caption already"},
            {"two\tparts", "without control characters"},
        };
        for (const auto& r : refused) {
            QString why;
            prompter->push(Rename(QString::fromUtf8(r[0])));
            prompter->push(test::ScriptedPrompter::note(&why));
            Trigger("actFileRenamePage");
            QVERIFY2(why.contains(QString::fromUtf8(r[1])), qPrintable(why));
            QCOMPARE(Pages()->tabText(index), QStringLiteral("Tilt"));
            QCOMPARE(History.Count(), 2);
        }

        // A built-in page is not renamed.
        Pages()->setCurrentIndex(0);
        QVERIFY(!w->Child<QAction>("actFileRenamePage")->isEnabled());
        QTest::mouseDClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
        QCOMPARE(Pages()->tabText(0), QStringLiteral("Marshall"));
    }

    // Remove page takes the page out as one step, asking first when it has
    // changes no document holds; Undo puts it back where it was, with its
    // parts and knobs, and the edits before it can be undone again.
    void removePage()
    {
        const int index = Add(Tilt);
        Add(Other);
        Pages()->setCurrentIndex(index);
        History.Clear();
        w->Child<QSlider>("tbtone")->setValue(80);
        TypeCell("R1", QStringLiteral("10k"));
        const std::vector<double> edited(Curves[0].v, Curves[0].v + PointCount);

        // Changed since it came in: the question, and No keeps it.
        QString question;
        prompter->push(Press(QMessageBox::No, &question));
        Trigger("actFileRemovePage");
        QVERIFY2(question.contains(QStringLiteral("The page Tilt has changes")), qPrintable(question));
        QCOMPARE(Pages()->count(), 10);
        QCOMPARE(History.Count(), 2);

        prompter->push(Press(QMessageBox::Yes, &question));
        Trigger("actFileRemovePage");
        QCOMPARE(Pages()->count(), 9);
        QCOMPARE(w->ActivePageIndex(), index - 1);
        QCOMPARE(w->State().FTabCaption, QStringLiteral("Hiwatt"));
        QCOMPARE(Library().IndexOfCaption("Tilt"), -1);
        QCOMPARE(w->PageCaption(index), QStringLiteral("Other"));
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo remove page Tilt"));

        Trigger("actEditUndo");
        QCOMPARE(Pages()->count(), 10);
        QCOMPARE(w->ActivePageIndex(), index);
        QCOMPARE(w->PageCaption(index), QStringLiteral("Tilt"));
        QCOMPARE(w->PageCaption(index + 1), QStringLiteral("Other"));
        QCOMPARE(Value("R1"), 10000.0);
        QCOMPARE(w->Child<QSlider>("tbtone")->value(), 80);
        QCOMPARE(std::vector<double>(Curves[0].v, Curves[0].v + PointCount), edited);
        // The edits before the removal replay on the page put back.
        Trigger("actEditUndo");
        QCOMPARE(Value("R1"), 4700.0);
        Trigger("actEditRedo");
        Trigger("actEditRedo");
        QCOMPARE(Pages()->count(), 9);
        Trigger("actEditUndo");
        QCOMPARE(Pages()->count(), 10);

        // Saved, it has nothing to lose: no question.
        prompter->push(test::ChooseFile(dir.filePath(QStringLiteral("saved.qsf"))));
        QVERIFY(w->actFileSaveAsExecute());
        Trigger("actFileRemovePage");
        QCOMPARE(Pages()->count(), 9);
        // An import since is a step of its own: undone first, then the removal,
        // the page back under its own caption; redone, both come again.
        Add(Tilt);
        QCOMPARE(w->PageCaption(index + 1), QStringLiteral("Tilt"));
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo import circuit Tilt"));
        Trigger("actEditUndo");
        QCOMPARE(Pages()->count(), 9);
        QCOMPARE(w->ActivePageIndex(), index - 1); // where the import was made
        Trigger("actEditUndo");
        QCOMPARE(Pages()->count(), 10);
        QCOMPARE(w->PageCaption(index), QStringLiteral("Tilt"));
        QCOMPARE(w->PageCaption(index + 1), QStringLiteral("Other"));
        Trigger("actEditRedo");
        Trigger("actEditRedo");
        QCOMPARE(Pages()->count(), 10);
        QCOMPARE(w->PageCaption(index), QStringLiteral("Other"));
        QCOMPARE(w->PageCaption(index + 1), QStringLiteral("Tilt"));
        QCOMPARE(w->ActivePageIndex(), index + 1);

        Pages()->setCurrentIndex(0);
        QVERIFY(!w->Child<QAction>("actFileRemovePage")->isEnabled());
    }
};

QTEST_MAIN(TestOwnPages)
#include "test_ownpages.moc"
