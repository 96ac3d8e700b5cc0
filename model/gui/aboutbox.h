#pragma once

#include <QDialog>

class QLabel;

namespace qm {

class TdlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit TdlgAbout(QWidget* parent = nullptr);
    QLabel* labFileVersion = nullptr;
    QLabel* labWebSite = nullptr;

    void labWebSiteClick();   // opens the address in the browser, cursor restored
};

} // namespace qm
