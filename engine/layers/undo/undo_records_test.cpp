/*
 * Tests the FBitmap undo records and the UndoAry steps that group them. Tile records are fed by
 * attaching one as a layer's undoRecorder, so each write calls RecordUndoTile before changing a
 * pixel. The record then keeps a copy of every tile it has seen. The other records (selection
 * slots, swapped contents, offset and size, quarter turns, flips, active-child lists and removed
 * children) are built after the change they describe. Each call to Undo swaps the stored and
 * present states, so two calls redo. Release drops what a record holds, after which Undo changes
 * nothing. The fixture and NoMemory replace engine-wide hooks and restore them when they go.
 */
#include "engine/layers/undo/undo_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/sample_layer.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

using testing_layers::SampleLayer;

// A 16-bit tiled layer of 200 x 130 (4 x 3 tiles) whose pixel (x, y) holds
// x * 7 + y * 131 + seed.
std::unique_ptr<FBitmap16Bit> PatternLayer(int seed, bool withMask) {
    // Assuming the 64-pixel tiles these tests rely on, 200 / 64 rounds up to 4 columns and 130 /
    // 64 to 3 rows. The last column is then 8 pixels wide and the last row 2 pixels tall.
    auto layer = std::make_unique<FBitmap16Bit>(200, 130, 1);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x)
            layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 7 + y * 131 + seed), false);
    if (withMask) {
        layer->SetMaskLayer(new FBitmap8Bit(200, 130, 1), false);
        // One non-blank mask pixel makes a restored mask differ from a blank one, so the
        // comparisons can detect it.
        layer->mask->SetValueRaw({1, 1}, 0x4000, false);
    }
    return layer;
}

// Reads the layer row by row, so pixel (x, y) sits at index y * width + x, which is how the tests
// index `before`.
std::vector<std::uint16_t> Pixels(FBitmap* layer) {
    std::vector<std::uint16_t> out;
    for (int y = 0; y < layer->height; ++y)
        for (int x = 0; x < layer->width; ++x) out.push_back(layer->GetValueRaw({x, y}));
    return out;
}

// What a layer write does: tell the recorder, then change the pixel.
void Write(FBitmap* layer, TmpPoint<int> p, std::uint16_t value) {
    // The recorder must see the tile before the pixel changes, or it would save the new content.
    layer->RecordUndoTile(p);
    layer->SetValueRaw(p, value, true);
}

// ---- the tile-map record --------------------------------------------------------

TEST(TileUndo, UndoRestoresRedoReappliesAndFirstSaveWins) {
    auto layer = PatternLayer(3, true);
    const auto before = Pixels(layer.get());
    const auto maskBefore = Pixels(layer->mask);
    FBitmap::UndoAry step;
    auto* record = new FBitmap::Undo(layer.get(), true);
    step.Add(record);
    // Only while undoRecorder points at the record do RecordUndoTile calls save tiles into it.
    // Clearing it below stops later writes from being recorded.
    layer->undoRecorder = record;
    Write(layer.get(), {5, 5}, 111);
    Write(layer.get(), {6, 5}, 222);      // same tile: saved once, first content kept
    Write(layer.get(), {199, 129}, 333);  // the clipped corner tile
    // Pixel (70, 70) lies in tile (1, 1). Only its mask pixel is changed, so restoring it shows
    // that the mask tile was saved together with the layer tile.
    layer->RecordUndoTile({70, 70});
    layer->mask->SetValueRaw({70, 70}, 0x9999, false);  // mask tiles travel with the layer's
    layer->undoRecorder = nullptr;
    const auto after = Pixels(layer.get());
    const auto maskAfter = Pixels(layer->mask);
    // Tile (0, 0) comes from the writes at (5, 5) and (6, 5), and tile (3, 2) from (199, 129).
    // Tile (2, 0) was never touched.
    EXPECT_TRUE(record->IsSaved(0, 0));
    EXPECT_TRUE(record->IsSaved(3, 2));
    EXPECT_FALSE(record->IsSaved(2, 0));

    EXPECT_TRUE(step.IsDone());
    // The first Undo puts the saved tiles back and marks the step not done. The second call swaps
    // the written tiles in again.
    step.Undo(true);
    EXPECT_FALSE(step.IsDone());
    EXPECT_EQ(Pixels(layer.get()), before);
    EXPECT_EQ(Pixels(layer->mask), maskBefore);
    step.Undo(true);
    EXPECT_TRUE(step.IsDone());
    EXPECT_EQ(Pixels(layer.get()), after);
    EXPECT_EQ(Pixels(layer->mask), maskAfter);
    // Called with false, Undo still brings back the earlier pixels.
    step.Undo(false);
    EXPECT_EQ(Pixels(layer.get()), before);
}

