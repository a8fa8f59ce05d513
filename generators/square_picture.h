#pragma once
// The loop that the generated pictures share: a square RGB layer (8-bit
// planes) as wide as the larger side of the target, filled row by row from a
// colour function with an opaque mask, the host's progress advanced once a
// row, and the square centred on the target.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "generators/tool_gradation.h"

namespace VQ {

class Pinsel;

// max(width, height), at least 1.
int SquarePictureSide(int width, int height);
// ((width - side) / 2, (height - side) / 2), rounding toward zero: the
// shorter axis gets a negative offset.
TmpPoint<int> SquarePictureOffset(int width, int height);

// One square picture in the making. The host's progress runs from the
// constructor to Finish (or to the destructor when a row fails); its cancel
// answer is not consulted.
class SquarePictureWriter {
public:
    SquarePictureWriter(int targetWidth, int targetHeight, Pinsel* host);
    ~SquarePictureWriter();
    SquarePictureWriter(const SquarePictureWriter&) = delete;
    SquarePictureWriter& operator=(const SquarePictureWriter&) = delete;

    int Side() const { return side_; }
    void SetPixel(int x, const GradColor16& c) {
        red_[x] = c.red;
        green_[x] = c.green;
        blue_[x] = c.blue;
    }
    // Writes the colour rows and the mask row at row y and steps the progress.
    void EndRow(int y);
    // The placed layer; the caller owns it.
    FBitmap* Finish();

private:
    void EndProgress();

    int targetWidth_, targetHeight_, side_;
    Pinsel* host_;
    bool progressOpen_ = false;
    std::unique_ptr<FBitmap> layer_;
    std::vector<std::uint16_t> red_, green_, blue_, mask_;
};

// Renders colourAt(x, y) over the square of the target and answers the placed
// layer (the caller owns it). colourAt is called row by row, left to right.
template <class ColourAt>
FBitmap* RenderSquarePicture(int targetWidth, int targetHeight, Pinsel* host, ColourAt&& colourAt) {
    SquarePictureWriter writer(targetWidth, targetHeight, host);
    const int side = writer.Side();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) writer.SetPixel(x, colourAt(x, y));
        writer.EndRow(y);
    }
    return writer.Finish();
}

// The gradation pictures: the gradation is sized to the square first.
FBitmap* RenderGradationPicture(ToolGradation& gradation, int targetWidth, int targetHeight, Pinsel* host);

}  // namespace VQ
