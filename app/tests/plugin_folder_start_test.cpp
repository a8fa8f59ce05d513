// Start-up with plug-in files the loader must never see: the tone plug-in
// cut short by an unfinished copy (mapped, it ends the process with SIGBUS),
// the same bytes under a picture plug-in's name, and a named pipe with a
// picture plug-in's name (opened, it waits for a writer for ever). The
// program starts, tells once which files it left out, and the good plug-ins
// still load.
#include <sys/stat.h>

#include <QImage>

#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/commands/filter_help_plugin.h"
#include "app/frame/main_frame.h"
#include "app/furniture/start_panel.h"

namespace plugin_folder_start_test {

using namespace app_testing;
namespace fs = std::filesystem;

const fs::path kCutPlugin = "testdata/hostile/plugin_cut_at_3000_bytes.vpf";
constexpr const char* kLeftOutHead = "次のﾌﾟﾗｸﾞｲﾝは、ﾌｧｲﾙが壊れているか";

class PluginFolderStart : public ShellTest {
protected:
    fs::path Plugins() { return ProgramDir() / "Plugin"; }
    void PutCut(const char* name) {
        fs::create_directories(Plugins());
        fs::copy_file(kCutPlugin, Plugins() / name);
    }
    void PutPipe(const char* name) {
        fs::create_directories(Plugins());
        ASSERT_EQ(::mkfifo((Plugins() / name).c_str(), 0600), 0);
    }
    // Started, the main window up with its start panel.
    void ExpectStarted() {
        ASSERT_TRUE(Start());
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_NE(Frame().StartPanel(), nullptr);
        EXPECT_TRUE(prompts.errors.empty());
    }
};

TEST_F(PluginFolderStart, EachFileTheLoaderMustNotSeeIsNamedAndTheProgramStarts) {
    const struct {
        const char* name;
        bool pipe;
    } cases[] = {{"vq_tone.vpf", false}, {"x.spi", false}, {"x.spi", true}};
    for (const auto& c : cases) {
        fs::remove_all(Plugins());
        c.pipe ? PutPipe(c.name) : PutCut(c.name);
        prompts.messages.clear();
        ExpectStarted();
        ASSERT_EQ(prompts.messages.size(), 1u) << c.name;
        EXPECT_EQ(prompts.messages[0].find(kLeftOutHead), 0u);
        EXPECT_NE(prompts.messages[0].find(std::string("\n") + c.name), std::string::npos) << prompts.messages[0];
        EXPECT_TRUE(Frame().AllPluginFilters().empty());
        Stop();
    }
}

TEST_F(PluginFolderStart, OneMessageNamesThemAllAndTheGoodPluginStillLoads) {
    InstallPlugin(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / "vq_services.vpf", "vq_services.vpf");
    PutCut("vq_tone.vpf");
    PutCut("y.spi");
    PutPipe("x.spi");
    ExpectStarted();
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string& text = prompts.messages[0];
    for (const char* name : {"x.spi", "y.spi", "vq_tone.vpf"})
        EXPECT_NE(text.find(std::string("\n") + name), std::string::npos) << name;
    EXPECT_EQ(text.find("vq_services"), std::string::npos);
    EXPECT_EQ(Frame().AllPluginFilters().size(), 2u);  // the good module's two entries
    const QImage shown = Frame().grab().toImage();
    shown.save(QString(APP_TEST_OUTPUT_DIR) + "/plugin_folder_start.png");
    EXPECT_GT(shown.width(), 300);
}

// A folder full of broken copies still makes one box that fits the screen.
TEST(LeftOutPluginsMessage, TenNamesThenHowManyMore) {
    EXPECT_TRUE(LeftOutPluginsMessage({}).empty());
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("p" + std::to_string(i) + ".spi");
    const std::string text = Utf8(LeftOutPluginsMessage(names));
    EXPECT_EQ(text.find(kLeftOutHead), 0u);
    EXPECT_NE(text.find("\np0.spi\n"), std::string::npos);
    EXPECT_NE(text.find("\np9.spi\n"), std::string::npos);
    EXPECT_EQ(text.find("p10.spi"), std::string::npos);
    const std::string more = "\nほか 2 個";
    EXPECT_EQ(text.substr(text.size() - more.size()), more);
}

}  // namespace plugin_folder_start_test
