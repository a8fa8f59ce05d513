/*
 * Supplies the flood fill's pixel access and its per-tile match bookkeeping. FloodFill's virtual
 * calls answer empty by default. FloodFillFBitmap reads colour, alpha and whole 64 x 64 source
 * tiles from a source bitmap and writes result tiles to a target. PrepareFill runs first: it sets
 * the fill bounds, checks the seed, derives ranges from the seed, widens them by sample area and
 * tolerance, and sizes an empty tile table. TileAt then makes tiles on first touch and fills their
 * match masks from those ranges; EdgeCoverage gives the coverage of edge pixels, and FlushTiles
 * hands the results to the sink.
 */
#include "engine/tools/flood_fill.h"

#include <algorithm>
#include <cstring>

#include "engine/core/fcolor.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/plane_bridge.h"
#include "engine/tools/fill_context.h"

namespace VQ {

// ---- the source-and-sink interface -----------------------------------------

std::uint16_t FloodFill::GetAlphaAt(TmpPoint<int>) { return 0; }
// The base answers are all empty: alpha 0, no colour, no source tile, no bounds and no colour
// space. Results are dropped.
void FloodFill::GetPixelAt(TmpPoint<int>, ChannelValues&) {}
void FloodFill::GetSourceTile(PixBlk16Planes*, PixBlk16*, TmpPoint<int>) {}
void FloodFill::PutResultTile(const PixBlk16&, TmpPoint<int>) {}
void FloodFill::GetBounds(TmpRect<int>&) {}
FColors* FloodFill::GetColorSpace() { return nullptr; }

std::uint16_t FloodFillFBitmap::GetAlphaAt(TmpPoint<int> p) { return source_->GetMaskValue(p); }

void FloodFillFBitmap::GetPixelAt(TmpPoint<int> p, ChannelValues& out) { source_->GetPixel(p, out); }

void FloodFillFBitmap::GetSourceTile(PixBlk16Planes* planes, PixBlk16* alpha, TmpPoint<int> p) {
    // Without an alpha block there is nowhere to put the tile, so nothing is read.
    if (!alpha) return;
    // A bitmap with no children gives its own alpha and channels. With children, matching is done
    // on the composite, or, when only alpha is asked for, on its own and its children's alpha
    // together.
    if (source_->GetChildCount() == 0) {
        source_->GetAlphaTile(*alpha, p, FBitmap::kAlphaOwn);
        if (planes) source_->GetTileChannels(*planes, p);
    } else if (planes) {
        source_->CompositeTile(*planes, *alpha, p, false);
    } else {
        source_->GetAlphaTile(*alpha, p, FBitmap::kAlphaOwn | FBitmap::kAlphaChildren);
    }
}

void FloodFillFBitmap::PutResultTile(const PixBlk16& result, TmpPoint<int> p) {
    // With no target, the results are discarded.
    if (target_) target_->PutTile(result, p, true);
}

void FloodFillFBitmap::GetBounds(TmpRect<int>& out) { source_->GetBounds(out); }

FColors* FloodFillFBitmap::GetColorSpace() { return &source_->GetColorSpace(); }

// ---- soft coverage ----------------------------------------------------------

std::uint16_t SoftCoverage(const ChannelValues& s, std::uint16_t sa, const ChannelValues& c, std::uint16_t ca) {
    // s and sa are the edge pixel's colour and alpha; c and ca are the seed's. Only channels both
    // share count, and a transparent seed covers nothing. After side, p is at most q: with a seed
    // of 0x8000, pixels of 0x4000 and 0xC000 both give about one half.
    const int n = std::min(s.count, c.count);
    if (ca == 0 || n <= 0) return 0;
    // Each channel is measured from the side of the seed the pixel lies on,
    // so that lighter and darker neighbours fade alike.
    auto side = [&](int k, std::uint32_t& p, std::uint32_t& q) {
        p = s.values[k];
        q = c.values[k];
        // Two zeros are flipped too, so a black pixel against a black seed gives 0xFFFF over
        // 0xFFFF rather than 0 over 0.
        if (p > q || (p == 0 && q == 0)) {
            p = 0xFFFF - p;
            q = 0xFFFF - q;
        }
    };
    std::uint32_t p, q;
    side(0, p, q);
    for (int k = 1; k < n; ++k) {
        std::uint32_t pk, qk;
        side(k, pk, qk);
        // Cross multiplication compares pk/qk with p/q without dividing, and the smaller ratio is
        // kept.
        if (std::uint64_t{pk} * q < std::uint64_t{p} * qk) {
            p = pk;
            q = qk;
        }
    }
    if (q == 0) return p != 0 ? ca : 0;
    // Two fully opaque colours skip the alpha weighting.
    if (sa == 0xFFFF && ca == 0xFFFF) return BlockArithKernels::Ratio16(p, q);
    // Each side is weighted by its alpha, and adding back the top bit after the shift keeps full
    // scale. 0xFFFF times 0xFFFF shifted by 16 is 0xFFFE, and adding 1 gives 0xFFFF; both factors
    // are at most 0xFFFF, so the product fits in 32 bits.
    std::uint32_t pp = (p * sa) >> 16;
    pp += pp >> 15;
    std::uint32_t qq = (q * ca) >> 16;
    qq += qq >> 15;
    // A seed side weighted down to zero gives full coverage.
    if (qq == 0) return 0xFFFF;
    return BlockArithKernels::Ratio16(pp, qq);
}

// ---- tile masks -------------------------------------------------------------

void FillMask::Expand() {
    // Filling with the uniform bit first keeps every other pixel's value when Set then writes one
    // bit.
    std::memset(bytes_, bit_ ? 0xFF : 0x00, sizeof bytes_);
    uniform_ = false;
}

void FillMask::CollapseIfUniform() {
    if (uniform_) return;
    const std::uint8_t first = bytes_[0];
    // A mixed first byte rules out both uniform cases without a scan.
    if (first != 0x00 && first != 0xFF) return;
    for (std::uint8_t b : bytes_)
        if (b != first) return;
    SetUniform(first == 0xFF);
}

// ---- the fill context ---------------------------------------------------------

FillTile* FillContext::TileAt(int x, int y) {
    // FloorDiv keeps pixels left of or above the grid negative, so they are rejected instead of
    // landing in column 0: with tileLeft 0, x = -1 gives column -1.
    const int column = FloorDiv(x - tileLeft, 64);
    const int row = FloorDiv(y - tileTop, 64);
    if (column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
    std::unique_ptr<FillTile>& slot = tiles[static_cast<std::size_t>(row) * columns + column];
    if (slot) return slot.get();
    // A new tile widens the touched rectangle so that FlushTiles visits it. Its match mask is read
    // from the source only while readSource is set; otherwise it stays the default uniform
    // no-match.
    slot = std::make_unique<FillTile>();
    slot->position = {tileLeft + 64 * column, tileTop + 64 * row};
    touchedLeft = std::min(touchedLeft, column);
    touchedRight = std::max(touchedRight, column);
    touchedTop = std::min(touchedTop, row);
    touchedBottom = std::max(touchedBottom, row);
    if (readSource) ComputeMatch(*slot);
    return slot.get();
}

void FillContext::ComputeMatch(FillTile& t) {
    PixBlk16Planes planes;
    PixBlk16 alpha(0);
    // An opaque seed matches on colour and needs the channel planes; a transparent seed matches on
    // alpha alone.
    sink.GetSourceTile(IsOpaqueSeed() ? &planes : nullptr, &alpha, t.position);
    if (IsOpaqueSeed())
        ComputeOpaqueMatch(t, planes, alpha);
    else
        ComputeTransparentMatch(t, alpha);
    // A tile that turns out wholly matching or wholly not matching keeps only one bit.
    t.match.CollapseIfUniform();
}

namespace {

// Both ends of the range are inclusive.
bool Within(std::uint16_t v, const std::uint16_t* pair) { return v >= pair[0] && v <= pair[1]; }

// The samples of a block, or null for a uniform block (its value then stands
// for every sample), so uniform blocks are never expanded.
const std::uint16_t* SamplesOrNull(const PixBlk16& b) { return b.HasStorage() ? b.Data() : nullptr; }

}  // namespace

void FillContext::ComputeOpaqueMatch(FillTile& t, const PixBlk16Planes& planes, const PixBlk16& alpha) {
    const int channels = static_cast<int>(ranges.size() / 2);
    // A tile whose channel count differs from the seed's, or whose alpha is empty, matches
    // nowhere.
    if (planes.count != channels || alpha.IsEmpty()) {
        t.match.SetUniform(false);
        return;
    }
    const std::uint16_t* alphaData = SamplesOrNull(alpha);
    const std::uint16_t* data[PixBlk16Planes::kMaxPlanes];
    std::uint16_t uniform[PixBlk16Planes::kMaxPlanes];
    bool allUniform = alphaData == nullptr;
    for (int k = 0; k < channels; ++k) {
        data[k] = SamplesOrNull(planes.plane[k]);
        uniform[k] = planes.plane[k].Uniform();
        allUniform = allUniform && data[k] == nullptr;
    }
    // When alpha and every channel are uniform, one range test of the channel values decides the
    // whole tile.
    if (allUniform) {
        bool all = true;
        for (int k = 0; k < channels; ++k) all = all && Within(uniform[k], &ranges[2 * k]);
        t.match.SetUniform(all);
        return;
    }
    std::uint8_t* bytes = t.match.Bytes();
    const std::uint16_t alphaUniform = alpha.Uniform();
    // Eight samples go in each byte, the first in the top bit, as FillMask lays them out. A sample
    // matches only if its alpha is nonzero and every channel lies in its range.
    for (int i = 0; i < 4096; i += 8) {
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) {
            const int s = i + b;
            bool hit = (alphaData ? alphaData[s] : alphaUniform) != 0;
            for (int k = 0; k < channels && hit; ++k) hit = Within(data[k] ? data[k][s] : uniform[k], &ranges[2 * k]);
            if (hit) byte |= static_cast<std::uint8_t>(0x80 >> b);
        }
        bytes[i >> 3] = byte;
    }
}

void FillContext::ComputeTransparentMatch(FillTile& t, const PixBlk16& alpha) {
    const std::uint16_t* alphaData = SamplesOrNull(alpha);
    if (!alphaData) {
        // A uniform alpha takes one range test for the whole tile; otherwise each sample's alpha
        // is tested against ranges[0] to ranges[1].
        t.match.SetUniform(Within(alpha.Uniform(), ranges.data()));
        return;
    }
    std::uint8_t* bytes = t.match.Bytes();
    for (int i = 0; i < 4096; i += 8) {
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b)
            if (Within(alphaData[i + b], ranges.data())) byte |= static_cast<std::uint8_t>(0x80 >> b);
        bytes[i >> 3] = byte;
    }
}

