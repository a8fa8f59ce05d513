#include "ui/controls/tool_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/furniture_hooks.h"
#include "furniture_art/furniture_bitmaps.h"

CToolButton::CToolButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { HoverTick(); });
}

void CToolButton::SetBitmap(int id) {
    if (id == bitmap_) return;
    bitmap_ = id;
    update();
}

void CToolButton::SetCheck(bool checked) {
    if (checked == isChecked()) return;
    // Checked state is drawn even on a button that does not toggle.
    const bool checkable = isCheckable();
    setCheckable(true);
    setChecked(checked);
    setCheckable(checkable);
    update();
}

int CToolButton::FrameIndex() const {
    if (disabledLook_ && !isEnabled()) return 3;
    if (isChecked()) return 2;
    if (!hover_) return 0;
    return isDown() ? 2 : 1;
}

void CToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage frame = furniture::Frame(bitmap_, FrameIndex(), width());
    if (!frame.isNull()) p.drawImage(0, 0, frame);
}

bool CToolButton::PointerInside() const { return rect().contains(mapFromGlobal(furniture::CursorPos())); }

void CToolButton::StartHoverTimer() {
    if (!timer_.isActive()) timer_.start();
}

void CToolButton::StopHoverTimer() { timer_.stop(); }

void CToolButton::mouseMoveEvent(QMouseEvent* event) {
    StartHoverTimer();
    QAbstractButton::mouseMoveEvent(event);
}

void CToolButton::HoverTick() {
    if (PointerInside()) {
        if (!hover_) {
            hover_ = true;
            update();
        }
        return;
    }
    StopHoverTimer();
    if (hover_) {
        hover_ = false;
        update();
    }
}

void CToolButton::mouseReleaseEvent(QMouseEvent* event) {
    // The checked state flips only for a release over the button (Qt's own
    // rule for checkable buttons); the focus goes back to the frame anyway.
    QAbstractButton::mouseReleaseEvent(event);
    update();
    furniture::FocusFrame();
}
