// The frame's and the view's state without widgets: record 128 and window
// placement, modes, title, menu prompts and status texts; zoom-to-fit,
// scrolling, wheel and the zoom list.
#include <gtest/gtest.h>

#include <QAction>
#include <limits>
#include <QApplication>
#include <map>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "app/furniture/app_setup_dialog.h"
#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/label_view_layout.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_frame_state.h"
#include "app/frame/view_commands.h"
#include "app/frame/view_cursors.h"
#include "app/art/draw_art.h"
#include "palettes/bar/command_bar.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"

#ifndef APP_TEST_OUTPUT_DIR
// With no output folder given by the build, the grabs are saved in the current working directory.
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace frame_model_test {

using app_testing::Utf8;

// Builds a record from a state with known print settings. The bytes at offsets 16, 21, 40 and 41
// are pinned as they stand. Reading a full-length record restores the settings, sets the out flag
// and reports the maximized request.
TEST(FrameRecord, RoundTripAndWrongLengthIgnored) {
    MainFrameState state;
    state.rulersShown = true;
    state.printOffsetX = 1.5f;
    state.printScaleY = 98.25f;
    state.printHideFrame = true;
    const auto record = state.MakeRecord({10, 20, 800, 600}, kShowMaximized, true);
    EXPECT_EQ(record[16], 3);
    EXPECT_EQ(record[21], 1);
    EXPECT_EQ(record[40], 0);
    EXPECT_EQ(record[41], 1);
    MainFrameState restored;
    bool fifth = false;
    ASSERT_TRUE(restored.ApplyRecord(record.data(), kFrameRecordBytes, &fifth));
    EXPECT_TRUE(restored.rulersShown);
    EXPECT_TRUE(fifth);
    EXPECT_EQ(restored.printOffsetX, 1.5f);
    EXPECT_EQ(restored.printScaleY, 98.25f);
    EXPECT_TRUE(restored.printHideFrame);
    EXPECT_TRUE(RecordAsksMaximized(record.data(), kFrameRecordBytes));
    // Printing reads the same bytes.
    const PrintAdjustment read = ReadPrintAdjustment(record.data(), kFrameRecordBytes);
    EXPECT_EQ(read, state.PrintAdjust());
    EXPECT_EQ(read.offsetX, 1.5f);
    EXPECT_EQ(read.noFrame, 1);

    // A damaged record: a scale no printer page holds and a NaN offset
    // come back as what the dialog can set.
    auto damaged = record;
    // A scale of 5000 comes back as 110, and a NaN offset comes back as 0. The other offset, 1.5,
    // is kept, so only the bad fields are replaced.
    PrintAdjustment wild = read;
    wild.scaleX = 5000.0f;
    wild.offsetY = std::numeric_limits<float>::quiet_NaN();
    WritePrintAdjustment(wild, damaged.data());
    MainFrameState mended;
    ASSERT_TRUE(mended.ApplyRecord(damaged.data(), kFrameRecordBytes, &fifth));
    EXPECT_EQ(mended.printScaleX, 110.0f);
    EXPECT_EQ(mended.printOffsetY, 0.0f);
    EXPECT_EQ(mended.printOffsetX, 1.5f);

    // A record of 75 bytes is refused and leaves the state as it was, and 77 bytes gives no
    // maximized request. PlaceFrameWindow with the short record ignores it and fills the 1000 by
    // 700 screen from its origin.
    MainFrameState untouched;
    EXPECT_FALSE(untouched.ApplyRecord(record.data(), 75, &fifth));
    EXPECT_FALSE(untouched.rulersShown);
    EXPECT_FALSE(RecordAsksMaximized(record.data(), 77));
    const FrameRect normal = PlaceFrameWindow(1000, 700, record.data(), 75);
    EXPECT_EQ(normal.width, 1000);
    EXPECT_EQ(normal.left, 0);
}

// Each stored rectangle is written into a normal-show record and placed on a 1000 by 700 screen. A
// width of 1013 exceeds the screen by 13, more than the slack of 12, so the window fills the
// screen, while 1012 is kept. A left of -800 with width 812 leaves the right edge at 12, so only
// left is moved to 0. A top of -595 is moved to 0. A left of 1000 is past the screen, so the
// window fills it.
TEST(FrameRecord, PlacementRules) {
    MainFrameState state;
    struct Case {
        FrameRect stored;
        FrameRect placed;
    };
    for (const Case c : {
             Case{{30, 40, 800, 600}, {30, 40, 800, 600}},
             Case{{30, 40, 1013, 600}, {0, 0, 1000, 700}},   // wider than the screen by more than 12
             Case{{30, 40, 1012, 600}, {30, 40, 1012, 600}},  // within the slack
             Case{{-800, 40, 812, 600}, {0, 40, 812, 600}},   // right edge at most 12 right of the left
             Case{{30, -595, 800, 600}, {30, 0, 800, 600}},
             Case{{1000, 40, 800, 600}, {0, 0, 1000, 700}},   // left beyond the screen
         }) {
        const auto record = state.MakeRecord(c.stored, kShowNormal, false);
        const FrameRect r = PlaceFrameWindow(1000, 700, record.data(), kFrameRecordBytes);
        EXPECT_EQ(r.left, c.placed.left) << c.stored.left;
        EXPECT_EQ(r.top, c.placed.top) << c.stored.top;
        EXPECT_EQ(r.width, c.placed.width) << c.stored.width;
        EXPECT_EQ(r.height, c.placed.height) << c.stored.height;
    }
}

// Pins the mode-to-menu and mode-to-bars tables as they stand. The title is the program name alone
// when the first argument is true. Otherwise it is name, file and label index plus one, so index 3
// shows ﾗﾍﾞﾙ4, and an empty file name shows 新規作成. MenuPromptId returns 0 for id 0, for separators
// and when its first flag is set, maps 0xF010 and 0xFF00, and otherwise returns the id unchanged.
TEST(FrameModes, MenusBarsTitleAndPrompts) {
    EXPECT_EQ(MenuResourceForMode(1590), 128);
    EXPECT_EQ(MenuResourceForMode(1591), 128);
    EXPECT_EQ(MenuResourceForMode(1592), 248);
    EXPECT_EQ(MenuResourceForMode(1593), 222);
    EXPECT_EQ(MenuResourceForMode(1595), 231);
    EXPECT_TRUE(BarsForMode(1592).commandBar);
    EXPECT_FALSE(BarsForMode(1594).menuBar);
    EXPECT_FALSE(BarsForMode(1595).commandBar);
    EXPECT_TRUE(BarsForMode(1596).menuBar);

    EXPECT_EQ(Utf8(FrameTitle(true, "a.vls", 3)), "マロウビー");
    EXPECT_EQ(Utf8(FrameTitle(false, "a.vls", 3)), "マロウビー - a.vls - ﾗﾍﾞﾙ4");
    EXPECT_EQ(Utf8(FrameTitle(false, "", 0)), "マロウビー - 新規作成 - ﾗﾍﾞﾙ1");

    EXPECT_EQ(MenuPromptId(0, false, false), 0);
    EXPECT_EQ(MenuPromptId(500, false, true), 0);  // a separator: the one-space prompt
    EXPECT_EQ(MenuPromptId(32780, true, false), 0);
    EXPECT_EQ(MenuPromptId(0xF010, false, false), 0xEF01);
    EXPECT_EQ(MenuPromptId(0xFF00, false, false), 61215);
    EXPECT_EQ(MenuPromptId(32780, false, false), 32780);
}

// Each kind is formatted with label "P" and changed set. The returned width is always 6 per
// character of the text. In vector mode the values are shown in mm, where 708.6614 gives 100.00,
// about 7.0866 units per mm. Kinds 12, 14 and 15 clear the changed flag; kinds 4 and 11 leave it
// set.
TEST(StatusTexts, FormatsByKind) {
    struct Case {
        int kind;
        bool vector;
        float a, b;
        const char* text;
        bool changedAfter;
    };
    for (const Case c : {
             Case{4, false, 12.0f, 34.0f, "P X:   12,Y:   34", true},
             Case{4, true, 708.6614f, 0.0f, "P(mm) X: 100.00,Y:   0.00", true},
             Case{11, false, 1.5f, 2.25f, "P X:   1.50,Y:   2.25", true},
             Case{12, false, 45.0f, 0.0f, "P   45.00", false},
             Case{14, false, 20.0f, 0.0f, "P L:   20", false},  // the length text, never the radius
             Case{15, true, 70.86614f, 0.0f, "P(mm) R:  10.00", false},
         }) {
        StatusValue value;
        value.kind = c.kind;
        value.changed = true;
        value.a = c.a;
        value.b = c.b;
        value.label = "P";
        std::string text;
        const int width = FormatStatusValue(value, c.vector, text);
        EXPECT_EQ(text, c.text) << c.kind;
        EXPECT_EQ(width, 6 * static_cast<int>(text.size()));
        EXPECT_EQ(value.changed, c.changedAfter) << c.kind;
    }
    // Colour channels are shown by their high byte: 0xFF00 gives 255 and 0x0100 gives 1.
    // Formatting clears changed.
    StatusValue colour;
    colour.kind = 1;
    colour.changed = true;
    colour.rgb[0] = 0xFF00;
    colour.rgb[1] = 0x0100;
    std::string text;
    FormatStatusValue(colour, false, text);
    EXPECT_EQ(Utf8(text), "色 R:255,G:  1,B:  0");
    EXPECT_FALSE(colour.changed);
    // A default value empties any old text and returns the fixed width 138.
    StatusValue empty;
    text = "old";
    EXPECT_EQ(FormatStatusValue(empty, false, text), 138);
    EXPECT_TRUE(text.empty());
}

// The layout is updated for a 1000 by 500 label in a 520 by 520 client with fit on. The zoom comes
// out at 0.5, so the label is 500 by 250 and centred: origin x is (520-500)/2 = 10 and origin y is
// (520-250)/2 = 135. A client only 19 wide returns 0 and keeps the applied zoom at 0.5.
TEST(ViewLayout, ZoomToFitCentresAndSmallClientsKeepTheZoom) {
    LabelViewLayout layout;
    EXPECT_DOUBLE_EQ(layout.Update(1000, 500, 520, 520, true), 0.5);
    EXPECT_EQ(layout.OriginX(), 10);
    EXPECT_EQ(layout.OriginY(), 135);
    float x = 10, y = 135;
    layout.ClientToLabel(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_EQ(layout.Update(1000, 500, 19, 300, true), 0.0);
    EXPECT_DOUBLE_EQ(layout.appliedZoom, 0.5);
}

// The label centre is noted, then zoom 2 is set; setting the same zoom again reports no change. At
// zoom 2 the label is 2000 wide, and the range runs from -260 to 1740, which is half the 520
// client on either side, so the same label point stays at the centre.
TEST(ViewLayout, FixedZoomKeepsTheCentreScrollsInRangeAndWheelsOnePage) {
    LabelViewLayout layout;
    layout.Update(1000, 500, 520, 520, true);
    float cx = 260, cy = 260;
    layout.ClientToLabel(cx, cy);
    ASSERT_TRUE(layout.SetZoom(2.0f));
    EXPECT_FALSE(layout.SetZoom(2.0f));
    layout.Update(1000, 500, 520, 520, true);
    float x = 260, y = 260;
    layout.ClientToLabel(x, y);
    EXPECT_NEAR(x, cx, 0.5f);
    EXPECT_NEAR(y, cy, 0.5f);
    EXPECT_EQ(layout.horizontal.minimum, -260);
    EXPECT_EQ(layout.horizontal.maximum, 2000 - 260);
    EXPECT_TRUE(layout.scrollBarsShown);

    // Line = client / 40, page = client / 4; never past the range.
    const int before = layout.horizontal.position;
    // With a client 520 wide, one line is 520/40 = 13 and one page is 520/4 = 130. Line down then
    // page up moves the position by 13 - 130 = -117. A thumb position of 99999 is clamped to the
    // maximum, and Top goes to the minimum, -260, which puts origin x at 260.
    EXPECT_EQ(layout.Scroll(true, ScrollCode::LineDown, 0), 13);
    EXPECT_EQ(layout.Scroll(true, ScrollCode::PageUp, 0), -130);
    EXPECT_EQ(layout.horizontal.position, before - 117);
    layout.Scroll(true, ScrollCode::Thumb, 99999);
    EXPECT_EQ(layout.horizontal.position, layout.horizontal.maximum);
    layout.Scroll(true, ScrollCode::Top, 0);
    EXPECT_EQ(layout.horizontal.position, -260);
    EXPECT_EQ(layout.OriginX(), 260);

    // A wheel step with the modifier flag set, or with zero lines, does nothing and returns false.
    // A notch of -120 with 3 lines moves down one page of 130. A line count of -1 also pages, here
    // upward by 130, and both results are clamped to the range.
    const int v = layout.vertical.position;
    EXPECT_FALSE(layout.Wheel(-120, 3, true));  // Shift or Ctrl
    EXPECT_FALSE(layout.Wheel(-120, 0, false));  // no lines
    EXPECT_EQ(layout.vertical.position, v);
    EXPECT_TRUE(layout.Wheel(-120, 3, false));
    EXPECT_EQ(layout.vertical.position, std::min(v + 130, layout.vertical.maximum));
    EXPECT_TRUE(layout.Wheel(120, -1, false));  // page scrolling
    EXPECT_EQ(layout.vertical.position, std::max(std::min(v + 130, layout.vertical.maximum) - 130,
                                                 layout.vertical.minimum));

    // A relayout keeps the relative position; without a bound view, the middle.
    layout.Scroll(true, ScrollCode::Thumb, 500);
    layout.RememberRelative(true);
    layout.Update(1000, 500, 800, 520, true);
    layout.RestoreRelative();
    EXPECT_NEAR(static_cast<double>(layout.horizontal.position - layout.horizontal.minimum) /
                    (layout.horizontal.maximum - layout.horizontal.minimum),
                (500.0 + 260) / 2000, 0.01);
    layout.RememberRelative(false);
    layout.RestoreRelative();
    EXPECT_EQ(layout.horizontal.position, (layout.horizontal.maximum + layout.horizontal.minimum) / 2);
}

// The step index stays put at either end of the list: 16 upward and 0.25 downward. From 1.0 it
// moves one step each way. 0.3, which is not in the list, goes to the nearest entry above or below
// it.
TEST(ZoomList, StepsAndEnds) {
    EXPECT_EQ(kZoomFactors[ZoomStepIndex(16.0, true)], 16.0);
    EXPECT_EQ(kZoomFactors[ZoomStepIndex(0.25, false)], 0.25);
    EXPECT_EQ(kZoomFactors[ZoomStepIndex(1.0, true)], 1.5);
    EXPECT_EQ(kZoomFactors[ZoomStepIndex(1.0, false)], 0.75);
    EXPECT_EQ(kZoomFactors[ZoomStepIndex(0.3, true)], 0.5);  // from fit: the nearest above
    EXPECT_EQ(kZoomFactors[ZoomStepIndex(0.3, false)], 0.25);
}

// Each listed resource id must give a bitmap cursor whose hot spot is kCursorHotSpot on both axes;
// an unknown id gives the arrow. Engine id 1028 must use the same image as resource 206, engine 4
// gives the wait cursor, and an unknown engine id gives the arrow.
TEST(ViewArt, CursorsAndIconComeFromTheResources) {
    for (int id : {203, 204, 205, 206, 208, 211, 212, 213, 2587}) {
        const QCursor cursor = ResourceCursor(id);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << id;
        EXPECT_EQ(cursor.hotSpot(), QPoint(kCursorHotSpot, kCursorHotSpot)) << id;
    }
    EXPECT_EQ(ResourceCursor(1).shape(), Qt::ArrowCursor);
    EXPECT_EQ(CursorForEngineId(1028, 0).pixmap().toImage(), ResourceCursor(206).pixmap().toImage());
    EXPECT_EQ(CursorForEngineId(4, 0).shape(), Qt::WaitCursor);
    EXPECT_EQ(CursorForEngineId(0, 1234).shape(), Qt::ArrowCursor);
    EXPECT_FALSE(AppIcon().isNull());
    EXPECT_EQ(AppIcon().availableSizes().size(), 5);
}

// A ShellTest fixture with no additions, for tests that run real commands on the frame.
class FrameCommands : public app_testing::ShellTest {};

// Checks enable and check state straight from the frame, with no menus opened. Each group of ids
// is looped so that a failure names the id.
TEST_F(FrameCommands, EnableRulesLayerButtonsAndLabelImage) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    // On the start screen nothing is bound: no undo, no zoom steps.
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kEditUndo));
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kViewZoomIn));
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kViewZoomIn));
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kViewFit));  // already fitted
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kEditRedo));
    // Without a selection there is nothing to cut, copy or deselect; a
    // blank sheet has nothing to print.
    for (int id : {cmd::kEditCut, cmd::kEditCopy, cmd::kEditDeselect, cmd::kFilePrint})
        EXPECT_FALSE(frame.IsCommandEnabled(id)) << id;
    for (int id : {cmd::kViewWholeSheet, cmd::kSelectLabelSheet, cmd::kChangeLabelSheet, cmd::kPrintAdjust,
                   cmd::kSystemInfo, cmd::kSheetInfoMenu})
        EXPECT_TRUE(frame.IsCommandEnabled(id)) << id;
    // The whole sheet shown: no editing, no sheet choice, no system details;
    // the switch itself and the label-image switch stay.
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_TRUE(frame.IsCommandChecked(cmd::kViewWholeSheet));
    for (int id : {cmd::kEditSelectAll, cmd::kSelectLabelSheet, cmd::kChangeLabelSheet, cmd::kSystemInfo,
                   cmd::kFileOpen, cmd::kViewZoomIn, cmd::kViewLayer0})
        EXPECT_FALSE(frame.IsCommandEnabled(id)) << id;
    EXPECT_FALSE(frame.CommandBar()->isEnabled());
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(frame.IsCommandChecked(cmd::kViewWholeSheet));
    EXPECT_TRUE(frame.CommandBar()->isEnabled());
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kEditSelectAll));
    // Cut with no selection is disabled, and RunCommand reports false for it.
    EXPECT_FALSE(frame.RunCommand(cmd::kEditCut));

    CLabelBitmap* label = frame.CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    // A checked layer command means the layer is visible. Running it clears the check and hides
    // tree child 2 only, child 1 stays visible, and running it again shows the layer.
    EXPECT_TRUE(frame.IsCommandChecked(cmd::kViewLayer2));
    ASSERT_TRUE(frame.RunCommand(cmd::kViewLayer2));
    EXPECT_FALSE(frame.IsCommandChecked(cmd::kViewLayer2));
    EXPECT_FALSE(label->tree->GetChild(2)->visible);
    EXPECT_TRUE(label->tree->GetChild(1)->visible);
    ASSERT_TRUE(frame.RunCommand(cmd::kViewLayer2));
    EXPECT_TRUE(label->tree->GetChild(2)->visible);

    // The label-image switch flips the sheet's clipLayerVisible. Tree child 4 follows that flag,
    // but it is checked only when the tree has more than four children.
    const bool clip = frame.LabelSheet()->clipLayerVisible != 0;
    ASSERT_TRUE(frame.RunCommand(cmd::kViewLabelImage));
    EXPECT_EQ(frame.LabelSheet()->clipLayerVisible != 0, !clip);
    if (label->tree->GetChildCount() > 4) {
        EXPECT_EQ(label->tree->GetChild(4)->visible, !clip);
    }

    // Zoom in from fit, then back to fit.
    ASSERT_TRUE(frame.RunCommand(cmd::kViewZoomIn));
    EXPECT_FALSE(frame.View()->Layout().zoomToFit);
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kViewFit));
    ASSERT_TRUE(frame.RunCommand(cmd::kViewFit));
    EXPECT_TRUE(frame.View()->Layout().zoomToFit);
}

