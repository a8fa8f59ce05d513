// The vector tools reached through the real window: the shape row's buttons
// make their records' commands current, the mouse on the view draws
// rectangles, lines, arcs and stars in the chosen colour and width, and the
// select tool picks, moves, resizes and turns them, each gesture one undo
// step that gives the label's bytes back.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/tests/app_test_support.h"
#include "app/commands/arrange_ids.h"
#include "app/frame/command_ids.h"
#include "app/tests/label_bytes_test_support.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/frame/view_cursors.h"
#include "document/label_sheet_model.h"
#include "engine/core/array.h"
#include "engine/core/host_service.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/commands.h"
#include "engine/tools/drafter.h"
#include "dialogs/text_edit_dlg.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "platform/w_global_env.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace vector_tools_reach_test {

using namespace app_testing;

class VectorTools : public ShellTest {
protected:
    // A new sheet in the window, in the shape layer through the mode pane.
    void Open(int mode = 1592) {
        if (onPlatform) {
            ASSERT_TRUE(StartOnPlatform(platform));
        } else {
            ASSERT_TRUE(Start());
        }
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Frame().ModePane()->Button(mode)->click();
        ASSERT_EQ(Frame().State().editMode, mode);
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree && label->tree->GetChildCount() > 3);
        W = static_cast<float>(label->tree->width);
        H = static_cast<float>(label->tree->height);
        Render();
    }
    CCommandBar& Bar() { return *Frame().CommandBar(); }
    CCmdSelectWnd& Row() { return *Bar().SelectPane(); }
    void Choose(int tool) { QTest::mouseClick(Row().Button(tool), Qt::LeftButton); }
    VQ::FStroke::Basis* Layer() { return Frame().Pinsel().drafter ? Frame().Pinsel().drafter->layer : nullptr; }
    // The units in the layer, selected or not.
    int Units() {
        int n = 0;
        for (VQ::FStroke::Base* b = Layer()->First(); b; b = Layer()->After(b)) n += b->IsUnit() ? 1 : 0;
        return n;
    }
    int Selected() { return Layer()->ActiveObjects().Count(); }
    // The client point of a label point.
    QPoint At(float lx, float ly) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(std::lround(layout.OriginX() + (lx + 0.5) * layout.appliedZoom)),
                      static_cast<int>(std::lround(layout.OriginY() + (ly + 0.5) * layout.appliedZoom)));
    }
    QPoint Frac(float fx, float fy) { return At(fx * W, fy * H); }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ViewMouse(type, at, held, mods);
    }
    // The window draws between the events, as it does for a hand.
    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Render();
        for (int i = 1; i <= 8; ++i) {
            Mouse(QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton);
            Render();
        }
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void Click(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // The test's engine host stands in for the platform's key translation.
    void Key(QEvent::Type type, int key) {
        host.translatedKey = key == Qt::Key_Control ? VQ::Pinsel::kKeyCtrl : 0;
        QKeyEvent event(type, key, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(Frame().View(), &event);
    }
    QImage Shot(const char* name) {
        Render();
        QImage grab = GrabView();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/vector_" + name + ".png");
        return grab;
    }
    int Steps() { return label->undo.UndoCount(); }
    std::vector<std::uint8_t> Bytes() { return LabelArchiveBytes(label); }
    // The gesture makes exactly one undo step, and undo gives the label back.
    template <class Gesture, class Check>
    void OneStepAndUndo(Gesture gesture, Check check) {
        const std::vector<std::uint8_t> before = Bytes();
        const int steps = Steps();
        gesture();
        EXPECT_EQ(Steps(), steps + 1);
        check();
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        ExpectSameLabelBytes(Bytes(), before);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    }
    // The selection's points.
    std::vector<VQ::TmpPoint<float>> SelectedPoints() {
        VQ::Array<VQ::TmpPoint<float>> points(0, 16);
        Frame().Pinsel().drafter->GetActivePointPositions(points, true, true);
        return std::vector<VQ::TmpPoint<float>>(points.begin(), points.end());
    }

    bool Enabled(int id) {
        Frame().UpdateCommandUi();
        QAction* action = Frame().Action(id);
        return action && action->isEnabled();
    }
    // A shortcut typed in the window.
    void Keys(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        // Shortcuts go to the active window; a closed dialog leaves none.
        Frame().activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(Frame().isActiveWindow(), 30000);
        Frame().UpdateCommandUi();
        QTest::keyClick(&Frame(), static_cast<Qt::Key>(key), mods);
        Render();
    }

    CLabelBitmap* label = nullptr;
    float W = 0, H = 0;
    // The platform's host, its clipboard included, in place of the recording one.
    bool onPlatform = false;
    QuietPlatformHost platform;
};

bool Bluish(QRgb c) { return qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 110; }
bool Reddish(QRgb c) { return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110; }
bool White(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }
// Any pixel of the colour kind within r client pixels.
template <class Kind>
bool Near(const QImage& grab, QPoint p, int r, Kind kind) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (grab.rect().contains(p + QPoint(dx, dy)) && kind(grab.pixel(p + QPoint(dx, dy)))) return true;
    return false;
}

