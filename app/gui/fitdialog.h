#pragma once

// Plot > Fit to curve...: which parts, over which range, with or without a
// free gain and a series, fitted to a measured curve or a curve file on a
// worker thread; the result is the window's to apply.

#include <QDialog>
#include <QString>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "calc/fit.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "doc/core/document_curves.h"
#include "model/core/eseries.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace qm {

class TdlgFit : public QDialog {
    Q_OBJECT
public:
    // `series` is the one Edit > Series chose. The circuit and design are copied.
    TdlgFit(QWidget* parent, const TCircuit& circuit, const TDesign& design,
            const std::vector<TMeasuredCurve>& measured, TESeries series);
    ~TdlgFit() override;

    // The request the controls describe; throws Error naming what is wrong.
    TFitRequest Request() const;
    // The chosen target curve and its name; throws Error when there is none.
    const TMeasuredCurve& Target() const;
    // Reads a curve file as a further target; the reason when refused.
    QString AddTargetFile(const QString& path);

    // Starts the fit on the worker; a bad request is shown and nothing starts.
    void StartFit();
    bool Running() const { return FWorker != nullptr; }
    // The last finished fit, for the window to apply.
    const std::optional<TFitResult>& Result() const { return FResult; }

    QComboBox* cbTarget = nullptr;
    QPushButton* btnTargetFile = nullptr;
    QLabel* labTarget = nullptr; // the target's points and frequencies
    QListWidget* lstParts = nullptr;
    QLineEdit* edtLow = nullptr;
    QLineEdit* edtHigh = nullptr;
    QCheckBox* chkFreeGain = nullptr;
    QComboBox* cbSeries = nullptr;
    QProgressBar* barProgress = nullptr;
    QLabel* labResult = nullptr;
    QPushButton* btnFit = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnClose = nullptr; // Cancel while a fit runs

protected:
    void reject() override; // Esc and Close cancel a running fit first

private:
    void Finished();
    void SetRunning(bool running);
    void ChooseTargetFile();
    // Tells the target's points; the range as far as 20 Hz-20 kHz lies within
    // the target, until the user types one.
    void DefaultRange();
    bool FRangeEdited = false;

    TCircuit FCircuit;
    TDesign FDesign;
    std::vector<TMeasuredCurve> FTargets;
    std::optional<TFitResult> FResult;
    QThread* FWorker = nullptr;
    QTimer* FPoll = nullptr;
    std::atomic<double> FFraction{0};
    std::atomic<bool> FCancel{false};
    // Written by the worker, read once it has finished.
    std::optional<TFitResult> FWorkerResult;
    std::string FWorkerError;
    bool FWorkerCancelled = false;
};

} // namespace qm
