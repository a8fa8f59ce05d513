// The open-document dialog and its document preview through their widgets:
// the fit of the picture, the selection and its drags, the notification
// after painting, and the dialog's picking rules.
#include "files/open_document_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "document/image_access.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_info.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/testing/file_select_clicks.h"
#include "files/testing/file_select_fixtures.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace open_document_dialog_test {

using namespace files_testing;
using file_select::Rect;

// ---- CFileBackView ----------------------------------------------------------------

QImage Flat(int w, int h, QColor colour) {
    // Every pixel has one known colour, so a single grabbed pixel shows whether the picture or the
    // white margin is there.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// sendEvent is synchronous, so the view's handler has already run when each helper returns. MoveTo
// reports the left button as held.
void Press(QWidget& w, QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &e);
}
void MoveTo(QWidget& w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &e);
}
void Release(QWidget& w, QPoint at) {
    QMouseEvent e(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&w, &e);
}

// A fixed 220 x 220 view leaves 200 x 200 inside the margins. The notified count goes up on each
// onPainted call.
class BackViewTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        view.setFixedSize(220, 220);
        view.show();
        view.onPainted = [this] { ++notified; };
    }
    // Grabbing renders the widget, which runs paintEvent and therefore onPainted.
    QImage Grab() { return view.grab().toImage(); }

    CFileBackView view;
    int notified = 0;
};

// The scale is min(200/400, 200/300) = 0.5, so 200 x 150 is shown at origin (10, (220 - 150) / 2 =
// 35).
TEST_F(BackViewTest, FitsThePictureWithATenPixelMarginAndCentresIt) {
    const QSize own(400, 300);
    view.SetImage(Flat(400, 300, Qt::red), &own, 14);
    EXPECT_DOUBLE_EQ(view.Scale(), 0.5);
    EXPECT_EQ(view.DisplayedSize(), QSize(200, 150));
    EXPECT_EQ(view.Origin(), QPoint(10, 35));
    // The whole picture is the selection; the hole is inset 14 x 0.5 = 7.
    EXPECT_EQ(view.Selection(), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(view.ClientSelection(), QRect(10, 35, 200, 150));
    EXPECT_EQ(view.HoleRect(), QRect(17, 42, 186, 136));
    const QImage shot = Grab();
    EXPECT_EQ(shot.pixelColor(110, 110), QColor(Qt::red));
    // y 20 lies above the picture, which starts at y 35.
    EXPECT_EQ(shot.pixelColor(110, 20), QColor(Qt::white)) << "the margin above";
    EXPECT_EQ(shot.pixelColor(5, 110), QColor(Qt::white));
    // The display picture is made again only when its size changes.
    const int rescales = view.Rescales();
    view.setFixedSize(221, 221);
    EXPECT_EQ(view.DisplayedSize(), QSize(200, 150));
    EXPECT_EQ(view.Rescales(), rescales);
    // 420 leaves 400 x 400 inside the margins, so the scale is 1.0, the shown size becomes 400 x
    // 300 and the scaled copy is rebuilt once.
    view.setFixedSize(420, 420);
    EXPECT_EQ(view.DisplayedSize(), QSize(400, 300));
    EXPECT_EQ(view.Rescales(), rescales + 1);
}

// A 100 x 50 card fits with f = min(4, 6) = 4, giving 400 x 200 at top 50.
TEST_F(BackViewTest, SelectionOfTheSizesProportionsInsideThePicture) {
    const QSize card(100, 50);
    view.SetImage(Flat(400, 300, Qt::blue), &card, 0);
    EXPECT_EQ(view.Selection(), (Rect{0, 50, 400, 250}));
    // Turned to 50 x 100, f = min(8, 3) = 3 gives 150 x 300 at left (400 - 150) / 2 = 125. nullptr
    // keeps the card size.
    view.turned = true;  // 50 x 100: 150 x 300, centred
    view.SetImage(Flat(400, 300, Qt::blue), nullptr, 0);
    EXPECT_EQ(view.Selection(), (Rect{125, 0, 275, 300}));
    view.turned = false;
    view.fitSelection = false;
    // Unfitted, the card stays 100 x 50, centred at (150, 125).
    view.SetImage(Flat(400, 300, Qt::blue), nullptr, 0);
    EXPECT_EQ(view.Selection(), (Rect{150, 125, 250, 175}));
}

// onPainted is called only when a picture is painted. A cleared view paints white without it.
TEST_F(BackViewTest, NotifiesAfterPaintingAPictureNotAfterPaintingWhite) {
    view.SetImage(Flat(40, 30, Qt::green), nullptr, 0);
    Grab();
    EXPECT_GE(notified, 1);
    view.SetImage(QImage(), nullptr, 0);
    EXPECT_FALSE(view.HasPicture());
    notified = 0;
    const QImage shot = Grab();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(shot.pixelColor(110, 110), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white));
}

