// Whole tiles put straight into the work layer: the same layer, mask, merge
// and undo as the same samples written chip by chip.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/filters/filter_direct.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace chip_whole_test {

using testing_tools::HostEngine;

std::uint16_t Sample(int x, int y, int plane) {
    // Gives a fixed sample for a pixel and plane, so both runs and the expected blocks compute
    // identical values; plane 0 is the alpha.
    return static_cast<std::uint16_t>((x * 977 + y * 131 + plane * 7919) ^ (x * y * (plane + 3)));
}

// Writes every pixel of its area (plane 0 the alpha); tiles the area covers
// whole go through PutWhole when told, after a stray write into their chip
// (which PutWhole must drop).
class TileWriter : public FilterCommonFunction {
public:
    bool SkipsTransparent() override { return false; }
    bool ProcessWhole(Pinsel*, const TmpRect<int>& a, const TmpRect<int>&) override {
        const TmpRect<int> r = a.Normalized();
        // The loop walks every tile the normalized area touches, from FloorDiv of its first corner
        // to the tile holding its last pixel. A tile counts as covered only when all 64 x 64 of
        // its pixels lie inside the area.
        for (int ty = FloorDiv(r.y1, 64); ty * 64 <= r.y2; ++ty)
            for (int tx = FloorDiv(r.x1, 64); tx * 64 <= r.x2; ++tx) {
                const bool covered = r.x1 <= tx * 64 && tx * 64 + 63 <= r.x2 && r.y1 <= ty * 64 && ty * 64 + 63 <= r.y2;
                if (whole && covered) {
                    ChannelValues stray;
                    stray.Fill(3, 0x0101);
                    // The stray 0x0101 write at (5, 5) loads and dirties the tile's chip. If
                    // PutWhole wrote that chip back, the result would differ from the chip-by-chip
                    // run.
                    WritePixel({tx * 64 + 5, ty * 64 + 5}, stray);
                    PixBlk16Planes planes;
                    PixBlk16 alpha;
                    // Plane 0 of Sample is the alpha and goes in as the mask block; planes 1 to 3
                    // become the channels, matching what the per-pixel branch writes.
                    Block(alpha, tx, ty, 0);
                    for (int c = 1; c <= 3; ++c) {
                        PixBlk16 b;
                        Block(b, tx, ty, c);
                        planes.Add(b);
                    }
                    EXPECT_TRUE(destinationPool->PutWhole(tx, ty, planes, alpha));
                    ++putWhole;
                } else {
                    // Partly covered tiles, and every tile when whole is false, are written pixel
                    // by pixel through the chips, clipped to the area.
                    for (int y = std::max(r.y1, ty * 64); y <= std::min(r.y2, ty * 64 + 63); ++y)
                        for (int x = std::max(r.x1, tx * 64); x <= std::min(r.x2, tx * 64 + 63); ++x) {
                            ChannelValues v;
                            v.count = 3;
                            for (int c = 0; c < 3; ++c) v.values[c] = Sample(x, y, c + 1);
                            WritePixel({x, y}, v);
                            WriteAlpha({x, y}, Sample(x, y, 0));
                        }
                }
                // Every touched tile is marked, whichever path wrote it, so both runs mark the
                // same tiles.
                MarkTilesIn(TmpRect<int>(tx * 64, ty * 64, tx * 64 + 63, ty * 64 + 63), true);
            }
        return true;
    }
    static void Block(PixBlk16& b, int tx, int ty, int plane) {
        std::uint16_t* d = b.WritableData(false);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) d[y * 64 + x] = Sample(tx * 64 + x, ty * 64 + y, plane);
    }
    bool whole = false;
    int putWhole = 0;
};

class ChipWhole : public testing_layers::TiledLayerTest {
protected:
    // 200 x 150 gives a grid of 4 x 3 tiles whose right column is 8 pixels wide and bottom row 22
    // pixels high, so whole and partial tiles mix.
    static constexpr int kW = 200, kH = 150;
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
    }
    struct Picture {
        std::vector<std::uint16_t> samples;  // alpha (the mask), then 3 channels a pixel
        bool operator==(const Picture&) const = default;
    };
    static Picture Read(FBitmap& layer) {
        // A Picture stores, row by row, each pixel's mask value followed by its raw channels, so
        // equal Pictures mean equal layers and masks.
        Picture p;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ChannelValues v;
                layer.GetPixelRaw({x, y}, v);
                p.samples.push_back(layer.GetMaskValue({x, y}));
                for (int c = 0; c < v.count; ++c) p.samples.push_back(v.values[c]);
            }
        return p;
    }
    // One run on a fresh layer with a soft mask of its own; answers the
    // result and checks that the undo gives the start back.
    Picture Run(bool whole, FBitmap* selection, int* putWhole) {
        std::unique_ptr<FBitmapRoot> root(NewRootLayer(kW, kH));
        FBitmap* layer = NewRGBLayer(kW, kH, true, false, 16);
        ChannelValues v;
        v.count = 3;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                for (int c = 0; c < 3; ++c) v.values[c] = static_cast<std::uint16_t>(300 * x + 200 * y + 9000 * c);
                layer->SetPixelRaw({x, y}, v, false);
                // The mask falls by 300 a pixel beyond x = 100, so at x = 199 it is 65535 - 29700
                // = 35835: a soft mask across tile borders.
                layer->SetMaskValue({x, y}, static_cast<std::uint16_t>(x < 100 ? 0xFFFF : 65535 - 300 * (x - 100)),
                                    false);
            }
        root->AddChild(layer, true);
        const Picture start = Read(*layer);
        HostEngine engine;
        engine.target = engine.guideLayer = layer;
        TileWriter w;
        w.whole = whole;
        EXPECT_TRUE(testing_filters::ComposeOnce(w, root.get(), engine, selection));
        *putWhole = w.putWhole;
        const Picture result = Read(*layer);
        EXPECT_NE(result, start);
        // Each run must make one undo group, and undoing it must restore the starting Picture
        // exactly on both paths.
        EXPECT_EQ(engine.groups.size(), 1u);
        if (!engine.groups.empty()) engine.groups.back()->Undo(true);
        EXPECT_EQ(Read(*layer), start);
        return result;
    }
};

