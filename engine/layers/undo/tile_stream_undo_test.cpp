/*
 * Drives the tile stream undo record (Serial) against small tiled layers. Each test fills tiles,
 * starts a record and changes tiles, either through FilterTile's SaveForFilter path (record built
 * with true) or through the layer's undoRecorder (record built with false). It then closes the
 * streams and calls Undo repeatedly. Snapshot compares every sample, so alternate Undo calls must
 * flip the layer exactly between the two states, while stream totals check how many bytes each
 * kind of change stores. The last test swaps the heap functions so that stream block allocation
 * fails inside Undo.
 */
#include "engine/layers/undo/tile_stream_undo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

using Serial = FBitmap::UndoFBitmapSerial;

// Every sample of a layer's planes (or of the layer itself) and of its mask.
std::vector<std::uint16_t> Snapshot(FBitmap& layer) {
    // Samples are appended row by row, plane after plane, then the mask, so two snapshots are
    // equal only when every plane and the mask match.
    std::vector<std::uint16_t> out;
    auto take = [&](FBitmap* l) {
        for (int y = 0; y < l->height; ++y)
            for (int x = 0; x < l->width; ++x) out.push_back(l->GetValueRaw({x, y}));
    };
    if (layer.IsNBit()) take(&layer);
    // The IsNBit test in the loop condition keeps an n-bit layer, already taken whole above, from
    // being read a second time.
    for (int i = 0; !layer.IsNBit() && i < layer.GetPlaneCount(); ++i) take(layer.GetPlane(i));
    if (layer.mask) take(layer.mask);
    return out;
}

// Adds by to every sample with 16-bit wraparound, e.g. 0xF000 shifted by 0x2000 gives 0x1000.
PixBlk16 ShiftedBlock(const PixBlk16& from, int by) {
    PixBlk16 b;
    std::uint16_t buffer[PixBlk16::kSamples];
    const std::uint16_t* src = from.Pixels(buffer);
    std::uint16_t* p = b.WritableData(false);
    for (int i = 0; i < PixBlk16::kSamples; ++i) p[i] = static_cast<std::uint16_t>(src[i] + by);
    b.SetDirty(true);
    return b;
}

class TileStreamUndoTest : public testing_layers::TiledLayerTest {
protected:
    // A mode-1 filter pass: each tile's new content is handed to the record
    // before the layer gets it.
    static void FilterTile(Serial& record, FBitmap& layer, int tx, int ty, const PixBlk16& block) {
        // Tile indices become pixel positions at 64 pixels per tile, so tile (1, 1) is written at
        // (64, 64) after the record has been given the new block.
        PixBlk16Planes planes;
        planes.Add(block);
        record.SaveForFilter(tx, ty, planes, PixBlk16::EmptyBlock());
        layer.PutTileRaw(block, {tx * 64, ty * 64}, true);
    }
};

