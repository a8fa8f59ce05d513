// The File menu's recent files show Japanese folder and file names as the
// user wrote them.
#include <QAction>

#include "app/app_test_support.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "document/label_sheet_file.h"

namespace recent_files_test {

using namespace app_testing;

class RecentFiles : public ShellTest {};

// The sheet is written under a Japanese folder and file name, then the program restarts with that
// file as its argument. The first recent entry must show both names unchanged.
TEST_F(RecentFiles, AJapaneseNameShowsAsWritten) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::filesystem::path folder = DocsDir() / "ラベル集";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "夏のアルバム.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
    Stop();
    ASSERT_TRUE(Start({Sys(file)}));
    // kRecentFirst is the File menu's first recent entry, expected to be visible once a file has
    // been opened.
    QAction* recent = Frame().Action(cmd::kRecentFirst);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isVisible());
    const std::string text = recent->text().toStdString();
    EXPECT_NE(text.find("ラベル集"), std::string::npos) << text;
    EXPECT_NE(text.find("夏のアルバム.vls"), std::string::npos) << text;
}

}  // namespace recent_files_test
