// A selection made in the background layer and the brush in the frame
// layer, all through the window: the selection tool's drag, the layer-mode
// pane's button, the brush's press, moves and release.
#include <QAction>
#include <QMouseEvent>
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "ui/controls/tool_button.h"
#include "ui/qt_text.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace frame_layer_selection_brush_test {

using namespace app_testing;

class FrameLayerBrush : public ShellTest {
protected:
    void Open() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        Render();
    }
    CCommandBar& Bar() { return *Frame().CommandBar(); }
    void Choose(int tool) { QTest::mouseClick(Bar().SelectPane()->Button(tool), Qt::LeftButton); }
    void Stroke(float x0, float y0, float x1, float y1) {
        ViewMouse(QEvent::MouseButtonPress, LabelAt(x0, y0), Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            ViewMouse(QEvent::MouseMove, LabelAt(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8), Qt::LeftButton);
        ViewMouse(QEvent::MouseButtonRelease, LabelAt(x1, y1), Qt::NoButton);
    }
    QImage Shot(const char* name) {
        Render();
        QImage grab = GrabView();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/frame_brush_" + name + ".png");
        return grab;
    }
    QRgb At(const QImage& grab, float x, float y) { return grab.pixel(LabelAt(x, y)); }

    CLabelBitmap* label = nullptr;
};

bool Green(QRgb c) { return qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90; }
bool White(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }

// The selection belongs to the label, not to a layer: it limits the brush in
// the frame layer too, and its outline stays drawn there, so the user sees
// where the brush can paint; once deselected, the brush paints everywhere.
TEST_F(FrameLayerBrush, ABackgroundSelectionLimitsTheFrameBrushAndStaysShown) {
    Open();
    const QImage before = Shot("before");
    Choose(1004);
    Stroke(0.2f, 0.2f, 0.4f, 0.4f);
    ASSERT_TRUE(label->tree->HasSelection());
    QTest::mouseClick(Frame().ModePane()->Button(mode::kFrame), Qt::LeftButton);
    ASSERT_EQ(Frame().State().editMode, mode::kFrame);
    ASSERT_TRUE(label->tree->HasSelection());
    // The outline's dashes along the selection's top edge, where the label
    // was plain white before.
    const auto dashes = [&](const QImage& grab) {
        int dark = 0;
        const QPoint from = LabelAt(0.22f, 0.2f), to = LabelAt(0.38f, 0.2f);
        for (int x = from.x(); x <= to.x(); ++x)
            for (int y = from.y() - 2; y <= from.y() + 2; ++y) {
                if (qGray(grab.pixel(x, y)) < 100) ++dark;
                EXPECT_TRUE(White(before.pixel(x, y))) << x << "," << y;
            }
        return dark;
    };
    const QImage shown = Shot("frame_mode");
    EXPECT_GT(dashes(shown), 5);

    Bar().SetDrawColour(VQ::WRGBColor(0, 0xFFFF, 0));
    Choose(1006);
    const int steps = label->undo.UndoCount();
    Stroke(0.1f, 0.3f, 0.9f, 0.3f);  // through the selection
    Stroke(0.1f, 0.7f, 0.9f, 0.7f);  // wholly outside it
    EXPECT_EQ(label->undo.UndoCount(), steps + 2);
    QImage grab = Shot("painted");
    EXPECT_TRUE(Green(At(grab, 0.3f, 0.3f))) << std::hex << At(grab, 0.3f, 0.3f);
    for (auto [x, y] : {std::pair{0.15f, 0.3f}, {0.6f, 0.3f}, {0.85f, 0.3f}, {0.5f, 0.7f}})
        EXPECT_TRUE(White(At(grab, x, y))) << x << "," << y << " " << std::hex << At(grab, x, y);
    EXPECT_GT(dashes(grab), 5);
    // The paint went into the frame layer; the background stays white.
    VQ::ChannelValues value;
    ASSERT_TRUE(label->tree->GetChild(0)->GetUniformValue(value));
    EXPECT_EQ(value.values[0], 0xFFFF);
    EXPECT_EQ(value.values[1], 0xFFFF);

    // Deselected through the Edit menu, the same stroke paints outside too.
    QAction* deselect = Frame().Action(cmd::kEditDeselect);
    ASSERT_NE(deselect, nullptr);
    Frame().UpdateCommandUi();  // as the menu does when it opens
    ASSERT_TRUE(deselect->isEnabled());
    deselect->trigger();
    EXPECT_FALSE(label->tree->HasSelection());
    Choose(1006);
    Stroke(0.1f, 0.7f, 0.9f, 0.7f);
    grab = Shot("deselected_painted");
    EXPECT_TRUE(Green(At(grab, 0.5f, 0.7f))) << std::hex << At(grab, 0.5f, 0.7f);
    EXPECT_EQ(dashes(grab), 0);
}

}  // namespace frame_layer_selection_brush_test
