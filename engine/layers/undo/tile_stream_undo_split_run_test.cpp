// The filters' tile-stream undo on a split run: records queued as handles
// and coded over the threads give the one-thread run's swap and delta
// stream bytes exactly, and undo and redo give the picture back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/parallel_pieces.h"
#include "engine/core/vq_global.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace tile_stream_undo_split_run_test {

using Serial = FBitmap::UndoFBitmapSerial;
using testing_layers::NoiseBlock;
using testing_layers::StreamBytes;

constexpr int kColumns = 10, kRows = 4;  // 40 tiles x 4 planes: past the pending limit

// What a tile of one plane holds before and after the pass.
enum Kind {
    kSamplesToUniform,     // a whole old block into the swap stream
    kUniformToSamples,     // a uniform old block into the swap stream
    kSamplesToSamples,     // a delta of two blocks
    kUniformToUniform,     // the two values
    kWholeBytesToUniform,  // old samples of the form v x 257: coded on the calling thread
    kKinds
};

PixBlk16 WholeBytes(int seed) {
    PixBlk16 b;
    std::uint16_t* p = b.WritableData(false);
    for (int i = 0; i < PixBlk16::kSamples; ++i) p[i] = static_cast<std::uint16_t>(((i * 7 + seed) % 256) * 257);
    b.SetDirty(true);
    return b;
}

PixBlk16 Old(Kind k, std::mt19937& rng, int seed) {
    switch (k) {
    case kSamplesToUniform:
    case kSamplesToSamples: return NoiseBlock(rng, static_cast<std::uint16_t>(0x3000 + seed * 97), 9000);
    case kWholeBytesToUniform: return WholeBytes(seed);
    default: return PixBlk16(static_cast<std::uint16_t>(0x1000 + seed));
    }
}

PixBlk16 New(Kind k, const PixBlk16& old, std::mt19937& rng, int seed) {
    switch (k) {
    case kUniformToSamples: return NoiseBlock(rng, 0x9000, 3000);
    case kSamplesToSamples: {
        PixBlk16 b;
        std::uint16_t* p = b.WritableData(false);
        for (int i = 0; i < PixBlk16::kSamples; ++i) p[i] = static_cast<std::uint16_t>(old.Data()[i] * 3 + i);
        b.SetDirty(true);
        return b;
    }
    default: return PixBlk16(seed % 2 ? 0xFFFF : 0);
    }
}

// Every sample of the layer's planes and of its mask, tile by tile.
std::vector<std::uint16_t> Snapshot(FBitmap& layer) {
    std::vector<std::uint16_t> out;
    auto take = [&](FBitmap* l) {
        for (int ty = 0; ty * 64 < l->height; ++ty)
            for (int tx = 0; tx * 64 < l->width; ++tx) {
                PixBlk16 b;
                l->GetTile(b, {tx * 64, ty * 64});
                std::uint16_t buffer[PixBlk16::kSamples];
                const std::uint16_t* p = b.Pixels(buffer);
                out.insert(out.end(), p, p + PixBlk16::kSamples);
            }
    };
    for (int i = 0; i < layer.GetPlaneCount(); ++i) take(layer.GetPlane(i));
    take(layer.mask);
    return out;
}

struct MaskCase {
    const char* name;
    int bits;
    bool offset;  // away from the layer's origin: its tiles saved whole
};

struct Streams {
    std::vector<std::uint8_t> swap, delta;
};

// A layer whose planes and mask change tile by tile in every kind, and
// what the pass writes into each tile.
struct Scene {
    std::unique_ptr<FBitmapRGB> layer;
    std::vector<PixBlk16Planes> news;
    std::vector<PixBlk16> newMasks;
    static TmpPoint<int> At(int t) { return {(t % kColumns) * 64, (t / kColumns) * 64}; }

    explicit Scene(const MaskCase& m) : layer(std::make_unique<FBitmapRGB>(kColumns * 64, kRows * 64, 1, 16, true)) {
        layer->ResetMask(0xFFFF, m.bits);
        if (m.offset) layer->mask->offset = TmpPoint<int>(37, 21);
        std::mt19937 rng(3);
        for (int t = 0; t < kColumns * kRows; ++t) {
            PixBlk16Planes olds, next;
            for (int i = 0; i < 3; ++i) {
                const auto k = static_cast<Kind>((t + i) % kKinds);
                olds.Add(Old(k, rng, t + i));
                next.Add(New(k, *olds.At(i), rng, t + i));
            }
            layer->PutTileChannelsRaw(olds, At(t), false);
            const auto k = static_cast<Kind>((t + 3) % kKinds);
            const PixBlk16 oldMask = Old(k, rng, t * 5);
            layer->mask->PutTileRaw(oldMask, At(t), false);
            news.push_back(next);
            newMasks.push_back(New(k, oldMask, rng, t));
        }
    }
    // A mode-1 filter pass: each tile handed to the record before the
    // layer and its mask get it.
    void Filter(Serial& record) {
        for (int t = 0; t < kColumns * kRows; ++t) {
            const auto i = static_cast<std::size_t>(t);
            record.SaveForFilter(t % kColumns, t / kColumns, news[i], newMasks[i]);
            layer->PutTileChannelsRaw(news[i], At(t), true);
            layer->mask->PutTileRaw(newMasks[i], At(t), true);
        }
    }
};

