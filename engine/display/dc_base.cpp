/*
 * Draws layers and cached views for any host by packing 64 x 64 tiles into bottom-up 24-bit bands
 * and passing them to the host's BlitBands. A layer goes tile by tile through ComposeDisplayTile
 * and PackBandTile, and each finished band is blitted. A cached view first draws its pending
 * overlays. It then walks the view's repaint map from the view's cursor, packing runs of dirty
 * tiles into one static band buffer, and paints the margins last. Band overlays XOR paths and
 * guides through an optional overlay context, then invert guide lists on the device directly; each
 * change of draw mode sits between SaveState and RestoreState.
 */
#include "engine/display/dc_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/vq_global.h"
#include "engine/display/cache_view.h"
#include "engine/display/dib_band.h"
#include "engine/display/display_conversion.h"
#include "engine/display/path_views.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
// Fill for margin pieces, behind the one-pixel line drawn along the picture's edge.
constexpr std::uint32_t kGrey = 0xC0C0C0;

// Narrows a view's visible tile range for one call and puts the previous range back in the
// destructor, so the range also comes back when drawing throws; copying is deleted so the range is
// restored exactly once.
class VisibleTilesScope {
public:
    VisibleTilesScope(CacheView& view, const TmpRect<int>& tiles) : view_(view), kept_(view.GetVisibleTiles()) {
        view.SetVisibleTiles(tiles);
    }
    ~VisibleTilesScope() { view_.SetVisibleTiles(kept_); }
    VisibleTilesScope(const VisibleTilesScope&) = delete;
    VisibleTilesScope& operator=(const VisibleTilesScope&) = delete;

private:
    CacheView& view_;
    TmpRect<int> kept_;
};

// One band for the life of the program; it only changes with the band width.
std::vector<std::uint8_t>& BandBuffer() {
    // A band needs stride x 64 bytes, always a multiple of 256, so the first 100 bytes never match
    // and DrawCacheView reassigns the buffer on its first call; the buffer is shared by every
    // DCBase.
    static std::vector<std::uint8_t> buffer(100);
    return buffer;
}

// Tick counts wrap after 49 days; the difference stays right across it.
bool Reached(std::uint32_t now, std::uint32_t deadline) { return static_cast<std::int32_t>(now - deadline) >= 0; }

// Moves the cursor one tile on in reading order inside the tiles; true when
// it wrapped to the next row (or back to the top).
bool Advance(TmpPoint<int>& cursor, const TmpRect<int>& tiles) {
    // Example with tiles (0,0)-(7,5): cursor (7,5) becomes (8,5), passes x2, so x returns to 0 and
    // y, already at y2, returns to 0, and the call answers true.
    if (++cursor.x <= tiles.x2) return false;
    cursor.x = tiles.x1;
    cursor.y = cursor.y >= tiles.y2 ? tiles.y1 : cursor.y + 1;
    return true;
}

// The layer tile at pos composed for the screen over a background.
void ComposeDisplayTile(FBitmap* layer, TmpPoint<int> pos, const DCBackground& background, bool correct,
                        bool dither, int type, PixBlk8Triple& out) {
    PixBlk16Triple colour16;
    PixBlk16 alpha16;
    layer->RenderDisplayTile16(colour16, alpha16, pos, 1, 0.0f, false);
    // Only types 8 and 16 go through colour management; any other type keeps the rendered colour
    // as it is.
    if (type == 8)
        ColorManageType8(colour16);
    else if (type == 16)
        ColorManageType16(colour16);
    PixBlk8Triple colour;
    // Without dither each plane goes through FromPixBlk16 on its own.
    if (dither) {
        DitherPlanes(colour16, colour);
    } else {
        colour.red.FromPixBlk16(colour16.red);
        colour.green.FromPixBlk16(colour16.green);
        colour.blue.FromPixBlk16(colour16.blue);
    }
    // Display conversion touches only the layer colour, before blending, so the background planes
    // are never converted.
    if (correct) DisplayConvertPlanes(colour, GetDisplayColorMode());
    PixBlk8 alpha(alpha16);
    // A fully opaque tile skips the background entirely.
    if (alpha.IsFullUniform()) {
        out = colour;
        return;
    }
    // Any background plane left null counts as white.
    const PixBlk16 white(0xFFFF);
    out.red.FromPixBlk16(background.red ? *background.red : white);
    out.green.FromPixBlk16(background.green ? *background.green : white);
    out.blue.FromPixBlk16(background.blue ? *background.blue : white);
    // A fully transparent tile leaves only the background.
    if (alpha.IsEmpty()) return;
    out.red.LerpToward(colour.red, alpha);
    out.green.LerpToward(colour.green, alpha);
    out.blue.LerpToward(colour.blue, alpha);
}