TEST_F(BackViewTest, OutlineOffShowsThePictureOnly) {
    view.showOutline = false;
    const QSize own(400, 300);
    view.SetImage(Flat(400, 300, Qt::red), &own, 14);
    const QImage shot = Grab();
    // These are the selection's top-left, the hole's left edge and the last client pixel of the
    // selection. Without the outline all three show the picture.
    for (const QPoint p : {QPoint(10, 35), QPoint(17, 110), QPoint(209, 184)})
        EXPECT_EQ(shot.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
    view.showOutline = true;
    const QImage outlined = Grab();
    int dark = 0;
    // A dotted line over the 200 top pixels gives some black pixels but not all of them.
    for (int x = 10; x < 210; ++x) dark += outlined.pixelColor(x, 35) == QColor(Qt::black);
    EXPECT_GT(dark, 40) << "a dotted line along the top";
    EXPECT_LT(dark, 160);
    GrabAndSave(view, "back_view_outline");
}

TEST_F(BackViewTest, DragsMoveAndResizeTheSelection) {
    const QSize square(100, 100);
    view.fitSelection = false;
    // The 100 x 100 selection is centred at 150..250 in picture pixels, which is client 85..135.
    view.SetImage(Flat(400, 400, Qt::white), &square, 0);  // scale 0.5, origin 10,10
    ASSERT_EQ(view.Selection(), (Rect{150, 150, 250, 250}));
    // Inside: the whole selection moves by the mouse / scale.
    Press(view, QPoint(110, 110));
    // A move of (+10, -5) client pixels is (+20, -10) in picture pixels at scale 0.5.
    MoveTo(view, QPoint(120, 105));
    Release(view, QPoint(120, 105));
    EXPECT_EQ(view.Selection(), (Rect{170, 140, 270, 240}));
    // The bottom-right corner keeps the square unless the proportions are free.
    const QRect c = view.ClientSelection();
    const QPoint corner(c.right() + 1, c.bottom() + 1);
    Press(view, corner);
    // (40, 10) client is (80, 20) picture, giving 180 x 120. 1.8 > 1.2 cuts the width to 120, so
    // right = 170 + 120 = 290.
    MoveTo(view, corner + QPoint(40, 10));
    Release(view, corner + QPoint(40, 10));
    EXPECT_EQ(view.Selection(), (Rect{170, 140, 290, 260}));
    view.freeProportions = true;
    const QRect c2 = view.ClientSelection();
    Press(view, c2.topLeft());
    // With free proportions, (-10, 20) client moves left by 20 and top by 40 in picture pixels,
    // giving {150, 180}.
    MoveTo(view, c2.topLeft() + QPoint(-10, 20));
    Release(view, c2.topLeft() + QPoint(-10, 20));
    EXPECT_EQ(view.Selection(), (Rect{150, 180, 290, 260}));
    // A corner dragged over the opposite one leaves a normalised rectangle.
    const QRect c3 = view.ClientSelection();
    Press(view, c3.topLeft());
    // +100 client pixels is +200 picture pixels, so left goes to 350, past right 290. The release
    // swaps the two.
    MoveTo(view, c3.topLeft() + QPoint(100, 0));
    Release(view, c3.topLeft() + QPoint(100, 0));
    EXPECT_EQ(view.Selection(), (Rect{290, 180, 350, 260}));
    // Drags off: nothing moves.
    view.dragAllowed = false;
    Press(view, QPoint(160, 120));
    MoveTo(view, QPoint(100, 100));
    Release(view, QPoint(100, 100));
    EXPECT_EQ(view.Selection(), (Rect{290, 180, 350, 260}));
}

// Example: top-right by (20, -60) gives 120 x 110. 0.6 < 1.1, so h = 100 * 120 / 200 = 60 and top
// = 150 - 60 = 90.
TEST(DraggedSelection, CornersKeepTheOppositeCornerAndTheProportions) {
    const Rect start{100, 100, 200, 150};  // 2 : 1
    const QSize size(200, 100);
    struct Case {
        int part;
        double dx, dy;
        Rect expected;
    } cases[] = {
        {CFileBackView::kBottomRight, 50, 0, {100, 100, 200, 150}},   // 150 x 50: the width follows the height
        {CFileBackView::kBottomRight, 50, 50, {100, 100, 250, 175}},  // 150 x 100: the height follows
        {CFileBackView::kTopLeft, -40, -40, {60, 80, 200, 150}},      // 140 x 90 -> 140 x 70
        {CFileBackView::kTopRight, 20, -60, {100, 90, 220, 150}},     // 120 x 110 -> 120 x 60
        {CFileBackView::kBottomLeft, -0.9, 10.7, {100, 100, 200, 150}},  // truncated moves
        {CFileBackView::kInside, -5.5, 3.2, {95, 103, 195, 153}},
        {CFileBackView::kNone, 30, 30, {100, 100, 200, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DraggedSelection(start, c.part, c.dx, c.dy, size, false), c.expected) << c.part << " " << c.dx;
    // With free proportions the moved sides stay as dragged: 150 x 50 and 100 x 100.
    EXPECT_EQ(DraggedSelection(start, CFileBackView::kBottomRight, 50, 0, size, true), (Rect{100, 100, 250, 150}));
    EXPECT_EQ(DraggedSelection(start, CFileBackView::kBottomRight, 0, 50, size, true), (Rect{100, 100, 200, 200}));
}

// ---- CFileSelectDlg3 --------------------------------------------------------------

class OpenDialogTest : public FileFixtureTest {
protected:
    void SetUp() override {
        FileFixtureTest::SetUp();
        // Image formats are registered before any sheet is written or read.
        FImageAccess::RegisterImageFormats("", "");
    }
    // A label sheet whose labels are the colour.
    void WriteSheet(const std::string& name, QColor colour) {
        CLabelFormData model;
        ASSERT_TRUE(model.SetUpSheet(nullptr, nullptr, true));
        VQ::ChannelValues v;
        // Each 8-bit channel is widened to 16 bits by multiplying by 257, so 255 becomes 65535.
        for (int c : {colour.red(), colour.green(), colour.blue()}) v.Add(static_cast<std::uint16_t>(c * 257));
        for (int i = 0; i < model.LabelCount(); ++i) model.GetLabel(i)->tree->GetChild(0)->Fill(v, false);
        CSystemInfoData info;
        ASSERT_TRUE(WriteLabelSheetFile(Sys(name), &info, &model));
    }
    void OpenOn(CFileSelectDlg3& dialog) {
        dialog.folder = SysFolder("");
        Open(dialog);
        // The test waits for the thumbnails, so list counts and item clicks see every file.
        ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
    }
};

TEST_F(OpenDialogTest, PicksShowTheSheetPictureAndEnableOk) {
    WriteSheet("a.vls", QColor(255, 0, 0));
    WriteSheet("b.vls", QColor(0, 0, 255));
    WritePng("c.png", 10, 10, Qt::green);
    // A ".vls" file that is not a sheet still passes the extension filter, so the list holds
    // a.vls, b.vls and broken.vls but not c.png.
    std::ofstream(dir / "broken.vls") << "not a sheet";
    CFileSelectDlg3 dialog;
    OpenOn(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("開く"));
    EXPECT_EQ(Control<QLineEdit>(dialog, file_select::kFolderEdit)->text().toStdString(),
              platform::SystemPathToDisplay(SysFolder("")));
    ASSERT_EQ(dialog.Frame().List()->count(), 3) << "only the label sheets";
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.Preview()->showOutline);

    ClickItem(dialog.Frame(), 0);
    ASSERT_NE(dialog.Picture(), nullptr);
    EXPECT_EQ(dialog.path, Sys("a.vls"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.Preview()->HasPicture());
    EXPECT_EQ(dialog.Loads(), 1);
    // The same thumbnail again reads nothing.
    ClickItem(dialog.Frame(), 0);
    EXPECT_EQ(dialog.Loads(), 1);
    GrabAndSave(dialog, "open_dialog_picked");

    // A ".vls" without a sheet picture: no picture, but it may be tried
    // (opening it then says whether it reads), and the preview says so.
    ASSERT_EQ(dialog.Frame().Files().Path(2), Sys("broken.vls"));
    // The read is attempted and counted but gives no picture. OK stays enabled, and emptyNote
    // explains the empty preview.
    ClickItem(dialog.Frame(), 2);
    EXPECT_EQ(dialog.Loads(), 2);
    EXPECT_EQ(dialog.Picture(), nullptr);
    EXPECT_EQ(dialog.path, Sys("broken.vls"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.Preview()->HasPicture());
    EXPECT_FALSE(dialog.Preview()->emptyNote.isEmpty());
    ClickItem(dialog.Frame(), 2);
    EXPECT_EQ(dialog.Loads(), 2);  // not read again

    // Empty space of the list picks nothing.
    ClickItem(dialog.Frame(), 1);
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    QListWidget* list = dialog.Frame().List();
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    // This click lands near the viewport's bottom-right corner, which the next line confirms lies
    // outside the last item, so no item is under it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() - 3,
                                                                   list->viewport()->height() - 3));
    ASSERT_FALSE(last.contains(QPoint(list->viewport()->width() - 3, list->viewport()->height() - 3)));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.path.empty());
    EXPECT_EQ(dialog.Picture(), nullptr);
    EXPECT_FALSE(dialog.Preview()->HasPicture());
}

TEST_F(OpenDialogTest, OkHandsBackFolderAndPathAndDropsThePicture) {
    WriteSheet("a.vls", QColor(255, 0, 0));
    CFileSelectDlg3 dialog;
    OpenOn(dialog);
    ClickItem(dialog.Frame(), 0);
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    // Clicking OK runs accept, which copies the frame's folder and frees the picture.
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.path, Sys("a.vls"));
    EXPECT_EQ(dialog.folder, SysFolder(""));
    EXPECT_EQ(dialog.Picture(), nullptr);
    EXPECT_FALSE(dialog.Preview()->HasPicture());
}

