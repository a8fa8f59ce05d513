// Reduced RGB copies of what a layer shows, and thumbnails made from them.
// They sit with the compositor because every source tile is the layer's
// visible composite.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/blend/reduced_copy.h"

#include "engine/core/err.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/layers/compose/block_coverage.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/geometry/layer_resize.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/pixels/packed_kernels.h"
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

// A layer kind whose pixels are one tiled grid, read in place.
bool IsGridKind(FBitmap& l) {
    const std::type_info& t = typeid(l);
    return t == typeid(FBitmap8Bit) || t == typeid(FBitmapNBit8) || t == typeid(FBitmap16Bit) ||
           t == typeid(FBitmapNBit16);
}

// An RGB layer of three visible grid planes lying exactly on it.
bool HasGridPlanes(FBitmap& l) {
    if (typeid(l) != typeid(FBitmapRGB) || l.GetColorSpace().Mode() != ColorModeRGB || l.GetPlaneCount() != 3)
        return false;
    for (int k = 0; k < 3; ++k) {
        FBitmap* plane = l.GetPlane(k);
        if (!plane || !IsGridKind(*plane) || !plane->visible || plane->IsUnbounded() || plane->offset.x != 0 ||
            plane->offset.y != 0 || plane->width != l.width || plane->height != l.height)
            return false;
    }
    return true;
}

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
        return IsGridKind(layer) || HasGridPlanes(layer);
    }

    SampledLeaf(FBitmap& layer, int factor) : layer_(layer), factor_(factor) {
        if (IsGridKind(layer)) {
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

// ---- groups ----------------------------------------------------------------------------
//
// The pick of a group without compositing every source tile whole, giving the
// cells the tile path gives. A source tile is worked out sample by sample only
// when the compositor's steps there are known: one run of children (no cached
// composite), each layer that shows a leaf of the kinds SampledLeaf reads or
// a group of such (worked out in turn), in the group's colour space, normal
// blending after the first. The alphas are
// whole blocks made by the engine's own calls, so every choice the compositor
// takes from them (empty, full, uniform) is taken alike here; the colour is
// carried only at the picked samples through the engine's lerp kernels, whose
// packed form works on groups of four samples: each picked sample goes in with
// the four weights of its group. Every other source tile is composited whole.

constexpr int kGroupTileSize = FBitmap::kTileSize;
constexpr float kGroupFullSize = 1.0f;
constexpr int kGroupOwnFlags = FBitmap::kAlphaOpacity | FBitmap::kAlphaCompanion | FBitmap::kAlphaBounds;
constexpr int kGroupLeafFlags = kGroupOwnFlags | FBitmap::kAlphaOwn;
constexpr int kGroupCompositeMode8Bit = 2;
constexpr int kGroupMaxCells = kGroupTileSize * kGroupTileSize;

// A leaf whose colour channels are tiled grids read in place: a gray grid, or
// RGB of three such planes lying exactly on the layer.
bool IsGridLeaf(FBitmap& l) {
    if (l.Count() != 0 || l.IsUnbounded() || l.IsIndex() || l.IsFilterLayer()) return false;
    if (IsGridKind(l)) return l.GetColorSpace().Mode() == ColorModeGray;
    return HasGridPlanes(l);
}

// The compositor's whole-tile test for a bounded layer.
bool GroupTileOutside(const FBitmap& l, TmpPoint<int> p) {
    return !l.unbounded && (p.x < -(kGroupTileSize - 1) || p.x >= l.width || p.y < -(kGroupTileSize - 1) ||
                            p.y >= l.height);
}

int GroupTilesFor(int pixels) { return pixels > 0 ? (pixels - 1) / kGroupTileSize + 1 : 0; }

class SampledGroup {
public:
    // Whether the group may be sampled at all; single source tiles may still
    // need the tile path (Pick decides).
    static bool Applies(FBitmap& group, int factor) {
        if (factor < 2 || factor > kGroupTileSize || !IsSampledGroupKind(group)) return false;
        const auto* root = dynamic_cast<const FBitmapRoot*>(group.GetRoot());
        return !(root && root->GetCompositeMode() == kGroupCompositeMode8Bit);
    }

    // With flat, the pick is of the group's picture composed into flat (a
    // fresh 8-bit RGB layer with a mask, of the group's size), as
    // FBitmap::Compose and the leaf pick of that layer give it. Given a flat
    // width, flat is a small one alike, read only for its fresh values: the
    // flat layer itself is then made only when a tile needs it.
    SampledGroup(FBitmap& group, int factor, ReducedCopyStats* stats, FBitmap* flat = nullptr, int flatWidth = 0,
                 int flatHeight = 0)
        : factor_(factor), stats_(stats), frames_(kMaxDepth + 1), flat_(flat), flatMode_(flat != nullptr),
          flatWidth_(flat ? flat->width : 0), flatHeight_(flat ? flat->height : 0) {
        for (int x = 0; x < kGroupTileSize; ++x) offset_[x] = x * factor % kGroupTileSize;
        for (int i = 0; i <= factor; ++i)
            first_.push_back(std::min(kGroupTileSize, (i * kGroupTileSize + factor - 1) / factor));
        for (auto& frame : frames_) frame = std::make_unique<Frame>();
        top_ = Describe(group, 0, TmpPoint<int>(0, 0));
        ListLeaves();
        if (flat_) {
            PixBlk16Planes planes;
            flat_->GetTileChannels(planes, {0, 0});
            for (int k = 0; k < 3; ++k) flatColour_[k] = planes.plane[k].Uniform();
            flat_->mask->GetTile(flatAlpha_, {0, 0});
            if (flatWidth > 0) {
                flatWidth_ = flatWidth;
                flatHeight_ = flatHeight;
                flat_ = nullptr;
            }
        }
    }

    // Whether the group's picture composed into flat may be sampled: the
    // compose then copies or lerps its planes under the coverage alone.
    static bool AppliesToFlat(FBitmap& group, int factor, FBitmap& flat) {
        if (factor < 2 || factor > kGroupTileSize || !group.IsGroup() || group.IsNBit() || group.IsIndex() ||
            group.Count() == 0 || group.offset.x != 0 || group.offset.y != 0 ||
            !(group.GetColorSpace() == flat.GetColorSpace()) || !IsFreeOfFilters(group))
            return false;
        const auto* root = dynamic_cast<const FBitmapRoot*>(group.GetRoot() ? group.GetRoot() : &group);
        if (root && root->GetCompositeMode() == kGroupCompositeMode8Bit) return false;
        if (flat.GetPlaneCount() != 3 || !flat.mask || !flat.visible || !flat.editable) return false;
        PixBlk16Planes planes;
        flat.GetTileChannels(planes, {0, 0});
        PixBlk16 alpha(0);
        flat.mask->GetTile(alpha, {0, 0});
        for (int k = 0; k < 3; ++k)
            if (planes.count != 3 || planes.plane[k].HasStorage()) return false;
        return !alpha.HasStorage();
    }

    // The tiles of flat that the picks do not reach are composed too: the
    // group's composite there is made for what it leaves behind.
    void ComposeUnreached(int reducedWidth, int reducedHeight) {
        const int columns = factor_ * ((reducedWidth + kGroupTileSize - 1) / kGroupTileSize);
        const int rows = factor_ * ((reducedHeight + kGroupTileSize - 1) / kGroupTileSize);
        for (int ty = 0; ty * kGroupTileSize < flatHeight_; ++ty) {
            for (int tx = 0; tx * kGroupTileSize < flatWidth_; ++tx) {
                if (tx < columns && ty < rows) continue;
                PixBlk16Planes planes;
                PixBlk16 alpha(0);
                top_->layer->CompositeTile(planes, alpha, {tx * kGroupTileSize, ty * kGroupTileSize}, false);
            }
        }
    }

    // Per source tile of a pick: whether it was worked out at the picked
    // samples (then its cells follow from the layers there alone, and may be
    // kept), and the groups (bits of their indices) whose change bits it took.
    struct TileNote {
        bool sampled = false;
        std::uint64_t visited = 0;
    };

    // The three reduced colour planes and alpha of the destination tile whose
    // source square starts at origin.
    void Pick(TmpPoint<int> origin, PixBlk16* colour, PixBlk16& alpha) {
        std::uint16_t* c[4];
        for (int k = 0; k < 3; ++k) c[k] = colour[k].WritableData(false);
        c[3] = alpha.WritableData(false);
        PickCells(origin, c, nullptr, nullptr, 0);
        for (int k = 0; k < 3; ++k) colour[k].CollapseIfUniform();
        alpha.CollapseIfUniform();
    }

    // The cells (64 x 64 each: red, green, blue, alpha) of the destination
    // tile whose source square starts at origin. With keep, source tile
    // (i, j) is keep[j * stride + i]: its cells are left as they are where
    // it is set, and notes[j * stride + i] tells how the others were taken.
    void PickCells(TmpPoint<int> origin, std::uint16_t* const* c, const std::uint8_t* keep, TileNote* notes,
                   int stride) {
        std::uint16_t* a = c[3];
        // Where most source tiles are worked out, the leaves' picked colour
        // is read ahead for the whole destination tile.
        int toWork = factor_ * factor_;
        if (keep)
            for (int j = 0; j < factor_; ++j)
                for (int i = 0; i < factor_; ++i) toWork -= keep[j * stride + i] ? 1 : 0;
        if (2 * toWork >= factor_ * factor_) {
            square_ = origin;
            ReadAhead(origin);
        } else {
            ForgetReadAhead();
        }
        // The picked rows of the next row of source tiles are fetched while
        // this one is worked out, so that the reads wait on memory once, not
        // per block.
        FetchPickedRow(origin, 0, keep, stride);
        for (int j = 0; j < factor_; ++j) {
            const int y0 = first_[j], ny = first_[j + 1] - y0;
            FetchPickedRow(origin, j + 1, keep, stride);
            for (int i = 0; i < factor_; ++i) {
                if (keep && keep[j * stride + i]) {
                    if (stats_) ++stats_->keptTiles;
                    continue;
                }
                const int x0 = first_[i], nx = first_[i + 1] - x0;
                const int at = y0 * kGroupTileSize + x0;
                Cells cells{offset_ + x0, nx, offset_ + y0, ny};
                std::uint16_t* out[4] = {c[0] + at, c[1] + at, c[2] + at, a + at};
                const TmpPoint<int> p(origin.x + kGroupTileSize * i, origin.y + kGroupTileSize * j);
                visited_ = 0;
                bool sampled = false;
                if (flatMode_ && (p.x >= flatWidth_ || p.y >= flatHeight_)) {
                    // Beside the flat picture: nothing is composed there.
                    for (int k = 0; k < 4; ++k) FillCells(out[k], cells, 0);
                    sampled = true;
                } else if (flatMode_ ? PickFlatWorkedOut(p, cells, out) : PickWorkedOut(p, cells, out)) {
                    if (stats_) ++stats_->sampledTiles;
                    sampled = true;
                } else {
                    if (flatMode_)
                        PickFlatWhole(p, cells, out);
                    else
                        PickWhole(p, cells, out);
                    if (stats_) ++stats_->wholeTiles;
                }
                if (notes) notes[j * stride + i] = TileNote{sampled && keepable_, visited_};
            }
        }
    }

    // Where a pick made now would not leave the change bits as the last one
    // left them, its cells are not kept: keep (source tiles of the top
    // group, columns a row, each with the groups its last pick visited) is
    // cleared where one of those groups has a child's bit set again, or
    // lacks a map that pick found (a fresh one has every bit set).
    void ClearKeptWhereChanged(std::uint8_t* keep, const std::uint64_t* visited, int columns, int rows) const {
        const std::size_t tiles = std::size_t(columns) * std::size_t(rows);
        for (const auto& gp : groups_) {
            const Group& g = *gp;
            if (g.index >= 64) continue;
            const std::uint64_t bit = std::uint64_t{1} << g.index;
            FBitmap& group = *g.layer;
            bool all = !group.displayCache || !group.ownChangeMap;
            std::vector<const TileBitMap*> maps;
            for (int i = 0; i < group.Count() && !all; ++i) {
                FBitmap* child = group[i];
                if (!child) continue;
                const TileBitMap* bits = child->parentChangeMap ? child->parentChangeMap->Find(kGroupFullSize) : nullptr;
                if (!bits || bits->Columns() != GroupTilesFor(group.width) || bits->Rows() != GroupTilesFor(group.height))
                    all = true;
                else if (bits->AnySet())
                    maps.push_back(bits);
            }
            if (!all && maps.empty()) continue;
            for (std::size_t k = 0; k < tiles; ++k) {
                if (!keep[k] || !(visited[k] & bit)) continue;
                const TmpPoint<int> tile((int(k % std::size_t(columns)) * kGroupTileSize - g.at.x) / kGroupTileSize,
                                         (int(k / std::size_t(columns)) * kGroupTileSize - g.at.y) / kGroupTileSize);
                bool changed = all;
                for (std::size_t m = 0; m < maps.size() && !changed; ++m) changed = maps[m]->TestTile(tile);
                if (changed) keep[k] = 0;
            }
        }
    }

private:
    // Nested groups deeper than this are composited whole.
    static constexpr int kMaxDepth = 6;
    static constexpr int kMaxListed = 64;

    static bool IsSampledGroupKind(FBitmap& group) {
        if (!group.IsGroup() || group.IsUnbounded() || group.IsNBit() || group.IsIndex() || group.Count() == 0)
            return false;
        const int mode = group.GetColorSpace().Mode();
        if (mode != ColorModeGray && mode != ColorModeRGB) return false;
        return IsFreeOfFilters(group);
    }

    static bool IsFreeOfFilters(FBitmap& group) {
        for (int i = 0; i < group.Count(); ++i) {
            FBitmap* child = group[i];
            if (child && child->visible && child->IsFilterLayer()) return false;
        }
        return true;
    }

    struct Leaf {
        FBitmap* layer = nullptr;
        int planes = 0;
        TiledGrid<PixBlk8>* grid8[3] = {};
        TiledGrid<PixBlk16>* grid16[3] = {};
        // The mask's grid where it is a visible 8-bit one.
        const TiledGrid<PixBlk8>* mask8 = nullptr;
        TmpPoint<int> at;  // where it lies in the top group
        // Whether the colour at the picked samples of the current
        // destination tile that lie in the layer is read ahead: per plane,
        // cell y * 64 + x of picked, or one value where the plane's whole
        // grid is uniform (uniform set).
        bool ahead = false;
        std::uint16_t* picked[3] = {};
        bool uniform[3] = {};
        std::uint16_t value[3] = {};
    };
    // A layer's alpha tile. Without a visible mask or companion, a tile
    // wholly inside has the same uniform alpha wherever it lies, so the
    // first one found is kept.
    struct KeptAlpha {
        bool known = false;
        PixBlk16 alpha{0};
    };
    // A group and what is known of its children: leaves read in place and
    // groups worked out in turn (others are neither).
    struct Group {
        FBitmap* layer = nullptr;
        KeptAlpha own;
        std::vector<Leaf> leaves;
        std::vector<Group*> groups;
        std::vector<KeptAlpha> leafAlpha;
        int index = 0;         // in groups_: the group's bit in TileNote::visited
        TmpPoint<int> at;      // where it lies in the top group
    };
    // The picked offsets of one source tile.
    struct Cells {
        const int* xs;
        int nx;
        const int* ys;
        int ny;
        int Count() const { return nx * ny; }
    };
    // A composite's planes carried at the picked samples (cell b * nx + a);
    // count as the compositor's plane set holds them.
    struct Carried {
        int count = 0;
        std::uint16_t* plane[3];
    };
    // The planes a composite is carried in at one depth of nesting.
    struct Frame {
        std::uint16_t colour[3][kGroupMaxCells];
    };

    Group* Describe(FBitmap& layer, int depth, TmpPoint<int> at) {
        groups_.push_back(std::make_unique<Group>());
        Group* g = groups_.back().get();
        g->layer = &layer;
        g->index = static_cast<int>(groups_.size()) - 1;
        g->at = at;
        const int n = layer.Count();
        g->leaves.resize(std::size_t(n));
        g->groups.assign(std::size_t(n), nullptr);
        g->leafAlpha.resize(std::size_t(n));
        const int channels = layer.GetColorSpace().Mode() == ColorModeRGB ? 3 : 1;
        for (int i = 0; i < n; ++i) {
            FBitmap* child = layer[i];
            if (!child) continue;
            if (depth < kMaxDepth && IsSampledGroupKind(*child)) {
                g->groups[std::size_t(i)] = Describe(*child, depth + 1, at + child->offset);
                continue;
            }
            if (!IsGridLeaf(*child) || child->GetChannelCount() != channels) continue;
            Leaf& leaf = g->leaves[std::size_t(i)];
            leaf.layer = child;
            leaf.planes = channels;
            leaf.at = at + child->offset;
            for (int k = 0; k < channels; ++k) {
                FBitmap& plane = channels == 1 ? *child : *child->GetPlane(k);
                if (auto* g8 = dynamic_cast<FBitmapNBit8*>(&plane)) leaf.grid8[k] = &g8->GetGrid();
                if (auto* g16 = dynamic_cast<FBitmapNBit16*>(&plane)) leaf.grid16[k] = &g16->GetGrid();
            }
            // Read in place only where it is exactly the grid kind (its tiles
            // are the grid's).
            if (child->mask && child->mask->visible && IsGridKind(*child->mask))
                if (auto* m8 = dynamic_cast<FBitmapNBit8*>(child->mask)) {
                    m8->RealizeStrokeView();
                    leaf.mask8 = &m8->GetGrid();
                }
            child->RealizeStrokeView();
        }
        return g;
    }

    // Every leaf read in place, once the tree is described (the groups'
    // leaf vectors no longer grow).
    void ListLeaves() {
        for (const auto& gp : groups_)
            for (Leaf& leaf : gp->leaves)
                if (leaf.layer) leaves_.push_back(&leaf);
    }

    // What reading ahead needs, made at its first use (a pick that keeps
    // most of its cells never reads ahead): the planes whose whole grid is
    // one value, and room for the others' cells.
    void PrepareReadAhead() {
        if (ahead_) return;
        std::size_t stored = 0;
        for (Leaf* leaf : leaves_)
            for (int k = 0; k < leaf->planes; ++k) {
                leaf->uniform[k] = leaf->grid8[k] ? leaf->grid8[k]->GetUniformValue(leaf->value[k])
                                                  : leaf->grid16[k]->GetUniformValue(leaf->value[k]);
                stored += leaf->uniform[k] ? 0 : 1;
            }
        // Every cell is written before it is read: the planes are not cleared.
        aheadPlanes_ = std::min(stored, kMaxAheadPlanes);
        ahead_.reset(new std::uint16_t[aheadPlanes_ * std::size_t(kGroupMaxCells)]);
    }

    // The picked samples of the leaves' colour planes for the destination
    // tile whose source square starts at origin, read in one pass over each
    // plane's blocks in the grid's order (each block found once, its picked
    // rows read together), so that the per-tile work reads small planes. A
    // leaf with a block held as its record is not read ahead (its tiles read
    // the grid as before).
    void ReadAhead(TmpPoint<int> origin) {
        PrepareReadAhead();
        const std::size_t cells = std::size_t(kGroupMaxCells);
        std::size_t next = 0;
        for (Leaf* leaf : leaves_) {
            leaf->ahead = false;
            if (!leaf->layer->visible) continue;
            const TmpPoint<int> s = origin - leaf->at;  // the square in the leaf's place
            const int w = leaf->layer->width, h = leaf->layer->height;
            const int x0 = std::max(0, CeilDiv(-s.x, factor_));
            const int x1 = std::min(kGroupTileSize - 1, FloorDiv(w - 1 - s.x, factor_));
            const int y0 = std::max(0, CeilDiv(-s.y, factor_));
            const int y1 = std::min(kGroupTileSize - 1, FloorDiv(h - 1 - s.y, factor_));
            if (x0 > x1 || y0 > y1) continue;
            std::size_t stored = 0;
            for (int k = 0; k < leaf->planes; ++k) stored += leaf->uniform[k] ? 0 : 1;
            // Beyond the buffer's planes (trees of many layers), leaves read as before.
            if (next + stored > aheadPlanes_) continue;
            bool read = true;
            std::uint16_t* planes[3] = {};
            std::size_t used = 0;
            for (int k = 0; k < leaf->planes && read; ++k) {
                if (leaf->uniform[k]) continue;
                planes[k] = ahead_.get() + (next + used++) * cells;
                read = leaf->grid8[k] ? ReadAheadPlane(*leaf->grid8[k], s, x0, x1, y0, y1, planes[k])
                                      : ReadAheadPlane(*leaf->grid16[k], s, x0, x1, y0, y1, planes[k]);
            }
            if (!read) continue;
            for (int k = 0; k < leaf->planes; ++k) leaf->picked[k] = planes[k];
            leaf->ahead = true;
            next += used;
        }
    }

    static int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

    // Cells x0 .. x1 by y0 .. y1 of one plane (sample at s + cell x factor,
    // every one inside the grid), as ReadInPlace reads them; false when a
    // block is held as its record. The blocks are found first, then read
    // with the picked rows of blocks a few ahead fetched, so that several
    // blocks' misses overlap.
    template <class Blk>
    bool ReadAheadPlane(TiledGrid<Blk>& grid, TmpPoint<int> s, int x0, int x1, int y0, int y1,
                        std::uint16_t* out) {
        using Sample = typename Blk::Sample;
        constexpr int kRowBytes = kGroupTileSize * int(sizeof(Sample));
        constexpr std::size_t kAhead = 6;
        const int f = factor_;
        spans_.clear();
        for (int y = y0; y <= y1;) {
            const int by = (s.y + y * f) >> 6;
            int yEnd = y;
            while (yEnd < y1 && ((s.y + (yEnd + 1) * f) >> 6) == by) ++yEnd;
            for (int x = x0; x <= x1;) {
                const int bx = (s.x + x * f) >> 6;
                int xEnd = x;
                while (xEnd < x1 && ((s.x + (xEnd + 1) * f) >> 6) == bx) ++xEnd;
                BlockSpan span;
                bool kept = false;
                span.data = grid.BlockSamplesAt(bx, by, span.value, kept);
                if (kept) return false;
                span.x0 = x, span.x1 = xEnd, span.y0 = y, span.y1 = yEnd;
                spans_.push_back(span);
                x = xEnd + 1;
            }
            y = yEnd + 1;
        }
        // In address order: neighbouring blocks share page-table lines.
        std::sort(spans_.begin(), spans_.end(),
                  [](const BlockSpan& a, const BlockSpan& b) { return std::less<const void*>()(a.data, b.data); });
        const auto fetch = [&](const BlockSpan& span) {
            if (!span.data) return;
            const char* bytes = static_cast<const char*>(span.data);
            for (int b = span.y0; b <= span.y1; ++b) {
                const char* row = bytes + ((s.y + b * f) & 63) * kRowBytes;
                __builtin_prefetch(row);
                if constexpr (kRowBytes > 64) __builtin_prefetch(row + kRowBytes - 1);
            }
        };
        for (std::size_t n = 0; n < std::min(kAhead, spans_.size()); ++n) fetch(spans_[n]);
        for (std::size_t n = 0; n < spans_.size(); ++n) {
            if (n + kAhead < spans_.size()) fetch(spans_[n + kAhead]);
            const BlockSpan& span = spans_[n];
            const auto* data = static_cast<const Sample*>(span.data);
            for (int b = span.y0; b <= span.y1; ++b) {
                std::uint16_t* line = out + b * kGroupTileSize;
                if (!data) {
                    std::fill(line + span.x0, line + span.x1 + 1, span.value);
                    continue;
                }
                const Sample* row = data + ((s.y + b * f) & 63) * kGroupTileSize;
                for (int a = span.x0; a <= span.x1; ++a) {
                    const Sample v = row[(s.x + a * f) & 63];
                    if constexpr (sizeof(Sample) == 1)
                        line[a] = static_cast<std::uint16_t>(v * 257);
                    else
                        line[a] = v;
                }
            }
        }
        return true;
    }

    void ForgetReadAhead() {
        for (Leaf* leaf : leaves_) leaf->ahead = false;
    }

    static void PutCells(std::uint16_t* out, const Cells& cells, const std::uint16_t* values) {
        for (int b = 0; b < cells.ny; ++b)
            for (int a = 0; a < cells.nx; ++a) out[b * kGroupTileSize + a] = values[b * cells.nx + a];
    }
    static void FillCells(std::uint16_t* out, const Cells& cells, std::uint16_t v) {
        for (int b = 0; b < cells.ny; ++b) std::fill_n(out + b * kGroupTileSize, cells.nx, v);
    }
    static void PickBlock(std::uint16_t* out, const Cells& cells, const PixBlk16& block) {
        for (int b = 0; b < cells.ny; ++b)
            for (int a = 0; a < cells.nx; ++a) out[b * kGroupTileSize + a] = block.GetPixel(cells.xs[a], cells.ys[b]);
    }

    // The tile path's composite of the source tile, picked.
    void PickWhole(TmpPoint<int> p, const Cells& cells, std::uint16_t* const* out) {
        PixBlk16Triple t;
        PixBlk16 alpha(0);
        top_->layer->RenderDisplayTile16(t, alpha, p, 1, 0.0f, false);
        PickBlock(out[0], cells, t.red);
        PickBlock(out[1], cells, t.green);
        PickBlock(out[2], cells, t.blue);
        PickBlock(out[3], cells, alpha);
    }

    // The source tile worked out at the picked samples; false (nothing
    // changed) where the tile path's steps there are not the ones known here.
    bool PickWorkedOut(TmpPoint<int> p, const Cells& cells, std::uint16_t* const* out) {
        Carried colour;
        for (int k = 0; k < 3; ++k) colour.plane[k] = frames_[0]->colour[k];
        PixBlk16 alpha(0);
        if (!GroupComposite(*top_, p, cells, colour, alpha, 0)) return false;
        Finish(cells, colour, alpha, out);
        return true;
    }

public:
    // Where the flat layer is made when first needed: store keeps it
    // between picks, as fresh as when made once RestoreFlat has run.
    void KeepFlatIn(std::unique_ptr<FBitmap>& store) { flatStore_ = &store; }

    // The tiles composed into a kept flat layer put back to its fresh values.
    void RestoreFlat() {
        if (!flat_ || !flatStore_) return;
        PixBlk16Planes fresh;
        fresh.Reset(3);
        for (int k = 0; k < 3; ++k) fresh.plane[k] = PixBlk16(flatColour_[k]);
        for (const TmpPoint<int> p : composed_) {
            flat_->PutTileChannels(fresh, p, false);
            flat_->mask->PutTile(flatAlpha_, p, false);
        }
        composed_.clear();
    }

private:
    // The flat layer, made fresh when first needed.
    FBitmap& Flat() {
        if (!flat_) {
            std::unique_ptr<FBitmap>& store = flatStore_ ? *flatStore_ : madeFlat_;
            if (!store) store.reset(NewRGBLayer(flatWidth_, flatHeight_, true, false, 8));
            if (!store) VQGlobal::Throw(ErrNoMemory);
            flat_ = store.get();
        }
        return *flat_;
    }

    // The flat layer's tile at p picked as the leaf pick reads it: nothing
    // where its alpha tile is empty, else its mask and planes.
    void PickFromFlat(TmpPoint<int> p, const Cells& cells, std::uint16_t* const* out) {
        PixBlk16 own(0);
        Flat().GetAlphaTile(own, p, kGroupLeafFlags);
        if (own.IsEmpty()) {
            for (int k = 0; k < 4; ++k) FillCells(out[k], cells, 0);
            return;
        }
        PickBlock(out[3], cells, own);
        PixBlk16Planes planes;
        Flat().GetTileChannels(planes, p);
        for (int k = 0; k < 3; ++k) PickBlock(out[k], cells, planes.plane[k]);
    }

    // The tile composed into the flat layer by the engine, then picked.
    void PickFlatWhole(TmpPoint<int> p, const Cells& cells, std::uint16_t* const* out) {
        const TmpRect<int> clip(p.x, p.y, p.x + kGroupTileSize - 1, p.y + kGroupTileSize - 1);
        if (flatStore_) composed_.push_back(p);
        Flat().Compose(TransferParams(TransferParams::kBlendNormal, -1), top_->layer, Array<FBitmap*>(), true, true,
                       0, &clip, nullptr);
        PickFromFlat(p, cells, out);
    }

    // The compose into the flat layer worked out at the picked samples: the
    // coverage is the flat layer's rectangle; an opaque composite over a
    // whole tile is stored as it is, else the planes (at their fresh values)
    // move toward the composite by the source's share of the coverage united
    // with the empty mask. The layer keeps the high byte of every sample.
    bool PickFlatWorkedOut(TmpPoint<int> p, const Cells& cells, std::uint16_t* const* out) {
        Carried source;
        for (int k = 0; k < 3; ++k) source.plane[k] = frames_[0]->colour[k];
        PixBlk16 sourceAlpha(0);
        if (!GroupComposite(*top_, p, cells, source, sourceAlpha, 0)) return false;
        const TmpRect<int> bounds(0, 0, flatWidth_ - 1, flatHeight_ - 1);
        PixBlk16 coverage;
        coverage.FromRect(p, bounds);
        coverage.CollapseIfUniform();
        if (coverage.IsEmpty()) return false;
        const int n = cells.Count();
        Carried colour;
        for (int k = 0; k < 3; ++k) {
            colour.plane[k] = flatPlanes_[k];
            std::fill_n(colour.plane[k], n, flatColour_[k]);
        }
        colour.count = 3;
        PixBlk16 alpha = flatAlpha_;
        if (coverage.IsFullUniform() && sourceAlpha.IsFullUniform()) {
            if (source.count != 3) return false;
            for (int k = 0; k < 3; ++k) std::copy_n(source.plane[k], n, colour.plane[k]);
            alpha = sourceAlpha;
        } else {
            sourceAlpha.MultiplyMask(coverage);
            if (!sourceAlpha.IsEmpty()) {
                PixBlk16 weight(0);
                alpha.UnionCoverage(sourceAlpha, weight);
                if (!CopyUnder(*top_, cells, colour, source, weight) || colour.count != 3) return false;
            }
        }
        FinishFlat(p, cells, colour, alpha, bounds, out);
        return true;
    }

    // The leaf pick of the stored tile: its alpha tile is the stored mask
    // within the layer's rectangle; nothing shows where that is empty.
    static void FinishFlat(TmpPoint<int> p, const Cells& cells, const Carried& colour, const PixBlk16& alpha,
                           const TmpRect<int>& bounds, std::uint16_t* const* out) {
        const auto stored = [](std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) * 257); };
        const auto within = [&bounds](TmpPoint<int> q) {
            return q.x >= bounds.x1 && q.x <= bounds.x2 && q.y >= bounds.y1 && q.y <= bounds.y2;
        };
        bool shows = false;
        if (!alpha.HasStorage()) {
            shows = stored(alpha.Uniform()) != 0;
        } else {
            const std::uint16_t* a = alpha.Data();
            for (int y = 0; y < kGroupTileSize && !shows; ++y)
                for (int x = 0; x < kGroupTileSize && !shows; ++x)
                    shows = within(TmpPoint<int>(p.x + x, p.y + y)) && (a[y * kGroupTileSize + x] >> 8) != 0;
        }
        if (!shows) {
            for (int k = 0; k < 4; ++k) FillCells(out[k], cells, 0);
            return;
        }
        for (int b = 0; b < cells.ny; ++b) {
            for (int a = 0; a < cells.nx; ++a) {
                const int cell = b * cells.nx + a;
                const TmpPoint<int> q(p.x + cells.xs[a], p.y + cells.ys[b]);
                out[3][b * kGroupTileSize + a] =
                    within(q) ? stored(alpha.GetPixel(cells.xs[a], cells.ys[b])) : 0;
                for (int k = 0; k < 3; ++k) out[k][b * kGroupTileSize + a] = stored(colour.plane[k][cell]);
            }
        }
    }

    // The group's tile at p as CompositeTile gives it: colour (passed with
    // no planes) and alpha. Frames below depth hold what is composited
    // onto it.
    bool GroupComposite(Group& g, TmpPoint<int> p, const Cells& cells, Carried& colour, PixBlk16& alpha,
                        int depth) {
        FBitmap& group = *g.layer;
        alpha = PixBlk16(0);
        if (GroupTileOutside(group, p)) return true;
        int visible = 0, last = -1;
        for (int i = 0; i < group.Count(); ++i) {
            FBitmap* child = group[i];
            if (!child || !child->visible) continue;
            ++visible;
            last = i;
        }
        if (visible == 0) return true;
        if (visible == 1 && group[last]->GetColorSpace().Mode() == ColorModeIndexed) return false;
        PixBlk16 own(0);
        OwnAlpha(group, p, kGroupOwnFlags, g.own, own);
        if (own.IsEmpty()) return true;
        if (visible == 1) {
            // One visible child is the group's picture as it is.
            if (!LayerComposite(g, last, p - group[last]->offset, cells, colour, alpha, depth)) return false;
        } else {
            if (!SingleRun(group, p)) return false;
            // The planning's changes are taken now, as the compositor takes
            // them before it looks the run up: should the tile still go
            // whole, the compositor then finds the same state it leaves.
            TakeChanges(g, p);
            NoteVisit(g, p);
            if (CachedRun(group, p)) return false;
            int list[kMaxListed];
            const int listed = ListLayers(group, p, list);
            if (listed < 0 || !CarryLayers(g, p, cells, list, listed, colour, alpha, depth)) return false;
        }
        ApplyOwnAlpha(alpha, own);
        return true;
    }

    // Child i's tile at lp as CompositeTile gives it.
    bool LayerComposite(Group& g, int i, TmpPoint<int> lp, const Cells& cells, Carried& colour, PixBlk16& alpha,
                        int depth) {
        if (Group* sub = g.groups[std::size_t(i)]) {
            if (depth + 1 > kMaxDepth) return false;
            return GroupComposite(*sub, lp, cells, colour, alpha, depth + 1);
        }
        const Leaf& leaf = g.leaves[std::size_t(i)];
        if (!leaf.layer) return false;
        FBitmap& layer = *leaf.layer;
        alpha = PixBlk16(0);
        if (GroupTileOutside(layer, lp)) return true;
        if (!MaskUniformAlpha(leaf, lp, alpha))
            OwnAlpha(layer, lp, kGroupLeafFlags, g.leafAlpha[std::size_t(i)], alpha);
        colour.count = leaf.planes;
        if (alpha.IsEmpty()) {
            for (int k = 0; k < leaf.planes; ++k) std::fill_n(colour.plane[k], cells.Count(), 0);
        } else {
            ReadLeaf(leaf, lp, cells, colour.plane);
        }
        return true;
    }

    // Whether the compositor would take the whole run of the tile on the
    // grid from the group's cache (the lookup is the compositor's own: a
    // hit sends the tile whole, where the compositor looks it up again).
    static bool CachedRun(FBitmap& group, TmpPoint<int> p) {
        if (p.x % kGroupTileSize != 0 || p.y % kGroupTileSize != 0 || !group.displayCache) return false;
        PixBlk16Planes planes;
        PixBlk16 alpha(0);
        return group.displayCache->Lookup16(0, group.Count() - 1, kGroupFullSize,
                                            TmpPoint<int>(p.x / kGroupTileSize, p.y / kGroupTileSize), planes, alpha);
    }

    // The compositor's plan of runs is one run over all children: the
    // changed children (tiles on the grid) form a prefix, and no child after
    // a changed prefix stands apart.
    static bool SingleRun(FBitmap& group, TmpPoint<int> p) {
        if (p.x % kGroupTileSize != 0 || p.y % kGroupTileSize != 0) return true;
        const TmpPoint<int> tile(p.x / kGroupTileSize, p.y / kGroupTileSize);
        const int n = group.Count();
        int i = 0;
        while (i < n && Changed(group, i, tile)) ++i;
        const bool prefix = i > 0;
        for (; i < n; ++i) {
            if (Changed(group, i, tile)) return false;
            FBitmap* child = group[i];
            if (prefix && child &&
                (child->blendType != TransferParams::kBlendNormal || child->IsFilterLayer() ||
                 !(child->GetColorSpace() == group.GetColorSpace())))
                return false;
        }
        return true;
    }

    // Whether the compositor would find child i changed at the tile (a map
    // it would make afresh has every bit set).
    static bool Changed(FBitmap& group, int i, TmpPoint<int> tile) {
        FBitmap* child = group[i];
        if (!child) return false;
        FBitmap::CacheFBitmapForDepot* map = child->parentChangeMap;
        if (map && Fits(*map, group)) return map->TestTile(kGroupFullSize, tile);
        return tile.x >= 0 && tile.y >= 0 && tile.x < GroupTilesFor(group.width) &&
               tile.y < GroupTilesFor(group.height);
    }

    static bool Fits(FBitmap::CacheFBitmapForDepot& map, const FBitmap& group) {
        const TileBitMap* bits = map.Get(kGroupFullSize);
        return !bits || (bits->Columns() == GroupTilesFor(group.width) && bits->Rows() == GroupTilesFor(group.height));
    }

    // A group whose change bits the pick took at p, on the grid.
    void NoteVisit(const Group& g, TmpPoint<int> p) {
        if (p.x % kGroupTileSize != 0 || p.y % kGroupTileSize != 0) return;
        if (g.index < 64)
            visited_ |= std::uint64_t{1} << g.index;
        else
            keepable_ = false;
    }

    // What the compositor's planning leaves behind: its cache and maps made,
    // every child's change bit at the tile taken and the cache told.
    static void TakeChanges(Group& g, TmpPoint<int> p) {
        FBitmap& group = *g.layer;
        if (!group.displayCache) group.displayCache = NewTileDisplayCache(&group);
        if (!group.ownChangeMap) group.ownChangeMap = new FBitmap::CacheFBitmapForDepot(&group);
        if (p.x % kGroupTileSize != 0 || p.y % kGroupTileSize != 0) return;
        const TmpPoint<int> tile(p.x / kGroupTileSize, p.y / kGroupTileSize);
        for (int i = 0; i < group.Count(); ++i) {
            FBitmap* child = group[i];
            if (!child) continue;
            if (child->parentChangeMap && !Fits(*child->parentChangeMap, group)) {
                delete child->parentChangeMap;
                child->parentChangeMap = nullptr;
            }
            if (!child->parentChangeMap) child->parentChangeMap = new FBitmap::CacheFBitmapForDepot(&group);
            if (!child->parentChangeMap->TestTile(kGroupFullSize, tile)) continue;
            child->parentChangeMap->SetTile(kGroupFullSize, tile, false);
            group.displayCache->InvalidateChild(kGroupFullSize, tile, i);
        }
    }

    // The run's children, bottom first, as the compositor lists them: empty
    // ones left out, a full normal one hiding those below. -1 when too many.
    static int ListLayers(FBitmap& group, TmpPoint<int> p, int* list) {
        int count = 0;
        for (int i = 0; i < group.Count(); ++i) {
            FBitmap* child = group[i];
            if (!child || !child->visible) continue;
            const std::uint16_t state = child->GetAlphaFillState(p - child->offset, FBitmap::kAlphaAll);
            if (state == kFillEmpty) continue;
            if (state == kFillFull && child->blendType == TransferParams::kBlendNormal) count = 0;
            if (count == kMaxListed) return -1;
            list[count++] = i;
        }
        return count;
    }

    static void OwnAlpha(FBitmap& layer, TmpPoint<int> p, int flags, KeptAlpha& kept, PixBlk16& out) {
        const bool inside = p.x >= 0 && p.y >= 0 && p.x + kGroupTileSize <= layer.width &&
                            p.y + kGroupTileSize <= layer.height;
        const bool plain = !(layer.mask && layer.mask->visible) && !(layer.companion && layer.companion->visible);
        if (inside && plain && kept.known) {
            out = kept.alpha;
            return;
        }
        out = PixBlk16(0);
        layer.GetAlphaTile(out, p, flags);
        if (inside && plain && !out.HasStorage()) {
            kept.alpha = out;
            kept.known = true;
        }
    }

    // The run composited child by child as the compositor does, the alphas
    // whole and the colour at the picked samples.
    bool CarryLayers(Group& g, TmpPoint<int> p, const Cells& cells, const int* list, int listed, Carried& colour,
                     PixBlk16& alpha, int depth) {
        FBitmap& group = *g.layer;
        if (depth + 1 > kMaxDepth) return false;
        Carried top;
        for (int k = 0; k < 3; ++k) top.plane[k] = frames_[std::size_t(depth) + 1]->colour[k];
        alpha = PixBlk16(0);
        colour.count = 0;
        for (int j = 0; j < listed; ++j) {
            const int i = list[j];
            FBitmap& layer = *group[i];
            if (!(layer.GetColorSpace() == group.GetColorSpace())) return false;
            const TmpPoint<int> lp = p - layer.offset;
            if (!alpha.HasStorage() && alpha.Uniform() == 0) {
                // Over nothing: the child's composite as it is.
                colour.count = 0;
                if (!LayerComposite(g, i, lp, cells, colour, alpha, depth)) return false;
                continue;
            }
            if (alpha.IsFullUniform() && layer.blendType == TransferParams::kBlendNormal && !g.groups[std::size_t(i)]) {
                // A leaf whose alpha is its mask's samples alone, provably
                // mixed: only the picked samples' groups of weights are read.
                const Leaf& leaf = g.leaves[std::size_t(i)];
                if (leaf.layer && leaf.mask8 && MaskWeightsAtCells(leaf, lp, cells, sparseWeight_)) {
                    if (stats_) ++stats_->maskWeightsAtSamples;
                    top.count = leaf.planes;
                    ReadLeaf(leaf, lp, cells, top.plane);
                    if (!CopyUnderWeights(g, cells, colour, top, sparseWeight_)) return false;
                    continue;
                }
            }
            top.count = 0;
            PixBlk16 ta(0);
            if (!LayerComposite(g, i, lp, cells, top, ta, depth + 1)) return false;
            if (ta.IsEmpty()) continue;
            if (layer.blendType != TransferParams::kBlendNormal) return false;
            if (alpha.IsFullUniform()) {
                // Over an opaque composite the child's alpha is the weight.
                if (!CopyUnder(g, cells, colour, top, ta)) return false;
                continue;
            }
            PixBlk16 weight(0);
            alpha.UnionCoverage(ta, weight);
            if (!CopyUnder(g, cells, colour, top, weight)) return false;
        }
        return true;
    }

    // The colour at the picked samples of the layer's tile at lp, as its
    // channels read there.
    void ReadLeaf(const Leaf& leaf, TmpPoint<int> lp, const Cells& cells, std::uint16_t* const* out) {
        FBitmap& layer = *leaf.layer;
        const bool inside = lp.x >= 0 && lp.y >= 0 && lp.x + kGroupTileSize <= layer.width &&
                            lp.y + kGroupTileSize <= layer.height;
        if (inside && leaf.ahead) {
            // Read ahead: cell (x, y) of the destination tile.
            const int x0 = (lp.x + leaf.at.x + cells.xs[0] - square_.x) / factor_;
            const int y0 = (lp.y + leaf.at.y + cells.ys[0] - square_.y) / factor_;
            for (int k = 0; k < leaf.planes; ++k) {
                if (leaf.uniform[k]) {
                    std::fill_n(out[k], cells.Count(), leaf.value[k]);
                    continue;
                }
                const std::uint16_t* from = leaf.picked[k] + y0 * kGroupTileSize + x0;
                for (int b = 0; b < cells.ny; ++b)
                    std::copy_n(from + b * kGroupTileSize, cells.nx, out[k] + b * cells.nx);
            }
            return;
        }
        if (inside) {
            for (int k = 0; k < leaf.planes; ++k) {
                if (leaf.grid8[k] ? ReadInPlace(*leaf.grid8[k], lp, cells, out[k])
                                  : ReadInPlace(*leaf.grid16[k], lp, cells, out[k]))
                    continue;
                if (leaf.grid8[k])
                    leaf.grid8[k]->PickRaw(lp, cells.xs, cells.nx, cells.ys, cells.ny, out[k], cells.nx);
                else
                    leaf.grid16[k]->PickRaw(lp, cells.xs, cells.nx, cells.ys, cells.ny, out[k], cells.nx);
            }
            return;
        }
        bool read = true;
        for (int k = 0; k < leaf.planes && read; ++k)
            read = leaf.grid8[k] ? ReadEdgeInPlace(*leaf.grid8[k], lp, cells, out[k])
                                 : ReadEdgeInPlace(*leaf.grid16[k], lp, cells, out[k]);
        if (read) return;
        PixBlk16Planes edge;
        layer.GetTileChannels(edge, lp);
        for (int k = 0; k < leaf.planes; ++k)
            for (int b = 0; b < cells.ny; ++b)
                for (int a = 0; a < cells.nx; ++a)
                    out[k][b * cells.nx + a] = k < edge.count ? edge.plane[k].GetPixel(cells.xs[a], cells.ys[b]) : 0;
    }

    void FetchPickedRow(TmpPoint<int> origin, int j, const std::uint8_t* keep, int stride) {
        if (j >= factor_) return;
        const int y0 = first_[j], ny = first_[j + 1] - y0;
        for (int i = 0; i < factor_; ++i) {
            const int x0 = first_[i], nx = first_[i + 1] - x0;
            if (nx > 0 && ny > 0 && !(keep && keep[j * stride + i]))
                FetchPicked(*top_, {origin.x + kGroupTileSize * i, origin.y + kGroupTileSize * j},
                            Cells{offset_ + x0, nx, offset_ + y0, ny}, 0);
        }
    }

    // Prefetches the picked rows of the visible leaves' blocks at the group's
    // tile at p (reads nothing; the pick reads them again).
    void FetchPicked(const Group& g, TmpPoint<int> p, const Cells& cells, int depth) {
        FBitmap& group = *g.layer;
        if (GroupTileOutside(group, p)) return;
        for (int i = 0; i < group.Count(); ++i) {
            FBitmap* child = group[i];
            if (!child || !child->visible) continue;
            const TmpPoint<int> lp = p - child->offset;
            if (const Group* sub = g.groups[std::size_t(i)]) {
                if (depth < kMaxDepth) FetchPicked(*sub, lp, cells, depth + 1);
                continue;
            }
            const Leaf& leaf = g.leaves[std::size_t(i)];
            if (!leaf.layer || lp.x < 0 || lp.y < 0 || lp.x + kGroupTileSize > child->width ||
                lp.y + kGroupTileSize > child->height)
                continue;
            if (leaf.mask8) FetchMaskRows(*leaf.mask8, MaskPoint(*child->mask, lp), cells);
            for (int k = 0; k < leaf.planes && !leaf.ahead; ++k) {
                if (leaf.grid8[k])
                    FetchRows(*leaf.grid8[k], lp, cells);
                else if (leaf.grid16[k])
                    FetchRows(*leaf.grid16[k], lp, cells);
            }
        }
    }

    // A mask's stored blocks are read at the picked rows where the weights
    // there prove the tile mixed (MaskWeightsAtCells), else whole.
    static void FetchMaskRows(const TiledGrid<PixBlk8>& grid, TmpPoint<int> mp, const Cells& cells) {
        if (mp.x < 0 || mp.y < 0 || mp.x + kGroupTileSize > grid.Width() || mp.y + kGroupTileSize > grid.Height())
            return;
        FetchRows(grid, mp, cells);
    }

    template <class Blk>
    static void FetchRows(const TiledGrid<Blk>& grid, TmpPoint<int> lp, const Cells& cells) {
        constexpr int kRowBytes = kGroupTileSize * int(sizeof(typename Blk::Sample));
        const int bx0 = lp.x >> 6, by0 = lp.y >> 6;
        for (int k = 0; k < 4; ++k) {
            const int bx = bx0 + (k & 1), by = by0 + (k >> 1);
            if (bx > (lp.x + 63) >> 6 || by > (lp.y + 63) >> 6) continue;
            bool kept = false;
            std::uint16_t value = 0;
            const auto* data = static_cast<const char*>(grid.BlockSamplesAt(bx, by, value, kept));
            if (!data) continue;
            for (int b = 0; b < cells.ny; ++b) {
                const int y = lp.y + cells.ys[b];
                if ((y >> 6) != by) continue;
                const char* row = data + (y & 63) * kRowBytes;
                __builtin_prefetch(row);
                if constexpr (kRowBytes > 64) __builtin_prefetch(row + kRowBytes - 1);
            }
        }
    }

    // The picked samples of the grid's tile area at lp (wholly inside), read
    // from its at most 2 x 2 blocks in place as PickRaw reads them; false
    // (nothing read) when a block is held as its record.
    template <class Blk>
    static bool ReadInPlace(TiledGrid<Blk>& grid, TmpPoint<int> lp, const Cells& cells, std::uint16_t* out) {
        using Sample = typename Blk::Sample;
        const int bx0 = lp.x >> 6, by0 = lp.y >> 6;
        const Sample* data[4] = {};
        std::uint16_t value[4] = {};
        for (int k = 0; k < 4; ++k) {
            const int bx = bx0 + (k & 1), by = by0 + (k >> 1);
            if (bx > (lp.x + 63) >> 6 || by > (lp.y + 63) >> 6) continue;
            bool kept = false;
            data[k] = static_cast<const Sample*>(grid.BlockSamplesAt(bx, by, value[k], kept));
            if (kept) return false;
        }
        int column[kGroupTileSize], lx[kGroupTileSize];
        for (int a = 0; a < cells.nx; ++a) {
            const int x = lp.x + cells.xs[a];
            column[a] = (x >> 6) - bx0;
            lx[a] = x & 63;
        }
        for (int b = 0; b < cells.ny; ++b) {
            const int y = lp.y + cells.ys[b];
            const int row = ((y >> 6) - by0) * 2, ly = y & 63;
            std::uint16_t* line = out + b * cells.nx;
            for (int a = 0; a < cells.nx; ++a) {
                const int k = row + column[a];
                const Sample* d = data[k];
                if (!d)
                    line[a] = value[k];
                else if constexpr (sizeof(Sample) == 1)
                    line[a] = static_cast<std::uint16_t>(d[ly * kGroupTileSize + lx[a]] * 257);
                else
                    line[a] = d[ly * kGroupTileSize + lx[a]];
            }
        }
        return true;
    }

    // The picked samples of a grid's tile area at lp that meets the layer
    // but does not lie wholly inside it, as its tile reads them: the stored
    // groups' samples (beyond the layer's edge too, as far as groups are
    // stored), 0 outside them. False (the tile is read whole) when a block
    // is held as its record.
    template <class Blk>
    static bool ReadEdgeInPlace(TiledGrid<Blk>& grid, TmpPoint<int> lp, const Cells& cells, std::uint16_t* out) {
        using Sample = typename Blk::Sample;
        const int bx0 = lp.x >> 6, by0 = lp.y >> 6;
        const Sample* data[4] = {};
        std::uint16_t value[4] = {};
        for (int k = 0; k < 4; ++k) {
            const int bx = bx0 + (k & 1), by = by0 + (k >> 1);
            if (bx > (lp.x + 63) >> 6 || by > (lp.y + 63) >> 6 || bx < 0 || by < 0 || !grid.HoldsTile(bx, by))
                continue;
            bool kept = false;
            data[k] = static_cast<const Sample*>(grid.BlockSamplesAt(bx, by, value[k], kept));
            if (kept) return false;
        }
        for (int b = 0; b < cells.ny; ++b) {
            const int y = lp.y + cells.ys[b];
            const int row = ((y >> 6) - by0) * 2, ly = y & 63;
            std::uint16_t* line = out + b * cells.nx;
            for (int a = 0; a < cells.nx; ++a) {
                const int x = lp.x + cells.xs[a];
                const int k = row + ((x >> 6) - bx0);
                const Sample* d = data[k];
                if (!d)
                    line[a] = value[k];
                else if constexpr (sizeof(Sample) == 1)
                    line[a] = static_cast<std::uint16_t>(d[ly * kGroupTileSize + (x & 63)] * 257);
                else
                    line[a] = d[ly * kGroupTileSize + (x & 63)];
            }
        }
        return true;
    }

    // The normal blend's colour step (the planes compositor's copy under a
    // weight): nothing under an empty weight or from a composite without
    // planes; planes the composite lacks (to the group's channel count, then
    // the top's) are grown as black. False for a uniform partial weight: its
    // lerp form depends on whether the blocks had storage, which is not
    // carried.
    bool CopyUnder(const Group& g, const Cells& cells, Carried& colour, const Carried& top, const PixBlk16& weight) {
        if (weight.IsEmpty() || top.count <= 0) return true;
        if (!weight.HasStorage() && weight.Uniform() != 0xFFFF) return false;
        return CopyUnderWeights(g, cells, colour, top, weight.HasStorage() ? weight.Data() : nullptr);
    }

    // The same under a weight block that holds samples (a 64 x 64 layout
    // of which the picked samples' groups of four are read), or a full
    // uniform one (null).
    bool CopyUnderWeights(const Group& g, const Cells& cells, Carried& colour, const Carried& top,
                          const std::uint16_t* weight) {
        if (top.count <= 0) return true;
        const int n = cells.Count();
        const int channels = g.layer->GetColorSpace().Mode() == ColorModeRGB ? 3 : 1;
        const int planes = std::max(std::max(colour.count, channels), top.count);
        if (planes > 3) return false;
        for (int k = colour.count; k < planes; ++k) std::fill_n(colour.plane[k], n, 0);
        colour.count = planes;
        for (int k = 0; k < top.count; ++k) {
            if (!weight)
                std::copy_n(top.plane[k], n, colour.plane[k]);
            else
                LerpAtCells(cells, colour.plane[k], top.plane[k], weight);
        }
        return true;
    }

    // The mask blocks under a leaf's tile at lp where its alpha tile is the
    // 8-bit mask's samples alone: a visible mask wholly over the tile, the
    // tile wholly inside the layer, full opacity, no companion or other
    // alpha source. Up to 2 x 2 blocks from block (bx0, by0): their samples,
    // or null with their uniform value. False where that does not hold or a
    // block is held as its record.
    struct MaskArea {
        TmpPoint<int> mp;
        int bx0 = 0, by0 = 0;
        const std::uint8_t* data[4] = {};
        std::uint16_t value[4] = {};
    };
    static bool ReadMaskArea(const Leaf& leaf, TmpPoint<int> lp, MaskArea& area) {
        FBitmap& layer = *leaf.layer;
        const FBitmap* mask = layer.mask;
        if (!leaf.mask8 || !mask || !mask->visible || layer.opacity != 0xFFFF ||
            (layer.companion && layer.companion->visible))
            return false;
        if (lp.x < 0 || lp.y < 0 || lp.x + kGroupTileSize > layer.width || lp.y + kGroupTileSize > layer.height)
            return false;
        const TiledGrid<PixBlk8>& grid = *leaf.mask8;
        const TmpPoint<int> mp = MaskPoint(*mask, lp);
        if (mp.x < 0 || mp.y < 0 || mp.x + kGroupTileSize > grid.Width() || mp.y + kGroupTileSize > grid.Height() ||
            mp.x + kGroupTileSize > mask->width || mp.y + kGroupTileSize > mask->height)
            return false;
        if (layer.HasAlphaSource(lp)) return false;
        area.mp = mp;
        area.bx0 = mp.x >> 6;
        area.by0 = mp.y >> 6;
        for (int k = 0; k < 4; ++k) {
            const int bx = area.bx0 + (k & 1), by = area.by0 + (k >> 1);
            area.data[k] = nullptr;
            area.value[k] = 0;
            if (bx > (mp.x + 63) >> 6 || by > (mp.y + 63) >> 6) continue;
            bool kept = false;
            area.data[k] = static_cast<const std::uint8_t*>(grid.BlockSamplesAt(bx, by, area.value[k], kept));
            if (kept) return false;
        }
        return true;
    }

    // The leaf's alpha tile where the mask blocks under it (as above) are all
    // uniform with one value: the compositor's tile collapses to that value.
    static bool MaskUniformAlpha(const Leaf& leaf, TmpPoint<int> lp, PixBlk16& alpha) {
        MaskArea area;
        if (!ReadMaskArea(leaf, lp, area)) return false;
        for (int k = 0; k < 4; ++k) {
            const int bx = area.bx0 + (k & 1), by = area.by0 + (k >> 1);
            if (bx > (area.mp.x + 63) >> 6 || by > (area.mp.y + 63) >> 6) continue;
            if (area.data[k] || area.value[k] != area.value[0]) return false;
        }
        alpha = PixBlk16(area.value[0]);
        return true;
    }

    // With the mask blocks as above, and two of the samples read (at the
    // picked groups, else at a few probes) differing, so that the
    // compositor's tile cannot collapse, the groups of four holding the
    // picked samples are written into weight (64 x 64 layout, the rest
    // untouched) without the tile being built; false where that is not
    // proven (the whole tile is built then).
    bool MaskWeightsAtCells(const Leaf& leaf, TmpPoint<int> lp, const Cells& cells, std::uint16_t* weight) {
        MaskArea area;
        if (!ReadMaskArea(leaf, lp, area)) return false;
        const TmpPoint<int> mp = area.mp;
        const int bx0 = area.bx0, by0 = area.by0;
        const std::uint8_t* const* data = area.data;
        const std::uint16_t* value = area.value;
        bool first = true, mixed = false;
        std::uint16_t seen = 0;
        for (int b = 0; b < cells.ny; ++b) {
            const int y = mp.y + cells.ys[b];
            const int row = ((y >> 6) - by0) * 2, ly = y & 63;
            std::uint16_t* line = weight + cells.ys[b] * kGroupTileSize;
            for (int a = 0; a < cells.nx; ++a) {
                const int gx = cells.xs[a] & ~3;
                for (int t = 0; t < 4; ++t) {
                    const int x = mp.x + gx + t;
                    const int k = row + ((x >> 6) - bx0);
                    const std::uint8_t* d = data[k];
                    const std::uint16_t v =
                        d ? static_cast<std::uint16_t>(d[ly * kGroupTileSize + (x & 63)] * 257) : value[k];
                    line[gx + t] = v;
                    mixed = mixed || (!first && v != seen);
                    seen = first ? v : seen;
                    first = false;
                }
            }
        }
        // An edge passing between the picked rows and columns: the area's
        // corners and middle may still show two values.
        static constexpr int kProbes[5][2] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 32}};
        for (int q = 0; q < 5 && !mixed && !first; ++q) {
            const int x = mp.x + kProbes[q][0], y = mp.y + kProbes[q][1];
            const int k = ((y >> 6) - by0) * 2 + ((x >> 6) - bx0);
            const std::uint8_t* d = data[k];
            const std::uint16_t v =
                d ? static_cast<std::uint16_t>(d[(y & 63) * kGroupTileSize + (x & 63)] * 257) : value[k];
            mixed = v != seen;
        }
        return mixed;
    }

    // The masked lerp of the block kernels at the picked samples only: each
    // sample takes a group of four lanes holding the weights of its group of
    // four (the packed form decides per group), its own base and top in its
    // lane; the kernel's lanes do not mix otherwise.
    void LerpAtCells(const Cells& cells, std::uint16_t* base, const std::uint16_t* top, const std::uint16_t* weight) {
        const int n = cells.Count();
        const int lanes = (4 * n + 7) / 8 * 8;
        std::fill_n(lerpBase_, lanes, 0);
        std::fill_n(lerpTop_, lanes, 0);
        std::fill_n(lerpWeight_, lanes, 0);
        for (int b = 0; b < cells.ny; ++b) {
            for (int a = 0; a < cells.nx; ++a) {
                const int cell = b * cells.nx + a;
                const int x = cells.xs[a];
                const std::uint16_t* group = weight + cells.ys[b] * kGroupTileSize + (x & ~3);
                std::copy_n(group, 4, lerpWeight_ + 4 * cell);
                lerpBase_[4 * cell + (x & 3)] = base[cell];
                lerpTop_[4 * cell + (x & 3)] = top[cell];
            }
        }
        LerpToSourceMasked16(lerpBase_, lerpTop_, lerpWeight_, lanes / 8);
        for (int b = 0; b < cells.ny; ++b)
            for (int a = 0; a < cells.nx; ++a) {
                const int cell = b * cells.nx + a;
                base[cell] = lerpBase_[4 * cell + (cells.xs[a] & 3)];
            }
    }

    // The display tile's red, green and blue from the carried planes, as the
    // group's colour space gives them; black where nothing shows.
    void Finish(const Cells& cells, const Carried& colour, const PixBlk16& alpha, std::uint16_t* const* out) {
        PickBlock(out[3], cells, alpha);
        const bool gray = top_->layer->GetColorSpace().Mode() == ColorModeGray;
        const bool shows = alpha.HasStorage() || alpha.Uniform() != 0;
        const bool formed = gray ? colour.count >= 1 : colour.count == 3;
        for (int k = 0; k < 3; ++k) {
            if (!shows || !formed)
                FillCells(out[k], cells, 0);
            else
                PutCells(out[k], cells, colour.plane[gray ? 0 : k]);
        }
    }

    int factor_;
    ReducedCopyStats* stats_;
    std::vector<std::unique_ptr<Group>> groups_;
    Group* top_ = nullptr;
    // One block of a plane read ahead: its samples or value, and its cells.
    struct BlockSpan {
        const void* data = nullptr;
        std::uint16_t value = 0;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    std::vector<BlockSpan> spans_;
    std::vector<Leaf*> leaves_;
    // The leaves' read-ahead planes, at most this many (256 KB).
    static constexpr std::size_t kMaxAheadPlanes = 32;
    std::size_t aheadPlanes_ = 0;
    std::unique_ptr<std::uint16_t[]> ahead_;
    TmpPoint<int> square_;              // the source square read ahead
    std::uint64_t visited_ = 0;  // groups whose bits the current source tile took
    bool keepable_ = true;       // false: more groups than visited_ has bits
    std::vector<std::unique_ptr<Frame>> frames_;
    FBitmap* flat_ = nullptr;
    bool flatMode_ = false;
    int flatWidth_ = 0, flatHeight_ = 0;
    std::unique_ptr<FBitmap> madeFlat_;
    std::unique_ptr<FBitmap>* flatStore_ = nullptr;
    std::vector<TmpPoint<int>> composed_;  // tiles of a kept flat layer composed into
    std::uint16_t flatColour_[3] = {};
    PixBlk16 flatAlpha_{0};
    std::uint16_t flatPlanes_[3][kGroupMaxCells];
    int offset_[kGroupTileSize];
    std::vector<int> first_;  // first cell of source tile i; first_[factor] = 64
    alignas(32) std::uint16_t lerpBase_[4 * kGroupMaxCells];
    alignas(32) std::uint16_t lerpTop_[4 * kGroupMaxCells];
    alignas(32) std::uint16_t lerpWeight_[4 * kGroupMaxCells];
    // Weights at the picked samples' groups of a masked leaf (64 x 64 layout).
    std::uint16_t sparseWeight_[kGroupMaxCells];
};

