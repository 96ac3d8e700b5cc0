#include "model/gui/aboutbox.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "quillmark_version.h"
#include "ui/gui/platform.h"

namespace qm {

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

QPixmap QuillmarkIcon(int size)
{
    // Drawn on a 48-unit grid, the same picture as packaging/quillmark.svg.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 48.0, size / 48.0);

    p.setPen(QPen(QColor(0x5a, 0x64, 0x70), 1.5));
    p.setBrush(QColor(0x1b, 0x21, 0x2a));
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 7, 7);

    p.setPen(QPen(QColor(0x3a, 0x44, 0x50), 1));
    for (double x : {14.0, 24.0, 34.0})
        p.drawLine(QPointF(x, 8), QPointF(x, 40));
    for (double y : {16.0, 24.0, 32.0})
        p.drawLine(QPointF(7, y), QPointF(41, y));

    // A tone-stack response: full bass, a scooped middle, rising treble.
    QPainterPath curve(QPointF(7, 15));
    curve.cubicTo(QPointF(15, 15), QPointF(18, 31), QPointF(25, 31));
    curve.cubicTo(QPointF(32, 31), QPointF(35, 13), QPointF(41, 11));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x2e, 0xe6, 0x5a), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);
    return pixmap;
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
    Shape3->setAutoFillBackground(true);
    QPalette grey = Shape3->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    Shape3->setPalette(grey);

    Image2 = new QLabel(Shape3);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(4, 4, 32, 32);
    Image2->setPixmap(QuillmarkIcon(32));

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
    Label2->setWordWrap(true);

    Label3 = new QLabel(QStringLiteral("Quillmark models eight passive tone-control networks by loop-current "
                                       "analysis and draws their response from 10 Hz to 29.4 kHz. Circuit "
                                       "models, schematics and plotting by the Quillmark developers; built "
                                       "with the Qt 6 toolkit. Thanks to everyone who measured real circuits "
                                       "and reported what they found."),
                        Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);

    labWebSite = new TLinkLabel(QStringLiteral(QUILLMARK_WEBSITE), Panel1);
    labWebSite->setObjectName(QStringLiteral("labWebSite"));
    labWebSite->setCursor(Qt::PointingHandCursor);
    labWebSite->setToolTip(QStringLiteral("Click to go to the Quillmark web site"));
    QPalette link = labWebSite->palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 255));
    labWebSite->setPalette(link);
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
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TdlgAbout::labWebSiteClick()
{
    ui::WaitCursor wait;
    // A failure is the browser's to report; the box shows no message of its own.
    if (FOpenUrl)
        FOpenUrl(labWebSite->text());
}

} // namespace qm
