// The palette pane's text row in the running window, on two texts made with
// the text tool: text colour, gradation presets, shadow, edging and
// underline on the selected texts, one undo step each; the multi-colour
// editor behind "new gradation"; the previews following the selection and
// giving a new text its decorations.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/gradation_n_command.h"
#include "app/commands/gradation_n_ids.h"
#include "app/tests/label_bytes_test_support.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "dialogs/gradation_n_dlg.h"
#include "dialogs/text_edit_dlg.h"
#include "document/label_sheet_model.h"
#include "engine/core/paint_value.h"
#include "engine/tools/drafter.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_basis.h"
#include "generators/grad_definition.h"
#include "generators/selected_text_style.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_text_row.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/decoration_dlgs.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"
#include "platform/cp932.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/tool_button.h"
#include "ui/testing/test_scoped_timer.h"

#ifndef APP_TEST_OUTPUT_DIR
// Without a build definition, the screenshots go to the working directory.
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace palette_text_reach_test {

using namespace app_testing;
using Row = PaletteTextRow;
using VQ::FStroke::AttributeSummary;

// Two registered gradations: red to blue, and green to white at 90 degrees.
std::string PresetList() {
    // The preset file is written as raw bytes with CRLF line ends. Its description is converted
    // from UTF-8 to CP932 before it goes into the file.
    return "[Header]\r\nDescription=" + platform::Utf8ToCp932("ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0") +
           "\r\nSecNum=2\r\n"
           "[Section0000]\r\nKeyNum=14\r\nKey0000=2\r\nKey0001=0\r\nKey0002=0\r\nKey0003=0\r\n"
           "Key0004=65535\r\nKey0005=0\r\nKey0006=0\r\nKey0007=65535\r\nKey0008=0\r\n"
           "Key0009=0\r\nKey0010=0\r\nKey0011=65535\r\nKey0012=65535\r\nKey0013=1000\r\n"
           "[Section0001]\r\nKeyNum=14\r\nKey0000=2\r\nKey0001=0\r\nKey0002=90\r\nKey0003=0\r\n"
           "Key0004=0\r\nKey0005=65535\r\nKey0006=0\r\nKey0007=65535\r\nKey0008=0\r\n"
           "Key0009=65535\r\nKey0010=65535\r\nKey0011=65535\r\nKey0012=65535\r\nKey0013=1000\r\n";
}

class PaletteTextReach : public ShellTest {
protected:
    // The preset file goes into Env under the program directory before any start. ForgetPresets
    // drops cached presets, so the next read uses this file.
    void SetUp() override {
        ShellTest::SetUp();
        std::filesystem::create_directories(ProgramDir() / "Env");
        std::ofstream(ProgramDir() / "Env" / "GradDefault.VGR", std::ios::binary) << PresetList();
        gradation_n_command::ForgetPresets();
    }
    void TearDown() override {
        // Clearing the runner keeps a lambda that captured one test's locals from being called in
        // a later test.
        gradation_n_command::SetDialogRunner(nullptr);
        gradation_n_command::ForgetPresets();
        ShellTest::TearDown();
    }
    // The text layer of a new label with two texts made by the text tool.
    void OpenWithTwoTexts(bool pick = true, int texts = 2) {
        // texts makes 0, 1 or 2 texts. With pick false, the test gets back an unselected layer.
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Activate();
        Frame().ModePane()->Button(1593)->click();
        ASSERT_EQ(Frame().State().editMode, 1593);
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        Render();
        if (texts > 0) NewText("AB", 0.3f, 0.3f);
        if (texts > 1) NewText("CD", 0.6f, 0.6f);
        if (!pick) return;
        PickAll();
        // Both texts must be selected before Sync lets the previews follow them.
        ASSERT_EQ(Layer()->ActiveObjects().Count(), 2);
        Sync();
    }
    void Activate() {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        QTRY_VERIFY(Frame().isActiveWindow());
    }
    CCommandBar& Bar() { return *Frame().CommandBar(); }
    CPaletteWnd& Pane() { return *Bar().PalettePane(); }
    PaletteTextRow& TextRow() { return *Pane().TextRow(); }
    void Choose(int tool) { QTest::mouseClick(Bar().SelectPane()->Button(tool), Qt::LeftButton); }
    // Null when the tool has no drafter.
    VQ::FStroke::Basis* Layer() { return Frame().Pinsel().drafter ? Frame().Pinsel().drafter->layer : nullptr; }
    QPoint At(float fx, float fy) { return LabelAt(fx, fy); }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) { ViewMouse(type, at, held); }
    void NewText(const char* text, float fx, float fy) { NewTextAt(text, fx, fy); }
    void PickAll() { BandPickAll(); }
    // The window's idle pass after the selection changed.
    void Sync() {
        // The flag is set and the test waits for the window to clear it, which shows that an idle
        // pass ran after the selection changed.
        Frame().Pinsel().toolOptionsChanged = true;
        QTRY_VERIFY_WITH_TIMEOUT(!Frame().Pinsel().toolOptionsChanged, 10000);
    }
    // The caller owns the summary that GetActiveAttributes returns.
    std::unique_ptr<AttributeSummary> Summary() { return std::unique_ptr<AttributeSummary>(Layer()->GetActiveAttributes()); }
    int Steps() { return label->undo.UndoCount(); }
    // The change is one undo step; undo gives the label back and redo the change.
    template <class Change, class Check>
    void OneStep(const char* what, Change change, Check check) {
        SCOPED_TRACE(what);
        const std::vector<std::uint8_t> before = LabelArchiveBytes(label);
        const int steps = Steps();
        change();
        EXPECT_EQ(Steps(), steps + 1);
        // check runs before the after snapshot and before undo, so it sees the changed state.
        check();
        const std::vector<std::uint8_t> after = LabelArchiveBytes(label);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        ExpectSameLabelBytes(LabelArchiveBytes(label), before);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
        ExpectSameLabelBytes(LabelArchiveBytes(label), after);
    }
    // The button takes a press only after the pointer hovered it.
    void ClickButton(int id) {
        CMenuButton* b = TextRow().Button(id);
        // A synthetic move to 6,6 gives the button its hover, and the click goes to the same
        // point.
        QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), b->mapToGlobal(QPointF(6, 6)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(b, &move);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, 6));
    }
    // A menu item of a decoration button, clicked in the real menu.
    void MenuItem(int button, const char* item) {
        // The timer polls every 10 ms for an active QMenu and clicks the action whose text
        // matches. It is started before ClickButton because the menu's loop runs inside that
        // click.
        QTimer* timer = ui_testing::TestScopedTimer();
        timer->setInterval(10);
        const QString text = QString::fromUtf8(item);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (a->text() == text) {
                    timer->stop();
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
        });
        timer->start();
        ClickButton(button);
        // A timer still running means the item was never found in the menu.
        EXPECT_FALSE(timer->isActive()) << item;
        timer->stop();
    }
    // An entry of the colour-and-gradation popup that is open.
    void PopupEntry(bool gradation, int index) {
        auto* popup = dynamic_cast<CPopupColorSelectDlg2*>(Pane().ColourPopup());
        ASSERT_NE(popup, nullptr);
        // gradation chooses the gradation page's grid, and false chooses the plain colour grid.
        CcColorSampleList* grid = gradation ? popup->GradPage()->Grid() : popup->ColourPage()->Grid();
        const QPoint at = grid->CellRect(index).center();
        QTest::mousePress(grid, Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(Pane().ColourPopup() == nullptr, 10000);
    }
    void Save(QWidget& w, const char* name) {
        EXPECT_TRUE(w.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/palette_text_" + name + ".png"));
    }

    CLabelBitmap* label = nullptr;
};

// The entry of a colour in the palette's list.
int EntryOf(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    // The index of the first exact 16-bit match in the palette list, or -1.
    const std::vector<PaletteColorEntry>& colours = ThePaletteState().colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (colours[i].red == r && colours[i].green == g && colours[i].blue == b) return static_cast<int>(i);
    return -1;
}

TEST_F(PaletteTextReach, TextColourAndAGradationPresetOnTwoSelectedTexts) {
    OpenWithTwoTexts();
    EXPECT_TRUE(TextRow().Button(Row::kTextButton)->isVisible());
    const int red = EntryOf(0xFFFF, 0, 0);
    ASSERT_GE(red, 0);
    OneStep("a colour", [&] {
        ClickButton(Row::kTextButton);
        PopupEntry(false, red);
    }, [&] {
        auto s = Summary();
        ASSERT_TRUE(s->Has(CharStyle::MaskColor));
        EXPECT_EQ(s->style.textColor.red, 0xFFFF);
        EXPECT_EQ(s->style.textColor.green, 0);
        // A plain colour clears any paint, so textPaint must be null.
        EXPECT_EQ(s->style.textPaint, nullptr);
    });
    EXPECT_EQ(ThePaletteState().lastChoice[PaletteState::TextColour], red);
    OneStep("a gradation preset", [&] {
        ClickButton(Row::kTextButton);
        // Gradation entry 1 is the second preset of the file written in SetUp.
        PopupEntry(true, 1);
    }, [&] {
        auto s = Summary();
        ASSERT_TRUE(s->Has(CharStyle::MaskColor));  // both texts carry it
        ASSERT_NE(s->style.textPaint, nullptr);
        int size = 0;
        const char* data = s->style.textPaint->GetData(&size);
        ASSERT_GT(size, 6);
        // The paint data must hold more than its 6-byte tag, and that tag is checked.
        EXPECT_EQ(std::string(data, 6), "VQGR01");
        const VQ::VemoGrad read = VQ::VemoGrad::FromPaintValue(*s->style.textPaint);
        ASSERT_NE(read.Definition(), nullptr);
        EXPECT_EQ(read.Definition()->angle, 90);
    });
    // A preset choice is stored as kLastChoicePreset plus its index, which keeps it apart from
    // colour list indices such as red.
    EXPECT_EQ(ThePaletteState().lastChoice[PaletteState::TextColour], kLastChoicePreset + 1);
    // Opened again, the popup marks the preset the preview shows.
    ClickButton(Row::kTextButton);
    auto* popup = dynamic_cast<CPopupColorSelectDlg2*>(Pane().ColourPopup());
    ASSERT_NE(popup, nullptr);
    // The reopened popup selects preset 1 on its gradation page.
    EXPECT_EQ(popup->GradPage()->Samples().GetCurSel(), 1);
    Save(*popup, "popup");
    popup->close();
    QTRY_VERIFY_WITH_TIMEOUT(Pane().ColourPopup() == nullptr, 10000);
    Render();
    Save(Frame(), "window");
}

TEST_F(PaletteTextReach, ShadowEdgingAndUnderlineOnTheSelectionOneStepEach) {
    OpenWithTwoTexts();
    // The shadow colour is read before the change, so the check can prove that the preset keeps
    // it.
    const ColorW16 oldShadow = Summary()->style.shadowColor;
    ASSERT_EQ(Summary()->style.shadowOn, 0);
    OneStep("近", [&] { MenuItem(Row::kShadowButton, "近"); }, [&] {
        auto s = Summary();
        EXPECT_EQ(s->style.shadowOn, 1);
        EXPECT_FLOAT_EQ(s->style.shadowFirst, 0.07f);
        EXPECT_FLOAT_EQ(s->style.shadowSecond, 0.07f);
        EXPECT_EQ(s->style.shadowColor.red, oldShadow.red);
        EXPECT_EQ(s->style.shadowColor.green, oldShadow.green);
        EXPECT_EQ(s->style.shadowColor.blue, oldShadow.blue);
    });
    OneStep("custom shadow", [&] {
        WhenModal<CShadowCustomDlg>([](CShadowCustomDlg& dialog) {
            // The dialog shows the offset 0.07 as 7. The typed 12 and -7 come back as 0.12 and
            // -0.07.
            EXPECT_EQ(dialog.XEdit()->text(), "7");
            dialog.XEdit()->setText("12");
            dialog.YEdit()->setText("-7");
            dialog.accept();
        });
        MenuItem(Row::kShadowButton, "ｶｽﾀﾑ...");
    }, [&] {
        auto s = Summary();
        EXPECT_FLOAT_EQ(s->style.shadowFirst, 0.12f);
        EXPECT_FLOAT_EQ(s->style.shadowSecond, -0.07f);
    });
    OneStep("custom edging", [&] {
        WhenModal<CEdgeCustomDlg>([](CEdgeCustomDlg& dialog) {
            // The edging width of 1 shows as 1, and 6 typed stays 6.0 in the style.
            EXPECT_EQ(dialog.Edit()->text(), "1");
            dialog.Edit()->setText("6");
            dialog.accept();
        });
        MenuItem(Row::kEdgingButton, "ｶｽﾀﾑ...");
    }, [&] {
        auto s = Summary();
        EXPECT_EQ(s->style.edgeOn, 1);
        EXPECT_FLOAT_EQ(s->style.edgeWidth, 6.0f);
    });

    // The underline preview's thickness set with nothing selected changes
    // only the preview; then a colour on the texts switches it on with it.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditDeselect));
    const int unchanged = Steps();
    // With nothing selected, this sets only the underline preview's thickness to 4, and no undo
    // step is added.
    MenuItem(Row::kUnderlineButton, "中");
    EXPECT_EQ(TextRow().UnderlinePreview()->Thickness(), 4);
    EXPECT_EQ(Steps(), unchanged);
    PickAll();
    Sync();
    EXPECT_FALSE(TextRow().UnderlinePreview()->IsOn());  // the texts have none
    const int green = EntryOf(0, 0xFFFF, 0);
    OneStep("underline colour", [&] {
        // Choosing a colour on the selected texts switches the underline on, and it takes the
        // preview's thickness of 4.
        MenuItem(Row::kUnderlineButton, "色");
        PopupEntry(false, green);
    }, [&] {
        auto s = Summary();
        EXPECT_EQ(s->style.underlineOn, 1);
        EXPECT_FLOAT_EQ(s->style.underlineThickness, 4.0f);
        EXPECT_EQ(s->style.underlineColor.green, 0xFFFF);
        EXPECT_EQ(s->style.underlineColor.red, 0);
    });
    EXPECT_EQ(ThePaletteState().lastChoice[PaletteState::UnderlineColour], green);

    // Read back: -0.07 shows -6, 0.12 shows 12; the edging 6.
    Sync();
    EXPECT_TRUE(TextRow().ShadowPreview()->IsOn());
    EXPECT_EQ(TextRow().ShadowPreview()->offsetX, 12);
    EXPECT_EQ(TextRow().ShadowPreview()->offsetY, -6);
    EXPECT_EQ(TextRow().EdgingPreview()->Thickness(), 6);
    EXPECT_TRUE(TextRow().UnderlinePreview()->IsOn());
    Save(Pane(), "pane_decorated");

    // A click on the edging preview: the edging goes, the other three come
    // from the previews (the shadow now at 12 and -6).
    OneStep("edging preview click", [&] {
        QTest::mouseClick(TextRow().EdgingPreview(), Qt::LeftButton, {}, QPoint(10, 10));
    }, [&] {
        auto s = Summary();
        EXPECT_EQ(s->style.edgeOn, 0);
        EXPECT_EQ(s->style.shadowOn, 1);
        // The shadow now comes from the preview's -6, so -0.07 turns into -0.06.
        EXPECT_FLOAT_EQ(s->style.shadowSecond, -0.06f);
        EXPECT_EQ(s->style.underlineOn, 1);
        EXPECT_FLOAT_EQ(s->style.underlineThickness, 4.0f);
    });
    EXPECT_FALSE(TextRow().EdgingPreview()->IsOn());
    Render();
    Save(Frame(), "decorated_window");
}

TEST_F(PaletteTextReach, NewGradationOpensTheEditorAndInsertListsItsGradation) {
    OpenWithTwoTexts();
    // Preset slot 1 is filled and slot 2 is empty, so the new gradation has a known slot to land
    // in.
    ASSERT_NE(ThePaletteState().presets[1].Definition(), nullptr);
    ASSERT_EQ(ThePaletteState().presets[2].Definition(), nullptr);
    bool edited = false;
    OneStep("a new gradation", [&] {
        WhenModal<ToolGradationNDlg>([&edited, this](ToolGradationNDlg& dialog) {
            EXPECT_EQ(dialog.Model().paletteMode, 1);
            EXPECT_EQ(dialog.Model().slotCount, 48);
            // The editor opens with nothing selected. RegisterCurrent puts the -30 degree
            // gradation into slot 2, and it becomes the selection.
            EXPECT_EQ(dialog.GetSelectedIndex(), -1);
            dialog.Model().SetAngle(-30);
            dialog.RegisterCurrent();
            EXPECT_EQ(dialog.GetSelectedIndex(), 2);
            Save(dialog, "editor");
            edited = true;
            dialog.accept();
        });
        ClickButton(Row::kTextButton);
        auto* popup = dynamic_cast<CPopupColorSelectDlg2*>(Pane().ColourPopup());
        ASSERT_NE(popup, nullptr);
        QTest::mouseClick(popup->GradPage()->NewButton(), Qt::LeftButton);
    }, [&] {
        ASSERT_TRUE(edited);
        auto s = Summary();
        ASSERT_NE(s->style.textPaint, nullptr);
        const VQ::VemoGrad read = VQ::VemoGrad::FromPaintValue(*s->style.textPaint);
        ASSERT_NE(read.Definition(), nullptr);
        EXPECT_EQ(read.Definition()->angle, -30);
    });
    const PaletteState& state = ThePaletteState();
    // The choice is remembered as preset 2.
    EXPECT_EQ(state.lastChoice[PaletteState::TextColour], kLastChoicePreset + 2);
    ASSERT_NE(state.presets[2].Definition(), nullptr);
    EXPECT_EQ(state.presets[2].Definition()->angle, -30);

    // Insert > multi-colour gradation lists it.
    Frame().ModePane()->Button(1590)->click();
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kInsertMultiColorGradation));
    bool listed = false;
    gradation_n_command::SetDialogRunner([&listed](ToolGradationNDlg& dialog) {
        const VQ::GradationNModel& m = dialog.Model();
        // listed is true only when entry 2 of the dialog's list is in use with param1 -30. The
        // runner returns false.
        listed = m.list.Count() > 2 && m.list[2].inUse && m.list[2].param1 == -30;
        return false;
    });
    Frame().RunCommand(cmd::kInsertMultiColorGradation);
    EXPECT_TRUE(listed);

    // Quit and start again: the remembered choice and the preset come back.
    Stop();
    // Resetting the in-memory state makes Start read the choice and preset back from storage.
    ThePaletteState() = PaletteState();
    ASSERT_TRUE(Start());
    const PaletteState& again = ThePaletteState();
    EXPECT_EQ(again.lastChoice[PaletteState::TextColour], kLastChoicePreset + 2);
    ASSERT_NE(again.presets[2].Definition(), nullptr);
    EXPECT_EQ(again.presets[2].Definition()->angle, -30);
}

