// After a step the program refuses (a sheet opened, reopened from the
// recent files or dropped, damaged or random bytes; a label loaded or
// dropped; a template placed; an undo of a design), the window goes on
// following the document: what the view shows is the label's own
// composition, Ctrl+Z and Ctrl+Y show on screen, a zoom change draws, the
// brush draws and records one undo step, and File > Save writes what the
// window shows. One check runs after every road of the table.
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "app/commands/file_label_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "ui/cache_view_widget.h"
#include "ui/controls/cmd_buttons.h"

namespace refused_step_window_test {

using namespace app_testing;
namespace fs = std::filesystem;

constexpr char kRefusedSheet[] = "vls_refused_open_replaces_sheet.vls";
constexpr char kTinyLabel[] = "label_program_written_tiny.vlb";
constexpr int kBrushTool = 1006;

void WriteRandomBytes(const fs::path& file, unsigned seed) {
    std::mt19937 random(seed);
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(random()));
}

int Differing(const QImage& a, const QImage& b, const QRect& area) {
    if (a.size() != b.size()) return area.width() * area.height();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class RefusedStepWindow : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(StartOnLastSheet());
        Frame().resize(640, 480);  // fewer pixels to draw and compare at every step
        fs::copy_file(fs::path("testdata/hostile") / kRefusedSheet, DocsDir() / kRefusedSheet);
        fs::create_directories(Root() / "labels");
        fs::copy_file(fs::path("testdata/hostile") / kTinyLabel, Root() / "labels" / kTinyLabel);
        WriteRandomBytes(DocsDir() / "random.vls", 72);
        app->LabelLoadFolder = Sys(Root() / "labels") + "\\";
        app->TemplateFolder = app->MaterialTemplateFolder = Sys(Root() / "Template") + "\\";
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        WriteDesign("Template/G/K/T/t.vla", label->tree->width, label->tree->height, 0, 0, 0xFFFF, "Template");
        Render();
    }
    void TearDown() override {
        SetDesignReadyHookForTesting(nullptr);
        ShellTest::TearDown();
    }

    int UndoSteps() { return Frame().CurrentLabelRecord()->undo.UndoCount(); }
    void CtrlKey(Qt::Key key) {
        Frame().activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(Frame().isActiveWindow(), 30000);
        QTest::keyClick(&Frame(), key, Qt::ControlModifier);
        Render();
    }
    // The brush, in the colour, from one fraction of the label to another.
    void BrushStroke(QRgb colour, float y) {
        const auto wide = [](int byte) { return static_cast<std::uint16_t>(byte * 257); };
        Frame().CommandBar()->SetDrawColour(VQ::WRGBColor(wide(qRed(colour)), wide(qGreen(colour)), wide(qBlue(colour))));
        QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(kBrushTool), Qt::LeftButton);
        ViewStroke(0.1f, y, 0.9f, y);
        Render();
    }
    // The current label composed on its own: a cached view of its tree with
    // the window's display settings, at the view's zoom and origin.
    QImage OwnComposition() {
        CLabelMakerView& view = *Frame().View();
        VQ::CCacheView& shown = Frame().CacheView();
        VQ::CacheViewWidget own;
        VQ::CCacheView& holder = own.Holder();
        holder.showPaths = shown.showPaths;
        holder.showSelection = shown.showSelection;
        holder.smooth = shown.smooth;
        holder.reduction = shown.reduction;
        holder.route16 = shown.route16;
        holder.SetZoom(shown.Zoom(), -1, -1);
        holder.Attach(Frame().CurrentLabelRecord()->tree, false);
        own.SetOrigin({view.Layout().OriginX(), view.Layout().OriginY()});
        own.resize(view.viewport()->size());
        while (own.DrawPass(200) > 0) {
        }
        return own.BackBuffer().convertToFormat(QImage::Format_RGB32);
    }
    // The label's part of the viewport, less the edge pixels the two
    // views share with their different backgrounds.
    QRect LabelArea() {
        const LabelViewLayout& layout = Frame().View()->Layout();
        const CLabelBitmap* label = Frame().CurrentLabelRecord();
        const QRect whole(layout.OriginX(), layout.OriginY(), static_cast<int>(label->tree->width * layout.appliedZoom),
                          static_cast<int>(label->tree->height * layout.appliedZoom));
        return whole.intersected(Frame().View()->viewport()->rect()).adjusted(1, 1, -1, -1);
    }
    // What the view shows once drawn, which must be the label's own
    // composition; both kept as PNG.
    QImage ExpectShowsLabel(const std::string& name) {
        Render();
        const QImage shown = GrabView();
        const QImage own = OwnComposition();
        const QString stem = QString(APP_TEST_OUTPUT_DIR) + "/refused_step_" + QString::fromStdString(name);
        shown.save(stem + "_view.png");
        own.save(stem + "_label.png");
        const QRect area = LabelArea();
        EXPECT_GT(area.width() * area.height(), 10000) << name;
        EXPECT_EQ(Differing(shown, own, area), 0) << name << ": the view does not show the label";
        return shown;
    }

    // The check after a road: a stroke drawn before it, the road refused
    // with one message, then undo, redo, zoom, a new stroke and a save.
    void ExpectWindowFollowsDocument(const std::string& road, const std::function<void()>& refuse) {
        SCOPED_TRACE(road);
        const int steps = UndoSteps();
        BrushStroke(qRgb(0, 200, 0), 0.3f);
        ASSERT_EQ(UndoSteps(), steps + 1);
        const QImage stroked = ExpectShowsLabel(road + "_0_stroked");
        prompts.messages.clear();
        prompts.errors.clear();
        refuse();
        SetDesignReadyHookForTesting(nullptr);
        EXPECT_EQ(prompts.messages.size() + prompts.errors.size(), 1u) << "not refused";
        ExpectUndoAndRedoShown(road, stroked, steps);
        ExpectZoomDrawn(road);
        BrushStroke(qRgb(200, 0, 0), 0.7f);
        EXPECT_EQ(UndoSteps(), steps + 2) << "the stroke is not one undo step";
        EXPECT_GT(Differing(ExpectShowsLabel(road + "_5_stroked_again"), stroked, LabelArea()), 100)
            << "the stroke is not drawn";
        ExpectSaveWritesWhatIsShown(road);
    }
    void ExpectUndoAndRedoShown(const std::string& road, const QImage& stroked, int steps) {
        CtrlKey(Qt::Key_Z);
        EXPECT_EQ(UndoSteps(), steps);
        EXPECT_GT(Differing(ExpectShowsLabel(road + "_2_undone"), stroked, LabelArea()), 100)
            << "the undone stroke is still shown";
        CtrlKey(Qt::Key_Y);
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_EQ(Differing(ExpectShowsLabel(road + "_3_redone"), stroked, LabelArea()), 0);
    }
    void ExpectZoomDrawn(const std::string& road) {
        const double fitted = Frame().View()->Layout().appliedZoom;
        ASSERT_TRUE(MenuItem(cmd::kViewZoomIn));
        EXPECT_GT(Frame().View()->Layout().appliedZoom, fitted);
        ExpectShowsLabel(road + "_4_zoomed");
        // Back to the fit, as the zoom key toggles it.
        ASSERT_TRUE(Frame().RunCommand(cmd::kZoomToggle));
        Render();
        EXPECT_EQ(Frame().View()->Layout().appliedZoom, fitted);
    }
    // Saved, then opened again: the window shows the same picture.
    void ExpectSaveWritesWhatIsShown(const std::string& road) {
        Render();
        const QImage shown = GrabView();
        prompts.saveAnswer = Sys(Root() / "shown.vls");
        ASSERT_TRUE(MenuItem(cmd::kFileSaveAs));
        ASSERT_FALSE(Frame().Document().IsModified());
        prompts.openAnswer = prompts.saveAnswer;
        ASSERT_TRUE(MenuItem(cmd::kFileOpen));
        prompts.openAnswer.clear();
        ASSERT_EQ(Frame().CurrentLabelIndex(), 0);
        const QImage reopened = ExpectShowsLabel(road + "_6_reopened");
        EXPECT_EQ(Differing(reopened, shown, QRect(QPoint(0, 0), shown.size())), 0)
            << "the file saved is not what the window showed";
    }

    void Open(const fs::path& file) {
        prompts.openAnswer = Sys(file);
        ASSERT_TRUE(MenuItem(cmd::kFileOpen));
        prompts.openAnswer.clear();
    }
    void OpenRecent(const fs::path& file) {
        Frame().AddRecentFile(Sys(file));
        ASSERT_TRUE(MenuItem(cmd::kRecentFirst));
    }
    // The design being installed meets a damaged block.
    static void FailInstall() {
        SetDesignReadyHookForTesting([](int) { throw VQ::ErrBadData; });
    }
};

