// The Arrange menu, the object menu of the view, the serial-number field and
// the grid and snap switches through the real frame, its menu bar, its view
// and the dialogs they open (driven through their widgets): each command's
// rule, its one undo step on the current label, and undo giving the label
// back byte for byte; and the menu bar each editing mode shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/commands/arrange_ids.h"
#include "app/frame/command_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/tests/label_bytes_test_support.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "app/furniture/tool_bar.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "ui/cache_view_pinsel.h"
#include "ui/controls/custom_slider.h"
#include "ui/testing/control_events.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/tool_button.h"
#include "dialogs/arrange_dlgs.h"
#include "dialogs/bitmap_frame_dlg.h"
#include "dialogs/grid_dlg.h"
#include "dialogs/mesh_pattern_dlg.h"
#include "dialogs/number_field_dlg.h"
#include "dialogs/position_dlgs.h"
#include "files/stamp_dialog.h"
#include "files/testing/file_select_clicks.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/units.h"
#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/commands.h"
#include "engine/tools/compositions.h"
#include "engine/tools/drafter.h"
#include "engine/tools/input_styles.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "ui/qt_text.h"

namespace arrange_frame_test {

using namespace app_testing;
using Box = VQ::TmpRect<float>;

template <class D>
D* Find(QDialog& dialog, int id) {
    return dialog.findChild<D*>(QString::number(id));
}

class ArrangeFrame : public ShellTest {
protected:
    void TearDown() override {
        if (app && app->MainFrame()) Frame().arrangeDialogRun = nullptr;
        ShellTest::TearDown();
    }
    // A new sheet in the window, in the mode.
    void OpenSheet(int mode) {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(1100, 760);
        Frame().show();
        Frame().SetEditMode(mode);
        Frame().Relayout();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree && label->tree->GetChildCount() > 3);
    }
    VQ::FStroke::Basis* Vectors() { return VectorContent(label->tree->GetChild(2)); }
    // A line drawn with the shape layer's line tool from (x, y) to
    // (x + w, y + h), outlined in the tool's colour and width; the select
    // tool's click on empty ground leaves it unpicked.
    VQ::FStroke::UnitBez* NewPath(float x, float y, float w, float h) {
        QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1062), Qt::LeftButton);
        Drag(QPointF(x, y), QPointF(x + w, y + h));
        VQ::FStroke::UnitBez* drawn = nullptr;
        for (VQ::FStroke::Base* b = Vectors()->First(); b; b = Vectors()->After(b))
            if (b->Kind() == VQ::FStroke::KindUnitBez) drawn = static_cast<VQ::FStroke::UnitBez*>(b);
        EXPECT_NE(drawn, nullptr);
        EXPECT_TRUE(std::find(paths.begin(), paths.end(), drawn) == paths.end()) << "the line tool drew nothing";
        EXPECT_NE(drawn ? drawn->GetAttribute(0) : nullptr, nullptr);
        paths.push_back(drawn);
        ChooseSelectTool();
        Click(EmptyGround());
        if (drawn) {
            EXPECT_FALSE(IsPicked(drawn));
        }
        Render();
        return drawn;
    }
    // The select tool of the mode's row, chosen by its button.
    void ChooseSelectTool() {
        const int button = Frame().State().editMode == mode::kText ? 1069 : 1061;
        QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(button), Qt::LeftButton);
        ASSERT_NE(Frame().Pinsel().drafter, nullptr);
        ASSERT_NE(Frame().Pinsel().drafter->command, nullptr);
    }
    // The engine's vector layer, the one the select tool picks in.
    VQ::FStroke::Basis* Picking() { return Frame().Pinsel().drafter->layer; }
    int PickedUnits() {
        Picking()->RebuildSelectionLists();
        return Picking()->ActiveUnits().Count();
    }
    // Picks the paths with the select tool: a click on empty ground drops
    // the selection, a click on each path's middle picks it, with Shift
    // held from the second on.
    void Pick(std::initializer_list<VQ::FStroke::UnitBez*> units) {
        ChooseSelectTool();
        Click(EmptyGround());
        bool shift = false;
        for (VQ::FStroke::UnitBez* u : units) {
            const Box r = BoxOf(u);
            Click(ClientOf((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2), shift ? Qt::ShiftModifier : Qt::NoModifier);
            if (!shift) Key(QEvent::KeyPress, Qt::Key_Shift);
            shift = true;
        }
        if (shift) Key(QEvent::KeyRelease, Qt::Key_Shift);
        for (VQ::FStroke::UnitBez* u : units) EXPECT_TRUE(IsPicked(u));
        // What the view draws settles caches kept in the label's bytes.
        Render();
    }
    bool IsPicked(VQ::FStroke::Base* unit) {
        Picking()->RebuildSelectionLists();
        for (VQ::FStroke::Base* b : Picking()->ActiveUnits())
            if (b == unit) return true;
        return false;
    }
    // Picks what lies inside the box with a band dragged round it.
    void PickInside(const Box& r) {
        ChooseSelectTool();
        Click(EmptyGround());
        Drag(QPointF(r.x1 - 6, r.y1 - 6), QPointF(r.x2 + 6, r.y2 + 6));
        Render();
    }
    // A label point no test puts a figure on.
    QPoint EmptyGround() { return ClientOf(label->tree->width * 0.97f, label->tree->height * 0.97f); }
    // The bounds of the layer's units.
    static Box UnitBounds(VQ::FStroke::Basis* layer) {
        Box all(1e9f, 1e9f, -1e9f, -1e9f);
        for (VQ::FStroke::Base* b = layer->First(); b; b = layer->After(b)) {
            if (!b->IsUnit()) continue;
            const Box r = b->GetBounds().Normalized();
            all = {std::min(all.x1, r.x1), std::min(all.y1, r.y1), std::max(all.x2, r.x2), std::max(all.y2, r.y2)};
        }
        return all;
    }
    static Box BoxOf(VQ::FStroke::UnitBez* u) {
        const auto a = u->GetPoint(0)->GetPosition(0), b = u->GetPoint(3)->GetPosition(0);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    std::vector<Box> Boxes() {
        std::vector<Box> out;
        for (auto* u : paths) out.push_back(BoxOf(u));
        return out;
    }
    std::vector<std::uint8_t> LabelBytes() { return LabelArchiveBytes(label); }
    int Steps() { return label->undo.UndoCount(); }
    // Runs the command: exactly one more undo step, then undo gives the
    // label back byte for byte; what it did is checked in between.
    template <class Check>
    void RunOneStepAndUndo(int id, Check check) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(Frame().IsCommandEnabled(id));
        const std::vector<std::uint8_t> before = LabelBytes();
        const int steps = Steps();
        ASSERT_TRUE(Frame().RunCommand(id));
        EXPECT_EQ(Steps(), steps + 1);
        EXPECT_NE(LabelBytes(), before);
        check();
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        ExpectSameBytes(LabelBytes(), before);
    }
    static void ExpectSameBytes(const std::vector<std::uint8_t>& after, const std::vector<std::uint8_t>& before) {
        ExpectSameLabelBytes(after, before);
    }
    // The dialog the next command opens is driven by drive, then OK (or
    // Cancel when drive answers false); shown records its class.
    template <class D>
    void Answer(std::function<bool(D&)> drive) {
        Frame().arrangeDialogRun = [this, drive](QDialog& dialog) {
            auto* typed = dynamic_cast<D*>(&dialog);
            EXPECT_NE(typed, nullptr);
            if (!typed) return false;
            dialog.show();
            ++dialogsShown;
            if (!drive(*typed)) {
                dialog.reject();
                return false;
            }
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        };
    }
    QPoint ClientOf(float x, float y) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(layout.OriginX() + (x + 0.5f) * layout.appliedZoom),
                      static_cast<int>(layout.OriginY() + (y + 0.5f) * layout.appliedZoom));
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ViewMouse(type, at, held, mods);
    }
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, mods);
    }
    // The test's engine host stands in for the platform's key translation.
    void Key(QEvent::Type type, int key) {
        host.translatedKey = key == Qt::Key_Shift ? VQ::Pinsel::kKeyShift : 0;
        QKeyEvent event(type, key, type == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(Frame().View(), &event);
    }
    void Drag(QPointF from, QPointF to) {
        Mouse(QEvent::MouseButtonPress, ClientOf(from.x(), from.y()), Qt::LeftButton);
        Mouse(QEvent::MouseMove, ClientOf((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), Qt::LeftButton);
        Mouse(QEvent::MouseMove, ClientOf(to.x(), to.y()), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, ClientOf(to.x(), to.y()), Qt::NoButton);
    }

    CLabelBitmap* label = nullptr;
    std::vector<VQ::FStroke::UnitBez*> paths;
    int dialogsShown = 0;
};

// ---- the menu bar of each mode -----------------------------------------------------------

TEST_F(ArrangeFrame, EachModeShowsItsMenuResource) {
    OpenSheet(mode::kBackground);
    CMainFrame& frame = Frame();
    CMenuDlgBar* bar = frame.MenuBar();
    const auto titles = [bar] {
        std::vector<std::string> out;
        for (const auto& item : bar->Layout().Items()) out.push_back(item.text.toStdString());
        return out;
    };
    struct Case {
        int mode, resource;
        std::vector<std::string> menus;
    };
    const std::vector<std::string> vectorBar{"ﾌｧｲﾙ(&F)", "編集(&E)", "表示(&V)", "挿入(&I)", "ｱﾚﾝｼﾞ(&A)", "ﾍﾙﾌﾟ(&H)"};
    const Case cases[] = {
        {mode::kBackground, 128,
         {"ﾌｧｲﾙ(&F)", "編集(&E)", "表示(&V)", "挿入(&I)", "ｱﾚﾝｼﾞ(&A)", "ﾌｨﾙﾀ(&L)", "ﾍﾙﾌﾟ(&H)"}},
        {mode::kFrame, 128,
         {"ﾌｧｲﾙ(&F)", "編集(&E)", "表示(&V)", "挿入(&I)", "ｱﾚﾝｼﾞ(&A)", "ﾌｨﾙﾀ(&L)", "ﾍﾙﾌﾟ(&H)"}},
        {mode::kShape, 248, vectorBar},
        {mode::kText, 222, vectorBar},
        {mode::kStartScreen, 231, {"ﾌｧｲﾙ(&F)", "ﾍﾙﾌﾟ(&H)"}},
    };
    QAction* flip = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const bool rebuilt = bar->MenuResource() != c.resource;
        QAction* firstBefore = bar->actions().isEmpty() ? nullptr : bar->actions().front();
        frame.SetEditMode(c.mode);
        EXPECT_EQ(bar->MenuResource(), c.resource);
        EXPECT_EQ(titles(), c.menus);
        if (!rebuilt) {
            EXPECT_EQ(bar->actions().front(), firstBefore) << "same resource: the bar stays";
        }
        const bool objects = c.resource == 248 || c.resource == 222;
        EXPECT_EQ(frame.ShownAction(cmd::kAlignObjects) != nullptr, objects);
        EXPECT_EQ(frame.ShownAction(cmd::kBitmapFrameSet) != nullptr, c.resource == 248);
        EXPECT_EQ(frame.ShownAction(cmd::kMeshTransform) != nullptr, c.resource == 222);
        EXPECT_EQ(frame.ShownAction(cmd::kEditNumberField) != nullptr, c.resource == 222);
        EXPECT_EQ(frame.ShownAction(cmd::kInsertNumberField) != nullptr, c.resource != 231);
        EXPECT_EQ(frame.ShownAction(cmd::kViewGrid) != nullptr, c.resource != 231);
        if (c.resource != 231) {
            ASSERT_NE(frame.ShownAction(cmd::kFlipVertical), nullptr);
            // Each resource has items of its own.
            if (rebuilt) {
                EXPECT_NE(frame.ShownAction(cmd::kFlipVertical), flip);
            }
            flip = frame.ShownAction(cmd::kFlipVertical);
        }
        frame.UpdateCommandUi();
        Render();
        furniture_testing::SaveGrab(frame, QString("arrange_menu_bar_%1").arg(c.mode));
    }
    // Action falls back on the other resources; the keep-shape item reads by its bar.
    EXPECT_EQ(frame.ShownAction(cmd::kFlipVertical), nullptr);
    EXPECT_NE(frame.Action(cmd::kFlipVertical), nullptr);
    frame.SetEditMode(mode::kShape);
    EXPECT_EQ(frame.ShownAction(cmd::kKeepShape)->text().toStdString(), "画像ｻｲｽﾞの初期化(&O)");
    frame.SetEditMode(mode::kText);
    EXPECT_EQ(frame.ShownAction(cmd::kKeepShape)->text().toStdString(), "文字形状の維持OFF(&O)");

    // The Arrange popup opened from the bar in the figure mode, grabbed; its
    // grid item toggles the snap through the View menu's click.
    frame.SetEditMode(mode::kShape);
    const auto& items = bar->Layout().Items();
    QTest::mouseClick(bar, Qt::LeftButton, {}, items[4].rect.center());
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    furniture_testing::SaveGrab(*popup, "arrange_menu_figure");
    EXPECT_FALSE(frame.ShownAction(cmd::kAlignObjects)->isEnabled());  // nothing selected
    popup->close();
    QTest::mouseClick(bar, Qt::LeftButton, {}, items[2].rect.center());
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAction* snap = frame.ShownAction(cmd::kViewSnap);
    ASSERT_TRUE(snap && snap->isEnabled() && !snap->isChecked());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(snap).center());
    EXPECT_TRUE(frame.CacheView().Snap());
    EXPECT_TRUE(frame.IsCommandChecked(cmd::kViewSnap));

    // The keys reach the bar shown, never the resources kept aside: Alt
    // alone, then Alt + A opens the shown bar's Arrange menu.
    frame.activateWindow();
    QApplication::setActiveWindow(&frame);
    QWidget* focus = frame.View();
    focus->setFocus();
    QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(focus, Qt::Key_Alt);
    EXPECT_EQ(bar->HotItem(), 0);
    QTest::keyClick(bar, Qt::Key_Escape);
    QTest::keyClick(focus, Qt::Key_A, Qt::AltModifier);
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->actions().contains(frame.ShownAction(cmd::kBitmapFrameSet)) ||
                popup->actions().contains(frame.ShownAction(cmd::kAlignObjects)));
    popup->close();
}