TEST(TileUndo, TileWritesOfTheLayerAreRecorded) {
    auto layer = PatternLayer(6, false);
    const auto before = Pixels(layer.get());
    FBitmap::UndoAry step;
    auto* record = new FBitmap::Undo(layer.get(), false);
    step.Add(record);
    layer->undoRecorder = record;
    // A tile-sized block placed at (32, 32) crosses the boundaries at 64 on both axes. That is why
    // exactly tiles (0, 0), (1, 0), (0, 1) and (1, 1) are saved.
    layer->PutTile(PixBlk16(5), {32, 32}, true);  // covers four tiles
    layer->undoRecorder = nullptr;
    EXPECT_TRUE(record->IsSaved(0, 0) && record->IsSaved(1, 0) && record->IsSaved(0, 1) && record->IsSaved(1, 1));
    EXPECT_FALSE(record->IsSaved(2, 0));
    step.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), before);
}

TEST(TileUndo, SaveTileOutsideTheGridIsIgnored) {
    auto layer = PatternLayer(0, false);
    FBitmap::Undo record(layer.get(), false);
    // Columns run from 0 to 3 and rows from 0 to 2. Each index here is negative, one past the end,
    // or far outside, and none of them marks anything.
    for (auto [tx, ty] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {1 << 20, 1 << 20}})
        record.SaveTile(tx, ty);
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 4; ++tx) EXPECT_FALSE(record.IsSaved(tx, ty));
}

// A size set without resampling may leave tiles beyond the layer's storage or
// beyond the copy; those are skipped, the rest still exchange.
TEST(TileUndo, LayerResizedSinceSkipsTilesBeyondEitherLayer) {
    // At 100 x 60 the tile holding (150, 100), tile (2, 1), lies beyond the layer. At 600 x 600
    // both saved tiles exist.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{100, 60}, {600, 600}}) {
        auto layer = PatternLayer(9, false);
        const auto before = Pixels(layer.get());
        FBitmap::UndoAry step;
        auto* record = new FBitmap::Undo(layer.get(), false);
        step.Add(record);
        layer->undoRecorder = record;
        Write(layer.get(), {1, 1}, 7);
        Write(layer.get(), {150, 100}, 7);
        layer->undoRecorder = nullptr;
        // The layer is resized after recording, so the stored tile map no longer matches its size
        // when Undo runs.
        layer->SetSize(w, h);
        step.Undo(true);
        // Pixel (1, 1) is in tile (0, 0), which exists at both sizes, so it is restored either
        // way.
        EXPECT_EQ(layer->GetValueRaw({1, 1}), before[1 * 200 + 1]) << w;
        layer->SetSize(200, 130);
        // After growing back, the shrunk case still holds the written 7 because its tile was
        // skipped. The enlarged case got the original value back.
        EXPECT_EQ(layer->GetValueRaw({150, 100}), w == 100 ? 7 : before[100 * 200 + 150]) << w;
    }
}

// After a release the map follows the present size, which may reach past
// the storage of a layer enlarged without resampling.
TEST(TileUndo, TilesPastAnEnlargedLayersStorageAreSkipped) {
    auto layer = PatternLayer(0, false);
    FBitmap::Undo record(layer.get(), false);
    layer->SetSize(600, 600);
    // After Release the tile map is sized from the present 600 x 600, which is 10 x 10 tiles. That
    // is why tile (8, 8) can be saved below.
    record.Release();
    record.SaveTile(8, 8);
    // Tile (1, 1) is copied while pixel (70, 70) still holds 70 * 7 + 70 * 131 = 9660.
    record.SaveTile(1, 1);
    EXPECT_TRUE(record.IsSaved(8, 8));
    layer->SetSize(200, 130);
    layer->SetValueRaw({70, 70}, 1, false);
    // Enlarging again without resampling leaves tile (8, 8) past the storage, so Undo must skip it
    // and still restore tile (1, 1).
    layer->SetSize(600, 600);
    static_cast<FBitmap::UndoBase&>(record).Undo(true);  // the class name hides the member
    layer->SetSize(200, 130);
    EXPECT_EQ(layer->GetValueRaw({70, 70}), 70 * 7 + 70 * 131);
}

