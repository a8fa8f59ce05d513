// Selection outlines, outlines of the active children and preview masks of
// one zoomed view tile.

#include "engine/display/scaled_outlines.h"

#include <cassert>
#include <cstring>
#include <algorithm>
#include <thread>
#include <vector>

#include "engine/display/fb_free_blk.h"
#include "engine/display/resample_rows.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

namespace {

// Finds the root of the layer's tree, or the layer itself when there is no root. The result is
// null when there is no layer or when that node is not an FBitmapRoot.
FBitmapRoot* RootOfLayer(FBitmap* layer) {
    if (!layer) return nullptr;
    FBitmap* root = layer->GetRoot();
    return dynamic_cast<FBitmapRoot*>(root ? root : layer);
}

bool HasOutline(FBitmapRoot& root, TmpPoint<int> pos, bool active) {
    return active ? root.IsActiveOutlineTile(pos) : root.IsOutlineTile(pos);
}

// A tile without an outline yields an empty bit block, so callers need not test for one first.
void OutlineBits(FBitmapRoot& root, TmpPoint<int> pos, bool active, PixBlk1& out) {
    if (!HasOutline(root, pos, active)) {
        out = PixBlk1(0);
        return;
    }
    if (active)
        root.GetActiveOutlineBits(out, pos);
    else
        root.GetOutlineBits(out, pos);
}

// Outline samples are all or nothing: 0xFFFF for on, 0 for off.
std::uint16_t Set(bool on) { return on ? 0xFFFF : 0; }

// With its margin a tile at the layer's right or bottom edge reaches past
// the step tables (have of its side steps left): the steps beyond them stay
// on the last source pixel.
const HorizontalEnlargeStep* StepsWithTail(const HorizontalEnlargeStep* steps, int have, int side,
                                           std::vector<HorizontalEnlargeStep>& tail) {
    // Copies the steps that exist and pads to side entries with a copy of the last one, its
    // advance set to 0, so the extra columns repeat the last source pixel. With no steps left, the
    // padding is a default step.
    have = std::clamp(have, 0, side);
    tail.assign(steps, steps + have);
    HorizontalEnlargeStep still = have > 0 ? tail.back() : HorizontalEnlargeStep{};
    still.advance = 0;
    tail.resize(static_cast<std::size_t>(side), still);
    return tail.data();
}

// The resampled tile as outline bits: an enlarged one traced from its
// coverage (with its margin), a reduced one as it is.
void OutlineBitsFromResult(const std::uint16_t* result, bool enlarge, PixBlk1& out) {
    PixBlk16 block;
    // With the margin the result is 66 x 66, and the trace reduces it to 64 x 64. A reduced result
    // is already 64 x 64 and is copied as it is.
    std::uint16_t* data = block.WritableData(false);
    if (enlarge)
        OutlineFromCoverage(result, data);
    else
        std::memcpy(data, result, 4096 * sizeof(std::uint16_t));
    block.CollapseIfUniform();
    // The threshold 0x8000 splits the 0 and 0xFFFF samples that Set produces into off and on bits.
    out.FromThreshold(block, 0x8000);
}

// A row of the outline reduced from the source rows the span covers: on
// where any of them is (its end rows counted when their share is 9 or more).
inline void ReducedOutlineRow(const std::uint16_t* src, int width, int count, const ReduceSpan& span,
                              std::uint16_t* row) {
    // Example: a span with startFraction 10 gives its first row only 6 sixteenths, so that row is
    // skipped. An endFraction of 9 or more counts the last row.
    for (int c = 0; c < count; ++c) {
        bool on = false;
        if (span.interior >= 0) {
            on = span.startFraction < 9 && src[c];
            for (int k = 1; k <= span.interior && !on; ++k) on = src[k * width + c] != 0;
            if (!on && span.endFraction >= 9) on = src[(span.interior + 1) * width + c] != 0;
        }
        row[c] = Set(on);
    }
}

}  // namespace

void AssertOutlineThread() {
    // The thread of the first call is recorded once. A call from any other thread then fails the
    // assertion in debug builds.
    static const std::thread::id owner = std::this_thread::get_id();
    assert(owner == std::this_thread::get_id() && "zoomed outlines are made on the user-interface thread only");
    (void)owner;
}

