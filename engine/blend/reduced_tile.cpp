// Reduction and resampling of source tiles into one display tile.
#include "engine/blend/reduced_tile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/blend/reduce_kernels.h"
#include "engine/core/aligned_buffer.h"
#include "engine/core/err.h"
#include "engine/core/scratch_buffer.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/display_tile_pool.h"
#include "engine/pixels/stride_copy.h"

namespace VQ {

namespace {

// Side of every block in pixels; source tiles and the display tile are both 64 x 64, so x >> 6 and
// x & 63 split a mosaic position into tile and offset.
constexpr int kReducedSide = 64;
// One source pixel in 16.16 fixed point.
constexpr std::int64_t kOne = 65536;

// Rounds toward minus infinity, where C++ truncates toward zero: for -5 / 2 the quotient -2 leaves
// remainder -1, the signs differ, and the result is -3.
std::int64_t FloorDiv64(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The factors that go to ReduceTilesPow2; every other nonzero factor goes to ReduceTilesSampled.
bool IsReducibleFactor(int n) { return n == 2 || n == 4 || n == 8 || n == 16 || n == 32; }

// Factor 0 means a free scale and passes; only values outside 0 .. kMaxReductionFactor throw.
void CheckFactor(int factor) {
    if (factor < 0 || factor > kMaxReductionFactor) VQGlobal::Throw(ErrBadData);
}

// The byte a uniform block stands for (8-bit blocks may keep a product whose
// high byte is the sample).
inline std::uint8_t UniformByte(const PixBlk8& b) { return b.UniformSample(); }

// True, with the byte, when every tile is uniform with one value.
bool AllUniformAlike(const PixBlk8* tiles, int count, std::uint8_t& value) {
    // An empty list gives false, and so does a tile with storage even if it holds one value, so
    // the callers take their full pass.
    if (count < 1 || tiles[0].HasStorage()) return false;
    value = UniformByte(tiles[0]);
    for (int i = 1; i < count; ++i)
        if (tiles[i].HasStorage() || UniformByte(tiles[i]) != value) return false;
    return true;
}

// Repeats the byte in both halves of the 16-bit uniform (0x5A becomes 0x5A5A), so UniformByte
// reads it back unchanged.
void SetUniformByte(PixBlk8& out, std::uint8_t value) { out.SetUniform(static_cast<std::uint16_t>(value * 257)); }

// Fresh writable storage for out, its old content dropped.
std::uint8_t* FreshStorage(PixBlk8& out) {
    out.SetUniform(0);
    out.MakeWritable(false);
    return out.Data();
}

// Writes a side x side square whose top-left is dst; rows advance by the block's 64-byte stride,
// not by side.
void FillArea(std::uint8_t* dst, int side, std::uint8_t value) {
    for (int r = 0; r < side; ++r) std::memset(dst + r * kReducedSide, value, static_cast<std::size_t>(side));
}

// The tiles as the process-wide buffer holds them: every handle empty before
// the fetch, so a callback that writes nothing leaves an empty tile.
AlignedBuffer<PixBlk8>& FetchTiles(FBitmap* layer, FetchTile8 fetch, int user, TmpPoint<int> origin,
                                   int columns, int rows) {
    AlignedBuffer<PixBlk8>& buffer = SourceTileBuffer8();
    buffer.Resize(columns * rows);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            // Row-major: tile (j, i) sits at index i * columns + j and covers source pixels from
            // origin + 64 (j, i).
            PixBlk8& tile = buffer[i * columns + j];
            tile.SetUniform(0);
            fetch(layer, tile, TmpPoint<int>(origin.x + kReducedSide * j, origin.y + kReducedSide * i), user);
        }
    }
    return buffer;
}

// The source pixel of each of the 64 display positions along one axis.
void NearestPositions(std::int64_t start, std::int64_t step, std::int64_t limit, std::int64_t* out) {
    // Both ends are checked before anything is stored: a first position below 0, or position 63 at
    // or past limit, throws, so At never reads past the mosaic. With step 3 pixels and two tile
    // columns, 63 x 3 = 189 is past 128.
    if (start < 0 || ((start + 63 * step) >> 16) >= limit) VQGlobal::Throw(ErrBadData);
    for (int k = 0; k < kReducedSide; ++k) out[k] = (start + k * step) >> 16;
}

// First source pixel of each cell along one axis and the end of the last one.
void CellBounds(std::int64_t start, std::int64_t step, std::int64_t limit, std::int64_t* bounds) {
    // 65 bounds: cell k spans source pixels bounds[k] up to bounds[k + 1]. At step 2.5 pixels from
    // 0 they run 0, 2, 5, 7, 10, so widths alternate 2 and 3.
    for (int k = 0; k <= kReducedSide; ++k) bounds[k] = (start + k * step) >> 16;
    // A cell narrower than one pixel still looks at its own pixel.
    for (int k = 0; k < kReducedSide; ++k) bounds[k + 1] = std::max(bounds[k + 1], bounds[k] + 1);
    // Checked after the widening, which can push the end one pixel further.
    if (start < 0 || bounds[kReducedSide] > limit) VQGlobal::Throw(ErrBadData);
}

// A 64-byte line of every byte value: the rows of uniform tiles.
const std::uint8_t* UniformLine(std::uint8_t value) {
    // Built once on first use: 256 lines of 64 bytes, 16 KB, where line v holds only v.
    static const auto lines = [] {
        std::array<std::uint8_t, 256 * kReducedSide> all{};
        for (int v = 0; v < 256; ++v) std::memset(all.data() + v * kReducedSide, v, kReducedSide);
        return all;
    }();
    return lines.data() + value * kReducedSide;
}

// Row y of the mosaic as one pointer per tile column.
class MosaicRow {
public:
    MosaicRow(const PixBlk8* tiles, int columns) : tiles_(tiles), columns_(columns), lines_(columns) {}