TEST(TileUndo, ReleaseRestoresNothingAndDropsTheMemory) {
    auto layer = PatternLayer(1, false);
    FBitmap::UndoAry step;
    auto* record = new FBitmap::Undo(layer.get(), false);
    step.Add(record);
    layer->undoRecorder = record;
    // Writes at x = 0, 64, 128 and 192 touch all four tiles of row 0.
    for (int x = 0; x < 200; x += 64) Write(layer.get(), {x, 0}, 5);
    layer->undoRecorder = nullptr;
    const auto after = Pixels(layer.get());
    const int full = step.GetMemorySize();
    // Compress runs before Release so both paths are exercised. The expectation only needs the
    // total to shrink.
    step.Compress();
    step.Release();
    EXPECT_LT(step.GetMemorySize(), full);
    // After Release the step holds no tiles, so Undo leaves the written pixels in place.
    step.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), after);
}

TEST(TileUndo, RestoreAndSwapRectWorkOnSavedTilesOnly) {
    auto layer = PatternLayer(2, false);
    const auto before = Pixels(layer.get());
    FBitmap::Undo record(layer.get(), false);
    layer->undoRecorder = &record;
    Write(layer.get(), {0, 0}, 1);
    Write(layer.get(), {130, 0}, 1);
    layer->undoRecorder = nullptr;
    // Pixel (70, 0) is in tile (1, 0), which has no saved copy.
    layer->SetValueRaw({70, 0}, 1, false);  // not recorded

    // Only tile (0, 0) is restored. Tile (2, 0) keeps its written value until RestoreAll.
    record.RestoreTile(0, 0, true);
    EXPECT_EQ(layer->GetValueRaw({0, 0}), before[0]);
    EXPECT_EQ(layer->GetValueRaw({130, 0}), 1);
    // RestoreAll covers only saved tiles, so the unrecorded change at (70, 0) survives.
    record.RestoreAll(true);
    EXPECT_EQ(layer->GetValueRaw({130, 0}), before[130]);
    EXPECT_EQ(layer->GetValueRaw({70, 0}), 1);

    layer->SetValueRaw({130, 0}, 9, false);
    // The clipped rectangle reaches tile (2, 0), so its saved copy comes back. Tile (1, 0) still
    // has nothing to swap in.
    record.SwapRect(TmpRect<int>(-5, -5, 100, 100));  // clipped to the grid
    EXPECT_EQ(layer->GetValueRaw({130, 0}), before[130]);
    EXPECT_EQ(layer->GetValueRaw({70, 0}), 1);
}

TEST(TileUndo, SnapshotComparesAndDropsStaleTiles) {
    auto layer = PatternLayer(4, true);
    FBitmap::Undo record(layer.get(), true);
    layer->undoRecorder = &record;
    Write(layer.get(), {0, 0}, 1);
    Write(layer.get(), {64, 0}, 1);
    layer->undoRecorder = nullptr;

    PixBlk16Planes saved;
    // Reads the channels of the tile whose origin is pixel (64, 64), which is tile (1, 1).
    layer->GetTileChannelsRaw(saved, {64, 64});
    EXPECT_FALSE(record.SavedTileEquals(saved, {1, 1}));  // no snapshot yet

    // Starting a snapshot clears the saved bits. Tiles saved from here on are marked again, while
    // copies saved earlier stay in the record.
    record.BeginSnapshot();
    EXPECT_FALSE(record.IsSaved(0, 0));
    layer->undoRecorder = &record;
    Write(layer.get(), {64, 0}, 2);  // saved again: holds the state after the first write
    layer->undoRecorder = nullptr;

    PixBlk16Planes present;
    layer->GetTileChannelsRaw(present, {0, 0});
    PixBlk16 presentMask;
    layer->mask->GetTileRaw(presentMask, {0, 0});
    // The present tile (0, 0) carries the written 1 at its first pixel, so it does not match what
    // the record holds for that tile.
    EXPECT_FALSE(record.SavedTileEquals(present, {0, 0}));
    EXPECT_FALSE(record.SavedTileEquals(present, {2, 2}));  // bit clear in the snapshot

    PixBlk16 maskBlock;
    // The record's own copy layer supplies the mask tile, so comparing it against the record's
    // saved mask tile must match.
    record.CopyLayer()->mask->GetTileRaw(maskBlock, {0, 0});
    EXPECT_TRUE(record.SavedMaskTileEquals(maskBlock, {0, 0}));

    // Tiles saved only before the snapshot are dropped. Tile (1, 0), saved again after it, is
    // kept.
    record.DropStaleTiles(true);
    // Tile (0, 0) was saved before the snapshot only: its copy is now blank.
    PixBlk16Planes blank;
    record.CopyLayer()->GetTileChannelsRaw(blank, {0, 0});
    ASSERT_GE(blank.count, 1);
    EXPECT_TRUE(blank.plane[0].IsEmpty());
    EXPECT_FALSE(record.SavedTileEquals(blank, {0, 0}));  // the snapshot is gone
    EXPECT_TRUE(record.IsSaved(1, 0));
}

