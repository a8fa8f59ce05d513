/*
 * Keeps the picture's size and the chosen part in picture pixels, and works out where the preview
 * draws the picture at a zoom. SetPicture and SetKind both reset the part to the whole picture.
 * Move and Drag change nothing unless CanMove holds. Drag always starts again from the part as it
 * was at button-down, so repeated mouse moves do not pile up rounding. Normalise at button-up puts
 * the corners back in order. A turn rewrites the part for the new orientation and swaps the sides,
 * and one turn each way gives back the same part exactly. LayOut is a free function and holds no
 * state.
 */
#include "files/insert_image_model.h"

#include <algorithm>
#include <cstdlib>

namespace insert_image {

void Model::SetPicture(int width, int height) {
    // A negative size counts as 0, so HasPicture is false for it.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    SelectWhole();
}

void Model::SelectWhole() { selection_ = {0, 0, width_, height_}; }

void Model::SetKind(Kind kind) {
    kind_ = kind;
    SelectWhole();
}

bool Model::IsWhole() const { return selection_ == Selection{0, 0, width_, height_}; }

void Model::Move(int dx, int dy) {
    if (!CanMove()) return;
    selection_ = {selection_.left + dx, selection_.top + dy, selection_.right + dx, selection_.bottom + dy};
}

void Model::Drag(int grabbed, const Selection& start, double dx, double dy, bool shift) {
    // Grab codes outside 1 to 5 are ignored.
    if (!CanMove() || grabbed < 1 || grabbed > 5) return;
    Selection s = start;
    if (grabbed == 1) {
        // Offsets are truncated toward zero, so a move of -0.7 pixels is no move at all.
        const int mx = static_cast<int>(dx), my = static_cast<int>(dy);
        selection_ = {s.left + mx, s.top + my, s.right + mx, s.bottom + my};
        return;
    }
    const bool left = grabbed == 2 || grabbed == 4, top = grabbed == 2 || grabbed == 3;
    std::int32_t& x = left ? s.left : s.right;
    std::int32_t& y = top ? s.top : s.bottom;
    // Truncation toward zero: from {0, 0, 100, 50}, dragging the bottom-right corner by (-150.7,
    // -80.2) puts it at (-50, -30).
    x = static_cast<std::int32_t>(x + dx);
    y = static_cast<std::int32_t>(y + dy);
    if (shift) {
        // The fixed corner stays; the dragged one keeps the first part's
        // proportions.
        const int fixedX = left ? s.right : s.left, fixedY = top ? s.bottom : s.top;
        // Both sides of the start part are at least 1, so the ratio never divides by zero. They
        // are long long so that W * h cannot overflow.
        const long long W = std::max(1, start.right - start.left), H = std::max(1, start.bottom - start.top);
        // The dragged corner keeps its side of the fixed corner. When the two corners meet, a left
        // or top grab counts as negative.
        const int signX = x - fixedX < 0 || (x == fixedX && left) ? -1 : 1;
        const int signY = y - fixedY < 0 || (y == fixedY && top) ? -1 : 1;
        long long w = std::max(1, std::abs(x - fixedX)), h = std::max(1, std::abs(y - fixedY));
        // The side stretched less, relative to the start part, sets the size. Top-left of {0, 0,
        // 100, 50} dragged to (60, 10): w 40 (0.4) against h 40 (0.8), so h becomes 50 * 40 / 100
        // = 20, giving {60, 30, 100, 50}.
        if (static_cast<double>(w) / W >= static_cast<double>(h) / H) {
            w = W * h / H;
            // When the ratio rounds the side down to 0, that side becomes 1 and the other side
            // takes the whole-number ratio of the start part.
            if (w < 1) w = 1, h = std::max<long long>(1, H / W);
        } else {
            h = H * w / W;
            if (h < 1) h = 1, w = std::max<long long>(1, W / H);
        }
        x = static_cast<std::int32_t>(fixedX + signX * w);
        y = static_cast<std::int32_t>(fixedY + signY * h);
    }
    selection_ = s;
}

void Model::Normalise() {
    Selection& s = selection_;
    if (s.left > s.right) std::swap(s.left, s.right);
    if (s.top > s.bottom) std::swap(s.top, s.bottom);
}

void Model::TurnAnticlockwise() {
    // (x, y) goes to (y, width - x).
    const Selection s = selection_;
    // Example: {10, 20, 110, 70} with width 300 becomes {20, 20, 70, 110}. Each value is read from
    // the copy s, so the order of the writes does not matter.
    selection_ = {s.top, width_ - s.right, s.bottom, width_ - s.left};
    std::swap(width_, height_);
}

void Model::TurnClockwise() {
    // (x, y) goes to (height - y, x).
    const Selection s = selection_;
    // Uses the height before the swap. For 400 x 300, {10, 20, 110, 70} becomes {230, 10, 280,
    // 110}.
    selection_ = {height_ - s.bottom, s.left, height_ - s.top, s.right};
    std::swap(width_, height_);
}

Layout LayOut(int w, int h, double zoom, int cx, int cy, int oldHPos, int oldVPos, double oldZoom) {
    Layout out;
    if (w < 1 || h < 1) return out;
    // The picture point at the window's edge stays there.
    const double pointX = oldZoom > 0 ? oldHPos / oldZoom : 0, pointY = oldZoom > 0 ? oldVPos / oldZoom : 0;
    // Fitted: 2048 x 1024 into 532 x 532 gives min(512 / 2048, 512 / 1024) = 0.25.
    out.zoom = zoom > 0 ? zoom : std::min(static_cast<double>(cx - 20) / w, static_cast<double>(cy - 20) / h);
    // A window smaller than the 20-pixel margin would give a zero or negative zoom, so a tiny
    // positive zoom is used instead.
    if (out.zoom <= 0) out.zoom = 1e-3;
    out.width = static_cast<int>(w * out.zoom);
    out.height = static_cast<int>(h * out.zoom);
    // The picture point that was at the window's edge stays there: old position 200 at zoom 4 is
    // point 50, which is -100 at zoom 2.
    out.originX = -static_cast<int>(pointX * out.zoom);
    out.originY = -static_cast<int>(pointY * out.zoom);
    if (cx < out.width + 20) {
        out.hBar = true;
        out.hMin = -cx / 2;
        out.hMax = out.width - cx / 2;
        // The kept position is clamped into the bar's range, and the origin then follows the
        // clamped position.
        out.hPos = std::clamp(-out.originX, out.hMin, out.hMax);
        out.originX = -out.hPos;
    } else {
        // A side the window holds is centred: 512 in 532 gives 10.
        out.originX = (cx - out.width) / 2;
    }
    if (cy < out.height + 20) {
        out.vBar = true;
        out.vMin = -cy / 2;
        out.vMax = out.height - cy / 2;
        out.vPos = std::clamp(-out.originY, out.vMin, out.vMax);
        out.originY = -out.vPos;
    } else {
        out.originY = (cy - out.height) / 2;
    }
    return out;
}

}  // namespace insert_image
