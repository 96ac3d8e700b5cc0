#pragma once

#include <QPoint>
#include <QRect>

#include <cstddef>
#include <cstdint>

namespace qm {

// One-pixel opaque lines written straight into 32-bit pixels, clipped to a
// rectangle. A zoomed or panned plot redraws its panel on every pointer move;
// the painter's general line path costs several times that budget there.
class TRasterLines {
public:
    TRasterLines(std::uint32_t* pixels, int stride, QRect clip)
        : FPixels(pixels), FStride(stride), FClip(clip)
    {}

    // Both ends included.
    void Line(QPoint a, QPoint b, std::uint32_t rgb);
    void Polyline(const QPoint* points, int count, std::uint32_t rgb);
    // Vertical lines at every x from row y0 to row y1, row by row: a column at
    // a time would touch a new cache line on every pixel.
    void VerticalLines(const int* xs, int count, int y0, int y1, std::uint32_t rgb);
    void SetClip(QRect clip) { FClip = clip; }

private:
    void Plot(int x, int y, std::uint32_t rgb)
    {
        if (FClip.contains(x, y))
            FPixels[std::ptrdiff_t(y) * FStride + x] = rgb;
    }

    std::uint32_t* FPixels;
    int FStride; // pixels per row
    QRect FClip;
};

} // namespace qm
