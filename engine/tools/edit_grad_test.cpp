// The gradation drag through the engine's dispatch: one and two
// gradations, clicks too short to place anything, the Shift constraint, the
// pointer's label guide, and the final composition with its undo.

#include "engine/tools/edit_grad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {
namespace edit_grad_test {

// A colour source standing in for the gradation layer: it records the
// shape it is given.
class FakeGrad : public FBitmapSimpleColor {
public:
    // Any kind but this makes needsDrag true, so the default kind 2 waits for a drag.
    static constexpr int ShapeFollowing = 8;
    // Built with 0xFFFF, the value the preview square holds.
    FakeGrad() : FBitmapSimpleColor(static_cast<std::uint16_t>(0xFFFF)) {}
    void SetShape(TmpPoint<float> a, TmpPoint<float> b) {
        p0 = a;
        p1 = b;
    }
    // Counts calls instead of adding guides; mutable so the const method can count.
    void MakeGuide(Array<Guide*>&, TmpPoint<float>, TmpPoint<float>) const { ++guides; }
    // Read and written through the installed access; tests reset it by hand when they reuse the
    // source.
    bool placed = false;
    int kind = 2;
    TmpPoint<float> p0, p1;
    mutable int guides = 0;
};

class EditGrad : public testing_layers::TiledLayerTest {
protected:
    // The label is target and guide layer, all zero. The preview square from 20 to 39 is 0xFFFF,
    // so (30,30) shows whether the preview was composed and (50,50) must stay zero.
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQGlobal::Init(&host, 0);
        // Only FakeGrad sources count as gradations here, and the drag reads and writes their
        // fields.
        InstallGradationDrag<FakeGrad>();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
        preview = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        FillRect(*preview, 20, 20, 39, 39, 0xFFFF);
        layer->SetPreviewLayer(preview);
        paint.colourSource = &colour;
        engine.paintComposition = &paint;
    }
    void TearDown() override {
        // Ends any running aid before the groups and hooks go away.
        engine.RunAid(nullptr, 0);
        engine.groups.clear();
        // Installing the access added the drag's maker to the hooks, and each SetUp installs it
        // again, so they are emptied here.
        InstallGradationSourceHooks(GradationSourceHooks{});
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    // Press, one move, then release at full pressure; equal points make a plain click.
    void Drag(TmpPoint<float> a, TmpPoint<float> b) {
        engine.ButtonDown(&root, a, 65535, false, -1);
        engine.Move(&root, b, 65535, false, -1);
        engine.ButtonUp(&root, b, 65535, false, -1);
    }
    // Returns the text of the first string shape among the label's row-0 guides, or null if there
    // is none.
    const char* LabelShown() {
        FBitmap::GuideRow* row = layer->GetGuideRow(0);
        if (!row) return nullptr;
        for (FBitmap::Guide* g : *row)
            if (auto* s = dynamic_cast<ShapeGuide*>(g))
                if (auto* text = dynamic_cast<const GStrokeString*>(s->shape.get())) return text->text.Text();
        return nullptr;
    }

    Testing::RecordingHost host;
    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    FBitmap* preview = nullptr;
    FakeGrad colour, alpha;
    Pinsel::ComposeBitmap paint;
    testing_tools::HostEngine engine;
};

TEST_F(EditGrad, TwoGradationsAreDraggedInTurnThenComposed) {
    // A second source means two placements, colour first.
    paint.secondSource = &alpha;
    auto* grad = new AidGrad(&root, true);
    engine.RunAid(grad, 7);
    ASSERT_EQ(engine.InputAid(), grad);
    // The pointer carries the colour gradation's label.
    engine.Move(&root, {50, 50}, 65535, false, -1);
    ASSERT_NE(LabelShown(), nullptr);
    EXPECT_STREQ(LabelShown(), Texts::GradGuideColour);

    // A click, and a one-pixel drag, place nothing.
    Drag({10, 10}, {10, 10});
    Drag({10, 10}, {11, 11});
    EXPECT_FALSE(colour.placed);
    EXPECT_EQ(engine.InputAid(), grad);

    // Records the press and release as the colour shape but keeps the aid running for the
    // transparency gradation.
    Drag({10, 10}, {60, 10});
    EXPECT_TRUE(colour.placed);
    EXPECT_EQ(colour.p0, TmpPoint<float>(10, 10));
    EXPECT_EQ(colour.p1, TmpPoint<float>(60, 10));
    EXPECT_GT(colour.guides, 0);
    EXPECT_EQ(At(*layer, 30, 30), 0);  // not composed yet
    engine.Move(&root, {70, 70}, 65535, false, -1);
    EXPECT_STREQ(LabelShown(), Texts::GradGuideAlpha);

    // The transparency gradation, then the composition.
    Drag({10, 20}, {10, 80});
    EXPECT_TRUE(alpha.placed);
    // The last placement ends the aid and composes the preview as one undo group: 0xFFFF inside
    // the square, zero outside.
    EXPECT_EQ(engine.InputAid(), nullptr);
    EXPECT_EQ(layer->previewLayer, nullptr);
    EXPECT_EQ(At(*layer, 30, 30), 0xFFFF);
    EXPECT_EQ(At(*layer, 50, 50), 0);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 30, 30), 0);
}

TEST_F(EditGrad, ShiftSnapsToAxesAndDiagonals) {
    struct Case {
        TmpPoint<float> to, end;
    } cases[] = {{{10, 3}, {10, 0}}, {{10, 7}, {7, 7}}, {{2, 10}, {0, 10}}, {{-10, 0}, {-10, 0}}};
    for (const Case& c : cases) {
        colour.placed = false;
        auto* grad = new AidGrad(&root, true);
        engine.RunAid(grad, 7);
        // Shift is held across the press, move and release.
        engine.keyState = Pinsel::kShiftHeld;
        engine.ButtonDown(&root, {50, 50}, 65535, false, -1);
        engine.Move(&root, {50 + c.to.x, 50 + c.to.y}, 65535, false, -1);
        EXPECT_EQ(grad->end, TmpPoint<int>(50 + static_cast<int>(c.end.x), 50 + static_cast<int>(c.end.y)))
            << c.to.x << "," << c.to.y;
        engine.ButtonUp(&root, {50 + c.to.x, 50 + c.to.y}, 65535, false, -1);
        engine.keyState = 0;
        // Exactly on an axis the shape is still placed and the drag ends.
        EXPECT_TRUE(colour.placed);
        EXPECT_EQ(engine.InputAid(), nullptr);
        // Applying the only gradation removes the preview, so each round gives the label a fresh,
        // empty one.
        layer->SetPreviewLayer(FBitmap::CreateNBit(128, 128, 0, 16, nullptr));
    }
}

// A right click ends the aid and drops the preview without composing it, so no undo group is made.
TEST_F(EditGrad, ARightClickDropsThePreview) {
    engine.RunAid(new AidGrad(&root, true), 7);
    engine.RightButtonDown(&root, {5, 5}, 65535, false, -1);
    EXPECT_EQ(engine.InputAid(), nullptr);
    EXPECT_EQ(layer->previewLayer, nullptr);
    EXPECT_EQ(At(*layer, 30, 30), 0);
    EXPECT_TRUE(engine.groups.empty());
}

}  // namespace edit_grad_test
}  // namespace VQ
