// The edit command driven with synthetic engine events: selecting, rubber
// bands, moving, resizing, rotating, segment ends, the hand-over to the
// creation command, one undo group per gesture and the live outlines.

#include "engine/vector/edit_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/testing/recording_host.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_view.h"
#include "engine/vector/vector_commands.h"

namespace VQ::FStroke {
namespace edit_command_test {

using FPoint = TmpPoint<float>;

// Each undo group the command pushes is kept here and owned, so tests can count gestures and Flip
// one back; the last cursor kind requested is stored too.
class GroupDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    void SetCursorKind(int kind) override { cursor = kind; }
    std::vector<std::unique_ptr<UndoAry>> groups;
    int cursor = 0;
};

class EditCommandTest : public ::testing::Test {
protected:
    // The view registers the layer, which is how the outline test sees view.shown grow during a
    // drag.
    void SetUp() override {
        VQGlobal::Init(&host, 0);
        drafter.layer = &layer;
        view.Register(&layer);
    }
    // The commands are locals of the test bodies and are gone by TearDown, so the Drafter's
    // pointer to one is cleared before the globals are reset.
    void TearDown() override {
        drafter.command = nullptr;
        drafter.layer = nullptr;
        VQGlobal::Init(nullptr, 0);
    }
    // provisional starts equal to the position; drags write provisional positions first (the
    // rotation test reads one mid-drag) and main positions on release.
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        p->provisional = at;
        layer.Insert(p);
        return p;
    }
    // A closed square path of four straight segments sharing their anchors.
    std::vector<UnitBez*> Square(FPoint at, float side) {
        // Corners go round in order, so Square({0,0},20) gives (0,0),(20,0),(20,20),(0,20).
        const FPoint c[4] = {at, {at.x + side, at.y}, {at.x + side, at.y + side}, {at.x, at.y + side}};
        std::vector<Pt*> anchors;
        for (const FPoint& p : c) anchors.push_back(NewPt(p));
        std::vector<UnitBez*> units;
        for (int i = 0; i < 4; ++i) {
            Pt* a = anchors[static_cast<std::size_t>(i)];
            Pt* d = anchors[static_cast<std::size_t>((i + 1) % 4)];
            // Each side runs from anchor a to the next anchor d, with two fresh control points
            // lying on those anchors, so it is straight; a square thus holds 4 anchors, 8 controls
            // and 4 units, 16 objects, the count the creation test expects for a rectangle.
            auto* u = new UnitBez(a, NewPt(a->position), NewPt(d->position), d, &layer);
            layer.Insert(u);
            if (!units.empty()) units.back()->InsertInPathAfter(u);
            units.push_back(u);
        }
        // InsertInPathAfter only chains the four in order; these two links close the ring so a
        // click on any side reaches the whole path.
        units.back()->pathNext = units.front();
        units.front()->pathPrev = units.back();
        return units;
    }
    // An open straight segment with its own four points and controls on the ends; point 0 is the
    // start and point 3 the end in the tests below.
    UnitBez* Line(FPoint a, FPoint b) {
        auto* u = new UnitBez(NewPt(a), NewPt(a), NewPt(b), NewPt(b), &layer);
        layer.Insert(u);
        return u;
    }
    // With no through points the release lands on the press point, which makes a plain click.
    void Gesture(Cmd& cmd, FPoint from, std::initializer_list<FPoint> through) {
        drafter.command = &cmd;
        drafter.ButtonDown(nullptr, from);
        FPoint last = from;
        for (FPoint p : through) drafter.Move(nullptr, last = p);
        drafter.ButtonUp(nullptr, last);
    }
    int Selected() {
        // Rebuilt first so the count reflects the active flags the gesture just set.
        layer.RebuildSelectionLists();
        return layer.ActiveUnits().Count();
    }

    Testing::RecordingHost host;
    Basis layer;
    GroupDrafter drafter;
    View view;
};

TEST_F(EditCommandTest, SelectionToolClicksShiftClicksAndRubberBands) {
    // This square spans 0..20 and is not kept; the press at (10,1) lies on its bottom side.
    Square({0, 0}, 20);
    std::vector<UnitBez*> other = Square({100, 0}, 20);
    CmdEdit2 select(nullptr, nullptr);
    Gesture(select, {10, 1}, {});
    EXPECT_EQ(Selected(), 4) << "the whole path of the unit clicked";
    drafter.KeyDown(nullptr, Drafter::kShiftKeyCode, 0);
    Gesture(select, {110, 1}, {});
    EXPECT_EQ(Selected(), 8) << "Shift adds a path";
    Gesture(select, {110, 1}, {});
    EXPECT_EQ(Selected(), 4) << "and removes a selected one";
    drafter.KeyUp(nullptr, Drafter::kShiftKeyCode);
    Gesture(select, {60, 60}, {});
    EXPECT_EQ(Selected(), 0) << "a click on empty paper deselects";
    // The band from (95,-5) to (125,25) holds all four anchors of the second square (100..120) and
    // none of the first.
    Gesture(select, {95, -5}, {{96, -4}, {125, 25}});
    EXPECT_EQ(Selected(), 4) << "the paths of the anchors inside the band";
    EXPECT_EQ(layer.ActiveUnits()[0]->PathFirst(), other[0]->PathFirst());
    // The move of (2,2) from (60,60) is too short to start a band, so it is handled like the click
    // above.
    Gesture(select, {60, 60}, {{62, 62}});
    EXPECT_EQ(Selected(), 0) << "three pixels or less is a click";
}

