#pragma once

#include <QWidget>

namespace qm {

class TSymbolList;

// One circuit page: the schematic drawn from its table as vectors, scaled to the
// widget, with a value label "lab"+id (QLabel) and a double-clickable area
// "img"+id over the symbol of every component of the circuit.
class TSchematicPage : public QWidget {
    Q_OBJECT
public:
    explicit TSchematicPage(int pageIndex, QWidget* parent = nullptr);
    int PageIndex() const { return FPageIndex; }
    // Every value label shows list.GetCaption(id).
    void RefreshLabels(const TSymbolList& list);

signals:
    // A double-click on the symbol of `id`; single clicks do nothing.
    void componentDoubleClicked(const QString& id);

private:
    int FPageIndex;
};

} // namespace qm
