/*
 * A widget that shows a picture, reduced to at most 512 pixels, at a zoom laid out by
 * insert_image::LayOut, and lets the user move or resize the chosen part kept in
 * insert_image::Model. SetImage and SetZoom update the model and call Lay, which recomputes the
 * layout and sets the scroll bars. A bar's value change moves the picture's origin and repaints,
 * except while laying_ marks that Lay itself is setting the bars. A press on the part or a corner
 * starts a drag that applies the mouse's movement since the press, divided by the zoom, to the
 * selection held at the press. A 100 ms timer repeats that drag at the cursor while the button is
 * held, and release normalises the selection.
 */
#include "files/file_frame_view.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "document/label_files.h"
#include "engine/layers/tree/fbitmap.h"
#include "files/draw_bitmap.h"
#include "files/preview_cursor.h"

namespace {

// The box of a corner: 6 x 6 centred on it, right and bottom edges out.
bool InBox(QPoint corner, QPoint at) {
    // The ranges are half-open: for a corner at x = 10, the box takes x from 7 to 12.
    return at.x() >= corner.x() - 3 && at.x() < corner.x() + 3 && at.y() >= corner.y() - 3 &&
           at.y() < corner.y() + 3;
}

}  // namespace

CFileFrameView::CFileFrameView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("1225"));
    // paintEvent covers every pixel itself, with white or the picture, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking sends moves with no button held, which lets the cursor change over the part and its
    // corners.
    setMouseTracking(true);
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    hBar_->hide();
    vBar_->hide();
    hBar_->setPageStep(2);
    vBar_->setPageStep(2);
    // A bar value becomes the position and, negated, the origin: a value of 40 puts the picture's
    // left edge at x = -40. Changes made by Lay are ignored, so they cannot overwrite the layout
    // it has just made.
    const auto scrolled = [this](bool across, int value) {
        if (laying_) return;
        if (across) {
            layout_.hPos = value;
            layout_.originX = -value;
        } else {
            layout_.vPos = value;
            layout_.originY = -value;
        }
        update();
    };
    connect(hBar_, &QScrollBar::valueChanged, this, [scrolled](int v) { scrolled(true, v); });
    connect(vBar_, &QScrollBar::valueChanged, this, [scrolled](int v) { scrolled(false, v); });
    replay_ = new QTimer(this);
    replay_->setInterval(100);
    // Each tick repeats the drag at the cursor's current place, with Shift read as held now, for
    // as long as a part is grabbed.
    connect(replay_, &QTimer::timeout, this, [this] {
        if (grabbed_) DragTo(mapFromGlobal(QCursor::pos()), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
}

// The timer is stopped first so no tick runs during destruction.
CFileFrameView::~CFileFrameView() { replay_->stop(); }

void CFileFrameView::SetImage(VQ::FBitmap* picture, int turn) {
    // The old image goes first, so a cleared or unreadable picture paints white.
    display_ = QImage();
    reduction_ = 1.0;
    if (!picture || picture->width < 1 || picture->height < 1) {
        model_.SetPicture(0, 0);
        Lay();
        update();
        return;
    }
    const int w = picture->width, h = picture->height;
    // For example, a 2048 x 1024 picture gets min(0.25, 0.5) = 0.25.
    if (w > 512 || h > 512) reduction_ = std::min(512.0 / w, 512.0 / h);
    // The picture over white, reduced to at most 512 pixels.
    std::unique_ptr<PreviewBlock> block = FlattenToPreview(picture, 0x00FFFFFF, 512);
    display_ = file_select::PreviewBlockImage(block.get());
    // The kind is saved because SetPicture may reset it.
    const insert_image::Kind kind = model_.GetKind();
    // A turn keeps the selection only when the model's size is the new picture's size swapped. For
    // example, a 300 x 200 model and a 200 x 300 picture turn the part with it. Otherwise the
    // picture starts afresh with its old kind.
    if (turn == 1 && model_.Width() == h && model_.Height() == w) {
        model_.TurnClockwise();
    } else if (turn == 3 && model_.Width() == h && model_.Height() == w) {
        model_.TurnAnticlockwise();
    } else {
        model_.SetPicture(w, h);
        model_.SetKind(kind);
    }
    Lay();
    update();
}

void CFileFrameView::SetZoom(double zoom) {
    zoom_ = zoom;
    Lay();
    update();
}

void CFileFrameView::Lay() {
    laying_ = true;
    // The client area less the bars shown now.
    const int cx = width() - (vBar_->isVisible() ? vBar_->sizeHint().width() : 0);
    const int cy = height() - (hBar_->isVisible() ? hBar_->sizeHint().height() : 0);
    // The previous positions and zoom are passed in so the new layout can start from them.
    layout_ = insert_image::LayOut(model_.Width(), model_.Height(), zoom_, cx, cy, layout_.hPos, layout_.vPos,
                                   layout_.zoom);
    const int bw = vBar_->sizeHint().width(), bh = hBar_->sizeHint().height();
    hBar_->setVisible(layout_.hBar);
    vBar_->setVisible(layout_.vBar);
    // The bars lie along the bottom and right. Each is shortened by the other's width when both
    // show.
    hBar_->setGeometry(0, height() - bh, width() - (layout_.vBar ? bw : 0), bh);
    vBar_->setGeometry(width() - bw, 0, bw, height() - (layout_.hBar ? bh : 0));
    hBar_->setRange(layout_.hMin, layout_.hMax);
    vBar_->setRange(layout_.vMin, layout_.vMax);
    hBar_->setValue(layout_.hPos);
    vBar_->setValue(layout_.vPos);
    // laying_ is cleared only after setValue, so the value changes above do not reach the scroll
    // handler.
    laying_ = false;
}

void CFileFrameView::resizeEvent(QResizeEvent*) {
    // Without a picture there is nothing to lay out.
    if (model_.HasPicture()) Lay();
}

void CFileFrameView::MoveSelection(int dx, int dy) {
    model_.Move(dx, dy);
    // repaint draws at once rather than queueing, so nudges from the dialog show immediately.
    repaint();
}

void CFileFrameView::SelectWholeImage() {
    model_.SelectWhole();
    repaint();
}

QRect CFileFrameView::SelectionRect() const {
    const insert_image::Selection& s = model_.GetSelection();
    const double z = layout_.zoom;
    // Picture coordinates are multiplied by the zoom, truncated, then moved by the origin. A left
    // of 10 at zoom 1.5 with origin -20 gives 15 - 20 = -5.
    const int left = static_cast<int>(s.left * z) + layout_.originX, top = static_cast<int>(s.top * z) + layout_.originY;
    const int right = static_cast<int>(s.right * z) + layout_.originX;
    const int bottom = static_cast<int>(s.bottom * z) + layout_.originY;
    // A reversed selection gives a negative width here; painting and hit tests normalise it where
    // they need to.
    return QRect(left, top, right - left, bottom - top);
}

void CFileFrameView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (display_.isNull() || !model_.HasPicture()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    const QRect shown(layout_.originX, layout_.originY, layout_.width, layout_.height);
    // White around the picture.
    p.fillRect(QRect(0, 0, width(), std::max(0, shown.top())), Qt::white);
    p.fillRect(QRect(0, shown.top() + shown.height(), width(), height()), Qt::white);
    p.fillRect(QRect(0, shown.top(), std::max(0, shown.left()), shown.height()), Qt::white);
    p.fillRect(QRect(shown.left() + shown.width(), shown.top(), width(), shown.height()), Qt::white);
    // Stretched in parts of at most 1024 displayed pixels on each axis.
    const auto parts = [](int extent) { return extent > 1024 ? (extent + 1023) / 1024 : 1; };
    const int columns = parts(shown.width()), rows = parts(shown.height());
    const int pw = shown.width() / columns, ph = shown.height() / rows;
    const int bw = display_.width() / columns, bh = display_.height() / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QRect target(shown.left() + c * pw, shown.top() + r * ph,
                               c == columns - 1 ? shown.width() - c * pw : pw, r == rows - 1 ? shown.height() - r * ph : ph);
            const QRect source(c * bw, r * bh, c == columns - 1 ? display_.width() - c * bw : bw,
                               r == rows - 1 ? display_.height() - r * bh : bh);
            p.drawImage(target, display_, source);
        }
    // A whole-picture selection draws no outline or handles.
    if (model_.GetKind() != insert_image::Kind::Whole) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        const QRect sel = SelectionRect().normalized();
        p.drawRect(sel);
        if (model_.GetKind() == insert_image::Kind::Ellipse) p.drawEllipse(sel);
        // The 6 x 6 handles sit on the corners, matching the boxes InBox tests.
        for (const QPoint& corner : {sel.topLeft(), QPoint(sel.left() + sel.width(), sel.top()),
                                     QPoint(sel.left(), sel.top() + sel.height()),
                                     QPoint(sel.left() + sel.width(), sel.top() + sel.height())})
            p.drawRect(QRect(corner.x() - 3, corner.y() - 3, 6, 6));
    }
    p.end();
    // The callback runs after the painter has ended.
    if (onPainted) onPainted();
}

