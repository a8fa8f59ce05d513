// The catalogue the program ships (resources/Sheet) reads whole, without an
// error, every label lies on its paper, and every tab lists only the sheets
// whose usage names that tab's use.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "platform/cp932.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_preview_painter.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/testing/sheets_test_env.h"

namespace {

class ShippedCatalogueTest : public sheets_testing::SheetsTest {};

// The tests run in the source folder of sheets/.
std::filesystem::path ResourcesDir() { return std::filesystem::absolute("../resources"); }

// Checks that a label of r's size placed at x,y stays inside the paper, allowing 0.05 at each edge
// for rounding; a failure names the sheet's section.
void ExpectOnPaper(const LFBaseData& sheet, const LabelRect& r, float x, float y) {
    const float tolerance = 0.05f;
    EXPECT_GE(x, -tolerance) << sheet.sectionName.Text();
    EXPECT_GE(y, -tolerance) << sheet.sectionName.Text();
    EXPECT_LE(x + r.width, sheet.paperWidth + tolerance) << sheet.sectionName.Text();
    EXPECT_LE(y + r.height, sheet.paperHeight + tolerance) << sheet.sectionName.Text();
}

TEST_F(ShippedCatalogueTest, EveryCategoryReadsWithoutErrorAndLabelsLieOnTheirPaper) {
    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(ResourcesDir()), SystemFolder(DataDir()));
    VQ::Array<LFBaseData*> all{0, 16};
    // A result of 0 from ReadCatalogue is taken as "no error".
    ASSERT_EQ(catalogue.ReadCatalogue(all, kAllSheetsCategory, SheetCategoryWords[kAllSheetsCategory]), 0);
    EXPECT_GE(all.Count(), 30);
    int perCategory = 0;
    // Categories run from 0 to 23. The user's tab and the all-sheets tab are skipped: the
    // all-sheets list was read above.
    for (int category = 0; category < 24; ++category) {
        if (category == kUserSheetCategory || category == kAllSheetsCategory) continue;
        VQ::Array<LFBaseData*> list{0, 16};
        EXPECT_EQ(catalogue.ReadCatalogue(list, category, SheetCategoryWords[category]), 0) << category;
        EXPECT_GT(list.Count(), 0) << category;
        perCategory += list.Count();
        // The test owns the listed sheets and must delete them.
        for (LFBaseData* r : list) delete r;
    }
    // A sheet may be listed under several tabs, so the total over the tabs may exceed the
    // all-sheets count but must not fall below it.
    EXPECT_GE(perCategory, all.Count());
    SheetChoiceState state;
    for (LFBaseData* sheet : all) {
        EXPECT_GT(sheet->labelCount, 0) << sheet->sectionName.Text();
        // A sheet's section name and its sheet number must be the same text.
        EXPECT_EQ(std::string(sheet->sectionName.Text()), sheet->sheetNumber.Text());
        // Expanded grids list every cell as a label area.
        const auto* placed = dynamic_cast<const LFCDData*>(SetCurrentSheet(state, *sheet));
        // SetCurrentSheet must return the placed form, an LFCDData, for every shipped sheet.
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->rects.Count(), sheet->labelCount) << sheet->sectionName.Text();
        for (const LabelRect* r : placed->rects) ExpectOnPaper(*placed, *r, r->x, r->y);
        delete sheet;
    }
}

// The words of a usage text that name each category's use (UTF-8). The six
// tabs of the shared word "COMMON" list the same sheets: those are
// multi-purpose sheets, named so.
std::set<int> UsesNamedBy(const std::string& usage) {
    constexpr int kCommonTabs[] = {9, 10, 11, 14, 15, 17};
    struct Use {
        int category;
        const char* word;
    };
    // Words are matched as substrings anywhere in the usage, and one category may have several
    // words. Categories 6 and 22 have no word, so no usage ever names them.
    static const Use kUses[] = {
        {0, "CD"},         {0, "DVD"},         {0, "ジャケット"},   {1, "MD"},          {2, "カセット"},
        {2, "DAT"},        {3, "VHS"},         {3, "8mm"},         {4, "FD"},          {4, "MO"},
        {5, "メモリーカード"}, {7, "お名前"},     {8, "写真"},        {9, "ボトル"},       {9, "ビン"},
        {10, "ガーデニング"}, {11, "収納"},       {12, "ファイル背"},  {13, "インデックス"}, {14, "値札"},
        {15, "管理カード"},  {16, "名刺"},        {17, "宛名"},       {18, "チケット"},    {19, "はがき"},
        {19, "二つ折りカード"}, {20, "A4"},      {21, "型抜き"},      {21, "樽型"},       {23, "配送"},
    };
    std::set<int> named;
    for (const Use& use : kUses)
        if (usage.find(use.word) != std::string::npos) named.insert(use.category);
    // Any usage that contains this word counts for all six shared tabs at once.
    if (usage.find("マルチラベル") != std::string::npos) named.insert(std::begin(kCommonTabs), std::end(kCommonTabs));
    return named;
}

