// The placement preview and its picture cache against worked examples: the
// fit zoom and its margins, the bars and the frame's origin at 400 %, the
// fitted axes, corner drags with their one-pixel stop and Shift, the
// one-unit rule, a turn about the centre; the cache's tiles, its reduction,
// its quarter-tile path and the engine's scale for labels.
#include "files/image_view_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/testing/files_test_env.h"

namespace image_view_frame_test {

using file_select::CDrawBitmap;
using file_select::ImageViewModel;
using file_select::Rect;

// A window of w x h with 16-pixel bars, frame W x H.
ImageViewModel Model(int w, int h, int W, int H) {
    ImageViewModel m;
    m.SetWindow(w, h, 16, 16);
    m.SetFrame(0, W, H);
    return m;
}

TEST(ImageViewModel, FitZoomKeepsTenPixelsOnTheTighterAxis) {
    ImageViewModel m = Model(220, 220, 200, 100);
    m.SetZoom(0, true);
    EXPECT_FLOAT_EQ(m.Zoom(), 1.0f);
    EXPECT_FALSE(m.HorizontalBar());
    EXPECT_FALSE(m.VerticalBar());
    EXPECT_EQ(m.FrameRect(), QRect(10, 60, 200, 100));
    // An upright frame: the height is the tighter axis.
    ImageViewModel tall = Model(220, 220, 50, 100);
    tall.SetZoom(0, true);
    EXPECT_FLOAT_EQ(tall.Zoom(), 2.0f);
    EXPECT_EQ(tall.FrameRect(), QRect(60, 10, 100, 200));
}

TEST(ImageViewModel, AtFourHundredTheFrameStartsAtTenMinusTheScroll) {
    ImageViewModel m = Model(300, 300, 100, 50);
    m.SetInnerMargin(5);
    m.SetZoom(4, true);
    EXPECT_TRUE(m.HorizontalBar());
    EXPECT_FALSE(m.VerticalBar());  // 200 fits 300 - 16 - 20
    EXPECT_EQ(m.Range(0), 400 - (300 - 20));
    EXPECT_EQ(m.Position(0), 60);  // centred
    EXPECT_EQ(m.FrameRect(), QRect(10 - 60, (284 - 200) / 2, 400, 200));
    EXPECT_EQ(m.DisplayedInset(), 20);
    EXPECT_TRUE(m.ScrollTo(0, 0));
    EXPECT_EQ(m.FrameRect().left(), 10);
    EXPECT_FALSE(m.ScrollTo(0, -5));  // clamped: no change
    EXPECT_TRUE(m.ScrollTo(0, 500));
    EXPECT_EQ(m.Position(0), 120);
    // A resize keeps the relative position: a quarter of the way.
    m.ScrollTo(0, 30);
    m.SetWindow(340, 300, 16, 16);
    m.SetZoom(4, false);
    EXPECT_EQ(m.Range(0), 400 - 320);
    EXPECT_EQ(m.Position(0), 20);
    // Both bars when the frame outgrows both sides.
    ImageViewModel big = Model(300, 300, 100, 100);
    big.SetZoom(4, true);
    EXPECT_TRUE(big.HorizontalBar());
    EXPECT_TRUE(big.VerticalBar());
    EXPECT_EQ(big.FrameOrigin(), QPoint(10, 10));
    EXPECT_EQ(big.Range(1), 400 - (300 - 16 - 20));
}

// Frame 100 x 100 in a 120 x 120 window: zoom 1, the frame at (10, 10).
ImageViewModel Placed(int pictureW, int pictureH, int mode) {
    ImageViewModel m = Model(120, 120, 100, 100);
    m.SetZoom(0, true);
    m.SetPicture(pictureW, pictureH, false);
    m.SetFitMode(mode);
    m.PrepareRender();
    return m;
}

TEST(ImageViewModel, FittedAxesStayOnTheFrameEdges) {
    ImageViewModel m = Placed(50, 100, ImageViewModel::kFitWidth);
    EXPECT_EQ(m.PictureSize(), QSize(100, 200));
    EXPECT_EQ(m.GetOffset(), QPoint(0, -50));
    m.SetOffset(m.GetOffset() + QPoint(7, 5));  // a nudge right and down
    m.PrepareRender();
    EXPECT_EQ(m.GetOffset(), QPoint(0, -45));  // the left edge stays, the nudge down holds
    EXPECT_EQ(m.GetPlacementRect(), (Rect{0, -45, 100, 155}));
    EXPECT_EQ(m.GetSourceRect(), (Rect{0, 22, 50, 72}));  // 45 x 100 / 200 = 22 (truncated)
    ImageViewModel h = Placed(100, 50, ImageViewModel::kFitHeight);
    EXPECT_EQ(h.PictureSize(), QSize(200, 100));
    EXPECT_EQ(h.GetOffset(), QPoint(-50, 0));
    // Stretched: the whole picture, and the mouse does nothing.
    ImageViewModel just = Placed(200, 50, ImageViewModel::kJustFit);
    EXPECT_EQ(just.GetSourceRect(), (Rect{0, 0, 200, 50}));
    EXPECT_FALSE(just.Press({50, 50}));
    ImageViewModel none = Placed(0, 0, ImageViewModel::kFree);
    EXPECT_EQ(none.GetSourceRect(), Rect{});
    EXPECT_FALSE(none.Press({50, 50}));
}

TEST(ImageViewModel, CornerDragStopsOnePixelBeforeTheOppositeCorner) {
    ImageViewModel m = Placed(40, 40, ImageViewModel::kFree);
    EXPECT_EQ(m.PictureRect(), QRect(40, 40, 40, 40));
    EXPECT_EQ(m.HoverCursor({60, 60}), ImageViewModel::kMoveCursor);
    EXPECT_EQ(m.HoverCursor({82, 82}), ImageViewModel::kSizeCursor);  // the box reaches 2 out
    EXPECT_EQ(m.HoverCursor({83, 83}), ImageViewModel::kArrow);        // right edge excluded
    ASSERT_TRUE(m.Press({40, 40}));
    EXPECT_EQ(m.Corner(), 1);
    EXPECT_EQ(m.Drag({100, 100}, false), ImageViewModel::kSizeCursor);
    EXPECT_EQ(m.Mouse(), QPoint(79, 79));
    EXPECT_EQ(m.GetPlacementRect(), (Rect{69, 69, 70, 70}));  // what the drag would give now
    m.Release();
    EXPECT_EQ(m.Mode(), ImageViewModel::kCustom);
    EXPECT_EQ(m.PictureSize(), QSize(1, 1));
    EXPECT_EQ(m.GetPlacementRect(), (Rect{69, 69, 70, 70}));
    // Each corner grows its own sides.
    const struct {
        QPoint press, to;
        Rect expected;
    } corners[] = {
        {{80, 40}, {90, 30}, {30, 20, 80, 70}},  // top right
        {{40, 80}, {30, 90}, {20, 30, 70, 80}},  // bottom left
        {{80, 80}, {85, 95}, {30, 30, 75, 85}},  // bottom right
    };
    for (const auto& c : corners) {
        ImageViewModel k = Placed(40, 40, ImageViewModel::kFree);
        ASSERT_TRUE(k.Press(c.press));
        k.Drag(c.to, false);
        k.Release();
        EXPECT_EQ(k.GetPlacementRect(), c.expected);
    }
}

TEST(ImageViewModel, ShiftKeepsTheProportionsAndOneUnitStaysInTheFrame) {
    ImageViewModel m = Placed(40, 20, ImageViewModel::kFree);
    EXPECT_EQ(m.PictureRect(), QRect(40, 50, 40, 20));
    ASSERT_TRUE(m.Press({80, 70}));
    EXPECT_EQ(m.Corner(), 4);
    m.Drag({100, 100}, true);
    EXPECT_EQ(m.Mouse(), QPoint(100, 80));  // 60 x 50 asked, 60 x 30 kept
    m.Release();
    EXPECT_EQ(m.GetPlacementRect(), (Rect{30, 40, 90, 70}));

    ImageViewModel far = Placed(40, 20, ImageViewModel::kFree);
    ASSERT_TRUE(far.Press({60, 60}));
    EXPECT_EQ(far.Corner(), 0);
    EXPECT_EQ(far.Drag({900, -900}, false), ImageViewModel::kMoveCursor);
    far.Release();
    EXPECT_EQ(far.GetPlacementRect(), (Rect{99, -19, 139, 1}));  // one unit of it in the frame
}

TEST(ImageViewModel, ATurnKeepsTheCentreAndANewPictureIsCentred) {
    ImageViewModel m = Placed(40, 20, ImageViewModel::kFree);
    m.SetOffset({35, 45});
    m.SetPicture(20, 40, true);
    EXPECT_EQ(m.PictureSize(), QSize(20, 40));
    EXPECT_EQ(m.GetOffset(), QPoint(45, 35));  // centre (55, 55) kept
    m.SetPicture(60, 30, false);
    EXPECT_EQ(m.GetOffset(), QPoint(20, 35));
    EXPECT_EQ(m.Mode(), ImageViewModel::kFree);
}

// ---- the picture cache ---------------------------------------------------------------

VQ::FBitmapRoot* RedLabel(int w, int h) {
    VQ::FBitmapRoot* tree = MakeEmptyLabelTree(w, h);
    VQ::ChannelValues v;
    v.SetRGB(VQ::WRGBColor(0xFFFF, 0, 0, 0xFFFF));
    tree->GetChild(0)->Fill(v, false);
    return tree;
}

class DrawBitmapTest : public files_testing::DialogTest {};

TEST_F(DrawBitmapTest, TilesReductionAndTheQuarterTilePath) {
    std::unique_ptr<VQ::FBitmapRoot> big(RedLabel(3000, 2000));
    CDrawBitmap cache;
    cache.SetSource(big.get());
    cache.SetTargetSize({600, 400});
    ASSERT_TRUE(cache.Build(0.2f));
    EXPECT_EQ(cache.LastBuild().reduced.width(), 1024);
    ASSERT_EQ(cache.Columns(), 2);
    ASSERT_EQ(cache.Rows(), 1);
    EXPECT_EQ(cache.Tile(0, 0)->size(), QSize(512, 400));
    EXPECT_EQ(cache.Tile(1, 0)->size(), QSize(88, 400));
    EXPECT_EQ(cache.Tile(1, 0)->pixelColor(40, 200), QColor(255, 0, 0));
    EXPECT_FALSE(cache.LastBuild().quarterTiles);

    std::unique_ptr<VQ::FBitmapRoot> small(RedLabel(64, 64));
    cache.SetSource(small.get());
    for (const auto& [width, quarter, columns] : {std::tuple{1537, true, 4}, std::tuple{1536, false, 3}}) {
        cache.SetTargetSize({width, 100});
        ASSERT_TRUE(cache.Build(1));
        EXPECT_EQ(cache.LastBuild().quarterTiles, quarter) << width;
        EXPECT_EQ(cache.Columns(), columns);
        EXPECT_EQ(cache.Tile(columns - 1, 0)->width(), width - 512 * (columns - 1));
        EXPECT_EQ(cache.Tile(0, 0)->pixelColor(256, 50), QColor(255, 0, 0));
    }
    // At its own size the picture is drawn as it is.
    cache.SetTargetSize({64, 64});
    ASSERT_TRUE(cache.Build(1));
    EXPECT_TRUE(cache.LastBuild().direct);
    EXPECT_EQ(cache.Tile(0, 0)->pixelColor(10, 10), QColor(255, 0, 0));
}

TEST_F(DrawBitmapTest, LabelsAreScaledByTheEngineAndHugeSizesShowNothing) {
    std::unique_ptr<VQ::FBitmapRoot> label(RedLabel(120, 80));
    CDrawBitmap cache;
    cache.m_bEngineRender = true;
    cache.SetSource(label.get());
    cache.SetTargetSize({240, 160});
    ASSERT_TRUE(cache.Build(2.0f));
    EXPECT_TRUE(cache.LastBuild().engineScaled);
    EXPECT_EQ(cache.LastBuild().engineScale, 360);
    EXPECT_EQ(cache.Tile(0, 0)->size(), QSize(240, 160));
    EXPECT_EQ(cache.Tile(0, 0)->pixelColor(200, 100), QColor(255, 0, 0));
    EXPECT_EQ(label->width, 120);  // the shown tree is untouched

    // Sizes no image can hold: no picture, no crash, in both paths.
    for (bool engine : {true, false}) {
        cache.m_bEngineRender = engine;
        cache.SetTargetSize({200000, 200000});
        EXPECT_FALSE(cache.Build(1000));
        EXPECT_EQ(cache.Columns(), 0);
        QImage target(10, 10, QImage::Format_RGB32);
        QPainter p(&target);
        EXPECT_FALSE(cache.Draw(&p, 0, 0, 1000));
    }
    cache.SetSource(nullptr);
    EXPECT_FALSE(cache.Build(1));
}

}  // namespace image_view_frame_test
