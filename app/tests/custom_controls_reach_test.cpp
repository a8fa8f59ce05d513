// The custom controls reached through the real main window: the fractal's
// colour-step slider dragged with the mouse, the 3D text dialog's font list
// and spin, the settings' undo slider moved by keys, and the miniature's
// buttons drawn from their picture cells, and the wizard's text toggle.
// Each is grabbed to a PNG file.
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/furniture/app_setup_dialog.h"
#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/generated_ids.h"
#include "app/furniture/label_form_wnd.h"
#include "app/frame/main_frame.h"
#include "artfilters/fractal/fractal_dlg.h"
#include "dialogs/text3d_dlg.h"
#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "files/file_select_dialogs.h"
#include "files/label_text_models.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "platform/win_path.h"
#include "dialogs/text3d_settings.h"
#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/font_combo_box.h"
#include "ui/testing/control_events.h"
#include "ui/qt_text.h"

#ifndef APP_TEST_OUTPUT_DIR
// When the build gives no output folder, the grabbed PNG files go to the working directory.
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace custom_controls_reach_test {

using namespace app_testing;

// Finds a dialog's child by its decimal control id as object name, then casts it. A missing child,
// or one of another class, gives nullptr, which each test reports as a failure before it closes
// the dialog.
template <class W>
W* ById(QWidget& parent, int id) {
    return dynamic_cast<W*>(parent.findChild<QWidget*>(QString::number(id)));
}

// Grabs the widget as it is painted now and writes it under the output folder. A failed write is a
// test failure that names the file.
void Save(QWidget& w, const char* name) {
    const QString out = QString::fromLatin1(APP_TEST_OUTPUT_DIR) + "/" + QString::fromLatin1(name);
    EXPECT_TRUE(w.grab().save(out, "PNG")) << name;
}

// Each test starts the program and a new sheet with the last used layout, then draws it once, so
// every control is reached from a rendered window.
class CustomControlsReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Render();
    }
};

TEST_F(CustomControlsReach, FractalSliderDragRecoloursOnceAtTheRelease) {
    bool seen = false;
    // The handler is set before the command that opens the modal dialog; seen tells afterwards
    // that the dialog came up at all.
    WhenModal<FilterFractalDlg>([&seen](FilterFractalDlg& d) {
        seen = true;
        auto* slider = ById<FCustomSimpleSlider>(d, FilterFractalDlg::kStepSlider);
        auto* edit = ById<QLineEdit>(d, FilterFractalDlg::kStepEdit);
        if (!slider || !edit) {
            ADD_FAILURE() << "no slider or edit";
            d.reject();
            return;
        }
        // Positions come from the slider's own layout, so a value maps to the pixel the slider
        // itself would use. The row three pixels below the inner top is inside the track.
        const auto layout = slider->ComputeLayout();
        const int y = layout.inner.top + 3;
        const int runs = d.ColoringRuns();
        ui_testing::Press(slider, {slider->ValueToPos(layout, 50), y});
        // Each drag step must show the value in the edit and in the settings at once, while the
        // recolouring waits.
        for (int v : {60, 75, 90}) {
            ui_testing::Move(slider, {slider->ValueToPos(layout, v), y});
            EXPECT_EQ(edit->text(), QString::number(slider->value[0])) << v;
            EXPECT_EQ(d.Settings().colorStep, slider->value[0]) << v;
        }
        EXPECT_EQ(d.ColoringRuns(), runs);  // not on every step
        Save(d, "reach_fractal_dragging.png");
        // The release alone starts exactly one more colouring run. The stored step may land up to
        // 2 away from 90, as pixel positions round to values.
        ui_testing::Release(slider, {slider->ValueToPos(layout, 90), y});
        EXPECT_EQ(d.ColoringRuns(), runs + 1);
        EXPECT_NEAR(d.Settings().colorStep, 90, 2);
        // The preview is rendered to the end so that the saved picture shows the finished
        // recolouring.
        d.Preview().RenderToEnd();
        Save(d, "reach_fractal_released.png");
        d.reject();
    });
    EXPECT_TRUE(Frame().RunCommand(cmd::kInsertFractal));
    EXPECT_TRUE(seen);
}

