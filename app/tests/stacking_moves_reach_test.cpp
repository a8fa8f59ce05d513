// Picking and moving through the real window: a press picks what lies on
// top as the screen shows it (a star over a picture, a text over a text),
// also after the sheet was saved and opened again; a drag is one undo step
// and a run of arrow presses is one more, each undone by one Ctrl+Z.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/insert_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/drafter.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "files/insert_image_dialog.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "platform/w_global_env.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace stacking_moves_reach_test {

using namespace app_testing;

class StackingMoves : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(StartOnPlatform(platform));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Mode(1592);
    }
    void Mode(int mode) {
        Frame().ModePane()->Button(mode)->click();
        ASSERT_EQ(Frame().State().editMode, mode);
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree && label->tree->GetChildCount() > 3);
        W = static_cast<float>(label->tree->width);
        H = static_cast<float>(label->tree->height);
        Render();
    }
    CCmdSelectWnd& Row() { return *Frame().CommandBar()->SelectPane(); }
    void Choose(int tool) { QTest::mouseClick(Row().Button(tool), Qt::LeftButton); }
    VQ::FStroke::Basis* Layer() { return Frame().Pinsel().drafter ? Frame().Pinsel().drafter->layer : nullptr; }
    QPoint At(float lx, float ly) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(std::lround(layout.OriginX() + (lx + 0.5) * layout.appliedZoom)),
                      static_cast<int>(std::lround(layout.OriginY() + (ly + 0.5) * layout.appliedZoom)));
    }
    QPoint Frac(float fx, float fy) { return At(fx * W, fy * H); }
    void Drag(QPoint from, QPoint to) {
        ViewMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Render();
        for (int i = 1; i <= 8; ++i) {
            ViewMouse(QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton);
            Render();
        }
        ViewMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        Render();
    }
    void Click(QPoint at) {
        ViewMouse(QEvent::MouseMove, at, Qt::NoButton);
        ViewMouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        ViewMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        Render();
    }
    // A key typed into the view, as the window gets it.
    void ViewKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Frame().View(), key, mods);
        Render();
    }
    void Undo() {
        Frame().activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(Frame().isActiveWindow(), 30000);
        Frame().UpdateCommandUi();
        QTest::keyClick(&Frame(), Qt::Key_Z, Qt::ControlModifier);
        Render();
    }
    QImage Shot(const char* name) {
        Render();
        QImage grab = GrabView();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/stacking_" + name + ".png");
        return grab;
    }
    int Steps() { return label->undo.UndoCount(); }
    // The kinds of the selected units (mesh: a picture or a text).
    std::vector<int> SelectedKinds() {
        std::vector<int> kinds;
        Layer()->RebuildSelectionLists();
        for (VQ::FStroke::Base* b : Layer()->ActiveUnits())
            if (std::find(kinds.begin(), kinds.end(), b->Kind()) == kinds.end()) kinds.push_back(b->Kind());
        return kinds;
    }
    // The selection's bounds.
    VQ::TmpRect<float> SelectedBounds() {
        VQ::TmpRect<float> all;
        Layer()->RebuildSelectionLists();
        for (VQ::FStroke::Base* b : Layer()->ActiveUnits()) {
            const VQ::TmpRect<float> r = static_cast<VQ::FStroke::Unit*>(b)->GetBounds().Normalized();
            if (!all.IsValid())
                all = r;
            else
                all = VQ::TmpRect<float>(std::min(all.x1, r.x1), std::min(all.y1, r.y1), std::max(all.x2, r.x2),
                                         std::max(all.y2, r.y2));
        }
        return all;
    }
    // A red picture inserted through Insert > picture, in the label's centre.
    void InsertPicture() {
        const std::filesystem::path file = Root() / "red.png";
        QImage red(240, 240, QImage::Format_RGB32);
        red.fill(QColor(220, 20, 20));
        ASSERT_TRUE(red.save(QString::fromStdString(file.string()), "PNG"));
        ASSERT_TRUE(InsertPictureFile(file));
    }
    void SaveAndReopen() {
        const std::filesystem::path file = DocsDir() / "stacked.vls";
        prompts.saveAnswer = Sys(file);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSaveAs));
        ASSERT_TRUE(std::filesystem::exists(file));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        prompts.openAnswer = Sys(file);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
        ASSERT_EQ(Frame().Document().GetPathName(), Sys(file));
        Mode(1592);
    }

    // Its key translation turns arrow keys into the engine's nudges, as for a user.
    QuietPlatformHost platform;
    CLabelBitmap* label = nullptr;
    float W = 0, H = 0;
};