// File > New leaves the start screen for background mode with an empty path, so the title reads
// 新規作成 for the first label.
TEST_F(FrameCommands, FileNewLeavesTheStartScreenWithAnUntitledSheet) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNew));
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    EXPECT_FALSE(app->StartScreenShown);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "マロウビー - 新規作成 - ﾗﾍﾞﾙ1");
    EXPECT_TRUE(Frame().Document().GetPathName().empty());
}

// Right-clicks the view; answers the popup's entries when one opened.
QStringList RightClickMenu(CMainFrame& frame) {
    QStringList entries;
    app_testing::PopupWatch watch([&](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) entries << action->text();
    });
    QWidget* port = frame.View()->viewport();
    const QPoint at(port->width() / 2, port->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), port->mapToGlobal(QPointF(at)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(port, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), port->mapToGlobal(QPointF(at)), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port, &release);
    return entries;
}

// On the start screen no popup opens. While editing, the popup has exactly these six entries in
// this order.
TEST_F(FrameCommands, ContextMenuOpensOnlyWhileEditing) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(RightClickMenu(Frame()).isEmpty());  // the start screen
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const QStringList entries = RightClickMenu(Frame());
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0].toStdString(), "切り取り");
    EXPECT_EQ(entries[1].toStdString(), "ｺﾋﾟｰ");
    EXPECT_EQ(entries[2].toStdString(), "貼り付け");
    EXPECT_EQ(entries[3].toStdString(), "表示");
    EXPECT_EQ(entries[4].toStdString(), "挿入");
    EXPECT_EQ(entries[5].toStdString(), "書式");
}

