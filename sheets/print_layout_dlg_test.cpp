// The print adjustment dialog offscreen through its real widgets: values
// round-tripped through the main frame's record 128, the edits' formatting
// and ranges, the defaults buttons, the label choice on the sheet picture,
// and what a sheet forces; grabs saved as PNG.
#include "sheets/print_layout_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <array>

#include "sheets/testing/print_test_env.h"
#include "ui/window_placement.h"

namespace print_layout_dlg_test {

using namespace print_testing;

// The fixture adds nothing to PrintTest; the host it provides records the calls that the edits
// test counts, such as InfoBox.
class PrintLayoutDlgTest : public PrintTest {};

template <class W>
W* Control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString::number(id));
}

void Show(QWidget& dialog) {
    // Activating the window and running the event loop lets focus changes and their focus-out
    // handling happen before the tests look at focus or text.
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
}

void Click(QWidget* widget, QPoint at) {
    // Only a release is sent because the view reacts in mouseReleaseEvent; sendEvent delivers it
    // at once, so its effect is visible when Click returns.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST_F(PrintLayoutDlgTest, ValuesRoundTripThroughTheMainFrameRecord) {
    // The stored offsetY of -2.25 and scaleX of 95.7 check the dialog's rounding of offsets and
    // truncation of scales; the last two fields are the inside-only and no-frame switches.
    const PrintAdjustment stored{1.5f, -2.25f, 95.7f, 104.0f, 1, 0};
    std::array<std::uint8_t, kMainFrameRecordBytes> record{};
    record[20] = 1;  // the frame's own bytes stay
    WritePrintAdjustment(stored, record.data());
    EXPECT_EQ(record[20], 1);
    EXPECT_EQ(ReadPrintAdjustment(record.data(), kMainFrameRecordBytes), stored);
    // Reading from only 75 bytes of the record gives a default PrintAdjustment rather than the
    // stored values.
    EXPECT_EQ(ReadPrintAdjustment(record.data(), 75), PrintAdjustment{});

    auto sheet = MakeFreeSheet();
    DialogPosStore positions;
    SetDialogPosStore(&positions);
    CPrintLayoutDlg dialog(nullptr, sheet.get(), ReadPrintAdjustment(record.data(), kMainFrameRecordBytes), {});
    EXPECT_EQ(Control<QLineEdit>(dialog, 1328)->text(), "1.5");
    // -2.25 is an exact tie for one decimal and is shown as "-2.2".
    EXPECT_EQ(Control<QLineEdit>(dialog, 1329)->text(), "-2.2");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1330)->text(), "95");  // scales truncated
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1396)->isChecked());
    Show(dialog);
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const PrintAdjustment back = dialog.Model().Adjustment();
    EXPECT_FLOAT_EQ(back.offsetX, 1.5f);
    // Accept reads the edit's text back, so the model now holds -2.2, not the -2.25 it was opened
    // with.
    EXPECT_FLOAT_EQ(back.offsetY, -2.2f);
    EXPECT_FLOAT_EQ(back.scaleX, 95.0f);
    EXPECT_EQ(back.insideOnly, 1);
    EXPECT_EQ(dialog.Model().printNow, 0);
    WritePrintAdjustment(back, record.data());
    EXPECT_EQ(ReadPrintAdjustment(record.data(), kMainFrameRecordBytes), back);
    std::int32_t x = 0, y = 0;
    // The position store was installed before the dialog was built, and the dialog files its
    // position there under kPrintLayoutDialogId.
    EXPECT_TRUE(positions.GetPosition(kPrintLayoutDialogId, &x, &y));  // the dialog comes back where it was
    SetDialogPosStore(nullptr);
}

TEST_F(PrintLayoutDlgTest, EditsAreFormattedCheckedAndReset) {
    auto sheet = MakeFreeSheet();
    CPrintLayoutDlg dialog(nullptr, sheet.get(), {}, {});
    Show(dialog);
    auto* offset = Control<QLineEdit>(dialog, 1328);
    auto* scale = Control<QLineEdit>(dialog, 1330);
    offset->setFocus();
    offset->setText("1.24");
    scale->setFocus();
    QApplication::processEvents();
    // Moving focus out of the offset edit rewrites its text to one decimal: 1.24 becomes "1.2".
    EXPECT_EQ(offset->text(), "1.2");

    // 89 and 111 lie just outside 90 to 110, "abc" is not a number and "" is empty; each press of
    // OK must leave the dialog open with focus back on the scale edit, and each shows one InfoBox,
    // which gives the count of 4 below.
    for (const char* bad : {"89", "111", "abc", ""}) {
        scale->setText(bad);
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_TRUE(dialog.isVisible()) << bad;
        EXPECT_EQ(QApplication::focusWidget(), scale) << bad;
    }
    EXPECT_EQ(host.CallsOf("InfoBox").size(), 4u);
    // Button 1333 puts the scale edits back to 100.
    Control<QPushButton>(dialog, 1333)->click();
    EXPECT_EQ(scale->text(), "100");

    // An invalid offset left for its defaults button is not checked first.
    offset->setFocus();
    offset->setText("150");
    Control<QPushButton>(dialog, 1332)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(offset->text(), "150");
    // Button 1332 puts both offsets back to "0.0", replacing the invalid 150 that was never
    // checked.
    Control<QPushButton>(dialog, 1332)->click();
    EXPECT_EQ(offset->text(), "0.0");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1329)->text(), "0.0");
    // Button 1586 closes the dialog as accepted and sets printNow to 1, where OK leaves it 0.
    Control<QPushButton>(dialog, 1586)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Model().printNow, 1);
}

