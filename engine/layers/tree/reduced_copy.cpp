// A reduced copy of a layer's own pixels, the working copy of filters that
// run on a reduced image.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// The block reduction gathers factor x 64 samples a side; beyond this the
// factor² source blocks of one tile are more than a working copy is worth.
constexpr int kMaxReducedCopyFactor = 256;

// The region's factor x factor blocks, each averaged over its visible
// pixels, into a new RGB layer; remainder columns and rows are dropped.
FBitmap* ReduceLayerRegion(FBitmap& layer, int factor, const TmpRect<int>& region) {
    const int w = (region.x2 - region.x1 + 1) / factor;
    const int h = (region.y2 - region.y1 + 1) / factor;
    if (w < 1 || h < 1) return nullptr;

    std::unique_ptr<FBitmap> result(new FBitmapRGB(w, h, 1, 8, true));
    result->ResetMask(0, 8);
    const FColors rgb(ColorModeRGB);
    const std::size_t count = static_cast<std::size_t>(factor) * static_cast<std::size_t>(factor);
    std::vector<PixBlk16Planes> colour(count);
    std::vector<PixBlk16> alpha(count);
    std::vector<const PixBlk16*> red(count), green(count), blue(count), alphaPtr(count);
    const int step = FBitmap::kTileSize * factor;
    for (int ty = 0; ty * FBitmap::kTileSize < h; ++ty) {
        for (int tx = 0; tx * FBitmap::kTileSize < w; ++tx) {
            bool anyAlpha = false;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const std::size_t k = static_cast<std::size_t>(j) * factor + i;
                    const TmpPoint<int> p(region.x1 + step * tx + FBitmap::kTileSize * i, region.y1 + step * ty + FBitmap::kTileSize * j);
                    layer.GetTileChannelsIn(colour[k], p, rgb);
                    alpha[k] = PixBlk16(0xFFFF);
                    if (layer.mask) layer.mask->GetTile(alpha[k], p);
                    // Outside the layer nothing is visible.
                    if (p.x >= layer.width || p.y >= layer.height) alpha[k].SetUniform(0);
                    anyAlpha = anyAlpha || !alpha[k].IsEmpty();
                    red[k] = &colour[k].plane[0];
                    green[k] = &colour[k].plane[1];
                    blue[k] = &colour[k].plane[2];
                    alphaPtr[k] = &alpha[k];
                }
            }
            const TmpPoint<int> at(tx * FBitmap::kTileSize, ty * FBitmap::kTileSize);
            PixBlk16 reducedAlpha(0);
            if (anyAlpha) reducedAlpha.Reduce(factor, alphaPtr.data(), nullptr, false);
            if (!reducedAlpha.IsEmpty()) {
                PixBlk16Planes out;
                out.Reset(3);
                const PixBlk16* const* masks = reducedAlpha.HasStorage() ? alphaPtr.data() : nullptr;
                out.plane[0].Reduce(factor, red.data(), masks, false);
                out.plane[1].Reduce(factor, green.data(), masks, false);
                out.plane[2].Reduce(factor, blue.data(), masks, false);
                result->PutTileChannels(out, at, false);
            }
            result->mask->PutTile(reducedAlpha, at, false);
        }
    }
    return result.release();
}

}  // namespace

FBitmap* FBitmap::ReducedCopy(FBitmap* layer, int factor, void* /*none*/, int /*flags*/) {
    if (!layer || layer->IsUnbounded() || factor < 2 || factor > kMaxReducedCopyFactor) return nullptr;
    return ReduceLayerRegion(*layer, factor, TmpRect<int>(0, 0, layer->width - 1, layer->height - 1));
}

FBitmap* FBitmap::RegionCopy(FBitmap* layer, int maxWidth, int maxHeight, const TmpRect<int>& region) {
    if (!layer || layer->IsUnbounded() || maxWidth <= 0 || maxHeight <= 0) return nullptr;
    if (region.x1 < 0 || region.y1 < 0 || region.x1 > region.x2 || region.y1 > region.y2) return nullptr;
    const int byWidth = (region.x2 - region.x1 + 1) / maxWidth;
    const int byHeight = (region.y2 - region.y1 + 1) / maxHeight;
    const int factor = std::clamp(std::max(byWidth, byHeight), 1, kMaxReducedCopyFactor);
    return ReduceLayerRegion(*layer, factor, region);
}

}  // namespace VQ
