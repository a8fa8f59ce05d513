// The picture-along-outline dialog: its slider arithmetic headless, then
// the real dialog on a label whose figure carries pictures: the preview
// copy follows the released sliders at the next timer tick while the label
// stays as it was, and a chosen picture is set on the copy and handed over.
#include "dialogs/bitmap_frame_dlg.h"

#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "dialogs/testing/dialogs_test_env.h"
#include "ui/controls/custom_slider.h"
#include "ui/testing/control_events.h"
#include "document/image_access.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/commands.h"
#include "engine/tools/drafter.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/edit_command.h"
#include "ui/cache_view_pinsel.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "platform/win_path.h"

namespace bitmap_frame_dlg_test {

using namespace dialogs_testing;

// Defaults 30, 30 and 20 open at size 30 and spacing 20/30, which truncates to 66. For t, the
// ratios are 20/40 and 10/40.
TEST(BitmapFrameSettings, SlidersAndRatios) {
    BitmapFrameSettings s;
    s.Open();
    EXPECT_EQ(s.SizeSliderPosition(), 30);
    EXPECT_EQ(s.SpacingSliderPosition(), 66);
    BitmapFrameSettings t;
    t.width = 40;
    t.height = 20;
    t.spacing = 10;
    t.Open();
    EXPECT_DOUBLE_EQ(t.heightRatio, 0.5);
    EXPECT_DOUBLE_EQ(t.spacingRatio, 0.25);
    // Released at 100: height is 100 × 0.5 = 50 and spacing 100 × 0.25 = 25. Spacing position 10
    // then gives 0.1 × 100 = 10.
    t.SizeReleased(100);
    EXPECT_DOUBLE_EQ(t.height, 50);
    EXPECT_DOUBLE_EQ(t.spacing, 25);
    t.SpacingReleased(10);
    EXPECT_DOUBLE_EQ(t.spacing, 10);
    // The height never drops below one pixel.
    BitmapFrameSettings flat;
    flat.width = 100;
    flat.height = 10;
    flat.Open();
    // Ratio 0.1 at position 2 would give height 0.2, so height is held at 1 and width widens to
    // 10.
    flat.SizeReleased(2);
    EXPECT_DOUBLE_EQ(flat.height, 1.0);
    EXPECT_DOUBLE_EQ(flat.width, 10.0);
    // Values from a damaged attribute that would divide by zero.
    for (double bad : {0.0, -5.0, double(NAN), double(INFINITY)}) {
        BitmapFrameSettings d;
        d.width = bad;
        d.height = bad;
        d.spacing = bad;
        d.Open();
        EXPECT_TRUE(std::isfinite(d.heightRatio)) << bad;
        EXPECT_TRUE(std::isfinite(d.spacingRatio)) << bad;
        EXPECT_GE(d.SizeSliderPosition(), 2);
    }
}

// Applies vector actions to one layer, keeping their undo.
class FrameDrafter : public VQ::FStroke::Drafter {
public:
    // Each undo record handed over is deleted at once, so the setup keeps none.
    void PushUndo(Owner, VQ::FStroke::UndoAry* undo) override { delete undo; }
};

class BitmapFrameDlgTest : public DialogTest {
protected:
    // Builds a 200 by 150 label whose figure layer holds one active horizontal curve from (20, 75)
    // to (180, 75). A stack drafter then gives it a frame with turn 1, width 40, height 20 and
    // spacing 10.
    void SetUp() override {
        DialogTest::SetUp();
        InstallCodecs();
        tree.reset(MakeEmptyLabelTree(200, 150));
        figures = VectorContent(tree->GetChild(2));
        auto* a = new VQ::FStroke::Pt(figures, {20, 75});
        auto* b = new VQ::FStroke::Pt(figures, {180, 75});
        figures->Insert(a);
        figures->Insert(b);
        auto* unit = new VQ::FStroke::UnitBez(a, a, b, b, figures);
        figures->Insert(unit);
        delete figures->SetActive(unit, false, false);
        // The 8 by 8 picture is freed when SetUp returns, after the aid has run.
        std::unique_ptr<VQ::FBitmap> picture(VQ::NewRGBLayer(8, 8, true, false, 8));
        const float values[7] = {1, 40, 20, 30, 10, 0, 0};
        FrameDrafter drafter;
        drafter.layer = figures;
        drafter.RunAid(new VQ::FStroke::AidSetBitmapFrame(nullptr, nullptr, picture.get(), values, false, nullptr, 0));
        // The layer is unhooked before the drafter leaves scope.
        drafter.layer = nullptr;
    }
    void TearDown() override {
        tree.reset();
        DialogTest::TearDown();
    }
    static std::unique_ptr<VQ::FStroke::AttrBitmapFrame> FrameOf(VQ::FBitmap* t) {
        // Reads the frame of child 2's vector content; the caller owns the copy, which is null
        // when there is no frame.
        return std::unique_ptr<VQ::FStroke::AttrBitmapFrame>(VectorContent(t->GetChild(2))->GetFrameInfo());
    }

