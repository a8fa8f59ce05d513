// The display tile of a layer tree as the display draws it: the compositors'
// planes turned into red, green and blue, and the root's overlays reduced to
// the display's scale.
#include "engine/blend/display_tile_entry.h"

#include <cstdint>
#include <limits>

#include "engine/blend/reduced_tile.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk1.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

// Narrows a 16.16 product to int and throws ErrBadData outside the int range. For example, display
// x 20000 at factor 2 gives 20000 × 131072 = 2,621,440,000, which is above 2,147,483,647 and so
// throws.
int CheckedFixed(std::int64_t v) {
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) VQGlobal::Throw(ErrBadData);
    return static_cast<int>(v);
}

// Uses the layer's root, or the layer itself when GetRoot returns null. The dynamic_cast gives
// null when that layer is not an FBitmapRoot, and a null layer also gives null.
FBitmapRoot* RootOf(FBitmap* layer) {
    if (!layer) return nullptr;
    return dynamic_cast<FBitmapRoot*>(layer->GetRoot() ? layer->GetRoot() : layer);
}

// Gray and other one-plane N-bit layers show their plane on all three
// colours; everything else goes through its colour space. An empty alpha
// leaves the triple as it was: callers do not draw it.
template <class Triple, class Planes, class Blk>
void TripleFromPlanes(FBitmap& layer, Triple& out, const Planes& planes, const Blk& alpha) {
    // An alpha with no storage and a uniform 0 covers nothing, so the triple is left untouched.
    // The test for a tile outside the layer relies on this.
    if (!alpha.HasStorage() && alpha.Uniform() == 0) return;
    // Layers that are not N-bit, or that are indexed by flag or by kind, take the colour-space
    // conversion. The indexed test gets its palette colours this way.
    if (!layer.IsNBit() || layer.IsIndex() || layer.GetKind() == LayerKindIndex) {
        out.SetFromPlanes(planes, layer.GetColorSpace());
        return;
    }
    // The shared-plane copy applies only when there is exactly one plane.
    if (planes.count != 1) return;
    // The one plane becomes red, green and blue alike, so gray 90 shows as 90, 90, 90.
    out.red = planes.plane[0];
    out.green = planes.plane[0];
    out.blue = planes.plane[0];
}

void WidenBits(const PixBlk1& bits, PixBlk8& out) { out.FromPixBlk1(bits); }

// An outline reduced so that a display pixel is set when any source pixel
// of its cell carries an outline bit.
void ReducedOutline(FBitmap& layer, PixBlk1& out, TmpPoint<int> displayPos, int factor, float scale,
                    FetchTile8 fetch) {
    // Without a root there are no outline bits to reduce, so the whole block is cleared.
    FBitmapRoot* root = RootOf(&layer);
    if (!root) {
        out = PixBlk1(0);
        return;
    }
    const TmpPoint<int> source = DisplayTileSourcePos(displayPos, factor, scale);
    PixBlk16 reduced(0);
    RenderReducedTile16(source, factor, scale, root, reduced, fetch, nullptr, true, 0);
    // The reduced 16-bit coverage is turned back into bits with a threshold of 1.
    out.FromThreshold(reduced, 1);
}

}  // namespace

// A factor n gives a step of n × 65536, which is n source pixels in 16.16 per display pixel.
// Factor 0 takes its step from the scale instead. For example, (64, 128) at factor 2 gives (128 ×
// 65536, 256 × 65536), and scale 0.3 steps 218453 per pixel. The 64-bit product is range-checked
// by CheckedFixed before it is narrowed.
TmpPoint<int> DisplayTileSourcePos(TmpPoint<int> displayPos, int factor, float scale) {
    if (factor < 0 || factor > kMaxReductionFactor) VQGlobal::Throw(ErrBadData);
    const std::int64_t step = factor != 0 ? std::int64_t{factor} * 65536 : ReductionStep(scale);
    return TmpPoint<int>(CheckedFixed(step * displayPos.x), CheckedFixed(step * displayPos.y));
}

// The block is cleared before the root check, so a non-root layer yields uniform 0. The trailing
// int is not read.
void FetchPreviewTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    auto* root = dynamic_cast<FBitmapRoot*>(layer);
    if (!root) return;
    PixBlk16 preview(0);
    root->GetPreviewTile(preview, tile);
    out.FromPixBlk16(preview);
}

void FetchOutlineTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    auto* root = dynamic_cast<FBitmapRoot*>(layer);
    if (!root) return;
    PixBlk1 bits(0);
    root->GetOutlineBits(bits, tile);
    WidenBits(bits, out);
}

void FetchActiveOutlineTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int) {
    out.SetUniform(0);
    auto* root = dynamic_cast<FBitmapRoot*>(layer);
    if (!root) return;
    PixBlk1 bits(0);
    root->GetActiveOutlineBits(bits, tile);
    WidenBits(bits, out);
}

// The 8-bit path always goes through CompositeDisplayTile8 with a 16.16 source position, even at
// factor 1. The alpha it fills decides whether the triple is written at all.
void FBitmap::RenderDisplayTile8(PixBlk8Triple& out, PixBlk8& alphaOut, TmpPoint<int> displayPos, int factor,
                                 float scale, bool storeInCache) {
    PixBlk8Planes planes;
    CompositeDisplayTile8(planes, alphaOut, DisplayTileSourcePos(displayPos, factor, scale), factor, scale,
                          storeInCache);
    TripleFromPlanes(*this, out, planes, alphaOut);
}

void FBitmap::RenderDisplayTile16(PixBlk16Triple& out, PixBlk16& alphaOut, TmpPoint<int> displayPos, int factor,
                                  float scale, bool storeInCache) {
    PixBlk16Planes planes;
    // At factor 1 the display position goes to CompositeTile unconverted. The full-size test
    // checks that this matches CompositeTile's own output.
    if (factor == 1)
        CompositeTile(planes, alphaOut, displayPos, storeInCache);
    else
        CompositeDisplayTile16(planes, alphaOut, DisplayTileSourcePos(displayPos, factor, scale), factor, scale,
                               storeInCache);
    TripleFromPlanes(*this, out, planes, alphaOut);
}

// Reduces the root's preview coverage through FetchPreviewTile. With no root the output is all 0.
void FBitmap::RenderReducedRootMask16(PixBlk16& out, TmpPoint<int> displayPos, int factor, float scale) {
    FBitmapRoot* root = RootOf(this);
    if (!root) {
        out = PixBlk16(0);
        return;
    }
    RenderReducedTile16(DisplayTileSourcePos(displayPos, factor, scale), factor, scale, root, out,
                        &FetchPreviewTile, nullptr, false, 0);
}

void FBitmap::RenderReducedSelection1(PixBlk1& out, TmpPoint<int> displayPos, int factor, float scale) {
    // Both outline overlays share ReducedOutline and differ only in which root bits the fetch
    // callback reads.
    ReducedOutline(*this, out, displayPos, factor, scale, &FetchOutlineTile);
}

void FBitmap::RenderReducedActiveOutline1(PixBlk1& out, TmpPoint<int> displayPos, int factor, float scale) {
    ReducedOutline(*this, out, displayPos, factor, scale, &FetchActiveOutlineTile);
}

}  // namespace VQ