TEST_F(EditCommandTest, MovingTheSelectionIsOneStepWithLiveOutlines) {
    std::vector<UnitBez*> square = Square({0, 0}, 20);
    // The selection is set directly on the layer, so drafter.groups is still empty and the later
    // size check counts only the drag.
    for (UnitBez* u : square) delete layer.SetActive(u, false, false);
    CmdEdit2 select(nullptr, nullptr);
    drafter.command = &select;
    // Pressing at (10,0) and releasing at (20,5) moves by (10,5), so the corner at (0,0) ends at
    // (10,5).
    drafter.ButtonDown(nullptr, {10, 0});
    drafter.Move(nullptr, {20, 5});
    EXPECT_GT(view.shown.Count(), 0) << "outlines while dragging";
    EXPECT_EQ(square[0]->GetPoint(0)->position.x, 0.0f) << "main positions wait for the release";
    drafter.ButtonUp(nullptr, {20, 5});
    ASSERT_EQ(drafter.groups.size(), 1u);
    EXPECT_EQ(square[0]->GetPoint(0)->position.x, 10.0f);
    EXPECT_EQ(square[0]->GetPoint(0)->position.y, 5.0f);
    // Flipping the one recorded group puts the square back, which shows the whole move sits in
    // that group.
    drafter.groups[0]->Flip();
    EXPECT_EQ(square[0]->GetPoint(0)->position.x, 0.0f);

    // A tool change in the middle of a drag closes the gesture's group.
    drafter.ButtonDown(nullptr, {10, 5});
    drafter.Move(nullptr, {12, 9});
    // A drag under way keeps one group open; Deactivate runs Cancel, which has to close it and
    // clear the busy state.
    EXPECT_EQ(drafter.undoDepth, 1);
    select.Deactivate(&drafter);
    EXPECT_EQ(drafter.undoDepth, 0);
    EXPECT_FALSE(select.IsBusy());

    // A press and release without movement records nothing.
    Gesture(select, {10, 0}, {});
    // Still only the first drag's group: a press without movement leaves no empty group behind.
    EXPECT_EQ(drafter.groups.size(), 1u);
    EXPECT_EQ(drafter.undoDepth, 0);
}

TEST_F(EditCommandTest, APressThatGrabsNothingGoesToTheCreationCommand) {
    std::vector<UnitBez*> square = Square({0, 0}, 20);
    for (UnitBez* u : square) delete layer.SetActive(u, false, false);
    CmdRect rect;
    CmdEdit2 tool(nullptr, &rect);
    const int objects = layer.ObjectCount();
    // (100,100) is far from the square, so the press goes to CmdRect and a rectangle of 16 objects
    // appears.
    Gesture(tool, {100, 100}, {{150, 130}});
    EXPECT_EQ(layer.ObjectCount(), objects + 16) << "a new rectangle";
    for (UnitBez* u : square) delete layer.SetActive(u, false, false);
    Gesture(tool, {10, 0}, {{15, 0}});
    EXPECT_EQ(layer.ObjectCount(), objects + 16) << "a press on a selected unit moves it";
    // The square moved by (5,0) and now spans 5..25, so (10,5) lies inside it; with Shift the
    // press still goes to the creation command.
    EXPECT_EQ(square[0]->GetPoint(0)->position.x, 5.0f);
    drafter.KeyDown(nullptr, Drafter::kShiftKeyCode, 0);
    Gesture(tool, {10, 5}, {{40, 40}});
    EXPECT_EQ(layer.ObjectCount(), objects + 32) << "Shift always starts a new figure";
    drafter.KeyUp(nullptr, Drafter::kShiftKeyCode);
}

