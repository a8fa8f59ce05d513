// What a user can choose, the program can save: through File > choose label
// sheet, a user sheet whose label passes what a label-sheet file holds is
// refused at the choice, which names the largest size; the sheet of that
// largest size is taken, drawn on, saved by File > save as and opened again
// through File > open with the same design.
#include <QMessageBox>
#include <algorithm>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "app/tests/furniture_test_support.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/user_folders.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "platform/cp932.h"
#include "sheets/paper_select_dlg.h"
#include "sheets/sheet_catalogue.h"

namespace user_sheet_limit_test {

using namespace app_testing;

// The largest square label with a 2 mm bleed that a file holds, and the
// next tenth of a millimetre.
constexpr float kLargest = 1630.9f;
// The refusal text is checked for both sizes printed to one decimal place, so these two values
// must stay one tenth of a millimetre apart.
constexpr float kPast = 1631.0f;

// The background's pixels along the stroke and in a band either side of it.
std::vector<std::uint16_t> StrokeBand(CLabelBitmap* label) {
    VQ::FBitmap* background = label->tree->GetChild(0);
    const float W = static_cast<float>(label->tree->width), H = static_cast<float>(label->tree->height);
    std::vector<std::uint16_t> out;
    VQ::ChannelValues v;
    // Samples 401 points along the segment from (0.05W, 0.05H) to (0.25W, 0.15H), the same
    // fractions the stroke at 323 uses, and at each point 21 offsets from -30 to +30 pixels in
    // steps of 3 down the column. Every channel value of every sample is appended, so two bands
    // compare equal only if all samples match. For example, t = 0.5 on an 11585-wide label gives x
    // = 0.15 × 11585 = 1737.
    for (int i = 0; i <= 400; ++i) {
        const float t = static_cast<float>(i) / 400;
        const int x = static_cast<int>((0.05f + 0.2f * t) * W), y = static_cast<int>((0.05f + 0.1f * t) * H);
        for (int d = -30; d <= 30; d += 3) {
            background->GetPixel({x, y + d}, v);
            out.insert(out.end(), v.values, v.values + v.count);
        }
    }
    return out;
}

class UserSheetLimit : public ShellTest {
protected:
    // A free user sheet of one square label, registered in the user-sheet
    // file as the user-sheet editor registers one.
    void RegisterUserSheet(const char* number, float side) {
        // The paper is 1700 mm square, so a label at 10 mm with a side of 1631 mm still fits on
        // it.
        LFCDData sheet;
        // The company name is converted from UTF-8 to CP932 before it is assigned.
        sheet.company.Assign(platform::Utf8ToCp932("ﾕｰｻﾞｰｼｰﾄ").c_str());
        sheet.sheetNumber.Assign(number);
        sheet.sectionName.Assign(number);
        sheet.usage.Assign("poster");
        sheet.paperName.Assign("Free");
        sheet.paperWidth = sheet.paperHeight = 1700;
        sheet.category = kUserSheetCategory;
        auto* area = new LabelRect;
        area->name.Assign("Data0000");
        area->shape = kShapeRect;
        area->x = area->y = 10;
        area->width = area->height = side;
        area->bleed = 2;
        sheet.AddRect(area);
        // One rectangle is added, so the count is set to match it.
        sheet.labelCount = 1;
        // InitUserSheetFile runs before GetUserSheetPath is read. Both registrations in the test
        // write to that same path.
        SheetCatalogue catalogue;
        catalogue.SetFolders(GetProgramFolder(), UserEnvFolder());
        catalogue.InitUserSheetFile();
        ASSERT_TRUE(SheetCatalogue::WriteSheet(catalogue.GetUserSheetPath(), sheet));
    }
    static void ClickUserTab(PaperSelectDlg& dialog) {
        QWidget* strip = dialog.Control(kSelectStrip);
        const PreviewRect r = dialog.Model().TabRect(kUserSheetCategory);
        // The tab rect is in the dialog's coordinates, so the strip's position is subtracted to
        // get a point 40 by 30 inside the tab.
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(r.left + 40, r.top + 30) - strip->pos());
    }
    static bool ClickRow(PaperSelectDlg& dialog, const QString& number) {
        // Matches on column 0 only. It returns false when no row has that number, so the caller
        // can assert on it.
        QTreeWidget* list = dialog.SheetList();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0) == number) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->topLevelItem(row)).center());
                return true;
            }
        return false;
    }
    static void ClickDone(PaperSelectDlg& dialog) {
        // The control with id 1 must exist and be enabled, otherwise the test stops before
        // clicking.
        QWidget* done = dialog.Control(1);
        ASSERT_TRUE(done && done->isEnabled());
        QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
    }
};

