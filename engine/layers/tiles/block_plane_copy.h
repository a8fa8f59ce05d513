#pragma once
// Rectangle exchange between 64 x 64 pixel blocks and coverage planes.
//
// The 16-bit and 8-bit forms are members of the block handles (declared in
// engine/pixels/pix_blk.h, defined beside the planes). One-bit blocks have no
// copy of their own: they go through a widened temporary block and come back
// thresholded at half, so the forms below take the block as first argument.
//
// Depth rules: a byte b widens to b x 257, a 16-bit sample narrows to its high
// byte, a one-bit sample is 0 or full. Positions are source first, then
// destination; w x h samples; a rectangle that leaves the block or the plane is
// clipped to both. When block and plane are uniform and the copy would change
// nothing, neither gets samples.

#include "engine/layers/compose/coverage_plane.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

void CopyAreaToPlane8(const PixBlk1& block, TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                      CoveragePlane8& plane);
void CopyAreaFromPlane8(PixBlk1& block, TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                        const CoveragePlane8& plane);
void CopyAreaToPlane16(const PixBlk1& block, TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                       CoveragePlane16& plane);
void CopyAreaFromPlane16(PixBlk1& block, TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                         const CoveragePlane16& plane);

}  // namespace VQ
