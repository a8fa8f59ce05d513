// Event dispatch: who gets each event, the drags and nudges it starts, the
// edit-action contract and the reset after an engine error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/aid_makers.h"
#include "engine/tools/aid_path.h"
#include "engine/tools/commands.h"
#include "engine/tools/compositions.h"
#include "engine/tools/drafter.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ {
namespace {

using testing_tools::FlipRecord;
using testing_tools::HostEngine;
using Point = TmpPoint<float>;

// The records' counters outlive every record.
int recordState = 0;
int recordsDeleted = 0;

// Event points arrive already snapped, so truncating them prints them exactly.
std::string Pt(const Point& p) { return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)); }

// Logs every event it gets, with the engine's target and editKind.
class LoggedCmd : public Pinsel::Cmd {
public:
    explicit LoggedCmd(std::vector<std::string>& log) : log_(log) {}
    bool OnButtonDown(Owner, Pinsel* e, const Point& p, int, bool, int) override { return Log("cmd down", e, p); }
    bool OnButtonUp(Owner, Pinsel* e, const Point& p, int, bool, int) override { return Log("cmd up", e, p); }
    bool OnMove(Owner, Pinsel* e, const Point& p, int, bool, int) override { return Log("cmd move", e, p); }
    bool OnKeyDown(Owner, Pinsel* e, int key, int) override { return Log("cmd key " + std::to_string(key), e, {}); }
    bool OnIdle(Owner, Pinsel* e) override { return Log("cmd idle", e, {}); }
    bool OnTimer(Owner, Pinsel* e) override { return Log("cmd timer", e, {}); }
    bool IsBusy() override { return busy; }

    FBitmap* seenTarget = nullptr;
    int seenKind = -1;
    bool busy = false;
    int throwOnDown = 0;

private:
    // Key, idle and timer events are logged without a point. The target and editKind are captured
    // as the engine had them during the call.
    bool Log(const std::string& what, Pinsel* e, const Point& p) {
        log_.push_back(what + (what.find("key") == std::string::npos && what != "cmd idle" && what != "cmd timer"
                                   ? " " + Pt(p)
                                   : ""));
        seenTarget = e->target;
        seenKind = e->editKind;
        // Opens an undo group owned by this command, adds one record and throws. The engine's
        // reset must then hand over a group holding exactly that record.
        if (throwOnDown && what == "cmd down") {
            e->BeginUndoGroup(this);
            e->AddUndo(new FlipRecord(recordState, recordsDeleted));
            throw static_cast<Err>(throwOnDown);
        }
        return true;
    }
    std::vector<std::string>& log_;
};

class LoggedAid : public Pinsel::Aid {
public:
    LoggedAid(std::vector<std::string>& log, std::string name, bool input, bool doneAtStart = false)
        : log_(log), name_(std::move(name)), input_(input), doneAtStart_(doneAtStart) {}
    // Logging the deletion lets tests see when the engine frees an action it owns.
    ~LoggedAid() override { log_.push_back(name_ + " deleted"); }
    bool TakesInput() override { return input_; }
    bool WantsPixelCentre() override { return false; }
    bool CanRun(Pinsel*) override { return canRun; }
    void Start(Pinsel* e) override {
        log_.push_back(name_ + " start " + std::to_string(runCode));
        if (recordInStart) {
            e->BeginUndoGroup(owner);
            e->AddUndo(new FlipRecord(recordState, recordsDeleted));
            delete e->EndUndoGroup(true);
        }
        // A done flag set during Start makes StartAid finish and delete the action before RunAid
        // returns.
        if (doneAtStart_) done = 1;
    }
    void Finish(Pinsel* e) override {
        // The "outside" suffix appears only if Finish runs without inAidCall set. The contract
        // tests expect it never does.
        log_.push_back(name_ + " finish" + (e->inAidCall ? "" : " outside"));
    }
    bool OnButtonDown(Owner, Pinsel*, const Point& p, int, bool, int) override {
        log_.push_back(name_ + " down " + Pt(p));
        return true;
    }
    bool OnMove(Owner, Pinsel*, const Point& p, int, bool, int) override {
        log_.push_back(name_ + " move " + Pt(p));
        return true;
    }
    bool OnKeyDown(Owner, Pinsel*, int key, int) override {
        log_.push_back(name_ + " key " + std::to_string(key));
        return true;
    }
    bool OnTimer(Owner, Pinsel*) override {
        log_.push_back(name_ + " timer");
        return true;
    }

