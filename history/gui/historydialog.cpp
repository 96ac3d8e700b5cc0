/*
 * The history appears as a table with one row per entry and the redo and undo fields side by side.
 * Rebuild discards the rows and reads the whole list again, which happens when the dialog is shown
 * and when it becomes the active window. Nothing here listens to the history's change event, so an
 * open but inactive view keeps its old rows until then.
 */
#include "history/gui/historydialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdint>
#include <iterator>

#include "history/core/history.h"
#include "model/core/notation.h"

namespace qm {

namespace {

struct TColumn {
    const char* caption;
    int width;
};

// The order must match the cells that Rebuild fills in. Each width is both the starting width and
// the minimum that Rebuild restores.
constexpr TColumn Columns[] = {
    {"Index", 56},    {"Address", 73}, {"RCommand", 98}, {"RInt", 46},    {"RFloat", 62}, {"RString", 68},
    {"UCommand", 99}, {"UInt", 47},    {"UFloat", 63},   {"UString", 69}, {"Note", 53},
};

// Report style with grid lines: every cell gets a line on its right and bottom edge.
class TGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The lines come after the base painting, so the cell's background and selection do not cover
    // them. The painter is shared between cells, hence the save and restore around the pen change.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
    // Room for the grid and a little air around the text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(8, 4);
    }
};

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// The history is held by reference and must outlive the dialog. The list stays empty until the
// first show.
TdlgHistory::TdlgHistory(TStackHistory& history, QWidget* parent) : QDialog(parent), FHistory(history)
{
    setObjectName(QStringLiteral("dlgHistory"));
    setWindowTitle(QStringLiteral("Undo/redo history"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The starting widths add up to 734, so all columns fit until long texts widen them.
    setFixedSize(902, 572);

    lvwHistory = new QTreeWidget(this);
    lvwHistory->setObjectName(QStringLiteral("lvwHistory"));
    lvwHistory->setFrameShape(QFrame::NoFrame);
    lvwHistory->setRootIsDecorated(false);
    lvwHistory->setUniformRowHeights(true);
    lvwHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does not take ownership of a delegate; having the tree as parent gets it deleted.
    lvwHistory->setItemDelegate(new TGridDelegate(lvwHistory));
    lvwHistory->setColumnCount(int(std::size(Columns)));
    QStringList captions;
    for (const TColumn& c : Columns)
        captions << QString::fromLatin1(c.caption);
    lvwHistory->setHeaderLabels(captions);
    // A stretched last section would take up the remaining space and ignore the width set for
    // "Note".
    lvwHistory->header()->setStretchLastSection(false);
    lvwHistory->header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < int(std::size(Columns)); ++i)
        lvwHistory->setColumnWidth(i, Columns[i].width);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvwHistory);
}

QString TdlgHistory::EntryAddress(const TStackHistoryEntry& entry)
{
    // Only the low 32 bits are kept, so a 64-bit address 0x7F12A0B4C3D0 shows as "A0B4C3D0". That
    // helps to tell entries apart but is no usable pointer.
    const auto address = static_cast<unsigned long long>(reinterpret_cast<quintptr>(&entry) & 0xFFFFFFFFu);
    return QString::asprintf("%08llX", address);
}

void TdlgHistory::Rebuild()
{
    lvwHistory->clear();
    QList<QTreeWidgetItem*> rows;
    const int count = FHistory.Count();
    const int position = FHistory.Position();
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const TStackHistoryEntry& e = FHistory.Items(i);
        QString index = QString::number(i);
        // The star marks the entry Redo would take next. With three entries and position 2 the
        // last row reads "2 *"; when everything is done, no row has a star.
        if (i == position)
            index += QStringLiteral(" *");
        rows << new QTreeWidgetItem(QStringList{
            index,
            EntryAddress(e),
            Text(TStackHistory::CommandName(e.RCommand)),
            QString::number(e.RInt),
            Text(FormatGeneral(e.RFloat)),
            Text(e.RString),
            Text(TStackHistory::CommandName(e.UCommand)),
            QString::number(e.UInt),
            Text(FormatGeneral(e.UFloat)),
            Text(e.UString),
            Text(e.Note),
        });
    }
    // Adding all rows in one call spares the view an update per row, and the tree owns them from
    // here on.
    lvwHistory->addTopLevelItems(rows);
    // Columns grow to fit their contents but never shrink below the starting width.
    for (int i = 0; i < int(std::size(Columns)); ++i) {
        lvwHistory->resizeColumnToContents(i);
        if (lvwHistory->columnWidth(i) < Columns[i].width)
            lvwHistory->setColumnWidth(i, Columns[i].width);
    }
}

void TdlgHistory::showEvent(QShowEvent* event)
{
    Rebuild();
    QDialog::showEvent(event);
}

// Activation changes are also reported when the window loses focus, so the window's state is
// checked before rebuilding.
void TdlgHistory::changeEvent(QEvent* event)
{
    // Coming back to an open view shows the history as it is now.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow())
        Rebuild();
    QDialog::changeEvent(event);
}

} // namespace qm
