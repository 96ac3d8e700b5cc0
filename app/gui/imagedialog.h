#pragma once

// File > Export > Plot image: how large the image is and its title, asked
// before the file is chosen.

#include <QDialog>
#include <QSize>
#include <QString>

#include "plot/gui/plotexport.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qm {

// Back to the first opening's settings (part of the program-wide reset).
void ResetImageChoice();

class TdlgImageSize : public QDialog {
    Q_OBJECT
public:
    // `shown`, `screenDpi` and `pixelRatio` describe the plot as it stands; the
    // settings start as the run's last image export left them.
    TdlgImageSize(QWidget* parent, QSize shown, double screenDpi, double pixelRatio, int titleHeight);

    // The chosen size; throws Error when the fields do not make one.
    TImageSize Size() const;
    // What the fields lack, empty when they are good; Save is enabled only then.
    QString Problem() const { return FProblem; }
    // Keeps the fields for the next opening.
    void Remember() const;

    QRadioButton* rbShown = nullptr;
    QRadioButton* rbPixels = nullptr;
    QRadioButton* rbMillimetres = nullptr;
    QLineEdit* edWidthPx = nullptr;
    QLineEdit* edHeightPx = nullptr;
    QLineEdit* edWidthMm = nullptr;
    QLineEdit* edHeightMm = nullptr;
    QLineEdit* edDpi = nullptr;
    QLineEdit* edTitle = nullptr;
    QLabel* labResult = nullptr;
    QLabel* labProblem = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void Refresh();

    QSize FShown;
    double FScreenDpi;
    double FPixelRatio; // a PNG as shown has the screen's pixels
    int FTitleHeight;
    QString FProblem;
};

} // namespace qm
