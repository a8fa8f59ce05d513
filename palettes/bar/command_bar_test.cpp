// The command bar: the layer-mode pane's state, tools and modes, the reset,
// the column's layout, and the tool settings kept in block 103.
#include "palettes/bar/command_bar.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QToolButton>
#include <cstring>

#include "document/dialog_pos_store.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/mode_select.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/testing/palettes_test_env.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/tool_button.h"

namespace command_bar_test {

using Bytes = std::vector<std::uint8_t>;

class CommandBar : public palettes_testing::PalettesTest {};

// A fresh bar starts in mode 1595 with tool 0, so every SetTool below is a change; eight raster
// tools give eight rebuilds, one for each change of tool.
TEST_F(CommandBar, ToolsAndModes) {
    CCommandBar bar;
    int rebuilds = 0;
    bar.onToolChanged = [&] { ++rebuilds; };
    // Each pair is a raster tool id and the record id its record reports; for example, tool 1011
    // gives the record 2603 that the pen swap also selects.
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
    // Eight changes of tool give eight calls of onToolChanged, so SetTool fires the callback once
    // for each change.
    EXPECT_EQ(rebuilds, 8);
    // The vector tools take the line width and the vector colour; the text
    // tools neither, and choose the text command.
    const std::pair<int, std::int32_t> vectorTools[] = {{1061, 2781}, {1062, 2790}, {1063, 2794},
                                                        {1064, 2783}, {1065, 2784}, {1066, 2791},
                                                        {1067, 2792}, {1068, 2793}};
    for (const auto& [tool, id] : vectorTools) {
        bar.SetTool(tool);
        ASSERT_NE(bar.CurrentRecord(), nullptr) << tool;
        EXPECT_EQ(bar.CurrentRecord()->Id(), id);
        EXPECT_EQ(bar.CurrentBrush(), &bar.LineRecord());
        EXPECT_EQ(bar.CurrentColour(), &bar.VectorColour());
    }
    // Both text tools share the one text record 2770 and differ only in the textCommand that
    // SetTool writes into it: 2771 for 1069 and 2773 for 1070.
    for (int tool : {1069, 1070}) {
        bar.SetTool(tool);
        ASSERT_NE(bar.CurrentRecord(), nullptr);
        EXPECT_EQ(bar.CurrentRecord()->Id(), 2770);
        EXPECT_EQ(static_cast<DataCmdParaTextPath2*>(bar.CurrentRecord())->textCommand, tool == 1069 ? 2771 : 2773);
        EXPECT_EQ(bar.CurrentBrush(), nullptr);
        EXPECT_EQ(bar.CurrentColour(), nullptr);
    }
    // Ids outside both tables, including 0 and the ids just past each range (1003, 1012, 1060,
    // 1071), clear the current record and colour instead of keeping the last ones.
    for (int tool : {0, 1003, 1012, 1060, 1071}) {
        bar.SetTool(tool);
        EXPECT_EQ(bar.CurrentRecord(), nullptr) << tool;
        EXPECT_EQ(bar.CurrentColour(), nullptr);
    }

    // A mode takes its group's last tool; the button row follows the mode.
    CCmdSelectWnd* pane = bar.SelectPane();
    // Entering a raster mode takes the row's last tool, which is still the default 1004 here
    // because no button was clicked yet.
    bar.SetMode(1590);
    EXPECT_EQ(bar.Tool(), 1004);
    pane->Button(1009)->click();
    EXPECT_EQ(bar.CurrentRecord()->Id(), 2610);
    EXPECT_TRUE(pane->Button(1009)->GetSelected());
    EXPECT_FALSE(pane->Button(1004)->GetSelected());
    const int before = rebuilds;
    // A click on the selected button must not fire onToolChanged; the button stays selected rather
    // than toggling off.
    pane->Button(1009)->click();  // the current tool again: nothing is rebuilt
    EXPECT_EQ(rebuilds, before);
    EXPECT_TRUE(pane->Button(1009)->GetSelected());
    // 1591 keeps the 1009 chosen under 1590 and shows the same row, so the two modes share one
    // last tool.
    bar.SetMode(1591);
    EXPECT_EQ(bar.Tool(), 1009);
    EXPECT_TRUE(pane->Button(1004)->isVisibleTo(&bar));
    for (int mode : {1592, 1593, 1594, 1595, 1596}) {
        bar.SetMode(mode);
        // Only 1592 and 1593 have a tool with a record; the other three leave the record null and
        // hide the raster row.
        EXPECT_EQ(bar.CurrentRecord() != nullptr, mode == 1592 || mode == 1593) << mode;
        EXPECT_FALSE(pane->Button(1004)->isVisibleTo(&bar)) << mode;
    }
    // The tooltip text comes from CCmdWndBase, and the button shows the same table's text.
    EXPECT_EQ(CCmdWndBase::ToolTipText(1011), QString::fromUtf8("消しｺﾞﾑﾂｰﾙ"));
    EXPECT_EQ(pane->Button(1004)->toolTip(), QString::fromUtf8("四角形選択ﾂｰﾙ"));
}

TEST_F(CommandBar, PenSwapAndResetAll) {
    CCommandBar bar;
    bar.SetMode(1590);
    bar.SetTool(1006);
    // The swap puts the eraser's record (2603) in place of the brush tool's record 2600, and
    // EndPenSwap brings back exactly what was current before.
    bar.BeginPenSwap();
    EXPECT_EQ(bar.CurrentRecord()->Id(), 2603);
    bar.EndPenSwap();
    EXPECT_EQ(bar.CurrentRecord()->Id(), 2600);

    // Every setting changed below, including the eraser's stroke mode and the clicked tool 1007,
    // must go back to its default under ResetAll.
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
    // SetStrokeMode(2) wrote the eraser's tipShape, so a 0 here shows ResetAll reset the record
    // itself and not only the current pointers.
    EXPECT_EQ(static_cast<DataCmdParaEraser*>(bar.RecordOfTool(1011))->tipShape, 0);
    EXPECT_EQ(bar.SelectPane()->LastTool(), 1004);
    EXPECT_EQ(SharedArrangementValues().gridAngle, 0.0f);
    // The arrangement values are shared outside the bar, so the test puts them back for the tests
    // that follow.
    SharedArrangementValues() = ArrangementValues{};
}

TEST_F(CommandBar, PanesHiddenInAShortColumn) {
    CCommandBar bar;
    QWidget labelPane;
    bar.SetLabelSheetPane(&labelPane);
    // At 420 rows the column fits all panes; the label sheet gets its full place, top 191 and
    // height 220.
    bar.resize(CCommandBar::kWidth, 420);
    bar.show();
    EXPECT_TRUE(labelPane.isVisible());
    EXPECT_EQ(labelPane.geometry(), QRect(0, 191, 187, 220));
    palettes_testing::SaveGrab(bar.grab().toImage(), "command_bar_column");
    bar.resize(CCommandBar::kWidth, 200);
    EXPECT_TRUE(labelPane.isVisible());
    // With 200 rows the label pane keeps top 191 and ends two rows above the foot: 200 − 2 − 191 =
    // 7.
    EXPECT_EQ(labelPane.height(), 7);  // cut two rows above the foot
    // At 160 the label sheet's top 191 lies below the column and the pane is hidden, while the
    // palette's bottom 89 + 69 = 158 still fits.
    bar.resize(CCommandBar::kWidth, 160);
    EXPECT_FALSE(labelPane.isVisible());
    EXPECT_TRUE(bar.PalettePane()->isVisible());
    EXPECT_EQ(bar.PalettePane()->geometry(), QRect(0, 89, 187, 69));
    // At 90 the palette's bottom 158 no longer fits, but the tool pane (top 2, height 27) does.
    bar.resize(CCommandBar::kWidth, 90);
    EXPECT_FALSE(bar.PalettePane()->isVisible());
    EXPECT_TRUE(bar.SelectPane()->isVisible());
    // The bar is detached from the stack pane before both go out of scope, so the bar does not
    // delete a widget it does not own.
    bar.SetLabelSheetPane(nullptr);
    labelPane.setParent(nullptr);
}

// Copies block 103 out of the store; an empty result means the store has no block 103.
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
        // The bar restores from the store in its constructor and saves back in its destructor, so
        // each scope below is one run of the program.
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
    // Reading after the scope shows that the destructor has written the block.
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
        // Restoring and saving again gives the same bytes, so no field is lost or rewritten in the
        // round trip.
        EXPECT_EQ(bar.SaveBlob(), saved);  // unchanged, byte for byte
    }
    EXPECT_EQ(Blob(store), saved);

    // The record blocks start after the colours and the two transfer records.
    const std::size_t colours = 2 * (4 + 4 + 3 * 44 + 2 + 4 * 8 + 1 + 4);
    const std::size_t blocks = colours + 32 + 16;
    ASSERT_GT(saved.size(), blocks);
    std::int32_t n0;
    std::memcpy(&n0, saved.data() + blocks, 4);
    // The first record block, the rectangle's, holds 40 bytes after its 4-byte length.
    ASSERT_EQ(n0, 40);

    struct Damage {
        const char* name;
        Bytes blob;
        bool rectangle;  // the rectangle's width comes back
        bool eraser;     // the eraser's tip comes back
    };
    // 406 + 4 + 40 keeps the rectangle's block whole; the next length and only 20 of its bytes
    // follow, so the rectangle comes back and the records after it do not.
    Bytes cut(saved.begin(), saved.begin() + static_cast<long>(blocks + 4 + 40 + 4 + 20));
    // A zero length with its 40 bytes removed still parses: the rectangle keeps its default width
    // 100, but the eraser's later block restores tipShape 3.
    Bytes zero = saved;
    std::memset(zero.data() + blocks, 0, 4);
    zero.erase(zero.begin() + static_cast<long>(blocks + 4), zero.begin() + static_cast<long>(blocks + 44));
    // A length that runs past the end and a negative length both stop the restore at the first
    // block, so every record keeps its default.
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
        // 100 is the rectangle's default width and 0 the eraser's default tip; the restored values
        // are the 321 and 3 saved above.
        EXPECT_EQ(static_cast<DataCmdParaSelRect*>(bar.RecordOfTool(1004))->width, d.rectangle ? 321 : 100);
        EXPECT_EQ(static_cast<DataCmdParaEraser*>(bar.RecordOfTool(1011))->tipShape, d.eraser ? 3 : 0);
    }
}

