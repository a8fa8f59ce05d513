// The modify frame (hit tests, progressive preview over timer ticks,
// confirm, cancel, replacement) through the engine's dispatch, and the fixed
// transforms, float and swap with their undo.

#include "engine/tools/edit_modify.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace edit_modify_test {

// A transform with one handle (the bottom-right corner) that moves the
// layers by the handle's displacement.
class AidShift : public AidModify {
public:
    using AidModify::AidModify;
    bool TakesInput() override { return true; }
    void InitFromFrame(Pinsel*) override { shift = {0, 0}; }
    void HandlePoints(std::vector<TmpPoint<float>>& points) override {
        points.push_back({frame.x2 + shift.x, frame.y2 + shift.y});
    }
    void OutlinePoints(std::vector<TmpPoint<float>>& points) override {
        const float dx = shift.x, dy = shift.y;
        points.push_back({frame.x1 + dx, frame.y1 + dy});
        points.push_back({frame.x2 + dx, frame.y1 + dy});
        points.push_back({frame.x2 + dx, frame.y2 + dy});
        points.push_back({frame.x1 + dx, frame.y2 + dy});
    }
    void SaveState() override { saved = shift; }
    void RestoreState() override { shift = saved; }
    bool DragHandle(Pinsel*, int, const TmpPoint<float>& d) override {
        shift = {saved.x + d.x, saved.y + d.y};
        return true;
    }
    FBitmap* BuildResult(Pinsel*, FBitmap* source, FBitmap* layer, bool preview) override {
        FBitmap* result = preview ? source->CreateEmptyLike(source->width, source->height, source->flags, true)
                                  : source->Duplicate(true);
        if (!result) return nullptr;
        const TmpPoint<int> at = AbsoluteOffsetOf(layer), parent = ParentOffsetOf(layer);
        PlaceAbsolute(result, at.x + static_cast<int>(shift.x), at.y + static_cast<int>(shift.y), parent);
        return result;
    }
    void RenderRows(Pinsel*, FBitmap* canvas, FBitmap* source, int first, int last) override {
        for (int y = first; y <= last && y < canvas->height; ++y)
            for (int x = 0; x < canvas->width; ++x) canvas->SetValueRaw({x, y}, source->GetValueRaw({x, y}), false);
        rendered.push_back(first);
    }
    int RowsPerStep() override { return 4; }

    TmpPoint<float> shift, saved;
    std::vector<int> rendered;
};

class EditModify : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQGlobal::Init(&host, 0);
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
    }
    void TearDown() override {
        engine.RunAid(nullptr, 0);
        engine.groups.clear();
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    // A floating layer of w x h at (x, y) whose samples encode their place.
    FBitmap* AddFloating(int x, int y, int w, int h) {
        FBitmap* f = FBitmap::CreateNBit(w, h, 0, 16, nullptr);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) f->SetValueRaw({i, j}, static_cast<std::uint16_t>(1 + i + 100 * j), false);
        f->SetOffset({x, y}, false);
        layer->AddChild(f, false);
        root.AddActiveChild(f, false);
        return f;
    }
    std::vector<std::uint16_t> Pixels(FBitmap* l) {
        std::vector<std::uint16_t> v;
        for (int j = 0; j < l->height; ++j)
            for (int i = 0; i < l->width; ++i) v.push_back(l->GetValueRaw({i, j}));
        return v;
    }
    void Down(float x, float y, int handle = -1) { engine.ButtonDown(&root, {x, y}, 65535, false, handle); }
    void Drag(float x, float y) { engine.Move(&root, {x, y}, 65535, false, -1); }
    void Up(float x, float y) { engine.ButtonUp(&root, {x, y}, 65535, false, -1); }

    Testing::RecordingHost host;
    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    testing_tools::HostEngine engine;
};

