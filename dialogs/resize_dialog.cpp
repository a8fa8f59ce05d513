/*
 * Lets a dialog be resized while chosen child controls keep their distance to the borders they are
 * anchored to. The first show records the dialog's size as both its minimum and the last known
 * size. Each later resize hands the change since that last size to FollowBorder, which moves or
 * stretches every registered control through AnchoredRect. Controls are registered by control id
 * through AddControl once they exist.
 */
#include "dialogs/resize_dialog.h"

#include <QRegion>
#include <QResizeEvent>
#include <QSizeGrip>

#include "dialogs/dialog_support.h"

namespace dialogs {

QRect AnchoredRect(const QRect& from, int flags, int dx, int dy) {
    int left = from.left(), top = from.top();
    // Right and bottom are kept exclusive so widths come out exact. A right anchor alone shifts
    // the rectangle by dx, with a left anchor as well it stretches, and without a right anchor it
    // stays; the same holds vertically. E.g. (10, 20, 30, 40) anchored right and bottom with dx 5,
    // dy 7 becomes (15, 27, 30, 40).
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

}  // namespace dialogs

FResizeDialog::FResizeDialog(std::int32_t templateId, QWidget* parent) : CTovDialog(templateId, parent) {
    setSizeGripEnabled(false);  // the dialog's own grip is an anchored control
}

FResizeDialog::~FResizeDialog() = default;

void FResizeDialog::ResetSizes() {
    minimum_ = QSize();
    last_ = QSize();
}

int FResizeDialog::AddControl(int controlId, int flags) {
    // Returns 1 for a new registration, and 0 when no child has that id or it is already
    // registered.
    QWidget* control = findChild<QWidget*>(QString::number(controlId));
    if (!control) return 0;
    for (const Anchor& a : anchors_)
        if (a.control == control) return 0;
    anchors_.push_back({flags, control});
    return 1;
}

QSizeGrip* FResizeDialog::CreateSizeGrip() {
    auto* grip = new QSizeGrip(this);
    dialogs::SetControlId(grip, kSizeGripId);
    const QSize s = grip->sizeHint();
    // Placed flush in the bottom-right corner; registering it with right and bottom anchors keeps
    // it there.
    grip->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
    return grip;
}

void FResizeDialog::setVisible(bool visible) {
    // The size it was made with is its smallest; noted before the derived
    // dialog's opening may enlarge it to a remembered size.
    if (visible && !isVisible() && minimum_.isEmpty()) {
        ensurePolished();
        // A size set before showing is kept; otherwise the layout's preferred size is taken.
        if (!testAttribute(Qt::WA_Resized)) adjustSize();
        minimum_ = last_ = size();
        setMinimumSize(minimum_);
    }
    CTovDialog::setVisible(visible);
}

void FResizeDialog::resizeEvent(QResizeEvent* event) {
    // Skipped before the first show, while last_ is still empty, so resizes made while building do
    // not move controls.
    if (!isMinimized() && !last_.isEmpty()) FollowBorder();
    CTovDialog::resizeEvent(event);
}

void FResizeDialog::FollowBorder() {
    const int dx = width() - last_.width();
    const int dy = height() - last_.height();
    // last_ is updated before the early return, so the next change is measured from this size; 300
    // x 200 to 360 x 250 gives dx 60, dy 50.
    last_ = size();
    if (dx == 0 && dy == 0) return;
    QRegion dirty;
    for (const Anchor& a : anchors_) {
        if (a.flags == 0 || !a.control) continue;
        const QRect old = a.control->geometry();
        const QRect moved = dialogs::AnchoredRect(old, a.flags, dx, dy);
        if (moved == old) continue;
        a.control->setGeometry(moved);
        // Both the old and the new places are repainted.
        dirty += old;
        dirty += moved;
    }
    if (!dirty.isEmpty()) update(dirty);
}
