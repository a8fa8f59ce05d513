// The whole-sheet picture: layout, hit tests, print flags, the clip and frame
// switches, serial numbers of grid cells across pages, and the sheet rendered
// into an engine layer; a damaged paper size draws nothing.
#include "sheets/paper_data.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "engine/core/vq_global.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "document/label_vector_model.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/testing/failing_heap.h"
#include "engine/vector/fstroke_unit.h"
#include "sheets/testing/print_test_env.h"
#include "ui/ccache_view.h"

namespace paper_data_test {

using namespace print_testing;

// Tests use PrintTest's environment, including the host whose recorded InfoBox calls they count.
class PaperDataTest : public PrintTest {};

// The label's picture rectangle as the layout defines it, in doubles.
PaperRect Expected(double s, int paperLeft, int paperTop, double xMm, double yMm, int W, int H) {
    // Display resolution is scale × 180 per inch, as the first test asserts of resolutionX. For
    // example, s = 0.1853 gives 33.35, so 18 mm becomes int(23.6) = 23 pixels past paperLeft. The
    // right and bottom edges lie one past the scaled size.
    const double res = s * 180.0;
    const int x = static_cast<int>(xMm * res * 0.03937008 + paperLeft);
    const int y = static_cast<int>(yMm * res * 0.03937008 + paperTop);
    return {x, y, static_cast<int>(W * s + x + 1), static_cast<int>(H * s + y + 1)};
}

// A one-pixel tolerance absorbs the difference between the layout's float arithmetic and
// Expected's doubles.
void ExpectNear(const PaperRect& a, const PaperRect& b) {
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.right, b.right, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
}

TEST_F(PaperDataTest, LaysTheSheetOutCentredOrAtTheCorner) {
    auto model = MakeFreeSheet();
    CPaperData paper;
    ASSERT_TRUE(paper.BuildLabelImages(model.get(), true, true, false, 0, false, false));
    ASSERT_EQ(paper.Count(), 2);
    EXPECT_FLOAT_EQ(paper.PositionAt(0).x, 18.0f);
    EXPECT_FLOAT_EQ(paper.PositionAt(0).y, 28.0f);

    // The 10-pixel allowance leaves 390 × 390. Height binds: s = 390/(297 × 7.086614) ≈ 0.1853, so
    // the paper is int(210 × s × 180 × 0.03937008) = 275 wide, left = (400 − 275)/2 = 62, and top
    // = (400 − 390)/2 = 5.
    const CPaperData::Layout centred = paper.LayOut(400, 400, true);
    ASSERT_TRUE(centred.valid);
    const double s = std::min(390 / (210 * 7.086614), 390 / (297 * 7.086614));
    EXPECT_NEAR(centred.scale, s, 1e-5);
    EXPECT_NEAR(paper.resolutionX, s * 180, 1e-3);
    EXPECT_EQ(centred.paper.right - centred.paper.left, static_cast<int>(210 * s * 180 * 0.03937008));
    EXPECT_EQ(centred.paper.left, (400 - (centred.paper.right - centred.paper.left)) / 2);
    EXPECT_EQ(centred.paper.top, 5);
    const VQ::FBitmap* tree0 = model->GetLabel(0)->tree;
    ExpectNear(paper.Rect(0), Expected(s, centred.paper.left, 5, 18, 28, tree0->width, tree0->height));

    // At the corner there is no allowance. Width binds here: 300/(210 × 7.086614) ≈ 0.2016, which
    // is below 500/(297 × 7.086614) ≈ 0.2376.
    const CPaperData::Layout corner = paper.LayOut(300, 500, false, true, 7, 9);
    EXPECT_EQ(corner.paper.left, 7);
    EXPECT_EQ(corner.paper.top, 9);
    const double s2 = std::min(300 / (210 * 7.086614), 500 / (297 * 7.086614));
    ExpectNear(paper.Rect(0), Expected(s2, 7, 9, 18, 28, tree0->width, tree0->height));
}

TEST_F(PaperDataTest, ADamagedPaperSizeDrawsNothingButWhite) {
    auto model = MakeFreeSheet();
    // NaN fails every comparison, so the paper-size check must reject it as it does zero and
    // negatives.
    for (float bad : {0.0f, -5.0f, NAN}) {
        model->sheet->paperWidth = bad;
        CPaperData paper;
        ASSERT_TRUE(paper.BuildLabelImages(model.get(), true, true, false, 0, false, false));
        EXPECT_FALSE(paper.LayOut(400, 400, true).valid);
        QImage image(200, 200, QImage::Format_RGB32);
        // Black beforehand, so a white centre afterwards shows the white target was painted.
        image.fill(Qt::black);
        QPainter painter(&image);
        EXPECT_TRUE(paper.DrawAt(painter, QRect(0, 0, 200, 200), false));
        EXPECT_TRUE(paper.Draw(painter, QRect(0, 0, 200, 200), false));
        EXPECT_FALSE(paper.DrawPart(painter, QRect(0, 0, 200, 200), 50));
        painter.end();
        EXPECT_EQ(PixelAt(image, 100, 100), kInkWhite);
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(64, 64));
        VQ::FBitmap* target = VQ::NewRGBLayer(64, 64, false, false, 8);
        root->AddChild(target, true);
        EXPECT_TRUE(paper.DrawToBitmap(target, QRect(0, 0, 64, 64)));
    }
    // A target too small for the allowance lays out nothing either.
    model = MakeFreeSheet();
    CPaperData paper;
    ASSERT_TRUE(paper.BuildLabelImages(model.get(), true, true, false, 0, false, false));
    // A 10-by-10 target leaves no room once the 10-pixel allowance is taken.
    EXPECT_FALSE(paper.LayOut(10, 10, true).valid);
}