// Divides the band's view-pixel rectangle by the scale and widens it by one layer unit on each
// side; origin (128,64), 64 x 64 at s = 2 gives (63, 31, 97, 65).
TmpRect<float> BandRectInLayer(TmpPoint<int> bandOrigin, int width, int height, double s) {
    return TmpRect<float>(static_cast<float>(bandOrigin.x / s - 1.0), static_cast<float>(bandOrigin.y / s - 1.0),
                          static_cast<float>((bandOrigin.x + width) / s + 1.0),
                          static_cast<float>((bandOrigin.y + height) / s + 1.0));
}


// The guide list's shapes, borrowed for drawing.
void GuideShapes(FBitmap::GuideRow& row, Array<GStroke*>& out) {
    // Guides that are not ShapeGuide, or have no shape, are skipped; the row keeps ownership of
    // the shapes.
    for (FBitmap::Guide* g : row)
        if (auto* shaped = dynamic_cast<ShapeGuide*>(g); shaped && shaped->shape) out.Add(shaped->shape.get());
}

}  // namespace

int DCBase::DrawCacheViewRect(const TmpPoint<int>& origin, CacheView& view, const TmpRect<int>& rect, int budgetMs,
                              BorderPainter painter) {
    TmpRect<int> tiles;
    // A rectangle that meets no view tile answers 0 and leaves the view untouched.
    if (!ViewTileRange(view.GetScale(), rect, view.TileColumns(), view.TileRows(), tiles)) return 0;
    VisibleTilesScope scope(view, tiles);
    // DrawCacheView is virtual, so an override also sees only the narrowed range.
    return DrawCacheView(origin, view, budgetMs, painter);
}

// ---- blitting planes -----------------------------------------------------------

void DCBase::BlitPlanes8(TmpPoint<int> at, const std::uint8_t* buffer, int width, int height) {
    // The buffer holds three consecutive planes; a 10 x 4 image has red at 0, green at 40 and blue
    // at 80.
    if (!buffer || width <= 0 || height <= 0) return;
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    BlitRGB8(at, buffer, buffer + plane, buffer + 2 * plane, width, height);
}

void DCBase::BlitRGB8(TmpPoint<int> at, const std::uint8_t* red, const std::uint8_t* green,
                      const std::uint8_t* blue, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Rows are padded to four bytes: a width of 5 gives (15 + 3) / 4 x 4 = 16 bytes a row.
    const int stride = DibStride(width);
    std::vector<std::uint8_t> dib(static_cast<std::size_t>(stride) * height);
    PackPlanes(red, green, blue, width, height, dib.data(), stride);
    // The image goes out whole at 1:1 with no view, so no overlays are drawn over it.
    BlitBands({0, 0}, at, width, height, width, height, dib.data(), stride, nullptr);
}

void DCBase::BlitRGB16(TmpPoint<int> at, const std::uint16_t* red, const std::uint16_t* green,
                       const std::uint16_t* blue, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> planes(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Keeps the high byte of each 16-bit sample, so 0xABCD becomes 0xAB; the three planes
        // follow the layout BlitPlanes8 expects.
        planes[i] = static_cast<std::uint8_t>(red[i] >> 8);
        planes[n + i] = static_cast<std::uint8_t>(green[i] >> 8);
        planes[2 * n + i] = static_cast<std::uint8_t>(blue[i] >> 8);
    }
    BlitPlanes8(at, planes.data(), width, height);
}

