// Filling polygons into a layer with anti-aliased coverage, and merging one
// layer's coverage into a one-channel layer.
#include <cmath>
#include <cstdint>

#include "engine/core/color_values.h"
#include "engine/layers/compose/block_coverage.h"
#include "engine/layers/compose/coverage_arithmetic.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/layers/geometry/polygon_rasterizer.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// The tile edge that MergeCoverage uses to turn a source size into a range of tile columns and
// rows.
constexpr int kPathTile = FBitmap::kTileSize;

// Set by every fill before it rasterizes; fills never run at once.
TmpPoint<int> gFillOrigin;

// The state handed through the rasterizer's void* to FillPixel and FillRun: target layer, fill
// colour and the invalidate flag for each write.
struct FillContext {
    FBitmap* layer;
    ChannelValues colour;
    bool invalidate;
};

// The rasterizer works relative to gFillOrigin; this adds the origin back to get layer
// coordinates.
TmpPoint<int> LayerPoint(int x, int y) { return TmpPoint<int>(x + gFillOrigin.x, y + gFillOrigin.y); }

// Coverage below 1 is ignored, and full coverage writes the colour and an opaque mask. Partial
// coverage unites the mask with the coverage and mixes the colour by the coverage's share of that
// union. With an empty mask, a hit of 0x8000 makes the mask 0x8001, and the colour comes out close
// to the fill colour.
void FillPixel(void* context, int x, int y, int c) {
    if (c < 1) return;
    auto& f = *static_cast<FillContext*>(context);
    FBitmap* layer = f.layer;
    FBitmap* mask = layer->mask;
    const TmpPoint<int> p = LayerPoint(x, y);
    if (c >= 0xFFFF) {
        layer->SetPixel(p, f.colour, f.invalidate);
        if (mask) mask->SetValue(MaskPoint(*mask, p), 0xFFFF, f.invalidate);
        return;
    }
    ChannelValues cur;
    layer->GetPixel(p, cur);
    // With no mask the old alpha counts as full, so the union stays full and the share is about
    // the coverage: half coverage moves the colour half way.
    const std::uint16_t m = mask ? mask->GetValue(MaskPoint(*mask, p)) : std::uint16_t{0xFFFF};
    const auto cov = static_cast<std::uint16_t>(c);
    const std::uint16_t u = Coverage::Union16(m, cov);
    const std::uint16_t r = Coverage::Share16(cov, u);
    ChannelValues next = cur;
    // Only the channels that both the pixel and the colour hold are mixed; any others keep their
    // values.
    const int n = std::min(cur.count, f.colour.count);
    for (int i = 0; i < n; ++i) next.values[i] = Coverage::Mix16(cur.values[i], f.colour.values[i], r);
    layer->SetPixel(p, next, f.invalidate);
    if (mask) mask->SetValue(MaskPoint(*mask, p), u, f.invalidate);
}

// The run covers x0 up to x1 exclusive. Partial coverage goes pixel by pixel to keep the mask
// blend, and full coverage fills the layer row and the mask row in one call each.
void FillRun(void* context, int x0, int x1, int y, int c) {
    if (c < 1 || x1 <= x0) return;
    if (c < 0xFFFF) {
        for (int x = x0; x < x1; ++x) FillPixel(context, x, y, c);
        return;
    }
    auto& f = *static_cast<FillContext*>(context);
    const TmpPoint<int> p = LayerPoint(x0, y);
    f.layer->FillRow(p, x1 - x0, f.colour, f.invalidate);
    if (FBitmap* mask = f.layer->mask) {
        ChannelValues full;
        full.SetSingle(0xFFFF);
        mask->FillRow(MaskPoint(*mask, p), x1 - x0, full, f.invalidate);
    }
}

