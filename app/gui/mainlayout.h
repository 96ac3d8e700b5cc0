#pragma once

#include <vector>

#include <QPointer>
#include <QWidget>

class QDockWidget;
class QLabel;
class QMainWindow;
class QLineEdit;
class QPushButton;
class QSlider;

namespace qm {

class TPageControl;

// Geometry of the main window's two panels, measured from the font and the
// style. At the default font it is the window's design; a larger font grows
// every text's widget, and the panel with it, rather than cutting the text.

// A panel that places its children itself, again on every resize and on a
// change of font or style; its size hint is its minimum.
class TArrangedPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Places the children for the current size; call once they are all set.
    virtual void Arrange() = 0;
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// The left panel: the circuit pages on top, then the three tone-control rows
// (name, bar, taper), the scale under the bars, and the reset button with the
// load row beside it. The pages take whatever the panel has beyond the controls.
class TControlPanel : public TArrangedPanel {
    Q_OBJECT
public:
    using TArrangedPanel::TArrangedPanel;

    struct TRow {
        QLabel* name = nullptr;
        QSlider* bar = nullptr;
        QLabel* taper = nullptr;
    };
    TPageControl* Pages = nullptr;
    std::vector<TRow> Rows; // one per knob of the circuit shown
    QLabel* Scale[11] = {};
    QPushButton* Reset = nullptr;
    // The next stage's load: its name and the resistance and capacitance edits,
    // on the reset button's line up to the bars' right end.
    QLabel* LoadName = nullptr;
    QLineEdit* LoadR = nullptr;
    QLineEdit* LoadC = nullptr;

    void Arrange() override;
    QSize minimumSizeHint() const override;
    // The first row's bar, which the scale marks stand under; nullptr without knobs.
    QSlider* FirstBar() const { return Rows.empty() ? nullptr : Rows.front().bar; }

private:
    struct TMetrics;
    TMetrics Measure() const;
};

// The right panel: the plot's buttons in a row along the top, the plot below.
class TPlotPanel : public TArrangedPanel {
    Q_OBJECT
public:
    using TArrangedPanel::TArrangedPanel;

    QPushButton* Buttons[3] = {};
    QWidget* Plot = nullptr;

    void Arrange() override;
    QSize minimumSizeHint() const override;
};

// Gives a side panel of a main window its room. While the panel stands shown
// and docked, the window is wider by the panel's width, as far as its screen
// allows, and moved left where its right edge would run off the screen; when
// the panel closes or floats, the window gives that width back and returns to
// where it stood.
class TDockRoom : public QObject {
    Q_OBJECT
public:
    TDockRoom(QMainWindow* window, QDockWidget* dock);
    // Follows the panel's state; runs on its every show, hide, float and dock.
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Grow();
    void GiveBack();
    QPointer<QMainWindow> FWindow;
    QPointer<QDockWidget> FDock;
    bool FTaken = false; // the panel stands in the window
    int FGrowth = 0;     // how much wider the window was made for it
    int FShift = 0;      // and how far it was moved left
    int FBaseX = 0;      // where the window stood without the panel
    int FBaseWidth = 0;
};

// Width a push button needs to show `button`'s text whole in the current style,
// never less than `designWidth`; and the height likewise.
int ButtonWidth(const QPushButton* button, int designWidth);
int ButtonHeight(const QPushButton* button, int designHeight);

} // namespace qm
