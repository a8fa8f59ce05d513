// A label design comes in whole or not at all. A label file the program
// saved, damaged in five bytes, dropped or loaded on a disc label and on a
// smaller one: refused with the file and the cause (never a false memory
// message), the label, its texts and its undo history unchanged, the sheet
// saved afterwards. A sweep of damaged copies of a label file through the
// drop: each is refused honestly or taken and then saved. The label-load
// and template dialogs say why a picked file cannot be taken. Undo and
// Label > Clear on a label holding a damaged block put back what was there.
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/commands/file_label_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "app/tests/damaged_sheet_support.h"
#include "document/label_files.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/undo_history.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_dialogs.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "document/sheet_records.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace damaged_label_roads_test {

using namespace app_testing;
namespace fs = std::filesystem;

constexpr char kDamaged[] = "label_damaged_taken_never_saves.vlb";
constexpr char kTinyLabel[] = "label_program_written_tiny.vlb";
constexpr char kOneFlip[] = "vls_one_flip_label_drop_crashes.vls";
constexpr char kDamagedText[] = "ﾌｧｲﾙのﾃﾞｰﾀが壊れています。";
constexpr char kMemoryText[] = "ﾒﾓﾘが不足";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DamagedLabelRoads : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(StartOnLastSheet());
        for (const char* name : {kDamaged, kTinyLabel, kOneFlip})
            fs::copy_file(fs::path("testdata/hostile") / name, DocsDir() / name);
        // The label-load dialog shows a folder of one file: the damaged one.
        fs::create_directories(Root() / "labels");
        fs::copy_file(DocsDir() / kDamaged, Root() / "labels" / kDamaged);
        app->LabelLoadFolder = Sys(Root() / "labels") + "\\";
    }
    CLabelBitmap* Label() { return Frame().CurrentLabelRecord(); }
    // Everything the user was told since the last call: messages, error
    // messages and the host's boxes.
    std::vector<std::string> Told() {
        std::vector<std::string> all = prompts.messages;
        all.insert(all.end(), prompts.errors.begin(), prompts.errors.end());
        for (const std::string& box : HostBoxes()) all.push_back(box);
        prompts.messages.clear();
        prompts.errors.clear();
        host.calls.clear();
        return all;
    }
    std::vector<std::uint8_t> LabelBytes() {
        const fs::path file = Root() / "label.vlb";
        CLabelInfoData none;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(WriteLabelFile(Sys(file), Label()->tree, &none, nullptr), 1);
        return ReadBytes(file);
    }
    bool SheetSaves(const char* name) {
        return WriteLabelSheetFile(Sys(Root() / name), Frame().SystemInfo(), Frame().LabelSheet());
    }
    void Open(const fs::path& file) {
        prompts.openAnswer = Sys(file);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
        prompts.openAnswer.clear();
        Render();
    }
    void Grab(const std::string& name) {
        Render();
        GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/damaged_label_" + QString::fromStdString(name) + ".png");
    }
};