    bool canRun = true;
    bool recordInStart = false;

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool input_;
    bool doneAtStart_;
};

class DragComposition : public Pinsel::Compose {
public:
    // Tests that want drags attach this as the command's composition.
    bool AllowsSelectionDrag(Pinsel*) override { return true; }
};

// A label with one layer, the logging command and the recording stand-ins
// of the move actions.
class Dispatch : public ::testing::Test {
protected:
    // Each maker names its action after itself and its point, so the first log line shows which
    // maker ran with which code. The move makers build non-input actions that are done at start,
    // so nudge actions finish at once.
    Dispatch() : layer(new FBitmapGroup(64, 64, 0)), command(log), engine(nullptr, nullptr) {
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        engine.command = &command;
        // The recording host supplies the Caps Lock state and records the clipboard calls.
        VQGlobal::Init(&host, 0);
        AidMakers makers;
        makers.selectionMoveDrag = [this](Pinsel::Owner, TmpPoint<int> p) {
            return new LoggedAid(log, "selDrag@" + std::to_string(p.x) + "," + std::to_string(p.y), true);
        };
        makers.moveDrag = [this](Pinsel::Owner, TmpPoint<int> p) {
            return new LoggedAid(log, "moveDrag@" + std::to_string(p.x) + "," + std::to_string(p.y), true);
        };
        makers.selectionMove = [this](Pinsel::Owner, TmpPoint<int> p) {
            return new LoggedAid(log, "selMove " + std::to_string(p.x) + "," + std::to_string(p.y), false, true);
        };
        makers.move = [this](Pinsel::Owner, TmpPoint<float> p) {
            return new LoggedAid(log, "move " + std::to_string(p.x) + "," + std::to_string(p.y), false, true);
        };
        makers.moveDragAllowed = [this](Pinsel*) { return moveAllowed; };
        makers.selectionInvertAllowed = [this](Pinsel*) { return invertAllowed; };
        InstallAidMakers(makers);
    }
    ~Dispatch() override {
        // Empty makers are reinstalled because the installed lambdas capture this fixture.
        InstallAidMakers(AidMakers{});
        VQGlobal::Init(nullptr, 0);
    }

    void SelectAll() {
        root.EnsureMask(0);
        root.FillMask(0xFFFF, 0);
    }

    // The log outlives the root, whose remaining actions log as they go.
    std::vector<std::string> log;
    FBitmapRoot root{64, 64};
    FBitmap* layer;
    LoggedCmd command;
    DragComposition drag;
    HostEngine engine;
    Testing::RecordingHost host;
    bool moveAllowed = true;
    bool invertAllowed = true;
    // Used as the owner of every event and every test action.
    void* owner = &root;
};

TEST(SnapPoint, FloorsOrRoundsToPixelCentres) {
    struct Case {
        Point in;
        bool centre;
        Point out;
    } cases[] = {{{-0.5f, 2.5f}, false, {-1, 2}}, {{-0.5f, 2.5f}, true, {0, 3}},
                 {{-1.7f, 0.49f}, true, {-2, 0}}, {{3.0f, -3.0f}, false, {3, -3}}};
    for (const Case& c : cases) {
        Point out;
        SnapPoint(out, c.in, c.centre);
        EXPECT_EQ(out.x, c.out.x) << c.in.x << " " << c.centre;
        EXPECT_EQ(out.y, c.out.y) << c.in.y << " " << c.centre;
    }
}

