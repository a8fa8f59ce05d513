/*
 * Runs the seven-button mode switch and shows it in a Qt pane. ModeSelectState keeps the current
 * mode and one selected and one enabled flag per id from kFirst to kFirst + kCount - 1, and
 * reaches the frame only through the optional handlers in host. CModeSelectWnd makes one button
 * per id and routes each click to OnButton. After each of its own calls into the state it copies
 * the flags onto the buttons with Sync. SetMode is the programmatic path and ApplyMode the switch
 * proper, while ShowMode only records a mode and calls no handler.
 */
#include "palettes/bar/mode_select.h"

#include <QPainter>

#include "ui/controls/cmd_buttons.h"
#include "furniture_art/furniture_bitmaps.h"

// ---- the switch ------------------------------------------------------------------

ModeSelectState::ModeSelectState() {
    // The program starts on the start screen: only 1595 and 1596 answer.
    ShowMode(kStart);
}

// Clears every flag but the one of mode; a mode outside the ids, such as the 0 that SetMode
// passes, clears them all.
void ModeSelectState::SelectOnly(int mode) {
    for (int i = 0; i < kCount; ++i) selected_[static_cast<std::size_t>(i)] = kFirst + i == mode;
}

// In start mode only ids from kStart up stay enabled, that is 1595 and 1596; any other mode
// enables all seven.
void ModeSelectState::EnableFor(int mode) {
    for (int i = 0; i < kCount; ++i) enabled_[static_cast<std::size_t>(i)] = mode != kStart || kFirst + i >= kStart;
}

// Calls no host handler. Exit is refused here because it never becomes the current mode.
void ModeSelectState::ShowMode(int mode) {
    if (Slot(mode) < 0 || mode == kExit) return;
    EnableFor(mode);
    SelectOnly(mode);
    mode_ = mode;
}

void ModeSelectState::SetSelected(int id, bool on) {
    if (Slot(id) >= 0) selected_[static_cast<std::size_t>(Slot(id))] = on;
}

void ModeSelectState::SetMode(int m) {
    if (Slot(m) < 0) return;
    EnableFor(m);
    BareTitle(m == kStart);
    Title();
    const bool layer = m < kPrint;
    // A layer mode that is already current, with its visibility button pressed, needs nothing
    // more; the title has still been refreshed above.
    if (layer && m == mode_ && LayerPressed(m - kFirst)) return;
    // For print, start and exit every button is cleared first; ApplyMode's own SelectOnly marks
    // the new mode when the switch goes through.
    SelectOnly(layer ? m : 0);
    // Pressing the visibility button here means ApplyMode finds it pressed and does not press it
    // again.
    if (layer && host.pressLayerButton) host.pressLayerButton(m - kFirst);
    // Only a real change reaches modeChanged, and it passes the new mode.
    if (ApplyMode(m) && host.modeChanged) host.modeChanged(mode_);
}

// Title and layer visibility are handled before the same-mode check, so a click on the current
// mode still refreshes them; only the flags and mode_ wait for a real change.
bool ModeSelectState::ApplyMode(int m) {
    if (Slot(m) < 0) return false;
    if (m == kStart) {
        // Without a mayCloseDocument handler the start screen is entered without asking.
        if (host.mayCloseDocument && !host.mayCloseDocument()) {
            // Cancelled: the buttons of the current mode again.
            SelectOnly(mode_);
            Title();
            return false;
        }
        BareTitle(true);
        Title();
        if (host.clearModified) host.clearModified();
    } else {
        BareTitle(false);
        Title();
    }
    // Read before any button is pressed, so it reflects the layers as they were when the switch
    // began.
    const bool differs = host.layerVisibilityDiffers && host.layerVisibilityDiffers();
    // A layer mode shows its own layer: switching to 1592 with layer 2's button released presses
    // button 2 and then syncs.
    if (m < kPrint && !LayerPressed(m - kFirst)) {
        if (host.pressLayerButton) host.pressLayerButton(m - kFirst);
        if (host.syncLayerVisibility) host.syncLayerVisibility();
    } else if (differs && host.syncLayerVisibility) {
        host.syncLayerVisibility();
    }
    // Exit leaves mode_ and the other flags alone and clears its own button, which the click had
    // selected.
    if (m == kExit) {
        SetSelected(kExit, false);
        if (host.postExit) host.postExit();
        return false;
    }
    if (m == mode_) return false;
    // Entering print remembers the mode left, such as 1593, and enables the four layer buttons and
    // print.
    if (m == kPrint) {
        if (host.setReturnMode) host.setReturnMode(mode_);
        for (int id = kFirst; id <= kPrint; ++id) enabled_[static_cast<std::size_t>(Slot(id))] = true;
    } else {
        // Start disables 1590 to 1594 and any other mode enables them; the kStart and kExit flags
        // are not touched here.
        for (int id = kFirst; id <= kPrint; ++id) enabled_[static_cast<std::size_t>(Slot(id))] = m != kStart;
    }
    // Leaving print overwrites the return mode with the mode entered and closes the preview.
    if (mode_ == kPrint) {
        if (host.setReturnMode) host.setReturnMode(m);
        if (host.closePreview) host.closePreview();
    }
    SelectOnly(m);
    mode_ = m;
    return true;
}

