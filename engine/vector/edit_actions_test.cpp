// Vector edit actions (one undo group each) and the menus' enable tests.

#include "engine/vector/edit_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/render_stroke_fbitmap.h"

namespace VQ::FStroke {
namespace edit_actions_test {

using FPoint = TmpPoint<float>;

// Keeps every undo group that PushUndo hands over instead of passing it on, so a test can count
// the groups an action made and flip them back; the owner argument is ignored and the vector owns
// each group.
class GroupDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    std::vector<std::unique_ptr<UndoAry>> groups;
};

class EditActionsTest : public ::testing::Test {
protected:
    // The picture maker is swapped for MakeTiledLayer and the old one saved for TearDown; the
    // global host is the recording host, which reports that a Japanese font is present, and the
    // drafter edits the fixture's layer.
    void SetUp() override {
        previous_ = FBitmap::SetNBitMaker(MakeTiledLayer);
        VQGlobal::Init(&host, 0);
        host.japaneseFont = true;
        drafter.layer = &layer;
    }
    // Undoes SetUp in reverse order, detaching the layer from the drafter first.
    void TearDown() override {
        drafter.layer = nullptr;
        VQGlobal::Init(nullptr, 0);
        FBitmap::SetNBitMaker(previous_);
    }
    // A point created on the fixture layer and inserted into it.
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    // A straight Bezier segment: each handle sits on its own end (a twice, b twice), so one line
    // adds four points and a unit, plus the colour attribute when given, which is set at index 0.
    UnitBez* NewLine(FPoint a, FPoint b, Attr* colour = nullptr) {
        auto* u = new UnitBez(NewPt(a), NewPt(a), NewPt(b), NewPt(b), &layer);
        layer.Insert(u);
        if (colour) u->SetAttr(colour, 0);
        return u;
    }
    // A colour attribute with a black line and no fill, inserted into the layer: the outlined,
    // unfilled figure the default frame test accepts.
    AttrColor* Outline() {
        auto* c = new AttrColor;
        c->SetLine(new CatColor(FColor(WRGBColor(0, 0, 0))));
        layer.Insert(c);
        return c;
    }
    // Drops the whole selection and activates each object given; the undo records both calls
    // return are deleted at once, so selecting in a test never adds a group.
    void Select(std::initializer_list<Base*> objects) {
        delete layer.DeactivateAll(false);
        for (Base* b : objects) delete layer.SetActive(b, false, false);
    }