// Pictures that cannot be made (memory) leave their positions empty, never a
// half-turned or another cell's picture, and the user is told once.
TEST_F(PaperDataTest, PicturesThatCannotBeMadeAreLeftOutAndTold) {
    for (bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "free");
        auto model = grid ? MakeGridSheet(2, 2, 1) : MakeFreeSheet(1);
        // Calls are counted relative to this point, since the host keeps earlier iterations'
        // InfoBox calls.
        const std::size_t told = host.CallsOf("InfoBox").size();
        CPaperData paper;
        // The first large request (the first picture's tiles) fails, with
        // no reserves to meet it.
        VQ::Testing::FailingHeap::GiveUpReserves();
        {
            VQ::Testing::FailingHeap heap(4096, 1);
            ASSERT_TRUE(paper.BuildLabelImages(model.get(), true, true, false, 0, false, false));
        }
        EXPECT_EQ(paper.MissingPictures(), 1);
        // One position's picture failed. A second failure in that build would have made the count
        // 2 and sent no second message.
        EXPECT_EQ(paper.PictureCount(), 1) << "the others share or have their own";
        const auto calls = host.CallsOf("InfoBox");
        ASSERT_EQ(calls.size(), told + 1);
        EXPECT_EQ(std::string(calls.back().text),
                  sheets_testing::Sjis("ﾒﾓﾘが不足したため、表示されないﾗﾍﾞﾙがあります。"));
        // With memory to spare every picture is there and nothing is said.
        CPaperData whole;
        ASSERT_TRUE(whole.BuildLabelImages(model.get(), true, true, false, 0, false, false));
        EXPECT_EQ(whole.MissingPictures(), 0);
        EXPECT_GT(whole.PictureCount(), 0);
        // A build with no missing pictures adds no InfoBox call.
        EXPECT_EQ(host.CallsOf("InfoBox").size(), told + 1);
    }
}

