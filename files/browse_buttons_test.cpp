// The "参照..." buttons of the background and label-load dialogs, pressed in
// the real dialogs: each opens the program's own open dialog on its file
// types (pictures; label files), the background one in its base folder, and
// the folder of the file chosen there becomes the one shown.
#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

#include <string>

#include "document/image_access.h"
#include "files/file_select_dialogs.h"
#include "files/file_select_texts.h"
#include "files/testing/file_select_clicks.h"
#include "files/testing/file_select_fixtures.h"
#include "platform/image_file_dialog.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"
#include "ui/testing/control_events.h"

namespace browse_buttons_test {

using namespace files_testing;
using namespace file_select;

class BrowseButtonsTest : public FileFixtureTest {
protected:
    void SetUp() override {
        FileFixtureTest::SetUp();
        FImageAccess::RegisterImageFormats("", "");
    }
    void TearDown() override {
        platform::SetFileDialogObserver(nullptr);
        FileFixtureTest::TearDown();
    }
    // What the open dialog showed; it then picks the file (real path), or
    // is cancelled without one.
    struct Seen {
        int runs = 0;
        QString title;
        QStringList filters;
        std::string folder;  // real path
    };
    void AnswerWith(Seen& seen, const std::string& pickReal) {
        platform::SetFileDialogObserver([&seen, pickReal](platform::ImageFileDialog& dialog) {
            ++seen.runs;
            seen.title = dialog.windowTitle();
            seen.filters = dialog.nameFilters();
            seen.folder = dialog.directory().absolutePath().toStdString();
            if (pickReal.empty()) {
                QMetaObject::invokeMethod(&dialog, "reject");
                return;
            }
            const QFileInfo file(QString::fromStdString(pickReal));
            dialog.setDirectory(file.absolutePath());
            dialog.selectFile(file.fileName());
            QMetaObject::invokeMethod(&dialog, "accept");
        });
    }
    std::string Real(const std::string& relative) const { return (dir / relative).string(); }
};

TEST_F(BrowseButtonsTest, TheBackgroundDialogOpensPicturesInItsBaseFolder) {
    WritePng("Back/Photo/Sea/wave.png", 30, 20, QColor(0, 0, 255));
    WritePng("Mine/m.png", 8, 8, QColor(255, 0, 0));
    WritePng("Mine/n.png", 8, 8, QColor(0, 255, 0));
    CFileSelectDlg1 dialog;
    dialog.materialFolder = SysFolder("Back");
    dialog.baseFolder = SysFolder("Back/Photo");
    Open(dialog);
    ASSERT_EQ(dialog.Frame().Files().Folder(), SysFolder("Back/Photo/Sea"));

    // Cancelled: nothing changes.
    Seen seen;
    AnswerWith(seen, "");
    Click<QPushButton>(dialog, kBrowse);
    ASSERT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.title, UiText(VQ::Texts::FsChooseFolder));
    // It opens in the base folder, not in the sub-folder shown.
    EXPECT_EQ(seen.folder, Real("Back/Photo"));
    // Every picture first, then the types: engine pictures and the others,
    // no label, label-sheet or template files.
    ASSERT_GE(seen.filters.size(), 3);
    for (const char* pattern : {"*.png", "*.jpg", "*.vqf"}) EXPECT_TRUE(seen.filters[0].contains(pattern)) << pattern;
    for (const QString& f : seen.filters)
        for (const char* pattern : {"*.vlb", "*.vls", "*.vla"}) EXPECT_FALSE(f.contains(pattern)) << pattern;
    EXPECT_TRUE(dialog.materialFlag);
    EXPECT_EQ(dialog.Frame().Files().Folder(), SysFolder("Back/Photo/Sea"));

    // A picture chosen: its folder is shown and becomes the base folder.
    AnswerWith(seen, Real("Mine/n.png"));
    Click<QPushButton>(dialog, kBrowse);
    ASSERT_EQ(seen.runs, 2);
    EXPECT_EQ(dialog.Frame().Files().Folder(), SysFolder("Mine"));
    EXPECT_EQ(dialog.baseFolder, SysFolder("Mine"));
    EXPECT_FALSE(dialog.materialFlag);
    EXPECT_FALSE(Control<QListWidget>(dialog, kSubfolders)->isEnabled());
    EXPECT_EQ(dialog.Frame().List()->count(), 2);
    // The next browse starts there.
    AnswerWith(seen, "");
    Click<QPushButton>(dialog, kBrowse);
    EXPECT_EQ(seen.folder, Real("Mine"));
    GrabAndSave(dialog, "browse_background");
    dialog.reject();
}

TEST_F(BrowseButtonsTest, TheLabelDialogOpensLabelFilesInTheShownFolder) {
    WriteLabel("Labels/a.vlb", 60, 40, QColor(0, 128, 0));
    WriteLabel("Other/b.vlb", 60, 40, QColor(128, 0, 0));
    CFileSelectDlg4 dialog;
    dialog.folder = SysFolder("Labels");
    Open(dialog);
    Seen seen;
    AnswerWith(seen, Real("Other/b.vlb"));
    Click<QPushButton>(dialog, kBrowse);
    ASSERT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.title, UiText(VQ::Texts::FsChooseFolder));
    EXPECT_EQ(seen.folder, Real("Labels"));
    // Label files alone.
    ASSERT_EQ(seen.filters.size(), 1);
    EXPECT_TRUE(seen.filters[0].contains("*.vlb"));
    EXPECT_FALSE(seen.filters[0].contains("*.png"));
    EXPECT_EQ(dialog.folder, SysFolder("Other"));
    EXPECT_EQ(dialog.Frame().Files().Folder(), SysFolder("Other"));
    EXPECT_EQ(dialog.Frame().List()->count(), 1);
    GrabAndSave(dialog, "browse_label");
    dialog.reject();
}

}  // namespace browse_buttons_test
