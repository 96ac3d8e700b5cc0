#include "plot/gui/plotexport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>

#include "calc/sweep.h"
#include "plot/gui/plotter.h"

namespace qm {

QByteArray PlotPng(TPlotter& plot)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage image = plot.Grab();
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

QByteArray PlotSvg(TPlotter& plot)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(plot.size());
    svg.setViewBox(QRect(QPoint(0, 0), plot.size()));
    // Text measured as on the screen, so labels and legend keep their places.
    svg.setResolution(plot.logicalDpiX());
    svg.setTitle(QStringLiteral("Quillmark plot"));
    QPainter p;
    if (!p.begin(&svg))
        return QByteArray();
    plot.Render(p);
    p.end();
    return bytes;
}

std::vector<TCsvTrace> PlotTraces(const TPlotter& plot)
{
    std::vector<TCsvTrace> traces;
    const TPlotTraces& store = plot.Traces();
    // The group delay view adds its own column; the others write what they always have.
    const bool delay = PlotView == TPlotView::GroupDelay;
    for (int k = 0; k < store.Count(); ++k)
        traces.push_back({store.Name(k).toStdString(), &store.Level(k), &store.Phase(k), &store.Impedance(k),
                          delay ? &store.GroupDelay(k) : nullptr});
    return traces;
}

QByteArray PlotCsv(const TPlotter& plot)
{
    return QByteArray::fromStdString(TracesToCsv(PlotTraces(plot)));
}

} // namespace qm