// ---- the pane --------------------------------------------------------------------

CModeSelectWnd::CModeSelectWnd(QWidget* parent) : CCmdWndBase(kDialogId, parent) {
    // Layer buttons sit 81 pixels apart from x 67 (67, 148, 229 and 310, each 67 wide); print,
    // start and exit are placed by id at 392, 627 and 702.
    for (int i = 0; i < ModeSelectState::kCount; ++i) {
        const int id = ModeSelectState::kFirst + i;
        auto* button = new CModeButton(this);
        if (id < ModeSelectState::kPrint)
            button->setGeometry(67 + 81 * i, 5, 67, 36);
        else
            button->setGeometry(id == ModeSelectState::kPrint ? 392 : id == ModeSelectState::kStart ? 627 : 702, 6, 66, 34);
        button->SetBitmapId(id);
        button->setObjectName(QString::number(id));
        SetControlToolTip(button, id);
        // Each lambda captures its own id, so one handler serves all seven buttons.
        connect(button, &CModeButton::clicked, this, [this, id] { OnButton(id); });
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    // state_ is already on the start screen here, so the pane opens with only 1595 and 1596
    // enabled and 1595 selected.
    Sync();
}

// Gives nullptr for any id outside the seven.
CModeButton* CModeSelectWnd::Button(int id) const {
    const int i = id - ModeSelectState::kFirst;
    return i >= 0 && i < ModeSelectState::kCount ? buttons_[static_cast<std::size_t>(i)] : nullptr;
}

void CModeSelectWnd::Sync() {
    for (int i = 0; i < ModeSelectState::kCount; ++i) {
        const int id = ModeSelectState::kFirst + i;
        CModeButton* button = buttons_[static_cast<std::size_t>(i)];
        button->SetSelected(state_.Selected(id));
        button->setEnabled(state_.Enabled(id));
    }
}

void CModeSelectWnd::OnButton(int id) {
    // The button selected itself; the switch decides what stays selected.
    state_.SetSelected(id, true);
    const bool changed = state_.ApplyMode(id);
    // Syncing before modeChanged lets the handler find the buttons already matching the new state.
    Sync();
    if (changed && state_.host.modeChanged) state_.host.modeChanged(state_.Mode());
    // The second Sync shows whatever the state holds after the handler ran.
    Sync();
}

void CModeSelectWnd::SetMode(int mode) {
    state_.SetMode(mode);
    Sync();
}

// Unlike SetMode and a click, this path does not call modeChanged; the caller gets the result
// instead.
bool CModeSelectWnd::ApplyMode(int mode) {
    const bool changed = state_.ApplyMode(mode);
    Sync();
    return changed;
}

void CModeSelectWnd::ShowMode(int mode) {
    state_.ShowMode(mode);
    Sync();
}

void CModeSelectWnd::paintEvent(QPaintEvent*) {
    // The ground is painted whole, never erased: a black frame, a white and
    // dark bevel, then the row of pieces from the inner top left.
    QPainter p(this);
    const QRect outer = rect();
    p.setPen(Qt::black);
    // A 1-pixel pen draws one pixel past the rectangle's right and bottom edges, hence the -1.
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    const QRect bevel = outer.adjusted(1, 1, -2, -2);
    p.setPen(Qt::white);
    p.drawLine(bevel.topLeft(), bevel.topRight());
    p.drawLine(bevel.topLeft(), bevel.bottomLeft());
    p.setPen(QColor(0x53, 0x53, 0x53));
    p.drawLine(bevel.bottomLeft(), bevel.bottomRight());
    p.drawLine(bevel.topRight(), bevel.bottomRight());
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    const int x0 = inner.left(), y0 = inner.top(), right = inner.right();
    // piece draws a bitmap at its own size; stretch scales one to the columns from..to inclusive
    // and 41 pixels high, and skips an empty range.
    const auto piece = [&](int id, int x) { p.drawImage(x0 + x, y0, furniture::Bitmap(id, false)); };
    const auto stretch = [&](int id, int from, int to) {
        if (to < from) return;
        p.drawImage(QRect(x0 + from, y0, to - from + 1, 41), furniture::Bitmap(id, false));
    };
    // Offsets are relative to the inner top left, which is (2, 2) in the widget.
    piece(1597, 0);
    stretch(1602, 42, 46);
    piece(1598, 47);
    stretch(1601, 68, 452);
    piece(1599, 453);
    stretch(1602, 463, 617);
    piece(1600, 618);
    stretch(1601, 628, 762);
    piece(1599, 763);
    // The last strip runs to the inner right edge. A 900-pixel-wide pane gives to = 895, a
    // 123-pixel strip; if the inner width ends before 773, nothing is drawn.
    stretch(1602, 773, right - x0);
    const QImage link = furniture::Bitmap(1618, false);
    // These use widget coordinates: x 136, 217 and 298 lie 2 pixels past the right edges of the
    // first three layer buttons (134, 215 and 296).
    for (int x : {136, 217, 298}) p.drawImage(x, 20, link);
    p.drawImage(382, 19, furniture::Bitmap(1619, false));
}
