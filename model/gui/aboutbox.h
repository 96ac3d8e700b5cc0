#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <functional>

class QFrame;
class QPushButton;

namespace qm {

// A label that reports a left-button click, for the web address.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TdlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit TdlgAbout(QWidget* parent = nullptr);
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* labFileVersion = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    TLinkLabel* labWebSite = nullptr;
    QWidget* Shape3 = nullptr;
    QLabel* Image2 = nullptr;
    QPushButton* btnClose = nullptr;

    void labWebSiteClick(); // opens the address in the browser, cursor restored

    // How the address is opened; ui::openInBrowser unless a test replaces it.
    // Returns false when nothing could be opened.
    std::function<bool(const QString& url)> FOpenUrl;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qm
