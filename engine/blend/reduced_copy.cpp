// Reduced RGB copies of what a layer shows, and thumbnails made from them.
// They sit with the compositor because every source tile is the layer's
// visible composite.

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/blend/reduced_copy.h"

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tiles/tiled_bitmap.h"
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

// The pick of a leaf gray layer of 8 or 16 bits without compositing whole
// tiles: each source tile's alpha is the layer's own (as its composite has
// it) and its colour is read from the grid at the picked pixels only, so
// 8-bit blocks are never widened whole. The cells equal the tile path's.
class SampledLeaf {
public:
    // The grid a sampled pick may read, or false where the layer's
    // composite is more than its own pixels under its own alpha.
    static bool Applies(FBitmap& layer, int factor) {
        if (factor < 2 || layer.Count() != 0 || layer.IsUnbounded() || layer.IsIndex()) return false;
        const auto* root = dynamic_cast<const FBitmapRoot*>(layer.GetRoot());
        if (root && root->GetCompositeMode() == kCompositeMode8Bit) return false;
        const std::type_info& t = typeid(layer);
        return t == typeid(FBitmap8Bit) || t == typeid(FBitmapNBit8) || t == typeid(FBitmap16Bit) ||
               t == typeid(FBitmapNBit16);
    }

    SampledLeaf(FBitmap& layer, int factor) : layer_(layer), factor_(factor) {
        if (auto* g8 = dynamic_cast<FBitmapNBit8*>(&layer)) grid8_ = &g8->GetGrid();
        if (auto* g16 = dynamic_cast<FBitmapNBit16*>(&layer)) grid16_ = &g16->GetGrid();
        // Cell x of a reduced tile picks offset x n mod 64 of source tile x n div 64.
        for (int x = 0; x < kReducedTile; ++x) offset_[x] = x * factor % kReducedTile;
        for (int i = 0; i <= factor; ++i) first_.push_back(std::min(kReducedTile, (i * kReducedTile + factor - 1) / factor));
        sources_.resize(std::size_t(factor) * std::size_t(factor));
        layer.RealizeStrokeView();
        plain_ = !(layer.mask && layer.mask->visible) && !(layer.companion && layer.companion->visible);
    }

    // The reduced colour (one gray plane) and alpha of the tile whose
    // source square starts at origin.
    void Pick(TmpPoint<int> origin, PixBlk16& colour, PixBlk16& alpha) {
        std::uint16_t* c = colour.WritableData(false);
        std::uint16_t* a = alpha.WritableData(false);
        // Blocks on the grid are found first and their picked rows fetched,
        // so that the reads below wait on memory once, not per block.
        for (int j = 0; j < factor_; ++j) {
            const int y0 = first_[j], ny = first_[j + 1] - y0;
            for (int i = 0; i < factor_; ++i) {
                Source& src = sources_[std::size_t(j) * factor_ + i];
                src = Source();
                const TmpPoint<int> p(origin.x + kReducedTile * i, origin.y + kReducedTile * j);
                if (ny <= 0 || !Inside(p) || (p.x & 63) != 0 || (p.y & 63) != 0) continue;
                bool kept = false;
                src.data = grid8_ ? grid8_->BlockSamplesAt(p.x >> 6, p.y >> 6, src.value, kept)
                                  : grid16_->BlockSamplesAt(p.x >> 6, p.y >> 6, src.value, kept);
                src.direct = !kept;
                if (!src.data) continue;
                const char* bytes = static_cast<const char*>(src.data);
                const int rowBytes = grid8_ ? kReducedTile : 2 * kReducedTile;
                for (int b = 0; b < ny; ++b) {
                    const char* row = bytes + offset_[y0 + b] * rowBytes;
                    __builtin_prefetch(row);
                    __builtin_prefetch(row + rowBytes - 1);
                }
            }
        }
        for (int j = 0; j < factor_; ++j) {
            const int y0 = first_[j], ny = first_[j + 1] - y0;
            if (ny <= 0) continue;
            for (int i = 0; i < factor_; ++i) {
                const int x0 = first_[i], nx = first_[i + 1] - x0;
                if (nx <= 0) continue;
                PickTile({origin.x + kReducedTile * i, origin.y + kReducedTile * j},
                         sources_[std::size_t(j) * factor_ + i], x0, nx, y0, ny, c + y0 * kReducedTile + x0,
                         a + y0 * kReducedTile + x0);
            }
        }
        colour.CollapseIfUniform();
        alpha.CollapseIfUniform();
    }

private:
    static constexpr int kOwnAlpha =
        FBitmap::kAlphaOpacity | FBitmap::kAlphaCompanion | FBitmap::kAlphaBounds | FBitmap::kAlphaOwn;
    // The root's composite mode that sends a tree through the 8-bit compositor.
    static constexpr int kCompositeMode8Bit = 2;

    static void Fill(std::uint16_t* out, int nx, int ny, std::uint16_t v) {
        for (int b = 0; b < ny; ++b) std::fill_n(out + b * kReducedTile, nx, v);
    }

    // A block on the grid read in place (direct): its samples, or its value.
    struct Source {
        const void* data = nullptr;
        std::uint16_t value = 0;
        bool direct = false;
    };

    bool Inside(TmpPoint<int> p) const {
        return p.x >= 0 && p.y >= 0 && p.x + kReducedTile <= layer_.width && p.y + kReducedTile <= layer_.height;
    }

