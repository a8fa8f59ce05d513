/*
 * ImageViewModel keeps the geometry of a label frame shown at a zoom, inside a window with
 * optional scroll bars. It also keeps a picture's placement inside that frame, as an offset and
 * size in frame units. CImageViewFrame feeds it window sizes, zoom, picture size and mouse input,
 * mirrors its ranges and positions onto two QScrollBars, and paints the frame, picture, outline
 * and handles into an off-screen QImage that paintEvent copies. A drag runs Press, then Drag, then
 * Release: Press chooses between moving the picture and pulling a corner, and Release commits a
 * corner pull and switches to kCustom. While a drag lasts, a 100 ms timer repeats it at the
 * cursor. CFileBackView2 hosts a single frame in a grid layout.
 */
#include "files/image_view_frame.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "engine/layers/tree/fbitmap.h"
#include "files/preview_cursor.h"

namespace file_select {

// ---- ImageViewModel ------------------------------------------------------------------

void ImageViewModel::SetWindow(int width, int height, int verticalBarWidth, int horizontalBarHeight) {
    // Negative sizes become 0 and frame sizes become at least 1, so the divisions by frameW_ and
    // frameH_ in SetZoom are always by a positive number.
    windowW_ = std::max(0, width);
    windowH_ = std::max(0, height);
    barW_ = std::max(0, verticalBarWidth);
    barH_ = std::max(0, horizontalBarHeight);
}

void ImageViewModel::SetFrame(int shape, int width, int height) {
    shape_ = shape;
    frameW_ = std::max(1, width);
    frameH_ = std::max(1, height);
}

QRect ImageViewModel::ClientRectFor(bool withHorizontalBar, bool withVerticalBar) const {
    return QRect(0, 0, windowW_ - (withVerticalBar ? barW_ : 0), windowH_ - (withHorizontalBar ? barH_ : 0));
}

QSize ImageViewModel::ClientSize() const { return ClientRectFor(hBar_, vBar_).size(); }

void ImageViewModel::SetZoom(float zoom, bool centre) {
    requested_ = zoom;
    const QRect bare = ClientRectFor(false, false);
    // A 10-pixel margin on each side surrounds the frame, hence 20 per axis.
    int availW = bare.width() - 20, availH = bare.height() - 20;
    bool hBar = false, vBar = false;
    float effective = zoom;
    // Zoom 0 fits the whole frame without bars. For example, a 420x320 client leaves 400x300; a
    // 800x400 frame gives min(0.5, 0.75) = 0.5.
    if (zoom == 0) {
        effective = std::min(static_cast<float>(availW) / frameW_, static_cast<float>(availH) / frameH_);
    } else if (frameW_ * zoom > availW) {
        hBar = true;
        availH = ClientRectFor(true, false).height() - 20;
        vBar = frameH_ * zoom > availH;
    } else if (frameH_ * zoom > availH) {
        vBar = true;
        availW = ClientRectFor(false, true).width() - 20;
        hBar = frameW_ * zoom > availW;
    }
    if (effective <= 0) effective = 1e-3f;  // a window smaller than its margins
    zoom_ = effective;
    // Where the view stood, before the bars change.
    const double relX = centre || hRange_ <= 0 ? 0.5 : static_cast<double>(hPos_) / hRange_;
    const double relY = centre || vRange_ <= 0 ? 0.5 : static_cast<double>(vPos_) / vRange_;
    hBar_ = hBar;
    vBar_ = vBar;
    dispFrameW_ = static_cast<int>(frameW_ * zoom_);
    dispFrameH_ = static_cast<int>(frameH_ * zoom_);
    dispInset_ = static_cast<int>(inset_ * zoom_);
    const QSize client = ClientSize();
    // With a bar, the frame starts at the 10-pixel margin; without one, it is centred in the
    // client area.
    originX_ = hBar_ ? 10 : (client.width() - dispFrameW_) / 2;
    originY_ = vBar_ ? 10 : (client.height() - dispFrameH_) / 2;
    if (hBar_) {
        // The range is how far the displayed frame overflows the client less its margins. A
        // 600-wide frame in a 400-wide client gives 600 - 380 = 220.
        hRange_ = std::max(0, dispFrameW_ - (client.width() - 20));
        hPos_ = static_cast<int>(relX * hRange_);
    } else {
        hRange_ = hPos_ = 0;
    }
    if (vBar_) {
        vRange_ = std::max(0, dispFrameH_ - (client.height() - 20));
        vPos_ = static_cast<int>(relY * vRange_);
    } else {
        vRange_ = vPos_ = 0;
    }
}

void ImageViewModel::FitSize() {
    // With no picture, the placement is simply the whole frame.
    if (!HasPicture()) {
        size_ = QSize(frameW_, frameH_);
        return;
    }
    switch (mode_) {
        case kFree: size_ = QSize(picW_, picH_); break;
        case kFitWidth:
            // The picture's aspect is kept through a 64-bit product. A 600x400 picture in a
            // 300-wide frame gets 300x200. Modes outside the listed cases leave size_ as it was.
            size_ = QSize(frameW_, static_cast<int>(static_cast<long long>(frameW_) * picH_ / picW_));
            break;
        case kFitHeight:
            size_ = QSize(static_cast<int>(static_cast<long long>(frameH_) * picW_ / picH_), frameH_);
            break;
        case kJustFit: size_ = QSize(frameW_, frameH_); break;
        default: break;
    }
}

void ImageViewModel::SetFitMode(int mode) {
    mode_ = mode;
    FitSize();
    // The placement is recentred in the frame. A 300x200 placement in a 300x300 frame gets offset
    // (0, 50).
    offset_ = QPoint((frameW_ - size_.width()) / 2, (frameH_ - size_.height()) / 2);
}

void ImageViewModel::SetPicture(int width, int height, bool turned) {
    // Any drag in progress is cancelled.
    corner_ = -1;
    if (width < 1 || height < 1) {
        picW_ = picH_ = 0;
        size_ = QSize(0, 0);
        offset_ = QPoint(0, 0);
        return;
    }
    const bool had = HasPicture();
    picW_ = width;
    picH_ = height;
    // A turned picture keeps its placement with width and height swapped, moved so its centre
    // stays put up to integer halving. With 200x100 at (10, 20), the new size is 100x200 and the
    // offset becomes (60, -30). Zoom and fit are left alone.
    if (turned && had) {
        const QSize old = size_;
        size_ = QSize(old.height(), old.width());
        offset_ += QPoint(old.width() / 2 - size_.width() / 2, old.height() / 2 - size_.height() / 2);
        return;
    }
    size_ = QSize(width, height);
    offset_ = QPoint((frameW_ - width) / 2, (frameH_ - height) / 2);
    // A new picture re-derives the zoom centred, then lets the fit mode size it and centre it
    // again.
    SetZoom(requested_, true);
    SetFitMode(mode_);
}

// Returns the frame's extent in picture pixels, which may reach outside the picture. With a
// 600-wide picture placed 300 wide at offset x 50 in a 300-wide frame, left is -50 * 2 = -100 and
// right is 250 * 2 = 500.
Rect ImageViewModel::GetSourceRect() const {
    if (!HasPicture() || size_.width() < 1 || size_.height() < 1) return {};
    const long long left = -offset_.x(), top = -offset_.y();
    const long long right = left + frameW_, bottom = top + frameH_;
    const auto sx = [&](long long v) { return static_cast<int>(v * picW_ / size_.width()); };
    const auto sy = [&](long long v) { return static_cast<int>(v * picH_ / size_.height()); };
    return {sx(left), sy(top), sx(right), sy(bottom)};
}

void ImageViewModel::CornerResult(QPoint& offset, QSize& size) const {
    offset = offset_;
    size = size_;
    if (corner_ < 1 || corner_ > 4 || zoom_ <= 0) return;
    // The mouse, in widget pixels, becomes frame units through the scroll position, the frame
    // origin and the zoom. The dragged corner goes there while the opposite corner stays fixed.
    const int l = static_cast<int>((hPos_ + mouse_.x() - originX_) / zoom_);
    const int m = static_cast<int>((vPos_ + mouse_.y() - originY_) / zoom_);
    const QPoint o = offset_;
    const QSize s = size_;
    switch (corner_) {
        case 1:
            offset = QPoint(l, m);
            size = QSize(o.x() + s.width() - l, o.y() + s.height() - m);
            break;
        case 2:
            size = QSize(l - o.x(), o.y() + s.height() - m);
            offset.setY(m);
            break;
        case 3:
            size = QSize(o.x() + s.width() - l, m - o.y());
            offset.setX(l);
            break;
        case 4: size = QSize(l - o.x(), m - o.y()); break;
    }
    // However far the corner is pulled, the result is at least 1x1.
    size = size.expandedTo(QSize(1, 1));
}

Rect ImageViewModel::GetPlacementRect() const {
    QPoint offset;
    QSize size;
    CornerResult(offset, size);
    return {offset.x(), offset.y(), offset.x() + size.width(), offset.y() + size.height()};
}

void ImageViewModel::PrepareRender() {
    if (!HasPicture()) return;
    // Modes from kFree to kJustFit are refitted on every render; a fitted axis then sits at offset
    // 0.
    if (mode_ >= kFree && mode_ <= kJustFit) {
        FitSize();
        // The fitted axis starts at the frame's edge.
        if (mode_ == kFitWidth || mode_ == kJustFit) offset_.setX(0);
        if (mode_ == kFitHeight || mode_ == kJustFit) offset_.setY(0);
    }
    dispPic_ = QSize(static_cast<int>(size_.width() * zoom_), static_cast<int>(size_.height() * zoom_));
    // This is the point of the scaled picture that lands at the widget's origin. Render hands its
    // negation to the cache.
    picOrigin_ = QPoint(hPos_ - originX_ - static_cast<int>(offset_.x() * zoom_),
                        vPos_ - originY_ - static_cast<int>(offset_.y() * zoom_));
}

QRect ImageViewModel::FrameRect() const {
    return QRect(originX_ - hPos_, originY_ - vPos_, dispFrameW_, dispFrameH_);
}

bool ImageViewModel::ScrollTo(int axis, int position) {
    int& pos = axis == 0 ? hPos_ : vPos_;
    const int range = axis == 0 ? hRange_ : vRange_;
    // Positions are clamped to [0, range]. False means nothing moved, so the caller can skip a
    // repaint.
    const int clamped = std::clamp(position, 0, std::max(0, range));
    if (clamped == pos) return false;
    pos = clamped;
    return true;
}

namespace {

// The box of a corner: 6 x 6 centred on it, right and bottom edges out.
bool InCornerBox(QPoint corner, QPoint at) {
    return at.x() >= corner.x() - 3 && at.x() < corner.x() + 3 && at.y() >= corner.y() - 3 &&
           at.y() < corner.y() + 3;
}

// Corner 1 is top-left, 2 top-right, 3 bottom-left and 4 bottom-right, so 5 - corner is always the
// opposite one.
QPoint CornerPoint(const QRect& r, int corner) {
    // Right and bottom are the exclusive edges of the displayed picture.
    const int x = corner == 1 || corner == 3 ? r.left() : r.left() + r.width();
    const int y = corner == 1 || corner == 2 ? r.top() : r.top() + r.height();
    return {x, y};
}

}  // namespace

bool ImageViewModel::Press(QPoint at) {
    // Dragging is refused when not allowed, in kJustFit mode, or with no picture.
    if (!dragAllowed_ || mode_ == kJustFit || !HasPicture()) return false;
    // Corner 0 means moving the whole picture. Corner handles exist only in kCustom and kFree
    // modes. If boxes overlap on a tiny picture, the last match wins.
    corner_ = 0;
    if (mode_ == kCustom || mode_ == kFree) {
        const QRect r = PictureRect();
        for (int c = 1; c <= 4; ++c)
            if (InCornerBox(CornerPoint(r, c), at)) corner_ = c;
    }
    // The start offset and start mouse are kept, so each Drag measures from the start and rounding
    // does not accumulate.
    dragOffset_ = offset_;
    dragMouse_ = at;
    mouse_ = at;
    return true;
}

QPoint ImageViewModel::LimitedCorner(QPoint at) const {
    if (corner_ < 1 || corner_ > 4) return at;
    const QRect r = PictureRect();
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    // The dragged corner stays at least one pixel on its own side of the opposite edges, so the
    // rectangle never flips. For corner 1 with right at 200, x 250 becomes 199.
    if (corner_ == 1 || corner_ == 3) at.setX(std::min(at.x(), right - 1));
    else at.setX(std::max(at.x(), left + 1));
    if (corner_ == 1 || corner_ == 2) at.setY(std::min(at.y(), bottom - 1));
    else at.setY(std::max(at.y(), top + 1));
    return at;
}

int ImageViewModel::Drag(QPoint at, bool shift) {
    // -1 means no drag is in progress.
    if (corner_ < 0) return kArrow;
    if (corner_ == 0) {
        // Mouse movement is scaled to frame units: at zoom 0.5, 10 pixels move 20 units. The clamp
        // keeps at least one unit of overlap on each axis.
        const int dx = static_cast<int>((at.x() - dragMouse_.x()) / zoom_);
        const int dy = static_cast<int>((at.y() - dragMouse_.y()) / zoom_);
        // At least one frame unit of the picture stays in the frame.
        offset_ = QPoint(std::clamp(dragOffset_.x() + dx, 1 - size_.width(), frameW_ - 1),
                         std::clamp(dragOffset_.y() + dy, 1 - size_.height(), frameH_ - 1));
        mouse_ = at;
        return kMoveCursor;
    }
    const QRect r = PictureRect();
    const QPoint fixed = CornerPoint(r, 5 - corner_);
    // Shift keeps the picture's aspect, with the smaller of the two ratios governing both sides.
    // For 200x100 pulled to 300x100, rx is 1.5 and ry is 1.0, so w becomes 200. The tiny addend
    // keeps an exact ratio from truncating one pixel short.
    if (shift) {
        const int W = std::max(1, r.width()), H = std::max(1, r.height());
        int w = std::max(1, std::abs(at.x() - fixed.x())), h = std::max(1, std::abs(at.y() - fixed.y()));
        const double rx = static_cast<double>(w) / W + 0.00001, ry = static_cast<double>(h) / H + 0.00001;
        if (rx >= ry) {
            w = static_cast<int>(W * ry);
            if (w < 1) w = 1, h = std::max(1, H / W);
        } else {
            h = static_cast<int>(H * rx);
            if (h < 1) h = 1, w = std::max(1, W / H);
        }
        // The signs point away from the fixed corner: corners 1 and 3 grow to the left, corners 1
        // and 2 upward.
        const int sx = corner_ == 1 || corner_ == 3 ? -1 : 1;
        const int sy = corner_ == 1 || corner_ == 2 ? -1 : 1;
        at = QPoint(fixed.x() + sx * w, fixed.y() + sy * h);
    }
    // Only the tracked mouse changes during a corner pull; Release turns it into the placement.
    mouse_ = LimitedCorner(at);
    return kSizeCursor;
}

void ImageViewModel::Release() {
    // A corner pull commits its result and switches to kCustom. A move has already written offset_
    // while dragging.
    if (corner_ >= 1) {
        QPoint offset;
        QSize size;
        CornerResult(offset, size);
        offset_ = offset;
        size_ = size;
        mode_ = kCustom;
    }
    corner_ = -1;
}

int ImageViewModel::HoverCursor(QPoint at) const {
    if (mode_ == kJustFit || !HasPicture() || !dragAllowed_) return kArrow;
    const QRect r = PictureRect();
    // The picture's interior wins over the parts of the corner boxes that overlap it.
    if (r.contains(at)) return kMoveCursor;
    for (int c = 1; c <= 4; ++c)
        if (InCornerBox(CornerPoint(r, c), at)) return kSizeCursor;
    return kArrow;
}

// ---- CImageViewFrame ---------------------------------------------------------------

CImageViewFrame::CImageViewFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("1225"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    hBar_->hide();
    vBar_->hide();
    hBar_->setSingleStep(1);
    vBar_->setSingleStep(1);
    hBar_->setPageStep(2);
    vBar_->setPageStep(2);
    // Both bars report to OnScroll, with axis 0 for horizontal and 1 for vertical.
    connect(hBar_, &QScrollBar::valueChanged, this, [this](int v) { OnScroll(0, v); });
    connect(vBar_, &QScrollBar::valueChanged, this, [this](int v) { OnScroll(1, v); });
    // While the button stays down, the drag is repeated at the current cursor and Shift state, so
    // it updates even when the mouse does not move.
    replay_ = new QTimer(this);
    replay_->setInterval(100);
    connect(replay_, &QTimer::timeout, this, [this] {
        if (model_.Dragging()) DragTo(mapFromGlobal(QCursor::pos()), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    model_.SetWindow(width(), height(), vBar_->sizeHint().width(), hBar_->sizeHint().height());
}

CImageViewFrame::~CImageViewFrame() { replay_->stop(); }

void CImageViewFrame::Redraw() {
    Render();
    update();
}

void CImageViewFrame::SetFrame(int shape, int width, int height, bool redraw) {
    model_.SetFrame(shape, width, height);
    if (redraw) Redraw();
}

void CImageViewFrame::SetInnerMargin(int inset, bool redraw) {
    model_.SetInnerMargin(inset);
    if (redraw) Redraw();
}

void CImageViewFrame::ShowOutline(bool show, bool redraw) {
    model_.ShowOutline(show);
    if (redraw) Redraw();
}

void CImageViewFrame::ApplyBars() {
    // The flag keeps OnScroll from writing the intermediate values that setRange and setValue emit
    // back into the model.
    applyingBars_ = true;
    const QSize client = model_.ClientSize();
    const int bw = vBar_->sizeHint().width(), bh = hBar_->sizeHint().height();
    hBar_->setVisible(model_.HorizontalBar());
    vBar_->setVisible(model_.VerticalBar());
    // Each bar runs along the client edge only, leaving the corner between them free.
    hBar_->setGeometry(0, height() - bh, client.width(), bh);
    vBar_->setGeometry(width() - bw, 0, bw, client.height());
    hBar_->setRange(0, model_.Range(0));
    vBar_->setRange(0, model_.Range(1));
    hBar_->setValue(model_.Position(0));
    vBar_->setValue(model_.Position(1));
    applyingBars_ = false;
}

QRect CImageViewFrame::GetClientRectFor(bool withHorizontalBar, bool withVerticalBar) const {
    return model_.ClientRectFor(withHorizontalBar, withVerticalBar);
}

void CImageViewFrame::SetZoom(float zoom, bool centre, bool redraw) {
    // Window and bar sizes are refreshed first, because which bars appear depends on them.
    model_.SetWindow(width(), height(), vBar_->sizeHint().width(), hBar_->sizeHint().height());
    model_.SetZoom(zoom, centre);
    ApplyBars();
    if (redraw) Redraw();
}

void CImageViewFrame::SetFitMode(int mode, bool redraw) {
    model_.SetFitMode(mode);
    if (redraw) Redraw();
}

void CImageViewFrame::SetBitmap(VQ::FBitmap* picture, bool redraw, bool turned) {
    // Dropping the buffer makes the next paint render again.
    buffer_ = QImage();
    picture_ = picture;
    // A bitmap with a zero width or height counts as no picture.
    if (picture && (picture->width < 1 || picture->height < 1)) picture_ = nullptr;
    if (picture_) {
        model_.SetPicture(picture_->width, picture_->height, turned);
    } else {
        model_.SetPicture(0, 0, false);
    }
    cache_.SetSource(picture_);
    // A new picture gets its requested zoom centred, with the bars synchronised, and its fit mode
    // applied again. A turned one keeps its swapped placement.
    if (!turned) {
        SetZoom(model_.RequestedZoom(), true, false);
        model_.SetFitMode(model_.Mode());
    }
    if (redraw) Redraw();
}

void CImageViewFrame::SetOffset(QPoint offset) {
    model_.SetOffset(offset);
    Redraw();
}

namespace {

// The label's round shapes inside its frame, in the painter's pen.
void DrawLabelShape(QPainter& p, const QRect& inner, int shape) {
    if (inner.width() <= 0 || inner.height() <= 0) return;
    // Shapes 0 and 5 are drawn as an ellipse, 4 as a clipped circle; any other shape draws
    // nothing.
    if (shape == 0 || shape == 5) {
        p.drawEllipse(inner);
        return;
    }
    if (shape != 4) return;
    // A circle cut by two sides of the label.
    p.save();
    p.setClipRect(inner);
    const double w = inner.width(), h = inner.height();
    const double cx = inner.left() + w / 2, cy = inner.top() + h / 2;
    // The circle takes the longer side as its diameter. The lines lie where it crosses the shorter
    // sides, at half-length sqrt((w*w - h*h) / 4). For 100x60 that is 40, drawn from cx - 40 to cx
    // + 40.
    if (h < w) {
        p.drawEllipse(QRectF(inner.left(), cy - w / 2, w, w));
        const double half = std::sqrt((w * w - h * h) / 4);
        p.drawLine(QPointF(cx - half, inner.top()), QPointF(cx + half, inner.top()));
        p.drawLine(QPointF(cx - half, inner.bottom()), QPointF(cx + half, inner.bottom()));
    } else {
        p.drawEllipse(QRectF(cx - h / 2, inner.top(), h, h));
        const double half = std::sqrt((h * h - w * w) / 4);
        p.drawLine(QPointF(inner.left(), cy - half), QPointF(inner.left(), cy + half));
        p.drawLine(QPointF(inner.right(), cy - half), QPointF(inner.right(), cy + half));
    }
    p.restore();
}

// The picture's four corner handles; while a corner is dragged, the
// rectangle from the fixed corner to it, the handle following the mouse.
void DrawPictureHandles(QPainter& p, const ImageViewModel& model) {
    const QRect pic = model.PictureRect();
    const int corner = model.Corner();
    QPoint dragged;
    // The rectangle runs from the fixed corner, opposite the dragged one, to the tracked mouse.
    if (corner >= 1) {
        dragged = model.Mouse();
        const QPoint fixed(corner == 1 || corner == 3 ? pic.left() + pic.width() : pic.left(),
                           corner == 1 || corner == 2 ? pic.top() + pic.height() : pic.top());
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.drawRect(QRect(fixed, dragged).normalized());
    }
    const QPoint corners[4] = {pic.topLeft(), QPoint(pic.left() + pic.width(), pic.top()),
                               QPoint(pic.left(), pic.top() + pic.height()),
                               QPoint(pic.left() + pic.width(), pic.top() + pic.height())};
    for (int c = 0; c < 4; ++c) {
        // The dragged handle is drawn at the mouse instead of at its corner.
        const QPoint at = corner == c + 1 ? dragged : corners[c];
        p.fillRect(QRect(at.x() - 3, at.y() - 3, 6, 6), Qt::black);
    }
}

}  // namespace

void CImageViewFrame::Render() {
    const QSize size = this->size();
    // The buffer is at least 1x1, so a zero-sized widget still gets a usable image.
    buffer_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    if (buffer_.isNull()) return;
    buffer_.fill(QColor(192, 192, 192));
    QPainter p(&buffer_);
    const QRect frame = model_.FrameRect();
    const bool frameShown = frame.width() > 0 && frame.height() > 0;
    if (frameShown) {
        p.fillRect(frame, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(frame.adjusted(-1, -1, 0, 0));
    }
    if (picture_) {
        // PrepareRender must run before the target size is read, because it computes the displayed
        // picture size.
        cache_.SetViewSize(size);
        model_.PrepareRender();
        cache_.SetTargetSize(model_.DisplayedPicture());
        p.save();
        // The frame's part in the client area: nothing under the bars.
        p.setClipRect(frame & QRect(QPoint(0, 0), model_.ClientSize()));
        const QPoint origin = model_.PictureOrigin();
        // The cache draws its point (-origin) at the painter's origin.
        cache_.Draw(&p, -origin.x(), -origin.y(), model_.Zoom());
        p.restore();
    }
    // The outline and handles are drawn only when the outline is on and the frame has a visible
    // area.
    if (model_.OutlineShown() && frameShown) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        const int d = model_.DisplayedInset();
        DrawLabelShape(p, frame.adjusted(d, d, -d, -d), model_.Shape());
        const int mode = model_.Mode();
        if (picture_ && (mode == ImageViewModel::kCustom || mode == ImageViewModel::kFree)) DrawPictureHandles(p, model_);
    }
    // The corner between two bars.
    const QSize client = model_.ClientSize();
    if (model_.HorizontalBar() && model_.VerticalBar())
        p.fillRect(QRect(client.width(), client.height(), width() - client.width(), height() - client.height()),
                   palette().window());
}

void CImageViewFrame::paintEvent(QPaintEvent*) {
    // Rendering happens lazily when the buffer was dropped, as after a resize or a new bitmap, or
    // when its size differs from the widget's.
    if (buffer_.isNull() || buffer_.size() != size()) Render();
    {
        QPainter p(this);
        p.drawImage(0, 0, buffer_);
    }
    // The painter's scope has closed before the callback runs.
    if (onPainted) onPainted();
}

void CImageViewFrame::resizeEvent(QResizeEvent*) {
    model_.SetWindow(width(), height(), vBar_->sizeHint().width(), hBar_->sizeHint().height());
    // The zoom is applied again without centring, so the scroll fraction survives the resize.
    model_.SetZoom(model_.RequestedZoom(), false);
    ApplyBars();
    buffer_ = QImage();
}

void CImageViewFrame::OnScroll(int axis, int value) {
    if (applyingBars_) return;
    if (model_.ScrollTo(axis, value)) {
        Render();
        // repaint paints at once instead of queuing an update.
        repaint();
    }
}

void CImageViewFrame::SetCursorKind(int kind) {
    if (kind == ImageViewModel::kArrow) unsetCursor();
    else setCursor(PreviewCursor(kind));
}

void CImageViewFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (!picture_ || !model_.Press(event->position().toPoint())) return;
    // The replay timer starts only when the model has accepted the press.
    replay_->start();
}

void CImageViewFrame::DragTo(QPoint at, bool shift) {
    SetCursorKind(model_.Drag(at, shift));
    Redraw();
}

void CImageViewFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (model_.Dragging()) {
        DragTo(at, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    SetCursorKind(picture_ ? model_.HoverCursor(at) : ImageViewModel::kArrow);
}

void CImageViewFrame::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button can end a drag, and only one that is running.
    if (event->button() != Qt::LeftButton || !model_.Dragging()) return;
    replay_->stop();
    model_.Release();
    Redraw();
}

// ---- CFileBackView2 ----------------------------------------------------------------

CFileBackView2::CFileBackView2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("1290"));
    setMinimumSize(160, 160);
}

void CFileBackView2::CreateView(QWidget*) {
    // The view is created once; later calls do nothing.
    if (view_) return;
    // Laid out over the panel, so that it follows the panel's size as the
    // dialog is resized.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    view_ = new CImageViewFrame(this);
    grid->addWidget(view_, 0, 0);
}

}  // namespace file_select
