#pragma once
// The layer-mode pane: seven picture buttons, 1590 background, 1591 frame,
// 1592 shape, 1593 text, 1594 print preview, 1595 start screen and 1596
// exit, on a painted ground. ModeSelectState holds the current mode and the
// buttons' selected and enabled states and runs the mode switch; what it
// needs of the frame (title, status bar, document, exit, preview) comes
// through ModeSelectHost, which the frame installs; a missing handler means
// "nothing there".
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "palettes/bar/cmd_select_wnd.h"
#include "ui/controls/cmd_buttons.h"

struct ModeSelectHost {
    // The frame title shows only the program's name while set.
    std::function<void(bool bare)> setBareTitle;
    std::function<void()> refreshTitle;
    // The status bar's visibility buttons of layers 0-3.
    std::function<bool(int layer)> layerButtonPressed;
    std::function<void(int layer)> pressLayerButton;
    // True when a layer of the current label shows otherwise than its button.
    std::function<bool()> layerVisibilityDiffers;
    // Applies the four buttons to the layers of every label.
    std::function<void()> syncLayerVisibility;
    // The document's save question; false when the user cancels.
    std::function<bool()> mayCloseDocument;
    std::function<void()> clearModified;
    // Posts the program's exit command (the frame asks to save first).
    std::function<void()> postExit;
    // The mode to go back to after printing, and closing the preview.
    std::function<void(int mode)> setReturnMode;
    std::function<void()> closePreview;
    // A switch that changed the mode: the command bar and the frame take it.
    std::function<void(int mode)> modeChanged;
};

class ModeSelectState {
public:
    static constexpr int kFirst = 1590;
    static constexpr int kCount = 7;
    static constexpr int kPrint = 1594;
    static constexpr int kStart = 1595;
    static constexpr int kExit = 1596;

    ModeSelectState();

    // A programmatic switch: buttons, the layer's visibility button, then
    // ApplyMode, and the command bar when the mode changed.
    void SetMode(int mode);
    // The switch itself; true when the mode changed. A click on the current
    // mode changes nothing.
    bool ApplyMode(int mode);
    // Only the buttons and the remembered mode, for a switch the frame made
    // by itself.
    void ShowMode(int mode);

    int Mode() const { return mode_; }
    bool Selected(int id) const { return Slot(id) >= 0 && selected_[static_cast<std::size_t>(Slot(id))]; }
    bool Enabled(int id) const { return Slot(id) >= 0 && enabled_[static_cast<std::size_t>(Slot(id))]; }
    // A button's own click selects it before the pane hears of it.
    void SetSelected(int id, bool on);

    ModeSelectHost host;

private:
    static int Slot(int id) { return id >= kFirst && id < kFirst + kCount ? id - kFirst : -1; }
    // Selects the mode's button (among the first `among`) and clears the others.
    void SelectOnly(int mode);
    void EnableFor(int mode);
    bool LayerPressed(int layer) const { return host.layerButtonPressed && host.layerButtonPressed(layer); }
    void Title() const {
        if (host.refreshTitle) host.refreshTitle();
    }
    void BareTitle(bool bare) const {
        if (host.setBareTitle) host.setBareTitle(bare);
    }

    int mode_ = -1;
    std::array<bool, kCount> selected_{};
    std::array<bool, kCount> enabled_{};
};

class CModeSelectWnd : public CCmdWndBase {
public:
    static constexpr int kDialogId = 130;

    explicit CModeSelectWnd(QWidget* parent = nullptr);

    void SetMode(int mode);
    bool ApplyMode(int mode);
    void ShowMode(int mode);
    int Mode() const { return state_.Mode(); }
    CModeButton* Button(int id) const;
    ModeSelectState& State() { return state_; }
    ModeSelectHost& Host() { return state_.host; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnButton(int id);
    // The buttons show the state's selected and enabled flags.
    void Sync();

    ModeSelectState state_;
    std::array<CModeButton*, ModeSelectState::kCount> buttons_{};
};