// ---- object commands on vector units ------------------------------------------------------

TEST_F(ArrangeFrame, EnableRulesCountObjectsAndNeedAVectorTool) {
    OpenSheet(mode::kShape);
    VQ::FStroke::UnitBez* a = NewPath(10, 10, 20, 10);
    // Nothing picked: the commands on the label's figures only.
    ChooseSelectTool();
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kAlignInLabel));
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kBringToFront));
    // One figure picked with the shape layer's select tool.
    Pick({a});
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kAlignObjects));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kAlignInLabel));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kCentreOnLabel));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kBringToFront));
    VQ::FStroke::UnitBez* b = NewPath(50, 40, 10, 20);
    VQ::FStroke::UnitBez* c = NewPath(60, 45, 10, 20);
    b->InsertInPathAfter(c);
    Pick({a, b});
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kAlignObjects));
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kDistributeObjects)) << "two units of one path count once";
    VQ::FStroke::UnitBez* d = NewPath(120, 5, 30, 30);
    Pick({a, b, d});
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kDistributeObjects));
    // A drawing tool is a vector command too; a raster layer's tool is none.
    QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1066), Qt::LeftButton);
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kDistributeObjects));
    Frame().SetEditMode(mode::kBackground);
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kAlignObjects));
    Frame().SetEditMode(mode::kShape);
    Pick({a, b, d});
    // Never: the barcode and merge items; not in the whole-sheet display.
    for (int id : {cmd::kArrangeBarcode, cmd::kArrangeBarcodeEdit, cmd::kArrangeMergeField,
                   cmd::kArrangeMergeFieldEdit})
        EXPECT_FALSE(Frame().IsCommandEnabled(id)) << id;
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    for (int id : {cmd::kAlignObjects, cmd::kAlignInLabel, cmd::kFlipVertical, cmd::kViewGrid, cmd::kViewSnap,
                   cmd::kInsertNumberField})
        EXPECT_FALSE(Frame().IsCommandEnabled(id)) << id;
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kAlignObjects));
}

