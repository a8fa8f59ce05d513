// The main road, offscreen, through the real main frame and label view: a
// sheet with a recognisable design is written, the program starts on it,
// the timers draw it where zoom and scroll put it, the label is edited by a
// mouse drag with a tool command and by a dropped label file, undone and
// redone, saved with Ctrl+S and read back; a failed save keeps the old file.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_files.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "ui/controls/cmd_buttons.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/commands.h"
#include "engine/tools/compositions.h"
#include "engine/tools/input_styles.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace main_window_test {

using namespace app_testing;

// A rectangle tool painting one colour into a design made outside the
// window, to be dropped on it.
struct RectTool {
    explicit RectTool(const VQ::WRGBColor& colour) : colour(colour) { paint.colourSource = &this->colour; }
    VQ::FBitmapSimpleColor colour;
    VQ::Pinsel::ComposeBitmap paint;
    VQ::Pinsel::UIDrag drag;
    VQ::Pinsel::FormRect form;
    VQ::Pinsel::CmdStd command{&paint, &drag, &form};
};

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

class MainWindow : public ShellTest {
protected:
    // The client point of a label pixel's centre.
    QPoint ClientOf(float x, float y) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(layout.OriginX() + (x + 0.5f) * layout.appliedZoom),
                      static_cast<int>(layout.OriginY() + (y + 0.5f) * layout.appliedZoom));
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) { ViewMouse(type, at, held); }
    void Drag(QPointF from, QPointF to) {
        Mouse(QEvent::MouseButtonPress, ClientOf(from.x(), from.y()), Qt::LeftButton);
        Mouse(QEvent::MouseMove, ClientOf((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), Qt::LeftButton);
        Mouse(QEvent::MouseMove, ClientOf(to.x(), to.y()), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, ClientOf(to.x(), to.y()), Qt::NoButton);
    }
    // A block of the colour between two label points, painted with the tool
    // row's paint can inside a rectangle selection, which stays: the fill
    // is the last undo step.
    void PaintBlock(const VQ::WRGBColor& colour, QPointF from, QPointF to) {
        CCommandBar* bar = Frame().CommandBar();
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        bar->SetDrawColour(colour);
        QTest::mouseClick(bar->SelectPane()->Button(1004), Qt::LeftButton);
        Drag(from, to);
        ASSERT_TRUE(label->tree->HasSelection());
        QTest::mouseClick(bar->SelectPane()->Button(1010), Qt::LeftButton);
        const int steps = label->undo.UndoCount();
        const QPointF middle = (from + to) / 2;
        Mouse(QEvent::MouseButtonPress, ClientOf(middle.x(), middle.y()), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, ClientOf(middle.x(), middle.y()), Qt::NoButton);
        EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    }
    QRgb PixelOfLabel(const QImage& grab, float x, float y) {
        const QPoint p = ClientOf(x, y);
        return grab.pixel(p);
    }
    void SaveGrab(const char* name) {
        const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / name;
        EXPECT_TRUE(Frame().grab().save(QString::fromStdString(out.string()), "PNG")) << out;
    }
};

