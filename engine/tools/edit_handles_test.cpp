// The handle transforms through the engine's dispatch: resize (mirrored,
// Shift-constrained, shrunk to nothing), rotation about a movable centre,
// free transform with its shape test, and the parallelogram.

#include "engine/tools/edit_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace edit_handles_test {

class EditHandles : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQGlobal::Init(&host, 0);
        layer = FBitmap::CreateNBit(256, 256, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        floating = FBitmap::CreateNBit(20, 10, 0, 16, nullptr);
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 20; ++i) floating->SetValueRaw({i, j}, static_cast<std::uint16_t>(1 + i + 100 * j), false);
        floating->SetOffset({100, 100}, false);
        layer->AddChild(floating, false);
        root.AddActiveChild(floating, false);
    }
    void TearDown() override {
        engine.RunAid(nullptr, 0);
        engine.groups.clear();
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    // Drags handle h from a to b and confirms with a click inside c.
    void DragHandle(int h, TmpPoint<float> a, TmpPoint<float> b) {
        engine.ButtonDown(&root, a, 65535, false, h);
        engine.Move(&root, b, 65535, false, -1);
        engine.ButtonUp(&root, b, 65535, false, -1);
    }
    void Confirm(TmpPoint<float> inside) {
        engine.ButtonDown(&root, inside, 65535, false, -1);
        engine.ButtonUp(&root, inside, 65535, false, -1);
    }
    TmpRect<int> Box() const {
        return TmpRect<int>(floating->offset.x, floating->offset.y, floating->offset.x + floating->width - 1,
                            floating->offset.y + floating->height - 1);
    }

    Testing::RecordingHost host;
    FBitmapRoot root{256, 256};
    FBitmap* layer = nullptr;
    FBitmap* floating = nullptr;
    testing_tools::HostEngine engine;
};

TEST_F(EditHandles, ResizeDoublesMirrorsAndKeepsTheAspectWithShift) {
    // Frame (100, 100)-(119, 109); the bottom-right corner dragged by 20.
    auto* resize = new AidResize(&root, 1);
    engine.RunAid(resize, 0);
    DragHandle(2, {119, 109}, {139, 109});
    EXPECT_EQ(resize->destination, TmpRect<float>(100, 100, 139, 109));
    Confirm({110, 105});
    EXPECT_EQ(Box(), TmpRect<int>(100, 100, 139, 109));
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Box(), TmpRect<int>(100, 100, 119, 109));

    // Past the opposite corner: mirrored left to right over x 80..100.
    engine.RunAid(new AidResize(&root, 1), 0);
    DragHandle(2, {119, 109}, {80, 109});
    Confirm({90, 105});
    EXPECT_EQ(floating->width, 21);
    EXPECT_EQ(floating->offset.x, 80);
    EXPECT_EQ(floating->GetValueRaw({0, 0}), 20);  // the last column first

    // Shift keeps the frame's aspect, following the smaller ratio.
    engine.groups.clear();
    engine.groups.clear();
    engine.RunAid(new AidResize(&root, 1), 0);
    auto* constrained = static_cast<AidResize*>(engine.CurrentAid());
    engine.keyState = Pinsel::kShiftHeld;
    DragHandle(2, {100, 109}, {120, 140});
    engine.keyState = 0;
    const TmpRect<float> f = constrained->frame, d = constrained->destination;
    EXPECT_NEAR(std::fabs(d.x2 - d.x1) / std::fabs(d.y2 - d.y1), std::fabs(f.x2 - f.x1) / std::fabs(f.y2 - f.y1),
                0.01f);
    EXPECT_TRUE(constrained->constrained);
}

TEST_F(EditHandles, TinyAndZeroSizesKeepOnePixel) {
    // A narrow second layer in a 20-pixel frame squeezed to one pixel would
    // come out 0 wide; it keeps one pixel.
    FBitmap* narrow = FBitmap::CreateNBit(3, 4, 0, 16, nullptr);
    narrow->SetOffset({105, 102}, false);
    layer->AddChild(narrow, false);
    root.AddActiveChild(narrow, false);
    auto* resize = new AidResize(&root, 1);
    engine.RunAid(resize, 0);
    DragHandle(2, {119, 109}, {100, 109});
    EXPECT_EQ(resize->destination.x2, 100);
    resize->ClickInside(&root, &engine);  // the confirm; the frame is too thin to click
    EXPECT_EQ(floating->width, 1);
    EXPECT_EQ(narrow->width, 1);
    EXPECT_EQ(narrow->height, 4);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(floating->width, 20);
    EXPECT_EQ(narrow->width, 3);
}

TEST_F(EditHandles, RotateAboutAMovableCentre) {
    auto* rotate = new AidRotate(&root);
    engine.RunAid(rotate, 0);
    EXPECT_EQ(rotate->centre, TmpPoint<float>(109.5f, 104.5f));
    // Moving the centre (handle 4) changes no angle.
    DragHandle(4, {109, 104}, {119, 109});
    EXPECT_EQ(rotate->angle, 0);
    EXPECT_EQ(rotate->centre, TmpPoint<float>(119.5f, 109.5f));
    // The top-right corner turned a quarter clockwise on the screen about
    // the new centre.
    DragHandle(1, {119, 100}, {129, 109});
    EXPECT_NEAR(rotate->angle, -std::numbers::pi / 2, 0.02);
    Confirm({124, 99});
    EXPECT_NEAR(floating->width, 11, 1);
    EXPECT_NEAR(floating->height, 21, 1);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Box(), TmpRect<int>(100, 100, 119, 109));
}

TEST_F(EditHandles, FreeTransformRefusesCrossingEdgesAndSlantSlidesEdges) {
    auto* transform = new AidTransform(&root);
    engine.RunAid(transform, 0);
    const std::vector<TmpPoint<float>> start = transform->corners;
    // Corner 2 dragged past corner 0: the edges would cross; refused.
    DragHandle(2, {119, 109}, {90, 90});
    EXPECT_EQ(transform->corners, start);
    // A fair move is taken.
    DragHandle(2, {119, 109}, {129, 119});
    EXPECT_EQ(transform->corners[2], TmpPoint<float>(129, 119));
    Confirm({105, 103});
    EXPECT_GT(floating->width, 20);
    EXPECT_GT(floating->height, 10);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(Box(), TmpRect<int>(100, 100, 119, 109));

    // Parallelogram: the bottom edge slides; from then on only top and
    // bottom handles remain.
    auto* slant = new AidSlant(&root);
    engine.RunAid(slant, 0);
    std::vector<TmpPoint<float>> handles;
    slant->HandlePoints(handles);
    EXPECT_EQ(handles.size(), 4u);
    DragHandle(1, {109.5f, 109}, {119.5f, 109});
    EXPECT_EQ(slant->edgeMode, 1);
    EXPECT_EQ(slant->corners[2], TmpPoint<float>(129, 109));
    EXPECT_EQ(slant->corners[3], TmpPoint<float>(110, 109));
    EXPECT_EQ(slant->corners[0], TmpPoint<float>(100, 100));
    handles.clear();
    slant->HandlePoints(handles);
    EXPECT_EQ(handles.size(), 2u);
    Confirm({112, 104});
    EXPECT_GT(floating->width, 25);
    EXPECT_EQ(engine.groups.size(), 2u);
}

}  // namespace edit_handles_test
}  // namespace VQ
