// The point-sampled reduction of a group works out only the picked pixels of
// a source tile where the compositor's steps there are known, and must give
// the copy that compositing every source tile whole gives, byte for byte,
// under both kernel forms (the packed lerps decide per group of four
// samples). It must also leave the compositor's change maps as the tile path
// leaves them, since later composites plan their runs from them. Kinds it
// does not work out take the tile path, tile by tile or for the whole group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/blend/reduced_copy.h"
#include "engine/blend/testing/reduced_copy_compare.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_filter.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace VQ {
namespace reduced_copy_group_test {

constexpr int kW = 301, kH = 263;

// Content of a plane: 0 noise, 1 flat, 2 flat with a ramp along the top and
// noise in the lower right (uniform blocks beside blocks with storage).
std::uint16_t Sample(int style, std::uint32_t seed, int x, int y) {
    std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u) ^
                      (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const std::uint16_t flat = static_cast<std::uint16_t>(seed * 40503u);
    if (style == 0) return static_cast<std::uint16_t>(h);
    if (style == 1) return flat;
    if (y < 20) return static_cast<std::uint16_t>(x * 200 + y);
    if (x > 120 && y > 90) return static_cast<std::uint16_t>(h);
    return flat;
}

// Mask shapes: 0 a disc with a soft edge, 1 a hard ring, 2 noise, 3 a hard
// half-plane edge on an odd column.
std::uint16_t MaskSample(int shape, int w, int h, int x, int y) {
    if (shape == 0) {
        const double r = std::hypot(x - w * 0.5, y - h * 0.45);
        return static_cast<std::uint16_t>(std::clamp((w * 0.35 - r) / 9.0, 0.0, 1.0) * 65535);
    }
    if (shape == 1) {
        const int d = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
        return d >= 7 && d < 29 ? 0xFFFF : 0;
    }
    if (shape == 2) return Sample(0, 99, x, y);
    return x >= 77 ? 0xFFFF : 0;
}

class GroupReductionTest : public testing_layers::TiledLayerTest {
protected:
    template <class Fn>
    static void PaintRows(FBitmap& l, int planes, Fn fn) {
        std::vector<std::uint16_t> rows[3];
        const std::uint16_t* ptr[3] = {};
        for (int k = 0; k < planes; ++k) {
            rows[k].resize(l.width);
            ptr[k] = rows[k].data();
        }
        for (int y = 0; y < l.height; ++y) {
            for (int k = 0; k < planes; ++k)
                for (int x = 0; x < l.width; ++x) rows[k][x] = fn(x, y, k);
            l.PutRowRaw({0, y}, l.width, ptr, false);
        }
    }

    static FBitmap* Rgb(int w, int h, int bits, std::uint32_t seed, int style) {
        auto* l = new FBitmapRGB(w, h, 0, bits, true);
        PaintRows(*l, 3, [&](int x, int y, int k) { return Sample(style, seed + k, x, y); });
        return l;
    }
    // A layer filled whole with one colour: every plane's grid is uniform.
    static FBitmap* Filled(FBitmap* l, std::uint32_t seed) {
        ChannelValues v;
        for (int k = 0; k < l->GetChannelCount(); ++k) v.Add(static_cast<std::uint16_t>((seed + k) * 40503u));
        l->Fill(v, false);
        return l;
    }
    static FBitmap* Gray(int w, int h, int bits, std::uint32_t seed, int style) {
        FBitmap* l = FBitmap::CreateNBit(w, h, 0, bits, nullptr);
        PaintRows(*l, 1, [&](int x, int y, int) { return Sample(style, seed, x, y); });
        return l;
    }
    static FBitmap* Mask(int w, int h, int shape) {
        FBitmap* m = FBitmap::CreateNBit(w, h, 0, 8, nullptr);
        PaintRows(*m, 1, [&](int x, int y, int) { return MaskSample(shape, w, h, x, y); });
        return m;
    }
    static FBitmap* Masked(FBitmap* layer, int shape) {
        layer->SetMaskLayer(Mask(layer->width, layer->height, shape), false);
        return layer;
    }
    static FBitmap* At(FBitmap* layer, int x, int y) {
        layer->offset = TmpPoint<int>(x, y);
        return layer;
    }

