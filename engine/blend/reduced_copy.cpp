// Reduced RGB copies of what a layer shows, and thumbnails made from them.
// They sit with the compositor because every source tile is the layer's
// visible composite.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/geometry/layer_resize.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kReducedTile = FBitmap::kTileSize;
// The block reduction gathers factor x 64 samples a side into one buffer
// and refuses more; refusing here first spares the factor² work blocks.
constexpr int kMaxReduceFactor = 724;

// The factor² source tiles of one destination tile, as the reduction takes them.
class ReduceWork {
public:
    explicit ReduceWork(int factor)
        : factor_(factor), count_(static_cast<std::size_t>(factor) * static_cast<std::size_t>(factor)),
          colour_(count_), alpha_(count_), red_(count_), green_(count_), blue_(count_), alphaPtr_(count_) {
        for (std::size_t k = 0; k < count_; ++k) {
            red_[k] = &colour_[k].red;
            green_[k] = &colour_[k].green;
            blue_[k] = &colour_[k].blue;
            alphaPtr_[k] = &alpha_[k];
        }
    }

    // Row j, column i of the square starts at origin + 64 (i, j).
    void Render(FBitmap& layer, TmpPoint<int> origin) {
        for (int j = 0; j < factor_; ++j) {
            for (int i = 0; i < factor_; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * factor_ + i;
                colour_[k] = PixBlk16Triple();
                alpha_[k] = PixBlk16(0);
                layer.RenderDisplayTile16(colour_[k], alpha_[k], {origin.x + kReducedTile * i, origin.y + kReducedTile * j}, 1,
                                          0.0f, false);
            }
        }
    }

    void ReduceAlpha(PixBlk16& out, bool pick) const { out.Reduce(factor_, alphaPtr_.data(), nullptr, pick); }

    // Where the reduced alpha is partial, colour averages only the visible pixels.
    void ReduceColour(PixBlk16Planes& out, bool masked, bool pick) const {
        const PixBlk16* const* masks = masked ? alphaPtr_.data() : nullptr;
        out.Reset(3);
        out.plane[0].Reduce(factor_, red_.data(), masks, pick);
        out.plane[1].Reduce(factor_, green_.data(), masks, pick);
        out.plane[2].Reduce(factor_, blue_.data(), masks, pick);
    }

private:
    int factor_;
    std::size_t count_;
    std::vector<PixBlk16Triple> colour_;
    std::vector<PixBlk16> alpha_;
    std::vector<const PixBlk16*> red_, green_, blue_, alphaPtr_;
};

TmpRect<int> RegionOrWhole(const FBitmap& layer, const TmpRect<int>* region) {
    return region ? *region : TmpRect<int>(0, 0, layer.width - 1, layer.height - 1);
}

bool IsEmptyAlpha(const PixBlk16& alpha) { return !alpha.HasStorage() && alpha.Uniform() == 0; }

}  // namespace

FBitmap* FBitmap::RenderReducedRGB(int factor, const TmpRect<int>* region, bool pointSample) {
    if (unbounded || factor < 1) return nullptr;
    const TmpRect<int> r = RegionOrWhole(*this, region);
    const int w = r.Width() / factor;
    const int h = r.Height() / factor;
    if (w < 1 || h < 1) return nullptr;
    if (factor > kMaxReduceFactor) VQGlobal::Throw(ErrNoMemory);

    std::unique_ptr<FBitmap> result(new FBitmapRGB(w, h, 1, 8, true));
    result->ResetMask(0, 8);
    ReduceWork work(factor);
    const int step = kReducedTile * factor;
    for (int ty = 0; ty * kReducedTile < h; ++ty) {
        for (int tx = 0; tx * kReducedTile < w; ++tx) {
            work.Render(*this, {r.x1 + step * tx, r.y1 + step * ty});
            PixBlk16 alpha(0);
            work.ReduceAlpha(alpha, pointSample);
            const TmpPoint<int> at(tx * kReducedTile, ty * kReducedTile);
            if (!IsEmptyAlpha(alpha)) {
                PixBlk16Planes colour;
                work.ReduceColour(colour, alpha.HasStorage(), pointSample);
                result->PutTileChannels(colour, at, true);
            }
            result->mask->PutTile(alpha, at, true);
        }
    }
    return result.release();
}

FBitmap* FBitmap::RenderThumbnailRGB(int maxWidth, int maxHeight, const TmpRect<int>* region) {
    if (unbounded || maxWidth < 1 || maxHeight < 1) return nullptr;
    const TmpRect<int> r = RegionOrWhole(*this, region);
    const int w = r.Width();
    const int h = r.Height();
    if (w <= maxWidth && h <= maxHeight) return RenderReducedRGB(1, &r, false);

    // A factor above the shorter side would leave no row or column at all.
    const int factor = std::max(1, std::min(std::max(w / maxWidth, h / maxHeight), std::min(w, h)));
    std::unique_ptr<FBitmap> reduced(RenderReducedRGB(factor, &r, true));
    if (!reduced) return nullptr;
    const float fit = std::min(static_cast<float>(maxHeight) / static_cast<float>(reduced->height),
                               static_cast<float>(maxWidth) / static_cast<float>(reduced->width));
    const int tw = std::max(1, static_cast<int>(static_cast<float>(reduced->width) * fit));
    const int th = std::max(1, static_cast<int>(static_cast<float>(reduced->height) * fit));
    return reduced->Resize(tw, th, true, ResizeTypeDisplayScaler, nullptr, 0.0f, 0.0f);
}

FBitmap* FBitmap::RenderContentThumbnail(int maxWidth, int maxHeight, const Array<FBitmap*>& layers) {
    TmpRect<int> r;
    GetBounds(r);
    r = r.Normalized();
    for (int i = 0; i < layers.Count(); ++i) {
        FBitmap* layer = layers[i];
        if (!layer || !layer->visible || layer->IsUnbounded()) continue;
        TmpRect<int> content;
        layer->FindContentBounds(content, 0);
        if (!content.IsValid()) continue;
        content = content.Normalized();
        const bool overlaps = r.IsValid() && r.x1 <= content.x2 && content.x1 <= r.x2 && r.y1 <= content.y2 &&
                              content.y1 <= r.y2;
        if (!overlaps) {
            r.SetValid(false);
            continue;
        }
        r.Set(std::max(r.x1, content.x1), std::max(r.y1, content.y1), std::min(r.x2, content.x2),
              std::min(r.y2, content.y2));
    }
    return r.IsValid() ? RenderThumbnailRGB(maxWidth, maxHeight, &r) : nullptr;
}

}  // namespace VQ