// The reduction factor of a thumbnail: a factor above the shorter side
// would leave no row or column at all.
int ThumbnailFactor(int w, int h, int maxWidth, int maxHeight) {
    return std::max(1, std::min(std::max(w / maxWidth, h / maxHeight), std::min(w, h)));
}

// The reduced copy resized to fit within maxWidth x maxHeight, aspect kept.
FBitmap* ResizeToFit(FBitmap& reduced, int maxWidth, int maxHeight) {
    const float fit = std::min(static_cast<float>(maxHeight) / static_cast<float>(reduced.height),
                               static_cast<float>(maxWidth) / static_cast<float>(reduced.width));
    const int tw = std::max(1, static_cast<int>(static_cast<float>(reduced.width) * fit));
    const int th = std::max(1, static_cast<int>(static_cast<float>(reduced.height) * fit));
    return reduced.Resize(tw, th, true, ResizeTypeDisplayScaler, nullptr, 0.0f, 0.0f);
}

TmpRect<int> RegionOrWhole(const FBitmap& layer, const TmpRect<int>* region) {
    return region ? *region : TmpRect<int>(0, 0, layer.width - 1, layer.height - 1);
}

bool IsEmptyAlpha(const PixBlk16& alpha) { return !alpha.HasStorage() && alpha.Uniform() == 0; }

