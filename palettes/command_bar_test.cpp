// The command bar's and the layer-mode pane's state: modes, tools per raster
// mode, and the engine command a tool record makes.
#include "palettes/command_bar.h"

#include <gtest/gtest.h>

#include "engine/tools/commands.h"
#include "palettes/mode_select.h"

namespace command_bar_test {

TEST(ModeSelectState, ButtonsAndTheStartScreen) {
    ModeSelectState state;
    EXPECT_EQ(state.Mode(), 1595);
    EXPECT_TRUE(state.Enabled(1595));
    EXPECT_FALSE(state.Enabled(1590));  // the start screen disables the others
    EXPECT_TRUE(state.SetMode(1592));
    EXPECT_TRUE(state.Checked(1592));
    EXPECT_FALSE(state.Checked(1590));
    EXPECT_TRUE(state.Enabled(1590));
    EXPECT_FALSE(state.SetMode(1589));
    EXPECT_FALSE(state.SetMode(1597));
    EXPECT_EQ(state.Mode(), 1592);
}

TEST(CommandBarState, RasterModesKeepTheirLastTool) {
    CommandBarState state;
    EXPECT_EQ(state.CurrentTool(), nullptr);  // start screen
    state.SetMode(1590);
    ASSERT_NE(state.CurrentTool(), nullptr);
    EXPECT_EQ(state.CurrentTool()->GetShape(), DataCmdParaBase::Shape::Rectangle);
    EXPECT_TRUE(state.SelectTool(1));
    state.SetMode(1591);
    EXPECT_EQ(state.CurrentTool()->GetShape(), DataCmdParaBase::Shape::Rectangle);
    state.SetMode(1590);
    EXPECT_EQ(state.CurrentTool()->GetShape(), DataCmdParaBase::Shape::Oval);
    EXPECT_EQ(state.CurrentToolId(), 2588);
    state.SetMode(1592);
    EXPECT_EQ(state.CurrentTool(), nullptr);
    EXPECT_FALSE(state.SelectTool(0));
}

TEST(CommandBarState, MakeCommandRebuildsAndTheEngineLetsGoOfTheOld) {
    CommandBarState state;
    state.SetMode(1590);
    VQ::TmpPinsel engine;
    DataCmdParaBase* tool = state.CurrentTool();
    VQ::Pinsel::Cmd* first = tool->MakeCommand(engine, VQ::WRGBColor(1, 2, 3));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsRasterPaint());
    engine.SetCommand(first, tool->ToolId());
    VQ::Pinsel::Cmd* second = tool->MakeCommand(engine, VQ::WRGBColor(4, 5, 6));
    EXPECT_EQ(engine.command, nullptr);  // never left pointing at the deleted one
    ASSERT_NE(second, nullptr);
}

}  // namespace command_bar_test