TEST_F(VectorTools, EachShapeButtonMakesItsRecordsCommandCurrent) {
    Open();
    const std::pair<int, int> tools[] = {{1061, 2781}, {1062, 2790}, {1063, 2794},
                                         {1066, 2791}, {1067, 2792}, {1068, 2793}};
    for (const auto& [tool, id] : tools) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(Row().Button(tool)->isVisible());
        Choose(tool);
        auto* record = dynamic_cast<DataCmdParaVector*>(Bar().CurrentRecord());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Id(), id);
        EXPECT_EQ(Frame().Pinsel().command, record->EditCommand());
        // The engine's vector edit context runs the record's edit command.
        EXPECT_EQ(Frame().Pinsel().drafter->command, record->InnerEdit());
        EXPECT_EQ(Bar().CurrentColour(), &Bar().VectorColour());
    }
    EXPECT_FALSE(Row().Button(1064)->isVisible());
    EXPECT_FALSE(Row().Button(1065)->isVisible());
    // 1038 makes the chosen outline tool a filled one at once.
    Choose(1066);
    EXPECT_EQ(static_cast<DataCmdParaPathShape*>(Bar().CurrentRecord())->filled, 0);
    QTest::mouseClick(Row().FillButton(), Qt::LeftButton);
    EXPECT_EQ(static_cast<DataCmdParaPathShape*>(Bar().CurrentRecord())->filled, 1);
    EXPECT_EQ(Row().Button(1066)->GetBitmapId(), 1066);
}

