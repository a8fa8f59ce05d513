// The user-sheet editor through its widgets, offscreen: the preview painted
// where the preview window stands, typing with clamps, a drag and keys in
// the preview window, the tab order, and closing with registration.
#include "sheets/user_sheet_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <memory>

#include "sheets/sheet_catalogue.h"
#include "sheets/testing/dialog_testing.h"
#include "sheets/testing/scripted_messenger.h"
#include "sheets/testing/sheets_test_env.h"

namespace user_sheet_dlg_test {

using namespace sheets_testing;

// Each test uses a fresh user-sheet file, a scripted messenger and its own records instead of the
// shared working records. Setup with no sheet gives the sample: A5 paper with one 116 mm label at
// (16, 10).
class UserSheetDlgTest : public SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        EnsureApplication();
        SheetCatalogue catalogue;
        catalogue.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
        catalogue.InitUserSheetFile();
        path = catalogue.GetUserSheetPath();
        dialog = std::make_unique<UserSheetDlg>(nullptr, &messenger, records);
        dialog->Setup(nullptr, path, kUserSheetCategory, 0);
        dialog->show();
        dialog->activateWindow();
        // Making the dialog active and pumping events lets showEvent run Open and lets the preview
        // take the focus requested by the model.
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
    }
    void TearDown() override {
        dialog.reset();
        SheetsTest::TearDown();
    }
    QLineEdit* Edit(int id) { return static_cast<QLineEdit*>(dialog->Control(id)); }
    // The dialog's point for millimetres on the sample paper (A5 in the
    // template's preview: 187/148 pixels per millimetre from (68, 107)).
    static QPoint AtMm(float x, float y) {
        // The scale is about 1.2635 pixels per millimetre, truncated. For example, AtMm(74, 68)
        // gives (68 + 93, 107 + 85) = (161, 192).
        const float s = 187.0f / 148.0f;
        return QPoint(68 + static_cast<int>(s * x), 107 + static_cast<int>(s * y));
    }
    // Mouse events go to the preview window, so dialog coordinates are shifted by the preview's
    // position.
    QPoint InPreview(QPoint dialogPoint) { return dialogPoint - dialog->Preview()->pos(); }

    ScriptedMessenger messenger;
    UserSheetRecords records;
    std::string path;
    std::unique_ptr<UserSheetDlg> dialog;
};

TEST_F(UserSheetDlgTest, PreviewIsThePaintersPictureInsideTheWindow) {
    const QImage grab = Grab(dialog.get());
    KeepGrab(grab, "user_sheet_editor");
    const QRect place = dialog->Preview()->geometry();
    const QImage painted = dialog->Model().PaintPreviewImage();
    // Every pixel inside a 2-pixel border must match the model's image, because paintEvent clips
    // the image to that inset.
    int differing = 0;
    for (int y = 2; y < place.height() - 2; ++y)
        for (int x = 2; x < place.width() - 2; ++x)
            if (grab.pixel(place.x() + x, place.y() + y) != painted.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // The selected sample label: highlighted with the focus, on white paper.
    EXPECT_TRUE(dialog->Preview()->hasFocus());
    // 74 mm by 68 mm lies inside the sample label (16..132 by 10..126). (5, 150) lies below the
    // label, on bare paper.
    EXPECT_EQ(grab.pixel(AtMm(74, 68)) & 0xFFFFFF, 0xAAAAAAu);
    EXPECT_EQ(grab.pixel(AtMm(5, 150)) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Edit(5103)->text(), QString::fromUtf8("ｻﾝﾌﾟﾙ"));
    // The sample label's width of 116 mm, shown with one decimal.
    EXPECT_EQ(Edit(5111)->text(), "116.0");
    EXPECT_FALSE(dialog->Control(5106)->isVisible());  // rows: grid only
    EXPECT_TRUE(dialog->Control(5115)->isVisible());
}

// The stored width is clamped at once to the 1000 mm range limit, but the box keeps the typed text
// until focus leaves it.
TEST_F(UserSheetDlgTest, TypedWidthIsClampedAndShownWhenTheBoxIsLeft) {
    Edit(5111)->setFocus();
    Edit(5111)->selectAll();
    TypeText(Edit(5111), "2000");
    EXPECT_EQ(records.free.rects[0]->width, 1000);
    EXPECT_EQ(Edit(5111)->text(), "2000");
    dialog->Preview()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Edit(5111)->text(), "1000.0");
}

