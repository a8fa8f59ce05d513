/*
 * Tests the layer mirror and quarter-turn operations by filling a 16-bit layer, and often an 8-bit
 * mask, with per-pixel patterns, running Flip or RotateQuarter, and checking that every source
 * pixel reads back at its mapped place. Each mapping function takes a source pixel to its expected
 * destination, and Mapped walks the whole source area against one of them. The sizes chosen cross
 * 64-pixel tile edges at awkward places. Further cases cover masks that clear channels, forced
 * flips of hidden or locked layers, memory failure at each allocation, undo and redo, RGB
 * channels, and layers with no pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/testing/failing_heap.h"

namespace VQ {
namespace flip_turn_test {

// Distinct, never 0, and not uniform over any tile.
std::uint16_t Sample(int x, int y) { return static_cast<std::uint16_t>(x * 131 + y * 7 + 1); }
// A mask value an 8-bit mask keeps exactly.
std::uint16_t MaskSample(int x, int y) { return static_cast<std::uint16_t>(((x * 3 + y * 5) % 255 + 1) * 257); }

// Every pixel gets a different Sample value, so a pixel that lands in the wrong place always fails
// the comparison.
std::unique_ptr<FBitmap> PatternLayer(int w, int h) {
    auto layer = std::make_unique<FBitmap16Bit>(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, Sample(x, y), false);
    return layer;
}

// The mask has the layer's own size. Its values run from 257 up to 65535 in steps of 257, so no
// mask tile is uniformly 0 and no channel is ever cleared in the tests that use this mask.
void AddPatternMask(FBitmap& layer) {
    layer.SetMaskLayer(new FBitmap8Bit(layer.width, layer.height, 1), false);
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) layer.mask->SetValueRaw({x, y}, MaskSample(x, y), false);
}

// Where source pixel (x, y) of a w x h layer lands.
using Mapping = TmpPoint<int> (*)(int x, int y, int w, int h);

TmpPoint<int> Same(int x, int y, int, int) { return {x, y}; }
TmpPoint<int> MirrorX(int x, int y, int w, int) { return {w - 1 - x, y}; }
TmpPoint<int> MirrorY(int x, int y, int, int h) { return {x, h - 1 - y}; }
TmpPoint<int> HalfTurn(int x, int y, int w, int h) { return {w - 1 - x, h - 1 - y}; }
// For a 100 x 30 layer, source (0, 0) goes to (29, 0), the top right corner of the 30 x 100
// result.
TmpPoint<int> Clockwise(int x, int y, int, int h) { return {h - 1 - y, x}; }
// For a 100 x 30 layer, source (0, 0) goes to (0, 99), the bottom left corner of the 30 x 100
// result.
TmpPoint<int> CounterClockwise(int x, int y, int w, int) { return {y, w - 1 - x}; }

::testing::AssertionResult Mapped(FBitmap& result, int w, int h, Mapping map,
                                  std::uint16_t (*value)(int, int)) {
    // The loops run over the source size w x h, so the result must hold every mapped point. The
    // value function lets one check serve both channels and masks, and the first mismatch is
    // reported with both coordinates.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TmpPoint<int> p = map(x, y, w, h);
            if (result.GetValueRaw(p) != value(x, y))
                return ::testing::AssertionFailure() << "source (" << x << ", " << y << ") at (" << p.x << ", "
                                                     << p.y << ") reads " << result.GetValueRaw(p) << ", not "
                                                     << value(x, y);
        }
    return ::testing::AssertionSuccess();
}

class FlipTurnTest : public testing_layers::TiledLayerTest {};

// ---- mirrors ----------------------------------------------------------------

TEST_F(FlipTurnTest, MirrorsMovePixelsAcrossUnalignedTileEdges) {
    // The cases include exact tile multiples, one-pixel strips and a size over three tiles wide.
    // The false, false case must leave everything in place, because Flip returns early when no
    // direction is asked for.
    struct Case {
        int w, h;
        bool vertical, horizontal;
        Mapping map;
    } cases[] = {
        {100, 70, false, true, MirrorX},  {100, 70, true, false, MirrorY}, {100, 70, true, true, HalfTurn},
        {128, 192, false, true, MirrorX}, {64, 1, true, true, HalfTurn},   {1, 130, true, false, MirrorY},
        {200, 130, true, true, HalfTurn}, {100, 70, false, false, Same},
    };
    for (const Case& c : cases) {
        auto layer = PatternLayer(c.w, c.h);
        AddPatternMask(*layer);
        // The order is vertical first, then horizontal, so a horizontal-only case mirrors x.
        layer->Flip(c.vertical, c.horizontal, true, false);
        EXPECT_EQ(layer->width, c.w);
        EXPECT_TRUE(Mapped(*layer, c.w, c.h, c.map, Sample)) << c.w << " x " << c.h;
        EXPECT_TRUE(Mapped(*layer->mask, c.w, c.h, c.map, MaskSample)) << c.w << " x " << c.h;
    }
    // Width 100: the areas at 36 and -28 are written at 0 and 64.
    auto layer = PatternLayer(100, 1);
    layer->Flip(false, true, false, false);
    // Pixel 0 sits in tile 0, is mirrored to 63 inside its tile and written at 36, giving 99.
    // Pixel 99 sits in tile 1 at 35, is mirrored to 28 and written at -28, giving 0.
    EXPECT_EQ(At(*layer, 99, 0), Sample(0, 0));
    EXPECT_EQ(At(*layer, 0, 0), Sample(99, 0));
}

// The turned copy is made before the flip, because Flip changes the layer in place.
TEST_F(FlipTurnTest, BothMirrorsEqualAHalfTurn) {
    auto layer = PatternLayer(150, 90);
    std::unique_ptr<FBitmap> turned(layer->RotateQuarter(2, false));
    layer->Flip(true, true, false, false);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x) ASSERT_EQ(At(*layer, x, y), At(*turned, x, y)) << x << ", " << y;
}

TEST_F(FlipTurnTest, ChannelsUnderAWhollyTransparentMaskAreaAreCleared) {
    // Mask: tile column 0 uniformly 0, column 1 opaque but for one pixel.
    auto layer = PatternLayer(128, 64);
    layer->SetMaskLayer(new FBitmap8Bit(128, 64, 1), false);
    FillRect(*layer->mask, 64, 0, 127, 63, 0xFFFF);
    layer->mask->SetValueRaw({70, 5}, 0x8080, false);

    // With withMask false the mask is not consulted. All channels move, and the mask itself is not
    // mirrored.
    auto plain = PatternLayer(128, 64);
    plain->SetMaskLayer(layer->mask->Duplicate(false), false);
    plain->Flip(false, true, false, false);
    EXPECT_TRUE(Mapped(*plain, 128, 64, MirrorX, Sample)) << "without the mask every channel moves";
    EXPECT_EQ(At(*plain->mask, 70, 5), 0x8080) << "and the mask stays";

    layer->Flip(false, true, true, false);
    EXPECT_EQ(At(*layer->mask, 127 - 70, 5), 0x8080);
    // x 100 is mirrored from x 27, which lies in the uniformly 0 mask column.
    EXPECT_EQ(At(*layer->mask, 100, 5), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(At(*layer, x, y), Sample(127 - x, y));
            // Layer columns 64 to 127 come from source columns 63 down to 0. Those lie under the
            // zero mask tile, so they read 0 instead of the Sample values.
            ASSERT_EQ(At(*layer, 64 + x, y), 0) << "content under the transparent area is cleared";
        }
}

// Each case hides or locks the layer, and the mask is always locked. Without force nothing moves.
// With force both the layer and the mask mirror, and all three flags read as before.
TEST_F(FlipTurnTest, ForceFlipsHiddenAndLockedLayersAndPutsTheirFlagsBack) {
    struct Case {
        bool visible, editable;
    } cases[] = {{false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        for (bool force : {false, true}) {
            auto layer = PatternLayer(100, 70);
            AddPatternMask(*layer);
            layer->SetVisibleEx(c.visible, false);
            layer->SetEditable(c.editable);
            layer->mask->SetEditable(false);
            layer->Flip(false, true, true, force);
            const Mapping expected = force ? MirrorX : Same;
            EXPECT_TRUE(Mapped(*layer, 100, 70, expected, Sample)) << c.visible << c.editable << force;
            EXPECT_TRUE(Mapped(*layer->mask, 100, 70, expected, MaskSample)) << c.visible << c.editable << force;
            EXPECT_EQ(layer->visible, c.visible);
            EXPECT_EQ(layer->editable, c.editable);
            EXPECT_FALSE(layer->mask->editable);
        }
    }
}

TEST_F(FlipTurnTest, AForcedFlipThatRunsOutOfMemoryPutsTheFlagsBack) {
    auto layer = PatternLayer(100, 70);
    layer->SetVisibleEx(false, false);
    layer->SetEditable(false);
    // All three heap functions return null, so the first allocation of the flip fails.
    auto fail = [](std::size_t) -> void* { return nullptr; };
    const VQGlobal::HeapFunctions previous = VQGlobal::SetHeapFunctions(
        {fail, [](void*, std::size_t) -> void* { return nullptr; }, [](std::size_t, std::size_t) -> void* {
             return nullptr;
         }});
    int error = 0;
    try {
        layer->Flip(false, true, false, true);
    } catch (Err e) {
        // Err converts to int here, so the thrown code can be compared with ErrNoMemory.
        error = e;
    }
    VQGlobal::SetHeapFunctions(previous);
    VQGlobal::ResetAllocatorForTesting();
    EXPECT_EQ(error, ErrNoMemory);
    // The flags were false before the forced flip, and they must read false again even though the
    // flip threw partway through.
    EXPECT_FALSE(layer->visible);
    EXPECT_FALSE(layer->editable);
}

// Memory running out at any request of a flip leaves the layer and its mask
// wholly as they were, never half mirrored; past the last request the flip
// is done.
TEST_F(FlipTurnTest, AFlipThatRunsOutOfMemoryIsAllOrNothing) {
    using Testing::FailingHeap;
    const auto flip = [](FBitmap& layer) { layer.Flip(true, false, true, false); };
    int requests = 0;
    {
        auto layer = PatternLayer(200, 130);
        AddPatternMask(*layer);
        // This run only counts how many allocation requests a full flip makes. That count bounds
        // the failure loop below.
        FailingHeap counting(0, 0);
        flip(*layer);
        requests = counting.Attempts();
    }
    // More than four requests means the loop fails the flip at several distinct points.
    ASSERT_GT(requests, 4);
    int failures = 0;
    // skip runs one past the counted requests, so the last run has no failure and must complete
    // the mirror.
    for (int skip = 0; skip <= requests; ++skip) {
        auto layer = PatternLayer(200, 130);
        AddPatternMask(*layer);
        bool failed = false;
        try {
            FailingHeap heap(0, FailingHeap::kAlways, SIZE_MAX, skip);
            flip(*layer);
        } catch (Err) {
            failed = true;
        }
        VQGlobal::ResetAllocatorForTesting();
        failures += failed ? 1 : 0;
        // A failed flip must leave the layer unchanged, and a completed one must leave it fully
        // mirrored, with nothing in between.
        const Mapping expected = failed ? Same : MirrorY;
        ASSERT_TRUE(Mapped(*layer, 200, 130, expected, Sample)) << "request " << skip;
        ASSERT_TRUE(Mapped(*layer->mask, 200, 130, expected, MaskSample)) << "request " << skip;
    }
    // At least one run must actually fail, or the loop would prove nothing.
    EXPECT_GT(failures, 0);
}

TEST_F(FlipTurnTest, FlipWritesAreRecordedForUndo) {
    auto layer = PatternLayer(100, 70);
    AddPatternMask(*layer);
    FBitmap::UndoAry step;
    auto* record = new FBitmap::Undo(layer.get(), true);
    step.Add(record);
    // Setting the recorder makes the flip's tile records go into this step.
    layer->undoRecorder = record;
    layer->Flip(true, true, true, false);
    layer->undoRecorder = nullptr;
    step.Undo(true);
    EXPECT_TRUE(Mapped(*layer, 100, 70, Same, Sample));
    EXPECT_TRUE(Mapped(*layer->mask, 100, 70, Same, MaskSample));
    // A second Undo call on the same step brings the half turn back.
    step.Undo(true);
    EXPECT_TRUE(Mapped(*layer, 100, 70, HalfTurn, Sample));
}

// ---- quarter turns ----------------------------------------------------------------

TEST_F(FlipTurnTest, QuarterTurnsMapEveryPixelAndLeaveTheSourceAlone) {
    struct Case {
        int w, h, turns;
        Mapping map;
    } cases[] = {
        {100, 30, 1, Clockwise},  {100, 30, 3, CounterClockwise}, {100, 30, 2, HalfTurn},
        {130, 70, 1, Clockwise},  {130, 70, -1, CounterClockwise}, {130, 70, 5, Clockwise},
        {64, 200, 3, CounterClockwise}, {1, 1, 1, Clockwise},
    };
    for (const Case& c : cases) {
        auto layer = PatternLayer(c.w, c.h);
        AddPatternMask(*layer);
        std::unique_ptr<FBitmap> turned(layer->RotateQuarter(c.turns, true));
        ASSERT_NE(turned, nullptr);
        // & 1 also handles -1, since in two's complement -1 & 1 is 1.
        const bool across = (c.turns & 1) != 0;
        EXPECT_EQ(turned->width, across ? c.h : c.w);
        EXPECT_EQ(turned->height, across ? c.w : c.h);
        EXPECT_EQ(turned->GetKind(), LayerKind16Bit);
        EXPECT_TRUE(Mapped(*turned, c.w, c.h, c.map, Sample)) << c.w << " x " << c.h << " by " << c.turns;
        ASSERT_NE(turned->mask, nullptr);
        EXPECT_TRUE(Mapped(*turned->mask, c.w, c.h, c.map, MaskSample)) << c.w << " x " << c.h << " by " << c.turns;
        // The source keeps its pixels, because a turn writes into a new layer.
        EXPECT_TRUE(Mapped(*layer, c.w, c.h, Same, Sample));
    }
    auto layer = PatternLayer(100, 30);
    std::unique_ptr<FBitmap> right(layer->RotateQuarter(1, false)), left(layer->RotateQuarter(3, false));
    EXPECT_EQ(At(*right, 29, 0), Sample(0, 0));
    EXPECT_EQ(At(*left, 0, 99), Sample(0, 0));
    // With withMask false the turned copy gets no mask.
    EXPECT_EQ(right->mask, nullptr);
}

TEST_F(FlipTurnTest, NoTurnDuplicatesWithTheMaskWhateverTheFlag) {
    for (int turns : {0, 4}) {
        auto layer = PatternLayer(100, 30);
        AddPatternMask(*layer);
        layer->SetOffset({7, 9}, false);
        // Turns of 0 and 4 both reduce to no turn, and the copy keeps the mask even though
        // withMask is false.
        std::unique_ptr<FBitmap> copy(layer->RotateQuarter(turns, false));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.get(), layer.get());
        EXPECT_TRUE(Mapped(*copy, 100, 30, Same, Sample));
        ASSERT_NE(copy->mask, nullptr);
        EXPECT_TRUE(Mapped(*copy->mask, 100, 30, Same, MaskSample));
    }
}

TEST_F(FlipTurnTest, TilesUnderAUniformlyTransparentMaskStayEmptyInTheTurnedCopy) {
    auto layer = PatternLayer(128, 64);
    layer->SetMaskLayer(new FBitmap8Bit(128, 64, 1), false);
    FillRect(*layer->mask, 64, 0, 127, 63, 0xFFFF);  // tile (0, 0) stays transparent
    // The 128 x 64 layer turns clockwise into 64 x 128. Source tile (0, 0) lands at (0, 0) and
    // source tile (1, 0) lands at (0, 64).
    std::unique_ptr<FBitmap> turned(layer->RotateQuarter(1, true));
    ASSERT_NE(turned, nullptr);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Pixel (x, y) of the transparent tile maps to (63 - y, x). It reads 0 because that
            // tile was never written.
            ASSERT_EQ(At(*turned, 63 - y, x), 0) << "from the transparent tile";
            ASSERT_EQ(At(*turned, 63 - y, 64 + x), Sample(64 + x, y));
        }
}

TEST_F(FlipTurnTest, EveryChannelOfAnRGBLayerTurnsAndMirrors) {
    FBitmapRGB rgb(100, 30, 0, 16, true);
    // Adding 1000 per channel makes the three channels differ, so a channel swap would be caught.
    auto value = [](int x, int y, int channel) { return static_cast<std::uint16_t>(Sample(x, y) + channel * 1000); };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            ChannelValues px;
            px.count = 3;
            for (int i = 0; i < 3; ++i) px.values[i] = value(x, y, i);
            rgb.SetPixelRaw({x, y}, px, false);
        }
    // The turn is taken before the flip, since the flip rewrites rgb in place.
    std::unique_ptr<FBitmap> turned(rgb.RotateQuarter(1, false));
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->GetKind(), LayerKindRGB);
    rgb.Flip(false, true, false, false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            ChannelValues a, b;
            turned->GetPixelRaw(Clockwise(x, y, 100, 30), a);
            rgb.GetPixelRaw(MirrorX(x, y, 100, 30), b);
            ASSERT_EQ(a.count, 3);
            ASSERT_EQ(b.count, 3);
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(a.values[i], value(x, y, i)) << x << ", " << y << " channel " << i;
                ASSERT_EQ(b.values[i], value(x, y, i)) << x << ", " << y << " channel " << i;
            }
        }
}

// A group has no pixel store. Even a forced Flip returns before touching any flags, and even a
// zero turn gives nullptr rather than a copy.
TEST_F(FlipTurnTest, LayersWithoutPixelsAreLeftAloneAndGiveNoTurn) {
    FBitmapGroup group(100, 30, 1);
    group.Flip(true, true, true, true);
    EXPECT_EQ(group.RotateQuarter(1, true), nullptr);
    EXPECT_EQ(group.RotateQuarter(0, true), nullptr);
    EXPECT_TRUE(group.visible);
}

}  // namespace flip_turn_test
}  // namespace VQ
