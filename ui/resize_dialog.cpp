/*
 * Lets a dialog be enlarged while its registered child controls move or stretch with its right and
 * bottom borders. On first show, the dialog takes its current size as both its minimum and its
 * last size, adds a size grip anchored to the bottom-right corner, and then applies a remembered
 * size if it is not smaller. Each later resize hands the change since the last size to
 * AnchoredRect for every registered control and repaints the old and new areas. done passes the
 * closing size to SetStoredSize, and an 8-byte buffer carries the stored width and height.
 */
#include "ui/resize_dialog.h"

#include <QRegion>
#include <QResizeEvent>
#include <QSizeGrip>

#include <cstring>

namespace resize_dialog {

// Right is taken as left + width. For example, from x 10 and width 50 with dx 30, a control
// anchored only right slides to x 40, and one anchored left and right widens to 80.
QRect AnchoredRect(const QRect& from, int flags, int dx, int dy) {
    int left = from.left(), top = from.top();
    int right = from.left() + from.width(), bottom = from.top() + from.height();
    const bool l = flags & AnchorLeft, r = flags & AnchorRight;
    const bool t = flags & AnchorTop, b = flags & AnchorBottom;
    if (r) {
        right += dx;
        if (!l) left += dx;
    }
    if (b) {
        bottom += dy;
        if (!t) top += dy;
    }
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace resize_dialog

FResizeDialog::FResizeDialog(std::int32_t templateId, QWidget* parent) : CTovDialog(templateId, parent) {
    setSizeGripEnabled(false);  // the dialog's own grip is an anchored control
}

FResizeDialog::~FResizeDialog() = default;

void FResizeDialog::ResetSizes() {
    minimum_ = QSize();
    last_ = QSize();
}

// Controls are found by the decimal id used as their object name. Returns 0 when the control is
// missing or already registered, so no control is moved twice on one resize.
int FResizeDialog::AddControl(int controlId, int flags) {
    QWidget* control = findChild<QWidget*>(QString::number(controlId));
    if (!control) return 0;
    for (const Anchor& a : anchors_)
        if (a.control == control) return 0;
    anchors_.push_back({flags, control});
    return 1;
}

// The grip is placed in the bottom-right corner at its hinted size and raised above the other
// controls.
QSizeGrip* FResizeDialog::CreateSizeGrip() {
    auto* grip = new QSizeGrip(this);
    grip->setObjectName(QString::number(kSizeGripId));
    const QSize s = grip->sizeHint();
    grip->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
    grip->raise();
    return grip;
}

// Only exactly 8 bytes are accepted: width, then height, as 4-byte values in host byte order.
bool FResizeDialog::RestoreSettings(const std::uint8_t* data, std::int32_t size) {
    if (size != 8 || !data) return false;
    std::memcpy(&storedWidth_, data, 4);
    std::memcpy(&storedHeight_, data + 4, 4);
    return true;
}

bool FResizeDialog::StoreSettings(std::uint8_t* buffer, std::int32_t size) {
    if (size != 8 || !buffer) return false;
    std::memcpy(buffer, &storedWidth_, 4);
    std::memcpy(buffer + 4, &storedHeight_, 4);
    return true;
}

void FResizeDialog::setVisible(bool visible) {
    // The size it was made with is its smallest; noted before the derived
    // dialog's opening registers its controls, and before a remembered
    // size enlarges it.
    const bool first = visible && !isVisible() && minimum_.isEmpty();
    if (first) {
        ensurePolished();
        // The natural size is used only when the caller has not already resized the dialog.
        if (!testAttribute(Qt::WA_Resized)) adjustSize();
        minimum_ = last_ = size();
        setMinimumSize(minimum_);
        if (!findChild<QSizeGrip*>()) CreateSizeGrip();
        AddControl(kSizeGripId, resize_dialog::AnchorRight | resize_dialog::AnchorBottom);
    }
    CTovDialog::setVisible(visible);
    // A remembered size smaller than the minimum in either dimension is ignored.
    if (first && storedWidth_ >= minimum_.width() && storedHeight_ >= minimum_.height())
        resize(storedWidth_, storedHeight_);
}

void FResizeDialog::done(int result) {
    SetStoredSize(width(), height());
    CTovDialog::done(result);
}

void FResizeDialog::resizeEvent(QResizeEvent* event) {
    // last_ is empty until the first show, so earlier resizes move nothing. A minimized size is
    // skipped so it is never taken as a border change.
    if (!isMinimized() && !last_.isEmpty()) FollowBorder();
    CTovDialog::resizeEvent(event);
}

void FResizeDialog::FollowBorder() {
    const int dx = width() - last_.width();
    const int dy = height() - last_.height();
    // last_ is updated before the early return, so the next change is measured from this size.
    last_ = size();
    if (dx == 0 && dy == 0) return;
    QRegion dirty;
    for (const Anchor& a : anchors_) {
        if (a.flags == 0 || !a.control) continue;
        const QRect old = a.control->geometry();
        const QRect moved = resize_dialog::AnchoredRect(old, a.flags, dx, dy);
        if (moved == old) continue;
        a.control->setGeometry(moved);
        dirty += old;
        dirty += moved;
    }
    if (!dirty.isEmpty()) update(dirty);
}
