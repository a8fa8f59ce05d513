// One view tile on its way to the screen: composed or taken from the
// rendered-tile cache, converted, laid over the checkerboard and overlaid.

#include <cmath>

#include "engine/display/cache_view.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/block_color_convert.h"

namespace VQ {

namespace {

// Falls back to the layer itself when GetRoot returns null, so a lone layer counts as its own
// root; a null layer gives null.
FBitmap* RootLayer(FBitmap* layer) {
    if (!layer) return nullptr;
    return layer->GetRoot() ? layer->GetRoot() : layer;
}

// Null when the top layer is not an FBitmapRoot, for example a sample layer shown on its own;
// every caller checks before use.
FBitmapRoot* RootOf(FBitmap* layer) { return dynamic_cast<FBitmapRoot*>(RootLayer(layer)); }

// The printing simulation runs unless the root is gray or CMYK; with no layer the mode is taken as
// RGB, so it runs.
bool ShowsPrintingSimulation(FBitmap* layer) {
    FBitmap* root = RootLayer(layer);
    const int mode = root ? root->colorSpace.Mode() : ColorModeRGB;
    return mode != ColorModeGray && mode != ColorModeCMYK;
}

// A block without storage holds one uniform 16-bit value, so it is flipped as 0xFFFF minus that
// value instead of writing 4096 bytes; 0x1234 becomes 0xEDCB.
void Invert8(PixBlk8& block) {
    if (!block.HasStorage()) {
        block.SetUniform(static_cast<std::uint16_t>(0xFFFF - block.Uniform()));
        return;
    }
    block.MakeUnique();
    std::uint8_t* d = block.WritableData(true);
    for (int i = 0; i < 4096; ++i) d[i] = static_cast<std::uint8_t>(~d[i]);
}

// Colour planes over the checkerboard through the coverage.
void OverCheckerboard(const PixBlk8Triple& board, const PixBlk8Triple& colour, const PixBlk8& alpha,
                      PixBlk8Triple& out) {
    // Full coverage takes the colour as it is and empty coverage keeps the checkerboard; only
    // partial coverage blends each plane from the board toward the colour by alpha.
    if (alpha.IsFullUniform()) {
        out = colour;
        return;
    }
    out = board;
    if (alpha.IsEmpty()) return;
    out.red.LerpToward(colour.red, alpha);
    out.green.LerpToward(colour.green, alpha);
    out.blue.LerpToward(colour.blue, alpha);
}

}  // namespace

// Copy and reduce sampling pass an integer factor and scale 0; every other mode passes factor 0
// and the view scale, so the compositor gets exactly one of the two.
int CacheView::CompositorFactor() const {
    const int mode = SamplingMode();
    return mode == ModeCopy || mode == ModeReduce ? SamplingFactor() : 0;
}

float CacheView::CompositorScale() const {
    const int mode = SamplingMode();
    return mode == ModeCopy || mode == ModeReduce ? 0.0f : static_cast<float>(scale_);
}

// When true, the outline, selection and preview masks come from the layer's reduced renders rather
// than from resampling; this needs reduction on, a shrinking view and a sampling mode other than
// reduce.
bool CacheView::UsesReducedEntries() const { return reduction_ && scale_ < 1.0 && SamplingMode() != ModeReduce; }

// Enlarged views, or views without reduction, resample the layer's 16-bit tiles; otherwise the
// layer renders the display tile itself. The 16-bit colour becomes bytes only at the end, either
// dithered and then converted, or converted directly.
void CacheView::ComposeColour16(TmpPoint<int> origin, PixBlk8Triple& colour, PixBlk8& alpha) {
    PixBlk16Triple triple;
    PixBlk16 alpha16;
    if (!reduction_ || scale_ > 1.0)
        ResampleTile16(origin, triple, alpha16, &FBFreeBlk::LayerFetch16);
    else
        Layer()->RenderDisplayTile16(triple, alpha16, origin, CompositorFactor(), CompositorScale(), true);
    if (ShowsPrintingSimulation(Layer())) {
        // The gamut warning applies only in preview mode 0; any other preview mode runs the
        // separation preview, even with the warning on.
        if (!gamutWarning_ || previewMode_ != 0) {
            SeparationPreview(triple.red, triple.green, triple.blue, previewMode_);
        } else {
            PixBlk16 outside;
            GamutMaskBlock(triple.red, triple.green, triple.blue, outside);
            outside.Invert();
            triple.red.BlendMasked(nullptr, warningColor.red.Uniform(), outside);
            triple.green.BlendMasked(nullptr, warningColor.green.Uniform(), outside);
            triple.blue.BlendMasked(nullptr, warningColor.blue.Uniform(), outside);
        }
    }
    if (GetDisplayDither16()) {
        DitherPlanes(triple, colour);
        DisplayConvertPlanes(colour, GetDisplayColorMode());
    } else {
        DisplayConvertPlanes16(triple, colour, GetDisplayColorMode());
    }
    alpha.FromPixBlk16(alpha16);
}

// Follows ComposeColour16 step for step on bytes, with the mask flipped by Invert8 and a single
// display conversion at the end.
void CacheView::ComposeColour8(TmpPoint<int> origin, PixBlk8Triple& colour, PixBlk8& alpha) {
    if (!reduction_ || scale_ > 1.0)
        ResampleTile8(origin, colour, alpha, &FBFreeBlk::LayerFetch8);
    else
        Layer()->RenderDisplayTile8(colour, alpha, origin, CompositorFactor(), CompositorScale(), true);
    if (ShowsPrintingSimulation(Layer())) {
        if (!gamutWarning_ || previewMode_ != 0) {
            SeparationPreview8(colour.red, colour.green, colour.blue, previewMode_);
        } else {
            PixBlk8 outside;
            GamutMaskBlock8(colour.red, colour.green, colour.blue, outside);
            Invert8(outside);
            colour.red.LerpTowardBytes(nullptr, warningColor.red.Uniform(), outside);
            colour.green.LerpTowardBytes(nullptr, warningColor.green.Uniform(), outside);
            colour.blue.LerpTowardBytes(nullptr, warningColor.blue.Uniform(), outside);
        }
    }
    DisplayConvertPlanes(colour, GetDisplayColorMode());
}

void CacheView::ComposeTile(TmpPoint<int> origin, bool route16, PixBlk8Triple& colour, PixBlk8& alpha,
                            PixBlk1& floating) {
    // Counts every composition; the tests read this count to tell a cached tile from a recomposed
    // one.
    ++composed_;

    if (route16)
        ComposeColour16(origin, colour, alpha);
    else
        ComposeColour8(origin, colour, alpha);
    // The floating outline is built the same way as the selection mask in RenderTileRoute: from a
    // reduced render or by resampling.
    if (UsesReducedEntries())
        Layer()->RenderReducedActiveOutline1(floating, origin, CompositorFactor(), CompositorScale());
    else
        ResampleOutlineTile(origin, floating, true);
}

void CacheView::RenderTile(TmpPoint<int> tile, PixBlk8Triple& out) {
    FBitmapRoot* root = RootOf(Layer());
    // Composite mode 2 on the root forces the byte route even when the view was made for 16 bits.
    const bool route16 = route16_ && !(root && root->GetCompositeMode() == 2);
    RenderTileRoute(tile, out, route16);
}

void CacheView::RenderTile8(TmpPoint<int> tile, PixBlk8Triple& out) { RenderTileRoute(tile, out, false); }

void CacheView::RenderTileRoute(TmpPoint<int> tile, PixBlk8Triple& out, bool route16) {
    Layer()->FlushPendingDeep();
    // Tiles are 64 pixels square, so tile (2, 1) starts at view pixel (128, 64).
    const TmpPoint<int> origin(tile.x * 64, tile.y * 64);
    CacheViewCell* cell = EnsureLevel(scale_).GetCell(tile);
    const bool reduced = UsesReducedEntries();

    PixBlk8Triple colour;
    PixBlk8 alpha;
    PixBlk1 floating, selection;
    bool haveSelection = false;
    // A tile is composed again when it is marked stale, when the level has no cell for it, or when
    // the pool has taken its record. Otherwise its planes and floating mask are read from the
    // record.
    if (stale_.TestTile(tile) || !cell || !cell->record) {
        ComposeTile(origin, route16, colour, alpha, floating);
        // Composing can refresh the view (the colour tables are built on
        // first use and repaint every view), which deletes its levels.
        CacheViewLevel& level = EnsureLevel(scale_);
        level.StoreTile(tile, colour.red, colour.green, colour.blue, alpha, floating);
        // The cell is fetched again from the level returned after composing, because the cell
        // found before may belong to a deleted level.
        cell = level.GetCell(tile);
        // A tile counts as having an outline when its mask has storage or a non-zero uniform
        // value.
        floatingOutline_.SetTileBit(tile, floating.HasData() || floating.Value() != 0);
        stale_.SetTileBit(tile, false);
    } else {
        GetBlock(*cell, 0, colour.red);
        GetBlock(*cell, 1, colour.green);
        GetBlock(*cell, 2, colour.blue);
        GetBlock(*cell, 3, alpha);
        GetMask(*cell, 0, floating);
        // The cached selection mask is used only when the outline map has not marked this tile
        // stale.
        if (!outlineStale_.TestTile(tile)) haveSelection = GetMask(*cell, 1, selection);
    }
    if (!haveSelection) {
        if (reduced)
            Layer()->RenderReducedSelection1(selection, origin, CompositorFactor(), CompositorScale());
        else
            ResampleOutlineTile(origin, selection, false);
        selectionOutline_.SetTileBit(tile, selection.HasData() || selection.Value() != 0);
        // The selection is stored in mask slot 1 only if the cell still has a record; with a zero
        // budget it may have none.
        cell = EnsureLevel(scale_).GetCell(tile);
        if (cell && cell->record) SetMask(*cell, selection, 1);
    }
    outlineStale_.SetTileBit(tile, false);
    repaint_.SetTileBit(tile, false);

    // The channel switches clear planes before the checkerboard blend, so transparent pixels still
    // show the board.
    if (!showRed) colour.red.SetUniform(0);
    if (!showGreen) colour.green.SetUniform(0);
    if (!showBlue) colour.blue.SetUniform(0);
    OverCheckerboard(checkerboard, colour, alpha, out);

    FBitmapRoot* root = RootOf(Layer());
    if (root && root->Previews().Count() > 0) {
        PixBlk16 coverage16;
        if (reduced)
            Layer()->RenderReducedRootMask16(coverage16, origin, CompositorFactor(), CompositorScale());
        else
            ResamplePreviewTile(origin, coverage16);
        PixBlk8 coverage(coverage16);
        if (!coverage.IsEmpty()) {
            // At most 0x6000 / 0xFFFF, about 37.5 %, darker.
            coverage.MultiplyByValue(0x6000);
            const PixBlk8 black(0);
            out.red.LerpToward(black, coverage);
            out.green.LerpToward(black, coverage);
            out.blue.LerpToward(black, coverage);
        }
    }
    if (GetDisplayDither8()) DitherPlanes8(out);
    if (showSelection && root) {
        // The ants are drawn into a plain array of three planes, which is then copied back into
        // the triple.
        PixBlk8 planes[3] = {out.red, out.green, out.blue};
        root->DrawMarchingAnts(planes, selection);
        root->DrawMarchingAntsReverse(planes, floating);
        out.red = planes[0];
        out.green = planes[1];
        out.blue = planes[2];
    }
    if (showGrid) GridDots(origin, out);
    // Makes sure a level exists at the current scale even if a step above refreshed the view.
    EnsureLevel(scale_);
}

void CacheView::GridDots(TmpPoint<int> origin, PixBlk8Triple& planes) const {
    // The grid spacing in view pixels is the grid times the scale; if either spacing truncates
    // below 5, no dots are drawn.
    const double gx = gridX * scale_, gy = gridY * scale_;
    if (std::trunc(gx) < 5 || std::trunc(gy) < 5) return;
    std::uint8_t* p[3];
    PixBlk8* blocks[3] = {&planes.red, &planes.green, &planes.blue};
    for (int c = 0; c < 3; ++c) {
        blocks[c]->MakeUnique();
        p[c] = blocks[c]->WritableData(true);
        blocks[c]->SetDirty(true);
    }
    // Each loop starts at the last grid line at or before the tile origin, measured from the tile,
    // and skips negative offsets. With a spacing of 20 and origin 64, it starts at 60 − 64 = −4,
    // so the first dot is at column 16. The 0.00001 keeps a value such as 39.999999 on column 40.
    for (double e = gy * std::trunc(origin.y / gy) - origin.y; std::trunc(e + 0.00001) < 64; e += gy) {
        if (e < 0) continue;
        const int r = static_cast<int>(std::trunc(e + 0.00001));
        for (double g = gx * std::trunc(origin.x / gx) - origin.x; std::trunc(g + 0.00001) < 64; g += gx) {
            if (g < 0) continue;
            const int c = static_cast<int>(std::trunc(g + 0.00001));
            // A dot inverts the pixel in all three planes.
            for (std::uint8_t* plane : p) plane[r * 64 + c] = static_cast<std::uint8_t>(~plane[r * 64 + c]);
        }
    }
}

}  // namespace VQ