// ---- the step: merging -----------------------------------------------------------

TEST(UndoStep, MergeRules) {
    FBitmapRoot root(100, 100);
    SampleLayer layer(4, 4);
    // Wraps one record in a heap step owned by a unique_ptr, since TryMerge here looks at
    // single-member steps.
    auto step = [](FBitmap::UndoBase* only) {
        auto* a = new FBitmap::UndoAry;
        a->Add(only);
        return std::unique_ptr<FBitmap::UndoAry>(a);
    };
    FBitmap::UndoAry empty;
    // A null step never merges.
    EXPECT_FALSE(empty.TryMerge(nullptr));
    FBitmap::UndoOffset plain(&layer, {1, 1});
    // An empty step accepts a lone record.
    EXPECT_TRUE(empty.TryMerge(&plain));

    auto moves = step(new FBitmap::UndoActiveChildMove(&root, {1, 0}));
    FBitmap::UndoActiveChildMove loneMove(&root, {2, 0});
    // A move of the active children merges with another move, whether it is passed alone or as a
    // one-record step.
    EXPECT_TRUE(moves->TryMerge(&loneMove));
    EXPECT_TRUE(moves->TryMerge(step(new FBitmap::UndoActiveChildMove(&root, {2, 0})).get()));
    // A record of a different kind is refused.
    EXPECT_FALSE(moves->TryMerge(step(new FBitmap::UndoOffsetSelection(&layer, {0, 0})).get()));
    auto two = step(new FBitmap::UndoActiveChildMove(&root, {2, 0}));
    two->Add(new FBitmap::UndoActiveChildMove(&root, {2, 0}));
    EXPECT_FALSE(moves->TryMerge(two.get()));  // only single-member steps count

    auto selection = step(new FBitmap::UndoOffsetSelection(&layer, {0, 0}));
    // Selection offset steps merge with each other.
    EXPECT_TRUE(selection->TryMerge(step(new FBitmap::UndoOffsetSelection(&layer, {0, 0})).get()));
    EXPECT_FALSE(selection->TryMerge(&plain));  // a plain offset is not a selection move
    auto offsets = step(new FBitmap::UndoOffset(&layer, {0, 0}));
    // Plain offset steps do not merge, even with one another.
    EXPECT_FALSE(offsets->TryMerge(step(new FBitmap::UndoOffset(&layer, {0, 0})).get()));
}

TEST(UndoStep, TwoMovesOfTheActiveChildrenBecomeOneStep) {
    FBitmapRoot root(300, 300);
    auto* a = new SampleLayer(10, 10);
    root.AddChild(a, false);
    root.AddActiveChild(a, false);

    auto* first = new FBitmap::UndoAry;
    // Each move is done first and then recorded with the same delta, the order a real move uses.
    root.MoveActiveChildren({5, 0}, true);
    first->Add(new FBitmap::UndoActiveChildMove(&root, {5, 0}));
    auto* second = new FBitmap::UndoAry;
    root.MoveActiveChildren({0, 7}, true);
    second->Add(new FBitmap::UndoActiveChildMove(&root, {0, 7}));

    std::unique_ptr<FBitmap::UndoAry> merged(first);
    ASSERT_TRUE(merged->TryMerge(second));
    merged->Absorb(second);  // deletes second
    EXPECT_EQ(merged->Count(), 2);
    // Undo reverts both merged moves, taking (5, 7) back to (0, 0). The next call replays both.
    merged->Undo(true);
    EXPECT_EQ(a->offset, (TmpPoint<int>{0, 0}));
    merged->Undo(true);
    EXPECT_EQ(a->offset, (TmpPoint<int>{5, 7}));

    merged->Absorb(new FBitmap::UndoOffset(a, {0, 0}));  // a lone record is appended
    EXPECT_EQ(merged->Count(), 3);
    merged->Absorb(nullptr);
    EXPECT_EQ(merged->Count(), 3);
}

// ---- selection masks -------------------------------------------------------------

