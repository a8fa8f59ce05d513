// The preview's arithmetic: the ten zoom states' page sizes and recorded
// ratios, the fitting ratio, paging and the mode after the preview.
#include "sheets/preview_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace preview_zoom_test {

TEST(PreviewZoom, EachStateSizesThePage) {
    // A4 at 96 dpi: 210 mm -> 1512 engine pixels -> 806; 297 mm -> 2138 -> 1140.
    int w = 0, h = 0;
    ASSERT_TRUE(UnscaledPageSize(210.0f, 297.0f, 96, w, h));
    EXPECT_EQ(w, 806);
    EXPECT_EQ(h, 1140);
    // Client 624 x 524: room 600 x 500; the height rules: 500/1140.
    const struct {
        int state;
        int width, height;
        PreviewRatio ratio;
    } cases[] = {
        {0, 1612, 2280, {2, 1}}, {1, 1209, 1710, {3, 2}}, {2, 806, 1140, {1, 1}}, {3, 605, 855, {3, 4}},
        {4, 403, 570, {1, 2}},   {5, 202, 285, {1, 4}},   {6, 81, 114, {1, 10}},
        {7, 583, 825, {1, 1}},  // page width: room - 17, zoomed out so 1/1
        {8, 354, 500, {(1140 + 500) / 2, 1140}},
        {9, 354, 500, {500, 1140}},
    };
    for (const auto& c : cases) {
        const PreviewPage p = PositionPage(c.state, 624, 524, w, h);
        ASSERT_TRUE(p.valid) << c.state;
        EXPECT_EQ(p.width, c.width) << c.state;
        EXPECT_EQ(p.height, c.height) << c.state;
        EXPECT_EQ(p.ratio, c.ratio) << c.state;
        EXPECT_EQ(p.left, 8);
        EXPECT_EQ(p.right, c.width + 11);
        EXPECT_EQ(p.scrollWidth, p.right - p.left + 16);
    }
    // A room larger than the page (its width rules): the width and height states zoom in.
    EXPECT_EQ(PositionPage(7, 2024, 3024, w, h).ratio, (PreviewRatio{2 * 2000 - 806, 806}));
    EXPECT_EQ(PositionPage(8, 2024, 3024, w, h).ratio, (PreviewRatio{(3 * 2000 - 806) / 2, 806}));
}

TEST(PreviewZoom, FittingRatioAndDamagedPapers) {
    EXPECT_EQ(CalcScaleRatio(600, 500, 806, 1140), (PreviewRatio{500, 1140}));
    EXPECT_EQ(CalcScaleRatio(300, 500, 806, 1140), (PreviewRatio{300, 806}));  // too wide by height
    EXPECT_NE(CalcScaleRatio(300, 500, 0, 0).den, 0);  // never a division by zero
    int w = 5, h = 5;
    for (float bad : {0.0f, -3.0f, 0.5f, NAN, INFINITY}) {
        EXPECT_FALSE(UnscaledPageSize(bad, 297.0f, 96, w, h)) << bad;
        EXPECT_FALSE(UnscaledPageSize(210.0f, bad, 96, w, h)) << bad;
        EXPECT_EQ(w, 0);
    }
    EXPECT_FALSE(UnscaledPageSize(210.0f, 297.0f, 0, w, h));
    for (int state = 0; state < kPreviewZoomStates; ++state) EXPECT_FALSE(PositionPage(state, 600, 500, 0, 0).valid);
}

TEST(PreviewZoom, PagingAndTheModeAfterThePreview) {
    PreviewPaging single;
    EXPECT_FALSE(single.CanGoNext());
    EXPECT_FALSE(single.CanGoBack());
    PreviewPaging grid{1, 65535, 1, 1};
    EXPECT_TRUE(grid.CanGoNext());
    EXPECT_FALSE(grid.Back());
    EXPECT_TRUE(grid.Next());
    EXPECT_EQ(grid.currentPage, 2);
    EXPECT_EQ(grid.SetCurrentPage(70000), 65535);
    EXPECT_FALSE(grid.CanGoNext());
    EXPECT_EQ(grid.SetCurrentPage(-4), 1);
    grid.TogglePagesShown();
    EXPECT_EQ(grid.pagesShown, 2);
    for (const auto& [before, after] : std::vector<std::pair<int, int>>{
             {1590, 1590}, {1591, 1591}, {1593, 1593}, {1595, 1595}, {1594, 1590}, {1596, 1590}, {0, 1590}})
        EXPECT_EQ(EditModeAfterPreview(before), after) << before;
}

}  // namespace preview_zoom_test