TEST_F(CommandBar, VectorRecordsInBlock103) {
    DialogPosStore store;
    {
        CCommandBar bar(&store);
        bar.RecordOfTool(1062)->SetWidth(250);
        bar.RecordOfTool(1068)->SetCornerCount(7);
        bar.RecordOfTool(1068)->SetVertexRatio(30);
        // The grid angle lives in the shared arrangement values and not in the block; the test
        // resets them once the bars are gone.
        bar.RecordOfTool(1063)->SetGridAngle(10.0f);  // shared, not stored
        // Choosing tool 1069 writes 2771 into the shared text record, so tool 1070 reads back 2771
        // after the restore.
        bar.SetTool(1069);                             // the text record's select command
    }
    Bytes saved = Blob(store);
    {
        CCommandBar bar(&store);
        EXPECT_EQ(static_cast<DataCmdParaPathLine2*>(bar.RecordOfTool(1062))->width, 250);
        auto* star = static_cast<DataCmdParaPathFillStar2*>(bar.RecordOfTool(1068));
        EXPECT_EQ(star->cornerCount, 7);
        EXPECT_EQ(star->vertexValue, 30);
        EXPECT_EQ(static_cast<DataCmdParaTextPath2*>(bar.RecordOfTool(1070))->textCommand, 2771);
        EXPECT_EQ(bar.SaveBlob(), saved);
    }
    SharedArrangementValues() = ArrangementValues{};

    // The last nine blocks, in the registry's order: select, line, rectangle,
    // ellipse, the filled three, arc, text.
    const std::int32_t sizes[9] = {8, 20, 24, 24, 24, 24, 28, 8, 12};
    const std::int32_t ids[9] = {2781, 2790, 2783, 2784, 2791, 2792, 2793, 2794, 2770};
    std::size_t tail = 0;
    for (std::int32_t size : sizes) tail += 4 + static_cast<std::size_t>(size);
    ASSERT_GT(saved.size(), tail);
    std::size_t at = saved.size() - tail;
    // The select block is 4 + 8 bytes long, so the line's length field follows directly after it.
    const std::size_t lineAt = at + 4 + 8;  // the line's n
    for (int i = 0; i < 9; ++i) {
        std::int32_t n = 0, id = 0;
        std::memcpy(&n, saved.data() + at, 4);
        // Within each block the record id sits 8 bytes after the block's start, past the length
        // and a 4-byte field.
        std::memcpy(&id, saved.data() + at + 8, 4);
        EXPECT_EQ(n, sizes[i]) << i;
        EXPECT_EQ(id, ids[i]) << i;
        at += 4 + static_cast<std::size_t>(n);
    }

    // A line block grown to 24 bytes is refused; the records after it still
    // come back.
    Bytes grown = saved;
    const std::int32_t n24 = 24;
    // Both the block length and the next field become 24, and 4 zero bytes are inserted after the
    // original 20, so the block stays well formed but is too long for a line record.
    std::memcpy(grown.data() + lineAt, &n24, 4);
    std::memcpy(grown.data() + lineAt + 4, &n24, 4);
    const Bytes pad(4, 0);
    grown.insert(grown.begin() + static_cast<long>(lineAt + 4 + 20), pad.begin(), pad.end());
    DialogPosStore damaged;
    damaged.SetPosRecordData(CCommandBar::kBlobId, grown.data(), static_cast<std::int32_t>(grown.size()));
    CCommandBar bar(&damaged);
    // The refused line keeps its default width 100, while the star's later block still restores
    // corner count 7, so a wrong size skips that record only.
    EXPECT_EQ(static_cast<DataCmdParaPathLine2*>(bar.RecordOfTool(1062))->width, 100);
    EXPECT_EQ(static_cast<DataCmdParaPathFillStar2*>(bar.RecordOfTool(1068))->cornerCount, 7);
}

