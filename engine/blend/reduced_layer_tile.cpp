// One layer's own pixels at a reduced scale: alpha first, then each colour
// plane, averaged at powers of two only where the alpha is not 0.
#include "engine/blend/reduced_layer_tile.h"

#include <algorithm>
#include <limits>

#include "engine/core/aligned_buffer.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/pixels/display_tile_pool.h"

namespace VQ {

namespace {

// The side of the tiles fetched into the alpha grid; tile (i, j) starts 64 * j pixels right of and
// 64 * i pixels below the block's corner.
constexpr int kLayerTileSide = 64;

// Only 2 to 32 take the grid path, so the grid holds at most 32 * 32 = 1024 tiles. Any other
// factor, including 64, goes through RenderReducedTile8 or RenderReducedTile16.
bool IsPowerOfTwoFactor(int n) { return n == 2 || n == 4 || n == 8 || n == 16 || n == 32; }

// Positions are 16.16 fixed point, so shifting by 16 keeps the whole pixels: 0x00810000 gives 129.
TmpPoint<int> WholePixels(TmpPoint<int> sourcePos) { return TmpPoint<int>(sourcePos.x >> 16, sourcePos.y >> 16); }

// A plane layer keeps its own offset inside its multi-plane layer.
TmpPoint<int> InPlane(TmpPoint<int> sourcePos, const FBitmap& plane) {
    // The offset is scaled to fixed point in 64 bits so that it cannot overflow. An offset of 5
    // subtracts 327680, and a result outside the int range throws ErrBadData.
    const std::int64_t x = std::int64_t{sourcePos.x} - std::int64_t{plane.offset.x} * 65536;
    const std::int64_t y = std::int64_t{sourcePos.y} - std::int64_t{plane.offset.y} * 65536;
    constexpr std::int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
    if (x < kLow || x > kHigh || y < kLow || y > kHigh) VQGlobal::Throw(ErrBadData);
    return TmpPoint<int>(static_cast<int>(x), static_cast<int>(y));
}

// The n x n alpha tiles at a power-of-two factor, in the layer renderer's
// own buffer (they become the mask tiles of the planes).
AlignedBuffer<PixBlk8>& FetchAlphaTiles(FBitmap* layer, FetchTile8 fetch, TmpPoint<int> sourcePos, int n) {
    // The buffer is shared, so only one grid can be in use at a time; AlphaTilesRelease empties it
    // when the caller returns.
    AlignedBuffer<PixBlk8>& tiles = AlphaTileBuffer8();
    tiles.Resize(n * n);
    const TmpPoint<int> p = WholePixels(sourcePos);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            PixBlk8& tile = tiles[i * n + j];
            tile.SetUniform(0);
            fetch(layer, tile, TmpPoint<int>(p.x + kLayerTileSide * j, p.y + kLayerTileSide * i), 0);
        }
    }
    return tiles;
}

// Drops the alpha tiles' blocks on every way out; the room stays.
struct AlphaTilesRelease {
    ~AlphaTilesRelease() { AlphaTileBuffer8().DestroyElements(); }
};

// The colour planes by layer kind. render(i, source, fetch, user, pos) renders
// plane i; full(i) makes plane i uniform full.
template <class RenderFn, class FullFn>
void RenderPlanes(FBitmap& layer, int channels, TmpPoint<int> sourcePos, RenderFn render, FullFn full) {
    // A group renders no planes here, so they stay as Reset left them.
    if (layer.IsGroup()) return;
    if (layer.IsMLT()) {
        for (int i = 0; i < channels; ++i) {
            FBitmap* plane = layer.GetPlane(i);
            // A missing plane counts as uniformly full rather than empty.
            if (!plane)
                full(i);
            else
                render(i, plane, &FetchPlaneTile8, 0, InPlane(sourcePos, *plane));
        }
        return;
    }
    if (layer.IsNBit()) {
        // An N-bit layer has one plane, so only plane 0 is rendered, whatever channels says.
        if (channels > 0) render(0, &layer, &FetchPlaneTile8, 0, sourcePos);
        return;
    }
    for (int i = 0; i < channels; ++i) render(i, &layer, &FetchChannelTile8, i, sourcePos);
}

// Where the layer has pixels. An unbounded layer has no edge: the bounds it
// reports are its children's, which would hide a childless one (a plain
// colour fill) once zoomed out, while at full size it shows everywhere.
template <class Blk>
void OwnCoverage(FBitmap& layer, Blk& out, TmpPoint<int> tile) {
    if (layer.IsUnbounded()) {
        out.SetUniform(0xFFFF);
        return;
    }
    TmpRect<int> bounds;
    layer.GetBounds(bounds);
    out.FromRect(tile, bounds);
}

// Keeps the plane index within PixBlk8Planes; a negative channel count becomes 0.
int PlaneCount(FBitmap& layer) { return std::clamp(layer.GetChannelCount(), 0, PixBlk8Planes::kMaxPlanes); }

}  // namespace

void FetchAlphaTile8(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    if (!layer) return;
    // When an alpha source exists but does not deliver its tile, control falls through to the
    // bounds coverage, not to the mask.
    if (layer->HasAlphaSource(tile)) {
        PixBlk16 source(0);
        if (layer->GetAlphaSourceTile(source, tile)) {
            out.FromPixBlk16(source);
            return;
        }
    } else if (layer->mask && layer->mask->visible) {
        layer->mask->GetTile8(out, MaskPoint(*layer->mask, tile));
        return;
    }
    OwnCoverage(*layer, out, tile);
    const std::uint16_t alpha = layer->GetDefaultAlpha();
    // The multiply is skipped at full alpha, where it would change nothing.
    if (alpha != 0xFFFF) out.MultiplyByValue(alpha);
}

