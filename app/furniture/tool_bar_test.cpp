// The tool bar: controls per mode, zoom stepping, fit and restore, the
// font-size box, buttons with their four frames, commands and text styles.
#include "app/furniture/tool_bar.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "ui/controls/furniture_hooks.h"
#include "app/tests/furniture_test_support.h"
#include "ui/controls/tool_button.h"
#include "palettes/bar/mode_select.h"
#include "furniture_art/furniture_bitmaps.h"

namespace tool_bar_test {

using toolbar::ToolBarModel;

// Each case starts a fresh model at an index (9 is fit, -1 is none), steps in or out with the
// given view zoom, and checks the returned change flag and the index reached.
TEST(ToolBarModel, ZoomSteppingFromFitAndFixedIndexes) {
    struct Case {
        int start;
        std::optional<double> current;
        bool in;
        bool changed;
        int end;
    };
    // At fit, 20 steps out to 1600% (index 0) and 0.1 steps in to 25% (index 8). From no selection
    // only ZoomOut changes anything, moving to index 0.
    const Case cases[] = {
        {9, 0.6, true, true, 6},  {9, 0.6, false, true, 7},    // 75% and 50%
        {9, 1.0, true, true, 4},  {9, 1.0, false, true, 6},    // 150% and 75%
        {9, 16, true, false, 9},  {9, 0.25, false, false, 9},  // past either end
        {9, std::nullopt, true, false, 9}, {9, std::nullopt, false, false, 9},  // no view
        {9, 20, false, true, 0},  {9, 0.1, true, true, 8},
        {0, 1, true, false, 0},   {8, 1, false, false, 8},
        {5, 1, true, true, 4},    {5, 1, false, true, 6},
        {-1, 1, true, false, -1}, {-1, 1, false, true, 0},
    };
    for (const Case& c : cases) {
        ToolBarModel model;
        model.SelectZoom(c.start);
        // The start index and direction are streamed so a failing case can be told apart.
        EXPECT_EQ(c.in ? model.ZoomIn(c.current) : model.ZoomOut(c.current), c.changed) << c.start << " " << c.in;
        EXPECT_EQ(model.ZoomIndex(), c.end) << c.start << " " << c.in;
    }
}

TEST(ToolBarModel, FitRemembersTheFixedZoomAndRestoreReturnsToIt) {
    ToolBarModel model;
    EXPECT_FALSE(model.IsZoomFixed());
    EXPECT_EQ(model.ZoomFactor(), -1);
    model.RestoreZoom();  // the initial remembered 75%
    EXPECT_EQ(model.ZoomFactor(), 0.75);
    model.SelectZoom(2);
    EXPECT_TRUE(model.IsZoomFixed());
    model.SelectFit();
    EXPECT_FALSE(model.IsZoomFixed());
    EXPECT_EQ(model.RememberedZoom(), 2);
    model.SelectFit();  // at fit already: the remembered index stays
    EXPECT_EQ(model.RememberedZoom(), 2);
    model.RestoreZoom();
    // Index 2 is the 400% entry, hence factor 4.
    EXPECT_EQ(model.ZoomFactor(), 4);
}

TEST(ToolBarModel, ControlsShownPerMode) {
    ToolBarModel model;
    EXPECT_FALSE(model.Shown(1608));
    ASSERT_TRUE(model.SetMode(1592));
    EXPECT_FALSE(model.SetMode(1592));
    // Mode 1592 shows the edit group with its zoom box and caption, plus the shape group, but not
    // raster, text or the font-size box.
    EXPECT_TRUE(model.Shown(1608) && model.Shown(1587) && model.Shown(1630) && model.Shown(1640));
    EXPECT_FALSE(model.Shown(1613) || model.Shown(1636) || model.Shown(1588));
    // Five edit buttons 1608–1612 plus six shape buttons 1630–1635.
    EXPECT_EQ(model.ModeButtons().size(), 11u);
    model.SetMode(1594);  // print preview: nothing
    for (const auto& b : toolbar::kButtons) EXPECT_FALSE(model.Shown(b.id)) << b.id;
    model.SetMode(1595);  // start panel: the edit group hides, the shape group keeps its visibility
    EXPECT_FALSE(model.Shown(1608));
    EXPECT_TRUE(model.Shown(1630));
    // ModeButtons is empty outside layer modes even though 1630 is still shown.
    EXPECT_TRUE(model.ModeButtons().empty());
    model.SetMode(1593);
    EXPECT_TRUE(model.Shown(1636) && model.Shown(1588) && model.Shown(1641));
    EXPECT_FALSE(model.Shown(1630));
}

TEST(ToolBarModel, FontSizeBoxRules) {
    // Typed text is clamped and then formatted: 250 becomes 200, 0 and non-numbers become 0.5, and
    // a trailing ".0" is dropped.
    EXPECT_EQ(toolbar::FormatFontSize("250"), "200");
    EXPECT_EQ(toolbar::FormatFontSize("12.0"), "12");
    EXPECT_EQ(toolbar::FormatFontSize("13.5"), "13.5");
    EXPECT_EQ(toolbar::FormatFontSize("0"), "0.5");
    EXPECT_EQ(toolbar::FormatFontSize("abc"), "0.5");
    EXPECT_EQ(toolbar::FindFontSizeItem("12"), 3);
    EXPECT_EQ(toolbar::FindFontSizeItem("1"), -1);  // not the prefix of "10"
    // 12 points times 2.5 is 30 pixels.
    EXPECT_EQ(toolbar::PointsToPixels(12), 30);
}

// Stands a CSubToolBar alone, with host callbacks that record every command, zoom, style,
// alignment and size, and a cursor hook that reports the cursor field instead of the real pointer.
class ToolBarWidget : public ::testing::Test {
protected:
    void SetUp() override {
        bar.resize(800, 42);
        auto& host = bar.Pane().host;
        host.command = [this](int id) { commands.push_back(id); };
        host.applyZoom = [this](double f) { zooms.push_back(f); };
        host.currentZoom = [this] { return viewZoom; };
        host.enabled = [this](int id) { return id != disabledId; };
        host.toggleStyle = [this](int id) -> std::optional<bool> {
            styles.push_back(id);
            // Only bold 1636 reports a new state (on); every other style id gives nullopt, as when
            // nothing is selected.
            return id == 1636 ? std::optional<bool>(true) : std::nullopt;
        };
        // Horizontal values are kept as they are and vertical ones get 10 added, so horizontal 2
        // is recorded as 2 and vertical 1 as 11.
        host.setAlignment = [this](bool h, int v) { aligns.push_back(h ? v : 10 + v); return true; };
        host.setFontSize = [this](double px) { sizes.push_back(px); return true; };
        furniture::SetCursorPosHook([this] { return cursor; });
        bar.show();
    }
    void TearDown() override { furniture::SetCursorPosHook(nullptr); }
    QPoint ButtonCentre(int id) { return bar.Pane().Button(id)->geometry().center(); }
    QRgb FrameColour(int id, int frame, QPoint at) {
        // The frame image is rendered at the button's width and its alpha byte is dropped, so only
        // RGB is compared.
        return furniture::Frame(id, frame, bar.Pane().Button(id)->width()).pixel(at) & 0xFFFFFFu;
    }