// Undo gives the saved state back and redo the filtered one, bit for bit, at
// every depth and for each way a tile can change.
TEST_F(TileStreamUndoTest, DeltaSavingRestoresEveryDepthAndForm) {
    struct Case {
        const char* name;
        int bits;
        bool oldHasSamples;
        bool newHasSamples;
        int shift;  // new = old + shift when both have samples
    };
    // oldHasSamples false starts from a uniform 0x1000 tile and newHasSamples false ends at a
    // uniform 0xF000 tile; shift is used only when both sides have samples.
    const Case cases[] = {
        {"16-bit samples to samples", 16, true, true, 77},
        {"8-bit samples to samples", 8, true, true, 0x1300},
        {"8-bit samples all moved by 128", 8, true, true, 0x8000},
        {"16-bit samples all moved by half", 16, true, true, 0x8000},
        {"1-bit samples to samples", 1, true, true, 0x8000},
        {"16-bit uniform to samples", 16, false, true, 0},
        {"8-bit samples to uniform", 8, true, false, 0},
        {"1-bit uniform to uniform", 1, false, false, 0},
        {"16-bit uniform to uniform", 16, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeded per case so each case draws the same noise whichever cases ran before it.
        std::mt19937 rng(7);
        // 130 by 70 pixels gives a 3 by 2 tile grid; tile (1, 1) spans x 64 to 127, but only rows
        // 64 to 69 lie inside the layer.
        std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(130, 70, 1, c.bits, nullptr));
        const PixBlk16 old = c.oldHasSamples ? testing_layers::NoiseBlock(rng, 0x8000, 30000) : PixBlk16(0x1000);
        layer->PutTileRaw(old, {64, 64}, false);
        const std::vector<std::uint16_t> before = Snapshot(*layer);

        Serial record(layer.get(), true);
        const PixBlk16 next = !c.newHasSamples ? PixBlk16(0xF000)
                              : c.oldHasSamples ? ShiftedBlock(old, c.shift)
                                                : testing_layers::NoiseBlock(rng, 0x4000, 500);
        FilterTile(record, *layer, 1, 1, next);
        record.CloseStreams();
        const std::vector<std::uint16_t> after = Snapshot(*layer);
        // Guards against a case that changes nothing, which would let the undo checks below pass
        // trivially.
        ASSERT_NE(before, after);

        // The same call undoes, redoes and undoes again.
        record.Undo(true);
        EXPECT_EQ(Snapshot(*layer), before);
        record.Undo(true);
        EXPECT_EQ(Snapshot(*layer), after);
        record.Undo(true);
        EXPECT_EQ(Snapshot(*layer), before);
    }
}

TEST_F(TileStreamUndoTest, StreamsHoldOnlyWhatChanged) {
    // 256 by 64 pixels is one row of four tiles: tile 0 holds a uniform block, tile 1 noise, and
    // tiles 2 and 3 whatever CreateNBit starts with.
    std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(256, 64, 1, 16, nullptr));
    layer->PutTileRaw(PixBlk16(0x1111), {0, 0}, false);
    std::mt19937 rng(3);
    const PixBlk16 samples = testing_layers::NoiseBlock(rng, 0x5000, 1000);
    layer->PutTileRaw(samples, {64, 0}, false);

    Serial record(layer.get(), true);
    FilterTile(record, *layer, 0, 0, PixBlk16(0x1111));  // unchanged uniform
    FilterTile(record, *layer, 1, 0, samples);           // unchanged samples
    // Rewriting tiles 0 and 1 with identical content has stored nothing so far.
    EXPECT_EQ(record.DeltaStream()->Total(), 0);
    FilterTile(record, *layer, 2, 0, PixBlk16(0x2222));  // uniform to uniform
    record.CloseStreams();
    // One uniform record: six bytes of header, two values, then the end byte.
    EXPECT_EQ(record.DeltaStream()->Total(), 6 + 4 + 1);
    // The swap stream ends at one byte, the same total the idle record below reaches when nothing
    // changed.
    EXPECT_EQ(record.SwapStream()->Total(), 1);

    // A second record whose only write keeps tile 0 as it is: its Undo must leave the layer
    // untouched.
    Serial idle(layer.get(), true);
    FilterTile(idle, *layer, 0, 0, PixBlk16(0x1111));
    idle.CloseStreams();
    const std::vector<std::uint16_t> now = Snapshot(*layer);
    idle.Undo(true);
    EXPECT_EQ(Snapshot(*layer), now);
    EXPECT_EQ(idle.DeltaStream()->Total(), 1);
    EXPECT_EQ(idle.SwapStream()->Total(), 1);
}