    std::unique_ptr<VQ::FBitmapRoot> tree;
    VQ::FStroke::Basis* figures = nullptr;
};

TEST_F(BitmapFrameDlgTest, ThePreviewFollowsReleasedSlidersAndTheLabelStays) {
    auto frame = FrameOf(tree.get());
    ASSERT_TRUE(frame);
    CBitmapFrameDlg dialog;
    dialog.SetPreviewSource(tree.get());
    ASSERT_TRUE(dialog.PreviewTree());
    if (tree->GetChildCount() > 4) {
        EXPECT_FALSE(dialog.PreviewTree()->GetChild(4)->visible);  // the clip layer
    }
    // The command copies the figure's values in.
    dialog.settings.turn = frame->turn;
    dialog.settings.width = frame->pictureWidth;
    dialog.settings.height = frame->pictureHeight;
    dialog.settings.spacing = frame->gap;
    Open(dialog);
    auto* size = Control<FCustomSimpleSlider>(dialog, CBitmapFrameDlg::kSize);
    EXPECT_EQ(size->value[0], 40);
    EXPECT_EQ(Control<FCustomSimpleSlider>(dialog, CBitmapFrameDlg::kSpacing)->value[0], 25);
    // Dragging changes nothing until the button is released.
    const auto layout = size->ComputeLayout();
    const int y = layout.inner.top + 3;
    // Press and move leave the width at 40, since only a release writes settings; the dragged
    // value may miss 100 by a pixel or two.
    ui_testing::Press(size, {size->ValueToPos(layout, 40), y});
    ui_testing::Move(size, {size->ValueToPos(layout, 100), y});
    EXPECT_NEAR(size->value[0], 100, 2);
    EXPECT_DOUBLE_EQ(dialog.settings.width, 40);
    ui_testing::Release(size, {size->ValueToPos(layout, 100), y});
    EXPECT_EQ(dialog.settings.width, size->value[0]);
    // Keys count at once: the last pixel of the way by arrow keys.
    while (size->value[0] != 100) QTest::keyClick(size, size->value[0] < 100 ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_DOUBLE_EQ(dialog.settings.width, 100);
    EXPECT_DOUBLE_EQ(dialog.settings.height, 50);
    EXPECT_DOUBLE_EQ(dialog.settings.spacing, 25);
    // Index 1 is upright, turn 0.
    Control<QComboBox>(dialog, CBitmapFrameDlg::kTurn)->setCurrentIndex(1);
    // Waits up to 20 s for a timer tick to write width 100 and turn 0 into the copy.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto shown = FrameOf(dialog.PreviewTree());
            return shown && shown->pictureWidth == 100 && shown->turn == 0;
        },
        20000));
    auto preview = FrameOf(dialog.PreviewTree());
    ASSERT_TRUE(preview);
    EXPECT_FLOAT_EQ(preview->pictureWidth, 100);
    EXPECT_FLOAT_EQ(preview->pictureHeight, 50);
    EXPECT_FLOAT_EQ(preview->gap, 25);
    EXPECT_EQ(preview->turn, 0);
    // The label keeps width 40, because only the copy was edited.
    EXPECT_FLOAT_EQ(FrameOf(tree.get())->pictureWidth, 40);  // the label is untouched
    GrabAndSave(dialog, "dialogs_bitmap_frame");
    // Control 1 is OK.
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.settings.turn, 0);
    EXPECT_EQ(dialog.ChosenPicture(), nullptr);
}

