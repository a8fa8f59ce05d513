#pragma once
// The state shared by the flood fills: the fill's bounds and colour ranges,
// and a lazily made record per 64 x 64 tile with the tile's coverage and
// three bit masks (pixels that match, pixels filled, pixels queued).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pixels/pix_blk.h"
#include "engine/tools/flood_fill.h"

namespace VQ {

// 4096 bits, row-major, most significant bit first in each byte. A uniform
// mask keeps only its bit until one bit is set.
class FillMask {
public:
    bool Get(int x, int y) const {
        if (uniform_) return bit_;
        return (bytes_[y * 8 + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    void Set(int x, int y) {
        if (uniform_) {
            if (bit_) return;
            Expand();
        }
        bytes_[y * 8 + (x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    void SetUniform(bool bit) {
        uniform_ = true;
        bit_ = bit;
    }
    bool IsUniform() const { return uniform_; }
    bool UniformBit() const { return bit_; }
    // Bytes for a mask being computed; the caller fills all 512.
    std::uint8_t* Bytes() {
        uniform_ = false;
        return bytes_;
    }
    // Becomes uniform when every byte is 0x00 or every byte is 0xFF.
    void CollapseIfUniform();

private:
    void Expand();

    std::uint8_t bytes_[512];
    bool uniform_ = true;
    bool bit_ = false;
};

struct FillTile {
    TmpPoint<int> position;  // pixel position of the tile's corner
    PixBlk16 result{0};
    FillMask match;
    FillMask done;
    FillMask queued;
};

class FillContext {
public:
    explicit FillContext(FloodFill& sink) : sink(sink) {}

    // The tile holding the pixel, made (and with readSource, matched) on
    // first touch. Pixels outside the bounds' tiles answer null.
    FillTile* TileAt(int x, int y);
    bool IsInside(int x, int y) const { return x >= bounds.x1 && x <= bounds.x2 && y >= bounds.y1 && y <= bounds.y2; }
    bool Matches(int x, int y) {
        FillTile* t = TileAt(x, y);
        return t && t->match.Get(x - t->position.x, y - t->position.y);
    }
    bool IsDone(int x, int y) {
        FillTile* t = TileAt(x, y);
        return t && t->done.Get(x - t->position.x, y - t->position.y);
    }
    std::uint16_t Result(FillTile& t, int x, int y) const { return t.result.GetPixel(x - t.position.x, y - t.position.y); }
    void SetResult(FillTile& t, int x, int y, std::uint16_t v) { t.result.SetPixel(x - t.position.x, y - t.position.y, v); }
    // Coverage of a non-matching pixel at the edge of the fill.
    std::uint16_t EdgeCoverage(int x, int y);
    bool IsOpaqueSeed() const { return seedAlpha >= kOpaqueSeedAlpha; }

    // Hands every touched tile's result to the sink.
    void FlushTiles();
    // Forgets every tile (a fresh table).
    void DropTiles();

    FloodFill& sink;
    std::vector<std::unique_ptr<FillTile>> tiles;
    std::vector<std::uint16_t> ranges;  // low, high per channel
    TmpRect<int> bounds;
    std::uint16_t seedAlpha = 0;
    ChannelValues seedColor;
    int tolerance = 0;
    int softness = 0;
    int tileLeft = 0;
    int tileTop = 0;
    int columns = 0;
    int rows = 0;
    int touchedLeft = 0, touchedRight = -1, touchedTop = 0, touchedBottom = -1;
    bool readSource = true;

private:
    void ComputeMatch(FillTile& t);
    void ComputeOpaqueMatch(FillTile& t, const PixBlk16Planes& planes, const PixBlk16& alpha);
    void ComputeTransparentMatch(FillTile& t, const PixBlk16& alpha);
};

// Checks the seed and builds the context; false when the fill must not run.
bool PrepareFill(FillContext& context, const FloodFillArgs& args);

}  // namespace VQ