    // The change bits the compositor keeps for the children, tile by tile,
    // down through nested groups.
    static void ExpectSameChangeMaps(FBitmap& a, FBitmap& b, const std::string& what) {
        ASSERT_EQ(a.displayCache == nullptr, b.displayCache == nullptr) << what;
        ASSERT_EQ(a.ownChangeMap == nullptr, b.ownChangeMap == nullptr) << what;
        for (int i = 0; i < a.Count(); ++i) {
            FBitmap::CacheFBitmapForDepot* ma = a[i]->parentChangeMap;
            FBitmap::CacheFBitmapForDepot* mb = b[i]->parentChangeMap;
            ASSERT_EQ(ma == nullptr, mb == nullptr) << what << " child " << i;
            if (!ma) continue;
            for (int ty = 0; ty * 64 < a.height; ++ty)
                for (int tx = 0; tx * 64 < a.width; ++tx)
                    ASSERT_EQ(ma->TestTile(1.0f, {tx, ty}), mb->TestTile(1.0f, {tx, ty}))
                        << what << " child " << i << " tile " << tx << "," << ty;
        }
        for (int i = 0; i < a.Count(); ++i)
            if (a[i]->IsGroup()) ExpectSameChangeMaps(*a[i], *b[i], what + " in child " + std::to_string(i));
    }

    using Make = std::function<std::unique_ptr<FBitmap>()>;

