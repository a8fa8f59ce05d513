// One affine map over a vector layer: pivots, attributes in their own slots,
// picture meshes that stay rectangular, and the actions built on it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/stroke_view.h"
#include "engine/vector/vector_codec.h"

namespace VQ::FStroke {
namespace transform_units_test {

using FPoint = TmpPoint<float>;

class GroupDrafter : public Drafter {
public:
    // Each pushed group is kept, so groups.size() counts the undo steps that actions produced.
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    std::vector<std::unique_ptr<UndoAry>> groups;
};

class TransformTest : public ::testing::Test {
protected:
    // The host is installed before each test, and the drafter works on this fixture's layer.
    void SetUp() override {
        VQGlobal::Init(&host, 0);
        drafter.layer = &layer;
    }
    // The drafter is detached before the host is cleared.
    void TearDown() override {
        drafter.layer = nullptr;
        VQGlobal::Init(nullptr, 0);
    }
    Pt* NewPt(FPoint at) {
        // The provisional position is set to the same place as the real one.
        auto* p = new Pt(&layer, at);
        p->provisional = at;
        layer.Insert(p);
        return p;
    }
    UnitBez* NewLine(FPoint a, FPoint b) {
        // Each end is given twice, so indices 0 and 3 are the line's ends, which At(line, 0) and
        // At(line, 3) read.
        auto* u = new UnitBez(NewPt(a), NewPt(a), NewPt(b), NewPt(b), &layer);
        layer.Insert(u);
        return u;
    }
    void SelectAllUnits() {
        for (Base* b = layer.First(); b; b = layer.After(b))
            if (b->IsUnit()) delete layer.SetActive(b, false, false);
    }
    static FPoint At(const Unit* u, int i) { return u->GetPoint(i)->GetPosition(0); }
    static void ExpectNear(FPoint a, FPoint b, float tol = 1e-4f) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
    }