class SelectionUndo : public ::testing::Test {
protected:
    // While a test runs, new masks are made by MakeSampleLayer, which the cast to SampleLayer
    // below relies on. TearDown puts the previous maker back so other tests see the engine's own.
    void SetUp() override { previous_ = FBitmap::SetNBitMaker(testing_layers::MakeSampleLayer); }
    void TearDown() override { FBitmap::SetNBitMaker(previous_); }
    FBitmap::NBitMaker previous_ = nullptr;
    FBitmapRoot root{128, 128};
};

TEST_F(SelectionUndo, DeletedSelectionComesBackAndGoesAgain) {
    FBitmap* mask = root.EnsureMask(0);
    // Building the record takes the mask out of slot 0 and holds it. A held mask is no longer
    // marked as a plane.
    FBitmap::UndoDelSelection record(&root, 0);
    EXPECT_EQ(root.GetPlane(0), nullptr);
    EXPECT_EQ(record.Held(), mask);
    EXPECT_FALSE(mask->isPlane);
    // Undo puts the held mask back and marks it a plane again. The next Undo takes it out once
    // more, and its memory is then counted by the record.
    record.Undo(true);
    EXPECT_EQ(root.GetPlane(0), mask);
    EXPECT_TRUE(mask->isPlane);
    EXPECT_FALSE(record.IsHeld());
    record.Undo(true);
    EXPECT_EQ(root.GetPlane(0), nullptr);
    EXPECT_TRUE(record.IsHeld());
    EXPECT_GT(record.GetMemorySize(), 0);
}

TEST_F(SelectionUndo, NewSelectionIsTakenOutByTheFirstUndo) {
    FBitmap* mask = root.EnsureMask(1);
    FBitmap::UndoAry step;
    // The record is built after the slot is filled, and its first Undo takes the new mask out.
    step.Add(new FBitmap::UndoNewSelection(&root, 1));
    EXPECT_EQ(root.GetPlane(1), mask);
    step.Undo(true);
    EXPECT_EQ(root.GetPlane(1), nullptr);
    step.Undo(true);
    EXPECT_EQ(root.GetPlane(1), mask);
    // The third Undo takes the mask out again. After Release deletes it, Undo has nothing to put
    // back, so the slot stays empty.
    step.Undo(true);
    step.Release();  // the held mask is deleted (checked by the leak checker)
    step.Undo(true);
    EXPECT_EQ(root.GetPlane(1), nullptr);
}

TEST_F(SelectionUndo, SlotBeyondTheCountDoesNothing) {
    root.EnsureMask(0);
    // Slots 3 and 5 are past the single existing plane, so neither record changes the root.
    FBitmap::UndoDelSelection beyond(&root, 3);
    beyond.Undo(true);
    FBitmap::UndoRevSelection invert(&root, 5);
    invert.Undo(true);
    EXPECT_EQ(root.GetPlaneCount(), 1);
    EXPECT_NE(root.GetPlane(0), nullptr);
}

// A mask put into the slot after the deletion is held rather than lost.
TEST_F(SelectionUndo, PuttingBackKeepsAMaskThatCameInMeanwhile) {
    FBitmap* first = root.EnsureMask(0);
    FBitmap::UndoDelSelection record(&root, 0);
    // EnsureMask fills the emptied slot with a new mask, distinct from the held one.
    FBitmap* second = root.EnsureMask(0);
    ASSERT_NE(second, first);
    // The held first mask returns to slot 0, and the second is now held by the record instead of
    // being dropped.
    record.Undo(true);
    EXPECT_EQ(root.GetPlane(0), first);
    EXPECT_EQ(record.Held(), second);
}

TEST_F(SelectionUndo, InvertedSelectionInvertsBack) {
    auto* mask = static_cast<SampleLayer*>(root.EnsureMask(0));
    mask->Set(3, 3, 0x1234);
    // The record is made after the inversion. Its Undo inverts again, bringing 0x1234 back, and
    // the next call gives 0xFFFF - 0x1234 = 0xEDCB.
    root.InvertMask(0);
    FBitmap::UndoRevSelection record(&root, 0);
    record.Undo(true);
    EXPECT_EQ(mask->At(3, 3), 0x1234);
    record.Undo(true);
    EXPECT_EQ(mask->At(3, 3), 0xFFFF - 0x1234);
}

// ---- contents and geometry -------------------------------------------------------

