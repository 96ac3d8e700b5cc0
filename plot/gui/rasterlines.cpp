/*
 * Draws one-pixel lines straight into a buffer of 32-bit pixels, limited to the rectangle FClip.
 * Polyline hands each pair of neighbouring points to Line, which drops or clips the segment and
 * then fills a column, a row or a Bresenham path. VerticalLines clips for itself and paints many
 * columns in one pass. FStride counts pixels, not bytes, and coordinates index FPixels directly,
 * so FClip must lie within the buffer.
 */
#include "plot/gui/rasterlines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

// The part of a to b inside `clip`, rounded back onto pixels; false when none.
bool ClipSegment(QPoint& a, QPoint& b, const QRect& clip)
{
    const double x0 = a.x(), y0 = a.y();
    const double dx = b.x() - x0, dy = b.y() - y0;
    // The visible part runs from t0 to t1 along the segment; each edge can only narrow it. From
    // (-10,0) to (10,10) with a clip of 0..19 both ways, the left edge raises t0 to 0.5 and t1
    // stays 1, giving (0,5) to (10,10).
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - clip.left(), clip.right() - x0, y0 - clip.top(), clip.bottom() - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: wholly outside it or not limited by it, and there is nothing to
        // divide by.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPoint from(int(std::lround(x0 + t0 * dx)), int(std::lround(y0 + t0 * dy)));
    const QPoint to(int(std::lround(x0 + t1 * dx)), int(std::lround(y0 + t1 * dy)));
    a = from;
    b = to;
    return true;
}

} // namespace

void TRasterLines::Line(QPoint a, QPoint b, std::uint32_t rgb)
{
    const int left = FClip.left(), right = FClip.right(), top = FClip.top(), bottom = FClip.bottom();
    // Wholly off one side: most of a curve's segments when it is zoomed in.
    if ((a.x() < left && b.x() < left) || (a.x() > right && b.x() > right) || (a.y() < top && b.y() < top) ||
        (a.y() > bottom && b.y() > bottom))
        return;
    // Taken before clipping moves the ends, as it later decides whether each pixel still needs the
    // check in Plot.
    const bool inside = FClip.contains(a) && FClip.contains(b);
    if (!inside && (FClip.isEmpty() || !ClipSegment(a, b, FClip)))
        return;
    rgb |= 0xFF000000u;
    if (a.x() == b.x()) {
        const int x = a.x();
        std::uint32_t* px = FPixels + x;
        for (int y = std::min(a.y(), b.y()), end = std::max(a.y(), b.y()); y <= end; ++y)
            px[std::ptrdiff_t(y) * FStride] = rgb;
        return;
    }
    if (a.y() == b.y()) {
        std::uint32_t* row = FPixels + std::ptrdiff_t(a.y()) * FStride;
        // Both end pixels belong to the line, hence the + 1 for the exclusive end of std::fill.
        std::fill(row + std::min(a.x(), b.x()), row + std::max(a.x(), b.x()) + 1, rgb);
        return;
    }
    // Bresenham; the clipped ends are inside, so only rounding can step out.
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), sx = x < b.x() ? 1 : -1;
    const int dy = -std::abs(b.y() - y), sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        if (inside)
            FPixels[std::ptrdiff_t(y) * FStride + x] = rgb;
        else
            Plot(x, y, rgb);
        if (x == b.x() && y == b.y())
            break;
        // Both tests use the error from before either step, so one pass may move diagonally: (0,0)
        // to (3,1) paints (0,0), (1,0), (2,1), (3,1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TRasterLines::Polyline(const QPoint* points, int count, std::uint32_t rgb)
{
    // Fewer than two points draw nothing.
    for (int i = 1; i < count; ++i)
        Line(points[i - 1], points[i], rgb);
}

} // namespace qm

namespace qm {

void TRasterLines::VerticalLines(const int* xs, int count, int y0, int y1, std::uint32_t rgb)
{
    rgb |= 0xFF000000u;
    // y0 and y1 may come in either order; a span outside the clip leaves top below bottom and the
    // loop does not run.
    const int top = std::max(std::min(y0, y1), FClip.top());
    const int bottom = std::min(std::max(y0, y1), FClip.bottom());
    for (int y = top; y <= bottom; ++y) {
        std::uint32_t* row = FPixels + std::ptrdiff_t(y) * FStride;
        for (int i = 0; i < count; ++i)
            if (xs[i] >= FClip.left() && xs[i] <= FClip.right())
                row[xs[i]] = rgb;
    }
}

} // namespace qm
