#pragma once
// What the image warp needs of a grid of bicubic patches. The patch type and
// its rasterizer belong to the vector work, which implements this interface
// over its own patches.

#include "engine/core/geometry.h"

namespace VQ {

// One sub-patch: its corners in destination coordinates (left-top,
// right-top, right-bottom, left-bottom of its parameter square) and its
// parameter rectangle as fractions 0..1 of the whole image.
using SubPatchFn = void (*)(void* context, const TmpPoint<float> corners[4], float left, float top, float right,
                            float bottom);

class PatchGrid {
public:
    virtual ~PatchGrid() = default;
    // The float bounding rectangle of the patch at (column, row).
    virtual TmpRect<float> PatchBounds(int column, int row) const = 0;
    // Cuts the whole columns x rows grid into across x down sub-patches
    // (the counts follow the picture's size, not the number of patches) and
    // reports each.
    virtual void RasterizePatchGrid(int columns, int rows, int across, int down, SubPatchFn callback,
                                    void* context) const = 0;
};

}  // namespace VQ
