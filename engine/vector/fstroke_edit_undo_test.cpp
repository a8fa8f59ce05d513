#include "engine/vector/fstroke_edit_undo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/testing/test_units.h"

namespace VQ::FStroke {
namespace {

using testing_vector::TestAttr;
using testing_vector::TestUnit;

// An attribute of a chosen kind (picture frame, text) for the mode table.
class KindAttr : public TestAttr {
public:
    KindAttr(Basis* owner, std::int32_t kind) : TestAttr(owner, 0), kind_(kind) {}
    std::int32_t Kind() const override { return kind_; }

private:
    std::int32_t kind_;
};

std::vector<Base*> Chain(const Basis& layer) {
    std::vector<Base*> out;
    for (Base* b = layer.First(); b; b = layer.After(b)) out.push_back(b);
    return out;
}

bool InLayer(const Basis& layer, const Base* object) {
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b == object) return true;
    return false;
}

// Four points, a unit over them, optionally an attribute in slot 0.
struct Figure {
    std::vector<Pt*> points;
    TestUnit* unit = nullptr;
};

Figure AddFigure(Basis& layer, std::int32_t kind, Attr* attribute) {
    Figure f;
    for (int i = 0; i < 4; ++i) {
        f.points.push_back(new Pt(&layer, {static_cast<float>(i), 0.0f}));
        layer.Insert(f.points.back());
    }
    f.unit = new TestUnit(&layer, kind, f.points);
    layer.Insert(f.unit);
    if (attribute) f.unit->SetAttribute(0, attribute);
    return f;
}

TEST(EditUndo, InsertRecordKeepsAnUndoneObjectAndFreesItWithTheRecord) {
    Basis layer;
    auto* p = new Pt(&layer, {1, 2});
    std::unique_ptr<UndoBaseIns> record(InsertObject(&layer, p, true, true));
    ASSERT_TRUE(record);
    EXPECT_TRUE(InLayer(layer, p));
    record->Flip();  // undo
    EXPECT_FALSE(InLayer(layer, p));
    EXPECT_EQ(p->owner, nullptr);
    record->Flip();  // redo
    EXPECT_TRUE(InLayer(layer, p));
    EXPECT_EQ(p->owner, &layer);
    record->Flip();
    record.reset();  // the point is out: the record frees it (leak check)
    EXPECT_EQ(layer.First(), nullptr);

    // An object still in the layer outlives its record.
    auto* q = new Pt(&layer, {0, 0});
    delete InsertObject(&layer, q, true, true);
    EXPECT_TRUE(InLayer(layer, q));
}

TEST(EditUndo, UndoingTheDeletionOfAPathsMiddleUnitRelinksItInPlace) {
    testing_vector::TestKinds kinds;
    Basis layer;
    auto a = AddFigure(layer, KindUnitBez, nullptr);
    auto b = AddFigure(layer, KindUnitBez, nullptr);
    auto c = AddFigure(layer, KindUnitBez, nullptr);
    a.unit->pathNext = b.unit;
    b.unit->pathPrev = a.unit;
    b.unit->pathNext = c.unit;
    c.unit->pathPrev = b.unit;
    const std::vector<Base*> before = Chain(layer);

    std::unique_ptr<UndoAry> removed(RemoveObject(&layer, b.unit, true, true));
    ASSERT_TRUE(removed);
    EXPECT_FALSE(InLayer(layer, b.unit));
    for (Pt* p : b.points) EXPECT_FALSE(InLayer(layer, p));  // no other unit used them
    EXPECT_EQ(a.unit->pathNext, nullptr);
    EXPECT_EQ(c.unit->pathPrev, nullptr);

    removed->Flip();
    EXPECT_EQ(Chain(layer), before);
    EXPECT_EQ(a.unit->pathNext, b.unit);
    EXPECT_EQ(c.unit->pathPrev, b.unit);
    for (Pt* p : b.points) EXPECT_EQ(p->ReferrerCount(), 1);

    removed->Flip();  // redo, then drop the history: everything removed is freed
    removed.reset();
    EXPECT_EQ(Chain(layer).size(), before.size() - 5);
}

// Two units through one point, the first removed and put back: the point's
// referrers (written into the saved layer) keep their order, through redo
// and undo again.
TEST(EditUndo, UndoPutsAUnitBackInItsPlaceAmongThePointsReferrers) {
    testing_vector::TestKinds kinds;
    Basis layer;
    auto a = AddFigure(layer, KindUnitBez, nullptr);
    std::vector<Pt*> shared = {a.points[3]};
    for (int i = 0; i < 3; ++i) {
        shared.push_back(new Pt(&layer, {static_cast<float>(4 + i), 0.0f}));
        layer.Insert(shared.back());
    }
    auto* b = new TestUnit(&layer, KindUnitBez, shared);
    layer.Insert(b);
    Pt* joint = a.points[3];
    const BaseList order(*joint->referrers);
    ASSERT_EQ(order.Count(), 2);
    ASSERT_EQ(order[0], a.unit);

    std::unique_ptr<UndoAry> removed(RemoveObject(&layer, a.unit, true, true));
    ASSERT_TRUE(removed);
    EXPECT_EQ(joint->ReferrerCount(), 1);
    for (int flip = 0; flip < 3; ++flip) {
        removed->Flip();
        if (flip % 2 == 0) {
            ASSERT_EQ(joint->ReferrerCount(), 2) << flip;
            EXPECT_EQ((*joint->referrers)[0], order[0]) << flip;
            EXPECT_EQ((*joint->referrers)[1], order[1]) << flip;
        } else {
            EXPECT_EQ(joint->ReferrerCount(), 1) << flip;
        }
    }
}

TEST(EditUndo, DeletingAPointDeletesTheUnitsDrawnThroughIt) {
    testing_vector::TestKinds kinds;
    Basis layer;
    auto f = AddFigure(layer, KindUnitBez, nullptr);
    auto* other = new TestUnit(&layer, KindUnitBez, {f.points[0], f.points[3]});
    layer.Insert(other);
    std::unique_ptr<UndoAry> removed(RemoveObject(&layer, f.points[0], true, true));
    EXPECT_FALSE(InLayer(layer, f.unit));
    EXPECT_FALSE(InLayer(layer, other));
    // The other points went with their last users.
    EXPECT_EQ(layer.First(), nullptr);
    removed->Flip();
    EXPECT_EQ(Chain(layer).size(), 6u);
    EXPECT_EQ(f.points[0]->ReferrerCount(), 2);
}

// Two units share one attribute, as duplication and transforms leave them.
struct SharedFixture {
    Basis layer;
    TestAttr* shared = new TestAttr(&layer, 7);
    Figure one, two;
    SharedFixture(std::int32_t unitKind = KindUnitBez) {
        layer.Insert(shared);
        one = AddFigure(layer, unitKind, shared);
        two = AddFigure(layer, unitKind, shared);
    }
};

TEST(EditUndo, RemovingOneOfTwoHoldersKeepsTheSharedAttribute) {
    testing_vector::TestKinds kinds;
    for (bool wantUndo : {false, true}) {
        SCOPED_TRACE(wantUndo);
        SharedFixture f;
        std::unique_ptr<UndoAry> removed(RemoveObject(&f.layer, f.one.unit, wantUndo, true));
        EXPECT_TRUE(InLayer(f.layer, f.shared));
        EXPECT_EQ(f.shared->HolderCount(), 1);
        EXPECT_EQ(f.two.unit->GetAttribute(0), f.shared);
        if (removed) {
            removed->Flip();
            EXPECT_EQ(f.shared->HolderCount(), 2);
            removed->Flip();
        }
        removed.reset();
        // The survivor is written with a live id and the attribute goes with
        // its last holder.
        delete RemoveObject(&f.layer, f.two.unit, false, true);
        EXPECT_FALSE(InLayer(f.layer, f.shared));
        EXPECT_EQ(f.layer.First(), nullptr);
    }
}

TEST(EditUndo, SetAttrOnASharedAttributeFreesItOnceInEitherDropOrder) {
    for (bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst);
        testing_vector::TestKinds kinds;
        SharedFixture f;
        auto* colourOne = new TestAttr(&f.layer, 1);
        auto* colourTwo = new TestAttr(&f.layer, 2);

        auto older = std::make_unique<UndoSetAttr>(f.one.unit, 0, true);
        EXPECT_TRUE(InLayer(f.layer, f.shared));  // still held by the other unit
        f.layer.Insert(colourOne);
        f.one.unit->SetAttribute(0, colourOne);
        auto newer = std::make_unique<UndoSetAttr>(f.two.unit, 0, true);
        EXPECT_FALSE(InLayer(f.layer, f.shared));  // its last holder let go
        f.layer.Insert(colourTwo);
        f.two.unit->SetAttribute(0, colourTwo);

        // Undo both, redo both: the attribute goes in and out with its holders.
        newer->Flip();
        EXPECT_TRUE(InLayer(f.layer, f.shared));
        EXPECT_FALSE(InLayer(f.layer, colourTwo));
        older->Flip();
        EXPECT_EQ(f.shared->HolderCount(), 2);
        EXPECT_FALSE(InLayer(f.layer, colourOne));
        older->Flip();
        newer->Flip();
        EXPECT_FALSE(InLayer(f.layer, f.shared));
        EXPECT_EQ(f.one.unit->GetAttribute(0), colourOne);

        if (olderFirst) {
            older.reset();
            newer.reset();
        } else {
            newer.reset();
            older.reset();
        }
        EXPECT_EQ(f.one.unit->GetAttribute(0), colourOne);
        EXPECT_EQ(f.two.unit->GetAttribute(0), colourTwo);
    }
}