TEST_F(ChipWhole, WholeTilesGiveTheChipsResultWithAndWithoutASelection) {
    std::unique_ptr<FBitmap> all(FBitmap::CreateNBit(kW, kH, 0, 16, nullptr));
    // Inverting the all-zero 16-bit bitmap gives the selection of everything.
    all->Invert(false);
    // A soft selection across tile borders.
    std::unique_ptr<FBitmap> soft(FBitmap::CreateNBit(kW, kH, 0, 16, nullptr));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            soft->SetValueRaw({x, y}, static_cast<std::uint16_t>(x < 20 ? 0 : std::min(65535, (x + y) * 300)), false);
    for (FBitmap* selection : {all.get(), soft.get()}) {
        int chips = 0, whole = 0;
        const Picture road = Run(false, selection, &chips);
        const Picture put = Run(true, selection, &whole);
        // The chip run must never call PutWhole and the whole run must use it at least once, so
        // the comparison exercises both paths.
        EXPECT_EQ(chips, 0);
        EXPECT_GT(whole, 0);
        EXPECT_TRUE(put == road) << (selection == all.get() ? "everything selected" : "soft selection");
    }
}

TEST_F(ChipWhole, PutWholeDropsTheTilesChipAndRefusesOtherDepths) {
    std::unique_ptr<FBitmap> start(FBitmap::CreateNBit(128, 64, 0, 16, nullptr));
    Fill(*start, 0x1000);
    std::unique_ptr<FBitmap> work(FBitmap::CreateNBit(128, 64, 0, 16, nullptr));
    std::vector<std::uint8_t> written(2, 0);
    // The pool has two tiles and four slots; start is filled with 0x1000, so the first load of the
    // work pool comes from it.
    ChipMotherDst pool(4, work.get(), start.get(), false, false);
    pool.written = &written;
    ChipCursor c;
    c.Init(&pool, {3, 3}, 0);
    // Writing through the cursor loads tile (0, 0) from the start layer and dirties its chip,
    // which PutWhole must then drop.
    c.SetSample(0x2222, 0, true);
    PixBlk16Planes planes;
    planes.Add(PixBlk16(0x7777));
    PixBlk16 mask(0xFFFF);
    // A single plane is enough, because PutWhole needs only as many planes as the pool's channels.
    ASSERT_TRUE(pool.PutWhole(0, 0, planes, mask));
    EXPECT_EQ(pool.Peek(0, 0), nullptr);
    EXPECT_EQ(written[0], 1);
    // The dropped chip is never written back; a later read is a reload of
    // what was put.
    pool.FlushAll();
    EXPECT_EQ(At(*work, 3, 3), 0x7777);
    EXPECT_EQ(c.GetSample(0, true), 0x7777);
    // There is exactly one reload: the cursor's stale pointer is fetched again through LoadAgain,
    // because the tile's flag was set.
    EXPECT_EQ(pool.loadsAgain, 1);
    // Outside the grid, or with too few planes: nothing.
    EXPECT_FALSE(pool.PutWhole(2, 0, planes, mask));
    PixBlk16Planes none;
    EXPECT_FALSE(pool.PutWhole(1, 0, none, mask));
    // written[1] stays 0 because a refused put stores nothing.
    EXPECT_EQ(written[1], 0);

    std::unique_ptr<FBitmap> eight(FBitmap::CreateNBit(64, 64, 0, 8, nullptr));
    // An 8-bit layer gives a pool of depth 8, so PutWhole refuses and the layer stays at zero.
    ChipMotherDst narrow(4, eight.get(), eight.get(), false, false);
    EXPECT_FALSE(narrow.PutWhole(0, 0, planes, mask));
    EXPECT_EQ(At(*eight, 0, 0), 0);
}

}  // namespace chip_whole_test
}  // namespace VQ