TEST_F(MainWindow, MainRoadDrawEditSaveAndReopen) {
    // A new sheet with a red block in the background layer of label 0.
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().State().editMode, mode::kStartScreen);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "マロウビー");
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    const int W = label->tree->width, H = label->tree->height;
    Render();
    PaintBlock(VQ::WRGBColor(0xFFFF, 0, 0, 0xFFFF), QPointF(W * 0.25, H * 0.25), QPointF(W * 0.5, H * 0.5));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kEditUndo));
    EXPECT_TRUE(Frame().Document().IsModified());
    Render();
    EXPECT_TRUE(IsRed(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));

    // Undo and redo of the drag on the label's ring.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    Render();
    EXPECT_FALSE(IsRed(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kEditRedo));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    Render();
    EXPECT_TRUE(IsRed(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditDeselect));

    const std::filesystem::path sheet = DocsDir() / "design.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(sheet), Frame().SystemInfo(), Frame().LabelSheet()));
    Stop();

    // Started on the file: its title, the design where zoom-to-fit puts it.
    ASSERT_TRUE(Start({Sys(sheet)}));
    EXPECT_FALSE(app->StartScreenShown);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "マロウビー - design.vls - ﾗﾍﾞﾙ1");
    Render();
    QImage grab = GrabView();
    EXPECT_TRUE(IsRed(PixelOfLabel(grab, W * 0.3f, H * 0.3f)));
    EXPECT_TRUE(IsRed(PixelOfLabel(grab, W * 0.45f, H * 0.45f)));
    EXPECT_FALSE(IsRed(PixelOfLabel(grab, W * 0.2f, H * 0.2f)));
    EXPECT_FALSE(IsRed(PixelOfLabel(grab, W * 0.55f, H * 0.55f)));
    SaveGrab("main_window_sheet.png");

    // The command bar's brush, in the chosen colour, through a mouse stroke.
    CCommandBar* bar = Frame().CommandBar();
    bar->SetDrawColour(VQ::WRGBColor(0, 0xFFFF, 0, 0xFFFF));
    QTest::mouseClick(bar->SelectPane()->Button(1006), Qt::LeftButton);
    ASSERT_NE(Frame().Pinsel().command, nullptr);
    EXPECT_EQ(bar->CurrentRecord()->Id(), 2600);
    Mouse(QEvent::MouseButtonPress, ClientOf(W * 0.1f, H * 0.1f), Qt::LeftButton);
    Mouse(QEvent::MouseMove, ClientOf(W * 0.2f, H * 0.2f), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, ClientOf(W * 0.2f, H * 0.2f), Qt::NoButton);
    Render();
    const QRgb green = PixelOfLabel(GrabView(), W * 0.15f, H * 0.15f);
    EXPECT_TRUE(qGreen(green) > 200 && qRed(green) < 60) << std::hex << green;
    Frame().Pinsel().SetCommand(nullptr, 0);

    // A fixed zoom, scrolled: the block stays where the origin puts it.
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomIn));
    CLabelMakerView* view = Frame().View();
    EXPECT_FALSE(view->Layout().zoomToFit);
    view->horizontalScrollBar()->setValue(view->Layout().horizontal.position + 37);
    view->verticalScrollBar()->setValue(view->Layout().vertical.position + 23);
    Render();
    grab = GrabView();
    const QPoint inside = ClientOf(W * 0.375f, H * 0.375f);
    if (grab.rect().contains(inside)) {
        EXPECT_TRUE(IsRed(grab.pixel(inside)));
    }
    // Moved pixels plus the rendered strips equal a full redraw.
    view->RepaintAll();
    Render();
    const QImage full = GrabView();
    int differing = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) differing += full.pixel(x, y) != grab.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(view->Layout().OriginX(), -view->horizontalScrollBar()->value());
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewFit));
    EXPECT_TRUE(view->Layout().zoomToFit);

    // A label file dropped on the window replaces the design, as one undo step.
    label = Frame().CurrentLabelRecord();
    VQ::FBitmapRoot* blueDesign = MakeEmptyLabelTree(W, H);
    {
        VQ::FBitmapSimpleColor blue(VQ::WRGBColor(0, 0, 0xFFFF, 0xFFFF));
        RectTool tool(VQ::WRGBColor(0, 0, 0xFFFF, 0xFFFF));
        VQ::TmpPinsel scratch;
        scratch.target = scratch.guideLayer = blueDesign->GetChild(0);
        scratch.SetCommand(&tool.command, 3);
        scratch.ButtonDown(nullptr, {W * 0.6f, H * 0.6f}, 0, false, -1);
        scratch.Move(nullptr, {W * 0.8f, H * 0.8f}, 0, false, -1);
        scratch.ButtonUp(nullptr, {W * 0.8f, H * 0.8f}, 0, false, -1);
        scratch.SetCommand(nullptr, 0);
    }
    const std::filesystem::path labelFile = DocsDir() / "blue.vlb";
    CLabelInfoData texts;
    ASSERT_GT(WriteLabelFile(Sys(labelFile), blueDesign, &texts, nullptr), 0);
    delete blueDesign;
    DropOnWindow(labelFile);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    Render();
    grab = GrabView();
    EXPECT_TRUE(IsBlue(PixelOfLabel(grab, W * 0.7f, H * 0.7f)));
    EXPECT_FALSE(IsRed(PixelOfLabel(grab, W * 0.375f, H * 0.375f)));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    Render();
    EXPECT_TRUE(IsRed(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    Render();
    EXPECT_TRUE(IsBlue(PixelOfLabel(GrabView(), W * 0.7f, H * 0.7f)));

    // Ctrl+S saves over the file; reopened, the edit is there.
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Frame().Document().IsModified());
    EXPECT_TRUE(prompts.saveDialogs.empty());
    Stop();
    ASSERT_TRUE(Start({Sys(sheet)}));
    Render();
    EXPECT_TRUE(IsBlue(PixelOfLabel(GrabView(), W * 0.7f, H * 0.7f)));
}

