#include "engine/filters/vector_gradation_painter.h"

#include <cstdint>
#include <memory>

#include "engine/core/paint_value.h"
#include "engine/filters/fbitmap_grad.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/pixels/pix_blk.h"
#include "engine/vector/render_stroke_fbitmap.h"

namespace VQ {

namespace {

// The colour table as a 16-bit RGB strip, one pixel per colour; null
// unless the table holds three channels.
FBitmap* RampOfPaintValue(const PaintValue& paint) {
    const int n = paint.TableCount();
    auto ramp = std::make_unique<FBitmapRGB>(n, 1, 0, 16, true);
    FBitmap* planes[3];
    for (int c = 0; c < 3; ++c)
        if (!(planes[c] = ramp->GetPlane(c))) return nullptr;
    std::uint8_t rgb[3];
    for (int i = 0; i < n; ++i) {
        if (!paint.TableRGB(i, rgb)) return nullptr;
        for (int c = 0; c < 3; ++c) planes[c]->SetValue({i, 0}, static_cast<std::uint16_t>(rgb[c] * 257), false);
    }
    return ramp.release();
}

}  // namespace

bool PaintVectorGradation(const PaintValue& paint, int width, int height, TmpPoint<float> start,
                          TmpPoint<float> end, CoveragePlane8& red, CoveragePlane8& green, CoveragePlane8& blue) {
    const int n = paint.TableCount();
    if (n < 1 || !paint.TableSamples() || width < 1 || height < 1) return false;
    if (paint.kind < FBitmapGrad::ShapeLinear || paint.kind > FBitmapGrad::ShapeConical) return false;
    FBitmap* ramp = RampOfPaintValue(paint);
    if (!ramp) return false;
    FBitmapGrad grad(width, height, 0);
    grad.SetPlane(0, ramp);
    grad.SetKind(paint.kind);
    grad.SetShape(start, end);

    red.Reset(width, height, 0);
    green.Reset(width, height, 0);
    blue.Reset(width, height, 0);
    CoveragePlane8* out[3] = {&red, &green, &blue};
    std::uint8_t* rows[3] = {red.WritableData(), green.WritableData(), blue.WritableData()};
    PixBlk16Planes tile;
    for (int ty = 0; ty < height; ty += FBitmap::kTileSize)
        for (int tx = 0; tx < width; tx += FBitmap::kTileSize) {
            grad.GetTileChannelsRaw(tile, {tx, ty});
            const int planes = tile.count < 3 ? tile.count : 3;
            if (planes < 1) continue;
            for (int c = 0; c < 3; ++c) {
                const PixBlk16& block = *tile.At(c < planes ? c : planes - 1);
                for (int v = 0; v < FBitmap::kTileSize && ty + v < height; ++v)
                    for (int u = 0; u < FBitmap::kTileSize && tx + u < width; ++u) {
                        const std::size_t i = static_cast<std::size_t>(ty + v) * static_cast<std::size_t>(out[c]->width) +
                                              static_cast<std::size_t>(tx + u);
                        rows[c][i] = static_cast<std::uint8_t>(block.GetPixel(u, v) >> 8);
                    }
            }
        }
    return true;
}

void InstallVectorGradationPainter() { InstalledGradationPainter() = &PaintVectorGradation; }

}  // namespace VQ
