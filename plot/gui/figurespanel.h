#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "calc/sweep.h"

class QLabel;

namespace qm {

// The key figures of the live trace, one per line.
class TFiguresPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFiguresPanel(QWidget* parent = nullptr);
    void Refresh(const TCurve& curve);
    const QStringList& Lines() const { return FLines; }

private:
    QLabel* FText = nullptr;
    QStringList FLines;
};

// The lines the panel shows for `curve`.
QStringList KeyFigureLines(const TCurve& curve);

} // namespace qm
