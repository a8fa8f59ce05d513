/*
 * Derives the set-up of a two-factor zoom scaler from its layer's size, the two factors and the
 * smoothing switch. Rebuild first bounds the factors and computes the scaled sizes, and raises
 * ErrNoMemory before touching any state when an axis is too long. After that it drops every step
 * buffer and work area and clears the cached and prepared flags, then stores the new geometry and
 * picks a sampling mode. It then fills the position tables, sizes the work grid and finally builds
 * the per-axis steps, which read all of that. The constructor and SetSmooth both run Rebuild, so a
 * scaler always carries a set-up that matches its inputs.
 */
#include "engine/display/fb_free_blk.h"

#include <algorithm>
#include <cmath>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

// Rebuild runs at once, so a new scaler already has its tables; a layer too large for the factors
// makes construction raise ErrNoMemory.
FBFreeBlk::FBFreeBlk(FBitmap* layer, double scaleX, double scaleY, bool smooth)
    : source_(layer), smooth_(smooth), scaleX_(scaleX), scaleY_(scaleY) {
    Rebuild();
}

int FBFreeBlk::ScaledExtent(double scale, int size) { return ScaledAxisSize(scale, size); }

// NaN is checked first because std::clamp keeps a NaN unchanged; infinities and zero are clamped,
// for example 1e300 gives 64 and 0 or -inf give 1/64.
double FBFreeBlk::BoundedScale(double scale) {
    if (std::isnan(scale)) return 1.0;
    return std::clamp(scale, kMinScale, kMaxScale);
}

// span is 64 / scale rounded up, unless it is within a millionth of a whole number, and counts the
// source pixels one output tile reads; the extra tile covers a span that straddles a tile edge.
// Example: scale 0.3 gives span 214, (214 + 63) / 64 = 4, so 5 tiles; scale 2 gives span 32, so 2
// tiles.
int FBFreeBlk::WorkTiles(double scale) {
    const int span = static_cast<int>(64.0 / BoundedScale(scale) + 0.999999);
    return (span + 63) / 64 + 1;
}

void FBFreeBlk::SetSmooth(bool smooth) {
    // An unchanged switch returns early, so no rebuild happens and the flags and work areas stay
    // as they are.
    if (smooth == smooth_) return;
    smooth_ = smooth;
    Rebuild();
}

// Unequal factors always scale freely; equal ones use the integer routes
// when they are whole (enlargement) or whole reciprocals below 16
// (reduction) within a millionth.
void FBFreeBlk::DeriveMode() {
    mode_ = ModeFree;
    factor_ = 1;
    if (scaleX_ != scaleY_) return;
    const double s = scaleX_;
    if (s == 1.0) {
        mode_ = ModeCopy;
    } else if (s < 1.0) {
        const double inverse = 1.0 / s;
        // The millionth is added before truncating, so an inverse that lands just below a whole
        // number (3.9999999 for 0.25) still gives 4.
        const int n = static_cast<int>(inverse + 0.000001);
        // n < 16 keeps 1/16 (0.0625) in free mode; 0.4 gives inverse 2.5, n = 2, which is off by
        // 0.5, so it stays free as well.
        if (std::fabs(inverse - n) < 0.000001 && n < 16) {
            mode_ = ModeReduce;
            factor_ = n;
        }
    } else {
        // Truncation alone decides the candidate, so 1.5 gives n = 1, is off by 0.5 and stays
        // free, while 3.0 gives ModeEnlarge with factor 3.
        const int n = static_cast<int>(s);
        if (std::fabs(s - n) < 0.000001) {
            mode_ = ModeEnlarge;
            factor_ = n;
        }
    }
}

// Step counts are the scaled sizes rounded up to whole 64-pixel tiles, for example 250 becomes
// 256. A reducing axis gets spans and an enlarging axis gets steps, and the vertical builders take
// WorkWidth because they advance in rows of the work area.
void FBFreeBlk::BuildSteps() {
    const int xSteps = (scaledWidth_ + 63) / 64 * 64;
    const int ySteps = (scaledHeight_ + 63) / 64 * 64;
    if (reduceX_)
        BuildReduceSpans(xReduce_, xTable_.Data(), xSteps, scaledWidth_, true, WorkWidth());
    else
        BuildHorizontalEnlargeSteps(xEnlarge_, xTable_.Data(), xSteps, smooth_);
    if (reduceY_)
        BuildReduceSpans(yReduce_, yTable_.Data(), ySteps, scaledHeight_, false, WorkWidth());
    else
        BuildVerticalEnlargeSteps(yEnlarge_, yTable_.Data(), ySteps, smooth_, WorkWidth());
    // When reducing, one output row reads up to 64 / scaleX source pixels plus 4 spare. When
    // enlarging, it reads 66. Example: 0.5 gives 132 pixels, 528 samples at four per pixel.
    const int rowPixels = reduceX_ ? 4 + static_cast<int>(64.0 / scaleX_) : 66;
    rowBuffer_.Allocate(rowPixels * 4);
}

void FBFreeBlk::Rebuild() {
    if (!source_) return;
    const double sx = BoundedScale(scaleX_), sy = BoundedScale(scaleY_);
    // Negative layer sizes are taken as 0, which leaves empty scaled axes.
    const int width = std::max(source_->width, 0), height = std::max(source_->height, 0);
    const int scaledWidth = ScaledAxisSize(sx, width), scaledHeight = ScaledAxisSize(sy, height);
    // Refused before anything changes, so the old set-up stays usable.
    if (scaledWidth > kMaxScaledSize || scaledHeight > kMaxScaledSize) VQGlobal::Throw(ErrNoMemory);

    // Every buffer that depends on the old geometry is dropped, and the flags are cleared so that
    // no cached view reuses tiles laid out for the old factors.
    xEnlarge_.Free();
    xReduce_.Free();
    yEnlarge_.Free();
    yReduce_.Free();
    rowBuffer_.Free();
    colourWork_.Free();
    outlineWork_.Free();
    previewWork_.Free();
    cachedSource_ = false;
    workPrepared_ = false;

    scaleX_ = sx;
    scaleY_ = sy;
    sourceWidth_ = width;
    sourceHeight_ = height;
    scaledWidth_ = scaledWidth;
    scaledHeight_ = scaledHeight;
    // A factor of exactly 1 counts as reduction, so the identity axis is walked with whole spans
    // rather than enlarge steps.
    reduceX_ = sx <= 1.0;
    reduceY_ = sy <= 1.0;
    DeriveMode();

    // Each table holds kSparePositions extra entries past the scaled size, so a zero-size axis
    // still gets 64 entries.
    xTable_.Resize(scaledWidth + kSparePositions);
    yTable_.Resize(scaledHeight + kSparePositions);
    BuildScalePositions(xTable_.Data(), scaledWidth, width, xTable_.Count(), smooth_);
    BuildScalePositions(yTable_.Data(), scaledHeight, height, yTable_.Count(), smooth_);

    workColumns_ = WorkTiles(sx);
    workRows_ = WorkTiles(sy);
    // Records are reallocated and zeroed only when the cell count changes. Factors that give the
    // same grid keep the record states they had.
    if (tileRecords_.Count() != WorkCells()) {
        tileRecords_.Allocate(WorkCells());
        for (TileRecord& record : tileRecords_) record = TileRecord{};
    }
    // BuildSteps comes last because it reads the tables, the scaled sizes, the reduce flags and
    // WorkWidth set above.
    BuildSteps();
}

}  // namespace VQ
