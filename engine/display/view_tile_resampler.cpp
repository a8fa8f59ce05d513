// The per-tile methods of the scaler: one 64 x 64 output tile of colour and
// alpha from the source tiles under it, in 16-bit or 8-bit samples.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/vq_global.h"
#include "engine/display/fb_free_blk.h"
#include "engine/display/resample_rows.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

namespace {

// Divides by 64 rounding toward minus infinity, so a margin column of -1 falls in tile -1, not 0:
// -1 and -64 give -1, -65 gives -2, 63 gives 0.
inline int FloorDiv64(int v) { return v >= 0 ? v / 64 : -((63 - v) / 64); }

// What differs between the two depths.
struct Depth16 {
    using Sample = std::uint16_t;
    using Blk = PixBlk16;
    using Triple = PixBlk16Triple;
    using Fetch = TileFetch16;
    static void Copy(const Blk& b, Sample* work, int stride) { CopyBlockToWork16(b, work, stride); }
    static void Rows(Sample* row, const Sample* src, int plane, int stride, int count, const ReduceSpan& s) {
        AverageRows16(row, src, plane, stride, count, s);
    }
    static void RowsAlpha(Sample* row, const Sample* src, int plane, int stride, int count, const ReduceSpan& s) {
        AverageRowsAlpha16(row, src, plane, stride, count, s);
    }
    // The alpha kernel is taken when alpha varies across the tile, the plain colour kernel when it
    // is uniform.
    static VerticalKernel16 Kernel(const VerticalKernels& k, bool alpha) { return alpha ? k.alpha16 : k.colour16; }
    static void RowX(const Sample* row, Sample* dst, const ReduceSpan* spans, const HorizontalEnlargeStep* steps,
                     bool alpha) {
        (alpha ? ResampleRowXAlpha16 : ResampleRowX16)(row, dst, spans, steps);
    }
    // The four planes lie 4096 samples apart in alpha, red, green, blue order, the order
    // LoadSourceTiles copies them in; a false return sends EnlargeNearest on to its step-table
    // loop.
    static bool Enlarge(int n, Sample* d, const Sample* src, int plane, int stride) {
        return EnlargeTile16(n, d, d + 4096, d + 2 * 4096, d + 3 * 4096, src, plane, stride);
    }
    static void ReduceColour(int n, const Triple* const* grid, Triple& out, const Blk* const* masks) {
        ReduceTriple16(n, grid, out, masks, false);
    }
};

// Mirrors Depth16 with byte samples and the 8-bit row and tile routines.
struct Depth8 {
    using Sample = std::uint8_t;
    using Blk = PixBlk8;
    using Triple = PixBlk8Triple;
    using Fetch = TileFetch8;
    static void Copy(const Blk& b, Sample* work, int stride) { CopyBlockToWork8(b, work, stride); }
    static void Rows(Sample* row, const Sample* src, int plane, int stride, int count, const ReduceSpan& s) {
        AverageRows8(row, src, plane, stride, count, s);
    }
    static void RowsAlpha(Sample* row, const Sample* src, int plane, int stride, int count, const ReduceSpan& s) {
        AverageRowsAlpha8(row, src, plane, stride, count, s);
    }
    static VerticalKernel8 Kernel(const VerticalKernels& k, bool alpha) { return alpha ? k.alpha8 : k.colour8; }
    static void RowX(const Sample* row, Sample* dst, const ReduceSpan* spans, const HorizontalEnlargeStep* steps,
                     bool alpha) {
        (alpha ? ResampleRowXAlpha8 : ResampleRowX8)(row, dst, spans, steps);
    }
    static bool Enlarge(int n, Sample* d, const Sample* src, int plane, int stride) {
        return EnlargeTile8(n, d, d + 4096, d + 2 * 4096, d + 3 * 4096, src, plane, stride);
    }
    static void ReduceColour(int n, const Triple* const* grid, Triple& out, const Blk* const* masks) {
        ReduceTriple8(n, grid, out, masks, false);
    }
};

// Writes one 64 x 64 plane into a block: the block is made unique before its data is written, then
// collapsed when every sample matches.
template <class D>
void StorePlane(typename D::Blk& block, const typename D::Sample* samples) {
    using T = typename D::Sample;
    block.MakeUnique();
    T* out = block.WritableData(false);
    std::memcpy(out, samples, 4096 * sizeof(T));
    block.CollapseIfUniform();
}

}  // namespace

