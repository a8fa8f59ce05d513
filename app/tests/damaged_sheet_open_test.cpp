// A sheet whose stored label is damaged is told at its open, before anything
// of it is drawn half: the damaged labels are named and the sheet opens with
// them blank, or the window stays as it was. A print file is replaced only
// whole, printing never marks a sheet changed, the title names a sheet from
// its first save whichever road started it, and a label file refused for
// its cost says so.
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTest>

#include <lzma.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/furniture/start_panel.h"
#include "app/tests/app_test_support.h"
#include "app/tests/damaged_sheet_support.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/mode_select.h"
#include "platform/testing/file_size_limit.h"
#include "sheets/label_printing.h"
#include "sheets/paper_select_dlg.h"
#include "sheets/print_tool_bar.h"
#include "sheets/tov_preview_view.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace damaged_sheet_open_test {

using namespace app_testing;
namespace fs = std::filesystem;

constexpr char kSaveQuestion[] = "への変更を保存しますか?";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DamagedSheetOpen : public DamagedSheetTest {
protected:
    std::vector<std::string> YesNoQuestions() {
        std::vector<std::string> texts;
        for (const auto& call : host.CallsOf("YesNoBox")) texts.push_back(Utf8(call.text));
        return texts;
    }
    void Open(const fs::path& file) {
        prompts.openAnswer = Sys(file);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
        prompts.openAnswer.clear();
    }
};

TEST_F(DamagedSheetOpen, TheDamagedLabelIsNamedAndTheRestOpensOrTheWindowStays) {
    ASSERT_TRUE(StartOnLastSheet());
    const fs::path good = DocsDir() / "disc.vls", damaged = DocsDir() / "disc damaged.vls";
    WriteDamagedTwoLabelSheet(good, damaged);
    CLabelFormData* model = Frame().LabelSheet();
    VQ::FBitmapRoot* before[] = {model->GetLabel(0)->tree, model->GetLabel(1)->tree};
    const int width = before[1]->width, height = before[1]->height;
    host.calls.clear();

    // Declined: the window keeps its sheet, its file and its labels; the
    // refusal says why.
    host.yesNoAnswer = false;
    Open(damaged);
    std::vector<std::string> asked = YesNoQuestions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(Has(asked[0], "disc damaged.vls\nﾗﾍﾞﾙ2のﾃﾞｰﾀが壊れています。\nﾗﾍﾞﾙ2を空にして開きますか?")) << asked[0];
    EXPECT_FALSE(Has(asked[0], "ﾗﾍﾞﾙ1")) << asked[0];
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(good));
    EXPECT_EQ(model->GetLabel(0)->tree, before[0]);
    EXPECT_EQ(model->GetLabel(1)->tree, before[1]);
    EXPECT_FALSE(Frame().Document().IsModified());
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_TRUE(Has(prompts.messages.back(), "開きませんでした")) << prompts.messages.back();

    // Accepted: label 1 as saved, label 2 blank at its size, the document
    // the damaged file's and unchanged until the user changes it.
    host.calls.clear();
    host.yesNoAnswer = true;
    Open(damaged);
    ASSERT_EQ(YesNoQuestions().size(), 1u);
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(damaged));
    ASSERT_EQ(model->LabelCount(), 2);
    EXPECT_FALSE(model->GetLabel(0)->IsBlank());
    EXPECT_TRUE(model->GetLabel(1)->IsBlank());
    EXPECT_EQ(model->GetLabel(1)->tree->width, width);
    EXPECT_EQ(model->GetLabel(1)->tree->height, height);
    EXPECT_EQ(model->GetLabel(1)->tree->GetChildCount(), kLabelLayerCount);
    VQ::ChannelValues top;
    model->GetLabel(0)->tree->GetChild(0)->GetPixel({5, 0}, top);
    EXPECT_EQ(top.values[0] >> 8, 0xFF);
    EXPECT_FALSE(Frame().Document().IsModified());
    Render();
    GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/damaged_sheet_opened.png");
    // It saves whole; nothing of the damage reaches the new file.
    const fs::path saved = DocsDir() / "mended.vls";
    prompts.saveAnswer = Sys(saved);
    ASSERT_TRUE(MenuItem(cmd::kFileSaveAs));
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(saved));
    host.calls.clear();
    Open(saved);
    EXPECT_TRUE(YesNoQuestions().empty());
    EXPECT_TRUE(model->GetLabel(1)->IsBlank());

    // The good file opens without a question.
    Open(good);
    EXPECT_TRUE(YesNoQuestions().empty());
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(good));
}

