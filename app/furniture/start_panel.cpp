/*
 * Implements the start panel's six picture buttons and their keyboard grid. The panel places the
 * buttons at fixed rectangles, wires each click to Run, and disables the last-file button when the
 * host reports no such file. Run then posts the button's command through the host. Highlight is
 * state shared across the buttons: a pointer move or a key sets one button's flag and clears the
 * others, and Current reads it back for MoveFocus, which steps through Neighbour.
 */
#include "app/furniture/start_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "ui/controls/furniture_hooks.h"
#include "app/furniture/furniture_texts.h"
#include "ui/qt_text.h"
#include "furniture_art/furniture_bitmaps.h"

namespace startpanel {

// Left and Right share a column because either one leads to the other column. From 3, Down gives 4
// in the table; with the last-file button disabled, the step goes on to 5. From 1, Left or Right
// can only reach 4, so the highlight stays on 1.
int Neighbour(int from, int key, bool lastFileEnabled) {
    // Left or Right, Up, Down.
    static constexpr int kTable[6][3] = {{3, 2, 1}, {4, 0, 2}, {5, 1, 0}, {0, 5, 4}, {1, 3, 5}, {2, 4, 3}};
    if (from < 0 || from > 5) return from;
    int column;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: column = 0; break;
    case Qt::Key_Up: column = 1; break;
    case Qt::Key_Down: column = 2; break;
    default: return from;
    }
    const int to = kTable[from][column];
    if (to != 4 || lastFileEnabled) return to;
    // Step over the disabled last-file button.
    if (from == 1) return 1;
    if (from == 3) return 5;
    if (from == 5) return 3;
    return to;
}

}  // namespace startpanel

namespace {

// The corner points are inclusive, so each rectangle is 210 x 42. Indices 0 to 2 run down the left
// column and 3 to 5 down the right, with the third row set lower.
constexpr QRect kStartRects[6] = {QRect(QPoint(24, 31), QPoint(233, 72)),   QRect(QPoint(24, 76), QPoint(233, 117)),
                             QRect(QPoint(24, 146), QPoint(233, 187)), QRect(QPoint(266, 31), QPoint(475, 72)),
                             QRect(QPoint(266, 76), QPoint(475, 117)), QRect(QPoint(266, 146), QPoint(475, 187))};

// index must be a button index from 0 to 5, in the same order as kStartRects.
const char* StartCaption(int index) {
    namespace T = VQ::Texts;
    const char* captions[] = {T::FurnStartSheet, T::FurnStartLastSheet,    T::FurnStartSettings,
                              T::FurnStartOpen,  T::FurnStartLastDocument, T::FurnStartQuit};
    return captions[index];
}

}  // namespace

CStartButton::CStartButton(CStartUpDlg* panel, int index) : CToolButton(panel), panel_(panel), index_(index) {
    SetToggle(false);
    SetDisabledLook(true);
}

// Highlight comes before the disabled look: a highlighted button shows frame 1 while pressed and
// frame 3 otherwise.
int CStartButton::FrameIndex() const {
    if (highlight_) return isDown() ? 1 : 3;
    if (disabledLook_ && !isEnabled()) return 2;
    return isDown() ? 1 : 0;
}

// Only this setter notifies the panel. ClearOtherHighlights uses SetHighlightQuiet, so clearing
// the others never calls back into the panel.
void CStartButton::SetHighlight(bool on) {
    if (on == highlight_) return;
    highlight_ = on;
    update();
    if (on) panel_->ClearOtherHighlights(this);
}

void CStartButton::SetHighlightQuiet(bool on) {
    if (on == highlight_) return;
    highlight_ = on;
    update();
}

void CStartButton::paintEvent(QPaintEvent* event) {
    CToolButton::paintEvent(event);
    // The caption right of the picture's icon.
    QPainter p(this);
    QFont font = this->font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(isEnabled() ? QColor(0x20, 0x30, 0x50) : QColor(0x80, 0x80, 0x80));
    // Moves the caption one pixel right and down together with the pressed frame.
    const int shift = isDown() ? 1 : 0;
    p.drawText(rect().adjusted(48 + shift, shift, -4, shift), Qt::AlignLeft | Qt::AlignVCenter, UiText(StartCaption(index_)));
}