TEST_F(VectorTools, FiguresDrawnInTheChosenColourAndWidth) {
    Open();
    Bar().LineRecord().SetSize(5);
    Bar().SetDrawColour(VQ::WRGBColor(0, 0, 65535));

    // Each figure adds units (a star or an arc is several segments).
    int units = 0;
    const auto more = [&] {
        EXPECT_GT(Units(), units);
        units = Units();
    };
    // A rectangle outline, 1066 with 1038 off.
    Choose(1066);
    OneStepAndUndo([&] { Drag(Frac(0.1f, 0.1f), Frac(0.3f, 0.3f)); },
                   [&] {
                       more();
                       const QImage grab = Shot("rectangle");
                       EXPECT_TRUE(Near(grab, Frac(0.1f, 0.2f), 2, Bluish));
                       EXPECT_TRUE(White(grab.pixel(Frac(0.2f, 0.2f))));
                   });
    // A line.
    Choose(1062);
    OneStepAndUndo([&] { Drag(Frac(0.4f, 0.1f), Frac(0.6f, 0.3f)); },
                   [&] {
                       more();
                       EXPECT_TRUE(Near(Shot("line"), Frac(0.5f, 0.2f), 2, Bluish));
                   });
    // A filled star, 1068 with 1038 on.
    QTest::mouseClick(Row().FillButton(), Qt::LeftButton);
    Choose(1068);
    OneStepAndUndo([&] { Drag(Frac(0.1f, 0.5f), Frac(0.3f, 0.8f)); },
                   [&] {
                       more();
                       EXPECT_TRUE(Bluish(Shot("star").pixel(Frac(0.2f, 0.66f))));
                   });
    // An arc: a click fixes the start, a press the end, the drag bends it.
    Choose(1063);
    OneStepAndUndo(
        [&] {
            Click(Frac(0.5f, 0.6f));
            Mouse(QEvent::MouseButtonPress, Frac(0.8f, 0.6f), Qt::LeftButton);
            for (int i = 1; i <= 6; ++i) Mouse(QEvent::MouseMove, Frac(0.8f - 0.05f * i, 0.6f + 0.03f * i), Qt::LeftButton);
            Mouse(QEvent::MouseButtonRelease, Frac(0.65f, 0.78f), Qt::NoButton);
        },
        [&] {
            more();
            Shot("arc");
        });

    // A figure keeps its colour when the tool's colour changes. Nothing is
    // selected first: the palette takes a selected figure's colour.
    Choose(1061);
    Click(Frac(0.95f, 0.95f));
    Render();
    Bar().SetDrawColour(VQ::WRGBColor(65535, 0, 0));
    Choose(1062);
    Drag(Frac(0.4f, 0.5f), Frac(0.45f, 0.9f));
    const QImage grab = Shot("colours");
    EXPECT_TRUE(Near(grab, Frac(0.1f, 0.2f), 2, Bluish));
    EXPECT_TRUE(Near(grab, Frac(0.425f, 0.7f), 2, Reddish));
}

TEST_F(VectorTools, SelectToolPicksMovesResizesAndTurns) {
    Open();
    Bar().LineRecord().SetSize(3);
    Bar().SetDrawColour(VQ::WRGBColor(0, 0, 65535));
    Choose(1066);
    Drag(Frac(0.2f, 0.2f), Frac(0.4f, 0.4f));
    Choose(1061);
    // A click on empty ground drops the selection; one on the edge picks.
    Click(Frac(0.8f, 0.8f));
    EXPECT_EQ(Selected(), 0);
    Click(Frac(0.2f, 0.3f));
    EXPECT_GT(Selected(), 0);
    const auto box = [&] {
        float x1 = 1e9f, y1 = 1e9f, x2 = -1e9f, y2 = -1e9f;
        for (const auto& p : SelectedPoints()) {
            x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
        }
        return std::array<float, 4>{x1, y1, x2, y2};
    };
    const auto start = box();
    EXPECT_NEAR(start[0], 0.2f * W, 2.0f);
    EXPECT_NEAR(start[2], 0.4f * W, 2.0f);

    // Move: a drag from the edge.
    OneStepAndUndo([&] { Drag(Frac(0.2f, 0.3f), Frac(0.3f, 0.35f)); },
                   [&] {
                       const auto b = box();
                       EXPECT_NEAR(b[0] - start[0], 0.1f * W, 2.0f);
                       EXPECT_NEAR(b[1] - start[1], 0.05f * H, 2.0f);
                       EXPECT_NEAR(b[2] - b[0], start[2] - start[0], 1.0f);
                       Shot("moved");
                   });
    // Resize: a corner dragged out, the far corner fixed.
    const auto moved = box();
    OneStepAndUndo([&] { Drag(At(moved[2], moved[3]), At(moved[2] + 0.1f * W, moved[3] + 0.1f * H)); },
                   [&] {
                       const auto b = box();
                       EXPECT_NEAR(b[0], moved[0], 1.0f);
                       EXPECT_NEAR(b[2], moved[2] + 0.1f * W, 2.0f);
                       EXPECT_NEAR(b[3], moved[3] + 0.1f * H, 2.0f);
                       Shot("resized");
                   });
    // Turn: Ctrl and a corner dragged round the centre.
    const auto before = box();
    OneStepAndUndo(
        [&] {
            Key(QEvent::KeyPress, Qt::Key_Control);
            EXPECT_TRUE(Frame().Pinsel().drafter->keys & VQ::FStroke::Drafter::KeyCtrl);
            const float cx = (before[0] + before[2]) / 2, cy = (before[1] + before[3]) / 2;
            Mouse(QEvent::MouseButtonPress, At(before[2], before[1]), Qt::LeftButton, Qt::ControlModifier);
            for (int i = 1; i <= 8; ++i) {
                const double a = std::atan2(before[1] - cy, before[2] - cx) + 0.1 * i;
                const double r = std::hypot(before[2] - cx, before[1] - cy);
                Mouse(QEvent::MouseMove, At(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))),
                      Qt::LeftButton, Qt::ControlModifier);
            }
            const double a = std::atan2(before[1] - cy, before[2] - cx) + 0.8;
            const double r = std::hypot(before[2] - cx, before[1] - cy);
            Mouse(QEvent::MouseButtonRelease, At(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))),
                  Qt::NoButton, Qt::ControlModifier);
            Key(QEvent::KeyRelease, Qt::Key_Control);
        },
        [&] {
            const auto b = box();
            // Turned by about 45 degrees: the bounds grow.
            EXPECT_GT(b[2] - b[0], (before[2] - before[0]) * 1.2f);
            EXPECT_GT(b[3] - b[1], (before[3] - before[1]) * 1.2f);
            Shot("turned");
        });
}

