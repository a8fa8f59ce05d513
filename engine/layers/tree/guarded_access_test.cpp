// The guarded access of a layer: clipping, visibility and editability,
// undo tiles and invalidation around the raw operations.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/fcolor.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/layer_fixtures.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace guarded_access_test {

// Records each rectangle and point a layer reports to its caches, in call order, so tests can
// count invalidations and check their coordinates; the bool argument is ignored.
class CountingCache : public FBitmap::Cache {
public:
    void SetPixelRect(const TmpRect<int>& r, bool) override { rects.push_back(r); }
    void SetAtPixel(TmpPoint<int> p, bool) override { points.push_back(p); }
    std::vector<TmpRect<int>> rects;
    std::vector<TmpPoint<int>> points;
};

// Records the tile indexes handed to SaveTile, so a test can check which tiles a write saves
// before it changes them, and that a refused write saves none.
class CountingUndo : public FBitmap::UndoBase {
public:
    void SaveTile(int tx, int ty) override { tiles.push_back({tx, ty}); }
    std::vector<TmpPoint<int>> tiles;
};

// A 16-bit layer watched by an undo recorder and a cache.
struct Watched {
    // The layer is registered with the cache and the recorder here, so every guarded write on it
    // reports to both.
    explicit Watched(int w = 200, int h = 100) : layer(w, h, 0) {
        layer.AddCache(&cache, false);
        layer.undoRecorder = &undo;
    }
    // Members are destroyed in reverse order, so the cache and the recorder go before the layer;
    // detaching them here keeps the layer from pointing at destroyed members.
    ~Watched() {
        layer.undoRecorder = nullptr;
        layer.RemoveCache(&cache, false, false);
    }
    FBitmap16Bit layer;
    CountingCache cache;
    CountingUndo undo;
};

// A one-channel value list holding v, the shape a 16-bit gray layer takes for SetPixel and fills.
ChannelValues One(std::uint16_t v) {
    ChannelValues c;
    c.Fill(1, v);
    return c;
}

TEST(GuardedAccess, PixelsOutsideReadAsZerosOfEveryChannel) {
    // SetNBitMaker returns the maker it replaces, so restoring it right after construction means
    // later layers are built with the previous maker.
    FBitmap::NBitMaker before = FBitmap::SetNBitMaker(MakeTiledLayer);
    FBitmapRGB rgb(10, 10, 0, 16, true);
    FBitmap::SetNBitMaker(before);
    ChannelValues v;
    v.Fill(4, 7);
    // GetPixel sets the count to the layer's channels, so the four 7s filled in beforehand come
    // back as three zeros for a point left of the layer.
    rgb.GetPixel({-1, 3}, v);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.values[0] + v.values[1] + v.values[2], 0);

    FBitmap16Bit gray(10, 10, 0);
    gray.SetValueRaw({9, 9}, 1234, false);
    EXPECT_EQ(gray.GetValue({9, 9}), 1234);
    // x 10 is one past the last column of a 10-wide layer, so it reads as zero although (9, 9) was
    // just set.
    EXPECT_EQ(gray.GetValue({10, 9}), 0);
    gray.GetPixel({3, 10}, v);
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(v.values[0], 0);
}

TEST(GuardedAccess, WritesNeedAVisibleEditableLayerAndAPointInside) {
    struct Case {
        bool visible, editable;
        TmpPoint<int> p;
        bool writes;
    } cases[] = {
        {true, true, {70, 5}, true},    {false, true, {70, 5}, false}, {true, false, {70, 5}, false},
        {true, true, {200, 5}, false},  {true, true, {-1, 5}, false},  {true, true, {5, 100}, false},
    };
    // Each case uses a fresh Watched, so counts from an earlier case never carry over.
    for (const Case& c : cases) {
        Watched w;
        w.layer.visible = c.visible;
        w.layer.editable = c.editable;
        // Each case makes two writes, SetValue passing true and SetPixel false; the expected
        // counts show that both save an undo tile but only the first reaches the cache.
        w.layer.SetValue(c.p, 0x4444, true);
        ChannelValues values = One(0x5555);
        w.layer.SetPixel({c.p.x, c.p.y}, values, false);
        // A write that goes through saves tile (1, 0) once per call, because x 70 lies in the
        // second tile column; a refused write saves nothing.
        EXPECT_EQ(w.undo.tiles.size(), c.writes ? 2u : 0u) << c.p.x << "," << c.p.y;
        EXPECT_EQ(w.cache.points.size(), c.writes ? 1u : 0u);
        if (c.writes) {
            EXPECT_EQ(w.layer.GetValueRaw(c.p), 0x5555);
            EXPECT_EQ(w.undo.tiles[0], TmpPoint<int>(1, 0));
            EXPECT_EQ(w.cache.points[0], c.p);
        }
    }
}

