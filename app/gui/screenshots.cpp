// Renders the real main window and every schematic page to PNG, so the pictures
// in the README and docs/ always show the program as it is built.
//
//   quillmark-screenshots [output-dir] [--dialogs]
//
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen); the `screenshots`
// build target does so and writes into docs/. With --dialogs the about box and
// the history view are rendered too.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QAction>
#include <QPixmap>
#include <QSlider>
#include <QTabWidget>
#include <cstdio>
#include <exception>

#include "app/gui/appicon.h"
#include "app/gui/appwindows.h"
#include "ui/gui/filewriter.h"
#include "app/gui/mainwindow.h"
#include "history/core/history.h"
#include "history/gui/historydialog.h"
#include "model/core/notation.h"
#include "model/gui/aboutbox.h"
#include "plot/gui/plotter.h"

namespace {

// "Big muff" -> "big-muff"
QString FileStem(QString caption)
{
    caption.remove(QLatin1Char('&'));
    return caption.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

// The widget drawn at `ratio` device pixels per pixel, for crisp pictures on dense screens.
QPixmap Render(QWidget* widget, qreal ratio)
{
    QPixmap pixmap(widget->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(widget->palette().color(widget->backgroundRole()));
    widget->render(&pixmap);
    return pixmap;
}

class TWriter {
public:
    explicit TWriter(QDir dir) : FDir(std::move(dir)) {}
    void Save(const QPixmap& pixmap, const QString& name)
    {
        const QString path = FDir.filePath(name);
        QByteArray png;
        QBuffer buffer(&png);
        QString why = QStringLiteral("the picture could not be made");
        if (!pixmap.isNull() && buffer.open(QIODevice::WriteOnly) && pixmap.save(&buffer, "PNG"))
            why = qm::ui::writeFileAtomically(path, png);
        if (!why.isEmpty()) {
            std::fprintf(stderr, "quillmark-screenshots: could not write %s: %s\n", qPrintable(path),
                         qPrintable(why));
            ++FFailures;
            return;
        }
        std::printf("%s (%dx%d)\n", qPrintable(QFileInfo(path).absoluteFilePath()), pixmap.width(),
                    pixmap.height());
    }
    int Failures() const { return FFailures; }

private:
    QDir FDir;
    int FFailures = 0;
};

int Run(const QString& outDir, bool dialogs)
{
    QDir dir(outDir);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "quillmark-screenshots: cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    TWriter writer(dir);

    qm::ResetProgramState();
    // Pictures for the docs use one fixed decimal separator, whatever the build machine's locale.
    qm::SetNumberFormat(qm::TNumberFormat{});
    qm::TfrmMain window;
    window.show();
    QApplication::processEvents();
    writer.Save(window.grab(), QStringLiteral("main-window.png"));

    const int startPage = window.ActivePageIndex();
    const QTabWidget* pages = window.Child<QTabWidget>("PageControl1");
    for (int i = 0; i < pages->count(); ++i) {
        window.SelectPage(i);
        QApplication::processEvents();
        writer.Save(Render(pages->widget(i), 2.0),
                    QStringLiteral("schematic-%1.png").arg(FileStem(pages->tabText(i))));
    }
    window.SelectPage(startPage);

    {
        // The measuring plot: a sweep with its legend, markers at 100 Hz and 1 kHz, the
        // cursor near 3 kHz and the key figures beside it.
        const QSize size = window.size();
        window.resize(size.width() + 420, size.height() + 120);
        window.Child<QAction>("actPlotCycleColour")->trigger(); // a colour of its own for every snapshot
        window.Child<QAction>("actPlotExample")->trigger();
        window.Child<QAction>("actPlotFigures")->trigger();
        QApplication::processEvents();
        qm::TPlotter* plot = window.Child<qm::TPlotter>("FPlotter");
        auto xAt = [plot](int point) { return plot->XPos()[point - qm::FirstPoint]; };
        for (int point : {256, 384}) {
            plot->SetCursorPoint(point);
            plot->DropMarker();
        }
        const QPointF at(xAt(444), plot->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
        QApplication::processEvents();
        writer.Save(window.grab(), QStringLiteral("plot-readout.png"));
        window.Child<QAction>("actPlotFigures")->trigger();
        window.Child<QAction>("actPlotCycleColour")->trigger();
        plot->ClearMarkers();
        plot->HideCursor();
        window.Child<QAction>("actPlotClear")->trigger();
        window.resize(size);
        QApplication::processEvents();
    }

    if (dialogs) {
        qm::TdlgAbout about;
        about.show();
        QApplication::processEvents();
        writer.Save(Render(&about, 2.0), QStringLiteral("about-box.png"));

        // A few records so the view has something to list.
        window.Child<QSlider>("tbBass")->setValue(70);
        window.Child<QSlider>("tbTreble")->setValue(30);
        window.Child<QTabWidget>("PageControl1")->setCurrentIndex(1);
        qm::TdlgHistory history(qm::History);
        history.show();
        QApplication::processEvents();
        writer.Save(history.grab(), QStringLiteral("history-view.png"));
    }
    return writer.Failures() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As the program body does: the about box shows this icon.
    QGuiApplication::setWindowIcon(qm::QuillmarkIcons());
    QString outDir = QStringLiteral("docs");
    bool dialogs = false;
    const QStringList args = QApplication::arguments().mid(1);
    for (const QString& arg : args) {
        if (arg == QLatin1String("--dialogs"))
            dialogs = true;
        else
            outDir = arg;
    }
    try {
        return Run(outDir, dialogs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmark-screenshots: %s\n", e.what());
        return 1;
    }
}
