/*
 * Provides the modal dialogs that edit a component's value and connects them to the core through
 * two hooks. The base class builds the value field, its list of nearby series values and the
 * buttons; the pot and inductor dialogs add their own rows and then fix tab order and size again.
 * CreateEditDialogs must run before the core can show a dialog. From then on an edit fills the
 * dialog of its kind, runs it and copies the texts back on OK. Parsing and range checks of those
 * texts are left to the core, whose refusals come back as a message box.
 */
#include "model/gui/editdialogs.h"

#include "model/core/notation.h"
#include "model/core/symbol.h"
#include "ui/gui/platform.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Field rows go into the layout named "fields"; the bevel and the buttons
// always stay below them.
QVBoxLayout* FieldsOf(QDialog* dialog)
{
    // The search finds the layout only once it hangs under the dialog's root layout, so the base
    // constructor adds it there before its first AddField. Otherwise this returns null and
    // AddField would dereference it.
    return dialog->findChild<QVBoxLayout*>(QStringLiteral("fields"));
}

// Appends a caption and, below it, an edit line, so the order of calls is the order on screen. The
// object name lets code find the field from outside.
QLineEdit* AddField(QDialog* dialog, const QString& caption, const QString& name)
{
    auto* label = new QLabel(caption, dialog);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(name);
    edit->setMinimumWidth(200);
    label->setBuddy(edit);
    FieldsOf(dialog)->addWidget(label);
    FieldsOf(dialog)->addWidget(edit);
    return edit;
}

// Tab goes down the fields in the order they stand, then to OK and Cancel;
// a radio group is one stop, entered at its checked item.
void FixSize(TdlgEditBase* dialog)
{
    // Starts the chain afresh on each call, because a derived dialog adds widgets after the base
    // constructor has already run this once.
    QWidget* previous = nullptr;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // OK and Cancel are created before the rows of derived dialogs, so creation order alone
        // would put OK ahead of "DC resistance". They are skipped here and linked last. Radio
        // buttons that take focus by click only still join the chain, so it stays right when the
        // checked item changes.
        if (w->focusPolicy() == Qt::NoFocus || w == dialog->btnOK || w == dialog->btnCancel)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    QWidget::setTabOrder(previous, dialog->btnOK);
    QWidget::setTabOrder(dialog->btnOK, dialog->btnCancel);
    // Brings the layout up to date first, so that the size hint counts the rows added so far. Call
    // FixSize again after adding any row.
    dialog->layout()->activate();
    dialog->setFixedSize(dialog->sizeHint());
}

} // namespace

namespace {
// Shared by all the dialogs and read when the list is opened, so a new series applies to existing
// dialogs without creating them again.
TESeries gSeries = TESeries::E24;
} // namespace

void SetEditDialogSeries(TESeries series)
{
    gSeries = series;
}