// ---- layers ----------------------------------------------------------------------

void DCBase::DrawBitmap(TmpPoint<int> at, FBitmap* layer, const DCBackground& background, bool correct, int,
                        bool dither, int type, const TmpRect<int>* clip) {
    if (!layer || layer->width <= 0 || layer->height <= 0) return;
    // Inclusive rectangle in layer pixels; an optional clip can only shrink it.
    TmpRect<int> rect(0, 0, layer->width - 1, layer->height - 1);
    if (clip) {
        const TmpRect<int> c = clip->Normalized();
        // The clip is normalized first; if it misses the layer, nothing is drawn.
        if (!c.IsValid()) return;
        rect = TmpRect<int>(std::max(rect.x1, c.x1), std::max(rect.y1, c.y1), std::min(rect.x2, c.x2),
                            std::min(rect.y2, c.y2));
        if (rect.x1 > rect.x2 || rect.y1 > rect.y2) return;
    }
    const int width = rect.x2 - rect.x1 + 1;
    // Rectangles wider than 2048 pixels are cut into several bands along x by the loop below.
    const int bandWidth = BandWidthFor(width);
    const int stride = DibStride(bandWidth);
    // One band buffer serves every band of the call; columns past `columns` keep old data, but
    // they are never blitted.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(stride) * kBandRows);
    PixBlk8Triple tile;
    for (int y = rect.y1; y <= rect.y2; y += kBandRows) {
        // The last band can be shorter: 100 rows give bands of 64 and 36 lines.
        const int lines = std::min(kBandRows, rect.y2 - y + 1);
        for (int x0 = rect.x1; x0 <= rect.x2; x0 += bandWidth) {
            const int columns = std::min(bandWidth, rect.x2 - x0 + 1);
            // Composes ceil(columns / 64) tiles; 100 columns take tiles k = 0 and 1.
            for (int k = 0; 64 * k < columns; ++k) {
                ComposeDisplayTile(layer, {x0 + 64 * k, y}, background, correct, dither, type, tile);
                PackBandTile(tile, band.data(), stride, k);
            }
            // Bottom-up: the band's first `lines` rows are its last rows.
            const std::uint8_t* bits = band.data() + static_cast<std::size_t>(kBandRows - lines) * stride;
            // bandOrigin is relative to the rectangle and origin adds the rectangle's corner, so
            // the band lands at at + x0 on the device.
            BlitBands({x0 - rect.x1, y - rect.y1}, {at.x + rect.x1, at.y + rect.y1}, columns, lines, columns, lines,
                      bits, stride, nullptr);
        }
    }
}

void DCBase::DrawBitmapScaled(TmpPoint<int> at, FBitmap* layer, const DCBackground& background, float scale,
                              bool correct, int ignored, bool dither, int type, const TmpRect<int>* clip) {
    if (!layer) return;
    // Only a scale of exactly 1 keeps the clip; otherwise the size is truncated (0.5 x 101 gives
    // 50) and the clip is dropped.
    if (scale != 1.0f) {
        StretchBitmap(at, layer, background, static_cast<int>(scale * layer->width),
                      static_cast<int>(scale * layer->height), correct, ignored, dither, type, 0);
        return;
    }
    DrawBitmap(at, layer, background, correct, ignored, dither, type, clip);
}