    // Two trees made alike, one reduced by sampling and one whole, over both
    // kernel forms, factors and regions in turn (the trees keep their state
    // between reductions, so later ones meet cleared change bits).
    ReducedCopyStats ExpectSameOverAll(const Make& make, const std::string& kind) {
        ReducedCopyStats stats;
        const std::unique_ptr<FBitmap> a = make(), b = make();
        const TmpRect<int> regions[] = {
            TmpRect<int>(0, 0, kW - 1, kH - 1),  // on the grid
            TmpRect<int>(13, 7, 290, 251),       // off the grid
            TmpRect<int>(64, 128, 299, 259),     // on the grid, not at the origin
        };
        for (const bool packed : {true, false}) {
            VQGlobal::SetProcessorFlags(packed, packed);
            for (const TmpRect<int>& r : regions) {
                for (const int f : {2, 3, 5, 16, 64}) {
                    const std::string what = kind + (packed ? " packed" : " scalar") + " factor " +
                                             std::to_string(f) + " region " + std::to_string(r.x1) + "," +
                                             std::to_string(r.y1);
                    std::unique_ptr<FBitmap> fast(RenderReducedRGBByTiles(*a, f, &r, true, true, &stats));
                    std::unique_ptr<FBitmap> whole(RenderReducedRGBByTiles(*b, f, &r, true, false));
                    testing::ExpectSameReducedCopy(fast.get(), whole.get(), what);
                    ExpectSameChangeMaps(*a, *b, what);
                }
            }
        }
        return stats;
    }
};

// Groups of the kinds worked out at the picked pixels: gray and RGB grid
// leaves of both depths and groups of them, off the grid and of odd sizes,
// under masks (soft, hard, noise), companions and opacities, over one
// another.
TEST_F(GroupReductionTest, AdmittedKindsAndMixesAreSampledAndEqual) {
    struct Case {
        const char* what;
        Make make;
    };
    const Case cases[] = {
        {"label: background, picture off the grid, ring frame, soft shapes",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(Rgb(kW, kH, 8, 1, 2), false);
             g->AddChild(At(Rgb(180, 150, 8, 4, 0), 37, 51), false);
             g->AddChild(Masked(Rgb(kW, kH, 8, 7, 1), 1), false);
             g->AddChild(At(Masked(Rgb(200, 150, 16, 10, 1), 0), 61, 97), false);
             return g;
         }},
        {"a hard mask off the grid: uniform blocks either side of its edge, over a background and alone",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(Rgb(kW, kH, 8, 44, 2), false);
             g->AddChild(At(Masked(Rgb(kW, kH, 8, 45, 0), 3), 19, 23), false);
             auto* alone = new FBitmapGroup(kW, kH, 0);
             alone->AddChild(At(Masked(Rgb(kW, kH, 16, 46, 1), 3), 83, 5), false);
             g->AddChild(alone, false);
             return g;
         }},
        {"partial coverage: no background, opacity, noise mask, companion",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             FBitmap* soft = At(Masked(Rgb(230, 190, 16, 13, 2), 0), 45, 30);
             soft->opacity = 0x9000;
             g->AddChild(soft, false);
             g->AddChild(At(Masked(Rgb(150, 170, 8, 16, 0), 2), -19, 77), false);
             FBitmap* lit = At(Rgb(120, 100, 8, 19, 2), 170, 150);
             lit->SetCompanion(At(Gray(90, 70, 8, 22, 0), 11, 5), false);
             g->AddChild(lit, false);
             g->AddChild(At(Masked(Rgb(160, 64, 8, 23, 1), 3), 5, 200), false);
             return g;
         }},
        {"gray group of both depths under a group opacity",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(Gray(kW, kH, 16, 25, 2), false);
             g->AddChild(At(Masked(Gray(170, 140, 8, 26, 0), 0), 33, 44), false);
             g->AddChild(At(Masked(Gray(140, 120, 16, 27, 1), 3), 150, 3), false);
             g->opacity = 0xC000;
             return g;
         }},
        {"one visible child of two, the other hidden",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(At(Masked(Rgb(250, 200, 8, 28, 2), 0), 9, 21), false);
             FBitmap* hidden = Rgb(kW, kH, 8, 29, 0);
             hidden->visible = false;
             g->AddChild(hidden, false);
             return g;
         }},
        {"a multiplied layer at the bottom, alone in most of its tiles",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             FBitmap* bottom = At(Rgb(260, 220, 8, 32, 2), 21, 13);
             bottom->blendType = 2;
             g->AddChild(bottom, false);
             g->AddChild(At(Masked(Rgb(90, 80, 16, 33, 1), 0), 150, 120), false);
             return g;
         }},
        {"nested groups, off the grid, under opacities, three deep",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(Rgb(kW, kH, 8, 34, 2), false);
             auto* inner = At(new FBitmapGroup(220, 190, 0), 27, 19);
             inner->AddChild(At(Masked(Rgb(180, 150, 8, 35, 0), 0), 11, 9), false);
             inner->AddChild(At(Masked(Rgb(120, 100, 16, 36, 1), 3), 70, 60), false);
             inner->opacity = 0xB000;
             auto* deeper = At(new FBitmapGroup(100, 90, 0), 100, 80);
             deeper->AddChild(Masked(Rgb(100, 90, 8, 37, 0), 1), false);
             inner->AddChild(deeper, false);
             g->AddChild(inner, false);
             auto* alone = At(new FBitmapGroup(90, 80, 0), 200, 150);
             alone->AddChild(At(Masked(Rgb(90, 80, 8, 38, 2), 0), 0, 0), false);
             g->AddChild(alone, false);
             return g;
         }},
        {"packed blocks: a background packed whole, one plane of a picture off the grid packed, nested",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             FBitmap* background = Rgb(kW, kH, 8, 39, 0);
             background->Compress();
             g->AddChild(background, false);
             auto* inner = At(new FBitmapGroup(240, 200, 0), 17, 11);
             FBitmap* picture = At(Rgb(200, 170, 16, 40, 2), 29, 13);
             picture->GetPlane(1)->Compress();
             inner->AddChild(picture, false);
             inner->AddChild(At(Masked(Rgb(150, 120, 8, 43, 0), 0), 60, 40), false);
             g->AddChild(inner, false);
             return g;
         }},
        {"colours filled whole (uniform grids) through masks, over a background and a picture, gray too",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(Rgb(kW, kH, 8, 47, 2), false);
             g->AddChild(At(Rgb(170, 140, 8, 48, 0), 41, 57), false);
             g->AddChild(Masked(Filled(new FBitmapRGB(kW, kH, 0, 8, true), 49), 1), false);
             g->AddChild(At(Masked(Filled(new FBitmapRGB(200, 180, 0, 16, true), 50), 0), 23, 31), false);
             return g;
         }},
        {"a gray colour filled whole through a mask, nested",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(Gray(kW, kH, 8, 51, 2), false);
             auto* inner = At(new FBitmapGroup(250, 220, 0), 9, 14);
             inner->AddChild(At(Masked(Filled(FBitmap::CreateNBit(150, 130, 0, 8, nullptr), 52), 0), 70, 50), false);
             g->AddChild(inner, false);
             return g;
         }},
        {"more colour planes than are read ahead: twelve soft-masked pictures over a background",
         [] {
             auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
             g->AddChild(Rgb(kW, kH, 8, 53, 0), false);
             for (int i = 0; i < 12; ++i)
                 g->AddChild(At(Masked(Rgb(150, 130, i % 2 ? 16 : 8, 54 + i, 0), 0), 11 * i, 9 * i), false);
             return g;
         }},
        {"a group smaller than its children",
         [] {
             auto g = std::make_unique<FBitmapGroup>(200, 170, 0);
             g->AddChild(At(Rgb(260, 230, 16, 30, 0), -13, -9), false);
             g->AddChild(At(Masked(Rgb(150, 150, 8, 31, 1), 1), 120, 100), false);
             return g;
         }},
    };
    int maskedAtSamples = 0;
    for (const Case& c : cases) {
        const ReducedCopyStats stats = ExpectSameOverAll(c.make, c.what);
        EXPECT_GT(stats.sampledTiles, 0) << c.what;
        maskedAtSamples += stats.maskWeightsAtSamples;
    }
    // Masked layers over opaque ones read their weights at the picked samples.
    EXPECT_GT(maskedAtSamples, 0);
}

