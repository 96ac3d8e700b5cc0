/*
 * Checks a dialog that lists undo/redo records against a TStackHistory filled by hand, without a
 * main window. Fill() creates a known set of records and Row() turns a line of the list into
 * strings, so that whole rows can be compared. The dialog works on the history it was given but
 * copies it into the list on being shown, so a test has to hide and show it again to see later
 * changes.
 */
#include <QHeaderView>
#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>
#include <QtTest>

#include "history/core/history.h"
#include "history/gui/historydialog.h"

using namespace qm;

class TestHistoryDialog : public QObject {
    Q_OBJECT

private slots:
    void layout();
    void rowsAndMarker();
    void rebuiltOnEveryShow();
};

namespace {

// Bass move, tab change, component edit; then one undo, so entry 2 is next to redo.
void Fill(TStackHistory& h)
{
    // Undo() below has nothing to restore here, so the handlers are empty; just the records and
    // the position count.
    h.OnUndo = [](const TStackHistoryEntry&) {};
    h.OnRedo = [](const TStackHistoryEntry&) {};
    // The merged record keeps the oldest undo value and the newest redo value: 50 to 60 followed
    // by 50 to 70 becomes one record with 50 and 70.
    h.AddControlChange("Bass", 50, 60, "Bass control change");
    h.AddControlChange("Bass", 50, 70, "Bass control change"); // merges into the first
    h.AddTabChange("Marshall", "Vox", 0, 2);
    h.AddParamChange("FR1", "100000", "220000");
    // Undoing moves the position from 3 back to 2 but keeps the record, so the count remains 3.
    h.Undo();
}

QStringList Row(const QTreeWidget* list, int row)
{
    QStringList cells;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; c < list->columnCount(); ++c)
        cells << item->text(c);
    return cells;
}

} // namespace

void TestHistoryDialog::layout()
{
    // The history is declared before the dialog and so outlives it, which matters because the
    // dialog reads it again when shown.
    TStackHistory h;
    TdlgHistory dlg(h);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Undo/redo history"));
    // Equal minimum and maximum sizes make the dialog fixed in size.
    QCOMPARE(dlg.minimumSize(), QSize(902, 572));
    QCOMPARE(dlg.maximumSize(), QSize(902, 572));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.lvwHistory->geometry(), dlg.rect()); // the list fills the dialog
    QCOMPARE(dlg.lvwHistory->topLevelItemCount(), 0);

    const struct {
        const char* caption;
        int width;
    } columns[] = {
        {"Index", 56},    {"Address", 73}, {"RCommand", 98}, {"RInt", 46},    {"RFloat", 62}, {"RString", 68},
        {"UCommand", 99}, {"UInt", 47},    {"UFloat", 63},   {"UString", 69}, {"Note", 53},
    };
    QCOMPARE(dlg.lvwHistory->columnCount(), int(std::size(columns)));
    for (int i = 0; i < int(std::size(columns)); ++i) {
        QCOMPARE(dlg.lvwHistory->headerItem()->text(i), QString::fromLatin1(columns[i].caption));
        // An empty list leaves every column at its starting width.
        QCOMPARE(dlg.lvwHistory->columnWidth(i), columns[i].width);
    }
}

void TestHistoryDialog::rowsAndMarker()
{
    TStackHistory h;
    Fill(h);
    QCOMPARE(h.Count(), 3);
    QCOMPARE(h.Position(), 2);

    TdlgHistory dlg(h);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTreeWidget* list = dlg.lvwHistory;
    QCOMPARE(list->topLevelItemCount(), 3);

    // Columns: Index, Address, RCommand, RInt, RFloat, RString, UCommand, UInt, UFloat, UString, Note.
    const QStringList expected[] = {
        {"0", "", "ControlChange", "70", "0", "Bass", "ControlChange", "50", "0", "Bass",
         "Bass control change"},
        {"1", "", "TabChange", "2", "0", "Vox", "TabChange", "0", "0", "Marshall", "tab change to Vox"},
        {"2 *", "", "ParamChange", "0", "0", "220000", "ParamChange", "0", "0", "100000", "change FR1"},
    };
    QSet<QString> addresses;
    for (int r = 0; r < 3; ++r) {
        // The address differs from run to run, so it is checked separately and then blanked to
        // match the empty cell in the expected row.
        QStringList row = Row(list, r);
        const QString address = row[1];
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(address).hasMatch(),
                 qPrintable(address));
        // The column shows the low 32 bits of the record's own address as eight upper-case hex
        // digits, padded with zeros: 0x1234 would read 00001234.
        const auto low32 = quint64(reinterpret_cast<quintptr>(&h.Items(r))) & 0xFFFFFFFFu;
        QCOMPARE(address, QString::number(low32, 16).toUpper().rightJustified(8, QLatin1Char('0')));
        addresses.insert(address);
        row[1].clear();
        QCOMPARE(row, expected[r]);
    }
    // Three different addresses show that the rows refer to three separate records.
    QCOMPARE(addresses.size(), 3);

    // Contents wider than a starting width widen the column; none shrinks below it.
    QVERIFY(list->columnWidth(10) >=
            list->fontMetrics().horizontalAdvance(QStringLiteral("Bass control change")));
    QVERIFY(list->columnWidth(3) >= 46);
}

void TestHistoryDialog::rebuiltOnEveryShow()
{
    TStackHistory h;
    Fill(h);
    TdlgHistory dlg(h);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.lvwHistory->topLevelItemCount(), 3);
    // A widget that is already visible gets no new show event, so the dialog must be hidden before
    // show() can rebuild the list.
    dlg.hide();

    // A new record drops the undone edit; with nothing left to redo no row is marked.
    h.AddResetControls(80, 50, 7);
    QCOMPARE(h.Count(), 3);
    QCOMPARE(h.Position(), 3);
    QCOMPARE(dlg.lvwHistory->topLevelItemCount(), 3);
    QCOMPARE(dlg.lvwHistory->topLevelItem(2)->text(2),
             QStringLiteral("ParamChange")); // still the old snapshot

    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTreeWidget* list = dlg.lvwHistory;
    QCOMPARE(list->topLevelItemCount(), 3);
    for (int r = 0; r < 3; ++r)
        QVERIFY2(!list->topLevelItem(r)->text(0).contains(QLatin1Char('*')), qPrintable(QString::number(r)));
    // mid(2) skips the index and the address. The three settings are packed into one decimal
    // number: 80 * 1000000 + 50 * 1000 + 7 = 80050007.
    QCOMPARE(Row(list, 2).mid(2), QStringList({"ResetControls", "0", "0", "", "ResetControls", "80050007",
                                               "0", "", "reset controls"}));

    // Emptied history: an empty list.
    dlg.hide();
    h.Clear();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The tree widget itself survives the rebuild, so the pointer taken earlier is still good; its
    // items are what get replaced.
    QCOMPARE(list->topLevelItemCount(), 0);
}

QTEST_MAIN(TestHistoryDialog)
#include "test_historydialog.moc"
