// The settings file says what becomes of it: once per start, when an
// unusable "Marrowby3.INI" could not be set aside or the settings will not be
// kept; earlier set-aside copies stay (numbered); at quit, when the settings
// and recent files could not be written.
#include <sys/stat.h>

#include <QMessageBox>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "platform/atomic_file.h"
#include "platform/testing/without_override.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace settings_kept_test {

using namespace app_testing;
namespace fs = std::filesystem;
using platform::testing::WithoutOverride;

constexpr const char* kNotSetAside =
    "設定ﾌｧｲﾙを読み込めないため、初期設定で起動します。\n元のﾌｧｲﾙを別の名前で残せないため、今回の設定は保存されません。\n";
constexpr const char* kNotKept = "設定ﾌｧｲﾙに書き込めないため、今回の設定は保存されません。\n";
constexpr const char* kNotSaved = "設定を保存できませんでした。今回の設定と最近使ったﾌｧｲﾙの一覧は失われます。\n";
constexpr const char* kSetAside = "設定ﾌｧｲﾙを読み込めないため、初期設定で起動します。\n元のﾌｧｲﾙは次の名前で残しました。\n";
constexpr const char* kFolderNotWritable = "保存先のﾌｫﾙﾀﾞｰに書き込む権限がありません。";
constexpr const char* kLinkLoop = "ﾘﾝｸが循環しているため、ﾌｧｲﾙにたどり着けません。";
constexpr const char* kDiskFull = "ディスクの空き容量が足りません。";

class SettingsKept : public ShellTest {
protected:
    fs::path Profile() const { return ConfigDir() / "Marrowby3.INI"; }
    // Far past what the program writes: never read, set aside.
    void WriteOversized(const fs::path& path) {
        std::ofstream out(path, std::ios::binary);
        out << "[Status]\r\nUndoMax=77\r\n" << std::string(1100000, ';') << "\r\n";
    }
    // Folders that take no file, for root too, while the test needs them.
    void LockConfig() { ::chmod(ConfigDir().c_str(), 0555); }
    void UnlockConfig() { ::chmod(ConfigDir().c_str(), 0755); }
    // A start and a quit that change what is stored: a recent file.
    void StartAndRemember() {
        ASSERT_TRUE(Start());
        app->recentFiles.Add(Sys(DocsDir() / "remembered.vls"));
    }
    std::string Stored() {
        std::ifstream in(Profile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// A read-only settings folder holding an unusable file: nothing can be set
// aside and nothing will be kept. Said at every start, once; not again at
// quit; the file stays as it was.
TEST_F(SettingsKept, AnUnusableFileThatCannotBeSetAsideIsSaidOncePerStart) {
    WriteOversized(Profile());
    const auto size = fs::file_size(Profile());
    LockConfig();
    for (int start = 1; start <= 2; ++start) {
        {
            WithoutOverride refused;
            ASSERT_TRUE(Start());
            Stop();
        }
        ASSERT_EQ(prompts.messages.size(), static_cast<std::size_t>(start));
        EXPECT_EQ(prompts.messages.back(), kNotSetAside + Profile().string() + "\n" + kFolderNotWritable);
    }
    UnlockConfig();
    EXPECT_EQ(fs::file_size(Profile()), size);
    EXPECT_EQ(std::distance(fs::directory_iterator(ConfigDir()), fs::directory_iterator()), 1);
}

// Unusable files of two starts (a named pipe, then one far too large) are
// each set aside beside the copy an earlier start kept, under the next
// number, and the message names the copy.
TEST_F(SettingsKept, EarlierSetAsideCopiesAreKeptAndNumbered) {
    const fs::path first = ConfigDir() / "Marrowby3.INI.damaged";
    std::ofstream(first, std::ios::binary) << "kept from before";
    ASSERT_EQ(::mkfifo(Profile().c_str(), 0600), 0);
    ASSERT_TRUE(Start());
    Stop();
    WriteOversized(Profile());
    const auto size = fs::file_size(Profile());
    ASSERT_TRUE(Start());
    Stop();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0], kSetAside + (ConfigDir() / "Marrowby3.INI.damaged.1").string());
    EXPECT_EQ(prompts.messages[1], kSetAside + (ConfigDir() / "Marrowby3.INI.damaged.2").string());
    std::ifstream in(first, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept from before");
    EXPECT_TRUE(fs::is_fifo(ConfigDir() / "Marrowby3.INI.damaged.1"));
    EXPECT_EQ(fs::file_size(ConfigDir() / "Marrowby3.INI.damaged.2"), size);
    EXPECT_LT(fs::file_size(Profile()), 64u * 1024);  // the defaults, written at once
}

// Settings that cannot be written from the start (a read-only folder, a
// loop of links at the file's name) are said at start, with the reason, and
// not again at quit.
TEST_F(SettingsKept, SettingsThatWillNotBeKeptAreSaidAtStart) {
    ASSERT_TRUE(Start());
    Stop();
    ASSERT_TRUE(fs::exists(Profile()));
    ASSERT_TRUE(prompts.messages.empty());
    LockConfig();
    {
        WithoutOverride refused;
        StartAndRemember();
        Stop();
    }
    UnlockConfig();
    fs::remove(Profile());
    fs::create_symlink("Marrowby3.INI", Profile());
    StartAndRemember();
    Stop();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0], kNotKept + Profile().string() + "\n" + kFolderNotWritable);
    EXPECT_EQ(prompts.messages[1], kNotKept + Profile().string() + "\n" + kLinkLoop);
    EXPECT_TRUE(fs::is_symlink(Profile()));
}