TEST_F(StackingMoves, APressPicksTheStarOverThePictureBeforeAndAfterReopening) {
    InsertPicture();
    const VQ::TmpRect<float> picture = SelectedBounds();
    ASSERT_TRUE(picture.IsValid());
    ASSERT_EQ(SelectedKinds(), std::vector<int>{VQ::FStroke::KindUnitMesh});
    // A filled star drawn over the picture's middle, the picture let go first.
    Choose(1061);
    Click(Frac(0.02f, 0.02f));
    QTest::mouseClick(Row().FillButton(), Qt::LeftButton);
    Frame().CommandBar()->SetDrawColour(VQ::WRGBColor(0, 0, 65535));
    Choose(1068);
    const float cx = (picture.x1 + picture.x2) / 2, cy = (picture.y1 + picture.y2) / 2;
    const float r = (picture.x2 - picture.x1) / 4;
    Drag(At(cx - r, cy - r), At(cx + r, cy + r));
    Shot("star_over_picture");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "drawn" : "reopened");
        Choose(1061);
        Click(Frac(0.02f, 0.02f));
        ASSERT_TRUE(SelectedKinds().empty());
        // The star's middle: the star; the picture's corner: the picture.
        Click(At(cx, cy));
        EXPECT_EQ(SelectedKinds(), std::vector<int>{VQ::FStroke::KindUnitBez});
        Click(At(picture.x1 + 4, picture.y1 + 4));
        EXPECT_EQ(SelectedKinds(), std::vector<int>{VQ::FStroke::KindUnitMesh});
        // With the picture selected, a press on the star still takes the star
        // (the top one), and its drag moves the star alone.
        const VQ::TmpRect<float> before = picture;
        Drag(At(cx, cy), At(cx + 20, cy + 10));
        EXPECT_EQ(SelectedKinds(), std::vector<int>{VQ::FStroke::KindUnitBez});
        Shot(round == 0 ? "star_dragged" : "star_dragged_reopened");
        Click(At(picture.x1 + 4, picture.y1 + 4));
        const VQ::TmpRect<float> still = SelectedBounds();
        EXPECT_NEAR(still.x1, before.x1, 0.5f);
        EXPECT_NEAR(still.y1, before.y1, 0.5f);
        Undo();
        if (round == 0) SaveAndReopen();
    }
}

// The selection's left and top edges.
struct Corner {
    float x = 0, y = 0;
};

TEST_F(StackingMoves, ADragAndARunOfArrowPressesUndoWithOneCtrlZEach) {
    Frame().CommandBar()->LineRecord().SetSize(3);
    Frame().CommandBar()->SetDrawColour(VQ::WRGBColor(0, 0, 65535));
    Choose(1066);
    Drag(Frac(0.3f, 0.3f), Frac(0.5f, 0.45f));
    Choose(1061);
    const auto corner = [&] {
        const VQ::TmpRect<float> r = SelectedBounds();
        return Corner{r.x1, r.y1};
    };
    // Selection clicks: a click that selects or lets go is a step, one on
    // the selection itself is none.
    int steps = Steps();
    Click(Frac(0.9f, 0.1f));
    EXPECT_EQ(Steps(), steps + 1);
    Click(Frac(0.3f, 0.4f));
    EXPECT_EQ(Steps(), steps + 2);
    Click(Frac(0.3f, 0.4f));
    EXPECT_EQ(Steps(), steps + 2);
    const Corner start = corner();

    // Ten arrow presses: one step, one Ctrl+Z.
    steps = Steps();
    for (int i = 0; i < 10; ++i) ViewKey(Qt::Key_Right);
    for (int i = 0; i < 3; ++i) ViewKey(Qt::Key_Down);
    Shot("arrows");
    const Corner nudged = corner();
    EXPECT_GT(nudged.x, start.x + 5);
    EXPECT_GT(nudged.y, start.y);
    EXPECT_EQ(Steps(), steps + 1);
    Undo();
    EXPECT_EQ(Steps(), steps);
    EXPECT_NEAR(corner().x, start.x, 0.01f);
    EXPECT_NEAR(corner().y, start.y, 0.01f);
    Shot("arrows_undone");

    // A drag: one step, one Ctrl+Z; arrows after it are a step of their own.
    Drag(Frac(0.3f, 0.4f), Frac(0.35f, 0.5f));
    EXPECT_EQ(Steps(), steps + 1);
    const Corner dragged = corner();
    EXPECT_NEAR(dragged.x - start.x, 0.05f * W, 2.0f);
    for (int i = 0; i < 4; ++i) ViewKey(Qt::Key_Left);
    EXPECT_EQ(Steps(), steps + 2);
    Undo();
    EXPECT_NEAR(corner().x, dragged.x, 0.01f);
    Undo();
    EXPECT_EQ(Steps(), steps);
    EXPECT_NEAR(corner().x, start.x, 0.01f);
    EXPECT_NEAR(corner().y, start.y, 0.01f);
    Shot("drag_undone");
}

