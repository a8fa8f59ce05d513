// The layer-mode bar and the arrangement pane through the real window: each
// mode button switches and shows its layer, a second click changes nothing,
// print and back, the start screen's and the exit's save question, the
// hover picture; the arrangement pane in the vector layers; the label
// commands' prompts and their clipboard between the menus and the
// miniature. Grabs of the window in each mode go to the build tree.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/furniture/label_form_wnd.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "document/sheet_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/edit_command.h"
#include "palettes/bar/arrange_wnd.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "palettes/records/vector_records.h"
#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/bmp_combo_box.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/help_route.h"
#include "ui/qt_text.h"
#include "ui/testing/control_events.h"

#ifndef APP_TEST_OUTPUT_DIR
// When the build does not define an output directory, every grab this file saves lands in the
// current working directory.
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace tool_column_reach_test {

using namespace app_testing;

// Fixture shared by the mode-bar, arrangement-pane and label-command tests; each test calls Open
// before touching the window, and the helpers below reach the panes through the frame each time
// instead of caching them.
class ToolColumn : public ShellTest {
protected:
    // Leaves a new sheet from the last-used layout in a 900 x 700 window, in background mode,
    // which later checks rely on as the starting state.
    void Open() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        ASSERT_EQ(Frame().State().editMode, mode::kBackground);
    }
    // Clears the cursor hook first, because the hover test installs a lambda that captures a local
    // variable by reference and would dangle once that test returns.
    void TearDown() override {
        furniture::SetCursorPosHook(nullptr);
        ShellTest::TearDown();
    }
    CModeSelectWnd& Pane() { return *Frame().ModePane(); }
    CModeButton* Button(int id) { return Pane().Button(id); }
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    CArrangeWnd& Arrange() { return *Frame().CommandBar()->ArrangePane(); }
    // Scans the seven mode buttons 1590 to 1596 and returns the ids that report selected, in
    // ascending order; the tests expect exactly one entry.
    std::vector<int> SelectedButtons() {
        std::vector<int> ids;
        for (int id = 1590; id <= 1596; ++id)
            if (Button(id)->GetSelected()) ids.push_back(id);
        return ids;
    }
    // Whether layer `layer` shows in every label of the sheet.
    bool LayerShownEverywhere(int layer) {
        // Labels without a tree are skipped, so a sheet with no built labels counts as shown
        // everywhere.
        CLabelFormData* sheet = Frame().LabelSheet();
        for (int i = 0; i < sheet->LabelCount(); ++i) {
            CLabelBitmap* label = sheet->GetLabel(i);
            if (label && label->tree && !label->tree->GetChild(layer)->visible) return false;
        }
        return true;
    }
    void HideLayerEverywhere(int layer) {
        // The status bar's visibility button, as a user turns it off.
        CMyStatusButton* button = Frame().StatusBar()->LayerButton(layer);
        // The button toggles, so it is clicked only while checked; the assertion then confirms the
        // frame's state went off too.
        if (button->GetCheck()) QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(Frame().State().layerButtons[static_cast<std::size_t>(layer)]);
    }
    // Renders first so the grab reflects pending changes, and returns the image as well as saving
    // it.
    QImage Shot(const char* name) {
        Render();
        QImage grab = Frame().grab().toImage();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/tool_column_" + name + ".png");
        return grab;
    }
};

TEST_F(ToolColumn, EachLayerButtonSwitchesAndShowsItsLayerAndASecondClickChangesNothing) {
    Open();
    const char* names[] = {"background", "frame", "shape", "text"};
    // Background, 1590, is tested last because Open already left it active; this way every first
    // click is a real switch. The layer index is mode minus 1590, so 1592 gives layer 2, "shape".
    for (int mode : {1591, 1592, 1593, 1590}) {
        const int layer = mode - 1590;
        HideLayerEverywhere(layer);
        EXPECT_FALSE(LayerShownEverywhere(layer));
        Click(mode);
        EXPECT_EQ(Frame().State().editMode, mode);
        EXPECT_EQ(SelectedButtons(), std::vector<int>{mode});
        EXPECT_TRUE(Frame().State().layerButtons[static_cast<std::size_t>(layer)]) << mode;
        EXPECT_TRUE(Frame().StatusBar()->LayerButton(layer)->GetCheck()) << mode;
        EXPECT_TRUE(LayerShownEverywhere(layer)) << mode;
        Shot(names[layer]);
        // Again: the tool is not rebuilt, the command stays the same object.
        VQ::Pinsel::Cmd* command = Frame().Pinsel().command;
        const int tool = Frame().CommandBar()->Tool();
        // ApplyMode on the current mode returns false, and the click after it must keep the same
        // command object and tool id.
        EXPECT_FALSE(Pane().ApplyMode(mode));
        Click(mode);
        EXPECT_EQ(Frame().Pinsel().command, command);
        EXPECT_EQ(Frame().CommandBar()->Tool(), tool);
        EXPECT_EQ(SelectedButtons(), std::vector<int>{mode});
    }
    // The layer buttons' tooltips.
    EXPECT_EQ(Utf8(SystemText(Button(1592)->toolTip())), "図形ﾚｲﾔ");
}

