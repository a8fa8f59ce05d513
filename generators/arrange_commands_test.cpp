// The Arrange and object commands on a small fixture of vector paths through
// the real tool engine: their enable rules, every align and distribute code,
// one undo step each that gives the layer back; the raster-side arithmetic
// of scale and rotate by ratio; and the generated picture inserted as one
// floating layer.

#include "generators/arrange_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/commands.h"
#include "engine/tools/drafter.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "generators/number_field_commands.h"
#include "generators/square_picture.h"

namespace VQ {
namespace arrange_commands_test {

using FPoint = TmpPoint<float>;
namespace AC = ArrangeCommands;

// An empty inner command: the fixture only needs some path command object for engine.command, and
// UseVectors installs it to make the vector rules apply.
class NoVectorCmd : public FStroke::Cmd {};

// The fixture has a 200 x 100 label root with one 16-bit raster layer as the engine's target. A
// separate vector basis is handed to the drafter by UseVectors.
class ArrangeCommandsTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // The recording host is registered globally before any layer or action is made. TearDown
        // unregisters it only after the engine has been cleared.
        VQGlobal::Init(&host, 0);
        layer = FBitmap::CreateNBit(200, 100, 0, 16, nullptr);
        root.AddChild(layer, false);
        // The same layer serves as target and guide layer. Label and label tree both point at the
        // root, so LabelRectangle is (0, 0, 200, 100).
        engine.target = engine.guideLayer = layer;
        state.engine = &engine;
        state.label = &root;
        state.labelTree = &root;
        state.editMode = EditModeFigure;
    }
    void TearDown() override {
        // RunAid(nullptr) ends any interactive aid a test left running. The groups, command and
        // vector layer are cleared before the global host is reset.
        engine.RunAid(nullptr, 0);
        engine.groups.clear();
        engine.command = nullptr;
        engine.drafter->layer = nullptr;
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    void UseVectors() {
        engine.drafter->layer = &vectors;
        engine.command = &pathCommand;
    }
    FStroke::Pt* NewPt(FPoint at) {
        auto* p = new FStroke::Pt(&vectors, at);
        vectors.Insert(p);
        return p;
    }
    // A straight path from (x, y) to (x + w, y + h), selected.
    FStroke::UnitBez* NewPath(float x, float y, float w, float h) {
        // The two inner points lie at thirds along the same line, so the path is straight and its
        // end points alone give its box.
        auto* u = new FStroke::UnitBez(NewPt({x, y}), NewPt({x + w / 3, y + h / 3}),
                                       NewPt({x + 2 * w / 3, y + 2 * h / 3}), NewPt({x + w, y + h}), &vectors);
        vectors.Insert(u);
        // SetActive adds the path to the selection without clearing it, so every new path is
        // selected along with the earlier ones. The returned object is not needed and is deleted.
        delete vectors.SetActive(u, false, false);
        paths.push_back(u);
        return u;
    }
    void SelectOnly(std::initializer_list<FStroke::Base*> objects) {
        // Unlike NewPath, this replaces the selection instead of adding to it.
        delete vectors.DeactivateAll(false);
        for (FStroke::Base* b : objects) delete vectors.SetActive(b, false, false);
    }
    TmpRect<float> Box(FStroke::UnitBez* u) {
        const FPoint a = u->GetPoint(0)->GetPosition(0), b = u->GetPoint(3)->GetPosition(0);
        // Taking the min and max makes the box the same whichever end of the path comes first.
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    std::vector<TmpRect<float>> Boxes() {
        std::vector<TmpRect<float>> out;
        for (FStroke::UnitBez* u : paths) out.push_back(Box(u));
        return out;
    }

    Testing::RecordingHost host;
    FBitmapRoot root{200, 100};
    FBitmap* layer = nullptr;
    testing_tools::HostEngine engine;
    FStroke::Basis vectors{nullptr, -1};
    Pinsel::CmdPath pathCommand{new NoVectorCmd};
    std::vector<FStroke::UnitBez*> paths;
    LabelCommandState state;
};

TEST_F(ArrangeCommandsTest, EnableRulesCountObjects) {
    // No vector command: every vector rule is off.
    EXPECT_FALSE(AC::InLabelEnabled(state));
    UseVectors();
    FStroke::UnitBez* a = NewPath(10, 10, 20, 10);
    SelectOnly({a});
    // One selected object is too few to align objects among themselves, but enough to align in the
    // label or to reorder.
    EXPECT_FALSE(AC::AlignObjectsEnabled(state));
    EXPECT_TRUE(AC::InLabelEnabled(state));
    EXPECT_TRUE(AC::OrderEnabled(state));
    FStroke::UnitBez* b = NewPath(50, 40, 10, 20);
    FStroke::UnitBez* c = NewPath(60, 45, 10, 20);
    // Joining c after b makes them one object, so a, b and c count as two: enough to align, too
    // few to distribute.
    b->InsertInPathAfter(c);  // one object
    SelectOnly({a, b, c});
    EXPECT_TRUE(AC::AlignObjectsEnabled(state));
    EXPECT_FALSE(AC::DistributeObjectsEnabled(state)) << "two units of one path count once";
    // The fourth path is selected on creation, giving three objects.
    NewPath(120, 5, 30, 30);
    EXPECT_TRUE(AC::DistributeObjectsEnabled(state));
    // The whole-sheet display switches all of them off.
    state.wholeSheet = true;
    EXPECT_FALSE(AC::AlignObjectsEnabled(state));
    EXPECT_FALSE(AC::InLabelEnabled(state));
    EXPECT_FALSE(AC::FlipEnabled(state));
    // The refused command must not open an undo group.
    EXPECT_FALSE(AC::AlignObjects(state, ArrangeAlignLeft));
    EXPECT_TRUE(engine.groups.empty());
    state.wholeSheet = false;
    // Fitting needs the figure or text mode.
    state.editMode = EditModeBackground;
    EXPECT_FALSE(AC::FitToLabelEnabled(state));
    // The background mode is neither text nor figure, so KeepShapeState returns the default
    // disabled item.
    EXPECT_EQ(AC::KeepShapeState(state).enabled, false);
    state.editMode = EditModeFigure;
    EXPECT_EQ(AC::KeepShapeState(state).text, AC::KeepShapeItem::ResetPictureSize);
}

TEST_F(ArrangeCommandsTest, EveryCodeIsOneUndoStep) {
    UseVectors();
    NewPath(10, 10, 20, 10);
    NewPath(50, 40, 10, 20);
    NewPath(120, 5, 30, 30);
    const std::vector<TmpRect<float>> before = Boxes();
    auto run = [&](int code) {
        // Code 11 reaches the engine only through CentreOnLabel, because AlignObjects and
        // DistributeObjects reject it.
        if (code == ArrangeCentreOnRectangle) return AC::CentreOnLabel(state);
        if (code <= ArrangeAlignHorizontalCentres) return AC::AlignObjects(state, code);
        return AC::DistributeObjects(state, code);
    };
    for (int code = 1; code <= 11; ++code) {
        // The groups are cleared for each code so that exactly one new undo group can be counted.
        engine.groups.clear();
        ASSERT_TRUE(run(code)) << code;
        ASSERT_EQ(engine.groups.size(), 1u) << code;
        const std::vector<TmpRect<float>> after = Boxes();
        auto same = [&](auto value) {
            for (const TmpRect<float>& r : after) EXPECT_NEAR(value(r), value(after[0]), 0.01) << "code " << code;
        };
        switch (code) {
        case ArrangeAlignTop: same([](const TmpRect<float>& r) { return r.y1; }); break;
        case ArrangeAlignBottom: same([](const TmpRect<float>& r) { return r.y2; }); break;
        case ArrangeAlignLeft: same([](const TmpRect<float>& r) { return r.x1; }); break;
        case ArrangeAlignRight: same([](const TmpRect<float>& r) { return r.x2; }); break;
        // Sums stand for centres here: equal sums mean equal middles, with no division by 2.
        case ArrangeAlignVerticalCentres: same([](const TmpRect<float>& r) { return r.y1 + r.y2; }); break;
        case ArrangeAlignHorizontalCentres: same([](const TmpRect<float>& r) { return r.x1 + r.x2; }); break;
        // Of the distribute codes, only equal horizontal centres is measured. With three paths,
        // the two gaps between the sorted centres must match. Codes 7 to 9 are only checked for
        // one undo step and an exact undo.
        case ArrangeEqualHorizontalCentres: {
            std::vector<float> c;
            for (const TmpRect<float>& r : after) c.push_back((r.x1 + r.x2) / 2);
            std::sort(c.begin(), c.end());
            EXPECT_NEAR(c[1] - c[0], c[2] - c[1], 0.01);
            break;
        }
        case ArrangeCentreOnRectangle: {
            float x1 = 1e9f, x2 = -1e9f;
            for (const TmpRect<float>& r : after) x1 = std::min(x1, r.x1), x2 = std::max(x2, r.x2);
            // The label is 200 wide, so the overall horizontal span of the paths must be centred
            // on 100.
            EXPECT_NEAR((x1 + x2) / 2, 100.0f, 0.01);
            break;
        }
        default: break;
        }
        // Undoing the single group must return every box exactly, so each code starts from the
        // same layout.
        engine.groups[0]->Undo(true);
        const std::vector<TmpRect<float>> undone = Boxes();
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(undone[i], before[i]) << "code " << code;
    }
    // Codes outside each command's range run nothing.
    engine.groups.clear();
    EXPECT_FALSE(AC::AlignObjects(state, ArrangeEqualVerticalGaps));
    EXPECT_FALSE(AC::DistributeObjects(state, ArrangeAlignTop));
    // Code 0 is outside both ranges, so AlignInLabel rejects it before looking at the label.
    EXPECT_FALSE(AC::AlignInLabel(state, 0, 5.0));
    EXPECT_TRUE(engine.groups.empty());
}

TEST_F(ArrangeCommandsTest, InLabelUsesTheInsetRectangle) {
    UseVectors();
    // The path starts at x 100, far from the inset edge, so the move to the margin is clearly
    // visible.
    FStroke::UnitBez* a = NewPath(100, 40, 20, 10);
    ASSERT_TRUE(AC::AlignInLabel(state, ArrangeAlignLeft, 5.0));
    EXPECT_NEAR(Box(a).x1, 35.0f, 0.01);  // 5 mm: 35.43 pixels, truncated
    ASSERT_TRUE(AC::AlignInLabel(state, ArrangeAlignBottom, 0.0));
    // With no margin, the bottom edge goes to the label's full height of 100.
    EXPECT_NEAR(Box(a).y2, 100.0f, 0.01);
    EXPECT_EQ(AC::MarginPixels(5.0), 35);
    EXPECT_EQ(AC::InsetLabelRectangle(&root, 5.0), (TmpRect<float>{35, 35, 165, 65}));
}

TEST_F(ArrangeCommandsTest, OrderAndLockAreOneStepEach) {
    UseVectors();
    NewPath(10, 10, 20, 10);
    NewPath(50, 40, 10, 20);
    // NewPath leaves both paths selected, so every command here is enabled. Each command adds one
    // group, four in all.
    ASSERT_TRUE(AC::BringToFront(state));
    ASSERT_TRUE(AC::SendToBack(state));
    ASSERT_TRUE(AC::LockOn(state));
    EXPECT_TRUE(AC::UnlockEnabled(state));
    ASSERT_TRUE(AC::LockOff(state));
    EXPECT_EQ(engine.groups.size(), 4u);
}

TEST_F(ArrangeCommandsTest, FlipAndTurnRasterContent) {
    state.editMode = EditModeBackground;
    Fill(*layer, 0);
    // The block spans x 10 to 19 and y 10 to 29 and holds 0x8000. Its left column is overwritten
    // with 0xFFFF, so a horizontal flip shows as the marked column moving.
    FillRect(*layer, 10, 10, 19, 29, 0x8000);  // a 10 x 20 block, its left column marked
    FillRect(*layer, 10, 10, 10, 29, 0xFFFF);
    // Mask plane 0 is cleared and then filled over the block only, which gives the flip that area
    // to act on.
    root.EnsureMask(0);
    root.FillMask(0, 0);
    FillRect(*root.GetPlane(0), 10, 10, 19, 29, 0xFFFF);
    ASSERT_TRUE(AC::FlipEnabled(state));
    ASSERT_TRUE(AC::Flip(state, true));
    ASSERT_EQ(engine.groups.size(), 1u);
    // The flip may leave its result as an active floating child of the root; if it does not, the
    // layer itself is read.
    FBitmap* floating = root.ActiveChildren().Count() ? root.ActiveChildren()[0] : layer;
    TmpPoint<int> at;
    // Label coordinates become the picture's own by subtracting its absolute offset, as the two
    // reads below do.
    floating->GetAbsoluteOffset(at, false, nullptr);
    // The marked column is now the right one.
    EXPECT_EQ(floating->GetValueRaw({19 - at.x, 15 - at.y}), 0xFFFF);
    EXPECT_EQ(floating->GetValueRaw({10 - at.x, 15 - at.y}), 0x8000);
    engine.groups[0]->Undo(true);
    // After the undo, the original layer shows the left column marked again.
    EXPECT_EQ(At(*layer, 10, 15), 0xFFFF);
    EXPECT_EQ(At(*layer, 19, 15), 0x8000);
    // Four quarter turns is out of range, and factors of 1 and 1 are no change, so neither call
    // may run.
    EXPECT_FALSE(AC::Rotate90(state, 4));
    EXPECT_FALSE(AC::Scale(state, 1.0f, 1.0f, true));
    // The interactive ones stay with the engine for the mouse.
    for (auto start : {&AC::FreeRotate, &AC::Slant}) {
        ASSERT_TRUE(start(state));
        EXPECT_NE(engine.CurrentAid(), nullptr);
        // The current aid is cleared before the next one starts, so each aid is checked on its
        // own. InteractiveScale's aid is left for TearDown to end.
        engine.RunAid(nullptr, 0);
    }
    ASSERT_TRUE(AC::InteractiveScale(state, true));
    EXPECT_NE(engine.CurrentAid(), nullptr);
}

TEST_F(ArrangeCommandsTest, PicturesAlongTheEdgeSetEditAndClear) {
    UseVectors();
    NewPath(10, 10, 60, 40);
    AC::BitmapFrameValues values;
    // Before any frame exists, nothing can be read and clearing is disabled.
    EXPECT_FALSE(AC::GetBitmapFrameValues(state, values));
    EXPECT_FALSE(AC::BitmapFrameClearEnabled(state));
    std::unique_ptr<FBitmap> picture(FBitmap::CreateNBit(8, 8, 0, 8, nullptr));
    // Turn 0 and non-default sizes make every read-back value differ from the BitmapFrameValues
    // defaults.
    values = {0, 12.0f, 14.0f, 25.0f};
    ASSERT_TRUE(AC::SetBitmapFrame(state, picture.get(), values));
    ASSERT_EQ(engine.groups.size(), 1u);
    AC::BitmapFrameValues read;
    ASSERT_TRUE(AC::GetBitmapFrameValues(state, read));
    EXPECT_EQ(read.turn, 0);
    EXPECT_EQ(read.width, 12.0f);
    EXPECT_EQ(read.height, 14.0f);
    EXPECT_EQ(read.gap, 25.0f);
    EXPECT_TRUE(AC::BitmapFrameSetEnabled(state));
    EXPECT_TRUE(AC::BitmapFrameClearEnabled(state));

    // New values without a new picture: one step, undone exactly.
    ASSERT_TRUE(AC::SetBitmapFrameValues(state, {1, 12.0f, 14.0f, 50.0f}));
    // Editing the values adds a second group. Undoing only that group brings back gap 25 while the
    // frame itself stays.
    ASSERT_EQ(engine.groups.size(), 2u);
    ASSERT_TRUE(AC::GetBitmapFrameValues(state, read));
    EXPECT_EQ(read.gap, 50.0f);
    EXPECT_EQ(read.turn, 1);
    engine.groups[1]->Undo(true);
    ASSERT_TRUE(AC::GetBitmapFrameValues(state, read));
    EXPECT_EQ(read.gap, 25.0f);

    // Cleared to the palette's colours.
    FStroke::AttrColor colour;
    // After clearing, the frame is gone, so reading fails and setting values without a picture is
    // refused.
    ASSERT_TRUE(AC::ClearBitmapFrame(state, &colour));
    EXPECT_FALSE(AC::GetBitmapFrameValues(state, read));
    EXPECT_FALSE(AC::SetBitmapFrameValues(state, values));
    // Outside the figure mode nothing of it applies.
    state.editMode = EditModeText;
    EXPECT_FALSE(AC::BitmapFrameSetEnabled(state));
    EXPECT_FALSE(AC::SetBitmapFrame(state, picture.get(), values));
}

TEST_F(ArrangeCommandsTest, NumberFieldInsertedAndEdited) {
    UseVectors();
    state.editMode = EditModeText;
    // The two blobs differ in length and in their tail bytes, so a read-back shows which one is
    // stored.
    const std::vector<std::uint8_t> first{'V', 'Q', 'N', 'F', 1, 2, 3}, second{'V', 'Q', 'N', 'F', 9};
    // Insertion is one undo group and leaves a unit named kUnitName in the basis.
    ASSERT_TRUE(NumberFieldCommands::InsertNumberField(state, "0001", first));
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_TRUE(FStroke::HasUnitNamed(&vectors, NumberFieldCommands::kUnitName));
    ASSERT_TRUE(NumberFieldCommands::CanEditNumberField(state));
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(NumberFieldCommands::GetNumberFieldBlob(state, read));
    EXPECT_EQ(read, first);

    ASSERT_TRUE(NumberFieldCommands::EditNumberField(state, "0007", second));
    ASSERT_EQ(engine.groups.size(), 2u);
    ASSERT_TRUE(NumberFieldCommands::GetNumberFieldBlob(state, read));
    EXPECT_EQ(read, second);
    // Undoing the edit group alone restores the first blob.
    engine.groups[1]->Undo(true);
    ASSERT_TRUE(NumberFieldCommands::GetNumberFieldBlob(state, read));
    EXPECT_EQ(read, first);

    // The rule: text mode, a visible target, one field selected.
    state.editMode = EditModeFigure;
    EXPECT_FALSE(NumberFieldCommands::CanEditNumberField(state));
    EXPECT_FALSE(NumberFieldCommands::EditNumberField(state, "9", second));
    state.editMode = EditModeText;
    // A hidden target disables editing. Once the target is shown again, the rule passes until the
    // selection is cleared.
    layer->SetVisible(false);
    EXPECT_FALSE(NumberFieldCommands::CanEditNumberField(state));
    layer->SetVisible(true);
    delete vectors.DeactivateAll(false);
    EXPECT_FALSE(NumberFieldCommands::CanEditNumberField(state));
    // None of the refused calls added a group.
    EXPECT_EQ(engine.groups.size(), 2u);
}

TEST_F(ArrangeCommandsTest, ResetPictureSizeIsOneUndoStep) {
    UseVectors();
    std::unique_ptr<FBitmap> picture(FBitmap::CreateNBit(10, 10, 0, 8, nullptr));
    // The picture unit's keep-shape setting is set to false, so that the figure-mode reset is
    // enabled as the next checks require.
    delete vectors.InsertBitmap({5, 5}, picture.get(), true, false);
    delete vectors.SetUnitsCrct(false, false);
    const AC::KeepShapeItem item = AC::KeepShapeState(state);
    EXPECT_EQ(item.text, AC::KeepShapeItem::ResetPictureSize);
    ASSERT_TRUE(item.enabled);
    ASSERT_TRUE(AC::KeepShape(state));
    // The reset's two actions land in one group through the undo scope in KeepShape.
    EXPECT_EQ(engine.groups.size(), 1u);
}

TEST(ArrangeArithmetic, ScaleAndRotateFactors) {
    float sx = 0, sy = 0;
    EXPECT_TRUE(AC::ScaleFactorsForPixels(100, 10, 150, 10, sx, sy));
    // 150 / 100 is exactly 1.5 and needs no correction, and the unchanged height gives 1.
    EXPECT_EQ(sx, 1.5f);
    EXPECT_EQ(sy, 1.0f);
    // 3 x (1/3 in single precision) is not 1: the factor is recomputed.
    EXPECT_TRUE(AC::ScaleFactorsForPixels(3, 3, 1, 3, sx, sy));
    EXPECT_EQ(sx, static_cast<float>((1 + 0.001) / 3));
    EXPECT_FALSE(AC::ScaleFactorsForPixels(40, 30, 40, 30, sx, sy));
    // 99999 clamps to 15000, giving 1500, and -4 clamps to 1, so the call still reports a change.
    EXPECT_TRUE(AC::ScaleFactorsForPixels(10, 10, 99999, -4, sx, sy));
    EXPECT_EQ(sx, 1500.0f);
    // An old width of 0 is rejected before any division.
    EXPECT_FALSE(AC::ScaleFactorsForPixels(0, 10, 5, 5, sx, sy));
    EXPECT_FALSE(AC::ScaleFactorsForPercent(100, 100, sx, sy));
    EXPECT_TRUE(AC::ScaleFactorsForPercent(0, 20000, sx, sy));
    // 0 % clamps to 0.01, so the factor is 0.01 * 0.01, and 20000 % clamps to 15000, giving 150.
    EXPECT_EQ(sx, 0.01f * 0.01f);
    EXPECT_EQ(sy, 150.0f);
    // Flag 1 keeps the sign and flag 0 negates it. The expected values use the same constant, so
    // the floats compare exactly.
    EXPECT_EQ(AC::RotationRadians(45.0, 1), static_cast<float>(45.0 * 0.01745328888888889));
    EXPECT_EQ(AC::RotationRadians(45.0, 0), -static_cast<float>(45.0 * 0.01745328888888889));
}

TEST_F(ArrangeCommandsTest, GeneratedPictureIsOneFloatingLayerOfTheLargerSide) {
    state.editMode = EditModeBackground;
    // The raster command is enabled in the background mode with a visible target. Hiding the
    // target, the figure and text modes, and the whole-sheet display each disable it.
    EXPECT_TRUE(RasterCommandEnabled(state));
    layer->SetVisible(false);
    EXPECT_FALSE(RasterCommandEnabled(state));
    layer->SetVisible(true);
    for (int mode : {EditModeFigure, EditModeText}) {
        state.editMode = mode;
        EXPECT_FALSE(RasterCommandEnabled(state)) << mode;
    }
    state.editMode = EditModeFrame;
    state.wholeSheet = true;
    EXPECT_FALSE(RasterCommandEnabled(state));
    state.wholeSheet = false;

    ToolGradation g;
    GradStopArray stops(0, 16);
    stops.Add(GradStop{65535, 0, 0, 0, 0});
    stops.Add(GradStop{0, 0, 65535, 1000, 0});
    g.Set(stops, ToolGradation::KindMultiColor, 0, 0, 1, 1);
    ASSERT_TRUE(InsertGradationPicture(state, g));
    ASSERT_EQ(layer->GetChildCount(), 1);
    FBitmap* picture = layer->GetChild(0);
    EXPECT_EQ(picture->width, 200);
    EXPECT_EQ(picture->height, 200);
    // The picture is a square of the larger label side, 200. The offset (0, -50) = (100 - 200) / 2
    // centres it vertically on the 100-tall label.
    EXPECT_EQ(picture->offset, (TmpPoint<int>{0, -50}));
    ASSERT_EQ(root.ActiveChildren().Count(), 1);
    EXPECT_EQ(root.ActiveChildren()[0], picture);
    ASSERT_EQ(engine.groups.size(), 1u);
    // The single group's recorded owner is the root label. Undoing the group removes both the
    // child and its selection.
    EXPECT_EQ(engine.owners[0], &root);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(layer->GetChildCount(), 0);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);

    // Without a target: the default size, and nothing is inserted.
    engine.target = nullptr;
    // With no target, the width falls back to the given default of 500.
    const PictureTargetSize size = GeneratedPictureTargetSize(state, 500, 500);
    EXPECT_EQ(size.width, 500);
    // Without a target, InsertFloatingPicture refuses both a real bitmap and null.
    EXPECT_FALSE(InsertFloatingPicture(state, FBitmap::CreateNBit(4, 4, 0, 8, nullptr)));
    EXPECT_FALSE(InsertFloatingPicture(state, nullptr));
    engine.target = layer;
}

}  // namespace arrange_commands_test
}  // namespace VQ