TEST(EditUndo, MovesMergeAndUndoAsOneStep) {
    testing_vector::TestKinds kinds;
    Basis layer;
    auto f = AddFigure(layer, KindUnitBez, nullptr);
    delete layer.SetActive(f.points[1], false, false);
    UndoAry group;
    auto* first = new UndoMove(&layer, 3, -2);
    group.Merge(first);
    layer.MoveActivePoints(3, -2);
    auto* second = new UndoAry;
    second->Add(new UndoMove(&layer, 1, 1));
    ASSERT_TRUE(group.CanMerge(second));
    group.Merge(second);
    layer.MoveActivePoints(1, 1);
    EXPECT_EQ(group.Count(), 2);
    EXPECT_EQ(f.points[1]->position, (TmpPoint<float>{5, -1}));
    group.Flip();
    EXPECT_EQ(f.points[1]->position, (TmpPoint<float>{1, 0}));
    EXPECT_EQ(f.points[0]->position, (TmpPoint<float>{0, 0}));
    group.Flip();
    EXPECT_EQ(f.points[1]->position, (TmpPoint<float>{5, -1}));
}

TEST(EditUndo, BasisCentreComesBackUnsetAfterUndo) {
    Basis layer;
    layer.centre = {4, 5};
    UndoBasisCenter record(&layer, false, layer.centre);
    layer.hasCentre = 1;
    layer.centre = {9, 9};
    record.Flip();
    EXPECT_EQ(layer.hasCentre, 0);
    EXPECT_EQ(layer.centre, (TmpPoint<float>{9, 9}));
    record.Flip();
    EXPECT_EQ(layer.hasCentre, 1);
    EXPECT_EQ(layer.centre, (TmpPoint<float>{9, 9}));
}