TEST(GuardedAccess, RowsClipToTheLayerAndShiftTheBuffers) {
    Watched w(70, 10);
    std::vector<std::uint16_t> samples(10);
    for (int i = 0; i < 10; ++i) samples[i] = static_cast<std::uint16_t>(100 + i);
    Array<const std::uint16_t*> rows;
    rows.Add(samples.data());
    // The row starts 5 pixels left of the layer, so 5 samples are skipped: x 0 gets sample 5 (105)
    // up to x 4 (109), and only (0, 2)-(4, 2) is invalidated.
    w.layer.PutRow({-5, 2}, 10, rows, true);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(w.layer.GetValueRaw({x, 2}), 105 + x);
    EXPECT_EQ(w.layer.GetValueRaw({5, 2}), 0);
    ASSERT_EQ(w.cache.rects.size() >= 1, true);
    EXPECT_EQ(w.cache.rects.back(), TmpRect<int>(0, 2, 4, 2));
    ASSERT_EQ(w.undo.tiles.size(), 1u);

    // Past the right edge: only the part inside, across the tile border.
    w.undo.tiles.clear();
    // x 62 to 69 take samples 0 to 7, so the last column gets 107; the run crosses the tile border
    // at 64, so two tiles are saved.
    w.layer.PutRow({62, 3}, 10, rows, false);
    EXPECT_EQ(w.layer.GetValueRaw({69, 3}), 107);
    EXPECT_EQ(w.undo.tiles.size(), 2u);

    std::vector<std::uint16_t> got(10, 9);
    Array<std::uint16_t*> out;
    out.Add(got.data());
    // Reading from x -3, the first three entries lie before the layer and keep their 9s; entry 3
    // maps to x 0.
    w.layer.GetRow({-3, 2}, 10, out);
    EXPECT_EQ(got[0], 9);  // before the layer: left alone
    EXPECT_EQ(got[3], 100 + 5);
    EXPECT_EQ(got[7], 100 + 9);

    // Wholly outside, hidden, or zero length: nothing.
    w.undo.tiles.clear();
    // Starting at the right edge, below the last row, with zero length, and a fill that ends at x
    // -11: each of these misses the layer entirely.
    w.layer.PutRow({70, 3}, 4, rows, true);
    w.layer.PutRow({0, 10}, 4, rows, true);
    w.layer.PutRow({0, 3}, 0, rows, true);
    w.layer.FillRow({-20, 4}, 10, One(1), true);
    // A hidden layer refuses the fill although the row lies inside.
    w.layer.visible = false;
    w.layer.FillRow({0, 4}, 10, One(1), true);
    EXPECT_TRUE(w.undo.tiles.empty());
    EXPECT_EQ(w.layer.GetValueRaw({0, 4}), 0);
    w.layer.visible = true;
    // The fill from x 60 for 100 pixels is clipped to x 60 to 69, leaving x 59 untouched.
    w.layer.FillRow({60, 4}, 100, One(8), false);
    EXPECT_EQ(w.layer.GetValueRaw({69, 4}), 8);
    EXPECT_EQ(w.layer.GetValueRaw({59, 4}), 0);
}

