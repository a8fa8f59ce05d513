// The selection composition and the engine's selection and floating-layer
// operations, each with its undo.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/compositions.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

// Records the index of each announced deletion instead of passing it on, so tests can check which
// deletions were announced.
class RecordingEngine : public HostEngine {
public:
    using HostEngine::HostEngine;
    void OnSelectionDeleted(Owner, FBitmap*, FBitmapRoot*, int index) override { deleted.push_back(index); }
    std::vector<int> deleted;
};

class Selection : public testing_layers::TiledLayerTest {
protected:
    // Each test starts with a 128 by 128, 16-bit layer of zeros in the root, used as both target
    // and guide layer.
    void SetUp() override {
        TiledLayerTest::SetUp();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
    }
    FBitmap* Channel() { return root.GetPlane(0); }
    // A missing channel reads as 0, so tests can check pixels after the channel is deleted.
    std::uint16_t Sel(int x, int y) { return Channel() ? Channel()->GetValueRaw({x, y}) : 0; }
    // Leaves plane 0 selecting columns x1..x2 inclusive over every row and nothing else.
    void SelectColumns(int x1, int x2) {
        root.EnsureMask(0);
        root.FillMask(0, 0);
        FillRect(*Channel(), x1, 0, x2, 127, 0xFFFF);
    }
    // Inverting the fresh zero bitmap sets every pixel, so the shape covers its whole w by h
    // rectangle placed at (x, y).
    static std::unique_ptr<FBitmap> Rect(int x, int y, int w, int h, int bits = 16) {
        std::unique_ptr<FBitmap> m(FBitmap::CreateNBit(w, h, 0, bits, nullptr));
        m->Invert(false);
        m->SetOffset({x, y}, false);
        return m;
    }
    // One Begin, Apply, End cycle, as a single gesture; the ASSERT ends only this helper when
    // Begin fails.
    void Gesture(Pinsel::ComposeSelection& c, FBitmap* mask) {
        engine.composition = &c;
        ASSERT_TRUE(c.Begin(&root, &engine));
        c.Apply(&root, &engine, mask, nullptr);
        c.End(&root, &engine);
    }

    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    RecordingEngine engine;
};

