// The drive row: what drives the circuit's input, under the load row.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/gui/mainlayout.h"
#include "app/gui/mainwindow.h"
#include "calc/drive.h"
#include "history/core/history.h"
#include "model/core/notation.h"
#include "model/gui/editdialogs.h"
#include "ui/gui/platform.h"

namespace qm {

namespace {

// The kinds in the order the box lists them: the two plain ones, then the tubes.
constexpr int OwnIndex = 0;
constexpr int ResistanceIndex = 1;
constexpr int FirstTubeIndex = 2;

QString Shown(double v, const char* units)
{
    // FloatToEng writes 0 in its picofarad row; a bare 0 reads better.
    return v == 0 ? QLatin1Char('0') + QString::fromUtf8(units)
                  : QString::fromStdString(FloatToEng(v, units));
}

} // namespace

void TfrmMain::BuildDriveRow(TControlPanel* panel)
{
    labDrive = new QLabel(QStringLiteral("Drive"), panel);
    labDrive->setObjectName(QStringLiteral("labDrive"));
    cbDrive = new QComboBox(panel);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->setToolTip(QStringLiteral("What drives the circuit's input: its own source resistance, a "
                                       "resistance in its place, or a triode stage whose plate drives it"));
    cbDrive->addItem(QStringLiteral("Circuit's own"));
    cbDrive->addItem(QStringLiteral("Resistance"));
    for (const TTriodeTube& t : TriodeTubes())
        cbDrive->addItem(QString::fromLatin1(t.name));
    // Only the user's pick is a change; the row's own refresh is not.
    connect(cbDrive, &QComboBox::activated, this,
            [this](int index) { ui::guarded(this, [this, index] { DriveKindPicked(index); }); });

    auto edit = [this, panel](const char* name, const char* placeholder, const char* hint) {
        auto* e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(QString::fromUtf8(placeholder));
        e->setToolTip(QString::fromUtf8(hint));
        connect(e, &QLineEdit::editingFinished, this,
                [this, e] { ui::guarded(this, [this, e] { DriveEdited(e); }); });
        LeaveUndoToWindow(e);
        return e;
    };
    edtDriveR =
        edit("edtDriveR", "R", "Source resistance that drives the input in place of the circuit's own");
    edtDriveRa = edit("edtDriveRa", "Ra", "Plate resistor of the triode stage, e.g. 100k");
    edtDriveRk = edit("edtDriveRk", "Rk", "Cathode resistor of the triode stage, e.g. 1.5k; 0 for none");
    edtDriveCk = edit("edtDriveCk", "Ck none",
                      "Cathode bypass capacitor of the triode stage, e.g. 22u; empty for none");
    panel->DriveName = labDrive;
    panel->DriveKind = cbDrive;
    panel->DriveR = edtDriveR;
    panel->DriveRa = edtDriveRa;
    panel->DriveRk = edtDriveRk;
    panel->DriveCk = edtDriveCk;
    RefreshDriveRow();
}

void TfrmMain::RefreshDriveRow()
{
    const TDrive& drive = FWorkspace.Drive();
    int index = OwnIndex;
    if (drive.kind == TDriveKind::Resistance)
        index = ResistanceIndex;
    if (drive.kind == TDriveKind::Triode)
        for (std::size_t i = 0; i < TriodeTubes().size(); ++i)
            if (drive.triode.tube == TriodeTubes()[i].name)
                index = FirstTubeIndex + int(i);
    {
        const QSignalBlocker quiet(cbDrive);
        cbDrive->setCurrentIndex(index);
    }
    const bool resistance = drive.kind == TDriveKind::Resistance;
    const bool triode = drive.kind == TDriveKind::Triode;
    edtDriveR->setVisible(resistance);
    for (QLineEdit* e : {edtDriveRa, edtDriveRk, edtDriveCk})
        e->setVisible(triode);
    edtDriveR->setText(FDriveR ? Shown(*FDriveR, "\xCE\xA9") : QString());
    edtDriveRa->setText(Shown(FDriveStage.ra, "\xCE\xA9"));
    edtDriveRk->setText(Shown(FDriveStage.rk, "\xCE\xA9"));
    edtDriveCk->setText(FDriveStage.ck == 0 ? QString() : Shown(FDriveStage.ck, "F"));
}

void TfrmMain::SetDrive(const TDrive& drive)
{
    FWorkspace.SetDrive(drive);
}

void TfrmMain::DriveKindPicked(int index)
{
    TDrive next;
    if (index == ResistanceIndex) {
        next.kind = TDriveKind::Resistance;
        // First offered at the circuit's own value, so the curve moves only when the user types.
        double own = 0;
        const TDesign live = LiveDesign();
        for (const TCircuitPart& p : ActiveCircuit().parts)
            if (p.kind == TSymbolKind::Generator)
                if (const TPartValue* v = live.Part(p.name))
                    own = v->value;
        next.r = FDriveR.value_or(own);
    } else if (index >= FirstTubeIndex && index < FirstTubeIndex + int(TriodeTubes().size())) {
        next.kind = TDriveKind::Triode;
        next.triode = FDriveStage;
        next.triode.tube = TriodeTubes()[std::size_t(index - FirstTubeIndex)].name;
    }
    if (next == FWorkspace.Drive())
        return;
    SetDrive(next);
}

void TfrmMain::DriveEdited(QLineEdit* edit)
{
    const TDrive drive = FWorkspace.Drive();
    TDrive next = drive;
    const std::string text = edit->text().trimmed().toStdString();
    try {
        if (edit == edtDriveR && drive.kind == TDriveKind::Resistance) {
            next.r = text.empty() ? drive.r : ReadStageValue(text, true);
        } else if (drive.kind == TDriveKind::Triode) {
            TTriodeStage& stage = next.triode;
            if (edit == edtDriveCk)
                stage.ck = text.empty() || SameTextNoCase(text, "none") ? 0.0 : ReadStageValue(text, false);
            else if (!text.empty())
                (edit == edtDriveRa ? stage.ra : stage.rk) = ReadStageValue(text, true);
            CheckTriodeStage(stage);
        }
    } catch (const Error& e) {
        // As a load edit: the old value comes back, and the user learns why.
        RefreshDriveRow();
        ShowRefusedValue(this, QString::fromUtf8(e.what()), QStringLiteral("The drive keeps its value."));
        return;
    }
    if (next == FWorkspace.Drive()) {
        RefreshDriveRow(); // the same value, shown as the program writes it
        return;
    }
    SetDrive(next);
}

} // namespace qm
