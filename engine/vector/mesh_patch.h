#pragma once
// The bicubic Bezier patch through which a mesh unit warps its text or
// picture, and the three uses of a grid of them: mapping a point of the
// grid's unit square onto the label, bounding a patch, and cutting the grid
// into small quadrilaterals paired with the source rectangle each shows.

#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/layers/geometry/patch_grid.h"

namespace VQ {

// 16 control points stored column by column: point 4k + m, k across the
// cell (u, left to right), m down it (v, top to bottom). Points 0-3 are the
// left edge, 12-15 the right edge, 0, 4, 8, 12 the top edge and 3, 7, 11,
// 15 the bottom edge; 5, 6, 9 and 10 lie inside.
struct MeshPatch {
    TmpPoint<float> points[16];

    // The surface point at (u, v), each 0 to 1, in double precision. The
    // argument order (v before u) is the one the text layout calls with.
    static void Evaluate(const MeshPatch& patch, double v, double u, double& x, double& y);
    // The zero-twist rule: each inner point completes the parallelogram of
    // its corner and the two edge handles beside it.
    static void CompleteInterior(MeshPatch& patch);
    // a + b - corner, formed as corner + 2 ((a + b) / 2 - corner).
    static void InteriorPoint(TmpPoint<float>& out, const TmpPoint<float>& corner, const TmpPoint<float>& a,
                              const TmpPoint<float>& b);
    // The smallest rectangle holding the control points; the caller sets
    // its valid bit. The surface lies inside it.
    static void Bounds(const MeshPatch& patch, TmpRect<float>& out);
    static void Offset(MeshPatch& patch, float dx, float dy);
    // Maps (x, y), fractions 0 to 1 across and down the whole grid, onto the
    // label in place. Points off the grid extrapolate from its edge patches.
    static void MapGridPoint(const MeshPatch* patches, int columns, int rows, float& x, float& y);
};

// Same shape as the image warp's sub-patch callback: user data, the corners
// (left-top, right-top, right-bottom, left-bottom), then the source
// rectangle's left, top, right and bottom as fractions of the source.
using PatchQuadCallback = SubPatchFn;

// Samples the columns x rows grid with n steps across and m steps down and
// hands the n x m quadrilaterals to the callback row by row, left to right.
// Neighbours share their corners exactly, so a warped picture has no gaps.
// Nothing happens for an empty grid or step counts below 1.
void RasterizePatchGrid(const MeshPatch* patches, int columns, int rows, int n, int m, PatchQuadCallback callback,
                        void* userData);

// A grid of patches as the image warp asks for it. The warp's step counts
// span the whole grid, so the work follows the warped picture's size, not
// the number of cells.
class MeshPatchGrid : public PatchGrid {
public:
    MeshPatchGrid(std::vector<MeshPatch> patches, int columns, int rows);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::vector<MeshPatch>& Patches() const { return patches_; }

    // Invalid outside the grid.
    TmpRect<float> PatchBounds(int column, int row) const override;
    // Calls nothing when the size asked for is not the grid's own.
    void RasterizePatchGrid(int columns, int rows, int across, int down, SubPatchFn callback,
                            void* context) const override;

private:
    std::vector<MeshPatch> patches_;
    int columns_ = 0;
    int rows_ = 0;
};

}  // namespace VQ
