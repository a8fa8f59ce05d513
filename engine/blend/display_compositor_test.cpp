/*
 * Exercises the display compositor through FBitmap's CompositeDisplayTile8/16, along with the two
 * free helpers MultiplyDisplayMask8 and SourcePosInChild. The test layers are gray 8-bit layers
 * that count their 8-bit tile reads, so a test can tell a freshly composited run from one served
 * by a group's display cache. Composite widens an 8-bit result into the same Tile shape as a
 * 16-bit one, so most cases run unchanged at both depths. The cache tests depend on call order: a
 * first composite with store set fills the cache, and only later composites can be checked for
 * zero reads.
 */
#include "engine/blend/display_compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ {
namespace {

// One whole source pixel in the 16.16 positions the compositor takes; for example, 10 * kPos is
// source x 10.
constexpr int kPos = 65536;
// Given to blendType so that the top child keeps the darker of itself and what lies below: 100
// over 200 gives 100, and 100 over 64 gives 64, as ThreeChildren relies on.
constexpr int kDarken = 6;

// A gray 8-bit layer that counts its tile reads, so tests see what was
// composited and what came from the cache.
class CountingGray : public FBitmap8Bit {
public:
    // The construction fill passes invalidate false; edits later in the tests pass true so the
    // compositor sees them.
    CountingGray(int w, int h, std::uint8_t value) : FBitmap8Bit(w, h, 0) { SetTo(value, false); }
    void SetTo(std::uint8_t value, bool invalidate) {
        ChannelValues c;
        // Widens the 8-bit gray to 16 bits: 100 * 257 = 25700, whose high byte is 100 again, the
        // value Tile::Colour reads back.
        c.SetSingle(static_cast<std::uint16_t>(value * 257));
        Fill(c, invalidate);
    }
    // Counts only 8-bit tile reads, so a test that zeroes reads and then composites can take zero
    // reads to mean every run came from the cache.
    void GetTile8Raw(PixBlk8& out, TmpPoint<int> p) override {
        ++reads;
        FBitmap8Bit::GetTile8Raw(out, p);
    }
    int reads = 0;
};

// A filter layer that inverts the colour below it wherever its mask is set.
class InvertFilter : public CountingGray {
public:
    InvertFilter(int w, int h) : CountingGray(w, h, 255) {}
    bool IsFilterLayer() override { return true; }
    // Inverts every plane only where its mask is not empty, so over a gray of 64 it gives 255 - 64
    // = 191; hooks counts each call, including those that do nothing.
    void ApplyOnCompose(PixBlk16Planes& planes, PixBlk16&, const PixBlk16& mask, TmpPoint<int>,
                        const FColors&) override {
        ++hooks;
        if (mask.IsEmpty()) return;
        for (int i = 0; i < planes.count; ++i) planes.plane[i].Invert();
    }
    int hooks = 0;
};

// A composite of either depth, the 8-bit one widened.
struct Tile {
    PixBlk16Planes planes;
    PixBlk16 alpha{0};
    // The high byte of plane 0, so a widened 8-bit result and a 16-bit one compare in the same
    // 0..255 units.
    int Colour(int x, int y) const { return planes.plane[0].GetPixel(x, y) >> 8; }
    int Alpha(int x, int y) const { return alpha.GetPixel(x, y) >> 8; }
};

// At 16 bits it composites straight into t; at 8 bits it composites into 8-bit blocks and widens
// each plane and the alpha. pos is in 16.16 source pixels, factor is the reduction, scale is used
// in the free-scale test with factor 0, and store lets runs go into the display cache.
Tile Composite(FBitmap& layer, bool eightBit, TmpPoint<int> pos, int factor, float scale, bool store) {
    Tile t;
    if (!eightBit) {
        layer.CompositeDisplayTile16(t.planes, t.alpha, pos, factor, scale, store);
        return t;
    }
    PixBlk8Planes planes;
    PixBlk8 alpha(0);
    layer.CompositeDisplayTile8(planes, alpha, pos, factor, scale, store);
    t.planes.Reset(planes.count);
    for (int i = 0; i < planes.count; ++i) t.planes.plane[i].FromPixBlk8(planes.plane[i]);
    t.alpha.FromPixBlk8(alpha);
    return t;
}

class DisplayCompositorTest : public testing_layers::TiledLayerTest {
protected:
    // The layer is created with new and handed to AddChild; the raw pointer is returned so a test
    // can still change its visibility, opacity or read count once it is in the tree.
    template <class L = CountingGray, class... Args>
    static L* Add(FBitmap& parent, Args... args) {
        auto* layer = new L(args...);
        parent.AddChild(layer, false);
        return layer;
    }
};

// With nothing to draw, the alpha comes back empty while the colour planes keep the count and
// value passed in. At factor 2 a display tile covers 128 source pixels, so x 256 lies past the
// 128-wide group and x -128 ends just before it.
TEST_F(DisplayCompositorTest, NothingToShowLeavesThePlanesAsPassed) {
    struct Case {
        const char* name;
        int visibleChildren;
        std::uint16_t opacity;
        TmpPoint<int> pos;
    };
    const Case cases[] = {
        {"no visible child", 0, 0xFFFF, {0, 0}},
        {"opacity 0", 2, 0, {0, 0}},
        {"tile beyond the group", 2, 0xFFFF, {128 * 2 * kPos, 0}},
        {"tile before the group", 2, 0xFFFF, {-128 * kPos, 0}},
    };
    for (const Case& c : cases) {
        for (const bool eightBit : {false, true}) {
            FBitmapGroup group(128, 128, 0);
            group.opacity = c.opacity;
            // The first visibleChildren of the two children are visible; the rest are hidden.
            for (int i = 0; i < 2; ++i) Add(group, 128, 128, 100)->visible = i < c.visibleChildren;
            Tile t;
            if (eightBit) {
                PixBlk8Planes planes;
                planes.Reset(1);
                planes.plane[0] = PixBlk8(0x1234);
                PixBlk8 alpha(0xFFFF);
                group.CompositeDisplayTile8(planes, alpha, c.pos, 2, 0.0f, true);
                EXPECT_TRUE(alpha.IsEmpty()) << c.name;
                EXPECT_EQ(planes.count, 1) << c.name;
                // Compared with what a PixBlk8 built from the same argument holds, rather than
                // with a literal.
                EXPECT_EQ(planes.plane[0].Uniform(), PixBlk8(0x1234).Uniform()) << c.name;
            } else {
                t.planes.Reset(1);
                t.planes.plane[0] = PixBlk16(0x1234);
                t.alpha = PixBlk16(0xFFFF);
                group.CompositeDisplayTile16(t.planes, t.alpha, c.pos, 2, 0.0f, true);
                EXPECT_TRUE(t.alpha.IsEmpty()) << c.name;
                EXPECT_EQ(t.planes.count, 1) << c.name;
                EXPECT_EQ(t.planes.plane[0].Uniform(), 0x1234) << c.name;
            }
        }
    }
}

// Even with only one visible child, the group's opacity 0x8000 halves the alpha to 0x80 while the
// colour stays 200, matching the full-size CompositeTile.
TEST_F(DisplayCompositorTest, OneVisibleChildStillTakesTheGroupsOpacity) {
    for (const bool eightBit : {false, true}) {
        FBitmapGroup group(128, 128, 0);
        group.opacity = 0x8000;
        Add(group, 128, 128, 200);
        Add(group, 128, 128, 10)->visible = false;
        const Tile t = Composite(group, eightBit, {0, 0}, 2, 0.0f, false);
        EXPECT_EQ(t.Alpha(5, 5), 0x80) << eightBit;
        EXPECT_EQ(t.Colour(5, 5), 200) << eightBit;
        // The same as the full-size compositor gives.
        PixBlk16Planes planes;
        PixBlk16 alpha(0);
        group.CompositeTile(planes, alpha, {0, 0}, false);
        EXPECT_EQ(alpha.GetPixel(5, 5) >> 8, t.Alpha(5, 5));
    }
}

// Bottom 64 over everything, 200 over the left half, darkened by 100 on
// top: at factor 2 the left half of the display tile is 100, the right 64.
struct ThreeChildren {
    FBitmapGroup group{128, 128, 0};
    CountingGray* bottom;
    CountingGray* left;
    CountingGray* dark;
    // Children are stacked in insertion order. left is 64 wide, so at factor 2 it covers display x
    // 0..31: display x 31 reads source 62..63, where 200 darkened by 100 gives 100; display x 32
    // reads source 64, where only 64 lies below the darkening 100.
    explicit ThreeChildren() {
        bottom = new CountingGray(128, 128, 64);
        left = new CountingGray(64, 128, 200);
        dark = new CountingGray(128, 128, 100);
        dark->blendType = kDarken;
        for (FBitmap* l : {static_cast<FBitmap*>(bottom), static_cast<FBitmap*>(left), static_cast<FBitmap*>(dark)})
            group.AddChild(l, false);
    }
    int Reads() const { return bottom->reads + left->reads + dark->reads; }
    void ResetReads() { bottom->reads = left->reads = dark->reads = 0; }
};

// The second pass with store set can be served from the cache, and it must give the same pixels as
// the first pass and as the passes that never store.
TEST_F(DisplayCompositorTest, BlendsChildrenInRunsAtAReducedScale) {
    for (const bool eightBit : {false, true}) {
        for (const bool store : {false, true}) {
            ThreeChildren tree;
            for (int pass = 0; pass < 2; ++pass) {
                const Tile t = Composite(tree.group, eightBit, {0, 0}, 2, 0.0f, store);
                EXPECT_EQ(t.Alpha(0, 0), 255);
                EXPECT_EQ(t.Alpha(63, 63), 255);
                EXPECT_EQ(t.Colour(0, 0), 100) << eightBit << store << pass;
                EXPECT_EQ(t.Colour(31, 40), 100);
                EXPECT_EQ(t.Colour(32, 40), 64);
                EXPECT_EQ(t.Colour(63, 63), 64);
            }
        }
    }
}

TEST_F(DisplayCompositorTest, UnchangedRunsComeFromTheCacheAndAnEditRefreshesItsRuns) {
    ThreeChildren tree;
    // Both depths keep their own entries and change bits on one tree.
    for (const bool eightBit : {false, true}) Composite(tree.group, eightBit, {0, 0}, 2, 0.0f, true);
    for (const bool eightBit : {false, true}) {
        tree.ResetReads();
        const Tile t = Composite(tree.group, eightBit, {0, 0}, 2, 0.0f, true);
        EXPECT_EQ(tree.Reads(), 0) << eightBit;
        EXPECT_EQ(t.Colour(0, 0), 100);
    }
    // The first edit splits the runs and stores the unchanged one below it;
    // from the second edit on only the edited child is read.
    tree.dark->SetTo(70, true);
    for (const bool eightBit : {false, true}) {
        tree.ResetReads();
        // The left half is 200 darkened by the new 70.
        EXPECT_EQ(Composite(tree.group, eightBit, {0, 0}, 2, 0.0f, true).Colour(0, 0), 70);
        EXPECT_GT(tree.dark->reads, 0);
    }
    tree.dark->SetTo(50, true);
    for (const bool eightBit : {false, true}) {
        tree.ResetReads();
        const Tile t = Composite(tree.group, eightBit, {0, 0}, 2, 0.0f, true);
        EXPECT_EQ(tree.bottom->reads + tree.left->reads, 0) << eightBit;
        EXPECT_GT(tree.dark->reads, 0) << eightBit;
        EXPECT_EQ(t.Colour(0, 0), 50) << eightBit;
        // The right half was 64; it is darker only when the top is below 64, so 50 now shows at
        // 63,63, where 70 did not.
        EXPECT_EQ(t.Colour(63, 63), 50) << eightBit;
    }
    // A different factor is another cache key: computed afresh, and right.
    tree.ResetReads();
    // At factor 4 the display pixel 0,0 still lies in the left child: 200 darkened by 50 gives 50.
    const Tile quarter = Composite(tree.group, true, {0, 0}, 4, 0.0f, true);
    EXPECT_GT(tree.Reads(), 0);
    EXPECT_EQ(quarter.Colour(0, 0), 50);
}

// A root holding one group (as a label read from a file) is served from the
// group's cache on a repaint, at every depth and scale, and an edit inside the
// group still shows.
TEST_F(DisplayCompositorTest, ARootHoldingOneGroupRepaintsFromTheGroupsCache) {
    struct Case {
        const char* name;
        bool eightBit;
        int factor;
        bool fullSize;  // the full-size 16-bit compositor
        bool treeRoot;  // a document's root, drawn as the view draws it
    };
    const Case cases[] = {
        {"8-bit factor 1", true, 1, false, false},
        {"8-bit factor 2", true, 2, false, false},
        {"16-bit factor 2", false, 2, false, false},
        {"16-bit full size", false, 1, true, false},
        {"document root, display tile", true, 1, false, true},
    };
    for (const Case& c : cases) {
        // FBitmapRoot is used through its FBitmapGroup base, so both kinds of tree share the rest
        // of the case.
        std::unique_ptr<FBitmapGroup> owner(c.treeRoot ? new FBitmapRoot(128, 128) : new FBitmapGroup(128, 128, 0));
        FBitmapGroup& root = *owner;
        auto* group = Add<FBitmapGroup>(root, 128, 128, 0);
        auto* bottom = Add(*group, 128, 128, 64);
        auto* left = Add(*group, 64, 128, 200);
        auto* dark = Add(*group, 128, 128, 100);
        dark->blendType = kDarken;
        const auto reads = [&] { return bottom->reads + left->reads + dark->reads; };
        // The document-root case draws through RenderDisplayTile8 into a colour triple; only its
        // red block is widened into plane 0 for the checks.
        const auto draw = [&] {
            if (c.treeRoot) {
                PixBlk8Triple colour;
                PixBlk8 alpha(0);
                root.RenderDisplayTile8(colour, alpha, {0, 0}, c.factor, 0.0f, true);
                Tile t;
                t.planes.Reset(1);
                t.planes.plane[0].FromPixBlk8(colour.red);
                t.alpha.FromPixBlk8(alpha);
                return t;
            }
            if (!c.fullSize) return Composite(root, c.eightBit, {0, 0}, c.factor, 0.0f, true);
            Tile t;
            root.CompositeTile(t.planes, t.alpha, {0, 0}, true);
            return t;
        };
        const Tile first = draw();
        bottom->reads = left->reads = dark->reads = 0;
        const Tile again = draw();
        // The cache checked belongs to the inner group, so the repaint of the outer tree must have
        // reached the group's stored runs.
        ASSERT_NE(group->displayCache, nullptr) << c.name;
        EXPECT_GT(group->displayCache->StoredCount(), 0) << c.name;
        // (The full-size compositor reads the layers' 16-bit tiles, which
        // these layers do not count.)
        if (!c.fullSize) {
            EXPECT_EQ(reads(), 0) << c.name;
        }
        for (const TmpPoint<int> at : {TmpPoint<int>(0, 0), TmpPoint<int>(40, 40), TmpPoint<int>(63, 63)}) {
            EXPECT_EQ(again.Colour(at.x, at.y), first.Colour(at.x, at.y)) << c.name;
            EXPECT_EQ(again.Alpha(at.x, at.y), 255) << c.name;
        }
        EXPECT_EQ(again.Colour(0, 0), 100) << c.name;
        // At factor 1, display x 63 is source 63, inside left (200 darkened to 100); at factor 2
        // it is source 126, where only 64 lies below.
        EXPECT_EQ(again.Colour(63, 63), c.factor == 1 ? 100 : 64) << c.name;
        dark->SetTo(50, true);
        const Tile edited = draw();
        if (!c.fullSize) {
            EXPECT_GT(dark->reads, 0) << c.name;
        }
        EXPECT_EQ(edited.Colour(0, 0), 50) << c.name;
    }
}

// One visible bottom child and 299 hidden ones put top at child index 300. The expected result is
// that top is read on every pass even with store set. top covers source x below 32, that is
// display x 0..15 at factor 2, so display x 20 (source 40) shows the bottom's 40.
TEST_F(DisplayCompositorTest, RunsBeyondTheCachedIndicesAreCompositedEveryTime) {
    FBitmapGroup group(64, 64, 0);
    Add(group, 64, 64, 40);
    for (int i = 1; i < 300; ++i) Add(group, 64, 64, 10)->visible = false;
    auto* top = Add(group, 32, 64, 90);
    for (const bool eightBit : {false, true}) {
        for (int pass = 0; pass < 2; ++pass) {
            top->reads = 0;
            const Tile t = Composite(group, eightBit, {0, 0}, 2, 0.0f, true);
            EXPECT_GT(top->reads, 0) << eightBit << pass;
            EXPECT_EQ(t.Colour(0, 0), 90);
            EXPECT_EQ(t.Colour(20, 0), 40);
        }
    }
}

// Factor 0 with scale 0.5 starting at source x 10: display x 0 is source 10 (100 from the darkened
// left), and display x 40 is source 10 + 40 / 0.5 = 90, past left, so 64. No entry is stored, and
// the second call reads the layers again.
TEST_F(DisplayCompositorTest, FreeScaleOffTheTileGridNeverTouchesTheCache) {
    ThreeChildren tree;
    const Tile t = Composite(tree.group, true, {10 * kPos, 0}, 0, 0.5f, true);
    EXPECT_EQ(t.Colour(0, 0), 100);
    EXPECT_EQ(t.Colour(40, 0), 64);  // source x 90
    EXPECT_TRUE(tree.group.displayCache == nullptr || tree.group.displayCache->StoredCount() == 0);
    tree.ResetReads();
    Composite(tree.group, true, {10 * kPos, 0}, 0, 0.5f, true);
    EXPECT_GT(tree.Reads(), 0);
}

TEST_F(DisplayCompositorTest, FilterLayersWorkOnWhatLiesBelowThem) {
    for (const bool eightBit : {false, true}) {
        // A filter with nothing below it and another filter above it is left out.
        FBitmapGroup group(128, 128, 0);
        // Stack from the bottom: idle filter, gray 64, active filter.
        auto* idle = Add<InvertFilter>(group, 128, 128);
        Add(group, 128, 128, 64);
        auto* active = Add<InvertFilter>(group, 128, 128);
        Tile t = Composite(group, eightBit, {0, 0}, 2, 0.0f, true);
        EXPECT_EQ(idle->hooks, 0);
        EXPECT_EQ(active->hooks, 1);
        EXPECT_EQ(t.Colour(7, 7), 255 - 64) << eightBit;
        // An edit below makes the filter head a run of its own.
        static_cast<CountingGray*>(group[1])->SetTo(10, true);
        t = Composite(group, eightBit, {0, 0}, 2, 0.0f, true);
        EXPECT_EQ(active->hooks, 2);
        EXPECT_EQ(t.Colour(7, 7), 255 - 10) << eightBit;
    }
}

// In the first root the lone filter lies below a half-width gray: its hook still runs once, yet
// display x 40 (source 80) is left with no alpha. In the second root AddActiveChild makes the
// filter draw as a plain white layer: no hook runs, and 255 covers the 64.
TEST_F(DisplayCompositorTest, TheOnlyFilterAlwaysRunsAndAnActiveOneIsAnOrdinaryLayer) {
    for (const bool eightBit : {false, true}) {
        FBitmapRoot root(128, 128);
        auto* filter = Add<InvertFilter>(root, 128, 128);
        Add(root, 64, 128, 64);  // not opaque over the tile, so the filter below stays in the run
        Tile t = Composite(root, eightBit, {0, 0}, 2, 0.0f, false);
        EXPECT_EQ(filter->hooks, 1);
        EXPECT_EQ(t.Colour(0, 0), 64);
        EXPECT_EQ(t.Alpha(40, 0), 0);

        FBitmapRoot editing(128, 128);
        Add(editing, 128, 128, 64);
        auto* edited = Add<InvertFilter>(editing, 128, 128);
        editing.AddActiveChild(edited, false);
        t = Composite(editing, eightBit, {0, 0}, 2, 0.0f, false);
        EXPECT_EQ(edited->hooks, 0);
        EXPECT_EQ(t.Colour(0, 0), 255) << eightBit;  // its own white, blended normally
    }
}

TEST_F(DisplayCompositorTest, EightBitTreesReachItThroughTheTileCompositor) {
    FBitmapRoot root(128, 128);
    Add(root, 128, 128, 64);
    Add(root, 64, 64, 200)->opacity = 0x8000;
    // This is the setting under which the full-size CompositeTile must match the 8-bit display
    // composite at factor 1, pixel for pixel and in alpha.
    root.SetFlagByte(2);
    PixBlk16Planes planes;
    PixBlk16 alpha(0);
    root.CompositeTile(planes, alpha, {0, 0}, false);
    const Tile direct = Composite(root, true, {0, 0}, 1, 0.0f, false);
    ASSERT_EQ(planes.count, direct.planes.count);
    for (const TmpPoint<int> p : {TmpPoint<int>(0, 0), TmpPoint<int>(63, 63)}) {
        EXPECT_EQ(planes.plane[0].GetPixel(p.x, p.y), direct.planes.plane[0].GetPixel(p.x, p.y));
        EXPECT_EQ(alpha.GetPixel(p.x, p.y), direct.alpha.GetPixel(p.x, p.y));
    }
    // 64 + (200 - 64) * 0x8000 / 0x10000 = 132.
    EXPECT_EQ(direct.Colour(0, 0), 132);  // halfway from 64 to 200
}

TEST_F(DisplayCompositorTest, RequestsOutsideThePositionRangeAreRefused) {
    struct Case {
        const char* name;
        int factor;
        float scale;
    };
    // Each request must throw Err at both depths: a negative factor, a factor of 5000, a NaN
    // scale, and a zero scale with factor 0.
    const Case cases[] = {
        {"negative factor", -1, 0.0f},
        {"huge factor", 5000, 0.0f},
        {"scale not a number", 0, std::nanf("")},
        {"scale 0", 0, 0.0f},
    };
    for (const Case& c : cases) {
        FBitmapGroup group(128, 128, 0);
        Add(group, 128, 128, 64);
        Add(group, 128, 128, 64);
        for (const bool eightBit : {false, true})
            EXPECT_THROW(Composite(group, eightBit, {0, 0}, c.factor, c.scale, false), Err) << c.name;
    }
}

// MultiplyDisplayMask8 must match PixBlk8::MultiplyMask byte for byte, with the same storage and
// dirty state, for every kind of mask.
TEST(MultiplyDisplayMask8, GivesTheProductsBytesForEveryKindOfMask) {
    // Masks: a layer's edge (0 and full), the same with one sample halfway,
    // a ramp, and shared with the alpha itself.
    int (*edge)(int, int) = [](int x, int y) { return x < 23 || y > 40 ? 0 : 255; };
    int (*almost)(int, int) = [](int x, int y) { return x == 63 && y == 0 ? 128 : (x < 23 || y > 40 ? 0 : 255); };
    int (*ramp)(int, int) = [](int x, int y) { return (x * 4 + y) & 255; };
    int (*noise)(int, int) = [](int x, int y) { return (x * 37 + y * 101 + ((x * y) >> 3)) & 255; };
    struct Case {
        const char* name;
        int (*alpha)(int, int);
        int (*mask)(int, int);
    };
    const Case cases[] = {
        {"edge over noise", noise, edge},
        {"edge over ramp", ramp, edge},
        {"one sample halfway", noise, almost},
        {"ramp over noise", noise, ramp},
        {"all full", noise, [](int, int) { return 255; }},
        {"all empty", noise, [](int, int) { return 0; }},
    };
    // Writes all 64 x 64 samples row by row through WritableData(true), replacing the uniform
    // start values 0x1234 and 0x5678.
    const auto fill = [](PixBlk8& b, int (*f)(int, int)) {
        std::uint8_t* d = b.WritableData(true);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) d[y * 64 + x] = static_cast<std::uint8_t>(f(x, y));
    };
    for (const Case& c : cases) {
        PixBlk8 alpha(0x1234), mask(0x5678);
        fill(alpha, c.alpha);
        fill(mask, c.mask);
        ASSERT_TRUE(alpha.HasStorage() && mask.HasStorage()) << c.name;
        // expected and ours start as copies of alpha with their dirty flags cleared, so IsDirty
        // afterwards reflects only the multiply.
        PixBlk8 expected(alpha), ours(alpha);
        expected.SetDirty(false);
        ours.SetDirty(false);
        expected.MultiplyMask(mask);
        MultiplyDisplayMask8(ours, mask);
        ASSERT_EQ(ours.HasStorage(), expected.HasStorage()) << c.name;
        EXPECT_EQ(ours.IsDirty(), expected.IsDirty()) << c.name;
        EXPECT_EQ(std::memcmp(ours.Data(), expected.Data(), PixBlk8::kSamples), 0) << c.name;
        // The alpha's own samples stay with the other holders of its storage.
        EXPECT_EQ(alpha.GetPixel(30, 10), c.alpha(30, 10)) << c.name;
    }
    // A mask that is the alpha itself: an edge times itself stays 255 inside and 0 outside.
    PixBlk8 self(0);
    fill(self, edge);
    MultiplyDisplayMask8(self, self);
    EXPECT_EQ(self.GetPixel(30, 10), 255);
    EXPECT_EQ(self.GetPixel(0, 0), 0);
}

TEST(SourcePosInChild, MovesByWholePixelsAndRefusesPositionsBeyondTheRange) {
    // The child position is the source position minus the offset in whole pixels: 5 * kPos + 7
    // less 2 pixels is 3 * kPos + 7, and -kPos less -3 pixels is 2 * kPos.
    EXPECT_EQ(SourcePosInChild({5 * kPos + 7, -kPos}, {2, -3}).x, 3 * kPos + 7);
    EXPECT_EQ(SourcePosInChild({5 * kPos + 7, -kPos}, {2, -3}).y, 2 * kPos);
    // Offsets of 40000 pixels, or a move from -32768 pixels by one more, leave the 16.16 range and
    // throw.
    EXPECT_THROW(SourcePosInChild({0, 0}, {40000, 0}), Err);
    EXPECT_THROW(SourcePosInChild({0, 0}, {0, -40000}), Err);
    EXPECT_THROW(SourcePosInChild({-32768 * kPos, 0}, {1, 0}), Err);
}

}  // namespace
}  // namespace VQ