TEST_F(Dispatch, CommandGetsSnappedEventsWithItsKind) {
    command.kind = 17;
    // The command asks for centre rounding: 2.6 becomes 3, and later 5.5 becomes 6 while 4.4 stays
    // 4.
    engine.ButtonDown(owner, {2.6f, 3.2f}, 65535, false, -1);
    EXPECT_EQ(command.seenKind, 17);
    engine.Move(owner, {4.4f, 5.5f}, 65535, false, -1);
    engine.ButtonUp(owner, {4.4f, 5.5f}, 65535, false, -1);
    engine.KeyDown(owner, 65, 1);
    engine.Idle(owner);
    engine.Timer(owner);
    EXPECT_EQ(log, (std::vector<std::string>{"cmd down 3,3", "cmd move 4,6", "cmd up 4,6", "cmd key 65", "cmd idle",
                                             "cmd timer"}));
}

TEST_F(Dispatch, PressWithoutGuideLayerReachesNobody) {
    // Without a guide layer every pointer entry returns before dispatch. savedTarget stays null
    // because RedirectTarget clears it.
    engine.guideLayer = nullptr;
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
    engine.ButtonUp(owner, {1, 1}, 65535, false, -1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(engine.savedTarget, nullptr);
}

TEST_F(Dispatch, InputActionTakesEventsBeforeTheCommand) {
    // The action's run code 7 becomes editKind whenever it gets an event.
    engine.RunAid(new LoggedAid(log, "aid", true), 7);
    log.clear();
    engine.ButtonDown(owner, {2.6f, 3.2f}, 65535, false, -1);
    EXPECT_EQ(engine.editKind, 7);
    engine.Move(owner, {2.6f, 3.2f}, 65535, false, -1);
    engine.KeyDown(owner, 65, 1);
    engine.Timer(owner);
    // The action asks for floor, not centre.
    EXPECT_EQ(log, (std::vector<std::string>{"aid down 2,3", "aid move 2,3", "aid key 65", "aid timer"}));
    // An action that takes no input lets the command have the events.
    engine.RunAid(new LoggedAid(log, "quiet", false), 0);
    log.clear();
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
    EXPECT_EQ(log, (std::vector<std::string>{"cmd down 1,1"}));
}

TEST_F(Dispatch, PressStartsDragsByCapsLockAndHit) {
    command.composition = &drag;
    SelectAll();
    struct Case {
        bool caps, invertAllowed;
        const char* started;
    } cases[] = {{true, true, "selDrag@2,3 start 1"}, {false, true, "moveDrag@2,3 start 2"},
                 {true, false, "moveDrag@2,3 start 2"}};
    for (const Case& c : cases) {
        log.clear();
        host.capsLock = c.caps;
        invertAllowed = c.invertAllowed;
        // Retires the input-taking drag left by the previous case, so it cannot swallow this
        // press.
        engine.RunAid(nullptr, 0);
        log.clear();
        engine.ButtonDown(owner, {2.9f, 3.9f}, 65535, false, -1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], c.started) << c.caps << c.invertAllowed;
        // The drag action stays current, so cursor slot 2 reads 1.
        EXPECT_EQ(engine.cursorSlots[2], 1);
    }
    // capsLockInverted turns the meaning round.
    engine.RunAid(nullptr, 0);
    log.clear();
    host.capsLock = false;
    invertAllowed = true;
    // Host off with inversion set reads as Caps Lock on.
    engine.capsLockInverted = 1;
    engine.ButtonDown(owner, {2, 3}, 65535, false, -1);
    EXPECT_EQ(log[0], "selDrag@2,3 start 1");
}

TEST_F(Dispatch, PressOnAFloatingLayerStartsCodeThree) {
    command.composition = &drag;
    auto* floating = new FBitmapSimpleColor(WRGBColor(0, 0, 0, 0xFFFF));
    floating->width = floating->height = 8;
    layer->AddChild(floating, false);
    root.AddActiveChild(floating, false);
    // Hitting a floating child starts code 3. With no action current before, editKind also becomes
    // 3.
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "moveDrag@1,1 start 3");
    EXPECT_EQ(engine.editKind, 3);
}