TEST_F(CustomControlsReach, Text3DFontListAndSpinReachTheSettings) {
    QString chosen;
    double angleBefore = 0, angleAfter = 0;
    // Returning 0 ends the callback, on failure too; the checks after the command read what the
    // callback recorded.
    Frame().OnInsert3DText([&](Tool3DStringDlg& dialog) {
        dialog.show();
        auto* fonts = ById<CFontComboBox>(dialog, Tool3DStringDlg::kFont);
        if (!fonts || fonts->count() < 2) {
            ADD_FAILURE() << "no font list";
            return 0;
        }
        // A family other than the current one: the pointer over its row of
        // the open list, then Enter (the list ignores a release that comes
        // right after it opened).
        fonts->showPopup();
        QAbstractItemView* view = fonts->view();
        // Row 1 unless the current row is already 1, so the chosen row always differs from the
        // current one (current 0 gives 1, current 1 gives 0).
        const int row = fonts->currentIndex() == 1 ? 0 : 1;
        const QRect item = view->visualRect(fonts->model()->index(row, 0));
        chosen = fonts->itemText(row);
        ui_testing::SendMouse(view->viewport(), QEvent::MouseMove, item.center(), {}, Qt::NoButton);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(fonts->currentIndex(), row);
        // The choice must reach the shared 3D text settings at once, not only the combo box.
        EXPECT_EQ(QString::fromStdString(Utf8(VQ::Current3DStringData.fontName)), chosen);
        Save(dialog, "reach_text3d_font.png");
        dialog.findChild<QPushButton*>(QString::number(Tool3DStringDlg::kNext))->click();
        EXPECT_EQ(dialog.Page(), 1);
        auto* spin = ById<FCustomSpin>(dialog, Tool3DStringDlg::kAngleSpin);
        if (!spin) {
            ADD_FAILURE() << "no spin";
            return 0;
        }
        angleBefore = VQ::Current3DStringData.lightAngle;
        // A click near the spin's top edge; the angle read before and after is checked below to
        // have grown by exactly 1.
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 3));
        angleAfter = VQ::Current3DStringData.lightAngle;
        Save(dialog, "reach_text3d_spin.png");
        dialog.findChild<QPushButton*>("2")->click();
        return 0;
    });
    EXPECT_FALSE(chosen.isEmpty());
    EXPECT_EQ(angleAfter, angleBefore + 1);
}

TEST_F(CustomControlsReach, SettingsUndoSliderMovedByKeysIsStored) {
    const std::int64_t before = app->UndoMax;
    ASSERT_TRUE(Frame().OnEnvironmentSettings([&](CAppSetupDlg& dialog) {
        dialog.show();
        FCustomSimpleSlider* slider = dialog.Slider();
        slider->setFocus();
        const int start = slider->value[0];
        // PageUp then Right are expected to move 11 positions together, clamped at the slider's
        // maximum, e.g. from 20 to 31.
        QTest::keyClick(slider, Qt::Key_PageUp);
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ(slider->value[0], std::min(start + 11, slider->maximum));
        Save(dialog, "reach_settings_slider.png");
        dialog.accept();
        return true;
    }));
    EXPECT_GT(app->UndoMax, before);
    // The stored size is the old one turned into a slider position, moved 11 positions and turned
    // back, so the check holds whatever the position-to-size mapping is.
    EXPECT_EQ(app->UndoMax, appsetup::KbFromPosition(appsetup::PositionFromKb(static_cast<std::int32_t>(before)) + 11));
}