// Puts one destination tile's picked colour and alpha into a reduced copy at
// tile (tx, ty); a wholly transparent tile leaves the colour as it is.
void PutReducedTile(FBitmap& result, const PixBlk16 (&picked)[3], const PixBlk16& alpha, int tx, int ty) {
    const TmpPoint<int> at(tx * kReducedTile, ty * kReducedTile);
    if (!IsEmptyAlpha(alpha)) {
        PixBlk16Planes colour;
        colour.Reset(3);
        for (int k = 0; k < 3; ++k) colour.plane[k] = picked[k];
        result.PutTileChannels(colour, at, true);
    }
    result.mask->PutTile(alpha, at, true);
}

// Fills a w x h reduced copy tile by tile with the group's picks, the
// source tiles starting at origin and step source pixels apart.
void PutPickedTiles(SampledGroup& group, FBitmap& result, TmpPoint<int> origin, int step, int w, int h) {
    for (int ty = 0; ty * kReducedTile < h; ++ty) {
        for (int tx = 0; tx * kReducedTile < w; ++tx) {
            PixBlk16 picked[3] = {PixBlk16(0), PixBlk16(0), PixBlk16(0)};
            PixBlk16 alpha(0);
            group.Pick({origin.x + step * tx, origin.y + step * ty}, picked, alpha);
            PutReducedTile(result, picked, alpha, tx, ty);
        }
    }
}

