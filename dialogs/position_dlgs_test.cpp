// The align and distribute family through the real widgets: first openings,
// the choice and margin kept across runs, the buttons acting as one radio
// group, the margin edit and spin, foreign codes and damaged records.
#include "dialogs/position_dlgs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstring>

#include "dialogs/dialog_support.h"
#include "dialogs/testing/dialogs_test_env.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/furniture_hooks.h"

namespace position_dlgs_test {

using namespace dialogs_testing;

class PositionDlgsTest : public DialogTest {};

// Bit i is set when button i is selected, so a lone selected button i gives 1 << i, e.g. 2 for
// button 1.
int OnButtons(const CPosArrangeDlg& dialog, int count) {
    int on = 0;
    for (int i = 0; i < count; ++i) on |= dialog.Button(i)->GetSelected() ? 1 << i : 0;
    return on;
}

TEST_F(PositionDlgsTest, FirstOpeningsAndTheirDefaults) {
    // Per dialog: its id, number of codes, control id of the first button, the code OK returns
    // with the opening button unchanged, and whether it has a margin.
    struct Case {
        std::int32_t id;
        int count, firstButton, code;
        bool margin;
    } cases[] = {{175, 6, 1153, 1, false}, {176, 4, 1160, 7, false}, {180, 6, 1167, 1, true}, {181, 4, 1175, 7, true}};
    CPosLineUpDlg a;
    CPosSpaceDlg b;
    CPoslLineUpDlg c;
    CPoslSpaceDlg d;
    CPosArrangeDlg* dialogs[] = {&a, &b, &c, &d};
    for (int k = 0; k < 4; ++k) {
        CPosArrangeDlg& dialog = *dialogs[k];
        const Case& want = cases[k];
        EXPECT_EQ(dialog.DialogId(), want.id);
        // Eight bytes for the kinds with a margin, the code followed by the float margin; four for
        // the others.
        EXPECT_EQ(dialog.GetSettingsSize(), want.margin ? 8 : 4);
        dialog.UseStoredSettings(true, true);
        Open(dialog);
        EXPECT_EQ(OnButtons(dialog, want.count), 1) << want.id;
        EXPECT_EQ(Control<CCmdButton>(dialog, want.firstButton + want.count - 1), dialog.Button(want.count - 1));
        EXPECT_EQ(dialog.Button(0)->size(), QSize(90, 36));
        // Margin edit ids per kind; -1 asks for a control that does not exist, so the lookup must
        // come back null.
        auto* margin = Control<QLineEdit>(dialog, want.margin ? (want.id == 180 ? 1174 : 1179) : -1);
        EXPECT_EQ(margin != nullptr, want.margin);
        if (margin) {
            EXPECT_EQ(margin->text(), "5");
        }
        const QImage grab = GrabAndSave(dialog, "dialogs_position_" + std::to_string(want.id));
        // The first picture's red guide: a line along the top for align, two
        // level ticks between stacked objects for distribute.
        const QRect r(dialog.Button(0)->mapTo(&dialog, QPoint(0, 0)), dialog.Button(0)->size());
        // Bit 1 marks a strongly red pixel in the button's upper half, bit 2 in its lower half.
        // The guide colour has red above green and blue by more than 0x50 and the object colour
        // does not. Code 1 draws only its top line, so the align dialogs give 1; code 7 draws
        // lines at 11 and 25, so the distribute dialogs give 3.
        int redRows = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const unsigned c = PixelAt(grab, QPoint(x, y));
                if (int(c >> 16) - int((c >> 8) & 0xFF) > 0x50 && int(c >> 16) - int(c & 0xFF) > 0x50) {
                    redRows |= y - r.top() < r.height() / 2 ? 1 : 2;
                }
            }
        EXPECT_EQ(redRows, k % 2 ? 3 : 1) << want.id;
        // Control 1 is OK; accepting with the opening button still selected returns the kind's
        // first code.
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(dialog.Code(), want.code);
    }
    // 5 mm gives 35.43 and 100 mm 708.66, both truncated.
    EXPECT_EQ(MarginInsetPixels(5.0f), 35);
    EXPECT_EQ(MarginInsetPixels(100.0f), 708);
}

TEST_F(PositionDlgsTest, TheChoiceComesBackAndTheButtonsAreOneGroup) {
    {
        CPosSpaceDlg dialog;
        dialog.UseStoredSettings(true, true);
        Open(dialog);
        QTest::mouseClick(dialog.Button(1), Qt::LeftButton);  // "左右間隔を均等"
        QTest::mouseClick(dialog.Button(1), Qt::LeftButton);  // clicking it again keeps it on
        EXPECT_EQ(OnButtons(dialog, 4), 2);
        QTest::mouseClick(dialog.Button(3), Qt::LeftButton);
        EXPECT_EQ(OnButtons(dialog, 4), 8);
        QTest::mouseClick(dialog.Button(1), Qt::LeftButton);
        // Button 1 of the distribute kind is code 7 + 1 = 8.
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(dialog.Code(), 8);
    }
    CPosSpaceDlg again;
    again.UseStoredSettings(true, true);
    Open(again);
    // Reopening reads the stored 8 back and selects button 1.
    EXPECT_EQ(OnButtons(again, 4), 2);
    // Cancel keeps the stored choice.
    QTest::mouseClick(again.Button(2), Qt::LeftButton);
    // Control 2 is Cancel. third reads the record without being opened, so it still sees 8.
    Control<QPushButton>(again, 2)->click();
    CPosSpaceDlg third;
    third.UseStoredSettings(true, true);
    EXPECT_EQ(third.Code(), 8);
    // A record holding code 3 opens a distribute dialog on its first button.
    const std::int32_t three = 3;
    // Code 3 minus the first code 7 is -4, outside 0..3, so OpeningButton falls back to 0 and OK
    // returns 7.
    store.SetPosRecordData(176, &three, 4);
    CPosSpaceDlg foreign;
    foreign.UseStoredSettings(true, true);
    Open(foreign);
    EXPECT_EQ(OnButtons(foreign, 4), 1);
    Control<QPushButton>(foreign, 1)->click();
    EXPECT_EQ(foreign.Code(), 7);
}

