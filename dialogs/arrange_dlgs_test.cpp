// The rotate and scale dialogs through their real widgets: the rotation's
// record kept across runs and its angle checked on OK, the scaling
// conversions, the aspect lock, the limits and the locked size edits, and
// damaged records refused or brought into range.
#include "dialogs/arrange_dlgs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstring>

#include "dialogs/testing/dialogs_test_env.h"

namespace arrange_dlgs_test {

using namespace dialogs_testing;

class ArrangeDlgsTest : public DialogTest {};

// The first dialog shows the defaults, 45 clockwise, fully selected, and clockwise gives a
// negative radian value. Then 30 counter-clockwise is accepted through the button with id 1.
TEST_F(ArrangeDlgsTest, RotationOpensOnItsLastChoice) {
    {
        CArrangeRotDlg dialog;
        dialog.UseStoredSettings(true, true);
        Open(dialog);
        auto* angle = Control<QLineEdit>(dialog, CArrangeRotDlg::kAngle);
        EXPECT_EQ(angle->text(), "45");
        EXPECT_EQ(angle->selectedText(), "45");
        EXPECT_TRUE(Control<QRadioButton>(dialog, CArrangeRotDlg::kClockwise)->isChecked());
        EXPECT_FLOAT_EQ(dialog.settings.Radians(), -45.0f * 0.01745328888888889f);
        GrabAndSave(dialog, "dialogs_rotate_first");
        Type(angle, "30");
        Control<QRadioButton>(dialog, CArrangeRotDlg::kCounterClockwise)->click();
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FLOAT_EQ(dialog.settings.angle, 30.0f);
        EXPECT_EQ(dialog.settings.direction, 1);
        EXPECT_GT(dialog.settings.Radians(), 0.0f);
    }
    // The second dialog opens on what the first one accepted.
    CArrangeRotDlg again;
    again.UseStoredSettings(true, true);
    Open(again);
    EXPECT_EQ(Control<QLineEdit>(again, CArrangeRotDlg::kAngle)->text(), "30");
    EXPECT_TRUE(Control<QRadioButton>(again, CArrangeRotDlg::kCounterClockwise)->isChecked());
    GrabAndSave(again, "dialogs_rotate_again");
    // Cancel keeps the record.
    Type(Control<QLineEdit>(again, CArrangeRotDlg::kAngle), "10");
    Control<QPushButton>(again, 2)->click();
    // This dialog is not opened; its angle shows that the 10 typed before button 2 never reached
    // the record.
    CArrangeRotDlg third;
    third.UseStoredSettings(true, true);
    EXPECT_FLOAT_EQ(third.settings.angle, 30.0f);
}

TEST_F(ArrangeDlgsTest, RotationRefusesAnglesThatAreNoNumberOrOutOfRange) {
    CArrangeRotDlg dialog;
    Open(dialog);
    auto* angle = Control<QLineEdit>(dialog, CArrangeRotDlg::kAngle);
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"abc", "数字を入力してください。"},
        {"", "数字を入力してください。"},
        {"360", "-359.99 から 359.99 までの数字を入力してください。"},
        {"-359.995", "-359.99 から 359.99 までの数字を入力してください。"},
    };
    // Each case must leave the dialog open with exactly one message box and focus back on the
    // angle edit. "-359.995" is refused because it passes the 359.99 limit by 0.005.
    for (const Case& c : cases) {
        host.calls.clear();
        Type(angle, c.text);
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_TRUE(dialog.isVisible()) << c.text;
        ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u) << c.text;
        EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), c.message);
        EXPECT_EQ(QApplication::focusWidget(), angle);
    }
    // The limit itself is accepted.
    Type(angle, "-359.99");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(dialog.settings.angle, -359.99f);
}

TEST_F(ArrangeDlgsTest, RotationRecordsAreChecked) {
    ArrangeRotSettings s;
    std::uint8_t record[8];
    auto put = [&](float a, std::int32_t d) {
        std::memcpy(record, &a, 4);
        std::memcpy(record + 4, &d, 4);
    };
    // The 8-byte record holds the float angle at offset 0 and the int32 direction at offset 4.
    put(12.5f, 7);
    // Sizes 7 and 9 are refused; only exactly 8 is read.
    EXPECT_FALSE(s.Restore(record, 7));
    EXPECT_FALSE(s.Restore(record, 9));
    EXPECT_TRUE(s.Restore(record, 8));
    // Direction 7 restores as 1, because any nonzero value means counter-clockwise.
    EXPECT_EQ(s.direction, 1);
    for (float bad : {NAN, INFINITY, 400.0f, -360.0f}) {
        put(bad, 0);
        EXPECT_FALSE(s.Restore(record, 8)) << bad;
        // A refused record leaves the angle from the last good one.
        EXPECT_FLOAT_EQ(s.angle, 12.5f);
    }
    EXPECT_FALSE(s.Store(record, 4));
}

