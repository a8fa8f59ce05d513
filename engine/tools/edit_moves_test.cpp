// The move actions driven through the engine's real dispatch: drags and
// arrow nudges of floating layers and of the selection mask, grid
// snapping, lift, commit, cancel and drops.

#include "engine/tools/edit_moves.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/aid_makers.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace edit_moves_test {

// An engine whose DropTarget always answers dropKind, so a test chooses whether a drag is offered
// as a drop. DropBitmap takes the handed-over layer into dropped, which then owns and frees it.
class DropEngine : public testing_tools::HostEngine {
public:
    int DropTarget(Owner, const TmpPoint<float>&) override { return dropKind; }
    void DropBitmap(Owner, const TmpPoint<float>&, FBitmap* layer) override { dropped.reset(layer); }
    int dropKind = 0;
    std::unique_ptr<FBitmap> dropped;
};

// AllowsSelectionDrag answers true for every request, so the composition never refuses a drag for
// a press inside the selection.
class DragComposition : public Pinsel::Compose {
public:
    bool AllowsSelectionDrag(Pinsel*) override { return true; }
};

class EditMoves : public testing_layers::TiledLayerTest {
protected:
    // The host is installed before the edit action makers and the layer are made. The layer goes
    // under the root as target and guide, is cleared to 0, and holds a 0x4000 square. The square's
    // corners (10, 10) and (19, 19) are both inside it, as the cancel test's pixel check confirms.
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQGlobal::Init(&host, 0);
        InstallEditActionMakers();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
        FillRect(*layer, 10, 10, 19, 19, 0x4000);
        command.composition = &drag;
        engine.command = &command;
    }
    // Undo groups are dropped while the host and aid makers are still installed. The makers are
    // then reset to an empty set before the host is detached.
    void TearDown() override {
        engine.groups.clear();
        InstallAidMakers(AidMakers{});
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    // Leaves exactly the given inclusive rectangle selected in mask plane 0, whatever was selected
    // before.
    void Select(int x1, int y1, int x2, int y2) {
        root.EnsureMask(0);
        root.FillMask(0, 0);
        FillRect(*root.GetPlane(0), x1, y1, x2, y2, 0xFFFF);
    }
    // A lifted or added floating layer shows up as an active child of the root; there is none when
    // the root has no active children.
    FBitmap* Floating() { return root.ActiveChildren().Count() ? root.ActiveChildren()[0] : nullptr; }
    TmpPoint<int> FloatingAt() {
        TmpPoint<int> at;
        Floating()->GetAbsoluteOffset(at, false, nullptr);
        return at;
    }
    // The three events share every argument except the position, so gestures differ only in the
    // pointer path.
    void Down(float x, float y) { engine.ButtonDown(&root, {x, y}, 65535, false, -1); }
    void Drag(float x, float y) { engine.Move(&root, {x, y}, 65535, false, -1); }
    void Up(float x, float y) { engine.ButtonUp(&root, {x, y}, 65535, false, -1); }

    Testing::RecordingHost host;
    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    DropEngine engine;
    DragComposition drag;
    Pinsel::Cmd command;
};

TEST_F(EditMoves, DraggingSelectedPixelsLiftsAndMovesThemInOneStep) {
    Select(10, 10, 19, 19);
    Down(15, 15);
    ASSERT_NE(engine.CurrentAid(), nullptr);
    EXPECT_EQ(engine.CurrentAid()->runCode, 2);
    Drag(25, 15);
    Drag(35, 20);
    ASSERT_NE(Floating(), nullptr);
    // The position follows the whole offset from the press, not a sum of drag steps. (35, 20)
    // minus (15, 15) is (20, 5), so the square's corner (10, 10) lands at (30, 15).
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(30, 15));
    Up(35, 20);
    EXPECT_EQ(engine.InputAid(), nullptr);  // done, retired at the next look
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.groups[0]->kind, 2);
    // Pixel (3, 3) of the floating layer is the square's (13, 13).
    EXPECT_EQ(Floating()->GetValueRaw({3, 3}), 0x4000);
    EXPECT_NE(At(*layer, 15, 15), 0x4000);  // lifted out of the layer
    // Undoing the single group removes the floating layer and puts the square back into the layer
    // itself, leaving it no children.
    engine.groups[0]->Undo(true);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_EQ(At(*layer, 15, 15), 0x4000);
    EXPECT_EQ(layer->GetChildCount(), 0);
}