TEST_F(PaletteTextReach, ANewTextGetsThePreviewsDecorations) {
    // The test starts with no texts and no selection, so the popup and the menus change only the
    // previews.
    OpenWithTwoTexts(false, 0);
    const int steps = Steps();
    const int blue = EntryOf(0, 0, 0xFFFF);
    ClickButton(Row::kTextButton);
    PopupEntry(false, blue);
    MenuItem(Row::kShadowButton, "中");
    MenuItem(Row::kEdgingButton, "太");
    EXPECT_EQ(Steps(), steps);  // nothing selected: the previews only
    NewText("EF", 0.5f, 0.5f);
    PickAll();
    ASSERT_EQ(Layer()->ActiveObjects().Count(), 1);
    auto s = Summary();
    EXPECT_EQ(s->style.textColor.blue, 0xFFFF);
    EXPECT_EQ(s->style.textColor.red, 0);
    EXPECT_EQ(s->style.shadowOn, 1);
    // Shadow "中" gives 0.15 and edging "太" gives 10. The underline was never set, so it stays off.
    EXPECT_FLOAT_EQ(s->style.shadowFirst, 0.15f);
    EXPECT_EQ(s->style.edgeOn, 1);
    EXPECT_FLOAT_EQ(s->style.edgeWidth, 10.0f);
    EXPECT_EQ(s->style.underlineOn, 0);
    Render();
    Save(Frame(), "new_text");
}

}  // namespace palette_text_reach_test
