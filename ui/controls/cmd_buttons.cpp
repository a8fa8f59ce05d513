/*
 * Implements the owner-drawn strip, dialog and colour-well buttons. Each strip button keeps its
 * selection in QAbstractButton's checked state, changes it only through its own nextCheckState,
 * and paints the picture cell that its CellIndex picks. CModeButton and CMenuButton turn hover on
 * from a mouse move (mouse tracking is on). After that, a 100 ms timer polls the global cursor
 * position until the pointer leaves. The framed dialog buttons share PaintFramedBitmap, and they
 * and CRGBButton draw their bevels with Frame3D.
 */
#include "ui/controls/cmd_buttons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/furniture_hooks.h"

namespace {

// Reads the cursor through furniture::CursorPos rather than an event position, so a timer tick
// with no mouse event can still tell whether the pointer is over the widget.
bool PointerOver(const QWidget& w) { return w.rect().contains(w.mapFromGlobal(furniture::CursorPos())); }

// A one-pixel frame: first colour on the top and left, second on the bottom
// and right.
void Frame3D(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    // Drawn after the first colour, so the bottom-left and top-right corner pixels take the second
    // colour and only the top-left corner keeps the first.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

}  // namespace

// ---------------------------------------------------------------- shared state

CBitmapStateButton::CBitmapStateButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Checkable so that the checked flag can hold the selection; the base nextCheckState does
    // nothing, so a click alone never changes it.
    setCheckable(true);
}

void CBitmapStateButton::SetBitmapId(int id) {
    if (id == bitmapId_) return;
    bitmapId_ = id;
    update();
}

void CBitmapStateButton::SetSelected(bool selected) {
    if (selected == isChecked()) return;
    // setChecked also emits toggled(bool), so owners listening to it hear programmatic changes
    // too.
    setChecked(selected);
    update();
}

// An owner picture wins over the furniture id. Cell n starts at x = n * width; with a 22-wide
// button, cell 2 needs the picture to be at least 66 wide and is copied from x = 44. A cell that
// does not fully fit, or a null Frame result, paints nothing.
void CBitmapStateButton::PaintCell(int index) {
    QImage cell;
    if (!picture_.isNull()) {
        if ((index + 1) * width() <= picture_.width()) cell = picture_.copy(index * width(), 0, width(), picture_.height());
    } else {
        cell = furniture::Frame(bitmapId_, index, width());
    }
    if (cell.isNull()) return;
    QPainter(this).drawImage(0, 0, cell, 0, 0, width(), height());
}

void CBitmapStateButton::paintEvent(QPaintEvent*) { PaintCell(CellIndex()); }

// ---------------------------------------------------------------- CCmdButton

int CCmdButton::CellIndex() const {
    // Without the disabled image, a disabled button still shows cell 0 or 1.
    if (disabledImage_ && !isEnabled()) return 2;
    return isDown() || isChecked() ? 1 : 0;
}

void CCmdButton::nextCheckState() {
    // Only ever selects, so repeated clicks leave the button selected; SetSelected makes a repeat
    // a no-op.
    if (enableSelect_) SetSelected(true);
}

void CCmdButton::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first so that clicked and nextCheckState finish before focus goes back
    // to the frame.
    QAbstractButton::mouseReleaseEvent(event);
    furniture::FocusFrame();
}

// ---------------------------------------------------------------- CModeButton

CModeButton::CModeButton(QWidget* parent) : CBitmapStateButton(parent) {
    disabledImage_ = true;
    // Tracking delivers moves with no button held, and the first such move starts the hover poll.
    setMouseTracking(true);
    timer_.setInterval(kHoverMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { HoverTick(); });
}

int CModeButton::CellIndex() const {
    // Order gives disabled priority over selected, and selected over hover.
    if (!isEnabled()) return 3;
    if (isChecked()) return 2;
    return hovering_ ? 1 : 0;
}

void CModeButton::mouseMoveEvent(QMouseEvent* event) {
    // Started only when idle, so a stream of moves does not keep pushing back the next tick.
    if (!timer_.isActive()) timer_.start();
    QAbstractButton::mouseMoveEvent(event);
}

