// Decoding ahead: the same blocks, shadows and saved bytes as decoding on
// first use, whatever the workers' timing, and no result for bytes that went.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/testing/tiled_test_support.h"
#include "engine/layers/tiles/decode_ahead.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace VQ {
namespace decode_ahead_test {

using testing::AllPixels;
using testing::KeptBlocks;
using testing::PaintPattern;
using testing::PercentScope;
using Bytes = std::vector<std::uint16_t>;
using Record = std::vector<std::uint8_t>;

constexpr int kW = 520, kH = 300;

// Gradients, strokes and flat panels (kept records, coded and, at 16 bits,
// samples of equal bytes), a noisy band (unpacked on reading) and a block
// that decodes to one value.
template <class Blk>
Record PictureBody() {
    TiledGrid<Blk> g(kW, kH);
    PaintPattern(g, 2, 0, 0, kW, 130);
    PaintPattern(g, 3, 0, 130, 260, 170);
    PaintPattern(g, 0, 260, 130, 260, 100);
    PaintPattern(g, 1, 260, 230, 260, 70);
    std::vector<std::uint16_t> row(kW);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < kW; ++x) row[x] = static_cast<std::uint16_t>(((x * 3 + y) & 0xFF) * 257);
        g.PutRow({0, 192 + y}, 200, row.data());
    }
    BuffArc arc(1024, 65536);
    arc.SetVersion(3);
    g.WriteBody(arc, nullptr);
    return Record(arc.Data(), arc.Data() + arc.Size());
}

template <class Blk>
std::unique_ptr<TiledGrid<Blk>> ReadGrid(const Record& body) {
    auto grid = std::make_unique<TiledGrid<Blk>>(kW, kH, false);
    MemArc arc(static_cast<const void*>(body.data()), static_cast<std::int32_t>(body.size()));
    arc.SetVersion(3);
    grid->ReadBody(arc, nullptr);
    return grid;
}

template <class Blk>
int OfferAll(DecodeAhead& ahead, TiledGrid<Blk>& grid) {
    int n = 0;
    for (int gy = 0; gy < grid.Rows(); ++gy)
        for (int gx = 0; gx < grid.Cols(); ++gx)
            for (int i = 0; i < 16; ++i) n += ahead.Add(grid.GroupAt(gx, gy), i) ? 1 : 0;
    return n;
}

template <class Blk>
Record Save(TiledGrid<Blk>& grid) {
    BuffArc arc(1024, 65536);
    arc.SetVersion(3);
    grid.WriteBody(arc, nullptr);
    return Record(arc.Data(), arc.Data() + arc.Size());
}

// Blocks of the pool handed out and not back on its free list.
int LiveRecords() {
    int n = 0;
    for (PixBlkPool* pool : {&PixBlkPool::Pool8(), &PixBlkPool::Pool16()}) {
        const PixBlkPool::Stats s = pool->GetStats();
        n += s.usedRecords - s.freeList;
    }
    return n;
}

// Each block's state after the reads: storage or value, dirty, and whether
// its shadow still matches (the hash the re-save trusts).
template <class Blk>
std::vector<int> BlockStates(TiledGrid<Blk>& grid) {
    std::vector<int> out;
    for (int gy = 0; gy < grid.Rows(); ++gy)
        for (int gx = 0; gx < grid.Cols(); ++gx) {
            auto& g = grid.GroupAt(gx, gy);
            if (g.IsUniform()) continue;
            for (int i = 0; i < 16; ++i)
                out.push_back((g.HasKept(i) ? 1 : 0) | (g.Block(i).HasStorage() ? 2 : 0) |
                              (g.Block(i).IsDirty() ? 4 : 0) | (g.ShadowOf(i) ? 8 : 0) | (g.Block(i).Uniform() << 4));
        }
    return out;
}

std::vector<std::uint16_t> Samples(const PixBlk16& b) {
    std::vector<std::uint16_t> buffer(4096);
    const std::uint16_t* p = b.Pixels(buffer.data());
    return std::vector<std::uint16_t>(p, p + 4096);
}

