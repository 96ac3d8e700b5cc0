// A circuit of the user's own in the app: File > Import circuit, its page (the
// parts table and the netlist), its knobs, the plot commands and exports on
// it, and documents that carry it.

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "app/gui/filterdialog.h"
#include "app/gui/importcircuit.h"
#include "app/gui/mainwindow.h"
#include "app/gui/partstable.h"
#include "calc/curvestore.h"
#include "calc/evaluate.h"
#include "calc/sweep.h"
#include "calc/traceinfo.h"
#include "doc/core/export_live.h"
#include "history/core/history.h"
#include "plot/gui/printpage.h"
#include "testsupport.h"

using namespace qm;
using test::ChooseFile;

namespace {

// Joins a repository-relative path to the QM_SOURCE_DIR environment variable, which must be set
// for the run: when it is missing the result starts at "/", as in "/examples/baxandall.cir", and
// the tests that use the example files fail.
QString SourcePath(const char* relative)
{
    return qEnvironmentVariable("QM_SOURCE_DIR") + QLatin1Char('/') + QLatin1String(relative);
}

// Gives an empty array when the file cannot be opened, the same as for an empty file, so a check
// that some text is absent says little without one beside it that other text is present.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A treble-bass network with one .step knob, one picked candidate and a part
// that is not a knob's: small enough to reason about.
const char* const TwoKnobs = "Two knobs\n"
                             ".param bass=0.5 treble=0.5 spare=0.2\n"
                             "V1 in 0 AC 1\n"
                             "R1 in a 47k\n"
                             "Rt a out {100k*(1-treble)+1}\n"
                             "Rb out 0 {100k*treble+1}\n"
                             "C1 in out 1n\n"
                             "Rx a 0 {50k*bass+1k}\n"
                             "L1 a 0 1 Rser=12\n"
                             ".step param treble 0 1 0.5\n"
                             ".end\n";

// The curve the core gives for `text` read on its own, with knobs at `knobs`.
TCurveSet Expected(const std::string& text, const std::vector<std::pair<std::string, int>>& knobs,
                   const TNetlistOptions& options = {}, unsigned what = evLevel)
{
    // The text is parsed afresh here, apart from the window and its library, so that a mistake in
    // how the window keeps a circuit cannot show up on both sides of a comparison.
    const TNetlistCircuit read = ReadNetlist(text, options);
    // Knobs not listed in `knobs` stay where the netlist puts them. An empty list therefore means
    // the curve right after an import.
    TDesign design = DefaultDesign(read.circuit);
    for (const auto& [name, position] : knobs)
        design.SetKnob(name, position);
    // `what` limits the work to the level by default. A caller that wants phase or impedance has
    // to ask for it.
    return Evaluate(read.circuit, design, StepMedium, what);
}

// Answers the message box, keeping its text.
test::ScriptedPrompter::Answer Note(QString* text)
{
    // The pointer is captured, not the string, so the caller's QString must live until the dialog
    // has been answered. With a dialog that is not a message box the string stays as it was, and
    // the caller's check on its contents then fails.
    return [text](QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            *text = box->text() + QLatin1Char(' ') + box->informativeText();
        return int(QMessageBox::Ok);
    };
}

// A page that keeps the texts drawn on it.
class TTextEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating what an engine lacks, so text arrives in
    // drawTextItem as text and not as drawn shapes.
    TTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // A text may come in pieces (the ohm sign): pieces on one baseline join.
        if (!texts.isEmpty() && baseline == p.y())
            texts.back() += item.text();
        else
            texts << item.text();
        // Remembered for the next piece: "R1, Resistor, 33k" followed by "Ω" at the same y becomes
        // one entry, "R1, Resistor, 33kΩ". The comparison is exact, and only with the item drawn
        // just before, so two separate texts drawn in a row on one baseline would join too.
        baseline = p.y();
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
    // No text is expected at this value, but the isEmpty() test above is what keeps texts.back()
    // from being called on an empty list.
    qreal baseline = -1;
};

// A paint device with nothing behind it but the engine above. QPainter asks it for its engine and
// its measures, and the texts can be read from `engine` once painting has ended.
class TTextPage : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const in QPaintDevice and yet has to hand out a pointer
    // through which the painter changes the engine.
    mutable TTextEngine engine;

protected:
    // The measures have to agree with one another, as the layout may use any of them: 2000 dots at
    // 240 dpi are 8.33 inches or about 212 mm, and 2800 dots are about 296 mm, close to the 210 by
    // 297 mm given for the page.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return 2000;
        case PdmHeight:
            return 2800;
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 240;
        case PdmNumColors:
            return 256;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as a fixed-point number, the ratio times this scale, so a ratio
            // of 1 is the scale itself and not 1.
            return int(devicePixelRatioFScale());
        }
        // Metrics not listed above read as 0.
        return 0;
    }
};

} // namespace

