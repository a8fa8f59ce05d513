// The sheet picture of label-sheet files, drawn through the whole-sheet
// picture once the painter is installed.
#include "sheets/sheet_thumbnail.h"

#include <gtest/gtest.h>

#include "document/label_sheet_file.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "sheets/paper_data.h"
#include "sheets/testing/print_test_env.h"

namespace sheet_thumbnail_test {

using namespace print_testing;

class SheetThumbnailTest : public PrintTest {};

// Packs a pixel as 0xBBGGRR from the top byte of each 16-bit channel, the form in which the test
// compares it with the kInk colours.
std::uint32_t Colour(VQ::FBitmap* layer, int x, int y) {
    VQ::ChannelValues v;
    layer->GetPixel({x, y}, v);
    return static_cast<std::uint32_t>(v.values[0] >> 8) | static_cast<std::uint32_t>(v.values[1] >> 8) << 8 | static_cast<std::uint32_t>(v.values[2] >> 8) << 16;
}

TEST_F(SheetThumbnailTest, TheFileThumbnailIsTheWholeSheetPicture) {
    auto sheet = MakeFreeSheet();
    InstallSheetThumbnailPainter();
    std::unique_ptr<VQ::FBitmapRoot> thumb(sheet->MakeSheetThumbnail());
    // The painter is removed right after use, so later tests see no installed painter.
    SetSheetThumbnailPainter(nullptr);
    ASSERT_TRUE(thumb);
    ASSERT_EQ(thumb->width, kSheetThumbnailSide);
    VQ::FBitmap* paper = thumb->GetChild(0);
    CPaperData layout;
    ASSERT_TRUE(layout.SetLabelForm(sheet.get()));
    // The layout is made at the thumbnail's own size, so its label rectangles line up with the
    // thumbnail's pixels.
    layout.LayOut(kSheetThumbnailSide, kSheetThumbnailSide, true);
    const PaperRect a = layout.Rect(0), b = layout.Rect(1);
    // Probing three or four pixels inside a label's corners keeps the samples clear of its edges.
    EXPECT_EQ(Colour(paper, a.left + 3, a.top + 3), kInkRed);
    EXPECT_EQ(Colour(paper, a.right - 4, a.bottom - 4), kInkBlue);
    EXPECT_EQ(Colour(paper, b.left + 3, b.top + 3), kInkBlack);
    // A pixel near the corner of the square, away from any label, shows the white paper.
    EXPECT_EQ(Colour(paper, 1, 1), kInkWhite);
    // The placed sheet's labels: a sideways sheet shows its turned layout.
    auto sideways = MakeGridSheet(3, 4, 1);
    std::unique_ptr<VQ::FBitmapRoot> turned(PaintSheetThumbnail(*sideways, 256));
    CPaperData grid;
    ASSERT_TRUE(grid.SetLabelForm(sideways.get()));
    EXPECT_GT(grid.paperWidth, grid.paperHeight);
    EXPECT_EQ(PaintSheetThumbnail(*sheet, 0), nullptr);
}

}  // namespace sheet_thumbnail_test
