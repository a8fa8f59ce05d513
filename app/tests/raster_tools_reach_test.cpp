// The raster tools reached through the real window: the tool row's buttons
// build their records' commands, and mouse, keys and a pen on the view
// select, paint, fill and erase, each gesture one undo step; the settings
// survive a quit and a start, and settings the panes do not offer yet run
// from a stored block 103.
#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <deque>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/brush_lists.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"
#include "ui/controls/cmd_buttons.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/commands.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "platform/tablet.h"
#include "platform/w_global_env.h"
#include "ui/controls/cmd_buttons.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace raster_tools_reach_test {

using namespace app_testing;

// A pen whose packets the test scripts: full pressure, eraser end or tip.
class ScriptedPen : public VQ::TabletDriver {
public:
    bool eraser = false;
    bool Present() override { return true; }
    void GetPressureAxis(std::int32_t& lo, std::int32_t& hi) override {
        lo = 0;
        hi = 1023;
    }
    VQ::TabletContext OpenContext(QObject*) override { return 5; }
    void CloseContext(VQ::TabletContext) override {}
    void Enable(VQ::TabletContext, bool) override {}
    void Overlap(VQ::TabletContext, bool) override {}
    // One packet per poll: the clock moves on at every poll.
    bool PacketsGet(VQ::TabletContext, VQ::TabletPacket& p) override {
        if (served == now) return false;
        served = now;
        p = VQ::TabletPacket{};
        p.time = now;
        p.cursor = eraser ? VQ::kEraserCursor : 1;
        p.pressure = 1023;
        return true;
    }
    std::uint32_t TickCount() override { return ++now; }
    std::uint32_t now = 1000;
    std::uint32_t served = 0;
};

// The recording host with the platform's key codes, so that the view's keys
// reach the engine as they do in the program (the recording host answers 0
// for every key).
class KeyHost : public VQ::Testing::RecordingHost {
public:
    int TranslateKey(int key) override { return platform_.TranslateKey(key); }

private:
    VQ::WGlobalEnv platform_;
};

class RasterTools : public ShellTest {
protected:
    void TearDown() override {
        ShellTest::TearDown();
        VQ::TabletLib::InstallDriver(nullptr);
        VQ::Tablet::ResetPollState();
    }
    // Starts on a new sheet in the background mode, with the crayon's
    // shipped grain tip in the program folder.
    void Open() {
        const auto shipped = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Env" / "BrushDef.INI";
        std::filesystem::copy_file(shipped, ProgramDir() / "Env" / "BrushDef.INI",
                                   std::filesystem::copy_options::overwrite_existing);
        if (withKeys) {
            Stop();
            app = std::make_unique<CLabelMakerApp>();
            app->SetPrompts(&prompts);
            app->testHost = &keys;
            ASSERT_TRUE(app->InitInstance({}));
        } else {
            ASSERT_TRUE(Start());
        }
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        W = static_cast<float>(label->tree->width);
        H = static_cast<float>(label->tree->height);
        Render();
    }
    CCommandBar& Bar() { return *Frame().CommandBar(); }
    void Choose(int tool) { QTest::mouseClick(Bar().SelectPane()->Button(tool), Qt::LeftButton); }
    QRgb At(const QImage& grab, float x, float y) { return grab.pixel(LabelAt(x, y)); }
    QImage Shot(const char* name) {
        Render();
        QImage grab = GrabView();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/raster_" + name + ".png");
        return grab;
    }
    int UndoSteps() { return label->undo.UndoCount(); }

    CLabelBitmap* label = nullptr;
    float W = 0, H = 0;
    // Open starts the program on the host with the platform's key codes.
    bool withKeys = false;
    KeyHost keys;
    // Outlives the frame, which closes its tablet at the end.
    ScriptedPen pen;
};

bool Greenish(QRgb c) { return qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90; }
bool White(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }

TEST_F(RasterTools, EachButtonMakesItsRecordsCommandCurrent) {
    Open();
    const std::pair<int, int> tools[] = {{1004, 2587}, {1005, 2588}, {1006, 2600}, {1007, 2611},
                                         {1008, 2609}, {1009, 2610}, {1010, 2602}, {1011, 2603}};
    for (const auto& [tool, id] : tools) {
        Choose(tool);
        DataCmdParaBase* record = Bar().CurrentRecord();
        ASSERT_NE(record, nullptr) << tool;
        EXPECT_EQ(record->Id(), id);
        ASSERT_NE(Frame().Pinsel().command, nullptr) << tool;
        EXPECT_EQ(Frame().Pinsel().command,
                  record->MakeCommand(&Frame().Pinsel(), Bar().CurrentBrush(), Bar().CurrentColour(), nullptr));
        EXPECT_EQ(Bar().SelectPane()->Button(tool)->toolTip(), CCmdWndBase::ToolTipText(tool));
    }
    // A second click on the current tool rebuilds nothing: the crayon's
    // tip is not read again.
    Choose(1008);
    auto* crayon = static_cast<DataCmdParaCrayon*>(Bar().CurrentRecord());
    const int loads = crayon->TipLoads();
    ASSERT_GT(loads, 0);
    ASSERT_NE(crayon->Tip2(), nullptr);  // the shipped grain
    Choose(1008);
    EXPECT_EQ(crayon->TipLoads(), loads);
    // Another layer mode keeps the group's last tool.
    Frame().SetEditMode(1591);
    EXPECT_EQ(Bar().CurrentRecord()->Id(), 2609);
    QImage bar = Bar().grab().toImage();
    bar.save(QString(APP_TEST_OUTPUT_DIR) + "/raster_tool_row.png");
}

TEST_F(RasterTools, BrushesPaintInTheColourEachOneUndoStep) {
    Open();
    Bar().SetDrawColour(VQ::WRGBColor(0, 0xFFFF, 0));
    struct Case {
        int tool;
        float y;
    } cases[] = {{1006, 0.2f}, {1007, 0.4f}, {1009, 0.6f}, {1008, 0.8f}};
    const QImage before = Shot("brushes_before");
    for (const Case& c : cases) {
        Choose(c.tool);
        const int steps = UndoSteps();
        ViewStroke(0.15f, c.y, 0.85f, c.y);
        EXPECT_EQ(UndoSteps(), steps + 1) << c.tool;
    }
    const QImage grab = Shot("brushes");
    const QRgb brush = At(grab, 0.5f, 0.2f);
    const QRgb felt = At(grab, 0.5f, 0.4f);
    const QRgb water = At(grab, 0.5f, 0.6f);
    EXPECT_TRUE(Greenish(brush)) << std::hex << brush;
    // The felt pen is a little lighter, the watercolour much lighter.
    EXPECT_GT(qRed(felt), qRed(brush)) << std::hex << felt;
    EXPECT_GT(qRed(water), qRed(felt) + 60) << std::hex << water;
    EXPECT_GT(qGreen(water), 200);
    // The crayon's grain leaves the stroke uneven.
    int low = 255, high = 0;
    for (int i = 0; i < 20; ++i) {
        const int r = qRed(At(grab, 0.4f + 0.01f * i, 0.8f));
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_GT(high - low, 30) << low << " " << high;
    EXPECT_LT(low, 120);
    // Undone one by one, the label comes back as it was.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Shot("brushes_undone"), before);
}

// The palette pane of the column: a colour from its popup, a brush from its
// brush popup and the opacity typed into its edit reach the next stroke.
TEST_F(RasterTools, PalettePaneColourBrushAndOpacityReachTheStroke) {
    Open();
    Choose(1006);
    CPaletteWnd* pane = Bar().PalettePane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->BrushPreview()->isVisible());
    const std::vector<PaletteColorEntry>& colours = ThePaletteState().colours;
    int green = -1;
    for (std::size_t i = 0; i < colours.size() && green < 0; ++i)
        if (colours[i].red == 0 && colours[i].green == 0xFFFF && colours[i].blue == 0) green = static_cast<int>(i);
    ASSERT_GE(green, 0);
    QTest::mouseClick(pane->Button(CPaletteWnd::kColourButton), Qt::LeftButton);
    ASSERT_NE(pane->ColourPopup(), nullptr);
    CcColorSampleList* grid = pane->ColourPopup()->ColourPage()->Grid();
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(green).center());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(green).center());
    EXPECT_EQ(Bar().CurrentColour()->GetDrawRGB().green, 0xFFFF);
    EXPECT_EQ(Bar().CurrentColour()->GetDrawRGB().red, 0);

    QTest::mouseClick(pane->Button(CPaletteWnd::kBrushButton), Qt::LeftButton);
    ASSERT_NE(pane->BrushPopup(), nullptr);
    CcBrushList* brushes = pane->BrushPopup()->Page()->List();
    QTest::mouseClick(brushes, Qt::LeftButton, {}, brushes->CellRect(7).center());
    EXPECT_EQ(Bar().SoftBrush().GetSize(), 70);
    EXPECT_EQ(pane->BrushPreview()->Size(), 70.0f);

    pane->OpacityEdit()->setText("150");
    EXPECT_EQ(Bar().CurrentColour()->GetOpacity(), 65535);
    // The command the frame holds is the one the records build now.
    EXPECT_EQ(Frame().Pinsel().command, Bar().CurrentRecord()->MakeCommand(&Frame().Pinsel(), Bar().CurrentBrush(),
                                                                          Bar().CurrentColour(), nullptr));
    const int steps = UndoSteps();
    ViewStroke(0.2f, 0.5f, 0.8f, 0.5f);
    EXPECT_EQ(UndoSteps(), steps + 1);
    const QImage grab = Shot("palette_pane_stroke");
    EXPECT_TRUE(Greenish(At(grab, 0.5f, 0.5f))) << std::hex << At(grab, 0.5f, 0.5f);
    QImage column = Bar().grab().toImage();
    column.save(QString(APP_TEST_OUTPUT_DIR) + "/raster_palette_pane.png");
}