TEST_F(VectorTools, SnapAndPickToleranceFollowTheView) {
    Open();
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewSnap));
    Frame().View()->SetZoom(2.0f);
    Render();
    Bar().SetDrawColour(VQ::WRGBColor(0, 0, 65535));
    Choose(1066);
    Drag(At(33.3f, 41.7f), At(97.6f, 88.2f));
    const float gx = Frame().CacheView().View()->gridX, gy = Frame().CacheView().View()->gridY;
    ASSERT_GT(gx, 1.0f);
    const auto points = SelectedPoints();
    ASSERT_FALSE(points.empty());
    // The corners fall on the grid (the points between them on its lines).
    float x1 = 1e9f, y1 = 1e9f;
    for (const auto& p : points) x1 = std::min(x1, p.x), y1 = std::min(y1, p.y);
    EXPECT_NEAR(std::remainder(x1, gx), 0.0f, 0.01f) << x1 << " " << gx;
    EXPECT_NEAR(std::remainder(y1, gy), 0.0f, 0.01f) << y1 << " " << gy;
    Shot("snapped");
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewSnap));

    // At 400 % a press 2 label pixels off the edge misses (the tolerance is
    // 4 client pixels); at 100 % it picks (3 label pixels).
    Choose(1061);
    const float edge = x1;
    Frame().View()->SetZoom(4.0f);
    Render();
    Click(At(edge - 30.0f, y1 + 20));
    EXPECT_EQ(Selected(), 0);
    Click(At(edge - 3.0f, y1 + 20));
    EXPECT_EQ(Selected(), 0);
    Frame().View()->SetZoom(1.0f);
    Render();
    Click(At(edge - 3.0f, y1 + 20));
    EXPECT_GT(Selected(), 0);
}

// ---- the Edit menu on figures and texts ------------------------------------------------

