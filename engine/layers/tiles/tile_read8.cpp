// The display's 8-bit tile read: blocks narrowed straight into the tile.
#include "engine/layers/tiles/tile_read8.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/archive.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_record.h"

namespace VQ {

namespace {

// These match a group of 4 × 4 blocks, 64 pixels on a side.
constexpr int kRead8GroupSide = 256;
constexpr int kRead8BlockSide = 64;

// Narrowing keeps the high byte, e.g. 0x12FF → 0x12.
std::uint8_t HighByte(std::uint16_t raw) { return static_cast<std::uint8_t>(raw >> 8); }

// A kept 16-bit block's record as an 8-bit tile, the same samples
// Read + ToTile8 give; false for a method left to that road (raw samples).
bool ReadKeptRecordAs8(const PackedBlock& kept, PixBlk8& out) {
    // Only the header is read first; the method picks the road. Uniform and high-byte records need
    // no 16-bit decode. A coded record is decoded into a stack buffer and narrowed, and the result
    // is marked not dirty.
    MemArc arc(static_cast<const void*>(kept.data), kept.size);
    const BlockRecordHeader header = ReadBlockRecordHeader(arc);
    const std::uint8_t method = header.method;
    if (method == BlockRecordMethod::kUniform) {
        out.SetUniform(header.uniform);
        return true;
    }
    if (method == BlockRecordMethod::kHighBytes) {
        PixBlk8 high;
        high.Read(arc);
        out = high;
        return true;
    }
    if (method != BlockRecordMethod::kCoded) return false;
    alignas(64) std::uint16_t samples[PixBlk16::kSamples];
    DecodeBlock16(PixBlk16::kSide, PixBlk16::kSide, samples, arc);
    out.SetUniform(0);
    NarrowSamples16(samples, out.WritableData(false), PixBlk16::kSamples);
    out.SetDirty(false);
    return true;
}

void AlignedBlockAs8(TiledGrid<PixBlk16>&, PixBlk8& out, TileGroup<PixBlk16>& g, int i) {
    // This is the fast path for kept records. For other methods the kept bytes are decoded into a
    // local block, not through DropKept, so the group stays packed.
    if (g.HasKept(i) && ReadKeptRecordAs8(g.Kept(i), out)) return;
    PixBlk16 decoded;
    const PixBlk16* b = &g.Block(i);
    if (g.HasKept(i)) {
        // Read whole, the kept bytes stay kept.
        MemArc kept(static_cast<const void*>(g.Kept(i).data), g.Kept(i).size);
        TiledGrid<PixBlk16>::Traits::Read(decoded, kept);
        b = &decoded;
    }
    if (!b->HasStorage()) {
        out.SetUniform(b->Uniform());
        return;
    }
    // The dirty flag of a stored block carries over to the narrowed tile.
    const bool dirty = b->IsDirty();
    out.SetUniform(0);
    NarrowSamples16(b->Data(), out.WritableData(false), PixBlk16::kSamples);
    out.SetDirty(dirty);
}

void AlignedBlockAs8(TiledGrid<PixBlk8>&, PixBlk8& out, TileGroup<PixBlk8>& g, int i) {
    // Kept 8-bit bytes are decoded into a temporary; the group keeps them packed.
    if (!g.HasKept(i)) {
        out = g.Block(i);
        return;
    }
    PixBlk8 decoded;
    MemArc kept(static_cast<const void*>(g.Kept(i).data), g.Kept(i).size);
    TiledGrid<PixBlk8>::Traits::Read(decoded, kept);
    out = decoded;
}

// One block's (or uniform group's) part of an off-grid tile: rows of w
// samples from src (64 apart), or value without src.
template <class S>
struct TilePart8 {
    // When src is null the part is filled with value. tx and ty place the part inside the tile.
    const S* src;
    std::uint8_t value;
    int tx, ty, w, h;
};

void CopyPartRows(const std::uint16_t* src, std::uint8_t* dst, int w, int h) {
    // Source and tile rows are both 64 samples apart.
    for (int y = 0; y < h; ++y) NarrowSamples16(src + y * kRead8BlockSide, dst + y * kRead8BlockSide, w);
}
void CopyPartRows(const std::uint8_t* src, std::uint8_t* dst, int w, int h) {
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + y * kRead8BlockSide, src + y * kRead8BlockSide, static_cast<std::size_t>(w));
}

template <class Blk>
void ReadTileOffGrid(TiledGrid<Blk>& grid, PixBlk8& out, TmpPoint<int> p) {
    using S = typename Blk::Sample;
    using Traits = typename TiledGrid<Blk>::Traits;
    // FloorDiv rounds toward minus infinity, so tiles partly left of or above the grid work. For
    // example, p.x = -10 gives groups 0..0, and p.x = 230 gives groups 0..1, capped to the last
    // column.
    const int gx0 = std::max(0, FloorDiv(p.x, kRead8GroupSide));
    const int gx1 = std::min(grid.Cols() - 1, std::max(0, FloorDiv(p.x + 63, kRead8GroupSide)));
    const int gy0 = std::max(0, FloorDiv(p.y, kRead8GroupSide));
    const int gy1 = std::min(grid.Rows() - 1, std::max(0, FloorDiv(p.y + 63, kRead8GroupSide)));
    // A 64 x 64 tile meets at most 2 x 2 blocks, so at most four parts.
    TilePart8<S> parts[4];
    int count = 0, area = 0;
    bool allUniform = true;
    auto add = [&](const TilePart8<S>& part) {
        if (count == 4) return;
        parts[count++] = part;
        area += part.w * part.h;
        // allUniform turns false once a part has samples or a value other than the first part's.
        if (part.src || part.value != parts[0].value || parts[0].src) allUniform = false;
    };
    for (int gy = gy0; gy <= gy1; ++gy) {
        for (int gx = gx0; gx <= gx1; ++gx) {
            auto& g = grid.GroupAt(gx, gy);
            // ox and oy place the tile origin in group coordinates; x0..x1 and y0..y1 are the
            // tile's pixels inside this group.
            const int ox = p.x - gx * kRead8GroupSide, oy = p.y - gy * kRead8GroupSide;
            const int x0 = std::max(ox, 0), x1 = std::min(ox + 63, kRead8GroupSide - 1);
            const int y0 = std::max(oy, 0), y1 = std::min(oy + 63, kRead8GroupSide - 1);
            if (x0 > x1 || y0 > y1) continue;
            if (g.IsUniform()) {
                // A uniform group contributes one part with its high byte.
                add({nullptr, HighByte(g.BlockValue()), x0 - ox, y0 - oy, x1 - x0 + 1, y1 - y0 + 1});
                continue;
            }
            for (int by = y0 >> 6; by <= y1 >> 6; ++by) {
                for (int bx = x0 >> 6; bx <= x1 >> 6; ++bx) {
                    const int bx0 = bx * kRead8BlockSide, by0 = by * kRead8BlockSide;
                    const int sx0 = std::max(x0, bx0), sy0 = std::max(y0, by0);
                    const int sx1 = std::min(x1, bx0 + 63), sy1 = std::min(y1, by0 + 63);
                    const int i = by * 4 + bx;
                    // part.src points into the block's pixels, so a kept block must be decoded
                    // here, and the group loses that kept record.
                    g.DropKept(i);
                    const Blk& b = g.Block(i);
                    TilePart8<S> part{nullptr, 0, sx0 - ox, sy0 - oy, sx1 - sx0 + 1, sy1 - sy0 + 1};
                    if (Traits::HasStorage(b))
                        part.src = b.Data() + (sy0 - by0) * kRead8BlockSide + (sx0 - bx0);
                    else
                        part.value = HighByte(Traits::Uniform(b));
                    add(part);
                }
            }
        }
    }
    // Without parts, out is left as it was.
    if (count == 0) return;
    // Full coverage (4096 samples) means the tile lies wholly inside the grid.
    const bool covered = area == PixBlk8::kSamples;
    if (allUniform) {
        // × 257 repeats the byte in both halves, e.g. 0x12 → 0x1212.
        const std::uint16_t value = static_cast<std::uint16_t>(parts[0].value * 257);
        if (covered) {
            out.SetUniform(value);
            return;
        }
        // If the tile is only partly covered and out already holds the same uniform sample,
        // nothing changes.
        if (!out.HasStorage() && out.UniformSample() == parts[0].value) return;
    }
    // Parts covering the tile write every sample: no fill first.
    if (covered) out.SetUniform(0);
    std::uint8_t* d = out.WritableData(!covered);
    for (int k = 0; k < count; ++k) {
        const TilePart8<S>& part = parts[k];
        std::uint8_t* at = d + part.ty * kRead8BlockSide + part.tx;
        if (part.src) {
            CopyPartRows(part.src, at, part.w, part.h);
        } else {
            for (int y = 0; y < part.h; ++y)
                std::memset(at + y * kRead8BlockSide, part.value, static_cast<std::size_t>(part.w));
        }
    }
}

template <class Blk>
void ReadTile8(TiledGrid<Blk>& grid, PixBlk8& out, TmpPoint<int> p) {
    // A tile wholly outside the grid leaves out untouched.
    if (p.x + 63 < 0 || p.x >= grid.Width() || p.y + 63 < 0 || p.y >= grid.Height()) return;
    if ((p.x & 63) == 0 && (p.y & 63) == 0) {
        // One block of one group (p lies inside the grid here).
        auto& g = grid.GroupAt(p.x / kRead8GroupSide, p.y / kRead8GroupSide);
        if (g.IsUniform()) {
            out.SetUniform(g.BlockValue());
            return;
        }
        // For example, p = (320, 64) is group (1, 0), bx = (320 & 255) >> 6 = 1 and by = 1, so i =
        // 5.
        const int i = ((p.y & 255) >> 6) * 4 + ((p.x & 255) >> 6);
        AlignedBlockAs8(grid, out, g, i);
        return;
    }
    ReadTileOffGrid(grid, out, p);
}

}  // namespace

// Shifting right by 8 leaves each lane in 0..255, so the saturating pack loses nothing; each step
// narrows 16 samples.
void NarrowSamples16(const std::uint16_t* from, std::uint8_t* to, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i lo = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(lo, hi));
    }
    // A part's short row ends in one more vector over samples already done.
    if (i < n && n >= 16) {
        // For example, n = 40: the loop does 0..31, then this redoes 24..39, writing identical
        // bytes over 24..31. When n < 16, the scalar loop does it all.
        i = n - 16;
        const __m128i lo = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(lo, hi));
        return;
    }
#endif
    for (; i < n; ++i) to[i] = static_cast<std::uint8_t>(from[i] >> 8);
}

// These are the two depths the display reads as 8-bit tiles.
void ReadGridTile8(TiledGrid<PixBlk16>& grid, PixBlk8& out, TmpPoint<int> p) { ReadTile8(grid, out, p); }
void ReadGridTile8(TiledGrid<PixBlk8>& grid, PixBlk8& out, TmpPoint<int> p) { ReadTile8(grid, out, p); }

}  // namespace VQ
