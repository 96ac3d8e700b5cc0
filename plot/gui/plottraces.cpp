#include "plot/gui/plottraces.h"

#include <QColor>

#include "calc/traceinfo.h"

namespace qm {

extern const TColour PlotPalette[11] = {
    RGB(0, 255, 255),   // aqua
    RGB(0, 0, 255),     // blue
    RGB(255, 251, 240), // cream
    RGB(255, 0, 255),   // fuchsia
    RGB(166, 202, 240), // sky blue
    RGB(0, 255, 0),     // lime
    RGB(192, 192, 192), // silver
    RGB(192, 220, 192), // money green
    RGB(255, 0, 0),     // red
    RGB(255, 255, 255), // white
    RGB(255, 255, 0),   // yellow
};

QColor ToQColor(TColour c)
{
    return QColor::fromRgb(QRgb(0xFF000000u | c));
}

TColour FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

void TPlotTraces::SetLiveColour(TColour c)
{
    FStore->FColour[0] = c;
}

unsigned TPlotTraces::InfoRevision() const
{
    return FStore->FInfoRevision;
}

QString TPlotTraces::Name(int k) const
{
    const QString text =
        k >= 0 && k < MaxCurves ? QString::fromStdString(ShortText(FStore->FInfo[k])) : QString();
    if (!text.isEmpty())
        return text;
    if (k == 0)
        return QStringLiteral("Live");
    return QLatin1Char('#') + QString::number(k);
}

QString TPlotTraces::Description(int k) const
{
    return k >= 0 && k < MaxCurves ? QString::fromStdString(FullText(FStore->FInfo[k])) : QString();
}

} // namespace qm