TEST_F(StackingMoves, TextsMoveVerticalAndCircularOneStepEach) {
    Mode(1593);
    NewTextAt("あいう", 0.3f, 0.3f);
    Render();
    ASSERT_EQ(SelectedKinds(), std::vector<int>{VQ::FStroke::KindUnitMesh});
    const int steps = Steps();
    for (int i = 0; i < 10; ++i) ViewKey(Qt::Key_Up);
    EXPECT_EQ(Steps(), steps + 1);
    QTest::mouseClick(Row().Button(1036), Qt::LeftButton);
    Render();
    EXPECT_EQ(Steps(), steps + 2);
    Shot("text_vertical");
    QTest::mouseClick(Row().Button(1037), Qt::LeftButton);
    Render();
    EXPECT_EQ(Steps(), steps + 3);
    Shot("text_circular");
    Undo();
    Undo();
    Undo();
    EXPECT_EQ(Steps(), steps);
}

TEST_F(StackingMoves, APressPicksTheLaterOfTwoOverlappingTexts) {
    Mode(1593);
    NewTextAt("上下上下", 0.3f, 0.4f);
    Choose(1069);
    Click(Frac(0.02f, 0.02f));
    NewTextAt("左右左右", 0.32f, 0.41f);
    Render();
    std::vector<VQ::FStroke::Unit*> texts;
    for (VQ::FStroke::Base* b = Layer()->First(); b; b = Layer()->After(b))
        if (b->IsUnit()) texts.push_back(static_cast<VQ::FStroke::Unit*>(b));
    ASSERT_EQ(texts.size(), 2u);
    const VQ::TmpRect<float> a = texts[0]->GetBounds().Normalized(), b = texts[1]->GetBounds().Normalized();
    const float x1 = std::max(a.x1, b.x1), y1 = std::max(a.y1, b.y1);
    const float x2 = std::min(a.x2, b.x2), y2 = std::min(a.y2, b.y2);
    ASSERT_LT(x1 + 4, x2);
    ASSERT_LT(y1 + 4, y2);
    const QPoint overlap = At((x1 + x2) / 2, (y1 + y2) / 2);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "typed" : "reopened");
        Choose(1069);
        Click(Frac(0.02f, 0.02f));
        ASSERT_TRUE(SelectedKinds().empty());
        // The later text is drawn over the earlier one: it is picked, also
        // while the earlier one is selected.
        Click(overlap);
        Layer()->RebuildSelectionLists();
        ASSERT_EQ(Layer()->ActiveUnits().Count(), 1);
        const VQ::FStroke::Base* picked = Layer()->ActiveUnits()[0];
        VQ::FStroke::Base* last = nullptr;
        for (VQ::FStroke::Base* o = Layer()->First(); o; o = Layer()->After(o))
            if (o->IsUnit()) last = o;
        EXPECT_EQ(picked, last);
        Click(At((a.x1 + b.x1) / 2, (a.y1 + a.y2) / 2));
        Layer()->RebuildSelectionLists();
        ASSERT_EQ(Layer()->ActiveUnits().Count(), 1);
        EXPECT_NE(Layer()->ActiveUnits()[0], last);
        Click(overlap);
        Layer()->RebuildSelectionLists();
        ASSERT_EQ(Layer()->ActiveUnits().Count(), 1);
        EXPECT_EQ(Layer()->ActiveUnits()[0], last);
        Shot(round == 0 ? "texts_picked" : "texts_picked_reopened");
        if (round == 0) {
            SaveAndReopen();
            Mode(1593);
        }
    }
}

}  // namespace stacking_moves_reach_test