    // Must run before At for each new source row. y >> 6 picks the tile row and y & 63 the line in
    // it; a uniform tile points at its shared line, so At reads both kinds the same way.
    void Select(std::int64_t y) {
        const PixBlk8* row = tiles_ + (y >> 6) * columns_;
        const int offset = static_cast<int>(y & 63) * kReducedSide;
        for (int c = 0; c < columns_; ++c)
            lines_.Data()[c] = row[c].HasStorage() ? row[c].Data() + offset : UniformLine(UniformByte(row[c]));
    }
    // x >> 6 picks the tile column and x & 63 the byte in its line; x must lie within the mosaic's
    // width.
    std::uint8_t At(std::int64_t x) const { return lines_.Data()[x >> 6][x & 63]; }
    // Whether any pixel in [x0, x1) is not 0.
    bool AnySet(std::int64_t x0, std::int64_t x1) const {
        for (std::int64_t x = x0; x < x1; ++x)
            if (At(x)) return true;
        return false;
    }

private:
    const PixBlk8* tiles_;
    int columns_;
    ScratchBuffer<const std::uint8_t*, 64> lines_;
};

}  // namespace

std::int64_t ReductionStep(float scale) {
    // The negated comparison also refuses NaN, since every comparison with NaN is false.
    if (!std::isfinite(scale) || !(scale > 0.0f)) VQGlobal::Throw(ErrBadData);
    const float step = 65536.0f / scale;
    // The step must be at least 1, a 65536th of a pixel, and at most kMaxReductionStep. The cast
    // truncates, so 0.3 gives 218453.33, which is kept as 218453.
    if (!(step >= 1.0f) || step > static_cast<float>(kMaxReductionStep)) VQGlobal::Throw(ErrBadData);
    return static_cast<std::int64_t>(step);
}

