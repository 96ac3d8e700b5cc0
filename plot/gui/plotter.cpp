#include "plot/gui/plotter.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include <vector>

#include "calc/figures.h"
#include "calc/traceinfo.h"
#include "model/core/notation.h"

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
constexpr TColour Black = RGB(0, 0, 0);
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
    if (FCursorShown)
        RebuildReadout();
    update();
}

int TPlotter::FreqToX(double f) const
{
    return FLeftMargin +
           int(std::trunc((width() - FLeftMargin - RightMargin) * (std::log10(f) - 1.0) / DecadeSpan));
}

int TPlotter::DbToY(double v) const
{
    // Written so that a NaN lands on the top edge instead of reaching the cast.
    if (!(v <= MaxDB))
        v = MaxDB;
    else if (v < MinDB)
        v = MinDB;
    if (RangeDB <= 0)
        return FTopMargin;
    return FTopMargin + int(std::trunc((MaxDB - v) * (height() - FTopMargin - FBottomMargin) / RangeDB));
}

void TPlotter::FillXTable()
{
    for (int i = FirstPoint; i <= LastPoint; ++i)
        FXPos[i - FirstPoint] = FreqToX(PointFrequency(i));
}

void TPlotter::UpdateYScale()
{
    int top = 0;
    int bottom = -50;
    if (AutoYScale) {
        double hi = -999;
        double lo = 999;
        const int count = std::clamp(CurveCount, 0, MaxCurves);
        for (int k = 0; k < count; ++k) {
            // Point 128 (10 Hz) is left out of the scan on purpose.
            for (int i = FirstPoint + 1; i <= LastPoint; ++i) {
                const double v = Curves[k][i];
                if (!std::isfinite(v))
                    continue;
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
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
        const int count = std::clamp(CurveCount, 0, MaxCurves);
        for (int k = 0; k < count; ++k)
            for (const double v : ViewCurve(k).v) {
                if (!std::isfinite(v) || (impedance && !(v > 0)))
                    continue;
                const double u = impedance ? std::log10(v) : v;
                hi = std::max(hi, u);
                lo = std::min(lo, u);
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

const TCurve& TPlotter::ViewCurve(int curve)
{
    switch (PlotView) {
    case TPlotView::Phase:
        return PhaseCurves[curve];
    case TPlotView::Impedance:
        return ZinCurves[curve];
    case TPlotView::Level:
        break;
    }
    return Curves[curve];
}

int TPlotter::YOf(double v) const
{
    if (FDrawnView == TPlotView::Level)
        return DbToY(v);
    if (FDrawnView == TPlotView::Impedance)
        v = v > 0 ? std::log10(v) : FAxisBottom;
    if (!(v <= FAxisTop))
        v = FAxisTop;
    else if (v < FAxisBottom)
        v = FAxisBottom;
    return FTopMargin + int(std::trunc((FAxisTop - v) * (height() - FTopMargin - FBottomMargin) /
                                       (FAxisTop - FAxisBottom)));
}

void TPlotter::DrawCurve(QPainter& painter, int curve, TColour colour)
{
    const TCurve& c = ViewCurve(curve);
    for (int n = 0; n < PointCount; ++n)
        FPoints[n] = QPoint(FXPos[n], YOf(c.v[n]));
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
    if (FCursorShown) {
        RebuildReadout();
        update(OverlayRegion());
        emit readoutChanged();
    }
}

void TPlotter::PaintPanel(QPainter& p)
{
    const int W = width();
    const int H = height();
    const int X0 = FLeftMargin;
    const int X1 = W - RightMargin;
    const int Y0 = FTopMargin;
    const int Y1 = H - FBottomMargin;
    p.fillRect(QRect(0, 0, W, H), Qt::black);
    p.setRenderHint(QPainter::Antialiasing, false);

    const bool level = FDrawnView == TPlotView::Level;
    if (level) {
        p.setPen(LinePen(Gray));
        for (int v = MinDB; v <= MaxDB; ++v) {
            const int y = DbToY(v);
            p.drawLine(X0, y, X1, y);
        }

        // Tens beyond the axis are clamped by DbToY onto the frame edge.
        p.setPen(LinePen(Silver));
        for (int k = (MinDB - 10) / 10; k <= MaxDB / 10; ++k) {
            const int y = DbToY(10 * k);
            p.drawLine(X0, y, X1, y);
        }
    } else {
        PaintValueAxis(p);
    }

    const QPen silver = LinePen(Silver);
    const QPen gray = LinePen(Gray);
    double decade = 10;
    for (int d = 1; d <= 4; ++d, decade *= 10) {
        for (int m = 1; m <= 9; ++m) {
            const int x = FreqToX(m * decade);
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
    if (RangeDB < 30)
        step = 2;
    if (RangeDB < 10)
        step = 1;
    for (int k = MinDB / step; level && k <= MaxDB / step; ++k) {
        const int v = step * k;
        const QString text = QString::number(v) + QStringLiteral("dB");
        const int x = X0 - 3 - fm.horizontalAdvance(text);
        const int y = DbToY(v) - halfW;
        p.drawText(x, y + fm.ascent(), text);
    }

    int hz = 10;
    for (int d = 1; d <= 4; ++d, hz *= 10) {
        const QString text = QString::number(hz) + QStringLiteral("Hz");
        int x = FreqToX(hz) - fm.horizontalAdvance(text) / 2;
        // "10Hz" starts at its line: centred it would run into the lowest dB label.
        if (d == 1)
            x = X0;
        p.drawText(x, Y1 + 5 + fm.ascent(), text);
    }

    // Oldest last, so older snapshots lie over newer ones.
    const int count = std::clamp(CurveCount, 0, MaxCurves);
    for (int k = 1; k < count; ++k)
        DrawCurve(p, k, CurveColours[k]);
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

void TPlotter::PaintValueAxis(QPainter& p)
{
    const int X0 = FLeftMargin;
    const int X1 = width() - RightMargin;
    const QFontMetrics fm(FLabelFont, p.device());
    p.setFont(FLabelFont);
    auto label = [&](double v, const QString& text) {
        p.setPen(LinePen(Silver));
        p.drawText(X0 - 3 - fm.horizontalAdvance(text), YOf(v) - fm.height() / 2 + fm.ascent(), text);
    };
    auto line = [&](double v, TColour colour) {
        const int y = YOf(v);
        p.setPen(LinePen(colour));
        p.drawLine(X0, y, X1, y);
    };
    if (FDrawnView == TPlotView::Impedance) {
        const int top = int(std::lround(FAxisTop));
        const int bottom = int(std::lround(FAxisBottom));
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
    const double range = FAxisTop - FAxisBottom;
    int step = 1;
    for (int s : {90, 45, 30, 10, 5, 2, 1})
        if (range / s <= 8)
            step = s;
    const int minor = step >= 45 ? 15 : step >= 30 ? 10 : step >= 10 ? 5 : 1;
    const int from = int(std::ceil(FAxisBottom));
    const int to = int(std::floor(FAxisTop));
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
    CurveColours[0] = FColour;
    // Only the cursor moved: the composed image stands as it is.
    if (FComposedValid && FComposedColour == FColour && FComposedInfoRevision == CurveInfoRevision &&
        FComposedLegend == ShowLegend && std::memcmp(&FComposedLive, &ViewCurve(0), sizeof(TCurve)) == 0)
        return false;
    std::memcpy(FBuffer.bits(), FBackground.constBits(), size_t(FBackground.sizeInBytes()));
    QPainter p(&FBuffer);
    DrawCurve(p, 0, FColour);
    const QRect legendBefore = FLegendRect;
    DrawLegend(p);
    FComposedInfoRevision = CurveInfoRevision;
    FComposedLegend = ShowLegend;
    ++FCounts.live;
    const bool liveChanged = std::memcmp(&FComposedLive, &ViewCurve(0), sizeof(TCurve)) != 0;
    FComposedLive = ViewCurve(0);
    FComposedColour = FColour;
    FComposedValid = true;
    // The box reads the live trace and keeps clear of the legend.
    if ((liveChanged || FLegendRect != legendBefore) && FCursorShown) {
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

void TPlotter::Render(QPainter& p)
{
    // Axis and legend place as the screen has them.
    ComposeBuffer();
    PaintPanel(p);
    DrawCurve(p, 0, FColour);
    DrawLegend(p);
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
    if (FCursorShown)
        RebuildReadout();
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

namespace {

constexpr TColour CursorColour = RGB(255, 255, 255);
constexpr int BoxGap = 8; // between the cursor line and the box
constexpr int BoxPad = 4;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A difference with its sign: "+0.8dB", "-2.9dB", and "0.0dB" for one that
// rounds to nothing (one decimal, as the text shows it).
QString Signed(const std::string& text, double d)
{
    return d >= 0.05 ? QLatin1Char('+') + Q(text) : Q(text);
}

using TReadoutLine = TPlotter::TReadoutLine;

std::vector<TReadoutLine> LinesOf(const TReadout& r, const TPlotter& plot)
{
    std::vector<TReadoutLine> lines;
    if (!r.shown)
        return lines;
    lines.push_back({false, 0, Q(FormatEngineering(r.frequency, "Hz"))});
    const double fA = std::pow(10.0, r.pointA / 128.0);
    const double fB = std::pow(10.0, r.pointB / 128.0);
    if (r.hasA || r.hasB) {
        QStringList markers;
        if (r.hasA)
            markers << QStringLiteral("A ") + Q(FormatEngineering(fA, "Hz"));
        if (r.hasB)
            markers << QStringLiteral("B ") + Q(FormatEngineering(fB, "Hz"));
        lines.push_back({false, 0, markers.join(QStringLiteral("  "))});
    }
    const bool both = r.hasA && r.hasB;
    if (both) {
        const double octaves = std::log2(fB / fA);
        QString ratio = QString::number(octaves, 'f', 2);
        if (octaves >= 0)
            ratio.prepend(QLatin1Char('+'));
        ratio.replace(QLatin1Char('.'), QLatin1Char(GetNumberFormat().decimalSeparator));
        lines.push_back({false, 0,
                         QStringLiteral("\u0394f ") + Q(FormatEngineering(fB - fA, "Hz")) +
                             QStringLiteral(" (") + ratio + QStringLiteral(" oct)")});
    }
    for (int k = 0; k < r.count; ++k) {
        // The level always; the phase beside it in the phase view, the impedance alone in its own.
        QString text = plot.TraceName(k) + QLatin1Char(' ');
        switch (r.view) {
        case TPlotView::Level:
            text += Q(FormatLevel(r.level[k]));
            break;
        case TPlotView::Phase:
            text += Q(FormatLevel(r.level[k])) + QLatin1Char(' ') + Q(FormatDegrees(r.phase[k]));
            break;
        case TPlotView::Impedance:
            text += Q(FormatEngineering(r.value[k], "\u03a9"));
            break;
        }
        if (both) {
            const double d = r.valueB[k] - r.valueA[k];
            text += QStringLiteral("  \u0394 ");
            if (r.view == TPlotView::Level)
                text += Signed(FormatLevel(d), d);
            else if (r.view == TPlotView::Phase)
                text += Signed(FormatDegrees(d), d);
            else
                text += (d > 0 ? QStringLiteral("+") : QString()) + Q(FormatEngineering(d, "\u03a9"));
        }
        lines.push_back({true, r.colour[k], text});
    }
    return lines;
}

} // namespace

double TPlotter::PointAtX(int x) const
{
    if (x <= FXPos[0])
        return FirstPoint;
    if (x >= FXPos[PointCount - 1])
        return LastPoint;
    // The last sweep point at or left of x, then along its segment.
    const int n = int(std::upper_bound(FXPos, FXPos + PointCount, x) - FXPos) - 1;
    const int span = FXPos[n + 1] - FXPos[n];
    const double t = span > 0 ? double(x - FXPos[n]) / span : 0.0;
    return FirstPoint + n + t;
}

int TPlotter::XAtPoint(double point) const
{
    point = std::clamp(point, double(FirstPoint), double(LastPoint));
    const int n = std::min(int(point) - FirstPoint, PointCount - 2);
    const double t = point - (FirstPoint + n);
    return int(std::lround(FXPos[n] + (FXPos[n + 1] - FXPos[n]) * t));
}

void TPlotter::SetCursorPoint(double point)
{
    point = std::clamp(point, double(FirstPoint), double(LastPoint));
    if (FCursorShown && point == FCursorPoint)
        return;
    const QRegion before = OverlayRegion();
    FCursorShown = true;
    FCursorPoint = point;
    OverlayChanged(before);
}

void TPlotter::HideCursor()
{
    if (!FCursorShown)
        return;
    const QRegion before = OverlayRegion();
    FCursorShown = false;
    OverlayChanged(before);
}

void TPlotter::DropMarker()
{
    const QRegion before = OverlayRegion();
    if (FHasA && !FHasB) {
        FMarkB = FCursorPoint;
        FHasB = true;
    } else {
        FMarkA = FCursorPoint;
        FHasA = true;
        FHasB = false;
    }
    OverlayChanged(before);
}

void TPlotter::SetMarker(int marker)
{
    const QRegion before = OverlayRegion();
    FCursorShown = true;
    (marker == 0 ? FMarkA : FMarkB) = FCursorPoint;
    (marker == 0 ? FHasA : FHasB) = true;
    OverlayChanged(before);
}

void TPlotter::ClearMarkers()
{
    if (!FHasA && !FHasB)
        return;
    const QRegion before = OverlayRegion();
    FHasA = FHasB = false;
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
    const QString text = curve >= 0 && curve < MaxCurves ? Q(ShortText(CurveInfos[curve])) : QString();
    if (!text.isEmpty())
        return text;
    if (curve == 0)
        return QStringLiteral("Live");
    return QLatin1Char('#') + QString::number(curve);
}

void TPlotter::DrawLegend(QPainter& p)
{
    FLegendRect = QRect();
    const int count = std::clamp(CurveCount, 0, MaxCurves);
    // One trace needs no telling apart: the plot then stands as it always did.
    if (!ShowLegend || count < 2)
        return;
    const QFontMetrics fm(FLabelFont, p.device());
    FLegendRowHeight = fm.height();
    int textWidth = 0;
    QString names[MaxCurves];
    for (int k = 0; k < count; ++k) {
        names[k] = TraceName(k);
        textWidth = std::max(textWidth, fm.horizontalAdvance(names[k]));
    }
    const QSize size(2 * BoxPad + FSwatch + BoxPad + textWidth, 2 * BoxPad + count * FLegendRowHeight);
    const int X0 = FLeftMargin + BoxPad;
    const int X1 = width() - RightMargin - BoxPad;
    const int Y0 = FTopMargin + BoxPad;
    const int Y1 = height() - FBottomMargin - BoxPad;
    const QRect corners[4] = {QRect(QPoint(X1 - size.width(), Y0), size), QRect(QPoint(X0, Y0), size),
                              QRect(QPoint(X1 - size.width(), Y1 - size.height()), size),
                              QRect(QPoint(X0, Y1 - size.height()), size)};
    int best = 0;
    int fewest = -1;
    for (int c = 0; c < 4; ++c) {
        int covered = 0;
        for (int k = 0; k < count; ++k)
            for (int n = 0; n < PointCount; ++n)
                covered += corners[c].contains(FXPos[n], YOf(ViewCurve(k).v[n]));
        if (fewest < 0 || covered < fewest) {
            fewest = covered;
            best = c;
        }
    }
    FLegendRect = corners[best];
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(FLabelFont);
    p.fillRect(FLegendRect, Qt::black);
    p.setPen(LinePen(Silver));
    p.drawRect(FLegendRect.adjusted(0, 0, -1, -1));
    for (int k = 0; k < count; ++k) {
        const int y = FLegendRect.top() + BoxPad + k * FLegendRowHeight;
        const TColour colour = k == 0 ? FColour : CurveColours[k];
        p.fillRect(QRect(FLegendRect.left() + BoxPad, y + (FLegendRowHeight - FSwatch) / 2, FSwatch, FSwatch),
                   ToQColor(colour));
        p.drawText(FLegendRect.left() + 2 * BoxPad + FSwatch, y + fm.ascent(), names[k]);
    }
    p.restore();
}

int TPlotter::LegendEntryAt(QPoint pos) const
{
    if (FLegendRect.isEmpty() || !FLegendRect.contains(pos) || FLegendRowHeight <= 0)
        return -1;
    const int row = (pos.y() - FLegendRect.top() - BoxPad) / FLegendRowHeight;
    return row >= 0 && row < std::clamp(CurveCount, 0, MaxCurves) ? row : -1;
}

bool TPlotter::event(QEvent* event)
{
    // The readout strip shows the tip; the status bar would hide the strip for it.
    if (event->type() == QEvent::StatusTip)
        return true;
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int k = LegendEntryAt(help->pos());
        const QString text = k >= 0 ? Q(FullText(CurveInfos[k])) : QString();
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
    TReadout r;
    r.shown = FCursorShown;
    r.point = FCursorPoint;
    r.frequency = std::pow(10.0, FCursorPoint / 128.0);
    r.count = std::clamp(CurveCount, 0, MaxCurves);
    r.hasA = FHasA;
    r.hasB = FHasB;
    r.pointA = FMarkA;
    r.pointB = FMarkB;
    r.view = PlotView;
    // Read on the lines as drawn: straight in ohms' logarithms on the impedance axis.
    auto at = [&r](int k, double point) {
        return r.view == TPlotView::Impedance ? LogLinearAt(ZinCurves[k], point)
                                              : LevelAt(ViewCurve(k), point);
    };
    for (int k = 0; k < r.count; ++k) {
        r.level[k] = LevelAt(Curves[k], FCursorPoint);
        r.levelA[k] = LevelAt(Curves[k], FMarkA);
        r.levelB[k] = LevelAt(Curves[k], FMarkB);
        r.phase[k] = LevelAt(PhaseCurves[k], FCursorPoint);
        r.value[k] = at(k, FCursorPoint);
        r.valueA[k] = at(k, FMarkA);
        r.valueB[k] = at(k, FMarkB);
        r.colour[k] = k == 0 ? FColour : CurveColours[k];
    }
    return r;
}

QStringList TPlotter::ReadoutLines() const
{
    QStringList out;
    for (const TReadoutLine& line : LinesOf(Readout(), *this))
        out << line.text;
    return out;
}

QRect TPlotter::ReadoutBox() const
{
    return FBox;
}

void TPlotter::RebuildReadout()
{
    const TReadout r = Readout();
    FLines = LinesOf(r, *this);
    if (!FCursorShown) {
        FBox = QRect();
        return;
    }
    const QFontMetrics fm(FLabelFont, this);
    int textWidth = 0;
    for (const TReadoutLine& line : FLines)
        textWidth = std::max(textWidth, fm.horizontalAdvance(line.text));
    // Never wider than the control: longer lines are elided as they are drawn.
    textWidth = std::min(textWidth, std::max(0, width() - (2 * BoxPad + FSwatch + BoxPad)));
    const int w = 2 * BoxPad + FSwatch + BoxPad + textWidth;
    const int h = 2 * BoxPad + int(FLines.size()) * fm.height();
    const int cx = XAtPoint(FCursorPoint);
    const int X0 = FLeftMargin;
    const int X1 = width() - RightMargin;

    // Beside the cursor on either side, or, when too wide for that, against
    // either end of the grid; at the top or the bottom of the grid, or just
    // above or below the legend. Of these it takes the place that hides the
    // least: whole inside the control, never over the points being read, then
    // as little of the legend and of the axis labels as can be, not across the
    // cursor line or the marker letters, and then the fewest points of all
    // the traces.
    const int lefts[4] = {cx + BoxGap, cx - BoxGap - w, X1 - BoxPad - w, X0 + BoxPad};
    const int highest = std::max(0, FTopMargin + BoxPad);
    const int lowest = std::max(highest, height() - FBottomMargin - BoxPad - h);
    int tops[4] = {highest, lowest};
    int heights = 2;
    if (!FLegendRect.isEmpty())
        for (const int t : {FLegendRect.top() - BoxPad - h, FLegendRect.bottom() + 1 + BoxPad})
            if (t > highest && t < lowest)
                tops[heights++] = t;
    const QRect labels[2] = {MarkerLabelRect(0), MarkerLabelRect(1)};
    const int count = r.count;
    // What hides least but the trace points, then those points: a place
    // already beaten on the first is not counted on the second.
    using TRank = std::tuple<int, int, int, int, int, int>;
    TRank bestRank{};
    int bestPoints = 0;
    bool found = false;
    for (int c = 0; c < 4; ++c) {
        const int left = c < 2 ? lefts[c] : std::clamp(lefts[c], 0, std::max(0, width() - w));
        QRect boxes[4];
        TRank ranks[4];
        bool open[4];
        bool any = false;
        for (int t = 0; t < heights; ++t) {
            const QRect box(left, tops[t], w, h);
            int read = 0;
            for (int k = 0; k < count; ++k)
                read += box.contains(cx, YOf(r.value[k]));
            const int cut = rect().contains(box) ? 0 : 1;
            // How much of the legend and of the label margins it would hide.
            const QRect overLegend = box.intersected(FLegendRect);
            const int legend = overLegend.width() * overLegend.height();
            const int outside = std::max(0, X0 + 1 - box.left()) + std::max(0, box.right() + 1 - X1);
            const int crosses = box.left() <= cx + 1 && box.right() >= cx - 1 ? 1 : 0;
            int marks = 0;
            for (int m = 0; m < 2; ++m)
                marks += !labels[m].isEmpty() && box.intersects(labels[m]);
            boxes[t] = box;
            ranks[t] = TRank{cut, read, legend, outside, crosses, marks};
            open[t] = !found || ranks[t] <= bestRank;
            any = any || open[t];
        }
        if (!any)
            continue;
        // Every height in one pass over the columns the box spans (FXPos rises with the point).
        const int* first = std::lower_bound(FXPos, FXPos + PointCount, left);
        const int* last = std::upper_bound(first, static_cast<const int*>(FXPos + PointCount), left + w - 1);
        int points[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k) {
            const TCurve& curve = ViewCurve(k);
            for (const int* n = first; n != last; ++n) {
                const int y = YOf(curve.v[n - FXPos]);
                for (int t = 0; t < heights; ++t)
                    points[t] += y >= boxes[t].top() && y <= boxes[t].bottom();
            }
        }
        for (int t = 0; t < heights; ++t) {
            if (!open[t])
                continue;
            if (!found || ranks[t] < bestRank || (ranks[t] == bestRank && points[t] < bestPoints)) {
                bestRank = ranks[t];
                bestPoints = points[t];
                FBox = boxes[t];
                found = true;
            }
        }
    }
}

QRect TPlotter::MarkerLabelRect(int marker) const
{
    if (marker == 0 ? !FHasA : !FHasB)
        return QRect();
    const QFontMetrics fm(FLabelFont, const_cast<TPlotter*>(this));
    const int x = XAtPoint(marker == 0 ? FMarkA : FMarkB) + 2;
    const QSize size(fm.horizontalAdvance(QStringLiteral("B")) + 2, fm.height());
    // At the foot of the grid, unless the legend stands there.
    const QRect low(QPoint(x, height() - FBottomMargin - 2 - size.height()), size);
    if (!low.intersects(FLegendRect))
        return low;
    return QRect(QPoint(x, FTopMargin + 2), size);
}

QRegion TPlotter::OverlayRegion() const
{
    QRegion region;
    const int top = FTopMargin;
    const int h = height() - FBottomMargin - FTopMargin + 1;
    if (FHasA) {
        region += QRect(XAtPoint(FMarkA) - 1, top, 3, h);
        region += MarkerLabelRect(0);
    }
    if (FHasB) {
        region += QRect(XAtPoint(FMarkB) - 1, top, 3, h);
        region += MarkerLabelRect(1);
    }
    if (FCursorShown) {
        region += QRect(XAtPoint(FCursorPoint) - 2, top, 5, h);
        region += FBox.adjusted(-1, -1, 1, 1);
    }
    return region;
}

void TPlotter::DrawOverlay(QPainter& p) const
{
    if (!FCursorShown && !FHasA && !FHasB)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(FLabelFont);
    const QFontMetrics fm(FLabelFont, p.device());
    const int Y0 = FTopMargin;
    const int Y1 = height() - FBottomMargin;
    // The lines pass under the legend: drawn through it they would cut its names.
    const auto lines = [&](const auto& draw) {
        p.save();
        if (!FLegendRect.isEmpty())
            p.setClipRegion(QRegion(rect()) - FLegendRect, Qt::IntersectClip);
        draw();
        p.restore();
    };

    // Dashes over a black line: on a grid line of the same silver the gaps
    // still show, so the marker never vanishes into 100 Hz or 1 kHz.
    const QPen dashed(ToQColor(Silver), 1, Qt::DashLine);
    const char* const names[2] = {"A", "B"};
    const double marks[2] = {FMarkA, FMarkB};
    const bool has[2] = {FHasA, FHasB};
    for (int m = 0; m < 2; ++m) {
        if (!has[m])
            continue;
        const int x = XAtPoint(marks[m]);
        lines([&] {
            p.setPen(LinePen(Black));
            p.drawLine(x, Y0, x, Y1);
            p.setPen(dashed);
            p.drawLine(x, Y0, x, Y1);
        });
        const QRect label = MarkerLabelRect(m);
        p.fillRect(label, Qt::black);
        p.setPen(ToQColor(Silver));
        p.drawText(label.left() + 1, label.top() + fm.ascent(), QString::fromLatin1(names[m]));
    }

    if (FCursorShown) {
        // White between two black columns: it cuts every grid line it
        // crosses, so it never reads as one of the decade lines.
        const int x = XAtPoint(FCursorPoint);
        lines([&] {
            p.setPen(LinePen(Black));
            p.drawLine(x - 1, Y0, x - 1, Y1);
            p.drawLine(x + 1, Y0, x + 1, Y1);
            p.setPen(LinePen(CursorColour));
            p.drawLine(x, Y0, x, Y1);
        });

        const QRect box = FBox;
        p.fillRect(box, Qt::black);
        p.setPen(LinePen(Silver));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        int y = box.top() + BoxPad;
        for (const TReadoutLine& line : FLines) {
            const int tx = box.left() + BoxPad + FSwatch + BoxPad;
            if (line.swatch)
                p.fillRect(QRect(box.left() + BoxPad, y + (fm.height() - FSwatch) / 2, FSwatch, FSwatch),
                           ToQColor(line.colour));
            p.setPen(ToQColor(Silver));
            // Elided only when the box was narrowed: elidedText measures
            // fractional advances and would cut a line that was laid out to fit.
            const int room = box.right() + 1 - BoxPad - tx;
            p.drawText(tx, y + fm.ascent(),
                       fm.horizontalAdvance(line.text) > room ? fm.elidedText(line.text, Qt::ElideRight, room)
                                                              : line.text);
            y += fm.height();
        }
    }
    p.restore();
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
        SetCursorPoint(FCursorShown ? std::ceil(FCursorPoint) - 1 : FCursorPoint);
        break;
    case Qt::Key_Right:
        SetCursorPoint(FCursorShown ? std::floor(FCursorPoint) + 1 : FCursorPoint);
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
        if (!FHasA && !FHasB) {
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

QColor ToQColor(TColour c)
{
    return QColor::fromRgb(QRgb(0xFF000000u | c));
}

TColour FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

} // namespace qm
