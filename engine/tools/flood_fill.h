#pragma once
// Flood fills: the coverage (0xFFFF filled, soft values on the edge, 0
// untouched) of the region around a seed pixel whose colour lies within a
// tolerance of the seed's. A fill reads its source and writes its result
// through a FloodFill object, one 64 x 64 tile at a time, so the same fill
// serves a layer-to-mask fill and a fill into a coverage plane.
//
// Two algorithms share the preparation and the tile bookkeeping: the queue
// fill (4-connected, watches a busy clock) and the ray fill (straight rays
// from the seed, reports progress; ray_fill.h).

#include <cstdint>

#include "engine/core/color_values.h"
#include "engine/core/fcolors.h"
#include "engine/core/geometry.h"

namespace VQ {

class Clock;
class FBitmap;
class PixBlk16;
class PixBlk16Planes;

// The source read by a fill and the sink of its result. The base reads as
// empty and stores nothing.
class FloodFill {
public:
    virtual ~FloodFill() = default;
    virtual std::uint16_t GetAlphaAt(TmpPoint<int> p);
    virtual void GetPixelAt(TmpPoint<int> p, ChannelValues& out);
    // Channel blocks (when planes is given) and alpha block of the 64 x 64
    // area at p; nothing without an alpha block.
    virtual void GetSourceTile(PixBlk16Planes* planes, PixBlk16* alpha, TmpPoint<int> p);
    virtual void PutResultTile(const PixBlk16& result, TmpPoint<int> p);
    virtual void GetBounds(TmpRect<int>& out);
    virtual FColors* GetColorSpace();
};

// Reads a layer and writes the result into another layer (neither owned).
class FloodFillFBitmap : public FloodFill {
public:
    FloodFillFBitmap(FBitmap* source, FBitmap* target) : source_(source), target_(target) {}

    std::uint16_t GetAlphaAt(TmpPoint<int> p) override;
    void GetPixelAt(TmpPoint<int> p, ChannelValues& out) override;
    void GetSourceTile(PixBlk16Planes* planes, PixBlk16* alpha, TmpPoint<int> p) override;
    void PutResultTile(const PixBlk16& result, TmpPoint<int> p) override;
    void GetBounds(TmpRect<int>& out) override;
    FColors* GetColorSpace() override;

protected:
    FBitmap* source_;
    FBitmap* target_;
};

// What a fill looks for, in the order the entry points take it.
struct FloodFillArgs {
    TmpPoint<int> point;                    // seed, source coordinates
    int tolerance = 8192;                   // widening of every channel range
    int softness = 2;                       // soft edge length in pixels; < 1 hard
    const TmpRect<int>* bounds = nullptr;   // limits the fill
    const ChannelValues* colour = nullptr;  // colour to match instead of the seed's
    const std::uint16_t* alpha = nullptr;   // its alpha (colour counts only with both)
    const TmpRect<int>* sampleArea = nullptr;  // pixels that widen the ranges
    int seedMode = 0;         // 1 blank seed, 2 transparent seed, 3 either
    int alphaThreshold = 2048;  // seed alpha counting as transparent
};

// Seed alphas at or above this are taken as opaque.
inline constexpr std::uint16_t kOpaqueSeedAlpha = 2048;

// Coverage of a pixel that does not match: how close its colour s (alpha
// sa) is to the seed colour c (alpha ca), by the channel whose ratio toward
// the seed is smallest.
std::uint16_t SoftCoverage(const ChannelValues& s, std::uint16_t sa, const ChannelValues& c, std::uint16_t ca);

// The queue fill; false when the preparation refuses or the clock reports a
// cancel (nothing written then), true after the result tiles were written.
bool QueueFill(FloodFill& sink, const FloodFillArgs& args, Clock* clock);

}  // namespace VQ
