// Filter undo deltas coded ahead: written as they are where they were coded
// from the very blocks saved, ignored otherwise; the stream bytes are those
// of deltas formed and coded by the record itself, on one thread or many.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/parallel_pieces.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace tile_stream_undo_coded_test {

using Serial = FBitmap::UndoFBitmapSerial;
using testing_layers::Mapped;
using testing_layers::NoiseBlock;
using testing_layers::StreamBytes;

class TileStreamUndoCodedTest : public testing_layers::TiledLayerTest {
protected:
    void TearDown() override {
        SetParallelThreads(0);
        TiledLayerTest::TearDown();
    }
};

// What CodeDelta leaves to the record path, and what it codes.
TEST_F(TileStreamUndoCodedTest, CodeDeltaLeavesUniformAndHighByteDeltasToTheRecord) {
    std::mt19937 rng(5);
    const PixBlk16 old = NoiseBlock(rng, 0x8000, 20000);
    PixBlk16 scratch;
    scratch.WritableData(false);
    Serial::CodedDelta out;
    struct Case {
        const char* name;
        PixBlk16 after;
        bool coded;
    };
    const Case cases[] = {
        {"no change", old, false},
        {"moved by one amount", Mapped(old, [](std::uint16_t v, int) { return std::uint16_t(v + 9); }), false},
        {"delta of whole bytes",
         Mapped(old, [](std::uint16_t v, int i) { return std::uint16_t(v + 0x8000 - (i % 200) * 257); }), false},
        {"uniform after", PixBlk16(0x1234), false},
        {"new samples", Mapped(old, [](std::uint16_t v, int i) { return std::uint16_t(v ^ (i * 31)); }), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Serial::CodeDelta(old, c.after, scratch, out), c.coded) << c.name;
        EXPECT_EQ(!out.block.empty(), c.coded) << c.name;
        if (c.coded) {
            EXPECT_EQ(out.before, old.Storage());
            EXPECT_EQ(out.after, c.after.Storage());
        }
    }
    // A scratch block that is shared, or uniform, is refused.
    const Case& changed = cases[4];
    PixBlk16 shared(scratch);
    EXPECT_FALSE(Serial::CodeDelta(old, changed.after, scratch, out));
    shared = PixBlk16();
    EXPECT_TRUE(Serial::CodeDelta(old, changed.after, scratch, out));
    PixBlk16 none;
    EXPECT_FALSE(Serial::CodeDelta(old, changed.after, none, out));
}

// Tiles of every kind saved with deltas coded ahead (matching ones, and
// stale ones coded from other blocks) give the bytes of a record that
// codes everything itself.
TEST_F(TileStreamUndoCodedTest, CodedDeltasGiveTheRecordsOwnBytes) {
    constexpr int kTiles = 6;
    std::vector<std::uint8_t> reference;
    for (int threads : {1, 4}) {
        for (bool useCoded : {false, true}) {
            SetParallelThreads(threads);
            std::mt19937 rng(11);
            std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(64 * kTiles, 64, 1, 16, nullptr));
            std::vector<PixBlk16> olds, news;
            for (int t = 0; t < kTiles; ++t) {
                olds.push_back(t == 3 ? PixBlk16(0x4000) : NoiseBlock(rng, 0x6000, 9000));
                layer->PutTileRaw(olds.back(), {t * 64, 0}, false);
            }
            news.push_back(Mapped(olds[0], [](std::uint16_t v, int) { return std::uint16_t(0xFFFF - v); }));
            news.push_back(olds[1]);                                                  // unchanged
            news.push_back(Mapped(olds[2], [](std::uint16_t v, int) { return std::uint16_t(v + 3); }));
            news.push_back(NoiseBlock(rng, 0x2000, 100));                             // from uniform
            news.push_back(PixBlk16(0x7777));                                         // to uniform
            news.push_back(Mapped(olds[5], [](std::uint16_t v, int i) { return std::uint16_t(v * 3 + i); }));
            PixBlk16 scratch;
            scratch.WritableData(false);
            const PixBlk16 copy = Mapped(olds[5], [](std::uint16_t v, int) { return v; });
            Serial record(layer.get(), true);
            for (int t = 0; t < kTiles; ++t) {
                Serial::CodedDelta coded;
                if (useCoded) {
                    Serial::CodeDelta(olds[t], news[t], scratch, coded);
                    // Tile 5 gets a delta coded from a copy of its old block:
                    // the same samples in other storage must not be trusted.
                    if (t == 5) {
                        EXPECT_TRUE(Serial::CodeDelta(copy, news[0], scratch, coded));
                    }
                }
                PixBlk16Planes planes;
                planes.Add(news[static_cast<std::size_t>(t)]);
                record.SaveForFilter(t, 0, planes, PixBlk16::EmptyBlock(), &coded);
                layer->PutTileRaw(news[static_cast<std::size_t>(t)], {t * 64, 0}, true);
            }
            record.CloseStreams();
            const std::vector<std::uint8_t> bytes = StreamBytes(*record.DeltaStream());
            if (reference.empty()) reference = bytes;
            EXPECT_TRUE(bytes == reference) << threads << " threads" << (useCoded ? ", coded ahead" : "");
            record.Undo(true);
            for (int t = 0; t < kTiles; ++t) {
                PixBlk16 now;
                layer->GetTile(now, {t * 64, 0});
                for (int i = 0; i < PixBlk16::kSamples; i += 97)
                    ASSERT_EQ(now.GetPixel(i % 64, i / 64), olds[static_cast<std::size_t>(t)].GetPixel(i % 64, i / 64))
                        << "tile " << t;
            }
        }
    }
    EXPECT_GT(reference.size(), 1u);
}

}  // namespace tile_stream_undo_coded_test
}  // namespace VQ