TEST_F(EditMoves, ClicksWithoutAMove) {
    // Inside the selection: the selection goes.
    Select(10, 10, 19, 19);
    Down(15, 15);
    Up(15, 15);
    EXPECT_EQ(root.GetPlane(0), nullptr);
    ASSERT_EQ(engine.groups.size(), 1u);
    // On a floating layer: nothing is recorded.
    Select(10, 10, 19, 19);
    Down(15, 15);
    // A one-pixel drag lifts the square to (11, 10), so the next press at (16, 15) falls on the
    // floating layer.
    Drag(16, 15);
    Up(16, 15);
    ASSERT_NE(Floating(), nullptr);
    const std::size_t before = engine.groups.size();
    Down(16, 15);  // on the floating layer now
    EXPECT_EQ(engine.CurrentAid()->runCode, 3);
    Up(16, 15);
    // A press and release on the floating layer without a move neither records a group nor moves
    // the layer.
    EXPECT_EQ(engine.groups.size(), before);
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(11, 10));
}

TEST_F(EditMoves, GridSnappingLandsTheTopLeftOnTheGrid) {
    Select(10, 10, 19, 19);
    // Snapping rounds the floating layer's top-left, not the pointer, to the nearest multiple of
    // 8. The corner (10, 10) is offset by the pointer's travel from (15, 15).
    engine.snapToGrid = 1;
    engine.gridX = engine.gridY = 8;
    Down(15, 15);
    Drag(18, 15);  // top-left (13, 10) snaps to (16, 8)
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(16, 8));
    Drag(19, 15);  // (14, 10) still snaps to (16, 8): nothing moves
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(16, 8));
    Drag(23, 22);  // 18, 17 snap to 16, 16
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(16, 16));
    Up(23, 22);
}

TEST_F(EditMoves, ArrowNudgesLiftAndMove) {
    Select(10, 10, 19, 19);
    // A right-arrow press with a selection and no floating layer lifts the square and moves it one
    // pixel, all in one group.
    engine.KeyDown(&root, Pinsel::kKeyRight, 0);
    ASSERT_NE(Floating(), nullptr);
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(11, 10));
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.groups[0]->kind, 6);
    // With shift held the nudge is ten pixels, taking y from 10 to 20. The key state is cleared
    // again so that later keys are plain.
    engine.keyState = Pinsel::kShiftHeld;
    engine.KeyDown(&root, Pinsel::kKeyDown, 0);
    engine.keyState = 0;
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(11, 20));
    ASSERT_EQ(engine.groups.size(), 2u);
    // Each nudge is its own group, undone newest first: the shifted step, then the lift itself.
    engine.groups[1]->Undo(true);
    EXPECT_EQ(FloatingAt(), TmpPoint<int>(11, 10));
    engine.groups[0]->Undo(true);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_EQ(At(*layer, 15, 15), 0x4000);

    // Nothing selected, nothing floating: no nudge at all.
    engine.groups.clear();
    // The mask stays, but it is all zero, so nothing counts as selected.
    root.FillMask(0, 0);
    engine.KeyDown(&root, Pinsel::kKeyRight, 0);
    EXPECT_TRUE(engine.groups.empty());
}

TEST_F(EditMoves, ACancelledDragPutsEverythingBack) {
    Select(10, 10, 19, 19);
    Down(15, 15);
    Drag(40, 40);
    ASSERT_NE(Floating(), nullptr);
    // Another action replaces the drag before its release.
    engine.RunAid(nullptr, 0);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_EQ(layer->GetChildCount(), 0);
    // Every pixel around the square, up to two beyond each side, must hold its value from before
    // the drag.
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 22; ++x)
            ASSERT_EQ(At(*layer, x, y), (x >= 10 && x < 20 && y >= 10 && y < 20) ? 0x4000 : 0) << x << "," << y;
    EXPECT_TRUE(engine.groups.empty());
}

