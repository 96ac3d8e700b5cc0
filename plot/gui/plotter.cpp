#include "plot/gui/plotter.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {
constexpr int StartMaxDB = 0;
constexpr int StartMinDB = -50;
} // namespace

int MaxDB = StartMaxDB;
int MinDB = StartMinDB;
int RangeDB = StartMaxDB - StartMinDB;
bool AutoYScale = false;

void ResetPlotAxis()
{
    MaxDB = StartMaxDB;
    MinDB = StartMinDB;
    RangeDB = StartMaxDB - StartMinDB;
    AutoYScale = false;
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

constexpr int LeftMargin = 40; // X0: room for the dB labels
constexpr int RightMargin = 8;
constexpr int TopMargin = 8;     // Y0
constexpr int BottomMargin = 24; // room for the frequency labels

constexpr TColour Lime = RGB(0, 255, 0);
constexpr TColour Gray = RGB(128, 128, 128);
constexpr TColour Silver = RGB(192, 192, 192);

QColor ToQColor(TColour c)
{
    return QColor::fromRgb(QRgb(0xFF000000u | c));
}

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

TPlotter::TPlotter(QWidget* owner) : QWidget(owner), FColour(Lime)
{
    // Opaque: every pixel is painted from FBuffer, so Qt must not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    FBuffer = QImage(width(), height(), QImage::Format_RGB32);
    FBackground = QImage(width(), height(), QImage::Format_RGB32);
    FillXTable();
}

TPlotter::~TPlotter() = default;

int TPlotter::FreqToX(double f) const
{
    return LeftMargin + int(std::trunc((width() - 48) * (std::log10(f) - 1.0) / DecadeSpan));
}

int TPlotter::DbToY(double v) const
{
    // Written so that a NaN lands on the top edge instead of reaching the cast.
    if (!(v <= MaxDB))
        v = MaxDB;
    else if (v < MinDB)
        v = MinDB;
    if (RangeDB <= 0)
        return TopMargin;
    return TopMargin + int(std::trunc((MaxDB - v) * (height() - 32) / RangeDB));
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
}

void TPlotter::DrawCurve(QPainter& painter, int curve, TColour colour)
{
    const TCurve& c = Curves[curve];
    for (int n = 0; n < PointCount; ++n)
        FPoints[n] = QPoint(FXPos[n], DbToY(c.v[n]));
    painter.setPen(LinePen(colour));
    painter.drawPolyline(FPoints, PointCount);
}

void TPlotter::DrawBackground()
{
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0) {
        FBackground = QImage();
        FBackgroundValid = true;
        return;
    }
    const int X0 = LeftMargin;
    const int X1 = W - RightMargin;
    const int Y0 = TopMargin;
    const int Y1 = H - BottomMargin;

    FitImage(FBackground, QSize(W, H), devicePixelRatioF());
    FBackground.fill(Qt::black);

    QPainter p(&FBackground);
    p.setRenderHint(QPainter::Antialiasing, false);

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

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    p.setFont(font);
    const QFontMetrics fm(font, &FBackground);
    const int halfW = fm.height() / 2; // height of "W": the font's line height

    int step = 10;
    if (RangeDB < 30)
        step = 2;
    if (RangeDB < 10)
        step = 1;
    for (int k = MinDB / step; k <= MaxDB / step; ++k) {
        const int v = step * k;
        const QString text = QString::number(v) + QStringLiteral("dB");
        const int x = X0 - 3 - fm.horizontalAdvance(text);
        const int y = DbToY(v) - halfW;
        p.drawText(x, y + fm.ascent(), text);
    }

    int hz = 10;
    for (int d = 1; d <= 4; ++d, hz *= 10) {
        const QString text = QString::number(hz) + QStringLiteral("Hz");
        const int x = FreqToX(hz) - fm.horizontalAdvance(text) / 2;
        p.drawText(x, Y1 + 5 + fm.ascent(), text);
    }

    // Oldest last, so older snapshots lie over newer ones.
    const int count = std::clamp(CurveCount, 0, MaxCurves);
    for (int k = 1; k < count; ++k)
        DrawCurve(p, k, CurveColours[k]);

    FBackgroundValid = true;
}

void TPlotter::ComposeBuffer()
{
    const QSize size(width(), height());
    FitImage(FBuffer, size, devicePixelRatioF());
    UpdateYScale();
    // A size or density change also makes the cached panel stale, even before
    // the resize event of a hidden control has arrived.
    if (!FBackgroundValid || FBackground.size() != FBuffer.size() ||
        FBackground.devicePixelRatio() != FBuffer.devicePixelRatio())
        DrawBackground();
    if (size.isEmpty())
        return;
    std::memcpy(FBuffer.bits(), FBackground.constBits(), size_t(FBackground.sizeInBytes()));
    CurveColours[0] = FColour;
    QPainter p(&FBuffer);
    DrawCurve(p, 0, FColour);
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

void TPlotter::paintEvent(QPaintEvent*)
{
    ComposeBuffer();
    if (FBuffer.isNull())
        return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), FBuffer);
}

void TPlotter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FBackgroundValid = false;
    FillXTable();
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

} // namespace qm