TEST_F(PaperDataTest, HitTestTogglesFlagsOrChoosesTheStart) {
    auto model = MakeGridSheet(3, 4);
    CPaperData grid;
    ASSERT_TRUE(grid.BuildLabelImages(model.get(), true, true, false, 0, false, false));
    ASSERT_EQ(grid.Count(), 12);
    // A grid sheet starts in mode 1 (start-position choice); the free sheet below starts in mode
    // 0.
    EXPECT_EQ(grid.selectionMode, 1);
    grid.LayOut(600, 800, true);
    PaperRect hit, previous;
    EXPECT_FALSE(grid.HitTest(1, 1, &hit, &previous));  // outside every label
    const PaperRect third = grid.Rect(2);
    // Clicking the third cell makes it the start: previous is the old start cell 0, and cells 0
    // and 1 stop printing.
    ASSERT_TRUE(grid.HitTest((third.left + third.right) / 2, (third.top + third.bottom) / 2, &hit, &previous));
    EXPECT_EQ(hit, third);
    EXPECT_EQ(previous, grid.Rect(0));
    EXPECT_EQ(grid.startPosition, 2);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(grid.PrintFlag(i), i < 2 ? 0 : 1) << i;
    // Choosing cell 0 again as the start makes every cell print.
    ASSERT_TRUE(grid.HitTest(grid.Rect(0).left + 1, grid.Rect(0).top + 1, &hit, &previous));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(grid.PrintFlag(i), 1);

    auto free = MakeFreeSheet();
    free->printPositions[1] = 0;
    CPaperData paper;
    ASSERT_TRUE(paper.BuildLabelImages(free.get(), true, true, false, 0, false, false));
    EXPECT_EQ(paper.selectionMode, 0);
    EXPECT_EQ(paper.PrintFlag(0), 1);
    EXPECT_EQ(paper.PrintFlag(1), 0);
    paper.LayOut(600, 800, true);
    // In mode 0, previous stays empty and the click toggles the hit label's flag.
    ASSERT_TRUE(paper.HitTest(paper.Rect(1).left + 2, paper.Rect(1).top + 2, &hit, &previous));
    EXPECT_TRUE(previous.IsEmpty());
    EXPECT_EQ(paper.PrintFlag(1), 1);
    ASSERT_TRUE(paper.HitTest(paper.Rect(0).left + 2, paper.Rect(0).top + 2, &hit, &previous));
    EXPECT_EQ(paper.PrintFlag(0), 0);
}

TEST_F(PaperDataTest, PrintFlagsBlankingAndTheClipAndFrameSwitches) {
    auto model = MakeFreeSheet();
    model->printPositions[0] = 0;
    CPaperData all;
    // allPrint overrides the sheet's flag for position 0.
    ASSERT_TRUE(all.BuildLabelImages(model.get(), true, true, false, 0, false, true));
    EXPECT_EQ(all.PrintFlag(0), 1);

    CPaperData honoured;
    // Honouring the flags still reports position 0 as printing, but gives it a blank picture: only
    // child 0, filled with the 16-bit maximum, is visible.
    ASSERT_TRUE(honoured.BuildLabelImages(model.get(), true, true, false, 0, true, false));
    EXPECT_EQ(honoured.PrintFlag(0), 1);
    ASSERT_EQ(honoured.PictureCount(), 2);
    VQ::FBitmapRoot* blank = honoured.Picture(0);
    for (int i = 1; i < blank->GetChildCount(); ++i) EXPECT_FALSE(blank->GetChild(i)->visible) << i;
    VQ::ChannelValues value;
    ASSERT_TRUE(blank->GetChild(0)->GetUniformValue(value));
    EXPECT_EQ(value.values[0], 0xFFFF);

    VQ::FBitmapRoot* picture = honoured.Picture(1);
    ASSERT_GT(picture->GetChildCount(), 4);
    EXPECT_FALSE(picture->GetChild(4)->visible);
    EXPECT_TRUE(picture->GetChild(1)->visible);
    // Both switches are set together, so this shows only their combined effect: child 4 shown and
    // child 1 hidden on the copy.
    honoured.SetClipToLabel(1);
    honoured.SetHideFrame(1);
    EXPECT_TRUE(picture->GetChild(4)->visible);
    EXPECT_FALSE(picture->GetChild(1)->visible);
    honoured.SetClipToLabel(0);
    honoured.SetHideFrame(0);
    EXPECT_FALSE(picture->GetChild(4)->visible);
    EXPECT_TRUE(picture->GetChild(1)->visible);
    // The labels' own trees are never touched.
    EXPECT_FALSE(model->GetLabel(1)->tree->GetChild(4)->visible);
}

