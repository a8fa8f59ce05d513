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

// The pick of a leaf layer (gray of 8 or 16 bits, or RGB of such planes)
// without compositing whole tiles: each source tile's alpha is the layer's
// own (as its composite has it) and its colour is read from the grids at the
// picked pixels only, so 8-bit blocks are never widened whole. The cells
// equal the tile path's.
class SampledLeaf {
public:
    // Whether the layer's composite is its own pixels under its own alpha,
    // read from grids this class reads.
    static bool Applies(FBitmap& layer, int factor) {
        if (factor < 2 || layer.Count() != 0 || layer.IsUnbounded() || layer.IsIndex()) return false;
        const auto* root = dynamic_cast<const FBitmapRoot*>(layer.GetRoot());
        if (root && root->GetCompositeMode() == kCompositeMode8Bit) return false;
        if (IsGrid(layer)) return true;
        if (typeid(layer) != typeid(FBitmapRGB) || layer.GetColorSpace().Mode() != ColorModeRGB ||
            layer.GetPlaneCount() != 3)
            return false;
        for (int k = 0; k < 3; ++k) {
            FBitmap* plane = layer.GetPlane(k);
            if (!plane || !IsGrid(*plane) || !plane->visible || plane->IsUnbounded() || plane->offset.x != 0 ||
                plane->offset.y != 0 || plane->width != layer.width || plane->height != layer.height)
                return false;
        }
        return true;
    }

    SampledLeaf(FBitmap& layer, int factor) : layer_(layer), factor_(factor) {
        if (IsGrid(layer)) {
            planes_ = 1;
            Attach(0, layer);
        } else {
            planes_ = 3;
            for (int k = 0; k < 3; ++k) Attach(k, *layer.GetPlane(k));
        }
        // Cell x of a reduced tile picks offset x n mod 64 of source tile x n div 64.
        for (int x = 0; x < kReducedTile; ++x) offset_[x] = x * factor % kReducedTile;
        for (int i = 0; i <= factor; ++i)
            first_.push_back(std::min(kReducedTile, (i * kReducedTile + factor - 1) / factor));
        sources_.resize(std::size_t(factor) * std::size_t(factor) * std::size_t(planes_));
        layer.RealizeStrokeView();
        plain_ = !(layer.mask && layer.mask->visible) && !(layer.companion && layer.companion->visible);
    }

    // The colour planes the reduced tile shows: a gray layer's one plane stands for all three.
    int Planes() const { return planes_; }

    // The reduced colour planes (Planes() of them) and alpha of the tile whose
    // source square starts at origin.
    void Pick(TmpPoint<int> origin, PixBlk16* colour, PixBlk16& alpha) {
        std::uint16_t* c[3] = {};
        for (int k = 0; k < planes_; ++k) c[k] = colour[k].WritableData(false);
        std::uint16_t* a = alpha.WritableData(false);
        // Blocks on the grid are found first and their picked rows fetched,
        // so that the reads below wait on memory once, not per block.
        for (int j = 0; j < factor_; ++j) {
            const int y0 = first_[j], ny = first_[j + 1] - y0;
            for (int i = 0; i < factor_; ++i) {
                const TmpPoint<int> p(origin.x + kReducedTile * i, origin.y + kReducedTile * j);
                const bool direct = ny > 0 && Inside(p) && (p.x & 63) == 0 && (p.y & 63) == 0;
                for (int k = 0; k < planes_; ++k) {
                    Source& src = SourceAt(i, j, k);
                    src = Source();
                    if (!direct) continue;
                    bool kept = false;
                    const Plane& pl = plane_[k];
                    src.data = pl.grid8 ? pl.grid8->BlockSamplesAt(p.x >> 6, p.y >> 6, src.value, kept)
                                        : pl.grid16->BlockSamplesAt(p.x >> 6, p.y >> 6, src.value, kept);
                    src.direct = !kept;
                    if (!src.data) continue;
                    const char* bytes = static_cast<const char*>(src.data);
                    const int rowBytes = pl.grid8 ? kReducedTile : 2 * kReducedTile;
                    for (int b = 0; b < ny; ++b) {
                        const char* row = bytes + offset_[y0 + b] * rowBytes;
                        __builtin_prefetch(row);
                        __builtin_prefetch(row + rowBytes - 1);
                    }
                }
            }
        }
        for (int j = 0; j < factor_; ++j) {
            const int y0 = first_[j], ny = first_[j + 1] - y0;
            if (ny <= 0) continue;
            for (int i = 0; i < factor_; ++i) {
                const int x0 = first_[i], nx = first_[i + 1] - x0;
                if (nx <= 0) continue;
                const int at = y0 * kReducedTile + x0;
                std::uint16_t* cells[3] = {};
                for (int k = 0; k < planes_; ++k) cells[k] = c[k] + at;
                PickTile({origin.x + kReducedTile * i, origin.y + kReducedTile * j}, i, j, x0, nx, y0, ny, cells,
                         a + at);
            }
        }
        for (int k = 0; k < planes_; ++k) colour[k].CollapseIfUniform();
        alpha.CollapseIfUniform();
    }

private:
    static constexpr int kOwnAlpha =
        FBitmap::kAlphaOpacity | FBitmap::kAlphaCompanion | FBitmap::kAlphaBounds | FBitmap::kAlphaOwn;
    // The root's composite mode that sends a tree through the 8-bit compositor.
    static constexpr int kCompositeMode8Bit = 2;

