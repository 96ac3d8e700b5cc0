// The program body: the command line, the application, its windows, the event loop.

#include <QFile>
#include <QGuiApplication>
#include <QLocale>

#include <iostream>
#include <string>
#include <vector>

#include "app/core/startargs.h"
#include "app/gui/appicon.h"
#include "app/gui/appwindows.h"
#include "app/gui/mainwindow.h"
#include "model/core/notation.h"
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

qm::TNumberFormat LocaleNumberFormat()
{
    const QLocale locale;
    qm::TNumberFormat format;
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
    // Read before the application object, which needs a display.
    const qm::TStartArgs args = qm::ParseStartArgs(std::vector<std::string>(argv + 1, argv + argc));
    switch (args.action) {
    case qm::TStartArgs::Action::Help:
    case qm::TStartArgs::Action::Version:
        std::cout << args.output << std::flush;
        return std::cout ? 0 : 1;
    case qm::TStartArgs::Action::Error:
        std::cerr << args.message;
        return 2;
    case qm::TStartArgs::Action::Run:
        break;
    }

    qm::ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
    // Wayland compositors find the menu entry, and so the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmark"));
    qm::SetNumberFormat(LocaleNumberFormat());
    QGuiApplication::setWindowIcon(qm::QuillmarkIcons());

    qm::TAppWindows windows = qm::CreateAppWindows();
    qm::ShowMainWindow(windows, QFile::decodeName(QByteArray::fromStdString(args.file)));
    const int result = app.exec();
    qm::DestroyAppWindows(windows);
    return result;
}
