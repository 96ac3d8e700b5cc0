/*
 * Builds the box that shows the program's name, version and web address, and opens that address
 * when the link is clicked. The constructor creates the widgets once, each under a Qt parent, so
 * deleting the dialog deletes them too. A left click on the link label becomes its clicked signal,
 * which runs labWebSiteClick, and that hands the label's text to FOpenUrl. Showing the dialog
 * centres it again each time.
 */
#include "model/gui/aboutbox.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "quillmark_version.h"
#include "ui/gui/platform.h"

namespace qm {

// The base class handles the event first. Only a release of the left button inside the label
// counts, so pressing on the link and dragging off it before letting go opens nothing.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TdlgAbout::TdlgAbout(QWidget* parent)
    : QDialog(parent), FOpenUrl([](const QString& url) { return ui::openInBrowser(url); })
{
    setObjectName(QStringLiteral("dlgAbout"));
    setWindowTitle(QStringLiteral("About..."));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setFixedWidth(340);

    Shape3 = new QWidget(Panel1);
    Shape3->setObjectName(QStringLiteral("Shape3"));
    Shape3->setFixedSize(40, 40);
    // A plain child widget does not paint its own Window colour unless it fills its background;
    // without this the grey set below would not appear.
    Shape3->setAutoFillBackground(true);
    QPalette grey = Shape3->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    Shape3->setPalette(grey);

    Image2 = new QLabel(Shape3);
    Image2->setObjectName(QStringLiteral("Image2"));
    // Shape3 has no layout, so the icon is placed by hand: 4 + 32 + 4 = 40 leaves an even grey
    // border in the 40 by 40 square. Change both sizes together.
    Image2->setGeometry(4, 4, 32, 32);
    // The program body sets the icon; the box shows the one the program has.
    Image2->setPixmap(QGuiApplication::windowIcon().pixmap(32, 32));

    Label1 = new QLabel(QStringLiteral("Quillmark"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(20);
    title.setBold(true);
    Label1->setFont(title);

    // Read once, here: the box shows the version of the program that created it.
    labFileVersion = new QLabel(Panel1);
    labFileVersion->setObjectName(QStringLiteral("labFileVersion"));
    labFileVersion->setText(QStringLiteral("File version: ") + QStringLiteral(QUILLMARK_VERSION));

    Label2 = new QLabel(
        QStringLiteral("Copyright \u00A9 2026 the Quillmark developers. All rights reserved."), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Wrapping works against the fixed panel width: 340 less the two 14 pixel margins leaves at
    // most 312 for a line. Without it the long texts could not fit.
    Label2->setWordWrap(true);

    Label3 = new QLabel(QStringLiteral("Quillmark models eight passive tone-control networks by loop-current "
                                       "analysis and draws their response from 10 Hz to 29.4 kHz. Circuit "
                                       "models, schematics and plotting by the Quillmark developers; built "
                                       "with the Qt 6 toolkit. Thanks to everyone who measured real circuits "
                                       "and reported what they found."),
                        Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);

    // The label's text is both what the user reads and the address that labWebSiteClick opens, so
    // it must stay a complete address.
    labWebSite = new TLinkLabel(QStringLiteral(QUILLMARK_WEBSITE), Panel1);
    labWebSite->setObjectName(QStringLiteral("labWebSite"));
    labWebSite->setCursor(Qt::PointingHandCursor);
    labWebSite->setToolTip(QStringLiteral("Click to go to the Quillmark web site"));
    QPalette link = labWebSite->palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 255));
    labWebSite->setPalette(link);
    // Starts from the label's current font, so that only the underline differs from the
    // surrounding text.
    QFont linkFont = labWebSite->font();
    linkFont.setUnderline(true);
    labWebSite->setFont(linkFont);
    connect(labWebSite, &TLinkLabel::clicked, this, &TdlgAbout::labWebSiteClick);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(Label1);
    heading->addWidget(labFileVersion);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(Shape3, 0, Qt::AlignTop);
    top->addLayout(heading, 1);

    auto* inside = new QVBoxLayout(Panel1);
    inside->setContentsMargins(14, 14, 14, 14);
    inside->setSpacing(10);
    inside->addLayout(top);
    inside->addWidget(Label2);
    inside->addWidget(Label3);
    inside->addWidget(labWebSite, 0, Qt::AlignLeft);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    // Close ends the dialog through reject, the same way as the Escape key.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);
    outer->addWidget(Panel1);
    outer->addWidget(btnClose, 0, Qt::AlignHCenter);
    // Fixed border: the box keeps the size its contents ask for.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void TdlgAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Falls back to the primary screen when the dialog has none; with no screen at all the box
    // stays where it is.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // The frame rectangle includes the title bar, and move() also positions the frame, so the
        // two agree. A 400 by 300 frame on a 1920 by 1040 available area at the origin gets its
        // top left at (760, 370).
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TdlgAbout::labWebSiteClick()
{
    // Must stay a named local: the cursor is put back when it goes out of scope, after the opener
    // has returned.
    ui::WaitCursor wait;
    // A failure is the browser's to report; the box shows no message of its own.
    if (FOpenUrl)
        FOpenUrl(labWebSite->text());
}

} // namespace qm
