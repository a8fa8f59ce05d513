// The sheet preview painter: paper fitting, label pixel rectangles, highlight
// and handles, bleed outlines, CD holes, shapes without a painter, grids and
// the outline-shape cache.
#include "sheets/sheet_preview_painter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <memory>

#include "sheets/testing/sheets_test_env.h"

namespace {

// The outline colour as read back from an RGB32 image with opaque alpha.
constexpr QRgb kDark = 0xFF1E1E1E;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kFaceRgb = 0xFFF0F0F0;

// A free sheet with one label on a square paper, 200 mm by default, which fits the test box at
// 1.005 pixels per millimetre.
std::unique_ptr<LFCDData> FreeSheet(std::int32_t shape, float x, float y, float w, float h, float bleed = 0,
                                    float paper = 200) {
    auto sheet = std::make_unique<LFCDData>();
    sheet->paperWidth = sheet->paperHeight = paper;
    auto* r = new LabelRect;
    r->shape = shape;
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    r->bleed = bleed;
    sheet->AddRect(r);
    sheet->labelCount = 1;
    return sheet;
}

class PainterTest : public sheets_testing::SheetsTest {
protected:
    // Paints the sheet into a box (0, 0, 216, 299); paper 200 mm fits as
    // 201 x 201 pixels at (8, 49), 1.005 pixels per millimetre.
    QImage Paint(const LFBaseData& sheet, int mode, int selected = -1, int focus = 0) {
        painter.sheet = &sheet;
        painter.box = {0, 0, 216, 299};
        painter.mode = mode;
        painter.selected = selected;
        painter.focus = focus;
        QImage image(217, 300, QImage::Format_RGB32);
        // Black marks pixels nothing painted, apart from the face and the paper.
        image.fill(Qt::black);
        QPainter p(&image);
        painter.PaintPreview(p);
        p.end();
        return image;
    }
    // One painter per test, so shapeCache, selection and the other results carry over between
    // Paint calls.
    BaseOfPaperSelectDlg painter;
};

TEST_F(PainterTest, PaperFitsTheBox) {
    auto sheet = FreeSheet(kShapeRect, 0, 0, 100, 50);
    painter.sheet = sheet.get();
    painter.box = {0, 0, 216, 299};
    painter.LayoutPaper();
    EXPECT_EQ(painter.paperWidth, 201);
    EXPECT_EQ(painter.paperHeight, 201);
    EXPECT_EQ(painter.offsetX, 8);
    EXPECT_EQ(painter.offsetY, 49);
    // 400 x 117 pixels: 117 * 200 is not above 400 * 200, so the paper is fitted by height: 101
    // pixels, with offsetX (400 - 101) / 2 = 149.
    painter.box = {0, 0, 399, 116};  // wider than the paper: fitted by height
    painter.LayoutPaper();
    EXPECT_EQ(painter.paperHeight, 101);
    EXPECT_EQ(painter.paperWidth, 101);
    EXPECT_EQ(painter.offsetX, (400 - 101) / 2);
    EXPECT_EQ(painter.offsetY, 8);
}

TEST_F(PainterTest, RectangleLabelCoversItsPixelRectangle) {
    // x = trunc(8 + 0.99) = 8, width trunc(100.5 + 0.99) + 1 = 102: columns 8..109.
    auto sheet = FreeSheet(kShapeRect, 0, 10, 100, 50);
    const QImage image = Paint(*sheet, BaseOfPaperSelectDlg::kModeSelect);
    // trunc(49 + 10.05 + 0.99) = 60; the label is 52 pixels tall, so its bottom row is 60 + 51.
    const int top = static_cast<int>(49 + 10 * 1.005f + 0.99f);
    const int bottom = top + static_cast<int>(50 * 1.005f + 0.99f) + 1 - 1;
    EXPECT_EQ(image.pixel(1, 1), 0xFF000000u) << "outside the inset box nothing is painted";
    EXPECT_EQ(image.pixel(5, 5), kFaceRgb);
    // Row 52 is paper above the label.
    EXPECT_EQ(image.pixel(8, 52), kWhite) << "paper";
    EXPECT_EQ(image.pixel(8, top + 5), kDark);
    EXPECT_EQ(image.pixel(109, top + 5), kDark);
    EXPECT_EQ(image.pixel(110, top + 5), kWhite);
    EXPECT_EQ(image.pixel(50, top), kDark);
    EXPECT_EQ(image.pixel(50, top - 1), kWhite);
    EXPECT_EQ(image.pixel(50, bottom), kDark);
    EXPECT_EQ(image.pixel(50, bottom + 1), kWhite);
    // The inside stays paper white: mode select with no selection has no highlight.
    EXPECT_EQ(image.pixel(50, top + 5), kWhite);
    if (HasFailure()) image.save("/tmp/sheets_painter_rect_failed.png");
}

TEST_F(PainterTest, HighlightAndHandlesFollowFocusAndMode) {
    auto sheet = FreeSheet(kShapeRect, 50, 50, 60, 40);
    const struct {
        int mode, focus;
        QRgb fill, handle;
    } cases[] = {
        {BaseOfPaperSelectDlg::kModeEditor, 1, 0xFFAAAAAA, kDark},
        {BaseOfPaperSelectDlg::kModeEditor, 0, 0xFFDCDCDC, 0xFFAAAAAA},
        {BaseOfPaperSelectDlg::kModeSelect, 1, 0xFFAAAAAA, kWhite},
    };
    for (const auto& c : cases) {
        const QImage image = Paint(*sheet, c.mode, 0, c.focus);
        // left = trunc(8 + 50.25 + 0.99) = 59 and top = trunc(49 + 50.25 + 0.99) = 100.
        const int left = static_cast<int>(8 + 50 * 1.005f + 0.99f), top = static_cast<int>(49 + 50 * 1.005f + 0.99f);
        EXPECT_EQ(image.pixel(left + 10, top + 10), c.fill) << c.mode << c.focus;
        // The top-left handle is a 7 x 7 square centred on the corner: its
        // inside just outside the label's corner.
        EXPECT_EQ(image.pixel(left - 2, top - 2), c.handle) << c.mode << c.focus;
    }
    const QImage plain = Paint(*sheet, BaseOfPaperSelectDlg::kModeNone, 0, 1);
    EXPECT_EQ(plain.pixel(static_cast<int>(8 + 50 * 1.005f + 0.99f) + 10, 110), kWhite) << "mode 0: no highlight";
}

TEST_F(PainterTest, SmallBleedShowsOnePixelDottedOutlineInTheEditorOnly) {
    auto sheet = FreeSheet(kShapeRect, 50, 50, 60, 40, 0.3f);
    const int left = static_cast<int>(8 + 50 * 1.005f + 0.99f), top = static_cast<int>(49 + 50 * 1.005f + 0.99f);
    const QImage editor = Paint(*sheet, BaseOfPaperSelectDlg::kModeEditor);
    // 0.3 mm is 0.3015 pixels, raised to the one-pixel minimum.
    EXPECT_EQ(painter.bleed, 1);
    int dark = 0;
    for (int y = top; y < top + 30; ++y) dark += editor.pixel(left - 1, y) == kDark;
    // The bleed rectangle's left side is on left - 1; a one-on, one-off dot pattern makes about
    // half of 30 rows dark.
    EXPECT_GE(dark, 10);
    EXPECT_LE(dark, 20) << "dotted, not solid";
    const QImage select = Paint(*sheet, BaseOfPaperSelectDlg::kModeSelect);
    for (int y = top; y < top + 30; ++y) EXPECT_EQ(select.pixel(left - 1, y), kWhite);
}

TEST_F(PainterTest, UnknownShapesAndHoles) {
    const int left = static_cast<int>(8 + 50 * 1.005f + 0.99f), top = static_cast<int>(49 + 50 * 1.005f + 0.99f);
    // trunc(60.3 + 0.99) + 1 = 62 pixels, the same rounding as the painter.
    const int w = static_cast<int>(60 * 1.005f + 0.99f) + 1;
    auto none = FreeSheet(kShapeNone, 50, 50, 60, 60);
    QImage image = Paint(*none, BaseOfPaperSelectDlg::kModeSelect);
    EXPECT_EQ(image.pixel(left + w / 2, top), kDark) << "no shape is an ellipse";
    EXPECT_EQ(image.pixel(left, top), kWhite);

    // Form 7 is above 6, so nothing is drawn across the label's middle row.
    auto seven = FreeSheet(7, 50, 50, 60, 60);
    image = Paint(*seven, BaseOfPaperSelectDlg::kModeSelect);
    for (int x = left - 2; x < left + w + 2; ++x) EXPECT_EQ(image.pixel(x, top + w / 2), kWhite);

    auto cd = FreeSheet(kShapeCd, 50, 50, 60, 60);
    cd->rects[0]->hole = 20;
    image = Paint(*cd, BaseOfPaperSelectDlg::kModeSelect, 0, 1);
    const int centre = left + w / 2;
    EXPECT_EQ(image.pixel(centre, top + w / 2), kWhite) << "hole";
    // The hole's radius is 10.05 pixels, so 15 pixels left of centre lies in the highlighted label
    // outside the hole.
    EXPECT_EQ(image.pixel(centre - 15, top + w / 2), 0xFFAAAAAAu) << "highlighted label around it";
    int ring = 0;
    for (int x = centre - 15; x < centre; ++x) ring += image.pixel(x, top + w / 2) == kDark;
    EXPECT_GE(ring, 1);
}

TEST_F(PainterTest, SquareBarrelIsACircle) {
    // A square barrel has d = w and the circle fills the box exactly.
    auto sheet = FreeSheet(kShapeBarrel, 50, 50, 60, 60);
    const QImage image = Paint(*sheet, BaseOfPaperSelectDlg::kModeSelect);
    const int left = static_cast<int>(8 + 50 * 1.005f + 0.99f), top = static_cast<int>(49 + 50 * 1.005f + 0.99f);
    // Near the corner the circle has already turned in, so the pixel stays paper.
    EXPECT_EQ(image.pixel(left + 2, top + 2), kWhite) << "corners cut by the circle";
    const int w = static_cast<int>(60 * 1.005f + 0.99f) + 1;
    EXPECT_EQ(image.pixel(left, top + w / 2), kDark);
    if (HasFailure()) image.save("/tmp/sheets_painter_barrel_failed.png");
}

TEST_F(PainterTest, GridCellsAllHighlightedWithoutHandles) {
    LFChainData grid;
    grid.paperWidth = grid.paperHeight = 200;
    grid.left = 10;
    grid.top = 10;
    grid.columns = 3;
    grid.rows = 2;
    grid.columnGap = 5;
    grid.rowGap = 5;
    grid.rect.shape = kShapeRect;
    grid.rect.width = 40;
    grid.rect.height = 30;
    // selected 0 makes every cell highlighted through highlight -1, with the focus grey.
    const QImage image = Paint(grid, BaseOfPaperSelectDlg::kModeEditor, 0, 1);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 2; ++r) {
            const int x = static_cast<int>(8 + (10 + 45 * c) * 1.005f + 0.99f) + 10;
            const int y = static_cast<int>(49 + (10 + 35 * r) * 1.005f + 0.99f) + 10;
            EXPECT_EQ(image.pixel(x, y), 0xFFAAAAAAu) << c << " " << r;
        }
    }
    const int left = static_cast<int>(8 + 10 * 1.005f + 0.99f), top = static_cast<int>(49 + 10 * 1.005f + 0.99f);
    EXPECT_EQ(image.pixel(left - 2, top - 2), kWhite) << "no handles";
    painter.LayoutPreview();
    // trunc(1.005 * 10) = 10, so the grid's rectangle starts at 18.
    EXPECT_EQ(painter.selection.left, 8 + static_cast<int>(1.005f * 10));
    EXPECT_EQ(painter.selection.right - painter.selection.left, static_cast<int>(1.005f * (45 * 3 - 5)));
    EXPECT_EQ(painter.selection.bottom - painter.selection.top, static_cast<int>(1.005f * (35 * 2 - 5)));
}