// Random mixes of the admitted kinds with a few others among them: sizes,
// places, masks, companions, opacities, blend types and visibility drawn at
// random, the copies compared over factors and regions.
TEST_F(GroupReductionTest, RandomMixesAgree) {
    int sampled = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const Make make = [seed] {
            std::mt19937 rng(seed);
            const auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
            auto g = std::make_unique<FBitmapGroup>(pick(150, kW), pick(120, kH), 0);
            const int children = pick(2, 5);
            for (int i = 0; i < children; ++i) {
                const int w = pick(40, 320), h = pick(40, 280);
                FBitmap* l = At(Rgb(w, h, pick(0, 1) ? 8 : 16, seed * 10 + i, pick(0, 2)), pick(-40, 200), pick(-40, 200));
                if (pick(0, 2) != 0) Masked(l, pick(0, 3));
                if (pick(0, 5) == 0) l->SetCompanion(At(Gray(pick(20, 200), pick(20, 200), 8, seed + i, 0), 3, 7), false);
                const int o = pick(0, 5);
                l->opacity = o == 0 ? 0x8000 : o == 1 ? 0x3001 : 0xFFFF;
                const int b = pick(0, 7);
                l->blendType = b == 0 ? 2 : b == 1 ? 4096 : 1;
                l->visible = pick(0, 7) != 0;
                if (pick(0, 4) == 0) {
                    auto* wrap = new FBitmapGroup(pick(40, 320), pick(40, 280), 0);
                    wrap->offset = TmpPoint<int>(pick(-20, 60), pick(-20, 60));
                    wrap->AddChild(l, false);
                    if (pick(0, 1)) wrap->AddChild(At(Masked(Rgb(90, 70, 8, seed + 77, 0), 0), 5, 9), false);
                    wrap->opacity = pick(0, 1) ? 0xFFFF : 0xD000;
                    l = wrap;
                }
                g->AddChild(l, false);
            }
            if (pick(0, 3) == 0) g->opacity = 0xA000;
            return g;
        };
        sampled += ExpectSameOverAll(make, "random tree " + std::to_string(seed)).sampledTiles;
    }
    EXPECT_GT(sampled, 0);
}

// A normal child over a changed one below it and an unchanged one above
// splits the compositor's runs: those tiles take the tile path, and both
// trees meet the same bits afterwards.
TEST_F(GroupReductionTest, ChangedChildrenInTheMiddleTakeTheTilePath) {
    const Make make = [] {
        auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
        g->AddChild(Rgb(kW, kH, 8, 40, 2), false);
        g->AddChild(At(Masked(Rgb(200, 160, 8, 41, 0), 1), 30, 40), false);
        g->AddChild(At(Masked(Rgb(180, 150, 16, 42, 1), 0), 90, 70), false);
        return g;
    };
    const std::unique_ptr<FBitmap> a = make(), b = make();
    const TmpRect<int> whole(0, 0, kW - 1, kH - 1);
    ReducedCopyStats first;
    std::unique_ptr<FBitmap> fa(RenderReducedRGBByTiles(*a, 2, &whole, true, true, &first));
    std::unique_ptr<FBitmap> fb(RenderReducedRGBByTiles(*b, 2, &whole, true, false));
    testing::ExpectSameReducedCopy(fa.get(), fb.get(), "first");
    ExpectSameChangeMaps(*a, *b, "first");
    EXPECT_EQ(first.wholeTiles, 0);

    // Child 1 changes over a few tiles: its bits are set, the others' not.
    for (FBitmap* tree : {a.get(), b.get()}) (*tree)[1]->InvalidateRect(TmpRect<int>(10, 10, 150, 100), true);
    ReducedCopyStats second;
    std::unique_ptr<FBitmap> sa(RenderReducedRGBByTiles(*a, 3, &whole, true, true, &second));
    std::unique_ptr<FBitmap> sb(RenderReducedRGBByTiles(*b, 3, &whole, true, false));
    testing::ExpectSameReducedCopy(sa.get(), sb.get(), "after the change");
    ExpectSameChangeMaps(*a, *b, "after the change");
    EXPECT_GT(second.wholeTiles, 0);
    EXPECT_GT(second.sampledTiles, 0);
}