    struct Plane {
        TiledGrid<PixBlk8>* grid8 = nullptr;
        TiledGrid<PixBlk16>* grid16 = nullptr;
        FBitmap* layer = nullptr;
    };
    // A block on the grid read in place (direct): its samples, or its value.
    struct Source {
        const void* data = nullptr;
        std::uint16_t value = 0;
        bool direct = false;
    };

    static bool IsGrid(FBitmap& l) {
        const std::type_info& t = typeid(l);
        return t == typeid(FBitmap8Bit) || t == typeid(FBitmapNBit8) || t == typeid(FBitmap16Bit) ||
               t == typeid(FBitmapNBit16);
    }

    void Attach(int k, FBitmap& l) {
        plane_[k].layer = &l;
        if (auto* g8 = dynamic_cast<FBitmapNBit8*>(&l)) plane_[k].grid8 = &g8->GetGrid();
        if (auto* g16 = dynamic_cast<FBitmapNBit16*>(&l)) plane_[k].grid16 = &g16->GetGrid();
    }

    Source& SourceAt(int i, int j, int k) {
        return sources_[(std::size_t(j) * factor_ + i) * std::size_t(planes_) + std::size_t(k)];
    }

    bool Inside(TmpPoint<int> p) const {
        return p.x >= 0 && p.y >= 0 && p.x + kReducedTile <= layer_.width && p.y + kReducedTile <= layer_.height;
    }

    static void Fill(std::uint16_t* out, int nx, int ny, std::uint16_t v) {
        for (int b = 0; b < ny; ++b) std::fill_n(out + b * kReducedTile, nx, v);
    }

    // Cells x0 .. x0 + nx - 1 by y0 .. of source tile (i, j) at p.
    void PickTile(TmpPoint<int> p, int i, int j, int x0, int nx, int y0, int ny, std::uint16_t* const* colour,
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
            for (int k = 0; k < planes_; ++k) Fill(colour[k], nx, ny, 0);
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
        PixBlk16Planes edge;
        for (int k = 0; k < planes_; ++k) {
            const Source& src = SourceAt(i, j, k);
            const Plane& pl = plane_[k];
            std::uint16_t* out = colour[k];
            if (src.direct && !src.data) {
                Fill(out, nx, ny, src.value);
            } else if (src.direct && pl.grid8) {
                const auto* d = static_cast<const std::uint8_t*>(src.data);
                for (int b = 0; b < ny; ++b)
                    for (int a = 0; a < nx; ++a)
                        out[b * kReducedTile + a] = static_cast<std::uint16_t>(d[ys[b] * kReducedTile + xs[a]] * 257);
            } else if (src.direct) {
                const auto* d = static_cast<const std::uint16_t*>(src.data);
                for (int b = 0; b < ny; ++b)
                    for (int a = 0; a < nx; ++a) out[b * kReducedTile + a] = d[ys[b] * kReducedTile + xs[a]];
            } else if (inside && pl.grid8) {
                pl.grid8->PickRaw(p, xs, nx, ys, ny, out, kReducedTile);
            } else if (inside) {
                pl.grid16->PickRaw(p, xs, nx, ys, ny, out, kReducedTile);
            } else {
                // At the layer's edge: its tile as the compositor reads it.
                if (edge.count == 0) layer_.GetTileChannels(edge, p);
                const PixBlk16& plane = edge.plane[k];
                for (int b = 0; b < ny; ++b)
                    for (int a = 0; a < nx; ++a) out[b * kReducedTile + a] = plane.GetPixel(xs[a], ys[b]);
            }
        }
    }

    FBitmap& layer_;
    int factor_;
    int planes_ = 1;
    Plane plane_[3];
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
                PixBlk16 picked[3] = {PixBlk16(0), PixBlk16(0), PixBlk16(0)};
                PixBlk16 alpha(0);
                leaf.Pick({r.x1 + step * tx, r.y1 + step * ty}, picked, alpha);
                const TmpPoint<int> at(tx * kReducedTile, ty * kReducedTile);
                if (!IsEmptyAlpha(alpha)) {
                    PixBlk16Planes colour;
                    colour.Reset(3);
                    for (int k = 0; k < 3; ++k) colour.plane[k] = picked[leaf.Planes() == 3 ? k : 0];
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
