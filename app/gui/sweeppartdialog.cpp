#include "app/gui/sweeppartdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/gui/mainwindow.h"
#include "calc/curvestore.h"
#include "calc/sweep.h"
#include "calc/traceinfo.h"
#include "model/core/error.h"
#include "model/core/notation.h"
#include "ui/gui/platform.h"

namespace qm {

namespace {

const char* UnitOf(TQuantity q)
{
    switch (q) {
    case TQuantity::Capacitance:
        return "F";
    case TQuantity::Inductance:
        return "H";
    case TQuantity::Resistance:
        break;
    }
    return "\u03a9";
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TdlgSweepPart::TdlgSweepPart(QWidget* parent, const TCircuit& circuit, const TDesign& design, int room)
    : QDialog(parent), FCircuit(circuit), FDesign(design), FRoom(std::max(room, 0)),
      FParts(SweepableParts(circuit))
{
    setObjectName(QStringLiteral("dlgSweepPart"));
    setWindowTitle(QStringLiteral("Sweep part"));

    cbPart = new QComboBox(this);
    cbPart->setObjectName(QStringLiteral("cbPart"));
    // Each part with the value it has now, so the user sees where the sweep starts from.
    for (const TSweepablePart& p : FParts) {
        std::string now;
        if (p.name == SweepLoadR)
            now = design.load.r ? FloatToEng(*design.load.r, UnitOf(p.quantity)) : "off";
        else if (p.name == SweepLoadC)
            now = design.load.c ? FloatToEng(*design.load.c, UnitOf(p.quantity)) : "off";
        else
            for (std::size_t i = 0; i < circuit.parts.size(); ++i)
                if (circuit.parts[i].name == p.name)
                    now = FloatToEng(PartValueIn(circuit, design, i), UnitOf(p.quantity));
        cbPart->addItem(Q(p.shown + " (" + now + ")"));
    }

    rbList = new QRadioButton(QStringLiteral("&List of values"), this);
    rbList->setObjectName(QStringLiteral("rbList"));
    rbRange = new QRadioButton(QStringLiteral("&Range"), this);
    rbRange->setObjectName(QStringLiteral("rbRange"));
    rbSeries = new QRadioButton(QStringLiteral("&E series stretch"), this);
    rbSeries->setObjectName(QStringLiteral("rbSeries"));
    rbList->setChecked(true);

    edList = new QLineEdit(this);
    edList->setObjectName(QStringLiteral("edList"));
    edList->setPlaceholderText(GetNumberFormat().decimalSeparator == ','
                                   ? QStringLiteral("100k; 220k; 470k")
                                   : QStringLiteral("100k, 220k, 470k"));
    edFrom = new QLineEdit(this);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edTo = new QLineEdit(this);
    edTo->setObjectName(QStringLiteral("edTo"));
    edCount = new QLineEdit(QStringLiteral("5"), this);
    edCount->setObjectName(QStringLiteral("edCount"));
    chkLog = new QCheckBox(QStringLiteral("Lo&g-spaced"), this);
    chkLog->setObjectName(QStringLiteral("chkLog"));
    chkLog->setChecked(true);
    cbSeries = new QComboBox(this);
    cbSeries->setObjectName(QStringLiteral("cbSeries"));
    for (const TESeries s : AllESeries())
        cbSeries->addItem(QString::fromLatin1(ESeriesName(s)));
    cbSeries->setCurrentIndex(2); // E12

    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Sweep"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Part:"), cbPart);
    auto* values = new QFormLayout;
    values->addRow(rbList);
    values->addRow(QStringLiteral("Values:"), edList);
    values->addRow(rbRange);
    values->addRow(rbSeries);
    values->addRow(QStringLiteral("&From:"), edFrom);
    values->addRow(QStringLiteral("&To:"), edTo);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(edCount);
    rangeRow->addWidget(chkLog);
    values->addRow(QStringLiteral("&Number of values:"), rangeRow);
    values->addRow(QStringLiteral("Se&ries:"), cbSeries);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(values);
    top->addWidget(lblProblem);
    top->addWidget(buttons);

