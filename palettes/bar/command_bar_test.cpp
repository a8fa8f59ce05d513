// The command bar: the layer-mode pane's state, tools and modes, the reset,
// the column's layout, and the tool settings kept in block 103.
#include "palettes/bar/command_bar.h"

#include <gtest/gtest.h>

#include <QToolButton>
#include <cstring>

#include "document/dialog_pos_store.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/mode_select.h"
#include "palettes/testing/palettes_test_env.h"
#include "ui/controls/cmd_buttons.h"

namespace command_bar_test {

using Bytes = std::vector<std::uint8_t>;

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

class CommandBar : public palettes_testing::PalettesTest {};

TEST_F(CommandBar, ToolsAndModes) {
    CCommandBar bar;
    int rebuilds = 0;
    bar.onToolChanged = [&] { ++rebuilds; };
    const std::pair<int, std::int32_t> tools[] = {{1004, 2587}, {1005, 2588}, {1006, 2600}, {1007, 2611},
                                                  {1008, 2609}, {1009, 2610}, {1010, 2602}, {1011, 2603}};
    for (const auto& [tool, id] : tools) {
        bar.SetTool(tool);
        ASSERT_NE(bar.CurrentRecord(), nullptr) << tool;
        EXPECT_EQ(bar.CurrentRecord()->Id(), id);
        EXPECT_EQ(bar.CurrentBrush(), &bar.SoftBrush());
        EXPECT_EQ(bar.CurrentColour(), &bar.RasterColour());
        EXPECT_EQ(bar.Tool(), tool);
    }
    EXPECT_EQ(rebuilds, 8);
    for (int tool : {0, 1003, 1012, 1061, 1070}) {
        bar.SetTool(tool);
        EXPECT_EQ(bar.CurrentRecord(), nullptr) << tool;
        EXPECT_EQ(bar.CurrentColour(), nullptr);
    }

    // A mode takes its group's last tool; the button row follows the mode.
    CCmdSelectWnd* pane = bar.SelectPane();
    bar.SetMode(1590);
    EXPECT_EQ(bar.Tool(), 1004);
    pane->Button(1009)->click();
    EXPECT_EQ(bar.CurrentRecord()->Id(), 2610);
    EXPECT_TRUE(pane->Button(1009)->GetSelected());
    EXPECT_FALSE(pane->Button(1004)->GetSelected());
    const int before = rebuilds;
    pane->Button(1009)->click();  // the current tool again: nothing is rebuilt
    EXPECT_EQ(rebuilds, before);
    EXPECT_TRUE(pane->Button(1009)->GetSelected());
    bar.SetMode(1591);
    EXPECT_EQ(bar.Tool(), 1009);
    EXPECT_TRUE(pane->Button(1004)->isVisibleTo(&bar));
    for (int mode : {1592, 1593, 1594, 1595, 1596}) {
        bar.SetMode(mode);
        EXPECT_EQ(bar.CurrentRecord(), nullptr) << mode;
        EXPECT_FALSE(pane->Button(1004)->isVisibleTo(&bar)) << mode;
    }
    EXPECT_EQ(CCmdWndBase::ToolTipText(1011), QString::fromUtf8("消しｺﾞﾑﾂｰﾙ"));
    EXPECT_EQ(pane->Button(1004)->toolTip(), QString::fromUtf8("四角形選択ﾂｰﾙ"));
}

TEST_F(CommandBar, PenSwapAndResetAll) {
    CCommandBar bar;
    bar.SetMode(1590);
    bar.SetTool(1006);
    bar.BeginPenSwap();
    EXPECT_EQ(bar.CurrentRecord()->Id(), 2603);
    bar.EndPenSwap();
    EXPECT_EQ(bar.CurrentRecord()->Id(), 2600);

    bar.SetDrawColour(VQ::WRGBColor(0, 65535, 0));
    bar.RasterColour().SetSecondColor(StoredColour::Rgb(1, 2, 3));
    bar.SoftBrush().SetSize(99);
    bar.LineRecord().SetSize(7);
    bar.RecordOfTool(1011)->SetStrokeMode(2);
    bar.SelectPane()->Button(1007)->click();
    bar.ResetAll();
    EXPECT_EQ(bar.CurrentRecord()->Id(), 2587);
    EXPECT_EQ(bar.RasterColour().GetDrawRGB(), VQ::WRGBColor(0, 0, 0));
    EXPECT_EQ(bar.RasterColour().GetSecondRGB(), VQ::WRGBColor(65535, 65535, 65535));
    EXPECT_EQ(bar.SoftBrush().GetSize(), 16);
    EXPECT_EQ(bar.LineRecord().GetSize(), 1);
    EXPECT_EQ(static_cast<DataCmdParaEraser*>(bar.RecordOfTool(1011))->tipShape, 0);
    EXPECT_EQ(bar.SelectPane()->LastTool(), 1004);
    EXPECT_EQ(SharedArrangementValues().gridAngle, 0.0f);
}

TEST_F(CommandBar, PanesHiddenInAShortColumn) {
    CCommandBar bar;
    QWidget labelPane;
    bar.SetLabelSheetPane(&labelPane);
    bar.resize(CCommandBar::kWidth, 420);
    bar.show();
    EXPECT_TRUE(labelPane.isVisible());
    EXPECT_EQ(labelPane.geometry(), QRect(0, 191, 187, 220));
    palettes_testing::SaveGrab(bar.grab().toImage(), "command_bar_column");
    bar.resize(CCommandBar::kWidth, 200);
    EXPECT_TRUE(labelPane.isVisible());
    EXPECT_EQ(labelPane.height(), 7);  // cut two rows above the foot
    bar.resize(CCommandBar::kWidth, 160);
    EXPECT_FALSE(labelPane.isVisible());
    EXPECT_TRUE(bar.ColourButton()->isVisible());
    bar.resize(CCommandBar::kWidth, 90);
    EXPECT_FALSE(bar.ColourButton()->isVisible());
    EXPECT_TRUE(bar.SelectPane()->isVisible());
    bar.SetLabelSheetPane(nullptr);
    labelPane.setParent(nullptr);
}

Bytes Blob(DialogPosStore& store) {
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    if (!store.GetPosRecordData(CCommandBar::kBlobId, &data, &length)) return {};
    return Bytes(data, data + length);
}

TEST_F(CommandBar, SettingsKeptInBlock103) {
    DialogPosStore store;
    Bytes saved;
    {
        CCommandBar bar(&store);
        // Without a block every record has its defaults: black on white.
        EXPECT_EQ(bar.RasterColour().GetDrawRGB(), VQ::WRGBColor(0, 0, 0));
        EXPECT_EQ(bar.RasterColour().GetSecondRGB(), VQ::WRGBColor(65535, 65535, 65535));
        bar.SetDrawColour(VQ::WRGBColor(1000, 2000, 3000));
        bar.VectorColour().SetOpacity(4000);
        bar.SoftBrush().SetSize(33);
        bar.LineRecord().SetSize(4);
        bar.RecordOfTool(1004)->SetWidth(321);
        bar.RecordOfTool(1011)->SetStrokeMode(3);
    }
    saved = Blob(store);
    ASSERT_FALSE(saved.empty());
    palettes_testing::WriteSeed("blob103", 0, saved);
    {
        CCommandBar bar(&store);
        EXPECT_EQ(bar.RasterColour().GetDrawRGB(), VQ::WRGBColor(1000, 2000, 3000));
        EXPECT_EQ(bar.VectorColour().GetOpacity(), 4000);
        EXPECT_EQ(bar.SoftBrush().GetSize(), 33);
        EXPECT_EQ(bar.LineRecord().GetSize(), 4);
        EXPECT_EQ(static_cast<DataCmdParaSelRect*>(bar.RecordOfTool(1004))->width, 321);
        EXPECT_EQ(bar.SaveBlob(), saved);  // unchanged, byte for byte
    }
    EXPECT_EQ(Blob(store), saved);

    // The record blocks start after the colours and the two transfer records.
    const std::size_t colours = 2 * (4 + 4 + 3 * 44 + 2 + 4 * 8 + 1 + 4);
    const std::size_t blocks = colours + 32 + 16;
    ASSERT_GT(saved.size(), blocks);
    std::int32_t n0;
    std::memcpy(&n0, saved.data() + blocks, 4);
    ASSERT_EQ(n0, 40);

    struct Damage {
        const char* name;
        Bytes blob;
        bool rectangle;  // the rectangle's width comes back
        bool eraser;     // the eraser's tip comes back
    };
    Bytes cut(saved.begin(), saved.begin() + static_cast<long>(blocks + 4 + 40 + 4 + 20));
    Bytes zero = saved;
    std::memset(zero.data() + blocks, 0, 4);
    zero.erase(zero.begin() + static_cast<long>(blocks + 4), zero.begin() + static_cast<long>(blocks + 44));
    Bytes huge = saved;
    const std::int32_t big = 0x7FFFFFF0;
    std::memcpy(huge.data() + blocks, &big, 4);
    Bytes negative = saved;
    const std::int32_t minus = -4;
    std::memcpy(negative.data() + blocks, &minus, 4);
    const Damage damages[] = {{"cut inside a record", cut, true, false},
                              {"zero length", zero, false, true},
                              {"length past the end", huge, false, false},
                              {"negative length", negative, false, false},
                              {"cut in the colours", Bytes(saved.begin(), saved.begin() + 100), false, false}};
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        DialogPosStore damaged;
        damaged.SetPosRecordData(CCommandBar::kBlobId, d.blob.data(), static_cast<std::int32_t>(d.blob.size()));
        CCommandBar bar(&damaged);
        EXPECT_EQ(static_cast<DataCmdParaSelRect*>(bar.RecordOfTool(1004))->width, d.rectangle ? 321 : 100);
        EXPECT_EQ(static_cast<DataCmdParaEraser*>(bar.RecordOfTool(1011))->tipShape, d.eraser ? 3 : 0);
    }
}

