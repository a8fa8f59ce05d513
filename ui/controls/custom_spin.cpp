/*
 * Draws and drives a three-part spin control: PartAt maps a row to the up button, the middle strip
 * or the down button, and SetPressedPart stores the part that later moves, timer ticks and paints
 * read. A button press steps the position once and starts the repeat timer, whose ticks step again
 * from the tenth on. A middle press records the start row and value, and each move sets the
 * position from the rows travelled. Each change clamps the position, writes it into the buddy
 * edit, then notifies the handler with a full record; a left release ends a capture with
 * kSpinReleased.
 */
#include "ui/controls/custom_spin.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/control_raster.h"

using controls::FillRect;
using controls::PutPixel;

namespace {

// The up-and-down arrows shown over the middle strip.
const QCursor& DragStripCursor() {
    // Built once, on first use. A null picture falls back to the vertical resize cursor; otherwise
    // the hotspot is the picture's centre.
    static const QCursor cursor = [] {
        const QImage image = furniture::Bitmap(178, false);
        if (image.isNull()) return QCursor(Qt::SizeVerCursor);
        return QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() / 2);
    }();
    return cursor;
}

// The rows of the up button end at this row (exclusive), the down button
// starts at height - this.
int ButtonRows(int h) { return (h - (h + 4) / 5) / 2; }

}  // namespace

FCustomSpin::FCustomSpin(QWidget* parent) : QWidget(parent) {
    // Tracking delivers moves with no button held, so SetCursorFor can switch the cursor while the
    // pointer is over the strip.
    setMouseTracking(true);
    timer_.setInterval(kRepeatMs);
    // With this as the context object, the connection ends when the widget is destroyed.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { RepeatTick(); });
}

void FCustomSpin::SetPressedPart(int part) {
    pressed_ = part;
    repaint();
}

// For h 20, ButtonRows gives (20 - 24 / 5) / 2 = 8. Rows 0-7 are up, row 8 (the black separator)
// is none, rows 9-12 are the middle and rows 13-19 are down. The middle test comes first, so row
// 12, which also meets y >= h - p, counts as middle.
int FCustomSpin::PartAt(int y) const {
    const int h = height();
    const int p = ButtonRows(h);
    if (y < 0 || y >= h) return kNone;
    if (y >= p + 1 && y <= h - p) return kMiddle;
    if (y < p) return kUp;
    if (y >= h - p) return kDown;
    return kNone;
}

void FCustomSpin::Notify(int code) {
    if (!handler_) return;
    SpinNotifyRecord n;
    n.window = this;
    n.id = id_;
    n.code = code;
    // The record carries the values as they are at this moment, after clamping.
    n.position = position;
    n.minimum = minimum;
    n.maximum = maximum;
    n.step = step;
    n.bigStep = bigStep;
    // The handler is copied first, so a handler that replaces itself through SetNotifyHandler does
    // not destroy the function that is still running.
    const NotifyHandler handler = handler_;
    handler(n);
}

void FCustomSpin::UpdateBuddy() {
    if (buddy_) buddy_->setText(QString::number(position));
}

bool FCustomSpin::ShiftHeld() const {
    // Timer ticks carry no event, so Shift counts if either the last mouse event or the keyboard
    // state now has it.
    return ((lastModifiers_ | QGuiApplication::keyboardModifiers()) & Qt::ShiftModifier) != 0;
}

void FCustomSpin::StepBy(bool up, bool shift) {
    const int by = shift ? bigStep : step;
    // Notifies even when the value is already at the end: at 500 with maximum 500, an up step
    // leaves 500 and still sends kSpinUp.
    position = up ? std::min(maximum, position + by) : std::max(minimum, position - by);
    UpdateBuddy();
    Notify(up ? kSpinUp : kSpinDown);
}

void FCustomSpin::SetCursorFor(int y) {
    if (PartAt(y) == kMiddle) setCursor(DragStripCursor());
    else unsetCursor();
}

// ---------------------------------------------------------------- mouse

void FCustomSpin::mousePressEvent(QMouseEvent* event) {
    // Presses of other buttons neither capture nor step.
    if (event->button() != Qt::LeftButton) return;
    captured_ = true;
    lastModifiers_ = event->modifiers();
    const int y = event->position().toPoint().y();
    const int part = PartAt(y);
    // Reset so that later moves track the buttons only when this press started on one.
    buttonPress_ = false;
    if (part == kMiddle) {
        SetPressedPart(kMiddle);
        // A drag returns before the repeat timer is started.
        dragStartPosition = position;
        dragStartY = y;
        Notify(kSpinDragBegin);
        return;
    }
    if (part == kUp || part == kDown) {
        buttonPress_ = true;
        SetPressedPart(part);
        StepBy(part == kUp, (event->modifiers() & Qt::ShiftModifier) != 0);
    }
    // Also reached for a press on the separator row. The timer then runs, but with buttonPress_
    // false no move can make a button pressed, so its ticks step nothing.
    repeatTicks = 0;
    timer_.start();
}

// A double click is a second press.
void FCustomSpin::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void FCustomSpin::RepeatTick() {
    // Past 10000 the count falls back to kRepeatFromTick, so repeating continues without the
    // counter overflowing.
    if (++repeatTicks > 10000) repeatTicks = kRepeatFromTick;
    // Ticks 1 to 9 after the press do nothing; at 50 ms that is about half a second before the
    // first repeat.
    if (repeatTicks < kRepeatFromTick) return;
    // The count keeps rising while the pointer is off the button (pressed_ none), so the repeat
    // resumes on the first tick after the pointer returns.
    if (pressed_ == kUp || pressed_ == kDown) StepBy(pressed_ == kUp, ShiftHeld());
}