TEST_F(BitmapFrameDlgTest, AChosenPictureIsSetOnTheCopyAndHandedOver) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // A readable 12 by 6 blue PNG and a text file named as a PNG, both in the temporary folder.
    const std::string good = (dir / "dialogs_frame_stamp.png").string();
    const std::string bad = (dir / "dialogs_frame_bad.png").string();
    QImage stamp(12, 6, QImage::Format_RGB32);
    stamp.fill(QColor(0, 0, 255));
    ASSERT_TRUE(stamp.save(QString::fromStdString(good)));
    std::ofstream(bad) << "not a picture";
    FImageAccess::RegisterImageFormats("", "");
    std::string next;
    CBitmapFrameDlg dialog;
    dialog.SetPreviewSource(tree.get());
    // The chooser returns whatever next holds at click time.
    dialog.choosePicture = [&] { return next; };
    Open(dialog);
    auto* choose = Control<QPushButton>(dialog, CBitmapFrameDlg::kChoose);
    next = "";  // chooser cancelled
    choose->click();
    EXPECT_EQ(dialog.ChosenPicture(), nullptr);
    next = platform::ToSystemPath(good);
    choose->click();
    VQ::FBitmap* first = dialog.ChosenPicture();
    ASSERT_NE(first, nullptr);
    next = platform::ToSystemPath(bad);
    // Every reader fails on the text file, so the earlier picture stays.
    choose->click();
    EXPECT_EQ(dialog.ChosenPicture(), first);  // unreadable: the former one stays
    EXPECT_TRUE(FrameOf(dialog.PreviewTree()));
    QWidget* preview = Control<QWidget>(dialog, CBitmapFrameDlg::kPreview);
    const QRect area(preview->mapTo(&dialog, QPoint(0, 0)), preview->size());
    // Counts pixels equal to 0x0000FF, the stamp's colour, inside the preview's rectangle of a
    // dialog grab.
    const auto blue = [&] {
        const QImage grab = dialog.grab().toImage();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) count += PixelAt(grab, QPoint(x, y)) == 0x0000FFu;
        return count;
    };
    // Waits for a tick to draw the stamps along the curve.
    EXPECT_TRUE(QTest::qWaitFor([&] { return blue() > 100; }, 20000));  // the stamps along the figure
    GrabAndSave(dialog, "dialogs_bitmap_frame_chosen");
    // Cancel (2) still leaves the chosen picture to take.
    Control<QPushButton>(dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Taking hands ownership over and leaves the dialog with none.
    std::unique_ptr<VQ::FBitmap> taken(dialog.TakeChosenPicture());
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(dialog.ChosenPicture(), nullptr);
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

// The preview engine runs the edit command its maker gives, from opening
// until the dialog goes; then it lets go of it before the maker's owner does.
TEST_F(BitmapFrameDlgTest, ThePreviewEngineRunsTheMadeEditCommand) {
    // The weak pointer watches the command's life without keeping it alive.
    std::weak_ptr<VQ::Pinsel::Cmd> made;
    int calls = 0;
    {
        CBitmapFrameDlg dialog;
        dialog.SetPreviewSource(tree.get());
        // The maker runs during the first show, when PreviewEngine already returns the new engine.
        dialog.makeEditCommand = [&](VQ::Pinsel& engine) {
            ++calls;
            EXPECT_EQ(&engine, dialog.PreviewEngine());
            auto command = std::make_shared<VQ::CmdPathEdit2>(new VQ::FStroke::CmdEdit2(nullptr, nullptr));
            made = command;
            return std::shared_ptr<VQ::Pinsel::Cmd>(command);
        };
        Open(dialog);
        ASSERT_EQ(calls, 1);
        VQ::CCacheViewPinsel* engine = dialog.PreviewEngine();
        ASSERT_TRUE(engine && !made.expired());
        // The engine runs the made command under kEditTool; its drafter uses the command's path
        // command on the copy's figure layer.
        EXPECT_EQ(engine->command, made.lock().get());
        EXPECT_EQ(engine->command->kind, CBitmapFrameDlg::kEditTool);
        EXPECT_EQ(engine->drafter->command, made.lock()->GetPathCmd());
        EXPECT_EQ(engine->drafter->layer, VectorContent(dialog.PreviewTree()->GetChild(2)));
        // Shown again it keeps its engine and command.
        dialog.hide();
        Open(dialog);
        EXPECT_EQ(calls, 1);
        Control<QPushButton>(dialog, 2)->click();
    }
    // Destroying the dialog dropped the engine and the only shared pointer, so the command is
    // gone.
    EXPECT_TRUE(made.expired());
}

}  // namespace bitmap_frame_dlg_test
