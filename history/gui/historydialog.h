#pragma once

#include <QDialog>
#include <QString>

class QTreeWidget;

namespace qm {

class TStackHistory;
struct TStackHistoryEntry;

// Diagnostic list of the history's entries, rebuilt on every activation.
class TdlgHistory : public QDialog {
    Q_OBJECT
public:
    explicit TdlgHistory(TStackHistory& history, QWidget* parent = nullptr);
    QTreeWidget* lvwHistory = nullptr;
    void Rebuild();

    // The "Address" cell: the entry object's address as 8 hexadecimal digits.
    static QString EntryAddress(const TStackHistoryEntry& entry);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TStackHistory& FHistory;
};

} // namespace qm
