// The status bar: pane layout at several widths, prompt and panes, progress
// from start through steps to end, the layer switches.
#include "app/furniture/status_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/tests/furniture_test_support.h"

namespace status_bar_test {

using statusbar::PaneRect;

// Five bar widths go through LayoutPanes with four stored widths of 138. At 400 the rooms are 191,
// 51, then nothing, so the last two panes stay at x 469 with width 0. At 209 and 100 the first
// room, w - 209, is 0 or less, so every pane has width 0 at x 189.
TEST(StatusBarLayout, PanesAtSeveralWidths) {
    const std::array<int, 4> w138{138, 138, 138, 138};
    struct Case {
        int width;
        std::array<int, 8> expect;  // x, width of each pane
    };
    const Case cases[] = {
        {209, {189, 0, 189, 0, 189, 0, 189, 0}},
        {500, {189, 138, 329, 138, 469, 11, 609, 0}},
        {400, {189, 138, 329, 51, 469, 0, 469, 0}},
        {1000, {189, 138, 329, 138, 469, 138, 609, 138}},
        {100, {189, 0, 189, 0, 189, 0, 189, 0}},
    };
    for (const Case& c : cases) {
        const auto panes = statusbar::LayoutPanes(c.width, w138);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(panes[std::size_t(i)].x, c.expect[std::size_t(2 * i)]) << c.width << " pane " << i;
            EXPECT_EQ(panes[std::size_t(i)].width, c.expect[std::size_t(2 * i + 1)]) << c.width << " pane " << i;
        }
    }
    // 208 is one short of the prompt's minimum; at 209 the prompt fits with width 0.
    PaneRect prompt{};
    EXPECT_FALSE(statusbar::PromptPlace(208, prompt));
    ASSERT_TRUE(statusbar::PromptPlace(209, prompt));
    EXPECT_EQ(prompt.x, 189);
    EXPECT_EQ(prompt.width, 0);
    // Negative stored widths never give negative widths.
    const auto odd = statusbar::LayoutPanes(600, {-5, 50, 1000, 10});
    for (const PaneRect& r : odd) EXPECT_GE(r.width, 0);
}

// At position 0 the face spans the whole 200. At the end black is W - 1 = 199 and the face is
// gone. At 1 of 3, the divisions 199/3 and 200/3 give 66, and 400/3 gives 133.
TEST(StatusBarLayout, ProgressParts) {
    auto p = statusbar::Progress(100, 0, 200);
    EXPECT_EQ(p.black, 0);
    EXPECT_EQ(p.faceLeft, 0);
    EXPECT_EQ(p.faceWidth, 200);
    p = statusbar::Progress(100, 100, 200);
    EXPECT_EQ(p.black, 199);
    EXPECT_EQ(p.faceWidth, 0);
    p = statusbar::Progress(3, 1, 200);
    EXPECT_EQ(p.black, 66);
    EXPECT_EQ(p.faceLeft, 66);
    EXPECT_EQ(p.faceWidth, 133);
    // A zero range (the start call) or a position past it draws safely.
    p = statusbar::Progress(0, 5, 200);
    EXPECT_EQ(p.black + p.faceWidth, 0);
    // A position of 50 in a range of 10 is clamped to 10, the end.
    p = statusbar::Progress(10, 50, 200);
    EXPECT_EQ(p.black, 199);
    EXPECT_EQ(p.faceWidth, 0);
}

// A 500-pixel bar gives the prompt 291 pixels, and the fixture records every layer callback.
class StatusBarWidget : public ::testing::Test {
protected:
    void SetUp() override {
        bar.resize(500, 20);
        bar.onLayerButtons = [this](const std::array<bool, 4>& v) { layers.push_back(v); };
        bar.show();
    }
    CMyStatusBar bar;
    std::vector<std::array<bool, 4>> layers;
};

