#pragma once
// Bitmap buttons of the bars and panels: each paints one frame of a strip of
// equal frames (as wide and high as the button) from the furniture pictures.
// CToolButton highlights while the pointer is over it, found by a 100 ms
// poll of the pointer; the status bar's and start panel's buttons are
// siblings with their own frame choice.
#include <QAbstractButton>
#include <QTimer>

class CToolButton : public QAbstractButton {
public:
    explicit CToolButton(QWidget* parent = nullptr);

    void SetBitmap(int id);
    int GetBitmap() const { return bitmap_; }
    void SetCheck(bool checked);
    bool GetCheck() const { return isChecked(); }
    void SetDisabledLook(bool on) { disabledLook_ = on; }
    bool DisabledLook() const { return disabledLook_; }
    void SetToggle(bool on) { setCheckable(on); }
    bool Hover() const { return hover_; }
    bool HoverTimerRunning() const { return timer_.isActive(); }

    // The frame drawn now.
    virtual int FrameIndex() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // One tick of the hover poll.
    virtual void HoverTick();
    void StartHoverTimer();
    void StopHoverTimer();
    bool PointerInside() const;

    int bitmap_ = -1;
    bool disabledLook_ = true;
    bool hover_ = false;
    QTimer timer_;
};
