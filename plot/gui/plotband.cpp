/*
 * Keeps a copy of a tolerance band and shades it on the plot: the area between its 5 % and 95 %
 * curves, with the median dashed over it. Has decides whether a view has anything to show; At and
 * Draw ask it before taking the curves from Of. A change steps the revision, by which a composed
 * image is known to be stale.
 */
#include "plot/gui/plotband.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include "calc/figures.h"
#include "plot/gui/plottraces.h"

namespace qm {

namespace {

// Light enough over black that the snapshots beneath stay readable.
constexpr int ShadeAlpha = 70;
constexpr int MedianAlpha = 190;

unsigned ViewBit(TPlotView view)
{
    switch (view) {
    case TPlotView::Phase:
        return evPhase;
    case TPlotView::Impedance:
        return evZin;
    case TPlotView::GroupDelay:
        return 0; // the band's runs give no delay: none is shaded there
    case TPlotView::Level:
        break;
    }
    return evLevel;
}

} // namespace

void TPlotBand::Set(const TToleranceBand& band)
{
    FBand = band;
    // The level bit is added whatever the band says, so a set band can be shown in the level view.
    FWhat = band.what | evLevel;
    FShown = true;
    ++FRevision;
}

void TPlotBand::Clear()
{
    // Clearing an already empty band leaves the revision alone and costs no redraw.
    if (!FShown)
        return;
    FShown = false;
    FWhat = 0;
    ++FRevision;
}

bool TPlotBand::Has(TPlotView view) const
{
    return FShown && (FWhat & ViewBit(view));
}

// The result refers into FBand and copies nothing: it must not outlive this object, and a later
// Set changes what it reads.
TPlotBand::TCurves TPlotBand::Of(TPlotView view) const
{
    switch (view) {
    case TPlotView::Phase:
        return {FBand.phase.p5, FBand.phase.p50, FBand.phase.p95};
    case TPlotView::Impedance:
        return {FBand.zin.p5, FBand.zin.p50, FBand.zin.p95};
    case TPlotView::GroupDelay: // never shown (Has), so never read
    case TPlotView::Level:
        break;
    }
    return {FBand.p5, FBand.p50, FBand.p95};
}

std::optional<TPlotBand::TRange> TPlotBand::At(TPlotView view, double point) const
{
    if (!Has(view))
        return std::nullopt;
    const TCurves c = Of(view);
    // Read as the readout reads the traces: the impedance on its log axis.
    if (view == TPlotView::Impedance)
        return TRange{LogLinearAt(c.low, point), LogLinearAt(c.high, point)};
    return TRange{LevelAt(c.low, point), LevelAt(c.high, point)};
}

void TPlotBand::Draw(QPainter& p, const TPlotScale& scale, const TPointColumns& columns, TColour live) const
{
    if (!Has(scale.View()))
        return;
    const TCurves c = Of(scale.View());
    // High values fill the first half forwards, low values the second half backwards, so the
    // outline closes without crossing itself: with 3 points, high takes 0, 1, 2 and low 5, 4, 3.
    QPolygon area(2 * PointCount);
    for (int n = 0; n < PointCount; ++n) {
        area[n] = QPoint(columns[n], scale.YOf(c.high.v[n]));
        area[2 * PointCount - 1 - n] = QPoint(columns[n], scale.YOf(c.low.v[n]));
    }
    QColor shade = ToQColor(live);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    shade.setAlpha(ShadeAlpha);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawPolygon(area);
    QPolygon median(PointCount);
    for (int n = 0; n < PointCount; ++n)
        median[n] = QPoint(columns[n], scale.YOf(c.median.v[n]));
    shade.setAlpha(MedianAlpha);
    QPen pen(shade, 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(median);
    p.restore();
}

} // namespace qm
