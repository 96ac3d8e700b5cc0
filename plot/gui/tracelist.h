#pragma once

#include <QWidget>

#include "calc/curvestore.h"

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {

// The traces of a store as a list, live trace first: a tick shows or hides a
// snapshot, its name is edited in place (an empty name gives back the
// setting's), Delete takes the selected snapshot out and "Use as reference"
// makes the selected trace the one the difference view subtracts.
class TTraceList : public QWidget {
    Q_OBJECT
public:
    explicit TTraceList(TCurveStore& store, QWidget* parent = nullptr);
    // Rows as the store stands; cheap when nothing changed, and an editor
    // left open on a name stays open.
    void Sync();
    // The store curve of the selected row, -1 when none.
    int Selected() const;
    void Select(int curve);
    void DeleteSelected();
    // The selected trace becomes the reference; the reference again: none.
    void ToggleReference();
    // Opens the selected snapshot's name for editing.
    void RenameSelected();
    // Wide enough for the longest name and its reference mark, within reason.
    QSize sizeHint() const override;

signals:
    // The store changed from here: the plot and whatever reads it redraw.
    void edited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ItemChanged(QTreeWidgetItem* item, int column);
    void UpdateButtons();

    TCurveStore& FStore;
    QTreeWidget* FList = nullptr;
    QPushButton* FReference = nullptr;
    QPushButton* FDelete = nullptr;
    // The same three on the list's context menu.
    QAction* FRenameAction = nullptr;
    QAction* FReferenceAction = nullptr;
    QAction* FDeleteAction = nullptr;
};

} // namespace qm
