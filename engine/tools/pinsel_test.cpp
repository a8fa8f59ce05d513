/*
 * Unit tests for the Pinsel engine and its tool objects, run through GoogleTest. Some tests build
 * a bare engine and others use HostEngine, which records what is handed to the host, such as the
 * undo groups and their owners. They check a fresh engine's defaults, the sharing of compositions
 * between engines, the choice of cursor, and how commands are switched. Further tests cover who
 * frees undo groups and dropped layers, how colours and messages pass through, and how the
 * document root is found. The last group saves and loads tool object parameter blocks through
 * in-memory archives.
 */
#include "engine/tools/pinsel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/compositions.h"
#include "engine/tools/drafter.h"
#include "engine/tools/status_info.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/tools/tool_texts.h"
#include "engine/tools/vector_edit_hooks.h"

namespace VQ {
namespace pinsel_test {

using testing_tools::FlipRecord;
using testing_tools::HostEngine;

// A vector command that logs when it is made current or withdrawn.
class LoggedPathCmd : public FStroke::Cmd {
public:
    // Appends "+" on Cancel and "-" on Deactivate, so a log such as "+-+" reads as the order of
    // the calls.
    explicit LoggedPathCmd(std::string& log) : log_(log) {}
    void Cancel(FStroke::Drafter*) override { log_ += "+"; }
    void Deactivate(FStroke::Drafter*) override { log_ += "-"; }

private:
    // Refers to the caller's string, which must outlive the command.
    std::string& log_;
};

class PathCommand : public Pinsel::Cmd {
public:
    // Several wrappers may return the same vector command, which lets the tests tell a change of
    // wrapper from a change of vector command.
    explicit PathCommand(FStroke::Cmd* path) : path_(path) {}
    FStroke::Cmd* GetPathCmd() override { return path_; }

private:
    FStroke::Cmd* path_;
};

class DragComposition : public Pinsel::Compose {
public:
    bool AllowsSelectionDrag(Pinsel*) override { return true; }
};

TEST(Pinsel, FreshEngineState) {
    Pinsel engine(nullptr, nullptr);
    ASSERT_EQ(engine.infoSlots.Count(), 4);
    for (Pinsel::Info* info : engine.infoSlots) EXPECT_NE(dynamic_cast<Pinsel::InfoEmpty*>(info), nullptr);
    EXPECT_EQ(engine.foregroundColour.mode, ColorModeRGB);
    EXPECT_EQ(engine.foregroundColour.rgb, WRGBColor(0, 0, 0, 0xFFFF));
    EXPECT_EQ(engine.backgroundColour.rgb, WRGBColor(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
    EXPECT_EQ(engine.nudgeStep, 1.0f);
    EXPECT_EQ(engine.gridX, 10.0f);
    EXPECT_EQ(engine.gridY, 10.0f);
    EXPECT_FALSE(engine.IsUndoGroupOpen());
    EXPECT_EQ(engine.mergeFloatingOnPaste, 1);
    EXPECT_EQ(engine.indexMethod, 1);
    EXPECT_EQ(engine.indexThreshold, 0x80);
    ASSERT_NE(engine.drafter, nullptr);
    EXPECT_EQ(engine.drafter->engine, &engine);
}

TEST(Pinsel, TargetAlsoBecomesGuideLayer) {
    FBitmapGroup layer(64, 64, 0);
    Pinsel engine(&layer, nullptr);
    EXPECT_EQ(engine.target, &layer);
    EXPECT_EQ(engine.guideLayer, &layer);
}

// The second engine gets the same pointers after the first is gone, so the shared compositions
// outlive any one engine.
TEST(Pinsel, EnginesShareOnePaintAndOneEraseComposition) {
    Pinsel::ComposeBitmap* paint;
    Pinsel::ComposeErase* erase;
    {
        Pinsel first(nullptr, nullptr);
        paint = first.paintComposition;
        erase = first.eraseComposition;
    }
    Pinsel second(nullptr, nullptr);
    EXPECT_EQ(second.paintComposition, paint);
    EXPECT_EQ(second.eraseComposition, erase);
    ASSERT_NE(erase->ownedLayer, nullptr);
    EXPECT_EQ(erase->ownedLayer->GetKind(), LayerKindSimpleColor);
}

// A delay of 0 makes the first CheckCancel show the indicator. The busy cursor follows the
// indicator, not the open busy state.
TEST(Pinsel, CursorIdShowsBusyOnlyWhileTheIndicatorIsUp) {
    HostEngine engine;
    engine.cursorSlots[1] = 7;
    engine.busyDelay = 0;
    engine.BusyBegin();
    EXPECT_EQ(engine.GetCursorId(), 7);  // open but not shown yet
    engine.CheckCancel();
    EXPECT_EQ(engine.GetCursorId(), Pinsel::kBusyCursor);
    engine.BusyEnd();
    EXPECT_EQ(engine.GetCursorId(), 7);
}

// The cursor comes from slot 1 while the command's composition allows no selection drag, from slot
// 0 once it does, and from slot 2 while an aid is pushed on the root. PrepareUndo then removes the
// aid and clears slot 2.
TEST(Pinsel, CursorIdPrefersTheActionThenTheSelectionDrag) {
    FBitmapRoot root(64, 64);
    HostEngine engine(&root);
    DragComposition drag;
    Pinsel::Cmd command;
    engine.command = &command;
    engine.SetModeSlot(5, 0);
    engine.SetModeSlot(1, 1);
    engine.SetModeSlot(3, 2);
    engine.SetModeSlot(9, 4);  // no such slot: ignored
    EXPECT_EQ(engine.GetCursorId(), 1);  // the command allows no drags
    command.composition = &drag;
    EXPECT_EQ(engine.GetCursorId(), 5);
    auto* aid = new Pinsel::Aid;
    root.PushAid(aid);
    EXPECT_EQ(engine.GetCursorId(), 3);
    EXPECT_EQ(engine.CurrentAid(), aid);
    EXPECT_TRUE(engine.PrepareUndo());
    EXPECT_EQ(engine.CurrentAid(), nullptr);
    EXPECT_EQ(engine.cursorSlots[2], 0);
}

// Switching from a to b keeps the same vector command, so nothing is logged and the drafter's
// cursor kind stays 0. Moving to c deactivates the old command before cancelling the new one and
// sets the cursor kind to 1. A null command then deactivates c and clears the drafter's command.
TEST(Pinsel, SetCommandSwapsTheVectorCommandOnlyWhenItChanges) {
    std::string log;
    LoggedPathCmd first(log), second(log);
    PathCommand a(&first), b(&first), c(&second);
    Pinsel engine(nullptr, nullptr);
    engine.cursorSlots[1] = 4;
    engine.SetCommand(&a, 12);
    EXPECT_EQ(a.kind, 12);
    EXPECT_EQ(engine.cursorSlots[1], 0);
    EXPECT_TRUE(engine.IsPathCommand());
    EXPECT_EQ(log, "+");
    engine.drafter->cursorKind = 0;
    engine.SetCommand(&b, 0);
    EXPECT_EQ(log, "+");  // same vector command: the drafter is left alone
    EXPECT_EQ(engine.drafter->cursorKind, 0);
    engine.SetCommand(&c, 0);
    EXPECT_EQ(log, "+-+");
    EXPECT_EQ(engine.drafter->cursorKind, 1);
    engine.SetCommand(nullptr, 0);
    EXPECT_EQ(log, "+-+-");
    EXPECT_EQ(engine.drafter->command, nullptr);
    EXPECT_FALSE(engine.IsPathCommand());
}

// The label given to the outer begin comes back as the owner of the group that the host receives.
TEST(Pinsel, SetCommandHandsAnOpenGroupToTheHost) {
    int state = 0, deleted = 0;
    HostEngine engine;
    int label = 0;
    engine.BeginUndoGroup(&label);
    engine.BeginUndoGroup(nullptr);
    engine.AddUndo(new FlipRecord(state, deleted));
    engine.SetCommand(nullptr, 0);
    EXPECT_FALSE(engine.IsUndoGroupOpen());
    EXPECT_EQ(engine.groupDepth, 0);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.owners[0], &label);
    // The open inner group went into the outer one.
    ASSERT_EQ(engine.groups[0]->Count(), 1);
    EXPECT_EQ(dynamic_cast<FBitmap::UndoAry*>(engine.groups[0]->At(0))->Count(), 1);
}

class ColourCommand : public Pinsel::Cmd {
public:
    // Each handler records which colour changed and its red value, so the tests can tell which
    // notification fired last.
    void OnForegroundColor(Pinsel* e) override { seen = "fg " + std::to_string(e->foregroundColour.rgb.red); }
    void OnBackgroundColor(Pinsel* e) override { seen = "bg " + std::to_string(e->backgroundColour.rgb.red); }
    std::string seen;
};

// Setting a colour copies its name too. Setting the foreground colour onto itself must keep the
// name.
TEST(Pinsel, ColoursAreCopiedWithNamesAndTheCommandIsTold) {
    ColourCommand command;
    Pinsel engine(nullptr, &command);
    FColor named(WRGBColor(100, 0, 0));
    named.firstName.Assign("ink");
    engine.SetForegroundColor(named);
    EXPECT_EQ(command.seen, "fg 100");
    EXPECT_STREQ(engine.foregroundColour.firstName.Text(), "ink");
    engine.SetForegroundColor(engine.foregroundColour);  // onto itself
    EXPECT_STREQ(engine.foregroundColour.firstName.Text(), "ink");
    engine.SetBackgroundColor(FColor(WRGBColor(7, 0, 0)));
    EXPECT_EQ(command.seen, "bg 7");
}

// The recording host is installed globally and removed again before its calls are read. 0xFF
// becoming 0xF8 shows that the low three key bits are cleared.
TEST(Pinsel, MessagesGoToTheHostAndReleaseTheModifierKeys) {
    Testing::RecordingHost host;
    VQGlobal::Init(&host, 0);
    Pinsel engine(nullptr, nullptr);
    engine.keyState = 0xFF;
    engine.MessageEmptySelection();
    EXPECT_EQ(engine.keyState, 0xF8);
    engine.NoteJapaneseFont();
    VQGlobal::Init(nullptr, 0);
    const auto boxes = host.CallsOf("ErrorBox");
    ASSERT_EQ(boxes.size(), 2u);
    // CP932 from the table; platform/host_texts_test.cpp reads them as the host does.
    EXPECT_EQ(boxes[0].text, Texts::EmptySelection);
    EXPECT_EQ(boxes[1].text, Texts::JapaneseFontNote);
}

// The base engine keeps the latest group; a composition ending afterwards
// must not lose it (ASan reports the leak otherwise).
TEST(Pinsel, BaseEngineKeepsOneGroupAcrossACompositionEnd) {
    // Each pass leaves the engine without a current group. The first group is freed when the
    // second replaces it, and the engine frees the second when it is destroyed.
    int state = 0, deleted = 0;
    {
        Pinsel engine(nullptr, nullptr);
        Pinsel::Compose composition;
        for (int i = 0; i < 2; ++i) {
            engine.BeginUndoGroup(nullptr);
            engine.AddUndo(new FlipRecord(state, deleted));
            composition.End(nullptr, &engine);
            EXPECT_EQ(engine.currentUndo, nullptr);
        }
        EXPECT_EQ(deleted, 1);  // the first group went when the second came
    }
    EXPECT_EQ(deleted, 2);
}

// An engine with no target and no guide layer returns nothing from EndUndoGroup and frees the
// group's record at once.
TEST(Pinsel, OffScreenEngineDropsFinishedGroups) {
    int state = 0, deleted = 0;
    TmpPinsel engine;
    EXPECT_EQ(engine.target, nullptr);
    EXPECT_EQ(engine.guideLayer, nullptr);
    engine.BeginUndoGroup(nullptr);
    engine.AddUndo(new FlipRecord(state, deleted));
    EXPECT_EQ(engine.EndUndoGroup(true), nullptr);
    EXPECT_EQ(deleted, 1);
}

// Two nested groups are still open when the engine goes out of scope, and both records must be
// freed.
TEST(Pinsel, DestroyingWithOpenGroupsFreesThem) {
    int state = 0, deleted = 0;
    {
        HostEngine engine;
        engine.BeginUndoGroup(nullptr);
        engine.AddUndo(new FlipRecord(state, deleted));
        engine.BeginUndoGroup(nullptr);
        engine.AddUndo(new FlipRecord(state, deleted));
    }
    EXPECT_EQ(deleted, 2);
}

// A layer that counts its deletion.
class CountedGroup : public FBitmapGroup {
public:
    explicit CountedGroup(int& deleted) : FBitmapGroup(8, 8, 0), deleted_(deleted) {}
    ~CountedGroup() override { ++deleted_; }

private:
    int& deleted_;
};

// The engine deletes the dropped layer even with a null first argument.
TEST(Pinsel, DropBitmapTakesTheLayer) {
    int deleted = 0;
    Pinsel engine(nullptr, nullptr);
    engine.DropBitmap(nullptr, {0, 0}, new CountedGroup(deleted));
    EXPECT_EQ(deleted, 1);
}

// The fallback is used only when there is no target. A target outside any root yields null, and
// PrepareUndo then fails.
TEST(Pinsel, RootIsTheTargetsRootElseTheFallback) {
    FBitmapRoot root(64, 64), other(64, 64);
    auto* child = new FBitmapGroup(64, 64, 0);
    root.AddChild(child, false);
    Pinsel engine(child, nullptr);
    engine.rootFallback = &other;
    EXPECT_EQ(engine.GetDocumentRoot(), &root);
    engine.target = &root;
    EXPECT_EQ(engine.GetDocumentRoot(), &root);
    engine.target = nullptr;
    EXPECT_EQ(engine.GetDocumentRoot(), &other);
    FBitmapGroup loose(8, 8, 0);
    engine.target = &loose;
    EXPECT_EQ(engine.GetDocumentRoot(), nullptr);
    EXPECT_FALSE(engine.PrepareUndo());
}

// ---- tool objects ---------------------------------------------------------------

class BlockObject : public Pinsel::Obj {
public:
    // Exposes the six bytes as the object's parameters and reports their size through the out
    // parameter.
    void* GetParamBlock(std::int32_t& size) override {
        size = sizeof(block);
        return block;
    }
    void OnParamsLoaded() override { ++loaded; }
    std::uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    int loaded = 0;
};

class PlainObject : public Pinsel::Obj {
public:
    void OnParamsLoaded() override { ++loaded; }
    int loaded = 0;
};

// Nothing is written for an object without a block, yet loading still calls OnParamsLoaded.
TEST(ToolObject, ObjectWithoutBlockWritesAndReadsNothing) {
    PlainObject object;
    BuffArc archive(16, 16);
    object.SaveParams(archive);
    EXPECT_EQ(archive.Size(), 0);
    object.LoadParams(archive);
    EXPECT_EQ(object.loaded, 1);
    EXPECT_TRUE(object.IsEmpty());
}

// The block is written raw, with no length before it: 6 bytes plus the 4-byte int make 10. Loading
// consumes exactly 6 and leaves the position at the int.
TEST(ToolObject, LoadReadsExactlyTheBlockSize) {
    BlockObject saved;
    BuffArc archive(16, 16);
    saved.SaveParams(archive);
    archive.WriteInt(0x12345678);
    ASSERT_EQ(archive.Size(), 10);
    BlockObject loaded;
    std::memset(loaded.block, 0, sizeof(loaded.block));
    archive.SetPos(0);
    loaded.LoadParams(archive);
    EXPECT_EQ(std::memcmp(loaded.block, saved.block, sizeof(saved.block)), 0);
    EXPECT_EQ(loaded.loaded, 1);
    EXPECT_EQ(archive.GetPos(), 6);
}

// The archive is only read, which is why the const bytes can be cast for MemArc. Three bytes are
// fewer than the six needed, so ErrBadData is thrown before the block or the loaded count changes.
TEST(ToolObject, ShortBlockLeavesTheSettingsAlone) {
    const std::uint8_t bytes[3] = {9, 9, 9};
    MemArc archive(const_cast<std::uint8_t*>(bytes), sizeof(bytes));
    BlockObject object;
    try {
        object.LoadParams(archive);
        FAIL() << "a short block must fail";
    } catch (Err code) {
        EXPECT_EQ(code, ErrBadData);
    }
    const std::uint8_t unchanged[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(object.block, unchanged, 6), 0);
    EXPECT_EQ(object.loaded, 0);
}

// BlocksInput follows the aid's active flag, and the other calls show what an aid does when
// nothing is overridden.
TEST(ToolObject, BaseDefaults) {
    Pinsel::Aid aid;
    Pinsel engine(nullptr, nullptr);
    EXPECT_FALSE(aid.BlocksInput());
    aid.active = 1;
    EXPECT_TRUE(aid.BlocksInput());
    EXPECT_FALSE(aid.IsDone());
    EXPECT_TRUE(aid.CanRun(&engine));
    EXPECT_EQ(aid.UndoName(), nullptr);
    EXPECT_TRUE(aid.WantsPixelCentre());
    EXPECT_FALSE(aid.TakesInput());
    EXPECT_TRUE(aid.Begin(nullptr, &engine));
    EXPECT_TRUE(aid.IsPreviewFinal(&engine));
    EXPECT_FALSE(aid.FormQuery(&engine));
    EXPECT_FALSE(aid.OnButtonDblClk(nullptr, &engine, {1, 1}, 65535, false, -1));
}

// With onCompanion set, the recorder goes to the companion and not to the target. The record has
// to be cleared from the target first, because switching does not clear it.
TEST(ToolObject, CompositionRecordsIntoItsTargetOrTheCompanion) {
    FBitmapGroup layer(64, 64, 0);
    FBitmapGroup companion(64, 64, 0);
    layer.companion = &companion;
    Pinsel engine(&layer, nullptr);
    Pinsel::Compose composition;
    int state = 0, deleted = 0;
    FlipRecord record(state, deleted);
    EXPECT_EQ(composition.GetTargetLayer(&engine), &layer);
    composition.SetTargetFlag(&engine, &record);
    EXPECT_EQ(layer.undoRecorder, &record);
    composition.SetTargetFlag(&engine, nullptr);
    composition.onCompanion = 1;
    composition.SetTargetFlag(&engine, &record);
    EXPECT_EQ(companion.undoRecorder, &record);
    EXPECT_EQ(layer.undoRecorder, nullptr);
    // Both links are reset so that neither layer still points at the record or the companion while
    // the locals are destroyed.
    companion.undoRecorder = nullptr;
    layer.companion = nullptr;
}

}  // namespace pinsel_test
}  // namespace VQ
