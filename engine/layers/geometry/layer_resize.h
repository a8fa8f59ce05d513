#pragma once
// Resampling a tiled layer to another size. The general path is separable:
// each source row is resampled across into 16-bit rows of the new width, and
// those rows are combined down. Shrinking averages the covered pixels with
// fractional end weights; enlarging interpolates linearly or along the
// monotone cubic. A travelling mask is resampled as well and weighs the
// colour, so transparent pixels do not darken the edges.

#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmap;

// Resampling types of FBitmap::Resize.
enum ResizeType : int {
    ResizeTypeLinear = 0,
    ResizeTypeNearest = 1,
    ResizeTypeDisplayScaler = 2,
    ResizeTypeCubic = 3,
};

// One destination index's source: the sample at index weighs weight / 256,
// the next one the rest.
struct ResizePosition {
    int index = 0;
    int weight = 256;
};

// The table of one axis: an entry per destination index and a closing
// sentinel {source count - 1, 0}.
class ResizePositions {
public:
    // n destination and m source samples (both at least 1); a non-zero
    // scale steps the source by 1 / scale.
    ResizePositions(int n, int m, float scale);
    const ResizePosition& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
    int DestCount() const { return static_cast<int>(entries_.size()) - 1; }
    // Source samples one destination sample averages over, at most.
    int MaxSpan() const;

private:
    std::vector<ResizePosition> entries_;
};

// The samples one kernel reads: channel c at source index j, and the mask.
struct ResizeTaps {
    virtual ~ResizeTaps() = default;
    virtual std::uint16_t S(int c, int j) const = 0;
    virtual std::uint16_t A(int j) const = 0;
};

// One destination sample: channels and (when masked) the mask.
struct ResizeSample {
    std::uint16_t channel[4] = {0, 0, 0, 0};
    std::uint16_t mask = 0;
};

// Area average over sources k..k2: first weight w, inner 256, last 256 - w2.
ResizeSample AreaAverage(const ResizeTaps& taps, int channels, bool masked, int k, int w, int k2, int w2);
// Between k and k + 1 by the weight w of k.
ResizeSample ResizeLinear(const ResizeTaps& taps, int channels, bool masked, int k, int w);
// Monotone cubic over k - 1 .. k + 2, at fraction (256 - w) / 256 past k.
ResizeSample ResizeCubic(const ResizeTaps& taps, int channels, bool masked, int k, int w);

// The renderer of an RGB layer scaled by the display pipeline, one 64 x 64
// destination tile at a time (origin in destination pixels).
class ResizeTileScaler {
public:
    virtual ~ResizeTileScaler() = default;
    virtual void RenderTileRGB(TmpPoint<int> tileOrigin, PixBlk16& red, PixBlk16& green, PixBlk16& blue,
                               PixBlk16& mask) = 0;
};
// Makes a scaler of the layer by the factors; the display pipeline installs
// it. Without one, type 2 resizes linearly. Returns the maker it replaces.
using ResizeTileScalerMaker = ResizeTileScaler* (*)(FBitmap* layer, double scaleX, double scaleY);
ResizeTileScalerMaker SetResizeTileScalerMaker(ResizeTileScalerMaker maker);

}  // namespace VQ