TEST_F(Dispatch, NoDragWithoutHitOrPermission) {
    command.composition = &drag;
    // Three refusals in turn: no selection hit, a busy command, and disabled drags. Each press
    // falls through to the command.
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);  // nothing selected
    SelectAll();
    command.busy = true;
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
    command.busy = false;
    engine.dragsDisabled = 1;
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
    EXPECT_EQ(log, (std::vector<std::string>(3, "cmd down 1,1")));
    EXPECT_EQ(engine.CurrentAid(), nullptr);
}

TEST_F(Dispatch, MoveShowsTheDragCursorOverTheSelection) {
    command.composition = &drag;
    engine.Move(owner, {1, 1}, 65535, false, -1);
    EXPECT_EQ(engine.cursorSlots[0], 0);
    SelectAll();
    engine.Move(owner, {1, 1}, 65535, false, -1);
    // Over a selected pixel with drags possible, the move sets cursor slot 0 to 5.
    EXPECT_EQ(engine.cursorSlots[0], 5);
}

TEST_F(Dispatch, ArrowsNudgeByModifiersAndCapsLock) {
    struct Case {
        std::uint8_t keys;
        bool caps;
        float step;
        int key;
        const char* started;
    } cases[] = {
        {0, false, 1, Pinsel::kKeyRight, "move 1.000000,0.000000 start 6"},
        {Pinsel::kShiftHeld, false, 1, Pinsel::kKeyRight, "move 10.000000,0.000000 start 6"},
        {Pinsel::kCtrlHeld, false, 1, Pinsel::kKeyLeft, "move -5.000000,0.000000 start 6"},
        {Pinsel::kShiftHeld | Pinsel::kCtrlHeld, false, 1, Pinsel::kKeyUp, "move 0.000000,-50.000000 start 6"},
        {Pinsel::kShiftHeld, true, 0.25f, Pinsel::kKeyDown, "selMove 0,2 start 5"},
        {0, true, 0.5f, Pinsel::kKeyRight, "selMove 0,0 start 5"},
    };
    for (const Case& c : cases) {
        log.clear();
        host.capsLock = c.caps;
        engine.nudgeStep = c.step;
        engine.keyState = c.keys;
        engine.KeyDown(owner, c.key, 1);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], c.started);
        EXPECT_EQ(log.back(), "cmd key " + std::to_string(c.key));  // the command still gets the key
        EXPECT_EQ(engine.CurrentAid(), nullptr);
    }
    // Caps Lock without the invert check does nothing; a blocking action stops nudges.
    log.clear();
    invertAllowed = false;
    engine.KeyDown(owner, Pinsel::kKeyRight, 1);
    // With inverting refused, Caps Lock stops the nudge and only the command logs the key.
    EXPECT_EQ(log, (std::vector<std::string>{"cmd key 2004"}));
    host.capsLock = false;
    auto* blocking = new LoggedAid(log, "blocking", false);
    blocking->active = 1;
    // This action takes no input, so InputAid gives null and the command still gets the key.
    engine.RunAid(blocking, 0);
    log.clear();
    engine.KeyDown(owner, Pinsel::kKeyRight, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"cmd key 2004"}));
}

TEST_F(Dispatch, ModifierKeysSetAndClearTheirBits) {
    engine.KeyDown(owner, Pinsel::kKeyShift, 1);
    engine.KeyDown(owner, Pinsel::kKeyCtrl, 1);
    engine.KeyDown(owner, Pinsel::kKeyTab, 1);
    // Each modifier key sets its own bit; releasing Ctrl clears only its bit.
    EXPECT_EQ(engine.keyState, Pinsel::kShiftHeld | Pinsel::kCtrlHeld | Pinsel::kTabHeld);
    engine.KeyUp(owner, Pinsel::kKeyCtrl, 1);
    EXPECT_EQ(engine.keyState, Pinsel::kShiftHeld | Pinsel::kTabHeld);
}

