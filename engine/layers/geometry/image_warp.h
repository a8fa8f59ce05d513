#pragma once
// Drawing an image (8-bit channel planes, optional 8-bit alpha) through a
// destination quadrilateral or a grid of bicubic patches. The result planes
// cover the destination's integer bounding box, whose origin is reported.

#include "engine/core/geometry.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/geometry/patch_grid.h"

namespace VQ {

// quad: four corners that the image's top left, top right, bottom right and
// bottom left map to. The destination set gets one plane per source channel
// and destAlpha (when given) a plane of the same size. clip (inclusive, may
// be null) limits the box. False, with nothing changed, when the source
// alpha's size is not the image's, the image is empty, or the box misses the
// clip rectangle.
bool DrawImageThroughQuad(const TmpPolygon<float>& quad, const CoveragePlane8Set& source,
                          const CoveragePlane8* sourceAlpha, CoveragePlane8Set& dest, CoveragePlane8* destAlpha,
                          TmpPoint<float>* origin, bool nearest, const TmpRect<int>* clip);

// The same onto a columns x rows grid of patches, cut finer as the
// destination widens (one sub-patch per 10 destination columns).
bool DrawImageThroughPatchGrid(const PatchGrid& grid, int columns, int rows, const CoveragePlane8Set& source,
                               const CoveragePlane8* sourceAlpha, CoveragePlane8Set& dest, CoveragePlane8* destAlpha,
                               TmpPoint<float>* origin, bool nearest, const TmpRect<int>* clip);

}  // namespace VQ