void ReducedTileSourceRect(TmpPoint<int> sourcePos, int factor, float& scale, int& span, TmpPoint<int>& firstPixel,
                           TmpPoint<int>& lastPixel) {
    CheckFactor(factor);
    // Arithmetic shift floors, so a position just left of 0 gives pixel -1.
    firstPixel = TmpPoint<int>(sourcePos.x >> 16, sourcePos.y >> 16);
    if (factor != 0) {
        const int n = factor;
        scale = 1.0f / static_cast<float>(n);
        span = kReducedSide * n;
        // The last pixel is aligned on the factor's grid. A first pixel of -5 with n 3 gives
        // FloorDiv -2, and 3 x (-2 + 64) - 1 = 185.
        lastPixel = TmpPoint<int>(n * (FloorDiv(firstPixel.x, n) + kReducedSide) - 1, n * (FloorDiv(firstPixel.y, n) + kReducedSide) - 1);
        return;
    }
    const std::int64_t step = ReductionStep(scale);
    // Floors the position to its display column, then takes the last source pixel before the
    // column 64 further on. At step 4 pixels, position 40 lies in column 10, giving 4 x 74 - 1 =
    // 295. scale itself is left as given.
    auto last = [step](int position) {
        const std::int64_t display = FloorDiv64(position, step);
        return static_cast<int>(FloorDiv64(step * (display + kReducedSide), kOne) - 1);
    };
    lastPixel = TmpPoint<int>(last(sourcePos.x), last(sourcePos.y));
    // At step 4 pixels this is 64 x 4 + 1 = 257.
    span = static_cast<int>(kReducedSide * step / kOne + 1);
}

void RenderReducedTile8(TmpPoint<int> sourcePos, int factor, float scale, FBitmap* layer, PixBlk8& out,
                        FetchTile8 fetch, const PixBlk8* maskTiles, bool anyMode, int user) {
    CheckFactor(factor);
    // anyMode leaves this path even with a factor: the factor then becomes a step of 65536 n
    // below, and each cell is tested for any set pixel.
    if (factor != 0 && !anyMode) {
        const int n = factor;
        const TmpPoint<int> p(sourcePos.x >> 16, sourcePos.y >> 16);
        // Factor 1 is the source tile itself, fetched straight into out without the shared buffer.
        if (n == 1) {
            out.SetUniform(0);
            fetch(layer, out, p, user);
            return;
        }
        // p is used as given, as the top-left of the n x n block; the tiles follow it at 64-pixel
        // steps.
        AlignedBuffer<PixBlk8>& tiles = FetchTiles(layer, fetch, user, p, n, n);
        if (IsReducibleFactor(n))
            ReduceTilesPow2(n, tiles.Data(), maskTiles, out);
        else
            ReduceTilesSampled(n, tiles.Data(), out);
        // The buffer keeps its room, not the blocks: holding them would make
        // the next edit of those tiles copy them.
        tiles.DestroyElements();
        return;
    }
    // A factor n gives the scale 1/n, so factor 4 steps 262144.
    const std::int64_t step = ReductionStep(factor != 0 ? 1.0f / static_cast<float>(factor) : scale);
    // Per axis, finds the first and last source pixel needed, the tiles covering them, and the
    // start in 16.16 relative to the first tile. last takes the larger of the end of cell 63 (for
    // any mode) and position 63 (for nearest). At step 163840 from pixel 160, last is 319, so
    // tiles 2 to 4: three, from x 128.
    auto range = [step](std::int64_t position, std::int64_t& firstTile, int& count, int& start) {
        const std::int64_t first = position >> 16;
        const std::int64_t last = std::max(((position + kReducedSide * step) >> 16) - 1, (position + 63 * step) >> 16);
        firstTile = FloorDiv64(first, kReducedSide);
        count = static_cast<int>(FloorDiv64(last, kReducedSide) - firstTile + 1);
        start = static_cast<int>(position - firstTile * kReducedSide * kOne);
    };
    std::int64_t tileX, tileY;
    int columns, rows;
    TmpPoint<int> start;
    range(sourcePos.x, tileX, columns, start.x);
    range(sourcePos.y, tileY, rows, start.y);
    const TmpPoint<int> origin(static_cast<int>(tileX * kReducedSide), static_cast<int>(tileY * kReducedSide));
    AlignedBuffer<PixBlk8>& tiles = FetchTiles(layer, fetch, user, origin, columns, rows);
    if (anyMode)
        ResampleTilesAny(step, start, columns, rows, tiles.Data(), out);
    else
        ResampleTilesNearest(step, start, columns, rows, tiles.Data(), out);
    // Drops the blocks for the same reason as after the reduction above.
    tiles.DestroyElements();
}