// Puts one destination tile's cells (red, green, blue, alpha; 64 x 64 each)
// into a reduced copy at tile (tx, ty), as PutPickedTiles puts a pick.
void PutCellsTile(FBitmap& result, const std::uint16_t* const* cells, int tx, int ty) {
    PixBlk16 picked[3] = {PixBlk16(0), PixBlk16(0), PixBlk16(0)};
    PixBlk16 alpha(0);
    for (int k = 0; k < 4; ++k) {
        PixBlk16& block = k < 3 ? picked[k] : alpha;
        std::copy_n(cells[k], kReducedTile * kReducedTile, block.WritableData(false));
        block.CollapseIfUniform();
    }
    PutReducedTile(result, picked, alpha, tx, ty);
}

// What decides a group tree's composite beyond its pixels and the change
// maps: every layer's place, kind and attributes, its mask's, companion's and
// planes' identity, the root's composite mode and the kernel form. Layers are
// told of most of these changes; a field written without telling is caught
// here.
void PutSignature(FBitmap& layer, std::vector<std::uintptr_t>& out) {
    const auto put = [&out](auto v) { out.push_back(static_cast<std::uintptr_t>(v)); };
    const auto attached = [&](FBitmap* l) {
        put(reinterpret_cast<std::uintptr_t>(l));
        if (!l) return;
        put(typeid(*l).hash_code());
        put(l->visible);
        put(static_cast<std::uint32_t>(l->offset.x));
        put(static_cast<std::uint32_t>(l->offset.y));
        put(static_cast<std::uint32_t>(l->width));
        put(static_cast<std::uint32_t>(l->height));
        put(l->unbounded);
    };
    attached(&layer);
    put(layer.opacity);
    put(static_cast<std::uint32_t>(layer.blendType));
    put(layer.blendModuleHash);
    put(layer.GetColorSpace().Mode());
    put(layer.GetChannelCount());
    put(layer.IsFilterLayer());
    attached(layer.mask);
    attached(layer.companion);
    const int planes = layer.GetPlaneCount();
    put(static_cast<std::uint32_t>(planes));
    for (int k = 0; k < planes; ++k) attached(layer.GetPlane(k));
    put(static_cast<std::uint32_t>(layer.Count()));
    for (FBitmap* child : layer) {
        if (child)
            PutSignature(*child, out);
        else
            put(0);
    }
}

