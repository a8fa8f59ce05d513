// Raw pixel, row, rectangle and tile operations of the tiled grid.
//
// Writes follow one pattern: a uniform group that would keep its value is
// left alone and unmarked; otherwise the group is expanded, each touched
// block unpacked (or, when replaced whole, its kept bytes dropped unread),
// given storage of its own, written, and the group marked modified.

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tiled_grid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VQ {

namespace {

// A group is 256 x 256 layer pixels held as 4 x 4 blocks of 64. The shifts by 8 and masks with 255
// used throughout assume this value, and the shifts by 6 and masks with 63 assume kBlockSide.
constexpr int kGroupSide = 256;
constexpr int kBlockSide = 64;
// Far beyond any layer the engine makes; keeps the group count's arithmetic in range.
constexpr std::int64_t kMaxGroups = 1 << 24;

// Row-major index of the block holding group pixel (lx, ly), with lx and ly in 0..255. For
// example, (130, 70) is block row 1, column 2, so index 6.
inline int BlockIndex(int lx, int ly) { return (ly >> 6) * 4 + (lx >> 6); }

// The touched range of groups along one axis for a tile starting at t.
inline void TileGroupRange(int t, int groups, int& first, int& last) {
    // FloorDiv rounds toward minus infinity, so a tile starting left of or above the grid maps to
    // group -1 before the clamp. t = -10 gives first 0 and last FloorDiv(53, 256) = 0. t = 200
    // gives groups 0 and 1, since 263 >> 8 is 1. The min clips a tile that runs past the last
    // group.
    first = std::max(0, FloorDiv(t, kGroupSide));
    last = std::min(groups - 1, std::max(0, FloorDiv(t + 63, kGroupSide)));
}

// A raw value as a sample of a tile or plane of T, and back.
template <class T>
T PlaneSample(std::uint16_t raw) {
    // An 8-bit sample keeps the raw value's high byte, so 0xABCD becomes 0xAB. A 16-bit sample is
    // the raw value unchanged.
    return static_cast<T>(sizeof(T) == 1 ? raw >> 8 : raw);
}
template <class T>
std::uint16_t RawOfPlane(T s) {
    // Multiplying by 257 repeats the byte in both halves: 0xAB becomes 0xABAB and 0xFF becomes
    // 0xFFFF. PlaneSample of that result gives the byte back.
    return static_cast<std::uint16_t>(sizeof(T) == 1 ? s * 257 : s);
}

// Calls fn(i, bx, by, sx0, sy0, sx1, sy1) for each block of a group that the
// group rectangle (x0, y0)-(x1, y1) touches: its index, its origin and the
// part touched, all in group coordinates.
template <class Fn>
inline void ForEachBlockPart(int x0, int y0, int x1, int y1, Fn fn) {
    // The coordinates must lie in 0..255 so that block indices stay in 0..15. For example, (40,
    // 0)-(103, 63) calls fn twice: block 0 with part 40..63 and block 1 with part 64..103.
    for (int by = y0 >> 6; by <= y1 >> 6; ++by) {
        for (int bx = x0 >> 6; bx <= x1 >> 6; ++bx) {
            const int ox = bx * kBlockSide, oy = by * kBlockSide;
            fn(by * 4 + bx, ox, oy, std::max(x0, ox), std::max(y0, oy), std::min(x1, ox + 63),
               std::min(y1, oy + 63));
        }
    }
}

// Walks count pixels of a row from (x, y): group(g, x, inGroup) for each
// group's part, then run(lx, len) for each block's part in it, lx in group
// coordinates.
template <class Grid, class GroupFn>
inline void ForEachRowGroup(Grid& grid, int x, int y, int count, GroupFn group) {
    for (int n = count; n > 0;) {
        // Each part stops at the group's right edge. x = 250 with count 20 gives 6 pixels in group
        // column 0, then 14 from x = 256 in column 1. The row stays in group row y >> 8
        // throughout.
        const int inGroup = std::min(n, kGroupSide - (x & 255));
        group(grid.GroupAt(x >> 8, y >> 8), x, inGroup);
        x += inGroup;
        n -= inGroup;
    }
}
template <class RunFn>
inline void ForEachBlockRun(int x, int inGroup, RunFn run) {
    // Runs stop at block edges: 10 pixels from lx = 60 give a run of 4 at 60 and a run of 6 at 64.
    // lx is a group coordinate, so callers take lx & 63 for the block column and BlockIndex for
    // the block.
    for (int done = 0; done < inGroup;) {
        const int lx = (x + done) & 255;
        const int len = std::min(inGroup - done, kBlockSide - (lx & 63));
        run(lx, len);
        done += len;
    }
}

// Fills w x h samples at dst (stride 64) with v.
template <class T>
void FillPart(T* dst, int stride, int w, int h, T v) {
    // Rows are stride samples apart: tiles pass kBlockSide, and planes pass their own stride. A w
    // or h of zero or less writes nothing.
    for (int y = 0; y < h; ++y) std::fill_n(dst + y * stride, w, v);
}

}  // namespace

// ------------------------------------------------------------- grid life

template <class Blk>
TiledGrid<Blk>::TiledGrid(int width, int height, bool withGroups) : width_(width), height_(height) {
    // The count is rounded up to whole groups in 64-bit arithmetic, and negative sizes count as 0.
    // Width 300 gives (300 + 255) / 256 = 2 columns.
    cols_ = static_cast<int>((std::int64_t{std::max(width, 0)} + 255) / kGroupSide);
    rows_ = static_cast<int>((std::int64_t{std::max(height, 0)} + 255) / kGroupSide);
    // The counts are zeroed so that every loop over cols_ * rows_ sees no groups, while width_ and
    // height_ keep the layer size.
    if (!withGroups) {
        cols_ = rows_ = 0;
        return;
    }
    // The product is tested in 64 bits before it is used as an int. Above kMaxGroups the grid
    // throws ErrNoMemory instead of allocating.
    if (std::int64_t{cols_} * rows_ > kMaxGroups) throw ErrNoMemory;
    groups_ = NewGroups(cols_ * rows_);
}

template <class Blk>
TiledGrid<Blk>::~TiledGrid() {
    FreeGroups();
}

template <class Blk>
typename TiledGrid<Blk>::Group* TiledGrid<Blk>::NewGroups(int count) {
    // An empty layer has no groups and a null array. FreeGroups and the whole-grid loops accept
    // this.
    if (count <= 0) return nullptr;
    // The storage is raw memory with each group placement-constructed in it, which is why
    // FreeGroups destroys the groups by hand before freeing.
    auto* groups = static_cast<Group*>(VQGlobal::Alloc(sizeof(Group) * std::size_t(count)));
    int made = 0;
    try {
        // If a constructor throws, the groups made so far are destroyed in reverse order and the
        // storage freed before rethrowing.
        for (; made < count; ++made) new (groups + made) Group();
    } catch (...) {
        while (made > 0) groups[--made].~Group();
        VQGlobal::Free(groups);
        throw;
    }
    return groups;
}

template <class Blk>
void TiledGrid<Blk>::FreeGroups() {
    if (!groups_) return;
    // Groups are destroyed in reverse order of construction, over cols_ * rows_. That product must
    // still equal the count given to NewGroups.
    for (int i = cols_ * rows_ - 1; i >= 0; --i) groups_[i].~Group();
    VQGlobal::Free(groups_);
    groups_ = nullptr;
}

template <class Blk>
void TiledGrid<Blk>::Swap(TiledGrid& other) {
    // Only the pointer and the sizes are exchanged; no group is moved.
    std::swap(groups_, other.groups_);
    std::swap(cols_, other.cols_);
    std::swap(rows_, other.rows_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
}

// ------------------------------------------------------------- pixels

template <class Blk>
Blk& TiledGrid<Blk>::PixelBlock(Point p, int& lx, int& ly) {
    // The caller must already have the group non-uniform: GetValue checks this, and SetValue
    // expands the group.
    Group& g = GroupAt(p.x >> 8, p.y >> 8);
    const int i = BlockIndex(p.x & 255, p.y & 255);
    // Unpacks block i from its kept record, if it has one, so that its handle can be read or
    // written. This is why the readers are not const.
    g.DropKept(i);
    lx = p.x & 63;
    ly = p.y & 63;
    return g.Block(i);
}

template <class Blk>
std::uint16_t TiledGrid<Blk>::GetValue(Point p) {
    Group& g = GroupAt(p.x >> 8, p.y >> 8);
    // A uniform group answers without touching any block.
    if (g.IsUniform()) return g.BlockValue();
    int lx, ly;
    const Blk& b = PixelBlock(p, lx, ly);
    return Traits::Get(b, lx, ly);
}

template <class Blk>
void TiledGrid<Blk>::SetValue(Point p, std::uint16_t value) {
    Group& g = GroupAt(p.x >> 8, p.y >> 8);
    // Setting a uniform group to its own value leaves it unexpanded and unmarked.
    if (g.IsUniform() && g.Value() == value) return;
    g.Expand();
    g.SetModified(true);
    int lx, ly;
    Blk& b = PixelBlock(p, lx, ly);
    // A uniform block that already stores the value is left without storage. On an 8-bit grid,
    // value 0x12FF normalises to 0x12 * 257 = 0x1212, so a block uniform 0x1212 takes no write.
    if (!Traits::HasStorage(b) && Traits::Uniform(b) == Traits::NormalizeValue(value)) return;
    // The block gets storage filled with its uniform value, so the other pixels keep it, and is
    // marked dirty before the single Set.
    Traits::Writable(b);
    Traits::Set(b, lx, ly, value);
}

template <class Blk>
void TiledGrid<Blk>::Get2x2(Point p, std::uint16_t out[4]) {
    // Order is top-left, right, below, then diagonal. Each value goes through GetValue, so the
    // square may straddle block and group edges, but all four pixels must lie in the grid.
    out[0] = GetValue(p);
    out[1] = GetValue({p.x + 1, p.y});
    out[2] = GetValue({p.x, p.y + 1});
    out[3] = GetValue({p.x + 1, p.y + 1});
}

template <class Blk>
void TiledGrid<Blk>::Get4x4(Point p, std::uint16_t out[16]) {
    // Row-major order: out[y * 4 + x] is the pixel at (p.x + x, p.y + y).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) out[y * 4 + x] = GetValue({p.x + x, p.y + y});
}

// ------------------------------------------------------------- tiles

namespace {

// dst[x] = src[x] * 257: a byte paired with itself is that word.
inline void WidenRow(std::uint16_t* dst, const std::uint8_t* src, int w) {
    // Unpacking a vector with itself interleaves each byte with its copy, which gives the
    // little-endian word b * 257. Each 16 bytes become two stores of 8 words. The scalar loop
    // handles the rest of the row, or all of it without SSE2.
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_unpacklo_epi8(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 8), _mm_unpackhi_epi8(v, v));
    }
#endif
    for (; x < w; ++x) dst[x] = static_cast<std::uint16_t>(src[x] * 257);
}

// Copies the part of block b starting at (bx, by) of size w x h into the
// tile handle at (tx, ty); a uniform part equal to a uniform tile changes nothing.
// fill: whether the tile's samples must start as its uniform value when it
// takes storage (false when every part of it is written afterwards); skipped
// is set when a part is left to the tile's uniform value.
template <class Traits, class Blk, class Tile>
void CopyBlockPartToTile(const Blk& b, int bx, int by, Tile& tile, int tx, int ty, int w, int h, bool fill,
                         bool& skipped) {
    using TS = typename Tile::Sample;
    if (!Traits::HasStorage(b)) {
        const std::uint16_t v = Traits::Uniform(b);
        // A tile that is still uniform with this stored value needs no write. skipped tells later
        // parts to fill the tile with its uniform value when it takes storage, because the skipped
        // area exists only as that value.
        if (!tile.HasStorage() && tile.Uniform() == Tile::NormalizeUniform(v)) {
            skipped = true;
            return;
        }
        // The part is filled with the block's value as a tile sample. Its rows are kBlockSide
        // apart in the tile.
        FillPart(tile.WritableData(fill) + ty * kBlockSide + tx, kBlockSide, w, h, PlaneSample<TS>(v));
        return;
    }
    TS* d = tile.WritableData(fill);
    if constexpr (std::is_same_v<Blk, PixBlk16> || std::is_same_v<Blk, PixBlk8>) {
        // Whole rows from the block's own samples: a tile off the grid reads
        // up to four block parts, and this is most of compositing's time.
        using BS = typename Blk::Sample;
        // Both the block and the tile use stride 64. The source starts at the part's corner in the
        // block, and the destination at its place in the tile.
        const BS* src = b.Data() + by * kBlockSide + bx;
        TS* dst = d + ty * kBlockSide + tx;
        for (int y = 0; y < h; ++y, src += kBlockSide, dst += kBlockSide) {
            // Equal sizes are copied. An 8-bit block read into a 16-bit tile is widened, and a
            // 16-bit block read into an 8-bit tile keeps each high byte.
            if constexpr (sizeof(BS) == sizeof(TS)) {
                std::memcpy(dst, src, static_cast<std::size_t>(w) * sizeof(TS));
            } else if constexpr (sizeof(TS) == 2) {
                WidenRow(dst, src, w);
            } else {
                for (int x = 0; x < w; ++x) dst[x] = static_cast<TS>(src[x] >> 8);
            }
        }
    } else {
        // Bits are read one at a time as 0 or 0xFFFF, then converted to the tile's depth.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                d[(ty + y) * kBlockSide + tx + x] = PlaneSample<TS>(Traits::Get(b, bx + x, by + y));
    }
}

// A tile of either depth at any position, read through the grid's public face.
template <class Blk, class Tile>
void GetTileOf(TiledGrid<Blk>& grid, Tile& out, TmpPoint<int> p) {
    using Traits = TiledBlockTraits<Blk>;
    // The tile's sample size picks the conversion, so one body serves GetTile and GetTile8.
    auto ToTile = [](const Blk& b, Tile& tile) {
        if constexpr (sizeof(typename Tile::Sample) == 1) Traits::ToTile8(b, tile);
        else Traits::ToTile16(b, tile);
    };
    int gx0, gx1, gy0, gy1;
    TileGroupRange(p.x, grid.Cols(), gx0, gx1);
    TileGroupRange(p.y, grid.Rows(), gy0, gy1);
    // A uniform answer replaces all 4096 samples. It is taken only for a tile wholly inside the
    // layer; for any other tile, pixels that no group covers keep out's earlier content.
    const bool inside = p.x >= 0 && p.y >= 0 && p.x + 63 < grid.Width() && p.y + 63 < grid.Height();
    // If every touched group is uniform with the same value, the tile becomes that uniform value
    // with no storage. For example, a tile at (200, 0) spans groups (0, 0) and (1, 0); if both are
    // uniform 0, the tile is uniform 0.
    if (inside && grid.GroupAt(gx0, gy0).IsUniform()) {
        const std::uint16_t v = grid.GroupAt(gx0, gy0).BlockValue();
        bool same = true;
        for (int gy = gy0; gy <= gy1 && same; ++gy)
            for (int gx = gx0; gx <= gx1 && same; ++gx)
                same = grid.GroupAt(gx, gy).IsUniform() && grid.GroupAt(gx, gy).BlockValue() == v;
        if (same) {
            out.SetUniform(v);
            return;
        }
    }
    // A tile inside the grid has every sample written by its parts once it
    // takes storage, unless a part was left to its uniform value before.
    bool skipped = false;
    for (int gy = gy0; gy <= gy1; ++gy) {
        for (int gx = gx0; gx <= gx1; ++gx) {
            auto& g = grid.GroupAt(gx, gy);
            // Storage taken while the tile is inside and nothing has been skipped need not start
            // filled, because its parts write every sample.
            const bool fill = !inside || skipped;
            const int ox = p.x - gx * kGroupSide, oy = p.y - gy * kGroupSide;
            // The tile's overlap with this group, in group coordinates.
            const int x0 = std::max(ox, 0), x1 = std::min(ox + 63, 255);
            const int y0 = std::max(oy, 0), y1 = std::min(oy + 63, 255);
            if (g.IsUniform()) {
                const std::uint16_t v = Tile::NormalizeUniform(g.BlockValue());
                if (!out.HasStorage() && out.Uniform() == v) {
                    skipped = true;
                    continue;
                }
                // With ox and oy in 0..192 the tile lies wholly in this group and can become
                // uniform outright. Otherwise only the overlap is filled: ox = 200 fills 56
                // columns starting at tile column 0.
                if (ox >= 0 && ox <= 192 && oy >= 0 && oy <= 192) {
                    out.SetUniform(v);
                } else {
                    FillPart(out.WritableData(fill) + (y0 - oy) * kBlockSide + (x0 - ox), kBlockSide,
                             x1 - x0 + 1, y1 - y0 + 1, PlaneSample<typename Tile::Sample>(v));
                }
                continue;
            }
            // Here the tile is exactly block i of this group, so the whole block is converted, or
            // shared at equal depth, through ToTile.
            if ((ox & 63) == 0 && (oy & 63) == 0) {
                const int i = BlockIndex(ox, oy);
                if (g.HasKept(i)) {
                    // Read whole, the kept bytes stay kept.
                    Blk decoded;
                    // The record is decoded into a local block from the kept bytes, so the group
                    // keeps its packed form.
                    MemArc kept(static_cast<const void*>(g.Kept(i).data), g.Kept(i).size);
                    Traits::Read(decoded, kept);
                    ToTile(decoded, out);
                } else {
                    ToTile(g.Block(i), out);
                }
                continue;
            }
            // Off the block grid, each touched block is unpacked and its part copied. Later parts
            // fill when an earlier one was skipped.
            ForEachBlockPart(x0, y0, x1, y1, [&](int i, int bx, int by, int sx0, int sy0, int sx1, int sy1) {
                g.DropKept(i);
                CopyBlockPartToTile<Traits>(g.Block(i), sx0 - bx, sy0 - by, out, sx0 - ox, sy0 - oy,
                                            sx1 - sx0 + 1, sy1 - sy0 + 1, !inside || skipped, skipped);
            });
        }
    }
}

}  // namespace

