// The dialog base over the dialog-state store: positions restored and
// stored through the real dialog, settings blobs kept only after OK, the
// off-screen and no-position cases centred, and fixed-size records of the
// wrong length ignored.
#include "ui/tov_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cstring>
#include <filesystem>

#include "engine/core/archive.h"
#include "ui/window_placement.h"

namespace tov_dialog_test {

constexpr std::int32_t kId = 216;

// A dialog with one setting: the spin box value, a 4-byte blob.
class SpinDialog : public CTovDialog {
public:
    explicit SpinDialog(QWidget* parent) : CTovDialog(kId, parent) {
        auto* layout = new QVBoxLayout(this);
        spin = new QSpinBox(this);
        spin->setRange(0, 1000);
        layout->addWidget(spin);
        setFixedSize(160, 90);
    }
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override {
        ++restores;
        if (size != 4) return false;  // only the size it stores
        std::int32_t v = 0;
        std::memcpy(&v, data, 4);
        spin->setValue(v);
        return true;
    }
    std::int32_t GetSettingsSize() override { return 4; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override {
        if (size != 4) return false;
        const std::int32_t v = spin->value();
        std::memcpy(buffer, &v, 4);
        return true;
    }
    void OnInitDialog() override { ++inits; }

    QSpinBox* spin;
    int restores = 0;
    int inits = 0;
};

std::int32_t StoredValue(const DialogPosStore& store) {
    std::int32_t v = -1;
    ReadExactSettings(store, kId, &v, 4);
    return v;
}

class TovDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDialogPosStore(&store);
        parent.setGeometry(100, 80, 400, 300);
        parent.show();
    }
    void TearDown() override { SetDialogPosStore(nullptr); }

    // Shows the dialog modelessly (as exec would), then ends it with result.
    static QPoint ShowAndEnd(SpinDialog& dialog, int result, QPoint moveTo = QPoint(-1, -1), int value = -1) {
        dialog.show();
        QCoreApplication::processEvents();
        const QPoint shown = dialog.frameGeometry().topLeft();
        if (moveTo.x() >= 0) dialog.move(moveTo);
        if (value >= 0) dialog.spin->setValue(value);
        dialog.done(result);
        return shown;
    }

    DialogPosStore store;
    QWidget parent;
};

TEST_F(TovDialogTest, FirstShowingIsCentredAndOkStoresPositionAndSettings) {
    SpinDialog dialog(&parent);
    dialog.UseStoredSettings(true, true);
    EXPECT_EQ(dialog.restores, 0);  // nothing stored yet
    const QPoint shown = ShowAndEnd(dialog, QDialog::Accepted, QPoint(30, 40), 321);
    EXPECT_EQ(dialog.inits, 1);
    // Centred on the parent's frame.
    const QPoint centre = parent.frameGeometry().center();
    EXPECT_NEAR(shown.x() + 80, centre.x(), 2);
    EXPECT_NEAR(shown.y() + 45, centre.y(), 2);
    EXPECT_TRUE(dialog.EndedWithOk());
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(store.GetPosition(kId, &x, &y));
    EXPECT_EQ(QPoint(x, y), QPoint(30, 40));
    EXPECT_EQ(StoredValue(store), 321);

    // The next dialog comes back there with the value, through the file layout.
    VQ::BuffArc arc(256, 256);
    store.Save(arc);
    DialogPosStore reread;
    VQ::MemArc in(arc.Data(), arc.Size());
    ASSERT_TRUE(reread.Load(in));
    SetDialogPosStore(&reread);
    SpinDialog again(&parent);
    again.UseStoredSettings(true, true);
    EXPECT_EQ(again.spin->value(), 321);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.frameGeometry().topLeft(), QPoint(30, 40));
    const QImage grab = again.grab().toImage();
    EXPECT_EQ(grab.size(), QSize(160, 90));
    grab.save(QString::fromStdString((std::filesystem::temp_directory_path() / "marrowby_tov_dialog.png").string()));
    again.done(QDialog::Rejected);
}

TEST_F(TovDialogTest, CancelKeepsTheBlobButStoresTheNewPosition) {
    SpinDialog first(&parent);
    first.UseStoredSettings(true, true);
    ShowAndEnd(first, QDialog::Accepted, QPoint(10, 10), 5);
    SpinDialog second(&parent);
    second.UseStoredSettings(true, true);
    ShowAndEnd(second, QDialog::Rejected, QPoint(200, 150), 99);
    EXPECT_FALSE(second.EndedWithOk());
    EXPECT_EQ(StoredValue(store), 5);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(store.GetPosition(kId, &x, &y));
    EXPECT_EQ(QPoint(x, y), QPoint(200, 150));

    // Store on OK switched off: OK keeps the old blob too.
    SpinDialog third(&parent);
    third.UseStoredSettings(false, false);
    EXPECT_EQ(third.spin->value(), 0);  // not restored
    ShowAndEnd(third, QDialog::Accepted, QPoint(-1, -1), 77);
    EXPECT_EQ(StoredValue(store), 5);
}