void CStartButton::mouseMoveEvent(QMouseEvent* event) {
    // While the button is pressed, the highlight follows whether the pointer is still inside, so
    // dragging out removes it.
    if (isDown()) {
        SetHighlight(rect().contains(event->position().toPoint()));
    } else if (!timer_.isActive()) {
        SetHighlight(true);
        timer_.start();
        lastCursor_ = furniture::CursorPos();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CStartButton::HoverTick() {
    const QPoint cursor = furniture::CursorPos();
    // Nothing happens while the cursor stands still. Once it moves, the highlight stays only while
    // PointerInside holds; otherwise it is cleared and polling stops.
    if (cursor == lastCursor_) return;
    lastCursor_ = cursor;
    if (PointerInside()) return;
    SetHighlight(false);
    timer_.stop();
}

void CStartButton::mousePressEvent(QMouseEvent* event) {
    // A press stops the poll; while the button is held, mouseMoveEvent tracks the highlight
    // instead.
    timer_.stop();
    QAbstractButton::mousePressEvent(event);
}

CStartUpDlg::CStartUpDlg(QWidget* view, Host host) : QWidget(view), host_(std::move(host)) {
    setCursor(Qt::ArrowCursor);
    for (int i = 0; i < 6; ++i) {
        auto* button = new CStartButton(this, i);
        button->setGeometry(kStartRects[i]);
        button->SetBitmap(startpanel::kFirstId + i);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, i] { Run(i); });
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    // A host without lastDocumentExists counts as having no file, which disables button 4.
    const bool lastFile = host_.lastDocumentExists && host_.lastDocumentExists();
    buttons_[4]->setEnabled(lastFile);
}

CStartUpDlg* CStartUpDlg::CreatePanel(QWidget* view, Host host) {
    // Centred with integer halves: in a 700 x 400 view the panel lands at (100, 95).
    if (!view) return nullptr;
    auto* panel = new CStartUpDlg(view, std::move(host));
    panel->setGeometry((view->width() - 500) / 2, (view->height() - 210) / 2, 500, 210);
    panel->show();
    return panel;
}

void CStartUpDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage picture = furniture::Bitmap(245);
    if (!picture.isNull()) p.drawImage(0, 0, picture);
}

void CStartUpDlg::ClearOtherHighlights(const CStartButton* keep) {
    for (CStartButton* button : buttons_)
        if (button != keep) button->SetHighlightQuiet(false);
}

int CStartUpDlg::Current() const {
    for (int i = 5; i >= 0; --i)
        if (buttons_[static_cast<std::size_t>(i)]->Highlighted()) return i;
    return -1;
}

void CStartUpDlg::Run(int index) {
    if (index == 4 && !(host_.lastDocumentExists && host_.lastDocumentExists())) {
        // The file went away since the panel was made.
        buttons_[4]->setEnabled(false);
        return;
    }
    const int command = startpanel::kCommands[static_cast<std::size_t>(index)];
    // Posted, so that the frame may destroy the panel while running it; the
    // command still arrives after the panel is gone, but not after the
    // window that holds it (the command reaches into that window).
    QTimer::singleShot(0, window(), [run = host_.command, command] {
        if (run) run(command);
    });
}

void CStartUpDlg::MoveFocus(int key) {
    if (host_.menuBarHot && host_.menuBarHot()) return;
    const int current = Current();
    // With nothing highlighted, any key, Enter included, only highlights the first button and runs
    // nothing.
    if (current < 0) {
        buttons_[0]->SetHighlightQuiet(true);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Run(current);
        return;
    }
    const int next = startpanel::Neighbour(current, key, buttons_[4]->isEnabled());
    // Sets every button quietly, leaving exactly next highlighted; for example, Down from 0
    // highlights 1.
    for (int i = 0; i < 6; ++i) buttons_[static_cast<std::size_t>(i)]->SetHighlightQuiet(i == next);
}
