#pragma once
// The zoomable placement preview of the picture dialogs: a label-sized
// frame on a light grey ground with the label's outline dotted inside it,
// and a picture placed in the frame (free, fitted to the width or height,
// or stretched onto it), clipped to the frame. In the free placement the
// picture is moved with the mouse and resized by its corner boxes.
// ImageViewModel holds the geometry without widgets; CImageViewFrame is the
// window over it, CFileBackView2 the panel the dialogs hold.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

#include "files/draw_bitmap.h"

class QScrollBar;
class QTimer;
namespace VQ {
class FBitmap;
}

namespace file_select {

// Left, top, right, bottom (right and bottom exclusive).
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Frame units are the label's pixels (the frame's top left is 0, 0); client
// pixels are the window's. Client = frame origin - scroll + units x zoom.
class ImageViewModel {
public:
    enum Mode { kCustom = 0, kFree = 1, kFitWidth = 2, kFitHeight = 3, kJustFit = 4 };
    enum Cursor { kArrow = 0, kMoveCursor = 212, kSizeCursor = 213 };

    // The window's whole size and the extents of its two bars.
    void SetWindow(int width, int height, int verticalBarWidth, int horizontalBarHeight);
    void SetFrame(int shape, int width, int height);
    void SetInnerMargin(int inset) { inset_ = inset; }
    void ShowOutline(bool show) { showOutline_ = show; }
    void EnableDrag(bool allow) { dragAllowed_ = allow; }
    // Zoom 0 fits the frame into the window; chooses the bars and keeps the
    // relative scroll position (the middle when centred).
    void SetZoom(float zoom, bool centre);
    void SetFitMode(int mode);
    // A picture of width x height pixels (0 x 0: none); turned: the same
    // picture a quarter turn on, its placed size swapped about its centre.
    void SetPicture(int width, int height, bool turned);
    QPoint GetOffset() const { return offset_; }
    void SetOffset(QPoint offset) { offset_ = offset; }
    Rect GetSourceRect() const;
    Rect GetPlacementRect() const;
    // Fits the picture for the mode and places it for drawing.
    void PrepareRender();
    // Scrolls an axis (0 across, 1 down) to a position, clamped; true when
    // it moved.
    bool ScrollTo(int axis, int position);

    // Mouse, in client pixels. Press answers whether a drag started.
    bool Press(QPoint at);
    int Drag(QPoint at, bool shift);  // the cursor
    void Release();
    int HoverCursor(QPoint at) const;
    bool Dragging() const { return corner_ >= 0; }
    int Corner() const { return corner_; }
    QPoint Mouse() const { return mouse_; }

    // The state a test or the window reads.
    int Shape() const { return shape_ & 0xFF; }
    int FrameWidth() const { return frameW_; }
    int FrameHeight() const { return frameH_; }
    bool OutlineShown() const { return showOutline_; }
    bool HasPicture() const { return picW_ > 0 && picH_ > 0; }
    int Mode() const { return mode_; }
    float Zoom() const { return zoom_; }
    float RequestedZoom() const { return requested_; }
    QSize PictureSize() const { return size_; }
    QSize DisplayedPicture() const { return dispPic_; }
    // The picture's top left corner in client pixels.
    QPoint PictureOrigin() const { return -picOrigin_; }
    // The frame in client pixels (scroll applied).
    QRect FrameRect() const;
    int DisplayedInset() const { return dispInset_; }
    bool HorizontalBar() const { return hBar_; }
    bool VerticalBar() const { return vBar_; }
    int Range(int axis) const { return axis == 0 ? hRange_ : vRange_; }
    int Position(int axis) const { return axis == 0 ? hPos_ : vPos_; }
    QPoint FrameOrigin() const { return {originX_, originY_}; }
    QSize ClientSize() const;
    // The client rectangle as it would be with the given bars (the window
    // less the bars wanted).
    QRect ClientRectFor(bool withHorizontalBar, bool withVerticalBar) const;
    // The dragged corner kept one pixel from the opposite sides.
    QPoint LimitedCorner(QPoint at) const;
    // The client rectangle of the placed picture.
    QRect PictureRect() const { return QRect(PictureOrigin(), dispPic_); }

private:
    void FitSize();
    // The placement a corner drag gives at the current mouse position.
    void CornerResult(QPoint& offset, QSize& size) const;

