#pragma once

#include <QFont>
#include <QString>

#include <memory>
#include <unordered_map>

class QPainter;
class QPaintDevice;
class QTextLayout;

namespace qm {

// Short lines of text shaped once and kept, then measured and drawn from that
// one shaping: the readout and the legend measure and draw the same lines
// several times for every pointer move. Widths and pixels are those of
// QFontMetrics::horizontalAdvance and QPainter::drawText.
class TTextLayouts {
public:
    TTextLayouts();
    ~TTextLayouts();
    // A copy starts empty: what is kept is only ever a shortcut.
    TTextLayouts(const TTextLayouts&);
    TTextLayouts& operator=(const TTextLayouts&);

    // Starts over when the font or the device's density is not the last call's.
    void Use(const QFont& font, const QPaintDevice* device);
    int Width(const QString& text);
    // As QPainter::drawText(x, baseline, text) draws it, in the painter's pen.
    void Draw(QPainter& p, int x, int baseline, const QString& text);

private:
    struct TLaid;
    TLaid& Of(const QString& text);
    QFont FGiven; // as the caller gave it
    QFont FFont;  // as the device sizes it
    int FDpiX = 0;
    int FDpiY = 0;
    double FRatio = 0;
    // Two generations: the lines of the last few moves stay, older ones go.
    std::unordered_map<QString, std::unique_ptr<TLaid>> FNow;
    std::unordered_map<QString, std::unique_ptr<TLaid>> FBefore;
};

} // namespace qm
