// The plot's zoom presets and the marker commands: markers on the live
// trace's key figures, and the marker table for the clipboard.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include "app/gui/mainwindow.h"
#include "calc/figures.h"
#include "calc/sweep.h"
#include "plot/gui/plotter.h"
#include "ui/gui/platform.h"

namespace qm {

void TfrmMain::CreateMarkerMenu()
{
    // Right-click on the plot offers what works on what it shows.
    FPlotter->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* a : {actMarkerPeak, actMarkerDip, actMarker3dB, actMarkerCopy})
        FPlotter->addAction(a);
    auto* line = new QAction(FPlotter);
    line->setSeparator(true);
    FPlotter->addAction(line);
    for (QAction* a : {actViewAudioBand, actViewFull, actViewResetZoom})
        FPlotter->addAction(a);
}

void TfrmMain::actViewAudioBandExecute()
{
    TViewWindow window = FPlotter->Window();
    window.SetFrequency(FiguresLow, FiguresHigh);
    FPlotter->SetWindow(window);
}

void TfrmMain::actViewFullExecute()
{
    TViewWindow window = FPlotter->Window();
    window.ResetFrequency();
    FPlotter->SetWindow(window);
}

void TfrmMain::actViewResetZoomExecute()
{
    FPlotter->ResetZoom();
}

void TfrmMain::actMarkerPeakExecute()
{
    const TKeyFigures f = ComputeKeyFigures(Curves[0]);
    FPlotter->PlaceMarker(0, PointOfFrequency(f.maxFrequency));
}

void TfrmMain::actMarkerDipExecute()
{
    const TKeyFigures f = ComputeKeyFigures(Curves[0]);
    if (!f.hasDip) {
        ui::showError(this,
                      QStringLiteral("The live trace has no dip between 20 Hz and 20 kHz: it does not fall "
                                     "below the levels on both sides of it. Marker B stays where it was."));
        return;
    }
    FPlotter->PlaceMarker(1, PointOfFrequency(f.dipFrequency));
}

void TfrmMain::actMarker3dBExecute()
{
    const TKeyFigures f = ComputeKeyFigures(Curves[0]);
    if (!f.hasLow3dB || !f.hasHigh3dB) {
        const QString end = !f.hasLow3dB ? QStringLiteral("down to 20 Hz") : QStringLiteral("up to 20 kHz");
        ui::showError(this,
                      QStringLiteral("The live trace stays within 3 dB of its maximum ") + end +
                          QStringLiteral(", so it has no -3 dB point there. The markers stay where they "
                                         "were."));
        return;
    }
    FPlotter->PlaceMarker(0, PointOfFrequency(f.low3dBFrequency));
    FPlotter->PlaceMarker(1, PointOfFrequency(f.high3dBFrequency));
}

void TfrmMain::actMarkerCopyExecute()
{
    const QString table = FPlotter->MarkerTable();
    if (table.isEmpty()) {
        ui::showError(this,
                      QStringLiteral("There is no marker to copy. Click the plot, or press A or B over it, "
                                     "to set one."));
        return;
    }
    QGuiApplication::clipboard()->setText(table);
}

} // namespace qm