    CSubToolBar bar;
    std::vector<int> commands, styles, aligns;
    std::vector<double> zooms, sizes;
    std::optional<double> viewZoom = 1.0;
    int disabledId = 0;
    // Starts off the screen so no button begins hovered.
    QPoint cursor{-100, -100};
};

TEST_F(ToolBarWidget, ButtonsPerModeDrawTheirFramesAndSendCommands) {
    CToolBarWnd& pane = bar.Pane();
    bar.SetMode(1590);
    // Makes the enabled callback refuse 1612, so OnUpdateCmdUI disables it.
    disabledId = 1612;
    bar.OnUpdateCmdUI();
    EXPECT_TRUE(pane.Button(1613)->isVisible());
    EXPECT_FALSE(pane.Button(1630)->isVisible());
    EXPECT_FALSE(pane.Button(1612)->isEnabled());
    // A point of the glyph area where the frames differ: normal vs disabled.
    const QImage grab = furniture_testing::SaveGrab(bar, "tool_bar_1590");
    CToolButton* cut = pane.Button(1608);
    const QPoint inCut(22, 16);
    // Frame 0 is the normal frame; a disabled button uses frame 3.
    EXPECT_EQ(furniture_testing::Pixel(grab, cut->x() + inCut.x(), cut->y() + inCut.y()), FrameColour(1608, 0, inCut));
    CToolButton* redo = pane.Button(1612);
    EXPECT_EQ(redo->FrameIndex(), 3);
    EXPECT_EQ(furniture_testing::Pixel(grab, redo->x() + 1, redo->y() + 1), FrameColour(1612, 3, {1, 1}));
    // Hover by the 100 ms poll: frame 1 while the pointer is inside.
    cursor = cut->mapToGlobal(QPoint(5, 5));
    furniture_testing::Hover(cut, {5, 5});
    EXPECT_TRUE(cut->HoverTimerRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cut->Hover(); }, 20000));
    EXPECT_EQ(cut->FrameIndex(), 1);
    const QImage hot = furniture_testing::SaveGrab(bar, "tool_bar_1590_hover");
    EXPECT_EQ(furniture_testing::Pixel(hot, cut->x(), cut->y()), FrameColour(1608, 1, {0, 0}));
    cursor = {-100, -100};
    // With the cursor moved out, the poll ends the hover and stops its timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cut->Hover(); }, 20000));
    EXPECT_FALSE(cut->HoverTimerRunning());
    // Click and double click: the double click runs the command again.
    QTest::mouseClick(cut, Qt::LeftButton, {}, {5, 5});
    furniture_testing::DoubleClick(pane.Button(1615), {5, 5});
    QTest::mouseClick(redo, Qt::LeftButton, {}, {5, 5});  // disabled
    // The click on 1608 sends 57635. The double click on 1615 sends 32874 for the click and again
    // for the double click. The disabled 1612 sends nothing.
    EXPECT_EQ(commands, (std::vector<int>{57635, 32874, 32874}));
}

