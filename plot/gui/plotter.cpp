#include "plot/gui/plotter.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QResizeEvent>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calc/figures.h"

namespace qm {

namespace {
constexpr int StartMaxDB = 0;
constexpr int StartMinDB = -50;
} // namespace

int MaxDB = StartMaxDB;
int MinDB = StartMinDB;
int RangeDB = StartMaxDB - StartMinDB;
bool AutoYScale = false;
bool ShowLegend = true;
TPlotView PlotView = TPlotView::Level;
bool AutoPhaseScale = false;

void ResetPlotAxis()
{
    MaxDB = StartMaxDB;
    MinDB = StartMinDB;
    RangeDB = StartMaxDB - StartMinDB;
    AutoYScale = false;
    ShowLegend = true;
    PlotView = TPlotView::Level;
    AutoPhaseScale = false;
}

namespace {

// The margins at the default font; a taller font widens them (ScaleLabels).
constexpr int DesignLeftMargin = 40; // X0: room for the dB labels
constexpr int RightMargin = 8;
constexpr int DesignTopMargin = 8;     // Y0
constexpr int DesignBottomMargin = 24; // room for the frequency labels
// Line height of the default UI font, for which the label size was chosen.
constexpr int DesignLineHeight = 14;
constexpr int DesignLabelPoints = 8;

constexpr TColour Lime = RGB(0, 255, 0);
constexpr TColour Gray = RGB(128, 128, 128);
constexpr TColour Silver = RGB(192, 192, 192);

// A pen of one pixel, never antialiased, so the grid lands on whole pixels.
QPen LinePen(TColour c)
{
    return QPen(ToQColor(c), 1);
}

// Even dB values fit an int; anything beyond this is not a level but a fault
// upstream, and must not reach a float-to-int conversion.
constexpr double AxisLimit = 1e6;

// An image of the control's logical size at the screen's pixel density, so
// lines and labels stay crisp on high-density screens; painting stays in
// logical pixels.
void FitImage(QImage& image, QSize logical, qreal dpr)
{
    const QSize device(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr));
    if (image.size() != device || image.devicePixelRatio() != dpr || image.format() != QImage::Format_RGB32) {
        image = QImage(device, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
    }
}

} // namespace

TPlotter::TPlotter(QWidget* owner) : QWidget(owner), FColour(Lime), FLabelFont(QStringLiteral("Arial"))
{
    ScaleLabels();
    // The cursor follows the pointer without a button held; a click or Tab
    // gives the plot the focus for its keys.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setStatusTip(QStringLiteral("Arrow keys, Home and End move the cursor; A and B set the markers there, "
                                "Esc removes them"));
    // Opaque: every pixel is painted from FBuffer, so Qt must not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    FBuffer = QImage(width(), height(), QImage::Format_RGB32);
    FBackground = QImage(width(), height(), QImage::Format_RGB32);
    FillXTable();
}

TPlotter::~TPlotter() = default;

void TPlotter::ScaleLabels()
{
    // The labels keep their design size up to the default font's line and grow
    // with a taller one, so they read beside the rest of the window; the
    // margins make room for what they now need.
    const double grow = std::max(1.0, double(QFontMetrics(font()).height()) / DesignLineHeight);
    FLabelFont.setPointSizeF(DesignLabelPoints * grow);
    const QFontMetrics fm(FLabelFont, this);
    // The widest labels an axis can carry (an automatic dB axis, the impedance
    // view's decades) fit the design's margin at the default font, and so here.
    const int widest = std::max(fm.horizontalAdvance(QStringLiteral("-100dB")),
                                fm.horizontalAdvance(QStringLiteral("100M\u03A9")));
    FLeftMargin = std::max(DesignLeftMargin, widest + 4);
    FTopMargin = std::max(DesignTopMargin, fm.height() / 2 + 2);
    FBottomMargin = std::max(DesignBottomMargin, fm.height() + 12);
    FSwatch = std::max(8, fm.height() * 2 / 3);
}

void TPlotter::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    ScaleLabels();
    FBackgroundValid = false;
    FComposedValid = false;
    FillXTable();
    if (FReadout.CursorShown())
        RebuildReadout();
    update();
}