// Opens the scaling dialog as the raster command does.
void PresetRaster(CArrangeZoonDlg& dialog, int w, int h) {
    // With base equal to original, Open starts at the current size at 100 %; the 180 resolution is
    // used by the millimetre cases.
    dialog.model.m_baseWidth = dialog.model.m_origWidth = w;
    dialog.model.m_baseHeight = dialog.model.m_origHeight = h;
    dialog.model.m_widthPercent = dialog.model.m_heightPercent = 100.0f;
    dialog.model.m_dpi = 180;
}

TEST_F(ArrangeDlgsTest, ScalingWithTheAspectFixed) {
    CArrangeZoonDlg dialog;
    PresetRaster(dialog, 200, 100);
    Open(dialog);
    auto* wp = Control<QLineEdit>(dialog, CArrangeZoonDlg::kWidthPercent);
    auto* hp = Control<QLineEdit>(dialog, CArrangeZoonDlg::kHeightPercent);
    auto* w = Control<QLineEdit>(dialog, CArrangeZoonDlg::kWidth);
    auto* h = Control<QLineEdit>(dialog, CArrangeZoonDlg::kHeight);
    EXPECT_EQ(wp->text(), "100.00");
    EXPECT_EQ(w->text(), "200");
    EXPECT_EQ(Control<QLabel>(dialog, CArrangeZoonDlg::kHeightOriginal)->text(), "100");
    EXPECT_EQ(QApplication::focusWidget(), wp);
    // Typing 50 in the width percent gives trunc(200 × 50.0001 × 0.01) = 100. With the aspect
    // fixed, the height becomes 100 × 50.0001 % = 50 and its percent text "50.00".
    Type(wp, "50");
    EXPECT_EQ(w->text(), "100");
    EXPECT_EQ(h->text(), "50");
    EXPECT_EQ(hp->text(), "50.00");
    GrabAndSave(dialog, "dialogs_zoom_half");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.model.m_baseWidth, 100);
    EXPECT_EQ(dialog.model.m_baseHeight, 50);
    // Ok adds 0.0001 to the parsed "50.00".
    EXPECT_FLOAT_EQ(dialog.model.m_widthPercent, 50.0001f);
}

TEST_F(ArrangeDlgsTest, ScalingSizesUnitsAndLimits) {
    CArrangeZoonDlg dialog;
    PresetRaster(dialog, 100, 100);
    Open(dialog);
    auto* w = Control<QLineEdit>(dialog, CArrangeZoonDlg::kWidth);
    auto* wp = Control<QLineEdit>(dialog, CArrangeZoonDlg::kWidthPercent);
    auto* h = Control<QLineEdit>(dialog, CArrangeZoonDlg::kHeight);
    auto* unit = Control<QComboBox>(dialog, CArrangeZoonDlg::kUnit);
    // Pixel limits: the member is limited, the text stays as typed.
    Type(w, "0");
    EXPECT_EQ(dialog.model.m_editWidth, 1);
    EXPECT_EQ(w->text(), "0");
    EXPECT_EQ(h->text(), "1");  // aspect fixed
    Type(w, "20000");
    EXPECT_EQ(dialog.model.m_editWidth, 15000);
    // The pixel edit's maxLength of 5 cuts "123456" to "12345".
    Type(w, "123456");
    EXPECT_EQ(w->text(), "12345");  // five characters in pixels
    // 150 over a base of 100 shows "150.00".
    Type(w, "150");
    EXPECT_EQ(wp->text(), "150.00");
    // Millimetres at 180 ppi: 100 pixels read 14.11 and come back as 100.
    Type(w, "100");
    unit->setCurrentIndex(1);
    EXPECT_EQ(w->text(), "14.11");
    EXPECT_EQ(Control<QLabel>(dialog, CArrangeZoonDlg::kWidthOriginal)->text(), "14.11");
    EXPECT_EQ(w->maxLength(), 6);
    unit->setCurrentIndex(0);
    EXPECT_EQ(w->text(), "100");
    unit->setCurrentIndex(1);
    // Millimetres below 0.1 are raised to 0.1.
    Type(w, "0.05");
    EXPECT_FLOAT_EQ(dialog.model.m_editWidthMm, 0.1f);
    GrabAndSave(dialog, "dialogs_zoom_mm");
    // The aspect check resets to 100 %.
    auto* keep = Control<QCheckBox>(dialog, CArrangeZoonDlg::kKeepAspect);
    // With the aspect unchecked, a width percent leaves the height percent text as it was.
    keep->click();
    EXPECT_FALSE(keep->isChecked());
    const QString heightPercent = Control<QLineEdit>(dialog, CArrangeZoonDlg::kHeightPercent)->text();
    Type(wp, "30");
    EXPECT_EQ(Control<QLineEdit>(dialog, CArrangeZoonDlg::kHeightPercent)->text(), heightPercent);
    // Checking again resets both axes to their base, so the width is 100 and its percent "100.00".
    keep->click();
    EXPECT_EQ(wp->text(), "100.00");
    EXPECT_EQ(dialog.model.m_editWidth, 100);
    // The unit is still millimetres, so Ok converts ToMm(100) back through StoredMmToPx and gets
    // 100.
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.model.m_baseWidth, 100);  // stored millimetres back to pixels
}