TEST_F(VectorTools, EditMenuOnFigures) {
    onPlatform = true;
    Open();
    Bar().LineRecord().SetSize(3);
    Bar().SetDrawColour(VQ::WRGBColor(0, 0, 65535));
    Choose(1066);
    Drag(Frac(0.1f, 0.1f), Frac(0.3f, 0.3f));
    const int one = Units();
    Drag(Frac(0.5f, 0.5f), Frac(0.7f, 0.7f));
    ASSERT_EQ(Units(), 2 * one);
    Choose(1061);

    // Deselect (Esc) and select all (Ctrl+A) work on the figures.
    OneStepAndUndo([&] { Keys(Qt::Key_Escape, Qt::NoModifier); }, [&] { EXPECT_EQ(Selected(), 0); });
    EXPECT_FALSE(Enabled(cmd::kEditDeselect));
    EXPECT_FALSE(Enabled(cmd::kEditCut));
    EXPECT_FALSE(Enabled(cmd::kEditCopy));
    OneStepAndUndo([&] { Keys(Qt::Key_A); }, [&] { EXPECT_GE(Selected(), Units()); });
    const int both = Selected();
    // Inverting is the raster selection's: off under the figure tools.
    EXPECT_FALSE(Enabled(cmd::kEditInvertSelection));

    // Copy changes nothing; paste puts both figures in again, selected.
    const int steps = Steps();
    ASSERT_TRUE(MenuItem(cmd::kEditCopy));
    EXPECT_EQ(Steps(), steps);
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditPaste)); },
                   [&] {
                       EXPECT_EQ(Units(), 4 * one);
                       EXPECT_EQ(Selected(), both);
                   });
    Keys(Qt::Key_Z);
    ASSERT_EQ(Units(), 2 * one);

    // Duplicate (Ctrl+D): the picked figure again, 16 pixels right and down.
    Keys(Qt::Key_Escape, Qt::NoModifier);
    Click(Frac(0.1f, 0.2f));
    ASSERT_GT(Selected(), 0);
    const auto left = [&] {
        float x = 1e9f, y = 1e9f;
        for (const auto& p : SelectedPoints()) x = std::min(x, p.x), y = std::min(y, p.y);
        return std::pair<float, float>{x, y};
    };
    const auto picked = left();
    OneStepAndUndo([&] { Keys(Qt::Key_D); },
                   [&] {
                       EXPECT_EQ(Units(), 3 * one);
                       EXPECT_NEAR(left().first, picked.first + 16, 0.01f);
                       EXPECT_NEAR(left().second, picked.second + 16, 0.01f);
                       EXPECT_TRUE(Near(Shot("edit_duplicated"), At(picked.first + 16, 0.2f * H), 2, Bluish));
                   });
    Keys(Qt::Key_Z);
    ASSERT_EQ(Units(), 2 * one);
    Click(Frac(0.1f, 0.2f));

    // Cut (Ctrl+X) takes the picked figure away; paste brings it back.
    OneStepAndUndo([&] { Keys(Qt::Key_X); },
                   [&] {
                       EXPECT_EQ(Units(), one);
                       EXPECT_EQ(Selected(), 0);
                       const QImage grab = Shot("edit_cut");
                       EXPECT_FALSE(Near(grab, Frac(0.1f, 0.2f), 2, Bluish));
                       EXPECT_TRUE(Near(grab, Frac(0.5f, 0.6f), 2, Bluish));
                   });
    OneStepAndUndo([&] { Keys(Qt::Key_V); },
                   [&] {
                       EXPECT_EQ(Units(), 2 * one);
                       EXPECT_TRUE(Near(Shot("edit_cut_pasted"), Frac(0.1f, 0.2f), 2, Bluish));
                   });

    // Clear (Delete) on the other figure.
    Keys(Qt::Key_Escape, Qt::NoModifier);
    Click(Frac(0.5f, 0.6f));
    ASSERT_GT(Selected(), 0);
    OneStepAndUndo([&] { Keys(Qt::Key_Delete, Qt::NoModifier); },
                   [&] {
                       EXPECT_EQ(Units(), one);
                       const QImage grab = Shot("edit_cleared");
                       EXPECT_FALSE(Near(grab, Frac(0.5f, 0.6f), 2, Bluish));
                       EXPECT_TRUE(Near(grab, Frac(0.1f, 0.2f), 2, Bluish));
                   });
}


// ---- text layer --------------------------------------------------------------------