TPlotScale TPlotter::Scale() const
{
    TPlotScale s;
    s.SetGeometry(width(), height(), FLeftMargin, FTopMargin, RightMargin, FBottomMargin);
    s.SetLevelAxis(MaxDB, MinDB);
    s.SetView(FDrawnView, FAxisTop, FAxisBottom);
    return s;
}

TPlotFrame TPlotter::FrameOn(const TPlotScale& scale) const
{
    return TPlotFrame{scale, FColumns, FTraces, FLabelFont, this, FSwatch, FColour};
}

int TPlotter::FreqToX(double f) const
{
    return Scale().XOfFrequency(f);
}

int TPlotter::DbToY(double v) const
{
    return Scale().YOfLevel(v);
}

int TPlotter::YOf(double v) const
{
    return Scale().YOf(v);
}

void TPlotter::FillXTable()
{
    FColumns.Fill(Scale());
}

void TPlotter::UpdateYScale()
{
    int top = 0;
    int bottom = -50;
    if (AutoYScale) {
        double hi = -999;
        double lo = 999;
        const auto scan = [&](const TCurve& c) {
            // Point 128 (10 Hz) is left out of the scan on purpose.
            for (int i = FirstPoint + 1; i <= LastPoint; ++i) {
                const double v = c[i];
                if (!std::isfinite(v))
                    continue;
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        };
        for (int k = 0; k < FTraces.Count(); ++k)
            scan(FTraces.Level(k));
        // The band's edges stay on the axis too.
        if (FBand.Has(TPlotView::Level)) {
            scan(FBand.Of(TPlotView::Level).low);
            scan(FBand.Of(TPlotView::Level).high);
        }
        const double t = 2 * std::trunc(hi * 0.5);
        const double b = 2 * std::trunc((lo - 2 + 0.0001) * 0.5);
        if (t > b && std::fabs(t) <= AxisLimit && std::fabs(b) <= AxisLimit) {
            top = int(t);
            bottom = int(b);
        } else {
            // Flat curves would give a zero range: keep the axis we have.
            top = MaxDB;
            bottom = MinDB;
        }
    }
    if (top != MaxDB || bottom != MinDB) {
        MaxDB = top;
        MinDB = bottom;
        FBackgroundValid = false;
    }
    RangeDB = MaxDB - MinDB;

    if (PlotView != FDrawnView) {
        FDrawnView = PlotView;
        FBackgroundValid = false;
    }
    if (PlotView == TPlotView::Level)
        return;
    double axisTop = 180;
    double axisBottom = -180;
    const bool impedance = PlotView == TPlotView::Impedance;
    if (impedance || AutoPhaseScale) {
        double hi = -HUGE_VAL;
        double lo = HUGE_VAL;
        const auto scan = [&](const TCurve& c) {
            for (const double v : c.v) {
                if (!std::isfinite(v) || (impedance && !(v > 0)))
                    continue;
                const double u = impedance ? std::log10(v) : v;
                hi = std::max(hi, u);
                lo = std::min(lo, u);
            }
        };
        for (int k = 0; k < FTraces.Count(); ++k)
            scan(FTraces.Of(PlotView, k));
        if (FBand.Has(PlotView)) {
            scan(FBand.Of(PlotView).low);
            scan(FBand.Of(PlotView).high);
        }
        if (hi >= lo) {
            // Whole decades of ohms; tens of degrees.
            const double unit = impedance ? 1.0 : 10.0;
            axisTop = std::ceil(hi / unit) * unit;
            axisBottom = std::floor(lo / unit) * unit;
            if (axisTop <= axisBottom)
                axisTop = axisBottom + unit;
        } else if (impedance) {
            axisTop = 6; // 1 ohm to 1 megohm when there is nothing to scale by
            axisBottom = 0;
        }
    }
    if (axisTop != FAxisTop || axisBottom != FAxisBottom) {
        FAxisTop = axisTop;
        FAxisBottom = axisBottom;
        FBackgroundValid = false;
    }
}

void TPlotter::DrawCurve(QPainter& painter, const TPlotScale& scale, int curve, TColour colour)
{
    const TCurve& c = FTraces.Of(scale.View(), curve);
    if (FExactCurves) {
        QPolygonF line(PointCount);
        for (int n = 0; n < PointCount; ++n)
            line[n] =
                QPointF(scale.ExactXOfFrequency(PointFrequency(FirstPoint + n)), scale.ExactYOf(c.v[n]));
        painter.setPen(LinePen(colour));
        painter.drawPolyline(line);
        return;
    }
    for (int n = 0; n < PointCount; ++n)
        FPoints[n] = QPoint(FColumns[n], scale.YOf(c.v[n]));
    painter.setPen(LinePen(colour));
    painter.drawPolyline(FPoints, PointCount);
}

void TPlotter::DrawBackground()
{
    RedrawBackground();
    // The traces changed: the screen shows it now, not when the pointer next passes.
    update();
}

void TPlotter::RedrawBackground()
{
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0) {
        FBackground = QImage();
        FBackgroundValid = true;
        return;
    }
    FitImage(FBackground, QSize(W, H), devicePixelRatioF());
    {
        QPainter p(&FBackground);
        PaintPanel(p);
    }

    FBackgroundValid = true;
    FComposedValid = false;
    ++FCounts.background;
    // The readout reads the snapshots too.
    if (FReadout.CursorShown()) {
        RebuildReadout();
        update(OverlayRegion());
        emit readoutChanged();
    }
}

