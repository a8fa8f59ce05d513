#pragma once
// What the insert-image dialog holds without widgets: the size of the
// picture, which part of it is chosen (the whole picture, a rectangle or an
// ellipse within a rectangle) and that part as the picture turns.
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
    // Moves only a part (not the whole) of a loaded picture, kept inside it.
    bool CanMove() const { return kind_ != Kind::Whole && HasPicture(); }
    void Move(int dx, int dy);
    // A rectangle dragged between two picture points (any order), clamped
    // to the picture; a part of the whole only.
    void Drag(int x1, int y1, int x2, int y2);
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

// The modifier step of the move buttons: Shift and Ctrl 50, Shift 10,
// Ctrl 5, none 1.
int SpinStep(bool shift, bool ctrl);

}  // namespace insert_image
