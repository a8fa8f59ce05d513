// The insert-image dialog through its widgets: the picture loaded and shown,
// the three kinds of part, moves, a dragged rectangle, the quarter turn and
// back, and what OK hands the caller; the stamp dialog's folders, filter and
// selection in list order.
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <memory>

#include "document/image_access.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/insert_image_dialog.h"
#include "files/stamp_dialog.h"
#include "files/testing/file_select_fixtures.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/testing/control_events.h"

namespace insert_image_dialog_test {

using files_testing::Control;

// Pending events are processed first, so the grab shows the widget as the last step left it. The
// PNG is saved next to the binary, and a failed save fails the test.
void SaveGrab(QWidget& widget, const char* name) {
    QApplication::processEvents();
    const QString path = QCoreApplication::applicationDirPath() + "/" + name;
    EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

// Each test starts with a 300 x 200 blue photo.png, written after the image formats are
// registered.
class InsertImageDialog : public files_testing::FileFixtureTest {
protected:
    void SetUp() override {
        FileFixtureTest::SetUp();
        FImageAccess::RegisterImageFormats("", "");
        WritePng("photo.png", 300, 200, QColor(0, 0, 255));
    }
    // The four coordinate labels in one string, each followed by a space, so the whole picture
    // reads "0 0 300 200 ".
    std::string Values(CFileSelectDlg& dialog) {
        std::string out;
        for (int id : {CFileSelectDlg::kStartX, CFileSelectDlg::kStartY, CFileSelectDlg::kEndX, CFileSelectDlg::kEndY})
            out += Control<QLabel>(dialog, id)->text().toStdString() + " ";
        return out;
    }
};

TEST_F(InsertImageDialog, PartsMovesAndOk) {
    CFileSelectDlg dialog;
    dialog.SetPath(Sys("photo.png"));
    files_testing::Open(dialog);
    ASSERT_NE(dialog.Picture(), nullptr);
    EXPECT_EQ(Values(dialog), "0 0 300 200 ");
    EXPECT_EQ(Control<QComboBox>(dialog, CFileSelectDlg::kZoom)->currentIndex(), 7);
    EXPECT_TRUE(Control<QPushButton>(dialog, CFileSelectDlg::kWhole)->isChecked());
    auto* left = Control<CDlgBmpButton>(dialog, CFileSelectDlg::kMoveLeft);
    // The picture buttons show the pictures of their own ids.
    for (int id : {CFileSelectDlg::kZoomIcon, CFileSelectDlg::kMoveLeft, CFileSelectDlg::kMoveUp,
                   CFileSelectDlg::kMoveRight, CFileSelectDlg::kMoveDown})
        EXPECT_EQ(Control<CDlgBmpButton>(dialog, id)->GetBitmapId(), id);
    EXPECT_EQ(Control<CDlgBmpChkButton>(dialog, CFileSelectDlg::kTurn)->GetBitmapId(), CFileSelectDlg::kTurn);
    EXPECT_FALSE(left->isEnabled()) << "the whole picture does not move";

    // An ellipse: its bottom-right corner dragged with Shift keeps the
    // proportions, then the part is dragged partly off the picture and
    // nudged; nothing holds it on the picture.
    QTest::mouseClick(Control<QPushButton>(dialog, CFileSelectDlg::kEllipse), Qt::LeftButton);
    EXPECT_FALSE(Control<QPushButton>(dialog, CFileSelectDlg::kWhole)->isChecked());
    // At 100 % one window pixel is one picture pixel, so the mouse offsets below are picture
    // offsets.
    Control<QComboBox>(dialog, CFileSelectDlg::kZoom)->setCurrentIndex(3);  // 100%
    CFileFrameView* preview = dialog.Preview();
    const QRect whole = preview->SelectionRect();
    EXPECT_EQ(whole.size(), QSize(300, 200));
    const auto send = [&](QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods) {
        QMouseEvent e(type, QPointF(at), preview->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(preview, &e);
    };
    // The bottom-right corner of the whole-picture rectangle, where a press grabs that corner.
    const QPoint corner = whole.topLeft() + QPoint(300, 200);
    send(QEvent::MouseButtonPress, corner, Qt::NoModifier);
    // The corner goes to (150, 190). With Shift, 150 / 300 = 0.5 against 190 / 200 = 0.95, so the
    // height follows the width: 200 * 150 / 300 = 100.
    send(QEvent::MouseMove, corner - QPoint(150, 10), Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, corner - QPoint(150, 10), Qt::ShiftModifier);
    EXPECT_EQ(dialog.Model().GetSelection(), (insert_image::Selection{0, 0, 150, 100}));
    EXPECT_EQ(Values(dialog), "0 0 150 100 ");
    const QPoint inside = whole.topLeft() + QPoint(75, 50);
    // A press inside grabs the whole part. Moving it by (-100, -30) shifts {0, 0, 150, 100} to
    // {-100, -30, 50, 70}, and nothing clamps it.
    send(QEvent::MouseButtonPress, inside, Qt::NoModifier);
    send(QEvent::MouseMove, inside - QPoint(100, 30), Qt::NoModifier);
    send(QEvent::MouseButtonRelease, inside - QPoint(100, 30), Qt::NoModifier);
    const insert_image::Selection dragged{-100, -30, 50, 70};
    EXPECT_EQ(dialog.Model().GetSelection(), dragged);
    // A part can move, so its move buttons are enabled.
    EXPECT_TRUE(left->isEnabled());
    QTest::mouseClick(Control<CDlgBmpButton>(dialog, CFileSelectDlg::kMoveLeft), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(dialog.Model().GetSelection().left, dragged.left - 10) << "Shift moves by 10, beyond the picture";
    // The label is read again while events are processed, so a late update of the label still
    // passes.
    QTRY_COMPARE(Control<QLabel>(dialog, CFileSelectDlg::kStartX)->text().toInt(), dragged.left - 10);
    SaveGrab(dialog, "insert_image_dialog.png");

    // Turned and back: the first size again.
    auto* turn = Control<CDlgBmpChkButton>(dialog, CFileSelectDlg::kTurn);
    QTest::mouseClick(turn, Qt::LeftButton);
    EXPECT_TRUE(turn->isChecked());
    // A quarter turn swaps the picture's sides.
    EXPECT_EQ(dialog.Picture()->width, 200);
    EXPECT_EQ(dialog.Picture()->height, 300);
    SaveGrab(dialog, "insert_image_dialog_turned.png");
    // A double click is a click and a second click: turned and back, and
    // the check follows the picture.
    // As the user double clicks: a press and release, then the double click
    // in place of the second press, and its release.
    ui_testing::Press(turn, turn->rect().center());
    ui_testing::Release(turn, turn->rect().center());
    ui_testing::DoubleClick(turn, turn->rect().center());
    ui_testing::Release(turn, turn->rect().center());
    EXPECT_TRUE(turn->isChecked());
    EXPECT_EQ(dialog.Picture()->width, 200);
    QTest::mouseClick(turn, Qt::LeftButton);
    EXPECT_FALSE(turn->isChecked());
    EXPECT_EQ(dialog.Picture()->width, 300);
    // One turn each way gives back exactly the same part.
    EXPECT_EQ(dialog.Model().GetSelection().left, dragged.left - 10) << "the part turns back with the picture";

    // The control with id 1 accepts the dialog.
    QTest::mouseClick(Control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.EllipseFlag(), 1);
    EXPECT_EQ(dialog.GetSelection().left, dragged.left - 10);
    // TakePicture hands the picture over, and the unique_ptr deletes it at the end of the test.
    std::unique_ptr<VQ::FBitmap> picture(dialog.TakePicture());
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(dynamic_cast<VQ::FBitmapRoot*>(picture.get()), nullptr) << "the caller gets a root";
}

TEST_F(InsertImageDialog, UnreadableFileAndCancel) {
    // A file holding only text, which no image format reads.
    std::ofstream(dir / "bad.png") << "not a picture";
    CFileSelectDlg dialog;
    dialog.SetPath(Sys("bad.png"));
    files_testing::Open(dialog);
    EXPECT_EQ(dialog.Picture(), nullptr);
    // OK stays enabled with nothing loaded.
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isEnabled());
    // Turning with no picture leaves the model at 0 x 0.
    QTest::mouseClick(Control<CDlgBmpChkButton>(dialog, CFileSelectDlg::kTurn), Qt::LeftButton);
    EXPECT_EQ(dialog.Model().Width(), 0);
    dialog.accept();
    EXPECT_EQ(dialog.TakePicture(), nullptr);

    CFileSelectDlg cancelled;
    cancelled.SetPath(Sys("photo.png"));
    files_testing::Open(cancelled);
    ASSERT_NE(cancelled.Picture(), nullptr);
    // Cancelling deletes the loaded picture, so Picture is null afterwards.
    cancelled.reject();
    EXPECT_EQ(cancelled.Picture(), nullptr) << "cancel deletes the picture";
}

TEST_F(InsertImageDialog, WindowSizeRecord) {
    {
        CFileSelectDlg dialog;
        dialog.RestoreParams(true, true);
        files_testing::Open(dialog);
        dialog.resize(700, 520);
        dialog.accept();
    }
    CFileSelectDlg again;
    again.RestoreParams(true, true);
    // The stored width is known before the window opens.
    EXPECT_EQ(again.StoredWidth(), 700);
    files_testing::Open(again);
    EXPECT_EQ(again.size(), QSize(700, 520));
    again.reject();
    // A record one byte longer than the 8-byte settings record is refused and leaves the stored
    // width as it was.
    std::uint8_t record[9] = {};
    EXPECT_FALSE(again.RestoreSettings(record, 9));
    EXPECT_EQ(again.StoredWidth(), 700);
}

TEST(InsertImageModel, TurnsCarryThePartAndNothingHoldsIt) {
    insert_image::Model m;
    m.SetPicture(400, 300);
    m.SetKind(insert_image::Kind::Part);
    m.SetSelection({10, 20, 110, 70});
    m.TurnClockwise();
    EXPECT_EQ(m.Width(), 300);
    // Clockwise for 400 x 300: {300 - 70, 10, 300 - 20, 110}.
    EXPECT_EQ(m.GetSelection(), (insert_image::Selection{230, 10, 280, 110}));
    m.TurnAnticlockwise();
    // Anticlockwise at width 300: {10, 300 - 280, 110, 300 - 230}, the starting part.
    EXPECT_EQ(m.GetSelection(), (insert_image::Selection{10, 20, 110, 70}));
    // Nudges and drags leave the picture freely.
    m.Move(-100, 1000);
    EXPECT_EQ(m.GetSelection(), (insert_image::Selection{-90, 1020, 10, 1070}));
    const insert_image::Selection start{0, 0, 100, 50};
    m.Drag(5, start, -150.7, -80.2, false);  // the bottom-right corner across the top-left
    // 100 - 150.7 and 50 - 80.2 truncate toward zero to -50 and -30, so right and bottom end up
    // left of and above the fixed corner.
    EXPECT_EQ(m.GetSelection(), (insert_image::Selection{0, 0, -50, -30}));
    m.Normalise();
    EXPECT_EQ(m.GetSelection(), (insert_image::Selection{-50, -30, 0, 0}));
    m.Drag(2, start, 60, 10, true);  // top-left with Shift: 40 x 40 asked, 2:1 kept
    // The fixed corner is (100, 50). Asked 40 x 40, the smaller stretch 40 / 100 sets the width,
    // and the height becomes 50 * 40 / 100 = 20.
    EXPECT_EQ(m.GetSelection(), (insert_image::Selection{60, 30, 100, 50}));
    m.Drag(3, start, -99.5, 0, true);  // a height below 1 is 1, the width the ratio 100 / 50
    // The right edge goes to 0, so the width is 1 against a height of 50. The height 50 * 1 / 100
    // = 0 becomes 1, and the width becomes 100 / 50 = 2, measured from the fixed corner (0, 50).
    EXPECT_EQ(m.GetSelection(), (insert_image::Selection{0, 49, 2, 50}));
    // Another kind: the whole picture again, which does not move.
    m.SetKind(insert_image::Kind::Whole);
    m.Move(5, 5);
    // The Whole kind resets the part, and Move leaves it unchanged.
    EXPECT_TRUE(m.IsWhole());
}

TEST(InsertImageModel, LayoutFitsCentresAndScrollsToTheMiddle) {
    // A 2048 x 1024 picture fitted into 532 x 532: zoom 0.25, 512 x 256 at y = 138.
    insert_image::Layout fit = insert_image::LayOut(2048, 1024, -1, 532, 532, 0, 0, 1);
    EXPECT_DOUBLE_EQ(fit.zoom, 0.25);
    EXPECT_EQ(fit.width, 512);
    EXPECT_EQ(fit.height, 256);
    EXPECT_EQ(fit.originX, 10);
    EXPECT_EQ(fit.originY, 138);
    EXPECT_FALSE(fit.hBar || fit.vBar);
    // At 400 % the edges scroll to the window's middle.
    insert_image::Layout big = insert_image::LayOut(400, 50, 4, 300, 300, 0, 0, 1);
    ASSERT_TRUE(big.hBar);
    EXPECT_FALSE(big.vBar);
    EXPECT_EQ(big.hMin, -150);
    EXPECT_EQ(big.hMax, 1600 - 150);
    EXPECT_EQ(big.originY, (300 - 200) / 2);
    // The picture point at the edge stays: position 200 at zoom 4 is 100 at zoom 2.
    insert_image::Layout half = insert_image::LayOut(400, 50, 2, 300, 300, 200, 0, 4);
    // The old position 200 at zoom 4 is point 50, which is 100 at zoom 2 and lies inside the bar's
    // range.
    EXPECT_EQ(half.hPos, 100);
    EXPECT_EQ(half.originX, -100);
}

class StampDialog : public files_testing::FileFixtureTest {
protected:
    void SetUp() override {
        FileFixtureTest::SetUp();
        FImageAccess::RegisterImageFormats("", "");
        // Written b, a, c. The list below shows a first and c third, so it does not follow the
        // writing order.
        WritePng("Stamp/Animals/b.png", 40, 40, QColor(255, 0, 0));
        WritePng("Stamp/Animals/a.png", 40, 40, QColor(0, 255, 0));
        WritePng("Stamp/Animals/c.png", 40, 40, QColor(0, 0, 255));
        std::ofstream(dir / "Stamp/Animals/sheet.vls") << "x";
        // The upper-case extension is left out as well as the lower-case one.
        std::ofstream(dir / "Stamp/Animals/label.VLB") << "x";
        WritePng("Stamp/Plants/p.png", 40, 40, QColor(0, 128, 0));
    }
};

TEST_F(StampDialog, SubfoldersFilterAndListOrder) {
    CFileSelectDlg5 dialog;
    dialog.stampFolder = SysFolder("Stamp");
    files_testing::Open(dialog);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "ｽﾀﾝﾌﾟ挿入");
    QListWidget* folders = dialog.Subfolders();
    ASSERT_EQ(folders->count(), 2);
    EXPECT_EQ(folders->currentRow(), 0);
    QListWidget* thumbs = dialog.Frame().List();
    ASSERT_EQ(thumbs->count(), 3) << "label and sheet files are left out";
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Clicked c, then a: returned as a, c (list order).
    QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, {}, thumbs->visualItemRect(thumbs->item(2)).center());
    QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      thumbs->visualItemRect(thumbs->item(0)).center());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    SaveGrab(dialog, "stamp_dialog.png");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // The paths come back in list order, not in the order they were clicked.
    ASSERT_EQ(dialog.ResultPaths().size(), 2u);
    EXPECT_EQ(dialog.ResultPaths()[0], Sys("Stamp/Animals/a.png"));
    EXPECT_EQ(dialog.ResultPaths()[1], Sys("Stamp/Animals/c.png"));
}

TEST_F(StampDialog, SingleSelectionAndAFolderWithoutSubfolders) {
    CFileSelectDlg5 dialog;
    dialog.stampFolder = SysFolder("Stamp/Animals");
    dialog.multipleSelection = false;
    files_testing::Open(dialog);
    // A folder with no subfolders leaves the subfolder list disabled.
    EXPECT_FALSE(dialog.Subfolders()->isEnabled());
    QListWidget* thumbs = dialog.Frame().List();
    ASSERT_EQ(thumbs->count(), 3);
    QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, {}, thumbs->visualItemRect(thumbs->item(0)).center());
    // With single selection, the control-click replaces the first choice instead of adding to it.
    QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      thumbs->visualItemRect(thumbs->item(1)).center());
    EXPECT_EQ(dialog.HelpTopic(), 131251);
    dialog.accept();
    EXPECT_EQ(dialog.ResultPaths().size(), 1u);
}

}  // namespace insert_image_dialog_test