TEST_F(ArrangeFrame, EveryAlignAndDistributeCodeThroughItsDialog) {
    OpenSheet(mode::kShape);
    VQ::FStroke::UnitBez* a = NewPath(10, 10, 20, 10);
    VQ::FStroke::UnitBez* b = NewPath(50, 40, 10, 20);
    VQ::FStroke::UnitBez* c = NewPath(120, 5, 30, 30);
    Pick({a, b, c});
    const int W = label->tree->width, H = label->tree->height;
    struct Case {
        int command, code;
        double margin;
    };
    std::vector<Case> cases;
    for (int code = 1; code <= 6; ++code) cases.push_back({cmd::kAlignObjects, code, 0});
    for (int code = 7; code <= 10; ++code) cases.push_back({cmd::kDistributeObjects, code, 0});
    for (int code = 1; code <= 6; ++code) cases.push_back({cmd::kAlignInLabel, code, 5});
    for (int code = 7; code <= 10; ++code) cases.push_back({cmd::kDistributeInLabel, code, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " code " << c.code);
        const int first = c.code <= 6 ? 1 : 7;
        Answer<CPosArrangeDlg>([&](CPosArrangeDlg& dialog) {
            // The buttons are numbered by code from the dialog's first one.
            QAbstractButton* button = dialog.Button(c.code - first);
            QTest::mouseClick(button, Qt::LeftButton);
            if (dialog.choice.kind->withMargin) {
                const auto edits = dialog.findChildren<QLineEdit*>();
                EXPECT_EQ(edits.size(), 1);
                edits.front()->setText(QString::number(c.margin));
            }
            return true;
        });
        RunOneStepAndUndo(c.command, [&] {
            const std::vector<Box> after = Boxes();
            const auto same = [&](auto value) {
                for (const Box& r : after) EXPECT_NEAR(value(r), value(after[0]), 0.01);
            };
            const bool inLabel = c.command == cmd::kAlignInLabel;
            switch (c.code) {
            case 1:
                same([](const Box& r) { return r.y1; });
                if (inLabel) {
                    EXPECT_NEAR(after[0].y1, 35.0f, 0.01);
                }  // 5 mm: 35.43 pixels, truncated
                break;
            case 2:
                same([](const Box& r) { return r.y2; });
                if (inLabel) {
                    EXPECT_NEAR(after[0].y2, H - 35.0f, 0.01);
                }
                break;
            case 3:
                same([](const Box& r) { return r.x1; });
                if (inLabel) {
                    EXPECT_NEAR(after[0].x1, 35.0f, 0.01);
                }
                break;
            case 4:
                same([](const Box& r) { return r.x2; });
                if (inLabel) {
                    EXPECT_NEAR(after[0].x2, W - 35.0f, 0.01);
                }
                break;
            case 5: same([](const Box& r) { return r.y1 + r.y2; }); break;
            case 6: same([](const Box& r) { return r.x1 + r.x2; }); break;
            default: {
                // Equal gaps or centre distances along the code's axis.
                const bool vertical = c.code == 7 || c.code == 9;
                const bool centres = c.code >= 9;
                std::vector<Box> sorted = after;
                std::sort(sorted.begin(), sorted.end(), [&](const Box& l, const Box& r) {
                    return vertical ? l.y1 + l.y2 < r.y1 + r.y2 : l.x1 + l.x2 < r.x1 + r.x2;
                });
                const auto gap = [&](const Box& l, const Box& r) {
                    if (centres) return vertical ? (r.y1 + r.y2 - l.y1 - l.y2) / 2 : (r.x1 + r.x2 - l.x1 - l.x2) / 2;
                    return vertical ? r.y1 - l.y2 : r.x1 - l.x2;
                };
                EXPECT_NEAR(gap(sorted[0], sorted[1]), gap(sorted[1], sorted[2]), 0.01);
            }
            }
        });
    }
    // The last choice comes back at the next opening; Cancel changes nothing.
    const int steps = Steps();
    Answer<CPosArrangeDlg>([](CPosArrangeDlg& dialog) {
        EXPECT_TRUE(dialog.Button(3)->isChecked());  // code 10 of the in-label distribution
        return false;
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kDistributeInLabel));
    EXPECT_EQ(Steps(), steps);
    // Centre on the label: no dialog.
    dialogsShown = 0;
    RunOneStepAndUndo(cmd::kCentreOnLabel, [&] {
        float x1 = 1e9f, x2 = -1e9f;
        for (const Box& r : Boxes()) x1 = std::min(x1, r.x1), x2 = std::max(x2, r.x2);
        EXPECT_NEAR((x1 + x2) / 2, W / 2.0f, 0.01);
    });
    EXPECT_EQ(dialogsShown, 0);
}