TEST_F(RasterTools, PaintCanFillsUpToAnotherColourAndTheEraserErases) {
    Open();
    // A red frame drawn with the brush, then the can fills inside it.
    Bar().SetDrawColour(VQ::WRGBColor(0xFFFF, 0, 0));
    Choose(1006);
    Bar().SoftBrush().SetSize(12);
    Bar().SoftBrush().SetHardness(100);
    Choose(1007);
    Choose(1006);
    ViewStroke(0.2f, 0.2f, 0.8f, 0.2f);
    ViewStroke(0.8f, 0.2f, 0.8f, 0.8f);
    ViewStroke(0.8f, 0.8f, 0.2f, 0.8f);
    ViewStroke(0.2f, 0.8f, 0.2f, 0.2f);
    Bar().SetDrawColour(VQ::WRGBColor(0, 0xFFFF, 0));
    Choose(1010);
    const int steps = UndoSteps();
    ViewClick(0.5f, 0.5f);
    EXPECT_EQ(UndoSteps(), steps + 1);
    QImage grab = Shot("paint_can");
    EXPECT_TRUE(Greenish(At(grab, 0.5f, 0.5f))) << std::hex << At(grab, 0.5f, 0.5f);
    EXPECT_FALSE(Greenish(At(grab, 0.1f, 0.1f))) << std::hex << At(grab, 0.1f, 0.1f);
    EXPECT_GT(qRed(At(grab, 0.2f, 0.5f)), 200);  // the red edge stays

    Choose(1011);
    ViewStroke(0.3f, 0.5f, 0.7f, 0.5f);
    grab = Shot("eraser");
    EXPECT_TRUE(White(At(grab, 0.5f, 0.5f))) << std::hex << At(grab, 0.5f, 0.5f);
    EXPECT_TRUE(Greenish(At(grab, 0.5f, 0.35f)));
}