// The old selection covers columns 0..39 and the shape columns 20..59, so x 10 lies only in the
// old, 30 in both, 50 only in the new and 100 in neither. Mode 1 adds whatever keys are held; in
// mode 0 Shift adds, Ctrl subtracts and both intersect.
TEST_F(Selection, ModesCombineTheShapeWithTheSelection) {
    struct Case {
        const char* name;
        int toolMode;
        std::uint8_t keys;
        int bits;
        std::uint16_t onlyOld, both, onlyNew;
    } cases[] = {
        {"replace", 0, 0, 16, 0, 0xFFFF, 0xFFFF},
        {"add by mode", 1, 0, 16, 0xFFFF, 0xFFFF, 0xFFFF},
        {"add by Shift", 0, Pinsel::kShiftHeld, 1, 0xFFFF, 0xFFFF, 0xFFFF},
        {"subtract by Ctrl", 0, Pinsel::kCtrlHeld, 16, 0xFFFF, 0, 0},
        {"intersect by both", 0, Pinsel::kShiftHeld | Pinsel::kCtrlHeld, 1, 0, 0xFFFF, 0},
        {"keys ignored in add mode", 1, Pinsel::kShiftHeld | Pinsel::kCtrlHeld, 16, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    // Each case starts from the same selection and an empty group list, so its single group can be
    // undone back to columns 0..39.
    for (const Case& c : cases) {
        SelectColumns(0, 39);
        engine.groups.clear();
        engine.keyState = c.keys;
        Pinsel::ComposeSelection selection;
        selection.toolMode = c.toolMode;
        selection.maskDepth = c.bits;
        auto shape = Rect(20, 0, 40, 128, c.bits);
        Gesture(selection, shape.get());
        EXPECT_EQ(Sel(10, 5), c.onlyOld) << c.name;
        EXPECT_EQ(Sel(30, 5), c.both) << c.name;
        EXPECT_EQ(Sel(50, 5), c.onlyNew) << c.name;
        EXPECT_EQ(Sel(100, 5), 0) << c.name;
        // The whole gesture, plane changes included, forms exactly one group.
        ASSERT_EQ(engine.groups.size(), 1u) << c.name;
        engine.groups[0]->Undo(true);
        EXPECT_EQ(Sel(10, 5), 0xFFFF) << c.name;
        EXPECT_EQ(Sel(50, 5), 0) << c.name;
        EXPECT_EQ(engine.currentUndo, nullptr);
    }
}

TEST_F(Selection, AntiAliasedEdgesKeepPartialCoverage) {
    root.EnsureMask(0);
    root.FillMask(0, 0);
    Pinsel::ComposeSelection selection;
    std::unique_ptr<FBitmap> shape(FBitmap::CreateNBit(8, 8, 0, 16, nullptr));
    Fill(*shape, 0x8000);
    shape->SetOffset({4, 4}, false);
    Gesture(selection, shape.get());
    // Half coverage stays about half; the tolerance of 0x102 allows for rounding.
    EXPECT_NEAR(Sel(5, 5), 0x8000, 0x102);
    // The composition must leave the caller's shape where it was.
    EXPECT_EQ(shape->offset, TmpPoint<int>(4, 4));
}

// Two shapes in one gesture: the old selection is cleared once, so the second shape adds to the
// first instead of replacing it.
TEST_F(Selection, ReplaceEmptiesOnlyBeforeTheFirstApplication) {
    SelectColumns(0, 9);
    Pinsel::ComposeSelection selection;
    engine.composition = &selection;
    ASSERT_TRUE(selection.Begin(&root, &engine));
    auto first = Rect(20, 0, 10, 10), second = Rect(40, 0, 10, 10);
    selection.Apply(&root, &engine, first.get(), nullptr);
    selection.Apply(&root, &engine, second.get(), nullptr);
    selection.End(&root, &engine);
    EXPECT_EQ(Sel(5, 5), 0);
    EXPECT_EQ(Sel(25, 5), 0xFFFF);
    EXPECT_EQ(Sel(45, 5), 0xFFFF);
}

// A gesture with no shape removes the channel; it was partial, so the deletion is announced, and
// undoing the group brings columns 0..9 back.
TEST_F(Selection, ClickWithoutAreaDeselectsAndUndoRestores) {
    SelectColumns(0, 9);
    Pinsel::ComposeSelection selection;
    Gesture(selection, nullptr);
    EXPECT_EQ(Channel(), nullptr);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.deleted, std::vector<int>{0});  // a partial selection is announced
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Sel(5, 5), 0xFFFF);
}

// Calling Undo on the same group a second time brings the channel and its shape back, so the group
// flips between the two states.
TEST_F(Selection, NewChannelIsRemovedByUndo) {
    Pinsel::ComposeSelection selection;
    auto shape = Rect(0, 0, 10, 10);
    Gesture(selection, shape.get());
    ASSERT_TRUE(Channel());
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Channel(), nullptr);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Sel(5, 5), 0xFFFF);
}

// Dragging the selection is allowed only in mode 0 with no keys held.
TEST_F(Selection, DragOnlyInPlainReplace) {
    Pinsel::ComposeSelection selection;
    EXPECT_TRUE(selection.AllowsSelectionDrag(&engine));
    engine.keyState = Pinsel::kShiftHeld;
    EXPECT_FALSE(selection.AllowsSelectionDrag(&engine));
    engine.keyState = 0;
    selection.toolMode = 2;
    EXPECT_FALSE(selection.AllowsSelectionDrag(&engine));
}

