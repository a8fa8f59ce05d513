#pragma once
// The layer-mode pane: seven buttons, 1590 background, 1591 frame, 1592
// shape, 1593 text, 1594 print preview, 1595 start screen and 1596 help, and
// its own copy of the mode. On the start screen the other buttons are
// disabled. A click applies the mode through the handler the main frame
// installs (the help button only runs the handler).
#include <QWidget>
#include <array>
#include <functional>

class QToolButton;

class ModeSelectState {
public:
    static constexpr int kFirst = 1590;
    static constexpr int kCount = 7;

    // Checks the mode's button and releases the others; false when the mode
    // is outside 1590-1596.
    bool SetMode(int mode);
    int Mode() const { return mode_; }
    bool Checked(int mode) const { return mode == mode_; }
    // On the start screen only its own button is enabled.
    bool Enabled(int mode) const { return mode_ != 1595 || mode == 1595; }

private:
    int mode_ = 1595;
};

class CModeSelectWnd : public QWidget {
public:
    explicit CModeSelectWnd(QWidget* parent = nullptr);

    // Sets the buttons only.
    void SetMode(int mode);
    // Sets the buttons and applies the mode through the handler; true when
    // the mode changed.
    bool ApplyMode(int mode);
    int Mode() const { return state_.Mode(); }
    QToolButton* Button(int mode) const;

    // Applies a mode to the document, the view and the tools.
    std::function<void(int mode)> onApply;

private:
    void Refresh();

    ModeSelectState state_;
    std::array<QToolButton*, ModeSelectState::kCount> buttons_{};
};