TEST_F(CommandBar, ShapeAndTextRows) {
    CCommandBar bar;
    int rebuilds = 0;
    bar.onToolChanged = [&] { ++rebuilds; };
    CCmdSelectWnd* pane = bar.SelectPane();
    bar.resize(CCommandBar::kWidth, 420);
    bar.show();
    const auto shown = [&](int id) { return pane->Button(id)->isVisibleTo(&bar); };
    // Mode 1592 shows the outline shapes and the fill switch and takes 1061 as its first tool.
    bar.SetMode(1592);
    for (int id : {1061, 1062, 1063, 1066, 1067, 1068}) EXPECT_TRUE(shown(id)) << id;
    for (int id : {1064, 1065, 1069, 1070, 1071, 1036, 1037}) EXPECT_FALSE(shown(id)) << id;
    EXPECT_TRUE(pane->FillButton()->isVisibleTo(&bar));
    EXPECT_FALSE(pane->Separator(0)->isVisibleTo(&bar));
    EXPECT_EQ(bar.Tool(), 1061);
    EXPECT_EQ(pane->Button(1068)->geometry(), QRect(163, 4, 21, 19));
    EXPECT_EQ(pane->FillButton()->geometry(), QRect(71, 4, 44, 19));
    palettes_testing::SaveGrab(pane->grab().toImage(), "tool_row_shape_outline");

    // 1038 off: the outline images, and the star draws an outline.
    EXPECT_EQ(pane->Button(1066)->GetBitmapId(), 1064);
    EXPECT_EQ(pane->Button(1067)->GetBitmapId(), 1065);
    EXPECT_EQ(pane->Button(1068)->GetBitmapId(), 1039);
    // Before the fill switch is on, the star's record is set to unfilled when its tool is chosen.
    pane->Button(1068)->click();
    EXPECT_EQ(bar.Tool(), 1068);
    auto* star = static_cast<DataCmdParaPathFillStar2*>(bar.CurrentRecord());
    EXPECT_EQ(star->filled, 0);
    const int before = rebuilds;
    pane->Button(1068)->click();  // the current tool again: nothing is rebuilt
    EXPECT_EQ(rebuilds, before);
    // The fill switch rebuilds the tool once, writes filled into the current record and swaps the
    // shape buttons to their filled images.
    pane->FillButton()->click();
    EXPECT_TRUE(pane->Filled());
    EXPECT_EQ(rebuilds, before + 1);
    EXPECT_EQ(star->filled, 1);
    EXPECT_EQ(pane->Button(1068)->GetBitmapId(), 1068);
    EXPECT_EQ(pane->Button(1066)->GetBitmapId(), 1066);
    palettes_testing::SaveGrab(pane->grab().toImage(), "tool_row_shape_filled");

    // 1593 shows the text row with its separators; 1069 becomes the tool.
    bar.SetMode(1593);
    for (int id : {1069, 1070, 1071, 1036, 1037}) EXPECT_TRUE(shown(id)) << id;
    for (int id : {1061, 1068, 1004}) EXPECT_FALSE(shown(id)) << id;
    EXPECT_FALSE(pane->FillButton()->isVisibleTo(&bar));
    EXPECT_TRUE(pane->Separator(2)->isVisibleTo(&bar));
    EXPECT_EQ(bar.Tool(), 1069);
    int reEdits = 0;
    std::vector<bool> vertical;
    pane->onReEdit = [&] { ++reEdits; };
    pane->onVertical = [&](bool on) { vertical.push_back(on); };
    pane->Button(1070)->click();
    EXPECT_EQ(static_cast<DataCmdParaTextPath2*>(bar.CurrentRecord())->textCommand, 2773);
    // 1071 runs onReEdit as a command and leaves the selection on tool 1070.
    pane->Button(1071)->click();
    EXPECT_EQ(reEdits, 1);
    EXPECT_FALSE(pane->Button(1071)->GetSelected());  // a command: the tool stays shown
    EXPECT_TRUE(pane->Button(1070)->GetSelected());
    // 1036 is a switch: two clicks report true and then false to onVertical.
    pane->Button(1036)->click();
    pane->Button(1036)->click();
    EXPECT_EQ(vertical, (std::vector<bool>{true, false}));
    EXPECT_EQ(pane->Button(1070)->toolTip(), QString::fromUtf8("新規文字入力ﾂｰﾙ"));
    EXPECT_EQ(pane->Button(1071)->toolTip(), QString::fromUtf8("再編集"));
    EXPECT_EQ(pane->Button(1037)->toolTip(), QString::fromUtf8("円周配置"));
    EXPECT_EQ(CCmdWndBase::ToolTipText(1068), QString::fromUtf8("星形/星形ﾌｨﾙﾂｰﾙ"));
    palettes_testing::SaveGrab(pane->grab().toImage(), "tool_row_text");

    // The reset: raster row, 1038 and the switches off.
    pane->Button(1037)->click();
    // ResetAll turns off the fill and both switches and goes back to the raster row with 1004 as
    // its last tool.
    bar.ResetAll();
    EXPECT_FALSE(pane->Filled());
    EXPECT_FALSE(pane->Button(1037)->GetSelected());
    EXPECT_FALSE(shown(1069));
    EXPECT_TRUE(shown(1004));
    EXPECT_EQ(pane->LastTool(), 1004);
    SharedArrangementValues() = ArrangementValues{};
}

}  // namespace command_bar_test

namespace command_bar_test {

TEST_F(CommandBar, AGradationColourComesBack) {
    DialogPosStore store;
    {
        CCommandBar bar(&store);
        DataColorParaBase& colour = bar.RasterColour();
        // A gradation colour is saved with both end colours and its parameters; Rebuild must
        // succeed before the destructor saves it.
        colour.SetType(DataColorParaBase::TypeGradation);
        colour.SetGradation(StoredColour::Rgb(0xFFFF, 0, 0), StoredColour::Rgb(0, 0, 0xFFFF), 0, 0.5f, 0.75f, 1, 0,
                            2, 0, 0);
        EXPECT_TRUE(colour.Rebuild());
    }
    CCommandBar bar(&store);
    EXPECT_EQ(bar.RasterColour().GetType(), DataColorParaBase::TypeGradation);
    // After the restore the gradation layer is built again and not only its type read.
    EXPECT_NE(bar.RasterColour().GetGradationLayer(), nullptr);
}

}  // namespace command_bar_test
