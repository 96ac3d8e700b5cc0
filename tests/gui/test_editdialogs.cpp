#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include "circuit/core/circuit.h"
#include "history/core/history.h"
#include "circuit/core/builtins.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "model/gui/editdialogs.h"
#include "testsupport.h"

using namespace qm;

namespace {

QLabel* CaptionOf(QDialog* d, QWidget* field)
{
    for (QLabel* l : d->findChildren<QLabel*>())
        if (l->buddy() == field)
            return l;
    return nullptr;
}

TdlgEditBase* DialogOf(const TEditDialogs& e, int index)
{
    TdlgEditBase* all[] = {e.generator, e.resistor, e.capacitor, e.pot, e.inductor};
    return all[index];
}

} // namespace

class TestEditDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dialogsShowTheirCaptionsAndButtons_data();
    void dialogsShowTheirCaptionsAndButtons();
    void potStyleItems();
    void activationSelectsTheWholeValue();
    void editThroughTheList_data();
    void editThroughTheList();
    void cancelRecordsNothing();
    void keyboardFollowsTheLayout_data();
    void keyboardFollowsTheLayout();

private:
    TEditDialogs FDialogs{};
};

void TestEditDialogs::initTestCase()
{
    SetNumberFormat({'.', ','});
    if (SymbolList.Count() == 0)
        BuildCatalogue(SymbolList);
    FDialogs = CreateEditDialogs();
    // Created once: a second call hands back the same five.
    const TEditDialogs again = CreateEditDialogs();
    for (int i = 0; i < 5; ++i) {
        QVERIFY(DialogOf(FDialogs, i));
        QCOMPARE(DialogOf(again, i), DialogOf(FDialogs, i));
    }
}

void TestEditDialogs::cleanup()
{
    // Back to the catalogue's defaults for the next case.
    for (const TCircuit& circuit : BuiltInCircuits())
        for (const TCircuitPart* c : circuit.UserParts()) {
            std::string info = FormatGeneral(c->value);
            if (c->kind == TSymbolKind::Pot)
                info.append(1, '|').append(std::to_string(c->taper));
            if (c->kind == TSymbolKind::Inductor)
                info.append(1, '|').append(FormatGeneral(c->dcResistance));
            SymbolList.SetInfo(circuit.IdOf(*c), info);
        }
    History.Clear();
}

void TestEditDialogs::dialogsShowTheirCaptionsAndButtons_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field");
    QTest::newRow("generator") << 0 << "Edit generator properties"
                               << "Generator source resistance";
    QTest::newRow("resistor") << 1 << "Edit resistor properties"
                              << "Resistance";
    QTest::newRow("capacitor") << 2 << "Edit capacitor properties"
                               << "Capacitor value";
    QTest::newRow("pot") << 3 << "Edit potentiometer properties"
                         << "Potentiometer value";
    QTest::newRow("inductor") << 4 << "Edit inductor properties"
                              << "Inductor value";
}

void TestEditDialogs::dialogsShowTheirCaptionsAndButtons()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, field);
    TdlgEditBase* d = DialogOf(FDialogs, index);
    QCOMPARE(d->windowTitle(), title);
    QCOMPARE(d->edtSource->objectName(), QStringLiteral("edtSource"));
    QLabel* caption = CaptionOf(d, d->edtSource);
    QVERIFY(caption);
    QCOMPARE(caption->text(), field);
    QCOMPARE(d->btnOK->text(), QStringLiteral("OK"));
    QVERIFY(d->btnOK->isDefault());
    QCOMPARE(d->btnCancel->text(), QStringLiteral("Cancel"));
    QVERIFY(!d->btnCancel->isDefault());

    // A sunken horizontal line between the fields and the buttons.
    QFrame* bevel = nullptr;
    for (QFrame* f : d->findChildren<QFrame*>())
        if (f->frameShape() == QFrame::HLine && f->frameShadow() == QFrame::Sunken)
            bevel = f;
    QVERIFY(bevel);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QVERIFY(bevel->geometry().top() > d->edtSource->geometry().bottom());
    QVERIFY(bevel->geometry().bottom() < d->btnOK->geometry().top());
    if (index == 4) {
        auto* inductor = static_cast<TdlgEditInductor*>(d);
        QCOMPARE(CaptionOf(d, inductor->edtRes)->text(), QStringLiteral("DC resistance"));
        QVERIFY(bevel->geometry().top() > inductor->edtRes->geometry().bottom());
    }

    // Fixed size, centred on the screen.
    QCOMPARE(d->minimumSize(), d->maximumSize());
    const QPoint centre = d->screen()->availableGeometry().center();
    QVERIFY(std::abs(d->frameGeometry().center().x() - centre.x()) <= 20);
    QVERIFY(std::abs(d->frameGeometry().center().y() - centre.y()) <= 40);

    // OK and Cancel close with their results.
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    d->show();
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QVERIFY(!d->isVisible());
}