TEST(ContentUndo, SwapContentExchangesAndCountsTheHeldLayer) {
    auto layer = PatternLayer(1, false);
    // The other layer is passed as a raw pointer to the record, whose memory size then equals that
    // layer's.
    auto* other = PatternLayer(500, false).release();
    const auto mine = Pixels(layer.get());
    const auto theirs = Pixels(other);
    // Building the record swaps nothing. The first Undo brings the other content in, and the
    // second swaps it back.
    FBitmap::UndoSwapContent record(layer.get(), other, true);
    EXPECT_EQ(record.GetMemorySize(), other->GetMemorySize(true));
    record.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), theirs);
    record.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), mine);
    record.Compress();
    // After Release the record reports no memory, and Undo leaves the content as it is.
    record.Release();
    EXPECT_EQ(record.GetMemorySize(), 0);
    record.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), mine);
}

TEST(GeometryUndo, OffsetAndSizeSwapBackAndForth) {
    FBitmapRoot root(100, 100);
    auto* layer = new SampleLayer(20, 10);
    root.AddChild(layer, false);
    layer->SetOffset({4, 4}, true);

    // The record stores the offset to swap in. Each Undo exchanges it with the layer's present
    // offset.
    FBitmap::UndoOffset move(layer, {0, 0});
    move.Undo(true);
    EXPECT_EQ(layer->offset, (TmpPoint<int>{0, 0}));
    move.Undo(true);
    EXPECT_EQ(layer->offset, (TmpPoint<int>{4, 4}));

    // Undoing a selection offset record also moves this layer's offset, here to (1, 2).
    FBitmap::UndoOffsetSelection maskMove(layer, {1, 2});
    maskMove.Undo(true);
    EXPECT_EQ(layer->offset, (TmpPoint<int>{1, 2}));

    layer->SetSize(30, 40);
    // The record stores the old size 20 x 10 and offset (9, 9). Because the flag is true, the
    // offset is swapped along with the size.
    FBitmap::UndoWidthHeight size(layer, 20, 10, {9, 9}, true);
    size.Undo(true);
    EXPECT_EQ(layer->width, 20);
    EXPECT_EQ(layer->height, 10);
    EXPECT_EQ(layer->offset, (TmpPoint<int>{9, 9}));
    size.Undo(true);
    EXPECT_EQ(layer->width, 30);
    EXPECT_EQ(layer->height, 40);
    EXPECT_EQ(layer->offset, (TmpPoint<int>{1, 2}));

    // With the flag false only the size is swapped, and the offset stays (1, 2).
    FBitmap::UndoWidthHeight sizeOnly(layer, 5, 5, {50, 50}, false);
    sizeOnly.Undo(true);
    EXPECT_EQ(layer->width, 5);
    EXPECT_EQ(layer->offset, (TmpPoint<int>{1, 2}));

    FBitmap::UndoOffset none(nullptr, {1, 1});
    none.Undo(true);  // a record whose target has gone does nothing
}

// ---- active children -------------------------------------------------------------

// A pattern layer under an opaque mask with one half-transparent pixel, so
// that no mask tile is uniformly 0.
std::unique_ptr<FBitmap16Bit> OpaqueMaskedLayer(int seed) {
    auto layer = PatternLayer(seed, false);
    layer->SetMaskLayer(new FBitmap8Bit(200, 130, 1), false);
    ChannelValues opaque;
    // The whole mask is set opaque before one pixel is lowered to 0x4040.
    opaque.SetSingle(0xFFFF);
    layer->mask->Fill(opaque, false);
    layer->mask->SetValueRaw({1, 1}, 0x4040, false);
    return layer;
}

