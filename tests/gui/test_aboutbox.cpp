/*
 * Checks the about dialog's texts and look, how it closes, and how a click on the web address
 * handles the wait cursor. Each test makes its own dialog, but the override cursor belongs to the
 * whole application, so one left set would carry over into later tests. The link tests replace the
 * dialog's FOpenUrl callback, which lets them see the call and choose its outcome.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <stdexcept>

#include "app/gui/appicon.h"
#include "model/gui/aboutbox.h"
#include "quillmark_version.h"
#include "testsupport.h"

using namespace qm;

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    // As the program body does before it creates the windows.
    void initTestCase() { QGuiApplication::setWindowIcon(QuillmarkIcons()); }
    void texts();
    void looksLikeALinkAndHasAFixedSize();
    void closeRejects();
    void clickRestoresCursor_data();
    void clickRestoresCursor();
    void throwingOpenerStillRestoresCursor();
};

void TestAboutBox::texts()
{
    TdlgAbout box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About..."));
    QCOMPARE(box.Label1->text(), QStringLiteral("Quillmark"));
    QCOMPARE(box.labFileVersion->text(), QStringLiteral("File version: 1.4.0.60"));
    QCOMPARE(box.labWebSite->text(), QStringLiteral(QUILLMARK_WEBSITE));
    QVERIFY(box.labWebSite->text().startsWith(QStringLiteral("https://")));
    QCOMPARE(box.labWebSite->toolTip(), QStringLiteral("Click to go to the Quillmark web site"));
    QCOMPARE(box.btnClose->text(), QStringLiteral("Close"));
    QVERIFY(box.Label2->wordWrap());
    QVERIFY(box.Label3->wordWrap());
    QVERIFY(!box.Label2->text().isEmpty());
    QVERIFY(!box.Label3->text().isEmpty());

    const QFont title = box.Label1->font();
    QVERIFY(title.bold());
    QCOMPARE(title.pixelSize(), 20);
    QCOMPARE(title.family(), QStringLiteral("Arial"));
}

void TestAboutBox::looksLikeALinkAndHasAFixedSize()
{
    TdlgAbout box;
    box.show();
    // Waits until the window is on screen, so the sizes below are measured after layout.
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QVERIFY(box.labWebSite->font().underline());
    QCOMPARE(box.labWebSite->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(box.labWebSite->cursor().shape(), Qt::PointingHandCursor);

    QCOMPARE(box.minimumSize(), box.maximumSize());
    // Every text fits: the wrapped paragraphs are not cut off by the fixed size.
    for (QLabel* label : {box.Label2, box.Label3})
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->objectName()));

    QCOMPARE(box.Shape3->size(), QSize(40, 40));
    QCOMPARE(box.Image2->size(), QSize(32, 32));
    // Image2's position is taken relative to Shape3; adding Shape3's own position puts both
    // rectangles in the same coordinates.
    QVERIFY(box.Shape3->geometry().contains(box.Image2->geometry().translated(box.Shape3->pos())));
    // The picture is drawn transparent: its corners show the grey square beneath.
    const QImage icon = box.Image2->pixmap().toImage();
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QVERIFY(qAlpha(icon.pixel(16, 16)) > 0);
}

void TestAboutBox::closeRejects()
{
    TdlgAbout box;
    // Rejected is 0, which is also a new dialog's result. Starting from -1 shows that closing
    // really set it.
    box.setResult(-1);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy rejected(&box, &QDialog::rejected);
    QTest::mouseClick(box.btnClose, Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(box.result(), int(QDialog::Rejected));
    QVERIFY(!box.isVisible());
}

void TestAboutBox::clickRestoresCursor_data()
{
    // Qt Test finds this by its _data suffix and runs clickRestoresCursor once per row. The column
    // name must match the one in QFETCH.
    QTest::addColumn<bool>("opened");
    QTest::newRow("browser opened") << true;
    QTest::newRow("opening failed") << false;
}

void TestAboutBox::clickRestoresCursor()
{
    QFETCH(bool, opened);
    test::ScriptedPrompter prompter; // any message box would show up here
    TdlgAbout box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    int calls = 0;
    QString url;
    bool waitingDuringCall = false;
    box.FOpenUrl = [&](const QString& u) {
        ++calls;
        url = u;
        // The cursor has to be read during the call, as it is gone again afterwards. The pointer
        // is null when no override is set.
        const QCursor* c = QGuiApplication::overrideCursor();
        waitingDuringCall = c && c->shape() == Qt::WaitCursor;
        return opened;
    };

    QVERIFY(!QGuiApplication::overrideCursor());
    QTest::mouseClick(box.labWebSite, Qt::LeftButton);

    QCOMPARE(calls, 1);
    QCOMPARE(url, box.labWebSite->text());
    QVERIFY(waitingDuringCall);
    QVERIFY(!QGuiApplication::overrideCursor());
    // Holds for both rows: a failed opening brings up no message box either.
    QCOMPARE(prompter.shown, 0);
}

void TestAboutBox::throwingOpenerStillRestoresCursor()
{
    TdlgAbout box;
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    box.FOpenUrl = [](const QString&) -> bool { throw std::runtime_error("no browser"); };
    bool thrown = false;
    try {
        // Called directly, not through a mouse click, because Qt does not support exceptions
        // passing through its event delivery.
        box.labWebSiteClick();
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Runs initTestCase first, then the other slots in the order they are declared.
QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