void ResampleRowXOutline(const std::uint16_t* row, std::uint16_t* out, int count, const ReduceSpan* spans,
                         const HorizontalEnlargeStep* steps) {
    const std::uint16_t* s = row;
    for (int x = 0; x < count; ++x) {
        if (spans) {
            const ReduceSpan& span = spans[x];
            bool any = false;
            if (span.interior >= 0) {
                // This is the same rule as ReducedOutlineRow, written as <= 8 and > 8. The row
                // here is a single plane, so advances given in interleaved samples are divided by
                // 4.
                any = span.startFraction <= 8 && s[0];
                for (int k = 1; k <= span.interior && !any; ++k) any = s[k] != 0;
                if (!any && span.endFraction > 8) any = s[span.interior + 1] != 0;
            }
            out[x] = Set(any);
            s += span.advance / 4;
        } else {
            out[x] = Set(*s != 0);
            s += steps[x].advance / 4;
        }
    }
}

void ResampleRowXNearest(const std::uint16_t* row, std::uint16_t* out, int count, const ReduceSpan* spans,
                         const HorizontalEnlargeStep* steps) {
    const std::uint16_t* s = row;
    for (int x = 0; x < count; ++x) {
        if (spans) {
            // Nearest sampling of a reduced span takes the first source pixel when it covers at
            // least half (startFraction 8 or less), otherwise the next one.
            out[x] = spans[x].startFraction <= 8 ? s[0] : s[1];
            s += spans[x].advance / 4;
        } else {
            out[x] = *s;
            s += steps[x].advance / 4;
        }
    }
}

void OutlineFromCoverage(const std::uint16_t* coverage, std::uint16_t* out) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // coverage is 66 x 66 with a one-pixel margin, so output (x, y) reads (x + 1, y + 1).
            // A pixel is on when it is covered and at least one of its four neighbours is not.
            const std::uint16_t* c = coverage + (y + 1) * 66 + (x + 1);
            out[y * 64 + x] = Set(c[0] && (!c[-66] || !c[-1] || !c[1] || !c[66]));
        }
}

void FBFreeBlk::OutlineSourceTile(FBitmap* rootLayer, TmpPoint<int> pos, bool active, bool coverage,
                                  PixBlk16& out) {
    FBitmapRoot& root = *static_cast<FBitmapRoot*>(rootLayer);
    PixBlk1 bits;
    // Coverage mode returns the filled area, whose edge is traced later. Otherwise the stored
    // outline bits are taken as they are.
    if (coverage) {
        PixBlk16 cover;
        if (active) {
            root.GetActiveTile(cover, pos);
        } else {
            root.GetSelectionTile(cover, pos);
            PixBlk16 bounds;
            // Selection coverage is multiplied by a mask of the root's bounds, so any selection
            // outside the image drops out.
            bounds.FromRect(pos, TmpRect<int>(0, 0, root.width - 1, root.height - 1));
            cover.MultiplyMask(bounds);
        }
        // Any nonzero coverage counts as inside.
        bits.FromThreshold(cover, 1);
    } else {
        OutlineBits(root, pos, active, bits);
    }
    out.FromPixBlk1(bits);
}

bool FBFreeBlk::OutlineTileAtFactor(int n, FBitmap* rootLayer, TmpPoint<int> tile, TmpPoint<int> offset,
                                    PixBlk1& out, bool active) {
    FBitmapRoot& root = *static_cast<FBitmapRoot*>(rootLayer);
    if (n <= 1) {
        OutlineBits(root, tile + offset, active, out);
        return true;
    }
    // Factors above kMaxReduceSide are refused with false, leaving out untouched.
    if (n > kMaxReduceSide) return false;
    std::vector<PixBlk1> bits(static_cast<std::size_t>(n) * n);
    std::vector<const PixBlk1*> grid(bits.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * n + i;
            // The n x n source tiles that shrink into this output tile start at n times its
            // position and lie 64 pixels apart.
            OutlineBits(root, TmpPoint<int>(n * tile.x + 64 * i, n * tile.y + 64 * j) + offset, active, bits[k]);
            grid[k] = &bits[k];
        }
    ReduceBlock1(n, grid.data(), out, 64, 64, 0);
    return true;
}