// Each private slot below is a test that gets its own window from init() and loses it in
// cleanup(). Tests act on the window through its actions and widgets, found by object name, and
// read the results from the shared Curves, CurveInfos, History and Library(). An answer for a
// dialog has to be queued on `prompter` before the action that opens it.
class TestOwnCircuit : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> w;
    // Holds the answers for modal dialogs. They are queued in the order the dialogs open, for
    // example the file chooser first and then the error message.
    std::unique_ptr<test::ScriptedPrompter> prompter;
    // Lives as long as the test object, not one test, so files stay from test to test and names
    // such as own.qsf are written more than once. A test must write a file before it relies on its
    // contents.
    QTemporaryDir dir;

    // Imports through File > Import circuit; `fill` fills the dialog, and it is
    // accepted as OK does.
    void Import(const std::function<void(TdlgImportCircuit&)>& fill)
    {
        // Queued before the trigger below, because the modal dialog opens inside that call. `fill`
        // is copied into the answer, but what it captures by reference still belongs to the
        // calling test.
        prompter->push([fill](QDialog& d) {
            auto* dialog = qobject_cast<TdlgImportCircuit*>(&d);
            // Another dialog than the import one is turned away without calling `fill`; the test
            // then fails in its own checks, since no page was added.
            if (!dialog)
                return int(QDialog::Rejected);
            fill(*dialog);
            return int(QDialog::Accepted);
        });
        // The tests read the outcome straight after this call, so they count on the dialog having
        // been answered and the page built by the time trigger() returns.
        w->Child<QAction>("actFileImportCircuit")->trigger();
    }
    void ImportText(const char* text)
    {
        Import([text](TdlgImportCircuit& d) { d.SetText(QString::fromUtf8(text)); });
    }
    // The parts table of the page shown, or null when that page has none of its own.
    QTableWidget* Table() const
    {
        TOwnCircuitPage* page = w->OwnPage(w->ActivePageIndex());
        return page ? page->Table() : nullptr;
    }
    // Types into the cell of `part` in `column` as a user finishes an edit.
    void TypeCell(const char* part, int column, const QString& text)
    {
        // QVERIFY in a helper returns from the helper alone. The test that called it goes on, with
        // the failure recorded.
        TOwnCircuitPage* page = w->OwnPage(w->ActivePageIndex());
        QVERIFY(page);
        const int row = page->RowOf(part);
        QVERIFY(row >= 0);
        // Setting the item's text makes the table report a change just as a finished edit does, so
        // the page's own parsing, history step and rollback run.
        page->Table()->item(row, column)->setText(text);
    }
    QString Cell(const char* part, int column) const
    {
        // The page shown must be an imported circuit's and must have a row for `part`: nothing is
        // checked here, unlike in TypeCell.
        TOwnCircuitPage* page = w->OwnPage(w->ActivePageIndex());
        return page->Table()->item(page->RowOf(part), column)->text();
    }
    // Copies the live curve, which is entry 0 of Curves, so that a later change of the window
    // leaves the copy alone. The copy counts from 0, while Curves[0][p] takes a point number.
    std::vector<double> Live() const { return {Curves[0].v, Curves[0].v + PointCount}; }
    // `actual` counts from 0 and `expected` from FirstPoint, hence the shift in the index. A
    // tolerance of 0 asks for equal values at every point. The first point that differs is
    // reported with both numbers, and the rest are not looked at.
    static void Near(const std::vector<double>& actual, const TCurve& expected, double tolerance)
    {
        for (int p = FirstPoint; p <= LastPoint; ++p)
            QVERIFY2(std::abs(actual[std::size_t(p - FirstPoint)] - expected[p]) <= tolerance,
                     qPrintable(QStringLiteral("point %1: %2 vs %3")
                                    .arg(p)
                                    .arg(actual[std::size_t(p - FirstPoint)])
                                    .arg(expected[p])));
    }