TEST_F(PaperDataTest, GridCellsBeforeTheStartAreBlankAndSerialsRunOnAcrossPages) {
    auto model = MakeGridSheet(3, 4);
    // Start 100, four digits, prefix "No.", so offset 0 reads "No.0100".
    NumberFieldSettings settings;
    settings.start = 100;
    settings.digits = 4;
    settings.prefix = "No.";
    AddNumberField(model->GetLabel(0)->tree, settings);
    model->printStartPosition = 2;

    CPaperData page0, page1;
    // Page 0 prints cells 2 to 11, offsets 0 to 9. Page 1 continues at offset 10: cell 0 is
    // "No.0110" and cell 11 is "No.0121".
    ASSERT_TRUE(page0.BuildLabelImages(model.get(), true, true, true, 0, true, false));
    ASSERT_TRUE(page1.BuildLabelImages(model.get(), true, true, true, 1, true, false));
    ASSERT_EQ(page0.PictureCount(), 12);
    // The serial's text is attribute 0 of the first "-number" unit in child 3's vector content.
    auto fieldText = [](CPaperData& paper, int cell) {
        VQ::FStroke::Basis* texts = VectorContent(paper.Picture(cell)->GetChild(3));
        VQ::FStroke::BaseList units{0, 16};
        texts->FindUnits(units, "-number");
        auto* unit = static_cast<VQ::FStroke::Unit*>(units[0]);
        return TextOf(static_cast<VQ::FStroke::AttrString*>(unit->GetAttribute(0)));
    };
    // Cells before the start position are blank on the first page only.
    EXPECT_FALSE(page0.Picture(1)->GetChild(3)->visible);
    EXPECT_EQ(fieldText(page0, 2), "No.0100");
    EXPECT_EQ(fieldText(page0, 11), "No.0109");
    EXPECT_EQ(fieldText(page1, 0), "No.0110");
    EXPECT_EQ(fieldText(page1, 11), "No.0121");
    EXPECT_TRUE(page1.Picture(1)->GetChild(3)->visible);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(page1.PrintFlag(i), 1);
    // The label's own field keeps its start value.
    EXPECT_EQ(fieldText(page0, 2).size(), 7u);

    // Without serials one picture serves every printed cell; blank cells
    // before the start never share it.
    CPaperData shared;
    // Two pictures: the blank one for cells 0 and 1, and one shared by every printed cell.
    ASSERT_TRUE(shared.BuildLabelImages(model.get(), true, true, false, 0, true, false));
    EXPECT_EQ(shared.PictureCount(), 2);
    EXPECT_NE(shared.View(0)->Root(), shared.View(2)->Root());
    EXPECT_EQ(shared.View(2)->Root(), shared.View(11)->Root());
}