template <class Blk>
void TiledGrid<Blk>::GetTile(PixBlk16& out, Point p) {
    // A tile wholly outside the layer leaves out as it was.
    if (TileOutside(p)) return;
    GetTileOf(*this, out, p);
}

template <class Blk>
void TiledGrid<Blk>::GetTile8(PixBlk8& out, Point p) {
    if (TileOutside(p)) return;
    GetTileOf(*this, out, p);
}

template <class Blk>
void TiledGrid<Blk>::PickRaw(Point p, const int* xs, int nx, const int* ys, int ny, std::uint16_t* out,
                             int stride) {
    // The area meets at most 2 x 2 blocks; each is read once, a kept one
    // decoded aside as GetTile reads it.
    const int bx0 = p.x >> 6, by0 = p.y >> 6;
    // The 64 x 64 area meets block columns bx0 and bx0 + 1 and block rows by0 and by0 + 1. Slot k
    // covers column k & 1 and row k >> 1. Each slot holds either a sample source or a value.
    Blk decoded[4];
    const Blk* source[4] = {};
    std::uint16_t value[4] = {};
    auto resolve = [&](int k, int bx, int by) {
        Group& g = GroupAt(bx >> 2, by >> 2);
        if (g.IsUniform()) {
            value[k] = g.BlockValue();
            return;
        }
        // The low two bits of the block coordinates give the block's place within its group.
        const int i = (by & 3) * 4 + (bx & 3);
        const Blk* b = &g.Block(i);
        if (g.HasKept(i)) {
            MemArc kept(static_cast<const void*>(g.Kept(i).data), g.Kept(i).size);
            // A kept block is decoded into this slot's own local block; the group's record stays
            // as it is.
            Traits::Read(decoded[k], kept);
            b = &decoded[k];
        }
        // A block without storage is uniform. Get at (0, 0) gives its raw value at every depth.
        if (Traits::HasStorage(*b))
            source[k] = b;
        else
            value[k] = Traits::Get(*b, 0, 0);
    };
    const int bx1 = (p.x + 63) >> 6, by1 = (p.y + 63) >> 6;
    for (int k = 0; k < 4; ++k) {
        const int bx = bx0 + (k & 1), by = by0 + (k >> 1);
        // Slots past the area's last block column or row, or past the stored grid, are not
        // resolved. For example, an area aligned to 64 uses only slot 0.
        if (bx <= bx1 && by <= by1 && bx < Cols() * 4 && by < Rows() * 4) resolve(k, bx, by);
    }
    for (int b = 0; b < ny; ++b) {
        const int y = p.y + ys[b];
        // Selects the slot. For example, p = (100, 0) and xs[a] = 30 give x = 130 and x >> 6 = 2.
        // With bx0 = 1 that is slot 1, the right column.
        const int row = ((y >> 6) - by0) * 2;
        const int ly = y & 63;
        std::uint16_t* line = out + std::ptrdiff_t(b) * stride;
        for (int a = 0; a < nx; ++a) {
            const int x = p.x + xs[a];
            const int k = row + ((x >> 6) - bx0);
            const Blk* blk = source[k];
            if (!blk) {
                line[a] = value[k];
            } else if constexpr (std::is_same_v<Blk, PixBlk1>) {
                line[a] = Traits::Get(*blk, x & 63, ly);
            } else {
                // 8- and 16-bit samples are read directly and widened by ToRaw, so the 8-bit
                // sample 0x40 becomes 0x4040.
                line[a] = Traits::ToRaw(blk->Data()[ly * kBlockSide + (x & 63)]);
            }
        }
    }
}

