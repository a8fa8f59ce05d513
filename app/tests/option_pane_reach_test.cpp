// The tool option pane in the running window: the groups each tool shows,
// the edits, combos, sliders and spins writing into the tool's record and
// rebuilding the engine command, and the text group acting on texts picked
// with the select tool, one undo step each, and giving a new text its
// settings.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <map>
#include <set>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/tests/label_bytes_test_support.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/tool_bar.h"
#include "dialogs/text_edit_dlg.h"
#include "document/label_sheet_model.h"
#include "engine/tools/drafter.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_basis.h"
#include "generators/selected_text_style.h"
#include "palettes/bar/cmd_option_wnd.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "platform/cp932.h"
#include "ui/controls/bmp_combo_box.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace option_pane_reach_test {

using namespace app_testing;

class OptionPane : public ShellTest {
protected:
    void Open(int mode) {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Activate();
        Frame().ModePane()->Button(mode)->click();
        ASSERT_EQ(Frame().State().editMode, mode);
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree && label->tree->GetChildCount() > 3);
        Render();
    }
    // Focus moves only in the active window (a dialog took it meanwhile).
    void Activate() {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        QTRY_VERIFY(Frame().isActiveWindow());
    }
    CCommandBar& Bar() { return *Frame().CommandBar(); }
    CCmdOptionWnd& Pane() { return *Bar().OptionPane(); }
    CCmdSelectWnd& Row() { return *Bar().SelectPane(); }
    void Choose(int tool) { QTest::mouseClick(Row().Button(tool), Qt::LeftButton); }
    QLineEdit* Edit(int id) { return static_cast<QLineEdit*>(Pane().Control(id)); }
    // Types into an edit as a paste would (one change), then leaves it.
    void Type(int id, const char* text, bool leave = false) {
        QLineEdit* e = Edit(id);
        Activate();
        e->setFocus();
        QTRY_VERIFY(e->hasFocus());
        e->setText(QString::fromUtf8(text));
        if (!leave) return;
        Frame().View()->setFocus();
        QTRY_VERIFY(!e->hasFocus());
    }
    void Save(const QImage& image, const std::string& name) {
        ASSERT_TRUE(image.save(QString(APP_TEST_OUTPUT_DIR) + "/option_" + QString::fromStdString(name) + ".png"));
    }
    int Steps() { return label->undo.UndoCount(); }

    CLabelBitmap* label = nullptr;
};

// The groups of each tool as the tool table names them.
const std::map<int, std::set<int>> kShownColumns = {
    {1004, {0, 1, 2, 14}}, {1005, {1, 2, 4, 14}}, {1006, {5, 7}},        {1007, {5, 7}},
    {1008, {5, 7}},        {1009, {5, 7}},        {1010, {8, 9, 11, 15}}, {1011, {10}},
    {1061, {}},            {1062, {2}},           {1063, {}},             {1064, {0, 2, 14}},
    {1065, {2, 4, 14}},    {1066, {0, 2, 14}},    {1067, {2, 4, 14}},     {1068, {2, 4, 16, 17}},
    {1069, {12, 13}},      {1070, {12, 13}},
};

TEST_F(OptionPane, EachToolShowsItsGroupsAndAToolOutsideKeepsThem) {
    Open(1590);
    ASSERT_TRUE(Pane().isVisible());
    EXPECT_EQ(Pane().geometry(), QRect(0, 32, 187, 54));
    const auto check = [&](int tool) {
        EXPECT_EQ(Pane().Tool(), tool);
        const std::set<int>& shown = kShownColumns.at(tool);
        for (int column = 0; column < CCmdOptionWnd::kGroups; ++column)
            for (int id : CCmdOptionWnd::GroupControls(column))
                EXPECT_EQ(Pane().Control(id)->isVisible(), shown.count(column) == 1)
                    << "tool " << tool << " control " << id;
        EXPECT_TRUE(Pane().Control(1032)->isVisible());
        Save(Pane().grab().toImage(), std::to_string(tool));
    };
    for (int tool = 1004; tool <= 1011; ++tool) {
        Choose(tool == 1004 ? 1005 : tool);  // the first is current already
        Choose(tool);
        check(tool);
    }
    Frame().ModePane()->Button(1592)->click();
    for (int tool : {1061, 1062, 1063, 1066, 1067, 1068}) {
        Choose(tool);
        check(tool);
    }
    // The outline rectangle and ellipse are not on the row; the bar gives them.
    for (int tool : {1064, 1065}) {
        Bar().SetTool(tool);
        check(tool);
    }
    Frame().ModePane()->Button(1593)->click();
    for (int tool : {1070, 1069}) {
        Choose(tool);
        check(tool);
    }
    // Re-edit is no tool of the table: the text groups stay.
    Pane().SetTool(1071, nullptr);
    EXPECT_EQ(Pane().Tool(), 1071);
    for (int id : CCmdOptionWnd::GroupControls(12)) EXPECT_TRUE(Pane().Control(id)->isVisible()) << id;
    // The pane's help follows the tool.
    EXPECT_EQ(Pane().HelpHitTest({5, 5}), 0x20000u + 154);
    Choose(1070);
    EXPECT_EQ(Pane().HelpHitTest({5, 5}), 0x20000u + 153);
}