void FCustomSpin::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Without a capture, a move only updates the cursor.
    if (!captured_) {
        SetCursorFor(pos.y());
        return;
    }
    lastModifiers_ = event->modifiers();
    if (pressed_ == kMiddle) {
        const int by = (event->modifiers() & Qt::ShiftModifier) ? bigStep : step;
        // Rows travelled upward count as positive. From 20 at row 10, row 3 gives 20 + 7 × 1 = 27,
        // and row 310 gives 20 − 300 = −280. The long long arithmetic keeps a long drag times
        // bigStep from overflowing int.
        const long long moved = static_cast<long long>(dragStartPosition) +
                                static_cast<long long>(dragStartY - pos.y()) * by;
        // max(minimum, maximum) keeps clamp's lower bound from exceeding its upper bound when an
        // owner sets maximum below minimum.
        position = static_cast<int>(std::clamp<long long>(moved, minimum, std::max(minimum, maximum)));
        UpdateBuddy();
        // Sent on every move during a drag, even when the value did not change.
        Notify(kSpinDragged);
        return;
    }
    if (!buttonPress_) return;
    // Outside the widget, over the middle strip or over the separator, the part becomes none. That
    // stops repeats without ending the capture. Moving onto the other button makes that button the
    // pressed one, and repeats then step its way.
    int part = rect().contains(pos) ? PartAt(pos.y()) : kNone;
    if (part == kMiddle) part = kNone;
    // Only a change of part repaints.
    if (part != pressed_) SetPressedPart(part);
}

void FCustomSpin::mouseReleaseEvent(QMouseEvent* event) {
    // Ignores releases of other buttons and releases that did not follow a captured press.
    if (event->button() != Qt::LeftButton || !captured_) return;
    captured_ = false;
    buttonPress_ = false;
    lastModifiers_ = {};
    SetCursorFor(event->position().toPoint().y());
    // The notification comes before the pressed part is cleared, so during it PressedPart still
    // answers the part that was held.
    Notify(kSpinReleased);
    SetPressedPart(kNone);
    timer_.stop();
}

// ---------------------------------------------------------------- painting

void FCustomSpin::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    // A zero-sized widget has nothing to draw, and a zero-sized QImage would be null.
    if (w <= 0 || h <= 0) return;
    const QPalette& pal = palette();
    const QRgb face = pal.color(QPalette::Button).rgb();
    const QRgb shadow = pal.color(QPalette::Dark).rgb();
    const QRgb light = pal.color(QPalette::Light).rgb();
    const QRgb black = qRgb(0, 0, 0);
    const int p = ButtonRows(h);
    // Everything is drawn into one image with FillRect and PutPixel, then copied to the widget
    // with a single drawImage.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(face);
    // Outline and the line under the up button.
    FillRect(image, 0, 0, w, 1, shadow);
    FillRect(image, 0, 0, 1, h, shadow);
    FillRect(image, w - 1, 0, w, h, black);
    FillRect(image, 0, h - 1, w, h, black);
    // Row p is this black line; it belongs to no part, which is why PartAt answers none there.
    FillRect(image, 0, p, w, p + 1, black);

    auto button = [&](int top, int bottom, bool up) {
        // The sunken look has shadow on the top and left edges only. The raised look has light on
        // the top and left and shadow on the right and bottom.
        const bool down = pressed_ == (up ? kUp : kDown);
        const int l = 1, r = w - 1;
        FillRect(image, l, top, r, bottom, face);
        if (down) {
            FillRect(image, l, top, r, top + 1, shadow);
            FillRect(image, l, top, l + 1, bottom, shadow);
        } else {
            FillRect(image, l, top, r, top + 1, light);
            FillRect(image, l, top, l + 1, bottom, light);
            FillRect(image, r - 1, top, r, bottom, shadow);
            FillRect(image, l, bottom - 1, r, bottom, shadow);
        }
        // Rows of 1, 3 and 5 pixels, centred; pressed, one pixel on.
        const int shift = down ? 1 : 0;
        // For a 16 by 20 control the up button spans rows 1-7, so cx = (1 + 14) / 2 = 7 and cy =
        // (1 + 8 − 1) / 2 = 4. The arrow fills rows 3, 4 and 5 with widths 1, 3 and 5; when
        // pressed it sits at cx 8, cy 5.
        const int cx = (l + r - 1) / 2 + shift;
        const int cy = (top + bottom - 1) / 2 + shift;
        for (int k = 0; k < 3; ++k) {
            // The up arrow puts its single pixel on the top row. The down arrow runs its rows
            // upward, so its apex is at the bottom.
            const int row = up ? cy - 1 + k : cy + 1 - k;
            for (int x = cx - k; x <= cx + k; ++x) PutPixel(image, x, row, black);
        }
    };
    button(1, p, true);
    // The down button spans rows h − p to h − 3, so row h − 2 stays in the face colour above the
    // black bottom line.
    button(h - p, h - 2, false);
    // The middle strip is drawn last: it wins where it meets the down button.
    FillRect(image, 1, p + 1, w - 1, std::min(h - p + 1, h - 1), pressed_ == kMiddle ? shadow : face);
    QPainter(this).drawImage(0, 0, image);
}