    Testing::RecordingHost host;
    Basis layer;
    GroupDrafter drafter;
};

TEST_F(TransformTest, IdentityStillRecordsAndScalingKeepsThePivot) {
    UnitBez* line = NewLine({10, 10}, {30, 20});
    SelectAllUnits();
    // Even an identity map returns the three records: point states, an empty group, and the
    // guide-dirty record.
    std::unique_ptr<UndoAry> undo(layer.Transform(true, 0, 1, 1, nullptr, 0, 0, nullptr, 0, 0, nullptr, true, false,
                                                  false, 0, 0));
    ASSERT_NE(undo, nullptr);
    ASSERT_EQ(undo->Count(), 3);
    EXPECT_NE(dynamic_cast<UndoPtModify*>((*undo)[0]), nullptr);
    // The group is empty because attributes are off and a selection-only run leaves the centre
    // alone.
    EXPECT_TRUE(static_cast<UndoAry*>((*undo)[1])->IsEmpty());
    EXPECT_NE(dynamic_cast<UndoGuideDirty*>((*undo)[2]), nullptr);

    // The bounds are (10,10) to (30,20); about the centre (20,15), scaling by 2 sends (10,10) to
    // (0,5) and (30,20) to (40,25), while about (10,10) the far end goes to (50,30).
    struct Case {
        float u, v;
        FPoint start, end;
    } cases[] = {{0.5f, 0.5f, {0, 5}, {40, 25}}, {0, 0, {10, 10}, {50, 30}}};
    for (const Case& c : cases) {
        undo.reset(layer.Transform(true, 0, 2, 2, nullptr, 0, 0, nullptr, c.u, c.v, nullptr, true, false, false, 0, 0));
        ExpectNear(At(line, 0), c.start);
        ExpectNear(At(line, 3), c.end);
        // Flip undoes the scale, so each case starts from the original line.
        undo->Flip();
        ExpectNear(At(line, 0), {10, 10});
    }
}

TEST_F(TransformTest, RotationAboutAGivenPivotAndTranslation) {
    UnitBez* line = NewLine({1, 0}, {2, 0});
    SelectAllUnits();
    const FPoint origin{0, 0};
    const FPoint shift{5, 0};
    // A quarter turn about the origin takes (1,0) to (0,1) and (2,0) to (0,2); the shift by (5,0)
    // then gives (5,1) and (5,2).
    delete layer.Transform(true, 3.14159265f / 2, 1, 1, &shift, 0, 0, &origin, 0, 0, nullptr, false, false, false, 0, 0);
    ExpectNear(At(line, 0), {5, 1});
    ExpectNear(At(line, 3), {5, 2});
    // No points: nothing to place, nothing fails.
    Basis empty;
    // With no points the bounds are invalid and the pivots fall back to the origin, yet an undo
    // record still comes back.
    std::unique_ptr<UndoAry> none(empty.Transform(false, 1, 2, 2, nullptr, 0.5f, 0.5f, nullptr, 0.5f, 0.5f, nullptr,
                                                  true, true, false, 0, 0));
    EXPECT_NE(none, nullptr);
}

// Two units share a colour in slot 1 beside their own texts in slot 0: the
// scaled colour replaces slot 1, and each text stays a text in slot 0.
TEST_F(TransformTest, AnAttributeSharedInSlotOneIsReplacedInSlotOne) {
    UnitBez* a = NewLine({0, 0}, {10, 0});
    UnitBez* b = NewLine({0, 5}, {10, 5});
    auto* colour = new AttrColor;
    colour->SetLine(new CatColor(FColor(WRGBColor(0xFFFF, 0, 0))));
    colour->firstHalfWidth = 2;
    layer.Insert(colour);
    // The texts are attributes of the selected units too, so they are replaced as well; the test
    // checks only that slot 0 still holds text.
    AttrString* texts[2] = {new AttrString, new AttrString};
    for (AttrString* t : texts) layer.Insert(t);
    a->SetAttr(texts[0], 0);
    b->SetAttr(texts[1], 0);
    a->SetAttr(colour, 1);
    b->SetAttr(colour, 1);
    SelectAllUnits();
    std::unique_ptr<UndoAry> undo(layer.Transform(true, 0, 3, 3, nullptr, 0, 0, nullptr, 0, 0, nullptr, true, true,
                                                  false, 0, 0));
    // Each text is scaled in its own slot 0.
    ASSERT_EQ(a->GetAttribute(0)->Kind(), KindAttrString);
    ASSERT_EQ(b->GetAttribute(0)->Kind(), KindAttrString);
    auto* scaled = static_cast<AttrColor*>(a->GetAttribute(1));
    ASSERT_NE(scaled, colour);
    EXPECT_EQ(b->GetAttribute(1), scaled) << "the holders keep sharing";
    // The half width of 2 is scaled by 3.
    EXPECT_FLOAT_EQ(scaled->firstHalfWidth, 6.0f);
    // The first Flip restores every slot, and the second Flip redoes the transform.
    undo->Flip();
    EXPECT_EQ(a->GetAttribute(1), colour);
    EXPECT_EQ(b->GetAttribute(1), colour);
    EXPECT_EQ(a->GetAttribute(0), texts[0]);
    undo->Flip();
    undo.reset();  // the replaced colour goes with its record
    EXPECT_EQ(a->GetAttribute(1), scaled);
}

TEST_F(TransformTest, PictureMeshesStayRectangularAndTheCentreMoves) {
    // The frame corners fill slots 0 to 3, and the anchor points go into slots 4, 9, 14 and 19.
    auto* mesh = new UnitMesh(1, 1, &layer);
    layer.Insert(mesh);
    const FPoint corners[4] = {{0, 0}, {40, 0}, {40, 20}, {0, 20}};
    for (int i = 0; i < 4; ++i) delete mesh->SetPoint(i, NewPt(corners[i]), false);
    const FPoint anchors[4] = {{0, 0}, {40, 0}, {0, 20}, {40, 20}};
    const int slots[4] = {4, 9, 14, 19};
    for (int i = 0; i < 4; ++i) delete mesh->SetPoint(slots[i], NewPt(anchors[i]), false);
    auto* picture = new Bitmap(nullptr);
    layer.Insert(picture);
    auto* shows = new AttrBitmap(picture);
    layer.Insert(shows);
    mesh->SetAttr(shows, 0);
    layer.hasCentre = 1;
    layer.centre = {10, 10};
    // A whole-layer scale by (2, 1) about the origin.
    const FPoint origin{0, 0};
    std::unique_ptr<UndoAry> undo(layer.Transform(false, 0, 2, 1, nullptr, 0, 0, nullptr, 0, 0, &origin, true, true,
                                                  false, 1, 0));
    // The 40 x 20 frame is stretched to 80 x 20; the new edges are 80 and 20, so the factor is
    // 20/20 = 1, and the rebuilt frame is 40 x 20 again with ratio 2; the centre (10,10) moves to
    // (20,10).
    FPoint q[4];
    ASSERT_EQ(mesh->GetFrameCorners(q, 0), 4);
    const float w = q[1].x - q[0].x;
    const float h = q[3].y - q[0].y;
    EXPECT_NEAR(q[1].y, q[0].y, 1e-3f);
    EXPECT_NEAR(q[3].x, q[0].x, 1e-3f);
    EXPECT_NEAR(w / h, 2.0f, 1e-3f) << "undistorted";
    EXPECT_NEAR(h, 20.0f, 1e-3f) << "scaled by the shorter new edge";
    ExpectNear(layer.centre, {20, 10});
    // Undo restores both the centre and the stretched corner points.
    undo->Flip();
    ExpectNear(layer.centre, {10, 10});
    ExpectNear(At(mesh, 2), {40, 20});
}

TEST_F(TransformTest, ActionsAreOneStepAndTheFitScalesEachAxis) {
    UnitBez* vertical = NewLine({10, 0}, {10, 10});
    SelectAllUnits();
    const TmpRect<float> target(0, 0, 100, 50);
    // The line has zero width, so fitting to 100 x 50 scales only its height: (10,0) and (10,10)
    // go to (0,0) and (0,50).
    drafter.RunAid(new AidModifyFit(nullptr, target, false, false));
    ASSERT_EQ(drafter.groups.size(), 1u);
    ExpectNear(At(vertical, 0), {0, 0});
    ExpectNear(At(vertical, 3), {0, 50});  // zero width: only the height is scaled

    drafter.RunAid(new AidModifyRot(nullptr, true, 3.14159265f, 1, 1, nullptr, 0.5f, 0.5f, nullptr, 0, 0, nullptr,
                                    false));
    ASSERT_EQ(drafter.groups.size(), 2u);
    // The five objects are the line's four points and the unit; the turn doubles them, and undo
    // removes the copies.
    EXPECT_EQ(layer.ObjectCount(), 2 * 5) << "turned copies beside the originals";
    drafter.groups[1]->Flip();
    EXPECT_EQ(layer.ObjectCount(), 5);
}

TEST_F(TransformTest, EnableTestAndSingleTextSize) {
    // The results depend on the selection, the mesh's Crct flag and its pathMode, which the
    // following lines set one at a time.
    EXPECT_FALSE(CanFitToLabel(&drafter, false, true, true)) << "nothing selected";
    auto* mesh = new UnitMesh(1, 1, &layer);
    layer.Insert(mesh);
    for (int i = 0; i < 4; ++i) delete mesh->SetPoint(i, NewPt({static_cast<float>(i), 0}), false);
    auto* text = new AttrString;
    // The stored extent of 30 x 10 is marked valid and not dirty before it is read back.
    text->extentWidth = 30;
    text->extentHeight = 10;
    text->sizeDirty = 0;
    text->sizeValid = 1;
    layer.Insert(text);
    mesh->SetAttr(text, 0);
    delete layer.SetActive(mesh, false, false);
    EXPECT_TRUE(CanFitToLabel(&drafter, true, true, true));
    mesh->SetCrct(true);
    EXPECT_FALSE(CanFitToLabel(&drafter, false, true, false));
    EXPECT_TRUE(CanFitToLabel(&drafter, true, false, true));
    mesh->pathMode = 1;
    EXPECT_FALSE(CanFitToLabel(&drafter, true, false, false));
    EXPECT_FALSE(CanFitToLabel(&drafter, false, false, true));

    Basis::SingleTextSize size;
    // An odd sourceDirection swaps the extent, so the width reads 10 and the height 30.
    mesh->sourceDirection = 1;
    ASSERT_TRUE(layer.GetSingleTextSize(size));
    EXPECT_EQ(size.sizeValid, 1);
    EXPECT_EQ(size.width, 10.0f);
    EXPECT_EQ(size.height, 30.0f);
    EXPECT_EQ(size.cornersValid, 1);
    // With nothing selected there is no single attributed unit, so the size query fails.
    delete layer.DeactivateAll(false);
    EXPECT_FALSE(layer.GetSingleTextSize(size));
}

}  // namespace transform_units_test
}  // namespace VQ::FStroke