// Dropped, and picked in File > ﾗﾍﾞﾙ読み込み, on the disc label it was saved
// from and on the smaller label of the last sheet.
TEST_F(DamagedLabelRoads, ADamagedLabelIsRefusedWithItsCauseAndTheSheetStillSaves) {
    std::string dialogSaid;
    bool okEnabled = true;
    Frame().runFileLabelDialog = [&](QWidget& w) {
        auto& dialog = dynamic_cast<file_select::CFileSelectDlg4&>(w);
        dialog.show();
        files_testing::ClickItem(dialog.Frame(), 0);
        QApplication::processEvents();
        dialogSaid = dialog.RefusalLine()->isVisible() ? dialog.RefusalLine()->text().toStdString() : "";
        okEnabled = dialog.OkButton()->isEnabled();
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/damaged_label_load_dialog.png");
        dialog.reject();
        return false;
    };
    const std::unique_ptr<LFBaseData> disc = ShippedSheet(0, "MW-CD01");
    ASSERT_NE(disc, nullptr);
    for (const bool onDisc : {true, false}) {
        SCOPED_TRACE(onDisc ? "disc label" : "smaller label");
        if (onDisc) PlaceSheet(*disc);
        Frame().LabelSheet()->labelInfos[0]->title1.Assign("Mine");
        ASSERT_TRUE(MenuItem(cmd::kLabelClear));  // one step of the user's own
        const int steps = Label()->undo.UndoCount();
        const VQ::FBitmapRoot* tree = Label()->tree;
        const std::vector<std::uint8_t> bytes = LabelBytes();
        Frame().Document().SetModifiedFlag(false);

        Told();
        DropOnWindow(DocsDir() / kDamaged);
        const std::vector<std::string> told = Told();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(Has(told[0], kDamaged)) << told[0];
        EXPECT_TRUE(Has(told[0], kDamagedText)) << told[0];
        EXPECT_FALSE(Has(told[0], kMemoryText)) << told[0];

        dialogSaid.clear();
        ASSERT_TRUE(Frame().RunCommand(cmd::kLoadLabel));
        EXPECT_TRUE(Told().empty());
        EXPECT_TRUE(Has(dialogSaid, kDamaged)) << dialogSaid;
        EXPECT_TRUE(Has(dialogSaid, kDamagedText)) << dialogSaid;
        EXPECT_FALSE(okEnabled);

        EXPECT_EQ(Label()->tree, tree);
        EXPECT_EQ(Label()->undo.UndoCount(), steps);
        EXPECT_FALSE(Label()->undo.CanRedo());
        EXPECT_STREQ(Frame().LabelSheet()->labelInfos[0]->title1.Text(), "Mine");
        EXPECT_FALSE(Frame().Document().IsModified());
        EXPECT_TRUE(LabelBytes() == bytes) << "the refused label changed the window's label";
        Grab(onDisc ? "refused_on_disc" : "refused_on_smaller");
        // File > Save writes the sheet; the step before the refusals still undoes.
        prompts.saveAnswer = Sys(DocsDir() / (onDisc ? "disc.vls" : "small.vls"));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSaveAs));
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
        EXPECT_TRUE(HostBoxes().empty()) << HostBoxes().front();
        EXPECT_EQ(Frame().Document().GetPathName(), prompts.saveAnswer);
        EXPECT_TRUE(SheetSaves("check.vls"));
        ASSERT_TRUE(MenuItem(cmd::kEditUndo));
        EXPECT_EQ(Label()->undo.UndoCount(), steps - 1);
    }
}