TEST_F(PrintLayoutDlgTest, ClickingTheThirdCellMakesItTheStart) {
    // A 3 by 4 grid sheet, so the model works in start-position mode and a click picks where
    // printing starts.
    auto sheet = MakeGridSheet(3, 4);
    CPrintLayoutDlg dialog(nullptr, sheet.get(), {}, {});
    dialog.resize(700, 560);
    Show(dialog);
    CPrintLayoutView* view = dialog.View();
    QImage before = view->grab().toImage();
    const PaperRect third = view->Picture().Rect(2);
    // Rect(2) is the third cell in the view's coordinates; clicking its centre makes it the start.
    Click(view, QPoint((third.left + third.right) / 2, (third.top + third.bottom) / 2));
    QApplication::processEvents();
    const QImage after = view->grab().toImage();
    SaveImage(dialog.grab().toImage(), "print_layout_dialog.png");
    // The green frame moved to the third cell.
    EXPECT_EQ(PixelAt(after, third.left, (third.top + third.bottom) / 2), kInkGreen);
    EXPECT_NE(PixelAt(before, third.left, (third.top + third.bottom) / 2), kInkGreen);
    EXPECT_EQ(sheet->printStartPosition, 0);  // only OK writes the choice
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(sheet->printStartPosition, 2);
    // Label 1585 shows the grid prompt, which names the print start position.
    EXPECT_TRUE(Control<QLabel>(dialog, 1585)->text().contains(QString::fromUtf8("印刷開始位置")));
}

TEST_F(PrintLayoutDlgTest, FreeLayoutChoicesAndForcedSwitches) {
    auto sheet = MakeFreeSheet();
    sheet->placedSheet->company.Assign("Maker");
    sheet->placedSheet->sheetNumber.Assign("Tray 1");
    sheet->sheet->category = kCourierCategory;
    // Company "Maker", a sheet number starting "Tray" and the courier category together lead the
    // model to force both switches on, so both check boxes come up checked and disabled.
    CPrintLayoutDlg dialog(nullptr, sheet.get(), {}, {"Maker", "Tray", ""});
    dialog.resize(700, 560);
    Show(dialog);
    auto* inside = Control<QCheckBox>(dialog, 1396);
    auto* frame = Control<QCheckBox>(dialog, 1584);
    EXPECT_TRUE(inside->isChecked());
    EXPECT_FALSE(inside->isEnabled());
    EXPECT_TRUE(frame->isChecked());
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(dialog.View()->Picture().ClipToLabel(), 1);
    dialog.View()->grab();
    const PaperRect second = dialog.View()->Picture().Rect(1);
    // Clicking inside the second label, then Cancel (button 2), must leave the sheet's flag for it
    // at 1.
    Click(dialog.View(), QPoint(second.left + 4, second.top + 4));
    Control<QPushButton>(dialog, 2)->click();
    EXPECT_EQ(sheet->printPositions[1], 1);  // cancel writes nothing
    CPrintLayoutDlg again(nullptr, sheet.get(), {}, {});
    again.resize(700, 560);
    Show(again);
    again.View()->grab();
    Click(again.View(), QPoint(second.left + 4, second.top + 4));
    Control<QPushButton>(again, 1)->click();
    // After the same click and OK, label 0 keeps flag 1 and the clicked label 1 is 0: in free
    // layouts a click marks a label that does not print.
    EXPECT_EQ(sheet->printPositions[0], 1);
    EXPECT_EQ(sheet->printPositions[1], 0);

    auto blank = MakeGridSheet(2, 2);
    VQ::FBitmap* tree = blank->GetLabel(0)->tree;
    // With the first label's picture painted all white, the test expects SheetHasDesign to answer
    // false, so printNowEnabled is false and the print-now button is disabled.
    PaintBlock(tree, 0, 0, tree->width, tree->height, kInkWhite);
    CPrintLayoutDlg empty(nullptr, blank.get(), {}, {});
    EXPECT_FALSE(Control<QPushButton>(empty, 1586)->isEnabled());
}

}  // namespace print_layout_dlg_test