template <class Blk>
const void* TiledGrid<Blk>::BlockSamplesAt(int bx, int by, std::uint16_t& value, bool& kept) const {
    // kept is cleared first and set again only for a kept record or a 1-bit block.
    kept = false;
    const Group& g = GroupAt(bx >> 2, by >> 2);
    if (g.IsUniform()) {
        value = g.BlockValue();
        return nullptr;
    }
    const int i = (by & 3) * 4 + (bx & 3);
    if (g.HasKept(i)) {
        kept = true;
        return nullptr;
    }
    const Blk& b = g.Block(i);
    if constexpr (std::is_same_v<Blk, PixBlk1>) {
        kept = true;  // bits: no samples to read in place
        return nullptr;
    } else {
        if (Traits::HasStorage(b)) return b.Data();
        // A uniform block answers its raw value through Get at (0, 0).
        value = Traits::Get(b, 0, 0);
        return nullptr;
    }
}

template <class Blk>
void TiledGrid<Blk>::PutTile(const PixBlk16& tile, Point p) {
    if (TileOutside(p)) return;
    int gx0, gx1, gy0, gy1;
    TileGroupRange(p.x, cols_, gx0, gx1);
    TileGroupRange(p.y, rows_, gy0, gy1);
    // A tile without storage is one value over all its pixels.
    const bool tileUniform = !tile.HasStorage();
    for (int gy = gy0; gy <= gy1; ++gy) {
        for (int gx = gx0; gx <= gx1; ++gx) {
            Group& g = GroupAt(gx, gy);
            // A uniform group whose value equals the tile's value is untouched and unmarked. The
            // tile's value is compared in the grid's stored form: on a 1-bit grid, a tile uniform
            // 0x9000 normalises to 0xFFFF.
            if (g.IsUniform() && tileUniform && Traits::NormalizeValue(tile.Uniform()) == g.BlockValue()) continue;
            g.Expand();
            const int ox = p.x - gx * kGroupSide, oy = p.y - gy * kGroupSide;
            // The tile is exactly block i. Its old kept bytes are dropped unread because the whole
            // block is replaced, then FromTile16 converts it: shared at 16 bits, narrowed at 8,
            // thresholded at 0x8000 for 1 bit.
            if ((ox & 63) == 0 && (oy & 63) == 0) {
                const int i = BlockIndex(ox, oy);
                g.FreeKept(i);
                Traits::FromTile16(g.Block(i), tile);
                g.SetModified(true);
                continue;
            }
            const int x0 = std::max(ox, 0), x1 = std::min(ox + 63, 255);
            const int y0 = std::max(oy, 0), y1 = std::min(oy + 63, 255);
            // For each touched block part: unpack it, skip it when it is uniform and would keep
            // its value, otherwise give it storage and set it pixel by pixel from tile coordinates
            // (x - ox, y - oy).
            ForEachBlockPart(x0, y0, x1, y1, [&](int i, int bx, int by, int sx0, int sy0, int sx1, int sy1) {
                g.DropKept(i);
                Blk& b = g.Block(i);
                if (tileUniform && !Traits::HasStorage(b) &&
                    Traits::Uniform(b) == Traits::NormalizeValue(tile.Uniform()))
                    return;
                Traits::Writable(b);
                for (int y = sy0; y <= sy1; ++y)
                    for (int x = sx0; x <= sx1; ++x)
                        Traits::Set(b, x - bx, y - by, tile.GetPixel(x - ox, y - oy));
            });
            // The group is marked modified even when every part was skipped.
            g.SetModified(true);
        }
    }
}

