#pragma once
// Fixtures shared by the tiled layer tests: rectangle buffers, test content
// and whole-grid comparison.

#include <cstdint>
#include <vector>

#include "engine/layers/tiles/tiled_grid.h"

namespace VQ::testing {

// A rectangle buffer: uniform until Allocate, then its own samples.
template <class T>
class TestPlane : public TiledPlaneAccess<T> {
public:
    TestPlane(int w, int h, T value) : width(w), height(h), uniform(value) {}
    T* Samples() override { return samples.empty() ? nullptr : samples.data(); }
    T Uniform() const override { return uniform; }
    int Stride() const override { return width; }
    T* Allocate() override {
        if (samples.empty()) samples.assign(std::size_t(width) * height, uniform);
        return samples.data();
    }
    T At(int x, int y) const { return samples.empty() ? uniform : samples[std::size_t(y) * width + x]; }

    int width;
    int height;
    T uniform;
    std::vector<T> samples;
};

// Deterministic content: value of pixel (x, y) for pattern `kind`
// (0 flat areas, 1 noise, 2 gradient, 3 strokes).
std::uint16_t PatternValue(int kind, int x, int y);

// Writes a pattern into a w x h area at (x0, y0) row by row.
template <class Blk>
void PaintPattern(TiledGrid<Blk>& grid, int kind, int x0, int y0, int w, int h) {
    std::vector<std::uint16_t> row(std::size_t(w > 0 ? w : 0));
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = 0; x < w; ++x) row[x] = PatternValue(kind, x0 + x, y);
        grid.PutRow({x0, y}, w, row.data());
    }
}

// Every pixel of both grids, row by row.
template <class Blk>
std::vector<std::uint16_t> AllPixels(TiledGrid<Blk>& grid) {
    std::vector<std::uint16_t> out(std::size_t(grid.Width()) * grid.Height());
    for (int y = 0; y < grid.Height(); ++y) grid.GetRow({0, y}, grid.Width(), out.data() + std::size_t(y) * grid.Width());
    return out;
}

// Groups that hold blocks, and blocks held as kept bytes.
template <class Blk>
int MixedGroups(const TiledGrid<Blk>& grid) {
    int n = 0;
    for (int gy = 0; gy < grid.Rows(); ++gy)
        for (int gx = 0; gx < grid.Cols(); ++gx) n += grid.GroupAt(gx, gy).IsUniform() ? 0 : 1;
    return n;
}
template <class Blk>
int KeptBlocks(const TiledGrid<Blk>& grid) {
    int n = 0;
    for (int gy = 0; gy < grid.Rows(); ++gy)
        for (int gx = 0; gx < grid.Cols(); ++gx)
            for (int i = 0; i < 16; ++i) n += grid.GroupAt(gx, gy).HasKept(i) ? 1 : 0;
    return n;
}

// Restores the keep-packed percent after a test changes it.
class PercentScope {
public:
    explicit PercentScope(int percent);
    ~PercentScope();

private:
    int saved_;
};

}  // namespace VQ::testing
