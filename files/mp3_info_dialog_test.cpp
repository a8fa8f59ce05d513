// The MP3 information dialog through its widgets: a folder chosen and read,
// fields switched on and off, the text OK builds, column widths and window
// size kept through the settings record.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "files/mp3_info_dialog.h"
#include "files/testing/files_test_env.h"
#include "platform/win_path.h"
#include "ui/window_placement.h"

namespace mp3_info_dialog_test {

using files_testing::Control;

// A file ending in a version 1.1 tag.
void WriteTagged(const std::filesystem::path& path, const std::string& title, const char* year, int genre) {
    // Two hundred filler bytes, then a 128-byte tag with the title at 3, "Artist" at 33, the four
    // year characters at 93 and the genre at 127; byte 125 stays zero, so the reader takes it as
    // version 1.1 with track 0 from byte 126.
    std::string bytes(200, '\x55');
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, title.size(), title);
    tag.replace(33, 6, "Artist");
    tag.replace(93, 4, year);
    tag[127] = static_cast<char>(genre);
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any dialog reads it.
    std::ofstream(path, std::ios::binary) << bytes << tag;
}

void SaveGrab(QWidget& widget, const char* name) {
    // Pending layout and paint events are handled first so the grabbed picture shows the current
    // state; a failed save only marks the test failed.
    QApplication::processEvents();
    const QString path = QCoreApplication::applicationDirPath() + "/" + name;
    EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

class Mp3InfoDialog : public files_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The process id keeps runs in parallel apart, and remove_all clears anything an earlier
        // run left behind.
        folder = std::filesystem::temp_directory_path() / ("mp3_dialog_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        // A folder whose name ends in ".mp3" must still be passed over, and "notes.txt" is shorter
        // than 128 bytes and has no tag; the list test expects only the two songs.
        std::filesystem::create_directories(folder / "sub.mp3");
        WriteTagged(folder / "a.mp3", "First Song", "1998", 17);
        // Year "0000" reads as 0 and is shown as "   0" by "%4d"; genre 13 names "Pop".
        WriteTagged(folder / "b.mp3", "Second Song", "0000", 13);
        std::ofstream(folder / "notes.txt") << "no tag here";
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        DialogTest::TearDown();
    }
    // Opens the dialog, browses to the folder and reads it.
    void OpenAndRead(CId3Dialog& dialog) {
        dialog.chooseFolder = [this](std::string& chosen) {
            chosen = platform::ToSystemPath(folder.string());
            return true;
        };
        files_testing::Open(dialog);
        // Browse comes first because reading uses the folder it sets.
        QTest::mouseClick(Control<QPushButton>(dialog, CId3Dialog::kBrowse), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(dialog, CId3Dialog::kReadFolder), Qt::LeftButton);
    }
    void SetShown(CId3Dialog& dialog, std::initializer_list<int> fields) {
        // Only boxes whose state differs are clicked, so afterwards exactly the listed fields are
        // shown and every other one hidden.
        for (int f = 0; f < mp3_info::kFieldCount; ++f) {
            const bool want = std::find(fields.begin(), fields.end(), f) != fields.end();
            QCheckBox* check = dialog.FieldCheck(f);
            // On the box itself: the rest of the control does not take clicks.
            if (check->isChecked() != want) QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
        }
    }

    std::filesystem::path folder;
};

TEST_F(Mp3InfoDialog, ReadsTheFolderAndBuildsTheText) {
    CId3Dialog dialog;
    OpenAndRead(dialog);
    // The chosen folder is kept with a closing separator, while the edit shows it in display form.
    EXPECT_TRUE(platform::EndsWithSeparator(dialog.m_folder));
    EXPECT_EQ(Control<QLineEdit>(dialog, CId3Dialog::kFolderEdit)->text().toStdString(),
              platform::SystemPathToDisplay(dialog.m_folder));
    QTreeWidget* list = dialog.TagList();
    ASSERT_EQ(list->topLevelItemCount(), 2) << "the text file and the sub-folder are left out";
    EXPECT_EQ(list->columnCount(), 6);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "First Song");
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "曲名");
    EXPECT_EQ(list->topLevelItem(0)->text(5).toStdString(), "Rock");
    // The button with id 1 is the one these tests click to accept; it is enabled only with tags
    // read and a field shown.
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isEnabled());
    SaveGrab(dialog, "mp3_info_dialog.png");

    SetShown(dialog, {mp3_info::kTitle, mp3_info::kGenre});
    // Hidden fields take no column, so two fields leave two columns.
    EXPECT_EQ(list->columnCount(), 2);
    QTest::mouseClick(Control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Each line is the title plus a space, then the genre with no space after it; "\r\n" separates
    // the lines and none follows the last.
    EXPECT_EQ(dialog.m_text, "First Song Rock\r\nSecond Song Pop");
}