void DCBase::StretchBitmap(TmpPoint<int> at, FBitmap* layer, const DCBackground& background, int width, int height,
                           bool correct, int, bool dither, int type, int) {
    if (!layer || layer->width <= 0 || layer->height <= 0 || width <= 0 || height <= 0) return;
    // Tile counts round up: a 100 x 70 layer gives 2 x 2 tiles, a stride of DibStride(128) = 384
    // and 128 lines.
    const int cols = (layer->width + 63) / 64, rows = (layer->height + 63) / 64;
    const int stride = DibStride(cols * 64);
    const int lines = rows * 64;
    // The whole layer is composed into one bitmap before a single scaled blit.
    std::vector<std::uint8_t> dib(static_cast<std::size_t>(stride) * lines);
    PixBlk8Triple tile;
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < cols; ++tx) {
            ComposeDisplayTile(layer, {tx * 64, ty * 64}, background, correct, dither, type, tile);
            // Tile row ty sits ty bands above the bottom of the bitmap.
            PackBandTile(tile, dib.data() + static_cast<std::size_t>(rows - 1 - ty) * 64 * stride, stride, tx);
        }
    // Skips the rounding rows: with 128 lines and height 70, the first 58 memory rows lie below
    // the image, so the bits start at image row 69.
    const std::uint8_t* bits = dib.data() + static_cast<std::size_t>(lines - layer->height) * stride;
    BlitBands({0, 0}, at, layer->width, layer->height, width, height, bits, stride, nullptr);
}

// ---- cached views -------------------------------------------------------------------

