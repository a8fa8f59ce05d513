/*
 * Checks how a Basis keeps its selection: the active list with its undo records and listener
 * calls, the lists that RebuildSelectionLists derives from it, and the searches, copies, refits
 * and guides built on top of it. The SelectionTest fixture builds paths of straight Bezier
 * segments in which consecutive segments share one anchor Pt, so a single point can belong to two
 * units. GuideTest adds a guide list that the fixture owns. Each test changes the selection
 * through SetActive and its relatives, then compares the resulting lists element by element and in
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_guide.h"
#include "engine/vector/testing/test_units.h"

namespace VQ::FStroke {
namespace {

using namespace testing_vector;
using FPoint = TmpPoint<float>;

// Copies a BaseList into a vector so that EXPECT_EQ compares both its contents and its order, and
// prints them on failure.
std::vector<Base*> Items(const BaseList& list) { return std::vector<Base*>(list.begin(), list.end()); }

// Counts OnActiveChanged calls so tests can tell which selection calls notify the listener and
// which leave it alone.
class CountingDrafter : public Drafter {
public:
    void OnActiveChanged(Basis*, std::int32_t, std::int32_t) override { ++calls; }
    int calls = 0;
};

// A layer with helpers for paths of straight segments sharing their anchors.
class SelectionTest : public ::testing::Test {
protected:
    // Links both ways, so the layer reports to the counting drafter and the drafter can reach its
    // layer.
    SelectionTest() {
        layer.listener = &drafter;
        drafter.layer = &layer;
    }
    // Every point is inserted into the layer, so searches over the layer's objects can find it.
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    // Places the two handles at one third and two thirds of the way from a to d, so each segment
    // is a straight line. For example, (0,0) to (40,0) gets handles at about (13.33,0) and
    // (26.67,0).
    UnitBez* NewSegmentOver(Pt* a, Pt* d) {
        const FPoint s = a->position, e = d->position;
        auto* u = new UnitBez(a, NewPt({s.x + (e.x - s.x) / 3, s.y + (e.y - s.y) / 3}),
                              NewPt({s.x + 2 * (e.x - s.x) / 3, s.y + 2 * (e.y - s.y) / 3}), d, &layer);
        layer.Insert(u);
        return u;
    }
    // Consecutive segments reuse the same anchor Pt. Square(false) therefore gives three segments
    // over four anchors, and Square(true) gives four segments in which the last one ends on the
    // first anchor.
    std::vector<UnitBez*> NewPath(const std::vector<FPoint>& corners, bool closed) {
        std::vector<Pt*> anchors;
        for (FPoint c : corners) anchors.push_back(NewPt(c));
        // Appending the first anchor again makes the closing segment end on the very Pt the path
        // starts from, rather than on a copy of it.
        if (closed) anchors.push_back(anchors.front());
        std::vector<UnitBez*> units;
        for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
            units.push_back(NewSegmentOver(anchors[i], anchors[i + 1]));
            if (i > 0) units[i - 1]->InsertInPathAfter(units[i]);
        }
        // InsertInPathAfter links only neighbours in the loop above, so the closing link between
        // the last and first segment is set by hand.
        if (closed) {
            units.back()->pathNext = units.front();
            units.front()->pathPrev = units.back();
        }
        return units;
    }
    std::vector<UnitBez*> Square(bool closed) { return NewPath({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, closed); }
    // The second argument asks for no undo records. Anything SetActive still returns is deleted
    // here, so the helper never leaks.
    void Select(Base* b, bool exclusive = true) { delete layer.SetActive(b, false, exclusive); }
    // RebuildSelectionLists does nothing when nothing has changed, so setting changed first forces
    // a full rebuild.
    void Rebuild() {
        layer.changed = 1;
        layer.RebuildSelectionLists();
    }

    // Declared before layer, so it is built first and destroyed last. Any notification the layer
    // sends while it is destroyed still reaches a live drafter.
    CountingDrafter drafter;
    Basis layer;
};

// ---- changing the selection ----

TEST_F(SelectionTest, ExclusiveUnitReplacesItsActivePointsAndRecordsEachStep) {
    // Both anchors of the first segment are made active first, so that the exclusive selection has
    // two entries to displace.
    UnitBez* u = Square(false)[0];
    Select(u->points[0], false);
    Select(u->points[3], false);
    std::unique_ptr<UndoAry> records(layer.SetActive(u, true, true));
    EXPECT_EQ(Items(layer.active), std::vector<Base*>{u});
    // One UndoActiveDel for each displaced anchor, then one UndoActive for the unit itself.
    ASSERT_EQ(records->Count(), 3);
    EXPECT_EQ(typeid(*(*records)[0]), typeid(UndoActiveDel));
    EXPECT_EQ(typeid(*(*records)[1]), typeid(UndoActiveDel));
    EXPECT_EQ(typeid(*(*records)[2]), typeid(UndoActive));

    // An exclusive point of the active unit displaces the unit.
    Select(u->points[0]);
    EXPECT_EQ(Items(layer.active), std::vector<Base*>{u->points[0]});
    // Exclusive again on an active object: nothing recorded for it.
    std::unique_ptr<UndoAry> again(layer.SetActive(u->points[0], true, true));
    EXPECT_EQ(again->Count(), 0);
    EXPECT_EQ(layer.active.Count(), 1);
}

TEST_F(SelectionTest, NonExclusiveRepeatsAndDeactivateTakesOneAndNotifiesOnlyOnChange) {
    UnitBez* u = Square(false)[0];
    // The non-exclusive selection does not check for duplicates: selecting u twice leaves two
    // entries.
    Select(u, false);
    Select(u, false);
    EXPECT_EQ(layer.active.Count(), 2);
    // Deactivate removes only one of the two entries for u.
    std::unique_ptr<Undo> record(layer.Deactivate(u, true));
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(layer.active.Count(), 1);

    // One call comes from the exclusive selection and one from DeactivateAll, which gives the 2
    // below. The calls on an empty selection that follow return null and leave the count at 2.
    drafter.calls = 0;
    Select(u, true);
    delete layer.DeactivateAll(false);
    EXPECT_EQ(drafter.calls, 2);
    EXPECT_EQ(layer.Deactivate(u, true), nullptr);
    EXPECT_EQ(layer.DeactivateAll(true), nullptr);
    EXPECT_EQ(layer.ToggleActive(BaseList(), true, false), nullptr);
    EXPECT_EQ(layer.ActivateList(BaseList(), true), nullptr);
    EXPECT_EQ(drafter.calls, 2);
}

TEST_F(SelectionTest, ToggleFlipsEachObjectAndItsRecordsRestoreTheSelection) {
    std::vector<UnitBez*> path = Square(false);
    Select(path[0]);
    BaseList both;
    both.Add(path[0]);
    both.Add(path[1]);
    drafter.calls = 0;
    // path[0] is active and path[1] is not, so toggling both swaps them. Each Flip then undoes or
    // redoes the whole swap.
    std::unique_ptr<UndoAry> records(layer.ToggleActive(both, true, true));
    EXPECT_EQ(Items(layer.active), std::vector<Base*>{path[1]});
    EXPECT_GT(drafter.calls, 0);
    records->Flip();
    EXPECT_EQ(Items(layer.active), std::vector<Base*>{path[0]});
    records->Flip();
    EXPECT_EQ(Items(layer.active), std::vector<Base*>{path[1]});
}

TEST_F(SelectionTest, ActivateListAppendsAllAndUndoesAsOneRecord) {
    std::vector<UnitBez*> path = Square(false);
    BaseList list;
    for (UnitBez* u : path) list.Add(u);
    // All three units are appended, and the whole addition is undone and redone as one
    // UndoActiveAll.
    std::unique_ptr<UndoAry> records(layer.ActivateList(list, true));
    EXPECT_EQ(layer.active.Count(), 3);
    ASSERT_EQ(records->Count(), 1);
    EXPECT_EQ(typeid(*(*records)[0]), typeid(UndoActiveAll));
    records->Flip();
    EXPECT_EQ(layer.active.Count(), 0);
    records->Flip();
    EXPECT_EQ(layer.active.Count(), 3);
    // Without records nothing is returned, and the three units are appended again beside the
    // existing three, giving 6.
    EXPECT_EQ(layer.ActivateList(list, false), nullptr);
    EXPECT_EQ(layer.active.Count(), 6);
}

// ---- derived lists ----

TEST_F(SelectionTest, RebuildRunsOnlyAfterAChange) {
    UnitBez* u = Square(false)[0];
    Select(u);
    // True because Select marked the layer changed. The second call finds nothing changed, returns
    // false and leaves the hand-added marker, which gives 2.
    EXPECT_TRUE(layer.RebuildSelectionLists());
    layer.activeUnits.Add(u);  // a marker the next rebuild would clear
    EXPECT_FALSE(layer.RebuildSelectionLists());
    EXPECT_EQ(layer.ActiveUnits().Count(), 2);
    // Selecting again marks a change, so this rebuild clears the marker and the count drops back
    // to 1.
    Select(u);
    EXPECT_TRUE(layer.RebuildSelectionLists());
    EXPECT_EQ(layer.ActiveUnits().Count(), 1);
}

TEST_F(SelectionTest, AllFourCornersOfARectangleSelectItsFourSegments) {
    // Selecting each segment's first anchor activates all four corners, so both anchors of every
    // segment are active.
    std::vector<UnitBez*> path = Square(true);
    for (UnitBez* u : path) Select(u->points[0], false);
    layer.RebuildSelectionLists();
    // In the order the corners meet their segments.
    const std::vector<Base*> units{path[0], path[3], path[1], path[2]};
    EXPECT_EQ(Items(layer.ActivePointUnits()), units);
    EXPECT_EQ(layer.ActivePoints().Count(), 4);
    // Every segment of the path is itself pointed and every anchor is active, so there are no
    // companions and no idle anchors.
    EXPECT_TRUE(layer.PathCompanions().IsEmpty());
    EXPECT_TRUE(layer.IdleAnchors().IsEmpty());
    BaseList attributed;
    layer.CollectAttributedUnits(attributed);
    EXPECT_EQ(Items(attributed), units);
}

TEST_F(SelectionTest, OneSegmentOfAClosedPathMakesTheOthersCompanions) {
    std::vector<UnitBez*> path = Square(true);
    Select(path[1]);
    layer.RebuildSelectionLists();
    EXPECT_EQ(Items(layer.ActiveUnits()), std::vector<Base*>{path[1]});
    EXPECT_EQ(Items(layer.ActiveAnchors()), (std::vector<Base*>{path[1]->points[0], path[1]->points[3]}));
    // The companions are the rest of the closed path, in path order starting after the selected
    // segment and wrapping round to path[0].
    EXPECT_EQ(Items(layer.PathCompanions()), (std::vector<Base*>{path[2], path[3], path[0]}));
    // These are the two corners that the selected segment does not touch.
    EXPECT_EQ(Items(layer.IdleAnchors()), (std::vector<Base*>{path[2]->points[3], path[0]->points[0]}));
    // Only the selected segment's own handles are shown.
    EXPECT_EQ(Items(layer.ShownHandles()), (std::vector<Base*>{path[1]->points[1], path[1]->points[2]}));
    BaseList attributed;
    layer.CollectAttributedUnits(attributed);
    // The selected unit comes first, then its companions in the same order as PathCompanions.
    EXPECT_EQ(Items(attributed), (std::vector<Base*>{path[1], path[2], path[3], path[0]}));
}

TEST_F(SelectionTest, HandlesShownForAnActiveAnchorAndHiddenBetweenSelectedNeighbours) {
    std::vector<UnitBez*> path = Square(false);  // three segments
    // This anchor ends path[0] and starts path[1]. Neither segment has both anchors active, so no
    // unit counts as pointed.
    Select(path[0]->points[3]);                   // the joint of the first two
    layer.RebuildSelectionLists();
    EXPECT_TRUE(layer.ActivePointUnits().IsEmpty());
    // The handle on each side of the active joint is shown: path[0]'s second handle and path[1]'s
    // first.
    EXPECT_EQ(Items(layer.ShownHandles()), (std::vector<Base*>{path[0]->points[2], path[1]->points[1]}));
    EXPECT_EQ(layer.PathCompanions().Count(), 3);
    EXPECT_EQ(Items(layer.IdleAnchors()),
              (std::vector<Base*>{path[0]->points[0], path[1]->points[3], path[2]->points[3]}));

    Select(path[0]);
    Select(path[1], false);
    layer.RebuildSelectionLists();
    // With both neighbouring segments selected, the handles at their shared joint are hidden. Only
    // each segment's outer handle stays shown.
    EXPECT_EQ(Items(layer.ShownHandles()), (std::vector<Base*>{path[0]->points[1], path[1]->points[2]}));
    EXPECT_EQ(Items(layer.PathCompanions()), std::vector<Base*>{path[2]});
}

TEST_F(SelectionTest, MeshHandlesFollowTheirActiveAnchorOrTheWholeUnit) {
    std::vector<Pt*> pts;
    // Nine points on the x axis become the mesh's points. The test expects pts[5] to pts[8] as
    // handles and pts[0] to pts[4] as anchors.
    for (int i = 0; i < 9; ++i) pts.push_back(NewPt({float(i), 0}));
    auto* mesh = new TestUnit(&layer, KindUnitMesh, pts);
    layer.Insert(mesh);
    const std::vector<Base*> handles(pts.begin() + 5, pts.end());

    // Activating only pts[4] already shows all four handles and makes no unit pointed.
    Select(pts[4]);
    layer.RebuildSelectionLists();
    EXPECT_EQ(Items(layer.ShownHandles()), handles);
    EXPECT_TRUE(layer.ActivePointUnits().IsEmpty());

    Select(mesh);
    layer.RebuildSelectionLists();
    EXPECT_EQ(Items(layer.ShownHandles()), handles);
    EXPECT_EQ(Items(layer.ActiveAnchors()), std::vector<Base*>(pts.begin(), pts.begin() + 5));
}

TEST_F(SelectionTest, AttributedUnitsAreListedOnceAndRefreshPointedUnits) {
    std::vector<UnitBez*> path = Square(false);
    // path[2] is selected twice and both anchors of path[0] are active. The expected list still
    // holds each unit once.
    Select(path[2], false);
    Select(path[2], false);
    Select(path[0]->points[0], false);
    Select(path[0]->points[3], false);
    BaseList attributed;
    layer.CollectAttributedUnits(attributed);
    EXPECT_EQ(Items(attributed), (std::vector<Base*>{path[2], path[0], path[1]}));
    // CollectAttributedUnits refreshes pointedUnits itself; no RebuildSelectionLists call comes
    // first.
    EXPECT_EQ(Items(layer.pointedUnits), std::vector<Base*>{path[0]});
}

// Path links are read from files; a loop that bypasses the first unit
// must not keep the walk going.
TEST_F(SelectionTest, DamagedPathLinksEndTheCompanionWalk) {
    std::vector<UnitBez*> path = Square(false);
    // Points the last segment back at the middle one, forming a loop that never passes path[0]
    // again.
    path[2]->pathNext = path[1];
    Select(path[2]);
    layer.RebuildSelectionLists();
    // path[0] and path[1] each appear once, so the walk stopped when it came back to path[1].
    EXPECT_EQ(Items(layer.PathCompanions()), (std::vector<Base*>{path[0], path[1]}));
}

// ---- collections and searches ----

TEST_F(SelectionTest, ActivePointsComeWithTheirHandlesOnceAndMoveTogether) {
    std::vector<UnitBez*> path = Square(false);
    BaseList none;
    // With nothing selected, nothing is collected and MoveActivePoints reports false.
    layer.CollectActivePoints(none);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(layer.MoveActivePoints(1, 1));

    // The joint is both directly active and an anchor of the active path[0]. It is still listed
    // once, preceded by its two handles.
    Select(path[0]->points[3], false);
    Select(path[0], false);
    BaseList points;
    layer.CollectActivePoints(points);
    Pt* joint = path[0]->points[3];
    EXPECT_EQ(Items(points), (std::vector<Base*>{path[0]->points[2], path[1]->points[1], joint, path[0]->points[1],
                                                  path[0]->points[0]}));
    // The move is by (2,-1): the joint goes from (40,0) to (42,-1). path[1]'s second handle sits
    // at about (40,26.67), outside the collected list.
    EXPECT_TRUE(layer.MoveActivePoints(2, -1));
    EXPECT_EQ(joint->position.x, 42);
    EXPECT_EQ(joint->position.y, -1);
    EXPECT_EQ(path[1]->points[2]->position.x, 40);  // not selected, not moved
}

TEST_F(SelectionTest, FindPointNearSearchesPointsThenAnchorsWithinTheTolerance) {
    std::vector<UnitBez*> path = Square(false);
    // path[1] runs from (40,0) to (40,40). Only points of the selected segment can be found.
    Select(path[1]);
    struct Case {
        FPoint at;
        float tolerance;
        Pt* expected;
    } cases[] = {
        {{40, 0}, 0, path[1]->points[0]},   {{40.01f, 0}, 0, nullptr}, {{40.5f, 0.5f}, 0.5f, path[1]->points[0]},
        {{41, 39}, 1, path[1]->points[3]},  {{0, 0}, 1, nullptr},      {{40, 1.5f}, 1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer.FindPointNear(c.at, c.tolerance), c.expected) << c.at.x << "," << c.at.y;
}

TEST_F(SelectionTest, HitUnitTakesOutlineOrPathFillAndSkipsLockedUnits) {
    std::vector<UnitBez*> path = Square(true);
    Select(path[0]);
    // path[0] lies along y=0: a point 1.5 off its outline is within tolerance 2, while 2.5 off is
    // not.
    EXPECT_EQ(layer.HitUnit({1, -1.5f}, 2), path[0]);
    EXPECT_EQ(layer.HitUnit({1, -2.5f}, 2), nullptr);
    EXPECT_EQ(layer.HitUnit({20, 20}, 1), nullptr);  // no fill to hit

    // A fill attribute makes the inside of the closed path hittable, and the hit is returned as
    // the selected unit.
    auto* fill = new AttrColor;
    fill->SetFill(new CatColor);
    layer.Insert(fill);
    path[0]->SetAttr(fill, 0);
    EXPECT_EQ(layer.HitUnit({20, 20}, 1), path[0]);  // inside the closed path
    EXPECT_EQ(layer.HitUnit({60, 20}, 1), nullptr);
    // (-3,20) is 3 from path[3]'s outline along x=0, but path[3] is not selected, so it misses.
    EXPECT_EQ(layer.HitUnit({-3, 20}, 5), nullptr);  // near the outline, but of an unselected unit

    // Once locked, the unit can be hit neither by its outline nor by its fill.
    path[0]->flags |= Unit::FlagLocked;
    EXPECT_EQ(layer.HitUnit({1, -1.5f}, 2), nullptr);
    EXPECT_EQ(layer.HitUnit({20, 20}, 1), nullptr);
}

TEST_F(SelectionTest, FindUnitsMatchesNamesExactly) {
    std::vector<UnitBez*> path = Square(false);
    path[0]->SetName("-insField");
    // Differs only in the case of one letter, and is not matched.
    path[1]->SetName("-InsField");
    path[2]->SetName("-insField");
    BaseList found;
    layer.FindUnits(found, "-insField");
    EXPECT_EQ(Items(found), (std::vector<Base*>{path[0], path[2]}));

    Select(path[1]);
    BaseList attributed;
    layer.FindUnits(attributed, nullptr);
    EXPECT_EQ(attributed.Count(), 3);  // the selected unit and its companions
}

TEST_F(SelectionTest, PathHeadsListEachSelectedPathOnce) {
    std::vector<UnitBez*> open = Square(false);
    std::vector<UnitBez*> other = NewPath({{100, 0}, {140, 0}}, false);
    Select(open[1], false);
    Select(open[2], false);
    Select(other[0], false);
    BaseList heads;
    // open has two selected segments but is listed once, through its first unit open[0].
    layer.CollectPathHeads(heads);
    EXPECT_EQ(Items(heads), (std::vector<Base*>{other[0], open[0]}));
}

TEST_F(SelectionTest, DuplicationCopiesEachSelectedUnitOnceFromCurrentLists) {
    std::vector<UnitBez*> path = Square(false);
    Select(path[0], false);
    Select(path[0], false);
    Select(path[1]->points[0], false);
    Select(path[1]->points[3], false);
    layer.RebuildSelectionLists();
    // Deselected after the lists were built: the copy follows the selection as it is now.
    delete layer.Deactivate(path[1]->points[3], false);
    BaseList copies;
    layer.DuplicateSelection(copies, false);
    int units = 0;
    for (Base* b : copies) units += b->IsUnit() ? 1 : 0;
    EXPECT_EQ(units, 1);
    // The copies belong to the caller, so the test deletes them.
    for (Base* b : copies) delete b;
}

// Counts FitToText calls and returns a flag record only when records are asked for, so the test
// can count both fits and records.
class RefitUnit : public TestUnit {
public:
    RefitUnit(Basis* owner, std::vector<Pt*> pts) : TestUnit(owner, KindUnitBez, pts) {}
    Undo* FitToText(bool wantUndo, int, bool, float, float) override {
        ++fits;
        return wantUndo ? new UndoUnitFlg(this, flags) : nullptr;
    }
    int fits = 0;
};

TEST_F(SelectionTest, RefitKeepsRecordsOnlyForMainPositionsAndSkipsTheExceptedUnit) {
    RefitUnit* units[2];
    for (RefitUnit*& u : units) {
        u = new RefitUnit(&layer, {NewPt({0, 0})});
        layer.Insert(u);
        Select(u, false);
    }
    // units[1] is excepted, so only units[0] is refit and gives the single record.
    std::unique_ptr<UndoAry> records(layer.RefitUnits(true, 0, units[1], false, 0, 0));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->Count(), 1);
    EXPECT_EQ(layer.RefitUnits(true, 1, nullptr, false, 0, 0), nullptr);  // records made and dropped
    EXPECT_EQ(layer.RefitUnits(false, 0, nullptr, false, 0, 0), nullptr);
    // units[0] is refit by all three calls. units[1] misses only the first, so it has 2.
    EXPECT_EQ(units[0]->fits, 3);
    EXPECT_EQ(units[1]->fits, 2);
}

// ---- guides ----

class GuideTest : public SelectionTest {
protected:
    // The guides built into the list belong to the test, which deletes them.
    ~GuideTest() override {
        for (Guide* g : guides) delete g;
    }
    // S a selected marker, I an idle one, L a handle line, B a Bezier guide.
    std::string Kinds() const {
        // Guides of any other kind add no letter, so the string shows only these three kinds.
        std::string s;
        for (Guide* g : guides) {
            if (g->Kind() == Guide::KindPt) s += static_cast<GuidePt*>(g)->flag ? 'S' : 'I';
            if (g->Kind() == Guide::KindLine) s += 'L';
            if (g->Kind() == Guide::KindBez) s += 'B';
        }
        return s;
    }
    Array<Guide*> guides{0, kArrayGrowStep};
};

TEST_F(GuideTest, AnActiveJointShowsItsHandlesIdleAnchorsAndCompanionCurves) {
    std::vector<UnitBez*> path = Square(false);
    Pt* joint = path[0]->points[3];
    Select(joint);
    layer.BuildGuides(guides, true);
    EXPECT_EQ(Kinds(), "SLSLSIIIBBB");
    auto* line = static_cast<GuideLine*>(guides[1]);
    EXPECT_EQ(line->first, joint);
    EXPECT_EQ(line->second, path[0]->points[2]);
    EXPECT_EQ(static_cast<GuideBez*>(guides[8])->unit, path[0]);

    // Unchanged since: the list is left as it was.
    Guide* first = guides[0];
    // With false and no change since the last build, the same guide objects stay in place and the
    // count stays 11.
    layer.BuildGuides(guides, false);
    EXPECT_EQ(guides[0], first);
    EXPECT_EQ(guides.Count(), 11);

    // After a selection change, the same false call does build new guides.
    Select(path[1]);
    layer.BuildGuides(guides, false);
    EXPECT_EQ(Kinds(), "SSLSLSIIB");
}

}  // namespace
}  // namespace VQ::FStroke
