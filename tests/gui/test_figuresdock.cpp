#include <QtTest>

#include <QAction>
#include <QDockWidget>
#include <QScreen>

#include "testsupport.h"

using namespace qm;

class TestFiguresDock : public QObject {
    Q_OBJECT

private slots:
    // Opening the Figures panel widens the window; the wider window stays on
    // the screen instead of running off its right edge.
    void openingThePanelKeepsTheWindowOnScreen()
    {
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        for (const int left : {0, 200, room.width() / 2}) {
            test::ScriptedPrompter prompter;
            ResetProgramState();
            TfrmMain w;
            w.move(room.left() + left, room.top() + 20);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            const int before = w.frameGeometry().width();
            w.Child<QAction>("actPlotFigures")->trigger();
            QVERIFY(!w.Child<QDockWidget>("FiguresDock")->isHidden());
            const QRect frame = w.frameGeometry();
            const QString at = QString::number(left);
            QVERIFY2(frame.width() > before, qPrintable(at));
            // Moved left only as far as needed, never past the screen's left edge.
            if (frame.width() <= room.width())
                QVERIFY2(frame.right() <= room.right(), qPrintable(at));
            else
                QCOMPARE(frame.left(), room.left());
            QVERIFY2(frame.left() >= room.left(), qPrintable(at));
            QVERIFY2(frame.left() <= room.left() + left, qPrintable(at));
        }
    }
};

QTEST_MAIN(TestFiguresDock)
#include "test_figuresdock.moc"
