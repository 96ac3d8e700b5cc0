#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/filterdialog.h"
#include "calc/sweep.h"
#include "circuit/core/builtins.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "testsupport.h"

using namespace qm;

namespace {

std::unique_ptr<TdlgDigitalFilter> OpenDialog(QWidget* owner, std::string_view key = "marshall")
{
    const std::vector<double> live(Curves[0].v, Curves[0].v + PointCount);
    const TCircuit& circuit = Library().Get(key);
    auto d =
        std::make_unique<TdlgDigitalFilter>(owner, circuit, DesignFromList(circuit, {}, SymbolList), live);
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

    // The preview designs the filter at every key, so "1e-320" passed through
    // "1e-3" and ended at a subnormal prewarp that crashed the window. Each
    // step below 1 Hz is refused, and mending the text brings the preview back.
    void typingATinyPrewarpIsRefusedAtEveryKey()
    {
        test::ScriptedPrompter prompter;
        auto w = test::freshMainWindow();
        auto d = OpenDialog(w.get(), "big-muff");
        auto* save = d->Buttons->button(QDialogButtonBox::Ok);
        d->edPrewarp->setFocus();
        for (const QChar key : QStringLiteral("1e-320")) {
            QTest::keyClicks(d->edPrewarp, QString(key));
            const bool below = d->edPrewarp->text().toDouble() < 1;
            QCOMPARE(save->isEnabled(), !below);
            QCOMPARE(d->Preview->Digital().empty(), below);
        }
        QCOMPARE(d->labProblem->text(), QStringLiteral("Prewarp frequency 1e-320 Hz is below 1 Hz"));
        d->edPrewarp->selectAll();
        QTest::keyClicks(d->edPrewarp, QStringLiteral("1000"));
        QVERIFY(save->isEnabled());
        QVERIFY(!d->Preview->Digital().empty());
        QVERIFY(d->labProblem->text().isEmpty());
    }

    // A message that wraps gets its lines: once the preview covered the first.
    void aWrappedProblemIsNotCoveredByThePreview()
    {
        test::ScriptedPrompter prompter;
        auto w = test::freshMainWindow();
        auto d = OpenDialog(w.get());
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        d->resize(d->minimumSizeHint().width(), d->height());
        d->edPrewarp->setText(QStringLiteral("30000.123456"));
        QVERIFY(d->labProblem->text().contains(QStringLiteral("Nyquist")));
        QTRY_VERIFY(d->labProblem->heightForWidth(d->labProblem->width()) >
                    d->labProblem->fontMetrics().lineSpacing()); // it does wrap here
        QApplication::processEvents();
        QVERIFY2(d->labProblem->height() >= d->labProblem->heightForWidth(d->labProblem->width()),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(d->labProblem->height())
                                .arg(d->labProblem->heightForWidth(d->labProblem->width()))));
        QVERIFY(d->labProblem->geometry().top() > d->Preview->geometry().bottom());
        QVERIFY(d->labProblem->geometry().bottom() < d->Buttons->geometry().top());
    }
};

QTEST_MAIN(TestFilterKeys)
#include "test_filterkeys.moc"