void TestEditDialogs::potStyleItems()
{
    TdlgEditPot* pot = FDialogs.pot;
    QCOMPARE(pot->rgStyle->title(), QStringLiteral("Style"));
    QStringList items;
    for (QRadioButton* b : pot->rgStyle->findChildren<QRadioButton*>())
        items << b->text();
    QCOMPARE(items, (QStringList{"Linear", "Log type A", "Log type B"}));
    for (int i = 0; i < 3; ++i) {
        pot->SetItemIndex(i);
        QCOMPARE(pot->ItemIndex(), i);
        QVERIFY(pot->rgStyle->findChildren<QRadioButton*>().at(i)->isChecked());
    }
    pot->SetItemIndex(7);
    QCOMPARE(pot->ItemIndex(), -1);
}

void TestEditDialogs::activationSelectsTheWholeValue()
{
    for (int i = 0; i < 5; ++i) {
        TdlgEditBase* d = DialogOf(FDialogs, i);
        // Leave the focus on OK with nothing selected, as after an earlier use.
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        d->btnOK->setFocus();
        d->hide();
        d->edtSource->setText(QStringLiteral("250kΩ"));
        d->edtSource->deselect();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->edtSource));
        QCOMPARE(d->edtSource->selectedText(), QStringLiteral("250kΩ"));
        // Typing replaces the shown value; Enter is OK.
        QTest::keyClicks(d->edtSource, QStringLiteral("47k"));
        QCOMPARE(d->edtSource->text(), QStringLiteral("47k"));
        QTest::keyClick(d->edtSource, Qt::Key_Return);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(!d->isVisible());
    }
}