TEST_F(ArrangeDlgsTest, VectorModesOnlyEditPercents) {
    CArrangeZoonDlg dialog;
    dialog.model.m_baseWidth = dialog.model.m_baseHeight = 100;
    dialog.model.m_origWidth = dialog.model.m_origHeight = 100;
    dialog.model.m_dpi = 180;
    // m_sizeLocked disables the unit and size controls, leaving only the percents.
    dialog.model.m_sizeLocked = 1;
    Open(dialog);
    EXPECT_FALSE(Control<QComboBox>(dialog, CArrangeZoonDlg::kUnit)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, CArrangeZoonDlg::kWidth)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, CArrangeZoonDlg::kHeight)->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(dialog, CArrangeZoonDlg::kWidthPercent)->isEnabled());
    GrabAndSave(dialog, "dialogs_zoom_locked");
    // With the aspect kept, the height percent text becomes "250.00" too, so Ok reads 250.0001 for
    // both.
    Type(Control<QLineEdit>(dialog, CArrangeZoonDlg::kWidthPercent), "250");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_FLOAT_EQ(dialog.model.m_widthPercent, 250.0001f);
    EXPECT_FLOAT_EQ(dialog.model.m_heightPercent, 250.0001f);
}

TEST_F(ArrangeDlgsTest, ScalingRecordsAreBroughtIntoRange) {
    ArrangeZoomModel m;
    std::uint8_t record[36] = {};
    // Width 0, height 99999, units 5 and 1, resolution 0 and keep-aspect 3; a NaN width percent
    // follows at offset 24.
    const std::int32_t ints[6] = {0, 99999, 5, 1, 0, 3};
    std::memcpy(record, ints, sizeof ints);
    const float nan = NAN;
    std::memcpy(record + 24, &nan, 4);
    // A 35-byte record is refused.
    EXPECT_FALSE(m.Restore(record, 35));
    ASSERT_TRUE(m.Restore(record, 36));
    // Each bad field is brought into range rather than refused.
    EXPECT_EQ(m.m_baseWidth, 1);
    EXPECT_EQ(m.m_origHeight, 15000);
    EXPECT_EQ(m.m_widthUnit, 0);
    EXPECT_EQ(m.m_heightUnit, 1);
    EXPECT_EQ(m.m_dpi, 72);  // 0 would divide by zero
    EXPECT_EQ(m.m_keepAspect, 1);
    EXPECT_FLOAT_EQ(m.m_widthPercent, 100.0f);
    // A caller's zero size does not divide by zero either; a huge percent
    // stays within the pixel limit.
    ArrangeZoomModel z;
    // Base reads a zero base as 1, so 50 px shows 50 / 1 × 100 = "5000.00".
    z.m_baseWidth = z.m_origWidth = 0;
    z.Open();
    z.SizeTyped(0, "50");
    EXPECT_EQ(z.PercentText(0), "5000.00");
    // 1e300 saturates in TruncToInt and then clamps to 15000.
    z.PercentTyped(0, "1e300");
    EXPECT_EQ(z.m_editWidth, 15000);
    ArrangeZoomModel big;
    big.m_baseWidth = big.m_origWidth = 15000;
    big.Open();
    // 999999 % of 15000 clamps to the same limit.
    big.PercentTyped(0, "999999");
    EXPECT_EQ(big.m_editWidth, 15000);
}

}  // namespace arrange_dlgs_test