TEST_F(OpenDialogTest, BrowseShowsTheChosenFolderAndKeepsThePath) {
    WriteSheet("a.vls", QColor(255, 0, 0));
    MakeFolder("other");
    WriteSheet("other/x.vls", QColor(0, 255, 0));
    WriteSheet("other/y.vls", QColor(0, 255, 0));
    CFileSelectDlg3 dialog;
    std::string answer;
    int asked = 0;
    dialog.browseFolder = [&](std::string& chosen) {
        ++asked;
        if (answer.empty()) return false;
        chosen = answer;
        return true;
    };
    OpenOn(dialog);
    ClickItem(dialog.Frame(), 0);
    // Refused: nothing changes.
    Click<QPushButton>(dialog, file_select::kBrowse);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.Frame().Files().Folder(), SysFolder(""));
    EXPECT_EQ(dialog.Frame().List()->count(), 1);
    EXPECT_EQ(dialog.path, Sys("a.vls"));
    answer = SysFolder("other");
    // An accepted folder is listed and copied into folder through onBrowsed, while path still
    // holds the earlier pick.
    Click<QPushButton>(dialog, file_select::kBrowse);
    EXPECT_EQ(dialog.Frame().List()->count(), 2);
    EXPECT_EQ(dialog.folder, SysFolder("other"));
    EXPECT_EQ(Control<QLineEdit>(dialog, file_select::kFolderEdit)->text().toStdString(),
              platform::SystemPathToDisplay(SysFolder("other")));
    EXPECT_EQ(dialog.path, Sys("a.vls")) << "the chosen path is kept";
    // reject frees the picture as well.
    dialog.reject();
    EXPECT_EQ(dialog.Picture(), nullptr);
}

}  // namespace open_document_dialog_test