    // Cells x0 .. x0 + nx - 1 by y0 .. of the source tile at p.
    void PickTile(TmpPoint<int> p, const Source& src, int x0, int nx, int y0, int ny, std::uint16_t* colour,
                  std::uint16_t* alpha) {
        const bool outside = p.x < -(kReducedTile - 1) || p.x >= layer_.width || p.y < -(kReducedTile - 1) ||
                             p.y >= layer_.height;
        const bool inside = Inside(p);
        PixBlk16 own(0);
        if (inside && insideAlphaKnown_) {
            own = insideAlpha_;
        } else if (!outside) {
            layer_.GetAlphaTile(own, p, kOwnAlpha);
            // Without mask or companion, a tile wholly inside has the same
            // uniform alpha wherever it lies.
            if (inside && plain_ && !own.HasStorage()) {
                insideAlpha_ = own;
                insideAlphaKnown_ = true;
            }
        }
        if (own.IsEmpty()) {
            // Nothing shows: the tile path leaves the colour as black.
            Fill(colour, nx, ny, 0);
            Fill(alpha, nx, ny, 0);
            return;
        }
        const int* xs = offset_ + x0;
        const int* ys = offset_ + y0;
        if (own.HasStorage()) {
            const std::uint16_t* d = own.Data();
            for (int b = 0; b < ny; ++b)
                for (int a = 0; a < nx; ++a) alpha[b * kReducedTile + a] = d[ys[b] * kReducedTile + xs[a]];
        } else {
            Fill(alpha, nx, ny, own.Uniform());
        }
        if (src.direct && !src.data) {
            Fill(colour, nx, ny, src.value);
        } else if (src.direct && grid8_) {
            const auto* d = static_cast<const std::uint8_t*>(src.data);
            for (int b = 0; b < ny; ++b)
                for (int a = 0; a < nx; ++a)
                    colour[b * kReducedTile + a] = static_cast<std::uint16_t>(d[ys[b] * kReducedTile + xs[a]] * 257);
        } else if (src.direct) {
            const auto* d = static_cast<const std::uint16_t*>(src.data);
            for (int b = 0; b < ny; ++b)
                for (int a = 0; a < nx; ++a) colour[b * kReducedTile + a] = d[ys[b] * kReducedTile + xs[a]];
        } else if (inside && grid8_) {
            grid8_->PickRaw(p, xs, nx, ys, ny, colour, kReducedTile);
        } else if (inside && grid16_) {
            grid16_->PickRaw(p, xs, nx, ys, ny, colour, kReducedTile);
        } else {
            // At the layer's edge: its tile as the compositor reads it.
            PixBlk16Planes planes;
            layer_.GetTileChannels(planes, p);
            const PixBlk16& plane = planes.plane[0];
            for (int b = 0; b < ny; ++b)
                for (int a = 0; a < nx; ++a) colour[b * kReducedTile + a] = plane.GetPixel(xs[a], ys[b]);
        }
    }

    FBitmap& layer_;
    int factor_;
    TiledGrid<PixBlk8>* grid8_ = nullptr;
    TiledGrid<PixBlk16>* grid16_ = nullptr;
    bool plain_ = false;
    bool insideAlphaKnown_ = false;
    PixBlk16 insideAlpha_{0};
    int offset_[kReducedTile];
    std::vector<int> first_;  // first cell of source tile i; first_[factor] = 64
    std::vector<Source> sources_;
};

TmpRect<int> RegionOrWhole(const FBitmap& layer, const TmpRect<int>* region) {
    return region ? *region : TmpRect<int>(0, 0, layer.width - 1, layer.height - 1);
}

bool IsEmptyAlpha(const PixBlk16& alpha) { return !alpha.HasStorage() && alpha.Uniform() == 0; }

}  // namespace

FBitmap* RenderReducedRGBByTiles(FBitmap& layer, int factor, const TmpRect<int>* region, bool pointSample,
                                 bool sampled) {
    if (layer.unbounded || factor < 1) return nullptr;
    const TmpRect<int> r = RegionOrWhole(layer, region);
    const int w = r.Width() / factor;
    const int h = r.Height() / factor;
    if (w < 1 || h < 1) return nullptr;
    if (factor > kMaxReduceFactor) VQGlobal::Throw(ErrNoMemory);

    std::unique_ptr<FBitmap> result(new FBitmapRGB(w, h, 1, 8, true));
    result->ResetMask(0, 8);
    const int step = kReducedTile * factor;
    if (sampled && pointSample && SampledLeaf::Applies(layer, factor)) {
        SampledLeaf leaf(layer, factor);
        for (int ty = 0; ty * kReducedTile < h; ++ty) {
            for (int tx = 0; tx * kReducedTile < w; ++tx) {
                PixBlk16 gray(0), alpha(0);
                leaf.Pick({r.x1 + step * tx, r.y1 + step * ty}, gray, alpha);
                const TmpPoint<int> at(tx * kReducedTile, ty * kReducedTile);
                if (!IsEmptyAlpha(alpha)) {
                    PixBlk16Planes colour;
                    colour.Reset(3);
                    for (int k = 0; k < 3; ++k) colour.plane[k] = gray;
                    result->PutTileChannels(colour, at, true);
                }
                result->mask->PutTile(alpha, at, true);
            }
        }
        return result.release();
    }
    ReduceWork work(factor);
    for (int ty = 0; ty * kReducedTile < h; ++ty) {
        for (int tx = 0; tx * kReducedTile < w; ++tx) {
            work.Render(layer, {r.x1 + step * tx, r.y1 + step * ty});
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

FBitmap* FBitmap::RenderReducedRGB(int factor, const TmpRect<int>* region, bool pointSample) {
    return RenderReducedRGBByTiles(*this, factor, region, pointSample, true);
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
