#pragma once
// The preset mesh patterns: grids of bicubic nodes in the unit square that a
// mesh unit fits to its frame. Entries -1 to 27 bend the four corners of one
// cell; entries 28 to 79 are made by generators with several cells.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/geometry.h"

namespace VQ::MeshPattern {

inline constexpr int kFirstEntry = -1;
inline constexpr int kLastEntry = 79;

// Points per node, in this order.
enum NodePoint : int { kAnchor = 0, kUp = 1, kRight = 2, kDown = 3, kLeft = 4, kPointsPerNode = 5 };

// cols x rows cells; (cols + 1) x (rows + 1) nodes row by row, five points
// each (the node layout of the mesh unit).
struct Grid {
    std::int32_t cols = 1;
    std::int32_t rows = 1;
    bool generated = false;
    std::vector<TmpPoint<float>> points;

    TmpPoint<float>& At(int row, int col, int which) {
        return points[static_cast<std::size_t>((row * (cols + 1) + col) * kPointsPerNode + which)];
    }
    const TmpPoint<float>& At(int row, int col, int which) const {
        return points[static_cast<std::size_t>((row * (cols + 1) + col) * kPointsPerNode + which)];
    }
};

// The preset blended with the flat grid by strength (1 = the preset alone).
// Null for an entry outside -1 to 79.
std::unique_ptr<Grid> Build(int entry, float strength);

// Replaces out with the grid's boundary as one closed Bezier path from node
// (0, 0) clockwise: 1 + 6 (cols + rows) points. Empty for an unknown entry.
void Fill(std::vector<TmpPoint<float>>& out, int entry, float strength);

}  // namespace VQ::MeshPattern