// Positions that cannot be used: off every screen (a monitor that is gone),
// partly off, and a record made by SetPosRecordData without a position.
TEST_F(TovDialogTest, UnusablePositionsAreCentredOnTheParent) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* name;
        bool withPosition;
        QPoint stored;
    } cases[] = {
        {"second monitor gone", true, QPoint(screen.right() + 200, 100)},
        {"partly off the right edge", true, QPoint(screen.right() - 50, 100)},
        {"above the top", true, QPoint(50, -10)},
        {"record without position", false, QPoint()},
        {"damaged file, largest corner", true, QPoint(INT_MAX, INT_MAX)},
        {"damaged file, smallest corner", true, QPoint(INT_MIN, INT_MIN + 1)},
    };
    for (const Case& c : cases) {
        DialogPosStore local;
        SetDialogPosStore(&local);
        const std::uint8_t blob[4] = {1, 0, 0, 0};
        if (c.withPosition)
            local.SetPosition(kId, c.stored.x(), c.stored.y());
        else
            local.SetPosRecordData(kId, blob, 4);
        SpinDialog dialog(&parent);
        const QPoint shown = ShowAndEnd(dialog, QDialog::Rejected);
        const QPoint centre = parent.frameGeometry().center();
        EXPECT_NEAR(shown.x() + 80, centre.x(), 2) << c.name;
        EXPECT_NEAR(shown.y() + 45, centre.y(), 2) << c.name;
    }
    // A position wholly on the screen is kept.
    DialogPosStore local;
    SetDialogPosStore(&local);
    local.SetPosition(kId, 0, 0);
    SpinDialog dialog(&parent);
    EXPECT_EQ(ShowAndEnd(dialog, QDialog::Rejected), QPoint(0, 0));
}

// The modal road: exec shows it where it was and OK in the dialog's own
// loop stores both again.
TEST_F(TovDialogTest, ModalRunRestoresAndStores) {
    store.SetPosition(kId, 40, 50);
    const std::int32_t seven = 7;
    store.SetPosRecordData(kId, &seven, 4);
    SpinDialog dialog(&parent);
    dialog.UseStoredSettings(true, true);
    QPoint shownAt;
    QTimer::singleShot(0, &dialog, [&] {
        shownAt = dialog.frameGeometry().topLeft();
        dialog.spin->setValue(dialog.spin->value() + 1);
        dialog.move(70, 20);
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shownAt, QPoint(40, 50));
    EXPECT_EQ(StoredValue(store), 8);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(store.GetPosition(kId, &x, &y));
    EXPECT_EQ(QPoint(x, y), QPoint(70, 20));
}

TEST_F(TovDialogTest, DestroyedWhileShownStoresItsPosition) {
    {
        SpinDialog dialog(&parent);
        dialog.show();
        QCoreApplication::processEvents();
        dialog.move(60, 70);
    }
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(store.GetPosition(kId, &x, &y));
    EXPECT_EQ(QPoint(x, y), QPoint(60, 70));
    EXPECT_EQ(store.Find(kId)->data.size(), 0u);  // no OK, no blob
}

TEST(WindowPlacement, FixedRecordOfTheWrongLengthIsIgnored) {
    DialogPosStore store;
    std::uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    const std::uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(ReadExactSettings(store, 128, out, 8));  // no record
    store.SetPosRecordData(128, seven, 7);
    EXPECT_FALSE(ReadExactSettings(store, 128, out, 8));
    EXPECT_EQ(out[0], 9);  // left as it was
    store.SetPosRecordData(128, eight, 8);
    EXPECT_TRUE(ReadExactSettings(store, 128, out, 8));
    EXPECT_EQ(std::memcmp(out, eight, 8), 0);
    // Without an installed store nothing is read.
    SetDialogPosStore(nullptr);
    EXPECT_FALSE(ReadExactSettings(128, out, 8));
}

// A main window restored from its record and stored again.
TEST(WindowPlacement, TopLevelWindowComesBackWhereItWas) {
    DialogPosStore store;
    QWidget window;
    window.resize(300, 200);
    window.move(120, 90);
    window.show();
    QCoreApplication::processEvents();
    SaveWindowPosition(store, &window, 128);
    QWidget next;
    next.resize(300, 200);
    RestoreWindowPosition(store, &next, 128);
    EXPECT_EQ(next.frameGeometry().topLeft(), QPoint(120, 90));
}

}  // namespace tov_dialog_test