std::vector<std::uintptr_t> TreeSignature(FBitmap& tree) {
    std::vector<std::uintptr_t> out;
    const auto* root = dynamic_cast<const FBitmapRoot*>(tree.GetRoot() ? tree.GetRoot() : &tree);
    out.push_back(static_cast<std::uintptr_t>(root ? root->GetCompositeMode() + 1 : 0));
    out.push_back(static_cast<std::uintptr_t>(VQGlobal::UseMMX()) * 2 + static_cast<std::uintptr_t>(VQGlobal::UseSSE()));
    PutSignature(tree, out);
    return out;
}

// The reduced picture kept with a tree between thumbnails: per request
// (factor, flattened or not) the cells of every destination tile and, per
// source tile, whether its cells still hold and which groups its pick took
// change bits from. It is one of the tree's caches, so every change anywhere
// in the tree reaches it as the area that changed; a change it cannot place
// drops what it keeps. It goes with the tree.
class KeptReduction final : public FBitmap::Cache, public FBStat {
public:
    static constexpr int kEntries = 2;
    // The cells of one request at most (a 256 x 256 reduced picture, 512 KB).
    static constexpr std::size_t kMaxCells = std::size_t(4) * 256 * 256;

    struct Entry {
        bool used = false;
        bool flat = false;
        int factor = 0;
        int w = 0, h = 0;
        int columns = 0, rows = 0;  // source tiles
        std::uint32_t stamp = 0;
        std::vector<std::uintptr_t> signature;
        std::vector<std::uint8_t> keep;
        std::vector<std::uint64_t> visited;
        std::vector<std::uint16_t> cells;  // per destination tile, four planes of 64 x 64
        // The tree-sized fresh flat layer whole tiles are composed into
        // (uniform blocks only, between picks).
        std::unique_ptr<FBitmap> flatLayer;
    };