TEST_F(ToolColumn, PrintThenALayerClosesThePreviewAndReturnsThere) {
    Open();
    Click(1593);
    Click(1594);
    ASSERT_NE(Frame().PreviewView(), nullptr);
    EXPECT_EQ(Frame().State().editMode, mode::kPrintPreview);
    EXPECT_EQ(SelectedButtons(), std::vector<int>{1594});
    // Unlike the start screen, print preview leaves all seven mode buttons enabled.
    for (int id = 1590; id <= 1596; ++id) EXPECT_TRUE(Button(id)->isEnabled()) << id;
    Shot("print");
    Click(1590);
    EXPECT_EQ(Frame().PreviewView(), nullptr);
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    // Text was active before print, yet after leaving the preview through 1590 the recorded mode
    // is background, the mode just entered.
    EXPECT_EQ(Frame().State().modeBeforePreview, mode::kBackground);
    EXPECT_EQ(SelectedButtons(), std::vector<int>{1590});
}

TEST_F(ToolColumn, StartScreenAsksToSaveAndACancelKeepsModeButtonsAndTitle) {
    Open();
    Click(1592);
    Frame().Document().SetModifiedFlag(true);
    const QString title = Frame().windowTitle();
    // The fixture's scripted prompts answer the yes/no/cancel question and record each question
    // and save dialog for counting.
    prompts.yesNoCancel = DocumentPrompts::Answer::Cancel;
    Click(1595);
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(Frame().State().editMode, mode::kShape);
    EXPECT_EQ(SelectedButtons(), std::vector<int>{1592});
    EXPECT_EQ(Frame().windowTitle(), title);
    EXPECT_TRUE(Frame().Document().IsModified());

    // Yes: the save dialog; a cancelled save dialog keeps everything too.
    prompts.yesNoCancel = DocumentPrompts::Answer::Yes;
    // Yes with no file answer set means the save dialog is cancelled, so only the dialog count
    // grows and the mode stays.
    Click(1595);
    EXPECT_EQ(prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(Frame().State().editMode, mode::kShape);
    // Yes with a file chosen: saved, then the start screen.
    prompts.saveAnswer = Sys(DocsDir() / "start.lmd");
    Click(1595);
    EXPECT_TRUE(std::filesystem::exists(DocsDir() / "start.lmd"));
    EXPECT_EQ(Frame().State().editMode, mode::kStartScreen);

    // No: the changes go, the start screen with its bare title.
    Frame().ModePane()->SetMode(1590);
    ASSERT_EQ(Frame().State().editMode, mode::kBackground);
    Frame().Document().SetModifiedFlag(true);
    prompts.yesNoCancel = DocumentPrompts::Answer::No;
    Click(1595);
    EXPECT_EQ(Frame().State().editMode, mode::kStartScreen);
    EXPECT_FALSE(Frame().Document().IsModified());
    EXPECT_EQ(SelectedButtons(), std::vector<int>{1595});
    // On the start screen only 1595 and 1596 stay enabled.
    for (int id = 1590; id <= 1594; ++id) EXPECT_FALSE(Button(id)->isEnabled()) << id;
    EXPECT_TRUE(Button(1595)->isEnabled() && Button(1596)->isEnabled());
    EXPECT_NE(Frame().windowTitle(), title);
    Shot("start");

    // The programmatic switch enables them again, and 1595 disables them.
    Frame().ModePane()->SetMode(1590);
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    for (int id = 1590; id <= 1594; ++id) EXPECT_TRUE(Button(id)->isEnabled()) << id;
    Frame().ModePane()->SetMode(1595);
    EXPECT_EQ(Frame().State().editMode, mode::kStartScreen);
    for (int id = 1590; id <= 1594; ++id) EXPECT_FALSE(Button(id)->isEnabled()) << id;
}

TEST_F(ToolColumn, ExitAsksToSaveEndsTheProgramAndIsNotLeftSelected) {
    Open();
    Frame().Document().SetModifiedFlag(true);
    prompts.yesNoCancel = DocumentPrompts::Answer::Cancel;
    Click(1596);
    // The exit button drops its selection at once, before the question is even answered.
    EXPECT_FALSE(Button(1596)->GetSelected());
    // Polls for up to ten seconds because the question may be asked after the click returns.
    QTRY_COMPARE_WITH_TIMEOUT(prompts.questions.size(), size_t{1}, 10000);
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(SelectedButtons(), std::vector<int>{1590});
    prompts.yesNoCancel = DocumentPrompts::Answer::No;
    Click(1596);
    EXPECT_FALSE(Button(1596)->GetSelected());
    // A No answer discards the changes and the window closes, again only after the click returns,
    // so the wait is repeated.
    QTRY_VERIFY_WITH_TIMEOUT(!Frame().isVisible(), 10000);
    EXPECT_EQ(prompts.questions.size(), 2u);
}

TEST_F(ToolColumn, AModeButtonShowsItsHoverPicture) {
    Open();
    CModeButton* shape = Button(1592);
    // The hook makes the button read the pointer from this variable, so hover begins and ends
    // without moving the real mouse; setting it to (-100, -100) later ends the hover.
    QPoint pointer = shape->mapToGlobal(QPoint(30, 18));
    furniture::SetCursorPosHook([&pointer] { return pointer; });
    ui_testing::Move(shape, {30, 18});
    QTRY_VERIFY_WITH_TIMEOUT(shape->Hovering(), 5000);
    const QImage hover = shape->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The second argument picks the picture state: 1 while hovering, 0 once the pointer has left.
    EXPECT_EQ(hover, furniture::Frame(1592, 1, 67).convertToFormat(QImage::Format_RGB32));
    hover.save(QString(APP_TEST_OUTPUT_DIR) + "/tool_column_hover.png");
    pointer = QPoint(-100, -100);
    QTRY_VERIFY_WITH_TIMEOUT(!shape->Hovering(), 5000);
    EXPECT_EQ(shape->grab().toImage().convertToFormat(QImage::Format_RGB32),
              furniture::Frame(1592, 0, 67).convertToFormat(QImage::Format_RGB32));
    // Help of a point: the button's command, else the pane's own.
    EXPECT_EQ(help_route::HitTestHelpId(&Pane(), shape->geometry().center()), 0x10000u + 1592);
    EXPECT_EQ(help_route::HitTestHelpId(&Pane(), QPoint(20, 20)), 0x20000u + 130);
    // The tool row answers the same way.
    CCmdSelectWnd* row = Frame().CommandBar()->SelectPane();
    EXPECT_EQ(help_route::HitTestHelpId(row, row->Button(1004)->geometry().center()), 0x10000u + 1004);
    EXPECT_EQ(help_route::HitTestHelpId(row, QPoint(186, 1)), 0x20000u + 131);
}

TEST_F(ToolColumn, ArrangementPaneSetsTheSharedValuesOfTheSelectAndTextTools) {
    Open();
    // In background and frame modes the arrangement pane's grid list stays hidden.
    for (int mode : {1590, 1591}) {
        Click(mode);
        EXPECT_FALSE(Arrange().GridList()->isVisible()) << mode;
    }
    Click(1592);
    ASSERT_TRUE(Arrange().GridList()->isVisible());
    EXPECT_TRUE(Arrange().SnapButton()->isVisible() && Arrange().RotationButton()->isVisible());
    // Shape mode starts on tool 1061, whose record is read as a vector tool record to inspect its
    // edit parameters.
    EXPECT_EQ(Frame().CommandBar()->Tool(), 1061);
    auto* select = static_cast<DataCmdParaVector*>(Frame().CommandBar()->RecordOfTool(1061));
    // Choose "45度(8分割)" in the list as a user does.
    CcBmpComboBox* list = Arrange().GridList();
    ui_testing::Move(list, {5, 5});
    ui_testing::Press(list, {5, 5});
    CBmpComboMenu* menu = list->OpenMenu();
    ASSERT_NE(menu, nullptr);
    // y = 2 + 4 * 14 + 5 = 63, a point inside the entry at index 4, which the release chooses.
    const QPoint row4(10, 2 + 4 * 14 + 5);
    ui_testing::Move(menu, row4);
    ui_testing::Release(menu, row4);
    EXPECT_EQ(list->GetCurSel(), 4);
    EXPECT_EQ(SharedArrangementValues().gridAngle, 45.0f);
    ASSERT_NE(select->InnerEdit(), nullptr);
    EXPECT_EQ(select->InnerEdit()->param.angleStep, 45.0f);
    // The active edit command must be this record's, so the new angle step reaches the live tool.
    EXPECT_EQ(Frame().Pinsel().command, select->EditCommand());
    // The snap: stored, and the edit command rebuilt with it.
    QTest::mouseClick(Arrange().SnapButton(), Qt::LeftButton);
    EXPECT_TRUE(Arrange().SnapButton()->GetSelected());
    EXPECT_EQ(select->InnerEdit()->param.concentric, 1);
    Shot("shape_arrange");

    // The text layer's select tool takes the same settings.
    Click(1593);
    // Tool 1069 is the text layer's select tool; it must pick up the angle and snap already set in
    // shape mode, and the list keeps index 4 since the values are shared.
    QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1069), Qt::LeftButton);
    auto* text = static_cast<DataCmdParaVector*>(Frame().CommandBar()->RecordOfTool(1069));
    ASSERT_NE(text->InnerEdit(), nullptr);
    EXPECT_EQ(text->InnerEdit()->param.angleStep, 45.0f);
    EXPECT_EQ(text->InnerEdit()->param.concentric, 1);
    EXPECT_EQ(list->GetCurSel(), 4);
    QTest::mouseClick(Arrange().RotationButton(), Qt::LeftButton);
    EXPECT_EQ(text->InnerEdit()->param.turnConcentric, 1);
    EXPECT_EQ(help_route::HitTestHelpId(&Arrange(), list->geometry().center()), 0x10000u + 1152);
    EXPECT_EQ(help_route::HitTestHelpId(&Arrange(), QPoint(186, 2)), 0x20000u + 134);

    // Print preview hides the list and returning to text shows it again.
    Click(1594);
    EXPECT_FALSE(list->isVisible());
    Click(1593);
    EXPECT_TRUE(list->isVisible());

    // The reset: buttons up, "none" listed, values off.
    Frame().CommandBar()->ResetAll();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_FALSE(Arrange().SnapButton()->GetSelected());
    EXPECT_FALSE(Arrange().RotationButton()->GetSelected());
    EXPECT_EQ(SharedArrangementValues().concentricSnap, 0);
    EXPECT_EQ(SharedArrangementValues().objectRotation, 0);
    EXPECT_EQ(SharedArrangementValues().gridAngle, 0.0f);
}