namespace {

// Overlays drawn straight onto the device before the bands: shapes waiting
// to be drawn once, and the areas whose vector guides changed.
void DrawPendingOverlays(DCBase& dc, TmpPoint<int> origin, CacheView& view) {
    // Strokes are refreshed before anything is measured or drawn.
    if (StrokeViewTmp* stroke = view.StrokeView()) stroke->RefreshStrokes();
    const double s = view.GetScale();
    const TmpRect<int> tiles = view.GetVisibleTiles();
    // The visible tiles in view pixels, grown to at least 2000 each way; tiles 0..1 (128 wide)
    // grow by 936 on each side to -936..1063. An odd shortfall grows one pixel short.
    TmpRect<int> area(tiles.x1 * 64, tiles.y1 * 64, tiles.x2 * 64 + 63, tiles.y2 * 64 + 63);
    if (const int w = area.x2 - area.x1 + 1; w < 2000) {
        area.x1 -= (2000 - w) / 2;
        area.x2 += (2000 - w) / 2;
    }
    if (const int h = area.y2 - area.y1 + 1; h < 2000) {
        area.y1 -= (2000 - h) / 2;
        area.y2 += (2000 - h) / 2;
    }
    FBitmap* layer = view.Layer();
    const int right = layer ? static_cast<int>(s * layer->width) : 0;
    const int bottom = layer ? static_cast<int>(s * layer->height) : 0;
    area = TmpRect<int>(std::max(area.x1, 0), std::max(area.y1, 0), std::min(area.x2, right),
                        std::min(area.y2, bottom));
    // Returns without drawing when the grown area, clamped to the scaled layer, is empty; without
    // a layer the limits are 0.
    if (area.x1 > area.x2 || area.y1 > area.y2) return;

    const TmpPoint<float> offset(static_cast<float>(origin.x), static_cast<float>(origin.y));
    const int state = dc.SaveState();
    // Mode 2 inverts the destination, so drawing a shape again removes it.
    dc.SetDrawMode(2);
    if (view.GetOutlines().Count() > 0) {
        // Outlines are drawn once and then cleared, so the next call does not invert them back.
        dc.DrawOutline(view.GetOutlines(), offset, s, 0);
        view.ClearOutlines();
    }
    for (const auto& path : view.PathViews()) {
        path->DrawPending(dc, offset, 0);
        TmpRect<float> dirty, margin;
        path->TakeDirtyRect(dirty, &margin);
        if (!dirty.IsValid()) continue;
        const TmpRect<float> d = dirty.Normalized();
        // The dirty rectangle is in layer units; scaling it and adding the pixel margin edge by
        // edge turns (10,10,20,20) at s = 2 with margin (-3,-3,3,3) into (17,17,43,43).
        double x1 = d.x1 * s, y1 = d.y1 * s, x2 = d.x2 * s, y2 = d.y2 * s;
        if (margin.IsValid()) {
            x1 += margin.x1;
            y1 += margin.y1;
            x2 += margin.x2;
            y2 += margin.y2;
        }
        // Marks those view pixels so that their tiles are drawn again.
        view.MarkViewPixelRect(TmpRect<int>(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                            static_cast<int>(y2)),
                               true);
    }
    if (StrokeViewTmp* stroke = view.StrokeView()) stroke->DrawPending(dc, offset, 0);
    // The copy pen comes back before the saved state is restored.
    dc.SetDrawMode(1);
    dc.RestoreState(state);
}

// Margin pieces are numbered 0 to 8 as a 3 x 3 grid around the picture; piece 4, the picture
// itself, is never painted.
void PaintMargins(DCBase& dc, TmpPoint<int> origin, CacheView& view, BorderPainter painter) {
    const int W = view.ScaledWidth(), H = view.ScaledHeight();
    const int L = view.marginLeft, R = view.marginRight, T = view.marginTop, B = view.marginBottom;
    // Empty pieces are skipped and pieces are moved by the origin; a painter, when given, replaces
    // the default line and grey fill.
    auto piece = [&](int n, int x1, int y1, int x2, int y2) {
        if (x1 > x2 || y1 > y2) return;
        TmpRect<int> r(x1 + origin.x, y1 + origin.y, x2 + origin.x, y2 + origin.y);
        if (painter) {
            int zero = 0;
            painter(dc, r, &zero, n);
            return;
        }
        // The row or column touching the picture gets a line, the rest grey.
        switch (n) {
            // Each line runs one pixel past the rectangle's end, and the filled area then shrinks
            // by that row or column.
            case 1: dc.Line(r.x1, r.y2, r.x2 + 1, r.y2, 0); r.y2 -= 1; break;
            case 3: dc.Line(r.x2, r.y1, r.x2, r.y2 + 1, 0); r.x2 -= 1; break;
            case 5: dc.Line(r.x1, r.y1, r.x1, r.y2 + 1, 0); r.x1 += 1; break;
            case 7: dc.Line(r.x1, r.y1, r.x2 + 1, r.y1, 0); r.y1 += 1; break;
            default: break;
        }
        if (r.x1 <= r.x2 && r.y1 <= r.y2) dc.FillRect(r.x1, r.y1, r.x2, r.y2, kGrey);
    };
    // Blits no bits, clipped to the strip, so only the view's overlays for that margin area are
    // drawn.
    auto strip = [&](int x1, int y1, int x2, int y2) {
        if (x1 > x2 || y1 > y2) return;
        const int state = dc.SaveState();
        dc.ClipRect(TmpRect<int>(x1 + origin.x, y1 + origin.y, x2 + origin.x, y2 + origin.y));
        dc.BlitBands({x1, y1}, origin, x2 - x1 + 1, y2 - y1 + 1, x2 - x1 + 1, y2 - y1 + 1, nullptr, 0, &view);
        dc.RestoreState(state);
    };
    if (view.borderTop) {
        // Each flag is cleared before its margin is painted, so a margin is painted once per
        // request; with L = 10 and T = 5 the top-left piece is (-10,-5,-1,-1).
        view.borderTop = false;
        piece(0, -L, -T, -1, -1);
        piece(1, 0, -T, W - 1, -1);
        piece(2, W, -T, W + R - 1, -1);
        strip(-L, -T, W + R - 1, -1);
    }
    if (view.borderLeft) {
        view.borderLeft = false;
        piece(3, -L, 0, -1, H - 1);
        strip(-L, 0, -1, H - 1);
    }
    if (view.borderRight) {
        view.borderRight = false;
        piece(5, W, 0, W + R - 1, H - 1);
        strip(W, 0, W + R - 1, H - 1);
    }
    if (view.borderBottom) {
        view.borderBottom = false;
        piece(6, -L, H, -1, H + B - 1);
        piece(7, 0, H, W - 1, H + B - 1);
        piece(8, W, H, W + R - 1, H + B - 1);
        strip(-L, H, W + R - 1, H + B - 1);
    }
}

}  // namespace