// A full mask is deleted without being announced and leaves no current record behind; a partial
// one is announced. Each deletion makes its own group, two in all.
TEST_F(Selection, DeleteAnnouncesOnlyPartialSelectionsAndKeepsNoRecord) {
    root.EnsureMask(0);
    root.FillMask(0xFFFF, 0);
    engine.DeleteSelection(&root, 0);
    EXPECT_TRUE(engine.deleted.empty());
    EXPECT_EQ(Channel(), nullptr);
    EXPECT_EQ(engine.currentUndo, nullptr);
    SelectColumns(0, 9);
    engine.DeleteSelection(&root, 0);
    EXPECT_EQ(engine.deleted, std::vector<int>{0});
    EXPECT_EQ(engine.groups.size(), 2u);
}

// Each pass calls Undo twice and sees the mask flip each time, so the one group serves for undo
// and redo alike.
TEST_F(Selection, InvertTwiceThroughUndoAndRedo) {
    SelectColumns(0, 9);
    engine.InvertSelection(&root, 0);
    EXPECT_EQ(Sel(5, 5), 0);
    EXPECT_EQ(Sel(50, 5), 0xFFFF);
    ASSERT_EQ(engine.groups.size(), 1u);
    for (int i = 0; i < 2; ++i) {
        engine.groups[0]->Undo(true);
        EXPECT_EQ(Sel(5, 5), 0xFFFF);
        engine.groups[0]->Undo(true);
        EXPECT_EQ(Sel(5, 5), 0);
    }
    // FillSelection changes the mask without adding a group.
    engine.FillSelection(&root, 0xFFFF, 0);
    EXPECT_EQ(Sel(5, 5), 0xFFFF);
    EXPECT_EQ(engine.groups.size(), 1u);  // no undo
}

// A floating layer of opaque grey over part of the target.
FBitmap* AddFloating(FBitmapRoot& root, FBitmap* parent, int x, int y, int w, int h) {
    // Fills opaque 0x4000 grey, places it at (x, y), makes it a child of parent and lists it as
    // the root's active child.
    FBitmap* floating = FBitmap::CreateNBit(w, h, 0, 16, nullptr);
    ChannelValues grey;
    grey.SetSingle(0x4000);
    floating->Fill(grey, false);
    floating->SetOffset({x, y}, false);
    parent->AddChild(floating, false);
    root.AddActiveChild(floating, false);
    return floating;
}

// The floating layer's full alpha becomes a selection over 10..29, its grey is merged into the
// layer, and undoing the one group removes both the channel and the merge.
TEST_F(Selection, FloatingLayersBecomeTheSelection) {
    AddFloating(root, layer, 10, 10, 20, 20);
    EXPECT_EQ(engine.NewSelection(&root, 0, true), nullptr);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_EQ(Sel(15, 15), 0xFFFF);
    EXPECT_EQ(Sel(5, 5), 0);
    EXPECT_EQ(At(*layer, 15, 15), 0x4000);  // merged into the layer
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Channel(), nullptr);
    EXPECT_EQ(At(*layer, 15, 15), 0);
}

TEST_F(Selection, FloatSelectionLiftsTheSelectedPixels) {
    FillRect(*layer, 0, 0, 127, 127, 0x6000);
    // With no selection FloatSelection returns nullptr before opening any group.
    EXPECT_EQ(engine.FloatSelection(true, true), nullptr);  // no selection
    EXPECT_TRUE(engine.groups.empty());
    // An existing child makes FloatSelection insert the floating layer at index 0 in front of it.
    layer->AddChild(FBitmap::CreateNBit(8, 8, 0, 16, nullptr), false);
    root.EnsureMask(0);
    root.FillMask(0, 0);
    // Selects columns 10..29 and rows 20..29, so the floating layer is 20 by 10 at (10, 20).
    FillRect(*Channel(), 10, 20, 29, 29, 0xFFFF);
    EXPECT_EQ(engine.FloatSelection(true, true), nullptr);  // handed over
    ASSERT_EQ(engine.groups.size(), 1u);
    ASSERT_EQ(root.ActiveChildren().Count(), 1);
    FBitmap* floating = root.ActiveChildren()[0];
    EXPECT_EQ(layer->GetChild(0), floating);
    EXPECT_EQ(floating->offset, TmpPoint<int>(10, 20));
    EXPECT_EQ(floating->width, 20);
    EXPECT_EQ(floating->height, 10);
    EXPECT_EQ(floating->GetValueRaw({3, 3}), 0x6000);
    EXPECT_EQ(Channel(), nullptr);           // the selection moved into the layer
    EXPECT_EQ(At(*layer, 15, 25), 0xFFFF);  // cut: erased to the background
    engine.groups[0]->Undo(true);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    // Undo leaves only the 8 by 8 child, restores the pixels and brings back the selection.
    EXPECT_EQ(layer->GetChildCount(), 1);
    EXPECT_EQ(At(*layer, 15, 25), 0x6000);
    EXPECT_EQ(Sel(15, 25), 0xFFFF);
}