template <class Blk>
void TiledGrid<Blk>::PutTile8(const PixBlk8& tile, Point p) {
    // Sharing needs a tile with storage, placed on the 64-pixel grid inside the layer. A uniform
    // tile takes the widening path below.
    if constexpr (std::is_same_v<Blk, PixBlk8>) {
        // An 8-bit block on the block grid is shared as it is: no widening
        // and narrowing again.
        if (tile.HasStorage() && (p.x & 63) == 0 && (p.y & 63) == 0 && p.x >= 0 && p.y >= 0 && p.x < width_ &&
            p.y < height_) {
            // Because p.x and p.y are non-negative here, / and % give the same results as the
            // shifts and masks used elsewhere.
            Group& g = GroupAt(p.x / kGroupSide, p.y / kGroupSide);
            g.Expand();
            const int i = BlockIndex(p.x % kGroupSide, p.y % kGroupSide);
            g.FreeKept(i);
            // The block is assigned the tile's handle and marked dirty. Any old kept record was
            // freed unread just above.
            Traits::Assign(g.Block(i), tile);
            Traits::SetDirty(g.Block(i), true);
            g.SetModified(true);
            return;
        }
    }
    // Any other tile is widened to 16 bits and written through PutTile, which narrows it again for
    // an 8-bit grid.
    PixBlk16 wide;
    wide.FromPixBlk8(tile);
    PutTile(wide, p);
}