TEST_F(OptionPane, EditsCombosAndTheirConversions) {
    Open(1590);
    auto& oval = static_cast<DataCmdParaSelOval&>(*Bar().RecordOfTool(1005));
    auto& rect = static_cast<DataCmdParaSelRect&>(*Bar().RecordOfTool(1004));
    auto& paint = static_cast<DataCmdParaPaint&>(*Bar().RecordOfTool(1010));
    Choose(1005);
    struct Case {
        int edit;
        const char* typed;
        std::int32_t stored;
        const char* left;  // the text after the focus leaves
    };
    const Case cornerCases[] = {{1109, "2", 0, "0"}, {1109, "40", 32, "32"}, {1109, "5", 5, "5"},
                                {1109, "-7", 0, "0"}, {1109, "abc", 0, "0"}, {1109, "99999999999", 32, "32"}};
    for (const Case& c : cornerCases) {
        Type(c.edit, c.typed);
        EXPECT_EQ(oval.corner, c.stored) << c.typed;
        EXPECT_EQ(Edit(c.edit)->text(), QString::fromUtf8(c.typed));  // not corrected while typed
        Type(c.edit, c.typed, true);
        EXPECT_EQ(Edit(c.edit)->text(), QString::fromUtf8(c.left)) << c.typed;
    }
    // A record's 1 or 2 corners show as 3 or 4.
    oval.corner = 2;
    Choose(1004);
    Choose(1005);
    EXPECT_EQ(Edit(1109)->text(), "4");

    // The size condition: xy fixed enables both size edits, square neither.
    auto* condition = static_cast<CcBmpComboBox*>(Pane().Control(1121));
    // Hover, press, then release on the list's row, as a hand does.
    const auto choose = [](CcBmpComboBox* combo, int entry) {
        QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(combo, &hover);
        QTest::mousePress(combo, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(combo, Qt::LeftButton, {}, QPoint(5, 5));
        CBmpComboMenu* menu = combo->OpenMenu();
        ASSERT_NE(menu, nullptr);
        QTest::mouseRelease(menu, Qt::LeftButton, {}, QPoint(10, 2 + 13 * entry + 6));
        QTRY_VERIFY(!combo->OpenMenu());
    };
    choose(condition, 4);
    EXPECT_EQ(oval.condition, 4);
    EXPECT_TRUE(Pane().Control(1106)->isEnabled() && Pane().Control(1107)->isEnabled());
    choose(condition, 1);
    EXPECT_EQ(oval.condition, 1);
    EXPECT_FALSE(Pane().Control(1106)->isEnabled() || Pane().Control(1107)->isEnabled());
    choose(condition, 3);
    EXPECT_FALSE(Pane().Control(1106)->isEnabled());
    EXPECT_TRUE(Pane().Control(1107)->isEnabled());
    Type(1107, "20000", true);
    EXPECT_EQ(oval.height, 15000);
    EXPECT_EQ(Edit(1107)->text(), "15000");
    Save(Pane().grab().toImage(), "1005_height_fixed");

    // Corner radius of the rectangle selection, and its anti-alias check.
    Choose(1004);
    Type(1105, "150", true);
    EXPECT_EQ(rect.corner, 100);
    EXPECT_EQ(Edit(1105)->text(), "100");
    QTest::mouseClick(Pane().Control(1097), Qt::LeftButton, {}, QPoint(6, 7));
    EXPECT_EQ(rect.antiAlias, 0);

    // The paint can: tolerance 300 stores 255 x 256, the slider follows.
    Choose(1010);
    Type(1111, "300");
    EXPECT_EQ(paint.tolerance, 255 * 256);
    EXPECT_EQ(static_cast<FCustomSimpleSlider*>(Pane().Control(1120))->value[0], 65280);
    Type(1111, "300", true);
    EXPECT_EQ(Edit(1111)->text(), "255");
    // The fill condition: a record's 1 shows as the second entry; choosing
    // it stores 2.
    paint.fillCondition = 1;
    Choose(1011);
    Choose(1010);
    auto* fill = static_cast<CcBmpComboBox*>(Pane().Control(185));
    EXPECT_EQ(fill->GetCurSel(), 1);
    choose(fill, 0);
    EXPECT_EQ(paint.fillCondition, 0);
    choose(fill, 1);
    EXPECT_EQ(paint.fillCondition, 2);
    // The anti-alias level edit and its spin.
    Type(1123, "9", true);
    EXPECT_EQ(paint.antiAlias, 4);
    EXPECT_EQ(static_cast<FCustomSpin*>(Pane().Control(1124))->position, 4);
    EXPECT_EQ(Edit(1123)->text(), "4");

    // The star's vertex ratio shows as 100 - v and is stored so.
    Frame().ModePane()->Button(1592)->click();
    QTest::mouseClick(Row().FillButton(), Qt::LeftButton);
    ASSERT_TRUE(Row().Filled());
    auto& star = static_cast<DataCmdParaPathFillStar2&>(*Bar().RecordOfTool(1068));
    star.vertexValue = 30;
    Choose(1068);
    EXPECT_EQ(Edit(1159)->text(), "70");
    Type(1159, "90");
    EXPECT_EQ(star.vertexValue, 10);
    Save(Pane().grab().toImage(), "1068_star");
}

TEST_F(OptionPane, TheSliderCountsOnReleaseAndEveryChangeRebuildsTheTool) {
    Open(1590);
    Choose(1010);
    auto& paint = static_cast<DataCmdParaPaint&>(*Bar().RecordOfTool(1010));
    paint.tolerance = 0;
    Choose(1011);
    Choose(1010);
    auto* slider = static_cast<FCustomSimpleSlider*>(Pane().Control(1120));
    const WinRect thumb = slider->ThumbRect(slider->ComputeLayout(), 0);
    const QPoint from((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(70, 0)), slider->mapToGlobal(QPointF(from + QPoint(70, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    const int moved = slider->value[0];
    ASSERT_GT(moved, 0);
    EXPECT_EQ(Edit(1111)->text(), QString::number(moved >> 8));
    EXPECT_EQ(paint.tolerance, 0);  // not before the release
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(70, 0));
    EXPECT_EQ(paint.tolerance, slider->value[0]);
    // The release rebuilt the engine command: its flood form has the value.
    EXPECT_EQ(Frame().Pinsel().command != nullptr, true);
    EXPECT_EQ(paint.Flood()->tolerance, paint.tolerance);
    // So does a typed value, and the next fill uses it.
    Type(1111, "7");
    EXPECT_EQ(paint.Flood()->tolerance, 7 * 256);

    // The brush's stroke direction and pressure switches reach its record.
    Choose(1006);
    auto& brush = static_cast<DataCmdParaBrush&>(*Bar().RecordOfTool(1006));
    QTest::mouseClick(Pane().Control(1099), Qt::LeftButton, {}, QPoint(6, 7));
    EXPECT_EQ(brush.strokeMode, 1);
    EXPECT_TRUE(static_cast<QAbstractButton*>(Pane().Control(1099))->isChecked());
    EXPECT_FALSE(static_cast<QAbstractButton*>(Pane().Control(1098))->isChecked());
    const int shrink = brush.pressureShrink;
    QTest::mouseClick(Pane().Control(1114), Qt::LeftButton, {}, QPoint(6, 7));
    EXPECT_EQ(brush.pressureShrink, shrink ? 0 : 1);
    // The eraser's shape.
    Choose(1011);
    QTest::mouseClick(Pane().Control(1103), Qt::LeftButton, {}, QPoint(6, 7));
    EXPECT_EQ(static_cast<DataCmdParaEraser&>(*Bar().RecordOfTool(1011)).tipShape, 2);
}

class TextOptions : public OptionPane {
protected:
    VQ::FStroke::Basis* Layer() { return Frame().Pinsel().drafter ? Frame().Pinsel().drafter->layer : nullptr; }
    QPoint At(float fx, float fy) { return LabelAt(fx, fy); }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) { ViewMouse(type, at, held); }
    void NewText(const char* text, float fx, float fy) { NewTextAt(text, fx, fy); }
    void PickAll() { BandPickAll(); }
    // The window's idle pass after the selection changed.
    void Sync() {
        Frame().Pinsel().toolOptionsChanged = true;
        QTRY_VERIFY_WITH_TIMEOUT(!Frame().Pinsel().toolOptionsChanged, 10000);
    }
    std::unique_ptr<VQ::FStroke::AttributeSummary> Summary() {
        return std::unique_ptr<VQ::FStroke::AttributeSummary>(Layer()->GetActiveAttributes());
    }
    std::string Face() {
        auto s = Summary();
        return s && s->Has(CharStyle::MaskFontName) && s->style.fontName.Data()
                   ? platform::Cp932ToUtf8(s->style.fontName.Data())
                   : std::string();
    }
    // The change is one undo step and undo gives the label back.
    template <class Change, class Check>
    void OneStep(Change change, Check check) {
        const std::vector<std::uint8_t> before = LabelArchiveBytes(label);
        const int steps = Steps();
        change();
        EXPECT_EQ(Steps(), steps + 1);
        check();
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        ExpectSameLabelBytes(LabelArchiveBytes(label), before);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    }
    QComboBox* Fonts() { return Pane().FontList(); }
};

TEST_F(TextOptions, FontAndSpacingChangeThePickedTextsOneStepEach) {
    Open(1593);
    NewText("AB", 0.3f, 0.3f);
    NewText("CD", 0.6f, 0.6f);
    PickAll();
    ASSERT_EQ(Layer()->ActiveObjects().Count(), 2);
    Sync();

    const QString gothic = QString::fromUtf8("ＭＳ ゴシック");
    ASSERT_GE(Fonts()->findText(gothic), 0);
    OneStep([&] { Fonts()->setCurrentIndex(Fonts()->findText(gothic)); },
            [&] { EXPECT_EQ(Face(), "ＭＳ ゴシック"); });
    // -150 applies -10.0 at once and leaves -100.
    OneStep([&] { Type(1135, "-150"); },
            [&] {
                auto s = Summary();
                ASSERT_TRUE(s->Has(CharStyle::MaskSpacing));
                EXPECT_FLOAT_EQ(s->style.spacing, -10.0f);
                EXPECT_EQ(Face(), "ＭＳ ゴシック");  // only its own bit
            });
    EXPECT_EQ(Edit(1135)->text(), "-150");
    Frame().View()->setFocus();
    EXPECT_EQ(Edit(1135)->text(), "-100");
    EXPECT_EQ(static_cast<FCustomSpin*>(Pane().Control(1137))->position, -100);
    // 300 applies 30.0 and stays.
    Type(1135, "300", true);
    EXPECT_FLOAT_EQ(Summary()->style.spacing, 30.0f);
    EXPECT_EQ(Edit(1135)->text(), "300");

    // A click on the line spacing's up arrow: one step of 0.1.
    auto* spin = static_cast<FCustomSpin*>(Pane().Control(1138));
    OneStep([&] { QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(8, 2)); },
            [&] { EXPECT_FLOAT_EQ(Summary()->style.leading, 0.1f); });
    // A drag moves only the edit; the release applies where it ended.
    const int steps = Steps();
    const QPoint middle(8, spin->height() / 2);
    QTest::mousePress(spin, Qt::LeftButton, {}, middle);
    QMouseEvent drag(QEvent::MouseMove, QPointF(middle - QPoint(0, 6)), spin->mapToGlobal(QPointF(middle - QPoint(0, 6))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spin, &drag);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Edit(1136)->text(), QString::number(spin->position));
    EXPECT_NE(spin->position, 1);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, middle - QPoint(0, 6));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_FLOAT_EQ(Summary()->style.leading, static_cast<float>(spin->position * 0.1));

    // The selection's settings come back into the pane and the tool bar.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditDeselect));
    const int unchanged = Steps();
    Fonts()->setCurrentIndex(0);
    Type(1135, "0", true);
    EXPECT_EQ(Steps(), unchanged);
    PickAll();
    Sync();
    EXPECT_EQ(Fonts()->currentText(), gothic);
    EXPECT_EQ(Edit(1135)->text(), "300");
    Save(Frame().grab().toImage(), "text_window");
    Save(Pane().grab().toImage(), "1069_text");
}

TEST_F(TextOptions, SelectionFollowsWithoutOverwritingTheTypedSize) {
    Open(1593);
    NewText("AB", 0.5f, 0.5f);
    PickAll();
    VQ::Pinsel& engine = Frame().Pinsel();
    ASSERT_TRUE(selected_text::SetSelectedTextSize(engine, label, PointsToEnginePixels(18.0)));
    Sync();
    QComboBox* size = Frame().ToolBar()->Pane().FontSizeBox();
    EXPECT_EQ(size->currentText(), "18");
    ASSERT_TRUE(selected_text::SetSelectedTextSize(engine, label, PointsToEnginePixels(10.5)));
    Sync();
    EXPECT_EQ(size->currentText(), "10.5");
    // While the box is typed in, the selection does not overwrite it.
    Activate();
    size->lineEdit()->setFocus();
    QTRY_VERIFY(size->lineEdit()->hasFocus());
    size->lineEdit()->setText("3");
    ASSERT_TRUE(selected_text::SetSelectedTextSize(engine, label, PointsToEnginePixels(24.0)));
    Sync();
    EXPECT_EQ(size->currentText(), "3");
    Frame().View()->setFocus();
    ASSERT_TRUE(selected_text::SetSelectedTextSize(engine, label, PointsToEnginePixels(24.0)));
    Sync();
    EXPECT_EQ(size->currentText(), "24");
    // A face the list lacks selects the fallback face.
    ASSERT_TRUE(selected_text::SetSelectedTextFont(engine, label, "@NoSuchFace"));
    Sync();
    EXPECT_EQ(Fonts()->currentText(), QString::fromUtf8("ＭＳ Ｐ明朝"));
    // Bold of the selection shows on the tool bar.
    ASSERT_TRUE(selected_text::ToggleSelectedTextStyle(engine, label, true).value_or(false));
    Sync();
    EXPECT_TRUE(Frame().ToolBar()->Pane().Button(1636)->GetCheck());
}

TEST_F(TextOptions, NothingSelectedRecordsNothingAndANewTextTakesThePane) {
    Open(1593);
    Choose(1070);
    const int steps = Steps();
    const QString gothic = QString::fromUtf8("ＭＳ ゴシック");
    Fonts()->setCurrentIndex(Fonts()->findText(gothic));
    Type(1135, "25", true);
    Type(1136, "-30", true);
    EXPECT_EQ(Steps(), steps);
    NewText("New", 0.5f, 0.5f);
    PickAll();
    ASSERT_EQ(Layer()->ActiveObjects().Count(), 1);
    EXPECT_EQ(Face(), "ＭＳ ゴシック");
    EXPECT_FLOAT_EQ(Summary()->style.spacing, 2.5f);
    EXPECT_FLOAT_EQ(Summary()->style.leading, -3.0f);
}

TEST(OptionPaneUnits, PointsAndPixelsRoundTripOverTheSizeRange) {
    // Every tenth of a point from 0.5 to 200, through the engine's float.
    for (int tenths = 5; tenths <= 2000; ++tenths) {
        const double points = tenths / 10.0;
        const float pixels = static_cast<float>(PointsToEnginePixels(points));
        const double back = EnginePixelsToPoints(pixels);
        EXPECT_EQ(std::lround(back * 10), tenths) << points;
        EXPECT_EQ(static_cast<long>(back * 10 + 1e-9), tenths) << points;
    }
    EXPECT_EQ(EnginePixelsToPoints(PointsToEnginePixels(0.5)), 0.5);
    EXPECT_EQ(EnginePixelsToPoints(PointsToEnginePixels(200.0)), 200.0);
    EXPECT_EQ(option_pane::ReadNumber("  -12 "), -12);
    EXPECT_EQ(option_pane::ReadNumber("12a"), 0);
    EXPECT_EQ(option_pane::ReadNumber("-"), 0);
    EXPECT_EQ(option_pane::ReadNumber("99999999999"), 2147483648LL);
    EXPECT_EQ(option_pane::ReadNumber("-99999999999"), -2147483648LL);
}

}  // namespace option_pane_reach_test
