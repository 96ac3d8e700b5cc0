/*
 * Keeps laid-out lines of text keyed by their string, so that measuring and drawing share one
 * layout. Width() and Draw() both go through Of(), which looks in FNow, then moves a hit over from
 * FBefore, and builds a layout when neither has it. A full FNow becomes FBefore and the old
 * FBefore is dropped, so a line goes once it has not been asked for during a whole generation.
 * Use() has to come first: it sets the font for new layouts and empties both maps when font or
 * device metrics change.
 */
#include "plot/gui/textlayouts.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace qm {

namespace {

// A pointer move lays out some fifty lines; this keeps several moves' worth.
constexpr std::size_t Generation = 256;

} // namespace

struct TTextLayouts::TLaid {
    QTextLayout layout;
    int width = 0;
    double ascent = 0;
};

TTextLayouts::TTextLayouts() = default;
TTextLayouts::~TTextLayouts() = default;
TTextLayouts::TTextLayouts(const TTextLayouts&) {}

TTextLayouts& TTextLayouts::operator=(const TTextLayouts& other)
{
    if (this != &other) {
        FNow.clear();
        FBefore.clear();
        FGiven = QFont();
        FFont = QFont();
        FDpiX = FDpiY = 0;
        // No ratio Use() works with is 0, not even the 1.0 it takes without a device, so the next
        // call sets the font up again.
        FRatio = 0;
    }
    return *this;
}

void TTextLayouts::Use(const QFont& font, const QPaintDevice* device)
{
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    if (dpiX == FDpiX && dpiY == FDpiY && ratio == FRatio && font == FGiven &&
        font.resolveMask() == FGiven.resolveMask())
        return;
    FNow.clear();
    FBefore.clear();
    // The font as the device sizes it, as QFontMetrics(font, device) takes it.
    FGiven = font;
    FFont = device ? QFont(font, device) : font;
    FDpiX = dpiX;
    FDpiY = dpiY;
    FRatio = ratio;
}

TTextLayouts::TLaid& TTextLayouts::Of(const QString& text)
{
    if (const auto it = FNow.find(text); it != FNow.end())
        return *it->second;
    std::unique_ptr<TLaid> laid;
    if (const auto it = FBefore.find(text); it != FBefore.end()) {
        laid = std::move(it->second);
        FBefore.erase(it);
    } else {
        laid = std::make_unique<TLaid>();
        laid->layout.setText(text);
        laid->layout.setFont(FFont);
        laid->layout.setCacheEnabled(true);
        laid->layout.beginLayout();
        QTextLine line = laid->layout.createLine();
        laid->layout.endLayout();
        if (line.isValid()) {
            laid->width = qRound(line.naturalTextWidth());
            laid->ascent = line.ascent();
        }
    }
    // At 256 lines the maps rotate, so at most 512 are held. A line taken from FBefore is already
    // owned by laid and outlives the swap.
    if (FNow.size() >= Generation) {
        FBefore = std::move(FNow);
        FNow.clear();
    }
    return *FNow.emplace(text, std::move(laid)).first->second;
}

int TTextLayouts::Width(const QString& text)
{
    return text.isEmpty() ? 0 : Of(text).width;
}

void TTextLayouts::Draw(QPainter& p, int x, int baseline, const QString& text)
{
    if (text.isEmpty())
        return;
    TLaid& laid = Of(text);
    // The line's top where drawText would put its baseline.
    laid.layout.draw(&p, QPointF(x, baseline - laid.ascent));
}

} // namespace qm
