// File > Open through the real main window: Ctrl+O and the start panel's
// open button bring up the open dialog "開く" on the document folder, its
// thumbnails show the sheets there, a click shows a sheet's picture, OK
// opens it and Cancel leaves the open document alone.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/main_frame.h"
#include "app/furniture/start_panel.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/open_document_dialog.h"
#include "files/testing/file_select_clicks.h"

namespace open_document_reach_test {

using namespace app_testing;

class OpenDocumentReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        prompts.realOpenDialog = true;
    }
    // Three sheets whose first label is red, green and blue, written by the
    // program's writer into the document folder; the program then starts
    // again on its start screen.
    void WriteSheets() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        folder = app->DocOpenFolder;
        const std::filesystem::path real = *platform::ToRealPath(folder);
        std::filesystem::create_directories(real);
        const struct {
            const char* name;
            std::uint16_t r, g, b;
        } sheets[3] = {{"blue.vls", 0, 0, 0xFFFF}, {"green.vls", 0, 0xFFFF, 0}, {"red.vls", 0xFFFF, 0, 0}};
        for (const auto& s : sheets) {
            VQ::ChannelValues v;
            v.Add(s.r);
            v.Add(s.g);
            v.Add(s.b);
            Frame().LabelSheet()->GetLabel(0)->tree->GetChild(0)->Fill(v, false);
            ASSERT_TRUE(WriteLabelSheetFile(Sys(real / s.name), Frame().SystemInfo(), Frame().LabelSheet()));
        }
        Stop();
        ASSERT_TRUE(Start());
        Frame().resize(1000, 700);
        Frame().show();
        QCoreApplication::processEvents();
    }
    std::string Sheet(const char* name) const { return folder + name; }

    std::string folder;  // the document folder the program opens on
};

TEST_F(OpenDocumentReach, CtrlOShowsTheSheetsAndOkOpensTheChosenOne) {
    WriteSheets();
    bool seen = false;
    WhenModal<CFileSelectDlg3>([&](CFileSelectDlg3& dialog) {
        seen = true;
        EXPECT_EQ(dialog.windowTitle().toStdString(), "開く");
        EXPECT_EQ(dialog.Frame().Files().Folder(), folder);
        ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
        ASSERT_EQ(dialog.Frame().List()->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog.Frame().List()->ItemThumbState(i), file_select::ThumbState::Shown) << i;
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        files_testing::ClickItem(dialog.Frame(), 2);  // red.vls
        ASSERT_TRUE(dialog.OkButton()->isEnabled());
        ASSERT_TRUE(dialog.Preview()->HasPicture());
        const QImage shot = furniture_testing::SaveGrab(dialog, "open_dialog_red_sheet");
        // Somewhere in the preview the red label shows.
        const QRect preview(dialog.Preview()->mapTo(&dialog, QPoint(0, 0)), dialog.Preview()->size());
        int red = 0;
        for (int y = preview.top(); y <= preview.bottom(); y += 2)
            for (int x = preview.left(); x <= preview.right(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        EXPECT_GT(red, 50);
        dialog.OkButton()->click();
    });
    QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(seen);
    EXPECT_EQ(prompts.openFolders, std::vector<std::string>{folder});
    EXPECT_EQ(Frame().Document().GetPathName(), Sheet("red.vls"));
    EXPECT_EQ(Frame().windowTitle().toStdString(), "マロウビー - red.vls - ﾗﾍﾞﾙ1");
    EXPECT_EQ(Frame().CurrentLabelIndex(), 0);
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    EXPECT_EQ(app->DocOpenFolder, folder);
}

TEST_F(OpenDocumentReach, CancelKeepsTheDocumentAndTheStartPanelReachesTheDialog) {
    WriteSheets();
    // From the start panel's open button.
    CStartUpDlg* panel = Frame().StartPanel();
    ASSERT_NE(panel, nullptr);
    int shown = 0;
    WhenModal<CFileSelectDlg3>([&](CFileSelectDlg3& dialog) {
        ++shown;
        ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
        files_testing::ClickItem(dialog.Frame(), 0);
        dialog.OkButton()->click();
    });
    QTest::mouseClick(panel->Button(3), Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(shown, 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(Frame().Document().GetPathName() == Sheet("blue.vls"), 30000);
    // Cancel after a pick: the document stays as it was.
    WhenModal<CFileSelectDlg3>([&](CFileSelectDlg3& dialog) {
        ++shown;
        ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
        files_testing::ClickItem(dialog.Frame(), 1);
        ASSERT_TRUE(dialog.OkButton()->isEnabled());
        dialog.reject();
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Frame().Document().GetPathName(), Sheet("blue.vls"));
    EXPECT_EQ(Frame().windowTitle().toStdString(), "マロウビー - blue.vls - ﾗﾍﾞﾙ1");
}

}  // namespace open_document_reach_test