TEST_F(PositionDlgsTest, TheMarginEditAndSpin) {
    CPoslLineUpDlg dialog;
    dialog.UseStoredSettings(true, true);
    Open(dialog);
    auto* edit = Control<QLineEdit>(dialog, 1174);
    auto* spin = Control<FCustomSpin>(dialog, 1173);
    ASSERT_TRUE(spin);
    // Points near the spin's top and bottom edges, pressed as its up and down parts.
    const QPoint up(8, 3), down(8, spin->height() - 3);
    int focusCalls = 0;
    // Counts calls of the frame's focus hook; the hook is set back to null before the test goes
    // on.
    furniture::SetFocusFrameHook([&focusCalls] { ++focusCalls; });
    Type(edit, "150");
    // The spin gets the clamped value at once through the edit's textChanged handler.
    EXPECT_EQ(spin->position, 100);
    EXPECT_EQ(edit->text(), "150");  // stays as typed while editing
    dialog.Button(3)->setFocus();    // leaving the edit
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "100");
    QTest::mouseClick(spin, Qt::LeftButton, {}, up);  // at the top already
    EXPECT_EQ(edit->text(), "100");
    QTest::mouseClick(spin, Qt::LeftButton, {}, down);
    QTest::mouseClick(spin, Qt::LeftButton, {}, down);
    // Two downward steps from 100.
    EXPECT_EQ(edit->text(), "98");
    EXPECT_EQ(focusCalls, 3);  // each release hands the focus to the frame
    furniture::SetFocusFrameHook(nullptr);
    GrabAndSave(dialog, "dialogs_position_margin");
    // -5 and Return: the margin is 0 and the choice is stored.
    QTest::mouseClick(dialog.Button(5), Qt::LeftButton);
    // Button 5 is code 6; "-5" clamps to 0 for the spin.
    Type(edit, "-5");
    EXPECT_EQ(spin->position, 0);
    // accept reads the margin from the text itself, so -5 gives 0 without relying on the focus-out
    // correction.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(dialog.Margin(), 0.0f);
    EXPECT_EQ(dialog.Code(), 6);
    CPoslLineUpDlg again;
    again.UseStoredSettings(true, true);
    // A fresh dialog reads code 6 and margin 0 back from the stored record.
    EXPECT_EQ(again.Code(), 6);
    EXPECT_FLOAT_EQ(again.Margin(), 0.0f);
}

TEST_F(PositionDlgsTest, DamagedRecordsAreRefusedOrBroughtIntoRange) {
    PositionChoice choice(kPoslSpaceKind);
    std::uint8_t record[8];
    // Builds a raw record as Restore reads it: the code in the first four bytes, the float margin
    // in the last four.
    auto put = [&](std::int32_t code, float margin) {
        std::memcpy(record, &code, 4);
        std::memcpy(record + 4, &margin, 4);
    };
    put(9, 12.75f);
    // Four bytes is the wrong size for a kind with a margin, so nothing is read.
    EXPECT_FALSE(choice.Restore(record, 4));
    ASSERT_TRUE(choice.Restore(record, 8));
    EXPECT_EQ(choice.code, 9);
    // 12.75 is kept as the margin; only its whole number is shown.
    EXPECT_EQ(choice.MarginShown(), 12);
    put(-2147483647 - 1, NAN);
    ASSERT_TRUE(choice.Restore(record, 8));
    // The lowest int32 code minus 7 is worked out in 64 bits, falls below 0 and opens on button 0;
    // a NaN margin becomes the default 5.
    EXPECT_EQ(choice.OpeningButton(), 0);
    EXPECT_FLOAT_EQ(choice.margin, 5.0f);
    put(2147483647, 1e30f);
    ASSERT_TRUE(choice.Restore(record, 8));
    // 1e30 is clamped to the 100 maximum.
    EXPECT_EQ(choice.OpeningButton(), 0);
    EXPECT_FLOAT_EQ(choice.margin, 100.0f);
    PositionChoice objects(kPosLineUpKind);
    // The kind without a margin accepts only 4-byte records.
    EXPECT_FALSE(objects.Restore(record, 8));
    EXPECT_TRUE(objects.Restore(record, 4));
    EXPECT_EQ(MarginFromText("99999999999999999999"), 100);
    EXPECT_EQ(MarginFromText("abc"), 0);
}

}  // namespace position_dlgs_test