TEST_F(PainterTest, SelectionRectangleOfAFreeLabelWithBleed) {
    auto sheet = FreeSheet(kShapeRect, 50, 60, 40, 20, 2);
    Paint(*sheet, BaseOfPaperSelectDlg::kModeEditor, 0);
    painter.LayoutPreview();
    const float s = 1.005f;
    const int grow = static_cast<int>(s * 2);
    // trunc(1.005 * 50) = 50 and a 2 mm bleed grows by 2, giving 56.
    EXPECT_EQ(painter.selection.left, 8 + static_cast<int>(s * 50) - grow);
    EXPECT_EQ(painter.selection.top, 49 + static_cast<int>(s * 60) - grow);
    EXPECT_EQ(painter.selection.right, 8 + static_cast<int>(s * 50) + static_cast<int>(s * 40) + grow);
}

TEST_F(PainterTest, PaperWithoutSizePaintsNoLabels) {
    // A zero and a negative paper both lay out as 0 x 0, and the preparing and selection calls
    // must return without drawing.
    for (float paper : {0.0f, -5.0f}) {
        auto sheet = FreeSheet(kShapeRect, 0, 0, 10, 10, 0, paper);
        const QImage image = Paint(*sheet, BaseOfPaperSelectDlg::kModeEditor, 0, 1);
        EXPECT_EQ(painter.paperWidth, 0);
        EXPECT_EQ(image.pixel(100, 150), kFaceRgb);
        painter.PrepareShapeBitmaps();
        painter.LayoutPreview();
    }
    LFCDData none;
    // kLayoutNone paints the face and nothing else.
    none.layout = kLayoutNone;
    EXPECT_EQ(Paint(none, BaseOfPaperSelectDlg::kModeEditor).pixel(100, 150), kFaceRgb);
}