template <class Blk>
std::uint16_t TiledGrid<Blk>::PartFillState(const Group& g, int x0, int y0, int x1, int y1) const {
    std::uint16_t v;
    // A part is one value only if every touched block is uniform, has no kept record, and matches
    // the first block's value. Otherwise the part is mixed.
    if (g.IsUniform()) {
        v = g.BlockValue();
    } else {
        const int first = BlockIndex(x0, y0);
        v = Traits::Uniform(g.Block(first));
        for (int by = y0 >> 6; by <= y1 >> 6; ++by) {
            for (int bx = x0 >> 6; bx <= x1 >> 6; ++bx) {
                const int i = by * 4 + bx;
                if (Traits::HasStorage(g.Block(i)) || g.HasKept(i) || Traits::Uniform(g.Block(i)) != v)
                    return 0xFFFE;
            }
        }
    }
    // The state is 0 for all 0, 0xFFFF for all 0xFFFF, and 0xFFFE for anything else. A part
    // uniform 0x8080 is therefore also 0xFFFE.
    return v == 0 ? 0 : v == 0xFFFF ? 0xFFFF : 0xFFFE;
}

template <class Blk>
std::uint16_t TiledGrid<Blk>::GetTileFillState(Point p, bool fullAllowed) {
    if (TileOutside(p)) return 0;
    int gx0, gx1, gy0, gy1;
    TileGroupRange(p.x, cols_, gx0, gx1);
    TileGroupRange(p.y, rows_, gy0, gy1);
    std::uint16_t state = 0;
    bool first = true;
    for (int gy = gy0; gy <= gy1; ++gy) {
        for (int gx = gx0; gx <= gx1; ++gx) {
            const int ox = p.x - gx * kGroupSide, oy = p.y - gy * kGroupSide;
            const std::uint16_t s = PartFillState(GroupAt(gx, gy), std::max(ox, 0), std::max(oy, 0),
                                                  std::min(ox + 63, 255), std::min(oy + 63, 255));
            if (first) {
                // The first part sets the state, with 0xFFFF demoted to 0xFFFE unless fullAllowed.
                // Every later part must equal it. For example, groups all 0 and all 0xFFFF under
                // one tile give 0xFFFE.
                state = (s == 0xFFFF && !fullAllowed) ? 0xFFFE : s;
                first = false;
            } else if (s != state) {
                return 0xFFFE;
            }
        }
    }
    return state;
}

// ------------------------------------------------------------- rows

// Whether a block just written a run of one row can be uniform: the run and
// the block's corners must all hold the run's first stored sample. Rows put
// one after another then skip the whole-block test until the block can pass
// it, instead of rescanning the block after every row.
template <class Traits, class Blk>
bool MayBeUniformAfterRow(const Blk& b, int x, int y, int run) {
    // v is the run's first pixel read back in stored form. Passing this test does not prove the
    // block uniform; Collapse makes the full test.
    const std::uint16_t v = Traits::Get(b, x, y);
    for (int k = 1; k < run; ++k)
        if (Traits::Get(b, x + k, y) != v) return false;
    constexpr int kLast = kBlockSide - 1;
    // Only the four corners are checked. For a flat colour written top to bottom over a block that
    // was uniform 0, the bottom corners match only after row 63, so Collapse is tried once instead
    // of 64 times.
    return Traits::Get(b, 0, 0) == v && Traits::Get(b, kLast, 0) == v && Traits::Get(b, 0, kLast) == v &&
           Traits::Get(b, kLast, kLast) == v;
}