TEST(GuardedAccess, ClipTransferMovesBothCorners) {
    FBitmap16Bit layer(100, 50, 0);
    struct Case {
        TmpPoint<int> at, into;
        int w, h;
        bool result;
        TmpPoint<int> atOut, intoOut;
        int wOut, hOut;
    } cases[] = {
        {{-10, 0}, {0, 0}, 30, 20, true, {0, 0}, {10, 0}, 20, 20},        // left of the layer
        {{90, 40}, {0, 0}, 30, 20, true, {90, 40}, {0, 0}, 10, 10},       // past its far corner
        {{0, 0}, {-5, -6}, 30, 20, true, {5, 6}, {0, 0}, 25, 14},         // left of and above the plane
        {{10, 10}, {20, 30}, 30, 20, true, {10, 10}, {20, 30}, 12, 2},    // past the plane's far corner
        {{100, 0}, {0, 0}, 30, 20, false, {100, 0}, {0, 0}, 30, 20},      // misses the layer
        {{-30, 0}, {0, 0}, 30, 20, false, {-30, 0}, {0, 0}, 30, 20},
    };
    for (const Case& c : cases) {
        TmpPoint<int> at = c.at, into = c.into;
        int w = c.w, h = c.h;
        // Clipping one side moves both corners by the same amount: at x -10 becomes 0, into x
        // becomes 10, and 20 of the width remain; a miss returns false and leaves every argument
        // as passed.
        EXPECT_EQ(layer.ClipTransfer(at, into, 32, 32, w, h), c.result);
        EXPECT_EQ(at, c.atOut);
        EXPECT_EQ(into, c.intoOut);
        EXPECT_EQ(w, c.wOut);
        EXPECT_EQ(h, c.hOut);
    }
}

TEST(GuardedAccess, RectanglesClipRecordAndInvalidate) {
    Watched w(100, 50);
    CoveragePlane16 plane(8, 8, 0x1111);
    // The write starts 4 pixels left of the layer and runs past its bottom, so only x 0 to 3 and y
    // 46 to 49 are written, and that rectangle is invalidated.
    w.layer.WriteRect({0, 0}, {-4, 46}, 8, 8, plane, true);
    EXPECT_EQ(w.layer.GetValueRaw({0, 46}), 0x1111);
    EXPECT_EQ(w.layer.GetValueRaw({3, 49}), 0x1111);
    EXPECT_EQ(w.layer.GetValueRaw({4, 46}), 0);
    ASSERT_EQ(w.undo.tiles.size(), 1u);
    ASSERT_FALSE(w.cache.rects.empty());
    EXPECT_EQ(w.cache.rects.back(), TmpRect<int>(0, 46, 3, 49));

    w.layer.SetValueRaw({97, 47}, 0x1234, false);
    CoveragePlane16 back(8, 8, 7);
    // The read covers x 96 to 103 and y 46 to 53; only the 4 by 4 corner inside the layer fills
    // the plane, so entry 1*8+1 holds (97, 47).
    w.layer.ReadRect({96, 46}, {0, 0}, 8, 8, back);
    ASSERT_NE(back.data, nullptr);
    EXPECT_EQ(back.data[0], 0);
    EXPECT_EQ(back.data[1 * 8 + 1], 0x1234);
    EXPECT_EQ(back.data[4 * 8 + 4], 7);  // outside the layer: untouched

    w.undo.tiles.clear();
    // Not editable, placed at x 100, and starting at x 8 of an 8-wide plane: none of the three
    // writes leaves an area, so no tile is saved.
    w.layer.editable = false;
    w.layer.WriteRect({0, 0}, {10, 10}, 8, 8, plane, true);
    w.layer.editable = true;
    w.layer.WriteRect({0, 0}, {100, 10}, 8, 8, plane, true);
    w.layer.WriteRect({8, 0}, {10, 10}, 8, 8, plane, true);  // past the plane: nothing left
    EXPECT_TRUE(w.undo.tiles.empty());
    EXPECT_EQ(w.layer.GetValueRaw({10, 10}), 0);
}

