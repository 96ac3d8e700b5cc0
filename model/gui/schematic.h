#pragma once

#include <QLineF>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;

namespace qm {

class TSymbolList;
struct TCircuit;
struct TSchematicDef;
struct TGridPt;

// A built-in circuit's page: the schematic drawn from its table as vectors, scaled to the
// widget, with a value label "lab"+id (QLabel) and a double-clickable area
// "img"+id over the symbol of every component of the circuit. The component's
// texts (designator, value) take a double-click as its symbol does.
class TSchematicPage : public QWidget {
    Q_OBJECT
public:
    explicit TSchematicPage(const TCircuit& circuit, QWidget* parent = nullptr);
    ~TSchematicPage() override;
    // Every value label shows list.GetCaption(id); inductors also show their
    // DC resistance, and each symbol's tooltip its type name and value.
    void RefreshLabels(const TSymbolList& list);

    // Geometry in widget coordinates, as last laid out: every straight stroke
    // of wires and leads, and the outline of every drawn symbol (bodies,
    // sources, grounds, terminals, dots).
    std::vector<QLineF> WireSegments() const;
    std::vector<QRectF> SymbolRects() const;
    // Every text on the page: value labels and fixed texts.
    std::vector<QLabel*> TextLabels() const;
    QPointF MapGrid(const TGridPt& p) const;
    double Unit() const { return FUnit; }

signals:
    // A double-click on the symbol of `id`; single clicks do nothing.
    void componentDoubleClicked(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TBlock;
    void PlaceChildren();
    QRectF GridToWidget(const QRectF& r) const;

    std::shared_ptr<const TSchematicDef> FDef; // the circuit's, kept with the page
    std::vector<TBlock> FBlocks;
    std::vector<QWidget*> FImages; // by component, in table order
    double FUnit = 10;
    QPointF FOrigin;
};

} // namespace qm
