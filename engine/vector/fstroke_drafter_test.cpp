// The vector edit context: events reach the command, edits nest into one
// undo group each, and the layer-level edits undo as one step.

#include "engine/vector/fstroke_drafter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/fstroke_view.h"

namespace VQ::FStroke {
namespace fstroke_drafter_test {

using FPoint = TmpPoint<float>;

// The tests drive a TestDrafter over a real Basis, with a RecordingHost installed through
// VQGlobal::Init. LoggedCmd and LoggedAid write into one shared log, so the order of events and
// action steps is compared as a list of strings. TestDrafter keeps every filed group, and the
// tests call Flip on a group to undo it and Flip again to redo it, checking the layer after each.
class LoggedCmd : public Cmd {
public:
    explicit LoggedCmd(std::vector<std::string>& log) : log_(log) {}
    void ButtonDown(Owner, Drafter*, const Point& p) override { Add("down", p); }
    // Logging keys with each move shows which modifiers the replayed move saw.
    void Move(Owner, Drafter* d, const Point& p) override { Add("move" + std::to_string(d->keys), p); }
    void KeyDown(Owner, Drafter*, int key, int) override { log_.push_back("key " + std::to_string(key)); }
    void KeyUp(Owner, Drafter*, int key) override { log_.push_back("up " + std::to_string(key)); }
    void AidStarting() override { log_.push_back("aid starting"); }

private:
    void Add(const std::string& what, const Point& p) {
        log_.push_back(what + " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }
    std::vector<std::string>& log_;
};

// Files groups, answers the text dialog and can make the layer's
// notification fail like an engine error inside a layer edit.
class TestDrafter : public Drafter {
public:
    // The groups are owned here, so each filed UndoAry is deleted with the fixture.
    void PushUndo(Owner owner, UndoAry* undo) override {
        groups.emplace_back(undo);
        owners.push_back(owner);
    }
    // A null answer stands for Cancel; asked records what the dialog was given.
    bool EditPathText(PathTextEdit& edit) override {
        asked = edit.texts;
        if (!answer) return false;
        edit.texts = *answer;
        return true;
    }
    void OnActiveChanged(Basis*, std::int32_t, std::int32_t) override {
        // Throwing from the layer's selection notice makes an engine error occur in the middle of
        // a layer edit.
        if (failNotices) VQGlobal::Throw(ErrNoMemory);
    }
    void NoteJapaneseFont(Basis*) override { ++fontNotes; }

    std::vector<std::unique_ptr<UndoAry>> groups;
    std::vector<Owner> owners;
    std::vector<std::string> asked;
    const std::vector<std::string>* answer = nullptr;
    bool failNotices = false;
    int fontNotes = 0;
};

class LoggedAid : public Aid {
public:
    LoggedAid(std::vector<std::string>& log, std::string name, bool done) : log_(log), name_(name), done_(done) {}
    // Deletion is logged, so the tests see when RunAid frees each action.
    ~LoggedAid() override { log_.push_back(name_ + " deleted"); }
    void Apply(Drafter*) override { log_.push_back(name_ + " apply"); }
    void End(Drafter*) override { log_.push_back(name_ + " end"); }
    bool IsDone() override { return done_; }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool done_;
};

class DrafterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is installed before the layer is used.
        VQGlobal::Init(&host, 0);
        drafter.layer = &layer;
    }
    void TearDown() override {
        // Both links are cut before the members are destroyed, so neither destructor reaches the
        // other.
        drafter.layer = nullptr;
        layer.listener = nullptr;
        VQGlobal::Init(nullptr, 0);
    }
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    UnitBez* NewLine(FPoint a, FPoint b) {
        // Each end point is given twice, for the end and its handle, and the points are inserted
        // before the unit that uses them.
        auto* u = new UnitBez(NewPt(a), NewPt(a), NewPt(b), NewPt(b), &layer);
        layer.Insert(u);
        return u;
    }
    std::vector<Base*> Units() const {
        std::vector<Base*> out;
        // From First along After, the units come out oldest first.
        for (Base* b = layer.First(); b; b = layer.After(b))
            if (b->IsUnit()) out.push_back(b);
        return out;
    }