std::uint16_t FillContext::EdgeCoverage(int x, int y) {
    const std::uint16_t alpha = sink.GetAlphaAt({x, y});
    // For a transparent seed the coverage is how transparent the pixel is, so alpha 0x4000 gives
    // 0xBFFF.
    if (seedAlpha == 0) return static_cast<std::uint16_t>(0xFFFF - alpha);
    ChannelValues pixel;
    sink.GetPixelAt({x, y}, pixel);
    return SoftCoverage(pixel, alpha, seedColor, seedAlpha);
}

void FillContext::FlushTiles() {
    // Only the rectangle of touched columns and rows is walked, and slots inside it that were
    // never made are skipped.
    for (int row = touchedTop; row <= touchedBottom; ++row) {
        for (int column = touchedLeft; column <= touchedRight; ++column) {
            FillTile* t = tiles[static_cast<std::size_t>(row) * columns + column].get();
            if (!t) continue;
            // Collapsing first lets a uniform result reach the sink as a uniform block.
            t->result.CollapseIfUniform();
            sink.PutResultTile(t->result, t->position);
        }
    }
}

void FillContext::DropTiles() {
    for (auto& t : tiles) t.reset();
    // An inverted touched range, with left past right and top past bottom, means no tile has been
    // touched; the first new tile then sets both ends.
    touchedLeft = columns;
    touchedRight = -1;
    touchedTop = rows;
    touchedBottom = -1;
}

