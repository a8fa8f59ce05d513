// A label whose design can no longer be drawn or written (a kept block of
// its background damaged in memory, as a damaged file leaves it), driven
// through the real main window: File > Save names the label, the cause and
// the way out, keeps the old file and offers the other labels a file of
// their own; a print leaves the label out and says so, or, when nothing can
// be drawn, refuses and leaves the last print file as it was.
#include <QDir>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <fstream>

#include "app/commands/filter_help_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "app/tests/damaged_sheet_support.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "sheets/label_printing.h"
#include "sheets/print_tool_bar.h"
#include "sheets/tov_preview_view.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace damaged_label_output_test {

using namespace app_testing;
namespace fs = std::filesystem;

// No step of these labels' histories could take the damage away: only the
// clear is offered.
const std::string kRemedy = "編集 > ﾗﾍﾞﾙｸﾘｱでそのﾗﾍﾞﾙを空にしてください。";

bool HasText(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DamagedLabelOutput : public ShellTest {
protected:
    // The shipped two-label disc sheet, each label's background a ramp of
    // its own colour.
    void StartOnDiscSheet() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        const std::unique_ptr<LFBaseData> sheet = ShippedSheet(0, "MW-CD01");
        ASSERT_NE(sheet, nullptr);
        PlaceSheet(*sheet);
        ASSERT_EQ(Model()->LabelCount(), 2);
        for (int label = 0; label < 2; ++label) {
            VQ::FBitmap* tree = Model()->GetLabel(label)->tree;
            for (int y = 0; y < tree->height; ++y) {
                VQ::ChannelValues v;
                v.count = 3;
                v.values[0] = static_cast<std::uint16_t>(label == 0 ? 0xFFFF : (y * 0xFFFF) / tree->height);
                v.values[1] = static_cast<std::uint16_t>((y * 0xFFFF) / tree->height);
                v.values[2] = static_cast<std::uint16_t>(label == 1 ? 0xFFFF : 0);
                tree->GetChild(0)->FillRow({0, y}, tree->width, v, true);
            }
        }
    }
    CLabelFormData* Model() { return Frame().LabelSheet(); }
    void Damage(int label) { ASSERT_TRUE(DamageKeptBlock(Model()->GetLabel(label)->tree)) << label; }
    std::vector<std::string> FolderEntries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(DocsDir())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DamagedLabelOutput, SaveNamesTheLabelKeepsTheFileAndSavesTheOthersApart) {
    StartOnDiscSheet();
    const fs::path file = DocsDir() / "disc.vls";
    prompts.saveAnswer = Sys(file);
    ASSERT_TRUE(MenuItem(cmd::kFileSave));
    ASSERT_EQ(Frame().Document().GetPathName(), Sys(file));
    const std::vector<std::uint8_t> saved = ReadBytes(file);
    ASSERT_FALSE(saved.empty());
    Damage(1);
    VQ::FBitmapRoot* damaged = Model()->GetLabel(1)->tree;
    Frame().Document().SetModifiedFlag(true);

    // Declined: one question tells the file, the label, why and the way
    // out; the file and the document stay as they were.
    prompts.okCancel = false;
    const std::size_t dialogs = prompts.saveDialogs.size();
    ASSERT_TRUE(MenuItem(cmd::kFileSave));
    ASSERT_FALSE(prompts.questions.empty());
    const std::string question = prompts.questions.back();
    EXPECT_TRUE(HasText(question, "disc.vls\n書き込みに失敗しました。\nﾗﾍﾞﾙ2のﾃﾞｰﾀが壊れているため保存できません。\n" + kRemedy))
        << question;
    EXPECT_TRUE(HasText(question, "ﾗﾍﾞﾙ2を空にして、ほかのﾗﾍﾞﾙを名前を付けて保存しますか?")) << question;
    EXPECT_FALSE(HasText(question, "ﾒﾓﾘ"));
    EXPECT_TRUE(HostBoxes().empty()) << HostBoxes().front();
    EXPECT_EQ(prompts.saveDialogs.size(), dialogs);
    EXPECT_EQ(ReadBytes(file), saved);
    EXPECT_TRUE(Frame().Document().IsModified());
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(file));

    // The quit question's Yes meets the same refusal: the program stays.
    prompts.yesNoCancel = DocumentPrompts::Answer::Yes;
    const std::size_t asked = prompts.questions.size();
    ASSERT_TRUE(MenuItem(cmd::kAppExit));
    ASSERT_EQ(prompts.questions.size(), asked + 2);
    EXPECT_EQ(prompts.questions.back(), question);
    EXPECT_TRUE(Frame().Document().IsModified());
    EXPECT_EQ(ReadBytes(file), saved);

    // Accepted: Save As proposes a name of its own beside the file; the
    // others go there with label 2 left empty, the window keeps its labels
    // and stays unsaved.
    prompts.okCancel = true;
    const fs::path others = DocsDir() / "others.vls";
    prompts.saveAnswer = Sys(others);
    ASSERT_TRUE(MenuItem(cmd::kFileSave));
    ASSERT_EQ(prompts.saveDialogs.size(), dialogs + 1);
    EXPECT_EQ(prompts.saveDialogs.back().fileName, "disc_ﾗﾍﾞﾙ2なし.vls");
    EXPECT_EQ(prompts.saveDialogs.back().title, "名前を付けて保存");
    EXPECT_EQ(ReadBytes(file), saved);
    ASSERT_TRUE(fs::exists(others));
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_TRUE(HasText(prompts.messages.back(), "ﾗﾍﾞﾙ2を空にして保存しました。")) << prompts.messages.back();
    EXPECT_TRUE(Frame().Document().IsModified());
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(file));
    EXPECT_EQ(Model()->GetLabel(1)->tree, damaged);
    {
        CLabelFormData back;
        ASSERT_TRUE(ReadLabelSheetFile(Sys(others), Frame().SystemInfo(), &back));
        ASSERT_EQ(back.LabelCount(), 2);
        EXPECT_FALSE(back.GetLabel(0)->IsBlank());
        EXPECT_TRUE(back.GetLabel(1)->IsBlank());
        VQ::ChannelValues top;
        back.GetLabel(0)->tree->GetChild(0)->GetPixel({5, 0}, top);
        EXPECT_EQ(top.values[0] >> 8, 0xFF);
    }

    // Choosing the window's own file for the copy asks once more.
    prompts.saveAnswer = Sys(file);
    prompts.okCancel = true;
    const std::size_t questions = prompts.questions.size();
    ASSERT_TRUE(MenuItem(cmd::kFileSave));
    ASSERT_EQ(prompts.questions.size(), questions + 2);
    EXPECT_TRUE(HasText(prompts.questions.back(), "ﾗﾍﾞﾙ2を空にして上書きしますか?")) << prompts.questions.back();
    {
        CLabelFormData back;
        ASSERT_TRUE(ReadLabelSheetFile(Sys(file), Frame().SystemInfo(), &back));
        EXPECT_TRUE(back.GetLabel(1)->IsBlank());
    }

    // The way out: Edit > label clear on label 2, then the sheet saves.
    Frame().SelectLabel(1);
    ASSERT_TRUE(MenuItem(cmd::kLabelClear));
    prompts.okCancel = false;
    ASSERT_TRUE(MenuItem(cmd::kFileSave));
    EXPECT_FALSE(Frame().Document().IsModified());
    EXPECT_TRUE(prompts.questions.size() == questions + 2) << prompts.questions.back();
}