TEST(EditUndo, ConvertToModeFollowsTheModeTable) {
    testing_vector::TestKinds kinds;
    // Two Bezier figures sharing a picture-frame attribute, pasted into a
    // text layer: both units go, and the shared attribute is freed once.
    {
        Basis layer;
        auto* frame = new KindAttr(&layer, KindAttrBitmapFrame);
        layer.Insert(frame);
        AddFigure(layer, KindUnitBez, frame);
        AddFigure(layer, KindUnitBez, frame);
        ConvertToMode(&layer, 3);
        EXPECT_EQ(layer.First(), nullptr);
    }
    // A mesh keeps its text and drops its colour in a text layer; a mesh
    // with no text goes. Bezier units keep their outline in mode 0 but lose
    // all attributes, which the cleanup deletes.
    {
        Basis layer;
        auto* text = new KindAttr(&layer, KindAttrString);
        auto* colour = new TestAttr(&layer, 3);
        layer.Insert(text);
        layer.Insert(colour);
        auto withText = AddFigure(layer, KindUnitMesh, text);
        withText.unit->SetAttribute(1, colour);
        auto colourOnly = AddFigure(layer, KindUnitMesh, colour);
        auto bez = AddFigure(layer, KindUnitBez, colour);
        ConvertToMode(&layer, 3);
        EXPECT_TRUE(InLayer(layer, withText.unit));
        EXPECT_EQ(withText.unit->GetAttribute(0), text);
        EXPECT_EQ(withText.unit->GetAttribute(1), nullptr);
        EXPECT_FALSE(InLayer(layer, colourOnly.unit));
        EXPECT_FALSE(InLayer(layer, bez.unit));
        EXPECT_FALSE(InLayer(layer, colour));
        EXPECT_EQ(Chain(layer).size(), 6u);  // text, four points, the mesh
    }
    {
        Basis layer;
        auto* colour = new TestAttr(&layer, 3);
        layer.Insert(colour);
        auto bez = AddFigure(layer, KindUnitBez, colour);
        auto mesh = AddFigure(layer, KindUnitMesh, nullptr);
        ConvertToMode(&layer, 0);
        EXPECT_TRUE(InLayer(layer, bez.unit));
        EXPECT_EQ(bez.unit->GetAttribute(0), nullptr);
        EXPECT_FALSE(InLayer(layer, colour));
        EXPECT_FALSE(InLayer(layer, mesh.unit));
        EXPECT_EQ(Chain(layer).size(), 5u);
    }
    // Mode -1 changes nothing; a mode outside the table keeps every unit
    // and attribute in use but still drops what no unit uses.
    const struct {
        std::int32_t mode;
        bool strayKept;
    } cases[] = {{-1, true}, {4, false}, {7, false}, {-2, false}};
    for (const auto& c : cases) {
        Basis layer;
        auto* colour = new TestAttr(&layer, 3);
        layer.Insert(colour);
        auto mesh = AddFigure(layer, KindUnitMesh, colour);
        auto* stray = new Pt(&layer, {0, 0});
        layer.Insert(stray);
        ConvertToMode(&layer, c.mode);
        EXPECT_TRUE(InLayer(layer, mesh.unit)) << c.mode;
        EXPECT_EQ(mesh.unit->GetAttribute(0), colour) << c.mode;
        EXPECT_EQ(InLayer(layer, stray), c.strayKept) << c.mode;
        EXPECT_EQ(Chain(layer).size(), c.strayKept ? 7u : 6u) << c.mode;
    }
}

}  // namespace
}  // namespace VQ::FStroke