    for (QLineEdit* e : {edList, edFrom, edTo, edCount})
        connect(e, &QLineEdit::textChanged, this, &TdlgSweepPart::Check);
    for (QRadioButton* b : {rbList, rbRange, rbSeries})
        connect(b, &QRadioButton::toggled, this, &TdlgSweepPart::Check);
    connect(chkLog, &QCheckBox::toggled, this, &TdlgSweepPart::Check);
    connect(cbSeries, &QComboBox::currentIndexChanged, this, &TdlgSweepPart::Check);
    connect(cbPart, &QComboBox::currentIndexChanged, this, &TdlgSweepPart::Check);
    Check();
}

std::string TdlgSweepPart::Part() const
{
    const int i = cbPart->currentIndex();
    return i >= 0 && i < int(FParts.size()) ? FParts[std::size_t(i)].name : std::string();
}

TPartSweepInput TdlgSweepPart::Input() const
{
    TPartSweepInput in;
    in.kind = rbRange->isChecked()    ? TSweepValues::Range
              : rbSeries->isChecked() ? TSweepValues::Series
                                      : TSweepValues::List;
    in.list = edList->text().toStdString();
    in.from = edFrom->text().toStdString();
    in.to = edTo->text().toStdString();
    in.count = edCount->text().toStdString();
    in.logSpaced = chkLog->isChecked();
    const int s = cbSeries->currentIndex();
    if (s >= 0 && s < int(AllESeries().size()))
        in.series = AllESeries()[std::size_t(s)];
    return in;
}

std::vector<TPartSweepStep> TdlgSweepPart::Steps() const
{
    const int i = cbPart->currentIndex();
    if (i < 0 || i >= int(FParts.size()))
        throw Error("Choose a part to sweep.");
    const std::vector<double> values = PartSweepValues(Input(), FParts[std::size_t(i)].quantity);
    if (int(values.size()) > FRoom)
        throw Error("The sweep gives " + std::to_string(values.size()) +
                    " snapshots, but the plot has room for " +
                    (FRoom == 0 ? std::string("none") : "only " + std::to_string(FRoom)) +
                    " more: clear the snapshots or choose fewer values.");
    return PartSweepSteps(FCircuit, FDesign, Part(), values);
}

void TdlgSweepPart::Check()
{
    const bool list = rbList->isChecked(), range = rbRange->isChecked();
    edList->setEnabled(list);
    edFrom->setEnabled(!list);
    edTo->setEnabled(!list);
    edCount->setEnabled(range);
    chkLog->setEnabled(range);
    cbSeries->setEnabled(rbSeries->isChecked());
    FProblem.clear();
    try {
        (void)Steps();
    } catch (const Error& e) {
        FProblem = QString::fromUtf8(e.what());
    }
    lblProblem->setText(FProblem);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(FProblem.isEmpty());
}

void TfrmMain::actPlotSweepPartExecute()
{
    const TCircuit& circuit = ActiveCircuit();
    TdlgSweepPart dialog(this, circuit, LiveDesign(), MaxCurves - CurveCount);
    if (ui::prompter().exec(dialog) != QDialog::Accepted)
        return;
    // Every curve first: a value that cannot be taken or computed changes nothing.
    std::vector<TPartSweepStep> steps;
    std::vector<TCurveSet> curves;
    try {
        steps = dialog.Steps();
        curves = EvaluatePartSweep(circuit, steps, FResolutionStep);
    } catch (const Error& e) {
        ui::showError(this, QStringLiteral("Cannot sweep the part: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Through the snapshot command, so colours cycle and the buttons follow as
    // for any snapshot; the live trace stands for each step in turn, and the
    // design, the history and the modified mark are never touched.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        CurveStore.SetLive(curves[i], steps[i].design);
        CurveStore.SetLiveInfo(DescribeDesign(circuit, steps[i].design, FResolutionStep));
        FLiveExact = true;
        const int before = CurveCount;
        actPlotSnapshotExecute();
        if (CurveCount > before)
            LabelCurve(1, steps[i].label);
    }
    Recalculate();
}

} // namespace qm