// ---- preparation ---------------------------------------------------------------

namespace {

// The seed's own alpha as the source tile at the seed gives it.
std::uint16_t SeedTileAlpha(FloodFill& sink, TmpPoint<int> seed) {
    // The source tile is asked for at the seed, and its pixel (0, 0) is read as the seed's alpha.
    PixBlk16 alpha(0);
    sink.GetSourceTile(nullptr, &alpha, seed);
    return alpha.GetPixel(0, 0);
}

// A seed on blank paper: white for RGB, no ink for the other modes, and
// not transparent.
bool PassesBlankTest(FloodFill& sink, TmpPoint<int> seed, int threshold) {
    PixBlk16Planes planes;
    PixBlk16 alpha(0);
    sink.GetSourceTile(&planes, &alpha, seed);
    // The seed must be at least threshold opaque. RGB needs every channel within threshold of
    // 0xFFFF, for example 0xFEFF or more for a threshold of 0x100. Other modes need every channel
    // at or below threshold.
    if (alpha.GetPixel(0, 0) < threshold) return false;
    FColors* space = sink.GetColorSpace();
    const int mode = space ? space->Mode() : 0;
    if (mode == ColorModeRGB) {
        if (planes.count != 3) return false;
        for (int k = 0; k < 3; ++k)
            if (planes.plane[k].GetPixel(0, 0) < 0xFFFF - threshold) return false;
        return true;
    }
    // An unknown colour space, or a channel count it does not expect, fails the test.
    if (!space || planes.count != ChannelCountOf(*space)) return false;
    for (int k = 0; k < planes.count; ++k)
        if (planes.plane[k].GetPixel(0, 0) > threshold) return false;
    return true;
}

bool PassesSeedCondition(FloodFill& sink, const FloodFillArgs& args) {
    // Mode 1 wants blank paper, mode 2 a seed no more opaque than the threshold, and mode 3
    // either; any other mode sets no condition.
    switch (args.seedMode) {
        case 1:
            return PassesBlankTest(sink, args.point, args.alphaThreshold);
        case 2:
            return SeedTileAlpha(sink, args.point) <= args.alphaThreshold;
        case 3:
            return SeedTileAlpha(sink, args.point) <= args.alphaThreshold ||
                   PassesBlankTest(sink, args.point, args.alphaThreshold);
        default:
            return true;
    }
}

// The part of the sample area the source can answer for; pixels outside it
// read as transparent.
bool ClipSampleArea(FloodFill& sink, const TmpRect<int>& area, TmpRect<int>& out, bool& clipped) {
    TmpRect<int> sourceBounds;
    sink.GetBounds(sourceBounds);
    // The area is normalised first. clipped reports whether any of it lay outside the source, even
    // when none of it lies inside.
    out = area.Normalized();
    const TmpRect<int> whole = out;
    if (!out.Intersect(sourceBounds)) {
        clipped = whole.IsValid();
        return false;
    }
    clipped = !(out == whole);
    return true;
}

void WidenBySampleArea(FillContext& c, const TmpRect<int>& area) {
    TmpRect<int> r;
    bool clipped = false;
    const bool any = ClipSampleArea(c.sink, area, r, clipped);
    // For a transparent seed the range becomes the lowest and highest alpha sampled, replacing the
    // seed's own. A clipped area reads as transparent outside the source, so low drops to 0, and
    // an area wholly outside gives 0 to 0. An invalid area leaves the range unchanged.
    if (!c.IsOpaqueSeed()) {
        int low = 0xFFFF, high = 0;
        if (clipped) low = 0;
        for (int y = r.y1; any && y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x) {
                const int a = c.sink.GetAlphaAt({x, y});
                low = std::min(low, a);
                high = std::max(high, a);
            }
        if (!any && !clipped) return;
        c.ranges = {static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(std::max(low, high))};
        return;
    }
    // For an opaque seed, transparent samples are skipped; the first opaque one replaces the
    // seed's ranges, and later ones widen them.
    if (!any) return;
    bool first = true;
    ChannelValues pixel;
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            if (c.sink.GetAlphaAt({x, y}) == 0) continue;
            pixel = ChannelValues();
            c.sink.GetPixelAt({x, y}, pixel);
            const int n = std::min(pixel.count, c.seedColor.count);
            for (int k = 0; k < n; ++k) {
                const int v = pixel.values[k];
                std::uint16_t& low = c.ranges[2 * k];
                std::uint16_t& high = c.ranges[2 * k + 1];
                if (first) {
                    low = high = static_cast<std::uint16_t>(v);
                    continue;
                }
                // Values far from the range so far are strays, not part of the sample.
                if (v < low && v >= low - 0x4000) low = static_cast<std::uint16_t>(v);
                if (v > high && v <= high + 0x4000) high = static_cast<std::uint16_t>(v);
            }
            // first stays set past transparent samples, so the first opaque sample is the one that
            // seeds the ranges.
            first = false;
        }
    }
}