// Settings that could not be written at quit (a full disk, a folder made
// read-only, a loop of links put at the file's name while the program ran)
// are said then, with the reason: the run's settings and recent files are
// not lost silently.
TEST_F(SettingsKept, SettingsThatCouldNotBeWrittenAtQuitAreSaid) {
    const struct {
        const char* what;
        const char* cause;
    } cases[] = {{"full disk", kDiskFull}, {"read-only folder", kFolderNotWritable}, {"loop of links", kLinkLoop}};
    for (const auto& c : cases) {
        prompts.messages.clear();
        StartAndRemember();
        ASSERT_TRUE(prompts.messages.empty()) << c.what;
        const std::string what(c.what);
        if (what == "full disk") {
            platform::SetWriteCapacityForTesting(0);
            Stop();
            platform::SetWriteCapacityForTesting(-1);
        } else if (what == "read-only folder") {
            LockConfig();
            {
                WithoutOverride refused;
                Stop();
            }
            UnlockConfig();
        } else {
            fs::remove(Profile());
            fs::create_symlink("Marrowby3.INI", Profile());
            Stop();
            fs::remove(Profile());
        }
        ASSERT_EQ(prompts.messages.size(), 1u) << c.what;
        EXPECT_EQ(prompts.messages[0], kNotSaved + Profile().string() + "\n" + c.cause) << c.what;
        EXPECT_EQ(Stored().find("remembered.vls"), std::string::npos) << c.what;
    }
    // Written when it can be: nothing said.
    prompts.messages.clear();
    StartAndRemember();
    Stop();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_NE(Stored().find("remembered.vls"), std::string::npos);
}

// The program's own message boxes: at start for a file that could not be set
// aside, at quit for settings that could not be written.
TEST_F(SettingsKept, TheMessagesAreTheProgramsBoxes) {
    std::vector<std::string> shown;
    const auto take = [&](const char* png) {
        WhenModal<QMessageBox>(
            [&shown, png](QMessageBox& box) {
                shown.push_back(box.text().toStdString());
                box.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/" + png);
                box.accept();
            },
            BoxesOnTheWay::Fail);
    };
    const auto startWithBoxes = [&] {
        app = std::make_unique<CLabelMakerApp>();
        app->SetPrompts(nullptr);
        app->testHost = &host;
        return app->InitInstance({});
    };
    WriteOversized(Profile());
    LockConfig();
    {
        WithoutOverride refused;
        take("settings_not_set_aside_box.png");
        ASSERT_TRUE(startWithBoxes());
        Stop();
    }
    UnlockConfig();
    fs::remove(Profile());
    ASSERT_TRUE(startWithBoxes());
    app->recentFiles.Add(Sys(DocsDir() / "remembered.vls"));
    take("settings_not_saved_box.png");
    platform::SetWriteCapacityForTesting(0);
    Stop();
    platform::SetWriteCapacityForTesting(-1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], kNotSetAside + Profile().string() + "\n" + kFolderNotWritable);
    EXPECT_EQ(shown[1], kNotSaved + Profile().string() + "\n" + kDiskFull);
}

}  // namespace settings_kept_test
