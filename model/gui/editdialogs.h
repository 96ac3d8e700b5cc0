#pragma once

// The five component dialogs and the hook through which the core's Edit shows
// them. Each is created once and reused; it opens centred with a fixed size.

#include <QDialog>
#include <QStringList>

#include "model/core/eseries.h"

class QAction;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QRadioButton;

namespace qm {

class TdlgEditBase : public QDialog {
    Q_OBJECT
public:
    TdlgEditBase(const QString& caption, const QString& fieldCaption, QWidget* parent,
                 const char* unit = "Ω");
    QLineEdit* edtSource = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    // The arrow at the value's end: a menu of the nearest values of the chosen
    // series, one of which replaces the text.
    QAction* actNearestValues = nullptr;
    // What that menu offers for the text typed now (none for unreadable text).
    QStringList NearestValueTexts() const;

protected:
    void showEvent(QShowEvent* event) override; // FormActivate: focus and select edtSource

private:
    void ShowNearestValues();
    const char* FUnit;
};

class TdlgEditGenerator : public TdlgEditBase {
    Q_OBJECT public : explicit TdlgEditGenerator(QWidget* parent = nullptr);
};
class TdlgEditResistor : public TdlgEditBase {
    Q_OBJECT public : explicit TdlgEditResistor(QWidget* parent = nullptr);
};
class TdlgEditCapacitor : public TdlgEditBase {
    Q_OBJECT public : explicit TdlgEditCapacitor(QWidget* parent = nullptr);
};

class TdlgEditPot : public TdlgEditBase {
    Q_OBJECT
public:
    explicit TdlgEditPot(QWidget* parent = nullptr);
    QGroupBox* rgStyle = nullptr;
    int ItemIndex() const;        // 0 Linear, 1 Log type A, 2 Log type B
    void SetItemIndex(int index); // any other index checks none
};

class TdlgEditInductor : public TdlgEditBase {
    Q_OBJECT
public:
    explicit TdlgEditInductor(QWidget* parent = nullptr);
    QLineEdit* edtRes = nullptr;
};

// The five dialogs, created once in this order.
struct TEditDialogs {
    TdlgEditGenerator* generator;
    TdlgEditResistor* resistor;
    TdlgEditCapacitor* capacitor;
    TdlgEditPot* pot;
    TdlgEditInductor* inductor;
};

// Creates the dialogs and installs the core's edit hook, which fills the
// dialog of the kind and runs it through ui::prompter(), and its refusal hook,
// which tells why a value was rolled back.
TEditDialogs CreateEditDialogs();

// The series whose values the dialogs offer (Edit > Series).
void SetEditDialogSeries(TESeries series);

// A value the user typed was refused and rolled back: a warning box (through
// ui::prompter()) with `reason` and what stays, object name "msgRefused".
void ShowRefusedValue(QWidget* parent, const QString& reason, const QString& kept);

} // namespace qm