TEST_F(RasterTools, RectangleSelectionMovesAndClears) {
    Open();
    Bar().SetDrawColour(VQ::WRGBColor(0xFFFF, 0, 0));
    Choose(1010);
    ViewClick(0.5f, 0.5f);  // the whole layer red, a blue line on it
    Bar().SetDrawColour(VQ::WRGBColor(0, 0, 0xFFFF));
    Choose(1006);
    ViewStroke(0.24f, 0.3f, 0.36f, 0.3f);
    QImage grab = Shot("selection_start");
    ASSERT_GT(qBlue(At(grab, 0.3f, 0.3f)), 200);
    Choose(1004);
    ViewStroke(0.2f, 0.2f, 0.4f, 0.4f);
    EXPECT_TRUE(label->tree->HasSelection());
    Shot("selection_outline");
    // A drag inside moves the selected pixels, leaving the place empty.
    int steps = UndoSteps();
    ViewStroke(0.3f, 0.3f, 0.6f, 0.6f);
    EXPECT_EQ(UndoSteps(), steps + 1);
    grab = Shot("selection_moved");
    EXPECT_GT(qBlue(At(grab, 0.6f, 0.6f)), 200) << std::hex << At(grab, 0.6f, 0.6f);
    EXPECT_TRUE(White(At(grab, 0.3f, 0.3f))) << std::hex << At(grab, 0.3f, 0.3f);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditClear));
    grab = Shot("selection_cleared");
    EXPECT_LT(qBlue(At(grab, 0.6f, 0.6f)), 100) << std::hex << At(grab, 0.6f, 0.6f);
    EXPECT_GT(qRed(At(grab, 0.85f, 0.85f)), 200);
}