TEST_F(ToolBarWidget, ModesSwitchGroupsAndPrintPreviewHidesAll) {
    CToolBarWnd& pane = bar.Pane();
    bar.SetMode(1592);
    EXPECT_TRUE(pane.Button(1630)->isVisible() && pane.ZoomBox()->isVisible());
    furniture_testing::SaveGrab(bar, "tool_bar_1592");
    // Print preview hides every listed button and the zoom box; returning to 1592 brings both
    // groups back.
    bar.SetMode(1594);
    for (const auto& b : toolbar::kButtons) EXPECT_FALSE(pane.Button(b.id)->isVisible());
    EXPECT_FALSE(pane.ZoomBox()->isVisible());
    bar.SetMode(1592);
    EXPECT_TRUE(pane.Button(1608)->isVisible() && pane.Button(1635)->isVisible());
    bar.SetMode(1593);
    EXPECT_TRUE(pane.FontSizeBox()->isVisible());
    furniture_testing::SaveGrab(bar, "tool_bar_1593");
}

TEST_F(ToolBarWidget, ZoomBoxStepsAndApplies) {
    CToolBarWnd& pane = bar.Pane();
    bar.SetMode(1590);
    // Index 9 is fit, the model's starting zoom.
    EXPECT_EQ(pane.ZoomBox()->currentIndex(), 9);
    viewZoom = 0.6;
    EXPECT_TRUE(pane.ZoomIn());
    EXPECT_EQ(pane.ZoomBox()->currentText(), "75%");
    EXPECT_TRUE(pane.IsZoomFixed());
    EXPECT_TRUE(pane.SelectFit());
    EXPECT_FALSE(pane.IsZoomFixed());
    EXPECT_TRUE(pane.RestoreZoom());
    EXPECT_EQ(pane.ZoomBox()->currentText(), "75%");
    // The zoom step applies 0.75, fit applies -1, and the restore applies 0.75 again.
    EXPECT_EQ(zooms, (std::vector<double>{0.75, -1, 0.75}));
    pane.ZoomBox()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to stand for the
    // user's choice.
    emit pane.ZoomBox()->activated(0);  // the user picks 1600%
    EXPECT_EQ(zooms.back(), 16);
    // At 1600% there is no larger factor, so ZoomIn fails.
    EXPECT_FALSE(pane.ZoomIn());
}