// ClearFloating's undo puts back the same layer object; MergeFloating with handOver false returns
// its group, which the test then owns and frees.
TEST_F(Selection, ClearAndMergeFloatingLayers) {
    FBitmap* a = AddFloating(root, layer, 0, 0, 8, 8);
    engine.ClearFloating(&root);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(root.ActiveChildren().Count(), 1);
    EXPECT_EQ(root.ActiveChildren()[0], a);
    auto* kept = engine.MergeFloating(&root, false);
    ASSERT_TRUE(kept);
    std::unique_ptr<FBitmap::UndoAry> group(kept);
    EXPECT_EQ(At(*layer, 3, 3), 0x4000);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
}

// Counts its applications; can cancel at one.
class CountingCompose : public Pinsel::Compose {
public:
    // Begin opens the compose's undo through BeginUndo; Apply records whether the target's mask
    // was editable at that moment, counts itself, and throws a cancel or another error at the
    // chosen counts.
    bool Begin(Owner owner, Pinsel* e) override { return BeginUndo(owner, e); }
    void Apply(Owner, Pinsel* e, FBitmap*, const TmpRect<int>*) override {
        seenEditable.push_back(e->target->mask ? e->target->mask->editable : true);
        if (++applied == cancelAt) throw ErrCancelled;
        if (applied == failAt) throw ErrBadData;
    }
    int applied = 0, cancelAt = 0, failAt = 0;
    std::vector<bool> seenEditable;
};

TEST_F(Selection, ApplyComposeRunsOverEveryFloatingLayerInOneGroup) {
    std::vector<FBitmap*> floats;
    for (int i = 0; i < 3; ++i) {
        // Three floating layers, each given a mask layer so the lock can be observed.
        floats.push_back(AddFloating(root, layer, i * 10, 0, 8, 8));
        floats.back()->SetMaskLayer(FBitmap::CreateNBit(8, 8, 0, 16, nullptr), false);
    }
    CountingCompose c;
    // The error at the second layer is swallowed, so all three apply; masks are locked during each
    // Apply and editable afterwards, one group is made, and target and composition are restored.
    c.failAt = 2;  // swallowed; the third still runs
    engine.ApplyCompose(&root, &c, nullptr);
    EXPECT_EQ(c.applied, 3);
    EXPECT_EQ(c.seenEditable, (std::vector<bool>{false, false, false}));
    for (FBitmap* f : floats) EXPECT_TRUE(f->mask->editable);
    EXPECT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.target, layer);
    EXPECT_EQ(engine.composition, nullptr);

    CountingCompose cancelled;
    cancelled.cancelAt = 2;
    // The cancel at the second layer stops the loop after that layer's End; the group is still
    // closed, making a second one, and the masks are unlocked although Apply threw.
    engine.ApplyCompose(&root, &cancelled, nullptr);
    EXPECT_EQ(cancelled.applied, 2);  // the cancel stops the loop
    EXPECT_FALSE(engine.IsUndoGroupOpen());
    EXPECT_EQ(engine.groups.size(), 2u);
    for (FBitmap* f : floats) EXPECT_TRUE(f->mask->editable);
}

