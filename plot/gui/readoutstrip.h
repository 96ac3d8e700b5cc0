#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "plot/gui/plotreadout.h"
#include "plot/gui/textlayouts.h"

namespace qm {

class TPlotter;

// The plot's readout in the status bar: one line, a colour swatch before each
// trace. Painted directly from the plot's readout, so a pointer move costs
// only the segments that fit.
class TReadoutStrip : public QWidget {
    Q_OBJECT
public:
    explicit TReadoutStrip(QWidget* parent = nullptr);
    void SetSource(const TPlotter* plot);
    // The segments as shown, two spaces apart; while the cursor is hidden,
    // the plot's keys when it has the focus, else nothing.
    QString Text() const;
    // How many segments are drawn: only whole ones, so a cut never turns
    // "-14.5dB" into "-1"; an ellipsis stands for the rest.
    int ShownCount() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool ShowsTip() const;
    // The plot's lines, or their brief form when that shows more of them.
    const std::vector<TReadoutLine>& Lines() const;
    int FittingCount(const std::vector<TReadoutLine>& lines) const;
    const TPlotter* FPlot = nullptr;
    mutable TTextLayouts FText; // the segments, measured and drawn from one shaping
};

} // namespace qm