template <class Blk>
class DecodeAheadTest : public ::testing::Test {};
using Depths = ::testing::Types<PixBlk16, PixBlk8>;
TYPED_TEST_SUITE(DecodeAheadTest, Depths);

// Rounds of random timing: 0-3 workers, reads racing them or after them,
// tiles off the grid (unpacking) in a random order.
TYPED_TEST(DecodeAheadTest, SameBlocksShadowsAndSavedBytesAsWithout) {
    using Blk = TypeParam;
    PercentScope scope(85);
    const Record body = PictureBody<Blk>();
    const int live = LiveRecords();
    std::mt19937 random(59);
    std::vector<TmpPoint<int>> tiles;
    for (int y = -32; y < kH; y += 64)
        for (int x = -32; x < kW; x += 64) tiles.push_back({x, y});
    for (int round = 0; round < 12; ++round) {
        auto plain = ReadGrid<Blk>(body);
        auto ahead = ReadGrid<Blk>(body);
        {
            DecodeAhead decode;
            ASSERT_GT(OfferAll(decode, *ahead), 8);
            decode.Start(round % 4);
            if (round % 3 == 0) decode.WaitForWorkers();
            std::shuffle(tiles.begin(), tiles.end(), random);
            for (const TmpPoint<int>& p : tiles) {
                PixBlk16 a, b;
                plain->GetTile(a, p);
                ahead->GetTile(b, p);
                ASSERT_EQ(Samples(a), Samples(b))
                    << "round " << round << " tile " << p.x << "," << p.y;
            }
            if (round % 4 != 0 && round % 3 == 0) {
                EXPECT_EQ(decode.Decoded(), decode.Jobs());
            }
        }
        EXPECT_EQ(KeptBlocks(*ahead), 0);
        EXPECT_EQ(BlockStates(*ahead), BlockStates(*plain)) << "round " << round;
        EXPECT_EQ(Save(*ahead), body);
        EXPECT_EQ(AllPixels(*ahead), AllPixels(*plain));
    }
    EXPECT_EQ(LiveRecords(), live);
}

// What happens to a kept block before its result is taken; each case is
// done to a grid decoded ahead and to one without, which must agree.
TYPED_TEST(DecodeAheadTest, BytesThatGoFirstTakeTheirJobAlong) {
    using Blk = TypeParam;
    PercentScope scope(85);
    const Record body = PictureBody<Blk>();
    const int live = LiveRecords();
    using Grid = TiledGrid<Blk>;
    struct Case {
        const char* name;
        void (*edit)(Grid& grid, Grid& other);
    };
    const Case cases[] = {
        {"tile put over it", [](Grid& g, Grid&) { g.PutTile(PixBlk16(0x4321), {64, 0}); }},
        {"pixel written", [](Grid& g, Grid&) { g.SetValue({70, 10}, 0x1234); }},
        {"tile copied over it", [](Grid& g, Grid& o) { g.CopyTileFrom(1, 0, 0, 3, o); }},
        {"tile swapped away", [](Grid& g, Grid& o) { g.SwapTileWith(1, 0, o); }},
        {"group filled", [](Grid& g, Grid&) { g.Fill(0x8080); }},
        {"content copied over it", [](Grid& g, Grid& o) { g.CopyContentFrom(o); }},
    };
    for (const Case& c : cases) {
        for (int threads : {0, 2}) {
            auto plain = ReadGrid<Blk>(body);
            auto plainOther = ReadGrid<Blk>(body);
            auto ahead = ReadGrid<Blk>(body);
            auto aheadOther = ReadGrid<Blk>(body);
            auto decode = std::make_unique<DecodeAhead>();
            OfferAll(*decode, *ahead);
            OfferAll(*decode, *aheadOther);
            decode->Start(threads);
            c.edit(*plain, *plainOther);
            c.edit(*ahead, *aheadOther);
            EXPECT_EQ(AllPixels(*ahead), AllPixels(*plain)) << c.name;
            EXPECT_EQ(AllPixels(*aheadOther), AllPixels(*plainOther)) << c.name;
            EXPECT_EQ(Save(*ahead), Save(*plain)) << c.name;
            // The other grid goes before the jobs do, this one after.
            aheadOther.reset();
            decode.reset();
            EXPECT_EQ(Save(*ahead), Save(*plain)) << c.name;
        }
    }
    EXPECT_EQ(LiveRecords(), live);
}

