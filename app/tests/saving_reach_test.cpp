// Saving through the window's File commands: every name and path the file
// system takes saves by Save As, Save and label save, opens again and stays
// among the recent files; a save that fails names the file and says why.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/file_label_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_files.h"
#include "document/label_maker_doc.h"
#include "document/safe_save.h"
#include "platform/testing/long_names.h"
#include "platform/testing/without_override.h"

namespace saving_reach_test {

using namespace app_testing;
namespace fs = std::filesystem;
using platform::testing::LongName;
using platform::testing::LongPath;

class SavingReach : public ShellTest {
protected:
    void StartSheet() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    }
    // File > label save to the path (real).
    bool SaveLabelTo(const std::string& real) {
        Frame().chooseLabelSavePath = [real](const std::string&, const std::string&, std::string& chosen) {
            chosen = Sys(real);
            return true;
        };
        std::error_code tooLong;
        return Frame().RunCommand(cmd::kSaveLabel) && fs::exists(real, tooLong);
    }
};

// Names of 240 to 255 bytes (Japanese letters: 247 bytes is 81 of them and
// ".vls") and paths of 4,080 to 4,095 bytes, at their edges (the platform's
// tests go through every length): Save As, label save, then Save over the
// longest of each; each sheet opens again through File > Open.
TEST_F(SavingReach, NamesAndPathsAtTheSystemsLimitsSaveAndOpenAgain) {
    StartSheet();
    const std::string names = (DocsDir() / "names").string();
    fs::create_directories(names);
    std::vector<std::string> stems;  // without the extension
    for (std::size_t bytes : {240, 241, 247, 255}) stems.push_back(names + "/" + LongName(bytes - 4, ""));
    for (std::size_t bytes : {4080, 4081, 4095}) {
        const std::string path = LongPath((DocsDir() / "paths").string(), bytes, ".vls");
        stems.push_back(path.substr(0, path.size() - 4));
    }
    for (const std::string& stem : stems) {
        Frame().Document().SetModifiedFlag(true);
        prompts.saveAnswer = Sys(stem + ".vls");
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSaveAs));
        EXPECT_FALSE(Frame().Document().IsModified()) << stem.size() + 4;
        EXPECT_EQ(Frame().Document().GetPathName(), Sys(stem + ".vls"));
        EXPECT_TRUE(SaveLabelTo(stem + ".vlb")) << stem.size() + 4;
    }
    for (const std::string* stem : {&stems[3], &stems.back()}) {
        prompts.openAnswer = Sys(*stem + ".vls");
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
        EXPECT_EQ(Frame().Document().GetPathName(), Sys(*stem + ".vls"));
        Frame().Document().SetModifiedFlag(true);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSave));
        EXPECT_FALSE(Frame().Document().IsModified()) << stem->size() + 4;
        VQ::FBitmap* tree = nullptr;
        CLabelInfoData* texts = nullptr;
        EXPECT_TRUE(ReadLabelFile(Sys(*stem + ".vlb"), &tree, &texts, nullptr, false)) << stem->size() + 4;
        delete tree;
        delete texts;
    }
    EXPECT_TRUE(HostBoxes().empty());
    EXPECT_TRUE(prompts.messages.empty());
    // The recent files keep the longest path whole through a quit and a start.
    Stop();
    ASSERT_TRUE(Start());
    ASSERT_GT(app->recentFiles.Count(), 0);
    EXPECT_EQ(app->recentFiles.At(0), Sys(stems.back() + ".vls"));
}

// A save that fails names the file and its cause: a folder that takes no
// file (for root too), a name past the limit, a full disk; through Save As
// and label save (".vlb" and the flat ".vqf"). The document keeps its name
// and its modified mark, and the folder stays as it was.
TEST_F(SavingReach, AFailedSaveNamesTheFileAndWhy) {
    StartSheet();
    const fs::path locked = DocsDir() / "locked";
    fs::create_directories(locked);
    const std::string tooLong = (DocsDir() / LongName(256, "")).string();
    struct Case {
        const char* what;
        std::string real;
        bool label;
        std::int64_t capacity;
        const char* cause;
    };
    const Case cases[] = {
        {"sheet, folder that takes no file", (locked / "a.vls").string(), false, -1,
         "保存先のﾌｫﾙﾀﾞｰに書き込む権限がありません。"},
        {"label, folder that takes no file", (locked / "a.vlb").string(), true, -1,
         "保存先のﾌｫﾙﾀﾞｰに書き込む権限がありません。"},
        {"flat picture, folder that takes no file", (locked / "a.vqf").string(), true, -1,
         "保存先のﾌｫﾙﾀﾞｰに書き込む権限がありません。"},
        {"sheet, name too long", tooLong + ".vls", false, -1, "ﾌｧｲﾙ名またはﾊﾟｽが長すぎます。"},
        {"label, name too long", tooLong + ".vlb", true, -1, "ﾌｧｲﾙ名またはﾊﾟｽが長すぎます。"},
        {"sheet, full disk", (DocsDir() / "full.vls").string(), false, 0, "ディスクの空き容量が足りません。"},
        {"label, full disk", (DocsDir() / "full.vlb").string(), true, 0, "ディスクの空き容量が足りません。"},
    };
    ::chmod(locked.c_str(), 0555);
    for (const Case& c : cases) {
        const std::string before = Frame().Document().GetPathName();
        Frame().Document().SetModifiedFlag(true);
        std::vector<std::string> shown;
        {
            platform::testing::WithoutOverride refused;
            SetSaveCapacityForTesting(c.capacity);
            if (c.label) {
                EXPECT_FALSE(SaveLabelTo(c.real)) << c.what;
            } else {
                prompts.saveAnswer = Sys(c.real);
                Frame().RunCommand(cmd::kFileSaveAs);
            }
            SetSaveCapacityForTesting(-1);
        }
        // The sheet's writer tells through the host's box, the label
        // command through the window's.
        shown = c.label ? prompts.messages : HostBoxes();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0], c.real + "\n書き込みに失敗しました。\n" + c.cause) << c.what;
        EXPECT_TRUE(Frame().Document().IsModified()) << c.what;
        EXPECT_EQ(Frame().Document().GetPathName(), before) << c.what;
        prompts.messages.clear();
        host.calls.clear();
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace saving_reach_test
