// The palette's previews and the brush and line samples: what each draws,
// the cached pictures, and the decoration switches.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <vector>

#include "engine/display/display_conversion.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/testing/palettes_test_env.h"

namespace palette_previews_test {

using palettes_testing::SaveGrab;

class Previews : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        VQ::SetDisplayColorMode(VQ::DisplayColorNone);
    }
};

// The samples are grey, so the red channel stands for the level.
int Grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

bool AllWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
    return true;
}

// The columns of a row that are not white.
std::pair<int, int> DarkSpan(const QImage& image, int y) {
    // A row with no dark pixel gives (-1, -1).
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

TEST_F(Previews, BrushSamples) {
    struct Case {
        const char* what;
        QImage drawn;
        QImage expected;
        int side;
    } cases[] = {
        {"preview: 200 in 32 is drawn at 31", CBrushViewFrame::BuildBrushBitmap(200, 34, 50),
         BrushSampleImage(32, 31, 50), 32},
        {"list cell: 200 in 30 is drawn at 24", BrushSampleImage(30, 24, 50), BrushSampleImage(28, 24, 50), 28},
        {"a fitting size stays", CBrushViewFrame::BuildBrushBitmap(16, 96, 50), BrushSampleImage(96, 16, 50), 96},
    };
    // Case one shows BuildBrushBitmap capping 200 at n - 1 = 31 for extent 34; case two shows
    // extent 30 rounding to a side of 28, with the same pixels as a 28 sample.
    for (const Case& c : cases) {
        EXPECT_EQ(c.drawn.width(), c.side) << c.what;
        EXPECT_EQ(c.drawn, c.expected) << c.what;
    }
    // 31 across fills the 32-pixel area: the centre row is dark from column 1.
    const QImage full = cases[0].drawn;
    // A radius of 15.5 about column 16 reaches column 1 on the centre row, image row 15, while the
    // corner stays white.
    EXPECT_EQ(DarkSpan(full, 15).first, 1);
    EXPECT_EQ(Grey(full, 16, 16), 0);
    EXPECT_EQ(Grey(full, 0, 0), 255);

    const QImage hard = CBrushViewFrame::BuildBrushBitmap(40, 48, 100);
    const QImage soft = CBrushViewFrame::BuildBrushBitmap(40, 48, 0);
    // Hard: solid to the rim; soft: only the centre is full, half way out it is pale.
    EXPECT_EQ(Grey(hard, 24 + 18, 24), 0);
    // At hardness 0 the level only rises outward: almost black at the centre, paler but not white
    // at 10, paler again at 18.
    EXPECT_LE(Grey(soft, 24, 24), 5);
    EXPECT_GT(Grey(soft, 24 + 10, 24), 100);
    EXPECT_LT(Grey(soft, 24 + 10, 24), 255);
    EXPECT_GT(Grey(soft, 24 + 18, 24), Grey(soft, 24 + 10, 24));
    // Size 0 and a negative diameter both end in the radius check and leave the picture white.
    EXPECT_TRUE(AllWhite(CBrushViewFrame::BuildBrushBitmap(0, 32, 50)));
    EXPECT_TRUE(AllWhite(BrushSampleImage(32, -3, 50)));

    // A flattened brush turned by 90 degrees is tall and narrow.
    const QImage flat = BrushSampleImage(48, 40, 100, 50, 90);
    // At 90 degrees the doubled across-axis distance lies along x, so the centre row spans under
    // 24 columns while column 24 stays dark 17 rows above the centre.
    EXPECT_LT(DarkSpan(flat, 24).second - DarkSpan(flat, 24).first, 24);
    EXPECT_EQ(Grey(flat, 24, 24 - 18), 0);
    SaveGrab(hard, "brush_hard");
    SaveGrab(soft, "brush_soft");
    SaveGrab(flat, "brush_flat");
}

TEST_F(Previews, LineSamples) {
    struct Case {
        int extent;
        double width;
        int side, e, rows;  // e: the lowest black row, counted from the bottom
    } cases[] = {
        {30, 1, 24, 11, 1},
        {96, 16, 96, 40, 16},
        {30, 200, 24, 4, 16},  // too wide: n - 8
        {32, 0, 32, -1, 0},    // nothing drawn
    };
    // Every dark row must span exactly columns 3 to side - 3. For extent 30 and width 1: n = 24,
    // one row at e = 11; width 200 is cut to 16 rows from row 4; width 0 leaves lowest at -1.
    for (const Case& c : cases) {
        const QImage image = LineSampleImage(c.extent, c.width);
        ASSERT_EQ(image.width(), c.side) << c.width;
        int rows = 0, lowest = -1;
        for (int y = 0; y < image.height(); ++y) {
            const auto span = DarkSpan(image, y);
            if (span.first < 0) continue;
            // The scan runs top to bottom, so the last dark row found is the lowest, counted from
            // the bottom.
            lowest = image.height() - 1 - y;
            ++rows;
            EXPECT_EQ(span, std::make_pair(3, c.side - 3)) << c.width << " row " << y;
            EXPECT_EQ(Grey(image, 3, y), 0);
        }
        EXPECT_EQ(rows, c.rows) << c.width;
        EXPECT_EQ(lowest, c.e) << c.width;
    }
}

TEST_F(Previews, BrushAndLinePreviewsCacheTheirPictures) {
    CBrushViewFrame brush;
    brush.resize(36, 36);
    brush.SetSize(200);
    brush.SetHardness(50);
    const QImage first = brush.grab().toImage();
    const qint64 key = brush.Cached().cacheKey();
    // A 36 x 36 frame builds in extent 32, so size 200 is drawn at 31.
    EXPECT_EQ(brush.Cached(), BrushSampleImage(32, 31, 50));
    // Left of the figure the picture is copied 1:1.
    EXPECT_EQ(first.copy(0, 0, 16, 32), BrushSampleImage(32, 31, 50).copy(0, 0, 16, 32).convertToFormat(first.format()));
    // The figure 200 is printed at (16, 22).
    EXPECT_NE(DarkSpan(first.copy(16, 22, 16, 10), 4).first, -1);
    brush.grab();
    // Painting again with the same values keeps the same image, so its cacheKey does not change.
    EXPECT_EQ(brush.Cached().cacheKey(), key);
    brush.SetHardness(100);
    brush.grab();
    // A new hardness must make a new picture.
    EXPECT_NE(brush.Cached().cacheKey(), key);
    EXPECT_EQ(brush.Cached(), BrushSampleImage(32, 31, 100));
    SaveGrab(first, "brush_preview_200");

    CLineViewFrame line;
    // 100 - 4 = 96 is already a multiple of 8, so the line picture is 96 across.
    line.resize(100, 100);
    line.SetSize(8);
    EXPECT_EQ(line.GetWidth(), 8.0f);
    const QImage shown = line.grab().toImage();
    const qint64 lineKey = line.Cached().cacheKey();
    EXPECT_EQ(line.Cached(), LineSampleImage(96, 8));
    line.grab();
    EXPECT_EQ(line.Cached().cacheKey(), lineKey);
    line.SetSize(9);
    line.grab();
    EXPECT_EQ(line.Cached(), LineSampleImage(96, 9));
    SaveGrab(shown, "line_preview_8");
}

TEST_F(Previews, DecorationsDrawTheirFills) {
    const VQ::WRGBColor red(65535, 0, 0);
    CcEdgeFrame edge;
    edge.resize(60, 20);
    edge.SetColor(red);
    edge.SetOn(true);
    edge.SetThickness(50);
    QImage shown = edge.grab().toImage();
    // 18 rows of bar from the left + 2 to the right - 11.
    int barRows = 0;
    for (int y = 0; y < 20; ++y) barRows += shown.pixel(2, y) == qRgb(255, 0, 0);
    // Thickness 50 is capped at 20 - 2 = 18 rows.
    EXPECT_EQ(barRows, 18);
    EXPECT_EQ(shown.pixel(2, 1), qRgb(255, 0, 0));
    // Column 1 lies left of the bar, which starts at column 2.
    EXPECT_EQ(shown.pixel(1, 10), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(60 - 12, 10), qRgb(255, 0, 0));
    // The bar ends at column width - 12; the figure area begins at width - 11.
    EXPECT_NE(shown.pixel(60 - 11, 10), qRgb(255, 0, 0));
    SaveGrab(shown, "edge_50");
    edge.SetThickness(3);
    shown = edge.grab().toImage();
    barRows = 0;
    for (int y = 0; y < 20; ++y) barRows += shown.pixel(2, y) == qRgb(255, 0, 0);
    EXPECT_EQ(barRows, 3);

    CcShadowFrame shadow;
    shadow.resize(30, 20);
    shadow.SetOn(true);
    shown = shadow.grab().toImage();  // no fill: black
    // The inset fill covers (3, 4) to (25, 15); each point checked below lies just outside one of
    // its edges.
    EXPECT_EQ(shown.pixel(3, 4), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(25, 15), qRgb(0, 0, 0));
    for (QPoint white : {QPoint(2, 4), QPoint(3, 3), QPoint(26, 15), QPoint(25, 16)})
        EXPECT_EQ(shown.pixel(white), qRgb(255, 255, 255)) << white.x() << "," << white.y();

    // Off: white, crossed from corner to corner.
    shadow.SetOn(false);
    shown = shadow.grab().toImage();
    // Off: the two diagonals start in the top corners, and a point between them stays white.
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(29, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(15, 1), qRgb(255, 255, 255));
    SaveGrab(shown, "shadow_off");

    CcStringFrame text;
    text.resize(30, 20);
    text.SetColor(red);
    // Not switchable, so the fill shows although the frame is off.
    EXPECT_EQ(text.grab().toImage().pixel(0, 0), qRgb(255, 0, 0));  // not switchable: always drawn
    text.SetSwitchable(true);
    // Switchable and off, it is crossed out.
    EXPECT_EQ(text.grab().toImage().pixel(15, 1), qRgb(255, 255, 255));

    VQ::GradDefinition definition;
    VQ::GradStop stop;
    stop.red = 65535;
    definition.stops.Add(stop);
    definition.stops.Add(VQ::GradStop());
    VQ::VemoGrad preset;
    preset.SetDefinition(&definition);
    text.SetGradation(&preset);
    ASSERT_NE(text.Fill(), nullptr);
    EXPECT_EQ(text.Fill()->GetKind(), CColorBase::KindPreset);
    ASSERT_NE(text.Fill()->GetPreset()->Definition(), nullptr);
    EXPECT_NE(text.Fill()->GetPreset()->Definition(), &definition);  // a copy
    EXPECT_EQ(text.Fill()->GetPreset()->Definition()->stops.Count(), 2);
    text.SetGradation(nullptr);
    // A null preset still leaves a preset fill, only without a definition.
    EXPECT_EQ(text.Fill()->GetPreset()->Definition(), nullptr);
}

TEST_F(Previews, ClicksSwitchAndTell) {
    std::vector<std::pair<int, int>> told;
    CcShadowFrame shadow;
    CcEdgeFrame underline(nullptr, 1081);
    CcStringFrame text;
    for (CcDecorationFrame* frame : std::initializer_list<CcDecorationFrame*>{&shadow, &underline, &text}) {
        frame->resize(30, 20);
        frame->SetNotify([&](int id, int code) { told.emplace_back(id, code); });
        frame->show();
    }
    QTest::mouseClick(&shadow, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(shadow.IsOn());
    QTest::mouseClick(&underline, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&underline, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(underline.IsOn());
    QTest::mouseClick(&text, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseClick(&text, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(text.IsOn());
    // Shadow goes on, the underline twice and back off, and the text ignores the right click; each
    // left click tells the owner its id with code 0.
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1079, 0}, {1081, 0}, {1081, 0}, {1078, 0}}));
}

}  // namespace palette_previews_test