TEST_F(Selection, EditBoundsJoinSelectionAndFloatingLayers) {
    // With no selection and no floating layers the bounds are invalid.
    EXPECT_FALSE(engine.GetEditBounds(true).IsValid());
    SelectColumns(4, 9);
    AddFloating(root, layer, 50, 60, 10, 5);
    EXPECT_EQ(engine.GetEditBounds(false), TmpRect<int>(4, 0, 9, 127));
    // The floating layer's 50..59 by 60..64 joins columns 4..9 over all rows.
    EXPECT_EQ(engine.GetEditBounds(true), TmpRect<int>(4, 0, 59, 127));
}

TEST_F(Selection, RegionCopiesFitTheLimitsAndRefuseEmptySizes) {
    FillRect(*layer, 0, 0, 127, 127, 0x3000);
    root.EnsureMask(0);
    root.FillMask(0, 0);
    FillRect(*Channel(), 0, 0, 99, 39, 0xFFFF);  // 100 x 40
    struct Case {
        int maxW, maxH, w, h;
    } cases[] = {{100, 100, 100, 40}, {50, 50, 50, 20}, {10, 100, 10, 4}};
    // A 100 by 40 region fits 100 by 100 as is; 50 by 50 scales it by 0.5 to 50 by 20; 10 by 100
    // scales it by 0.1 to 10 by 4.
    for (const Case& c : cases) {
        std::unique_ptr<FBitmap> copy(engine.ExtractRegion(c.maxW, c.maxH, 0));
        ASSERT_TRUE(copy) << c.maxW;
        EXPECT_EQ(copy->width, c.w) << c.maxW;
        EXPECT_EQ(copy->height, c.h) << c.maxW;
        // A full-size copy keeps the layer's kind; a reduced one is 8-bit RGB.
        ChannelValues v;
        copy->GetPixel({1, 1}, v);
        // Only the high byte is compared with the 0x3000 fill, for full and reduced copies alike.
        EXPECT_EQ(v.values[0] >> 8, 0x30) << c.maxW;
    }
    // Zero or negative limits are refused; BeginPreviewCopy refuses a zero width too.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}}) EXPECT_EQ(engine.ExtractRegion(w, h, 0), nullptr);
    Pinsel::PreviewCopyState none;
    EXPECT_EQ(engine.BeginPreviewCopy(none, 0, 10, 5), nullptr);
}

// Gray samples that differ from pixel to pixel, so that any other
// reduction or placement shows.
void FillPattern(FBitmap& l, int dx, int dy) {
    // dx and dy shift the pattern, so a bitmap filled with (1, 2) matches the region starting at
    // (1, 2) of one filled with (0, 0).
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            l.SetValueRaw({x, y}, static_cast<std::uint16_t>(((x + dx) * 2957 + (y + dy) * 7411) & 0xFFFF), false);
}

// Compares every channel and the mask value of each pixel, a missing mask counting as 0xFFFF, and
// reports the total number of differences.
void ExpectSamePixels(FBitmap& a, FBitmap& b, const char* what) {
    ASSERT_EQ(a.width, b.width) << what;
    ASSERT_EQ(a.height, b.height) << what;
    int differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            ChannelValues va, vb;
            a.GetPixel({x, y}, va);
            b.GetPixel({x, y}, vb);
            for (int c = 0; c < va.count; ++c) differing += va.values[c] != vb.values[c];
            const std::uint16_t ma = a.mask ? a.mask->GetValueRaw({x, y}) : 0xFFFF;
            const std::uint16_t mb = b.mask ? b.mask->GetValueRaw({x, y}) : 0xFFFF;
            differing += ma != mb;
        }
    EXPECT_EQ(differing, 0) << what;
}