// Whether every value of a run is stored as the uniform block's value (the
// bit blocks keep any non-zero value, so they always take the long road).
template <class Traits, class Blk>
bool RunKeepsUniform(const Blk& b, const std::uint16_t* row, int run) {
    const std::uint16_t v = Traits::Uniform(b);
    int k = 0;
    // Sixteen values a step with no exit inside, so the test vectorises.
    for (; k + 16 <= run; k += 16) {
        unsigned diff = 0;
        // Each XOR is zero only when the value matches. OR-ing 16 of them tests the whole group of
        // values with one branch.
        for (int j = 0; j < 16; ++j) diff |= static_cast<unsigned>(Traits::NormalizeValue(row[k + j]) ^ v);
        if (diff) return false;
    }
    for (; k < run; ++k)
        if (Traits::NormalizeValue(row[k]) != v) return false;
    return true;
}

template <class Blk>
void TiledGrid<Blk>::PutRow(Point p, int count, const std::uint16_t* row) {
    // Every run of the row lies on the same group row ly.
    const int ly = p.y & 255;
    ForEachRowGroup(*this, p.x, p.y, count, [&](Group& g, int x, int inGroup) {
        // Each touched group is expanded and marked modified unconditionally, even when every run
        // keeps its block's value.
        g.Expand();
        ForEachBlockRun(x, inGroup, [&](int lx, int run) {
            const int i = BlockIndex(lx, ly);
            g.DropKept(i);
            Blk& b = g.Block(i);
            if (!std::is_same_v<Blk, PixBlk1> && !Traits::HasStorage(b) && RunKeepsUniform<Traits>(b, row, run)) {
                // Writing the block's own value would expand it and collapse it again.
                Traits::SetDirty(b, false);
                // row advances past each run, so the next run reads its own values.
                row += run;
                return;
            }
            if constexpr (std::is_same_v<Blk, PixBlk1>) {
                Traits::Writable(b);
                // 1-bit blocks take each value's bit 15 through Set.
                for (int k = 0; k < run; ++k) Traits::Set(b, (lx & 63) + k, ly & 63, row[k]);
            } else {
                // The sample address taken once: byte stores could alias the handle.
                auto* d = Traits::Writable(b) + (ly & 63) * kBlockSide + (lx & 63);
                // FromRaw stores the high byte on an 8-bit grid and the value itself on a 16-bit
                // grid.
                for (int k = 0; k < run; ++k) d[k] = Traits::FromRaw(row[k]);
            }
            // Only a block that passes the cheap test pays for Collapse's whole-block scan.
            if (MayBeUniformAfterRow<Traits>(b, lx & 63, ly & 63, run))
                Traits::Collapse(b);
            else
                Traits::SetDirty(b, false);  // as the failed whole-block test leaves it
            row += run;
        });
        g.SetModified(true);
    });
}

template <class Blk>
void TiledGrid<Blk>::FillRow(Point p, int count, std::uint16_t value) {
    // This is the value in the grid's stored form, for comparing against uniform blocks.
    const std::uint16_t stored = Traits::NormalizeValue(value);
    const int ly = p.y & 255;
    ForEachRowGroup(*this, p.x, p.y, count, [&](Group& g, int x, int inGroup) {
        // A uniform group already holding the value is skipped unmarked.
        if (g.IsUniform() && g.Value() == value) return;
        g.Expand();
        ForEachBlockRun(x, inGroup, [&](int lx, int run) {
            const int i = BlockIndex(lx, ly);
            g.DropKept(i);
            Blk& b = g.Block(i);
            // A uniform block already storing the value takes no storage.
            if (!Traits::HasStorage(b) && Traits::Uniform(b) == stored) return;
            Traits::Writable(b);
            for (int k = 0; k < run; ++k) Traits::Set(b, (lx & 63) + k, ly & 63, value);
            // Collapse is tested after every filled run, so a row that completes a flat block
            // returns it to uniform.
            Traits::Collapse(b);
        });
        g.SetModified(true);
    });
}

template <class Blk>
void TiledGrid<Blk>::GetRow(Point p, int count, std::uint16_t* row) {
    const int ly = p.y & 255;
    ForEachRowGroup(*this, p.x, p.y, count, [&](Group& g, int x, int inGroup) {
        if (g.IsUniform()) {
            // A uniform group fills its whole part with the group value without touching any
            // block.
            std::fill_n(row, inGroup, g.BlockValue());
            row += inGroup;
            return;
        }
        ForEachBlockRun(x, inGroup, [&](int lx, int run) {
            const int i = BlockIndex(lx, ly);
            // Kept blocks are unpacked here too, which is why GetRow is not const.
            g.DropKept(i);
            const Blk& b = g.Block(i);
            if constexpr (!std::is_same_v<Blk, PixBlk1>) {
                // Storage tested once a run, so that the copy vectorises.
                if (!Traits::HasStorage(b)) {
                    // fill_n returns the end of what it filled, which advances row past the run.
                    row = std::fill_n(row, run, Traits::Uniform(b));
                    return;
                }
                const auto* samples = b.Data() + (ly & 63) * kBlockSide + (lx & 63);
                for (int k = 0; k < run; ++k) row[k] = Traits::ToRaw(samples[k]);
                row += run;
                return;
            }
            // Bits are read one by one as 0 or 0xFFFF.
            for (int k = 0; k < run; ++k) *row++ = Traits::Get(b, (lx & 63) + k, ly & 63);
        });
    });
}

// ------------------------------------------------------------- rectangles

