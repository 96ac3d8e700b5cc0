#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QTableWidget;

namespace qm {

struct TCircuit;
struct TDesign;
class TSymbolList;

// The page of a circuit the user brought in: its parts as a table (name, kind,
// value, DC resistance, taper) whose value cells and taper choices edit the
// part, and the netlist it was read from, read-only. The page only reports an
// edit; the window checks it, applies it and refreshes the table, so a refused
// text comes back as the value the part keeps.
class TOwnCircuitPage : public QWidget {
    Q_OBJECT
public:
    enum TColumn { ColName, ColKind, ColValue, ColResistance, ColTaper, ColumnCount };

    TOwnCircuitPage(const TCircuit& circuit, const QString& netlist, QWidget* parent = nullptr);

    const std::string& CircuitKey() const { return FKey; }
    QTableWidget* Table() const { return FTable; }
    QPlainTextEdit* NetlistView() const { return FNetlist; }
    // The row of part `name`, -1 when none.
    int RowOf(const std::string& name) const;
    // Every cell from the parts as `list` holds them; a part that follows a
    // knob shows its value at the design's knobs.
    void Refresh(const TCircuit& circuit, const TSymbolList& list, const TDesign& design);

signals:
    // The user finished typing `text` in the value or DC resistance cell of
    // `part`, or chose taper code `text` ("0".."2").
    void partEdited(const QString& part, int column, const QString& text);

private:
    std::string FKey;
    std::vector<std::string> FParts; // by row
    std::vector<std::size_t> FIndex; // the row's part in the circuit's parts
    QTableWidget* FTable = nullptr;
    QPlainTextEdit* FNetlist = nullptr;
    bool FRefreshing = false;
    // Each cell's width as the view measures it, in the font it was measured in.
    std::vector<std::array<int, ColumnCount>> FHints;
    QFont FHintFont;
};

} // namespace qm