bool SeedMatchesRanges(FillContext& c, TmpPoint<int> seed) {
    const std::uint16_t alpha = c.sink.GetAlphaAt(seed);
    // Sampling and tolerance can leave the seed outside its own ranges, and the fill is then
    // refused. An opaque seed also needs nonzero alpha and the seed colour's channel count.
    if (!c.IsOpaqueSeed()) return Within(alpha, c.ranges.data());
    if (alpha == 0) return false;
    ChannelValues pixel;
    c.sink.GetPixelAt(seed, pixel);
    if (pixel.count != c.seedColor.count) return false;
    for (int k = 0; k < pixel.count; ++k)
        if (!Within(pixel.values[k], &c.ranges[2 * k])) return false;
    return true;
}

}  // namespace

bool PrepareFill(FillContext& c, const FloodFillArgs& args) {
    TmpRect<int> bounds;
    c.sink.GetBounds(bounds);
    // Explicit bounds are clipped to the source; otherwise the source bounds are only normalised.
    // An empty result, or a seed outside the bounds, stops the fill.
    if (args.bounds) {
        if (!bounds.Intersect(*args.bounds)) return false;
    } else {
        bounds.Normalize();
    }
    if (!bounds.IsValid()) return false;
    c.bounds = bounds;
    if (!c.IsInside(args.point.x, args.point.y)) return false;
    if (!PassesSeedCondition(c.sink, args)) return false;

    // The seed colour comes from args only when both colour and alpha are given; otherwise both
    // are read at the seed.
    if (args.colour && args.alpha) {
        c.seedColor = *args.colour;
        c.seedAlpha = *args.alpha;
    } else {
        c.sink.GetPixelAt(args.point, c.seedColor);
        c.seedAlpha = c.sink.GetAlphaAt(args.point);
    }
    c.seedColor.count = std::clamp(c.seedColor.count, 0, ChannelValues::kMax);
    // From here on, an alpha at or above kOpaqueSeedAlpha counts as fully opaque.
    if (c.seedAlpha >= kOpaqueSeedAlpha) c.seedAlpha = 0xFFFF;

    // An opaque seed starts with a zero-width range per channel at its own value; a transparent
    // seed starts with a single alpha range.
    if (c.IsOpaqueSeed()) {
        c.ranges.clear();
        for (int k = 0; k < c.seedColor.count; ++k) {
            c.ranges.push_back(c.seedColor.values[k]);
            c.ranges.push_back(c.seedColor.values[k]);
        }
    } else {
        c.ranges = {c.seedAlpha, c.seedAlpha};
    }
    if (args.sampleArea) WidenBySampleArea(c, *args.sampleArea);
    for (std::size_t i = 0; i < c.ranges.size(); i += 2) {
        // Tolerance widens each range in 64 bits and clamps it to 0..0xFFFF, so 0x0100 with a
        // tolerance of 0x200 becomes 0 to 0x0300.
        const std::int64_t low = std::int64_t{c.ranges[i]} - args.tolerance;
        const std::int64_t high = std::int64_t{c.ranges[i + 1]} + args.tolerance;
        c.ranges[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(low, 0, 0xFFFF));
        c.ranges[i + 1] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(high, 0, 0xFFFF));
    }
    if (!SeedMatchesRanges(c, args.point)) return false;

    c.tolerance = args.tolerance;
    c.softness = args.softness;
    // The tile grid starts at the bounds' top-left rounded down to a multiple of 64. Bounds x from
    // -10 to 130 give tileLeft -64 and (130 + 64) / 64 + 1 = 4 columns, at -64, 0, 64 and 128.
    c.tileLeft = FloorDiv(bounds.x1, 64) * 64;
    c.tileTop = FloorDiv(bounds.y1, 64) * 64;
    const std::int64_t columns = (std::int64_t{bounds.x2} - c.tileLeft) / 64 + 1;
    const std::int64_t rows = (std::int64_t{bounds.y2} - c.tileTop) / 64 + 1;
    // A table too large for int indexing throws out-of-memory instead of being sized.
    if (columns * rows > INT32_MAX) VQGlobal::Throw(ErrNoMemory);
    c.columns = static_cast<int>(columns);
    c.rows = static_cast<int>(rows);
    c.tiles.clear();
    // All slots start empty and DropTiles marks none as touched, so TileAt makes tiles lazily from
    // here.
    c.tiles.resize(static_cast<std::size_t>(columns * rows));
    c.DropTiles();
    c.readSource = true;
    return true;
}

}  // namespace VQ
