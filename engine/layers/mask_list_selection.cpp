/*
 * Combines a list of mask layers into one selection by multiplying their coverages, and narrows a
 * layer's bounds to where that product can be nonzero. Null and hidden layers take no part
 * anywhere. The tile and plane readers start from full coverage and multiply each layer in, so an
 * empty list selects everything. The bounds functions give up when any taking part layer is
 * unbounded, then narrow by every layer's content when all share one area, or else by the smallest
 * layer's content.
 */
#include "engine/layers/mask_list_selection.h"

namespace VQ {

namespace {

constexpr int kTile = FBitmap::kTileSize;

bool TakesPart(FBitmap* layer) { return layer && layer->visible; }

// 64-bit so that width times height cannot overflow int.
std::int64_t AreaOf(FBitmap* layer) { return std::int64_t{layer->width} * layer->height; }

TmpRect<int> TileRectOf(TmpRect<int> r) {
    r.FloorDiv(kTile, kTile);
    return r;
}

}  // namespace

void GetMaskListTile(PixBlk16& out, const Array<FBitmap*>& list, TmpPoint<int> p) {
    out = PixBlk16(0xFFFF);
    PixBlk16 t, inside;
    for (FBitmap* layer : list) {
        if (!TakesPart(layer)) continue;
        const TmpPoint<int> local = p - layer->offset;
        TmpRect<int> bounds;
        layer->GetBounds(bounds);
        // The tile at p in the layer's own coordinates, with an inclusive far corner kTile - 1
        // past the start.
        const TmpRect<int> area(local.x, local.y, local.x + kTile - 1, local.y + kTile - 1);
        t = PixBlk16(0);
        // A bounded layer whose bounds miss this tile is not read, so t stays 0 and the product
        // becomes empty; an unbounded layer is always read.
        if (!bounds.IsValid() || area.Intersects(bounds)) layer->GetTileRaw(t, local);
        out.MultiplyByBlock(t);
        // Bounded layers are also cut to their bounds rectangle.
        if (bounds.IsValid()) {
            inside.FromRect(local, bounds);
            out.MultiplyByBlock(inside);
        }
        out.CollapseIfUniform();
    }
}

void GetMaskListPlane(CoveragePlane16& out, const Array<FBitmap*>& list, TmpPoint<int> p, int width, int height) {
    out.Reset(width, height, 0xFFFF);
    if (width <= 0 || height <= 0) return;
    bool first = true;
    CoveragePlane16 part;
    for (FBitmap* layer : list) {
        if (!TakesPart(layer)) continue;
        // The first layer is read straight into the full plane instead of being multiplied in.
        if (first) {
            layer->ReadRectRaw(p - layer->offset, TmpPoint<int>(), width, height, out);
            first = false;
            continue;
        }
        part.Reset(width, height, 0);
        layer->ReadRectRaw(p - layer->offset, TmpPoint<int>(), width, height, part);
        out.MultiplyPlane(part);
    }
}

// False when no layer takes part or any that does is unbounded. Area is width times height, so 10
// by 20 and 20 by 10 count as the same.
bool MaskListSameArea(bool& sameArea, const Array<FBitmap*>& list) {
    bool any = false;
    std::int64_t area = 0;
    sameArea = true;
    for (FBitmap* layer : list) {
        if (!TakesPart(layer)) continue;
        if (layer->IsUnbounded()) return false;
        if (!any)
            area = AreaOf(layer);
        else if (AreaOf(layer) != area)
            sameArea = false;
        any = true;
    }
    if (!any) sameArea = false;
    return any;
}

bool MaskListSmallestIndex(int& index, const Array<FBitmap*>& list) {
    index = -1;
    for (int i = 0; i < list.Count(); ++i) {
        FBitmap* layer = list[i];
        if (!TakesPart(layer) || layer->IsUnbounded()) continue;
        // The strict comparison keeps the earliest of equal areas.
        if (index < 0 || AreaOf(layer) < AreaOf(list[index])) index = i;
    }
    return index >= 0;
}

void GetMaskListContentBounds(TmpRect<int>& pixels, TmpRect<int>& tiles, const Array<FBitmap*>& list,
                              const TmpPoint<int>* offset) {
    pixels = TmpRect<int>();
    tiles = TmpRect<int>();
    const TmpPoint<int> o = offset ? *offset : TmpPoint<int>();
    bool first = true;
    for (FBitmap* layer : list) {
        if (!TakesPart(layer) || layer->IsUnbounded()) continue;
        TmpRect<int> content;
        layer->FindContentBounds(content, 0);
        // Layers without content are skipped, so first marks the first layer that has content.
        if (!content.IsValid()) continue;
        content.Offset(o + layer->offset);
        pixels = content;
        const TmpRect<int> t = TileRectOf(content);
        // tiles becomes the intersection of every content's tile rect; once invalid it is not
        // intersected again.
        if (first)
            tiles = t;
        else if (tiles.IsValid())
            tiles.Intersect(t);
        first = false;
    }
}

void GetMaskListBounds(TmpRect<int>& pixels, TmpRect<int>& tiles, FBitmap* layer, const Array<FBitmap*>& list,
                       const TmpPoint<int>* offset) {
    layer->GetBounds(pixels);
    if (pixels.IsValid() && offset) pixels.Offset(*offset);
    tiles = TileRectOf(pixels);

    bool same = false;
    // An unbounded or empty list leaves the layer's own bounds.
    if (!MaskListSameArea(same, list)) return;
    if (same) {
        TmpRect<int> listPixels, listTiles;
        GetMaskListContentBounds(listPixels, listTiles, list, nullptr);
        if (!listPixels.IsValid()) {
            // Nothing is selected.
            pixels = TmpRect<int>();
            tiles = TmpRect<int>();
            return;
        }
        pixels.Intersect(listPixels);
        // An invalid tile rect from the list makes the result invalid too.
        if (listTiles.IsValid())
            tiles.Intersect(listTiles);
        else
            tiles.SetValid(false);
        return;
    }
    int index = -1;
    // Areas differ: narrow by the content of the smallest layer instead.
    if (!MaskListSmallestIndex(index, list)) return;
    FBitmap* smallest = list[index];
    TmpRect<int> content;
    smallest->FindContentBounds(content, 0);
    // A smallest layer without content leaves the bounds as they are.
    if (!content.IsValid()) return;
    content.Offset(smallest->offset);
    pixels.Intersect(content);
    tiles.Intersect(TileRectOf(content));
}

}  // namespace VQ
