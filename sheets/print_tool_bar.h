#pragma once
// The print preview's tool bar (dialog 236): print, back, next, print
// adjustment and the hidden close button as picture buttons, the caption
// under the zoom list and the zoom list, on a bar the frame's full width and
// 42 pixels high. Each control's object name is its command or control id;
// the buttons' texts are their tool tips.
#include <QWidget>
#include <array>

#include "ui/controls/tool_button.h"

class QComboBox;

inline constexpr int kPreviewBarId = 0xE802;
inline constexpr int kCommandPreviewPrint = 58116;
inline constexpr int kCommandPreviewBack = 58115;
inline constexpr int kCommandPreviewNext = 58114;
inline constexpr int kCommandPrintAdjust = 32914;
inline constexpr int kCommandPreviewClose = 58112;
inline constexpr int kPreviewZoomList = 1581;
inline constexpr int kPreviewZoomCaption = 1597;

class CPrintToolBar : public QWidget {
public:
    explicit CPrintToolBar(QWidget* parent = nullptr);

    // The button of a command, or the caption (kPreviewZoomCaption); null
    // for any other id.
    CToolButton* Button(int command) const;
    QComboBox* ZoomList() const { return zoom_; }
    QSize sizeHint() const override { return QSize(480, 42); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QComboBox* zoom_ = nullptr;
    std::array<CToolButton*, 6> buttons_{};
};
