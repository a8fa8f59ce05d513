/*
 * Combines a list of selection layers into one coverage: the raw values of the visible entries are
 * multiplied together, per tile or over a rectangle, and a bounded entry counts as zero outside
 * its bounds. The bounds functions narrow the rectangle worth walking, using the entries' content
 * bounds. CopySelected builds on both: it takes the root's planes as the list, finds a layer's
 * selected rectangle, builds a coverage bitmap there, crops it to its content, and copies the
 * layer's channels under it into a new layer that carries the cropped coverage as its mask.
 */
#include "engine/layers/compose/mask_list_selection.h"

#include <memory>

#include "engine/layers/tree/fbitmap_root.h"

namespace VQ {

namespace {

constexpr int kSelectionTile = FBitmap::kTileSize;

// Null and hidden entries take no part in any of the functions below.
bool TakesPart(FBitmap* layer) { return layer && layer->visible; }

// Computed in 64 bits so width times height cannot overflow int.
std::int64_t AreaOf(FBitmap* layer) { return std::int64_t{layer->width} * layer->height; }

// Divides both corners by the tile size, turning a pixel rectangle into the range of tiles it
// touches.
TmpRect<int> TileRectOf(TmpRect<int> r) {
    r.FloorDiv(kSelectionTile, kSelectionTile);
    return r;
}

}  // namespace

// Starts fully covered, so an empty or all-hidden list selects everything; each entry's tile is
// read at p in its own coordinates, p minus its offset, and multiplied in.
void GetMaskListTile(PixBlk16& out, const Array<FBitmap*>& list, TmpPoint<int> p) {
    out = PixBlk16(0xFFFF);
    PixBlk16 t, inside;
    for (FBitmap* layer : list) {
        if (!TakesPart(layer)) continue;
        const TmpPoint<int> local = p - layer->offset;
        TmpRect<int> bounds;
        layer->GetBounds(bounds);
        const TmpRect<int> area(local.x, local.y, local.x + kSelectionTile - 1, local.y + kSelectionTile - 1);
        t = PixBlk16(0);
        // A bounded entry whose bounds miss the tile leaves t at 0, which zeroes the result; an
        // unbounded entry, with invalid bounds, is always read.
        if (!bounds.IsValid() || area.Intersects(bounds)) layer->GetTileRaw(t, local);
        out.MultiplyByBlock(t);
        // Clears the pixels of the tile that fall outside a bounded entry's rectangle.
        if (bounds.IsValid()) {
            inside.FromRect(local, bounds);
            out.MultiplyByBlock(inside);
        }
        out.CollapseIfUniform();
    }
}

// The same product over a width by height rectangle at p; unlike the tile form it applies no
// bounds itself, and when no entry takes part the plane stays at 0xFFFF.
void GetMaskListPlane(CoveragePlane16& out, const Array<FBitmap*>& list, TmpPoint<int> p, int width, int height) {
    out.Reset(width, height, 0xFFFF);
    if (width <= 0 || height <= 0) return;
    bool first = true;
    CoveragePlane16 part;
    for (FBitmap* layer : list) {
        if (!TakesPart(layer)) continue;
        // The first entry is read straight into out, replacing the all-covered start, so it needs
        // no multiply.
        if (first) {
            layer->ReadRectRaw(p - layer->offset, TmpPoint<int>(), width, height, out);
            first = false;
            continue;
        }
        // Each later entry is read into a zeroed plane, so any pixel it does not write counts as
        // uncovered.
        part.Reset(width, height, 0);
        layer->ReadRectRaw(p - layer->offset, TmpPoint<int>(), width, height, part);
        out.MultiplyPlane(part);
    }
}

// Answers false when no entry takes part or any entry that does is unbounded; otherwise sameArea
// tells whether all of them share width times height, so 100 x 200 and 200 x 100 count as the
// same.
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

// Strict less-than keeps the earliest of equal areas; unbounded entries are skipped here rather
// than ending the search as in MaskListSameArea.
bool MaskListSmallestIndex(int& index, const Array<FBitmap*>& list) {
    index = -1;
    for (int i = 0; i < list.Count(); ++i) {
        FBitmap* layer = list[i];
        if (!TakesPart(layer) || layer->IsUnbounded()) continue;
        if (index < 0 || AreaOf(layer) < AreaOf(list[index])) index = i;
    }
    return index >= 0;
}

// tiles is the intersection of the tile ranges of every visible, bounded entry with content, each
// placed by its offset plus the optional offset; pixels stays invalid unless some entry has
// content, which callers read as nothing selected.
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
        // An entry with no content is skipped, so it does not empty the intersection.
        if (!content.IsValid()) continue;
        content.Offset(o + layer->offset);
        pixels = content;
        const TmpRect<int> t = TileRectOf(content);
        if (first)
            tiles = t;
        else if (tiles.IsValid())
            tiles.Intersect(t);
        first = false;
    }
}

