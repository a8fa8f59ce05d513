// The sizeable dialog base through a real widget: anchors follow the border,
// the first size is the smallest, registrations are checked, and the record
// is stored only after OK while the position is stored always.
#include "ui/resize_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <cstring>
#include <filesystem>

#include "document/dialog_pos_store.h"
#include "ui/window_placement.h"

namespace resize_dialog_test {

// Finds a child of type W whose object name is the decimal id, or null. The grip is found at id
// 6000 only because it carries that name.
template <class W>
W* Control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString::number(id));
}

// show runs CTovDialog::setVisible, which restores the position and calls OnInitDialog; processing
// events then delivers the pending show and resize events before the checks.
void Open(QWidget& dialog) {
    dialog.show();
    QApplication::processEvents();
}

// Pending events are processed first so the grab shows the latest geometry; the PNG goes to the
// temporary folder for a look.
QImage GrabAndSave(QWidget& widget, const std::string& name) {
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(QString::fromStdString((std::filesystem::temp_directory_path() / (name + ".png")).string()));
    return image;
}

// Drops the alpha byte so the colour compares with a plain 24-bit value.
std::uint32_t PixelAt(const QImage& image, QPoint at) { return image.pixel(at) & 0xFFFFFFu; }

// A 300×200 dialog with three labels and a grip. Its 4-byte record (value) replaces the base's
// 8-byte size record.
class Anchored : public FResizeDialog {
public:
    Anchored() : FResizeDialog(777, nullptr) {
        // Sizing before the first show sets Qt::WA_Resized, so CTovDialog::setVisible skips
        // adjustSize and 300×200 becomes the first and smallest size.
        resize(300, 200);
        Make(10, QRect(220, 10, 70, 24));   // right
        Make(11, QRect(10, 40, 200, 120));  // fills
        Make(12, QRect(10, 170, 60, 20));   // lower left stays
        // Made before OnInitDialog runs, so the grip is already anchored when the dialog registers
        // it again (registered[3] is 0).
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
        // Flag 2 moves a control right, 15 stretches it both ways, 5 (left and top) keeps it, and
        // 10 moves the grip with the corner. The last two calls expect 0 for a duplicate and for
        // an unknown id.
        registered[0] = AddControl(10, 2);
        registered[1] = AddControl(11, 15);
        registered[2] = AddControl(12, 5);
        registered[3] = AddControl(kSizeGripId, 10);
        registered[4] = AddControl(10, 2);    // twice
        registered[5] = AddControl(6015, 2);  // not in this dialog
    }
    // The object name is the id so Control finds the label; the fill colour is what the pixel
    // check looks for.
    void Make(int id, QRect at) {
        auto* w = new QLabel(QString::number(id), this);
        w->setFrameShape(QFrame::Box);
        w->setAutoFillBackground(true);
        w->setStyleSheet("background: #4080c0");
        w->setObjectName(QString::number(id));
        w->setGeometry(at);
    }
    std::int32_t value = 0;
    int registered[6] = {};
};

class ResizeDialogTest : public ::testing::Test {
protected:
    // Each test gets an empty store of its own, uninstalled in TearDown before the fixture's store
    // is destroyed.
    void SetUp() override { SetDialogPosStore(&store); }
    void TearDown() override { SetDialogPosStore(nullptr); }

    DialogPosStore store;
};

// A dialog keeping the base's own record, the window size.
class Sized : public FResizeDialog {
public:
    // Keeps the base's width-and-height record and makes no grip, so the base adds one at the
    // first showing.
    Sized() : FResizeDialog(778, nullptr) {
        resize(300, 200);
        auto* w = new QLabel("list", this);
        w->setObjectName("11");
        w->setGeometry(10, 10, 280, 150);
    }
    void OnInitDialog() override { AddControl(11, 15); }
};

// Two int32 values in native byte order, width then height, laid out as these tests give the
// base's 8-byte record.
std::vector<std::uint8_t> SizeRecord(std::int32_t w, std::int32_t h) {
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &w, 4);
    std::memcpy(b.data() + 4, &h, 4);
    return b;
}

// With dx 5 and dy 7 on (10,20,30,40), flag 2 moves x to 15 and 3 widens to 35. Flag 8 moves y to
// 27 and 12 makes the height 47. Flags 1 and 5 name only left or top and change nothing; negative
// growth shrinks 30 to 25 and 40 to 33.
TEST_F(ResizeDialogTest, AnchorRules) {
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
    for (const Case& c : cases) EXPECT_EQ(resize_dialog::AnchoredRect(r, c.flags, 5, 7), c.want) << c.flags;
    EXPECT_EQ(resize_dialog::AnchoredRect(r, 15, -5, -7), QRect(10, 20, 25, 33));
}

