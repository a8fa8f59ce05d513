// Outline tiles of masks: the inside pixels of a tile with a 4-neighbour
// outside, worked out eight pixels at a time on one-bit blocks, and the
// one-bit outline layer built from them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

namespace {

// Eight bytes hold one 64-pixel tile row of one-bit pixels, most significant bit first.
constexpr int kOutlineTile = FBitmap::kTileSize;
constexpr int kRowBytes = 8;

// These rows let RowOf return a row for a uniform block that has no storage; they are only ever
// read.
const std::uint8_t kClearRow[kRowBytes] = {0, 0, 0, 0, 0, 0, 0, 0};
const std::uint8_t kSetRow[kRowBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

const std::uint8_t* RowOf(const PixBlk1& b, int r) {
    if (b.HasData()) return b.Data() + r * kRowBytes;
    return b.Value() ? kSetRow : kClearRow;
}

// For example, x = 9 is byte 1 with mask 0x80 >> 1 = 0x40.
bool BitAt(const PixBlk1& b, int x, int y) { return (RowOf(b, y)[x >> 3] & (0x80 >> (x & 7))) != 0; }

// Clears every bit of b outside the rectangle r, both in tile coordinates.
void KeepInside(PixBlk1& b, int x1, int y1, int x2, int y2) {
    // Storage is made first so that a uniform block can have bits cleared. The rectangle may reach
    // past the tile, for example with a negative x1; that side then clears nothing. SetDirty and
    // CollapseIfUniform let an all-clear result become uniform again.
    b.MakeWritable();
    std::uint8_t* d = b.Data();
    for (int y = 0; y < kOutlineTile; ++y) {
        std::uint8_t* row = d + y * kRowBytes;
        if (y < y1 || y > y2) {
            std::memset(row, 0, kRowBytes);
            continue;
        }
        for (int x = 0; x < kOutlineTile; ++x)
            if (x < x1 || x > x2) row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
    }
    b.SetDirty(true);
    b.CollapseIfUniform();
}

// The thresholded source of the tile area at q, outside the content
// rectangle counting as outside whatever the threshold.
class InsideBits {
public:
    // The bounds are read once and reused for every tile computed. An invalid rectangle makes
    // every Compute give a clear block.
    InsideBits(FBitmap& layer, bool useAlpha, std::uint16_t threshold)
        : layer_(layer), useAlpha_(useAlpha), threshold_(threshold) {
        layer.GetBounds(content_);
        if (content_.IsValid()) content_ = content_.Normalized();
    }

    void Compute(PixBlk1& out, TmpPoint<int> q) {
        out = PixBlk1(0);
        if (!content_.IsValid()) return;
        const TmpRect<int> area(q.x, q.y, q.x + kOutlineTile - 1, q.y + kOutlineTile - 1);
        if (!area.Intersects(content_)) return;
        PixBlk16 source(0);
        if (useAlpha_)
            layer_.GetAlphaTile(source, q, FBitmap::kAlphaOwn);
        else
            layer_.GetTile(source, q);
        out.FromThreshold(source, threshold_);
        // Clipping is needed only when the tile sticks out of the content and some bit is set. The
        // content is moved into tile coordinates, so content starting at x 10 with q.x 0 clears
        // columns 0..9.
        const bool whole = area.x1 >= content_.x1 && area.x2 <= content_.x2 && area.y1 >= content_.y1 &&
                           area.y2 <= content_.y2;
        if (!whole && (out.HasData() || out.Value()))
            KeepInside(out, content_.x1 - q.x, content_.y1 - q.y, content_.x2 - q.x, content_.y2 - q.y);
    }

private:
    FBitmap& layer_;
    bool useAlpha_;
    std::uint16_t threshold_;
    TmpRect<int> content_;
};

// A neighbouring tile's bits, read on first use only.
class LazyBits {
public:
    // Each neighbour tile is thresholded at most once, and only when an edge test reaches it.
    LazyBits(InsideBits& source, TmpPoint<int> q) : source_(source), q_(q) {}
    const PixBlk1& Get() {
        if (!done_) {
            source_.Compute(bits_, q_);
            done_ = true;
        }
        return bits_;
    }

private:
    InsideBits& source_;
    TmpPoint<int> q_;
    PixBlk1 bits_;
    bool done_ = false;
};

}  // namespace

// A pixel is outline when it is inside and one of its four neighbours is outside. Neighbours
// across the tile border come from the adjacent tile.
void FBitmap::ComputeOutlineTile(PixBlk1& out, TmpPoint<int> p, bool useAlpha, std::uint16_t threshold) {
    out = PixBlk1(0);
    InsideBits inside(*this, useAlpha, threshold);
    PixBlk1 t;
    inside.Compute(t, p);
    t.CollapseIfUniform();
    if (!t.HasData() && t.Value() == 0) return;

    LazyBits left(inside, {p.x - kOutlineTile, p.y});
    LazyBits right(inside, {p.x + kOutlineTile, p.y});
    LazyBits above(inside, {p.x, p.y - kOutlineTile});
    LazyBits below(inside, {p.x, p.y + kOutlineTile});

    // After the collapse, a block without data is uniform and nonzero, so the tile is full. Border
    // pixel 0,i is then outline when column 63, row i of the left tile is clear; the other three
    // sides work the same way.
    if (!t.HasData()) {
        // A full tile: only its border can meet outside pixels.
        for (int i = 0; i < kOutlineTile; ++i)
            if (!BitAt(left.Get(), kOutlineTile - 1, i)) out.SetPixel(0, i, true);
        for (int i = 0; i < kOutlineTile; ++i)
            if (!BitAt(right.Get(), 0, i)) out.SetPixel(kOutlineTile - 1, i, true);
        for (int i = 0; i < kOutlineTile; ++i)
            if (!BitAt(above.Get(), i, kOutlineTile - 1)) out.SetPixel(i, 0, true);
        for (int i = 0; i < kOutlineTile; ++i)
            if (!BitAt(below.Get(), i, 0)) out.SetPixel(i, kOutlineTile - 1, true);
        return;
    }

    out.MakeWritable();
    std::uint8_t* o = out.Data();
    std::memset(o, 0, PixBlk1::kBytes);
    out.SetDirty(true);
    const std::uint8_t* bits = t.Data();
    for (int r = 0; r < kOutlineTile; ++r) {
        const std::uint8_t* row = bits + r * kRowBytes;
        // A row with no set bit holds no outline, so its neighbour rows are never fetched.
        bool any = false;
        for (int k = 0; k < kRowBytes && !any; ++k) any = row[k] != 0;
        if (!any) continue;
        // Row 0 takes the tile above's row 63, and row 63 takes the tile below's row 0.
        const std::uint8_t* up = r > 0 ? row - kRowBytes : RowOf(above.Get(), kOutlineTile - 1);
        const std::uint8_t* down = r < kOutlineTile - 1 ? row + kRowBytes : RowOf(below.Get(), 0);
        std::uint8_t* dst = o + r * kRowBytes;
        // Vertical test: a set bit stays when the pixel above or below it is clear.
        for (int k = 0; k < kRowBytes; ++k)
            dst[k] = static_cast<std::uint8_t>(row[k] & (~up[k] | ~down[k]));
        for (int k = 0; k < kRowBytes; ++k) {
            const unsigned f = row[k];
            if (!f) continue;
            // g: each pixel's right neighbour; h: its left neighbour.
            unsigned g = (f << 1) & 0xFF;
            // The left shift leaves bit 0, the byte's last pixel, without a right neighbour. That
            // neighbour comes from the next byte's high bit or, in the last byte, from column 0 of
            // the right tile.
            if (f & 0x01) {
                const bool next = k < kRowBytes - 1 ? (row[k + 1] & 0x80) != 0 : BitAt(right.Get(), 0, r);
                if (next) g |= 0x01;
            }
            unsigned h = f >> 1;
            // Bit 7 likewise takes its left neighbour from the previous byte's low bit, or from
            // column 63 of the left tile.
            if (f & 0x80) {
                const bool prev = k > 0 ? (row[k - 1] & 0x01) != 0 : BitAt(left.Get(), kOutlineTile - 1, r);
                if (prev) h |= 0x80;
            }
            // For example, f = 00111000 gives g = 01110000 and h = 00011100, which keeps 00101000:
            // the two ends of the run.
            dst[k] = static_cast<std::uint8_t>(dst[k] | (f & (~h | ~g)));
        }
    }
}

FBitmap1Bit* FBitmap::BuildOutlineMask(bool fromMask, int threshold) {
    // Nothing to outline on a layer without a size of its own.
    if (width <= 0 || height <= 0) return nullptr;
    // Without a mask the whole layer counts as selected, so its outline is a one-pixel frame.
    if (fromMask && !mask) {
        auto frame = std::make_unique<FBitmap1Bit>(width, height, std::uint8_t{1});
        for (int x = 0; x < width; ++x) {
            frame->SetValue({x, 0}, 0xFFFF, false);
            frame->SetValue({x, height - 1}, 0xFFFF, false);
        }
        for (int y = 1; y < height - 1; ++y) {
            frame->SetValue({0, y}, 0xFFFF, false);
            frame->SetValue({width - 1, y}, 0xFFFF, false);
        }
        return frame.release();
    }
    FBitmap* source = fromMask ? mask : this;
    if (!source->IsNBit()) return nullptr;
    auto outline = std::make_unique<FBitmap1Bit>(width, height, std::uint8_t{1});
    // No sample reaches a threshold above the sample range.
    if (threshold > 0xFFFF) return outline.release();
    // Negative thresholds clamp to 0.
    const auto level = static_cast<std::uint16_t>(std::max(threshold, 0));
    // Fill states tell which tiles can carry outline bits; with a threshold
    // of 0 an empty tile is inside everywhere, so they do not.
    const bool skipQuiet = level != 0;
    // The grid stores tiles in groups of 4 x 4 blocks: tile 5,6 goes to group 1,1, block 1,2.
    FBitmap1Bit::Grid& grid = outline->GetGrid();
    const int columns = (width - 1) / kOutlineTile + 1;
    const int rows = (height - 1) / kOutlineTile + 1;
    PixBlk1 bits;
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < columns; ++tx) {
            const TmpPoint<int> p(tx * kOutlineTile, ty * kOutlineTile);
            // Skipped tiles stay clear. An empty tile, or a full one whose four neighbours are
            // full, has no inside pixel next to an outside one.
            if (skipQuiet && !source->IsEdgeTile(p, false)) continue;
            source->GetOutlineTile1(bits, p, false, level);
            // A fresh layer: no undo, and nobody to tell yet.
            grid.GroupAt(tx / 4, ty / 4).SetBlock(tx % 4, ty % 4, bits);
        }
    return outline.release();
}

// Once built, the outline is kept whatever later arguments are passed; a failed build leaves it
// null, so the next call tries again.
void FBitmap::EnsureOutlineMask(bool useMask, std::uint16_t threshold) {
    if (outlineMask) return;
    outlineMask = BuildOutlineMask(useMask, threshold);
}

// An empty tile is never an edge and a partly filled tile always is. A full tile is an edge only
// when a tile beside it is not full.
bool FBitmap::IsEdgeTile(TmpPoint<int> p, bool useAreaState) {
    auto state = [&](TmpPoint<int> q) {
        return useAreaState ? GetAreaFillStateAt(q, kAlphaAll) : GetTileFillState(q);
    };
    const std::uint16_t s = state(p);
    if (s == kFillEmpty) return false;
    if (s != kFillFull) return true;
    const TmpPoint<int> around[4] = {
        {p.x, p.y - kOutlineTile}, {p.x, p.y + kOutlineTile}, {p.x + kOutlineTile, p.y}, {p.x - kOutlineTile, p.y}};
    for (const TmpPoint<int>& q : around)
        if (state(q) != kFillFull) return true;
    return false;
}

}  // namespace VQ