TEST_F(ToolBarWidget, TextButtonsReachTheCommandBar) {
    CToolBarWnd& pane = bar.Pane();
    bar.SetMode(1593);
    bar.OnUpdateCmdUI();
    QTest::mouseClick(pane.Button(1636), Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(pane.Button(1636)->GetCheck());
    // toggleStyle returned true, so bold is checked and drawn with frame 2.
    EXPECT_EQ(pane.Button(1636)->FrameIndex(), 2);
    QTest::mouseClick(pane.Button(1637), Qt::LeftButton, {}, {5, 5});  // nothing selected
    EXPECT_EQ(styles, (std::vector<int>{1636, 1637}));
    QTest::mouseClick(pane.Button(1638), Qt::LeftButton, {}, {5, 5});
    QMenu* menu = pane.AlignmentMenu();
    ASSERT_NE(menu, nullptr);
    // The horizontal menu has four entries, with left checked because hAlign starts at 0.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_EQ(menu->actions()[3]->data().toInt(), 32940);
    menu->actions()[2]->trigger();
    menu->close();
    QTest::mouseClick(pane.Button(1639), Qt::LeftButton, {}, {5, 5});
    ASSERT_EQ(pane.AlignmentMenu()->actions().size(), 3);
    pane.AlignmentMenu()->actions()[1]->trigger();
    pane.AlignmentMenu()->close();
    // Triggering the third horizontal entry gives 2, and the second vertical entry gives 10 + 1.
    EXPECT_EQ(aligns, (std::vector<int>{2, 11}));
    EXPECT_EQ(pane.Model().hAlign, 2);
    // The font-size box: a list choice, typing clamped to 200, leaving it.
    emit pane.FontSizeBox()->activated(4);  // "16"
    QLineEdit* edit = pane.FontSizeBox()->lineEdit();
    edit->setText("25");
    emit edit->textEdited("250");
    // "16" is 16 points, or 40 pixels. The edited text "250" is clamped to 200 points, or 500
    // pixels, rather than taking the "25" already in the box.
    ASSERT_EQ(sizes, (std::vector<double>{40, 500}));
    edit->setText("250");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->text(), "200");
    edit->setText("12.0");
    QApplication::sendEvent(edit, &out);
    // Leaving the box turns "12.0" into "12", which matches list item 3.
    EXPECT_EQ(pane.FontSizeBox()->currentIndex(), 3);
    edit->setText("13.5");
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->text(), "13.5");
}

TEST(LayerModeStrip, HostsTheLayerModePaneAtFullWidth) {
    CSubCommandBar strip;
    strip.resize(900, 45);
    strip.show();
    EXPECT_EQ(strip.height(), 45);
    // The strip's pane fills its whole 900 by 45 area, while the plain tool bar asks for 42
    // pixels.
    EXPECT_EQ(strip.Pane().geometry(), QRect(0, 0, 900, 45));
    EXPECT_EQ(strip.sizeHint().height(), 45);
    CSubToolBar tools;
    EXPECT_EQ(tools.sizeHint().height(), 42);
}

}  // namespace tool_bar_test
