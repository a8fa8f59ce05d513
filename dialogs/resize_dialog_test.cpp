// The sizeable dialog base through a real widget: anchors follow the border,
// the first size is the smallest, registrations are checked, and the record
// is stored only after OK while the position is stored always.
#include "dialogs/resize_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <cstring>

#include "dialogs/dialog_support.h"
#include "dialogs/testing/dialogs_test_env.h"

namespace resize_dialog_test {

using namespace dialogs_testing;

// A 300 x 200 dialog with three boxed controls and a size grip. Anchors are registered in
// OnInitDialog, after the controls exist, and each result is kept for the test. Its four-byte
// record is value.
class Anchored : public FResizeDialog {
public:
    Anchored() : FResizeDialog(777, nullptr) {
        resize(300, 200);
        Make(10, QRect(220, 10, 70, 24));   // right
        Make(11, QRect(10, 40, 200, 120));  // fills
        Make(12, QRect(10, 170, 60, 20));   // lower left stays
        CreateSizeGrip();
    }
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override {
        if (size != 4) return false;
        std::memcpy(&value, data, 4);
        return true;
    }
    std::int32_t GetSettingsSize() override { return 4; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override {
        if (size != 4) return false;
        std::memcpy(buffer, &value, 4);
        return true;
    }
    void OnInitDialog() override {
        // Flags as in AnchorRules: 2 moves with the right border, 15 stretches both ways, 5 stays,
        // and 10 moves with the bottom-right corner.
        registered[0] = AddControl(10, 2);
        registered[1] = AddControl(11, 15);
        registered[2] = AddControl(12, 5);
        registered[3] = AddControl(kSizeGripId, 10);
        registered[4] = AddControl(10, 2);    // twice
        registered[5] = AddControl(6015, 2);  // not in this dialog
    }
    void Make(int id, QRect at) {
        auto* w = new QLabel(QString::number(id), this);
        w->setFrameShape(QFrame::Box);
        w->setAutoFillBackground(true);
        w->setStyleSheet("background: #4080c0");
        dialogs::SetControlId(w, id);
        w->setGeometry(at);
    }
    std::int32_t value = 0;
    int registered[6] = {};
};

class ResizeDialogTest : public DialogTest {};

TEST_F(ResizeDialogTest, AnchorRules) {
    // Each case shifts by dx 5 and dy 7; flags 0, 1, 4 and 5 give no change because a left or top
    // anchor alone keeps the rectangle in place.
    const QRect r(10, 20, 30, 40);
    struct Case {
        int flags;
        QRect want;
    } cases[] = {
        {0, r},
        {1, r},
        {2, QRect(15, 20, 30, 40)},
        {3, QRect(10, 20, 35, 40)},
        {5, r},
        {8, QRect(10, 27, 30, 40)},
        {10, QRect(15, 27, 30, 40)},
        {12, QRect(10, 20, 30, 47)},
        {15, QRect(10, 20, 35, 47)},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogs::AnchoredRect(r, c.flags, 5, 7), c.want) << c.flags;
    // Negative changes shrink a fully anchored rectangle to 30 - 5 wide and 40 - 7 tall.
    EXPECT_EQ(dialogs::AnchoredRect(r, 15, -5, -7), QRect(10, 20, 25, 33));
}

TEST_F(ResizeDialogTest, ControlsFollowTheBorderAndTheFirstSizeIsTheSmallest) {
    Anchored dialog;
    dialog.RestoreParams(true, true);
    Open(dialog);
    // The four real registrations each return 1; the duplicate and the id with no control return
    // 0.
    EXPECT_EQ(dialog.registered[0] + dialog.registered[1] + dialog.registered[2] + dialog.registered[3], 4);
    EXPECT_EQ(dialog.registered[4], 0);
    EXPECT_EQ(dialog.registered[5], 0);
    EXPECT_EQ(dialog.AnchoredCount(), 4);
    EXPECT_EQ(dialog.MinimumDialogSize(), QSize(300, 200));
    QWidget* grip = Control<QSizeGrip>(dialog, FResizeDialog::kSizeGripId);
    ASSERT_NE(grip, nullptr);
    const QRect gripAt = grip->geometry();

    dialog.resize(360, 250);
    QApplication::processEvents();
    // Growing by 60 x 50: control 10 shifts right by 60, control 11 grows from 200 x 120 to 260 x
    // 170, control 12 stays, and the grip follows the corner.
    EXPECT_EQ(Control<QLabel>(dialog, 10)->geometry(), QRect(280, 10, 70, 24));
    EXPECT_EQ(Control<QLabel>(dialog, 11)->geometry(), QRect(10, 40, 260, 170));
    EXPECT_EQ(Control<QLabel>(dialog, 12)->geometry(), QRect(10, 170, 60, 20));
    EXPECT_EQ(grip->geometry(), gripAt.translated(60, 50));
    const QImage image = GrabAndSave(dialog, "dialogs_resize_grown");
    // Inside the stretched control's new area (right edge 269, bottom 209) but outside its old
    // one.
    EXPECT_EQ(PixelAt(image, QPoint(265, 200)), 0x4080c0u);  // the stretched control's new corner

    // Inward drags stop at the first size, and everything goes back.
    dialog.resize(100, 50);
    QApplication::processEvents();
    // The request is clamped to the minimum recorded at first show, so the change is -60 x -50 and
    // every control returns to where it started.
    EXPECT_EQ(dialog.size(), QSize(300, 200));
    EXPECT_EQ(Control<QLabel>(dialog, 10)->geometry(), QRect(220, 10, 70, 24));
    EXPECT_EQ(Control<QLabel>(dialog, 11)->geometry(), QRect(10, 40, 200, 120));
    EXPECT_EQ(grip->geometry(), gripAt);
}

TEST_F(ResizeDialogTest, OkStoresTheRecordCancelOnlyThePosition) {
    {
        Anchored dialog;
        dialog.RestoreParams(true, true);
        Open(dialog);
        dialog.value = 41;
        dialog.reject();
    }
    // After reject the dialog's entry exists with no data, yet its position is stored.
    ASSERT_NE(store.Find(777), nullptr);
    EXPECT_TRUE(store.Find(777)->data.empty());
    std::int32_t x = 0, y = 0;
    EXPECT_TRUE(store.GetPosition(777, &x, &y));
    {
        Anchored dialog;
        dialog.RestoreParams(true, true);
        Open(dialog);
        dialog.value = 42;
        dialog.accept();
    }
    Anchored again;
    again.RestoreParams(true, true);
    // The accepted value 42 is read back when restoring.
    EXPECT_EQ(again.value, 42);
    // Not kept when the runner asks for no storing.
    again.RestoreParams(true, false);
    Open(again);
    again.value = 43;
    again.accept();
    Anchored third;
    third.RestoreParams(true, true);
    // 43 was accepted with storing turned off, so the stored 42 remains.
    EXPECT_EQ(third.value, 42);
}

}  // namespace resize_dialog_test