TEST_F(ArrangeFrame, OrderLockFlipTurnScaleAndSlantOnVectorUnits) {
    OpenSheet(mode::kShape);
    VQ::FStroke::UnitBez* a = NewPath(40, 30, 30, 10);
    VQ::FStroke::UnitBez* b = NewPath(60, 50, 10, 20);
    // Where a unit stands in the layer's drawing order.
    const auto place = [&](VQ::FStroke::Base* u) {
        int i = 0;
        for (VQ::FStroke::Base* o = Vectors()->First(); o && o != u; o = Vectors()->After(o)) ++i;
        return i;
    };
    ASSERT_LT(place(a), place(b));
    Pick({a});
    RunOneStepAndUndo(cmd::kBringToFront, [&] { EXPECT_GT(place(a), place(b)); });
    Pick({b});
    RunOneStepAndUndo(cmd::kSendToBack, [&] { EXPECT_LT(place(b), place(a)); });
    Pick({a, b});
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kLockOff));
    RunOneStepAndUndo(cmd::kLockOn, [&] { EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kLockOff)); });
    ASSERT_TRUE(Frame().RunCommand(cmd::kLockOn));
    RunOneStepAndUndo(cmd::kLockOff, [&] { EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kLockOff)); });
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));  // the lock
    Pick({a, b});

    const Box a0 = BoxOf(a), b0 = BoxOf(b);
    const auto centreX = [](const Box& r) { return (r.x1 + r.x2) / 2; };
    // The selection's centre, from where the mouse put the ends.
    const float middle = (std::min(a0.x1, b0.x1) + std::max(a0.x2, b0.x2)) / 2;
    RunOneStepAndUndo(cmd::kFlipHorizontal, [&] {
        // Mirrored about the selection's centre: a's left end goes right.
        EXPECT_NEAR(centreX(BoxOf(a)) - middle, middle - centreX(a0), 0.01);
        EXPECT_FLOAT_EQ(BoxOf(a).y1, a0.y1);
    });
    RunOneStepAndUndo(cmd::kFlipVertical, [&] { EXPECT_FLOAT_EQ(centreX(BoxOf(a)), centreX(a0)); });
    for (int id : {cmd::kRotateRight90, cmd::kRotateLeft90}) {
        RunOneStepAndUndo(id, [&] {
            // A quarter turn: the wide path stands upright.
            EXPECT_NEAR(BoxOf(a).x2 - BoxOf(a).x1, a0.y2 - a0.y1, 0.01);
            EXPECT_NEAR(BoxOf(a).y2 - BoxOf(a).y1, a0.x2 - a0.x1, 0.01);
        });
    }
    RunOneStepAndUndo(cmd::kRotate180, [&] {
        EXPECT_NEAR(BoxOf(a).x2 - BoxOf(a).x1, a0.x2 - a0.x1, 0.01);
        EXPECT_NEAR(centreX(BoxOf(b)) - middle, middle - centreX(b0), 0.01);
    });
    Answer<CArrangeRotDlg>([](CArrangeRotDlg& dialog) {
        EXPECT_EQ(Find<QLineEdit>(dialog, CArrangeRotDlg::kAngle)->text().toDouble(), 45.0);
        Find<QLineEdit>(dialog, CArrangeRotDlg::kAngle)->setText("90");
        return true;
    });
    RunOneStepAndUndo(cmd::kRotateByAngle,
                      [&] { EXPECT_NEAR(BoxOf(a).x2 - BoxOf(a).x1, a0.y2 - a0.y1, 0.05); });
    // Scale by ratio in percent on vector units: 200 % wide, 100 % high.
    Answer<CArrangeZoonDlg>([](CArrangeZoonDlg& dialog) {
        // The engine's 180 pixels per inch, as in the raster modes; only the
        // percents can be typed.
        EXPECT_EQ(dialog.model.m_dpi, 180);
        EXPECT_FALSE(Find<QWidget>(dialog, CArrangeZoonDlg::kUnit)->isEnabled());
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/arrange_scale_by_ratio_shape.png");
        Find<QCheckBox>(dialog, CArrangeZoonDlg::kKeepAspect)->setChecked(false);
        Find<QLineEdit>(dialog, CArrangeZoonDlg::kWidthPercent)->setText("200");
        return true;
    });
    RunOneStepAndUndo(cmd::kScaleByRatio, [&] {
        EXPECT_NEAR(BoxOf(a).x2 - BoxOf(a).x1, 2 * (a0.x2 - a0.x1), 0.05);
        EXPECT_NEAR(BoxOf(a).y2 - BoxOf(a).y1, a0.y2 - a0.y1, 0.05);
    });
    // 100 % by 100 %: nothing, no step.
    Answer<CArrangeZoonDlg>([](CArrangeZoonDlg&) { return true; });
    const int steps = Steps();
    ASSERT_TRUE(Frame().RunCommand(cmd::kScaleByRatio));
    EXPECT_EQ(Steps(), steps);
    // The interactive ones hand the engine an action that takes the mouse.
    for (int id : {cmd::kFreeRotate, cmd::kScale, cmd::kSlant}) {
        ASSERT_TRUE(Frame().IsCommandEnabled(id)) << id;
        ASSERT_TRUE(Frame().RunCommand(id)) << id;
        EXPECT_NE(Frame().Pinsel().CurrentAid(), nullptr) << id;
        Frame().Pinsel().RunAid(nullptr, 0);
    }
}

// ---- raster content ---------------------------------------------------------------------