TEST_F(EditCommandTest, SegmentEndsResizeAndRotate) {
    // Grabbing the end at (10,0) and dragging to (10,10) moves anchor 3 and its control 2 by
    // (0,10) while the start stays.
    UnitBez* line = Line({0, 0}, {10, 0});
    delete layer.SetActive(line, false, false);
    CmdEdit2 select(nullptr, nullptr);
    Gesture(select, {10, 0}, {{10, 10}});
    EXPECT_EQ(line->GetPoint(3)->position.y, 10.0f);
    EXPECT_EQ(line->GetPoint(2)->position.y, 10.0f) << "its control point follows";
    EXPECT_EQ(line->GetPoint(0)->position.y, 0.0f);

    delete layer.DeactivateAll(false);
    // Ctrl turns the selection about the centroid of its points, Shift in
    // 45-degree steps.
    UnitBez* bar = Line({0, 0}, {20, 0});
    delete layer.SetActive(bar, false, false);
    drafter.command = &select;
    drafter.KeyDown(nullptr, Drafter::kCtrlKeyCode, 0);
    // The bar's points are (0,0),(0,0),(20,0),(20,0), centroid (10,0); the press at (20,0) starts
    // at angle 0 and radius 10.
    drafter.ButtonDown(nullptr, {20, 0});
    drafter.Move(nullptr, {11, 9});
    drafter.KeyDown(nullptr, Drafter::kShiftKeyCode, 0);
    // (11,9) is about 84 degrees from the centre; with Shift it snaps to 90, so the end at radius
    // 10 reaches (10,10) in its provisional position before release.
    drafter.Move(nullptr, {11, 9.5f});
    EXPECT_NEAR(bar->GetPoint(3)->provisional.y, 10.0f, 1e-3);
    drafter.ButtonUp(nullptr, {11, 9.5f});
    drafter.KeyUp(nullptr, Drafter::kCtrlKeyCode);
    drafter.KeyUp(nullptr, Drafter::kShiftKeyCode);
    EXPECT_NEAR(bar->GetPoint(3)->position.x, 10.0f + 10.0f * std::cos(3.14159265f / 2), 1e-3);
    EXPECT_NEAR(bar->GetPoint(3)->position.y, 10.0f, 1e-3) << "snapped to a quarter turn";
}

TEST_F(EditCommandTest, ResizingFromTheOppositeCorner) {
    // Together the two squares span the box (0,0)-(40,40); b[2] starts at the corner (40,40).
    std::vector<UnitBez*> a = Square({0, 0}, 10);
    std::vector<UnitBez*> b = Square({30, 30}, 10);
    for (UnitBez* u : a) delete layer.SetActive(u, false, false);
    for (UnitBez* u : b) delete layer.SetActive(u, false, false);
    CmdEdit2 select(nullptr, nullptr);
    // The anchor at (40, 40) is the box's corner; (0, 0) stays.
    Gesture(select, {40, 40}, {{80, 60}});
    // Dragging (40,40) to (80,60) with (0,0) fixed scales x by 2 and y by 1.5, so the corner lands
    // on (80,60) and a[0]'s start stays put.
    EXPECT_NEAR(b[2]->GetPoint(0)->position.x, 80, 1e-3);
    EXPECT_NEAR(b[2]->GetPoint(0)->position.y, 60, 1e-3);
    EXPECT_NEAR(a[0]->GetPoint(0)->position.x, 0, 1e-3);
    EXPECT_EQ(drafter.groups.size(), 1u);
}

// The concentric move about the label's centre: radial drags move along the
// ray, others turn round the centre, turning the units only when asked.
TEST_F(EditCommandTest, ConcentricMovesAreRadialOrAngular) {
    // centreX and centreY keep their default 0, so the centre is (0,0) and the line at x 100..110
    // lies on the ray along +x.
    CmdEdit2Param param;
    param.concentric = 1;
    param.angleStep = 45;
    const struct {
        bool turn;
        FPoint to;
        FPoint start, end;  // where the line's ends go
    } cases[] = {
        {false, {125, 0}, {120, 0}, {130, 0}},    // radial: out along the ray
        {false, {0, 105}, {-5, 105}, {5, 105}},   // round the centre, upright
        {true, {0, 105}, {0, 100}, {0, 110}},     // round the centre, turned
    };
    // For (125,0) the grab at (105,0) moves 20 outward along the ray; for (0,105) it turns 90
    // degrees, a multiple of the 45-degree step, and the line keeps its direction unless
    // turnConcentric turns it vertical.
    for (const auto& c : cases) {
        UnitBez* line = Line({100, 0}, {110, 0});
        // Clears the previous case's line from the selection so only the new line moves.
        delete layer.DeactivateAll(false);
        delete layer.SetActive(line, false, false);
        param.turnConcentric = c.turn ? 1 : 0;
        // A new command for each case, because the parameters are copied when it is constructed.
        CmdEdit2 tool(&param, nullptr);
        Gesture(tool, {105, 0}, {{c.to}});
        EXPECT_NEAR(line->GetPoint(0)->position.x, c.start.x, 1e-3) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(line->GetPoint(0)->position.y, c.start.y, 1e-3) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(line->GetPoint(3)->position.x, c.end.x, 1e-3) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(line->GetPoint(3)->position.y, c.end.y, 1e-3) << c.to.x << "," << c.to.y;
    }
}

}  // namespace edit_command_test
}  // namespace VQ::FStroke