namespace VQ::FStroke {
namespace transform_units_test {

// A whole label turned, flipped and scaled: the root's vector layer and a
// raster layer's vector model move with it, and undo brings them back.
class DocumentVectorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous bitmap maker is saved so that TearDown can put it back.
        previous_ = FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallVectorCodec();
        root = std::make_unique<FBitmapRoot>(200, 100);
        auto* picture = new FBitmapRGB(200, 100, 0, 8, true);
        root->AddChild(picture, false);
        // The raster layer's vector model and the root's own vector layer each get one point.
        model = AttachVectorModel(*picture, 0);
        model->Insert(modelPoint = new Pt(model, {10, 20}));
        rootLayer = new Basis;
        root->AddVectorLayer(rootLayer);
        rootLayer->Insert(rootPoint = new Pt(rootLayer, {30, 40}));
    }
    void TearDown() override {
        // The document is released before the maker it was built with is restored.
        root.reset();
        FBitmap::SetNBitMaker(previous_);
    }

    std::unique_ptr<FBitmapRoot> root;
    Basis* model = nullptr;
    Basis* rootLayer = nullptr;
    Pt* modelPoint = nullptr;
    Pt* rootPoint = nullptr;

private:
    FBitmap::NBitMaker previous_ = nullptr;
};

TEST_F(DocumentVectorsTest, TurnFlipAndScaleMoveTheVectorsAndUndo) {
    struct Case {
        const char* name;
        std::function<FBitmap::UndoAry*(FBitmap*)> run;
    } cases[] = {
        {"turn", [](FBitmap* r) { return RotateDocument(r, 1, true, true, true, nullptr); }},
        {"flip", [](FBitmap* r) { return FlipDocument(r, false, true, true, true, true, nullptr); }},
        {"scale", [](FBitmap* r) { return ScaleDocument(r, 2, 2, true, true, true, nullptr, 0, 0, 0); }},
    };
    // Each case is undone before the next runs, so every case starts from (10,20) and (30,40).
    for (const Case& c : cases) {
        std::unique_ptr<FBitmap::UndoAry> undo(c.run(root.get()));
        ASSERT_NE(undo, nullptr) << c.name;
        // The check passes when a point is no longer at its starting place.
        EXPECT_FALSE(modelPoint->position.x == 10 && modelPoint->position.y == 20) << c.name;
        EXPECT_FALSE(rootPoint->position.x == 30 && rootPoint->position.y == 40) << c.name;
        undo->Undo(true);
        EXPECT_NEAR(modelPoint->position.x, 10, 1e-3) << c.name;
        EXPECT_NEAR(modelPoint->position.y, 20, 1e-3) << c.name;
        EXPECT_NEAR(rootPoint->position.x, 30, 1e-3) << c.name;
        EXPECT_NEAR(rootPoint->position.y, 40, 1e-3) << c.name;
    }
}

}  // namespace transform_units_test
}  // namespace VQ::FStroke