TEST_F(ArrangeFrame, RasterSelectionFlipsTurnsScalesAndSlants) {
    OpenSheet(mode::kBackground);
    const int W = label->tree->width, H = label->tree->height;
    // A red patch in the upper left quarter of the background, painted with
    // the brush of the layer's tool row.
    CCommandBar& bar = *Frame().CommandBar();
    bar.SetDrawColour(VQ::WRGBColor(0xFFFF, 0, 0));
    QTest::mouseClick(bar.SelectPane()->Button(1006), Qt::LeftButton);
    bar.SoftBrush().SetSize(16);
    bar.SoftBrush().SetHardness(100);
    QTest::mouseClick(bar.SelectPane()->Button(1007), Qt::LeftButton);
    QTest::mouseClick(bar.SelectPane()->Button(1006), Qt::LeftButton);
    Drag(QPointF(W * 0.15, H * 0.2), QPointF(W * 0.25, H * 0.2));
    const auto redAt = [&](float x, float y) {
        Render();
        const QRgb c = GrabView().pixel(ClientOf(x, y));
        return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
    };
    ASSERT_TRUE(redAt(W * 0.2f, H * 0.2f));
    // Nothing selected: nothing to transform.
    for (int id : {cmd::kFlipHorizontal, cmd::kRotate180, cmd::kScale, cmd::kSlant, cmd::kScaleByRatio})
        EXPECT_FALSE(Frame().IsCommandEnabled(id)) << id;
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditSelectAll));
    RunOneStepAndUndo(cmd::kFlipHorizontal, [&] {
        EXPECT_TRUE(redAt(W * 0.8f, H * 0.2f));
        EXPECT_FALSE(redAt(W * 0.2f, H * 0.2f));
    });
    EXPECT_TRUE(redAt(W * 0.2f, H * 0.2f));
    RunOneStepAndUndo(cmd::kFlipVertical, [&] { EXPECT_TRUE(redAt(W * 0.2f, H * 0.8f)); });
    RunOneStepAndUndo(cmd::kRotate180, [&] { EXPECT_TRUE(redAt(W * 0.8f, H * 0.8f)); });
    Frame().View()->SetZoom(1.0f);
    // Scale by ratio in pixels: the dialog shows the selection's size.
    Answer<CArrangeZoonDlg>([&](CArrangeZoonDlg& dialog) {
        EXPECT_EQ(dialog.model.m_origWidth, W);
        EXPECT_EQ(dialog.model.m_origHeight, H);
        Find<QLineEdit>(dialog, CArrangeZoonDlg::kWidthPercent)->setText("50");
        return true;
    });
    RunOneStepAndUndo(cmd::kScaleByRatio, [] {});
    // The slant takes the mouse: a click inside its frame applies it as it
    // stands, one step, undone exactly. (A window activation change arriving
    // while the edit polls its input waits until the edit is over.)
    std::vector<std::uint8_t> before = LabelBytes();
    int steps = Steps();
    ASSERT_TRUE(Frame().RunCommand(cmd::kSlant));
    ASSERT_NE(Frame().Pinsel().CurrentAid(), nullptr);
    Mouse(QEvent::MouseButtonPress, ClientOf(W * 0.5f, H * 0.5f), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, ClientOf(W * 0.5f, H * 0.5f), Qt::NoButton);
    for (int i = 0; i < 50 && Frame().Pinsel().CurrentAid(); ++i) Frame().OnSelectionTick();
    EXPECT_EQ(Frame().Pinsel().CurrentAid(), nullptr);
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    ExpectSameBytes(LabelBytes(), before);
    // Given up before any drag it leaves no step.
    steps = Steps();
    ASSERT_TRUE(Frame().RunCommand(cmd::kSlant));
    ASSERT_NE(Frame().Pinsel().CurrentAid(), nullptr);
    Frame().Pinsel().RunAid(nullptr, 0);
    EXPECT_EQ(Steps(), steps);
    ExpectSameBytes(LabelBytes(), before);
}

// ---- serial-number field ----------------------------------------------------------------

TEST_F(ArrangeFrame, NumberFieldInsertedAndEdited) {
    OpenSheet(mode::kBackground);
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kInsertNumberField));
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kEditNumberField));
    // Cancelled: the text layer all the same, nothing inserted.
    Answer<CNumberFieldDlg>([](CNumberFieldDlg&) { return false; });
    const int steps = Steps();
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertNumberField));
    EXPECT_EQ(Frame().State().editMode, mode::kText);
    EXPECT_EQ(Frame().MenuBar()->MenuResource(), 222);
    EXPECT_EQ(Steps(), steps);
    VQ::FStroke::Basis* texts = VectorContent(label->tree->GetChild(3));
    EXPECT_FALSE(VQ::FStroke::HasUnitNamed(texts, "-number"));

    Answer<CNumberFieldDlg>([](CNumberFieldDlg& dialog) {
        Find<QLineEdit>(dialog, CNumberFieldDlg::kStart)->setText("7");
        Find<QLineEdit>(dialog, CNumberFieldDlg::kDigits)->setText("3");
        return true;
    });
    Render();
    const QImage emptyView = GrabView();
    const std::vector<std::uint8_t> empty = LabelBytes();
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertNumberField));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(VQ::FStroke::HasUnitNamed(texts, "-number"));
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kEditNumberField));
    Render();
    furniture_testing::SaveGrab(Frame(), "arrange_number_field");

    // Edited once picked with the select tool: the dialog opens with the
    // field's settings.
    ChooseSelectTool();
    Click(EmptyGround());
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kEditNumberField));
    PickInside(UnitBounds(texts));
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kEditNumberField));
    const std::vector<std::uint8_t> inserted = LabelBytes();
    Answer<CNumberFieldDlg>([](CNumberFieldDlg& dialog) {
        EXPECT_EQ(Find<QLineEdit>(dialog, CNumberFieldDlg::kStart)->text(), "7");
        EXPECT_EQ(Find<QLineEdit>(dialog, CNumberFieldDlg::kDigits)->text(), "3");
        Find<QLineEdit>(dialog, CNumberFieldDlg::kStart)->setText("12");
        return true;
    });
    RunOneStepAndUndo(cmd::kEditNumberField, [] {});
    ExpectSameBytes(LabelBytes(), inserted);
    // Undone (the picks too): no object, the label looks and is as before.
    while (Steps() > steps) ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(texts->First(), nullptr);
    Render();
    EXPECT_EQ(GrabView(), emptyView);
    ExpectSameBytes(LabelBytes(), empty);
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kEditNumberField));
}

// ---- text units, pictures and pictures along the edge --------------------------------------