    Testing::RecordingHost host;
    Basis layer;
    GroupDrafter drafter;

private:
    FBitmap::NBitMaker previous_ = nullptr;
};

// Each case builds a fresh action when run; the arrange case first selects a and b, two separate
// paths, so the alignment has enough to work on.
TEST_F(EditActionsTest, EachActionIsOneUndoStep) {
    UnitBez* a = NewLine({0, 0}, {10, 0}, Outline());
    UnitBez* b = NewLine({20, 10}, {40, 10}, Outline());
    std::unique_ptr<FBitmap> picture(NewRGBLayer(10, 10, true, false, 8));
    // Turn 1, picture 8 by 8, third size 8, gap 2, then 0 and 0, in the order of the constructor's
    // settings.
    const float frame[7] = {1, 8, 8, 8, 2, 0, 0};
    AttrColor templ;
    struct Case {
        const char* name;
        std::function<Aid*()> make;
    } cases[] = {
        {"new string", [] { return new AidNewString(nullptr, {5, 5}, "AB", nullptr, "-field"); }},
        {"set string", [] { return new AidSetStringInfo(nullptr, "-field", "CD", nullptr, true, true); }},
        {"new bitmap", [&] { return new AidNewBitmap(nullptr, {50, 50}, picture.get()); }},
        {"arrange", [&] {
             Select({a, b});
             return new AidUnitArrange(nullptr, TmpRect<float>(), 3);
         }},
        {"frame", [&] { return new AidSetBitmapFrame(nullptr, nullptr, picture.get(), frame, false, "src", 3); }},
        {"replace", [&] { return new AidReplaceAttr(nullptr, nullptr, &templ, 512, false); }},
        {"lock", [] { return new AidUnitLock(nullptr); }},
        {"unlock", [] { return new AidUnitUnlock(nullptr); }},
        {"front", [] { return new AidEditBringFrontBehind(nullptr, false, false); }},
    };
    // Every run must push exactly one group, leave the undo depth at zero and clear the drafter's
    // current action, so no group stays open or nested for the next case.
    for (const Case& c : cases) {
        const std::size_t before = drafter.groups.size();
        drafter.RunAid(c.make());
        EXPECT_EQ(drafter.groups.size(), before + 1) << c.name;
        EXPECT_EQ(drafter.undoDepth, 0) << c.name;
        EXPECT_EQ(drafter.aid, nullptr) << c.name;
    }
    // Undone in reverse, the layer is as it was.
    for (auto it = drafter.groups.rbegin(); it != drafter.groups.rend(); ++it) (*it)->Flip();
    // Only the fixture's objects remain: each line is four points, one unit and one colour
    // attribute, 6 objects, and there are two lines.
    EXPECT_EQ(layer.ObjectCount(), 12);

    // Without a layer an action records nothing and is still done.
    drafter.layer = nullptr;
    // Applied directly, not through RunAid, since there is no layer to record on.
    AidUnitLock alone(nullptr);
    alone.Apply(&drafter);
    EXPECT_TRUE(alone.done);
}

// Scaling a picture moves its corners only: the picture object and its
// pixels stay, so 25 % and back to 100 % shows the original pixels. How the
// reduced picture is drawn follows the resampling setting: one-pixel stripes
// averaged to grey (0) or the nearest pixels, black or white (1).
TEST_F(EditActionsTest, ScaleKeepsThePictureAndItsDrawingFollowsTheResampling) {
    // One-pixel black and white columns.
    std::unique_ptr<FBitmap> stripes(NewRGBLayer(40, 40, false, false, 8));
    // Odd columns are black and even columns white, so neighbouring pixels differ by the full
    // range.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            ChannelValues v;
            v.SetRGB(x % 2 ? WRGBColor(0, 0, 0) : WRGBColor(0xFFFF, 0xFFFF, 0xFFFF));
            stripes->SetPixel({x, y}, v, false);
        }
    // The picture unit is found by scanning the layer for a mesh; the last mesh met wins, and
    // there is only one here.
    drafter.RunAid(new AidNewBitmap(nullptr, {50, 50}, stripes.get()));
    UnitMesh* mesh = nullptr;
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->Kind() == KindUnitMesh) mesh = static_cast<UnitMesh*>(b);
    ASSERT_NE(mesh, nullptr);
    // The Bitmap the mesh's first attribute shows, compared by pointer to prove that scaling keeps
    // the same object.
    const auto shown = [&] { return static_cast<Bitmap*>(mesh->GetAttribute(0)->Picture()); };
    Bitmap* original = shown();
    FBitmap* pixels = original->Picture();
    // Scales both axes by f with no translation or pivots and 0.5 for u and v, then asserts one
    // new undo group, the same Bitmap, the same pixel buffer and a width still of 40.
    const auto scale = [&](float f) {
        const std::size_t groups = drafter.groups.size();
        drafter.RunAid(new AidModifyScale(nullptr, false, 0.0f, f, f, nullptr, 0.5f, 0.5f, nullptr, 0.5f, 0.5f,
                                          nullptr, false));
        ASSERT_EQ(drafter.groups.size(), groups + 1);
        ASSERT_EQ(shown(), original);
        ASSERT_EQ(original->Picture(), pixels);
        EXPECT_EQ(pixels->width, 40);
    };
    // Renders the layer into a 40 by 40 piece whose origin is the floor of the frame's first
    // corner, with the resampling given, then restores 0; it returns the red values along row 2
    // between the frame's first and last columns, so at 25 % (w about 10) only some 8 samples.
    const auto drawnRow = [&](int resampling) {
        PictureResampling() = resampling;
        TmpPoint<float> q[4];
        EXPECT_EQ(mesh->GetFrameCorners(q, 0), 4);
        const int left = static_cast<int>(std::floor(q[0].x)), top = static_cast<int>(std::floor(q[0].y));
        RenderStrokeFBitmap piece(nullptr, TmpRect<int>(left, top, left + 39, top + 39), false);
        const TmpPoint<float> offset(static_cast<float>(-left), static_cast<float>(-top));
        layer.RenderUnits(piece, 0, &offset, nullptr, -1);
        PictureResampling() = 0;
        const int w = static_cast<int>(std::lround(q[1].x - q[0].x));
        std::vector<int> row;
        for (int x = 1; x + 1 < w; ++x) row.push_back(piece.resultRed.At(x, 2));
        return row;
    };
    // 25 % of 40 pixels leaves about a quarter pixel per stripe on screen, which makes averaged
    // output grey and nearest-pixel output pure black or white.
    scale(0.25f);
    for (int v : drawnRow(0)) EXPECT_NEAR(v, 128, 24) << "averaged stripes are grey";
    for (int v : drawnRow(1)) EXPECT_TRUE(v < 8 || v > 247) << v << ": the nearest pixels stay black or white";
    // 0.25 times 4 is back to full size: w is 40, giving 38 samples, and each must differ from the
    // one before by more than 200.
    scale(4.0f);
    const std::vector<int> full = drawnRow(0);
    ASSERT_GE(full.size(), 30u);
    for (std::size_t x = 1; x < full.size(); ++x)
        EXPECT_GT(std::abs(full[x] - full[x - 1]), 200) << x << ": the one-pixel stripes are back";
    // The undo steps change the corners only, back and forth.
    for (int k = 0; k < 2; ++k) {
        // The last two groups are the two scale steps; popping them deletes them after the flip,
        // and the Bitmap shown never changes.
        drafter.groups.back()->Flip();
        drafter.groups.pop_back();
        EXPECT_EQ(shown(), original);
    }
    // Shown at half size, keeping the shape fits the frame to the picture's
    // own 40 pixels again.
    scale(0.5f);
    // The keep-shape flag is cleared first so that setting it again is a real change that refits
    // the frame.
    drafter.RunAid(new AidUnitCrct(nullptr, false));
    drafter.RunAid(new AidUnitCrct(nullptr, true));
    TmpPoint<float> q[4];
    ASSERT_EQ(mesh->GetFrameCorners(q, 0), 4);
    EXPECT_NEAR(q[1].x - q[0].x, 40.0f, 0.01f);
    EXPECT_NEAR(q[2].y - q[1].y, 40.0f, 0.01f);
    EXPECT_EQ(shown(), original);
}