// Damaged copies of a label file the program wrote, one byte inverted at a
// time at a stride, each dropped on a disc label (the undamaged one first): refused naming the file (memory never
// blamed) with the label unchanged, or taken, and then the sheet saves.
TEST_F(DamagedLabelRoads, EveryDamagedCopyDroppedIsRefusedOrTakenAndSaved) {
    // The damaged file is the program's own save with five bytes inverted.
    std::vector<std::uint8_t> good = ReadBytes(DocsDir() / kDamaged);
    ASSERT_EQ(good.size(), 133675u);
    for (std::size_t at = 100000; at < 100005; ++at) good[at] ^= 0xFF;
    const fs::path copy = DocsDir() / "flipped.vlb";
    constexpr std::size_t kStride = 4441;  // thirty-one copies
    // Dropped on the disc label it was saved from, so that no fit reads it first.
    const std::unique_ptr<LFBaseData> disc = ShippedSheet(0, "MW-CD01");
    ASSERT_NE(disc, nullptr);
    PlaceSheet(*disc);
    int taken = 0, refused = 0;
    std::vector<std::size_t> unsaved, dishonest;
    for (std::size_t at = 0; at < good.size(); at += kStride) {
        std::vector<std::uint8_t> bytes = good;
        if (at > 0) bytes[at] ^= 0xFF;
        {
            std::FILE* out = std::fopen(copy.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
            std::fclose(out);
        }
        const VQ::FBitmapRoot* tree = Label()->tree;
        const int steps = Label()->undo.UndoCount();
        Told();
        DropOnWindow(copy);
        const std::vector<std::string> told = Told();
        const bool changed = Label()->tree != tree || Label()->undo.UndoCount() != steps;
        if (!told.empty()) {
            ++refused;
            if (told.size() != 1 || !Has(told[0], "flipped.vlb") || Has(told[0], kMemoryText) || changed)
                dishonest.push_back(at);
            continue;
        }
        if (!changed) {
            dishonest.push_back(at);  // neither taken nor told
            continue;
        }
        ++taken;
        if (Label()->undo.UndoCount() != steps + 1 || !SheetSaves("swept.vls")) unsaved.push_back(at);
        ASSERT_TRUE(MenuItem(cmd::kEditUndo));
        ASSERT_EQ(Label()->tree, tree) << "at " << at;
    }
    std::printf("damaged copies: %d taken and saved, %d refused\n", taken, refused);
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(unsaved.empty()) << unsaved.size() << " taken copies did not save, the first inverted at "
                                 << unsaved.front();
    EXPECT_TRUE(dishonest.empty()) << dishonest.size() << " refusals not as told, the first inverted at "
                                   << dishonest.front();
}

// A label holding a damaged kept block (an open names such a label and
// leaves it blank, so the block is damaged in memory here): Label > Cut
// leaves it (its copy fails), a label dropped on it and Label > Clear each
// undo to the label's own design, redo again, and the lists follow what the
// label shows.
TEST_F(DamagedLabelRoads, UndoOnADamagedLabelPutsBackItsDesign) {
    CLabelBitmap* label = Label();
    for (int y = 0; y < label->tree->height; ++y) {
        VQ::ChannelValues v;
        v.count = 3;
        v.values[0] = v.values[1] = static_cast<std::uint16_t>((y * 0xFFFF) / label->tree->height);
        label->tree->GetChild(0)->FillRow({0, y}, label->tree->width, v, true);
    }
    ASSERT_TRUE(DamageKeptBlock(label->tree));
    VQ::FBitmapRoot* own = label->tree;
    // Label > Cut cannot copy the damaged design, so it does not clear it either.
    Told();
    ASSERT_TRUE(MenuItem(cmd::kLabelCut));
    const std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(Has(told[0], "ﾗﾍﾞﾙのﾃﾞｰﾀが壊れています。")) << told[0];
    EXPECT_EQ(label->tree, own);
    EXPECT_EQ(label->undo.UndoCount(), 0);
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {{"dropped", [&] { DropOnWindow(DocsDir() / kTinyLabel); }},
                 {"cleared", [&] { ASSERT_TRUE(MenuItem(cmd::kLabelClear)); }}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        prompts.messages.clear();
        road.run();
        ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front();
        VQ::FBitmapRoot* replaced = label->tree;
        ASSERT_NE(replaced, own);
        ASSERT_EQ(label->undo.UndoCount(), 1);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(MenuItem(cmd::kEditUndo));
            EXPECT_EQ(label->tree, own);
            EXPECT_EQ(label->undo.UndoCount(), 0);
            EXPECT_TRUE(label->undo.CanRedo());
            if (round == 0) Grab(std::string(road.road) + "_undone");
            ASSERT_TRUE(MenuItem(cmd::kEditRedo));
            EXPECT_EQ(label->tree, replaced);
            EXPECT_EQ(label->undo.UndoCount(), 1);
            EXPECT_FALSE(label->undo.CanRedo());
        }
        ASSERT_TRUE(MenuItem(cmd::kEditUndo));
        EXPECT_EQ(label->tree, own);
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
        EXPECT_TRUE(HostBoxes().empty()) << HostBoxes().front();
        // The label's own design is damaged again: the save names it rather
        // than store the placeholder its block is drawn as.
        EXPECT_FALSE(SheetSaves("undone.vls"));
        ASSERT_EQ(HostBoxes().size(), 1u);
        EXPECT_TRUE(Has(HostBoxes()[0], "ﾗﾍﾞﾙ1のﾃﾞｰﾀが壊れているため保存できません。")) << HostBoxes()[0];
        host.calls.clear();
        label->undo.Clear();
    }
}

// A step that meets a damaged block once its good turns are spent.
class DamagedStep : public UTovUndoBase {
public:
    explicit DamagedStep(int goodTurns) : goodTurns(goodTurns) {}
    void Undo() override {
        if (goodTurns-- <= 0) throw VQ::ErrBadData;
    }
    int goodTurns;
};

// Undo and redo of a step that cannot be put back say so and why, and both
// lists stay as they were.
TEST_F(DamagedLabelRoads, AStepThatCannotBePutBackSaysWhyAndStays) {
    CLabelBitmap* label = Label();
    ASSERT_TRUE(MenuItem(cmd::kLabelClear));
    label->undo.Push(new DamagedStep(0));
    ASSERT_TRUE(MenuItem(cmd::kEditUndo));
    ASSERT_TRUE(MenuItem(cmd::kEditUndo));  // the clear, below the damaged step, is not reached
    EXPECT_EQ(Told(), std::vector<std::string>(2, "元に戻せませんでした。\nﾗﾍﾞﾙのﾃﾞｰﾀが壊れています。"));
    EXPECT_EQ(label->undo.UndoCount(), 2);
    EXPECT_FALSE(label->undo.CanRedo());
    label->undo.Clear();
    label->undo.Push(new DamagedStep(1));
    ASSERT_TRUE(MenuItem(cmd::kEditUndo));
    ASSERT_TRUE(MenuItem(cmd::kEditRedo));
    EXPECT_EQ(Told(), std::vector<std::string>(1, "やり直せませんでした。\nﾗﾍﾞﾙのﾃﾞｰﾀが壊れています。"));
    EXPECT_EQ(label->undo.UndoCount(), 0);
    EXPECT_TRUE(label->undo.CanRedo());
}