TEST_F(CommandBar, BlocksOfToolsStillToComeAreKept) {
    CCommandBar source;
    Bytes blob = source.SaveBlob();
    // The ninth slot (the first vector tool) holds a block of 8 bytes.
    blob.resize(blob.size() - 9 * 4);
    const std::int32_t vectorBlock[2] = {8, 2781};
    for (int slot = 0; slot < 9; ++slot) {
        const std::int32_t n = slot == 0 ? 8 : 0;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&n);
        blob.insert(blob.end(), p, p + 4);
        if (slot == 0) {
            const auto* q = reinterpret_cast<const std::uint8_t*>(vectorBlock);
            blob.insert(blob.end(), q, q + 8);
        }
    }
    DialogPosStore store;
    store.SetPosRecordData(CCommandBar::kBlobId, blob.data(), static_cast<std::int32_t>(blob.size()));
    CCommandBar bar(&store);
    const Bytes again = bar.SaveBlob();
    ASSERT_EQ(again.size(), blob.size());
    for (std::size_t i = 0; i < blob.size(); ++i) ASSERT_EQ(again[i], blob[i]) << i;
}

}  // namespace command_bar_test

namespace command_bar_test {

TEST_F(CommandBar, AGradationColourComesBack) {
    DialogPosStore store;
    {
        CCommandBar bar(&store);
        DataColorParaBase& colour = bar.RasterColour();
        colour.SetType(DataColorParaBase::TypeGradation);
        colour.SetGradation(StoredColour::Rgb(0xFFFF, 0, 0), StoredColour::Rgb(0, 0, 0xFFFF), 0, 0.5f, 0.75f, 1, 0,
                            2, 0, 0);
        EXPECT_TRUE(colour.Rebuild());
    }
    CCommandBar bar(&store);
    EXPECT_EQ(bar.RasterColour().GetType(), DataColorParaBase::TypeGradation);
    EXPECT_NE(bar.RasterColour().GetGradationLayer(), nullptr);
}

}  // namespace command_bar_test