TEST_F(Mp3InfoDialog, YearAloneAndNoFieldAtAll) {
    CId3Dialog dialog;
    OpenAndRead(dialog);
    SetShown(dialog, {mp3_info::kYear});
    // Year alone: 1998 gives "1998", 0 gives "   0", and each is followed by a space because only
    // the genre drops it.
    EXPECT_EQ(dialog.model.ComposeText(), "1998 \r\n   0 ");
    EXPECT_EQ(dialog.TagList()->topLevelItem(1)->textAlignment(0) & Qt::AlignRight, Qt::AlignRight);
    SetShown(dialog, {});
    EXPECT_EQ(dialog.TagList()->columnCount(), 0);
    // With no field shown there is nothing to hand on, so the accept button is disabled.
    EXPECT_FALSE(Control<QPushButton>(dialog, 1)->isEnabled());
    SaveGrab(dialog, "mp3_info_dialog_no_fields.png");
    dialog.reject();
}

TEST_F(Mp3InfoDialog, WidthsAndSizeComeBackAfterOk) {
    {
        CId3Dialog dialog;
        // Both dialogs make this call before opening, and the second one's model already holds the
        // first one's stored values right after it.
        dialog.RestoreParams(true, true);
        OpenAndRead(dialog);
        dialog.TagList()->setColumnWidth(0, 200);  // the user widens the title
        // Hiding the title and showing it again must not lose its width of 200, since widths are
        // kept per field and not per column.
        SetShown(dialog, {mp3_info::kArtist});
        SetShown(dialog, {mp3_info::kTitle, mp3_info::kArtist});
        EXPECT_EQ(dialog.TagList()->columnWidth(0), 200) << "kept while hidden";
        dialog.resize(640, 420);
        QTest::mouseClick(Control<QPushButton>(dialog, 1), Qt::LeftButton);
    }
    CId3Dialog again;
    again.RestoreParams(true, true);
    EXPECT_EQ(again.model.widths[mp3_info::kTitle], 200);
    // OK stored only title and artist as shown, so the album is hidden.
    EXPECT_EQ(again.model.shown[mp3_info::kAlbum], 0);
    files_testing::Open(again);
    EXPECT_EQ(again.size(), QSize(640, 420));
    // The list follows the border by its anchors.
    EXPECT_EQ(again.TagList()->width(), 400 + 80);
    SaveGrab(again, "mp3_info_dialog_resized.png");
    again.reject();

    // A stored size smaller than the dialog's own is not applied.
    mp3_info::Model small;
    // A width of 300 is below the dialog's own 560, and the stored size is not taken at all: the
    // height of 600 is dropped too.
    small.width = 300;
    small.height = 600;
    std::uint8_t record[mp3_info::kSettingsBytes];
    ASSERT_TRUE(small.StoreSettings(record, sizeof record));
    CId3Dialog third;
    ASSERT_TRUE(third.RestoreSettings(record, sizeof record));
    files_testing::Open(third);
    EXPECT_EQ(third.size(), QSize(560, 380));
    third.reject();
}

TEST(Mp3InfoModel, SettingsRecordOfFortyBytesOnly) {
    mp3_info::Model model;
    model.width = 700;
    model.shown = {1, 0, 1, 0, 1, 0};
    model.widths[mp3_info::kComment] = 77;
    // A buffer of 41 bytes is refused; only exactly 40 is written.
    std::uint8_t record[41] = {};
    EXPECT_FALSE(model.StoreSettings(record, 41));
    ASSERT_TRUE(model.StoreSettings(record, 40));
    // Width is stored little-endian: 700 is 0xBC in byte 0 and 0x02 in byte 1.
    EXPECT_EQ(record[0] | record[1] << 8, 700);
    // Bytes 8 to 13 hold the shown flags, so byte 9 is the artist's 0.
    EXPECT_EQ(record[9], 0);
    // Widths start at byte 16, four bytes each; the comment is field 4, so its width is at byte
    // 32.
    EXPECT_EQ(record[16 + 4 * 4], 77);
    mp3_info::Model back;
    EXPECT_FALSE(back.RestoreSettings(record, 39));
    // A refused record changes nothing, so the width keeps its initial 0.
    EXPECT_EQ(back.width, 0);
    ASSERT_TRUE(back.RestoreSettings(record, 40));
    EXPECT_EQ(back.shown, model.shown);
    EXPECT_EQ(back.widths, model.widths);
    // A width below 1 goes back to its default when the columns are laid out.
    back.widths[mp3_info::kTitle] = 0;
    back.shown = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(back.AssignColumns().size(), 6u);
    // Laying out all six columns turns the title's width of 0 back into its default of 120.
    EXPECT_EQ(back.widths[mp3_info::kTitle], 120);
}

}  // namespace mp3_info_dialog_test