TEST_F(DamagedLabelOutput, PrintLeavesTheLabelOutOrRefusesAndKeepsTheLastPrintFile) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    StartOnDiscSheet();
    const fs::path pdf = PdfFallbackPath();
    const std::string old = "%PDF-1.4 the last good print\n";
    const auto putOld = [&] {
        std::ofstream(pdf, std::ios::binary | std::ios::trunc) << old;
    };
    const auto print = [&] {
        WhenModal<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
        return Frame().RunCommand(cmd::kFilePrint);  // ran; what it did is in its messages
    };
    putOld();
    const std::vector<std::string> entries = FolderEntries();
    Damage(1);
    // The preview shows the sheet without label 2 and says why.
    ASSERT_TRUE(Frame().RunCommand(cmd::kFilePrintPreview));
    ASSERT_NE(Frame().PreviewView(), nullptr);
    ASSERT_FALSE(HostBoxes().empty());
    EXPECT_EQ(HostBoxes().back(), "ﾗﾍﾞﾙ2のﾃﾞｰﾀが壊れているため、表示されません。\n" + kRemedy);
    Frame().PreviewBar()->Button(kCommandPreviewClose)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame().PreviewView() == nullptr; }, 20000));
    // One label drawn: asked first whether the others print alone. No:
    // nothing written, nothing more said.
    const auto questions = [&] {
        std::vector<std::string> texts;
        for (const auto& call : host.CallsOf("YesNoBox")) texts.push_back(Utf8(call.text));
        return texts;
    };
    host.calls.clear();
    host.yesNoAnswer = false;
    ASSERT_TRUE(print());
    const std::string question = "ﾗﾍﾞﾙ2のﾃﾞｰﾀが壊れているため、印刷できません。\nほかのﾗﾍﾞﾙだけを印刷しますか?";
    EXPECT_EQ(questions(), std::vector<std::string>{question});
    EXPECT_TRUE(HostBoxes().empty()) << HostBoxes().front();
    EXPECT_EQ(ReadBytes(pdf), std::vector<std::uint8_t>(old.begin(), old.end()));
    EXPECT_EQ(FolderEntries(), entries);
    // Yes: the others print, and the file is named as usual.
    host.calls.clear();
    host.yesNoAnswer = true;
    ASSERT_TRUE(print());
    EXPECT_EQ(questions(), std::vector<std::string>{question});
    std::vector<std::string> boxes = HostBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(HasText(boxes[0], "PDFﾌｧｲﾙに印刷しました")) << boxes[0];
    const std::vector<std::uint8_t> printed = ReadBytes(pdf);
    ASSERT_GT(printed.size(), old.size());
    EXPECT_EQ(std::string(printed.begin(), printed.begin() + 5), "%PDF-");
    EXPECT_EQ(FolderEntries(), entries);
    if (!QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
        // Label 1's red-to-yellow ramp is on the page, label 2's blue one not.
        QProcess poppler;
        const QString prefix = QString::fromStdString((Root() / "page").string());
        poppler.start("pdftoppm", {"-r", "30", "-png", QString::fromStdString(pdf.string()), prefix});
        ASSERT_TRUE(poppler.waitForFinished(60000));
        const QStringList pages = QDir(QString::fromStdString(Root().string())).entryList({"page-*.png"});
        ASSERT_EQ(pages.size(), 1);
        const QImage page = QImage(QString::fromStdString((Root() / pages[0].toStdString()).string()))
                                .convertToFormat(QImage::Format_RGB32);
        page.save(QString(APP_TEST_OUTPUT_DIR) + "/damaged_label_printed.png");
        int warm = 0, blue = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                warm += qRed(c) > 200 && qBlue(c) < 60;
                blue += qBlue(c) > 200 && qRed(c) < 100;
            }
        EXPECT_GT(warm, 100);
        EXPECT_EQ(blue, 0);
    }

    // Nothing drawable: refused, the last print file byte for byte as it was,
    // no temporary file left beside it.
    putOld();
    Damage(0);
    const std::size_t before = HostBoxes().size();
    ASSERT_TRUE(print());
    boxes = HostBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back(), "印刷できませんでした。\nﾗﾍﾞﾙ1、2のﾃﾞｰﾀが壊れています。\n" + kRemedy);
    const std::vector<std::uint8_t> kept = ReadBytes(pdf);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
    EXPECT_EQ(FolderEntries(), entries);
}

}  // namespace damaged_label_output_test