    static KeptReduction* Find(FBitmap& tree) {
        for (FBitmap::Cache* cache : tree.caches)
            if (auto* kept = dynamic_cast<KeptReduction*>(cache)) return kept;
        return nullptr;
    }
    static KeptReduction& Of(FBitmap& tree) {
        if (KeptReduction* kept = Find(tree)) return *kept;
        auto* kept = new KeptReduction(tree);
        tree.AddCache(kept, false);
        tree.AddListener(kept);
        return *kept;
    }
    static void Drop(FBitmap& tree) {
        if (KeptReduction* kept = Find(tree)) kept->Release();
    }

    // The entry of a request, the least recently used one given up for a
    // new request (kept cells start invalid).
    Entry& EntryFor(bool flat, int factor, int w, int h) {
        Entry* chosen = nullptr;
        for (Entry& e : entries_)
            if (e.used && e.flat == flat && e.factor == factor && e.w == w && e.h == h) chosen = &e;
        if (!chosen) {
            chosen = &entries_[0];
            for (Entry& e : entries_)
                if (!e.used || (chosen->used && e.stamp < chosen->stamp)) chosen = &e;
            Entry& e = *chosen;
            e.used = true;
            e.flat = flat;
            e.factor = factor;
            e.w = w;
            e.h = h;
            const int dcols = (w + kReducedTile - 1) / kReducedTile, drows = (h + kReducedTile - 1) / kReducedTile;
            e.columns = factor * dcols;
            e.rows = factor * drows;
            e.signature.clear();
            e.flatLayer.reset();
            e.keep.assign(std::size_t(e.columns) * std::size_t(e.rows), 0);
            e.visited.assign(e.keep.size(), 0);
            e.cells.assign(std::size_t(dcols) * std::size_t(drows) * 4 * kReducedTile * kReducedTile, 0);
        }
        chosen->stamp = ++clock_;
        return *chosen;
    }