TEST_F(Dispatch, ErrorInAGestureResetsAndHandsThePartialGroupOver) {
    for (int code : {ErrCancelled, ErrNoMemory}) {
        engine.groups.clear();
        command.throwOnDown = code;
        engine.composition = &drag;
        // Only supplies a non-null pointer for the reset to clear.
        engine.pendingForm = reinterpret_cast<Pinsel::FormBase*>(&drag);
        engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
        EXPECT_FALSE(engine.IsUndoGroupOpen());
        EXPECT_EQ(engine.groupDepth, 0);
        ASSERT_EQ(engine.groups.size(), 1u);
        EXPECT_EQ(engine.groups[0]->Count(), 1);
        // The partial group belongs to the command, which opened it before throwing.
        EXPECT_EQ(engine.owners.back(), &command);
        EXPECT_EQ(engine.composition, nullptr);
        EXPECT_EQ(engine.pendingForm, nullptr);
    }
}

class PaintLike : public Pinsel::Compose {
public:
    bool PaintsRaster() const override { return true; }
};

TEST_F(Dispatch, PaintGoesToTheVisibleFloatingChildForOneEvent) {
    PaintLike paint;
    command.composition = &paint;
    auto* hidden = new FBitmapGroup(64, 64, 0);
    hidden->visible = false;
    auto* floating = new FBitmapGroup(64, 64, 0);
    layer->AddChild(hidden, false);
    layer->AddChild(floating, false);
    root.AddActiveChild(hidden, false);
    root.AddActiveChild(floating, false);
    // The hidden child is skipped and the visible floating one becomes target for this event only;
    // afterwards target is layer again.
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
    EXPECT_EQ(command.seenTarget, floating);
    EXPECT_EQ(engine.target, layer);
    // Not for a command that paints no raster pixels.
    command.composition = &drag;
    // This composition paints no raster pixels, so no redirection happens.
    engine.ButtonDown(owner, {40, 40}, 65535, false, -1);
    EXPECT_EQ(command.seenTarget, layer);
}

class FormatDrafter : public Pinsel::Drafter {
public:
    using Pinsel::Drafter::Drafter;
    void RenderFormat(Owner, std::uint32_t format) override { formats.push_back(format); }
    std::vector<std::uint32_t> formats;
};

TEST_F(Dispatch, DelayedClipboardFormatsRenderTheFirstCopy) {
    auto* drafter = new FormatDrafter(&engine);
    // The engine's own drafter is replaced, and the old one is deleted here.
    delete engine.drafter;
    engine.drafter = drafter;
    // Even with nothing copied, the drafter still gets format 7, which is why formats ends with
    // two entries.
    EXPECT_FALSE(engine.RenderClipboardFormat(owner, 7));  // nothing copied
    EXPECT_FALSE(engine.RenderAllClipboardFormats(owner, nullptr));
    engine.clipboardLayers.Add(new FBitmapGroup(8, 8, 0));
    EXPECT_TRUE(engine.RenderClipboardFormat(owner, 7));
    EXPECT_TRUE(engine.RenderAllClipboardFormats(owner, nullptr));
    EXPECT_EQ(drafter->formats, (std::vector<std::uint32_t>{7, 7}));
    ASSERT_EQ(host.CallsOf("RenderBitmapFormat").size(), 1u);
    EXPECT_EQ(host.CallsOf("RenderBitmapFormat")[0].args, (std::vector<std::int64_t>{1, 7}));
    ASSERT_EQ(host.CallsOf("CopyBitmap").size(), 1u);
    EXPECT_EQ(host.CallsOf("CopyBitmap")[0].args[2], 0);  // without the program's own format
}

// ---- the edit-action contract -------------------------------------------------------

TEST_F(Dispatch, ActionDoneInStartLeavesNothingAndOneGroup) {
    // Done in Start, so StartAid's loop finishes the action inside an action call and deletes it.
    // The group it completed stays with its owner.
    auto* aid = new LoggedAid(log, "once", false, true);
    aid->owner = owner;
    aid->recordInStart = true;
    engine.RunAid(aid, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"once start 0", "once finish", "once deleted"}));
    EXPECT_EQ(engine.CurrentAid(), nullptr);
    EXPECT_EQ(engine.cursorSlots[2], 0);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.owners[0], owner);
    EXPECT_FALSE(engine.inAidCall);
}

