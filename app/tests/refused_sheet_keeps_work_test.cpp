// A sheet or label the program refuses changes nothing the user made. A
// damaged sheet that throws only once its labels are being installed,
// opened and dropped over a sheet of six labels: the sheet, its name, its
// modified mark and every undo step stay, and File > Save writes the user's
// own sheet again. A label dropped on a sheet whose own label holds a
// damaged block replaces the design or is refused, never ends the program.
// A fault while a dropped, loaded or pasted label is installed leaves the
// label, its texts and its undo history as they were.
#include <QApplication>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_files.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_model.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace refused_sheet_keeps_work_test {

using namespace app_testing;
namespace fs = std::filesystem;

constexpr char kRefused[] = "vls_refused_open_replaces_sheet.vls";
constexpr char kOneFlip[] = "vls_one_flip_label_drop_crashes.vls";
constexpr char kTinyLabel[] = "label_program_written_tiny.vlb";
constexpr char kUnreadable[] = "このファイルは読み込むことができません";

class RefusedSheetKeepsWork : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(StartOnLastSheet());
        for (const char* name : {kRefused, kOneFlip, kTinyLabel})
            fs::copy_file(fs::path("testdata/hostile") / name, DocsDir() / name);
    }
    void TearDown() override {
        SetDesignReadyHookForTesting(nullptr);
        ShellTest::TearDown();
    }
    void Drop(const fs::path& file) { DropOnWindow(file); }
    void Open(const fs::path& file) {
        prompts.openAnswer = Sys(file);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
        prompts.openAnswer.clear();
        Render();
    }
    std::vector<std::uint8_t> LabelBytes() {
        const fs::path file = Root() / "label.vlb";
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        CLabelInfoData none;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(WriteLabelFile(Sys(file), label->tree, &none, nullptr), 1);
        return ReadBytes(file);
    }
    std::vector<int> UndoSteps() {
        std::vector<int> steps;
        for (int i = 0; i < Frame().LabelSheet()->LabelCount(); ++i)
            steps.push_back(Frame().LabelSheet()->GetLabel(i)->undo.UndoCount());
        return steps;
    }
    // The user's own work: six labels, two of them with a design dropped,
    // saved as "mine.vls", then changed once more (unsaved, undoable).
    void MakeOwnSheet() {
        ASSERT_EQ(Frame().LabelSheet()->LabelCount(), 6);
        for (int label : {0, 1}) {
            Frame().SelectLabel(label);
            Drop(DocsDir() / kTinyLabel);
        }
        prompts.saveAnswer = Sys(DocsDir() / "mine.vls");
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSave));
        ASSERT_EQ(Frame().Document().GetPathName(), prompts.saveAnswer);
        Frame().SelectLabel(0);
        Drop(DocsDir() / kTinyLabel);
        ASSERT_TRUE(Frame().Document().IsModified());
        ASSERT_EQ(UndoSteps(), (std::vector<int>{2, 1, 0, 0, 0, 0}));
        ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    }
    void Grab(const char* name) {
        Render();
        GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/refused_sheet_" + name + ".png");
    }
};

TEST_F(RefusedSheetKeepsWork, ASheetRefusedWhileItsLabelsAreInstalledLeavesTheUsersSheet) {
    MakeOwnSheet();
    const std::vector<std::uint8_t> mine = SheetBytes();
    const std::string path = Frame().Document().GetPathName();
    const fs::path refused = DocsDir() / kRefused;
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {{"opened", [&] { Open(refused); }}, {"dropped", [&] { Drop(refused); }}};
    // Its damaged label is named before anything is installed; declined,
    // the file is refused.
    host.yesNoAnswer = false;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        prompts.messages.clear();
        host.calls.clear();
        road.run();
        ASSERT_EQ(host.CallsOf("YesNoBox").size(), 1u);
        EXPECT_NE(Utf8(host.CallsOf("YesNoBox")[0].text).find("ﾗﾍﾞﾙ1のﾃﾞｰﾀが壊れています。"), std::string::npos);
        // Told which file and why; nothing else changed.
        ASSERT_EQ(prompts.messages.size(), 1u);
        const std::string& told = prompts.messages[0];
        EXPECT_NE(told.find(kRefused), std::string::npos) << told;
        EXPECT_NE(told.find(kUnreadable), std::string::npos) << told;
        EXPECT_NE(told.find("ﾃﾞｰﾀが壊れているﾗﾍﾞﾙがあるため、開きませんでした。"), std::string::npos) << told;
        EXPECT_EQ(Frame().Document().GetPathName(), path);
        EXPECT_TRUE(Frame().Document().IsModified());
        EXPECT_EQ(UndoSteps(), (std::vector<int>{2, 1, 0, 0, 0, 0}));
        EXPECT_TRUE(SheetBytes() == mine) << "the refused sheet changed the window's sheet";
        Grab(road.road);
    }
    // File > Save writes the user's six labels, not the refused file's one.
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileSave));
    EXPECT_FALSE(Frame().Document().IsModified());
    EXPECT_TRUE(ReadBytes(DocsDir() / "mine.vls") == mine);
    // The undo steps still work on the labels they were made for.
    Frame().SelectLabel(0);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(UndoSteps()[0], 1);
}

