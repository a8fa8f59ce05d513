// The custom edging and shadow dialogs and the shadow preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "palettes/colours/decoration_dlgs.h"
#include "palettes/testing/palettes_test_env.h"
#include "ui/controls/custom_spin.h"

namespace decoration_dlgs_test {

using palettes_testing::SaveGrab;

// The fixture derives from palettes_testing::PalettesTest and adds nothing of its own.
class DecorationDialogs : public palettes_testing::PalettesTest {};

// Sends a synthetic FocusOut straight to the edit, which runs the dialog's clamp-on-leave path
// without moving real focus.
void Leave(QLineEdit* edit) {
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(edit, &leave);
}

// The view is 100x100, so both squares have side 33 and the red square sits at (33,33); each case
// gives the shadow's expected top-left after truncation, such as 7,-7 giving (33+2.31, 33-2.31) =
// (35,30).
TEST_F(DecorationDialogs, ShadowViewPlacesBothSquares) {
    struct Case {
        int x, y;
        QPoint shadow;
    } cases[] = {
        {0, 0, {33, 33}},
        {50, 50, {49, 49}},  // the corner at the red square's centre
        {-50, 0, {16, 33}},  // half a side to the left
        {7, -7, {35, 30}},
    };
    CShadowView view;
    view.resize(100, 100);
    for (const Case& c : cases) {
        view.SetOffsets(c.x, c.y);
        EXPECT_EQ(view.SquareRect(), QRect(33, 33, 33, 33));
        EXPECT_EQ(view.ShadowRect(), QRect(c.shadow, QSize(33, 33))) << c.x << "," << c.y;
        const QImage shown = view.grab().toImage();
        EXPECT_EQ(shown.pixel(view.SquareRect().center()), qRgb(255, 0, 0));
        // A shadow corner inside the red square is painted over in red, as in the 0,0 and 50,50
        // cases; otherwise it stays black.
        EXPECT_EQ(shown.pixel(view.ShadowRect().topLeft()),
                  view.SquareRect().contains(view.ShadowRect().topLeft()) ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
        // A pixel near the corner lies outside both squares and shows the white background.
        EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 255, 255));
    }
    SaveGrab(view.grab().toImage(), "shadow_view");
}

// Thickness 5 shows in both controls, and a typed "0" clamps to 1 in the value and the spin. The
// edit is rewritten to "1" only once focus leaves. A click near the spin's bottom steps the
// clamped 100 down to 99.
TEST_F(DecorationDialogs, EdgeThickness) {
    CEdgeCustomDlg dialog;
    dialog.SetThickness(5);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.Edit()->text(), "5");
    EXPECT_EQ(dialog.Spin()->position, 5);
    dialog.Edit()->setText("0");
    EXPECT_EQ(dialog.Thickness(), 1);
    EXPECT_EQ(dialog.Spin()->position, 1);
    Leave(dialog.Edit());
    EXPECT_EQ(dialog.Edit()->text(), "1");
    dialog.Edit()->setText("250");
    EXPECT_EQ(dialog.Thickness(), 100);
    FCustomSpin* spin = dialog.Spin();
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, spin->height() - 2));
    EXPECT_EQ(dialog.Thickness(), 99);
    EXPECT_EQ(dialog.Edit()->text(), "99");
    SaveGrab(dialog.grab().toImage(), "edge_custom_dialog");
}

// A typed "-80" clamps to -50 in the value, the spin and the preview, whose shadow moves left. A
// click near the top of the Y spin steps 7 up to 8. The button with object name "2" closes the
// dialog as Rejected.
TEST_F(DecorationDialogs, ShadowOffsets) {
    CShadowCustomDlg dialog;
    dialog.SetOffsets(7, 7);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.XEdit()->text(), "7");
    EXPECT_EQ(dialog.Preview()->X(), 7);
    const QRect before = dialog.Preview()->ShadowRect();
    dialog.XEdit()->setText("-80");
    EXPECT_EQ(dialog.X(), -50);
    EXPECT_EQ(dialog.XSpin()->position, -50);
    EXPECT_EQ(dialog.Preview()->X(), -50);
    EXPECT_LT(dialog.Preview()->ShadowRect().left(), before.left());
    Leave(dialog.XEdit());
    EXPECT_EQ(dialog.XEdit()->text(), "-50");
    FCustomSpin* spin = dialog.YSpin();
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    EXPECT_EQ(dialog.Y(), 8);
    EXPECT_EQ(dialog.YEdit()->text(), "8");
    EXPECT_EQ(dialog.Preview()->Y(), 8);
    SaveGrab(dialog.grab().toImage(), "shadow_custom_dialog");
    dialog.findChild<QPushButton*>("2")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace decoration_dlgs_test
