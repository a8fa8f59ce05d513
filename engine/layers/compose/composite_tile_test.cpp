#include <gtest/gtest.h>

#include <memory>

#include "engine/blend/blend_install.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/sample_layer.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace composite_tile_test {

using testing_layers::SampleLayer;

constexpr int kDarken = 6;

// A gray layer that counts its colour reads, so tests see what was composited.
class CountingLayer : public SampleLayer {
public:
    CountingLayer(int w, int h, std::uint16_t value) : SampleLayer(w, h) { FillRect(0, 0, w - 1, h - 1, value); }
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> p) override {
        ++reads;
        SampleLayer::GetTileChannelsRaw(out, p);
    }
    int reads = 0;
};

// A filter layer that inverts the colour below it wherever its mask is set.
class InvertFilter : public CountingLayer {
public:
    InvertFilter(int w, int h) : CountingLayer(w, h, 0xFFFF) {}
    bool IsFilterLayer() override { return true; }
    void ApplyOnCompose(PixBlk16Planes& planes, PixBlk16&, const PixBlk16& mask, TmpPoint<int>,
                        const FColors&) override {
        ++hooks;
        if (mask.IsEmpty()) return;
        for (int i = 0; i < planes.count; ++i) planes.plane[i].Invert();
    }
    int hooks = 0;
};

class CompositeTileTest : public ::testing::Test {
protected:
    void SetUp() override { InstallBlendKernels(); }

    template <class L = CountingLayer>
    L* Add(FBitmap& parent, std::uint16_t value, int w = 64, int h = 64) {
        auto* layer = new L(w, h, value);
        parent.AddChild(layer, false);
        return layer;
    }
};

struct Tile {
    PixBlk16Planes planes;
    PixBlk16 alpha{0};
};

Tile Composite(FBitmap& layer, TmpPoint<int> p, bool store) {
    Tile t;
    layer.CompositeTile(t.planes, t.alpha, p, store);
    return t;
}

TEST_F(CompositeTileTest, GroupOfMaskedTranslucentAndBlendedChildrenMatchesHandResult) {
    FBitmapGroup group(64, 64, 0);
    Add(group, 0xC000);
    // Half opacity, masked to the left half: mixes halfway to 0x4000 there.
    CountingLayer* veil = Add(group, 0x4000);
    veil->opacity = 0x8000;
    auto* mask = new SampleLayer(64, 64);
    mask->FillRect(0, 0, 31, 63, 0xFFFF);
    veil->SetMaskLayer(mask, false);
    // Darken over the right half only.
    CountingLayer* dark = Add(group, 0x6000, 32, 64);
    dark->offset = TmpPoint<int>(32, 0);
    dark->blendType = kDarken;
    group.opacity = 0x8000;

    for (TmpPoint<int> p : {TmpPoint<int>(0, 0), TmpPoint<int>(0, 0)}) {  // the second from the cache
        Tile t = Composite(group, p, true);
        ASSERT_EQ(t.planes.count, 1);
        EXPECT_EQ(t.alpha.GetPixel(0, 0), 0x8000);
        EXPECT_EQ(t.alpha.GetPixel(63, 63), 0x8000);
        for (int y : {0, 40, 63}) {
            EXPECT_NEAR(t.planes.plane[0].GetPixel(5, y), 0x8000, 2);
            EXPECT_NEAR(t.planes.plane[0].GetPixel(31, y), 0x8000, 2);
            EXPECT_EQ(t.planes.plane[0].GetPixel(32, y), 0x6000);
            EXPECT_EQ(t.planes.plane[0].GetPixel(63, y), 0x6000);
        }
    }
    // A tile that does not start on the grid agrees with the aligned one.
    Tile shifted = Composite(group, {16, 0}, true);
    EXPECT_NEAR(shifted.planes.plane[0].GetPixel(0, 0), 0x8000, 2);
    EXPECT_EQ(shifted.planes.plane[0].GetPixel(16, 0), 0x6000);
    EXPECT_EQ(shifted.alpha.GetPixel(48, 0), 0);  // beyond the group's right edge
}