template <class Blk>
template <class T>
void TiledGrid<Blk>::ReadRectInto(Point layerAt, Point planeAt, int w, int h, TiledPlaneAccess<T>& plane) {
    // An empty rectangle reads nothing. Any other rectangle must lie wholly in the grid.
    if (w <= 0 || h <= 0) return;
    const int stride = plane.Stride();
    for (int y = layerAt.y; y < layerAt.y + h;) {
        // The rectangle is walked in parts that stop at group edges: layerAt.x = 200 with w = 100
        // gives parts of 56 and 44 columns.
        const int partH = std::min(layerAt.y + h - y, kGroupSide - (y & 255));
        for (int x = layerAt.x; x < layerAt.x + w;) {
            const int partW = std::min(layerAt.x + w - x, kGroupSide - (x & 255));
            Group& g = GroupAt(x >> 8, y >> 8);
            // Gives the part's first pixel as a position in the plane.
            const int px = planeAt.x + (x - layerAt.x), py = planeAt.y + (y - layerAt.y);
            if (g.IsUniform()) {
                const T v = PlaneSample<T>(g.BlockValue());
                // A uniform plane that already holds the value stays without samples. Otherwise
                // Allocate gives samples, filled with the plane's former value, and the part is
                // written over them.
                if (plane.Samples() || plane.Uniform() != v)
                    FillPart(plane.Allocate() + py * stride + px, stride, partW, partH, v);
            } else {
                const int lx0 = x & 255, ly0 = y & 255;
                ForEachBlockPart(lx0, ly0, lx0 + partW - 1, ly0 + partH - 1,
                                 [&](int i, int bx, int by, int sx0, int sy0, int sx1, int sy1) {
                    g.DropKept(i);
                    const Blk& b = g.Block(i);
                    if (!Traits::HasStorage(b)) {
                        const T v = PlaneSample<T>(Traits::Uniform(b));
                        if (!plane.Samples() && plane.Uniform() == v) return;
                        FillPart(plane.Allocate() + (py + sy0 - ly0) * stride + px + sx0 - lx0, stride,
                                 sx1 - sx0 + 1, sy1 - sy0 + 1, v);
                        return;
                    }
                    T* d = plane.Allocate();
                    for (int sy = sy0; sy <= sy1; ++sy) {
                        // The row pointer is offset by -lx0, so row[sx] addresses group column sx
                        // directly.
                        T* row = d + (py + sy - ly0) * stride + px - lx0;
                        for (int sx = sx0; sx <= sx1; ++sx) row[sx] = PlaneSample<T>(Traits::Get(b, sx - bx, sy - by));
                    }
                });
            }
            x += partW;
        }
        y += partH;
    }
}

template <class Blk>
template <class T>
void TiledGrid<Blk>::WriteRectFrom(Point planeAt, Point layerAt, int w, int h, TiledPlaneAccess<T>& plane) {
    if (w <= 0 || h <= 0) return;
    const int stride = plane.Stride();
    // Null samples mean a uniform plane, and every pixel is written with uniform.
    const T* samples = plane.Samples();
    const T uniform = plane.Uniform();
    for (int y = layerAt.y; y < layerAt.y + h;) {
        const int partH = std::min(layerAt.y + h - y, kGroupSide - (y & 255));
        for (int x = layerAt.x; x < layerAt.x + w;) {
            const int partW = std::min(layerAt.x + w - x, kGroupSide - (x & 255));
            Group& g = GroupAt(x >> 8, y >> 8);
            const int px = planeAt.x + (x - layerAt.x), py = planeAt.y + (y - layerAt.y);
            // A group is skipped only when it and the plane are both uniform with the same value
            // as a plane sample. An 8-bit plane holding 0x12 matches a group value of 0x1212.
            if (!(g.IsUniform() && !samples && PlaneSample<T>(g.Value()) == uniform)) {
                g.Expand();
                const int lx0 = x & 255, ly0 = y & 255;
                ForEachBlockPart(lx0, ly0, lx0 + partW - 1, ly0 + partH - 1,
                                 [&](int i, int bx, int by, int sx0, int sy0, int sx1, int sy1) {
                    g.DropKept(i);
                    Blk& b = g.Block(i);
                    // Every touched block takes storage, even when the values written equal its
                    // uniform value. Collapsing is left to Optimize.
                    Traits::Writable(b);
                    for (int sy = sy0; sy <= sy1; ++sy) {
                        const T* row = samples ? samples + (py + sy - ly0) * stride + px - lx0 : nullptr;
                        for (int sx = sx0; sx <= sx1; ++sx)
                            Traits::Set(b, sx - bx, sy - by, RawOfPlane<T>(row ? row[sx] : uniform));
                    }
                });
                g.SetModified(true);
            }
            x += partW;
        }
        y += partH;
    }
}

template <class Blk>
void TiledGrid<Blk>::ReadRect(Point layerAt, Point planeAt, int w, int h, TiledPlaneAccess<std::uint16_t>& plane) {
    // Both depths share one body, and T decides the sample conversions.
    ReadRectInto(layerAt, planeAt, w, h, plane);
}
template <class Blk>
void TiledGrid<Blk>::ReadRect8(Point layerAt, Point planeAt, int w, int h, TiledPlaneAccess<std::uint8_t>& plane) {
    ReadRectInto(layerAt, planeAt, w, h, plane);
}
template <class Blk>
void TiledGrid<Blk>::WriteRect(Point planeAt, Point layerAt, int w, int h, TiledPlaneAccess<std::uint16_t>& plane) {
    WriteRectFrom(planeAt, layerAt, w, h, plane);
}
template <class Blk>
void TiledGrid<Blk>::WriteRect8(Point planeAt, Point layerAt, int w, int h, TiledPlaneAccess<std::uint8_t>& plane) {
    WriteRectFrom(planeAt, layerAt, w, h, plane);
}

// ------------------------------------------------------------- whole tiles

template <class Blk>
void TiledGrid<Blk>::CopyTileFrom(int tx, int ty, int sourceTx, int sourceTy, TiledGrid& source) {
    // A layer resized without resampling keeps its grid; tiles past it are not stored.
    if (!HoldsTile(tx, ty) || !source.HoldsTile(sourceTx, sourceTy)) return;
    // Tile (tx, ty) is group (tx >> 2, ty >> 2), block (ty & 3) * 4 + (tx & 3).
    Group& g = GroupAt(tx >> 2, ty >> 2);
    Group& s = source.GroupAt(sourceTx >> 2, sourceTy >> 2);
    // Equal uniform groups at both ends mean the copy changes nothing.
    if (g.IsUniform() && s.IsUniform() && g.Value() == s.Value()) return;
    g.Expand();
    const int i = (ty & 3) * 4 + (tx & 3);
    const int si = (sourceTy & 3) * 4 + (sourceTx & 3);
    // The destination is replaced whole, so its kept bytes are dropped unread.
    g.FreeKept(i);
    if (s.IsUniform()) {
        // A uniform source group gives the destination block its value with no storage.
        Traits::SetUniform(g.Block(i), s.BlockValue());
    } else {
        // A kept source record is copied as bytes and stays packed, into slots the destination
        // allocates first when the source has them. Any other block is assigned as a handle.
        if (s.HasKeptSlots()) g.AllocKeptSlots();
        if (s.HasKept(si)) g.KeepCopy(i, s.Kept(si).data, s.Kept(si).size);
        else Traits::Assign(g.Block(i), s.Block(si));
    }
    // The destination group is marked modified.
    g.SetModified(true);
}