TEST_F(UserSheetDlgTest, DragAndKeysInThePreviewWindow) {
    QWidget* preview = dialog->Preview();
    const QPoint from = InPreview(AtMm(70, 70));
    MouseMove(preview, from, Qt::NoButton);
    EXPECT_EQ(preview->cursor().shape(), Qt::SizeAllCursor);
    MousePress(preview, from);
    MouseMove(preview, from + QPoint(38, 0), Qt::LeftButton);
    MouseRelease(preview, from + QPoint(38, 0));
    // The drag moves the label by 38 / 1.2635 ≈ 30.07 mm, so x goes from 16 to about 46.07.
    // ShowValuesQuietly writes the one-decimal box text back into the label, which leaves exactly
    // 46.1.
    const float moved = std::round((16 + 38 / (187.0f / 148.0f)) * 10) / 10;
    EXPECT_FLOAT_EQ(records.free.rects[0]->x, moved);
    EXPECT_EQ(Edit(5109)->text(), QString::number(moved, 'f', 1));
    const QImage grab = Grab(dialog.get());
    KeepGrab(grab, "user_sheet_editor_dragged");
    EXPECT_EQ(grab.pixel(AtMm(moved + 2, 30)) & 0xFFFFFF, 0xAAAAAAu);
    EXPECT_EQ(grab.pixel(AtMm(moved - 3, 30)) & 0xFFFFFF, 0xFFFFFFu);

    // A drag that leaves the preview window keeps going until the release.
    const float y = records.free.rects[0]->y;
    MousePress(preview, from);
    // Dragging above the preview gives a negative y, which the top box's range clamps to 0.
    MouseMove(preview, QPoint(from.x(), -40), Qt::LeftButton);
    EXPECT_EQ(records.free.rects[0]->y, 0);
    MouseMove(preview, from + QPoint(0, 10), Qt::LeftButton);
    MouseRelease(preview, from + QPoint(0, 10));
    // The final y is measured from the y at the second press. A 10-pixel move adds about 7.9 mm,
    // again rounded to one decimal through the box text.
    EXPECT_FLOAT_EQ(records.free.rects[0]->y, std::round((y + 10 / (187.0f / 148.0f)) * 10) / 10);
    EXPECT_EQ(dialog->Model().dragState, 0);

    dialog->Control(5115)->setFocus();
    static_cast<QAbstractButton*>(dialog->Control(5115))->click();  // "追加"
    // The new label copies the selected one, is centred, and becomes selected as index 1.
    ASSERT_EQ(records.free.rects.Count(), 2);
    preview->setFocus();
    // Left moves the selection forward with wrap-around (1 → 0), and Up moves it back (0 → 1).
    KeyPress(preview, Qt::Key_Left);
    EXPECT_EQ(dialog->Model().selected, 0);
    KeyPress(preview, Qt::Key_Up);
    EXPECT_EQ(dialog->Model().selected, 1);
    // The scripted "yes" answers the delete confirmation.
    messenger.answers = {SheetMessenger::kAnswerYes};
    KeyPress(preview, Qt::Key_Delete);
    EXPECT_EQ(records.free.rects.Count(), 1);
    // With one label left, Delete is disabled.
    EXPECT_FALSE(dialog->Control(5116)->isEnabled());
}

TEST_F(UserSheetDlgTest, PreviewTakesTheStaticsPlaceInTheTabOrder) {
    QWidget* preview = dialog->Preview();
    // The frame row (12, 99)–(310, 380) gives the preview's geometry of 298×281.
    EXPECT_EQ(preview->geometry(), QRect(12, 99, 298, 281));
    EXPECT_EQ(ControlIdOf(preview), 5132);
    CStaticScrollWnd spare(nullptr);
    // ReplaceStatic refuses a null static.
    EXPECT_FALSE(spare.ReplaceStatic(nullptr, true));
    // The preview sits where the frame row did in the focus chain, right after radio 5144.
    EXPECT_EQ(preview->previousInFocusChain(), dialog->Control(5144));
    dialog->Control(5144)->setFocus();
    KeyPress(dialog->Control(5144), Qt::Key_Tab);
    EXPECT_TRUE(preview->hasFocus());
    EXPECT_TRUE(dialog->Model().focus);
    dialog->Control(5103)->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(dialog->Model().focus);
    const QImage grab = Grab(dialog.get());
    // When the preview loses focus, the selected label is drawn lighter than the focused
    // highlight.
    EXPECT_EQ(grab.pixel(AtMm(74, 68)) & 0xFFFFFF, 0xDCDCDCu);
}

// The comma fails the storable-text check on the number. The dialog then gets the model's focus
// request for the number box, with its text selected.
TEST_F(UserSheetDlgTest, BadNumberIsRefusedThenTheSheetRegistersAndCloses) {
    Edit(5103)->setFocus();
    Edit(5103)->selectAll();
    TypeText(Edit(5103), "My,Sheet");
    static_cast<QAbstractButton*>(dialog->Control(5117))->click();  // "登録"
    ASSERT_EQ(messenger.shown.size(), 1u);
    EXPECT_NE(messenger.Last().find("使えない文字"), std::string::npos);
    EXPECT_TRUE(Edit(5103)->hasFocus());
    EXPECT_EQ(Edit(5103)->selectedText(), "My,Sheet");
    // Each of these characters takes 2 bytes in the system encoding. The 26th would bring the text
    // to 52 bytes against the box's 50-byte limit, so that keystroke is undone.
    TypeText(Edit(5103), QString(26, QChar(0x7D19)));  // 52 bytes: more than the box takes
    EXPECT_EQ(Edit(5103)->text(), QString(25, QChar(0x7D19)));
    Edit(5103)->selectAll();
    TypeText(Edit(5103), "MySheet");
    static_cast<QAbstractButton*>(dialog->Control(1))->click();  // "閉じる"
    // Closing with changes asks a question that names the new section key, and the sheet is
    // written under it.
    EXPECT_NE(messenger.Last().find("MySheet"), std::string::npos);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->IsRegistered());
    EXPECT_TRUE(SheetCatalogue::SectionExists("MySheet", path));
}

}  // namespace user_sheet_dlg_test