TEST_F(RasterTools, ArrowKeysNudgeTheSelectionOneUndoStepEach) {
    withKeys = true;
    Open();
    Bar().SetDrawColour(VQ::WRGBColor(0xFFFF, 0, 0));
    Choose(1010);
    ViewClick(0.5f, 0.5f);
    Bar().SetDrawColour(VQ::WRGBColor(0, 0, 0xFFFF));
    Choose(1006);
    ViewStroke(0.24f, 0.3f, 0.36f, 0.3f);
    // Drawn before the selection: a first draw of the fill, the stroke and
    // the selection at once takes minutes under the sanitizer.
    Shot("nudge_painted");
    Choose(1004);
    ViewStroke(0.2f, 0.2f, 0.4f, 0.4f);
    ASSERT_TRUE(label->tree->HasSelection());
    const QImage start = Shot("nudge_start");
    ASSERT_GT(qBlue(At(start, 0.3f, 0.3f)), 200);
    CLabelMakerView* view = Frame().View();
    view->setFocus();
    const int stepsBefore = UndoSteps();
    // Shift 10 pixels, Ctrl 5, both 50. The first press lifts the pixels
    // and makes one undo step; the moves after it fold into that step.
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int dx, dy;
    } presses[] = {{Qt::Key_Right, Qt::NoModifier, 1, 0},
                   {Qt::Key_Right, Qt::ShiftModifier, 10, 0},
                   {Qt::Key_Down, Qt::ControlModifier, 0, 5},
                   {Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier, 0, 50},
                   {Qt::Key_Left, Qt::NoModifier, -1, 0},
                   {Qt::Key_Up, Qt::ShiftModifier, 0, -10}};
    VQ::FBitmapRoot* root = label->tree;
    VQ::TmpPoint<int> lifted;
    int x = 0, y = 0;
    for (const Press& p : presses) {
        QTest::keyClick(view, p.key, p.modifiers);
        x += p.dx;
        y += p.dy;
        SCOPED_TRACE(testing::Message() << x << " " << y);
        EXPECT_EQ(UndoSteps(), stepsBefore + 1);
        ASSERT_EQ(root->ActiveChildren().Count(), 1);
        if (&p == presses) lifted = {root->ActiveChildren()[0]->offset.x - 1, root->ActiveChildren()[0]->offset.y};
        EXPECT_EQ(root->ActiveChildren()[0]->offset.x, lifted.x + x);
        EXPECT_EQ(root->ActiveChildren()[0]->offset.y, lifted.y + y);
    }
    EXPECT_EQ(Frame().Pinsel().keyState, 0);  // the modifiers' releases reached the engine
    QImage grab = Shot("nudged");
    // The line went 10 right and 44 down; the top of the place it left is
    // empty.
    const float mx = 10.0f / W, my = 44.0f / H;
    const float line = 0.3f, hole = 0.2f + 22.0f / H;
    EXPECT_GT(qBlue(At(grab, line + mx, line + my)), 200) << std::hex << At(grab, line + mx, line + my);
    EXPECT_LT(qBlue(At(grab, line, line)), 100) << std::hex << At(grab, line, line);
    EXPECT_TRUE(White(At(grab, line, hole))) << std::hex << At(grab, line, hole);
    // One undo puts the pixels back in their place; redo moves them again.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(UndoSteps(), stepsBefore);
    EXPECT_EQ(root->ActiveChildren().Count(), 0);
    grab = Shot("nudge_undone");
    EXPECT_GT(qBlue(At(grab, line, line)), 200) << std::hex << At(grab, line, line);
    EXPECT_GT(qRed(At(grab, line, hole)), 200) << std::hex << At(grab, line, hole);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    ASSERT_EQ(root->ActiveChildren().Count(), 1);
    EXPECT_EQ(root->ActiveChildren()[0]->offset.x, lifted.x + x);
    EXPECT_EQ(root->ActiveChildren()[0]->offset.y, lifted.y + y);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));

    // With Caps Lock the frame moves and the pixels stay; the frame's moves
    // fold into one step as well.
    keys.capsLock = true;
    VQ::FBitmap* mask = root->GetPlane(0);
    ASSERT_NE(mask, nullptr);
    const VQ::TmpPoint<int> frameAt = mask->offset;
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(UndoSteps(), stepsBefore + 1);
    EXPECT_EQ(mask->offset.x, frameAt.x + 10);
    EXPECT_EQ(mask->offset.y, frameAt.y + 5);
    EXPECT_EQ(root->ActiveChildren().Count(), 0);
    grab = Shot("nudge_frame");
    EXPECT_GT(qBlue(At(grab, line, line)), 200);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(mask->offset.x, frameAt.x);
    EXPECT_EQ(mask->offset.y, frameAt.y);
    keys.capsLock = false;
}

TEST_F(RasterTools, ThePensEraserEndErasesWhileTheBrushStaysCurrent) {
    VQ::TabletLib::InstallDriver(&pen);
    Open();
    Bar().SetDrawColour(VQ::WRGBColor(0, 0, 0xFFFF));
    Choose(1006);
    ViewStroke(0.2f, 0.5f, 0.8f, 0.5f);
    QImage grab = Shot("pen_tip");
    EXPECT_GT(qBlue(At(grab, 0.5f, 0.5f)), 200);
    EXPECT_LT(qRed(At(grab, 0.5f, 0.5f)), 90);
    pen.eraser = true;
    ViewStroke(0.4f, 0.5f, 0.6f, 0.5f);
    pen.eraser = false;
    grab = Shot("pen_eraser");
    EXPECT_TRUE(White(At(grab, 0.5f, 0.5f))) << std::hex << At(grab, 0.5f, 0.5f);
    EXPECT_LT(qRed(At(grab, 0.3f, 0.5f)), 90);
    EXPECT_EQ(Bar().CurrentRecord()->Id(), 2600);
    EXPECT_EQ(Frame().Pinsel().command,
              Bar().CurrentRecord()->MakeCommand(&Frame().Pinsel(), Bar().CurrentBrush(), Bar().CurrentColour(),
                                                 nullptr));
}

