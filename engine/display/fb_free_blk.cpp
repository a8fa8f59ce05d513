#include "engine/display/fb_free_blk.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "engine/layers/fbitmap.h"

namespace VQ {

FBFreeBlk::FBFreeBlk(FBitmap* layer, double scaleX, double scaleY, bool smooth)
    : source_(layer), smooth_(smooth), scaleX_(scaleX), scaleY_(scaleY) {
    Rebuild();
}

int FBFreeBlk::ScaledExtent(double scale, int size) {
    const double scaled = std::ceil(scale * size - 1e-6);
    if (!(scaled > 0.0)) return 0;
    return scaled >= INT_MAX ? INT_MAX : static_cast<int>(scaled);
}

namespace {

// N when the scale is exactly N or 1 / N for an integer N above 1, else 0.
int IntegerFactor(double scale) {
    if (scale > 1.0 && scale == std::floor(scale) && scale < 65536.0) return static_cast<int>(scale);
    if (scale > 0.0 && scale < 1.0) {
        const double inverse = std::round(1.0 / scale);
        if (inverse < 65536.0 && 1.0 / inverse == scale) return static_cast<int>(inverse);
    }
    return 0;
}

}  // namespace

void FBFreeBlk::Rebuild() {
    if (!source_) return;
    sourceWidth_ = std::max(source_->width, 0);
    sourceHeight_ = std::max(source_->height, 0);
    scaledWidth_ = ScaledExtent(scaleX_, sourceWidth_);
    scaledHeight_ = ScaledExtent(scaleY_, sourceHeight_);
    cachedSource_ = false;
    workPrepared_ = false;
    factor_ = 1;
    if (scaleX_ == 1.0 && scaleY_ == 1.0) {
        mode_ = ModeCopy;
        return;
    }
    const int n = scaleX_ == scaleY_ ? IntegerFactor(scaleX_) : 0;
    if (n > 1) {
        mode_ = scaleX_ < 1.0 ? ModeReduce : ModeEnlarge;
        factor_ = n;
    } else {
        mode_ = ModeFree;
    }
}

}  // namespace VQ
