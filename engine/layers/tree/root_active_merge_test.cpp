/*
 * Exercises the document root's active-child operations on trees of filled 16-bit layers. Removing
 * the active children returns an undo record that alternates between putting them back and taking
 * them out again. Merging paints the active children into their parents and can drop them, again
 * with a record whose Undo alternates. BuildActiveMask makes a root-sized footprint from each
 * visible active child's mask, or from its whole rectangle when it has none.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/undo/undo_records.h"

namespace VQ {
namespace {

class RootActiveMergeTest : public testing_layers::TiledLayerTest {
protected:
    // Makes a 16-bit w x h layer filled with v, places it at `at` and appends it to parent's
    // children.
    static FBitmap* Gray(FBitmap& parent, int w, int h, TmpPoint<int> at, std::uint16_t v) {
        FBitmap* l = FBitmap::CreateNBit(w, h, 0, 16, nullptr);
        Fill(*l, v);
        l->offset = at;
        parent.AddChild(l, false);
        return l;
    }

    FBitmapRoot root{256, 256};
};

TEST_F(RootActiveMergeTest, RemovingTakesTheActiveChildrenOutAndUndoPutsThemBack) {
    // With no active children there is nothing to record, so the call returns null.
    EXPECT_EQ(root.RemoveActiveChildren(), nullptr);
    FBitmap* a = Gray(root, 10, 10, {}, 1);
    FBitmap* b = Gray(root, 10, 10, {}, 2);
    FBitmap* c = Gray(root, 10, 10, {}, 3);
    root.AddActiveChild(c, false);
    root.AddActiveChild(a, false);

    // a and c are removed, leaving b alone at index 0, and both lose their active flag.
    std::unique_ptr<FBitmap::UndoAry> step(root.RemoveActiveChildren());
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(root.Count(), 1);
    EXPECT_EQ(root[0], b);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_FALSE(a->isActiveChild);
    EXPECT_FALSE(c->isActiveChild);

    // Undo returns a and c to their old indices, and the active list to its order of adding, c
    // first.
    step->Undo(true);
    ASSERT_EQ(root.Count(), 3);
    EXPECT_EQ(root[0], a);
    EXPECT_EQ(root[2], c);
    ASSERT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(root.ActiveChildren()[0], c);
    EXPECT_TRUE(a->isActiveChild);

    step->Undo(true);  // redo: the record holds them again and frees them with itself
    EXPECT_EQ(root.Count(), 1);
}

// The loop runs both merge modes. low covers paper 10..29 and high covers 20..39, so (25, 25)
// shows high, which was added later, and (12, 12) shows low only. With remove the children and the
// active list are gone; without it both stay.
TEST_F(RootActiveMergeTest, MergingComposesIntoTheParentsWithUndoableTiles) {
    for (bool remove : {false, true}) {
        FBitmapRoot tree(256, 256);
        FBitmap* paper = Gray(tree, 200, 200, {}, 0xFFFF);
        FBitmap* low = Gray(*paper, 20, 20, {10, 10}, 0x1000);
        FBitmap* high = Gray(*paper, 20, 20, {20, 20}, 0x2000);
        // Listed top first: the merge still composes bottom first.
        tree.AddActiveChild(high, false);
        tree.AddActiveChild(low, false);

        std::unique_ptr<FBitmap::UndoAry> step(tree.MergeActiveChildren(remove));
        ASSERT_NE(step, nullptr) << remove;
        EXPECT_EQ(paper->undoRecorder, nullptr);
        EXPECT_EQ(At(*paper, 12, 12), 0x1000);
        EXPECT_EQ(At(*paper, 25, 25), 0x2000);
        EXPECT_EQ(At(*paper, 100, 100), 0xFFFF);
        EXPECT_EQ(paper->Count(), remove ? 0 : 2);
        EXPECT_EQ(tree.ActiveChildren().Count(), remove ? 0 : 2);

        // The first Undo restores the paper's pixels and children, and the second applies the
        // merge again.
        step->Undo(true);
        EXPECT_EQ(At(*paper, 12, 12), 0xFFFF);
        EXPECT_EQ(At(*paper, 25, 25), 0xFFFF);
        EXPECT_EQ(paper->Count(), 2);
        step->Undo(true);
        EXPECT_EQ(At(*paper, 25, 25), 0x2000);
    }
    EXPECT_EQ(root.MergeActiveChildren(true), nullptr);
}

// plain sits at (5, 5) inside a group at (50, 0), so it covers root x 55..64 and (65, 14) lies
// outside. masked is covered only where its mask is set, here mask (3, 4) = root (103, 104). The
// hidden child adds nothing, the mask's offset is left at (0, 0), and depth 5 gives null.
TEST_F(RootActiveMergeTest, FootprintCoversMaskedChildrenByTheirMaskAndOthersWhole) {
    FBitmap* group = Gray(root, 200, 200, {50, 0}, 0);
    FBitmap* plain = Gray(*group, 10, 10, {5, 5}, 0x4000);
    FBitmap* masked = Gray(root, 64, 64, {100, 100}, 0x4000);
    FBitmap* m = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    m->SetValueRaw({3, 4}, 0x8080, false);
    masked->SetMaskLayer(m, false);
    FBitmap* hidden = Gray(root, 10, 10, {0, 0}, 0x4000);
    hidden->visible = false;
    for (FBitmap* l : {plain, masked, hidden}) root.AddActiveChild(l, false);

    std::unique_ptr<FBitmap> footprint(root.BuildActiveMask(8));
    ASSERT_NE(footprint, nullptr);
    EXPECT_EQ(footprint->GetPixelBits(0), 8);
    EXPECT_EQ(footprint->width, 256);
    EXPECT_EQ(At(*footprint, 55, 5), 0xFFFF);
    EXPECT_EQ(At(*footprint, 64, 14), 0xFFFF);
    EXPECT_EQ(At(*footprint, 65, 14), 0);
    EXPECT_EQ(At(*footprint, 103, 104), 0x8080);
    EXPECT_EQ(At(*footprint, 104, 104), 0);
    EXPECT_EQ(At(*footprint, 2, 2), 0);  // the hidden child
    EXPECT_EQ(m->offset, TmpPoint<int>(0, 0));
    EXPECT_EQ(root.BuildActiveMask(5), nullptr);
}

}  // namespace
}  // namespace VQ