TEST_F(CompositeTileTest, GroupShortcutsStillApplyTheGroupsOwnAlpha) {
    FBitmapGroup group(64, 64, 0);
    CountingLayer* only = Add(group, 0x3000, 128, 64);
    CountingLayer* hidden = Add(group, 0x9000);
    hidden->visible = false;
    group.opacity = 0x8000;

    Tile t = Composite(group, {0, 0}, false);
    ASSERT_EQ(t.planes.count, 1);
    EXPECT_EQ(t.planes.plane[0].GetPixel(10, 10), 0x3000);
    EXPECT_EQ(t.alpha.GetPixel(10, 10), 0x8000);
    EXPECT_EQ(hidden->reads, 0);
    // The child reaches beyond the group, which still clips it.
    EXPECT_EQ(Composite(group, {32, 0}, false).alpha.GetPixel(40, 0), 0);

    // No visible child: empty alpha, planes as passed.
    only->visible = false;
    Tile none;
    none.planes.Reset(2);
    none.planes.plane[0] = PixBlk16(0x1234);
    group.CompositeTile(none.planes, none.alpha, {0, 0}, false);
    EXPECT_TRUE(none.alpha.IsEmpty());
    EXPECT_EQ(none.planes.count, 2);
    EXPECT_EQ(none.planes.plane[0].Uniform(), 0x1234);
}

TEST_F(CompositeTileTest, OutsideAndAlphaLessTiles) {
    SampleLayer gray(64, 64);
    Tile outside;
    outside.planes.Reset(1);
    outside.planes.plane[0] = PixBlk16(0x4321);
    gray.CompositeTile(outside.planes, outside.alpha, {64, 0}, false);
    EXPECT_TRUE(outside.alpha.IsEmpty());
    EXPECT_EQ(outside.planes.plane[0].Uniform(), 0x4321);
    gray.CompositeTile(outside.planes, outside.alpha, {-64, 0}, false);
    EXPECT_TRUE(outside.alpha.IsEmpty());

    struct Case {
        int mode;
        int channels;
    };
    for (const Case c : {Case{ColorModeGray, 1}, Case{ColorModeRGB, 3}, Case{ColorModeCMYK, 4}}) {
        SampleLayer layer(64, 64);
        layer.colorSpace.SetMode(c.mode, nullptr, false);
        layer.colorSpaceDirty = false;
        layer.opacity = 0;
        Tile t = Composite(layer, {0, 0}, false);
        EXPECT_TRUE(t.alpha.IsEmpty());
        ASSERT_EQ(t.planes.count, c.channels) << c.mode;
        for (int i = 0; i < c.channels; ++i) EXPECT_TRUE(t.planes.plane[i].IsEmpty());
    }
}

TEST_F(CompositeTileTest, FullNormalChildHidesWhatIsBelowAndEmptyChildIsSkipped) {
    FBitmapGroup group(64, 64, 0);
    CountingLayer* below = Add(group, 0x1000);
    CountingLayer* empty = Add(group, 0x2000);
    empty->opacity = 0;
    CountingLayer* top = Add(group, 0x7000);
    Tile t = Composite(group, {0, 0}, false);
    EXPECT_EQ(t.planes.plane[0].GetPixel(0, 0), 0x7000);
    EXPECT_EQ(t.alpha.Uniform(), 0xFFFF);
    EXPECT_EQ(below->reads, 0);
    EXPECT_EQ(empty->reads, 0);
    EXPECT_EQ(top->reads, 1);

    // A translucent top child lets the one below take part.
    top->opacity = 0x8000;
    t = Composite(group, {0, 0}, false);
    EXPECT_EQ(below->reads, 1);
    EXPECT_NEAR(t.planes.plane[0].GetPixel(0, 0), 0x4000, 2);
}

