// A layer's alpha tile, built from its mask, companion and children.
#include "engine/pixels/pix_blk.h"

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/mask_placement.h"

namespace VQ {

namespace {

// Edge length of the square alpha tile, taken from the layer's tile size.
constexpr int kAlphaTile = FBitmap::kTileSize;

// Whether a bounded layer has pixels anywhere in the tile area at p.
bool TouchesLayer(const FBitmap& layer, TmpPoint<int> p) {
    // Inclusive corners of the tile. With a tile size of 64 and p = (64, 0), this is (64, 0) to
    // (127, 63).
    const TmpRect<int> area(p.x, p.y, p.x + kAlphaTile - 1, p.y + kAlphaTile - 1);
    const TmpRect<int> bounds(0, 0, layer.width - 1, layer.height - 1);
    // A layer with zero width or height never touches any tile, even if its rectangle would
    // intersect.
    return layer.width > 0 && layer.height > 0 && area.Intersects(bounds);
}

// A layer's one-channel tile at p, 0 where a bounded layer has no pixels.
void ReadLayerTile(FBitmap* layer, PixBlk16& out, TmpPoint<int> p) {
    out = PixBlk16(0);
    // Unbounded layers are always read. A bounded layer wholly outside the tile keeps the 0 block
    // and is never realized.
    if (!layer->IsUnbounded() && !TouchesLayer(*layer, p)) return;
    // The stroke view is realized before the raw tile is read.
    layer->RealizeStrokeView();
    layer->GetTileRaw(out, p);
}

// Takes a factor into the alpha: the first one becomes it.
void TakeFactor(PixBlk16& out, const PixBlk16& factor, bool& first) {
    if (first) {
        out = factor;
        first = false;
    } else {
        out.MultiplyMask(factor);
    }
}

}  // namespace

// The factors are multiplied in a fixed order: own alpha, then the union of the children,
// companion luma, bounds and opacity. first stays true until out holds a factor. A flagged factor
// with nothing to apply sets out to full only when it would be the first. Each early return on an
// empty block skips later factors, because multiplying 0 keeps 0.
void FBitmap::GetAlphaTile(PixBlk16& out, TmpPoint<int> p, int alphaFlags) {
    bool first = true;
    if (alphaFlags & kAlphaOwn) {
        PixBlk16 own(0);
        // An alpha source takes precedence over a visible mask. If the source tile cannot be read,
        // the default alpha is used.
        if (HasAlphaSource(p)) {
            if (!GetAlphaSourceTile(own, p)) own = PixBlk16(GetDefaultAlpha());
        } else if (mask && mask->visible) {
            ReadLayerTile(mask, own, MaskPoint(*mask, p));
        } else {
            own = PixBlk16(GetDefaultAlpha());
        }
        out = own;
        // An empty own alpha ends the work only when no children will be unioned in, because
        // children can raise it. An early return here skips the collapse at the end.
        if (out.IsEmpty() && (!(alphaFlags & kAlphaChildren) || Count() == 0)) return;
        first = false;
    }
    if (alphaFlags & kAlphaChildren) {
        PixBlk16 childAlpha;
        for (FBitmap* child : *this) {
            if (!child || !child->visible) continue;
            childAlpha = PixBlk16(0);
            // Each child gives its complete alpha, with all flags, at the tile point moved into
            // the child's coordinates.
            child->GetAlphaTile(childAlpha, p - child->offset, kAlphaAll);
            if (first) {
                out = childAlpha;
                first = false;
            } else {
                // The child's coverage blends toward full, which makes a union: full over 0x8000
                // stays full, and 0 over 0x8000 becomes 0x8000.
                out.BlendMasked(nullptr, 0xFFFF, childAlpha);
            }
        }
        if (out.IsEmpty()) return;
    }
    if (alphaFlags & kAlphaCompanion) {
        if (companion && companion->visible) {
            PixBlk16 luma(0);
            companion->GetLumaTile(luma, p - companion->offset);
            TakeFactor(out, luma, first);
            if (out.IsEmpty()) return;
        } else if (first) {
            out = PixBlk16(0xFFFF);
            first = false;
        }
    }
    if (alphaFlags & kAlphaBounds) {
        if (!unbounded) {
            // A bounded layer outside the tile gives 0 whatever the earlier factors were.
            if (!TouchesLayer(*this, p)) {
                out = PixBlk16(0);
                return;
            }
            PixBlk16 inside;
            inside.FromRect(p, TmpRect<int>(0, 0, width - 1, height - 1));
            TakeFactor(out, inside, first);
        } else if (first) {
            out = PixBlk16(0xFFFF);
            first = false;
        }
    }
    if (alphaFlags & kAlphaOpacity) {
        if (first) {
            // Opacity alone when nothing came before. Otherwise 0 clears, full changes nothing,
            // and anything in between scales.
            out = PixBlk16(opacity);
        } else if (opacity == 0) {
            out = PixBlk16(0);
        } else if (opacity != 0xFFFF) {
            out.MultiplyByValue(opacity);
        }
    }
    // A stored block whose samples are all equal collapses to a uniform value.
    out.CollapseIfUniform();
}

}  // namespace VQ