// Starts from the layer's own bounds, moved by offset, then narrows them by the list: not at all
// when some entry is unbounded or none takes part, by the intersection of the entries' content
// when all areas match, and otherwise by the content of the smallest entry alone.
void GetMaskListBounds(TmpRect<int>& pixels, TmpRect<int>& tiles, FBitmap* layer, const Array<FBitmap*>& list,
                       const TmpPoint<int>* offset) {
    layer->GetBounds(pixels);
    if (pixels.IsValid() && offset) pixels.Offset(*offset);
    tiles = TileRectOf(pixels);

    bool same = false;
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
        // Content tile ranges that do not meet leave no tile range.
        if (listTiles.IsValid())
            tiles.Intersect(listTiles);
        else
            tiles.SetValid(false);
        return;
    }
    int index = -1;
    if (!MaskListSmallestIndex(index, list)) return;
    FBitmap* smallest = list[index];
    TmpRect<int> content;
    smallest->FindContentBounds(content, 0);
    if (!content.IsValid()) return;
    // The smallest entry's content is placed by that entry's own offset.
    content.Offset(smallest->offset);
    pixels.Intersect(content);
    tiles.Intersect(TileRectOf(content));
}

namespace {

// A layer's tile at p, 0 outside a bounded layer.
void TileOf(FBitmap* layer, PixBlk16& out, TmpPoint<int> p) {
    out = PixBlk16(0);
    TmpRect<int> bounds;
    layer->GetBounds(bounds);
    const TmpRect<int> area(p.x, p.y, p.x + kSelectionTile - 1, p.y + kSelectionTile - 1);
    // A bounded layer whose bounds miss this tile is not read and stays 0.
    if (bounds.IsValid() && !area.Intersects(bounds)) return;
    layer->GetTileRaw(out, p);
    if (bounds.IsValid()) {
        PixBlk16 inside;
        inside.FromRect(p, bounds);
        out.MultiplyByBlock(inside);
    }
}

// The coverage of the selection over the layer's rectangle r (its own
// pixels; abs takes them to the masks' space): the masks, limited to the
// layer's bounds, its mask and a multi-plane parent's alpha; an index layer
// takes it at half.
FBitmap* SelectedCoverage(FBitmap* layer, const Array<FBitmap*>& masks, const TmpRect<int>& r, TmpPoint<int> abs,
                          int depth) {
    const int w = r.Width();
    const int h = r.Height();
    // One channel of w by h at the given depth; tiles never written stay empty, and the unique_ptr
    // frees the bitmap unless it is returned.
    std::unique_ptr<FBitmap> m(FBitmap::CreateNBit(w, h, 1, depth, nullptr));
    if (!m) return nullptr;
    TmpRect<int> layerBounds;
    layer->GetBounds(layerBounds);
    const bool thresholded = layer->GetKind() == LayerKindIndex;
    // A plane of a multi-plane layer shows only where its parent does.
    FBitmap* planeParent = layer->GetParent();
    if (!planeParent || !planeParent->IsMLT() || !layer->IsPlaneOfParent(nullptr)) planeParent = nullptr;
    PixBlk16 s, t, own;
    for (int y = 0; y < h; y += kSelectionTile)
        for (int x = 0; x < w; x += kSelectionTile) {
            const TmpPoint<int> p(r.x1 + x, r.y1 + y);
            // Tiles are walked in the layer's pixels; adding abs reads the masks at the same place
            // in their space.
            GetMaskListTile(s, masks, p + abs);
            if (layerBounds.IsValid()) {
                t.FromRect(p, layerBounds);
                s.MultiplyByBlock(t);
            }
            s.CollapseIfUniform();
            // A tile the selection misses is skipped before the layer's mask and the parent's
            // alpha are read.
            if (s.IsEmpty()) continue;
            if (layer->mask) {
                // The layer's mask is read in its own coordinates, p minus the mask's offset.
                TileOf(layer->mask, own, p - layer->mask->offset);
                s.MultiplyByBlock(own);
            }
            if (planeParent) {
                PixBlk16 parentAlpha(0);
                planeParent->GetAlphaTile(parentAlpha, p, FBitmap::kAlphaOwn | FBitmap::kAlphaBounds);
                s.MultiplyByBlock(parentAlpha);
            }
            if (thresholded) s.Threshold(0x8000);
            s.CollapseIfUniform();
            // Tiles are stored at (x, y), so m's pixel (0, 0) is r's top-left corner.
            if (!s.IsEmpty()) m->PutTileRaw(s, TmpPoint<int>(x, y), true);
        }
    return m.release();
}

// The coverage cut to its content k (normalised).
FBitmap* CroppedCoverage(FBitmap& m, const TmpRect<int>& k, int depth) {
    const int kw = k.Width();
    const int kh = k.Height();
    // The caller owns f; each of its tiles is read from m at k's corner plus (x, y), which shifts
    // the content to f's origin.
    FBitmap* f = FBitmap::CreateNBit(kw, kh, 1, depth, nullptr);
    if (!f) return nullptr;
    PixBlk16 s;
    for (int y = 0; y < kh; y += kSelectionTile)
        for (int x = 0; x < kw; x += kSelectionTile) {
            TileOf(&m, s, TmpPoint<int>(k.x1 + x, k.y1 + y));
            s.CollapseIfUniform();
            if (!s.IsEmpty()) f->PutTileRaw(s, TmpPoint<int>(x, y), true);
        }
    return f;
}

}  // namespace