TEST_F(MainWindow, FailedSaveTellsAndKeepsTheOldFileAndTheDocumentState) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::filesystem::path folder = DocsDir() / "locked";
    std::filesystem::create_directories(folder);
    const std::filesystem::path sheet = folder / "old.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(sheet), Frame().SystemInfo(), Frame().LabelSheet()));
    const std::vector<std::uint8_t> before = ReadBytes(sheet);
    ASSERT_TRUE(Frame().Document().OnOpenDocument(Sys(sheet)));

    CLabelBitmap* label = Frame().CurrentLabelRecord();
    PaintBlock(VQ::WRGBColor(0xFFFF, 0, 0, 0xFFFF), QPointF(10, 10),
               QPointF(label->tree->width / 2.0, label->tree->height / 2.0));
    ASSERT_TRUE(Frame().Document().IsModified());

    ::chmod(folder.c_str(), 0555);
    // Root writes into any folder: a full disk stands in for the lock there.
    if (::geteuid() == 0) SetSaveCapacityForTesting(0);
    Frame().RunCommand(cmd::kFileSave);
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(HostBoxes().size(), 1u);
    EXPECT_TRUE(Frame().Document().IsModified());
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(sheet));
    EXPECT_EQ(ReadBytes(sheet), before);
}

// The shape and text layers' vector content knows its layer once the view
// is laid out (a file leaves it 0; pasting consults it).
TEST_F(MainWindow, LayoutTellsTheVectorContentWhichLayerItIs) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    VQ::FBitmapRoot* tree = Frame().CurrentLabelRecord()->tree;
    ASSERT_GT(tree->GetChildCount(), 3);
    for (int index : {2, 3}) {
        VQ::FStroke::Basis* content = VectorContent(tree->GetChild(index));
        ASSERT_NE(content, nullptr) << index;
        content->mode = 0;
    }
    Frame().View()->Relayout();
    for (int index : {2, 3}) EXPECT_EQ(VectorContent(tree->GetChild(index))->mode, index);
}

TEST_F(MainWindow, EditCommandsAndADroppedPictureAreEachOneUndoStep) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    const int W = label->tree->width, H = label->tree->height;
    Render();
    PaintBlock(VQ::WRGBColor(0xFFFF, 0, 0, 0xFFFF), QPointF(W * 0.25, H * 0.25), QPointF(W * 0.5, H * 0.5));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditDeselect));

    // Nothing selected: no cut, copy or deselect; select all makes them possible.
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kEditCut));
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kEditDeselect));
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kEditSelectAll));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditSelectAll));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kEditDeselect));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kEditCopy));
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kEditClear));
    const int steps = label->undo.UndoCount();
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditClear));
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    Render();
    EXPECT_FALSE(IsRed(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    Render();
    EXPECT_TRUE(IsRed(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));

    // A picture larger than the label, dropped: shrunk into the shape layer
    // as one step.
    const std::filesystem::path png = DocsDir() / "big.png";
    QImage big(W * 2, H * 2, QImage::Format_RGB32);
    big.fill(QColor(0, 0, 255));
    ASSERT_TRUE(big.save(QString::fromStdString(png.string()), "PNG"));
    const int before = label->undo.UndoCount();
    DropOnWindow(png);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    EXPECT_EQ(Frame().State().editMode, mode::kShape);
    EXPECT_EQ(label->undo.UndoCount(), before + 1);
    Render();
    SaveGrab("main_window_dropped_picture.png");
    EXPECT_TRUE(IsBlue(PixelOfLabel(GrabView(), W * 0.5f, H * 0.5f)));
    EXPECT_TRUE(IsBlue(PixelOfLabel(GrabView(), W * 0.05f, H * 0.95f)));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    Render();
    EXPECT_TRUE(IsRed(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    Render();
    EXPECT_TRUE(IsBlue(PixelOfLabel(GrabView(), W * 0.375f, H * 0.375f)));
}

}  // namespace main_window_test
