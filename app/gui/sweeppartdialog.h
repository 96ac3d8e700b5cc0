#pragma once

// Plot > Sweep part...: which part, and its values as a list, a range or a
// stretch of an E series; one snapshot per value.

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "calc/partsweep.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qm {

class TdlgSweepPart : public QDialog {
    Q_OBJECT
public:
    // `room` is how many more snapshots the plot can take.
    TdlgSweepPart(QWidget* parent, const TCircuit& circuit, const TDesign& design, int room);

    // The part chosen, by its local name (or SweepLoadR / SweepLoadC).
    std::string Part() const;
    TPartSweepInput Input() const;
    // The steps the fields give; throws Error, for the user, when they are bad
    // or need more snapshots than there is room for.
    std::vector<TPartSweepStep> Steps() const;
    // What the fields lack, empty when they are good; Sweep is enabled only then.
    QString Problem() const { return FProblem; }

    QComboBox* cbPart = nullptr;
    QRadioButton* rbList = nullptr;
    QRadioButton* rbRange = nullptr;
    QRadioButton* rbSeries = nullptr;
    QLineEdit* edList = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edTo = nullptr;
    QLineEdit* edCount = nullptr;
    QCheckBox* chkLog = nullptr;
    QComboBox* cbSeries = nullptr;
    QLabel* lblProblem = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    void Check();
    const TCircuit& FCircuit;
    TDesign FDesign;
    int FRoom;
    std::vector<TSweepablePart> FParts;
    QString FProblem;
};

} // namespace qm
