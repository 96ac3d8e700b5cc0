#include "app/gui/partstable.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "circuit/core/design.h"
#include "doc/core/document_circuits.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"

namespace qm {

namespace {

QString KindText(const TCircuitPart& part)
{
    switch (part.kind) {
    case TSymbolKind::Generator:
        return QStringLiteral("Source");
    case TSymbolKind::Resistor:
        return QStringLiteral("Resistor");
    case TSymbolKind::Capacitor:
        return QStringLiteral("Capacitor");
    case TSymbolKind::Inductor:
        return QStringLiteral("Inductor");
    case TSymbolKind::Pot:
        return QStringLiteral("Pot");
    }
    return {};
}

// The knobs whose parameter the part's formula reads, "bass, mid".
QString KnobsOfPart(const TCircuit& circuit, const TCircuitPart& part)
{
    QStringList names;
    for (const TKnob& k : circuit.knobs)
        for (const std::string& p : k.parts)
            if (SameTextNoCase(p, part.name))
                names << QString::fromStdString(k.name);
    return names.join(QStringLiteral(", "));
}

QTableWidgetItem* Cell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    return item;
}

} // namespace

TOwnCircuitPage::TOwnCircuitPage(const TCircuit& circuit, const QString& netlist, QWidget* parent)
    : QWidget(parent), FKey(circuit.key)
{
    setObjectName(QString::fromStdString(circuit.tabName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitOwnCircuit"));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);

    FTable = new QTableWidget(0, ColumnCount, splitter);
    FTable->setObjectName(QStringLiteral("tblParts"));
    FTable->setHorizontalHeaderLabels({QStringLiteral("Part"), QStringLiteral("Kind"),
                                       QStringLiteral("Value"), QStringLiteral("DC resistance"),
                                       QStringLiteral("Taper")});
    FTable->verticalHeader()->hide();
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    FTable->setToolTip(QStringLiteral("Double-click on a value to change it, e.g. 4.7n, 100k or 4k7"));
    FTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FTable->horizontalHeader()->setStretchLastSection(true);

    for (const TCircuitPart* part : circuit.UserParts()) {
        const int row = FTable->rowCount();
        FTable->insertRow(row);
        FParts.push_back(part->name);
        FIndex.push_back(std::size_t(part - circuit.parts.data()));
        const bool editable = EditablePart(*part);
        FTable->setItem(row, ColName, Cell(QString::fromStdString(part->name), false));
        FTable->setItem(row, ColKind, Cell(KindText(*part), false));
        FTable->setItem(row, ColValue, Cell(QString(), editable));
        FTable->setItem(row, ColResistance, Cell(QString(), editable && part->kind == TSymbolKind::Inductor));
        FTable->setItem(row, ColTaper, Cell(QString(), false));
        if (!editable)
            FTable->item(row, ColValue)
                ->setToolTip(QStringLiteral("Follows the knob %1; turn the knob to change it")
                                 .arg(KnobsOfPart(circuit, *part)));
        if (part->kind == TSymbolKind::Pot) {
            auto* taper = new QComboBox(FTable);
            taper->setObjectName(QStringLiteral("cbTaper") + QString::fromStdString(part->name));
            for (std::uint8_t code = 0; code < 3; ++code)
                taper->addItem(QString::fromUtf8(TaperLabel(code)));
            FTable->setCellWidget(row, ColTaper, taper);
            const QString name = QString::fromStdString(part->name);
            connect(taper, &QComboBox::activated, this,
                    [this, name](int index) { emit partEdited(name, ColTaper, QString::number(index)); });
        }
    }
    // The panel is narrow: a column no part of the circuit uses is not shown.
    bool inductor = false, pot = false;
    for (const TCircuitPart* part : circuit.UserParts()) {
        inductor = inductor || part->kind == TSymbolKind::Inductor;
        pot = pot || part->kind == TSymbolKind::Pot;
    }
    FTable->setColumnHidden(ColResistance, !inductor);
    FTable->setColumnHidden(ColTaper, !pot);
    connect(FTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (FRefreshing || (item->column() != ColValue && item->column() != ColResistance))
            return;
        const int row = item->row();
        if (row < 0 || row >= int(FParts.size()))
            return;
        emit partEdited(QString::fromStdString(FParts[std::size_t(row)]), item->column(), item->text());
    });

    FNetlist = new QPlainTextEdit(splitter);
    FNetlist->setObjectName(QStringLiteral("memNetlist"));
    FNetlist->setReadOnly(true);
    FNetlist->setLineWrapMode(QPlainTextEdit::NoWrap);
    FNetlist->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FNetlist->setPlainText(netlist);
    FNetlist->setToolTip(QStringLiteral("The netlist the circuit was read from"));
    splitter->addWidget(FTable);
    splitter->addWidget(FNetlist);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
}

int TOwnCircuitPage::RowOf(const std::string& name) const
{
    for (std::size_t i = 0; i < FParts.size(); ++i)
        if (SameTextNoCase(FParts[i], name))
            return int(i);
    return -1;
}

void TOwnCircuitPage::Refresh(const TCircuit& circuit, const TSymbolList& list, const TDesign& design)
{
    // The header fits its columns to every row on each changed cell: the
    // model stays quiet while the texts change, and the columns are fitted
    // once, only when a changed column's contents need another width.
    FRefreshing = true;
    std::vector<std::pair<QTableWidgetItem*, QString>> texts;
    for (std::size_t row = 0; row < FParts.size(); ++row) {
        const std::size_t index = FIndex[row];
        if (index >= circuit.parts.size() || !SameTextNoCase(circuit.parts[index].name, FParts[row]))
            continue;
        const TCircuitPart* part = &circuit.parts[index];
        const int r = int(row);
        const char* unit = UnitOfKind(part->kind);
        if (!EditablePart(*part)) {
            // Shown at the knobs' positions, to six digits; the knob is what changes it.
            QString text = QStringLiteral("?");
            if (index < design.parts.size()) {
                try {
                    const double v = PartValueIn(circuit, design, index);
                    text = QString::fromStdString(FloatToEng(QString::number(v, 'g', 6).toDouble(), unit));
                } catch (const Error&) {
                }
            }
            texts.emplace_back(FTable->item(r, ColValue), text);
            continue;
        }
        const std::string id = circuit.IdOf(*part);
        texts.emplace_back(FTable->item(r, ColValue), QString::fromStdString(list.GetCaption(id)));
        if (part->kind == TSymbolKind::Inductor)
            texts.emplace_back(FTable->item(r, ColResistance),
                               QString::fromStdString(FloatToEng(list.GetValueR(id), "\xCE\xA9")));
        if (auto* taper = qobject_cast<QComboBox*>(FTable->cellWidget(r, ColTaper)))
            taper->setCurrentIndex(list.GetPotType(id));
    }
    std::vector<std::pair<QTableWidgetItem*, QString>> changed;
    bool columns[ColumnCount] = {};
    for (auto& [item, text] : texts)
        if (item->text() != text) {
            columns[item->column()] = true;
            changed.emplace_back(item, std::move(text));
        }
    if (!changed.empty()) {
        // The column's width as the view measures it is the widest of its
        // cells: each cell's measure is kept, and only a changed one is taken again.
        const QAbstractItemView* view = FTable;
        QAbstractItemModel* model = FTable->model();
        if (FHintFont != FTable->font() || FHints.size() != std::size_t(FTable->rowCount())) {
            FHintFont = FTable->font();
            FHints.assign(std::size_t(FTable->rowCount()), {});
            for (int r = 0; r < FTable->rowCount(); ++r)
                for (int c = 0; c < ColumnCount; ++c)
                    FHints[std::size_t(r)][std::size_t(c)] =
                        view->sizeHintForIndex(model->index(r, c)).width();
        }
        auto widest = [&](int c) {
            int w = 0;
            for (const auto& row : FHints)
                w = std::max(w, row[std::size_t(c)]);
            return w;
        };
        int before[ColumnCount] = {};
        for (int c = 0; c < ColumnCount; ++c)
            if (columns[c])
                before[c] = widest(c);
        {
            const QSignalBlocker quiet(model);
            for (const auto& [item, text] : changed)
                item->setText(text);
        }
        for (const auto& change : changed)
            FHints[std::size_t(change.first->row())][std::size_t(change.first->column())] =
                view->sizeHintForIndex(model->index(change.first->row(), change.first->column())).width();
        bool refit = false;
        for (int c = 0; c < ColumnCount; ++c)
            refit = refit || (columns[c] && widest(c) != before[c]);
        if (refit) {
            // As one change: the header fits its columns once, the view repaints.
            int top = FTable->rowCount(), bottom = -1, left = ColumnCount, right = -1;
            for (const auto& change : changed) {
                top = std::min(top, change.first->row());
                bottom = std::max(bottom, change.first->row());
                left = std::min(left, change.first->column());
                right = std::max(right, change.first->column());
            }
            emit model->dataChanged(model->index(top, left), model->index(bottom, right));
        } else {
            for (const auto& change : changed)
                FTable->viewport()->update(FTable->visualItemRect(change.first));
        }
    }
    FRefreshing = false;
}

} // namespace qm