TEST(TurnUndo, QuarterTurnTurnsBackThenForth) {
    auto layer = OpaqueMaskedLayer(5);
    layer->SetOffset({5, 6}, false);
    const auto before = Pixels(layer.get());
    const auto maskBefore = Pixels(layer->mask);
    // What a turn does: swap a turned copy in, then record the turn.
    std::unique_ptr<FBitmap> turned(layer->RotateQuarter(1, true));
    ASSERT_NE(turned, nullptr);
    // The turned copy takes the old offset so that the swap keeps the layer in place.
    turned->SetOffset(layer->offset, false);
    layer->SwapContent(turned.get(), false);
    turned.reset();
    const auto after = Pixels(layer.get());
    ASSERT_EQ(layer->width, 130);

    // The record is built after the turn. Undo applies the opposite turn and then reports it, so 1
    // becomes 3 and back to 1 on the next call.
    FBitmap::UndoRot90 record(layer.get(), 1);
    record.Undo(true);
    EXPECT_EQ(record.QuarterTurns(), 3);
    EXPECT_EQ(layer->width, 200);
    EXPECT_EQ(layer->height, 130);
    EXPECT_EQ(layer->offset, TmpPoint<int>(5, 6));
    EXPECT_EQ(Pixels(layer.get()), before);
    EXPECT_EQ(Pixels(layer->mask), maskBefore);
    record.Undo(true);
    EXPECT_EQ(record.QuarterTurns(), 1);
    EXPECT_EQ(layer->width, 130);
    EXPECT_EQ(Pixels(layer.get()), after);

    // A half turn is its own inverse; no turn changes nothing.
    for (int count : {2, 0}) {
        auto other = OpaqueMaskedLayer(9);
        const auto start = Pixels(other.get());
        // Two quarters undo as two and zero as zero. A half turn changes the pixels, while no turn
        // leaves them as they were.
        FBitmap::UndoRot90 turn(other.get(), count);
        turn.Undo(true);
        EXPECT_EQ(turn.QuarterTurns(), count);
        EXPECT_EQ(Pixels(other.get()) == start, count == 0) << count;
        // After a half turn, pixel (199, 129) holds what (0, 0) held: 0 * 7 + 0 * 131 + 9 = 9.
        EXPECT_EQ(other->GetValueRaw({199, 129}), static_cast<std::uint16_t>(count == 2 ? 9 : 199 * 7 + 129 * 131 + 9));
        turn.Undo(true);
        EXPECT_EQ(Pixels(other.get()), start) << count;
    }
    // With no target, Undo changes nothing and the count stays 1.
    FBitmap::UndoRot90 gone(nullptr, 1);
    gone.Undo(true);
    EXPECT_EQ(gone.QuarterTurns(), 1);
}

// Every engine allocation fails while alive.
class NoMemory {
public:
    // Installs three heap functions, matching allocate, reallocate and a two-size allocate, that
    // all return null. The previous set is kept so the destructor can restore it.
    NoMemory()
        : previous_(VQGlobal::SetHeapFunctions({[](std::size_t) -> void* { return nullptr; },
                                                [](void*, std::size_t) -> void* { return nullptr; },
                                                [](std::size_t, std::size_t) -> void* { return nullptr; }})) {}
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
    ~NoMemory() {
        VQGlobal::SetHeapFunctions(previous_);
        // Runs after the heap functions are restored, so later tests allocate normally again.
        VQGlobal::ResetAllocatorForTesting();
    }

private:
    VQGlobal::HeapFunctions previous_;
};

TEST(TurnUndo, ATurnThatRunsOutOfMemoryKeepsItsDirection) {
    auto layer = OpaqueMaskedLayer(5);
    const auto before = Pixels(layer.get());
    std::unique_ptr<FBitmap> turned(layer->RotateQuarter(1, true));
    layer->SwapContent(turned.get(), false);
    turned.reset();
    FBitmap::UndoRot90 record(layer.get(), 1);
    int error = 0;
    {
        NoMemory none;
        try {
            // Undo throws the engine's Err. It is caught by value, and its value is compared with
            // ErrNoMemory below.
            record.Undo(true);
        } catch (Err e) {
            error = e;
        }
    }
    EXPECT_EQ(error, ErrNoMemory);
    // The failed turn leaves both the stored count and the layer's shape unchanged, so the next
    // Undo still works.
    EXPECT_EQ(record.QuarterTurns(), 1);
    EXPECT_EQ(layer->width, 130);
    record.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), before);
}

TEST(FlipUndo, FlipOfAHiddenLockedLayerUndoesRedoesAndDropsTheOutline) {
    auto layer = OpaqueMaskedLayer(3);
    const auto before = Pixels(layer.get());
    const auto maskBefore = Pixels(layer->mask);
    // The layer is flipped before it is hidden and locked, so the record is exercised on a layer
    // it must change despite those states.
    layer->Flip(true, true, true, true);
    const auto after = Pixels(layer.get());
    ASSERT_NE(after, before);
    layer->SetVisibleEx(false, false);
    layer->SetEditable(false);
    layer->outlineMask = new FBitmap1Bit(200, 130, 1);

    FBitmap::UndoRev record(layer.get(), true, true);
    // Undo flips back the pixels and the mask and drops the outline mask. It leaves the hidden and
    // locked states alone.
    record.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), before);
    EXPECT_EQ(Pixels(layer->mask), maskBefore);
    EXPECT_EQ(layer->outlineMask, nullptr);
    EXPECT_FALSE(layer->visible);
    EXPECT_FALSE(layer->editable);
    record.Undo(true);
    EXPECT_EQ(Pixels(layer.get()), after);
}