    Testing::RecordingHost host;
    Basis layer;
    TestDrafter drafter;
    std::vector<std::string> log;
};

TEST_F(DrafterTest, EventsReachTheCommandWithTheModifierBits) {
    LoggedCmd cmd(log);
    drafter.command = &cmd;
    drafter.Move(nullptr, {5, 6});
    drafter.KeyDown(nullptr, Drafter::kShiftKeyCode, 0);
    drafter.KeyUp(nullptr, Drafter::kCtrlKeyCode);
    drafter.ButtonDown(nullptr, {1, 2});
    EXPECT_EQ(drafter.keys, Drafter::KeyShift);
    // Shift sets bit 1 and the replay logs move1. Releasing Ctrl, which was never down, leaves the
    // bits unchanged.
    EXPECT_EQ(log, (std::vector<std::string>{"move0 5,6", "key 2000", "move1 5,6", "up 2001", "move1 5,6",
                                              "down 1,2"}));

    // A layer that is not editable hears nothing, not even the bookkeeping.
    log.clear();
    // With the layer read-only, lastPoint stays at 5 and Ctrl is not recorded.
    layer.editable = 0;
    drafter.Move(nullptr, {9, 9});
    drafter.KeyDown(nullptr, Drafter::kCtrlKeyCode, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(drafter.lastPoint.x, 5.0f);
    EXPECT_EQ(drafter.keys, Drafter::KeyShift);
    // The command is a local, so it is detached before it goes.
    drafter.command = nullptr;
}

TEST_F(DrafterTest, NestedGroupsPushOnceWithTheLastOwner) {
    int a = 0, b = 0;
    // The depth counts up; the inner close files nothing, and the outer close files once under &b.
    EXPECT_EQ(drafter.BeginUndo(&a), 1);
    EXPECT_EQ(drafter.BeginUndo(&b), 2);
    drafter.AddUndo(new UndoGuideDirty(&layer));
    drafter.EndUndo();
    EXPECT_TRUE(drafter.groups.empty());
    drafter.EndUndo();
    ASSERT_EQ(drafter.groups.size(), 1u);
    EXPECT_EQ(drafter.owners[0], &b);
    EXPECT_EQ(drafter.undoDepth, 0);
    // Nothing recorded: no step.
    drafter.SelectOff(&a, false);
    EXPECT_EQ(drafter.groups.size(), 1u);
    drafter.EndUndo();  // an unmatched close stays at 0
    EXPECT_EQ(drafter.undoDepth, 0);
}

TEST_F(DrafterTest, AnEngineErrorClosesTheGroupAndTheNextEditIsItsOwnStep) {
    NewLine({0, 0}, {10, 0});
    // The layer's notices reach the drafter only while it is the listener.
    layer.listener = &drafter;
    drafter.failNotices = true;
    // UndoScope's destructor closes the level while the error unwinds, so the next SelectAll files
    // exactly one group.
    EXPECT_THROW(drafter.SelectAll(nullptr, true), Err);
    EXPECT_EQ(drafter.undoDepth, 0);
    EXPECT_EQ(drafter.undoGroup, nullptr);
    drafter.failNotices = false;
    const std::size_t before = drafter.groups.size();
    drafter.SelectAll(nullptr, true);
    EXPECT_EQ(drafter.groups.size(), before + 1);
    EXPECT_EQ(drafter.undoDepth, 0);
}

TEST_F(DrafterTest, RunAidEndsActionsInTurn) {
    LoggedCmd cmd(log);
    drafter.command = &cmd;
    drafter.RunAid(new LoggedAid(log, "quick", true));
    EXPECT_EQ(drafter.aid, nullptr);
    drafter.RunAid(new LoggedAid(log, "stays", false));
    EXPECT_NE(drafter.aid, nullptr);
    drafter.RunAid(new LoggedAid(log, "next", true));
    // quick is done after Apply and is ended at once. stays remains current until the next RunAid,
    // which tells the command, then ends and deletes it before applying next.
    EXPECT_EQ(log, (std::vector<std::string>{"aid starting", "quick apply", "quick end", "quick deleted",
                                              "aid starting", "stays apply", "aid starting", "stays end",
                                              "stays deleted", "next apply", "next end", "next deleted"}));
    log.clear();
    drafter.layer = nullptr;
    // Without a layer the action is deleted without being applied, and the command is not told.
    drafter.RunAid(new LoggedAid(log, "orphan", true));
    EXPECT_EQ(log, (std::vector<std::string>{"orphan deleted"}));
    drafter.command = nullptr;
}

TEST_F(DrafterTest, SelectAllDuplicateMoveAndUndo) {
    UnitBez* first = NewLine({0, 0}, {10, 0});
    UnitBez* locked = NewLine({0, 20}, {10, 20});
    locked->flags |= Unit::FlagLocked;
    drafter.SelectAll(nullptr, true);
    layer.RebuildSelectionLists();
    // The locked line is not selected.
    EXPECT_EQ(layer.ActiveObjects().Count(), 1);
    EXPECT_EQ(layer.ActiveObjects()[0], first);

    // Copies moved by (0, 5), selected; one step that undoes to nothing new.
    const int objects = layer.ObjectCount();
    drafter.MoveActive(nullptr, {0, 5}, true, true);
    // The first group is the SelectAll; the duplication and the move file one group together.
    ASSERT_EQ(drafter.groups.size(), 2u);
    // Five new objects: the four copied points and the copied unit.
    EXPECT_EQ(layer.ObjectCount(), objects + 5);
    auto* copy = static_cast<UnitBez*>(layer.ActiveObjects()[0]);
    ASSERT_NE(copy, first);
    EXPECT_EQ(copy->GetPoint(0)->GetPosition(0).y, 5.0f);
    EXPECT_EQ(first->GetPoint(0)->GetPosition(0).y, 0.0f);
    // One Flip removes the copies and the move; a second Flip redoes both.
    drafter.groups[1]->Flip();
    EXPECT_EQ(layer.ObjectCount(), objects);
    EXPECT_EQ(first->GetPoint(0)->GetPosition(0).y, 0.0f);
    drafter.groups[1]->Flip();
    EXPECT_EQ(layer.ObjectCount(), objects + 5);

    // Select none: one step.
    drafter.SelectOff(nullptr, true);
    EXPECT_EQ(layer.ActiveObjects().Count(), 0);
    // Select none files its own third step.
    EXPECT_EQ(drafter.groups.size(), 3u);
}

TEST_F(DrafterTest, BringFrontAndSendBackKeepSelectionOrder) {
    UnitBez* a = NewLine({0, 0}, {1, 0});
    UnitBez* b = NewLine({0, 1}, {1, 1});
    UnitBez* c = NewLine({0, 2}, {1, 2});
    // The selection is c then a, the order the restack follows.
    delete layer.SetActive(c, false, false);
    delete layer.SetActive(a, false, false);
    drafter.BringFrontBehind(nullptr, false, false, true);
    EXPECT_EQ(Units(), (std::vector<Base*>{b, c, a}));
    drafter.groups.back()->Flip();
    EXPECT_EQ(Units(), (std::vector<Base*>{a, b, c}));
    drafter.groups.back()->Flip();
    drafter.BringFrontBehind(nullptr, true, false, true);
    EXPECT_EQ(Units(), (std::vector<Base*>{c, a, b}));
    drafter.groups.back()->Flip();
    EXPECT_EQ(Units(), (std::vector<Base*>{b, c, a}));
    EXPECT_EQ(a->ReferrerCount(), 0);
    EXPECT_EQ(a->GetPoint(0)->ReferrerCount(), 1) << "restacking keeps the unit on its points";
}

TEST_F(DrafterTest, PointPositionsReadAndWrittenInCollectionOrder) {
    UnitBez* line = NewLine({0, 0}, {10, 0});
    for (int i = 0; i < 4; ++i) delete layer.SetActive(line->GetPoint(i), false, false);
    Array<FPoint> positions(0, 16);
    drafter.GetActivePointPositions(positions, true, true);
    ASSERT_EQ(positions.Count(), 4);
    for (FPoint& p : positions) p.y += 3;
    // SetActivePointPositions opens no level of its own, so the test opens one.
    drafter.BeginUndo(nullptr);
    drafter.SetActivePointPositions(positions, true, true, true);
    drafter.EndUndo();
    ASSERT_EQ(drafter.groups.size(), 1u);
    EXPECT_EQ(line->GetPoint(3)->GetPosition(0).y, 3.0f);
    drafter.groups[0]->Flip();
    EXPECT_EQ(line->GetPoint(3)->GetPosition(0).y, 0.0f);
    // A list of another length changes nothing.
    positions.RemoveAt(0);
    drafter.SetActivePointPositions(positions, false, true, true);
    EXPECT_EQ(line->GetPoint(3)->GetPosition(0).y, 0.0f);
}

TEST_F(DrafterTest, EditActiveTextsThroughTheHostsDialog) {
    host.japaneseFont = true;
    delete layer.InsertString({50, 50}, "AB", nullptr, "-insField", true, false);
    // Both modifiers are set to show that a cancelled dialog still clears them.
    drafter.keys = Drafter::KeyShift | Drafter::KeyCtrl;
    drafter.EditActiveTexts(nullptr);  // cancelled
    EXPECT_EQ(drafter.asked, (std::vector<std::string>{"AB"}));
    // Cancelling records nothing.
    EXPECT_TRUE(drafter.groups.empty());
    EXPECT_EQ(drafter.keys, 0);

    const std::vector<std::string> answer{"XYZ"};
    drafter.answer = &answer;
    drafter.EditActiveTexts(nullptr);
    ASSERT_EQ(drafter.groups.size(), 1u);
    UnitMesh* mesh = nullptr;
    // The loop leaves the last unit, the only one in the layer.
    for (Base* b : Units()) mesh = static_cast<UnitMesh*>(b);
    String text;
    static_cast<AttrString*>(mesh->GetAttribute(0))->GetText(text);
    EXPECT_STREQ(text.Data(), "XYZ");
    EXPECT_EQ(mesh->name, nullptr) << "a field becomes plain text";
    // Undo restores both the text and the field name.
    drafter.groups[0]->Flip();
    static_cast<AttrString*>(mesh->GetAttribute(0))->GetText(text);
    EXPECT_STREQ(text.Data(), "AB");
    EXPECT_STREQ(mesh->name, "-insField");
}

TEST_F(DrafterTest, PickTolerancesFollowTheViewScale) {
    // Without a view the scale is 1, giving 4 and 3.
    EXPECT_EQ(drafter.PickToleranceX(), 4.0f);
    EXPECT_EQ(drafter.PickToleranceY(), 3.0f);
    View view;
    drafter.view = &view;
    view.scale = 8;
    EXPECT_EQ(drafter.PickToleranceX(), 1.0f);
    EXPECT_EQ(drafter.PickToleranceY(), 1.0f);
    view.scale = 0.5;
    EXPECT_EQ(drafter.PickToleranceX(), 8.0f);
    EXPECT_EQ(drafter.PickToleranceY(), 6.0f);
    drafter.view = nullptr;

    // Points within X, units within Y: the front-most unlocked unit.
    UnitBez* back = NewLine({0, 0}, {20, 0});
    UnitBez* front = NewLine({0, 0}, {20, 0});
    // At y = 2 the point is within a tolerance of 3 of both lines at y = 0; the newer, front one
    // wins, and once it is locked the older one does.
    EXPECT_EQ(layer.FindUnitAt({10, 2}, drafter.PickToleranceY()), front);
    front->flags |= Unit::FlagLocked;
    EXPECT_EQ(layer.FindUnitAt({10, 2}, drafter.PickToleranceY()), back);
    // At y = 9 the point is outside every unit's grown bounds.
    EXPECT_EQ(layer.FindUnitAt({10, 9}, drafter.PickToleranceY()), nullptr);
}

}  // namespace fstroke_drafter_test
}  // namespace VQ::FStroke