class TextTools : public VectorTools {
protected:
    void TearDown() override {
        if (app && app->MainFrame()) Frame().arrangeDialogRun = nullptr;
        VectorTools::TearDown();
    }
    // The texts of the layer's text units, oldest first.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (VQ::FStroke::Base* b = Layer()->First(); b; b = Layer()->After(b)) {
            if (!b->IsUnit()) continue;
            VQ::FStroke::Attr* first = static_cast<VQ::FStroke::Unit*>(b)->GetAttribute(0);
            if (!first || first->Kind() != VQ::FStroke::KindAttrString) continue;
            VQ::String plain;
            static_cast<VQ::FStroke::AttrString*>(first)->GetText(plain);
            out.emplace_back(plain.Data() ? plain.Data() : "");
        }
        return out;
    }
    // The next text dialog shows `shown` and takes `typed`.
    void AnswerText(const std::string& shown, const std::string& typed) {
        WhenModal<EditAttrString2Dlg>([shown, typed](EditAttrString2Dlg& dialog) {
            auto* edit = dialog.findChild<QPlainTextEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->toPlainText().toStdString(), shown);
            edit->setPlainText(QString::fromStdString(typed));
            dialog.accept();
        });
    }
    // The second half of a double click: the first click's pick is left
    // out (the offscreen texts are not drawn for a press to hit).
    void DoubleClickOnly(QPoint at) {
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Counts the text dialogs that open from now on, closing each.
    int* WatchTextDialogs() {
        auto* count = new int(0);
        watcher = ui_testing::TestScopedTimer();
        watcher->setInterval(10);
        QObject::connect(watcher, &QTimer::timeout, watcher, [count] {
            if (auto* dialog = dynamic_cast<EditAttrString2Dlg*>(QApplication::activeModalWidget())) {
                ++*count;
                dialog->reject();
            }
        });
        QObject::connect(watcher, &QObject::destroyed, [count] { delete count; });
        watcher->start();
        return count;
    }
    QTimer* watcher = nullptr;
};

TEST_F(TextTools, NewTextDoubleClickAndReEdit) {
    Open(1593);
    for (int id : {1069, 1070, 1071, 1036, 1037}) EXPECT_TRUE(Row().Button(id)->isVisible()) << id;
    // A click with 1070 opens the dialog; what is typed becomes a text unit.
    Choose(1070);
    EXPECT_EQ(Frame().Pinsel().command, static_cast<DataCmdParaTextPath2*>(Bar().CurrentRecord())->NewTextCommand());
    // Over the view the text tool shows its text command's cursor.
    const auto cursorOf = [&] {
        Mouse(QEvent::MouseMove, Frac(0.4f, 0.4f), Qt::NoButton);
        return Frame().View()->viewport()->cursor().pixmap().toImage();
    };
    EXPECT_EQ(cursorOf(), ResourceCursor(2773).pixmap().toImage());
    Choose(1069);
    EXPECT_EQ(cursorOf(), ResourceCursor(2771).pixmap().toImage());
    EXPECT_NE(ResourceCursor(2771).pixmap().toImage(), ResourceCursor(2773).pixmap().toImage());
    ResourceCursor(2773).pixmap().save(QString(APP_TEST_OUTPUT_DIR) + "/vector_cursor_2773.png");
    ResourceCursor(2771).pixmap().save(QString(APP_TEST_OUTPUT_DIR) + "/vector_cursor_2771.png");
    Choose(1070);
    OneStepAndUndo(
        [&] {
            AnswerText("", "Label");
            Click(Frac(0.5f, 0.5f));
        },
        [&] { EXPECT_EQ(Texts(), std::vector<std::string>{"Label"}); });
    Shot("new_text");

    // With the select tool re-edit reopens the selected text with it.
    Choose(1069);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditSelectAll));
    EXPECT_GT(Selected(), 0);
    OneStepAndUndo(
        [&] {
            AnswerText("Label", "Lid");
            QTest::mouseClick(Row().Button(1071), Qt::LeftButton);
        },
        [&] { EXPECT_EQ(Texts(), std::vector<std::string>{"Lid"}); });
    // The double click runs the same edit on the selection.
    EXPECT_GT(Selected(), 0);
    OneStepAndUndo(
        [&] {
            AnswerText("Lid", "Box");
            DoubleClickOnly(Frac(0.5f, 0.5f));
        },
        [&] { EXPECT_EQ(Texts(), std::vector<std::string>{"Box"}); });
    Shot("re_edited");

    // Japanese met the Latin font: the notice says it was changed.
    QString notice;
    AnswerText("Box", "\xe7\xae\xb1");
    WhenModal<QMessageBox>([&notice](QMessageBox& box) {
        notice = box.text();
        box.done(0);
    });
    QTest::mouseClick(Row().Button(1071), Qt::LeftButton);
    EXPECT_EQ(notice, QString::fromUtf8("指定文字列に日本語があったので、日本語フォントに変更しました。"));
}