TEST_F(ArrangeFrame, TextUnitKeepShapeAdvanceAndMeshAreOneStepEach) {
    OpenSheet(mode::kText);
    Answer<CNumberFieldDlg>([](CNumberFieldDlg&) { return true; });
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertNumberField));
    // The text picked with the text layer's select tool, by a band round it.
    ChooseSelectTool();
    Click(EmptyGround());
    EXPECT_EQ(PickedUnits(), 0);
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kMeshTransform));
    PickInside(UnitBounds(VectorContent(label->tree->GetChild(3))));
    ASSERT_EQ(PickedUnits(), 1);
    // A new text keeps its shape: the item switches that off, unchecked.
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kKeepShape));
    EXPECT_FALSE(Frame().IsCommandChecked(cmd::kKeepShape));
    RunOneStepAndUndo(cmd::kKeepShape, [&] {
        EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kKeepShape));
        EXPECT_TRUE(Frame().IsCommandChecked(cmd::kKeepShape));
    });
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kReverseAdvanceOn));
    RunOneStepAndUndo(cmd::kReverseAdvanceOn, [&] { EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kReverseAdvanceOff)); });
    Answer<MeshPtnDlg>([](MeshPtnDlg& dialog) {
        QTest::mouseClick(Find<QRadioButton>(dialog, MeshPtnDlg::kDeform), Qt::LeftButton);
        return true;
    });
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kMeshTransform));
    RunOneStepAndUndo(cmd::kMeshTransform, [&] {
        Render();
        furniture_testing::SaveGrab(Frame(), "arrange_mesh_text");
    });
    // Not in the figure layer's menu; there the item resets pictures.
    Frame().SetEditMode(mode::kShape);
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kMeshTransform));
}

TEST_F(ArrangeFrame, PictureSizeResetIsOneStepOfTwoActions) {
    OpenSheet(mode::kShape);
    std::unique_ptr<VQ::FBitmap> picture(VQ::FBitmap::CreateNBit(10, 10, 0, 8, nullptr));
    delete Vectors()->InsertBitmap({60, 60}, picture.get(), true, false);
    delete Vectors()->SetUnitsCrct(false, false);
    PickInside(UnitBounds(Vectors()));
    Vectors()->RebuildSelectionLists();
    ASSERT_EQ(Vectors()->ActiveUnits().Count(), 1);
    VQ::FStroke::Base* unit = Vectors()->ActiveUnits()[0];
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kKeepShape));
    EXPECT_FALSE(Frame().IsCommandChecked(cmd::kKeepShape));
    const std::vector<std::uint8_t> before = LabelBytes();
    const int steps = Steps();
    ASSERT_TRUE(Frame().RunCommand(cmd::kKeepShape));
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    ExpectSameBytes(LabelBytes(), before);
    Vectors()->RebuildSelectionLists();
    ASSERT_EQ(Vectors()->ActiveUnits().Count(), 1);
    EXPECT_EQ(Vectors()->ActiveUnits()[0], unit);
}

TEST_F(ArrangeFrame, PicturesAlongTheEdgeSetAndClearedAsOneStepEach) {
    OpenSheet(mode::kShape);
    // An outlined, unfilled path, as the line tool draws it: what pictures
    // can go along.
    VQ::FStroke::UnitBez* path = NewPath(20, 20, 120, 60);
    Pick({path});
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kBitmapFrameSet));
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kBitmapFrameClear));
    // The picture comes from the stamp thumbnails, one picture only.
    const std::filesystem::path stamps = *platform::ToRealPath(app->StampFolder + "edge\\");
    std::filesystem::create_directories(stamps);
    QImage dot(8, 8, QImage::Format_RGB32);
    dot.fill(QColor(0, 0, 255));
    ASSERT_TRUE(dot.save(QString::fromStdString((stamps / "edge.png").string()), "PNG"));
    int stampDialogs = 0;
    Frame().insertStampsRun = [&](CFileSelectDlg5& dialog) {
        ++stampDialogs;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "画像ﾌｧｲﾙの選択");
        EXPECT_EQ(dialog.Frame().List()->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_TRUE(dialog.Frame().WaitForThumbnails());
        EXPECT_GE(dialog.Frame().List()->count(), 1);
        files_testing::ClickItem(dialog.Frame(), 0);
        furniture_testing::SaveGrab(dialog, "arrange_bitmap_frame_stamps");
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    // Cancelled: nothing.
    const int steps = Steps();
    Answer<CBitmapFrameDlg>([](CBitmapFrameDlg&) { return false; });
    ASSERT_TRUE(Frame().RunCommand(cmd::kBitmapFrameSet));
    EXPECT_EQ(Steps(), steps);
    // A picture chosen in the dialog goes along the path.
    Answer<CBitmapFrameDlg>([&stampDialogs](CBitmapFrameDlg& dialog) {
        QTest::mouseClick(Find<QPushButton>(dialog, CBitmapFrameDlg::kChoose), Qt::LeftButton);
        EXPECT_EQ(stampDialogs, 1);
        EXPECT_NE(dialog.ChosenPicture(), nullptr);
        furniture_testing::SaveGrab(dialog, "arrange_bitmap_frame_dialog");
        return true;
    });
    // The stamp dialog lets the view draw, which settles what drawing
    // caches in the label's bytes: settled here first.
    Render();
    const std::vector<std::uint8_t> bare = LabelBytes();
    ASSERT_TRUE(Frame().RunCommand(cmd::kBitmapFrameSet));
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kBitmapFrameClear));
    const auto frameOf = [](VQ::FStroke::Basis* layer) {
        layer->RebuildSelectionLists();
        return std::unique_ptr<VQ::FStroke::AttrBitmapFrame>(layer->GetFrameInfo());
    };
    const std::unique_ptr<VQ::FStroke::AttrBitmapFrame> set = frameOf(Vectors());
    ASSERT_TRUE(set);
    // Opened again it shows the path's values, and its preview follows the
    // sliders on the selected figure at its next tick; new values without a
    // picture are one step.
    Answer<CBitmapFrameDlg>([&](CBitmapFrameDlg& dialog) {
        EXPECT_EQ(dialog.ChosenPicture(), nullptr);
        // The preview runs a select tool of its own on its copy.
        VQ::CCacheViewPinsel* engine = dialog.PreviewEngine();
        EXPECT_TRUE(engine && engine->command && engine->command->kind == CBitmapFrameDlg::kEditTool);
        EXPECT_TRUE(engine && engine->drafter && engine->drafter->command);
        EXPECT_NE(engine ? engine->command : nullptr, Frame().Pinsel().command);
        VQ::FStroke::Basis* copy = VectorContent(dialog.PreviewTree()->GetChild(2));
        auto* preview = Find<QWidget>(dialog, CBitmapFrameDlg::kPreview);
        // The pictures along the figure, in the preview's blue pixels.
        const auto blue = [](const QImage& image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb c = image.pixel(x, y);
                    n += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
                }
            return n;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return blue(preview->grab().toImage()) > 0; }, 10000));
        const QImage shown = preview->grab().toImage();
        const auto release = [](FCustomSimpleSlider* slider, int value) {
            const auto layout = slider->ComputeLayout();
            const int y = layout.inner.top + 3;
            ui_testing::Press(slider, {slider->ValueToPos(layout, slider->value[0]), y});
            ui_testing::Move(slider, {slider->ValueToPos(layout, value), y});
            ui_testing::Release(slider, {slider->ValueToPos(layout, value), y});
        };
        release(Find<FCustomSimpleSlider>(dialog, CBitmapFrameDlg::kSize), 60);
        release(Find<FCustomSimpleSlider>(dialog, CBitmapFrameDlg::kSpacing), 90);
        const double width = dialog.settings.width, spacing = dialog.settings.spacing;
        EXPECT_GT(width, set->pictureWidth);
        EXPECT_GT(spacing, set->gap);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto f = frameOf(copy);
                return f && f->pictureWidth == static_cast<float>(width) && f->gap == static_cast<float>(spacing);
            },
            10000));
        // Larger pictures, fewer of them: the preview's blue changes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return blue(preview->grab().toImage()) != blue(shown); }, 10000));
        shown.save(QString(APP_TEST_OUTPUT_DIR) + "/arrange_bitmap_frame_preview_before.png");
        preview->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/arrange_bitmap_frame_preview_after.png");
        furniture_testing::SaveGrab(dialog, "arrange_bitmap_frame_preview");
        // The label waits for OK.
        EXPECT_FLOAT_EQ(frameOf(Vectors())->pictureWidth, set->pictureWidth);
        dialog.findChild<QComboBox*>(QString::number(CBitmapFrameDlg::kTurn))->setCurrentIndex(1);
        return true;
    });
    RunOneStepAndUndo(cmd::kBitmapFrameSet, [&] {
        const auto f = frameOf(Vectors());
        ASSERT_TRUE(f);
        EXPECT_GT(f->pictureWidth, set->pictureWidth);
        EXPECT_GT(f->gap, set->gap);
        EXPECT_EQ(f->turn, 0);
    });
    RunOneStepAndUndo(cmd::kBitmapFrameClear,
                      [&] { EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kBitmapFrameClear)); });
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    ExpectSameBytes(LabelBytes(), bare);
}

