/*
 * Evaluates bicubic Bezier patches and runs grid operations on them. Evaluate turns the 16 control
 * points into power-basis coefficients and sums them at (u, v). MapGridPoint and
 * RasterizePatchGrid each pick a cell and a local parameter and evaluate through Sample.
 * MeshPatchGrid keeps its patches only when their count is columns x rows.
 */
#include "engine/vector/mesh_patch.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace VQ {

namespace {

// Bernstein to power basis: B_k(t) = sum over a of kPower[a][k] t^a.
constexpr double kPower[4][4] = {{1, 0, 0, 0}, {-3, 3, 0, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};

TmpPoint<float> Sample(const MeshPatch& patch, double v, double u) {
    double x = 0.0;
    double y = 0.0;
    MeshPatch::Evaluate(patch, v, u, x, y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

// The cell index and the local parameter of sample s of n over count cells;
// the last sample falls on the far edge of the last cell.
std::pair<int, double> Locate(int s, int n, int count) {
    // The 64-bit product keeps s x count from overflowing. At s = n the division gives count,
    // which is clamped to the last cell with parameter 1. Example: s = 1, n = 2, count = 3 gives
    // cell 1 at 0.5, and s = 2 gives cell 2 at 1.
    const std::int64_t scaled = std::int64_t{s} * count;
    int cell = static_cast<int>(scaled / n);
    if (cell >= count) cell = count - 1;
    return {cell, static_cast<double>(scaled) / n - cell};
}

}  // namespace

void MeshPatch::Evaluate(const MeshPatch& patch, double v, double u, double& x, double& y) {
    // Power-form coefficients: c[a][b] multiplies u^a v^b.
    double cx[4][4] = {};
    double cy[4][4] = {};
    // cx[a][b] gathers kPower[a][k] kPower[b][m] P[4k + m]. The sum over k stops at a because
    // kPower[a][k] is zero beyond it. The coefficients are rebuilt on every call.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k <= a; ++k)
                for (int m = 0; m <= b; ++m) {
                    const double w = kPower[a][k] * kPower[b][m];
                    cx[a][b] += w * patch.points[4 * k + m].x;
                    cy[a][b] += w * patch.points[4 * k + m].y;
                }
    const double up[4] = {1.0, u, u * u, u * u * u};
    const double vp[4] = {1.0, v, v * v, v * v * v};
    x = 0.0;
    y = 0.0;
    // At u = v = 0 only cx[0][0] = P[0] remains. At u = 1, v = 0 the column sums of kPower are 0,
    // 0, 0, 1, leaving P[12].
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            const double w = up[a] * vp[b];
            x += cx[a][b] * w;
            y += cy[a][b] * w;
        }
}

void MeshPatch::InteriorPoint(TmpPoint<float>& out, const TmpPoint<float>& corner, const TmpPoint<float>& a,
                              const TmpPoint<float>& b) {
    // Example: corner (0, 0) with handles (1, 0) and (0, 1) gives (1, 1).
    out.x = corner.x + 2.0f * ((a.x + b.x) / 2.0f - corner.x);
    out.y = corner.y + 2.0f * ((a.y + b.y) / 2.0f - corner.y);
}

void MeshPatch::CompleteInterior(MeshPatch& patch) {
    TmpPoint<float>* p = patch.points;
    // Each inner point uses its corner and the handles beside it across and down: point 5 from 0,
    // 4 and 1, and point 10 from 15, 11 and 14.
    InteriorPoint(p[5], p[0], p[4], p[1]);
    InteriorPoint(p[9], p[12], p[8], p[13]);
    InteriorPoint(p[6], p[3], p[7], p[2]);
    InteriorPoint(p[10], p[15], p[11], p[14]);
}

void MeshPatch::Bounds(const MeshPatch& patch, TmpRect<float>& out) {
    const TmpPoint<float>* p = patch.points;
    // Starts from point 0, so whatever out held before is dropped; its valid bit is left
    // untouched.
    out.x1 = out.x2 = p[0].x;
    out.y1 = out.y2 = p[0].y;
    for (int i = 1; i < 16; ++i) {
        out.x1 = std::min(out.x1, p[i].x);
        out.y1 = std::min(out.y1, p[i].y);
        out.x2 = std::max(out.x2, p[i].x);
        out.y2 = std::max(out.y2, p[i].y);
    }
}

void MeshPatch::Offset(MeshPatch& patch, float dx, float dy) {
    for (TmpPoint<float>& q : patch.points) {
        q.x += dx;
        q.y += dy;
    }
}

void MeshPatch::MapGridPoint(const MeshPatch* patches, int columns, int rows, float& x, float& y) {
    if (!patches || columns < 1 || rows < 1) return;
    const float gx = static_cast<float>(columns) * x;
    const float gy = static_cast<float>(rows) * y;
    // Clamped both ways: a point off the grid must still name a patch.
    const int j = std::clamp(static_cast<int>(gx), 0, columns - 1);
    const int i = std::clamp(static_cast<int>(gy), 0, rows - 1);
    // The local parameters are not clamped, so an off-grid point extrapolates its edge cell. With
    // 2 columns, x = -2 gives gx = -4, cell 0 and u = -4. At x = 1, gx = 2 clamps to cell 1 with u
    // = 1, its far edge.
    const TmpPoint<float> q =
        Sample(patches[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)],
               gy - static_cast<float>(i), gx - static_cast<float>(j));
    x = q.x;
    y = q.y;
}

void RasterizePatchGrid(const MeshPatch* patches, int columns, int rows, int n, int m, PatchQuadCallback callback,
                        void* userData) {
    if (!patches || !callback || columns < 1 || rows < 1 || n < 1 || m < 1) return;
    // Two rows of n + 1 samples. Each pass fills current, emits the n quads between it and
    // previous, then swaps so the row just sampled becomes previous. Neighbours take their shared
    // corners from the same stored sample, so they match exactly.
    std::vector<TmpPoint<float>> previous(static_cast<std::size_t>(n) + 1);
    std::vector<TmpPoint<float>> current(static_cast<std::size_t>(n) + 1);
    for (int t = 0; t <= m; ++t) {
        const auto [i, v] = Locate(t, m, rows);
        const MeshPatch* row = patches + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
        for (int s = 0; s <= n; ++s) {
            const auto [j, u] = Locate(s, n, columns);
            current[static_cast<std::size_t>(s)] = Sample(row[j], v, u);
        }
        if (t > 0) {
            const float top = static_cast<float>(t - 1) / static_cast<float>(m);
            const float bottom = static_cast<float>(t) / static_cast<float>(m);
            for (int s = 0; s < n; ++s) {
                const std::size_t k = static_cast<std::size_t>(s);
                const TmpPoint<float> corners[4] = {previous[k], previous[k + 1], current[k + 1], current[k]};
                callback(userData, corners, static_cast<float>(s) / static_cast<float>(n), top,
                         static_cast<float>(s + 1) / static_cast<float>(n), bottom);
            }
        }
        std::swap(previous, current);
    }
}

MeshPatchGrid::MeshPatchGrid(std::vector<MeshPatch> patches, int columns, int rows) {
    // A count mismatch leaves the grid at 0 x 0 with no patches, so PatchBounds and
    // RasterizePatchGrid find nothing to do.
    if (columns < 1 || rows < 1 ||
        patches.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
        return;
    patches_ = std::move(patches);
    columns_ = columns;
    rows_ = rows;
}

TmpRect<float> MeshPatchGrid::PatchBounds(int column, int row) const {
    TmpRect<float> r;
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return r;
    MeshPatch::Bounds(patches_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                               static_cast<std::size_t>(column)],
                      r);
    // Only an in-range cell gets its valid bit; the rectangle returned for any other cell stays
    // default and invalid.
    r.SetValid(true);
    return r;
}

void MeshPatchGrid::RasterizePatchGrid(int columns, int rows, int across, int down, SubPatchFn callback,
                                       void* context) const {
    if (columns != columns_ || rows != rows_) return;
    VQ::RasterizePatchGrid(patches_.data(), columns_, rows_, across, down, callback, context);
}

}  // namespace VQ