TEST_F(TextTools, VerticalAndCircularSwitchTheSelectedTexts) {
    Open(1593);
    Choose(1070);
    AnswerText("", "ABC");
    Click(Frac(0.5f, 0.5f));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_GT(Selected(), 0);
    const auto summary = [&] { return std::unique_ptr<VQ::FStroke::AttributeSummary>(Layer()->GetActiveAttributes()); };
    OneStepAndUndo([&] { QTest::mouseClick(Row().Button(1036), Qt::LeftButton); },
                   [&] {
                       EXPECT_EQ(summary()->direction, 3);
                       EXPECT_TRUE(Row().Button(1036)->GetSelected());
                       Shot("vertical");
                   });
    OneStepAndUndo([&] { QTest::mouseClick(Row().Button(1036), Qt::LeftButton); },
                   [&] {
                       EXPECT_EQ(summary()->direction, 0);
                       EXPECT_FALSE(Row().Button(1036)->GetSelected());
                   });
    OneStepAndUndo([&] { QTest::mouseClick(Row().Button(1037), Qt::LeftButton); },
                   [&] {
                       EXPECT_EQ(summary()->shapeMode, 1);
                       EXPECT_TRUE(Row().Button(1037)->GetSelected());
                       Shot("circular");
                   });
    // Nothing selected: nothing changes, the button stays as it was.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditDeselect));
    const int steps = Steps();
    QTest::mouseClick(Row().Button(1036), Qt::LeftButton);
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(Row().Button(1036)->GetSelected());
}

TEST_F(TextTools, FieldsKeepTheirOwnDialogs) {
    Open(1593);
    // A serial-number field, inserted through the Arrange menu.
    Frame().arrangeDialogRun = [](QDialog& dialog) {
        dialog.accept();
        return true;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertNumberField));
    ASSERT_TRUE(VQ::FStroke::HasUnitNamed(Layer(), "-number"));
    EXPECT_GT(Selected(), 0);
    int* opened = WatchTextDialogs();
    const std::vector<std::string> texts = Texts();
    QTest::mouseClick(Row().Button(1071), Qt::LeftButton);
    Choose(1069);
    DoubleClickOnly(Frac(0.5f, 0.5f));
    EXPECT_GT(Selected(), 0);
    EXPECT_EQ(*opened, 0);
    EXPECT_EQ(Texts(), texts);
    // Its own command still opens its own dialog.
    bool own = false;
    Frame().arrangeDialogRun = [&own](QDialog&) {
        own = true;
        return false;
    };
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kEditNumberField));
    Frame().RunCommand(cmd::kEditNumberField);
    EXPECT_TRUE(own);

    // An inserted field: nothing opens either.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditDeselect));
    delete Layer()->InsertString({40, 40}, "F", nullptr, "-insField", true, false);
    EXPECT_GT(Selected(), 0);
    QTest::mouseClick(Row().Button(1071), Qt::LeftButton);
    EXPECT_EQ(*opened, 0);
    watcher->stop();
}

