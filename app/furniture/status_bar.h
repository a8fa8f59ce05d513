#pragma once
// The status bar: four layer-visibility switches at the left, then either
// the prompt (or a progress bar in its place) or four information panes,
// and a painted size grip at the right edge. The frame sets the prompt, the
// panes and the progress, and hears the switches through onLayerButtons.
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "ui/controls/tool_button.h"

class QLabel;

namespace statusbar {

struct PaneRect {
    int x, width;
};
// Where the prompt lies in a bar of width w (width w - 209); nothing moves
// below 209.
bool PromptPlace(int w, PaneRect& prompt);
// The four panes from x 189, each its stored width cut to the room before
// a 20-pixel right margin, the next one 2 pixels after the stored width;
// panes without room get width 0 at the same x.
std::array<PaneRect, 4> LayoutPanes(int w, const std::array<int, 4>& widths);
// The two parts of a progress bar W pixels wide: the black part's width
// (0 at position 0), the face part's left offset and width (0 at the end).
struct ProgressParts {
    int black, faceLeft, faceWidth;
};
ProgressParts Progress(int range, int position, int W);

}  // namespace statusbar

// A layer switch: toggles, starts checked, frames 0 checked, 1 checked and
// pressed, 2 unchecked, 3 unchecked and pressed; no hover highlight.
class CMyStatusButton : public CToolButton {
public:
    explicit CMyStatusButton(QWidget* parent = nullptr);
    int FrameIndex() const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

class CMyStatusBar : public QWidget {
public:
    explicit CMyStatusBar(QWidget* parent = nullptr);

    void SetPrompt(const QString& text);
    QString Prompt() const { return prompt_; }
    // Index 0-3; other indexes are ignored.
    void SetPane(int index, const QString& text, int width);
    // (0, 0) start, (range, position) step, (-1, 0) end.
    void SetProgress(int range, int position);
    bool ProgressShown() const { return progressShown_; }
    // The position shown; -1 without a progress bar.
    int ProgressPosition() const;

    CMyStatusButton* LayerButton(int i) const { return buttons_[static_cast<std::size_t>(i)]; }
    std::array<bool, 4> LayerStates() const;
    // The prompt control (also the progress area) and the panes.
    QWidget* PromptControl() const;
    QLabel* Pane(int i) const { return panes_[static_cast<std::size_t>(i)]; }

    // A switch was clicked: the frame applies the four states to layers 0-3
    // of every label.
    std::function<void(const std::array<bool, 4>& visible)> onLayerButtons;

    QSize sizeHint() const override { return {800, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LayoutPanes(int w);
    bool GripShown() const;
    QRect GripRect() const;

    std::array<CMyStatusButton*, 4> buttons_{};
    class PromptWidget;
    PromptWidget* promptControl_ = nullptr;
    std::array<QLabel*, 4> panes_{};
    QString prompt_;
    std::array<int, 4> widths_{138, 138, 138, 138};
    bool progressShown_ = false;
};