    // Notices of the tree: the area that changed, in its coordinates.
    void SetPixelRect(const TmpRect<int>& r, bool) override { Mark(r); }
    void SetAtPixel(TmpPoint<int> p, bool) override { Mark(TmpRect<int>(p.x, p.y, p.x, p.y)); }
    void SetAll(bool) override { MarkAll(); }
    void MarkRepaintPixelRect(const TmpRect<int>& r, bool) override { Mark(r); }
    void MarkRepaintAtPixel(TmpPoint<int> p, bool) override { Mark(TmpRect<int>(p.x, p.y, p.x, p.y)); }
    void MarkRepaintAll(bool) override { MarkAll(); }
    void MarkPendingPixelRect(const TmpRect<int>& r, bool) override { Mark(r); }
    void MarkPendingAll(bool) override { MarkAll(); }
    void FitToLayer() override { MarkAll(); }

    void LayerGone() override { Release(); }
    void OnEvent(int code, FBitmap*, void*, int, int, int) override {
        if (code != LayerEventName && code != LayerEventEditable && code != LayerEventCacheAdded &&
            code != LayerEventCacheRemoved)
            MarkAll();
    }

    // Notices taken so far: one arriving while a pick runs voids its cells.
    std::uint32_t Notices() const { return notices_; }

private:
    explicit KeptReduction(FBitmap& tree) : tree_(tree) {}