// Panes 0 and 1 keep 138 only while their measured text is narrower, and the geometry checks below
// rely on that; index 7 is dropped.
TEST_F(StatusBarWidget, PromptReplacesThePanesAndPanesFollowTheLayout) {
    bar.SetPane(0, "x 12 y 34", 138);
    bar.SetPane(1, "abc", 138);
    bar.SetPane(7, "ignored", 10);
    // The rooms are as in the layout test at 500: pane 2 is cut to 11, and pane 3 is empty at 609.
    EXPECT_EQ(bar.Pane(2)->geometry(), QRect(469, 2, 11, 17));
    EXPECT_EQ(bar.Pane(3)->geometry(), QRect(609, 2, 0, 17));
    EXPECT_EQ(bar.PromptControl()->geometry(), QRect(189, 2, 291, 17));
    EXPECT_TRUE(bar.Pane(0)->isVisible());
    bar.SetPrompt("Opens a file");
    EXPECT_TRUE(bar.PromptControl()->isVisible());
    EXPECT_FALSE(bar.Pane(0)->isVisible());
    furniture_testing::SaveGrab(bar, "status_bar_prompt");
    bar.SetPrompt("");
    EXPECT_FALSE(bar.PromptControl()->isVisible());
    EXPECT_TRUE(bar.Pane(0)->isVisible());
    furniture_testing::SaveGrab(bar, "status_bar_panes");
    bar.resize(800, 20);
    // At 800 the room for pane 3 is 800 - 609 - 20 = 171, enough for its 138.
    EXPECT_EQ(bar.Pane(3)->geometry(), QRect(609, 2, 138, 17));
}

TEST_F(StatusBarWidget, ProgressFromStartThroughStepsToEnd) {
    bar.SetProgress(-1, 0);  // never shown: nothing changes
    EXPECT_FALSE(bar.ProgressShown());
    EXPECT_TRUE(bar.Pane(0)->isVisible());
    // The start call swaps the panes out, and with range 0 only white is drawn.
    bar.SetProgress(0, 0);
    EXPECT_TRUE(bar.ProgressShown());
    EXPECT_FALSE(bar.Pane(0)->isVisible());
    const QColor face = bar.PromptControl()->palette().color(QPalette::Button);
    bar.SetProgress(100, 0);
    QImage g = furniture_testing::SaveGrab(bar, "status_bar_progress_0");
    // x 191 lies inside the 1-pixel border of the prompt at 189, so it samples the first pixels of
    // the bar.
    EXPECT_EQ(furniture_testing::Pixel(g, 191, 10), face.rgb() & 0xFFFFFFu);
    bar.SetProgress(100, 50);
    g = furniture_testing::SaveGrab(bar, "status_bar_progress_50");
    // The inner width is 291 - 2 = 289. At 50 of 100, black is 50 * 288 / 100 = 144 pixels, from x
    // 190 through 333, and the face starts at 334. So 330 is black and 340 is face.
    EXPECT_EQ(furniture_testing::Pixel(g, 191, 10), 0u);
    EXPECT_EQ(furniture_testing::Pixel(g, 190 + 140, 10), 0u);
    EXPECT_EQ(furniture_testing::Pixel(g, 190 + 150, 10), face.rgb() & 0xFFFFFFu);
    bar.SetProgress(100, 100);
    g = furniture_testing::SaveGrab(bar, "status_bar_progress_100");
    // At the end black is 288 pixels, from x 190 through 477, which covers 470.
    EXPECT_EQ(furniture_testing::Pixel(g, 190 + 280, 10), 0u);
    bar.SetProgress(-1, 0);
    EXPECT_FALSE(bar.ProgressShown());
    EXPECT_FALSE(bar.PromptControl()->isVisible());
    EXPECT_TRUE(bar.Pane(0)->isVisible());
}

TEST_F(StatusBarWidget, LayerSwitchesToggleAndReachTheFrame) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(bar.LayerButton(i)->isChecked());
        EXPECT_EQ(bar.LayerButton(i)->geometry(), QRect(46 * i + 1, 1, 45, 19));
    }
    // Clicking switch 2 unchecks it. The double click counts as two clicks on switch 0, flipping
    // it off and back, so three callbacks arrive.
    QTest::mouseClick(bar.LayerButton(2), Qt::LeftButton, {}, {10, 10});
    furniture_testing::DoubleClick(bar.LayerButton(0), {10, 10});
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], (std::array<bool, 4>{true, true, false, true}));
    EXPECT_EQ(layers[2], (std::array<bool, 4>{true, true, false, true}));  // flipped twice
    // Switch 2 is unchecked and up, so frame 2; switch 1 is checked and up, so frame 0.
    EXPECT_EQ(bar.LayerButton(2)->FrameIndex(), 2);
    EXPECT_EQ(bar.LayerButton(1)->FrameIndex(), 0);
    furniture_testing::SaveGrab(bar, "status_bar_layers");
}

}  // namespace status_bar_test