// On the start screen both a picture and a label file are refused, each with the same message.
TEST_F(FrameCommands, DroppedFilesOnTheStartScreenAreRefused) {
    ASSERT_TRUE(Start());
    Frame().OnDropFile(Sys(DocsDir() / "picture.png"));
    Frame().OnDropFile(Sys(DocsDir() / "label.vlb"));
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{"この画面では読み込むことができません",
                                                          "この画面では読み込むことができません"}));
}

// A dropped picture larger than the label is shrunk into it in one undo
// step, its pixels drawn as the "StretchCorrect" setting says: averaged
// (one-pixel stripes become an even grey) when on, the nearest pixel (black
// and white) when off.
TEST_F(FrameCommands, DroppedLargePictureIsShrunkInOneStep) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(900, 700);
    Frame().show();
    // One-pixel stripes.
    QImage picture(3000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) row[x] = (x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu;
    }
    ASSERT_TRUE(picture.save(QString::fromStdString((DocsDir() / "large.png").string()), "PNG"));
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    Render();
    const QImage before = GrabView();
    // The middle of the label, well inside the picture.
    const QWidget* port = Frame().View()->viewport();
    const QRect middle(port->width() / 2 - 40, port->height() / 2 - 40, 80, 80);
    std::map<bool, QImage> grabs;
    for (bool stretchCorrect : {false, true}) {
        ASSERT_TRUE(Frame().OnEnvironmentSettings([&](CAppSetupDlg& dialog) {
            dialog.Option(2)->setChecked(stretchCorrect);
            dialog.accept();
            return true;
        }));
        const int steps = label->undo.UndoCount();
        Frame().OnDropFile(Sys(DocsDir() / "large.png"));
        EXPECT_EQ(label->undo.UndoCount(), steps + 1) << "drop and shrink are one step";
        Render();
        grabs[stretchCorrect] = GrabView();
        grabs[stretchCorrect].save(QString(APP_TEST_OUTPUT_DIR) + "/dropped_large_stretch_correct_" +
                                   QString::number(stretchCorrect ? 1 : 0) + ".png");
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        Render();
        // The picture is gone (the shape layer's handles stay shown).
        EXPECT_EQ(GrabView().copy(middle), before.copy(middle)) << stretchCorrect;
    }
    // Over the 6400 middle pixels, more than 5760 must be mid grey in the smoothed grab and more
    // than 5760 near black or white in the nearest-pixel grab. More than 3200 must differ between
    // the two by over 40 levels.
    int smoothGrey = 0, nearestExtreme = 0, differ = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const int smooth = qGray(grabs[true].pixel(x, y)), nearest = qGray(grabs[false].pixel(x, y));
            if (smooth > 90 && smooth < 170) ++smoothGrey;
            if (nearest < 40 || nearest > 215) ++nearestExtreme;
            if (std::abs(smooth - nearest) > 40) ++differ;
        }
    const int all = middle.width() * middle.height();
    EXPECT_GT(smoothGrey, all * 9 / 10) << "averaged stripes are grey";
    EXPECT_GT(nearestExtreme, all * 9 / 10) << "nearest pixels stay black or white";
    EXPECT_GT(differ, all / 2);
}

}  // namespace frame_model_test
