// The program's file dialogs open wide enough that every head of the
// detail view's columns reads in full: File > 名前を付けて保存 and the
// picture dialog of Insert > picture (with its preview beside the list),
// as they first show, nobody resizing them. The grabs go into the build
// tree to be looked at.
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <string>

#include "app/commands/insert_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_maker_doc.h"
#include "platform/image_file_dialog.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace file_dialog_size_test {

using namespace app_testing;

class FileDialogSize : public ShellTest {
protected:
    void TearDown() override {
        platform::SetFileDialogObserver(nullptr);
        ShellTest::TearDown();
    }
};

// Each head's text and its sort mark inside its column, and every column
// inside the view.
void ExpectHeadsRead(platform::ImageFileDialog& dialog, const char* grab) {
    auto* detail = dialog.findChild<QToolButton*>("detailModeButton");
    ASSERT_TRUE(detail);
    detail->click();
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    ASSERT_TRUE(tree);
    QTRY_VERIFY(tree->isVisible());
    QApplication::processEvents();
    const QHeaderView* header = tree->header();
    const QFontMetrics metrics(header->font());
    int shown = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        ++shown;
        const QString head = header->model()->headerData(i, Qt::Horizontal).toString();
        SCOPED_TRACE(head.toStdString());
        EXPECT_GE(header->sectionSize(i), metrics.horizontalAdvance(head));
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
        EXPECT_GE(header->sectionViewportPosition(i), 0);
        EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i), header->viewport()->width());
    }
    EXPECT_GE(shown, 4);
    EXPECT_TRUE(dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/" + grab));
}

TEST_F(FileDialogSize, OpenAndSaveDialogsShowEveryColumnHead) {
    // Started with the program's own prompts: Save As opens its dialog.
    app = std::make_unique<CLabelMakerApp>();
    app->testHost = &host;
    ASSERT_TRUE(app->InitInstance({}));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    if (QCoreApplication::translate("QFileSystemModel", "Size") == "Size")
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) missing";
    const struct Road {
        const char* name;
        const char* grab;
        std::function<void()> run;
    } roads[] = {
        {"save as", "file_dialog_size_save_as.png",
         [&] {
             Frame().Document().SetModifiedFlag(true);
             Frame().RunCommand(cmd::kFileSaveAs);
         }},
        {"insert picture", "file_dialog_size_insert_picture.png", [&] { MenuItem(cmd::kInsertPicture); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        bool seen = false;
        platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
            seen = true;
            ExpectHeadsRead(dialog, road.grab);
            dialog.reject();
        });
        road.run();
        platform::SetFileDialogObserver(nullptr);
        EXPECT_TRUE(seen);
    }
}

}  // namespace file_dialog_size_test
