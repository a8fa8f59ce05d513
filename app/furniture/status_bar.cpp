/*
 * Lays out and paints a 20-pixel status bar: four checkable layer switches at the left, a prompt
 * strip that doubles as a progress bar, four text panes that take its place, and a painted resize
 * grip at the right. The pure geometry lives in the statusbar functions, which take a width and
 * return rectangles. The widget code only applies their results, in the constructor, SetPane and
 * resizeEvent. SetPrompt and SetProgress each show one of the prompt widget and the panes and hide
 * the other, and progressShown_ records which state SetProgress left.
 */
#include "app/furniture/status_bar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "furniture_art/furniture_bitmaps.h"
#include "ui/ui_fonts.h"

namespace statusbar {

// The prompt starts where the panes do, at x 189 just right of the switches, and stops 20 pixels
// short of the right edge for the grip; at w 500 it is {189, 291}. At 209 its width is already 0,
// so any narrower width is refused and the caller keeps the old geometry.
bool PromptPlace(int w, PaneRect& prompt) {
    if (w < 209) return false;
    prompt = {189, w - 209};
    return true;
}

// Walks the panes left to right. Each one's x advances by its stored width plus a 2-pixel gap,
// even when its drawn width was cut, so a cut pane pushes the next one past the room and the rest
// get width 0. At w 500 with all widths 138 the rooms are 291, 151, 11 and -129, giving widths
// 138, 138, 11 and 0 at x 189, 329, 469 and 609.
std::array<PaneRect, 4> LayoutPanes(int w, const std::array<int, 4>& widths) {
    std::array<PaneRect, 4> panes{};
    int x = 189;
    bool full = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const int room = w - x - 20;
        if (full || room <= 0) {
            // No room: this pane and the ones after it stay at this x.
            full = true;
            panes[i] = {x, 0};
            continue;
        }
        // Negative stored widths count as 0, both for the drawn width and for the advance.
        const int stored = std::max(0, widths[i]);
        panes[i] = {x, std::min(stored, room)};
        x += stored + 2;
    }
    return panes;
}

// Splits an inner width W into a black part from the left and a face part for what remains, with
// position clamped into 0..range. For range 3, position 1 and W 200: black is 199/3 = 66, and the
// face starts at 200/3 = 66 with width 400/3 = 133. A range or width of 0 or less yields all
// zeros, so nothing is filled.
ProgressParts Progress(int range, int position, int W) {
    ProgressParts parts{0, 0, 0};
    if (range <= 0 || W <= 0) return parts;
    // A position past the range is drawn as the end.
    const long long p = std::clamp(position, 0, range);
    // The products are formed in long long so that range times W cannot overflow int; the black
    // part reaches W - 1 at the end.
    if (p != 0) parts.black = static_cast<int>(p * (W - 1) / range);
    if (p != range) {
        parts.faceLeft = static_cast<int>(p * W / range);
        parts.faceWidth = static_cast<int>((range - p) * W / range);
    }
    return parts;
}

}  // namespace statusbar

// Every switch starts checked, which LayerStates reports as a visible layer.
CMyStatusButton::CMyStatusButton(QWidget* parent) : CToolButton(parent) {
    SetToggle(true);
    setChecked(true);
    SetDisabledLook(false);
}

// The frame index is chosen from checked and pressed state, with pressing adding one.
int CMyStatusButton::FrameIndex() const {
    const bool pressed = isDown();
    if (isChecked()) return pressed ? 1 : 0;
    return pressed ? 3 : 2;
}

// Forwards straight to QAbstractButton, which passes over any move handling that CToolButton adds
// while keeping the base press tracking.
void CMyStatusButton::mouseMoveEvent(QMouseEvent* event) { QAbstractButton::mouseMoveEvent(event); }

// The prompt text, or the progress bar drawn in its place.
class CMyStatusBar::PromptWidget : public QWidget {
public:
    using QWidget::QWidget;
    // The prompt drawn when range is not positive; SetProgress clears it when a progress bar
    // starts.
    QString text;
    // A range of -1 means no progress bar, and a positive range draws the bar. A range of 0, from
    // the start call, paints only the white background.
    int range = -1, position = 0;

protected:
    // The bar lies inside a 1-pixel white border; the black part grows from the left, and the
    // button-face colour fills what is still to do.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (range > 0) {
            const QRect inner = rect().adjusted(1, 1, -1, -1);
            const statusbar::ProgressParts parts = statusbar::Progress(range, position, inner.width());
            if (parts.black > 0) p.fillRect(QRect(inner.left(), inner.top(), parts.black, inner.height()), Qt::black);
            if (parts.faceWidth > 0)
                p.fillRect(QRect(inner.left() + parts.faceLeft, inner.top(), parts.faceWidth, inner.height()),
                           palette().color(QPalette::Button));
            return;
        }
        p.setPen(Qt::black);
        // The text is vertically centred with a 2-pixel left indent.
        p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