TEST_F(RefusedStepWindow, EveryRefusedRoadLeavesAWindowThatFollowsTheDocument) {
    ASSERT_EQ(Frame().CurrentLabelIndex(), 0);
    const fs::path damaged = DocsDir() / kRefusedSheet, random = DocsDir() / "random.vls";
    // The damaged sheet's label is named first; declined, the sheet is refused.
    host.yesNoAnswer = false;
    const struct {
        const char* name;
        std::function<void()> refuse;
    } roads[] = {
        {"open_damaged", [&] { Open(damaged); }},
        {"open_random", [&] { Open(random); }},
        {"recent_damaged", [&] { OpenRecent(damaged); }},
        {"drop_random", [&] { DropOnWindow(random); }},
        {"label_load",
         [&] {
             PickFirstLabelFile();
             FailInstall();
             ASSERT_TRUE(MenuItem(cmd::kLoadLabel));
         }},
        {"label_drop",
         [&] {
             FailInstall();
             DropOnWindow(Root() / "labels" / kTinyLabel);
         }},
        {"template",
         [&] {
             PickFirstTemplate();
             FailInstall();
             ASSERT_TRUE(MenuItem(cmd::kFileTemplate));
         }},
        {"rotate_180",
         [&] {
             FailInstall();
             ASSERT_TRUE(MenuItem(cmd::kRotateLabel180));
         }},
    };
    for (const auto& road : roads) ExpectWindowFollowsDocument(road.name, road.refuse);
}

