// The catalogue the program ships (resources/Sheet) reads whole, without an
// error, and every label lies on its paper.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>
#include <QPainter>

#include "sheets/placed_sheet.h"
#include "sheets/sheet_preview_painter.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/testing/sheets_test_env.h"

namespace {

class ShippedCatalogueTest : public sheets_testing::SheetsTest {};

// The tests run in the source folder of sheets/.
std::filesystem::path ResourcesDir() { return std::filesystem::absolute("../resources"); }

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
    ASSERT_EQ(catalogue.ReadCatalogue(all, kAllSheetsCategory, SheetCategoryWords[kAllSheetsCategory]), 0);
    EXPECT_GE(all.Count(), 30);
    int perCategory = 0;
    for (int category = 0; category < 24; ++category) {
        if (category == kUserSheetCategory || category == kAllSheetsCategory) continue;
        VQ::Array<LFBaseData*> list{0, 16};
        EXPECT_EQ(catalogue.ReadCatalogue(list, category, SheetCategoryWords[category]), 0) << category;
        EXPECT_GT(list.Count(), 0) << category;
        perCategory += list.Count();
        for (LFBaseData* r : list) delete r;
    }
    EXPECT_GE(perCategory, all.Count());
    SheetChoiceState state;
    for (LFBaseData* sheet : all) {
        EXPECT_GT(sheet->labelCount, 0) << sheet->sectionName.Text();
        EXPECT_EQ(std::string(sheet->sectionName.Text()), sheet->sheetNumber.Text());
        // Expanded grids list every cell as a label area.
        const auto* placed = dynamic_cast<const LFCDData*>(SetCurrentSheet(state, *sheet));
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->rects.Count(), sheet->labelCount) << sheet->sectionName.Text();
        for (const LabelRect* r : placed->rects) ExpectOnPaper(*placed, *r, r->x, r->y);
        delete sheet;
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
            for (int y = 2; y < 217; ++y) {
                for (int x = 2; x < 217; ++x) {
                    const QRgb c = image.pixel(x, y);
                    if (c == 0xFFF0F0F0u) continue;
                    if (!paper.adjusted(-8, -8, 8, 8).contains(x, y)) {
                        ADD_FAILURE() << sheet->sectionName.Text() << " paints off its paper at " << x << "," << y;
                        y = 217;
                        break;
                    }
                    marks += c != 0xFFFFFFFFu;
                }
            }
            EXPECT_GT(marks, 0) << sheet->sectionName.Text();
            if (::testing::Test::HasFailure())
                image.save(QString("/tmp/sheet_%1_failed.png").arg(sheet->sectionName.Text()));
        }
        delete sheet;
    }
}

}  // namespace