// Always goes through an 8-bit result, so 16 bits add no precision beyond the widening.
void RenderReducedTile16(TmpPoint<int> sourcePos, int factor, float scale, FBitmap* layer, PixBlk16& out,
                         FetchTile8 fetch, const PixBlk8* maskTiles, bool anyMode, int user) {
    PixBlk8 result;
    RenderReducedTile8(sourcePos, factor, scale, layer, result, fetch, maskTiles, anyMode, user);
    out.FromPixBlk8(result);
}

void ReduceTilesPow2(int n, const PixBlk8* tiles, const PixBlk8* maskTiles, PixBlk8& out) {
    // Both kernels for n are looked up first; a factor without them throws before out is touched.
    const ReduceKernel plain = PlainReduceKernel(n);
    const ReduceKernelMasked masked = MaskedReduceKernel(n);
    if (!plain || !masked) VQGlobal::Throw(ErrBadData);
    // Each source tile shrinks to a side x side square of out, 32 at n 2 and 2 at n 32; tile (j,
    // i) lands at (side j, side i).
    const int side = kReducedSide / n;
    // kNone: no tile counted yet. kUniform: every counted tile is uniform with value. kEnded: out
    // has storage, and each area is written as its tile comes.
    enum { kNone, kUniform, kEnded } state = kNone;
    std::uint8_t value = 0;
    bool touched = false;  // some tile was not left out by an empty mask
    out.SetUniform(0);
    // Leaving the uniform state: out takes storage holding what it stood for.
    auto end = [&]() {
        if (state == kEnded) return;
        SetUniformByte(out, state == kUniform ? value : 0);
        out.MakeWritable(true);
        state = kEnded;
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const PixBlk8& tile = tiles[i * n + j];
            const PixBlk8* mask = maskTiles ? &maskTiles[i * n + j] : nullptr;
            // A mask counts as empty only when it is uniform 0; a uniform nonzero mask is treated
            // as full.
            const bool maskEmpty = mask && !mask->HasStorage() && UniformByte(*mask) == 0;
            if (!tile.HasStorage()) {
                // Skipped before anything else, so the tile neither starts nor ends the uniform
                // state, and its area keeps what end gave it.
                if (maskEmpty) continue;
                touched = true;
                const std::uint8_t b = UniformByte(tile);
                if (state == kNone) {
                    state = kUniform;
                    value = b;
                    continue;
                }
                if (state == kUniform && b == value) continue;
                // A second uniform value: end fills every area with the old value, then this
                // tile's square is overwritten with its own.
                end();
                FillArea(out.Data() + (side * i) * kReducedSide + side * j, side, b);
                continue;
            }
            end();
            // A storage tile ends the uniform state even under an empty mask, but then its area is
            // not drawn and it does not count as touched.
            touched |= !maskEmpty;
            std::uint8_t* dst = out.Data() + (side * i) * kReducedSide + side * j;
            // No mask, or a uniform nonzero mask, takes the plain kernel; a mask with storage
            // takes the masked one; under an empty mask nothing is drawn.
            if (!mask || (!mask->HasStorage() && !maskEmpty))
                plain(dst, tile.Data());
            else if (mask->HasStorage())
                masked(dst, tile.Data(), mask->Data());
        }
    }
    // Never ended: out was uniform 0 until now and takes the shared value, with no area ever
    // filled.
    if (state == kUniform) SetUniformByte(out, value);
    // Reached when every tile sat under an empty mask; this drops any storage that end made for
    // storage tiles there.
    if (!touched) out.SetUniform(0);
}