// A record that does not decode gives today's error at its first use and
// stays kept; the worker's failure leaves no trace.
TYPED_TEST(DecodeAheadTest, DamagedRecordGivesTheReadersError) {
    using Blk = TypeParam;
    PercentScope scope(85);
    const Record body = PictureBody<Blk>();
    const int live = LiveRecords();
    for (int threads : {0, 1}) {
        auto ahead = ReadGrid<Blk>(body);
        auto plain = ReadGrid<Blk>(body);
        auto& g = ahead->GroupAt(0, 0);
        auto& p = plain->GroupAt(0, 0);
        ASSERT_TRUE(g.HasKept(1));
        // A coded stream cut short: its method byte kept, the bits gone.
        for (auto* group : {&g, &p}) {
            auto* bytes = const_cast<std::uint8_t*>(group->Kept(1).data);
            std::fill(bytes + 6, bytes + group->Kept(1).size, std::uint8_t{0xFF});
        }
        int plainError = 0, aheadError = 0;
        try {
            plain->GetValue({64 + 5, 5});
        } catch (Err e) {
            plainError = e;
        }
        {
            DecodeAhead decode;
            OfferAll(decode, *ahead);
            decode.Start(threads);
            decode.WaitForWorkers();
            try {
                ahead->GetValue({64 + 5, 5});
            } catch (Err e) {
                aheadError = e;
            }
        }
        EXPECT_NE(plainError, 0);
        EXPECT_EQ(aheadError, plainError);
        EXPECT_TRUE(g.HasKept(1));
        EXPECT_EQ(BlockStates(*ahead), BlockStates(*plain));
    }
    EXPECT_EQ(LiveRecords(), live);
}

// A tree's layers off the block grid are offered, with their masks and
// planes; layers on it are not, and the budget bounds the storage taken.
TEST(DecodeAhead, OffersTheLayersOffTheGridWithinTheBudget) {
    PercentScope scope(85);
    const Record body = PictureBody<PixBlk16>();
    auto layerFromBody = [&](TmpPoint<int> offset) {
        auto* layer = static_cast<FBitmapNBit16*>(MakeTiledLayer(kW, kH, 0, 16));
        MemArc arc(static_cast<const void*>(body.data()), static_cast<std::int32_t>(body.size()));
        arc.SetVersion(3);
        layer->GetGrid().ReadBody(arc, nullptr);
        layer->offset = offset;
        return layer;
    };
    std::unique_ptr<FBitmap> onGrid(layerFromBody({64, 128}));
    std::unique_ptr<FBitmap> offGrid(layerFromBody({64, 30}));
    const int kept = KeptBlocks(static_cast<FBitmapNBit16&>(*offGrid).GetGrid());
    ASSERT_GT(kept, 4);
    DecodeAhead none;
    none.AddOffGrid(*onGrid);
    none.Start(1);
    EXPECT_EQ(none.Jobs(), 0);
    DecodeAhead all;
    all.AddOffGrid(*offGrid);
    all.AddOffGrid(*offGrid);  // a tree two labels share is offered once
    all.Start(1);
    EXPECT_EQ(all.Jobs(), kept);
    all.Cancel();
    std::unique_ptr<FBitmap> again(layerFromBody({3, 0}));
    DecodeAhead bounded;
    bounded.AddOffGrid(*again, 3 * 8192 + 100);
    bounded.Start(2);
    EXPECT_EQ(bounded.Jobs(), 3);
}

}  // namespace decode_ahead_test
}  // namespace VQ
