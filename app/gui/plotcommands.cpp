// The measuring plot's commands: legend, key figures, readout.

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QStatusBar>

#include "app/gui/mainwindow.h"
#include "calc/sweep.h"
#include "plot/gui/figurespanel.h"
#include "plot/gui/plotter.h"

namespace qm {

void TfrmMain::CreatePlotExtras()
{
    connect(FPlotter, &TPlotter::readoutChanged, findChild<QLabel*>(QStringLiteral("labReadout")),
            &QLabel::setText);

    actPlotLegend->setChecked(ShowLegend);

    FiguresDock = new QDockWidget(QStringLiteral("Figures"), this);
    FiguresDock->setObjectName(QStringLiteral("FiguresDock"));
    FFigures = new TFiguresPanel(FiguresDock);
    FiguresDock->setWidget(FFigures);
    addDockWidget(Qt::RightDockWidgetArea, FiguresDock);
    FiguresDock->hide();
    // Closed from its own title bar: the menu's mark follows.
    connect(FiguresDock, &QDockWidget::visibilityChanged, this, [this](bool) {
        actPlotFigures->setChecked(!FiguresDock->isHidden());
        RefreshFigures();
    });
}

void TfrmMain::RefreshFigures()
{
    if (FFigures && !FiguresDock->isHidden())
        FFigures->Refresh(Curves[0]);
}

void TfrmMain::actPlotLegendExecute()
{
    actPlotLegend->setChecked(!actPlotLegend->isChecked());
    ShowLegend = actPlotLegend->isChecked();
    FPlotter->update();
}

void TfrmMain::actPlotFiguresExecute()
{
    const bool show = !actPlotFigures->isChecked();
    actPlotFigures->setChecked(show);
    FiguresDock->setVisible(show);
    RefreshFigures();
}

} // namespace qm