    int windowW_ = 100, windowH_ = 100, barW_ = 16, barH_ = 16;
    bool showOutline_ = true;
    int shape_ = 0;
    int frameW_ = 100, frameH_ = 100;
    int inset_ = 30;
    float requested_ = 0;
    bool dragAllowed_ = true;
    int picW_ = 0, picH_ = 0;
    QSize size_;
    int mode_ = kJustFit;
    QSize dispPic_;
    QPoint picOrigin_;  // negated
    QPoint offset_;
    int dispFrameW_ = 0, dispFrameH_ = 0;
    int originX_ = 0, originY_ = 0;
    int dispInset_ = 0;
    float zoom_ = 1.0f;
    bool hBar_ = false, vBar_ = false;
    int hRange_ = 0, vRange_ = 0, hPos_ = 0, vPos_ = 0;
    // Drag: -1 none, 0 moving, 1 to 4 the corners top-left, top-right,
    // bottom-left, bottom-right.
    int corner_ = -1;
    QPoint dragOffset_, dragMouse_, mouse_;
};

class CImageViewFrame : public QWidget {
public:
    explicit CImageViewFrame(QWidget* parent);
    ~CImageViewFrame() override;

    void SetFrame(int shape, int width, int height, bool redraw);
    void SetInnerMargin(int inset, bool redraw);
    void ShowOutline(bool show, bool redraw);
    void EnableDrag(bool allow) { model_.EnableDrag(allow); }
    void SetZoom(float zoom, bool centre, bool redraw);
    void SetFitMode(int mode, bool redraw);
    // The caller keeps the picture alive while shown and sets another (or
    // none) before freeing it.
    void SetBitmap(VQ::FBitmap* picture, bool redraw, bool turned);
    VQ::FBitmap* Bitmap() const { return picture_; }
    QPoint GetOffset() const { return model_.GetOffset(); }
    void SetOffset(QPoint offset);
    Rect GetSourceRect() const { return model_.GetSourceRect(); }
    Rect GetPlacementRect() const { return model_.GetPlacementRect(); }
    // The client rectangle as it would be with the given scroll bars.
    QRect GetClientRectFor(bool withHorizontalBar, bool withVerticalBar) const;

    CDrawBitmap& Cache() { return cache_; }
    const ImageViewModel& Model() const { return model_; }
    QScrollBar* HorizontalBar() const { return hBar_; }
    QScrollBar* VerticalBar() const { return vBar_; }
    // After every painting (the dialogs show the coordinates).
    std::function<void()> onPainted;
    // Rebuilds the back buffer now (a redraw).
    void Render();
    const QImage& BackBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Redraw();
    void ApplyBars();
    void DragTo(QPoint at, bool shift);
    void SetCursorKind(int kind);
    void OnScroll(int axis, int value);

    ImageViewModel model_;
    CDrawBitmap cache_;
    VQ::FBitmap* picture_ = nullptr;
    QImage buffer_;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    QTimer* replay_ = nullptr;
    bool applyingBars_ = false;
};

// The preview panel the dialogs hold: makes the preview over its own area
// (3 pixels in) and passes every call on.
class CFileBackView2 : public QWidget {
public:
    explicit CFileBackView2(QWidget* parent);

    // Makes the preview (child id 1225) over the panel, 3 pixels in on every
    // side, once; the dialog that holds the panel calls it before anything
    // else of the preview.
    void CreateView(QWidget* dialog);

    CImageViewFrame* View() const { return view_; }
    void SetBitmap(VQ::FBitmap* picture, bool redraw, bool turned) { view_->SetBitmap(picture, redraw, turned); }
    void SetFrame(int shape, int width, int height, bool redraw) { view_->SetFrame(shape, width, height, redraw); }
    void SetInnerMargin(int inset, bool redraw) { view_->SetInnerMargin(inset, redraw); }
    void SetZoom(float zoom, bool centre, bool redraw) { view_->SetZoom(zoom, centre, redraw); }
    void ShowOutline(bool show, bool redraw) { view_->ShowOutline(show, redraw); }
    void EnableDrag(bool allow) { view_->EnableDrag(allow); }
    Rect GetSourceRect() const { return view_->GetSourceRect(); }
    Rect GetPlacementRect() const { return view_->GetPlacementRect(); }
    void MoveLeft(int step) { Move(-step, 0); }
    void MoveRight(int step) { Move(step, 0); }
    void MoveUp(int step) { Move(0, -step); }
    void MoveDown(int step) { Move(0, step); }
    void SetFree(bool redraw) { view_->SetFitMode(ImageViewModel::kFree, redraw); }
    void FitWidth(bool redraw) { view_->SetFitMode(ImageViewModel::kFitWidth, redraw); }
    void FitHeight(bool redraw) { view_->SetFitMode(ImageViewModel::kFitHeight, redraw); }
    void JustFit(bool redraw) { view_->SetFitMode(ImageViewModel::kJustFit, redraw); }
    QSize sizeHint() const override { return {260, 260}; }

private:
    void Move(int dx, int dy) { view_->SetOffset(view_->GetOffset() + QPoint(dx, dy)); }

    CImageViewFrame* view_ = nullptr;
};

}  // namespace file_select
