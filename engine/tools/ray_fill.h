#pragma once
// The ray fill: straight rays from the seed to every pixel of the bounds'
// border, each filled up to the first pixel that does not match and followed
// by a soft tail. A measuring pass and a gap-closing step first shorten the
// rays that escaped through narrow openings. The region filled is the part of
// the matching area visible from the seed along straight lines.

#include <cstdint>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/tools/flood_fill.h"

namespace VQ {

class Progress;

// Reads a layer and writes the result into a coverage plane whose sample
// (0, 0) lies at origin in the layer's coordinates.
class FloodFillFBitmapToPix16 : public FloodFillFBitmap {
public:
    FloodFillFBitmapToPix16(FBitmap* source, CoveragePlane16& plane, TmpPoint<int> origin)
        : FloodFillFBitmap(source, nullptr), plane_(plane), origin_(origin) {}
    void PutResultTile(const PixBlk16& result, TmpPoint<int> p) override;

private:
    CoveragePlane16& plane_;
    TmpPoint<int> origin_;
};

// Length difference between neighbouring rays that marks a leak, in pixels.
inline constexpr int kRayGap = 10;

// The ray fill. twoPass runs the measuring pass and the gap closing first.
// False when the preparation refuses or progress reports a cancel (nothing
// written then), true after the result tiles were written.
bool RayFill(FloodFill& sink, const FloodFillArgs& args, Progress* progress, bool twoPass = true, int gap = kRayGap);

// Sizes plane to the bounds (origin at their top-left corner) or, without
// bounds, to the source's size at (0, 0), empties it, and ray-fills it.
// False also when the plane's size cannot be held.
bool FillPlaneByRaysFrom(CoveragePlane16& plane, FBitmap* source, TmpPoint<int> point, int tolerance, int softness,
                         const TmpRect<int>* bounds, Progress* progress, const ChannelValues* colour,
                         const std::uint16_t* alpha, const TmpRect<int>* sampleArea, int seedMode, int alphaThreshold);

}  // namespace VQ