TEST_F(CompositeTileTest, FilterLayersNeedSomethingBelowUnlessAlone) {
    // The only visible filter layer applies even at the bottom; with two,
    // the bottom one is ignored. The upper one is met in the run list (one
    // run) and, once the bottom changed, as a run of its own.
    for (bool second : {false, true}) {
        FBitmapGroup group(64, 64, 0);
        auto* bottom = new InvertFilter(64, 64);
        group.AddChild(bottom, false);
        Add(group, 0x3000)->opacity = 0x8000;
        InvertFilter* upper = nullptr;
        if (second) {
            upper = new InvertFilter(64, 64);
            group.AddChild(upper, false);
        }
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2) bottom->InvalidateAll(true);
            bottom->hooks = 0;
            Tile t = Composite(group, pass == 0 ? TmpPoint<int>(16, 0) : TmpPoint<int>(0, 0), false);
            EXPECT_EQ(bottom->hooks, second ? 0 : 1) << pass;
            EXPECT_EQ(t.alpha.GetPixel(0, 0), 0x8000) << pass;
            if (upper) {
                EXPECT_EQ(upper->hooks, 1) << pass;
                EXPECT_EQ(t.planes.plane[0].GetPixel(0, 0), 0xFFFF - 0x3000) << pass;
                upper->hooks = 0;
            }
        }
    }
}

TEST_F(CompositeTileTest, RunsAreCachedAndOnlyChangedRunsRecomposited) {
    FBitmapGroup group(64, 64, 0);
    CountingLayer* c[5];
    for (int i = 0; i < 5; ++i) {
        c[i] = Add(group, static_cast<std::uint16_t>(0x2000 + 0x1000 * i));
        c[i]->opacity = 0xC000;  // translucent, so every child is read
    }
    c[3]->blendType = kDarken;
    const auto reads = [&] {
        int r[5];
        for (int i = 0; i < 5; ++i) r[i] = c[i]->reads, c[i]->reads = 0;
        return std::vector<int>(r, r + 5);
    };

    Tile first = Composite(group, {0, 0}, true);
    EXPECT_EQ(reads(), std::vector<int>({1, 1, 1, 1, 1}));
    Tile again = Composite(group, {0, 0}, true);
    EXPECT_EQ(reads(), std::vector<int>({0, 0, 0, 0, 0}));
    EXPECT_EQ(again.planes.plane[0].GetPixel(0, 0), first.planes.plane[0].GetPixel(0, 0));
    EXPECT_EQ(again.alpha.Uniform(), first.alpha.Uniform());

    // A change to the bottom child: normal neighbours share a run, the
    // darkened child and the one above it get runs of their own.
    c[0]->InvalidateAll(true);
    Tile changed = Composite(group, {0, 0}, true);
    EXPECT_EQ(reads(), std::vector<int>({1, 1, 1, 1, 1}));
    PixBlk16Planes cp;
    PixBlk16 ca;
    EXPECT_TRUE(group.displayCache->Lookup16(1, 2, 1.0f, {0, 0}, cp, ca));
    EXPECT_FALSE(group.displayCache->Lookup16(3, 4, 1.0f, {0, 0}, cp, ca));
    EXPECT_TRUE(group.displayCache->Lookup16(0, 4, 1.0f, {0, 0}, cp, ca));  // the whole range
    EXPECT_NEAR(changed.planes.plane[0].GetPixel(0, 0), first.planes.plane[0].GetPixel(0, 0), 2);

    // A change to child 2 drops the runs covering it only: {0, 1} is kept
    // once stored and answers the next time.
    c[2]->InvalidateAll(true);
    Composite(group, {0, 0}, true);
    reads();
    c[2]->InvalidateAll(true);
    Tile cached = Composite(group, {0, 0}, true);
    EXPECT_EQ(reads(), std::vector<int>({0, 0, 1, 1, 1}));
    EXPECT_NEAR(cached.planes.plane[0].GetPixel(0, 0), first.planes.plane[0].GetPixel(0, 0), 2);

    // Without storeInCache nothing new is stored, and unaligned tiles never
    // touch the cache.
    group.displayCache->InvalidateAll(-1);
    Composite(group, {0, 0}, false);
    EXPECT_EQ(group.displayCache->StoredCount(), 0);
    Composite(group, {8, 0}, true);
    EXPECT_EQ(group.displayCache->StoredCount(), 0);
}