TEST_F(UserSheetLimit, ALabelPastTheFileLimitIsRefusedAtTheChoiceAndTheLargestSavesAndOpensAgain) {
    ASSERT_TRUE(StartOnLastSheet());
    RegisterUserSheet("TooLarge", kPast);
    RegisterUserSheet("Largest", kLargest);

    std::vector<std::string> refusals;
    bool stayedOpen = false;
    // The handler is registered before the menu command at 303 opens the dialog. The inner lambda
    // is called at once so a failed ASSERT returns only from it, and 301 then rejects the dialog
    // so the command cannot hang.
    WhenModal<PaperSelectDlg>([&](PaperSelectDlg& dialog) {
        [&] {
            ClickUserTab(dialog);
            ASSERT_EQ(dialog.Model().state.currentCategory, kUserSheetCategory);
            ASSERT_TRUE(ClickRow(dialog, "TooLarge"));
            // Registered before the row click, because the refusal box appears on the choice
            // itself.
            WhenModal<QMessageBox>([&](QMessageBox& box) {
                refusals.push_back(box.text().toStdString());
                furniture_testing::SaveGrab(box, "user_sheet_limit_refusal");
                box.button(QMessageBox::Ok)->click();
            });
            ClickDone(dialog);
            // Taken after Done with the refused sheet, so it records that the dialog did not close
            // on it.
            stayedOpen = dialog.isVisible();
            furniture_testing::SaveGrab(dialog, "user_sheet_limit_choice");
            ASSERT_TRUE(ClickRow(dialog, "Largest"));
            ClickDone(dialog);
        }();
        if (dialog.isVisible()) dialog.reject();
    });
    ASSERT_TRUE(MenuItem(cmd::kSelectLabelSheet));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(refusals.size(), 1u);
    // The refusal must name the refused size with its 2 mm bleed and the largest side allowed with
    // that bleed.
    EXPECT_NE(refusals[0].find("幅1631.0×高さ1631.0 mm、裁ちおとし2.0 mm"), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[0].find("裁ちおとし2.0 mmで1630.9 mm角まで"), std::string::npos) << refusals[0];

    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(std::string(placed->sectionName.Text()), "Largest");
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    ASSERT_EQ(label->tree->width, 11585);
    // The product is taken in 64 bits. For a square label of side 11585 it is 134,212,225 pixels.
    ASSERT_LE(std::int64_t{label->tree->width} * label->tree->height, VQ::kMaxLayerPixels);

    // A brush stroke on the background layer.
    Frame().ModePane()->Button(1590)->click();
    QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1006), Qt::LeftButton);
    Render();
    // The count is read before the stroke so that the stroke can be shown to add exactly one undo
    // step.
    const int steps = label->undo.UndoCount();
    ViewStroke(0.05f, 0.05f, 0.25f, 0.15f);
    ASSERT_EQ(label->undo.UndoCount(), steps + 1);
    Render();
    GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/user_sheet_limit_stroke.png");
    const std::vector<std::uint16_t> band = StrokeBand(label);
    // Passes unless every sampled channel value is 0xFFFF.
    EXPECT_NE(std::count(band.begin(), band.end(), 0xFFFF), static_cast<long>(band.size())) << "painted";
    // Captured before saving, so it can be compared byte for byte with the written file.
    const std::vector<std::uint8_t> drawn = SheetBytes();

    const std::filesystem::path file = DocsDir() / "largest.vls";
    prompts.saveAnswer = Sys(file);
    ASSERT_TRUE(MenuItem(cmd::kFileSaveAs));
    // front() is read only when the expectation fails, that is, when the list has an entry.
    EXPECT_TRUE(HostBoxes().empty()) << HostBoxes().front();
    // The file holds the sheet as drawn, byte for byte.
    EXPECT_TRUE(ReadBytes(file) == drawn);
    EXPECT_FALSE(Frame().Document().IsModified());

    prompts.openAnswer = Sys(file);
    ASSERT_TRUE(MenuItem(cmd::kFileOpen));
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(file));
    // The record is fetched again from the frame after the open instead of reusing the old
    // pointer.
    label = Frame().CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    EXPECT_EQ(label->tree->width, 11585);
    // The reopened background must match the saved one at every sampled pixel.
    EXPECT_TRUE(StrokeBand(label) == band);
}

}  // namespace user_sheet_limit_test
