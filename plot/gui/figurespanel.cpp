/*
 * Words the key figures of a curve as rows of name and value and shows them in a scrolling
 * two-column table. KeyFigureRows supplies the wording to both the panel and KeyFigureLines.
 * Refreshing from a store computes the shown traces, sets the title and hands the live trace to
 * the other Refresh, which fills the labels. Labels are created when a row first needs them and
 * reused afterwards; surplus ones are hidden and left out of the size hint.
 */
#include "plot/gui/figurespanel.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "calc/figures.h"

namespace qm {

namespace {

QString Hz(double f)
{
    return QString::fromStdString(FormatEngineering(f, "Hz"));
}
QString Db(double v)
{
    return QString::fromStdString(FormatLevel(v));
}

// Values longer than this many average characters wrap.
constexpr int ValueChars = 30;

// A value the user can select; with a selection, the copy key copies it
// rather than running the window's Copy plot.
class TValueLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Qt sends ShortcutOverride before it runs a shortcut; accepting it makes the key arrive as an
    // ordinary key press, which the label handles as copy. With nothing selected the event goes on
    // and the window's shortcut can run.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy) && hasSelectedText()) {
            e->accept();
            return true;
        }
        return QLabel::event(e);
    }
};

} // namespace

QList<TFigureRow> KeyFigureRows(const TCurve& curve)
{
    const TKeyFigures k = ComputeKeyFigures(curve);
    QList<TFigureRow> rows;
    rows.append(
        {QStringLiteral("Maximum"), QStringLiteral("%1 at %2").arg(Db(k.maxLevel), Hz(k.maxFrequency))});
    rows.append({QStringLiteral("Deepest dip"), k.hasDip ? QStringLiteral("%1 at %2, %3 below the peak at %4")
                                                               .arg(Db(k.dipLevel), Hz(k.dipFrequency),
                                                                    Db(k.dipDepth), Hz(k.dipPeakFrequency))
                                                         : QStringLiteral("none, no dip between two peaks")});
    // The two ends are worded separately: a missing low point reads "none down to" with the limit
    // FiguresLow, while the high end may still give a frequency.
    rows.append(
        {QStringLiteral("-3dB points"),
         QStringLiteral("low %1, high %2")
             .arg(k.hasLow3dB ? Hz(k.low3dBFrequency) : QStringLiteral("none down to ") + Hz(FiguresLow),
                  k.hasHigh3dB ? Hz(k.high3dBFrequency) : QStringLiteral("none up to ") + Hz(FiguresHigh))});
    // This row is optional, so the later ones have no fixed position: "At 100Hz" is row 3 without
    // it and row 4 with it.
    if (!k.otherWithin3dB.empty()) {
        QStringList ranges;
        for (const TFrequencyRange& r : k.otherWithin3dB)
            ranges << QStringLiteral("%1 to %2").arg(Hz(r.low), Hz(r.high));
        rows.append({QStringLiteral("Also within 3dB"), ranges.join(QStringLiteral(", "))});
    }
    rows.append({QStringLiteral("At 100Hz"), Db(k.at100Hz)});
    rows.append({QStringLiteral("At 1kHz"), Db(k.at1kHz)});
    rows.append({QStringLiteral("At 10kHz"), Db(k.at10kHz)});
    rows.append({QStringLiteral("Spread"),
                 QStringLiteral("%1 over %2 to %3").arg(Db(k.spread), Hz(BandLow), Hz(BandHigh))});
    return rows;
}

// Refresh builds FLines in the same form, so a change to the separator belongs in both places.
QStringList KeyFigureLines(const TCurve& curve)
{
    QStringList lines;
    for (const TFigureRow& row : KeyFigureRows(curve))
        lines << row.name + QStringLiteral(": ") + row.value;
    return lines;
}