// Maps a 64 x 64 output tile, widened by margin output pixels on each side, to the source pixels
// and source tiles it reads, and stores them in span_. Returns false only when the tile's origin
// lies outside the scaled image.
bool FBFreeBlk::SourceRectForTile(TmpPoint<int> tile, int margin) {
    if (tile.x < 0 || tile.y < 0 || tile.x >= scaledWidth_ || tile.y >= scaledHeight_) return false;
    TileSpan& s = span_;
    s.firstEntryX = tile.x - margin;
    s.firstEntryY = tile.y - margin;
    s.lastX = tile.x + 63;
    s.lastY = tile.y + 63;
    // Outlines read one output pixel past the tile on each side.
    const int farX = s.lastX + margin, farY = s.lastY + margin;
    auto axis = [&](const AlignedBuffer<ScalePos>& table, double scale, int first, int last, std::int32_t& from,
                    std::int32_t& to) {
        // Nearest enlargement by a whole factor with no margin needs no table: output pixel p
        // shows source p / factor, so with factor 4 the tile at 64 reads source pixels 16 to 31.
        if (mode_ == ModeEnlarge && !smooth_ && margin == 0) {
            from = first / factor_;
            to = last / factor_;
            return;
        }
        const int capacity = table.Count();
        // Indices are clamped so margin entries past either end of the table read its end entries.
        auto at = [&](int i) { return table[std::clamp(i, 0, capacity - 1)]; };
        // A negative first entry is the margin left of the image and starts one source pixel
        // before it.
        from = first < 0 ? -1 : at(first).index;
        if (scale > 1.0) {
            // When enlarging, an entry with a fraction also reads the next source pixel.
            to = at(last).index + (at(last).fraction != 0 ? 1 : 0);
        } else {
            // When reducing, an output ends just before the next one starts: a next entry on a
            // pixel boundary (fraction 0) ends on the pixel before, and one inside a pixel shares
            // that pixel. At 0.3 entry 1 has index 3 and fraction 4, so output 0 ends on pixel 3.
            const ScalePos next = at(last + 1);
            to = next.index - (next.fraction == 0 ? 1 : 0);
        }
        to = std::max(to, from);
    };
    axis(xTable_, scaleX_, s.firstEntryX, farX, s.firstSourceX, s.lastSourceX);
    axis(yTable_, scaleY_, s.firstEntryY, farY, s.firstSourceY, s.lastSourceY);
    s.firstTileX = FloorDiv64(s.firstSourceX);
    s.firstTileY = FloorDiv64(s.firstSourceY);
    // The work grid holds every tile a span can touch; the clamp only guards it.
    s.lastTileX = std::min(FloorDiv64(s.lastSourceX), s.firstTileX + workColumns_ - 1);
    s.lastTileY = std::min(FloorDiv64(s.lastSourceY), s.firstTileY + workRows_ - 1);
    return true;
}

// Allocates the work area once, as four planes plus one more row of WorkWidth samples, and keeps
// it until ReleaseWork frees it.
void FBFreeBlk::PrepareWork() {
    if (workPrepared_ && colourWork_.Count() > 0) return;
    colourWork_.Allocate(4 * PlaneSize() + WorkWidth());
    workPrepared_ = true;
}

void FBFreeBlk::ReleaseWork(bool force) {
    // Without force the buffers stay while keepWork_ is set. Freeing also clears cachedSource_, so
    // the next load fetches every tile rather than trusting records for freed memory.
    if (!force && (keepWork_ || !workPrepared_)) return;
    colourWork_.Free();
    outlineWork_.Free();
    previewWork_.Free();
    workPrepared_ = false;
    cachedSource_ = false;
}

void FBFreeBlk::LayerFetch16(FBitmap* layer, PixBlk16Triple& colour, PixBlk16& alpha, TmpPoint<int> pos) {
    // A null layer or a tile origin off the layer, such as a negative margin tile, gives
    // transparent black.
    if (!layer || pos.x < 0 || pos.y < 0 || pos.x >= layer->width || pos.y >= layer->height) {
        colour = PixBlk16Triple(0);
        alpha.SetUniform(0);
        return;
    }
    layer->RenderDisplayTile16(colour, alpha, pos, 1, 0.0f, true);
}

