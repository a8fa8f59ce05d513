// Every sheet the program ships is a sheet one could buy: its labels lie on
// its paper, no two labels overlap (their bleeds may), and a count in its
// name ("12面") is the number of its labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "sheets/placed_sheet.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/testing/sheets_test_env.h"

namespace shipped_sheet_geometry_test {

using sheets_testing::Sjis;

class ShippedSheetGeometry : public sheets_testing::SheetsTest {};

// The number written before "面" in a CP932 text, -1 when there is none.
int CountInName(const std::string& text) {
    // The search is for the CP932 bytes of the character, to match the CP932 usage text.
    const std::string face = Sjis("面");
    // Every occurrence is tried, because the first may have no digits before it. Resuming one byte
    // later avoids finding the same match again.
    for (std::size_t at = text.find(face); at != std::string::npos; at = text.find(face, at + 1)) {
        std::size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
        // An occurrence with no digit before it, as in "正面", is skipped and the search goes on.
        if (start < at) return std::stoi(text.substr(start, at - start));
    }
    return -1;
}

TEST(ShippedSheetNames, TheCountBeforeTheFacesWordIsRead) {
    EXPECT_EQ(CountInName(Sjis("MDラベル12面")), 12);
    EXPECT_EQ(CountInName(Sjis("CDラベル+ジャケット正面")), -1);
    EXPECT_EQ(CountInName(Sjis("8cmCDラベル6面")), 6);
}

TEST_F(ShippedSheetGeometry, LabelsLieOnThePaperApartAndAsManyAsTheNameSays) {
    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(std::filesystem::absolute("../resources")), SystemFolder(DataDir()));
    VQ::Array<LFBaseData*> all{0, 16};
    ASSERT_EQ(catalogue.ReadCatalogue(all, kAllSheetsCategory, SheetCategoryWords[kAllSheetsCategory]), 0);
    ASSERT_GT(all.Count(), 0);
    SheetChoiceState state;
    constexpr float kTolerance = 0.05f;
    for (LFBaseData* sheet : all) {
        const std::string name = sheet->sectionName.Text();
        const auto* placed = dynamic_cast<const LFCDData*>(SetCurrentSheet(state, *sheet));
        ASSERT_NE(placed, nullptr) << name;
        const int count = placed->rects.Count();
        // The count is read from the usage text, while failures name the section.
        const int named = CountInName(sheet->usage.Text());
        // A sheet whose usage gives no count is not checked for its number of labels.
        if (named > 0) {
            EXPECT_EQ(count, named) << name;
        }
        for (int i = 0; i < count; ++i) {
            const LabelRect& a = *placed->rects[i];
            EXPECT_GE(a.x, -kTolerance) << name << " label " << i;
            EXPECT_GE(a.y, -kTolerance) << name << " label " << i;
            EXPECT_LE(a.x + a.width, placed->paperWidth + kTolerance) << name << " label " << i;
            EXPECT_LE(a.y + a.height, placed->paperHeight + kTolerance) << name << " label " << i;
            for (int j = i + 1; j < count; ++j) {
                const LabelRect& b = *placed->rects[j];
                // across and down are the overlap lengths on each axis, and labels clash only when
                // both exceed the tolerance. For example, a at x 0 with width 50 and b at x 50
                // give an across of 0, so touching labels pass.
                const float across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
                const float down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
                EXPECT_FALSE(across > kTolerance && down > kTolerance) << name << " labels " << i << " and " << j;
            }
        }
        delete sheet;
    }
}

}  // namespace shipped_sheet_geometry_test