TEST_F(EditModify, HitTestsPreviewConfirm) {
    FBitmap* f = AddFloating(10, 20, 8, 10);
    const auto before = Pixels(f);
    auto* shift = new AidShift(&root);
    engine.RunAid(shift, 0);
    ASSERT_EQ(engine.CurrentAid(), shift);
    EXPECT_EQ(shift->frame, TmpRect<float>(10, 20, 17, 29));
    // The guides: the outline and one handle square carrying index 0.
    FBitmap::GuideRow* row = layer->GetGuideRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Count(), 2);
    // Hover: inside, outside, over the handle; the outline takes in the
    // last pixel row and column.
    Drag(16, 28);
    EXPECT_EQ(engine.cursorSlots[2], 2);
    Drag(40, 40);
    EXPECT_EQ(engine.cursorSlots[2], 3);
    engine.Move(&root, {17, 29}, 65535, false, 0);
    EXPECT_EQ(engine.cursorSlots[2], 6);

    // Drag the handle by (5, 3): the outline follows, the layer does not.
    Down(17, 29, 0);
    Drag(22, 32);
    Up(22, 32);
    EXPECT_EQ(f->offset, TmpPoint<int>(10, 20));
    EXPECT_TRUE(engine.groups.empty());
    // First tick: the preview canvas is swapped in, empty; then 4 rows a tick.
    engine.Timer(&root);
    EXPECT_EQ(f->offset, TmpPoint<int>(15, 23));
    EXPECT_EQ(f->GetValueRaw({0, 0}), 0);
    engine.Timer(&root);
    engine.Timer(&root);
    EXPECT_EQ(shift->rendered, (std::vector<int>{0, 4}));
    EXPECT_EQ(f->GetValueRaw({0, 5}), before[5 * 8]);
    EXPECT_EQ(f->GetValueRaw({0, 9}), 0);
    engine.Timer(&root);
    engine.Timer(&root);
    EXPECT_EQ(shift->rendered, (std::vector<int>{0, 4, 8}));  // refining stops past the last row
    EXPECT_EQ(Pixels(f), before);

    // A click inside confirms: one group whose undo restores the layer.
    Down(17, 25);
    Up(17, 25);
    EXPECT_EQ(engine.InputAid(), nullptr);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(f->offset, TmpPoint<int>(15, 23));
    EXPECT_EQ(Pixels(f), before);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(f->offset, TmpPoint<int>(10, 20));
    EXPECT_EQ(Pixels(f), before);
}

TEST_F(EditModify, CancelRestoresExactlyAndReplacingFinishesFirst) {
    FillRect(*layer, 30, 30, 39, 39, 0x5000);
    root.EnsureMask(0);
    root.FillMask(0, 0);
    FillRect(*root.GetPlane(0), 30, 30, 39, 39, 0xFFFF);
    const auto original = Pixels(layer);

    // Lifted, previewed, cancelled by a click outside.
    engine.RunAid(new AidShift(&root), 0);
    ASSERT_EQ(root.ActiveChildren().Count(), 1);
    Down(39, 39, 0);
    Drag(49, 44);
    Up(49, 44);
    engine.Timer(&root);
    Down(100, 5);
    Up(100, 5);
    EXPECT_EQ(engine.InputAid(), nullptr);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_EQ(layer->GetChildCount(), 0);
    EXPECT_EQ(Pixels(layer), original);
    EXPECT_TRUE(engine.groups.empty());

    // Replaced by another action after a preview: finished (cancelled) first.
    FBitmap* f = AddFloating(60, 60, 6, 6);
    const auto before = Pixels(f);
    engine.RunAid(new AidShift(&root), 0);
    Down(65, 65, 0);
    Drag(70, 70);
    Up(70, 70);
    engine.Timer(&root);
    EXPECT_EQ(f->offset, TmpPoint<int>(65, 65));
    engine.RunAid(new AidModifyRev(&root, true, false), 0);
    EXPECT_EQ(f->offset, TmpPoint<int>(60, 60));
    ASSERT_EQ(engine.groups.size(), 1u);  // the flip only
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Pixels(f), before);

    // A right click cancels; nothing to frame reports it.
    engine.RunAid(new AidShift(&root), 0);
    engine.RightButtonDown(&root, {0, 0}, 65535, false, -1);
    EXPECT_EQ(engine.InputAid(), nullptr);
    delete root.SetActiveChildren(Array<FBitmap*>());
    root.FillMask(0, 0);
    engine.RunAid(new AidShift(&root), 0);
    EXPECT_EQ(engine.InputAid(), nullptr);
    EXPECT_FALSE(host.CallsOf("ErrorBox").empty());
}

TEST_F(EditModify, FlipsAndTurns) {
    FBitmap* a = AddFloating(10, 10, 4, 3);
    FBitmap* b = AddFloating(20, 10, 4, 3);
    const auto pa = Pixels(a);
    engine.RunAid(new AidModifyRev(&root, true, false), 0);
    // Side by side: they exchange places, each mirrored.
    EXPECT_EQ(a->offset, TmpPoint<int>(20, 10));
    EXPECT_EQ(b->offset, TmpPoint<int>(10, 10));
    EXPECT_EQ(a->GetValueRaw({0, 0}), pa[3]);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(a->offset, TmpPoint<int>(10, 10));
    EXPECT_EQ(Pixels(a), pa);
    engine.groups[0]->Undo(true);  // redo
    EXPECT_EQ(a->offset, TmpPoint<int>(20, 10));

    // Four quarter turns, and two half turns, give every layer back.
    engine.groups.clear();
    engine.groups.clear();
    for (int turns : {1, 1, 1, 1, 2, 2}) engine.RunAid(new AidModifyRot90(&root, turns), 0);
    EXPECT_EQ(a->offset, TmpPoint<int>(20, 10));
    EXPECT_EQ(b->offset, TmpPoint<int>(10, 10));
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(engine.groups.size(), 6u);
    // One quarter turn: the frame keeps its centre, the layer is 3 x 4.
    engine.RunAid(new AidModifyRot90(&root, 1), 0);
    EXPECT_EQ(a->width, 3);
    EXPECT_EQ(a->height, 4);
}