TEST_F(CompositeTileTest, ChangesAfterTheParentGrewAreNotAnsweredFromTheCache) {
    FBitmapGroup group(64, 64, 0);
    Add(group, 0x1000, 128, 64);
    CountingLayer* top = Add(group, 0x2000, 128, 64);
    top->opacity = 0x8000;
    Composite(group, {0, 0}, true);
    group.SetSize(128, 64);
    const std::uint16_t before = Composite(group, {64, 0}, true).planes.plane[0].GetPixel(0, 0);
    top->FillRect(0, 0, 127, 63, 0x6000);
    top->InvalidateAll(true);
    const std::uint16_t after = Composite(group, {64, 0}, true).planes.plane[0].GetPixel(0, 0);
    EXPECT_NEAR(before, 0x1800, 2);
    EXPECT_NEAR(after, 0x3800, 2);
}

TEST_F(CompositeTileTest, CacheEntriesAreKeyedAndReplacedLeastRecentlyUsed) {
    SampleLayer layer(128, 64);
    TileDisplayCache cache(&layer);
    PixBlk16Planes planes;
    planes.Add(PixBlk16(0x1111));
    for (int i = 0; i < 5; ++i) cache.Insert16(i, i + 1, 1.0f, {1, 0}, planes, PixBlk16(0xFFFF));
    EXPECT_EQ(cache.StoredCount(), 4);
    PixBlk16Planes out;
    PixBlk16 alpha;
    EXPECT_FALSE(cache.Lookup16(0, 1, 1.0f, {1, 0}, out, alpha));  // the oldest went
    EXPECT_TRUE(cache.Lookup16(4, 5, 1.0f, {1, 0}, out, alpha));
    EXPECT_EQ(out.plane[0].Uniform(), 0x1111);
    EXPECT_FALSE(cache.Lookup16(4, 5, 0.5f, {1, 0}, out, alpha));
    EXPECT_FALSE(cache.Lookup16(4, 5, 1.0f, {2, 0}, out, alpha));
    EXPECT_FALSE(cache.Lookup16(4, 300, 1.0f, {1, 0}, out, alpha));
    cache.Insert16(-1, 300, 1.0f, {1, 0}, planes, PixBlk16(0));
    cache.Insert16(0, 1, 1.0f, {-1, 0}, planes, PixBlk16(0));
    EXPECT_EQ(cache.StoredCount(), 4);
    cache.InvalidateChild(1.0f, {1, 0}, 3);  // drops {2, 3} and {3, 4}
    EXPECT_EQ(cache.StoredCount(), 2);

    FBitmap* unboundedOwner = new SampleLayer(0, 0);
    unboundedOwner->unbounded = true;
    TileDisplayCache none(unboundedOwner);
    none.Insert16(0, 1, 1.0f, {0, 0}, planes, PixBlk16(0));
    EXPECT_EQ(none.StoredCount(), 0);
    delete unboundedOwner;
}

TEST_F(CompositeTileTest, LumaTileAndBlocksFillState) {
    FBitmapGroup group(128, 64, 0);
    CountingLayer* a = Add(group, 0x8000);
    a->opacity = 0x8000;
    Add(group, 0x8000, 1, 1)->visible = false;
    PixBlk16 luma;
    group.GetLumaTile(luma, {0, 0});
    EXPECT_EQ(luma.Uniform(), 0x4000);
    group.GetLumaTile(luma, {64, 0});
    EXPECT_TRUE(luma.IsEmpty());

    // Layers without a single-block store read their luminance, and so do
    // companions.
    PixBlk16 read(0);
    group.GetTile(read, {0, 0});
    EXPECT_EQ(read.Uniform(), 0x4000);
    SampleLayer holder(64, 64);
    holder.FillRect(0, 0, 63, 63, 0x1000);
    FBitmapGroup* companion = new FBitmapGroup(64, 64, 0);
    Add(*companion, 0xFFFF)->opacity = 0x4000;
    holder.SetCompanion(companion, false);
    PixBlk16 alpha(0);
    holder.GetAlphaTile(alpha, {0, 0}, FBitmap::kAlphaAll);
    EXPECT_EQ(alpha.Uniform(), 0x4000);

    a->opacity = 0xFFFF;
    EXPECT_EQ(group.GetBlocksFillState({0, 0}, 1, 1), kFillFull);
    EXPECT_EQ(group.GetBlocksFillState({64, 0}, 1, 1), kFillEmpty);
    EXPECT_EQ(group.GetBlocksFillState({0, 0}, 2, 1), kFillMixed);
}