private slots:
    // QTest runs this before every test. The prompter is made before the window and taken away
    // after it, so it is there for the window's whole life.
    void init()
    {
        prompter = std::make_unique<test::ScriptedPrompter>();
        w = test::freshMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // QTest runs this after every test, also after one that failed, so one failure does not leave
    // its window or circuits to the next test.
    void cleanup()
    {
        // The window has to go before the library is counted below: the imported circuits leave
        // the library with it, and the eight built-in ones remain.
        w.reset();
        prompter->verifyAllAnswered();
        prompter.reset();
        // The window takes its circuits with it.
        QCOMPARE(Library().Count(), 8);
    }

    // From a file: a page after the eight, named after the title, shown, its
    // curve the core's for the netlist, one knob row per knob; the knob turns it.
    void importFromFileShowsItsCurveAndKnobs()
    {
        const QString path = SourcePath("examples/baxandall.cir");
        const std::string text = ReadAll(path).toStdString();
        QString note;
        // The note is taken while the dialog is still open, as the dialog is not reachable after
        // Import returns.
        Import([&](TdlgImportCircuit& d) {
            d.SetFile(path);
            note = d.NoteText();
        });
        // A note does not stand in the way of the import: the file has lines the reader passes
        // over, and still gives a circuit.
        QVERIFY2(note.contains(QStringLiteral("Skipped")), qPrintable(note));
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->count(), 9);
        // Page indexes count from 0, so the ninth page, the first after the eight built-in ones,
        // is 8.
        QCOMPARE(w->ActivePageIndex(), 8);
        QCOMPARE(w->State().FTabCaption,
                 QStringLiteral("Passive Baxandall bass and treble, the pots as a subcircuit"));
        QVERIFY(w->State().FModified);
        QVERIFY(w->OwnPage(8));
        QVERIFY(w->OwnPage(8)->NetlistView()->isReadOnly());
        QCOMPARE(w->OwnPage(8)->NetlistView()->toPlainText().toStdString(), text);

        // Neither knob is a .step one: the example's own file leaves them to the user.
        QCOMPARE(w->KnobPositions().size(), std::size_t(0));
        QVERIFY(!w->Child<QAction>("actPlotExample")->isEnabled());
        QVERIFY(!w->Child<QPushButton>("Button1")->isEnabled());
        Near(Live(), Expected(text, {}).level, 1e-9);

        // The same file with both knobs picked: two rows, named after them.
        Import([&](TdlgImportCircuit& d) {
            d.SetFile(path);
            // The names are matched by their start because an item's text goes on after the name,
            // as in "bass = 0.5".
            auto* knobs = d.findChild<QListWidget*>(QStringLiteral("lstKnobs"));
            for (int i = 0; i < knobs->count(); ++i)
                if (knobs->item(i)->text().startsWith(QStringLiteral("bass")) ||
                    knobs->item(i)->text().startsWith(QStringLiteral("treble")))
                    knobs->item(i)->setCheckState(Qt::Checked);
        });
        // A second import of the same file adds a page beside the first and does not replace it;
        // the caption gets " (2)" to tell the two apart.
        QCOMPARE(w->ActivePageIndex(), 9);
        QCOMPARE(w->State().FTabCaption,
                 QStringLiteral("Passive Baxandall bass and treble, the pots as a subcircuit (2)"));
        const auto rows = w->KnobPositions();
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].first, std::string("bass"));
        QCOMPARE(rows[1].first, std::string("treble"));
        QVERIFY(w->Child<QSlider>("tbbass")->isEnabled());
        QCOMPARE(w->Child<QLabel>("labPtbass")->text(), QStringLiteral("Param"));
        // The reference has to be read with the same picks. Read without them, this netlist has no
        // knobs, and there would be no "bass" to turn below.
        TNetlistOptions picked;
        picked.knobs = {"bass", "treble"};
        Near(Live(), Expected(text, {}, picked).level, 1e-9);

        // Only the difference counts here, so it does not matter how many steps the two imports
        // put in the history.
        const int before = History.Count();
        w->Child<QSlider>("tbbass")->setValue(90);
        Near(Live(), Expected(text, {{"bass", 90}}, picked).level, 1e-9);
        // Shows that the knob moves the curve at all, by more than 1 dB at point 200. The
        // comparison above would also hold if the knob had no effect on either side.
        QVERIFY(std::abs(Curves[0][200] - Expected(text, {}, picked).level[200]) > 1);
        QCOMPARE(History.Count(), before + 1);
        // The pot legs follow the knob in the table, read-only.
        QTableWidget* table = Table();
        QVERIFY(table);
        // A part inside a subcircuit gets the name of its instance and its own, in lower case and
        // joined by a dot.
        const int leg = w->OwnPage(9)->RowOf("xbass.rtop");
        QVERIFY2(leg >= 0, "the flattened pot leg has a row");
        // The value comes from the knob, so typing one here would be overwritten or would
        // contradict the slider.
        QVERIFY(!(table->item(leg, TOwnCircuitPage::ColValue)->flags() & Qt::ItemIsEditable));
        QCOMPARE(table->item(leg, TOwnCircuitPage::ColValue)->text(), QStringLiteral("10.001kΩ"));
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->Child<QSlider>("tbbass")->value(), 50);
        Near(Live(), Expected(text, {}, picked).level, 1e-9);

        // Back to a built-in page and again to the import: the knobs stood where they were left.
        w->Child<QSlider>("tbtreble")->setValue(20);
        w->Child<QTabWidget>("PageControl1")->setCurrentIndex(1);
        // The built-in page brings its own three knobs, so the rows are rebuilt on both page
        // changes and the position has to be kept outside the sliders.
        QCOMPARE(w->KnobPositions().size(), std::size_t(3));
        w->Child<QTabWidget>("PageControl1")->setCurrentIndex(9);
        QCOMPARE(w->Child<QSlider>("tbtreble")->value(), 20);
        // Bass is not listed because the undo above put it back at 50, its place in the netlist.
        Near(Live(), Expected(text, {{"treble", 20}}, picked).level, 1e-9);
    }

    // The dialog: warnings and notes shown, a refusal shown with its line and
    // nothing changed, the output node offered, the candidates offered.
    void dialogShowsWarningsRefusalsNodesAndKnobs()
    {
        // The dialog is used directly, neither run modally nor tied to the window, so its widgets
        // can be checked between one text and the next.
        TdlgImportCircuit d;
        auto* ok = d.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok);
        auto* nodes = d.findChild<QComboBox*>(QStringLiteral("cbOutNode"));
        auto* knobs = d.findChild<QListWidget*>(QStringLiteral("lstKnobs"));
        QVERIFY(!ok->isEnabled());

        struct {
            const char* text;
            const char* note;
            bool readable;
        } const cases[] = {
            {"t\nV1 in 0 AC 1\nR1 in out 1M\nR2 out 0 10k\n.end\n", "did you mean 1Meg?", true},
            {"t\nV1 in 0 AC 1\nR1 in out 10k\nD1 out 0 dmod\n.end\n", "Line 4: \"D1 out 0 dmod\"", false},
            {"t\nV1 in 0 AC 1\n.include parts.lib\nR1 in out 1k\n.end\n", "Line 3", false},
            {"t\nR1 in out 10k\nR2 out 0 10k\n.end\n", "no AC voltage source", false},
        };
        // One dialog takes all the texts in turn, so this also checks that a refusal leaves
        // nothing behind for the next text, and that OK follows the text both ways.
        for (const auto& c : cases) {
            d.SetText(QString::fromUtf8(c.text));
            QVERIFY2(d.NoteText().contains(QString::fromUtf8(c.note)), qPrintable(d.NoteText()));
            QCOMPARE(ok->isEnabled(), c.readable);
            QCOMPARE(d.Readable(), c.readable);
        }

        // No "out": the nodes are offered; picking one reads the netlist.
        d.SetText(QStringLiteral("t\nV1 in 0 AC 1\nR1 in mid 10k\nR2 mid 0 10k\n.end\n"));
        QVERIFY(!d.Readable());
        QCOMPARE(nodes->findData(QStringLiteral("mid")) >= 0, true);
        nodes->setCurrentIndex(nodes->findData(QStringLiteral("mid")));
        // QComboBox emits activated() when a user picks an entry, not on setCurrentIndex(), so the
        // test has to send it for the dialog to read the netlist again.
        emit nodes->activated(nodes->currentIndex());
        QVERIFY2(d.Readable(), qPrintable(d.NoteText()));
        QCOMPARE(d.Source().outNode, std::string("mid"));

        // The .step knob is checked and fixed; the 0..1 parameters are offered.
        d.SetText(QString::fromUtf8(TwoKnobs));
        QVERIFY2(d.Readable(), qPrintable(d.NoteText()));
        QCOMPARE(nodes->currentData().toString(), QStringLiteral("out"));
        QStringList offered;
        // Packs an item into one string: its text, "+" or "-" for checked or not, then "c" if the
        // user can check it or "f" if it is fixed. "treble (.step)+f" is a checked item that
        // cannot be unchecked.
        for (int i = 0; i < knobs->count(); ++i)
            offered << knobs->item(i)->text() + (knobs->item(i)->checkState() == Qt::Checked ? "+" : "-") +
                           ((knobs->item(i)->flags() & Qt::ItemIsUserCheckable) ? "c" : "f");
        // The .step knob comes first although .param names bass before treble. The parameters left
        // follow in the order of the .param line.
        QCOMPARE(offered, (QStringList{"treble (.step)+f", "bass = 0.5-c", "spare = 0.2-c"}));
        knobs->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(d.Result()->circuit.knobs.size(), std::size_t(2));
        // The source keeps just what the user picked. Treble is a knob through the netlist's own
        // .step line, so the circuit has two knobs and this list one.
        QCOMPARE(d.Source().knobs, std::vector<std::string>{"bass"});

        // A file the reader refuses names the file and its line.
        const QString bad = dir.filePath(QStringLiteral("bad.cir"));
        QVERIFY(test::writeFile(bad, "t\nV1 in 0 AC 1\nQ1 out in 0 npn\nR1 out 0 1k\n.end\n"));
        d.SetFile(bad);
        QVERIFY2(d.NoteText().contains(QStringLiteral("bad.cir, line 3")), qPrintable(d.NoteText()));
        // A folder is not read, and says so.
        d.SetFile(dir.path());
        QVERIFY2(d.NoteText().contains(QStringLiteral("not a regular file")), qPrintable(d.NoteText()));
        QVERIFY(!ok->isEnabled());

        // Browse... chooses the file through the file dialog.
        prompter->push(ChooseFile(SourcePath("examples/tilt-kicad.cir")));
        d.findChild<QPushButton*>(QStringLiteral("btnBrowse"))->click();
        QVERIFY2(d.Readable(), qPrintable(d.NoteText()));
        QCOMPARE(d.Source().fileName, std::string("tilt-kicad.cir"));
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("edtFile"))->text(),
                 SourcePath("examples/tilt-kicad.cir"));
        // KiCad starts such net names with a slash, and the dialog takes "/out" for the output
        // without being told.
        QCOMPARE(nodes->currentData().toString(), QStringLiteral("/out"));
        QVERIFY(ok->isEnabled());
    }

    // Typing a netlist, a line of "(" alone is refused with its line while the
    // dialog reads as the user types; taking it back makes it readable again.
    void typingAParenthesisOnANewLineIsRefused()
    {
        TdlgImportCircuit d;
        // Key events need a shown window and a focused field, unlike SetText, which the other
        // dialog test uses.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* paste = d.findChild<QPlainTextEdit*>(QStringLiteral("memPaste"));
        paste->setFocus();
        for (const char* line : {"t", "V1 in 0 AC 1", "R1 in out 1k", "R2 out 0 1k"}) {
            QTest::keyClicks(paste, QString::fromLatin1(line));
            QTest::keyClick(paste, Qt::Key_Return);
        }
        // QTRY keeps checking for a while, since the dialog need not have read the text at the
        // moment the last key is sent. The netlist has no .end line and is still readable.
        QTRY_VERIFY2(d.Readable(), qPrintable(d.NoteText()));
        // Each of the four lines was ended with Return, so the cursor stands on an empty fifth
        // line.
        QTest::keyClicks(paste, QStringLiteral("("));
        QTRY_VERIFY2(d.NoteText().contains(QStringLiteral("Line 5: \"(\"")), qPrintable(d.NoteText()));
        QVERIFY(!d.Readable());
        QTest::keyClick(paste, Qt::Key_Backspace);
        QTRY_VERIFY2(d.Readable(), qPrintable(d.NoteText()));
    }

    // A file as LTspice IV writes it, with µ as the byte 0xB5, and one in
    // UTF-16: the dialog shows and reads what the command line reads.
    void filesInOtherEncodingsReadAsOnTheCommandLine()
    {
        // The hex escape ends at the backslash that follows it, so µ is the one byte 0xB5 here.
        // Taken as UTF-8 that byte would be invalid.
        const QByteArray latin1("t\r\nV1 in 0 AC 1\r\nR1 in out 10k\r\nC1 out 0 4.7\xb5\r\n.end\r\n");
        QByteArray utf16("\xff\xfe");
        // After the byte order mark FF FE the low byte comes first: "t" is 74 00 and µ is B5 00.
        for (const QChar c : QString::fromLatin1(latin1))
            utf16 += char(c.unicode() & 0xff), utf16 += char(c.unicode() >> 8);
        for (const QByteArray& bytes : {latin1, utf16}) {
            // A folder for this pass alone, hiding the member of the same name, so the second
            // encoding does not overwrite the first one's file.
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("ltspice.net"));
            QVERIFY(test::writeFile(path, bytes));
            TdlgImportCircuit d;
            d.SetFile(path);
            QVERIFY2(d.Readable(), qPrintable(d.NoteText()));
            QVERIFY(d.findChild<QPlainTextEdit*>(QStringLiteral("memPaste"))
                        ->toPlainText()
                        .contains(QStringLiteral("4.7\u00b5")));
            const TCircuitPart* c1 = d.Result()->circuit.FindPart("C1");
            QVERIFY(c1);
            // 4.7µ has to come out as 4.7e-6. If the µ were lost on the way, the capacitor would
            // be 4.7 farads.
            QCOMPARE(c1->value, 4.7e-6);
        }
    }

    // The scripted answer accepts the dialog although its text cannot be read. Nothing may change
    // even then: no page, no library entry, no history step and no modified mark, which is cleared
    // first so that setting it would show.
    void refusedImportChangesNothing()
    {
        w->SetModified(false);
        ImportText("t\nV1 in 0 AC 1\nR1 in out 10k\nD1 out 0 dmod\n.end\n");
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->count(), 8);
        QCOMPARE(Library().Count(), 8);
        QVERIFY(!w->State().FModified);
        QCOMPARE(History.Count(), 0);
    }

    // Every knob has its row, also beyond three; a circuit without one has none.
    void knobRowsFollowTheCircuit()
    {
        ImportText(
            "Four\n.param a=0.5 b=0.5 c=0.5 d=0.5\nV1 in 0 AC 1\nR1 in x {10k*a+1}\n"
            "R2 x out {10k*b+1}\nR3 out y {10k*c+1}\nR4 y 0 {10k*d+1}\n"
            ".step param a 0 1 1\n.step param b 0 1 1\n.step param c 0 1 1\n.step param d 0 1 1\n.end\n");
        QCOMPARE(w->KnobPositions().size(), std::size_t(4));
        // A slider's object name is "tb" followed by the knob's name.
        for (const char* name : {"tba", "tbb", "tbc", "tbd"})
            QVERIFY(w->Child<QSlider>(name)->isEnabled());
        // Sweep: the first knob only, three snapshots named after it.
        w->Child<QAction>("actPlotExample")->trigger();
        // The live curve and three snapshots. With four knobs swept the count would be higher.
        QCOMPARE(CurveCount, 4);
        QCOMPARE(ShortText(CurveInfos[1]), std::string("a 10"));
        QCOMPARE(ShortText(CurveInfos[3]), std::string("a 0"));

        ImportText("None\nV1 in 0 AC 1\nR1 in out 10k\nR2 out 0 10k\n.end\n");
        QCOMPARE(w->KnobPositions().size(), std::size_t(0));
        QVERIFY(!w->Child<QAction>("actPlotExample")->isEnabled());
        QVERIFY(!w->Child<QPushButton>("Button1")->isEnabled());
        // Two equal resistors halve the input at every frequency: 20*log10(0.5) is about -6.02 dB.
        QCOMPARE(Curves[0][300], 20 * std::log10(0.5));
        // A snapshot of it, and the built-in page's Sweep is back.
        w->Child<QAction>("actPlotSnapshot")->trigger();
        // The four curves from before the second import are still there, and the snapshot makes
        // five. It goes in at index 1, right behind the live curve, ahead of the older ones.
        QCOMPARE(CurveCount, 5);
        // rfind() from position 0 finds the text only at the very start, so a result of 0 means
        // "begins with None".
        QCOMPARE(ShortText(CurveInfos[1]).rfind("None", 0), std::size_t(0));
        w->Child<QTabWidget>("PageControl1")->setCurrentIndex(0);
        QVERIFY(w->Child<QAction>("actPlotExample")->isEnabled());
        QVERIFY(w->Child<QPushButton>("Button1")->isEnabled());
    }

    // The source's magnitude and phase: shown under the netlist, and in the level.
    void inputSourceIsShownAndSetsTheLevel()
    {
        ImportText("Driven\nV1 in 0 AC 7.9 30\nR1 in out 10k\nR2 out 0 10k\n.end\n");
        TOwnCircuitPage* page = w->OwnPage(w->ActivePageIndex());
        QVERIFY(page);
        auto* input = page->findChild<QLabel*>(QStringLiteral("labInputSource"));
        QVERIFY(input);
        QCOMPARE(input->text(), QString::fromUtf8("Input: V1, AC 7.9 V, 30\u00B0"));
        // Half of 7.9 V is 3.95 V, about 11.93 dB relative to 1 V. The source's 30 degrees leave
        // the level alone.
        QVERIFY(std::abs(Curves[0][300] - 20 * std::log10(7.9 * 0.5)) < 1e-12);
    }

    // A cell edit: one undoable step, the curve follows; bad text rolls back with the reason.
    void tableEditsUndoAndRollBack()
    {
        ImportText(TwoKnobs);
        // Kept to find the circuit in the library later on, without going through the page shown.
        const std::string key = w->ActiveCircuit().key;
        QCOMPARE(Cell("R1", TOwnCircuitPage::ColValue), QStringLiteral("47kΩ"));
        QCOMPARE(Cell("L1", TOwnCircuitPage::ColResistance), QStringLiteral("12Ω"));
        QCOMPARE(Cell("L1", TOwnCircuitPage::ColKind), QStringLiteral("Inductor"));
        // The import may leave steps of its own. From here on the counts are those of the edits
        // below.
        History.Clear();

        TypeCell("R1", TOwnCircuitPage::ColValue, QStringLiteral("4.7k"));
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValue("R1"), 4700.0);
        QCOMPARE(Cell("R1", TOwnCircuitPage::ColValue), QStringLiteral("4.7kΩ"));
        QCOMPARE(History.Count(), 1);
        QCOMPARE(History.Items(0).Note, std::string("change R1"));
        TDesign design = w->LiveDesign();
        QCOMPARE(design.Part("R1")->value, 4700.0);
        // Zero tolerance is meant: the window and the test evaluate the same circuit with the same
        // design and step, so the numbers must be identical.
        Near(Live(), Evaluate(w->ActiveCircuit(), design, StepMedium).level, 0);
        const double edited = Curves[0][300];

        TypeCell("L1", TOwnCircuitPage::ColResistance, QStringLiteral("100"));
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValueR("L1"), 100.0);
        // An inductor's row has two editable numbers, the inductance and the series resistance.
        // Changing one must leave the other, here 1 H.
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValue("L1"), 1.0);
        QCOMPARE(History.Count(), 2);

        struct {
            const char* part;
            int column;
            const char* text;
            const char* reason;
        } const refused[] = {
            {"R1", TOwnCircuitPage::ColValue, "12x", "\"12x\" is not a value"},
            {"R1", TOwnCircuitPage::ColValue, "-5", "is negative"},
            {"C1", TOwnCircuitPage::ColValue, "2", "is out of range"},
            {"L1", TOwnCircuitPage::ColResistance, "abc", "DC resistance \"abc\" is not a value"},
        };
        // Every refusal has to show its reason, put the old text back in the cell and add no
        // history step. The message box opens while the text is being set, so its answer is queued
        // first.
        for (const auto& r : refused) {
            const QString shownBefore = Cell(r.part, r.column);
            QString why;
            prompter->push(Note(&why));
            TypeCell(r.part, r.column, QString::fromUtf8(r.text));
            QVERIFY2(why.contains(QString::fromUtf8(r.reason)), qPrintable(why));
            QVERIFY2(why.contains(QStringLiteral("The part keeps its value.")), qPrintable(why));
            QCOMPARE(Cell(r.part, r.column), shownBefore);
            QCOMPARE(History.Count(), 2);
        }
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValue("R1"), 4700.0);

        const double marshall = SymbolList.GetValue("MR1");
        // Undo takes the steps back from the newest: the inductor's resistance first, then R1. In
        // between, the menu text names the step that would go next.
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValueR("L1"), 12.0);
        QCOMPARE(w->Child<QAction>("actEditUndo")->text(), QStringLiteral("&Undo change R1"));
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(Cell("R1", TOwnCircuitPage::ColValue), QStringLiteral("47kΩ"));
        QVERIFY(Curves[0][300] != edited);
        w->Child<QAction>("actEditRedo")->trigger();
        // Looked up by key, this shows that the redo reached the circuit in the library and not
        // just the table.
        QCOMPARE(w->PartsOf(Library().Get(key)).GetValue("R1"), 4700.0);
        QCOMPARE(Cell("R1", TOwnCircuitPage::ColValue), QStringLiteral("4.7kΩ"));
        QCOMPARE(Curves[0][300], edited);
        // The built-ins' parts of the same name are another list's.
        QCOMPARE(SymbolList.GetValue("MR1"), marshall);

        // Snapping to a series leaves the legs that follow a knob alone, undone as one step.
        w->Child<QAction>("actSeriesE12")->trigger();
        w->Child<QAction>("actEditSnapSeries")->trigger();
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValue("R1"), 4700.0);
        TypeCell("R1", TOwnCircuitPage::ColValue, QStringLiteral("50k"));
        w->Child<QAction>("actEditSnapSeries")->trigger();
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValue("R1"), 47000.0);
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(w->PartsOf(w->ActiveCircuit()).GetValue("R1"), 50000.0);
    }

    // The choice of taper sits on the circuit's page and is kept with its parts. It has to reach
    // the label beside the slider and the curve, and one undo has to bring back the combo box and
    // the curve together.
    void taperChoiceOfAPot()
    {
        Import([](TdlgImportCircuit& d) { d.SetFile(SourcePath("examples/tilt-kicad.cir")); });
        QCOMPARE(w->KnobPositions(), (std::vector<std::pair<std::string, int>>{{"RV1", 30}}));
        QCOMPARE(w->Child<QLabel>("labPtRV1")->text(), QStringLiteral("Linear"));
        auto* taper = w->OwnPage(8)->findChild<QComboBox*>(QStringLiteral("cbTaperRV1"));
        QVERIFY(taper);
        const double linear = Curves[0][300];
        taper->setCurrentIndex(1);
        // Sent by hand, since setCurrentIndex() does not emit the signal of a user's choice.
        emit taper->activated(1);
        QCOMPARE(int(w->PartsOf(w->ActiveCircuit()).GetPotType("RV1")), 1);
        QCOMPARE(w->Child<QLabel>("labPtRV1")->text(), QStringLiteral("Log A"));
        QVERIFY(Curves[0][300] != linear);
        w->Child<QAction>("actEditUndo")->trigger();
        QCOMPARE(taper->currentIndex(), 0);
        QCOMPARE(Curves[0][300], linear);
    }

    // SPICE export writes the circuit back; ngspice runs it and gets the app's curve.
    void spiceExportRunsInNgspice()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ngspice")).isEmpty())
            QSKIP("ngspice is not installed");
        ImportText(TwoKnobs);
        // The knob and R1 are both moved off the netlist's values, so an export that just repeated
        // the imported text would give another curve.
        w->Child<QSlider>("tbtreble")->setValue(70);
        TypeCell("R1", TOwnCircuitPage::ColValue, QStringLiteral("33k"));
        const QString path = dir.filePath(QStringLiteral("own.cir"));
        prompter->push(ChooseFile(path));
        w->Child<QAction>("actFileExportSpice")->trigger();
        QVERIFY(QFile::exists(path));

        QProcess ngspice;
        // Relative files that ngspice writes during the run land in the temporary folder and go
        // with it.
        ngspice.setWorkingDirectory(dir.path());
        ngspice.start(QStringLiteral("ngspice"), {QStringLiteral("-b"), path});
        QVERIFY(ngspice.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(ngspice.readAllStandardOutput());
        QCOMPARE(ngspice.exitCode(), 0);
        QVERIFY2(output.contains(QStringLiteral("No. of Data Rows : 445")), qPrintable(output));
        const TCurveSet exact = Evaluate(w->ActiveCircuit(), w->LiveDesign(), StepHigh, evLevel);
        int rows = 0;
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            bool isRow = false;
            // A line of data has four words and begins with its index. Headings, messages and
            // anything else give -1 or fail the check below.
            const int index = words.size() == 4 ? words[0].toInt(&isRow) : -1;
            // Rows must come in sequence from 0. A number that happens to begin some other line of
            // four words is passed over unless it is the next index due.
            if (!isRow || index != rows)
                continue;
            // Far wider than the 1e-9 used elsewhere, because the value comes from another
            // simulator and through its printed digits.
            QVERIFY2(std::abs(words[2].toDouble() - exact.level[FirstPoint + index]) < 1e-4,
                     qPrintable(line));
            ++rows;
        }
        // Without this count the loop above would pass on output in which it recognised no rows.
        QCOMPARE(rows, PointCount);
    }

    // The printed page lists the circuit's own parts by their names; the legs
    // that follow a knob are the knob's.
    void printedPageListsItsParts()
    {
        ImportText(TwoKnobs);
        TypeCell("R1", TOwnCircuitPage::ColValue, QStringLiteral("33k"));
        TTextPage page;
        {
            // The block ends the painter before the texts are read and, as QPainter requires,
            // before its device is destroyed.
            QPainter painter(&page);
            RenderPrintPage(painter, 2000, 2800, w->ActiveCircuit(), w->PartsOf(w->ActiveCircuit()));
        }
        const QStringList& texts = page.engine.texts;
        QVERIFY2(texts.contains(QStringLiteral("R1, Resistor, 33kΩ")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("C1, Capacitor, 1nF")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("L1, Inductor, 1H")), qPrintable(texts.join('|')));
        // Rt follows the treble knob, so it must not be listed as a part of its own. MR1 belongs
        // to a built-in circuit and would mean the wrong parts list was printed.
        for (const QString& t : texts)
            QVERIFY2(!t.startsWith(QStringLiteral("Rt,")) && !t.startsWith(QStringLiteral("MR1")),
                     qPrintable(t));
        QVERIFY2(texts.join('|').contains(QStringLiteral("Two knobs")), qPrintable(texts.join('|')));
    }

    // The load and the phase and impedance views take the imported network as it is.
    void loadAndViewsWork()
    {
        ImportText(TwoKnobs);
        auto* loadR = w->Child<QLineEdit>("edtLoadR");
        loadR->setText(QStringLiteral("10k"));
        // setText() alone does not count as a finished edit, so the signal that makes the window
        // take the load is sent here.
        emit loadR->editingFinished();
        QCOMPARE(w->LiveDesign().load.r, std::optional<double>(1e4));
        w->Child<QAction>("actViewPhase")->trigger();
        TNetlistCircuit read = ReadNetlist(TwoKnobs);
        TDesign design = DefaultDesign(read.circuit);
        // The reference gets the same load by hand, because the load is part of the design and not
        // of the netlist.
        design.load.r = 1e4;
        const TCurveSet exact = Evaluate(read.circuit, design, StepMedium, evAll);
        Near(Live(), exact.level, 1e-9);
        // Every 37th point is enough for a sample, and with 445 points the 12 steps of 37 make
        // 444, so the last point is included.
        for (int p = FirstPoint; p <= LastPoint; p += 37) {
            QVERIFY(std::abs(CurveStore.FPhase[0][p] - exact.phase[p]) < 1e-9);
            // Relative to the value, since an impedance in ohms can be large and a fixed tolerance
            // would mean something else at each size.
            QVERIFY(std::abs(CurveStore.FZin[0][p] - exact.zin[p]) < 1e-6 * exact.zin[p]);
        }
        w->Child<QAction>("actViewLevel")->trigger();
    }

    // A snapshot of it is named after it, in the legend and the CSV export alike.
    void csvExportNamesItsTraces()
    {
        ImportText(TwoKnobs);
        w->Child<QAction>("actPlotSnapshot")->trigger();
        // Moved after the snapshot, so the two traces differ: the live one is at 0 and the
        // snapshot stays at the netlist's 50. Mixed-up columns would show.
        w->Child<QSlider>("tbtreble")->setValue(0);
        const QString path = dir.filePath(QStringLiteral("curves.csv"));
        prompter->push(ChooseFile(path));
        w->Child<QAction>("actFileExportCsv")->trigger();
        const QStringList rows =
            QString::fromUtf8(ReadAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + PointCount);
        const QStringList header = rows[0].split(QLatin1Char(','));
        // Two leading columns, then three for each of the two traces, 8 in all. The live trace's
        // level is column 2 and the snapshot's is column 5.
        QCOMPARE(header.size(), 2 + 3 * 2);
        QVERIFY2(header[5].startsWith(QStringLiteral("Two knobs")), qPrintable(rows[0]));
        QVERIFY2(header[5].endsWith(QStringLiteral(" level_db")), qPrintable(rows[0]));
        const TCurveSet at50 = Expected(TwoKnobs, {});
        const TCurveSet at0 = Expected(TwoKnobs, {{"treble", 0}});
        for (int p = FirstPoint; p <= LastPoint; p += 11) {
            // Row 0 is the header, so the first point is in row 1.
            const QStringList f = rows[1 + p - FirstPoint].split(QLatin1Char(','));
            QVERIFY(std::abs(f[2].toDouble() - at0.level[p]) < 1e-9);
            QVERIFY(std::abs(f[5].toDouble() - at50.level[p]) < 1e-9);
        }
    }

    // Exporting a filter opens two dialogs in turn: the one for the filter's settings, accepted as
    // it stands, and then the file chooser. `opened` records that the first one really was the
    // filter dialog.
    void filterDialogOpensWithIt()
    {
        ImportText(TwoKnobs);
        w->Child<QSlider>("tbtreble")->setValue(70);
        bool opened = false;
        prompter->push([&](QDialog& d) {
            opened = qobject_cast<TdlgDigitalFilter*>(&d) != nullptr;
            return int(opened ? QDialog::Accepted : QDialog::Rejected);
        });
        const QString path = dir.filePath(QStringLiteral("own.h"));
        prompter->push(ChooseFile(path));
        w->Child<QAction>("actFileExportFilter")->trigger();
        QVERIFY(opened);
        // Written as for a built-in: a header with the circuit's sections.
        const QByteArray header = ReadAll(path);
        // The names in the header are made from the circuit's title: "Two knobs" gives
        // qm_two_knobs and QM_TWO_KNOBS.
        QVERIFY2(header.contains("qm_two_knobs_sos[QM_TWO_KNOBS_SECTIONS][5]"), header.left(400).constData());
        // The pot's legs at the knob's position, not at the netlist's.
        QVERIFY2(header.contains(" Rt=30001 Rb=70001 "), header.left(400).constData());
    }

    // The plug-in's slider is the netlist's knob, starting where the window has
    // it; nine knobs are refused in the form every export fails in, with no file.
    void pluginExportHasTheKnobsOrRefuses()
    {
        ImportText(TwoKnobs);
        w->Child<QSlider>("tbtreble")->setValue(70);
        const QString path = dir.filePath(QStringLiteral("own.dsp"));
        prompter->push(ChooseFile(path));
        w->Child<QAction>("actFileExportPlugin")->trigger();
        // Checked here and not just in cleanup(), because an answer left over from this export
        // would be used up by the dialogs of the next one.
        QVERIFY(prompter->allUsed());
        const QByteArray dsp = ReadAll(path);
        QCOMPARE(dsp, QByteArray::fromStdString(ExportFaustPlugin(w->ActiveCircuit(), w->LiveDesign())));
        // The slider runs from 0 to 10 and the window's knob from 0 to 100, so position 70 starts
        // it at 7.0.
        QVERIFY2(dsp.contains("hslider(\"treble\", 7.0, 0.0, 10.0, 0.01) : si.smoo"), dsp.constData());

        ImportText(test::NineKnobs().c_str());
        QCOMPARE(w->KnobPositions().size(), std::size_t(9));
        const QString refused = dir.filePath(QStringLiteral("nine.dsp"));
        QString error;
        // The refusal comes after a file has been chosen, so the chooser's answer goes first and
        // the message box's second.
        prompter->push(ChooseFile(refused));
        prompter->push(Note(&error));
        w->Child<QAction>("actFileExportPlugin")->trigger();
        QVERIFY(prompter->allUsed());
        QCOMPARE(error.trimmed(),
                 QStringLiteral("Cannot export %1: the circuit has 9 knobs; a plug-in takes at "
                                "most 8")
                     .arg(refused));
        QVERIFY(!QFile::exists(refused));
    }

    // Saved and opened again in a fresh window: the circuit, its knobs, its
    // edited part and the page shown come back.
    void documentCarriesTheCircuit()
    {
        ImportText(TwoKnobs);
        w->Child<QSlider>("tbtreble")->setValue(70);
        TypeCell("R1", TOwnCircuitPage::ColValue, QStringLiteral("22k"));
        const std::vector<double> curve = Live();
        const QString path = dir.filePath(QStringLiteral("own.qsf"));
        prompter->push(ChooseFile(path));
        QVERIFY(w->actFileSaveAsExecute());
        const QByteArray bytes = ReadAll(path);
        QVERIFY2(bytes.contains("\r\nCircuits=1\r\nCircuit1Caption=Two knobs\r\n"), bytes.constData());
        QVERIFY(bytes.contains("\r\nCircuit1Part.R1=22000\r\n"));
        QVERIFY(bytes.contains("\r\nCircuit1Knob.treble=70\r\n"));
        // Only parts that differ from the netlist are written. C1 was not touched, so its value
        // comes from the netlist text when the document is opened.
        QVERIFY(!bytes.contains("Circuit1Part.C1"));

        // The old window goes first. Assigning straight away would build the new one while the old
        // still had its circuit in the library.
        w.reset();
        w = test::freshMainWindow();
        QVERIFY(w->OpenDocument(path));
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->count(), 9);
        QCOMPARE(w->ActivePageIndex(), 8);
        QCOMPARE(w->State().FTabCaption, QStringLiteral("Two knobs"));
        QCOMPARE(w->KnobPositions(), (std::vector<std::pair<std::string, int>>{{"treble", 70}}));
        QCOMPARE(Cell("R1", TOwnCircuitPage::ColValue), QStringLiteral("22kΩ"));
        QVERIFY(!w->State().FModified);
        // Compared without a tolerance: the netlist, the knob and the part have to come back
        // exactly, or the curve would differ in its last digits.
        QCOMPARE(Live(), curve);
        // Saved again, the same bytes.
        QVERIFY(w->actFileSaveExecute());
        // Saving what was opened must give the same file, so nothing is lost, added or reordered
        // on the way through the window.
        QCOMPARE(ReadAll(path), bytes);
    }

    // A document without imported circuits stays in its format; Open and
    // Revert replace the imported circuits whole, history and all.
    void openAndRevertReplaceTheCircuits()
    {
        const QString plain = dir.filePath(QStringLiteral("plain.qsf"));
        prompter->push(ChooseFile(plain));
        QVERIFY(w->actFileSaveAsExecute());
        const QByteArray original = ReadAll(plain);
        // A file without imported circuits has no key for them at all, not even a count of 0.
        QVERIFY(!original.contains("Circuit"));
        QVERIFY(w->OpenDocument(plain));

        ImportText(TwoKnobs);
        TypeCell("R1", TOwnCircuitPage::ColValue, QStringLiteral("22k"));
        // The import and the cell edit are at least a step each. Without them the empty history
        // after Revert would prove nothing.
        QVERIFY(History.Count() >= 2);
        w->Child<QAction>("actFileRevert")->trigger();
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->count(), 8);
        QCOMPARE(Library().Count(), 8);
        QCOMPARE(w->ActivePageIndex(), 0);
        QCOMPARE(History.Count(), 0);
        QVERIFY(!w->Child<QAction>("actEditUndo")->isEnabled());
        QCOMPARE(CurveCount, 1);
        const QString again = dir.filePath(QStringLiteral("again.qsf"));
        prompter->push(ChooseFile(again));
        QVERIFY(w->actFileSaveAsExecute());
        // The strongest check of the revert: a new save matches the first one byte for byte, so no
        // trace of the circuit is left in the window's state.
        QCOMPARE(ReadAll(again), original);

        // A document with a circuit replaces the one the window has.
        ImportText("Other\nV1 in 0 AC 1\nR1 in out 10k\nR2 out 0 10k\n.end\n");
        const QString own = dir.filePath(QStringLiteral("own.qsf"));
        prompter->push(ChooseFile(own));
        QVERIFY(w->actFileSaveAsExecute());
        ImportText(TwoKnobs);
        // Eight built-in pages, "Other" and "Two knobs". Revert goes back to the saved file, which
        // has "Other" alone, so nine remain.
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->count(), 10);
        w->Child<QAction>("actFileRevert")->trigger();
        QCOMPARE(w->Child<QTabWidget>("PageControl1")->count(), 9);
        QCOMPARE(w->State().FTabCaption, QStringLiteral("Other"));
    }

    // Bad circuit data in a document is refused with its line; nothing changes.
    void badCircuitDataIsRefused()
    {
        ImportText(TwoKnobs);
        w->SetModified(false);
        const QByteArray head = "Tab=Marshall\r\nPos1=50\r\nPos2=50\r\nPos3=50\r\nCircuits=1\r\n"
                                "Circuit1Caption=Mine\r\n";
        struct {
            QByteArray tail;
            const char* message;
        } const cases[] = {
            {"Circuit1Netlist=t\\nV1 in 0 AC 1\\nD1 out 0 d\\n.end\r\n",
             "Line 7: circuit \"Mine\" cannot be read: Line 3"},
            {"Circuit1Netlist=t\\nV1 in 0 AC 1\\nR1 in out 1k\\nR2 out 0 1k\\n\r\nCircuit1Part.R1=-1\r\n",
             "Line 8: \"Circuit1Part.R1\" value \"-1\" is negative"},
            {"Circuit1Netlist=t\\nV1 in 0 AC 1\\nR1 in out 1k\\nR2 out 0 1k\\n\r\nCircuit1Knob.x=5\r\n",
             "Line 8: \"Circuit1Knob.x\" value \"5\" names a knob the circuit does not have"},
        };
        for (const auto& c : cases) {
            const QString path = dir.filePath(QStringLiteral("bad.qsf"));
            QVERIFY(test::writeFile(path, head + c.tail));
            QString why;
            prompter->push(Note(&why));
            // The circuit imported at the start must survive each refusal: still nine pages, the
            // same caption and no modified mark.
            QVERIFY(!w->OpenDocument(path));
            QVERIFY2(why.contains(QString::fromUtf8(c.message)), qPrintable(why));
            QCOMPARE(w->Child<QTabWidget>("PageControl1")->count(), 9);
            QCOMPARE(w->State().FTabCaption, QStringLiteral("Two knobs"));
            QVERIFY(!w->State().FModified);
        }
    }
};

QTEST_MAIN(TestOwnCircuit)
#include "test_owncircuit.moc"