void ReduceTilesSampled(int n, const PixBlk8* tiles, PixBlk8& out) {
    if (n < 1 || n > kMaxReductionFactor) VQGlobal::Throw(ErrBadData);
    std::uint8_t value = 0;
    // Tested before any storage is made, so a uniform mosaic gives a uniform block.
    if (AllUniformAlike(tiles, n * n, value)) {
        SetUniformByte(out, value);
        return;
    }
    // Per tile column (row): the first sampled column inside it and how many.
    struct Run {
        int phase;
        int count;
        int at;  // first output column (row) it fills
    };
    AlignedBuffer<Run> runs(n);
    for (int j = 0, phase = 0, at = 0; j < n; ++j) {
        // Counts the samples n apart from phase that fall below 64, that is ceil((64 - phase) /
        // n). For n 3: tile 0 takes 22, tile 1 from phase 2 takes 21, tile 2 from phase 1 takes
        // 21, 64 in all. Above n 64 a tile can get 0.
        const int count = std::max(0, (n - phase + 63) / n);
        runs[j] = Run{phase, count, at};
        at += count;
        // The next tile's phase is where the sample after this tile's last one lands, less 64; the
        // second modulo keeps it non-negative.
        phase = ((phase + n * count - kReducedSide) % n + n) % n;
    }
    std::uint8_t* o = FreshStorage(out);
    std::uint8_t filled[PixBlk8::kSamples];
    for (int i = 0; i < n; ++i) {
        const Run& row = runs[i];
        // Tile rows that no sample falls in are never read.
        if (row.count == 0) continue;
        for (int j = 0; j < n; ++j) {
            const Run& column = runs[j];
            if (column.count == 0) continue;
            const std::uint8_t* src = tiles[i * n + j].Pixels(filled);
            const int w = column.count;
            // Copies w by row.count samples, n apart in the source, from (column.phase, row.phase)
            // of the tile to (column.at, row.at) of out.
            CopyStrided(o + row.at * kReducedSide + column.at, src + row.phase * kReducedSide + column.phase, w, row.count,
                        (kReducedSide - w) * n, kReducedSide - w, n);
        }
    }
}

void ResampleTilesNearest(std::int64_t step, TmpPoint<int> start, int columns, int rows, const PixBlk8* tiles,
                          PixBlk8& out) {
    if (step < 1 || step > kMaxReductionStep || columns < 1 || rows < 1) VQGlobal::Throw(ErrBadData);
    std::uint8_t value = 0;
    // Shortcut: out stays without storage.
    if (AllUniformAlike(tiles, columns * rows, value)) {
        SetUniformByte(out, value);
        return;
    }
    std::int64_t xs[kReducedSide], ys[kReducedSide];
    // Positions are computed once per axis; NearestPositions refuses any that would fall outside
    // the mosaic.
    NearestPositions(start.x, step, std::int64_t{columns} * kReducedSide, xs);
    NearestPositions(start.y, step, std::int64_t{rows} * kReducedSide, ys);
    std::uint8_t* o = FreshStorage(out);
    MosaicRow row(tiles, columns);
    for (int y = 0; y < kReducedSide; ++y) {
        // One Select per output row, then one lookup per output pixel.
        row.Select(ys[y]);
        for (int x = 0; x < kReducedSide; ++x) o[y * kReducedSide + x] = row.At(xs[x]);
    }
}

void ResampleTilesAny(std::int64_t step, TmpPoint<int> start, int columns, int rows, const PixBlk8* tiles,
                      PixBlk8& out) {
    if (step < 1 || step > kMaxReductionStep || columns < 1 || rows < 1) VQGlobal::Throw(ErrBadData);
    std::uint8_t value = 0;
    if (AllUniformAlike(tiles, columns * rows, value)) {
        SetUniformByte(out, value);
        return;
    }
    std::int64_t xs[kReducedSide + 1], ys[kReducedSide + 1];
    CellBounds(start.x, step, std::int64_t{columns} * kReducedSide, xs);
    CellBounds(start.y, step, std::int64_t{rows} * kReducedSide, ys);
    std::uint8_t* o = FreshStorage(out);
    MosaicRow row(tiles, columns);
    for (int y = 0; y < kReducedSide; ++y) {
        std::uint8_t* line = o + y * kReducedSide;
        // Each line starts at 0 and can only rise to 255; once a pixel is set, later source rows
        // of the cell skip its AnySet.
        std::memset(line, 0, kReducedSide);
        // Visits every source row inside cell y, at least one.
        for (std::int64_t sy = ys[y]; sy < ys[y + 1]; ++sy) {
            row.Select(sy);
            for (int x = 0; x < kReducedSide; ++x)
                if (!line[x] && row.AnySet(xs[x], xs[x + 1])) line[x] = 255;
        }
    }
    // In the tests, a result with no set pixel ends as uniform 0.
    out.CollapseIfUniform();
}

}  // namespace VQ