TdlgEditBase::TdlgEditBase(const QString& caption, const QString& fieldCaption, QWidget* parent,
                           const char* unit)
    : QDialog(parent), FUnit(unit)
{
    setWindowTitle(caption);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto* fields = new QVBoxLayout;
    fields->setObjectName(QStringLiteral("fields"));
    root->addLayout(fields);

    edtSource = AddField(this, fieldCaption, QStringLiteral("edtSource"));
    actNearestValues =
        edtSource->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    actNearestValues->setObjectName(QStringLiteral("actNearestValues"));
    actNearestValues->setToolTip(QStringLiteral("Nearest values of the chosen series"));
    connect(actNearestValues, &QAction::triggered, this, [this] { ShowNearestValues(); });

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    root->addSpacing(4);
    root->addWidget(bevel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // A focused Cancel takes Enter for itself; OK is the default everywhere else.
    btnCancel->setAutoDefault(true);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    // OK closes the dialog without looking at the text; unreadable input is found only afterwards,
    // by the code that receives the fields.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FixSize(this);
}

// Parses the text as it stands in the field and formats the neighbours it asks for, seven at most,
// with the dialog's unit. Text that cannot be parsed gives an empty list instead of an error,
// since the user may still be typing.
QStringList TdlgEditBase::NearestValueTexts() const
{
    QStringList out;
    double value = 0;
    try {
        value = EngToFloat(edtSource->text().toStdString());
    } catch (const std::exception&) {
        return out;
    }
    for (const double v : NearestESeriesValues(value, gSeries, 7))
        out << QString::fromStdString(FloatToEng(v, FUnit));
    return out;
}

void TdlgEditBase::ShowNearestValues()
{
    // An empty list opens no menu, so the arrow does nothing while the text is unreadable.
    const QStringList texts = NearestValueTexts();
    if (texts.isEmpty())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuNearestValues"));
    menu.setTitle(QString::fromLatin1(ESeriesName(gSeries)));
    for (const QString& t : texts)
        menu.addAction(t);
    // Opens at the lower left corner of the field and waits for a choice. Dismissing the menu
    // returns null and leaves the typed text alone; a chosen text replaces it and is parsed later
    // like typed input.
    if (const QAction* chosen = menu.exec(edtSource->mapToGlobal(QPoint(0, edtSource->height())))) {
        edtSource->setText(chosen->text());
        edtSource->setFocus(Qt::OtherFocusReason);
    }
}

void TdlgEditBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window; centring then would undo a move made by the user.
    if (!event->spontaneous()) {
        if (QScreen* s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    // FormActivate: typing replaces the shown value.
    edtSource->setFocus(Qt::OtherFocusReason);
    // The dialogs are reused, so focus could still be where the last edit left it; focus and
    // selection are therefore set on every show.
    edtSource->selectAll();
}

TdlgEditGenerator::TdlgEditGenerator(QWidget* parent)
    : TdlgEditBase(QStringLiteral("Edit generator properties"), QStringLiteral("Generator source resistance"),
                   parent)
{
    setObjectName(QStringLiteral("dlgEditGenerator"));
    setProperty("helpContext", 21);
}

TdlgEditResistor::TdlgEditResistor(QWidget* parent)
    : TdlgEditBase(QStringLiteral("Edit resistor properties"), QStringLiteral("Resistance"), parent)
{
    setObjectName(QStringLiteral("dlgEditResistor"));
    setProperty("helpContext", 20);
}

TdlgEditCapacitor::TdlgEditCapacitor(QWidget* parent)
    : TdlgEditBase(QStringLiteral("Edit capacitor properties"), QStringLiteral("Capacitor value"), parent,
                   "F")
{
    setObjectName(QStringLiteral("dlgEditCapacitor"));
    setProperty("helpContext", 22);
}

TdlgEditPot::TdlgEditPot(QWidget* parent)
    : TdlgEditBase(QStringLiteral("Edit potentiometer properties"), QStringLiteral("Potentiometer value"),
                   parent)
{
    setObjectName(QStringLiteral("dlgEditPot"));
    setProperty("helpContext", 23);
    rgStyle = new QGroupBox(QStringLiteral("Style"), this);
    rgStyle->setObjectName(QStringLiteral("rgStyle"));
    auto* box = new QVBoxLayout(rgStyle);
    auto* group = new QButtonGroup(rgStyle);
    group->setObjectName(QStringLiteral("rgStyleItems"));
    // The order must follow the taper codes 0, 1 and 2, because the loop index becomes the button
    // id and that id travels as the taper.
    const char* items[] = {"Linear", "Log type A", "Log type B"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(items[i]), rgStyle);
        b->setObjectName(QStringLiteral("rgStyle%1").arg(i));
        group->addButton(b, i);
        box->addWidget(b);
    }
    // Only the checked item (the first when none is) is a Tab stop; the
    // arrow keys move within the group.
    auto tabStop = [group] {
        // checkedId() is -1 when nothing is checked, and max(0, -1) makes the first item the stop,
        // so the group stays reachable by Tab.
        const int stop = std::max(0, group->checkedId());
        for (QAbstractButton* b : group->buttons())
            b->setFocusPolicy(group->id(b) == stop ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(group, &QButtonGroup::idToggled, rgStyle, tabStop);
    // No toggle has happened yet, so the first focus policies have to be set by hand, before
    // FixSize.
    tabStop();
    FieldsOf(this)->addSpacing(4);
    FieldsOf(this)->addWidget(rgStyle);
    FixSize(this);
}

// Gives -1 when no item is checked, which the edit hook takes as "keep the old taper".
int TdlgEditPot::ItemIndex() const
{
    return rgStyle->findChild<QButtonGroup*>()->checkedId();
}

void TdlgEditPot::SetItemIndex(int index)
{
    auto* group = rgStyle->findChild<QButtonGroup*>();
    // An index without a button, such as -1 or 3, falls through to the code below and leaves the
    // whole group unchecked.
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button by itself.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    // Exclusivity must be back on before the user clicks, or two styles could be checked together.
    group->setExclusive(true);
}

TdlgEditInductor::TdlgEditInductor(QWidget* parent)
    : TdlgEditBase(QStringLiteral("Edit inductor properties"), QStringLiteral("Inductor value"), parent, "H")
{
    setObjectName(QStringLiteral("dlgEditInductor"));
    edtRes = AddField(this, QStringLiteral("DC resistance"), QStringLiteral("edtRes"));
    FixSize(this);
}

// Safe to call repeatedly: the static pointers keep the dialogs between calls, and QPointer turns
// null when one is destroyed, so only a missing dialog is created.
TEditDialogs CreateEditDialogs()
{
    static QPointer<TdlgEditGenerator> generator;
    static QPointer<TdlgEditResistor> resistor;
    static QPointer<TdlgEditCapacitor> capacitor;
    static QPointer<TdlgEditPot> pot;
    static QPointer<TdlgEditInductor> inductor;
    if (!generator)
        generator = new TdlgEditGenerator;
    if (!resistor)
        resistor = new TdlgEditResistor;
    if (!capacitor)
        capacitor = new TdlgEditCapacitor;
    if (!pot)
        pot = new TdlgEditPot;
    if (!inductor)
        inductor = new TdlgEditInductor;

    // The lambda uses the static pointers directly, without a capture, so it sees their current
    // state even after this function has returned.
    SetEditDialogHook([](TSymbolKind kind, TEditFields& fields) -> bool {
        TdlgEditBase* dialog = nullptr;
        switch (kind) {
        case TSymbolKind::Generator:
            dialog = generator;
            break;
        case TSymbolKind::Resistor:
            dialog = resistor;
            break;
        case TSymbolKind::Capacitor:
            dialog = capacitor;
            break;
        case TSymbolKind::Pot:
            dialog = pot;
            break;
        case TSymbolKind::Inductor:
            dialog = inductor;
            break;
        }
        if (!dialog)
            return false; // the dialogs are gone (program shutting down)
        // Overwrites what the last use left behind, including text from a cancelled edit.
        dialog->edtSource->setText(QString::fromStdString(fields.source));
        if (kind == TSymbolKind::Pot)
            pot->SetItemIndex(fields.taper);
        if (kind == TSymbolKind::Inductor)
            inductor->edtRes->setText(QString::fromStdString(fields.res));
        // Blocks until the dialog closes. On Cancel the fields are left untouched, so the caller
        // still holds its own values.
        if (ui::prompter().exec(*dialog) != QDialog::Accepted)
            return false;
        fields.source = dialog->edtSource->text().toStdString();
        // Taper 2 checks "Log type B" and returns as 2 if the user leaves it. With no item checked
        // the index is -1 and the incoming taper stays.
        if (kind == TSymbolKind::Pot && pot->ItemIndex() >= 0)
            fields.taper = pot->ItemIndex();
        if (kind == TSymbolKind::Inductor)
            fields.res = inductor->edtRes->text().toStdString();
        return true;
    });
    SetEditRefusedHook([](TSymbolKind, const std::string& reason) {
        ShowRefusedValue(QApplication::activeWindow(), QString::fromStdString(reason),
                         QStringLiteral("The component keeps its value."));
    });
    return {generator, resistor, capacitor, pot, inductor};
}

// Shows the reason, a blank line and then what was kept, and waits for OK. The box is a local, so
// it has to be run to its end here.
void ShowRefusedValue(QWidget* parent, const QString& reason, const QString& kept)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillmark"), reason + QStringLiteral("\n\n") + kept,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("msgRefused"));
    ui::prompter().exec(box);
}

} // namespace qm
