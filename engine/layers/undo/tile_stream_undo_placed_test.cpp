// Coded delta records placed in the stream and copied there later (in any
// order, on any thread, or by CloseStreams for those never taken) give the
// bytes of a record that copies each one as it is written.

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
namespace tile_stream_undo_placed_test {

using Serial = FBitmap::UndoFBitmapSerial;
using testing_layers::Mapped;
using testing_layers::NoiseBlock;
using testing_layers::StreamBytes;

class TileStreamUndoPlacedTest : public testing_layers::TiledLayerTest {
protected:
    void TearDown() override {
        SetParallelThreads(0);
        TiledLayerTest::TearDown();
    }
};

enum class Copying { None, TakenReversed, TakenSpread, LeftToClose };

// Enough tiles of noise that the delta stream runs over its first block, so
// a record meets the block's end; every few tiles is uniform or unchanged,
// whose records are not coded ahead and go between the placed ones.
TEST_F(TileStreamUndoPlacedTest, PlacedRecordsGiveTheBytesOfRecordsCopiedAtOnce) {
    constexpr int kTiles = 64;
    std::vector<std::uint8_t> reference;
    for (int threads : {1, 4}) {
        for (Copying copying : {Copying::None, Copying::TakenReversed, Copying::TakenSpread, Copying::LeftToClose}) {
            SetParallelThreads(threads);
            std::mt19937 rng(23);
            std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(64 * kTiles, 64, 1, 16, nullptr));
            std::vector<PixBlk16> olds, news;
            for (int t = 0; t < kTiles; ++t) {
                olds.push_back(t % 7 == 3 ? PixBlk16(0x4000) : NoiseBlock(rng, 0x6000, 30000));
                layer->PutTileRaw(olds.back(), {t * 64, 0}, false);
                if (t % 7 == 5)
                    news.push_back(olds.back());
                else if (t % 7 == 3)
                    news.push_back(PixBlk16(0xBFFF));
                else
                    news.push_back(Mapped(olds.back(), [](std::uint16_t v, int) { return std::uint16_t(0xFFFF - v); }));
            }
            PixBlk16 scratch;
            scratch.WritableData(false);
            Serial record(layer.get(), true);
            record.PlaceCodedBytes(copying != Copying::None);
            std::vector<Serial::PlacedBytes> taken;
            for (int t = 0; t < kTiles; ++t) {
                Serial::CodedDelta coded;
                Serial::CodeDelta(olds[static_cast<std::size_t>(t)], news[static_cast<std::size_t>(t)], scratch, coded);
                PixBlk16Planes planes;
                planes.Add(news[static_cast<std::size_t>(t)]);
                record.SaveForFilter(t, 0, planes, PixBlk16::EmptyBlock(), &coded);
                layer->PutTileRaw(news[static_cast<std::size_t>(t)], {t * 64, 0}, true);
                if (copying == Copying::LeftToClose || t % 9 != 8) continue;
                std::vector<Serial::PlacedBytes> now = record.TakePlaced();
                for (auto& p : now) taken.push_back(std::move(p));
            }
            if (copying != Copying::None && copying != Copying::LeftToClose) {
                EXPECT_FALSE(taken.empty());
            }
            if (copying == Copying::TakenReversed)
                for (auto p = taken.rbegin(); p != taken.rend(); ++p) Serial::CopyPlaced(*p);
            else
                Serial::CopyPlacedSpread(taken);
            // Copied twice: the second copy does nothing.
            for (auto& p : taken) Serial::CopyPlaced(p);
            record.PlaceCodedBytes(false);
            record.CloseStreams();
            const std::vector<std::uint8_t> bytes = StreamBytes(*record.DeltaStream());
            if (reference.empty()) {
                reference = bytes;
                EXPECT_GT(record.DeltaStream()->BlockCount(), 1);
            }
            const char* names[] = {"copied at once", "taken, copied in reverse", "taken, copied spread",
                                   "left to the close"};
            EXPECT_TRUE(bytes == reference) << threads << " threads, " << names[static_cast<int>(copying)];
            record.Undo(true);
            for (int t = 0; t < kTiles; t += 5) {
                PixBlk16 now;
                layer->GetTile(now, {t * 64, 0});
                for (int i = 0; i < PixBlk16::kSamples; i += 97)
                    ASSERT_EQ(now.GetPixel(i % 64, i / 64), olds[static_cast<std::size_t>(t)].GetPixel(i % 64, i / 64))
                        << "tile " << t;
            }
        }
    }
}

}  // namespace tile_stream_undo_placed_test
}  // namespace VQ