// Tiles where a layer the sampling does not work out takes part go whole,
// and the copy is still the tile path's.
TEST_F(GroupReductionTest, TilesWithOtherKindsTakeTheTilePath) {
    struct Case {
        const char* what;
        std::function<FBitmap*()> top;
    };
    const Case cases[] = {
        {"a multiplied layer", [] { FBitmap* l = At(Rgb(150, 120, 8, 50, 0), 40, 30); l->blendType = 2; return l; }},
        {"a blend module", [] { FBitmap* l = At(Rgb(150, 120, 8, 51, 0), 40, 30); l->blendType = 4096; return l; }},
        {"an opacity without a mask (uniform partial weights)",
         [] { FBitmap* l = At(Rgb(150, 120, 16, 52, 2), 40, 30); l->opacity = 0x8000; return l; }},
        {"a gray layer in an RGB group", [] { return At(Gray(150, 120, 8, 53, 0), 40, 30); }},
        {"a 1-bit layer", [] { return At(Gray(150, 120, 1, 54, 0), 40, 30); }},
        {"an index layer", [] { FBitmap* l = At(new FBitmapIndex(150, 120, 0), 40, 30); return l; }},
        {"an RGB layer with a moved plane",
         [] { FBitmap* l = At(Rgb(150, 120, 8, 55, 0), 40, 30); l->GetPlane(2)->offset = TmpPoint<int>(3, 1); return l; }},
        {"an RGB layer with a hidden plane",
         [] { FBitmap* l = At(Rgb(150, 120, 8, 56, 0), 40, 30); l->GetPlane(1)->visible = false; return l; }},
        {"a group holding a multiplied layer",
         [] {
             auto* inner = At(new FBitmapGroup(150, 120, 0), 40, 30);
             inner->AddChild(Rgb(150, 120, 8, 57, 2), false);
             FBitmap* l = At(Masked(Rgb(100, 90, 8, 58, 0), 0), 20, 10);
             l->blendType = 2;
             inner->AddChild(l, false);
             return static_cast<FBitmap*>(inner);
         }},
    };
    for (const Case& c : cases) {
        const auto make = [&] {
            auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
            g->AddChild(Rgb(kW, kH, 8, 60, 2), false);
            g->AddChild(c.top(), false);
            return g;
        };
        const ReducedCopyStats stats = ExpectSameOverAll(make, c.what);
        EXPECT_GT(stats.wholeTiles, 0) << c.what;
        EXPECT_GT(stats.sampledTiles, 0) << c.what;  // the tiles beside it
    }
}

// Groups the sampling leaves alone altogether (a filter layer among the
// children, a root compositing at 8 bits), and a cached tile.
TEST_F(GroupReductionTest, ExcludedGroupsKeepTheTilePath) {
    const auto base = [] {
        auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
        g->AddChild(Rgb(kW, kH, 8, 70, 2), false);
        g->AddChild(At(Masked(Rgb(150, 120, 8, 71, 0), 0), 40, 30), false);
        return g;
    };
    {
        const auto make = [&] {
            auto g = base();
            g->AddChild(new FBitmapFilterPixBlk(kW, kH, 1), false);
            return g;
        };
        EXPECT_EQ(ExpectSameOverAll(make, "filter layer").sampledTiles, 0);
    }
    {
        // A tile whose whole run is cached goes whole (the cache stands in,
        // here with a composite of its own); the others are worked out.
        const auto make = [&] {
            auto g = base();
            PixBlk16Planes planes;
            PixBlk16 alpha(0);
            g->CompositeTile(planes, alpha, {64, 64}, true);
            PixBlk16Planes own;
            for (const std::uint16_t v : {0x1234, 0x5678, 0x9ABC}) own.Add(PixBlk16(v));
            g->displayCache->Insert16(0, g->Count() - 1, 1.0f, {1, 1}, own, PixBlk16(0xFFFF));
            return g;
        };
        const ReducedCopyStats stats = ExpectSameOverAll(make, "cached composites");
        EXPECT_GT(stats.wholeTiles, 0);
        EXPECT_GT(stats.sampledTiles, 0);
    }
    {
        const auto make = [&] {
            auto root = std::make_unique<FBitmapRoot>(kW, kH);
            root->SetFlagByte(2);
            FBitmap* g = base().release();
            root->AddChild(g, false);
            return root;
        };
        // The root itself is unbounded (no copy); its group child is what a
        // thumbnail of the group meets.
        const std::unique_ptr<FBitmap> a = make(), b = make();
        ReducedCopyStats stats;
        const TmpRect<int> whole(0, 0, kW - 1, kH - 1);
        std::unique_ptr<FBitmap> fast(RenderReducedRGBByTiles(*(*a)[0], 5, &whole, true, true, &stats));
        std::unique_ptr<FBitmap> slow(RenderReducedRGBByTiles(*(*b)[0], 5, &whole, true, false));
        testing::ExpectSameReducedCopy(fast.get(), slow.get(), "root at 8 bits");
        EXPECT_EQ(stats.sampledTiles, 0);
    }
}