TEST_F(EditModify, ScaleAndRotateByValues) {
    FBitmap* f = AddFloating(40, 40, 10, 6);
    const auto before = Pixels(f);
    // 1 x 1 reproduces the layer.
    engine.RunAid(new AidModifyScale(&root, 1, 1, 1), 0);
    EXPECT_EQ(f->offset, TmpPoint<int>(40, 40));
    EXPECT_EQ(Pixels(f), before);
    // Twice as wide about the frame's centre.
    engine.RunAid(new AidModifyScale(&root, 2, 1, 1), 0);
    EXPECT_EQ(f->width, 20);
    EXPECT_EQ(f->offset, TmpPoint<int>(36, 40));
    // So small that the size would be 0: still one pixel, never nothing.
    engine.RunAid(new AidModifyScale(&root, 0.001f, 0.001f, 1), 0);
    EXPECT_EQ(f->width, 1);
    EXPECT_EQ(f->height, 1);
    ASSERT_EQ(engine.groups.size(), 3u);
    engine.groups[2]->Undo(true);
    engine.groups[1]->Undo(true);
    EXPECT_EQ(f->width, 10);
    EXPECT_EQ(Pixels(f), before);

    // A zero turn keeps the content in place (on a canvas with a resampling
    // border); a quarter turn swaps the sides about the frame's centre.
    engine.RunAid(new AidModifyRot(&root, 0.0f), 0);
    EXPECT_NEAR(f->GetValueRaw({45 - f->offset.x, 42 - f->offset.y}), before[5 + 2 * 10], 2);
    const int w0 = f->width, h0 = f->height;
    engine.RunAid(new AidModifyRot(&root, 1.5707963f), 0);
    EXPECT_NEAR(f->width, h0, 1);
    EXPECT_NEAR(f->height, w0, 1);
    EXPECT_NEAR(f->offset.x + f->width / 2.0, 45, 1.5);
    EXPECT_NEAR(f->offset.y + f->height / 2.0, 43, 1.5);
}

TEST_F(EditModify, SetFloatAndSwapContent) {
    root.EnsureMask(0);
    root.FillMask(0xFFFF, 0);
    FBitmap* picture = FBitmap::CreateNBit(5, 5, 0, 16, nullptr);
    engine.RunAid(new AidSetFloat(&root, layer, picture), 0);
    EXPECT_EQ(root.GetPlane(0), nullptr);
    ASSERT_EQ(root.ActiveChildren().Count(), 1);
    EXPECT_EQ(root.ActiveChildren()[0], picture);
    EXPECT_EQ(layer->GetChild(0), picture);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_NE(root.GetPlane(0), nullptr);
    EXPECT_EQ(layer->GetChildCount(), 0);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);

    engine.groups.clear();
    FBitmap* replacement = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
    Fill(*replacement, 0x7000);
    engine.RunAid(new AidSwapContent(&root, replacement, layer), 0);
    EXPECT_EQ(At(*layer, 5, 5), 0x7000);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 5, 5), 0);
    // A replacement that cannot be exchanged changes nothing.
    engine.groups.clear();
    engine.RunAid(new AidSwapContent(&root, new FBitmapRoot(8, 8), layer), 0);
    EXPECT_TRUE(engine.groups.empty());
}

TEST_F(EditModify, UndoingAFloatOnARootWithoutMaskSlotsRemovesTheSlotItAdded) {
    ASSERT_EQ(root.GetPlaneCount(), 0);
    engine.RunAid(new AidSetFloat(&root, layer, FBitmap::CreateNBit(5, 5, 0, 16, nullptr)), 0);
    EXPECT_EQ(root.GetPlaneCount(), 1);  // the selection slot the placing made sure of
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(root.GetPlaneCount(), 0);
    EXPECT_EQ(layer->GetChildCount(), 0);
    engine.groups[0]->Undo(true);  // redo
    EXPECT_EQ(root.GetPlaneCount(), 1);
    EXPECT_EQ(root.ActiveChildren().Count(), 1);
}

}  // namespace edit_modify_test
}  // namespace VQ
