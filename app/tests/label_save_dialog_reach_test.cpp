// File > label > label save through the real window and its real save
// dialog: the dialog proposes its untitled label name under the label file's
// type, whatever type a picture save confirmed last, and the confirmed
// dialog writes a label file there.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <string>

#include "app/commands/file_label_ids.h"
#include "app/commands/file_label_texts.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/image_access.h"
#include "document/label_files.h"
#include "document/label_info.h"
#include "engine/layers/tree/fbitmap.h"
#include "platform/cp932.h"
#include "platform/image_file_dialog.h"

namespace label_save_dialog_reach_test {

using namespace app_testing;

class LabelSaveDialogReach : public ShellTest {
protected:
    void TearDown() override {
        platform::SetFileDialogObserver(nullptr);
        ShellTest::TearDown();
    }
};

TEST_F(LabelSaveDialogReach, TheDialogsTypeAgreesWithTheProposedName) {
    ASSERT_TRUE(StartOnLastSheet());
    const std::filesystem::path folder = DocsDir() / "labels";
    std::filesystem::create_directories(folder);
    app->LabelSaveFolder = Sys(folder) + "\\";
    // Start-up's type is not offered here; a confirmed engine-image save
    // leaves its own behind.
    for (const char* lastType : {"PNG", "VQF"}) {
        SCOPED_TRACE(lastType);
        FImageAccess::CurrentSaveOptions().saveType = lastType;
        QString type, name;
        platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
            type = dialog.selectedNameFilter();
            const auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
            name = edit ? edit->text() : QString();
            dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/label_save_dialog_" + lastType + ".png");
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        ASSERT_TRUE(MenuItem(cmd::kSaveLabel));
        EXPECT_EQ(name.toStdString(), platform::Cp932ToUtf8(VQ::Texts::FlUntitledLabel));
        EXPECT_TRUE(type.contains("*.vlb")) << type.toStdString();
        EXPECT_EQ(FImageAccess::CurrentSaveOptions().saveType, "VLB");

        const std::filesystem::path saved = folder / platform::Cp932ToUtf8(VQ::Texts::FlUntitledLabel);
        VQ::FBitmap* tree = nullptr;
        CLabelInfoData* texts = nullptr;
        EXPECT_TRUE(ReadLabelFile(Sys(saved), &tree, &texts, nullptr, true));
        delete tree;
        delete texts;
        std::filesystem::remove(saved);
    }
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace label_save_dialog_reach_test