void TPlotter::PaintPanel(QPainter& p)
{
    const TPlotScale s = Scale();
    const int W = s.Width();
    const int H = s.Height();
    const int X0 = s.Left();
    const int X1 = s.Right();
    const int Y0 = s.Top();
    const int Y1 = s.Bottom();
    const int maxDB = s.MaxDB();
    const int minDB = s.MinDB();
    p.fillRect(QRect(0, 0, W, H), Qt::black);
    p.setRenderHint(QPainter::Antialiasing, false);

    const bool level = s.View() == TPlotView::Level;
    if (level) {
        p.setPen(LinePen(Gray));
        for (int v = minDB; v <= maxDB; ++v) {
            const int y = s.YOfLevel(v);
            p.drawLine(X0, y, X1, y);
        }

        // Tens beyond the axis are clamped onto the frame edge.
        p.setPen(LinePen(Silver));
        for (int k = (minDB - 10) / 10; k <= maxDB / 10; ++k) {
            const int y = s.YOfLevel(10 * k);
            p.drawLine(X0, y, X1, y);
        }
    } else {
        PaintValueAxis(p, s);
    }

    const QPen silver = LinePen(Silver);
    const QPen gray = LinePen(Gray);
    double decade = 10;
    for (int d = 1; d <= 4; ++d, decade *= 10) {
        for (int m = 1; m <= 9; ++m) {
            const int x = s.XOfFrequency(m * decade);
            p.setPen(m == 1 ? silver : gray);
            p.drawLine(x, Y0, x, Y1);
        }
    }

    p.setPen(silver);
    const QPoint frame[5] = {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}, {X0, Y0}};
    p.drawPolyline(frame, 5);

    p.setFont(FLabelFont);
    const QFontMetrics fm(FLabelFont, p.device());
    const int halfW = fm.height() / 2; // height of "W": the font's line height

    int step = 10;
    if (maxDB - minDB < 30)
        step = 2;
    if (maxDB - minDB < 10)
        step = 1;
    for (int k = minDB / step; level && k <= maxDB / step; ++k) {
        const int v = step * k;
        const QString text = QString::number(v) + QStringLiteral("dB");
        const int x = X0 - 3 - fm.horizontalAdvance(text);
        const int y = s.YOfLevel(v) - halfW;
        p.drawText(x, y + fm.ascent(), text);
    }

    int hz = 10;
    for (int d = 1; d <= 4; ++d, hz *= 10) {
        const QString text = QString::number(hz) + QStringLiteral("Hz");
        int x = s.XOfFrequency(hz) - fm.horizontalAdvance(text) / 2;
        // "10Hz" starts at its line: centred it would run into the lowest dB label.
        if (d == 1)
            x = X0;
        p.drawText(x, Y1 + 5 + fm.ascent(), text);
    }

    // Oldest last, so older snapshots lie over newer ones.
    for (int k = 1; k < FTraces.Count(); ++k)
        DrawCurve(p, s, k, FTraces.Colour(k));
}