TEST_F(Selection, RegionCopyReducesByTheIntegerFactorThenResamples) {
    // A region 3.5 times the bounds (126 x 84 into 36 x 24): reduced by 3 to
    // 42 x 28, then resampled with mode 2. The region once fills a layer of
    // its own, once lies inside a larger one behind a selection.
    for (bool selected : {false, true}) {
        FBitmapRoot r{130, 90};
        // In the selected case the layer is 130 by 90 and the selection 1..126 by 2..85, again 126
        // by 84; the expected bitmap is filled with the shift (1, 2) so it matches that region.
        FBitmap* source = FBitmap::CreateNBit(selected ? 130 : 126, selected ? 90 : 84, 0, 16, nullptr);
        r.AddChild(source, false);
        FillPattern(*source, 0, 0);
        if (selected) {
            r.EnsureMask(0);
            r.FillMask(0, 0);
            FillRect(*r.GetPlane(0), 1, 2, 126, 85, 0xFFFF);
        }
        engine.target = engine.guideLayer = source;
        std::unique_ptr<FBitmap> copy(engine.ExtractRegion(36, 24, 0));
        ASSERT_TRUE(copy);

        std::unique_ptr<FBitmap> alone(FBitmap::CreateNBit(126, 84, 0, 16, nullptr));
        FillPattern(*alone, selected ? 1 : 0, selected ? 2 : 0);
        std::unique_ptr<FBitmap> reduced(FBitmap::ReducedCopy(alone.get(), 3));
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->width, 42);
        EXPECT_EQ(reduced->height, 28);
        std::unique_ptr<FBitmap> expected(reduced->Resize(36, 24, true, 2, nullptr, 0.0f, 0.0f));
        ASSERT_TRUE(expected);
        ExpectSamePixels(*copy, *expected, selected ? "selected region" : "whole layer");
    }
    // The fixture's layer becomes the target again, since the source belonged to a root local to
    // the loop.
    engine.target = engine.guideLayer = layer;
}

TEST_F(Selection, FloatingTakesThePixelsCopyTakesUnderTwoMasks) {
    // Plane 0 has a full and a soft part and plane 1 a partial value, so the result depends on
    // both masks; floating without a cut must match CopySelected in offset, pixels and mask.
    FillPattern(*layer, 0, 0);
    root.EnsureMask(0);
    root.FillMask(0, 0);
    FillRect(*Channel(), 10, 10, 69, 49, 0xFFFF);
    FillRect(*Channel(), 30, 20, 49, 29, 0x8000);  // a soft part
    root.EnsureMask(1);
    root.FillMask(0, 1);
    FillRect(*root.GetPlane(1), 20, 5, 99, 39, 0xC000);
    std::unique_ptr<FBitmap> copied(CopySelected(layer));
    ASSERT_TRUE(copied);
    engine.FloatSelection(false, true);
    ASSERT_EQ(root.ActiveChildren().Count(), 1);
    FBitmap* floating = root.ActiveChildren()[0];
    EXPECT_EQ(floating->offset, copied->offset);
    ExpectSamePixels(*floating, *copied, "float and copy");
}

TEST_F(Selection, PreviewCopyStepsByBands) {
    root.EnsureMask(0);
    root.FillMask(0, 0);
    FillRect(*Channel(), 0, 0, 9, 119, 0xFFFF);  // 10 x 120
    FillRect(*layer, 0, 0, 127, 127, 0x2222);
    Pinsel::PreviewCopyState state;
    // The 10 by 120 region fits the 200 by 200 limit, so it is not scaled; 50 rows per step gives
    // three steps, the last copying rows 100..119, so row 119 holds the fill.
    std::unique_ptr<FBitmap> preview(engine.BeginPreviewCopy(state, 200, 200, 50));
    ASSERT_TRUE(preview);
    int steps = 0;
    while (state.Step()) ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(state.nextRow, 120);
    EXPECT_EQ(preview->GetValueRaw({5, 119}), 0x2222);
}

}  // namespace
}  // namespace VQ
