#pragma once
// Where the insert-stamp command puts each stamp: from the centre of the
// target layer in steps of 12 pixels right and 24 down, turning back when a
// step would pass three quarters of the layer's height or width.
#include <vector>

struct InsertPoint {
    int x = 0;
    int y = 0;
    bool operator==(const InsertPoint&) const = default;
};

class StampCascade {
public:
    StampCascade(int width, int height)
        : cx_(width / 2), cy_(height / 2), limitX_(3 * width / 4), limitY_(3 * height / 4) {}
    // The place of the next stamp (a stamp that did not load takes none).
    InsertPoint Current() const { return {cx_ + 12 * (k_ + c_), cy_ + 24 * c_}; }
    // After a stamp was placed.
    void Advance();

private:
    int cx_, cy_, limitX_, limitY_;
    int k_ = 0;
    int c_ = 0;
};
