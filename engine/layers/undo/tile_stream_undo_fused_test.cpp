// A one-thread filter pass forms and codes each tile's delta on the stack:
// its delta stream holds exactly the records of the delta blocks themselves
// (formed here sample by sample and written by the block), whatever form the
// delta takes, and undo and redo bring both contents back.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/parallel_pieces.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace tile_stream_undo_fused_test {

using Serial = FBitmap::UndoFBitmapSerial;
using testing_layers::Mapped;
using testing_layers::NoiseBlock;
using testing_layers::StreamBytes;

class TileStreamUndoFusedTest : public testing_layers::TiledLayerTest {
protected:
    void TearDown() override {
        SetParallelThreads(0);
        TiledLayerTest::TearDown();
    }
};

TEST_F(TileStreamUndoFusedTest, OneThreadDeltasAreTheDeltaBlocksOwnRecords) {
    SetParallelThreads(1);
    std::mt19937 rng(17);
    // New contents of each tile, as functions of the old samples: a
    // negative, noise, a few changes (the mask method), deltas of whole
    // bytes (through the high bytes), one amount (a uniform delta), no
    // change (no record), and a change of the last sample only.
    std::uint16_t (*const changes[])(std::uint16_t, int) = {
        [](std::uint16_t v, int) { return std::uint16_t(0xFFFF - v); },
        [](std::uint16_t v, int i) { return std::uint16_t(v ^ (i * 2654435761u >> 7)); },
        [](std::uint16_t v, int i) { return std::uint16_t(i % 500 == 3 ? v + 1000 : v); },
        [](std::uint16_t v, int i) { return std::uint16_t(v + 0x8000 - (i % 200) * 257); },
        [](std::uint16_t v, int) { return std::uint16_t(v + 9); },
        [](std::uint16_t v, int) { return v; },
        [](std::uint16_t v, int i) { return std::uint16_t(i == PixBlk16::kSamples - 1 ? v + 1 : v); },
    };
    // Enough tiles for the stream to go on into further blocks of its chain.
    constexpr int kKinds = static_cast<int>(std::size(changes));
    constexpr int kTiles = 30 * kKinds;
    std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(64 * kTiles, 64, 1, 16, nullptr));
    std::vector<PixBlk16> olds, news;
    for (int t = 0; t < kTiles; ++t) {
        olds.push_back(NoiseBlock(rng, 0x6000, 9000));
        news.push_back(Mapped(olds.back(), changes[t % kKinds]));
        layer->PutTileRaw(olds.back(), {t * 64, 0}, false);
    }
    // The records as the blocks write them.
    BuffArc want(1 << 16, 1 << 16);
    want.SetVersion(kArchiveVersionNewest);
    for (int t = 0; t < kTiles; ++t) {
        PixBlk16 d = Mapped(olds[static_cast<std::size_t>(t)], [](std::uint16_t v, int) { return v; });
        std::uint16_t* p = d.WritableData(true);
        for (int i = 0; i < PixBlk16::kSamples; ++i)
            p[i] = static_cast<std::uint16_t>(p[i] - news[static_cast<std::size_t>(t)].Data()[i] + 0x8000);
        d.SetDirty(true);
        d.CollapseIfUniform();
        if (!d.HasStorage() && d.Uniform() == 0x8000) continue;
        const std::uint8_t header[6] = {Serial::kRecordBlock,           0, static_cast<std::uint8_t>(t),
                                        static_cast<std::uint8_t>(t >> 8), 0, 0};
        want.Write(header, 6);
        d.Write(want, -1);
    }

    Serial record(layer.get(), true);
    for (int t = 0; t < kTiles; ++t) {
        PixBlk16Planes planes;
        planes.Add(news[static_cast<std::size_t>(t)]);
        record.SaveForFilter(t, 0, planes, PixBlk16::EmptyBlock());
        layer->PutTileRaw(news[static_cast<std::size_t>(t)], {t * 64, 0}, true);
    }
    record.CloseStreams();
    std::vector<std::uint8_t> expected(want.Data(), want.Data() + want.Size());
    expected.push_back(Serial::kRecordEnd);
    EXPECT_GT(record.DeltaStream()->BlockCount(), 1);
    EXPECT_EQ(StreamBytes(*record.DeltaStream()), expected);

    for (const bool toOld : {true, false}) {
        record.Undo(true);
        for (int t = 0; t < kTiles; ++t) {
            const PixBlk16& wanted = (toOld ? olds : news)[static_cast<std::size_t>(t)];
            PixBlk16 now;
            layer->GetTile(now, {t * 64, 0});
            for (int i = 0; i < PixBlk16::kSamples; i += 7)
                ASSERT_EQ(now.GetPixel(i % 64, i / 64), wanted.Data()[i]) << "tile " << t << " sample " << i;
        }
    }
}

}  // namespace tile_stream_undo_fused_test
}  // namespace VQ