TEST_F(EditActionsTest, MeshActionsAndTheirEnableTests) {
    // The layer is still empty, so no mesh is selected.
    EXPECT_FALSE(CanChangeMeshPattern(&drafter));
    // The undo record of the insertion is deleted; the new text is left selected and keeps its
    // shape, which is why the keep-shape release applies.
    delete layer.InsertString({50, 50}, "AB", nullptr, nullptr, true, false);
    EXPECT_TRUE(CanChangeMeshPattern(&drafter));
    EXPECT_TRUE(CanCrctOff(&drafter, false)) << "a kept shape can be released";
    EXPECT_FALSE(CanCrctOff(&drafter, true));
    // The direction test is false for the direction the text already has: 0 now, and 2 after the
    // action below.
    EXPECT_TRUE(CanSetMeshSourceDirection(&drafter, 2, true));
    EXPECT_FALSE(CanSetMeshSourceDirection(&drafter, 0, true));

    drafter.RunAid(new AidUnitCrct(nullptr, false));
    drafter.RunAid(new AidChgActiveUnitMeshPtn(nullptr, 30, 1.0f, true));
    drafter.RunAid(new AidUnitMeshSrcDir(nullptr, 2, true));
    // One undo group for each of the three actions.
    EXPECT_EQ(drafter.groups.size(), 3u);
    EXPECT_FALSE(CanCrctOff(&drafter, false));
    EXPECT_FALSE(CanSetMeshSourceDirection(&drafter, 2, true));

    // A picture mesh is no text.
    Basis pictures(nullptr, 2);
    std::unique_ptr<FBitmap> picture(NewRGBLayer(10, 10, true, false, 8));
    delete pictures.InsertBitmap({0, 0}, picture.get(), true, false);
    drafter.layer = &pictures;
    // With textsOnly a picture mesh is left out; without it, the picture mesh counts.
    EXPECT_FALSE(CanSetMeshSourceDirection(&drafter, 2, true));
    EXPECT_TRUE(CanSetMeshSourceDirection(&drafter, 2, false));
    drafter.layer = &layer;
}