int DCBase::DrawCacheView(const TmpPoint<int>& origin, CacheView& view, int budgetMs, BorderPainter painter) {
    const int W = view.ScaledWidth(), H = view.ScaledHeight();
    const int bandWidth = BandWidthFor(W);
    const int stride = DibStride(bandWidth);
    // Pending overlays go to the device before any band, and the bands' own overlays are then
    // drawn over them.
    DrawPendingOverlays(*this, origin, view);

    int rendered = 0;
    std::vector<std::uint8_t>& buffer = BandBuffer();
    const std::size_t need = static_cast<std::size_t>(stride) * kBandRows;
    // A view of zero width, or a failed allocation, renders no tiles, but the margins are still
    // painted.
    bool haveBuffer = bandWidth > 0;
    if (haveBuffer && buffer.size() != need) {
        try {
            buffer.assign(need, 0);
        } catch (const std::bad_alloc&) {
            haveBuffer = false;
        }
    }
    const TmpRect<int> tiles = view.GetVisibleTiles();
    TileFlagBits& repaint = view.RepaintMap();
    if (haveBuffer && tiles.IsValid()) {
        const TmpPoint<int> start = view.GetCursor();
        // A budget of 0 or less sets the deadline to the current tick, which is reached at once,
        // so no tile is rendered.
        const std::uint32_t deadline = VQGlobal::GetTickCount() + static_cast<std::uint32_t>(std::max(budgetMs, 0));
        PixBlk8Triple tile;
        while (!Reached(VQGlobal::GetTickCount(), deadline)) {
            TmpPoint<int> cursor = view.GetCursor();
            // When no repaint tile is left, the cursor goes back to the top-left tile and drawing
            // stops.
            if (!repaint.FindNextSet(cursor, start, tiles)) {
                view.SetCursor({tiles.x1, tiles.y1});
                break;
            }
            const TmpPoint<int> first = cursor;
            int k = 0;
            bool wrapped = false;
            // Packs consecutive tiles of one row into the band; a run stops at a row wrap, when
            // the band is full, or at a tile not marked, which the cursor then steps over.
            for (;;) {
                view.RenderTile(cursor, tile);
                PackBandTile(tile, buffer.data(), stride, k);
                ++k;
                ++rendered;
                wrapped = Advance(cursor, tiles);
                // With bandWidth 256, a run stops after k = 4, since 64 x 5 = 320 > 256.
                if (wrapped || 64 * (k + 1) > bandWidth) break;
                if (!repaint.TestTile(cursor)) {
                    Advance(cursor, tiles);
                    break;
                }
            }
            view.SetCursor(cursor);
            // Clipped to the view's edges: W = 300 from tile x 4 leaves 44 columns, and H = 200
            // from tile y 3 leaves 8 lines, so the bits start at band row 56.
            const int w = std::min(64 * k, W - first.x * 64);
            const int h = std::min(kBandRows, H - first.y * 64);
            if (w > 0 && h > 0)
                BlitBands({first.x * 64, first.y * 64}, origin, w, h, w, h,
                          buffer.data() + static_cast<std::size_t>(kBandRows - h) * stride, stride, &view);
            // Stops after one full circuit back to the starting cursor, even while time remains.
            if (cursor == start) break;
        }
    }
    // Margins are painted even when the budget ran out first.
    PaintMargins(*this, origin, view, painter);
    return rendered;
}

// ---- overlays of a band ---------------------------------------------------------------

std::unique_ptr<DCBase> DCBase::CreateOverlay(TmpPoint<int>, int, int) { return nullptr; }

// The base class makes no overlay, so it has nothing to XOR.
void DCBase::XorOverlay(DCBase&) {}