TEST_F(Dispatch, ReplacedInteractiveActionIsFinishedFirst) {
    engine.RunAid(new LoggedAid(log, "first", true), 3);
    EXPECT_EQ(engine.cursorSlots[2], 1);
    EXPECT_EQ(engine.editKind, 3);
    // The first action is finished and deleted before the second starts, and editKind follows the
    // new code 2.
    engine.RunAid(new LoggedAid(log, "second", true), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"first start 3", "first finish", "first deleted", "second start 2"}));
    EXPECT_EQ(engine.CurrentAid()->runCode, 2);
    engine.RunAid(nullptr, 0);
    EXPECT_EQ(engine.CurrentAid(), nullptr);
    EXPECT_EQ(engine.cursorSlots[2], 0);
}

TEST_F(Dispatch, SubsidiaryActionRunsAboveTheCurrentOne) {
    engine.RunAid(new LoggedAid(log, "outer", true), 4);
    // StartAid pushes above "outer" without retiring it. "inner" is done at start, so it is popped
    // at once and "outer" stays current.
    engine.StartAid(new LoggedAid(log, "inner", false, true), 0);
    EXPECT_EQ(engine.editKind, 4);  // an action was current already
    EXPECT_EQ(engine.CurrentAid()->runCode, 4);
    EXPECT_EQ(log.back(), "inner deleted");
}

TEST_F(Dispatch, ActionThatCannotRunIsFinishedAtTheNextLookUp) {
    auto* aid = new LoggedAid(log, "gone", true);
    engine.RunAid(aid, 2);
    // On the next press InputAid retires the action, then the command gets the event.
    aid->canRun = false;
    log.clear();
    engine.ButtonDown(owner, {1, 1}, 65535, false, -1);
    EXPECT_EQ(log, (std::vector<std::string>{"gone finish", "gone deleted", "cmd down 1,1"}));
    EXPECT_EQ(engine.InputAid(), nullptr);
}

class FailingStart : public LoggedAid {
public:
    using LoggedAid::LoggedAid;
    void Start(Pinsel* e) override {
        // Opens a group and adds a record before throwing, so the reset must hand that partial
        // group over.
        e->BeginUndoGroup(owner);
        e->AddUndo(new FlipRecord(recordState, recordsDeleted));
        throw ErrCancelled;
    }
};

TEST_F(Dispatch, ErrorOutOfStartKeepsTheActionAndHandsTheGroupOver) {
    auto* aid = new FailingStart(log, "failing", true);
    aid->owner = owner;
    engine.RunAid(aid, 0);
    // Pushed before Start, so the throwing action stays current until the RunAid(nullptr) below
    // retires it.
    EXPECT_EQ(engine.CurrentAid(), aid);
    EXPECT_FALSE(engine.IsUndoGroupOpen());
    EXPECT_EQ(engine.groups.size(), 1u);
    EXPECT_FALSE(engine.inAidCall);
    engine.RunAid(nullptr, 0);
    EXPECT_EQ(log.back(), "failing deleted");
}

TEST_F(Dispatch, NoRootMeansNoActionAndNoLeak) {
    FBitmapGroup loose(8, 8, 0);
    engine.target = &loose;
    // The loose group has no document root, so RunAid only deletes the incoming action.
    engine.RunAid(new LoggedAid(log, "orphan", true), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"orphan deleted"}));
}

class CountedVectorAid : public FStroke::Aid {
public:
    CountedVectorAid(std::vector<std::string>& log) : log_(log) {}
    ~CountedVectorAid() override { log_.push_back("vector deleted"); }
    void Apply(FStroke::Drafter*) override {
        log_.push_back("vector apply");
        // Done after one Apply, so the wrapper's action finishes at once.
        done = 1;
    }
    void End(FStroke::Drafter*) override { log_.push_back("vector end"); }

private:
    std::vector<std::string>& log_;
};