template <class Blk>
void TiledGrid<Blk>::SwapTileWith(int tx, int ty, TiledGrid& other) {
    if (!HoldsTile(tx, ty) || !other.HoldsTile(tx, ty)) return;
    Group& g = GroupAt(tx >> 2, ty >> 2);
    Group& o = other.GroupAt(tx >> 2, ty >> 2);
    if (g.IsUniform() && o.IsUniform() && g.Value() == o.Value()) return;
    // Both groups are expanded so that each has a block at i to exchange.
    g.Expand();
    o.Expand();
    const int i = (ty & 3) * 4 + (tx & 3);
    // Kept bytes travel with their tile; a kept slot's block is the placeholder,
    // so exchanging slots and handles together covers every case.
    if (g.HasKeptSlots() || o.HasKeptSlots()) g.SwapKept(i, o);
    // The two handles are exchanged through held, using three assignments.
    Blk held = g.Block(i);
    Traits::Assign(g.Block(i), o.Block(i));
    Traits::Assign(o.Block(i), held);
    // Only this grid's group is marked modified.
    g.SetModified(true);
}

template <class Blk>
void TiledGrid<Blk>::CopyContentFrom(TiledGrid& source) {
    // Counts the tiles covering this grid's size: width 300 gives 5 tile columns.
    const int tilesX = (width_ + 63) / 64, tilesY = (height_ + 63) / 64;
    const int sourceX = source.cols_ * 4, sourceY = source.rows_ * 4;
    Blk b;
    for (int ty = 0; ty < std::min(tilesY, sourceY); ++ty) {
        for (int tx = 0; tx < std::min(tilesX, sourceX); ++tx) {
            // Reads the source tile's block into b, whatever form the source group holds it in.
            source.GroupAt(tx >> 2, ty >> 2).GetBlock(tx & 3, ty & 3, b);
            Group& g = GroupAt(tx >> 2, ty >> 2);
            // A uniform group whose value equals a uniform b is left unexpanded and unmarked.
            if (g.IsUniform() && !Traits::HasStorage(b) && Traits::Uniform(b) == g.BlockValue()) continue;
            g.Expand();
            const int i = (ty & 3) * 4 + (tx & 3);
            g.FreeKept(i);
            Traits::Assign(g.Block(i), b);
            g.SetModified(true);
        }
    }
}

template <class Blk>
bool TiledGrid<Blk>::TileDiffersFrom(int tx, int ty, std::uint16_t value) const {
    const Group& g = GroupAt(tx >> 2, ty >> 2);
    if (g.IsUniform()) return g.BlockValue() != value;
    const int i = (ty & 3) * 4 + (tx & 3);
    // A kept or stored block counts as different without its samples being read.
    return g.HasKept(i) || Traits::HasStorage(g.Block(i)) || Traits::Uniform(g.Block(i)) != value;
}

// ------------------------------------------------------------- whole grid

template <class Blk>
void TiledGrid<Blk>::Fill(std::uint16_t value) {
    // The value is normalised once, so every group holds it in stored form: on a 1-bit grid,
    // 0x8000 becomes 0xFFFF.
    const std::uint16_t v = Traits::NormalizeValue(value);
    for (int i = 0; i < cols_ * rows_; ++i) groups_[i].SetUniform(v);
}

template <class Blk>
void TiledGrid<Blk>::Invert() {
    for (int n = 0; n < cols_ * rows_; ++n) {
        Group& g = groups_[n];
        if (g.IsUniform()) {
            // A uniform group inverts only its value.
            g.InvertValue();
            continue;
        }
        for (int i = 0; i < Group::kBlocks; ++i) {
            // Kept blocks are unpacked before they are inverted.
            g.DropKept(i);
            Traits::Invert(g.Block(i));
        }
    }
}

template <class Blk>
void TiledGrid<Blk>::Optimize() {
    for (int gy = 0; gy < rows_; ++gy) {
        for (int gx = 0; gx < cols_; ++gx) {
            Group& g = GroupAt(gx, gy);
            // Only non-uniform groups marked modified are tested. The width and height passed are
            // the part of the group inside the layer: width 300 gives group column 1 a width of
            // 44.
            if (g.IsUniform() || !g.IsModified()) continue;
            g.CollapseIfUniform(std::min(kGroupSide, width_ - gx * kGroupSide),
                                std::min(kGroupSide, height_ - gy * kGroupSide));
        }
    }
}

template <class Blk>
void TiledGrid<Blk>::Compress() {
    // Every block of every group, uniform groups included, is passed to Group::Compress.
    for (int n = 0; n < cols_ * rows_; ++n)
        for (int i = 0; i < Group::kBlocks; ++i) groups_[n].Compress(i);
}

template <class Blk>
bool TiledGrid<Blk>::GetUniformValue(std::uint16_t& out) const {
    if (cols_ * rows_ == 0) return false;
    // Group 0's value is the reference, and the loop then checks every group, group 0 included,
    // for uniformity.
    const std::uint16_t v = groups_[0].BlockValue();
    for (int n = 0; n < cols_ * rows_; ++n)
        if (!groups_[n].IsUniform() || groups_[n].BlockValue() != v) return false;
    out = v;
    return true;
}

template <class Blk>
std::size_t TiledGrid<Blk>::DataSize() const {
    // Totals the grid object itself plus each group's own DataSize.
    std::size_t n = sizeof(*this);
    for (int i = 0; i < cols_ * rows_; ++i) n += groups_[i].DataSize();
    return n;
}

// These explicit instantiations back the extern template declarations in tiled_grid.h, one for
// each block depth.
template class TiledGrid<PixBlk16>;
template class TiledGrid<PixBlk8>;
template class TiledGrid<PixBlk1>;

}  // namespace VQ
