// The program body: the application, its windows, the event loop.

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QScreen>
#include <QStyle>

#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "model/core/notation.h"
#include "model/gui/aboutbox.h"
#include "ui/gui/platform.h"

namespace {

// The core reads numbers with single-byte separators; a locale whose
// separator is wider keeps the neutral one.
char SingleByte(const QString& s, char fallback)
{
    if (s.size() == 1 && s.at(0).unicode() > 0 && s.at(0).unicode() < 0x80)
        return char(s.at(0).unicode());
    return fallback;
}

qm::NumberFormat LocaleNumberFormat()
{
    const QLocale locale;
    qm::NumberFormat format;
    format.decimalSeparator = SingleByte(locale.decimalPoint(), '.');
    format.thousandSeparator =
        SingleByte(locale.groupSeparator(), format.decimalSeparator == ',' ? ' ' : ',');
    if (format.thousandSeparator == format.decimalSeparator)
        format.thousandSeparator = format.decimalSeparator == ',' ? ' ' : ',';
    return format;
}

} // namespace

int main(int argc, char** argv)
{
    qm::ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
    qm::SetNumberFormat(LocaleNumberFormat());
    QGuiApplication::setWindowIcon(QIcon(qm::QuillmarkIcon(48)));

    qm::TAppWindows windows = qm::CreateAppWindows();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        windows.main->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, windows.main->size(),
                                                      screen->availableGeometry()));
    windows.main->show();
    const int result = app.exec();
    qm::DestroyAppWindows(windows);
    return result;
}