TEST_F(TextTools, EditMenuOnTexts) {
    onPlatform = true;
    Open(1593);
    const auto sorted = [&] {
        std::vector<std::string> texts = Texts();
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    using List = std::vector<std::string>;
    // One text copied goes out as plain text too.
    Choose(1070);
    AnswerText("", "Lid");
    Click(Frac(0.3f, 0.3f));
    Choose(1069);
    ASSERT_TRUE(MenuItem(cmd::kEditSelectAll));
    ASSERT_TRUE(MenuItem(cmd::kEditCopy));
    std::unique_ptr<char[]> plain(VQ::VQGlobal::GetHost()->GetClipboardText(&Frame()));
    ASSERT_TRUE(plain);
    EXPECT_STREQ(plain.get(), "Lid");

    Choose(1070);
    AnswerText("", "Box");
    Click(Frac(0.6f, 0.6f));
    ASSERT_EQ(sorted(), (List{"Box", "Lid"}));
    Choose(1069);
    ASSERT_TRUE(MenuItem(cmd::kEditSelectAll));
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditDeselect)); }, [&] { EXPECT_EQ(Selected(), 0); });
    EXPECT_FALSE(Enabled(cmd::kEditClear));
    EXPECT_FALSE(Enabled(cmd::kEditCopy));
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditSelectAll)); }, [&] { EXPECT_GT(Selected(), 1); });
    EXPECT_FALSE(Enabled(cmd::kEditInvertSelection));

    // Both texts copied and pasted, then duplicated, each undone after.
    ASSERT_TRUE(MenuItem(cmd::kEditCopy));
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditPaste)); },
                   [&] { EXPECT_EQ(sorted(), (List{"Box", "Box", "Lid", "Lid"})); });
    Keys(Qt::Key_Z);
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditDuplicate)); },
                   [&] { EXPECT_EQ(sorted(), (List{"Box", "Box", "Lid", "Lid"})); });
    Keys(Qt::Key_Z);
    ASSERT_EQ(sorted(), (List{"Box", "Lid"}));
    // Cut takes both; with nothing left, clear is off and paste on.
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditCut)); },
                   [&] {
                       EXPECT_TRUE(Texts().empty());
                       EXPECT_FALSE(Enabled(cmd::kEditClear));
                       EXPECT_TRUE(Enabled(cmd::kEditPaste));
                   });
    Keys(Qt::Key_Z);
    ASSERT_EQ(sorted(), (List{"Box", "Lid"}));
    ASSERT_GT(Selected(), 1);
    Shot("edit_texts");
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditClear)); }, [&] { EXPECT_TRUE(Texts().empty()); });
}

// A raster selection and a copied picture left from the background: in the
// shape layer the picture pastes as a picture figure and the raster cut,
// copy, clear and duplicate stay off until a figure is picked; the text
// layer takes no picture.
TEST_F(VectorTools, RasterLeftoversInTheFigureLayers) {
    onPlatform = true;
    Open(1590);
    Keys(Qt::Key_A);
    VQ::FBitmapRoot* root = label->tree;
    ASSERT_TRUE(root->HasSelection());
    Keys(Qt::Key_C);
    ASSERT_TRUE(Enabled(cmd::kEditCut));

    Frame().ModePane()->Button(1592)->click();
    Choose(1061);
    for (int id : {cmd::kEditCut, cmd::kEditCopy, cmd::kEditClear, cmd::kEditDuplicate, cmd::kEditInvertSelection,
                   cmd::kEditDeselect})
        EXPECT_FALSE(Enabled(id)) << id;
    const int steps = Steps();
    Keys(Qt::Key_X);
    EXPECT_EQ(Steps(), steps);
    OneStepAndUndo([&] { ASSERT_TRUE(MenuItem(cmd::kEditPaste)); },
                   [&] {
                       EXPECT_EQ(Units(), 1);
                       EXPECT_EQ(Selected(), 1);
                       EXPECT_TRUE(Enabled(cmd::kEditCut));
                       Shot("pasted_picture");
                   });
    EXPECT_EQ(root->ActiveChildren().Count(), 0);
    EXPECT_TRUE(root->HasSelection());

    Frame().ModePane()->Button(1593)->click();
    EXPECT_FALSE(Enabled(cmd::kEditPaste));
    EXPECT_FALSE(Enabled(cmd::kEditCut));
}

}  // namespace vector_tools_reach_test
