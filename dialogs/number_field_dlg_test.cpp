// The serial-number field dialog through its real widgets: the sample as
// the values are typed, the ranges checked on OK, blobs read and written
// for the insert and edit commands, and damaged blobs refused or kept in
// the dialog's ranges.
#include "dialogs/number_field_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/testing/dialogs_test_env.h"

namespace number_field_dlg_test {

using namespace dialogs_testing;

class NumberFieldDlgTest : public DialogTest {};

std::string SampleOf(CNumberFieldDlg& dialog) {
    return Control<QLabel>(dialog, CNumberFieldDlg::kSample)->text().toStdString();
}

TEST_F(NumberFieldDlgTest, TheSampleFollowsTheValues) {
    CNumberFieldDlg dialog;
    Open(dialog);
    EXPECT_EQ(SampleOf(dialog), "0001");
    auto* start = Control<QLineEdit>(dialog, CNumberFieldDlg::kStart);
    auto* digits = Control<QLineEdit>(dialog, CNumberFieldDlg::kDigits);
    auto* padding = Control<QComboBox>(dialog, CNumberFieldDlg::kPadding);
    EXPECT_EQ(padding->currentText().toStdString(), "0を詰める");
    padding->setCurrentIndex(2);
    Type(digits, "6");
    Type(start, "42");
    EXPECT_EQ(SampleOf(dialog), "    42");
    padding->setCurrentIndex(0);
    EXPECT_EQ(SampleOf(dialog), "42");
    EXPECT_FALSE(digits->isEnabled());
    padding->setCurrentIndex(1);
    EXPECT_TRUE(digits->isEnabled());
    Type(digits, "3");
    Type(start, "7");
    Type(Control<QLineEdit>(dialog, CNumberFieldDlg::kPrefix), "No.%d ");
    Type(Control<QLineEdit>(dialog, CNumberFieldDlg::kSuffix), "番");
    EXPECT_EQ(SampleOf(dialog), "No.%d 007番");
    std::string format;
    dialog.BuildFormat(format);
    EXPECT_EQ(format, "No.%%d %03d\x94\xd4");  // the suffix in CP932
    Type(start, "12345");
    EXPECT_EQ(SampleOf(dialog), "No.%d 12345番");  // the width is a minimum
    Type(start, "-3");
    EXPECT_EQ(dialog.field.start, 0);
    Type(start, "123456789");
    EXPECT_EQ(dialog.field.start, 99999999);
    Type(start, "5");
    GrabAndSave(dialog, "dialogs_number_field");
    // 12 digits: the sample uses 8, OK refuses 12.
    Type(digits, "12");
    EXPECT_EQ(SampleOf(dialog), "No.%d 00000005番");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), "1 から 8 までの整数を入力してください。");
    Type(digits, "0");
    EXPECT_EQ(dialog.field.digits, 1);
    Type(digits, "2");
    Type(start, "");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[1].text), "整数を入力してください。");
    Type(start, "30");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.field.digits, 2);
    EXPECT_EQ(dialog.field.start, 30);
}

// The insert command's blob and text, then the edit command reading them
// back into a new dialog that opens on them.
TEST_F(NumberFieldDlgTest, InsertThenEditThroughTheBlob) {
    std::vector<std::uint8_t> blob;
    std::string text;
    {
        CNumberFieldDlg dialog;
        dialog.SaveBlob(blob);
        EXPECT_EQ(blob.size(), 38u);
        Open(dialog);
        Type(Control<QLineEdit>(dialog, CNumberFieldDlg::kPrefix), "A-");
        Type(Control<QLineEdit>(dialog, CNumberFieldDlg::kStart), "9");
        Control<QPushButton>(dialog, 1)->click();
        dialog.SaveBlob(blob);
        dialog.FormatStart(text);
    }
    EXPECT_EQ(text, "A-0009");
    CNumberFieldDlg edit;
    ASSERT_TRUE(edit.LoadBlob(blob));
    Open(edit);
    EXPECT_EQ(Control<QLineEdit>(edit, CNumberFieldDlg::kPrefix)->text(), "A-");
    EXPECT_EQ(Control<QLineEdit>(edit, CNumberFieldDlg::kStart)->text(), "9");
    EXPECT_EQ(SampleOf(edit), "A-0009");
    Control<QPushButton>(edit, 2)->click();
}

TEST_F(NumberFieldDlgTest, DamagedBlobs) {
    CNumberFieldDlg dialog;
    NumberFieldSettings wild;
    wild.prefix = "x";
    wild.start = -50;
    wild.digits = 1000000;
    wild.padding = 9;
    std::vector<std::uint8_t> blob = wild.SaveBlob();
    ASSERT_TRUE(dialog.LoadBlob(blob));
    EXPECT_EQ(dialog.field.start, 0);
    EXPECT_EQ(dialog.field.digits, 8);
    EXPECT_EQ(dialog.field.padding, 0);
    EXPECT_EQ(dialog.field.prefix, "x");
    // Another magic, a short blob and a length past the end: refused, unchanged.
    std::vector<std::uint8_t> other = blob;
    other[5] = '2';
    std::vector<std::uint8_t> cut(blob.begin(), blob.begin() + 20);
    std::vector<std::uint8_t> longText = blob;
    longText[8] = 0xFF;
    longText[9] = 0xFF;
    longText[10] = 0xFF;
    longText[11] = 0x7F;
    for (const auto* b : {&other, &cut, &longText}) {
        EXPECT_FALSE(dialog.LoadBlob(*b));
        EXPECT_EQ(dialog.field.prefix, "x");
    }
    EXPECT_FALSE(dialog.LoadBlob(nullptr, 0));
}

}  // namespace number_field_dlg_test