namespace {

// Guide lists and feedback shapes invert the device directly, inside the
// band's clip.
void DrawInvertedGuides(DCBase& dc, CacheView& view, const TmpRect<float>& band, TmpPoint<float> offset,
                        const TmpRect<int>& clip) {
    const double s = view.GetScale();
    const int state = dc.SaveState();
    dc.ClipRect(clip);
    dc.SetDrawMode(2);
    // Guide rows whose scaled shape bounds miss the band are skipped; path and stroke items below
    // are drawn whole and cut only by the clip.
    for (int i = 0; i < view.GuideRowCount(); ++i) {
        FBitmap::GuideRow* row = view.GuideRowAt(i);
        if (!row || row->Count() == 0) continue;
        Array<GStroke*> shapes(0, kArrayGrowStep);
        GuideShapes(*row, shapes);
        TmpRect<float> bounds;
        for (GStroke* g : shapes) bounds.Union(g->ScaledBounds(s));
        if (RectsMeet(bounds.Normalized(), band)) dc.DrawOutline(shapes, offset, s, kWhite);
    }
    for (const auto& path : view.PathViews()) path->DrawItems(dc, offset, kWhite);
    if (StrokeViewTmp* stroke = view.StrokeView()) stroke->DrawItems(dc, offset, kWhite);
    dc.SetDrawMode(1);
    dc.RestoreState(state);
}

}  // namespace

void DCBase::DrawBandOverlays(TmpPoint<int> bandOrigin, TmpPoint<int> origin, int width, int height,
                              CacheView& view) {
    const double s = view.GetScale();
    // !(s > 0) also rejects NaN.
    if (!(s > 0.0) || width <= 0 || height <= 0) return;
    const TmpRect<float> band = BandRectInLayer(bandOrigin, width, height, s);
    const TmpPoint<float> offset(static_cast<float>(origin.x), static_cast<float>(origin.y));
    const TmpPoint<int> at(origin.x + bandOrigin.x, origin.y + bandOrigin.y);

    // Paths and guides go white onto a black overlay made on first need:
    // where two of them cross, the pixel is still inverted once.
    std::unique_ptr<DCBase> overlay;
    DCBase* target = nullptr;
    int directState = 0;
    // The target is picked on first use, so a band with nothing to draw makes no overlay and saves
    // no state.
    auto overlayTarget = [&]() -> DCBase& {
        if (target) return *target;
        overlay = CreateOverlay(at, width, height);
        if (overlay) {
            target = overlay.get();
        } else {
            // No bitmap to draw on: invert the device, as the feedback does.
            directState = SaveState();
            ClipRect(TmpRect<int>(at.x, at.y, at.x + width - 1, at.y + height - 1));
            SetDrawMode(2);
            target = this;
        }
        return *target;
    };
    TmpPolygon<float> points(0, kArrayGrowStep);
    Array<GStroke*> copies(0, kArrayGrowStep);
    // The copies made by Prepare are deleted whether drawing succeeds or throws.
    auto drawGuides = [&](PathViewTmp& v) {
        try {
            v.Prepare(copies, band);
            if (copies.Count() > 0) v.DrawList(overlayTarget(), offset, copies, kWhite);
        } catch (...) {
            FStroke::View::DeleteShapes(copies);
            throw;
        }
        FStroke::View::DeleteShapes(copies);
    };
    try {
        if (view.showPaths) {
            for (const auto& path : view.PathViews()) {
                if (!path->flag) continue;
                path->CollectPaths(points, band);
                // Fewer than four collected points draws no path.
                if (points.Count() >= 4) path->DrawPathPoints(overlayTarget(), offset, points, kWhite);
                drawGuides(*path);
            }
        }
        // Stroke guides are drawn only when the stroke's flag is set and its layer exists and is
        // visible.
        if (StrokeViewTmp* stroke = view.StrokeView(); stroke && stroke->flag && view.StrokeLayer() &&
                                                        view.StrokeLayer()->visible)
            drawGuides(*stroke);
    } catch (...) {
        // The device gets its pen and state back before the error goes on.
        if (target == this) {
            SetDrawMode(1);
            RestoreState(directState);
        }
        throw;
    }
    // Without a target, nothing was drawn and nothing needs undoing.
    if (overlay) {
        XorOverlay(*overlay);
        overlay.reset();
    } else if (target) {
        SetDrawMode(1);
        RestoreState(directState);
    }

    // Runs after the XOR pass, clipped to the band.
    DrawInvertedGuides(*this, view, band, offset, TmpRect<int>(at.x, at.y, at.x + width - 1, at.y + height - 1));
}

}  // namespace VQ
