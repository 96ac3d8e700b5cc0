#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/gui/filterdialog.h"
#include "calc/sweep.h"
#include "testsupport.h"

using namespace qm;

namespace {

std::unique_ptr<TdlgDigitalFilter> OpenDialog(QWidget* owner)
{
    const int positions[3] = {50, 50, 50};
    const std::vector<double> live(Curves[0].v, Curves[0].v + PointCount);
    auto d = std::make_unique<TdlgDigitalFilter>(owner, 0, positions, SymbolList, TLoad{}, live);
    d->show();
    return d;
}

} // namespace

class TestFilterKeys : public QObject {
    Q_OBJECT

private slots:
    // Tab walks the settings top to bottom, then the buttons, and wraps.
    void tabWalksTheSettingsInOrder()
    {
        test::ScriptedPrompter prompter;
        auto w = test::freshMainWindow();
        auto d = OpenDialog(w.get());
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QStringList chain;
        for (int i = 0; i < 7; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            chain << (focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                    : focus->objectName());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(chain, QStringList({"cbRate", "edPrewarp", "cbFormat", "rbCurrent", "QPushButton",
                                     "QPushButton", "cbRate"}));
    }

    // Enter on a typed rate saves with it and leaves the standard rates as
    // they are; Esc cancels.
    void enterAcceptsAndEscCancels()
    {
        test::ScriptedPrompter prompter;
        auto w = test::freshMainWindow();
        {
            auto d = OpenDialog(w.get());
            auto* rate = d->findChild<QComboBox*>(QStringLiteral("cbRate"));
            const int standard = rate->count();
            rate->setFocus();
            rate->lineEdit()->selectAll();
            QTest::keyClicks(rate->lineEdit(), QStringLiteral("50000"));
            QTest::keyClick(rate->lineEdit(), Qt::Key_Return);
            QCOMPARE(d->result(), int(QDialog::Accepted));
            QCOMPARE(rate->currentText(), QStringLiteral("50000"));
            QCOMPARE(rate->count(), standard);
        }
        {
            auto d = OpenDialog(w.get());
            QTest::keyClick(d.get(), Qt::Key_Escape);
            QCOMPARE(d->result(), int(QDialog::Rejected));
            QVERIFY(!d->isVisible());
        }
    }

    // A refused rate empties the preview: its message reads as a sentence,
    // and the empty preview keeps a level axis instead of one from nothing.
    void refusedSettingsKeepASaneView()
    {
        test::ScriptedPrompter prompter;
        auto w = test::freshMainWindow();
        auto d = OpenDialog(w.get());
        const auto shown = d->Preview->LevelAxis();
        QVERIFY(shown.first < shown.second && shown.second >= -10);
        d->cbRate->setCurrentText(QStringLiteral("4800030000"));
        QVERIFY(d->Preview->Digital().empty());
        QVERIFY2(d->labProblem->text().startsWith(QStringLiteral("Sample rate 4800030000")),
                 qPrintable(d->labProblem->text()));
        QCOMPARE(d->Preview->LevelAxis(), std::make_pair(-20.0, 0.0));
    }
};

QTEST_MAIN(TestFilterKeys)
#include "test_filterkeys.moc"
