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

// A ramp narrower than this is spread over this many samples.
constexpr int kMinRampWidth = 256;

// The colour table as a 16-bit RGB strip; null unless the table holds three
// channels. The gradation layer puts sample i at position i of a strip
// `width` long, so the last sample only fills the strip's last 1/width: a
// table of two colours would reach its end colour half way across. A short
// table is therefore spread over kMinRampWidth samples, mixing straight
// between neighbouring colours, with the first and last colours at the
// strip's ends.
FBitmap* RampOfPaintValue(const PaintValue& paint) {
    const int n = paint.TableCount();
    const int width = n < kMinRampWidth ? kMinRampWidth : n;
    auto ramp = std::make_unique<FBitmapRGB>(width, 1, 0, 16, true);
    FBitmap* planes[3];
    for (int c = 0; c < 3; ++c)
        if (!(planes[c] = ramp->GetPlane(c))) return nullptr;
    std::uint8_t lo[3], hi[3];
    for (int j = 0; j < width; ++j) {
        const double at = width > 1 ? static_cast<double>(j) * (n - 1) / (width - 1) : 0.0;
        const int i = static_cast<int>(at);
        const double f = at - i;
        if (!paint.TableRGB(i, lo) || !paint.TableRGB(i + 1 < n ? i + 1 : i, hi)) return nullptr;
        for (int c = 0; c < 3; ++c) {
            const double v = (lo[c] + (hi[c] - lo[c]) * f) * 257.0;
            planes[c]->SetValue({j, 0}, static_cast<std::uint16_t>(v + 0.5), false);
        }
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
    // Sampled at each pixel's own position: the box over [pos, pos + step)
    // pulled the first pixel towards the following colours wherever the ramp
    // is denser than the pixels, so a small figure never started on its
    // first colour. The ramp mixes straight between the table's colours, so
    // the box smoothed nothing else.
    grad.filtered = false;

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