// As a layer's recorder: whole blocks of every plane and of the mask, once
// per tile, however often the tile is written.
TEST_F(TileStreamUndoTest, RecorderSavesEachTileOnceWithPlanesAndMask) {
    // 100 by 100 pixels, three 8-bit planes and a mask: a 2 by 2 tile grid, with pixel (70, 70) in
    // tile (1, 1).
    FBitmapRGB layer(100, 100, 1, 8, true);
    layer.ResetMask(0xFFFF, 8);
    std::mt19937 rng(11);
    PixBlk16Planes original;
    for (int i = 0; i < 3; ++i) original.Add(testing_layers::NoiseBlock(rng, 0x6000, 2000));
    layer.PutTileChannelsRaw(original, {0, 0}, false);
    const std::vector<std::uint16_t> before = Snapshot(layer);

    // Allocated with new because the step takes ownership at Add and deletes it.
    auto* record = new Serial(&layer, false);
    layer.undoRecorder = record;
    PixBlk16Planes painted;
    for (int i = 0; i < 3; ++i) painted.Add(PixBlk16(0x3000));
    layer.PutTileChannels(painted, {0, 0}, true);
    layer.SetMaskValue({70, 70}, 0x1234, true);
    // Swap stream size after the first write to tile (0, 0) and to the mask; repeating both writes
    // below must not grow it.
    const std::int32_t once = record->SwapStream()->Total();
    layer.PutTileChannels(painted, {0, 0}, true);
    layer.SetMaskValue({71, 70}, 0x1234, true);
    EXPECT_EQ(record->SwapStream()->Total(), once);
    // Detached before the streams close, so no later write reaches the record.
    layer.undoRecorder = nullptr;
    record->CloseStreams();
    const std::vector<std::uint16_t> after = Snapshot(layer);

    // Wrapped in a step to check that UndoAry forwards each Undo to its record and owns it.
    FBitmap::UndoAry step;
    step.Add(record);
    step.Undo(true);
    EXPECT_EQ(Snapshot(layer), before);
    step.Undo(true);
    EXPECT_EQ(Snapshot(layer), after);
    step.Undo(true);
    EXPECT_EQ(Snapshot(layer), before);
    // The step's size is its own sizeof plus each member's GetMemorySize.
    EXPECT_GT(step.GetMemorySize(), record->SwapStream()->Total());
}

// A uniform tile comes back even when the layer was hidden and locked since:
// undo must not go through the guarded tile write.
TEST_F(TileStreamUndoTest, UniformTilesComeBackOnHiddenLockedLayers) {
    // One 64 by 64 tile filled with 0x2020, then filtered to a uniform 0x9090.
    std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(64, 64, 1, 8, nullptr));
    Fill(*layer, 0x2020);
    Serial record(layer.get(), true);
    FilterTile(record, *layer, 0, 0, PixBlk16(0x9090));
    record.CloseStreams();
    // Set only after the streams close, so the record was made on a visible, editable layer.
    layer->visible = false;
    layer->editable = false;
    record.Undo(true);
    EXPECT_EQ(At(*layer, 5, 5), 0x2020);
    record.Undo(true);
    EXPECT_EQ(At(*layer, 5, 5), 0x9090);
}

// A pass cut short (a cancelled filter) never closes its streams; its undo
// still restores, and the record takes no more saves.
TEST_F(TileStreamUndoTest, UndoOfAnUnclosedPassRestores) {
    std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(128, 64, 1, 16, nullptr));
    std::mt19937 rng(5);
    layer->PutTileRaw(testing_layers::NoiseBlock(rng, 0x7000, 100), {0, 0}, false);
    const std::vector<std::uint16_t> before = Snapshot(*layer);
    Serial record(layer.get(), true);
    FilterTile(record, *layer, 0, 0, testing_layers::NoiseBlock(rng, 0x2000, 100));
    FilterTile(record, *layer, 1, 0, testing_layers::NoiseBlock(rng, 0x2000, 100));
    // The streams are still open here; Undo closes them itself.
    record.Undo(true);
    EXPECT_EQ(Snapshot(*layer), before);
    EXPECT_TRUE(record.IsClosed());
    const std::int32_t total = record.DeltaStream()->Total() + record.SwapStream()->Total();
    // Once closed, a further save must add no bytes to either stream.
    FilterTile(record, *layer, 0, 0, PixBlk16(0));
    EXPECT_EQ(record.DeltaStream()->Total() + record.SwapStream()->Total(), total);
}