// The enable tests look at the active units, and at the units selected
// through their points only when no unit is active.
TEST_F(EditActionsTest, MeshEnableTestsTakeTheActiveUnitsElseThePointedOnes) {
    delete layer.InsertString({10, 10}, "AB", nullptr, nullptr, true, false);
    delete layer.InsertString({80, 80}, "CD", nullptr, nullptr, true, false);
    std::vector<UnitMesh*> meshes;
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->Kind() == KindUnitMesh) meshes.push_back(static_cast<UnitMesh*>(b));
    ASSERT_EQ(meshes.size(), 2u);
    UnitMesh* active = meshes[0];
    UnitMesh* pointed = meshes[1];
    // The two texts differ in both keep-shape flag and source direction, so every answer below
    // shows which of them was looked at.
    active->SetCrct(true);
    active->sourceDirection = 2;
    pointed->SetCrct(false);
    pointed->sourceDirection = 0;
    // Activates each point of a mesh, deleting the undo records, which makes the mesh a
    // point-selected unit without being active.
    const auto selectPointsOf = [&](UnitMesh* mesh) {
        for (int i = 0; i < mesh->PointCount(); ++i)
            if (Pt* p = mesh->GetPoint(i)) delete layer.SetActive(p, false, false);
    };

    Select({active});
    selectPointsOf(pointed);
    // The point-unit list is rebuilt here so that the assertion below sees the points just
    // selected.
    layer.RebuildSelectionLists();
    ASSERT_TRUE(layer.ActivePointUnits().Find(pointed) >= 0) << "the second text is selected through its points";
    // Only the active text counts while one is active, even though the pointed text does not keep
    // its shape.
    EXPECT_FALSE(CanCrctOff(&drafter, true)) << "the active text already keeps its shape";
    EXPECT_FALSE(CanSetMeshSourceDirection(&drafter, 2, true));
    EXPECT_TRUE(CanCrctOff(&drafter, false));

    // An empty list only clears the selection, so the points selected next leave no unit active.
    Select({});
    selectPointsOf(pointed);
    EXPECT_TRUE(CanCrctOff(&drafter, true)) << "no unit active: the pointed text counts";
    EXPECT_FALSE(CanCrctOff(&drafter, false));
    EXPECT_TRUE(CanSetMeshSourceDirection(&drafter, 2, true));
    EXPECT_FALSE(CanSetMeshSourceDirection(&drafter, 0, true));
}

TEST_F(EditActionsTest, ArrangeUnlockAndFrameEnableTests) {
    EXPECT_FALSE(CanArrangeUnits(&drafter, 1, false)) << "empty";
    UnitBez* a = NewLine({0, 0}, {10, 0}, Outline());
    // No attribute is set on b, so the frame test has nothing to test on it.
    UnitBez* b = NewLine({20, 0}, {30, 0});
    UnitBez* c = NewLine({30, 0}, {40, 0});
    b->InsertInPathAfter(c);  // b and c form one path
    Select({a});
    // One path cannot be aligned, but with inLabel kind 5 accepts it.
    EXPECT_FALSE(CanArrangeUnits(&drafter, 1, false));
    EXPECT_TRUE(CanArrangeUnits(&drafter, 5, true));
    Select({b, c});
    EXPECT_FALSE(CanArrangeUnits(&drafter, 1, false)) << "two units of one path";
    Select({a, b});
    EXPECT_TRUE(CanArrangeUnits(&drafter, 1, false));
    // Two paths are enough to align (kind 1) but not to distribute (kind 7), unless inLabel.
    EXPECT_FALSE(CanArrangeUnits(&drafter, 7, false)) << "distribution needs three paths";
    EXPECT_TRUE(CanArrangeUnits(&drafter, 7, true));

    EXPECT_FALSE(CanUnlock(&drafter));
    // c is locked without being selected, and CanUnlock still sees it.
    c->flags |= Unit::FlagLocked;
    EXPECT_TRUE(CanUnlock(&drafter)) << "selected or not";

    Select({a});
    EXPECT_TRUE(CanSetBitmapFrame(&drafter, nullptr, nullptr)) << "an outlined, unfilled figure";
    Select({b});
    // b has no attribute, so no unit was tested and the answer is false.
    EXPECT_FALSE(CanSetBitmapFrame(&drafter, nullptr, nullptr)) << "no attribute tested";
    a->SetName("-frame");
    EXPECT_TRUE(CanClearBitmapFrame(&drafter, "-frame"));
    EXPECT_FALSE(CanClearBitmapFrame(&drafter, "-none"));
    // Without a name the test only asks whether some unit is selected; b still is.
    EXPECT_TRUE(HasUnitNamed(&layer, nullptr));
    delete layer.DeactivateAll(false);
    EXPECT_FALSE(HasUnitNamed(&layer, nullptr));

    // With no layer every enable test answers false.
    drafter.layer = nullptr;
    EXPECT_FALSE(CanArrangeUnits(&drafter, 1, true));
    EXPECT_FALSE(CanUnlock(&drafter));
}

}  // namespace edit_actions_test
}  // namespace VQ::FStroke