void CModeButton::HoverTick() {
    // While the pointer stays over the button the timer keeps running; hover is set and repainted
    // only on the first tick that finds it.
    if (PointerOver(*this)) {
        if (!hovering_) {
            hovering_ = true;
            repaint();
        }
        return;
    }
    // The poll ends as soon as the pointer is found outside; the next mouse move restarts it.
    timer_.stop();
    if (hovering_) {
        hovering_ = false;
        repaint();
    }
}

void CModeButton::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    update();
    furniture::FocusFrame();
}

// ---------------------------------------------------------------- CMenuButton

CMenuButton::CMenuButton(QWidget* parent) : QAbstractButton(parent) {
    // Has no checked state, so a click only emits clicked.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    timer_.setInterval(kHoverMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { HoverTick(); });
}

void CMenuButton::SetBitmapId(int id) {
    if (id == bitmapId_) return;
    bitmapId_ = id;
    update();
}

int CMenuButton::CellIndex() const {
    if (!isEnabled()) return 2;
    return pressed_ || isDown() ? 1 : 0;
}

void CMenuButton::paintEvent(QPaintEvent*) {
    const QImage cell = furniture::Frame(bitmapId_, CellIndex(), width());
    if (!cell.isNull()) QPainter(this).drawImage(0, 0, cell);
}

void CMenuButton::mouseMoveEvent(QMouseEvent* event) {
    // While pressed, moves go to the base class so that dragging off and back on updates isDown.
    if (pressed_) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // Later moves are ignored until HoverTick clears hovering_, so the timer starts once per
    // hover.
    if (hovering_) return;
    hovering_ = true;
    timer_.start();
    update();
}

void CMenuButton::HoverTick() {
    if (PointerOver(*this)) return;
    hovering_ = false;
    update();
    timer_.stop();
}

// A press without a hover first (the pointer arrived without moving, or a
// click replayed by the system) is not the user's.
void CMenuButton::mousePressEvent(QMouseEvent* event) {
    // An ignored press never reaches the base class, so no down state and no clicked follow. An
    // accepted press uses up the hover, so the next press needs a fresh move.
    if (!hovering_) return;
    hovering_ = false;
    timer_.stop();
    pressed_ = true;
    QAbstractButton::mousePressEvent(event);
}

void CMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the base release so that any repaint it triggers already shows cell 0 or 1
    // from isDown alone.
    pressed_ = false;
    QAbstractButton::mouseReleaseEvent(event);
    const QWidget* focus = QApplication::focusWidget();
    // Focus goes back to the frame only when the top-level window itself holds it, not one of its
    // children.
    if (focus && focus == window()) furniture::FocusFrame();
}

// ---------------------------------------------------------------- framed buttons

void PaintFramedBitmap(QAbstractButton& button, const QImage& picture, bool sunken, bool faceOnly) {
    QPainter p(&button);
    const QPalette& pal = button.palette();
    const QRect r = button.rect();
    p.fillRect(r, pal.color(QPalette::Button));
    if (faceOnly) return;
    // Centred inside a one-pixel inset; a larger picture is cut evenly.
    const QRect inner = r.adjusted(1, 1, -1, -1);
    if (!picture.isNull()) {
        // Crops from the centre when too large. A 30-wide picture in a 22-wide inner area gives cw
        // = 22 and sx = 4. A 16-wide picture gives cw = 16, sx = 0 and x = 1 + 3, plus 1 when
        // sunken.
        const int cw = std::min(picture.width(), inner.width()), ch = std::min(picture.height(), inner.height());
        const int sx = (picture.width() - cw) / 2, sy = (picture.height() - ch) / 2;
        const QPoint at(inner.left() + (inner.width() - cw) / 2 + (sunken ? 1 : 0),
                        inner.top() + (inner.height() - ch) / 2 + (sunken ? 1 : 0));
        // The one-pixel sunken shift could otherwise push the picture onto the frame line.
        p.setClipRect(inner);
        p.drawImage(at, picture, QRect(sx, sy, cw, ch));
        p.setClipping(false);
    }
    const QColor light = pal.color(QPalette::Light), shadow = pal.color(QPalette::Dark);
    if (sunken) Frame3D(p, r, shadow, light);
    else Frame3D(p, r, light, shadow);
}