// The template dialog and the wizard: a damaged template picked shows why
// under the list, and 完了 (the wizard's next step) says which file and why
// instead of doing nothing.
TEST_F(DamagedLabelRoads, ADamagedTemplateIsNamedWithItsCause) {
    std::vector<std::uint8_t> bytes = ReadBytes(DocsDir() / kDamaged);
    bytes[10] = 'a';  // "vlb" 3.0 becomes "vla" 2.0
    bytes[16] = 2;
    const auto put = [&](const fs::path& folder) {
        fs::create_directories(folder);
        std::FILE* out = std::fopen((folder / "damaged.vla").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    };
    put(Root() / "Template" / "G" / "K" / "T");
    // The wizard looks in the genre and part folders of the current label.
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    const std::string genre = TemplateCategoryFolder(placed->category).Text();
    const std::string part = file_select::PartFolderName(placed, Frame().CurrentLabelIndex(), genre);
    fs::path wizardFolder = Root() / "Template";
    if (!genre.empty()) wizardFolder /= Utf8(genre);
    if (!part.empty()) wizardFolder /= Utf8(part);
    put(wizardFolder / "Theme");
    app->TemplateFolder = app->MaterialTemplateFolder = Sys(Root() / "Template") + "\\";

    std::string lineSaid;
    bool buttonEnabled = false, stayed = false;
    const auto look = [&](auto& dialog, QPushButton* button, const char* png) {
        lineSaid = dialog.RefusalLine()->isVisible() ? dialog.RefusalLine()->text().toStdString() : "";
        buttonEnabled = button->isEnabled();
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/damaged_label_" + png + ".png");
        button->click();
    };
    const struct {
        const char* road;
        int command;
        std::function<bool(QWidget&)> run;
    } roads[] = {{"template dialog", cmd::kFileTemplate,
                  [&](QWidget& w) {
                      auto& dialog = dynamic_cast<file_select::CFileTemplateDlg&>(w);
                      dialog.show();
                      QApplication::processEvents();
                      files_testing::Click<QPushButton>(dialog, file_select::kTemplateNext);
                      files_testing::ClickItem(dialog.Frame(), 0);
                      look(dialog, dialog.OkButton(), "template_dialog");
                      stayed = dialog.isVisible();
                      dialog.reject();
                      return false;
                  }},
                 {"wizard", cmd::kFileWizard, [&](QWidget& w) {
                      auto& dialog = dynamic_cast<file_select::CFileWizardDlg&>(w);
                      dialog.show();
                      QApplication::processEvents();
                      files_testing::ClickItem(dialog.Frame(), 0);
                      look(dialog, dialog.NextButton(), "wizard");
                      stayed = dialog.isVisible() && dialog.Page() == 0;
                      dialog.reject();
                      return false;
                  }}};
    const VQ::FBitmapRoot* tree = Label()->tree;
    const int steps = Label()->undo.UndoCount();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        Told();
        lineSaid.clear();
        stayed = buttonEnabled = false;
        Frame().runFileLabelDialog = road.run;
        ASSERT_TRUE(Frame().RunCommand(road.command));
        EXPECT_TRUE(Has(lineSaid, "damaged.vla")) << lineSaid;
        EXPECT_TRUE(Has(lineSaid, kDamagedText)) << lineSaid;
        EXPECT_TRUE(buttonEnabled);
        EXPECT_TRUE(stayed);
        const std::vector<std::string> told = Told();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(Has(told[0], "damaged.vla")) << told[0];
        EXPECT_TRUE(Has(told[0], kDamagedText)) << told[0];
        EXPECT_EQ(Label()->tree, tree);
        EXPECT_EQ(Label()->undo.UndoCount(), steps);
    }
}

}  // namespace damaged_label_roads_test