TEST_F(EditMoves, ADropHandsOverACopyAndCancels) {
    Select(10, 10, 19, 19);
    // A dropKind of 2 makes DropTarget offer the drag as a drop; cursor slot 2 is expected to show
    // 10 meanwhile.
    engine.dropKind = 2;
    Down(15, 15);
    Drag(30, 30);
    EXPECT_EQ(engine.cursorSlots[2], 10);
    Up(30, 30);
    ASSERT_NE(engine.dropped, nullptr);
    EXPECT_EQ(engine.dropped->GetValueRaw({3, 3}), 0x4000);
    // Freeing the copy leaves the layer as it was, because the lift was cancelled and no group was
    // recorded.
    engine.dropped.reset();
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_EQ(At(*layer, 15, 15), 0x4000);
    EXPECT_TRUE(engine.groups.empty());

    // Two floating layers are never offered: the drag commits.
    for (int k = 0; k < 2; ++k) {
        FBitmap* f = FBitmap::CreateNBit(8, 8, 0, 16, nullptr);
        FillRect(*f, 0, 0, 7, 7, 0x2000);
        f->SetOffset({40 + 20 * k, 40}, false);
        layer->AddChild(f, false);
        root.AddActiveChild(f, false);
    }
    Down(42, 42);
    // The drag travels (10, 10), so the second layer moves from (60, 40) to (70, 50).
    Drag(52, 52);
    EXPECT_LT(engine.cursorSlots[2], 9);  // no drop cursor
    Up(52, 52);
    EXPECT_EQ(engine.dropped, nullptr);
    EXPECT_EQ(root.ActiveChildren()[1]->offset, TmpPoint<int>(70, 50));
    EXPECT_EQ(engine.groups.size(), 1u);
}

TEST_F(EditMoves, TheSelectionMaskMovesUnderCapsLock) {
    host.capsLock = true;
    Select(10, 10, 19, 19);
    // With caps lock on, the press starts the mask-moving action instead of lifting pixels.
    Down(15, 15);
    EXPECT_EQ(engine.CurrentAid()->runCode, 1);
    Drag(20, 17);
    Up(20, 17);
    FBitmap* mask = root.GetPlane(0);
    // The drag from (15, 15) to (20, 17) moves the mask, not the pixels, by (5, 2).
    EXPECT_EQ(mask->offset, TmpPoint<int>(5, 2));
    EXPECT_EQ(root.ActiveChildren().Count(), 0);  // the pixels stay
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(mask->offset, TmpPoint<int>(0, 0));

    // A nudge moves it by whole pixels, one step each.
    engine.groups.clear();
    // A left nudge under caps lock moves the mask one pixel, to (-1, 0), as a single group.
    engine.KeyDown(&root, Pinsel::kKeyLeft, 0);
    EXPECT_EQ(mask->offset, TmpPoint<int>(-1, 0));
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.groups[0]->kind, 5);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(mask->offset, TmpPoint<int>(0, 0));
    host.capsLock = false;
}

TEST_F(EditMoves, ANudgeThatLeavesNothingSelectedIsRolledBack) {
    Select(0, 0, 1, 1);
    // A 2 x 2 selection at the corner, moved 50 pixels left, lies entirely off the root. The move
    // is undone, no group is kept, and the host is shown an error box.
    AidSelectionMove* away = new AidSelectionMove(&root, {-50, 0});
    engine.RunAid(away, 5);
    EXPECT_EQ(root.GetPlane(0)->offset, TmpPoint<int>(0, 0));
    EXPECT_TRUE(engine.groups.empty());
    ASSERT_FALSE(host.CallsOf("ErrorBox").empty());
}

}  // namespace edit_moves_test
}  // namespace VQ