class TileStreamUndoSplitRun : public testing_layers::TiledLayerTest {
protected:
    void TearDown() override {
        SetParallelThreads(0);
        TiledLayerTest::TearDown();
    }

    // The pass at threads, its streams, and undo, redo and undo again checked.
    Streams Pass(const MaskCase& m, int threads) {
        SetParallelThreads(threads);
        Scene scene(m);
        FBitmap& layer = *scene.layer;
        const std::vector<std::uint16_t> before = Snapshot(layer);
        Serial record(&layer, true);
        scene.Filter(record);
        record.CloseStreams();
        const std::vector<std::uint16_t> after = Snapshot(layer);
        EXPECT_NE(before, after);

        Streams run{StreamBytes(*record.SwapStream()), StreamBytes(*record.DeltaStream())};
        record.Undo(true);
        EXPECT_TRUE(Snapshot(layer) == before) << m.name << ", " << threads << " threads: undone";
        record.Undo(true);
        EXPECT_TRUE(Snapshot(layer) == after) << m.name << ", " << threads << " threads: redone";
        record.Undo(true);
        EXPECT_TRUE(Snapshot(layer) == before) << m.name << ", " << threads << " threads: undone again";
        return run;
    }
};

TEST_F(TileStreamUndoSplitRun, ManyThreadsWriteTheOneThreadStreams) {
    const MaskCase cases[] = {
        {"16-bit mask", 16, false},
        {"8-bit mask (its records coded in place among queued ones)", 8, false},
        {"16-bit mask away from the origin", 16, true},
    };
    for (const MaskCase& m : cases) {
        const Streams one = Pass(m, 1);
        ASSERT_GT(one.swap.size(), 1u) << m.name;
        ASSERT_GT(one.delta.size(), 1u) << m.name;
        for (int threads : {2, 8}) {
            const Streams many = Pass(m, threads);
            EXPECT_TRUE(many.swap == one.swap) << m.name << ", " << threads << " threads: swap stream";
            EXPECT_TRUE(many.delta == one.delta) << m.name << ", " << threads << " threads: delta stream";
        }
    }
}

// Heap that gives out only so many more stream blocks (-1: any number).
int gStreamBlocksLeft = -1;
void* RationedMalloc(std::size_t n) {
    if (n == static_cast<std::size_t>(Serial::kStreamBlockBytes) && gStreamBlocksLeft >= 0) {
        if (gStreamBlocksLeft == 0) return nullptr;
        --gStreamBlocksLeft;
    }
    return std::malloc(n);
}
void* RationedRealloc(void* p, std::size_t n) { return std::realloc(p, n); }
void* RationedAligned(std::size_t alignment, std::size_t n) { return std::aligned_alloc(alignment, n); }

// A stream that cannot grow while queued records are written stops the
// pass; the records written before stay whole and usable: undo gives each
// tile its old or its new content, and redo the state the pass left.
TEST_F(TileStreamUndoSplitRun, AFailedFlushLeavesOnlyWholeRecords) {
    SetParallelThreads(8);
    Scene scene({"16-bit mask", 16, false});
    FBitmap& layer = *scene.layer;
    const std::vector<std::uint16_t> before = Snapshot(layer);
    Serial record(&layer, true);
    gStreamBlocksLeft = 2;  // one for each stream
    const auto previous = VQGlobal::SetHeapFunctions({&RationedMalloc, &RationedRealloc, &RationedAligned});
    int code = 0;
    try {
        scene.Filter(record);
        record.CloseStreams();
    } catch (Err e) {
        code = e;
    }
    VQGlobal::SetHeapFunctions(previous);
    VQGlobal::ResetAllocatorForTesting();
    gStreamBlocksLeft = -1;
    ASSERT_EQ(code, ErrNoMemory);
    const std::vector<std::uint16_t> left = Snapshot(layer);

    record.Undo(true);
    const std::vector<std::uint16_t> undone = Snapshot(layer);
    int restored = 0;
    for (std::size_t tile = 0; tile < undone.size(); tile += PixBlk16::kSamples) {
        const auto from = static_cast<std::ptrdiff_t>(tile), to = from + PixBlk16::kSamples;
        const bool old = std::equal(undone.begin() + from, undone.begin() + to, before.begin() + from);
        const bool kept = std::equal(undone.begin() + from, undone.begin() + to, left.begin() + from);
        ASSERT_TRUE(old || kept) << "tile block " << tile / PixBlk16::kSamples;
        if (old && !kept) ++restored;
    }
    EXPECT_GT(restored, 0);
    record.Undo(true);
    EXPECT_TRUE(Snapshot(layer) == left);
}

}  // namespace tile_stream_undo_split_run_test
}  // namespace VQ
