// The tiled layer kinds as layer nodes: kinds, fills with undo and
// invalidation, exchange, clones, rectangles and record bodies.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/testing/tiled_test_support.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ {
namespace tiled_bitmap_test {

using testing::KeptBlocks;
using testing::PaintPattern;
using testing::PercentScope;

// Counts what reaches a layer's caches.
class CountingCache : public FBitmap::Cache {
public:
    // Keeps every invalidated rectangle in order, so a test can check which tiles were hit and how
    // many times.
    void SetPixelRect(const TmpRect<int>& r, bool) override { rects.push_back(r); }
    // Counts whole-layer invalidations. Invert(true) should raise the count, Invert(false) should
    // not.
    void SetAll(bool) override { ++all; }
    std::vector<TmpRect<int>> rects;
    int all = 0;
};

class CountingUndo : public FBitmap::UndoBase {
public:
    // Keeps every tile the layer saves for undo, in tile coordinates.
    void SaveTile(int tx, int ty) override { tiles.push_back({tx, ty}); }
    std::vector<TmpPoint<int>> tiles;
};

// Builds a one-channel value list holding v.
ChannelValues One(std::uint16_t v) {
    ChannelValues c;
    c.count = 1;
    c.values[0] = v;
    return c;
}

TEST(TiledBitmap, KindsAndIdentity) {
    FBitmap16Bit a(10, 10, 0);
    FBitmap8Bit b(10, 10, 0);
    EXPECT_EQ(a.GetKind(), LayerKind16Bit);
    EXPECT_EQ(b.GetKind(), LayerKind8Bit);
    EXPECT_TRUE(a.IsNBit());
    EXPECT_TRUE(a.HasPixelStore());
    std::unique_ptr<FBitmap> empty(a.CreateEmpty(300, 40, 1));
    EXPECT_EQ(empty->GetKind(), LayerKind16Bit);
    EXPECT_EQ(empty->width, 300);
    std::unique_ptr<FBitmap> made(MakeTiledLayer(5, 5, 0, 8));
    EXPECT_EQ(made->GetKind(), LayerKind8Bit);
    EXPECT_EQ(MakeTiledLayer(5, 5, 0, 4), nullptr);
    FBitmap1Bit mask(70, 70, 0);
    EXPECT_EQ(mask.GetKind(), LayerKind1Bit);
    // The 1-bit layer keeps only on or off, so 0x8000 written reads back as 0xFFFF.
    mask.SetValueRaw({69, 69}, 0x8000, false);
    EXPECT_EQ(mask.GetValueRaw({69, 69}), 0xFFFF);
    // CreateNBit goes through the installed maker. With the 1-bit layer passed as its last
    // argument, the result is also 1-bit.
    FBitmap::SetNBitMaker(MakeTiledLayer);
    std::unique_ptr<FBitmap> like(FBitmap::CreateNBit(20, 20, 0, 0, &mask));
    ASSERT_NE(like, nullptr);
    EXPECT_EQ(like->GetKind(), LayerKind1Bit);
}

// Only tiles whose content changes are recorded and invalidated, once each.
TEST(TiledBitmap, FillRecordsAndInvalidatesChangedTilesOnce) {
    // A 300 x 130 layer has 5 x 3 tiles. The pixel at (70, 70) lies in tile (1, 1), so the first
    // fill with 0 changes only that tile.
    FBitmap16Bit layer(300, 130, 0);
    CountingCache counted;
    CountingCache* cache = &counted;
    layer.AddCache(cache, false);
    CountingUndo undo;
    layer.undoRecorder = &undo;
    layer.SetValueRaw({70, 70}, 5, false);
    layer.Fill(One(0), true);  // only tile (1, 1) differs
    ASSERT_EQ(undo.tiles.size(), 1u);
    EXPECT_EQ(undo.tiles[0].x, 1);
    EXPECT_EQ(undo.tiles[0].y, 1);
    ASSERT_EQ(cache->rects.size(), 1u);
    EXPECT_EQ(cache->rects[0], TmpRect<int>(64, 64, 127, 127));
    // Filling with 0x8000 changes all 15 tiles. Each tile is recorded and invalidated once, so
    // both counts grow by 15.
    layer.Fill(One(0x8000), true);  // every tile: 5 x 3
    EXPECT_EQ(undo.tiles.size(), 1u + 15u);
    EXPECT_EQ(cache->rects.size(), 1u + 15u);
    layer.Invert(true);
    EXPECT_EQ(cache->all, 1);
    // Inverting 0x8000 gives 0x7FFF. The cache sees one whole-layer invalidation and no
    // rectangles.
    EXPECT_EQ(layer.GetValueRaw({299, 129}), 0x7FFF);
    layer.Invert(false);
    EXPECT_EQ(cache->all, 1);
    // The counters are destroyed before the layer, so they are detached first to keep the layer
    // from holding dangling pointers.
    layer.undoRecorder = nullptr;
    layer.RemoveCache(cache, false, false);
}

TEST(TiledBitmap, ExchangeTradesGridSizeAndOffset) {
    FBitmap16Bit a(300, 200, 0), b(64, 64, 0);
    a.SetValueRaw({299, 199}, 9, false);
    b.offset = {5, 6};
    EXPECT_TRUE(a.IsExchangeable(&b));
    FBitmap8Bit other(10, 10, 0);
    EXPECT_FALSE(a.IsExchangeable(&other));
    // A layer of another depth fails the cast, so nothing is traded and the width stays 300.
    a.ExchangeContent(&other, false);  // another class: nothing
    EXPECT_EQ(a.width, 300);
    a.ExchangeContent(&b, false);
    EXPECT_EQ(a.width, 64);
    EXPECT_EQ(a.offset, (TmpPoint<int>{5, 6}));
    EXPECT_EQ(b.width, 300);
    // The pixel written at (299, 199) travels with the grid. Its new owner is b, which now has a
    // width of 300.
    EXPECT_EQ(b.GetValueRaw({299, 199}), 9);
    // A 300-wide grid over 256-pixel groups has 2 columns.
    EXPECT_EQ(b.GetGrid().Cols(), 2);
}

TEST(TiledBitmap, CloneSharesStorageAndUnpacksTheSource) {
    PercentScope scope(90);
    FBitmap16Bit layer(256, 256, 3);
    PaintPattern(layer.GetGrid(), 2, 0, 0, 256, 256);
    layer.Compress();
    // A 256 x 256 layer holds 4 x 4 = 16 blocks, and all of them are kept after Compress.
    ASSERT_EQ(KeptBlocks(layer.GetGrid()), 16);
    std::unique_ptr<FBitmapNBit16> clone(layer.Clone());
    EXPECT_EQ(clone->flags, 3);
    // Cloning unpacks the source, so no kept blocks remain. Block 5 of the clone then points at
    // the same storage as the source's block 5.
    EXPECT_EQ(KeptBlocks(layer.GetGrid()), 0);
    EXPECT_EQ(clone->GetGrid().GroupAt(0, 0).Block(5).Storage(), layer.GetGrid().GroupAt(0, 0).Block(5).Storage());
    EXPECT_EQ(clone->GetValueRaw({200, 7}), layer.GetValueRaw({200, 7}));
}

TEST(TiledBitmap, UniformValueAndFillStateFollowTheBlendType) {
    FBitmap8Bit layer(100, 100, 0);
    layer.Fill(One(0xFFFF), false);
    ChannelValues v;
    EXPECT_TRUE(layer.GetUniformValue(v));
    EXPECT_EQ(v.values[0], 0xFFFF);
    EXPECT_EQ(layer.GetTileFillStateRaw({0, 0}), 0xFFFF);
    layer.blendType = 2;
    EXPECT_EQ(layer.GetTileFillStateRaw({0, 0}), 0xFFFE);
    // A single differing pixel ends the layer's uniformity.
    layer.SetValueRaw({1, 1}, 0, false);
    EXPECT_FALSE(layer.GetUniformValue(v));
}

TEST(TiledBitmap, RectanglesThroughCoveragePlanes) {
    FBitmap16Bit layer(100, 100, 0);
    layer.Fill(One(0x00FF), false);
    // The plane starts at 255. Reading a layer filled with 0x00FF gives 0, the high byte.
    CoveragePlane8 plane8(20, 20, 255);
    layer.ReadRect8Raw({0, 0}, {0, 0}, 20, 20, plane8);
    EXPECT_EQ(plane8.At(19, 19), 0);
    CoveragePlane16 plane(16, 16, 0x1234);
    // The plane has no samples, only its uniform value 0x1234. Writing its 10 x 10 corner sets
    // pixels 90 to 99 in both directions.
    layer.WriteRectRaw({90, 90}, {0, 0}, 10, 10, plane, false);
    EXPECT_EQ(layer.GetValueRaw({99, 99}), 0x1234);
    CoveragePlane16 back(4, 4, 0);
    // The 4 x 4 read from (88, 88) straddles both areas: (88, 88) keeps 0x00FF and (91, 91) holds
    // 0x1234.
    layer.ReadRectRaw({88, 88}, {0, 0}, 4, 4, back);
    EXPECT_EQ(back.At(0, 0), 0x00FF);
    EXPECT_EQ(back.At(3, 3), 0x1234);
}

TEST(TiledBitmap, RowsAndChannelListsEdgeCases) {
    FBitmap16Bit layer(300, 4, 0);
    layer.Fill(One(7), false);
    // Pixels 10 to 14 of row 1 become 0, and pixel 15 keeps the fill.
    layer.FillRowRaw({10, 1}, 5, ChannelValues{}, false);  // an empty list writes 0
    EXPECT_EQ(layer.GetValueRaw({14, 1}), 0);
    EXPECT_EQ(layer.GetValueRaw({15, 1}), 7);
    layer.SetPixelRaw({0, 0}, ChannelValues{}, false);  // nothing
    EXPECT_EQ(layer.GetValueRaw({0, 0}), 7);
    std::uint16_t row[3] = {1, 2, 3};
    const std::uint16_t* rows[1] = {row};
    // A zero count writes nothing, even with a valid row.
    layer.PutRowRaw({298, 3}, 0, rows, false);
    EXPECT_EQ(layer.GetValueRaw({298, 3}), 7);
    // Three samples from x 297 write 1, 2 and 3 to pixels 297 to 299.
    layer.PutRowRaw({297, 3}, 3, rows, false);
    EXPECT_EQ(layer.GetValueRaw({299, 3}), 3);
}

TEST(TiledBitmap, BodyWrittenAndReadBack) {
    FBitmap8Bit layer(400, 300, 0);
    PaintPattern(layer.GetGrid(), 3, 0, 0, 400, 300);
    BuffArc arc(1024, 65536);
    arc.SetVersion(2);
    layer.WriteData(arc, nullptr, nullptr);
    FBitmap8Bit back(400, 300, 0);
    // The reader sees exactly the bytes the writer produced.
    MemArc in(static_cast<const void*>(arc.Data()), arc.Size());
    back.ReadData(in, nullptr);
    EXPECT_EQ(testing::AllPixels(back.GetGrid()), testing::AllPixels(layer.GetGrid()));
}

}  // namespace tiled_bitmap_test
}  // namespace VQ