void FBFreeBlk::LayerFetch8(FBitmap* layer, PixBlk8Triple& colour, PixBlk8& alpha, TmpPoint<int> pos) {
    if (!layer || pos.x < 0 || pos.y < 0 || pos.x >= layer->width || pos.y >= layer->height) {
        UniformTriple8(0, colour);
        alpha.SetUniform(0);
        return;
    }
    layer->RenderDisplayTile8(colour, alpha, pos, 1, 0.0f, true);
}

void FBFreeBlk::ResampleTile16(TmpPoint<int> tile, PixBlk16Triple& colour, PixBlk16& alpha,
                               const TileFetch16& fetch) {
    ResampleTileT<Depth16>(tile, colour, alpha, fetch);
}

void FBFreeBlk::ResampleTile8(TmpPoint<int> tile, PixBlk8Triple& colour, PixBlk8& alpha, const TileFetch8& fetch) {
    ResampleTileT<Depth8>(tile, colour, alpha, fetch);
}

void FBFreeBlk::ResampleLayerTile16(TmpPoint<int> tile, PixBlk16Triple& colour, PixBlk16& alpha) {
    ResampleTile16(tile, colour, alpha, &LayerFetch16);
}

void FBFreeBlk::ReduceTile16(int n, TmpPoint<int> tile, PixBlk16Triple& colour, PixBlk16& alpha,
                             const TileFetch16& fetch) {
    ReduceTileT<Depth16>(n, tile, colour, alpha, fetch);
}

void FBFreeBlk::ReduceTile8(int n, TmpPoint<int> tile, PixBlk8Triple& colour, PixBlk8& alpha,
                            const TileFetch8& fetch) {
    ReduceTileT<Depth8>(n, tile, colour, alpha, fetch);
}

// Reduces by a whole factor n: the n x n source tiles under the output tile are fetched and
// averaged into it. Source tile (i, j) starts at n times the tile origin plus 64 (i, j); with n 2
// and tile (64, 0) these are (128, 0), (192, 0), (128, 64) and (192, 64).
template <class D>
void FBFreeBlk::ReduceTileT(int n, TmpPoint<int> tile, typename D::Triple& colour, typename D::Blk& alpha,
                            const typename D::Fetch& fetch) {
    using Blk = typename D::Blk;
    using Triple = typename D::Triple;
    // An n outside 1 .. kMaxReduceSide leaves both outputs untouched.
    if (n < 1 || n > kMaxReduceSide) return;
    std::vector<Triple> colours(static_cast<std::size_t>(n) * n);
    std::vector<Blk> alphas(static_cast<std::size_t>(n) * n);
    std::vector<const Triple*> colourGrid(colours.size());
    std::vector<const Blk*> alphaGrid(alphas.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * n + i;
            fetch(source_, colours[k], alphas[k], TmpPoint<int>(n * tile.x + 64 * i, n * tile.y + 64 * j));
            colourGrid[k] = &colours[k];
            alphaGrid[k] = &alphas[k];
        }
    // Alpha is reduced first; a wholly transparent result leaves the colour untouched.
    alpha.Reduce(n, alphaGrid.data(), nullptr, false);
    if (alpha.IsEmpty()) return;
    // A uniform result does not prove uniform sources (a fine checkerboard of
    // opaque and clear pixels averages to a uniform half): only sources that
    // are all uniform, hence all non-zero here, may skip the mask.
    bool sourcesUniform = true;
    for (const Blk& a : alphas) sourcesUniform = sourcesUniform && !a.HasStorage() && a.Uniform() != 0;
    D::ReduceColour(n, colourGrid.data(), colour, sourcesUniform ? nullptr : alphaGrid.data());
}