namespace {

// "1Ω", "10kΩ", "1MΩ": a whole decade of ohms.
QString DecadeLabel(int decade)
{
    static const char* const Prefixes[] = {"", "k", "M", "G"};
    if (decade < 0 || decade >= 12)
        return QString::fromStdString(FormatEngineering(std::pow(10.0, decade), "\u03a9"));
    return QString::number(int(std::pow(10, decade % 3))) + QString::fromLatin1(Prefixes[decade / 3]) +
           QChar(0x03A9);
}

} // namespace

void TPlotter::PaintValueAxis(QPainter& p, const TPlotScale& s)
{
    const int X0 = s.Left();
    const int X1 = s.Right();
    const QFontMetrics fm(FLabelFont, p.device());
    p.setFont(FLabelFont);
    auto label = [&](double v, const QString& text) {
        p.setPen(LinePen(Silver));
        p.drawText(X0 - 3 - fm.horizontalAdvance(text), s.YOf(v) - fm.height() / 2 + fm.ascent(), text);
    };
    auto line = [&](double v, TColour colour) {
        const int y = s.YOf(v);
        p.setPen(LinePen(colour));
        p.drawLine(X0, y, X1, y);
    };
    if (s.View() == TPlotView::Impedance) {
        const int top = int(std::lround(s.AxisTop()));
        const int bottom = int(std::lround(s.AxisBottom()));
        for (int d = bottom; d < top; ++d)
            for (int m = 2; m <= 9; ++m)
                line(std::pow(10.0, d) * m, Gray);
        for (int d = bottom; d <= top; ++d) {
            line(std::pow(10.0, d), Silver);
            label(std::pow(10.0, d), DecadeLabel(d));
        }
        return;
    }
    // Labels at most eight or so apart, the grid between them.
    const double range = s.AxisTop() - s.AxisBottom();
    int step = 1;
    for (int s : {90, 45, 30, 10, 5, 2, 1})
        if (range / s <= 8)
            step = s;
    const int minor = step >= 45 ? 15 : step >= 30 ? 10 : step >= 10 ? 5 : 1;
    const int from = int(std::ceil(s.AxisBottom()));
    const int to = int(std::floor(s.AxisTop()));
    for (int v = from; v <= to; ++v)
        if (v % minor == 0)
            line(v, v % step == 0 ? Silver : Gray);
    for (int v = from; v <= to; ++v)
        if (v % step == 0)
            label(v, QString::number(v) + QChar(0x00B0));
}

bool TPlotter::ComposeBuffer()
{
    const QSize size(width(), height());
    FitImage(FBuffer, size, devicePixelRatioF());
    UpdateYScale();
    // A size or density change also makes the cached panel stale, even before
    // the resize event of a hidden control has arrived.
    if (!FBackgroundValid || FBackground.size() != FBuffer.size() ||
        FBackground.devicePixelRatio() != FBuffer.devicePixelRatio())
        RedrawBackground();
    if (size.isEmpty())
        return false;
    FTraces.SetLiveColour(FColour);
    const TPlotScale s = Scale();
    const TCurve& live = FTraces.Of(s.View(), 0);
    // Only the cursor moved: the composed image stands as it is.
    if (FComposedValid && FComposedColour == FColour && FComposedInfoRevision == FTraces.InfoRevision() &&
        FComposedLegend == ShowLegend && FComposedBandRevision == FBand.Revision() &&
        std::memcmp(&FComposedLive, &live, sizeof(TCurve)) == 0)
        return false;
    std::memcpy(FBuffer.bits(), FBackground.constBits(), size_t(FBackground.sizeInBytes()));
    QPainter p(&FBuffer);
    FBand.Draw(p, s, FColumns, FColour);
    DrawCurve(p, s, 0, FColour);
    FComposedBandRevision = FBand.Revision();
    const QRect legendBefore = FLegend.Rect();
    FLegend.Draw(p, FrameOn(s), ShowLegend);
    FComposedInfoRevision = FTraces.InfoRevision();
    FComposedLegend = ShowLegend;
    ++FCounts.live;
    const bool liveChanged = std::memcmp(&FComposedLive, &live, sizeof(TCurve)) != 0;
    FComposedLive = live;
    FComposedColour = FColour;
    FComposedValid = true;
    // The box reads the live trace and keeps clear of the legend.
    if ((liveChanged || FLegend.Rect() != legendBefore) && FReadout.CursorShown()) {
        RebuildReadout();
        emit readoutChanged();
    }
    return true;
}