bool FBFreeBlk::ResampleOutlineTile(TmpPoint<int> tile, PixBlk1& out, bool active) {
    AssertOutlineThread();
    FBitmapRoot* root = RootOfLayer(source_);
    // Enlargement needs both axes above 1. In that case a one-pixel margin is resampled around the
    // tile, so the edge trace can see the neighbours of its border pixels.
    const bool enlarge = scaleX_ > 1.0 && scaleY_ > 1.0;
    const int margin = enlarge ? 1 : 0;
    if (!root || !SourceRectForTile(tile, margin)) {
        out = PixBlk1(0);
        return false;
    }
    TmpPoint<int> offset;
    source_->GetAbsoluteOffset(offset, false, nullptr);
    const TileSpan s = span_;
    bool any = false;
    // A cheap first test: when no covered source tile holds an outline, nothing is copied or
    // resampled.
    for (int ty = s.firstTileY; ty <= s.lastTileY && !any; ++ty)
        for (int tx = s.firstTileX; tx <= s.lastTileX && !any; ++tx)
            any = HasOutline(*root, TmpPoint<int>(tx * 64, ty * 64) + offset, active);
    if (!any) {
        out = PixBlk1(0);
        return false;
    }
    // Copy mode and whole-factor reduce mode work on the outline bits directly, without the work
    // area.
    if (mode_ == ModeCopy || mode_ == ModeReduce) {
        const bool made = OutlineTileAtFactor(mode_ == ModeCopy ? 1 : factor_, root, tile, offset, out, active);
        ReleaseWork(false);
        return made;
    }

    const int width = WorkWidth();
    // The work buffer is reused between calls and grows only when the current tile span needs more
    // room.
    if (outlineWork_.Count() < 2 * PlaneSize() + width) outlineWork_.Allocate(2 * PlaneSize() + width);
    std::uint16_t* work = outlineWork_.Data();
    bool uniform = true;
    std::uint16_t value = 0;
    PixBlk16 samples;
    for (int ty = s.firstTileY; ty <= s.lastTileY; ++ty)
        for (int tx = s.firstTileX; tx <= s.lastTileX; ++tx) {
            OutlineSourceTile(root, TmpPoint<int>(tx * 64, ty * 64) + offset, active, enlarge, samples);
            CopyBlockToWork16(samples, work + static_cast<std::ptrdiff_t>(ty - s.firstTileY) * 64 * width +
                                           (tx - s.firstTileX) * 64, width);
            const bool first = ty == s.firstTileY && tx == s.firstTileX;
            // The span counts as uniform only while every block lacks storage and shares the first
            // block's value.
            if (samples.HasStorage() || (!first && samples.Uniform() != value)) uniform = false;
            if (first) value = samples.Uniform();
        }
    // When enlarging, uniform coverage traces to no edge pixel, and a uniform zero has nothing to
    // reduce, so both give an empty tile. A uniform nonzero reduced tile still goes through the
    // resampler.
    if (uniform && (enlarge || value == 0)) {
        out = PixBlk1(0);
        ReleaseWork(false);
        return false;
    }

    // side is 66 with the margin and 64 without it. count is the width of the tile's source span
    // in columns.
    const int side = 64 + 2 * margin;
    const int count = s.lastSourceX - s.firstSourceX + 1;
    std::vector<std::uint16_t> row(static_cast<std::size_t>(count) + 2), result(static_cast<std::size_t>(side) * side);
    const std::uint16_t* src = work + static_cast<std::ptrdiff_t>(s.firstSourceY - s.firstTileY * 64) * width +
                               (s.firstSourceX - s.firstTileX * 64);
    const ReduceSpan* xSpans = reduceX_ ? &xReduce_[s.firstEntryX] : nullptr;
    // Enlarge tables begin with an extra leading entry, hence the + 1.
    const HorizontalEnlargeStep* xSteps = reduceX_ ? nullptr : xEnlarge_.Data() + s.firstEntryX + 1;
    std::vector<HorizontalEnlargeStep> xTail;
    // Near the layer's right edge the margin columns can run past the table. They then use the
    // padded copy from StepsWithTail.
    if (!reduceX_ && s.firstEntryX + 1 + side > xEnlarge_.Count())
        xSteps = StepsWithTail(xSteps, xEnlarge_.Count() - (s.firstEntryX + 1), side, xTail);
    for (int r = 0; r < side; ++r) {
        if (reduceY_) {
            const ReduceSpan& span = yReduce_[s.firstEntryY + r];
            ReducedOutlineRow(src, width, count, span, row.data());
            // A vertical span's weightOrAdvance is its covered rows times the work width, which
            // moves src to the next span's first row.
            src += span.weightOrAdvance;
        } else {
            const int at = s.firstEntryY + 1 + r;
            for (int c = 0; c < count; ++c) row[c] = Set(src[c] != 0);
            // The step of output row r moves src to the source row of output r + 1. Past the end
            // of the table, the source row stays where it is.
            src += at < yEnlarge_.Count() ? yEnlarge_[at].advance : 0;
        }
        ResampleRowXOutline(row.data(), result.data() + r * side, side, xSpans, xSteps);
    }
    OutlineBitsFromResult(result.data(), enlarge, out);
    ReleaseWork(false);
    return true;
}