// A design dropped on the label, then its undo refused (a damaged block of
// the label it puts back): the window shows the label as it stays, and the
// next undo, allowed, shows the label of before the drop.
TEST_F(RefusedStepWindow, ARefusedUndoOfADesignLeavesTheViewBound) {
    const CLabelBitmap* label = Frame().CurrentLabelRecord();
    WriteDesign("docs/blue.vlb", label->tree->width, label->tree->height, 0, 0, 0xFFFF, "Blue");
    const QImage before = ExpectShowsLabel("undo_design_0_before");
    DropOnWindow(DocsDir() / "blue.vlb");
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    const QImage dropped = ExpectShowsLabel("undo_design_1_dropped");
    ASSERT_GT(Differing(dropped, before, LabelArea()), 10000);
    const int steps = UndoSteps();
    FailInstall();
    CtrlKey(Qt::Key_Z);
    SetDesignReadyHookForTesting(nullptr);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(Differing(ExpectShowsLabel("undo_design_2_refused"), dropped, LabelArea()), 0);
    CtrlKey(Qt::Key_Z);
    EXPECT_EQ(UndoSteps(), steps - 1);
    EXPECT_EQ(Differing(ExpectShowsLabel("undo_design_3_undone"), before, LabelArea()), 0);
}

}  // namespace refused_step_window_test