TEST_F(CompositeTileTest, TreesAskingFor8BitCompositingGoThroughTheInstalledCompositor) {
    static int calls = 0;
    calls = 0;
    const auto fake = [](FBitmap&, PixBlk8Planes& planes, PixBlk8& alpha, TmpPoint<int>, int factor, float scale,
                         bool) {
        ++calls;
        EXPECT_EQ(factor, 1);
        EXPECT_EQ(scale, 0.0f);
        planes.Reset(2);
        planes.plane[0] = PixBlk8(0x8080);
        alpha = PixBlk8(0xFFFF);
    };
    FBitmapRoot root(64, 64);
    CountingLayer* child = Add(root, 0x2000);
    const FBitmap::DisplayTile8Compositor saved = FBitmap::SetDisplayTile8Compositor(fake);

    Tile t16 = Composite(*child, {0, 0}, false);  // composite mode 0: the 16-bit path
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(t16.planes.plane[0].Uniform(), 0x2000);

    root.SetFlagByte(2);
    Tile t8 = Composite(*child, {0, 0}, false);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(t8.planes.count, 2);
    EXPECT_EQ(t8.planes.plane[0].Uniform(), 0x8080);
    EXPECT_TRUE(t8.planes.plane[1].IsEmpty());
    EXPECT_EQ(t8.alpha.Uniform(), 0xFFFF);

    // Without an 8-bit compositor installed, the 16-bit path serves.
    FBitmap::SetDisplayTile8Compositor(nullptr);
    EXPECT_EQ(Composite(*child, {0, 0}, false).planes.plane[0].Uniform(), 0x2000);
    FBitmap::SetDisplayTile8Compositor(saved);
}

// An opaque layer over an opaque one hands its planes to the composite as
// they are (shared, not copied); a masked layer drawn over them afterwards
// must change the composite only, never the layer's own pixels.
TEST_F(CompositeTileTest, OpaqueLayerOverOpaqueRunKeepsItsOwnPixels) {
    FBitmapGroup group(64, 64, 0);
    Add(group, 0x1000);
    // A grid layer, whose tiles are its stored blocks themselves.
    const auto savedMaker = FBitmap::SetNBitMaker(MakeTiledLayer);
    FBitmap* photo = FBitmap::CreateNBit(64, 64, 0, 16, nullptr);
    FBitmap::SetNBitMaker(savedMaker);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            photo->SetValueRaw({x, y}, static_cast<std::uint16_t>(x == y ? 0x100 * x : 0x3000), false);
    group.AddChild(photo, false);
    CountingLayer* top = Add(group, 0xF000);
    auto* mask = new SampleLayer(64, 64);
    mask->FillRect(0, 0, 15, 63, 0xFFFF);
    top->SetMaskLayer(mask, false);

    PixBlk16Planes own;
    photo->GetTileChannels(own, {0, 0});
    top->visible = false;
    const Tile under = Composite(group, {0, 0}, false);
    ASSERT_EQ(under.planes.count, 1);
    EXPECT_TRUE(own.plane[0].HasStorage());
    EXPECT_EQ(under.planes.plane[0].Storage(), own.plane[0].Storage());
    top->visible = true;

    for (int pass = 0; pass < 2; ++pass) {
        const Tile t = Composite(group, {0, 0}, false);
        ASSERT_EQ(t.planes.count, 1);
        EXPECT_TRUE(t.alpha.IsFullUniform());
        EXPECT_EQ(t.planes.plane[0].GetPixel(3, 40), 0xF000);   // under the mask
        EXPECT_EQ(t.planes.plane[0].GetPixel(40, 40), 0x2800);  // the photo's diagonal
        EXPECT_EQ(t.planes.plane[0].GetPixel(41, 40), 0x3000);
        photo->GetTileChannels(own, {0, 0});
        EXPECT_EQ(own.plane[0].GetPixel(3, 3), 0x0300);
        EXPECT_EQ(own.plane[0].GetPixel(3, 40), 0x3000);
    }
}

}  // namespace composite_tile_test
}  // namespace VQ