void FBFreeBlk::ReducePreviewTile(int n, FBitmap* rootLayer, TmpPoint<int> tile, PixBlk16& out) {
    FBitmapRoot& root = *static_cast<FBitmapRoot*>(rootLayer);
    if (n <= 1) {
        root.GetPreviewTile(out, tile);
        return;
    }
    // Here an oversized factor returns without touching out.
    if (n > kMaxReduceSide) return;
    std::vector<PixBlk16> blocks(static_cast<std::size_t>(n) * n);
    std::vector<const PixBlk16*> grid(blocks.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * n + i;
            root.GetPreviewTile(blocks[k], TmpPoint<int>(n * tile.x + 64 * i, n * tile.y + 64 * j));
            grid[k] = &blocks[k];
        }
    out.Reduce(n, grid.data(), nullptr, false);
}

void FBFreeBlk::ResamplePreviewTile(TmpPoint<int> tile, PixBlk16& out) {
    AssertOutlineThread();
    FBitmapRoot* root = RootOfLayer(source_);
    // A missing root, no previews or no source rectangle gives a zero preview tile.
    if (!root || root->Previews().Count() == 0 || !SourceRectForTile(tile, 0)) {
        out = PixBlk16(0);
        return;
    }
    if (mode_ == ModeCopy || mode_ == ModeReduce) {
        ReducePreviewTile(mode_ == ModeCopy ? 1 : factor_, root, tile, out);
        ReleaseWork(false);
        return;
    }
    const TileSpan s = span_;
    const int width = WorkWidth();
    if (previewWork_.Count() < PlaneSize() + width) previewWork_.Allocate(PlaneSize() + width);
    std::uint16_t* work = previewWork_.Data();
    bool uniform = true;
    std::uint16_t value = 0;
    PixBlk16 cover;
    for (int ty = s.firstTileY; ty <= s.lastTileY; ++ty)
        for (int tx = s.firstTileX; tx <= s.lastTileX; ++tx) {
            root->GetPreviewTile(cover, TmpPoint<int>(tx * 64, ty * 64));
            CopyBlockToWork16(cover, work + static_cast<std::ptrdiff_t>(ty - s.firstTileY) * 64 * width +
                                         (tx - s.firstTileX) * 64, width);
            const bool first = ty == s.firstTileY && tx == s.firstTileX;
            if (cover.HasStorage() || (!first && cover.Uniform() != value)) uniform = false;
            if (first) value = cover.Uniform();
        }
    // A uniform span yields a uniform tile of that value without resampling.
    if (uniform) {
        out = PixBlk16(value);
        ReleaseWork(false);
        return;
    }
    const std::uint16_t* src = work + static_cast<std::ptrdiff_t>(s.firstSourceY - s.firstTileY * 64) * width +
                               (s.firstSourceX - s.firstTileX * 64);
    const ReduceSpan* xSpans = reduceX_ ? &xReduce_[s.firstEntryX] : nullptr;
    const HorizontalEnlargeStep* xSteps = reduceX_ ? nullptr : &xEnlarge_[s.firstEntryX + 1];
    PixBlk16 block;
    std::uint16_t* data = block.WritableData(false);
    for (int y = 0; y < 64; ++y) {
        const std::uint16_t* row = src;
        if (reduceY_) {
            const ReduceSpan& span = yReduce_[s.firstEntryY + y];
            // Nearest vertical reduction takes the span's first row when its share is at least
            // half, otherwise the next row.
            if (span.startFraction >= 9) row += width;
            src += span.weightOrAdvance;
        } else {
            // The enlarge step moves src to the source row of the next output row, after this one
            // has been read.
            src += yEnlarge_[s.firstEntryY + 1 + y].advance;
        }
        ResampleRowXNearest(row, data + y * 64, 64, xSpans, xSteps);
    }
    block.CollapseIfUniform();
    out = block;
    ReleaseWork(false);
}

}  // namespace VQ