    void Release() {
        tree_.RemoveCache(this, false, false);
        tree_.RemoveListener(this);
        delete this;
    }

    void Mark(const TmpRect<int>& r) {
        ++notices_;
        if (!r.IsValid()) return;
        TmpRect<int> t = r.Normalized();
        t.FloorDiv(kReducedTile, kReducedTile);
        for (Entry& e : entries_) {
            if (!e.used) continue;
            const int x1 = std::max(t.x1, 0), y1 = std::max(t.y1, 0);
            const int x2 = std::min(t.x2, e.columns - 1), y2 = std::min(t.y2, e.rows - 1);
            for (int y = y1; y <= y2; ++y)
                std::fill_n(e.keep.begin() + std::ptrdiff_t(y) * e.columns + x1, std::max(0, x2 - x1 + 1), 0);
        }
    }
    void MarkAll() {
        ++notices_;
        for (Entry& e : entries_) std::fill(e.keep.begin(), e.keep.end(), 0);
    }

    FBitmap& tree_;
    Entry entries_[kEntries];
    std::uint32_t clock_ = 0;
    std::uint32_t notices_ = 0;
};

// The reduced copy of tree by factor, its mask cleared; null when empty.
std::unique_ptr<FBitmap> NewReducedResult(const FBitmap& tree, int factor) {
    const int w = tree.width / factor;
    const int h = tree.height / factor;
    if (w < 1 || h < 1) return nullptr;
    if (factor > kMaxReduceFactor) VQGlobal::Throw(ErrNoMemory);
    std::unique_ptr<FBitmap> result(new FBitmapRGB(w, h, 1, 8, true));
    result->ResetMask(0, 8);
    return result;
}

// The point-sampled reduction of the whole group tree (flat null: as
// RenderReducedRGBByTiles gives it; else, flat a fresh one-tile layer alike,
// of its picture composed into a fresh flat layer of its size, as
// RenderReducedFlatRGB), taking the cells of source tiles that have not
// changed since the last one from the picture kept with the tree.
FBitmap* RenderKeptReduction(FBitmap& tree, int factor, FBitmap* flat, ReducedCopyStats* stats) {
    std::unique_ptr<FBitmap> result = NewReducedResult(tree, factor);
    if (!result) return nullptr;
    const int w = result->width;
    const int h = result->height;
    const int step = kReducedTile * factor;
    // Made first: it realises the leaves' vector views, whose notices must
    // reach the kept picture before it is looked at.
    // On the heap, as elsewhere: its work buffers are some 130 KB.
    auto owned = std::make_unique<SampledGroup>(tree, factor, stats, flat, flat ? tree.width : 0,
                                                flat ? tree.height : 0);
    SampledGroup& group = *owned;
    const int dcols = (w + kReducedTile - 1) / kReducedTile, drows = (h + kReducedTile - 1) / kReducedTile;
    if (std::size_t(dcols) * std::size_t(drows) * kReducedTile * kReducedTile * 4 > KeptReduction::kMaxCells) {
        PutPickedTiles(group, *result, {0, 0}, step, w, h);
        if (flat) group.ComposeUnreached(w, h);
        return result.release();
    }
    KeptReduction& kept = KeptReduction::Of(tree);
    KeptReduction::Entry& e = kept.EntryFor(flat != nullptr, factor, w, h);
    std::vector<std::uintptr_t> signature = TreeSignature(tree);
    if (signature != e.signature) {
        std::fill(e.keep.begin(), e.keep.end(), 0);
        e.signature = std::move(signature);
    }
    group.ClearKeptWhereChanged(e.keep.data(), e.visited.data(), e.columns, e.rows);
    const std::uint32_t notices = kept.Notices();
    if (flat) group.KeepFlatIn(e.flatLayer);
    // Should a pick throw, the flat layer may hold composed tiles: it goes.
    struct FlatGuard {
        std::unique_ptr<FBitmap>& flat;
        bool done = false;
        ~FlatGuard() {
            if (!done) flat.reset();
        }
    } guard{e.flatLayer};
    std::vector<SampledGroup::TileNote> notes(e.keep.size());
    constexpr std::size_t kPlaneCells = std::size_t(kReducedTile) * kReducedTile;
    for (int ty = 0; ty < drows; ++ty) {
        for (int tx = 0; tx < dcols; ++tx) {
            std::uint16_t* cells[4];
            for (int k = 0; k < 4; ++k)
                cells[k] = e.cells.data() + ((std::size_t(ty) * dcols + tx) * 4 + std::size_t(k)) * kPlaneCells;
            const std::size_t first = std::size_t(ty) * factor * std::size_t(e.columns) + std::size_t(tx) * factor;
            group.PickCells({step * tx, step * ty}, cells, e.keep.data() + first, notes.data() + first, e.columns);
            PutCellsTile(*result, cells, tx, ty);
        }
    }
    if (flat) group.ComposeUnreached(w, h);
    group.RestoreFlat();
    guard.done = true;
    if (kept.Notices() != notices) {
        // The tree changed while it was picked: nothing of this pick is kept.
        std::fill(e.keep.begin(), e.keep.end(), 0);
        return result.release();
    }
    for (std::size_t k = 0; k < e.keep.size(); ++k) {
        if (e.keep[k]) continue;
        e.keep[k] = notes[k].sampled ? 1 : 0;
        e.visited[k] = notes[k].visited;
    }
    return result.release();
}

}  // namespace

FBitmap* RenderReducedRGBByTiles(FBitmap& layer, int factor, const TmpRect<int>* region, bool pointSample,
                                 bool sampled, ReducedCopyStats* stats) {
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
    if (sampled && pointSample && SampledGroup::Applies(layer, factor)) {
        auto group = std::make_unique<SampledGroup>(layer, factor, stats);
        PutPickedTiles(*group, *result, {r.x1, r.y1}, step, w, h);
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

FBitmap* RenderReducedFlatRGB(FBitmap& tree, int factor, bool sampled, ReducedCopyStats* stats) {
    if (factor < 1 || tree.width < 1 || tree.height < 1) return nullptr;
    std::unique_ptr<FBitmap> flat(NewRGBLayer(tree.width, tree.height, true, false, 8));
    if (!flat) return nullptr;
    if (!sampled || !SampledGroup::AppliesToFlat(tree, factor, *flat)) {
        flat->ComposeFrom(TransferParams(TransferParams::kBlendNormal, -1), &tree, true);
        return RenderReducedRGBByTiles(*flat, factor, nullptr, true, true);
    }
    std::unique_ptr<FBitmap> result = NewReducedResult(tree, factor);
    if (!result) return nullptr;
    const int w = result->width;
    const int h = result->height;
    const int step = kReducedTile * factor;
    auto group = std::make_unique<SampledGroup>(tree, factor, stats, flat.get());
    PutPickedTiles(*group, *result, {0, 0}, step, w, h);
    group->ComposeUnreached(w, h);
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
    std::unique_ptr<FBitmap> reduced(RenderReducedRGB(ThumbnailFactor(w, h, maxWidth, maxHeight), &r, true));
    return reduced ? ResizeToFit(*reduced, maxWidth, maxHeight) : nullptr;
}

FBitmap* RenderFlatThumbnailRGB(FBitmap& tree, int maxWidth, int maxHeight, bool sampled, ReducedCopyStats* stats) {
    if (tree.width < 1 || tree.height < 1) return nullptr;
    if (maxWidth < 1 || maxHeight < 1 || (tree.width <= maxWidth && tree.height <= maxHeight)) {
        std::unique_ptr<FBitmap> flat(NewRGBLayer(tree.width, tree.height, true, false, 8));
        if (!flat) return nullptr;
        flat->ComposeFrom(TransferParams(TransferParams::kBlendNormal, -1), &tree, true);
        return flat->RenderThumbnailRGB(maxWidth, maxHeight, nullptr);
    }
    const int factor = ThumbnailFactor(tree.width, tree.height, maxWidth, maxHeight);
    std::unique_ptr<FBitmap> reduced(RenderReducedFlatRGB(tree, factor, sampled, stats));
    return reduced ? ResizeToFit(*reduced, maxWidth, maxHeight) : nullptr;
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

FBitmap* RenderKeptThumbnailRGB(FBitmap& tree, int maxWidth, int maxHeight, ReducedCopyStats* stats) {
    if (tree.width < 1 || tree.height < 1) return nullptr;
    const bool fits = maxWidth < 1 || maxHeight < 1 || (tree.width <= maxWidth && tree.height <= maxHeight);
    if (!tree.IsUnbounded()) {
        if (tree.unbounded || fits) return tree.RenderThumbnailRGB(maxWidth, maxHeight, nullptr);
        const int factor = ThumbnailFactor(tree.width, tree.height, maxWidth, maxHeight);
        if (!SampledGroup::Applies(tree, factor)) return tree.RenderThumbnailRGB(maxWidth, maxHeight, nullptr);
        std::unique_ptr<FBitmap> reduced(RenderKeptReduction(tree, factor, nullptr, stats));
        return reduced ? ResizeToFit(*reduced, maxWidth, maxHeight) : nullptr;
    }
    if (fits) return RenderFlatThumbnailRGB(tree, maxWidth, maxHeight, true, stats);
    const int factor = ThumbnailFactor(tree.width, tree.height, maxWidth, maxHeight);
    // A fresh flat layer of one tile stands for the tree-sized one (its
    // fresh values are the same everywhere); that one is made only if a tile
    // must be composed into it.
    std::unique_ptr<FBitmap> probe(NewRGBLayer(kReducedTile, kReducedTile, true, false, 8));
    if (!probe) return nullptr;
    std::unique_ptr<FBitmap> reduced(SampledGroup::AppliesToFlat(tree, factor, *probe)
                                         ? RenderKeptReduction(tree, factor, probe.get(), stats)
                                         : RenderReducedFlatRGB(tree, factor, true, stats));
    return reduced ? ResizeToFit(*reduced, maxWidth, maxHeight) : nullptr;
}

void DropKeptReduction(FBitmap& tree) { KeptReduction::Drop(tree); }

}  // namespace VQ