TEST_F(ShippedCatalogueTest, EveryTabListsTheSheetsOfItsUse) {
    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(ResourcesDir()), SystemFolder(DataDir()));
    // The table itself: a use-specific name is not taken for another use.
    EXPECT_EQ(UsesNamedBy("ボトルラベル"), std::set<int>{9});
    EXPECT_EQ(UsesNamedBy("DVDトールケース"), std::set<int>{0});
    EXPECT_EQ(UsesNamedBy("メモリーカードラベル"), std::set<int>{5});
    for (int category = 0; category < 24; ++category) {
        if (category == kUserSheetCategory || category == kAllSheetsCategory) continue;
        VQ::Array<LFBaseData*> list{0, 16};
        ASSERT_EQ(catalogue.ReadCatalogue(list, category, SheetCategoryWords[category]), 0) << category;
        for (LFBaseData* sheet : list) {
            // Usage texts are CP932, while the table's words are UTF-8, so the usage is converted
            // before matching.
            const std::string usage = platform::Cp932ToUtf8(sheet->usage.Text());
            EXPECT_EQ(sheet->category, category) << usage;
            // A sheet passes when any word of its usage names the tab that lists it.
            EXPECT_TRUE(UsesNamedBy(usage).count(category))
                << "tab " << category << " lists " << sheet->sectionName.Text() << " " << usage;
            delete sheet;
        }
    }
}

TEST_F(ShippedCatalogueTest, EverySheetPaintsItsLabelsOnItsPaper) {
    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(ResourcesDir()), SystemFolder(DataDir()));
    VQ::Array<LFBaseData*> all{0, 16};
    ASSERT_EQ(catalogue.ReadCatalogue(all, kAllSheetsCategory, SheetCategoryWords[kAllSheetsCategory]), 0);
    BaseOfPaperSelectDlg painter;
    painter.box = {0, 0, 219, 219};
    for (LFBaseData* sheet : all) {
        for (int mode : {BaseOfPaperSelectDlg::kModeEditor, BaseOfPaperSelectDlg::kModeSelect}) {
            QImage image(220, 220, QImage::Format_RGB32);
            // With a black fill, a pixel the painter leaves untouched counts as a mark. Pixels of
            // 0xFFF0F0F0 are skipped as background.
            image.fill(Qt::black);
            painter.sheet = sheet;
            painter.mode = mode;
            painter.selected = 0;
            painter.focus = 1;
            painter.PrepareShapeBitmaps();
            QPainter p(&image);
            painter.PaintPreview(p);
            p.end();
            // Something is drawn on the paper, nothing off it.
            const QRect paper(painter.offsetX, painter.offsetY, painter.paperWidth, painter.paperHeight);
            int marks = 0;
            // The scan keeps two pixels away from the image's edges and accepts marks within 8
            // pixels around the paper rectangle.
            for (int y = 2; y < 217; ++y) {
                for (int x = 2; x < 217; ++x) {
                    const QRgb c = image.pixel(x, y);
                    if (c == 0xFFF0F0F0u) continue;
                    if (!paper.adjusted(-8, -8, 8, 8).contains(x, y)) {
                        ADD_FAILURE() << sheet->sectionName.Text() << " paints off its paper at " << x << "," << y;
                        // Setting y to 217 also ends the outer loop, so an image reports its first
                        // off-paper pixel only.
                        y = 217;
                        break;
                    }
                    // White does not count as a mark; every other colour that is not background
                    // does.
                    marks += c != 0xFFFFFFFFu;
                }
            }
            EXPECT_GT(marks, 0) << sheet->sectionName.Text();
            // HasFailure covers every earlier failure of this test, so after the first failure
            // each later image is saved as well.
            if (::testing::Test::HasFailure())
                image.save(QString("/tmp/sheet_%1_failed.png").arg(sheet->sectionName.Text()));
        }
        delete sheet;
    }
}

}  // namespace
