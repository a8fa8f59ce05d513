/*
 * Builds a square RGB layer as wide as the larger target side, row by row, and places it centred
 * over the target. The writer owns the layer plus three 16-bit channel rows and an all-opaque mask
 * row: SetPixel fills the channel rows and EndRow copies them into row y. Finish closes the host's
 * progress, sets the offset and gives the layer away. The destructor closes the progress if Finish
 * never ran.
 */
#include "generators/square_picture.h"

#include <algorithm>

#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/tools/pinsel.h"

namespace VQ {

int SquarePictureSide(int width, int height) { return std::max({width, height, 1}); }

TmpPoint<int> SquarePictureOffset(int width, int height) {
    const int side = SquarePictureSide(width, height);
    // For a 100 x 60 target the side is 100, so the offset is (0, -20).
    return {(width - side) / 2, (height - side) / 2};
}

SquarePictureWriter::SquarePictureWriter(int targetWidth, int targetHeight, Pinsel* host)
    : targetWidth_(targetWidth), targetHeight_(targetHeight), side_(SquarePictureSide(targetWidth, targetHeight)),
      host_(host) {
    layer_.reset(new FBitmapRGB(side_, side_, 1, 8, true));
    layer_->ResetMask(0, 8);
    const auto n = static_cast<std::size_t>(side_);
    red_.assign(n, 0);
    green_.assign(n, 0);
    blue_.assign(n, 0);
    // 0xFFFF for every pixel, so each written row is fully covered.
    mask_.assign(n, 0xFFFF);
    if (host_) {
        host_->ProgressUIShow(side_, 0, nullptr);
        progressOpen_ = true;
    }
}

SquarePictureWriter::~SquarePictureWriter() { EndProgress(); }

void SquarePictureWriter::EndProgress() {
    if (!progressOpen_) return;
    // The flag is cleared before the call, so Finish followed by the destructor ends the progress
    // only once.
    progressOpen_ = false;
    host_->ProgressUIEnd();
}

void SquarePictureWriter::EndRow(int y) {
    Array<const std::uint16_t*> rows{3, 0};
    rows.Add(red_.data());
    rows.Add(green_.data());
    rows.Add(blue_.data());
    layer_->PutRow({0, y}, side_, rows, false);
    layer_->PutMaskRow({0, y}, side_, mask_.data(), false);
    if (host_) static_cast<void>(host_->ProgressUIStep(1));  // a render, once started, runs to its end
}

FBitmap* SquarePictureWriter::Finish() {
    EndProgress();
    layer_->SetOffset(SquarePictureOffset(targetWidth_, targetHeight_), true);
    return layer_.release();
}

FBitmap* RenderGradationPicture(ToolGradation& gradation, int targetWidth, int targetHeight, Pinsel* host) {
    const int side = SquarePictureSide(targetWidth, targetHeight);
    gradation.SetSize(side, side);
    return RenderSquarePicture(targetWidth, targetHeight, host,
                               [&](int x, int y) { return gradation.ColorAt(x, y); });
}

}  // namespace VQ