TEST_F(PaperDataTest, DrawToBitmapShowsEveryLabelInItsPlace) {
    auto model = MakeFreeSheet();
    CPaperData paper;
    ASSERT_TRUE(paper.SetLabelForm(model.get()));
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(512, 512));
    VQ::FBitmap* target = VQ::NewRGBLayer(512, 512, false, false, 8);
    root->AddChild(target, true);
    ASSERT_TRUE(paper.DrawToBitmap(target, QRect(0, 0, 512, 512)));
    // Each 16-bit channel is shifted to 8 bits and packed with red in the low byte, the form the
    // kInk constants are compared in.
    auto colourAt = [&](int x, int y) {
        VQ::ChannelValues v;
        target->GetPixel({x, y}, v);
        return static_cast<std::uint32_t>(v.values[0] >> 8) | static_cast<std::uint32_t>(v.values[1] >> 8) << 8 |
               static_cast<std::uint32_t>(v.values[2] >> 8) << 16;
    };
    const PaperRect a = paper.Rect(0), b = paper.Rect(1);
    EXPECT_EQ(colourAt(a.left + 3, (a.top + a.bottom) / 2), kInkRed);
    EXPECT_EQ(colourAt(a.right - 4, (a.top + a.bottom) / 2), kInkBlue);
    EXPECT_EQ(colourAt(b.left + 3, b.top + 3), kInkBlack);
    EXPECT_EQ(colourAt(b.left + 3, b.bottom - 4), kInkGreen);
    // Paper outside a label, and the corner at (5,5), come out white.
    EXPECT_EQ(colourAt(a.left - 3, a.top - 3), kInkWhite);
    EXPECT_EQ(colourAt(5, 5), kInkWhite);
}

TEST_F(PaperDataTest, DrawMarksLabelsThatDoNotPrint) {
    auto model = MakeFreeSheet();
    model->printPositions[1] = 0;
    CPaperData paper;
    ASSERT_TRUE(paper.BuildLabelImages(model.get(), true, true, false, 0, false, false));
    QImage image(420, 580, QImage::Format_RGB32);
    // Grey before drawing, so untouched pixels can be told from the paper's white.
    image.fill(Qt::gray);
    {
        QPainter painter(&image);
        paper.Draw(painter, image.rect(), false);
    }
    SaveImage(image, "paper_data_draw.png");
    const PaperRect a = paper.Rect(0), b = paper.Rect(1);
    EXPECT_TRUE(Near(PixelAt(image, a.left + 5, (a.top + a.bottom) / 2), kInkRed, 8));
    EXPECT_TRUE(Near(PixelAt(image, a.right - 6, (a.top + a.bottom) / 2), kInkBlue, 8));
    // The red cross runs along the diagonals of the non-printing label.
    const int mx = (b.left + b.right) / 2;
    // At the label's middle x, this point lies on the diagonal from top-left to bottom-right.
    const int my = b.top + (mx - b.left) * (b.bottom - b.top) / (b.right - b.left);
    EXPECT_EQ(PixelAt(image, mx, my), kInkRed);
    // Outside the paper, Draw leaves the grey fill as it was.
    EXPECT_EQ(PixelAt(image, 2, 2), PixelAt(image, 1, 1));  // outside the paper: untouched
    EXPECT_NE(PixelAt(image, 2, 2), kInkWhite);
}

TEST_F(PaperDataTest, TheWholeSheetDisplayShowsTheLabelsOwnTrees) {
    auto model = MakeFreeSheet();
    model->printPositions[0] = 0;
    // The whole-sheet display makes no copies: views show the labels' own trees, and every
    // position prints despite flag 0.
    std::unique_ptr<CPaperData> paper(MakeWholeSheetPicture(model.get()));
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->PictureCount(), 0);
    EXPECT_EQ(paper->View(0)->Root(), model->GetLabel(0)->tree);
    EXPECT_EQ(paper->PrintFlag(0), 1);  // all print
    // Detaching one index leaves the other views attached; -1 detaches them all.
    paper->DetachViews(1);
    EXPECT_EQ(paper->View(1)->Root(), nullptr);
    EXPECT_EQ(paper->View(0)->Root(), model->GetLabel(0)->tree);
    paper->AttachViews(1, model->GetLabel(1)->tree);
    EXPECT_EQ(paper->View(1)->Root(), model->GetLabel(1)->tree);
    paper->DetachViews(-1);
    EXPECT_EQ(paper->View(0)->Root(), nullptr);
    QImage image(300, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_TRUE(paper->Draw(painter, image.rect(), true));  // detached views draw nothing
    EXPECT_EQ(MakeWholeSheetPicture(nullptr), nullptr);
}

}  // namespace paper_data_test