// Loads every source tile of the span into the work area, reusing the tiles
// the previous output tile of the row left there. True when every tile has
// one and the same uniform alpha, given back in uniformAlpha.
template <class D>
bool FBFreeBlk::LoadSourceTiles(const typename D::Fetch& fetch, std::uint16_t& uniformAlpha) {
    using T = typename D::Sample;
    // The work area holds four planes, alpha then red, green and blue, each plane samples long,
    // with rows width samples wide; grid cell (i, j) starts 64 j rows down and 64 i samples
    // across.
    T* work = reinterpret_cast<T*>(colourWork_.Data());
    const int cols = workColumns_, rows = workRows_;
    const int width = WorkWidth();
    const std::ptrdiff_t plane = PlaneSize();
    const TileSpan& s = span_;
    if (cachedSource_) {
        // Only the first record row is searched: if the span's first tile sits in column k, the
        // span has moved k tiles to the right.
        int found = -1;
        for (int i = 0; i < cols; ++i) {
            const TileRecord& r = tileRecords_[i];
            if (r.state != 0 && r.tileX == s.firstTileX && r.tileY == s.firstTileY) {
                found = i;
                break;
            }
        }
        // Found at column 0, nothing moves; if not found, the stale records are refetched below by
        // the tile check.
        if (found > 0) {
            const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(found) * 64;
            // Moving the whole area by 64 k samples shifts every row of every plane left by k
            // cells at once. The right k cells then hold stray samples, but their records are
            // emptied next, so they are fetched again. With k 1, previous tiles 3 .. 5 and first
            // tile now 4, tiles 4 and 5 are kept.
            std::memmove(work, work + shift, (4 * plane - shift) * sizeof(T));
            for (int j = 0; j < rows; ++j) {
                TileRecord* row = &tileRecords_[j * cols];
                for (int i = 0; i < cols; ++i) row[i] = i + found < cols ? row[i + found] : TileRecord{};
            }
        }
    } else {
        // Without cached data every record is cleared, so every cell is fetched.
        for (TileRecord& r : tileRecords_) r = TileRecord{};
    }
    typename D::Triple colour;
    typename D::Blk alpha;
    bool allUniform = true;
    bool first = true;
    for (int ty = s.firstTileY; ty <= s.lastTileY; ++ty)
        for (int tx = s.firstTileX; tx <= s.lastTileX; ++tx) {
            const int i = tx - s.firstTileX, j = ty - s.firstTileY;
            TileRecord& r = tileRecords_[j * cols + i];
            // A cell is fetched when its record is empty or names another tile.
            if (r.state == 0 || r.tileX != tx || r.tileY != ty) {
                fetch(source_, colour, alpha, TmpPoint<int>(tx * 64, ty * 64));
                T* cell = work + static_cast<std::ptrdiff_t>(j) * 64 * width + i * 64;
                D::Copy(alpha, cell, width);
                D::Copy(colour.red, cell + plane, width);
                D::Copy(colour.green, cell + 2 * plane, width);
                D::Copy(colour.blue, cell + 3 * plane, width);
                r.tileX = tx;
                r.tileY = ty;
                // State 1 marks a uniform alpha kept in r.alpha, state 2 an alpha with storage,
                // and 0 an empty record.
                r.state = alpha.HasStorage() ? 2 : 1;
                r.alpha = alpha.HasStorage() ? 0 : alpha.Uniform();
                cachedSource_ = true;
            }
            // The first tile sets uniformAlpha; the result stays true only when every tile is
            // state 1 with that same value.
            if (r.state != 1 || (!first && r.alpha != uniformAlpha)) allUniform = false;
            if (first) uniformAlpha = static_cast<std::uint16_t>(r.alpha);
            first = false;
        }
    return allUniform;
}

template <class D>
bool FBFreeBlk::EnlargeNearest(typename D::Sample* dest) {
    using T = typename D::Sample;
    const TileSpan& s = span_;
    const int width = WorkWidth();
    const std::ptrdiff_t plane = PlaneSize();
    const T* work = reinterpret_cast<const T*>(colourWork_.Data());
    // origin points at the span's first source pixel inside the work grid, which can lie past the
    // first cell's corner.
    const T* origin = work + static_cast<std::ptrdiff_t>(s.firstSourceY - s.firstTileY * 64) * width +
                      (s.firstSourceX - s.firstTileX * 64);
    // ModeEnlarge first tries the whole-factor routine for all four planes.
    if (mode_ == ModeEnlarge && D::Enlarge(factor_, dest, origin, static_cast<int>(plane), width)) return true;
    const HorizontalEnlargeStep* xs = &xEnlarge_[s.firstEntryX + 1];
    const VerticalEnlargeStep* ys = &yEnlarge_[s.firstEntryY + 1];
    const T* row = origin;
    for (int y = 0; y < 64; ++y) {
        const T* px = row;
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 4; ++c) dest[c * 4096 + y * 64 + x] = px[c * plane];
            // Each output pixel copies one sample from each of the four planes, then moves on by a
            // quarter of its step's advance.
            px += xs[x].advance / 4;
        }
        row += ys[y].advance;
    }
    return true;
}