CDlgBmpButton::CDlgBmpButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

void CDlgBmpButton::paintEvent(QPaintEvent*) {
    // A disabled button shows only the face.
    PaintFramedBitmap(*this, furniture::Bitmap(bitmapId_), isDown(), !isEnabled());
}

CDlgBmpChkButton::CDlgBmpChkButton(QWidget* parent) : CBitmapStateButton(parent) { setFocusPolicy(Qt::TabFocus); }

void CDlgBmpChkButton::paintEvent(QPaintEvent*) {
    const bool down = isChecked() || isDown();
    QImage picture = furniture::Bitmap(bitmapId_);
    if (twoImages_ && !picture.isNull()) {
        // Left half for up, right half for down; an odd width loses its last column (41 gives two
        // 20-wide halves).
        const int half = picture.width() / 2;
        picture = picture.copy(down ? half : 0, 0, half, picture.height());
    }
    // A disabled button keeps its picture unless the owner asked for the
    // blank look.
    PaintFramedBitmap(*this, picture, down, disabledImage_ && !isEnabled());
}

void CDlgBmpChkButton::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is set by the double click; skipping the base release here means no clicked and no
    // second toggle from nextCheckState.
    if (afterDoubleClick_) {
        // The double click did its work; this release ends the press only.
        afterDoubleClick_ = false;
        setDown(false);
        update();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CDlgBmpChkButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    afterDoubleClick_ = true;
    // The first click of the pair has already toggled on its release, so this second toggle brings
    // the state back.
    Toggle();
    // The base press puts the button down so that the release that follows ends it.
    QAbstractButton::mousePressEvent(event);
    repaint();
    if (onDoubleClicked) onDoubleClicked();
}

// ---------------------------------------------------------------- CRGBButton

CRGBButton::CRGBButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

void CRGBButton::SetColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    red_ = red;
    green_ = green;
    blue_ = blue;
    // Setting a colour always turns the colour display on.
    shown_ = true;
    repaint();
}

void CRGBButton::EnableColor(int flag) {
    // Any non-zero flag shows the colour.
    shown_ = flag != 0;
    repaint();
}

void CRGBButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    const bool down = isDown();
    p.fillRect(r, pal.color(QPalette::Button));
    const QColor hi = pal.color(QPalette::Light), dark = pal.color(QPalette::Shadow);
    const QColor light = pal.color(QPalette::Midlight), shadow = pal.color(QPalette::Dark);
    // Two nested bevels: Light/Shadow outside and Midlight/Dark inside, with the colours swapped
    // when down.
    if (down) {
        Frame3D(p, r, dark, hi);
        Frame3D(p, r.adjusted(1, 1, -1, -1), shadow, light);
    } else {
        Frame3D(p, r, hi, dark);
        Frame3D(p, r.adjusted(1, 1, -1, -1), light, shadow);
    }
    QRect well = r.adjusted(4, 4, -4, -4);
    if (down) well.translate(1, 1);
    // A button too small for a 3-pixel well gets only the face and bevels.
    if (well.width() < 3 || well.height() < 3) return;
    Frame3D(p, well, shadow, hi);
    const QRect inside = well.adjusted(1, 1, -1, -1);
    if (shown_) {
        // Keeps the high byte of each 16-bit channel, so 0x80FF becomes 0x80.
        p.fillRect(inside, QColor(red_ >> 8, green_ >> 8, blue_ >> 8));
        return;
    }
    p.fillRect(inside, Qt::white);
    p.setPen(Qt::black);
    p.drawLine(inside.topLeft(), inside.bottomRight());
    p.drawLine(inside.bottomLeft(), inside.topRight());
}
