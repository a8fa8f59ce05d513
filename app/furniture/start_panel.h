#pragma once
// The start panel: a 500 x 210 picture centred in the label view with six
// large buttons for the first steps (choose a sheet, the last sheet,
// environment settings, open, the last saved file, quit). The buttons
// highlight under the pointer and are driven with the arrow keys and Enter
// in a 2 x 3 grid.
#include <QWidget>
#include <array>
#include <functional>

#include "ui/controls/tool_button.h"

namespace startpanel {

inline constexpr int kFirstId = 1647;
// Commands of the six buttons, by index.
inline constexpr std::array<int, 6> kCommands{32848, 32954, 32774, 57601, 32932, 57665};
// The button an arrow key leads to from index `from` (Qt key codes); the
// last-file button (index 4) is stepped over when disabled.
int Neighbour(int from, int key, bool lastFileEnabled);

}  // namespace startpanel

class CStartUpDlg;

// A panel button: frames 0 normal, 1 pressed, 2 disabled, 3 highlighted.
class CStartButton : public CToolButton {
public:
    CStartButton(CStartUpDlg* panel, int index);
    // Highlight on clears the other buttons' highlight.
    void SetHighlight(bool on);
    void SetHighlightQuiet(bool on);
    bool Highlighted() const { return highlight_; }
    int FrameIndex() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void HoverTick() override;

private:
    CStartUpDlg* panel_;
    int index_;
    bool highlight_ = false;
    QPoint lastCursor_;
};

class CStartUpDlg : public QWidget {
public:
    // What the panel asks of the application.
    struct Host {
        // Posts a command to the main frame.
        std::function<void(int command)> command;
        // True when "DocLastSaveName" names an existing file.
        std::function<bool()> lastDocumentExists;
        // True while the menu bar has a highlighted item (keys are ignored).
        std::function<bool()> menuBarHot;
    };

    // Creates the panel centred in the view's client area.
    static CStartUpDlg* CreatePanel(QWidget* view, Host host);

    CStartButton* Button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
    // Keyboard driving with the key of every key release.
    void MoveFocus(int key);
    // Index of the highlighted button (looked for from the last), or -1.
    int Current() const;
    void ClearOtherHighlights(const CStartButton* keep);
    void Run(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CStartUpDlg(QWidget* view, Host host);

    Host host_;
    std::array<CStartButton*, 6> buttons_{};
};