// ---- label commands ------------------------------------------------------------------

TEST_F(ToolColumn, LabelCommandsShowTheirPromptsAndShareTheMiniaturesClipboard) {
    Open();
    // Prompts while the pointer is over the items.
    const struct {
        int id;
        const char* prompt;
    } prompts_[] = {
        {32946, "編集中のﾗﾍﾞﾙを切り取ります"},
        {32947, "編集中のﾗﾍﾞﾙをｺﾋﾟｰします"},
        {32948, "ﾗﾍﾞﾙ切り取り、ﾗﾍﾞﾙｺﾋﾟｰした内容を貼り付けます"},
        {32949, "編集中のﾗﾍﾞﾙを削除します"},
        {32950, "ﾗﾍﾞﾙｼｰﾄの前のﾗﾍﾞﾙを表示します"},
        {32951, "ﾗﾍﾞﾙｼｰﾄの次のﾗﾍﾞﾙを表示します"},
        {32952, "ﾗﾍﾞﾙｼｰﾄを90°回転します"},
        {32953, "編集中のﾗﾍﾞﾙｼｰﾄの情報を表示します"},
    };
    // Each label command's prompt is compared with the text shown while the pointer is over its
    // menu item.
    for (const auto& c : prompts_) {
        EXPECT_EQ(MenuHoverPrompt(c.id), c.prompt) << c.id;
    }

    // Three labels: 40 x 20, 41 x 23 and 30 x 10 mm.
    LFCDData sheet;
    sheet.paperWidth = 210;
    sheet.paperHeight = 297;
    sheet.category = 6;
    sheet.AddRect(RectArea(10, 10, 40, 20));
    sheet.AddRect(RectArea(10, 50, 41, 23));
    sheet.AddRect(RectArea(100, 50, 30, 10));
    sheet.labelCount = 3;
    PlaceSheet(sheet);
    CLabelFormData* model = Frame().LabelSheet();
    ASSERT_EQ(model->LabelCount(), 3);
    CLabelBitmap* small = model->GetLabel(0);
    CLabelBitmap* large = model->GetLabel(1);
    ASSERT_TRUE(small && small->tree && large && large->tree);
    // A mark at the small label's top left corner.
    VQ::FBitmap* ground = small->tree->GetChild(0);
    VQ::ChannelValues mark;
    ground->GetPixelRaw({0, 0}, mark);
    // Writes 0x1234 into up to three channels, fewer if the pixel has fewer, at the corner only.
    for (int c = 0; c < std::min(3, mark.count); ++c) mark.values[c] = 0x1234;
    ground->SetPixelRaw({0, 0}, mark, true);
    ground->GetPixelRaw({0, 0}, mark);  // as the layer keeps it
    VQ::ChannelValues plain;
    ground->GetPixelRaw({1, 1}, plain);
    // The mark must differ from an ordinary pixel, or the paste checks below could not tell them
    // apart.
    ASSERT_NE(mark.values[0], plain.values[0]);
    ASSERT_EQ(Frame().CurrentLabel(), 0);
    ASSERT_TRUE(Frame().RunCommand(cmd::kLabelCopy));

    // Next from the menu, then paste with the miniature's button: centred,
    // an odd difference truncated.
    ASSERT_TRUE(Frame().RunCommand(cmd::kNextLabel));
    // Polls because the switch to the next label completes after the command returns.
    QTRY_COMPARE_WITH_TIMEOUT(Frame().CurrentLabel(), 1, 5000);
    const int dx = (large->tree->width - small->tree->width) / 2;
    const int dy = (large->tree->height - small->tree->height) / 2;
    // At least one size difference must be odd, so the integer halving that centres the paste is
    // exercised; a difference of 9 pixels, for example, gives an offset of 4.
    ASSERT_TRUE(((large->tree->width - small->tree->width) & 1) || ((large->tree->height - small->tree->height) & 1));
    const int w = large->tree->width, h = large->tree->height;
    QTest::mouseClick(Frame().Miniature()->CommandButton(1055), Qt::LeftButton);
    // The label is read again because a paste installs a new tree, as the second paste checks; its
    // size must stay that of the large label.
    large = model->GetLabel(1);
    ASSERT_TRUE(large && large->tree);
    EXPECT_EQ(large->tree->width, w);
    EXPECT_EQ(large->tree->height, h);
    VQ::ChannelValues got;
    large->tree->GetChild(0)->GetPixelRaw({dx, dy}, got);
    const VQ::ChannelValues pasted = got;
    // The mark lands at the centred offset and the diagonal neighbour stays plain, so the offset
    // is exact and not off by one.
    EXPECT_EQ(got.values[0], mark.values[0]) << dx << "," << dy;
    large->tree->GetChild(0)->GetPixelRaw({dx + 1, dy + 1}, got);
    EXPECT_EQ(got.values[0], plain.values[0]);
    VQ::FBitmapRoot* first = large->tree;

    // A second paste gives a design of its own.
    QTest::mouseClick(Frame().Miniature()->CommandButton(1055), Qt::LeftButton);
    large = model->GetLabel(1);
    EXPECT_NE(large->tree, first);
    // Changing the second paste must leave the miniature's held copy alone: its corner still
    // carries the original mark.
    VQ::ChannelValues other = pasted;
    other.values[0] = 0x4321;
    large->tree->GetChild(0)->SetPixelRaw({dx, dy}, other, true);
    ASSERT_TRUE(Frame().Miniature()->HoldsLabel());
    ground = Frame().Miniature()->HeldLabel()->GetChild(0);
    ground->GetPixelRaw({0, 0}, got);
    EXPECT_EQ(got.values[0], mark.values[0]);

    // Next on the last label goes round to the first.
    ASSERT_TRUE(Frame().RunCommand(cmd::kNextLabel));
    QTRY_COMPARE_WITH_TIMEOUT(Frame().CurrentLabel(), 2, 5000);
    ASSERT_TRUE(Frame().RunCommand(cmd::kNextLabel));
    QTRY_COMPARE_WITH_TIMEOUT(Frame().CurrentLabel(), 0, 5000);
    ASSERT_TRUE(Frame().RunCommand(cmd::kPreviousLabel));
    QTRY_COMPARE_WITH_TIMEOUT(Frame().CurrentLabel(), 2, 5000);
}

}  // namespace tool_column_reach_test