void TestEditDialogs::editThroughTheList_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("before");    // info set first; empty: the default
    QTest::addColumn<QStringList>("shown"); // edtSource, edtRes or style index
    QTest::addColumn<QStringList>("typed"); // edtSource, edtRes or style index
    QTest::addColumn<QString>("caption");   // afterwards
    QTest::addColumn<QString>("info");      // afterwards
    QTest::addColumn<QString>("undo");      // empty: no entry recorded
    QTest::addColumn<QString>("redo");
    QTest::addColumn<QString>("refused"); // the reason the rollback shows; empty: none

    QTest::newRow("resistor 220k") << "FR1"
                                   << "" << QStringList{"100kΩ"} << QStringList{"220k"} << "220kΩ"
                                   << "220000"
                                   << "100000"
                                   << "220000"
                                   << "";
    QTest::newRow("unchanged capacitor is still recorded")
        << "FC2"
        << "" << QStringList{"100nF"} << QStringList{"100nF"} << "100nF"
        << "1E-7"
        << "1E-7"
        << "1E-7"
        << "";
    QTest::newRow("4n7 rolls back") << "FC2"
                                    << "" << QStringList{"100nF"} << QStringList{"4n7"} << "100nF"
                                    << "1E-7"
                                    << ""
                                    << ""
                                    << "\"4n7\" is not a value: type a number";
    QTest::newRow("1u") << "FC2"
                        << "" << QStringList{"100nF"} << QStringList{"1u"} << "1000nF"
                        << "1E-6"
                        << "1E-7"
                        << "1E-6"
                        << "";
    QTest::newRow("generator") << "HG"
                               << "" << QStringList{"48.4kΩ"} << QStringList{"10k"} << "10kΩ"
                               << "10000"
                               << "48400"
                               << "10000"
                               << "";
    QTest::newRow("pot to Log type B")
        << "FR2"
        << "" << QStringList{"250kΩ", "1"} << QStringList{"250kΩ", "2"} << "250kΩ"
        << "250000|2"
        << "250000|1"
        << "250000|2"
        << "";
    QTest::newRow("pot taper waits for a readable value")
        << "FR2"
        << "" << QStringList{"250kΩ", "1"} << QStringList{"xyz", "2"} << "250kΩ"
        << "250000|1"
        << ""
        << ""
        << "\"xyz\" is not a value";
    QTest::newRow("inductor DC resistance")
        << "SL1"
        << "" << QStringList{"6H", "600Ω"} << QStringList{"6H", "400"} << "6H"
        << "6|400"
        << "6|600"
        << "6|400"
        << "";
    QTest::newRow("inductor keeps both on a bad DC resistance")
        << "SL1"
        << "" << QStringList{"6H", "600Ω"} << QStringList{"10", "abc"} << "6H"
        << "6|600"
        << ""
        << ""
        << "DC resistance \"abc\" is not a value";
    // No passive part is negative; 0 takes a capacitor out.
    QTest::newRow("negative resistor rolls back")
        << "FR1"
        << "" << QStringList{"100kΩ"} << QStringList{"-1k"} << "100kΩ"
        << "100000"
        << ""
        << ""
        << "\"-1k\" is negative: a resistance must be 0 or from 1 mΩ to 1 GΩ";
    QTest::newRow("pot beyond the range rolls back")
        << "FR2"
        << "" << QStringList{"250kΩ", "1"} << QStringList{"1e100", "2"} << "250kΩ"
        << "250000|1"
        << ""
        << ""
        << "\"1e100\" is out of range";
    // Too small for a double: refused as the range's ends are, never taken as 0 (open).
    QTest::newRow("capacitor below the doubles rolls back")
        << "FC2"
        << "" << QStringList{"100nF"} << QStringList{"1e-400"} << "100nF"
        << "1E-7"
        << ""
        << ""
        << "\"1e-400\" is out of range: a capacitance must be 0 or from 1 fF to 1 mF";
    QTest::newRow("resistor whose multiplier takes it below the doubles rolls back")
        << "FR1"
        << "" << QStringList{"100kΩ"} << QStringList{"1e-315p"} << "100kΩ"
        << "100000"
        << ""
        << ""
        << "\"1e-315p\" is out of range: a resistance must be 0 or from 1 mΩ to 1 GΩ";
    QTest::newRow("capacitor at 0") << "FC2"
                                    << "" << QStringList{"100nF"} << QStringList{"0"} << "0pF"
                                    << "0"
                                    << "1E-7"
                                    << "0"
                                    << "";
    // A taper code no style item stands for stays when no item is chosen.
    QTest::newRow("unknown taper kept")
        << "FR2"
        << "250000|7" << QStringList{"250kΩ", "-1"} << QStringList{"220k", "-1"} << "220kΩ"
        << "220000|7"
        << "250000|7"
        << "220000|7"
        << "";
}

void TestEditDialogs::editThroughTheList()
{
    QFETCH(QString, id);
    QFETCH(QString, before);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, typed);
    QFETCH(QString, caption);
    QFETCH(QString, info);
    QFETCH(QString, undo);
    QFETCH(QString, redo);
    QFETCH(QString, refused);

    const std::string key = id.toStdString();
    if (!before.isEmpty()) {
        // No info text admits a taper code beyond 2; such a pot can only be made directly.
        const QStringList parts = before.split(QLatin1Char('|'));
        if (parts.size() == 2 && parts[1].toInt() > 2)
            SymbolList.AddPot(key, parts[0].toDouble(), std::uint8_t(parts[1].toInt()));
        else
            SymbolList.SetInfo(key, before.toStdString());
    }
    const TSymbolKind kind = SymbolList.Objects(SymbolList.IndexOf(key))->Kind();
    test::ScriptedPrompter prompter;
    QStringList seen;
    QString title, box;
    prompter.push([&](QDialog& dialog) {
        title = dialog.windowTitle();
        auto& d = static_cast<TdlgEditBase&>(dialog);
        seen << d.edtSource->text();
        d.edtSource->setText(typed[0]);
        if (kind == TSymbolKind::Pot) {
            auto& pot = static_cast<TdlgEditPot&>(dialog);
            seen << QString::number(pot.ItemIndex());
            if (typed[1].toInt() >= 0)
                pot.rgStyle->findChildren<QRadioButton*>().at(typed[1].toInt())->click();
        }
        if (kind == TSymbolKind::Inductor) {
            auto& ind = static_cast<TdlgEditInductor&>(dialog);
            seen << ind.edtRes->text();
            ind.edtRes->setText(typed[1]);
        }
        return int(QDialog::Accepted);
    });
    if (!refused.isEmpty())
        prompter.push([&](QDialog& dialog) {
            if (auto* b = qobject_cast<QMessageBox*>(&dialog); b && b->objectName() == "msgRefused")
                box = b->text();
            return int(QMessageBox::Ok);
        });
    const int entries = History.Count();
    SymbolList.Edit(key);

    QCOMPARE(prompter.shown, refused.isEmpty() ? 1 : 2);
    QVERIFY(prompter.unexpected.isEmpty());
    QVERIFY2(box.contains(refused) && (refused.isEmpty() || box.contains("The component keeps its value.")),
             qPrintable(box));
    const QString titles[] = {"Edit generator properties", "Edit resistor properties",
                              "Edit potentiometer properties", "Edit capacitor properties",
                              "Edit inductor properties"};
    QCOMPARE(title, titles[int(kind)]);
    QCOMPARE(seen, shown);
    QCOMPARE(QString::fromStdString(SymbolList.GetCaption(key)), caption);
    QCOMPARE(QString::fromStdString(SymbolList.GetInfo(key)), info);
    if (undo.isEmpty()) {
        QCOMPARE(History.Count(), entries);
    } else {
        QCOMPARE(History.Count(), entries + 1);
        const TStackHistoryEntry* e = History.Last();
        QCOMPARE(e->RCommand, hcParamChange);
        QCOMPARE(e->UCommand, hcParamChange);
        QCOMPARE(QString::fromStdString(e->Note), QStringLiteral("change ") + id);
        QCOMPARE(QString::fromStdString(e->UString), undo);
        QCOMPARE(QString::fromStdString(e->RString), redo);
    }
}