TEST_F(RefusedSheetKeepsWork, ALabelDroppedOnADamagedLabelReplacesItOrIsRefused) {
    Open(DocsDir() / kOneFlip);
    ASSERT_EQ(Frame().Document().GetPathName(), Sys(DocsDir() / kOneFlip));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    VQ::FBitmapRoot* before = label->tree;
    Drop(DocsDir() / kTinyLabel);
    if (prompts.messages.empty()) {
        EXPECT_NE(label->tree, before);
        EXPECT_EQ(label->undo.UndoCount(), 1);
        EXPECT_TRUE(Frame().Document().IsModified());
    } else {
        EXPECT_EQ(label->tree, before);
        EXPECT_EQ(label->undo.UndoCount(), 0);
    }
    Grab("one_flip_label_dropped");
    // The sheet saves and its label drops again.
    prompts.saveAnswer = Sys(DocsDir() / "saved.vls");
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileSaveAs));
    Drop(DocsDir() / kTinyLabel);
}

TEST_F(RefusedSheetKeepsWork, AFaultWhileALabelIsInstalledLeavesTheLabelAndItsUndo) {
    MakeOwnSheet();
    const fs::path folder = Root() / "labels";
    fs::create_directories(folder);
    fs::copy_file(DocsDir() / kTinyLabel, folder / kTinyLabel);
    app->LabelLoadFolder = Sys(folder) + "\\";
    PickFirstLabelFile();
    // A paste of the sheet miniature's label copy is told through the host's box.
    const auto pasted = [&] {
        ASSERT_TRUE(Frame().RunCommand(cmd::kLabelCopy));
        ASSERT_TRUE(Frame().RunCommand(cmd::kLabelPaste));
    };
    const struct {
        const char* road;
        std::function<void()> run;
        const char* named;
    } roads[] = {{"dropped", [&] { Drop(DocsDir() / kTinyLabel); }, kTinyLabel},
                 {"loaded", [&] { ASSERT_TRUE(Frame().RunCommand(cmd::kLoadLabel)); }, kTinyLabel},
                 {"pasted", pasted, "ｺﾏﾝﾄﾞの実行に失敗しました。"}};
    const auto told = [&] {
        std::vector<std::string> all = prompts.messages;
        for (const std::string& box : HostBoxes()) all.push_back(box);
        return all;
    };
    Frame().SelectLabel(0);
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    Frame().LabelSheet()->labelInfos[0]->title1.Assign("Mine");
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        VQ::FBitmapRoot* tree = label->tree;
        const std::vector<std::uint8_t> bytes = LabelBytes();
        const std::vector<int> steps = UndoSteps();
        int readied = 0;
        SetDesignReadyHookForTesting([&](int) {
            ++readied;
            throw VQ::ErrBadData;
        });
        prompts.messages.clear();
        host.calls.clear();
        road.run();
        SetDesignReadyHookForTesting(nullptr);
        EXPECT_EQ(readied, 1);
        const std::vector<std::string> messages = told();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(road.named), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("ﾗﾍﾞﾙは元のままです。"), std::string::npos) << messages[0];
        EXPECT_EQ(label->tree, tree);
        EXPECT_EQ(UndoSteps(), steps);
        EXPECT_STREQ(Frame().LabelSheet()->labelInfos[0]->title1.Text(), "Mine");
        EXPECT_TRUE(LabelBytes() == bytes);
        // Without the fault the same command replaces the design, one step more.
        prompts.messages.clear();
        host.calls.clear();
        road.run();
        EXPECT_TRUE(told().empty()) << told().front();
        EXPECT_NE(label->tree, tree);
        EXPECT_EQ(UndoSteps()[0], steps[0] + 1);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        EXPECT_EQ(label->tree, tree);
        EXPECT_STREQ(Frame().LabelSheet()->labelInfos[0]->title1.Text(), "Mine");
    }
    Grab("fault_refused");
}

}  // namespace refused_sheet_keeps_work_test
