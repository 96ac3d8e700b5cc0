#pragma once

#include <QDialog>

class QTreeWidget;

namespace qm {

class TStackHistory;

// Diagnostic list of the history's entries, rebuilt on every activation.
class TdlgHistory : public QDialog {
    Q_OBJECT
public:
    explicit TdlgHistory(TStackHistory& history, QWidget* parent = nullptr);
    QTreeWidget* lvwHistory = nullptr;
    void Rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TStackHistory& FHistory;
};

} // namespace qm