TEST_F(RasterTools, SettingsSurviveAQuitAndAStart) {
    Open();
    Bar().SetDrawColour(VQ::WRGBColor(0x1234, 0x5678, 0x9ABC));
    Choose(1009);
    Bar().RecordOfTool(1011)->SetStrokeMode(2);
    Bar().SoftBrush().SetSize(40);
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Bar().RasterColour().GetDrawRGB(), VQ::WRGBColor(0x1234, 0x5678, 0x9ABC));
    EXPECT_EQ(static_cast<DataCmdParaEraser*>(Bar().RecordOfTool(1011))->tipShape, 2);
    EXPECT_EQ(Bar().SoftBrush().GetSize(), 40);
}

TEST_F(RasterTools, SettingsOnlyVariantsRunFromTheStoredBlock) {
    // Settings no pane offers yet, written into block 103 by a first run.
    Open();
    DataColorParaBase& colour = Bar().RasterColour();
    colour.SetType(DataColorParaBase::TypeGradation);
    colour.SetGradation(StoredColour::Rgb(0xFFFF, 0, 0), StoredColour::Rgb(0, 0, 0xFFFF), 0, 0.5f, 0.75f, 1, 0,
                        2, 0, 0);
    colour.SetBackColor(StoredColour::Rgb(0, 0xFFFF, 0));
    colour.Rebuild();
    Bar().RecordOfTool(1010)->SetStrokeMode(1);  // lasso fill
    Bar().RecordOfTool(1011)->SetCondition(0);   // paint with the background colour
    const std::vector<std::uint8_t> blob = Bar().SaveBlob();
    ASSERT_GT(blob.size(), 8u);
    EXPECT_EQ(blob[4], 2);
    Stop();

    Open();
    EXPECT_EQ(Bar().RasterColour().GetBackRGB(), VQ::WRGBColor(0, 0xFFFF, 0));
    EXPECT_EQ(Bar().RasterColour().GetDrawRGB(), VQ::WRGBColor(0xFFFF, 0, 0));
    ASSERT_EQ(Bar().RasterColour().GetType(), DataColorParaBase::TypeGradation);
    ASSERT_NE(Bar().RasterColour().GetGradationLayer(), nullptr);
    EXPECT_EQ(static_cast<DataCmdParaPaint*>(Bar().RecordOfTool(1010))->inputMode, 1);
    // The eraser paints the background colour.
    Choose(1011);
    ViewStroke(0.1f, 0.7f, 0.9f, 0.7f);
    QImage grab = Shot("stored_eraser");
    EXPECT_TRUE(Greenish(At(grab, 0.5f, 0.7f))) << std::hex << At(grab, 0.5f, 0.7f);
    // The paint can fills along a lasso.
    Choose(1010);
    const int steps = UndoSteps();
    ViewStroke(0.2f, 0.4f, 0.8f, 0.45f);
    Shot("stored_lasso");
    // A gradation colour paints in two steps: the fill, then the drag that
    // places the gradation (here the brush's gesture).
    Choose(1006);
    Bar().SoftBrush().SetSize(60);
    Choose(1007);
    Choose(1006);
    ViewStroke(0.1f, 0.2f, 0.9f, 0.2f);
    Shot("stored_gradation_stroke");
    ViewStroke(0.1f, 0.2f, 0.9f, 0.2f);
    grab = Shot("stored_gradation");
    EXPECT_GT(UndoSteps(), steps);
    // The lasso filled the white around it with the gradation, red to blue.
    EXPECT_GT(qRed(At(grab, 0.05f, 0.5f)), 200) << std::hex << At(grab, 0.05f, 0.5f);
    EXPECT_GT(qBlue(At(grab, 0.95f, 0.5f)), 200) << std::hex << At(grab, 0.95f, 0.5f);
    EXPECT_TRUE(Greenish(At(grab, 0.5f, 0.7f)));
}

}  // namespace raster_tools_reach_test
