#pragma once
// The pixel store of the tiled 1, 8 and 16-bit layers: a fixed grid of
// 256 x 256 tile groups with every raw pixel, row, rectangle and tile
// operation, the collapse and packing passes and the body's serial form.
// Values crossing these operations are 16-bit raw values; an 8-bit grid keeps
// their high byte and a 1-bit grid their bit 15.
//
// Unless a comment says otherwise an operation is unclipped: callers keep
// every pixel it touches inside the grid.

#include <cstddef>
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/layers/tiles/tile_group.h"

namespace VQ {

// Samples of a caller's rectangle buffer: either one value or an array with
// a row stride. Allocate gives a uniform buffer samples of its own, filled
// with its value, and answers them.
template <class T>
class TiledPlaneAccess {
public:
    virtual ~TiledPlaneAccess() = default;
    virtual T* Samples() = 0;
    virtual T Uniform() const = 0;
    virtual int Stride() const = 0;
    virtual T* Allocate() = 0;
};

// Progress of a body read or write: one step per group.
class TiledProgress {
public:
    virtual ~TiledProgress() = default;
    virtual void Begin(int steps) = 0;
    virtual void Step() = 0;
    virtual void End() = 0;
};

// Body terminators.
inline constexpr std::int32_t kBodyEnd = 99999999;
inline constexpr std::int32_t kBodyEndExtended = 99999998;

template <class Blk>
class TiledGrid {
public:
    using Group = TileGroup<Blk>;
    using Traits = TiledBlockTraits<Blk>;
    using Point = TmpPoint<int>;

    // The grid of a width x height layer, every group uniform 0. Without
    // groups, the grid waits for ReadBody to make them.
    TiledGrid(int width, int height, bool withGroups = true);
    ~TiledGrid();
    TiledGrid(const TiledGrid&) = delete;
    TiledGrid& operator=(const TiledGrid&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    Group& GroupAt(int gx, int gy) { return groups_[gy * cols_ + gx]; }
    const Group& GroupAt(int gx, int gy) const { return groups_[gy * cols_ + gx]; }
    // Trades the whole grid, size included, with another.
    void Swap(TiledGrid& other);

    // ---- pixels and small squares
    std::uint16_t GetValue(Point p);
    void SetValue(Point p, std::uint16_t value);
    void Get2x2(Point p, std::uint16_t out[4]);
    void Get4x4(Point p, std::uint16_t out[16]);

    // ---- tiles at any position (a tile wholly outside is left alone)
    void GetTile(PixBlk16& out, Point p);
    void GetTile8(PixBlk8& out, Point p);
    void PutTile(const PixBlk16& tile, Point p);
    // An 8-bit tile: an 8-bit grid takes a block with samples on its block
    // grid as it is (the handle shared); any other goes through PutTile.
    void PutTile8(const PixBlk8& tile, Point p);
    // Raw values of chosen pixels of the 64 x 64 area at p, no tile made:
    // out[b * stride + a] is the value at (p.x + xs[a], p.y + ys[b]), as
    // GetTile would give it. Offsets lie in 0..63 and the area wholly inside
    // the grid; kept blocks stay kept.
    void PickRaw(Point p, const int* xs, int nx, const int* ys, int ny, std::uint16_t* out, int stride);
    // Block (bx, by) to read in place: its samples (8 or 16 bits), or null
    // with value set when it is uniform, or null with kept set when it is
    // held as its record (read it through PickRaw or GetTile).
    const void* BlockSamplesAt(int bx, int by, std::uint16_t& value, bool& kept) const;
    // 0, 0xFFFF or 0xFFFE; 0xFFFF only when fullAllowed (the layer's blend type is 1).
    std::uint16_t GetTileFillState(Point p, bool fullAllowed);

    // ---- rows
    void PutRow(Point p, int count, const std::uint16_t* row);
    void FillRow(Point p, int count, std::uint16_t value);
    void GetRow(Point p, int count, std::uint16_t* row);

    // ---- rectangles: planeAt is the buffer position of the layer point
    void ReadRect(Point layerAt, Point planeAt, int w, int h, TiledPlaneAccess<std::uint16_t>& plane);
    void ReadRect8(Point layerAt, Point planeAt, int w, int h, TiledPlaneAccess<std::uint8_t>& plane);
    void WriteRect(Point planeAt, Point layerAt, int w, int h, TiledPlaneAccess<std::uint16_t>& plane);
    void WriteRect8(Point planeAt, Point layerAt, int w, int h, TiledPlaneAccess<std::uint8_t>& plane);

    // ---- tiles of 64 x 64 at tile positions
    // Whether tile (tx, ty) lies inside the stored grid of groups.
    bool HoldsTile(int tx, int ty) const { return tx >= 0 && ty >= 0 && tx < Cols() * 4 && ty < Rows() * 4; }
    void CopyTileFrom(int tx, int ty, int sourceTx, int sourceTy, TiledGrid& source);
    void SwapTileWith(int tx, int ty, TiledGrid& other);
    // This grid's tiles (over its size) become the source's blocks; source at
    // least as large in tiles.
    void CopyContentFrom(TiledGrid& source);
    // Content of tile (tx, ty) differs from a fill with value (stored form).
    bool TileDiffersFrom(int tx, int ty, std::uint16_t value) const;

    // ---- whole grid
    void Fill(std::uint16_t value);
    void Invert();
    void Optimize();
    void Compress();
    bool GetUniformValue(std::uint16_t& out) const;
    std::size_t DataSize() const;

    // ---- serial form
    void WriteBody(ARCBase& archive, TiledProgress* progress);
    // Reads a body into this grid; counts that disagree with the grid's size,
    // or more groups than the archive could hold, are bad data.
    void ReadBody(ARCBase& archive, TiledProgress* progress);

private:
    void DropKeptOutside(int gx, int gy);

    struct Span {
        int g;       // group index along the axis
        int offset;  // first pixel inside the group (may be negative for tiles)
    };
    Group* NewGroups(int count);
    void FreeGroups();
    // Block of group (gx, gy) holding pixel (x, y) of the layer, unpacked.
    Blk& PixelBlock(Point p, int& lx, int& ly);
    bool TileOutside(Point p) const {
        return p.x + 63 < 0 || p.x >= width_ || p.y + 63 < 0 || p.y >= height_;
    }
    void PrepareForWrite(Group& g);
    template <class T>
    void ReadRectInto(Point layerAt, Point planeAt, int w, int h, TiledPlaneAccess<T>& plane);
    template <class T>
    void WriteRectFrom(Point planeAt, Point layerAt, int w, int h, TiledPlaneAccess<T>& plane);
    std::uint16_t PartFillState(const Group& g, int x0, int y0, int x1, int y1) const;

    Group* groups_ = nullptr;
    int cols_ = 0;
    int rows_ = 0;
    int width_ = 0;
    int height_ = 0;
};

extern template class TiledGrid<PixBlk16>;
extern template class TiledGrid<PixBlk8>;
extern template class TiledGrid<PixBlk1>;

// splitDepth of a body's block streams: small layers may split deeper.
inline int SplitDepthFor(int cols, int rows) {
    const std::int64_t n = std::int64_t{cols} * rows;
    return n <= 3 ? 2 : n <= 10 ? 1 : 0;
}

}  // namespace VQ