// Builds the tile one output row at a time. The vertical pass (a span average when reducing, a
// kernel when enlarging) fills the row buffer from count source columns, and the horizontal pass
// then writes that row into dest. With uniform alpha the plain pass starts at the red plane.
template <class D>
void FBFreeBlk::RunPasses(typename D::Sample* dest, bool uniformAlpha) {
    using T = typename D::Sample;
    const TileSpan& s = span_;
    const int width = WorkWidth();
    const int plane = PlaneSize();
    const T* work = reinterpret_cast<const T*>(colourWork_.Data());
    const T* src = work + static_cast<std::ptrdiff_t>(s.firstSourceY - s.firstTileY * 64) * width +
                   (s.firstSourceX - s.firstTileX * 64);
    const int count = s.lastSourceX - s.firstSourceX + 1;
    // The row buffer is read as bytes on the 8-bit road.
    T* row = reinterpret_cast<T*>(rowBuffer_.Data());
    const ReduceSpan* xSpans = reduceX_ ? &xReduce_[s.firstEntryX] : nullptr;
    const HorizontalEnlargeStep* xSteps = reduceX_ ? nullptr : &xEnlarge_[s.firstEntryX + 1];
    const bool alpha = !uniformAlpha;
    for (int y = 0; y < 64; ++y) {
        if (reduceY_) {
            const ReduceSpan& span = yReduce_[s.firstEntryY + y];
            if (alpha)
                D::RowsAlpha(row, src, plane, width, count, span);
            else
                D::Rows(row, src + plane, plane, width, count, span);
            // Each output row moves the source down by its own span's advance, so rows of a
            // reduction can cover different numbers of source rows.
            src += span.weightOrAdvance;
        } else {
            const VerticalEnlargeStep& step = yEnlarge_[s.firstEntryY + 1 + y];
            D::Kernel(step.kernels, alpha)(row, alpha ? src : src + plane, plane, width, count);
            src += step.advance;
        }
        D::RowX(row, dest + y * 64, xSpans, xSteps, alpha);
    }
}

// Resamples one output tile. A tile off the image only has its alpha cleared; copy mode fetches
// the tile as it is; whole-factor reduction goes to ReduceTileT; any other scale loads the source
// tiles into the work area and runs the passes.
template <class D>
void FBFreeBlk::ResampleTileT(TmpPoint<int> tile, typename D::Triple& colour, typename D::Blk& alpha,
                              const typename D::Fetch& fetch) {
    using T = typename D::Sample;
    if (!SourceRectForTile(tile, 0)) {
        alpha.SetUniform(0);
        return;
    }
    if (mode_ == ModeCopy) {
        fetch(source_, colour, alpha, tile);
        return;
    }
    if (mode_ == ModeReduce) {
        ReduceTileT<D>(factor_, tile, colour, alpha, fetch);
        return;
    }
    PrepareWork();
    std::uint16_t j = 0;
    const bool uniform = LoadSourceTiles<D>(fetch, j);
    // When all tiles are uniformly clear, every plane is set to 0 without running a pass.
    if (uniform && j == 0) {
        alpha.SetUniform(0);
        colour.red.SetUniform(0);
        colour.green.SetUniform(0);
        colour.blue.SetUniform(0);
        ReleaseWork(false);
        return;
    }
    AlignedBuffer<T> dest(4 * 4096);
    if (!smooth_ && !reduceX_ && !reduceY_)
        EnlargeNearest<D>(dest.Data());
    else
        RunPasses<D>(dest.Data(), uniform);
    // A uniform source alpha gives the same uniform value to the output.
    if (uniform)
        alpha.SetUniform(j);
    else
        StorePlane<D>(alpha, dest.Data());
    StorePlane<D>(colour.red, dest.Data() + 4096);
    StorePlane<D>(colour.green, dest.Data() + 2 * 4096);
    StorePlane<D>(colour.blue, dest.Data() + 3 * 4096);
    // Frees the work area unless keepWork_ asks to keep it for the next tile.
    ReleaseWork(false);
}

}  // namespace VQ