// The result is 0 for nothing, 1 inside, or 2 to 5 for the top-left, top-right, bottom-left and
// bottom-right corner. When a small selection's corner boxes overlap, the later corner wins.
int CFileFrameView::PartAt(QPoint at) const {
    const QRect sel = SelectionRect();
    const QPoint corners[4] = {sel.topLeft(), QPoint(sel.left() + sel.width(), sel.top()),
                               QPoint(sel.left(), sel.top() + sel.height()),
                               QPoint(sel.left() + sel.width(), sel.top() + sel.height())};
    int part = 0;
    for (int c = 0; c < 4; ++c)
        if (InBox(corners[c], at)) part = c + 2;
    // Corners are tested on the raw rectangle; the inside test uses it normalised.
    if (part == 0 && sel.normalized().contains(at)) part = 1;
    return part;
}

void CFileFrameView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !model_.CanMove()) return;
    const int part = PartAt(event->position().toPoint());
    if (!part) return;
    grabbed_ = part;
    dragMouse_ = event->position().toPoint();
    // The selection at the press is kept, so each drag step applies the whole movement since the
    // press instead of adding up rounded steps.
    dragStart_ = model_.GetSelection();
    replay_->start();
}

void CFileFrameView::DragTo(QPoint at, bool shift) {
    // A zoom of 0 is treated as 1 so the division below stays defined.
    const double z = layout_.zoom > 0 ? layout_.zoom : 1;
    const insert_image::Selection before = model_.GetSelection();
    // A 30-pixel move at zoom 1.5 moves the part by 20 picture pixels.
    model_.Drag(grabbed_, dragStart_, (at.x() - dragMouse_.x()) / z, (at.y() - dragMouse_.y()) / z, shift);
    setCursor(PreviewCursor(grabbed_ == 1 ? 212 : 213));
    // The view is only repainted when the drag actually changed the selection.
    if (!(model_.GetSelection() == before)) repaint();
}

void CFileFrameView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (grabbed_) {
        DragTo(at, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    // The cursor changes only when the part can be moved.
    const int part = model_.CanMove() ? PartAt(at) : 0;
    if (part == 0) unsetCursor();
    else setCursor(PreviewCursor(part == 1 ? 212 : 213));
}

void CFileFrameView::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons, or with nothing grabbed, are ignored.
    if (event->button() != Qt::LeftButton || !grabbed_) return;
    replay_->stop();
    grabbed_ = 0;
    // Normalising runs once the drag ends, after the corners may have crossed.
    model_.Normalise();
    repaint();
}