TFiguresPanel::TFiguresPanel(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("FiguresScroll"));
    FScroll->setFrameShape(QFrame::NoFrame);
    // The table follows the width of the viewport, so long values wrap; the horizontal scroll bar
    // can therefore stay off.
    FScroll->setWidgetResizable(true);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(FScroll);

    // Created without a parent; setWidget below passes it to the scroll area, which then owns it.
    FTable = new QWidget;
    FTable->setObjectName(QStringLiteral("FiguresTable"));
    auto* layout = new QVBoxLayout(FTable);
    FTitle =
        new QLabel(QStringLiteral("The live trace, %1 to %2").arg(Hz(FiguresLow), Hz(FiguresHigh)), FTable);
    FTitle->setObjectName(QStringLiteral("labFiguresBand"));
    FTitle->setWordWrap(true);
    layout->addWidget(FTitle);
    FGrid = new QGridLayout;
    FGrid->setColumnStretch(1, 1);
    layout->addLayout(FGrid);
    // Takes up the spare height, so the rows stay together at the top.
    layout->addStretch(1);
    FScroll->setWidget(FTable);
    // These two come after setWidget because that call turns the table's own background filling
    // on.
    FScroll->viewport()->setAutoFillBackground(false);
    FTable->setAutoFillBackground(false);
}

void TFiguresPanel::Refresh(const TCurveStore& store, TLevelView view)
{
    // Once per change of the design, not per pointer move: the heap is fine.
    const auto shown = std::make_unique<TShownTraces>();
    ShowTraces(store, view, *shown);
    // With both options on, the title starts "The live trace normalised at 1kHz minus the
    // reference".
    QString what = QStringLiteral("The live trace");
    if (view.normalise)
        what += QStringLiteral(" normalised at 1kHz");
    // Index 0 is the live trace. If it is also the reference, the difference is taken from itself,
    // and the title says so.
    if (view.difference)
        what += shown->reference == 0 ? QStringLiteral(" minus itself, the reference")
                                      : QStringLiteral(" minus the reference");
    FTitle->setText(QStringLiteral("%1, %2 to %3").arg(what, Hz(FiguresLow), Hz(FiguresHigh)));
    Refresh(*shown->level[0]);
}

void TFiguresPanel::Refresh(const TCurve& curve)
{
    const QList<TFigureRow> rows = KeyFigureRows(curve);
    // Adds label pairs until there is one for each row. Pairs are never removed, so the count
    // stays at the largest seen.
    while (FNames.size() < rows.size()) {
        const int r = int(FNames.size());
        auto* name = new QLabel(FTable);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* value = new TValueLabel(FTable);
        // The number is the row's position, not a particular figure, so the same name can carry
        // another figure after the next refresh.
        value->setObjectName(QStringLiteral("labFigure%1").arg(r));
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        FGrid->addWidget(name, r, 0);
        FGrid->addWidget(value, r, 1);
        FNames.append(name);
        FValues.append(value);
    }
    FLines.clear();
    for (int r = 0; r < FNames.size(); ++r) {
        const bool used = r < rows.size();
        FNames[r]->setVisible(used);
        FValues[r]->setVisible(used);
        // A hidden pair keeps its old text, which must not get into FLines.
        if (!used)
            continue;
        FNames[r]->setText(rows[r].name);
        FValues[r]->setText(rows[r].value);
        FLines << rows[r].name + QStringLiteral(": ") + rows[r].value;
    }
    // sizeHint depends on the texts and on which rows are shown, so the surrounding layout has to
    // ask for it again.
    updateGeometry();
}

QSize TFiguresPanel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    int names = 0;
    int values = 0;
    for (int r = 0; r < FNames.size(); ++r) {
        // isHidden is true only for rows hidden by Refresh; isVisible would be false for every row
        // while the panel itself is not on screen, and the widths would come out as 0.
        if (FNames[r]->isHidden())
            continue;
        names = std::max(names, fm.horizontalAdvance(FNames[r]->text()));
        values = std::max(values, fm.horizontalAdvance(FValues[r]->text()));
    }
    // With characters 7 pixels wide on average the value column asks for at most 210 pixels;
    // longer values wrap.
    values = std::min(values, ValueChars * fm.averageCharWidth());
    const QMargins m = FTable->layout()->contentsMargins();
    const int w = m.left() + names + FGrid->horizontalSpacing() + values + m.right() + 2;
    // The height is asked for this width, because wrapped values need more lines in a narrower
    // table.
    return {w, FTable->layout()->totalHeightForWidth(w)};
}

QSize TFiguresPanel::minimumSizeHint() const
{
    // Leaves room for a vertical scroll bar beside the table at its narrowest. The height may go
    // down to the scroll area's own minimum, as the rows can scroll.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FScroll);
    return {FTable->minimumSizeHint().width() + bar, FScroll->minimumSizeHint().height()};
}

} // namespace qm