// Sets the origin from the shape's bounds; false when there is nothing the
// rasterizer could draw (no point, or coordinates it would refuse), so the
// origin is never computed from values that do not fit an int.
bool PlaceOrigin(const TmpRect<float>& bounds) {
    if (!bounds.IsValid()) return false;
    constexpr double kLimit = 1073741824.0;  // the rasterizer's coordinate limit
    const double x = bounds.x1, y = bounds.y1;
    // Non-finite bounds or bounds past +/- 2^30 are refused, so the int cast below cannot
    // overflow.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kLimit || std::fabs(y) > kLimit) return false;
    // The origin is the bounds minimum less one, truncated toward zero: a minimum of (3.3, 2.7)
    // gives (2, 1).
    gFillOrigin = TmpPoint<int>(static_cast<int>(x - 1.0), static_cast<int>(y - 1.0));
    return true;
}

// The offset that moves a shape so the origin lands at 0, 0 in rasterizer space.
TmpPoint<float> MoveBy() {
    return TmpPoint<float>(-static_cast<float>(gFillOrigin.x), -static_cast<float>(gFillOrigin.y));
}

}  // namespace

// The origin set by the last fill; it stays valid only until the next fill sets it again.
TmpPoint<int> FBitmap::FillOrigin() { return gFillOrigin; }

// full and nonZero go unchanged to RasterizePolyPolygon, so they set the coverage reported for
// covered pixels and the fill rule.
void FBitmap::FillPath(const TmpPolyPolygon<float>& polygons, const ChannelValues& colour, int full,
                       bool invalidate, std::uint8_t nonZero) {
    if (polygons.Count() == 0) return;
    TmpRect<float> bounds;
    polygons.GetBounds(bounds);
    if (!PlaceOrigin(bounds)) return;
    // The input is const, so a copy is shifted.
    TmpPolyPolygon<float> moved(polygons);
    moved.Offset(MoveBy());
    FillContext context{this, colour, invalidate};
    RasterizePolyPolygon(moved, FillPixel, FillRun, &context, full, nonZero, nullptr);
}

void FBitmap::FillPolygon(const TmpPolygon<float>& polygon, const ChannelValues& colour, int full,
                          bool invalidate, std::uint8_t nonZero) {
    TmpRect<float> bounds;
    polygon.GetBounds(bounds);
    if (!PlaceOrigin(bounds)) return;
    TmpPolygon<float> moved;
    moved = polygon;  // the assignment carries the flag byte
    moved.Offset(MoveBy());
    FillContext context{this, colour, invalidate};
    RasterizePolygon(moved, FillPixel, FillRun, &context, full, nonZero, nullptr);
}

// Works one 64-pixel tile at a time over the source's tile range, which tileRect (in tiles, both
// ends included) can narrow. Each source tile is scaled by the source opacity, skipped when empty,
// and blended into the target tile at the source offset.
void FBitmap::MergeCoverage(FBitmap* source, bool invalidate, const TmpRect<int>* tileRect, std::uint16_t level) {
    if (!source || source->width <= 0 || source->height <= 0) return;
    int c0 = 0, r0 = 0;
    // For a 130 x 70 source this is columns 0 to 2 and rows 0 to 1.
    int c1 = (source->width - 1) / kPathTile, r1 = (source->height - 1) / kPathTile;
    if (tileRect) {
        if (!tileRect->IsValid()) return;
        c0 = std::max(c0, tileRect->x1), r0 = std::max(r0, tileRect->y1);
        c1 = std::min(c1, tileRect->x2), r1 = std::min(r1, tileRect->y2);
        if (c0 > c1 || r0 > r1) return;
    }
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
            const TmpPoint<int> t(col * kPathTile, row * kPathTile);
            PixBlk16 q(0);
            source->GetTile(q, t);
            MultiplyByValueOrClear(q, source->opacity);
            if (q.IsEmpty()) continue;
            const TmpPoint<int> at = t + source->offset;
            PixBlk16 p(0);
            GetTile(p, at);
            if (level == 0xFFFF) {
                p.BlendMasked(nullptr, 0xFFFF, q);
            } else {
                const PixBlk16 old(p);
                p.BlendMasked(nullptr, 0xFFFF, q);
                ClampMax(p, level);
                p.MaxWithBlock(old);
            }
            PutTile(p, at, invalidate);
        }
}

}  // namespace VQ