TEST_F(ResizeDialogTest, ControlsFollowTheBorderAndTheFirstSizeIsTheSmallest) {
    Anchored dialog;
    dialog.RestoreParams(true, true);
    Open(dialog);
    EXPECT_EQ(dialog.registered[0] + dialog.registered[1] + dialog.registered[2], 3);
    EXPECT_EQ(dialog.registered[3], 0) << "the base anchors the grip itself";
    EXPECT_EQ(dialog.registered[4], 0);
    EXPECT_EQ(dialog.registered[5], 0);
    EXPECT_EQ(dialog.AnchoredCount(), 4);
    EXPECT_EQ(dialog.MinimumDialogSize(), QSize(300, 200));
    QWidget* grip = Control<QSizeGrip>(dialog, FResizeDialog::kSizeGripId);
    ASSERT_NE(grip, nullptr);
    const QRect gripAt = grip->geometry();

    // A growth of 60 by 50: label 10 moves from x 220 to 280 and label 11 stretches to 260×170.
    // Label 12 stays, and the grip shifts by (60, 50).
    dialog.resize(360, 250);
    QApplication::processEvents();
    EXPECT_EQ(Control<QLabel>(dialog, 10)->geometry(), QRect(280, 10, 70, 24));
    EXPECT_EQ(Control<QLabel>(dialog, 11)->geometry(), QRect(10, 40, 260, 170));
    EXPECT_EQ(Control<QLabel>(dialog, 12)->geometry(), QRect(10, 170, 60, 20));
    EXPECT_EQ(grip->geometry(), gripAt.translated(60, 50));
    const QImage image = GrabAndSave(dialog, "dialogs_resize_grown");
    // (265, 200) lies outside label 11's first rectangle (x up to 209, y up to 159) but inside the
    // stretched one (x 10–269, y 40–209).
    EXPECT_EQ(PixelAt(image, QPoint(265, 200)), 0x4080c0u);  // the stretched control's new corner

    // Inward drags stop at the first size, and everything goes back.
    dialog.resize(100, 50);
    // A drag to 100×50 stops at 300×200, a growth of -60 by -50 that undoes every earlier move.
    QApplication::processEvents();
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
        // done stores the position but, without OK, no settings, leaving a record with an empty
        // blob.
        dialog.reject();
    }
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
    // UseStoredSettings restores at once, so the value is there before any showing.
    EXPECT_EQ(again.value, 42);
    // Not kept when the runner asks for no storing.
    again.RestoreParams(true, false);
    Open(again);
    again.value = 43;
    again.accept();
    Anchored third;
    third.RestoreParams(true, true);
    EXPECT_EQ(third.value, 42);
}

TEST_F(ResizeDialogTest, TheSizeRecordComesBackAfterOkOnlyAndNeverSmaller) {
    {
        Sized dialog;
        dialog.RestoreParams(true, true);
        Open(dialog);
        EXPECT_NE(Control<QSizeGrip>(dialog, FResizeDialog::kSizeGripId), nullptr) << "the base's grip";
        dialog.resize(380, 260);
        // done makes the final 380×260 the stored size, and OK saves it.
        dialog.accept();
    }
    {
        Sized dialog;
        dialog.RestoreParams(true, true);
        EXPECT_EQ(dialog.StoredWidth(), 380);
        Open(dialog);
        EXPECT_EQ(dialog.size(), QSize(380, 260));
        EXPECT_EQ(dialog.MinimumDialogSize(), QSize(300, 200));
        EXPECT_EQ(Control<QLabel>(dialog, 11)->geometry(), QRect(10, 10, 360, 210)) << "the list followed";
        dialog.resize(420, 300);
        dialog.reject();  // Cancel keeps the size stored before
    }
    struct Case {
        std::vector<std::uint8_t> record;
        QSize shown;
    } cases[] = {
        {SizeRecord(299, 400), QSize(300, 200)},  // narrower than the first size
        {SizeRecord(400, 199), QSize(300, 200)},  // lower
        {SizeRecord(300, 200), QSize(300, 200)},
        {SizeRecord(0, 0), QSize(300, 200)},
        {SizeRecord(380, 260), QSize(380, 260)},
    };
    // There is no RestoreParams here, so the 380×260 record in the store is not read. Every 8-byte
    // record is taken, and the size is decided at showing: a width or height below the first size
    // drops both, so 299×400 shows at 300×200.
    for (const Case& c : cases) {
        Sized dialog;
        EXPECT_TRUE(dialog.RestoreSettings(c.record.data(), 8));
        Open(dialog);
        EXPECT_EQ(dialog.size(), c.shown) << c.record[0] << "," << c.record[4];
    }
    // Records of another length are refused and change nothing.
    Sized dialog;
    const std::vector<std::uint8_t> long9(9, 0x40);
    // Lengths 9 and 4 are refused and the stored size stays 0×0.
    EXPECT_FALSE(dialog.RestoreSettings(long9.data(), 9));
    EXPECT_FALSE(dialog.RestoreSettings(long9.data(), 4));
    EXPECT_EQ(dialog.StoredWidth(), 0);
    EXPECT_EQ(dialog.StoredHeight(), 0);
    std::uint8_t out[9] = {};
    EXPECT_FALSE(dialog.StoreSettings(out, 9));
    // Only the 380 from the accepted first block reached the store; the cancelled 420 did not.
    dialog.RestoreParams(true, true);
    EXPECT_EQ(dialog.StoredWidth(), 380) << "the OK'd size, not the cancelled one";
}

}  // namespace resize_dialog_test