void FetchAlphaTileVia16(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    if (!layer) return;
    PixBlk16 alpha(0);
    if (layer->HasAlphaSource(tile)) {
        if (layer->GetAlphaSourceTile(alpha, tile)) {
            out.FromPixBlk16(alpha);
            return;
        }
    } else if (layer->mask && layer->mask->visible) {
        // The mask is read at 16 bits and narrowed only once, at the end, like the other two
        // branches.
        layer->mask->GetTile(alpha, MaskPoint(*layer->mask, tile));
        out.FromPixBlk16(alpha);
        return;
    }
    OwnCoverage(*layer, alpha, tile);
    const std::uint16_t value = layer->GetDefaultAlpha();
    if (value != 0xFFFF) alpha.MultiplyByValue(value);
    out.FromPixBlk16(alpha);
}

void FetchPlaneTile8(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    if (layer && layer->visible) layer->GetTile8(out, tile);
}

void FetchChannelTile8(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user) {
    out.SetUniform(0);
    // A negative channel index, or one beyond what the layer's blocks hold, gives an empty tile.
    if (!layer || !layer->visible || user < 0) return;
    PixBlk16Planes channels;
    layer->GetTileChannels(channels, tile);
    if (user < channels.count) out.FromPixBlk16(channels.plane[user]);
}

// Unlike the alpha fetches, this ignores visibility, masks and default alpha and uses only the
// bounds rectangle.
void FetchBoundsTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    if (!layer) return;
    TmpRect<int> bounds;
    layer->GetBounds(bounds);
    out.FromRect(tile, bounds);
}

void FetchBoundsTileVia16(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    if (!layer) return;
    TmpRect<int> bounds;
    layer->GetBounds(bounds);
    PixBlk16 coverage(0);
    coverage.FromRect(tile, bounds);
    out.FromPixBlk16(coverage);
}

// Alpha is reduced first so that an empty result can skip the planes. At a power-of-two factor the
// full-size alpha tiles, still in the shared buffer, weight each plane's average, and release is
// declared before the fetch so that the buffer is emptied only after the planes are done, or on a
// throw.
void FBitmap::RenderReducedLayerTile8(TmpPoint<int> sourcePos, PixBlk8Planes& planesOut, PixBlk8& alphaOut,
                                      int factor, float scale) {
    const int channels = PlaneCount(*this);
    planesOut.Reset(channels);
    AlphaTilesRelease release;
    const PixBlk8* masks = nullptr;
    if (IsPowerOfTwoFactor(factor)) {
        AlignedBuffer<PixBlk8>& tiles = FetchAlphaTiles(this, &FetchAlphaTile8, sourcePos, factor);
        ReduceTilesPow2(factor, tiles.Data(), nullptr, alphaOut);
        // A uniform alpha weights every pixel the same, so the planes need no mask and are
        // averaged plainly.
        if (alphaOut.HasStorage()) masks = tiles.Data();
    } else {
        RenderReducedTile8(sourcePos, factor, scale, this, alphaOut, &FetchAlphaTile8, nullptr, false, 0);
    }
    // A uniformly zero alpha shows nothing, so the planes stay as Reset left them.
    if (!alphaOut.HasStorage() && alphaOut.UniformSample() == 0) return;
    RenderPlanes(
        *this, channels, sourcePos,
        [&](int i, FBitmap* source, FetchTile8 fetch, int user, TmpPoint<int> pos) {
            RenderReducedTile8(pos, factor, scale, source, planesOut.plane[i], fetch, masks, false, user);
        },
        [&](int i) { planesOut.plane[i].SetUniform(0xFFFF); });
}

// Same order as the 8-bit version, but at a power-of-two factor the alpha grid goes through
// ReduceTilesSampled into an 8-bit block, which is then widened to 16 bits.
void FBitmap::RenderReducedLayerTile16(TmpPoint<int> sourcePos, PixBlk16Planes& planesOut, PixBlk16& alphaOut,
                                       int factor, float scale) {
    const int channels = PlaneCount(*this);
    planesOut.Reset(channels);
    AlphaTilesRelease release;
    const PixBlk8* masks = nullptr;
    if (IsPowerOfTwoFactor(factor)) {
        AlignedBuffer<PixBlk8>& tiles = FetchAlphaTiles(this, &FetchAlphaTileVia16, sourcePos, factor);
        PixBlk8 sampled;
        ReduceTilesSampled(factor, tiles.Data(), sampled);
        alphaOut.FromPixBlk8(sampled);
        if (alphaOut.HasStorage()) masks = tiles.Data();
    } else {
        RenderReducedTile16(sourcePos, factor, scale, this, alphaOut, &FetchAlphaTileVia16, nullptr, false, 0);
    }
    // As in the 8-bit version, a uniformly zero alpha leaves the planes as Reset left them.
    if (!alphaOut.HasStorage() && alphaOut.Uniform() == 0) return;
    RenderPlanes(
        *this, channels, sourcePos,
        [&](int i, FBitmap* source, FetchTile8 fetch, int user, TmpPoint<int> pos) {
            RenderReducedTile16(pos, factor, scale, source, planesOut.plane[i], fetch, masks, false, user);
        },
        [&](int i) { planesOut.plane[i].SetUniform(0xFFFF); });
}

}  // namespace VQ