void TestEditDialogs::cancelRecordsNothing()
{
    test::ScriptedPrompter prompter;
    prompter.push([](QDialog& dialog) {
        static_cast<TdlgEditBase&>(dialog).edtSource->setText(QStringLiteral("1u"));
        return int(QDialog::Rejected);
    });
    prompter.push([](QDialog& dialog) {
        auto& pot = static_cast<TdlgEditPot&>(dialog);
        pot.edtSource->setText(QStringLiteral("1M"));
        pot.SetItemIndex(0);
        return int(QDialog::Rejected);
    });
    SymbolList.Edit("FC2");
    SymbolList.Edit("FR2");
    QCOMPARE(prompter.shown, 2);
    QVERIFY(prompter.allUsed());
    QCOMPARE(History.Count(), 0);
    QCOMPARE(SymbolList.GetInfo("FC2"), std::string("1E-7"));
    QCOMPARE(SymbolList.GetInfo("FR2"), std::string("250000|1"));
}

void TestEditDialogs::keyboardFollowsTheLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("stops"); // focus after each Tab, from edtSource round to it
    const QStringList buttons{"btnOK", "btnCancel", "edtSource"};
    QTest::newRow("resistor") << 1 << buttons;
    QTest::newRow("pot: the Style group, at its checked item") << 3 << QStringList{"rgStyle2"} + buttons;
    QTest::newRow("inductor: the DC resistance") << 4 << QStringList{"edtRes"} + buttons;
}

// Tab walks the dialog as it is laid out, and Enter does what the focused
// button says: a user who tabs to Cancel and presses Enter changes nothing.
void TestEditDialogs::keyboardFollowsTheLayout()
{
    QFETCH(int, index);
    QFETCH(QStringList, stops);
    TdlgEditBase* d = DialogOf(FDialogs, index);
    if (index == 3)
        FDialogs.pot->SetItemIndex(2);
    d->show();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->edtSource));
    for (const QString& stop : stops) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), stop);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->btnCancel));
    if (index == 3) {
        // Within the group the arrows choose; the Tab stop follows the choice.
        FDialogs.pot->findChild<QRadioButton*>(QStringLiteral("rgStyle2"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("rgStyle1"));
        QCOMPARE(FDialogs.pot->ItemIndex(), 1);
        d->btnOK->setFocus();
        QTest::keyClick(d->btnOK, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("rgStyle1"));
    }

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d));
        d->btnCancel->setFocus();
        QTest::keyClick(d->btnCancel, key);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));

        // Back in a field, Enter is OK again.
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d));
        QTest::keyClick(d->edtSource, key);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }
}

QTEST_MAIN(TestEditDialogs)
#include "test_editdialogs.moc"
