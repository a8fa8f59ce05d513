/*
 * Checks the tile map's padding, bit order, clipping, resize and copy rules and its wrapping
 * search, then the document pixels a selection mask cache reports to a registered view.
 */
#include "engine/layers/tiles/tile_bit_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/sample_layer.h"


namespace VQ {
namespace {

// 10 columns need 2 bytes, rounded up to 4; 33 need 5, rounded up to 8.
TEST(TileFlagBits, CreatePadsRowsAndSetsEveryBit) {
    TileFlagBits m;
    m.Create(10, 3);
    EXPECT_EQ(m.BytesPerRow(), 4);
    EXPECT_EQ(m.Size(), 12);
    for (int i = 0; i < m.Size(); ++i) EXPECT_EQ(m.Bits()[i], 0xFF) << i;
    EXPECT_EQ(TileFlagBits::BytesPerRowFor(33), 8);
}

TEST(TileFlagBits, BitOrderAndOutsideTiles) {
    TileFlagBits m;
    m.Create(16, 2);
    m.SetAllBits(false);
    m.SetTileBit({0, 1}, true);
    m.SetTileBit({9, 0}, true);
    m.SetTileBit({16, 0}, true);   // outside: ignored
    m.SetTileBit({-1, 0}, true);
    // 16 columns make 4-byte rows, so (0, 1) is byte 4, bit 0x80, and (9, 0) is byte 1, bit 0x40.
    EXPECT_EQ(m.Bits()[4], 0x80);
    EXPECT_EQ(m.Bits()[1], 0x40);
    EXPECT_EQ(m.Bits()[2], 0);
    EXPECT_TRUE(m.TestTile({9, 0}));
    EXPECT_FALSE(m.TestTile({16, 0}));
    m.SetTileRectBits(TmpRect<int>(14, -5, 30, 0), true);
    EXPECT_TRUE(m.TestTile({14, 0}));
    EXPECT_TRUE(m.TestTile({15, 0}));
    EXPECT_FALSE(m.TestTile({14, 1}));
}

// 24 columns give 4-byte rows; growing to 5 rows keeps 3 rows of 3 bytes, so only rows 3 and 4
// come back set.
TEST(TileFlagBits, ResizeKeepsOneRowAndByteFewerThanTheCommonPart) {
    TileFlagBits m;
    m.Create(24, 4);
    m.SetAllBits(false);
    m.ResizeKeep(24, 5);
    EXPECT_EQ(m.Rows(), 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 24; ++c) EXPECT_EQ(m.TestTile({c, r}), r >= 3) << c << "," << r;
    // Same size: nothing happens.
    m.SetAllBits(false);
    m.ResizeKeep(24, 5);
    EXPECT_FALSE(m.TestTile({0, 4}));
}

TEST(TileFlagBits, CopyFromTakesBitsAndFlag) {
    TileFlagBits a, b;
    a.Create(5, 5);
    a.SetAllBits(false);
    a.SetTileBit({3, 4}, true);
    a.SetFlag(7);
    b.CopyFrom(a);
    EXPECT_EQ(b.Columns(), 5);
    EXPECT_EQ(b.GetFlag(), 7);
    EXPECT_TRUE(b.TestTile({3, 4}));
    EXPECT_FALSE(b.TestTile({2, 4}));
}

TEST(TileFlagBits, FindNextSetWrapsOneRound) {
    TileFlagBits m;
    m.Create(40, 10);
    m.SetAllBits(false);
    const TmpRect<int> window(2, 1, 35, 8);
    m.SetTileBit({30, 2}, true);
    m.SetTileBit({3, 7}, true);
    m.SetTileBit({0, 3}, true);  // outside the window
    TmpPoint<int> p{20, 5};
    // A full round from (20, 5): rows 5 and 6 are empty and (0, 3) lies left of the window, so (3,
    // 7) is first.
    ASSERT_TRUE(m.FindNextSet(p, {20, 5}, window));
    EXPECT_EQ(p, (TmpPoint<int>{3, 7}));
    ++p.x;
    ASSERT_TRUE(m.FindNextSet(p, {20, 5}, window));
    EXPECT_EQ(p, (TmpPoint<int>{30, 2}));  // after wrapping from the bottom row
    ++p.x;
    // From (31, 2) on to (19, 5), no bit is left.
    EXPECT_FALSE(m.FindNextSet(p, {20, 5}, window));

    TileFlagBits empty;
    empty.Create(40, 10);
    empty.SetAllBits(false);
    TmpPoint<int> q{5, 5};
    // pos equal to end is one full round.
    EXPECT_FALSE(empty.FindNextSet(q, q, window));
}

TEST(TileFlagBits, StartLeftOfEndInItsRowScansToTheRightEdgeOnly) {
    TileFlagBits m;
    m.Create(16, 4);
    m.SetAllBits(false);
    m.SetTileBit({12, 1}, true);
    m.SetTileBit({1, 2}, true);
    TmpPoint<int> p{2, 1};
    // (2, 1) lies left of end (8, 1) in its row, so only row 1 is scanned, to the right edge: (12,
    // 1) beyond end is found, and once it is cleared (1, 2) is never reached.
    ASSERT_TRUE(m.FindNextSet(p, {8, 1}, TmpRect<int>(0, 0, 15, 3)));
    EXPECT_EQ(p, (TmpPoint<int>{12, 1}));
    TmpPoint<int> q{2, 1};
    m.SetTileBit({12, 1}, false);
    EXPECT_FALSE(m.FindNextSet(q, {8, 1}, TmpRect<int>(0, 0, 15, 3)));
}

TEST(TileFlagBits, FindNextSetRefusesAWindowOutsideTheMap) {
    TileFlagBits m;
    m.Create(8, 8);
    TmpPoint<int> p{0, 0};
    // A window past the map is refused, not clipped, though every bit is set.
    EXPECT_FALSE(m.FindNextSet(p, p, TmpRect<int>(0, 0, 100, 100)));
}


// A view cache that records the areas it is told are pending.
struct PendingLog : FBitmap::Cache {
    void MarkPendingPixelRect(const TmpRect<int>& r, bool) override {
        log.push_back(std::to_string(r.x1) + "," + std::to_string(r.y1) + "-" + std::to_string(r.x2) + "," +
                      std::to_string(r.y2));
    }
    void MarkPendingAll(bool) override { log.push_back("all"); }
    std::vector<std::string> log;
};

TEST(SelectionMaskCache, TellsTheDocumentsViewsAndKeepsBitsInsideTheMap) {
    // Layers the root makes use the sample maker until the previous one is restored at the end.
    const FBitmap::NBitMaker previous = FBitmap::SetNBitMaker(testing_layers::MakeSampleLayer);
    FBitmapRoot root(200, 100);
    PendingLog view;
    root.AddCache(&view, false);
    FBitmap* mask = root.EnsureMask(0);
    mask->SetOffset({10, 0}, false);
    auto* cache = static_cast<SelectionMaskCache*>(mask->selectionCache);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->Bits().Columns(), 4);
    EXPECT_EQ(cache->Bits().Rows(), 2);
    EXPECT_TRUE(cache->Bits().TestTile({3, 1}));  // fresh: all set

