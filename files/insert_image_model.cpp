#include "files/insert_image_model.h"

#include <algorithm>

namespace insert_image {

void Model::SetPicture(int width, int height) {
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
    // The part keeps its size and stays on the picture.
    const int w = selection_.right - selection_.left;
    const int h = selection_.bottom - selection_.top;
    const int left = std::clamp(selection_.left + dx, 0, std::max(width_ - w, 0));
    const int top = std::clamp(selection_.top + dy, 0, std::max(height_ - h, 0));
    selection_ = {left, top, left + w, top + h};
}

void Model::Drag(int x1, int y1, int x2, int y2) {
    if (!CanMove()) return;
    const int left = std::clamp(std::min(x1, x2), 0, width_);
    const int right = std::clamp(std::max(x1, x2), 0, width_);
    const int top = std::clamp(std::min(y1, y2), 0, height_);
    const int bottom = std::clamp(std::max(y1, y2), 0, height_);
    // An empty drag keeps the part as it was.
    if (right - left < 1 || bottom - top < 1) return;
    selection_ = {left, top, right, bottom};
}

void Model::TurnAnticlockwise() {
    // (x, y) goes to (y, width - x).
    const Selection s = selection_;
    selection_ = {s.top, width_ - s.right, s.bottom, width_ - s.left};
    std::swap(width_, height_);
}

void Model::TurnClockwise() {
    // (x, y) goes to (height - y, x).
    const Selection s = selection_;
    selection_ = {height_ - s.bottom, s.left, height_ - s.top, s.right};
    std::swap(width_, height_);
}

int SpinStep(bool shift, bool ctrl) {
    if (shift && ctrl) return 50;
    if (shift) return 10;
    if (ctrl) return 5;
    return 1;
}

}  // namespace insert_image