void TPlotter::Compose(QImage& target)
{
    ComposeBuffer();
    if (target.size() != FBuffer.size() || target.format() != QImage::Format_RGB32)
        target = QImage(FBuffer.size(), QImage::Format_RGB32);
    target.setDevicePixelRatio(FBuffer.devicePixelRatio());
    if (!FBuffer.isNull())
        std::memcpy(target.bits(), FBuffer.constBits(), size_t(FBuffer.sizeInBytes()));
}

void TPlotter::Render(QPainter& p, bool exact)
{
    // Axis and legend place as the screen has them.
    ComposeBuffer();
    FExactCurves = exact;
    PaintPanel(p);
    const TPlotScale s = Scale();
    FBand.Draw(p, s, FColumns, FColour);
    DrawCurve(p, s, 0, FColour);
    FExactCurves = false;
    FLegend.Draw(p, FrameOn(s), ShowLegend);
    DrawOverlay(p);
}

QImage TPlotter::Grab()
{
    ComposeBuffer();
    QImage image = FBuffer.copy();
    if (!image.isNull()) {
        QPainter p(&image);
        DrawOverlay(p);
    }
    return image;
}

void TPlotter::paintEvent(QPaintEvent* event)
{
    ++FCounts.paints;
    // A change of the traces that asked for no repaint of its own (a name, a
    // snapshot) must not show in the cursor's columns alone: the rest follows.
    if (ComposeBuffer() && !(QRegion(rect()) - event->region()).isEmpty())
        update();
    if (FBuffer.isNull())
        return;
    QPainter p(this);
    // A cursor move repaints only the columns and the box it touched. Each
    // rectangle is a plain copy: a painter clipped to a region of several
    // rectangles would blend span by span.
    const qreal dpr = FBuffer.devicePixelRatio();
    p.setClipping(false);
    // In bands of a few dozen rows: Qt hands a taller copy to its thread pool,
    // whose start-up costs more than copying a narrow column.
    constexpr int Band = 48;
    for (const QRect& area : event->region())
        for (int top = area.top(); top <= area.bottom(); top += Band) {
            const QRect r(area.left(), top, area.width(), std::min(Band, area.bottom() + 1 - top));
            p.drawImage(r, FBuffer, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
        }
    p.setClipRegion(event->region());
    DrawOverlay(p);
}

void TPlotter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FBackgroundValid = false;
    FComposedValid = false;
    FillXTable();
    // The cursor keeps its frequency; its box moves with the new x table.
    if (FReadout.CursorShown())
        RebuildReadout();
}

void TPlotter::SetColour(TColour colour)
{
    FColour = colour;
}

void TPlotter::CycleColour()
{
    if (++FColourIndex > 10)
        FColourIndex = 0;
    FColour = PlotPalette[FColourIndex];
    // Paint now; a hidden control still composes, so the colour it was
    // "last painted in" is the new one, as a snapshot expects.
    if (isVisible())
        repaint();
    else
        ComposeBuffer();
}

// ---------------------------------------------------------------------------
// Cursor, markers and readout

double TPlotter::PointAtX(int x) const
{
    return FColumns.PointAtX(x);
}

int TPlotter::XAtPoint(double point) const
{
    return FColumns.XAtPoint(point);
}

void TPlotter::SetCursorPoint(double point)
{
    point = std::clamp(point, double(FirstPoint), double(LastPoint));
    if (FReadout.CursorShown() && point == FReadout.CursorPoint())
        return;
    const QRegion before = OverlayRegion();
    FReadout.ShowCursor(point);
    OverlayChanged(before);
}

void TPlotter::HideCursor()
{
    if (!FReadout.CursorShown())
        return;
    const QRegion before = OverlayRegion();
    FReadout.HideCursor();
    OverlayChanged(before);
}

void TPlotter::DropMarker()
{
    const QRegion before = OverlayRegion();
    FReadout.DropMarker();
    OverlayChanged(before);
}

