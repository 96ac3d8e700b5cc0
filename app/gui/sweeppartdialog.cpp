#include "app/gui/sweeppartdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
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
    edList->setMinimumWidth(
        edList->fontMetrics().horizontalAdvance(QStringLiteral("100k, 220k, 470k, 1M, 2.2M")));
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
    edCount->setMaximumWidth(edCount->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);

    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    // Room for the longest reason, so the fields above never move as it changes.
    lblProblem->setMinimumHeight(3 * lblProblem->fontMetrics().lineSpacing());
    lblProblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Sweep"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // One row per way of giving the values, each with its own fields; the
    // ends below serve the range and the stretch alike.
    auto* grid = new QGridLayout;
    auto* partLabel = new QLabel(QStringLiteral("&Part:"), this);
    partLabel->setBuddy(cbPart);
    grid->addWidget(partLabel, 0, 0);
    grid->addWidget(cbPart, 0, 1, 1, 4);
    grid->addWidget(rbList, 1, 0);
    grid->addWidget(edList, 1, 1, 1, 4);
    grid->addWidget(rbRange, 2, 0);
    grid->addWidget(edCount, 2, 1);
    auto* countLabel = new QLabel(QStringLiteral("&values"), this);
    countLabel->setBuddy(edCount);
    grid->addWidget(countLabel, 2, 2);
    grid->addWidget(chkLog, 2, 3, 1, 2);
    grid->addWidget(rbSeries, 3, 0);
    grid->addWidget(cbSeries, 3, 1);
    auto* fromLabel = new QLabel(QStringLiteral("&From:"), this);
    fromLabel->setBuddy(edFrom);
    auto* toLabel = new QLabel(QStringLiteral("&To:"), this);
    toLabel->setBuddy(edTo);
    auto* ends = new QHBoxLayout;
    ends->addWidget(fromLabel);
    ends->addWidget(edFrom, 1);
    ends->addWidget(toLabel);
    ends->addWidget(edTo, 1);
    grid->addLayout(ends, 4, 0, 1, 5);
    grid->setColumnStretch(4, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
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
    in.netlist = !FCircuit.BuiltIn();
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
    if (FRoom == 0)
        throw Error("The plot has no room for more snapshots: clear the snapshots first.");
    if (int(values.size()) > FRoom)
        throw Error("The sweep gives " + std::to_string(values.size()) +
                    " snapshots, but the plot has room for only " + std::to_string(FRoom) +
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
    // Good fields show the values the sweep will take, so a range's rounding is no surprise.
    QString preview;
    try {
        const std::vector<TPartSweepStep> steps = Steps();
        QStringList values;
        const char* unit = UnitOf(FParts[std::size_t(cbPart->currentIndex())].quantity);
        for (const TPartSweepStep& s : steps)
            values << Q(FloatToEng(s.value, unit));
        preview = QString::number(steps.size()) +
                  (steps.size() == 1 ? QStringLiteral(" value: ") : QStringLiteral(" values: ")) +
                  values.join(QStringLiteral(", "));
    } catch (const Error& e) {
        FProblem = QString::fromUtf8(e.what());
    }
    lblProblem->setText(FProblem.isEmpty() ? preview : FProblem);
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
    SnapshotSteps(std::vector<const TCircuit*>(steps.size(), &circuit), steps, curves);
}

void TfrmMain::SnapshotSteps(const std::vector<const TCircuit*>& circuits,
                             const std::vector<TPartSweepStep>& steps, const std::vector<TCurveSet>& curves)
{
    // Through the snapshot command, so colours cycle and the buttons follow as
    // for any snapshot; the live trace stands for each step in turn, and the
    // design, the history and the modified mark are never touched.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        FWorkspace.ShowLive(*circuits[i], curves[i], steps[i].design, FResolutionStep);
        const int before = CurveCount;
        actPlotSnapshotExecute();
        if (CurveCount > before)
            LabelCurve(1, steps[i].label);
    }
    Recalculate();
}

} // namespace qm