// ---- grid, snap, zoom toggle and the keyboard's context menu --------------------------------

TEST_F(ArrangeFrame, GridAndSnapPitches) {
    OpenSheet(mode::kBackground);
    CMainFrame& frame = Frame();
    Answer<CShowGlidDlg>([](CShowGlidDlg& dialog) {
        EXPECT_EQ(Find<QLineEdit>(dialog, CShowGlidDlg::kRasterPitch)->text(), "16");
        EXPECT_EQ(Find<QLineEdit>(dialog, CShowGlidDlg::kVectorPitch)->text(), "16");
        Find<QLineEdit>(dialog, CShowGlidDlg::kRasterPitch)->setText("10");
        Find<QLineEdit>(dialog, CShowGlidDlg::kVectorPitch)->setText("5");
        Find<QCheckBox>(dialog, CShowGlidDlg::kShown)->setChecked(true);
        Find<QCheckBox>(dialog, CShowGlidDlg::kSnap)->setChecked(true);
        furniture_testing::SaveGrab(dialog, "arrange_grid_dialog");
        return true;
    });
    ASSERT_TRUE(frame.RunCommand(cmd::kViewGrid));
    // One pitch for both axes; pixels in the raster modes.
    EXPECT_EQ(frame.State().gridPixelX, 10);
    EXPECT_EQ(frame.State().gridPixelY, 10);
    EXPECT_EQ(frame.State().gridMmX, 5);
    EXPECT_EQ(frame.State().gridMmY, 5);
    EXPECT_FLOAT_EQ(frame.CacheView().GridX(), 10.0f);
    EXPECT_FLOAT_EQ(frame.CacheView().GridY(), 10.0f);
    EXPECT_TRUE(frame.CacheView().IsGridShown());
    EXPECT_TRUE(frame.CacheView().Snap());
    EXPECT_TRUE(frame.IsCommandChecked(cmd::kViewSnap));
    // In a vector mode the millimetres, at 180 dots an inch, from the
    // mode switch on.
    frame.SetEditMode(mode::kShape);
    EXPECT_FLOAT_EQ(frame.CacheView().GridX(), MmToDots180(5.0f));
    Answer<CShowGlidDlg>([](CShowGlidDlg& dialog) {
        EXPECT_EQ(Find<QLineEdit>(dialog, CShowGlidDlg::kRasterPitch)->text(), "10");
        EXPECT_TRUE(Find<QCheckBox>(dialog, CShowGlidDlg::kSnap)->isChecked());
        return true;
    });
    ASSERT_TRUE(frame.RunCommand(cmd::kViewGrid));
    EXPECT_FLOAT_EQ(frame.CacheView().GridX(), MmToDots180(5.0f));
    EXPECT_FLOAT_EQ(frame.CacheView().GridY(), MmToDots180(5.0f));
    // Cancel keeps everything.
    Answer<CShowGlidDlg>([](CShowGlidDlg& dialog) {
        Find<QLineEdit>(dialog, CShowGlidDlg::kVectorPitch)->setText("50");
        return false;
    });
    ASSERT_TRUE(frame.RunCommand(cmd::kViewGrid));
    EXPECT_EQ(frame.State().gridMmX, 5);
    // The snap switch flips the cached view's flag.
    ASSERT_TRUE(frame.RunCommand(cmd::kViewSnap));
    EXPECT_FALSE(frame.CacheView().Snap());
    EXPECT_FALSE(frame.IsCommandChecked(cmd::kViewSnap));
    ASSERT_TRUE(frame.RunCommand(cmd::kViewSnap));
    EXPECT_TRUE(frame.CacheView().Snap());

    // The zoom toggle from 100 % to fit and back to 100 %.
    QComboBox* zoom = frame.ToolBar()->Pane().ZoomBox();
    zoom->setCurrentIndex(5);
    emit zoom->activated(5);
    ASSERT_TRUE(frame.RunCommand(cmd::kZoomToggle));
    EXPECT_EQ(zoom->currentIndex(), 9);
    ASSERT_TRUE(frame.RunCommand(cmd::kZoomToggle));
    EXPECT_EQ(zoom->currentIndex(), 5);
    EXPECT_FLOAT_EQ(frame.View()->Layout().zoom, 1.0f);
}