TEST_F(CustomControlsReach, MiniatureButtonsAreDrawnFromTheirCells) {
    CLabelFormWnd* pane = Frame().Miniature();
    ASSERT_TRUE(pane);
    CCmdButton* cut = pane->CommandButton(1053);
    ASSERT_TRUE(cut);
    const QImage normal = cut->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The enabled button must look exactly like cell 0 of its picture at its own width; both
    // images are brought to one format before comparing.
    EXPECT_EQ(normal, furniture::Frame(1053, 0, cut->width()).convertToFormat(QImage::Format_RGB32));
    // A click is a command, never a lasting selection.
    cut->setEnabled(true);
    // Pressing shows cell 1. After the release the button must not stay selected, since it only
    // sends a command.
    ui_testing::Press(cut, {5, 5});
    EXPECT_EQ(cut->CellIndex(), 1);
    ui_testing::Release(cut, {60, 60});
    EXPECT_FALSE(cut->GetSelected());
    CCmdButton* previous = pane->CommandButton(1057);
    previous->setEnabled(false);
    const QImage disabled = previous->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A disabled button is drawn from cell 2 of its picture.
    EXPECT_EQ(disabled, furniture::Frame(1057, 2, previous->width()).convertToFormat(QImage::Format_RGB32));
    Save(*pane, "reach_miniature_buttons.png");
}

TEST_F(CustomControlsReach, WizardToggleDisablesItsText) {
    // A template of the label's part whose text layer names the first title,
    // so that the wizard shows its texts page.
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    const int W = Frame().CurrentLabelRecord()->tree->width;
    const int H = Frame().CurrentLabelRecord()->tree->height;
    const std::string genre = TemplateCategoryFolder(placed->category).Text();
    const std::string part = file_select::PartFolderName(placed, Frame().CurrentLabelIndex(), genre);
    std::filesystem::path folder = Root() / "Template";
    std::filesystem::create_directories(folder);
    // Both template folders point at the new Template folder, with a trailing backslash, so the
    // wizard lists the file written below.
    app->TemplateFolder = app->MaterialTemplateFolder = Sys(folder) + "\\";
    // Genre and part folders are added only when they have names, then Theme, which gives the path
    // the wizard looks in for this label.
    if (!genre.empty()) folder /= Utf8(genre);
    if (!part.empty()) folder /= Utf8(part);
    folder /= "Theme";
    std::filesystem::create_directories(folder);
    {
        std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(W, H));
        VQ::FStroke::Basis* layer = VectorContent(tree->GetChild(3));
        ASSERT_TRUE(layer);
        VQ::FStroke::Pt* p[4];
        // The four points go into the layer first; the Bézier unit then joins them, and its name
        // links it to the first title text.
        for (int i = 0; i < 4; ++i) layer->Insert(p[i] = new VQ::FStroke::Pt(layer, {10.0f + i, 10.0f + i}));
        auto* unit = new VQ::FStroke::UnitBez(p[0], p[1], p[2], p[3], layer);
        layer->Insert(unit);
        unit->SetName("-title1");
        CLabelInfoData texts;
        texts.title1.Assign("T1");
        // WriteTemplateFile must return 1; any other result stops the test before the wizard
        // opens.
        ASSERT_EQ(WriteTemplateFile(Sys(folder / "w.vla"), tree.get(), &texts, nullptr, false), 1);
    }
    bool seen = false;
    WhenModal<file_select::CFileWizardDlg>([&seen](file_select::CFileWizardDlg& dialog) {
        seen = true;
        files_testing::ClickItem(dialog.Frame(), 0);
        files_testing::Click<QPushButton>(dialog, file_select::kTemplateNext);
        if (dialog.Page() != 1) {
            ADD_FAILURE() << "no texts page: " << dialog.Page();
            dialog.reject();
            return;
        }
        auto* toggle = ById<CDlgBmpChkButton>(dialog, 1262);
        auto* title = ById<QPlainTextEdit>(dialog, label_texts::kEditIds[0]);
        if (!toggle || !title) {
            ADD_FAILURE() << "no toggle or text";
            dialog.reject();
            return;
        }
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_TRUE(title->isEnabled());
        // Pending paints are handled first, so the grab shows the settled ring and not a
        // half-drawn state.
        QApplication::processEvents();
        const QImage ring = toggle->grab().toImage();
        // Checking the toggle must disable the title edit and change the toggle's picture.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_FALSE(title->isEnabled());
        EXPECT_NE(toggle->grab().toImage(), ring);  // the cross, not the ring
        Save(dialog, "reach_wizard_toggle.png");
        dialog.reject();
    });
    // The command's result is not checked; seen shows that the wizard opened and its checks ran.
    Frame().RunCommand(cmd::kFileWizard);
    EXPECT_TRUE(seen);
}

}  // namespace custom_controls_reach_test
