// A reduced copy of a layer's own pixels, the working copy of filters that
// run on a reduced image.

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

}  // namespace

FBitmap* FBitmap::ReducedCopy(FBitmap* layer, int factor, void* /*none*/, int /*flags*/) {
    if (!layer || layer->IsUnbounded() || factor < 2 || factor > kMaxReducedCopyFactor) return nullptr;
    const int w = layer->width / factor;
    const int h = layer->height / factor;
    if (w < 1 || h < 1) return nullptr;

    std::unique_ptr<FBitmap> result(new FBitmapRGB(w, h, 1, 8, true));
    result->ResetMask(0, 8);
    const FColors rgb(ColorModeRGB);
    const std::size_t count = static_cast<std::size_t>(factor) * static_cast<std::size_t>(factor);
    std::vector<PixBlk16Planes> colour(count);
    std::vector<PixBlk16> alpha(count);
    std::vector<const PixBlk16*> red(count), green(count), blue(count), alphaPtr(count);
    const int step = kTileSize * factor;
    for (int ty = 0; ty * kTileSize < h; ++ty) {
        for (int tx = 0; tx * kTileSize < w; ++tx) {
            bool anyAlpha = false;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const std::size_t k = static_cast<std::size_t>(j) * factor + i;
                    const TmpPoint<int> p(step * tx + kTileSize * i, step * ty + kTileSize * j);
                    layer->GetTileChannelsIn(colour[k], p, rgb);
                    alpha[k] = PixBlk16(0xFFFF);
                    if (layer->mask) layer->mask->GetTile(alpha[k], p);
                    // Outside the layer nothing is visible.
                    if (p.x >= layer->width || p.y >= layer->height) alpha[k].SetUniform(0);
                    anyAlpha = anyAlpha || !alpha[k].IsEmpty();
                    red[k] = &colour[k].plane[0];
                    green[k] = &colour[k].plane[1];
                    blue[k] = &colour[k].plane[2];
                    alphaPtr[k] = &alpha[k];
                }
            }
            const TmpPoint<int> at(tx * kTileSize, ty * kTileSize);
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

}  // namespace VQ