// A label's own tree is an unbounded root ("Data" with the layers, "System"
// holding a hidden group) that the document flattens into an 8-bit RGB layer
// before thumbnailing it. The sampled flat reduction gives the same copy and
// thumbnail and leaves the same change bits, also where the picks do not
// reach the last row of tiles (257 = 2 x 128 + 1).
TEST_F(GroupReductionTest, FlattenedRootsAgree) {
    const auto label = [](int w, int h, std::uint32_t seed, bool eightBitRoot) {
        return [=] {
            auto root = std::make_unique<FBitmapRoot>(w, h);
            auto* data = new FBitmapGroup(w, h, 1);
            data->AddChild(Rgb(w, h, 8, seed, 2), false);
            data->AddChild(At(Masked(Rgb(180, 150, 8, seed + 1, 0), 0), 37, 51), false);
            data->AddChild(Masked(Rgb(w, h, 8, seed + 2, 1), 1), false);
            FBitmap* soft = At(Masked(Rgb(140, 120, 16, seed + 3, 1), 2), 120, 90);
            soft->opacity = 0xC000;
            data->AddChild(soft, false);
            root->AddChild(data, false);
            auto* system = new FBitmapGroup(w, h, 1);
            auto* select = new FBitmapGroup(w, h, 1);
            select->visible = false;
            system->AddChild(select, false);
            root->AddChild(system, false);
            if (eightBitRoot) root->SetFlagByte(2);
            return std::unique_ptr<FBitmap>(std::move(root));
        };
    };
    struct Case {
        const char* what;
        Make make;
        bool sampled;
    };
    const Case cases[] = {
        {"label 301 x 257", label(301, 257, 90, false), true},
        {"label 250 x 199 without a background",
         [] {
             auto root = std::make_unique<FBitmapRoot>(250, 199);
             auto* data = new FBitmapGroup(250, 199, 1);
             data->AddChild(At(Masked(Rgb(200, 150, 8, 95, 0), 0), 20, 30), false);
             data->AddChild(At(Masked(Rgb(120, 100, 16, 96, 2), 3), 100, 60), false);
             root->AddChild(data, false);
             return std::unique_ptr<FBitmap>(std::move(root));
         },
         true},
        {"label composited at 8 bits", label(301, 257, 97, true), false},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<FBitmap> a = c.make(), b = c.make();
        ReducedCopyStats stats;
        for (const bool packed : {true, false}) {
            VQGlobal::SetProcessorFlags(packed, packed);
            for (const int f : {2, 3, 16}) {
                const std::string what = std::string(c.what) + (packed ? " packed" : " scalar") + " factor " +
                                         std::to_string(f);
                std::unique_ptr<FBitmap> fast(RenderReducedFlatRGB(*a, f, true, &stats));
                std::unique_ptr<FBitmap> whole(RenderReducedFlatRGB(*b, f, false));
                testing::ExpectSameReducedCopy(fast.get(), whole.get(), what);
                ExpectSameChangeMaps(*a, *b, what);
            }
            std::unique_ptr<FBitmap> fast(RenderFlatThumbnailRGB(*a, 64, 64, true));
            std::unique_ptr<FBitmap> whole(RenderFlatThumbnailRGB(*b, 64, 64, false));
            testing::ExpectSameReducedCopy(fast.get(), whole.get(), std::string(c.what) + " thumbnail");
        }
        if (c.sampled)
            EXPECT_GT(stats.sampledTiles, 0) << c.what;
        else
            EXPECT_EQ(stats.sampledTiles, 0) << c.what;
    }
}

}  // namespace reduced_copy_group_test
}  // namespace VQ