TEST_F(ArrangeFrame, ContextMenuKeyOpensTheObjectMenuUnlessBusy) {
    OpenSheet(mode::kShape);
    Pick({NewPath(10, 10, 20, 10)});
    CMainFrame& frame = Frame();
    frame.activateWindow();
    QApplication::setActiveWindow(&frame);
    // Presses the key and answers the popup's entries and those of its 書式 menu.
    const auto pressKey = [&](QKeySequence key, QStringList& format) {
        QStringList entries;
        PopupWatch watch([&](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                if (action->isSeparator()) continue;
                entries << action->text();
                if (action->menu() && action->text().toStdString() == "書式") {
                    for (QAction* item : action->menu()->actions())
                        if (!item->isSeparator() && !item->menu())
                            format << QString("%1%2").arg(item->data().toInt()).arg(item->isEnabled() ? "+" : "-");
                }
            }
            EXPECT_EQ(menu.pos(), frame.View()->viewport()->mapToGlobal(QPoint(0, 0)));
            furniture_testing::SaveGrab(menu, "arrange_context_menu");
        });
        QTest::keyClick(frame.View()->viewport(), key[0].key(), key[0].keyboardModifiers());
        return entries;
    };
    QStringList format;
    const QStringList entries = pressKey(QKeySequence(Qt::Key_Menu), format);
    ASSERT_EQ(entries.size(), 6);
    // In order, with what one selected object allows.
    EXPECT_EQ(format, (QStringList{"32904+", "32905+", "32799-", "32800-", "32919+", "32920+", "32801+", "32802+",
                                   "32879+", "32888-", "32910-", "32911-", "32912-"}));
    format.clear();
    EXPECT_EQ(pressKey(QKeySequence(Qt::SHIFT | Qt::Key_F10), format).size(), 6);
    // Busy document, a running action or the start screen: no menu.
    frame.Document().busy = 1;
    EXPECT_TRUE(pressKey(QKeySequence(Qt::Key_Menu), format).isEmpty());
    frame.Document().busy = 0;
    ASSERT_TRUE(frame.RunCommand(cmd::kFreeRotate));
    EXPECT_TRUE(pressKey(QKeySequence(Qt::Key_Menu), format).isEmpty());
    frame.Pinsel().RunAid(nullptr, 0);
    frame.SetEditMode(mode::kStartScreen);
    EXPECT_TRUE(pressKey(QKeySequence(Qt::Key_Menu), format).isEmpty());
}

TEST_F(ArrangeFrame, ToolBarButtonsRunTheObjectCommands) {
    OpenSheet(mode::kShape);
    VQ::FStroke::UnitBez* a = NewPath(10, 10, 20, 10);
    VQ::FStroke::UnitBez* b = NewPath(50, 40, 10, 20);
    CToolBarWnd& pane = Frame().ToolBar()->Pane();
    const auto place = [&](VQ::FStroke::Base* u) {
        int i = 0;
        for (VQ::FStroke::Base* o = Vectors()->First(); o && o != u; o = Vectors()->After(o)) ++i;
        return i;
    };
    const auto bounds = [&] {
        Box all(1e9f, 1e9f, -1e9f, -1e9f);
        for (const Box& r : Boxes())
            all = {std::min(all.x1, r.x1), std::min(all.y1, r.y1), std::max(all.x2, r.x2), std::max(all.y2, r.y2)};
        return all;
    };
    // Nothing picked: the four buttons are off.
    ChooseSelectTool();
    Frame().UpdateCommandUi();
    for (int id : {1630, 1631, 1632, 1633}) EXPECT_FALSE(pane.Button(id)->isEnabled()) << id;
    struct Case {
        int button;
        std::vector<VQ::FStroke::UnitBez*> picked;
        std::function<void()> check;
    };
    const Box start = bounds();
    const Case cases[] = {
        {1630, {a}, [&] { EXPECT_GT(place(a), place(b)); }},
        {1631, {b}, [&] { EXPECT_LT(place(b), place(a)); }},
        {1632, {a, b},
         [&] {
             const Box r = bounds();
             EXPECT_NEAR((r.x1 + r.x2) / 2, label->tree->width / 2.0f, 0.01);
             EXPECT_NEAR((r.y1 + r.y2) / 2, label->tree->height / 2.0f, 0.01);
         }},
        {1633, {a, b},
         [&] {
             const Box r = bounds();
             EXPECT_GT(r.x2 - r.x1, start.x2 - start.x1);
             EXPECT_GT(r.y2 - r.y1, start.y2 - start.y1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.picked.size() == 1) Pick({c.picked[0]});
        else Pick({c.picked[0], c.picked[1]});
        Frame().UpdateCommandUi();
        auto* button = pane.Button(c.button);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        const std::vector<std::uint8_t> before = LabelBytes();
        const int steps = Steps();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(Steps(), steps + 1);
        c.check();
        Render();
        furniture_testing::SaveGrab(Frame(), QString("arrange_tool_bar_%1").arg(c.button));
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        ExpectSameBytes(LabelBytes(), before);
    }
}

// Two crossing lines of different colours and a thick outline, band-picked:
// undo of the order, fit and turn commands gives back the shape layer's
// rendered pixels byte for byte, crossing and anti-aliased edges included.
TEST_F(ArrangeFrame, UndoGivesBackCrossingOutlinesExactly) {
    OpenSheet(mode::kShape);
    CCommandBar& bar = *Frame().CommandBar();
    bar.LineRecord().SetSize(3);
    bar.SetDrawColour(VQ::WRGBColor(0, 0, 65535));
    VQ::FStroke::UnitBez* a = NewPath(10.3f, 10.7f, 40, 17);
    bar.SetDrawColour(VQ::WRGBColor(65535, 30000, 0));
    VQ::FStroke::UnitBez* b = NewPath(12.1f, 30.2f, 35, -22);
    ASSERT_NE(a->GetAttribute(0), b->GetAttribute(0));
    const Box start = UnitBounds(Vectors());
    for (int id : {cmd::kSendToBack, cmd::kBringToFront, cmd::kFitToLabel, cmd::kRotateLeft90, cmd::kCentreOnLabel}) {
        PickInside(start);
        ASSERT_TRUE(IsPicked(a) && IsPicked(b));
        RunOneStepAndUndo(id, [] {});
        // Drawing the view again changes nothing stored.
        const std::vector<std::uint8_t> undone = LabelBytes();
        Render();
        ExpectSameBytes(LabelBytes(), undone);
    }
    furniture_testing::SaveGrab(Frame(), "arrange_crossing_outlines");
}

}  // namespace arrange_frame_test
