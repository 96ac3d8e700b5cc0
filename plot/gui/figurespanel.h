#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "calc/shown.h"

class QGridLayout;
class QLabel;
class QScrollArea;

namespace qm {

// One figure: its name and its value, as the panel shows them side by side.
struct TFigureRow {
    QString name;
    QString value;
    bool operator==(const TFigureRow&) const = default;
};

// The key figures of the live trace as a table of names and values. The
// values wrap, so a narrow panel shows every figure whole; a panel too short
// for them all scrolls.
class TFiguresPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFiguresPanel(QWidget* parent = nullptr);
    void Refresh(const TCurve& curve);
    // The live trace of `store` as the level view `view` shows it, the title saying so.
    void Refresh(const TCurveStore& store, TLevelView view);
    // The rows shown, each as "name: value".
    const QStringList& Lines() const { return FLines; }
    // Wide enough for the longest value on one line, up to a width that keeps
    // the panel beside the plot rather than instead of it.
    QSize sizeHint() const override;
    // Never narrower than the names beside the longest word of a value: the
    // rows scroll up and down, never sideways.
    QSize minimumSizeHint() const override;

private:
    QScrollArea* FScroll = nullptr;
    QWidget* FTable = nullptr; // what scrolls: the title and the rows
    QLabel* FTitle = nullptr;
    QGridLayout* FGrid = nullptr;
    QList<QLabel*> FNames;
    QList<QLabel*> FValues;
    QStringList FLines;
};

// The figures the panel shows for `curve`, and the same as "name: value" lines.
QList<TFigureRow> KeyFigureRows(const TCurve& curve);
QStringList KeyFigureLines(const TCurve& curve);

} // namespace qm