TEST_F(TileStreamUndoTest, SavesOutsideTheGridOrOfTheWrongModeDoNothing) {
    // 100 by 64 pixels gives two tile columns and one row, so column 2, column -1 and row 1 all
    // lie outside the grid.
    std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(100, 64, 1, 16, nullptr));
    PixBlk16Planes planes;
    planes.Add(PixBlk16(0x4444));
    Serial deltas(layer.get(), true);
    // SaveTile is ignored by a record built with true, and SaveForFilter likewise by one built
    // with false.
    deltas.SaveTile(0, 0);
    deltas.SaveForFilter(2, 0, planes, PixBlk16::EmptyBlock());
    deltas.SaveForFilter(-1, 0, planes, PixBlk16::EmptyBlock());
    EXPECT_EQ(deltas.DeltaStream()->Total() + deltas.SwapStream()->Total(), 0);

    Serial blocks(layer.get(), false);
    blocks.SaveForFilter(0, 0, planes, PixBlk16::EmptyBlock());
    blocks.SaveTile(0, 1);
    EXPECT_EQ(blocks.DeltaStream()->Total() + blocks.SwapStream()->Total(), 0);

    // Release drops the streams; a later save and Undo must run without them.
    blocks.Release();
    blocks.SaveTile(0, 0);
    blocks.Undo(true);
    EXPECT_EQ(blocks.SwapStream(), nullptr);
}

// Heap that refuses blocks the size of a stream block.
int gStreamBlockFailures = 0;
// Fails only requests of exactly one stream block while gStreamBlockFailures is set, so the layer
// and every other allocation still succeed.
void* RefusingMalloc(std::size_t n) {
    if (n == static_cast<std::size_t>(Serial::kStreamBlockBytes) && gStreamBlockFailures != 0) return nullptr;
    return std::malloc(n);
}
// Realloc and aligned allocation pass straight through.
void* RefusingRealloc(void* p, std::size_t n) { return std::realloc(p, n); }
void* RefusingAligned(std::size_t alignment, std::size_t n) { return std::aligned_alloc(alignment, n); }

// Out of memory while the new swap stream is written leaves the layer and
// the old stream as they were; a later undo still works.
TEST_F(TileStreamUndoTest, OutOfMemoryDuringUndoChangesNothing) {
    std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(128, 64, 1, 16, nullptr));
    // Uniform 0x0101 everywhere, so pixel (3, 3) shows whether tile (0, 0) was restored.
    Fill(*layer, 0x0101);
    auto* record = new Serial(layer.get(), false);
    layer->undoRecorder = record;
    std::mt19937 rng(9);
    // The guarded PutTile reaches the recorder, which saves tile (0, 0) as it was before the
    // noise.
    layer->PutTile(testing_layers::NoiseBlock(rng, 0x9000, 100), {0, 0}, false);
    layer->undoRecorder = nullptr;
    record->CloseStreams();
    FBitmap::UndoAry step;
    step.Add(record);
    const std::vector<std::uint16_t> after = Snapshot(*layer);
    const std::int32_t swapBytes = record->SwapStream()->Total();

    // Failures are switched on just around the one Undo, and the heap is restored before any
    // expectation so the test framework's own allocations are unaffected.
    gStreamBlockFailures = 1;
    const auto previous = VQGlobal::SetHeapFunctions({&RefusingMalloc, &RefusingRealloc, &RefusingAligned});
    int code = 0;
    try {
        record->Undo(true);
    } catch (Err e) {
        // Err is caught by value and read as an int code.
        code = e;
    }
    VQGlobal::SetHeapFunctions(previous);
    VQGlobal::ResetAllocatorForTesting();
    gStreamBlockFailures = 0;
    EXPECT_EQ(code, ErrNoMemory);
    EXPECT_EQ(Snapshot(*layer), after);
    EXPECT_EQ(record->SwapStream()->Total(), swapBytes);

    // With the heap back, the same record still undoes to the fill and redoes to the noise.
    record->Undo(true);
    EXPECT_EQ(At(*layer, 3, 3), 0x0101);
    record->Undo(true);
    EXPECT_EQ(Snapshot(*layer), after);
}

}  // namespace
}  // namespace VQ
