#pragma once
// The print preview's tool bar (dialog 236): print, back, next, print
// adjustment, the hidden close button and the zoom list, on a bar the
// frame's full width and 42 pixels high. The buttons are plain buttons with
// their texts until the bars' bitmaps exist. Each control's object name is
// its command or control id.
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

inline constexpr int kPreviewBarId = 0xE802;
inline constexpr int kCommandPreviewPrint = 58116;
inline constexpr int kCommandPreviewBack = 58115;
inline constexpr int kCommandPreviewNext = 58114;
inline constexpr int kCommandPrintAdjust = 32914;
inline constexpr int kCommandPreviewClose = 58112;
inline constexpr int kPreviewZoomList = 1581;

class CPrintToolBar : public QWidget {
public:
    explicit CPrintToolBar(QWidget* parent = nullptr);

    QPushButton* Button(int command) const;
    QComboBox* ZoomList() const { return zoom_; }
    QSize sizeHint() const override { return QSize(480, 42); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QComboBox* zoom_ = nullptr;
    QLabel* caption_ = nullptr;
};