// Answers null for no layer, a root that is not an FBitmapRoot, an empty selection, a failed
// allocation or coverage with no content; otherwise a new layer that the caller owns.
FBitmap* CopySelected(FBitmap* layer) {
    if (!layer) return nullptr;
    auto* root = dynamic_cast<FBitmapRoot*>(layer->GetRoot());
    if (!root) return nullptr;
    Array<FBitmap*> masks;
    // Every plane of the root joins the list; hidden ones are dropped later by TakesPart.
    for (int i = 0; i < root->GetPlaneCount(); ++i) masks.Add(root->GetPlane(i));

    TmpPoint<int> abs;
    layer->GetAbsoluteOffset(abs, false, nullptr);
    TmpRect<int> px, tiles;
    // The layer's bounds are moved to the masks' space before the masks
    // limit them; the walk is then in the layer's own pixels.
    GetMaskListBounds(px, tiles, layer, masks, &abs);
    if (!px.IsValid()) return nullptr;
    TmpRect<int> r = px.Normalized();
    // Moves the selected rectangle back into the layer's own pixels: with abs (30, 40) and px at x
    // 100..199, r runs over x 70..169.
    r -= abs;
    // The coverage depth follows the layer's mask when there is one, else the layer itself.
    const int depth = layer->mask ? layer->mask->GetPixelBits(8) : layer->GetPixelBits(8);
    std::unique_ptr<FBitmap> m(SelectedCoverage(layer, masks, r, abs, depth));
    if (!m) return nullptr;

    TmpRect<int> k;
    // k is in m's coordinates, relative to r's top-left corner.
    m->FindContentBounds(k, 0);
    if (!k.IsValid()) return nullptr;
    k.Normalize();
    const int kw = k.Width();
    const int kh = k.Height();
    std::unique_ptr<FBitmap> result(layer->CreateEmptyLike(kw, kh, layer->flags, false));
    if (!result) return nullptr;
    FBitmap* f = CroppedCoverage(*m, k, depth);
    if (!f) return nullptr;
    // The full coverage is freed once the cropped copy exists.
    m.reset();
    f->Optimize();
    result->SetMaskLayer(f, true);

    // origin is k's corner in layer pixels: r.x1 of 100 and k.x1 of 5 give x 105.
    const TmpPoint<int> origin(r.x1 + k.x1, r.y1 + k.y1);
    PixBlk16Planes channels;
    for (int y = 0; y < kh; y += kSelectionTile)
        for (int x = 0; x < kw; x += kSelectionTile) {
            // Tiles that are empty in the cropped coverage are not copied and stay empty in
            // result.
            if (f->GetTileFillState(TmpPoint<int>(x, y)) == kFillEmpty) continue;
            layer->GetTileChannelsRaw(channels, origin + TmpPoint<int>(x, y));
            result->PutTileChannelsRaw(channels, TmpPoint<int>(x, y), true);
        }
    // The result's offset is origin, the layer pixel its own pixel (0, 0) was copied from.
    result->SetOffset(origin, true);
    return result.release();
}

}  // namespace VQ