// The hostile sheets of one damaged block: told at the open, opened blank;
// their prints (preview, preview's print button, direct) change nothing, so
// the next File > Open asks no save question, and their files stay.
TEST_F(DamagedSheetOpen, PrintingNeverMarksTheSheetChanged) {
    ASSERT_TRUE(StartOnLastSheet());
    host.yesNoAnswer = true;
    for (const char* name : {"vls_one_flip_label_drop_crashes.vls", "vls_kept_block_damaged_opens_never_saves.vls"}) {
        SCOPED_TRACE(name);
        fs::copy_file(fs::path("testdata/hostile") / name, DocsDir() / name);
        const std::vector<std::uint8_t> bytes = ReadBytes(DocsDir() / name);
        host.calls.clear();
        Open(DocsDir() / name);
        ASSERT_EQ(Frame().Document().GetPathName(), Sys(DocsDir() / name));
        ASSERT_EQ(YesNoQuestions().size(), 1u);
        EXPECT_TRUE(Has(YesNoQuestions()[0], "ﾗﾍﾞﾙ1のﾃﾞｰﾀが壊れています。")) << YesNoQuestions()[0];
        Render();
        ASSERT_TRUE(Frame().RunCommand(cmd::kFilePrintPreview));
        ASSERT_NE(Frame().PreviewView(), nullptr);
        Frame().PreviewBar()->Button(kCommandPreviewPrint)->click();
        QApplication::processEvents();
        if (Frame().PreviewView()) Frame().PreviewBar()->Button(kCommandPreviewClose)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Frame().PreviewView() == nullptr; }, 20000));
        Frame().RunCommand(cmd::kFilePrintDirect);
        EXPECT_FALSE(Frame().Document().IsModified());
        const std::size_t questions = prompts.questions.size();
        Open(DocsDir() / "nothing here.vls");
        for (std::size_t i = questions; i < prompts.questions.size(); ++i)
            EXPECT_FALSE(Has(prompts.questions[i], kSaveQuestion)) << prompts.questions[i];
        EXPECT_EQ(ReadBytes(DocsDir() / name), bytes);
    }
}

// The start panel's sheet selection, then the first save: the title names
// the file as it does for File > New.
TEST_F(DamagedSheetOpen, TheTitleNamesTheSheetAfterItsFirstSaveFromTheStartPanel) {
    ASSERT_TRUE(Start());
    CStartUpDlg* panel = Frame().StartPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "マロウビー");
    WhenModal<PaperSelectDlg>([](PaperSelectDlg& dialog) { dialog.accept(); });
    panel->Button(0)->click();
    QTRY_COMPARE_WITH_TIMEOUT(Frame().State().editMode, mode::kBackground, 10000);
    prompts.saveAnswer = Sys(DocsDir() / "sheet1.vls");
    ASSERT_TRUE(MenuItem(cmd::kFileSave));
    ASSERT_EQ(Frame().Document().GetPathName(), Sys(DocsDir() / "sheet1.vls"));
    EXPECT_EQ(Frame().windowTitle().toStdString(), "マロウビー - sheet1.vls - ﾗﾍﾞﾙ1");
}

// File > Print into the PDF while every write past 12,000 bytes fails (the
// file size limit; a full disk fails the same way and is named as such):
// the last print file stays byte for byte, nothing is left beside it, and
// the message names the file and says why instead of where the print went.
TEST_F(DamagedSheetOpen, APrintThatCannotBeWrittenWholeKeepsTheLastPrintFile) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    ASSERT_TRUE(StartOnLastSheet());
    WriteDamagedTwoLabelSheet(DocsDir() / "disc.vls", DocsDir() / "disc damaged.vls");
    const fs::path pdf = PdfFallbackPath();
    const std::string old(20000, 'o');
    std::ofstream(pdf, std::ios::binary) << old;
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(DocsDir())) before.push_back(entry.path());
    host.calls.clear();
    platform::testing::FileSizeLimit limit(12000);
    ASSERT_TRUE(limit.Set());
    WhenModal<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
    const bool ran = Frame().RunCommand(cmd::kFilePrint);
    limit.Lift();
    ASSERT_TRUE(ran);
    EXPECT_EQ(HostBoxes(), std::vector<std::string>{pdf.string() +
                                                    "\n印刷できませんでした。\nﾌｧｲﾙが大きすぎて保存先に書き込めません。"});
    const std::vector<std::uint8_t> kept = ReadBytes(pdf);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
    std::vector<fs::path> after;
    for (const auto& entry : fs::directory_iterator(DocsDir())) after.push_back(entry.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

// A label file whose JPEG-coded background would take thousands of scans to
// read, dropped on a label: refused for its cost, not as damaged, the label
// left as it was.
TEST_F(DamagedSheetOpen, ALabelFileRefusedForItsCostSaysSo) {
    ASSERT_TRUE(StartOnLastSheet());
    const std::vector<std::uint8_t> packed =
        ReadBytes("testdata/hostile/label_jpeg_background_8192sq_2000_scans.vlb.xz");
    std::vector<std::uint8_t> label(1 << 20);
    std::size_t in = 0, out = 0;
    std::uint64_t memory = UINT64_MAX;
    ASSERT_EQ(lzma_stream_buffer_decode(&memory, 0, nullptr, packed.data(), &in, packed.size(), label.data(), &out,
                                        label.size()),
              LZMA_OK);
    const fs::path file = DocsDir() / "costly.vlb";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(label.data()),
                                                static_cast<std::streamsize>(out));
    VQ::FBitmapRoot* own = Frame().CurrentLabelRecord()->tree;
    DropOnWindow(file);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(Has(prompts.messages[0], "costly.vlb")) << prompts.messages[0];
    EXPECT_TRUE(Has(prompts.messages[0], "ﾌｧｲﾙの画像の読み込みに時間かﾒﾓﾘがかかりすぎるため中止しました。"))
        << prompts.messages[0];
    EXPECT_FALSE(Has(prompts.messages[0], "壊れています")) << prompts.messages[0];
    EXPECT_EQ(Frame().CurrentLabelRecord()->tree, own);
}

}  // namespace damaged_sheet_open_test
