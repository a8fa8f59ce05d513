#pragma once
// What the insert-image dialog's selection preview holds without widgets:
// the size of the picture, which part of it is chosen (the whole picture, a
// rectangle or an ellipse within a rectangle), that part as it is moved,
// dragged by its corners and carried along a turn, and the preview's layout
// at a zoom. The part may reach beyond the picture; the caller clamps.
#include <cstdint>

namespace insert_image {

enum class Kind { Whole, Part, Ellipse };

// Left, top, right, bottom in picture pixels (right and bottom exclusive).
struct Selection {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Selection&) const = default;
};

class Model {
public:
    // A new picture (0 x 0: none): the whole of it is chosen.
    void SetPicture(int width, int height);
    bool HasPicture() const { return width_ > 0 && height_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Another kind: the selection is the whole picture again.
    void SetKind(Kind kind);
    Kind GetKind() const { return kind_; }
    // Moves only a part (not the whole) of a loaded picture; nothing holds
    // it on the picture.
    bool CanMove() const { return kind_ != Kind::Whole && HasPicture(); }
    void Move(int dx, int dy);
    // A drag of a part grabbed at button-down (1 inside, 2 top-left, 3
    // top-right, 4 bottom-left, 5 bottom-right) by (dx, dy) picture pixels
    // from the part it had then; Shift keeps that part's proportions for a
    // corner. Not normalised until Normalise (button-up).
    void Drag(int grabbed, const Selection& start, double dx, double dy, bool shift);
    void Normalise();
    void SetSelection(const Selection& s) { selection_ = s; }
    void SelectWhole();
    // The picture turned a quarter anticlockwise (or back clockwise): its
    // sides swap and the selection turns with it.
    void TurnAnticlockwise();
    void TurnClockwise();
    const Selection& GetSelection() const { return selection_; }
    bool IsWhole() const;

private:
    int width_ = 0;
    int height_ = 0;
    Kind kind_ = Kind::Whole;
    Selection selection_;
};

// Where the preview shows a picture of w x h: fitted (zoom -1: the smaller
// of (cx - 20) / w and (cy - 20) / h) or at a fixed zoom, from the picture
// point at the window's edge (the old scroll positions over the old zoom).
// A side the window cannot hold with 20 pixels to spare gets a bar whose
// range lets either edge reach the window's middle; another side is centred.
struct Layout {
    double zoom = 1;
    int width = 0, height = 0;      // displayed size
    int originX = 0, originY = 0;   // the picture's top left in the window
    bool hBar = false, vBar = false;
    int hMin = 0, hMax = 0, hPos = 0;
    int vMin = 0, vMax = 0, vPos = 0;
};
Layout LayOut(int w, int h, double zoom, int cx, int cy, int oldHPos, int oldVPos, double oldZoom);

}  // namespace insert_image