TEST(ActiveChildUndo, RootListChangesUndoAndRedo) {
    FBitmapRoot root(100, 100);
    auto* a = new SampleLayer(4, 4);
    auto* b = new SampleLayer(4, 4);
    auto* c = new SampleLayer(4, 4);
    root.AddChild(a, false);
    root.AddChild(b, false);
    root.AddChild(c, false);
    root.AddActiveChild(b, false);
    root.AddActiveChild(a, false);

    Array<FBitmap*> next;
    next.Add(c);
    next.Add(a);
    // Setting the list returns a step that records the old list [b, a]. The new order c, a is kept
    // as given.
    std::unique_ptr<FBitmap::UndoAry> step(root.SetActiveChildren(next));
    ASSERT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(root.ActiveChildren()[0], c);
    EXPECT_FALSE(b->isActiveChild);

    // Undo restores both the order and each child's isActiveChild flag. The next Undo brings back
    // [c, a].
    step->Undo(true);
    ASSERT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(root.ActiveChildren()[0], b);
    EXPECT_EQ(root.ActiveChildren()[1], a);
    EXPECT_TRUE(b->isActiveChild);
    EXPECT_FALSE(c->isActiveChild);

    step->Undo(true);
    ASSERT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(root.ActiveChildren()[0], c);
    EXPECT_EQ(root.ActiveChildren()[1], a);

    // Clearing returns a record holding the cleared list. IsListed tells whether that list is back
    // in the root.
    std::unique_ptr<FBitmap::UndoActiveChild> cleared(root.ClearActiveChildren());
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_FALSE(cleared->IsListed());
    cleared->Undo(true);
    ASSERT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(root.ActiveChildren()[0], c);
    EXPECT_TRUE(cleared->IsListed());
    // After Release the record holds no list, so Undo leaves the two children in place.
    cleared->Release();
    cleared->Undo(true);
    EXPECT_EQ(root.ActiveChildren().Count(), 2);
}

// ---- children ----------------------------------------------------------------------

TEST(ChildUndo, RemovedChildComesBackAtItsPlace) {
    FBitmapRoot root(100, 100);
    auto* a = new SampleLayer(4, 4);
    auto* b = new SampleLayer(4, 4);
    auto* c = new SampleLayer(4, 4);
    root.AddChild(a, false);
    root.AddChild(b, false);
    root.AddChild(c, false);
    root.RemoveChild(1, true);
    FBitmap::UndoAry step;
    // The record is built after the removal and holds b at index 1.
    auto* record = new FBitmap::UndoChildDel(&root, 1, b);
    step.Add(record);
    // A step's memory is its own size plus that of its records. A holding record counts more than
    // the child it holds.
    EXPECT_EQ(step.GetMemorySize(),
              static_cast<int>(sizeof(FBitmap::UndoAry)) + record->GetMemorySize());
    EXPECT_GT(record->GetMemorySize(), b->GetMemorySize(true));

    step.Undo(true);
    ASSERT_EQ(root.GetChildCount(), 3);
    EXPECT_EQ(root.GetChild(1), b);
    EXPECT_EQ(b->GetParent(), &root);
    EXPECT_FALSE(record->IsHeld());
    // Once b is put back, the record counts only its own size.
    EXPECT_EQ(record->GetMemorySize(), static_cast<int>(sizeof(FBitmap::UndoChildDel)));
    step.Undo(true);
    EXPECT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(root.GetChild(1), c);
    EXPECT_TRUE(record->IsHeld());
    // The step is deleted with the child held: the child goes with it.
}

// Re-inserted by appending (its place no longer exists), the child is taken
// out again from wherever it went, never the layer now at its old place.
TEST(ChildUndo, AppendedChildIsRemovedByIdentity) {
    FBitmapRoot root(100, 100);
    auto* a = new SampleLayer(4, 4);
    auto* b = new SampleLayer(4, 4);
    root.AddChild(a, false);
    root.AddChild(b, false);
    root.RemoveChild(1, true);
    FBitmap::UndoChildDel record(&root, 1, b);
    // Deleting a leaves an empty list, so index 1 no longer exists.
    root.RemoveChild(0, true);
    delete a;
    record.Undo(true);  // place 1 is beyond an empty list: appended
    ASSERT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(root.GetChild(0), b);
    auto* e = new SampleLayer(4, 4);
    root.AddChild(e, false);  // now at place 1
    // Undo takes out b itself, wherever it is, and leaves e, which now sits at the old index.
    record.Undo(true);
    ASSERT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(root.GetChild(0), e);
    EXPECT_TRUE(record.IsHeld());
}

}  // namespace
}  // namespace VQ