TEST_F(PainterTest, OutlineShapesAreCachedButCdOtherIsDrawnEveryTime) {
    int calls = 0;
    // Counts calls and fills with the low byte's grey, so the cache's strips can be told apart.
    SetLabelOutlineDrawer([&calls](QPainter& p, const LabelRect&, int x, int y, int w, int h, bool fill,
                                   std::uint32_t colour) {
        ++calls;
        p.fillRect(QRect(x, y, w, h), fill ? QColor(colour & 0xFF, colour & 0xFF, colour & 0xFF) : Qt::white);
    });
    auto other = FreeSheet(kShapeOther, 50, 50, 30, 30);
    painter.sheet = other.get();
    painter.box = {0, 0, 216, 299};
    painter.PrepareShapeBitmaps();
    // One label rendered in three variants gives three calls.
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(painter.shapeCache.size(), 1u);
    painter.PrepareShapeBitmaps();
    EXPECT_EQ(calls, 3) << "already cached";
    const QImage image = Paint(*other, BaseOfPaperSelectDlg::kModeEditor, 0, 1);
    EXPECT_EQ(calls, 3) << "painted from the cache";
    const int left = static_cast<int>(8 + 50 * 1.005f + 0.99f), top = static_cast<int>(49 + 50 * 1.005f + 0.99f);
    // Editor, selected and focused picks the third strip, filled with 0xAA grey.
    EXPECT_EQ(image.pixel(left + 5, top + 5), 0xFFAAAAAAu) << "the focus variant";

    // 262 is form 6 with a flag bit, not exactly kShapeOther, so PrepareShapeBitmaps skips it and
    // each paint calls the drawer once: 3 + 2 = 5.
    auto cdOther = FreeSheet(262, 50, 50, 30, 30);
    cdOther->rects[0]->hole = 10;
    painter.PrepareShapeBitmaps();
    Paint(*cdOther, BaseOfPaperSelectDlg::kModeSelect);
    Paint(*cdOther, BaseOfPaperSelectDlg::kModeSelect);
    EXPECT_EQ(calls, 5);
    // The drawer is process-wide and captures a local; restoring the default keeps it from
    // outliving this test.
    SetLabelOutlineDrawer(nullptr);
}

}  // namespace