TEST_F(Dispatch, AidPathHandsItsVectorActionToTheDrafter) {
    // Vector actions run only on an editable vector layer.
    FStroke::Basis vectorLayer;
    engine.drafter->layer = &vectorLayer;
    engine.RunAid(new AidPathLock(owner, new CountedVectorAid(log)), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"vector apply", "vector end", "vector deleted"}));
    EXPECT_EQ(engine.CurrentAid(), nullptr);
    log.clear();
    engine.RunAid(new AidPathNewString(owner, nullptr), 0);  // null: done without effect
    EXPECT_EQ(engine.CurrentAid(), nullptr);
    { AidPathArrange never(owner, new CountedVectorAid(log)); }
    EXPECT_EQ(log, (std::vector<std::string>{"vector deleted"}));
    engine.drafter->layer = nullptr;
    log.clear();
    // Without a drafter layer the vector action is deleted without being applied.
    engine.RunAid(new AidPathLock(owner, new CountedVectorAid(log)), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"vector deleted"})) << "no layer: deleted unapplied";
}

// ---- commands ---------------------------------------------------------------------

class LoggedUI : public Pinsel::UI {
public:
    bool OnButtonDown(Owner, Pinsel*, const Point&, int, bool, int) override { return ++presses, true; }
    bool WantsPixelCentre(Pinsel::FormBase*) override { return false; }
    int presses = 0;
};

TEST(Commands, RasterCommandForwardsOnlyWithAllParts) {
    Pinsel engine(nullptr, nullptr);
    LoggedUI ui;
    Pinsel::FormBase form;
    DragComposition composition;
    Pinsel::CmdStd missingForm(&composition, &ui, nullptr);
    // Without a form the command refuses and changes neither pendingForm nor composition.
    EXPECT_FALSE(missingForm.OnButtonDown(nullptr, &engine, {1, 1}, 65535, false, -1));
    EXPECT_EQ(engine.pendingForm, nullptr);
    EXPECT_EQ(engine.composition, nullptr);
    EXPECT_EQ(ui.presses, 0);
    Pinsel::CmdStd full(&composition, &ui, &form);
    // With every part present, the press reaches the UI and the command records its form and
    // composition on the engine.
    EXPECT_TRUE(full.OnButtonDown(nullptr, &engine, {1, 1}, 65535, false, -1));
    EXPECT_EQ(ui.presses, 1);
    EXPECT_EQ(engine.pendingForm, &form);
    EXPECT_EQ(engine.composition, &composition);
    EXPECT_FALSE(full.WantsPixelCentre());
    ui.busy = 1;
    EXPECT_TRUE(full.IsBusy());
    EXPECT_EQ(full.GetUI(), &ui);
    EXPECT_EQ(full.GetForm(), &form);
}

struct DeletedCmd : FStroke::Cmd {
    explicit DeletedCmd(int& n) : n(n) {}
    ~DeletedCmd() override { ++n; }
    int& n;
};

TEST(Commands, RasterPaintAndPathCommandAcrossKinds) {
    Pinsel::ComposeBitmap paint;
    Pinsel::ComposeErase erase;
    DragComposition selectionLike;
    Pinsel::CmdStd a(&paint, nullptr, nullptr), b(&erase, nullptr, nullptr), c(&selectionLike, nullptr, nullptr),
        d(nullptr, nullptr, nullptr);
    // Paint and erase compositions count as raster paint; a selection-like composition or none
    // does not.
    EXPECT_TRUE(a.IsRasterPaint());
    EXPECT_TRUE(b.IsRasterPaint());
    EXPECT_FALSE(c.IsRasterPaint());
    EXPECT_FALSE(d.IsRasterPaint());
    EXPECT_FALSE(a.HasPathCmd());
    int deleted = 0;
    {
        CmdPathRect rect(new DeletedCmd(deleted));
        CmdPathEdit2 edit(new DeletedCmd(deleted));
        EXPECT_TRUE(rect.HasPathCmd());
        EXPECT_TRUE(edit.HasPathCmd());
        EXPECT_FALSE(rect.IsRasterPaint());
        EXPECT_FALSE(rect.AllowsSelectionDrag(nullptr));
    }
    // Each path command wrapper deletes the command it was given when it goes out of scope.
    EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace VQ