TEST(GuardedAccess, TilesOutsideAreLeftAloneOrSharedEmpty) {
    Watched w(100, 50);
    PixBlk16 block(0x2222);
    // The test expects two undo tiles for this block at y 32, one per tile row it touches, and x
    // 99 of the last row filled.
    w.layer.PutTile(block, {64, 32}, true);  // straddles two tile rows
    EXPECT_EQ(w.layer.GetValueRaw({99, 49}), 0x2222);
    EXPECT_EQ(w.layer.GetValueRaw({99, 31}), 0);
    EXPECT_EQ(w.undo.tiles.size(), 2u);
    w.undo.tiles.clear();
    // Blocks starting at the right edge or a whole tile left of the layer miss it and save
    // nothing.
    w.layer.PutTile(block, {100, 0}, true);
    w.layer.PutTile(block, {-64, 0}, true);
    EXPECT_TRUE(w.undo.tiles.empty());

    PixBlk16 out(0x3333);
    // A tile below the layer leaves the passed block as it was: still uniform 0x3333, with no
    // storage allocated.
    w.layer.GetTile(out, {0, 50});
    EXPECT_EQ(out.Uniform(), 0x3333);
    EXPECT_FALSE(out.HasStorage());

    FBitmap::NBitMaker before = FBitmap::SetNBitMaker(MakeTiledLayer);
    FBitmapRGB rgb(10, 10, 0, 16, true);
    FBitmap::SetNBitMaker(before);
    PixBlk16Planes planes;
    // Outside a 10 by 10 RGB layer the answer is still one block per channel, each empty.
    rgb.GetTileChannels(planes, {64, 0});
    ASSERT_EQ(planes.count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(planes.At(i)->IsEmpty());
    // The tile at the origin is reported mixed, and the one starting at y 64, below the 50 rows,
    // empty.
    EXPECT_EQ(w.layer.GetAreaFillStateAt({0, 0}, 0), kFillMixed);
    EXPECT_EQ(w.layer.GetAreaFillStateAt({0, 64}, 0), kFillEmpty);
}

// A damaged file may flag a pixel layer unbounded: its grid keeps its size.
TEST(GuardedAccess, APixelGridFlaggedUnboundedKeepsItsBounds) {
    Watched w(100, 50);
    w.layer.unbounded = true;
    // Far below, far right, a tile up and left, and just below the last row: every read, write and
    // tile access at these points must act as outside.
    const TmpPoint<int> far[] = {{0, 1 << 24}, {1 << 24, 0}, {-64, -64}, {0, 50}};
    std::vector<std::uint16_t> got(8, 9);
    Array<std::uint16_t*> out;
    out.Add(got.data());
    for (const TmpPoint<int>& p : far) {
        w.layer.SetValue(p, 7, true);
        EXPECT_EQ(w.layer.GetValue(p), 0);
        w.layer.GetRow(p, 8, out);
        EXPECT_EQ(got, std::vector<std::uint16_t>(8, 9));
        PixBlk16 tile(0x3333);
        w.layer.GetTile(tile, p);
        EXPECT_EQ(tile.Uniform(), 0x3333);
        w.layer.PutTile(PixBlk16(5), p, true);
    }
    EXPECT_TRUE(w.undo.tiles.empty());
    w.layer.unbounded = false;
}

TEST(GuardedAccess, TileCopiesNeedTileIndexesOfBothLayers) {
    struct Case {
        int width;
        bool copies;
    } cases[] = {{64, false}, {65, true}};
    for (const Case& c : cases) {
        // A 64-wide target has tile column 0 only, so tile (1, 0) exists only when the width is
        // 65; the source pixel at x 64 is that tile's first.
        FBitmap16Bit target(c.width, 64, 0), source(128, 64, 0);
        source.SetValueRaw({64, 0}, 77, false);
        target.CopyTile(1, 0, 1, 0, &source, false);
        EXPECT_EQ(target.GetValueRaw({64, 0}), c.copies ? 77 : 0) << c.width;
        PixBlk16 probe;
        source.GetTileRaw(probe, {64, 0});
        // TileEquals on the copied tile agrees with the pixel check: true only when the copy
        // happened.
        EXPECT_EQ(target.TileEquals(probe, 1, 0), c.copies);
    }
    FBitmap16Bit a(64, 64, 0), b(64, 64, 0);
    FBitmap8Bit other(64, 64, 0);
    other.SetValueRaw({0, 0}, 0xFFFF, false);
    // The source is an 8-bit layer, so the 16-bit target refuses the copy and keeps its zero.
    a.CopyTile(0, 0, 0, 0, &other, false);  // another kind
    EXPECT_EQ(a.GetValueRaw({0, 0}), 0);
    b.SetValueRaw({1, 1}, 9, false);
    // SwapTile exchanges whole tiles: a gets b's 9, and b gets a's empty tile.
    a.SwapTile(0, 0, &b, false);
    EXPECT_EQ(a.GetValueRaw({1, 1}), 9);
    EXPECT_EQ(b.GetValueRaw({1, 1}), 0);
    EXPECT_TRUE(b.TileEquals(PixBlk16(0), 0, 0));
    // Tile row 1 lies past b's 64 rows, so no block equals it.
    EXPECT_FALSE(b.TileEquals(PixBlk16(0), 0, 1));
    PixBlk16Planes mine;
    a.GetTileChannels(mine, {0, 0});
    // A layer's tile equals its own channel blocks; b now holds a's old empty tile, which differs.
    EXPECT_TRUE(a.TileChannelsEqual(mine, 0, 0));
    EXPECT_FALSE(b.TileChannelsEqual(mine, 0, 0));
}

// A layer enlarged without resampling keeps its grid of groups: tiles past
// that grid are not stored and are neither copied nor exchanged.
TEST(GuardedAccess, TileCopiesStopAtTheStoredGrid) {
    FBitmap16Bit small(64, 64, 0), large(600, 64, 0);
    large.SetValueRaw({5 * 64, 0}, 77, false);
    small.SetSize(600, 64);  // its storage still holds one group of tiles
    // Column 5 lies past small's stored group, so the copy and both swaps must leave large's pixel
    // at 5*64 reading 77.
    small.CopyTile(5, 0, 5, 0, &large, false);
    small.SwapTile(5, 0, &large, false);
    large.SwapTile(5, 0, &small, false);
    small.SetSize(64, 64);
    EXPECT_EQ(large.GetValueRaw({5 * 64, 0}), 77);
}

TEST(GuardedAccess, TwoByTwoAcrossTilesAndEdges) {
    FBitmap16Bit layer(70, 70, 0);
    layer.SetValueRaw({63, 63}, 1, false);
    layer.SetValueRaw({64, 63}, 2, false);
    layer.SetValueRaw({63, 64}, 3, false);
    layer.SetValueRaw({64, 64}, 4, false);
    layer.SetValueRaw({69, 69}, 5, false);
    std::uint16_t s[4];
    // The samples come as p, right, below, below-right; here each comes from a different one of
    // the four tiles meeting at (64, 64).
    layer.Get2x2({63, 63}, s);
    EXPECT_EQ(std::vector<std::uint16_t>(s, s + 4), (std::vector<std::uint16_t>{1, 2, 3, 4}));
    // At the last pixel of a 70 by 70 layer the three neighbours lie outside and read as zero.
    layer.Get2x2({69, 69}, s);
    EXPECT_EQ(std::vector<std::uint16_t>(s, s + 4), (std::vector<std::uint16_t>{5, 0, 0, 0}));
    layer.Get2x2({-1, -1}, s);
    EXPECT_EQ(std::vector<std::uint16_t>(s, s + 4), (std::vector<std::uint16_t>{0, 0, 0, 0}));
    layer.Get2x2({70, 0}, s);
    EXPECT_EQ(s[0] + s[1] + s[2] + s[3], 0);
}

TEST(GuardedAccess, MaskShortcutsUseTheMaskOrFullCoverage) {
    Watched w(100, 50);
    // Without a mask, coverage is full inside the layer and zero outside, and a mask row holds the
    // default alpha.
    EXPECT_EQ(w.layer.GetMaskValue({3, 3}), 0xFFFF);
    EXPECT_EQ(w.layer.GetMaskValue({-1, 3}), 0);
    std::uint16_t s[4] = {};
    w.layer.GetMask2x2({3, 3}, s);
    EXPECT_EQ(s[3], 0xFFFF);
    std::vector<std::uint16_t> row(4, 1);
    w.layer.GetMaskRow({0, 0}, 4, row.data());
    EXPECT_EQ(row[2], w.layer.GetDefaultAlpha());

    auto* mask = new FBitmap16Bit(100, 50, 0);
    w.layer.SetMaskLayer(mask, false);
    // The write goes into the mask, but the undo tile lands on the layer's own recorder: tile (1,
    // 0) for x 70.
    w.layer.SetMaskValue({70, 3}, 0x8000, true);
    EXPECT_EQ(mask->GetValueRaw({70, 3}), 0x8000);
    EXPECT_EQ(w.layer.GetMaskValue({70, 3}), 0x8000);
    ASSERT_EQ(w.undo.tiles.size(), 1u);
    EXPECT_EQ(w.undo.tiles[0], TmpPoint<int>(1, 0));
    // The row covers x 68 to 71, and only x 70 was set.
    w.layer.GetMaskRow({68, 3}, 4, row.data());
    EXPECT_EQ(row, (std::vector<std::uint16_t>{0, 0, 0x8000, 0}));
    std::vector<std::uint16_t> put{5, 6};
    w.layer.PutMaskRow({0, 1}, 2, put.data(), false);
    EXPECT_EQ(mask->GetValueRaw({1, 1}), 6);
    // Detached before the delete, so the layer keeps no pointer to the freed mask.
    w.layer.SetMaskLayer(nullptr, false);
    delete mask;
}

// An unbounded layer whose own alpha has one set pixel, at (63, 63) of the
// tile at (-64, -64).
class CornerAlpha : public layer_fixtures::TestLayer {
public:
    // Claiming an alpha source everywhere makes hit tests read GetAlphaSourceTile rather than a
    // mask or the default alpha.
    bool HasAlphaSource(TmpPoint<int>) override { return true; }
    bool GetAlphaSourceTile(PixBlk16& out, TmpPoint<int> tile) override {
        out = PixBlk16(0);
        if (tile == TmpPoint<int>(-64, -64)) out.SetPixel(63, 63, 0xFFFF);
        return true;
    }
};

TEST(GuardedAccess, HitTestReadsTheTileContainingThePoint) {
    CornerAlpha layer;
    // (-1, -1) lies at local (63, 63) of the tile at (-64, -64), the one set pixel, so the tile is
    // found by rounding down; (-2, -1) is local (62, 63), and (63, 63) lies in tile (0, 0), both
    // unset.
    EXPECT_TRUE(layer.HitTest({-1, -1}));
    EXPECT_FALSE(layer.HitTest({-2, -1}));
    EXPECT_FALSE(layer.HitTest({63, 63}));
    layer.visible = false;
    EXPECT_FALSE(layer.HitTest({-1, -1}));
    FBitmap16Bit bounded(10, 10, 0);
    bounded.SetValueRaw({0, 0}, 1, false);
    // A layer with no mask hits through its default alpha wherever it lies inside, whatever the
    // pixel value.
    EXPECT_TRUE(bounded.HitTest({5, 5}));  // no mask: the default alpha
    EXPECT_FALSE(bounded.HitTest({10, 5}));
}

// Colour reads at a point and channel reads in another colour space.
class PointReads : public testing_layers::TiledLayerTest {
protected:
    // Builds a channel list one value at a time, so its count equals the number of values given.
    static ChannelValues Values(std::initializer_list<std::uint16_t> list) {
        ChannelValues v;
        for (std::uint16_t x : list) v.Add(x);
        return v;
    }
};

TEST_F(PointReads, ColourOutsideIsOpaqueRgbBlackWithNoAlpha) {
    FBitmap16Bit layer(10, 10, 0);
    layer.Fill(One(0x7000), false);
    FColor colour(0x1234);
    colour.firstName.Assign("name");
    colour.cmyk = WCMYKColor(1, 2, 3, 4);
    // (10, 3) is past the right edge: alpha 0, and the colour is reset to opaque RGB black with
    // its value, CMYK and name cleared.
    EXPECT_EQ(layer.GetColorAt({10, 3}, colour), 0);
    EXPECT_EQ(colour.mode, ColorModeRGB);
    EXPECT_EQ(colour.rgb, WRGBColor(0, 0, 0, 0xFFFF));
    EXPECT_EQ(colour.value, 0);
    EXPECT_EQ(colour.cmyk, WCMYKColor());
    EXPECT_EQ(colour.firstName.Length(), 0);
}

TEST_F(PointReads, ColourInsideTakesTheLayersMode) {
    FBitmap16Bit gray(100, 100, 0);
    gray.SetValueRaw({70, 3}, 0x4000, false);
    FColor colour;
    // Inside, the return is the alpha, full here, and the colour takes the layer's mode and value.
    EXPECT_EQ(gray.GetColorAt({70, 3}, colour), 0xFFFF);
    EXPECT_EQ(colour, FColor(std::uint16_t{0x4000}));
    EXPECT_EQ(colour.mode, ColorModeGray);

    FBitmapRGB rgb(100, 100, 0, 16, true);
    rgb.SetPixel({3, 80}, Values({0x1000, 0x2000, 0x3000}), false);
    EXPECT_EQ(rgb.GetColorAt({3, 80}, colour), 0xFFFF);
    EXPECT_EQ(colour.mode, ColorModeRGB);
    EXPECT_EQ(colour.rgb, WRGBColor(0x1000, 0x2000, 0x3000));

    FBitmapCMYK cmyk(100, 100, 0, 16, true);
    cmyk.SetPixel({99, 99}, Values({0x1111, 0x2222, 0x3333, 0x4444}), false);
    EXPECT_EQ(cmyk.GetColorAt({99, 99}, colour), 0xFFFF);
    EXPECT_EQ(colour.mode, ColorModeCMYK);
    EXPECT_EQ(colour.cmyk, WCMYKColor(0x1111, 0x2222, 0x3333, 0x4444));
}

TEST_F(PointReads, ColourUnderNoAlphaIsLeftAsPassed) {
    FBitmap16Bit layer(64, 64, 0);
    layer.Fill(One(0x7000), false);
    auto* mask = new FBitmap16Bit(64, 64, 0);
    mask->Fill(One(0xFFFF), false);
    mask->SetValueRaw({5, 5}, 0, false);
    mask->SetValueRaw({6, 5}, 0x8000, false);
    layer.SetMaskLayer(mask, false);
    FColor colour(0x1234);
    // Zero mask coverage returns 0 and leaves the colour unchanged; half coverage returns 0x8000
    // with the layer's colour.
    EXPECT_EQ(layer.GetColorAt({5, 5}, colour), 0);
    EXPECT_EQ(colour, FColor(std::uint16_t{0x1234}));
    EXPECT_EQ(layer.GetColorAt({6, 5}, colour), 0x8000);
    EXPECT_EQ(colour, FColor(std::uint16_t{0x7000}));
    // Zero opacity also returns 0 and leaves the colour as passed.
    layer.opacity = 0;
    colour = FColor(0x1234);
    EXPECT_EQ(layer.GetColorAt({7, 5}, colour), 0);
    EXPECT_EQ(colour, FColor(std::uint16_t{0x1234}));
}

TEST_F(PointReads, ColourOfAGroupIsItsComposite) {
    FBitmapGroup group(128, 64, 0);
    auto* bottom = new FBitmap16Bit(128, 64, 0);
    bottom->Fill(One(0x2000), false);
    auto* top = new FBitmap16Bit(64, 64, 0);
    top->Fill(One(0xA000), false);
    // The top layer covers only the group's second tile column, at half opacity.
    top->offset = TmpPoint<int>(64, 0);
    top->opacity = 0x8000;
    group.AddChild(bottom, false);
    group.AddChild(top, false);
    FColor colour;
    EXPECT_EQ(group.GetColorAt({10, 10}, colour), 0xFFFF);
    EXPECT_EQ(colour, FColor(std::uint16_t{0x2000}));
    // Half of the top layer over the bottom one, in the second tile.
    EXPECT_EQ(group.GetColorAt({100, 63}, colour), 0xFFFF);
    EXPECT_EQ(colour.mode, ColorModeGray);
    // Half of 0xA000 over 0x2000: 0x2000 + (0xA000 - 0x2000) / 2 = 0x6000, with 2 allowed for
    // rounding.
    EXPECT_NEAR(colour.value, 0x6000, 2);
    // x 128 is past the 128-wide group.
    EXPECT_EQ(group.GetColorAt({128, 0}, colour), 0);
}

TEST_F(PointReads, ChannelsInTheLayersOwnSpaceAreShared) {
    FBitmapRGB rgb(64, 64, 0, 16, true);
    rgb.SetPixel({1, 2}, Values({1, 2, 3}), false);
    PixBlk16Planes own, same;
    rgb.GetTileChannels(own, {0, 0});
    rgb.GetTileChannelsIn(same, {0, 0}, FColors(ColorModeRGB));
    ASSERT_EQ(same.count, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(same.At(i)->HasStorage());
        // Asking for the layer's own space returns the same storage, not a converted copy, and (1,
        // 2) holds 1, 2 and 3.
        EXPECT_EQ(same.At(i)->Storage(), own.At(i)->Storage());
        EXPECT_EQ(same.At(i)->GetPixel(1, 2), i + 1);
    }
}

TEST_F(PointReads, ChannelsConvertIntoAnotherSpace) {
    FBitmap16Bit gray(64, 64, 0);
    gray.SetValueRaw({3, 4}, 0x4000, false);
    PixBlk16Planes out;
    // Four stale blocks; the call resets the count to the space asked for.
    out.Reset(4);  // whatever the caller held goes
    gray.GetTileChannelsIn(out, {0, 0}, FColors(ColorModeRGB));
    ASSERT_EQ(out.count, 3);
    for (int i = 0; i < 3; ++i) {
        // Gray to RGB puts the gray value in each channel; unset pixels stay 0.
        EXPECT_EQ(out.At(i)->GetPixel(3, 4), 0x4000) << i;
        EXPECT_EQ(out.At(i)->GetPixel(0, 0), 0) << i;
    }

    FBitmapRGB rgb(64, 64, 0, 16, true);
    rgb.SetPixel({0, 0}, Values({0xFFFF, 0xFFFF, 0xFFFF}), false);
    rgb.SetPixel({1, 0}, Values({0xFFFF, 0, 0}), false);
    rgb.SetPixel({2, 0}, Values({0, 0, 0xFFFF}), false);
    rgb.GetTileChannelsIn(out, {0, 0}, FColors(ColorModeGray));
    ASSERT_EQ(out.count, 1);
    const PixBlk16& luma = *out.At(0);
    EXPECT_EQ(luma.GetPixel(0, 0), 0xFFFF);
    EXPECT_EQ(luma.GetPixel(3, 0), 0);
    // White gives full gray and black zero; red gives more than blue, and blue still gives
    // something.
    EXPECT_GT(luma.GetPixel(1, 0), luma.GetPixel(2, 0));  // red weighs more than blue
    EXPECT_GT(luma.GetPixel(2, 0), 0);

    // Outside the layer: one empty block per channel of the space asked for.
    rgb.GetTileChannelsIn(out, {64, 0}, FColors(ColorModeCMYK));
    ASSERT_EQ(out.count, 4);
    // A layer without channel blocks of its own still answers the space's count.
    layer_fixtures::TestLayer bare(64, 64);
    bare.GetTileChannelsIn(out, {0, 0}, FColors(ColorModeRGB));
    EXPECT_EQ(out.count, 3);
}

}  // namespace guarded_access_test
}  // namespace VQ