// The switches sit every 46 pixels from x 1, each 45 wide, so the fourth ends at x 184, before the
// prompt and panes at 189; their bitmaps are 1626 to 1629.
CMyStatusBar::CMyStatusBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(20);
    for (int i = 0; i < 4; ++i) {
        auto* button = new CMyStatusButton(this);
        button->setGeometry(46 * i + 1, 1, 45, 19);
        button->SetBitmap(1626 + i);
        // clicked is emitted after the toggle, so LayerStates already holds the new state of the
        // switch that was hit.
        QObject::connect(button, &QAbstractButton::clicked, this, [this] {
            if (onLayerButtons) onLayerButtons(LayerStates());
        });
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    const QFont& fixed = UiFontFixed();
    promptControl_ = new PromptWidget(this);
    promptControl_->setFont(fixed);
    // The width stays 0 until the first resizeEvent gives the control its place.
    promptControl_->setGeometry(189, 2, 0, 17);
    promptControl_->hide();
    for (auto& pane : panes_) {
        pane = new QLabel(this);
        pane->setFont(fixed);
        // Auto-fill with a white Window colour gives each pane a white ground over the bar's
        // painted face.
        pane->setAutoFillBackground(true);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, Qt::white);
        pane->setPalette(palette);
    }
    LayoutPanes(width());
}

QWidget* CMyStatusBar::PromptControl() const { return promptControl_; }

std::array<bool, 4> CMyStatusBar::LayerStates() const {
    return {buttons_[0]->isChecked(), buttons_[1]->isChecked(), buttons_[2]->isChecked(), buttons_[3]->isChecked()};
}

void CMyStatusBar::SetPrompt(const QString& text) {
    prompt_ = text;
    promptControl_->text = text;
    promptControl_->setVisible(!text.isEmpty());
    for (QLabel* pane : panes_) pane->setVisible(text.isEmpty());
    promptControl_->update();
}

void CMyStatusBar::SetPane(int index, const QString& text, int width) {
    if (index < 0 || index > 3) return;
    QLabel* pane = panes_[static_cast<std::size_t>(index)];
    // The caller counts 6 pixels a character; the font here may be wider,
    // and a value must never be cut off.
    const int needed = text.isEmpty() ? 0 : pane->fontMetrics().horizontalAdvance(text) + 2 * pane->margin() + 2;
    // The stored width is the larger of the caller's width and the measured one, so with empty
    // text the caller's width stands; LayoutPanes advances by this stored width.
    widths_[static_cast<std::size_t>(index)] = std::max(width, needed);
    pane->setText(text);
    LayoutPanes(this->width());
}

void CMyStatusBar::LayoutPanes(int w) {
    const auto places = statusbar::LayoutPanes(w, widths_);
    for (std::size_t i = 0; i < 4; ++i) panes_[i]->setGeometry(places[i].x, 2, places[i].width, 17);
}

// Below 209 pixels neither the prompt nor the panes move, so they keep the geometry of the last
// wider size.
void CMyStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    statusbar::PaneRect prompt{};
    if (!statusbar::PromptPlace(width(), prompt)) return;
    promptControl_->setGeometry(prompt.x, 2, prompt.width, 17);
    LayoutPanes(width());
}

void CMyStatusBar::SetProgress(int range, int position) {
    // The end call does nothing when no bar is up; otherwise it hides the bar, brings the panes
    // back and repaints the whole status bar at once.
    if (range == -1) {
        if (!progressShown_) return;
        promptControl_->range = -1;
        promptControl_->hide();
        for (QLabel* pane : panes_) pane->show();
        progressShown_ = false;
        repaint();
        return;
    }
    // The first call of a run clears the prompt text so it cannot show under the bar, and swaps
    // the panes out.
    if (!progressShown_) {
        promptControl_->text.clear();
        promptControl_->show();
        for (QLabel* pane : panes_) pane->hide();
        progressShown_ = true;
    }
    promptControl_->range = range;
    promptControl_->position = position;
    // repaint draws now instead of queueing an update.
    promptControl_->repaint();
}

int CMyStatusBar::ProgressPosition() const { return progressShown_ ? promptControl_->position : -1; }

bool CMyStatusBar::GripShown() const { return !window()->isMaximized(); }

// At the bar's fixed height of 20 this is y 2, where paintEvent draws the grip.
QRect CMyStatusBar::GripRect() const { return QRect(width() - 18, height() - 18, 16, 16); }

void CMyStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Bitmap 242 is stretched over the whole bar, and the grip bitmap 241 goes on top only while
    // the window is not maximised.
    const QImage face = furniture::Bitmap(242);
    if (!face.isNull()) p.drawImage(rect(), face);
    if (GripShown()) {
        const QImage grip = furniture::Bitmap(241);
        if (!grip.isNull()) p.drawImage(width() - 18, 2, grip);
    }
}

void CMyStatusBar::mousePressEvent(QMouseEvent* event) {
    // The painted grip resizes the frame from its bottom-right corner.
    if (event->button() == Qt::LeftButton && GripShown() &&
        GripRect().adjusted(1, 1, 0, 0).contains(event->position().toPoint())) {
        // The window system carries the resize on from here. The press is not passed on, even when
        // there is no native window handle.
        if (QWindow* handle = window()->windowHandle()) handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        return;
    }
    QWidget::mousePressEvent(event);
}