    view.log.clear();
    cache->SetTile({9, 9}, false);  // outside the map: views told, no bit
    ASSERT_EQ(view.log.size(), 1u);
    // 9 x 64 + 10 = 586 and 9 x 64 = 576: the tile's first pixel, reported as a one-pixel
    // rectangle.
    EXPECT_EQ(view.log[0], "586,576-586,576");
    cache->SetTile({1, 0}, false);
    EXPECT_FALSE(cache->Bits().TestTile({1, 0}));

    view.log.clear();
    // Tile 2 of row 1 is announced as 2 x 64 + 10 = 138 to 201 and 64 to 127, while both bits
    // clear.
    cache->SetTileRect(TmpRect<int>(2, 1, 3, 1), false);
    ASSERT_EQ(view.log.size(), 1u);
    EXPECT_EQ(view.log[0], "138,64-201,127");  // the first tile only
    EXPECT_FALSE(cache->Bits().TestTile({3, 1}));

    view.log.clear();
    cache->SetAll(true);
    EXPECT_EQ(view.log, std::vector<std::string>{"all"});
    EXPECT_TRUE(cache->Bits().TestTile({3, 1}));
    root.RemoveCache(&view, false, false);
    FBitmap::SetNBitMaker(previous);
}

}  // namespace
}  // namespace VQ