void TPlotter::SetMarker(int marker)
{
    const QRegion before = OverlayRegion();
    FReadout.SetMarker(marker);
    OverlayChanged(before);
}

void TPlotter::ClearMarkers()
{
    if (!FReadout.HasMarker(0) && !FReadout.HasMarker(1))
        return;
    const QRegion before = OverlayRegion();
    FReadout.ClearMarkers();
    OverlayChanged(before);
}

void TPlotter::OverlayChanged(const QRegion& before)
{
    RebuildReadout();
    update(before.united(OverlayRegion()));
    emit readoutChanged();
}

QString TPlotter::TraceName(int curve) const
{
    return FTraces.Name(curve);
}

int TPlotter::LegendEntryAt(QPoint pos) const
{
    return FLegend.EntryAt(pos, FTraces);
}

bool TPlotter::event(QEvent* event)
{
    // The readout strip shows the tip; the status bar would hide the strip for it.
    if (event->type() == QEvent::StatusTip)
        return true;
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int k = LegendEntryAt(help->pos());
        const QString text = k >= 0 ? FTraces.Description(k) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

TReadout TPlotter::Readout() const
{
    TReadout r = FReadout.Read(FTraces, FColour, PlotView);
    if (const auto band = FBand.At(PlotView, r.point)) {
        r.band = true;
        r.bandLow = band->low;
        r.bandHigh = band->high;
    }
    return r;
}

void TPlotter::SetBand(const TToleranceBand& band)
{
    FBand.Set(band);
    BandChanged();
}

void TPlotter::ClearBand()
{
    const unsigned before = FBand.Revision();
    FBand.Clear();
    if (FBand.Revision() != before)
        BandChanged();
}

void TPlotter::BandChanged()
{
    if (FReadout.CursorShown()) {
        RebuildReadout();
        emit readoutChanged();
    }
    update();
}

QStringList TPlotter::ReadoutLines() const
{
    QStringList out;
    for (const TReadoutLine& line : ReadoutLinesOf(Readout(), FTraces))
        out << line.text;
    return out;
}

QRect TPlotter::ReadoutBox() const
{
    return FReadout.Box();
}

void TPlotter::RebuildReadout()
{
    const TPlotScale s = Scale();
    FReadout.Rebuild(Readout(), FrameOn(s), FLegend.Rect());
}

QRegion TPlotter::OverlayRegion() const
{
    const TPlotScale s = Scale();
    return FReadout.Region(FrameOn(s), FLegend.Rect());
}

void TPlotter::DrawOverlay(QPainter& p) const
{
    const TPlotScale s = Scale();
    FReadout.Draw(p, FrameOn(s), FLegend.Rect());
}

void TPlotter::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (x < FLeftMargin || x > width() - RightMargin)
        HideCursor();
    else
        SetCursorPoint(PointAtX(x));
}

void TPlotter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    if (x < FLeftMargin || x > width() - RightMargin)
        return;
    SetCursorPoint(PointAtX(x));
    DropMarker();
}

void TPlotter::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    emit readoutChanged(); // the status bar names the keys
}

void TPlotter::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    emit readoutChanged();
}

void TPlotter::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    HideCursor();
}

void TPlotter::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        SetCursorPoint(FReadout.CursorShown() ? std::ceil(FReadout.CursorPoint()) - 1
                                              : FReadout.CursorPoint());
        break;
    case Qt::Key_Right:
        SetCursorPoint(FReadout.CursorShown() ? std::floor(FReadout.CursorPoint()) + 1
                                              : FReadout.CursorPoint());
        break;
    case Qt::Key_Home:
        SetCursorPoint(FirstPoint);
        break;
    case Qt::Key_End:
        SetCursorPoint(LastPoint);
        break;
    case Qt::Key_A:
    case Qt::Key_B:
        // Shortcuts with Ctrl or Alt belong to the window.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        SetMarker(event->key() == Qt::Key_A ? 0 : 1);
        break;
    case Qt::Key_Escape:
        if (!FReadout.HasMarker(0) && !FReadout.HasMarker(1)) {
            QWidget::keyPressEvent(event);
            return;
        }
        ClearMarkers();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace qm
