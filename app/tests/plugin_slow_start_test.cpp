// Starts with many plug-ins whose trials cannot all end before the set's
// deadline: a file the trial did not try to its end is neither loaded nor
// named, and is tried again at the next start, so that slow plug-ins all
// come in over a few starts and a quick one sorted after them is never
// named; only a load past its own limit is hung. The message tells files
// that are damaged apart from those whose start code failed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/filter_help_plugin.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "platform/plugin_trial.h"

namespace plugin_slow_start_test {

using namespace app_testing;
namespace fs = std::filesystem;

constexpr const char* kDamagedHead = "次のﾌﾟﾗｸﾞｲﾝは、ﾌｧｲﾙが壊れているか";
constexpr const char* kFailedHead = "次のﾌﾟﾗｸﾞｲﾝは、読み込みの途中で終了したか、応答しなくなったため";

class PluginSlowStart : public ShellTest {
protected:
    fs::path Plugins() { return ProgramDir() / "Plugin"; }
    void PutWay(const std::string& way, const std::string& name) {
        PutPlugin(fs::path(APP_TEST_MISBEHAVING_PLUGIN_DIR) / ("misbehaving_" + way + ".so"), name);
    }
    // The first makes the folder as the program wants it.
    void PutPlugin(const fs::path& from, const std::string& name) {
        if (!fs::exists(Plugins())) {
            InstallPlugin(from, name.c_str());
            return;
        }
        fs::copy_file(from, Plugins() / name);
    }
    void TearDown() override {
        ShellTest::TearDown();
        platform::SetPluginTrialDeadlineForTesting(0);
    }
    // A start: its time, and what it said.
    std::chrono::milliseconds StartTimed() {
        prompts.messages.clear();
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_TRUE(Start());
        const auto took = std::chrono::steady_clock::now() - begun;
        EXPECT_TRUE(prompts.errors.empty());
        return std::chrono::duration_cast<std::chrono::milliseconds>(took);
    }
    std::string Said() const {
        std::string all;
        for (const std::string& m : prompts.messages) all += m;
        return all;
    }
};

// Forty plug-ins whose start code takes 0.4 s each and one that starts at
// once, sorted last, at this build's deadline and at that of a build
// without sanitizer: no start names any, the first start stays bounded,
// each start takes more in, and by the third start every one is loaded.
TEST_F(PluginSlowStart, SlowSoundPluginsAllComeInAndTheQuickOneIsNeverNamed) {
    constexpr int kSlow = 40;
    const struct {
        int deadlineMs, starts;
    } rounds[] = {{0, 3}, {3000, 3}};
    for (const auto& round : rounds) {
        SCOPED_TRACE("deadline " + std::to_string(round.deadlineMs));
        fs::remove_all(Plugins());
        for (int i = 0; i < kSlow; ++i) PutWay("slow", "sound" + std::to_string(100 + i) + ".vpf");
        PutWay("quick", "zz_quick.vpf");
        platform::SetPluginTrialDeadlineForTesting(round.deadlineMs);
        const auto deadline = std::chrono::milliseconds(platform::PluginTrialDeadlineMs());
        std::size_t loaded = 0;
        int start = 0;
        while (start < round.starts && loaded < kSlow + 1u) {
            ++start;
            SCOPED_TRACE("start " + std::to_string(start));
            const int trialsBefore = platform::PluginTrialsStarted();
            const std::chrono::milliseconds took = StartTimed();
            const int trials = platform::PluginTrialsStarted() - trialsBefore;
            EXPECT_TRUE(prompts.messages.empty()) << Said();
            EXPECT_EQ(Said().find("zz_quick"), std::string::npos);
            const std::size_t now = Frame().AllPluginFilters().size();  // one entry each
            // Only files without a verdict are tried again; those loaded
            // stay, and each start takes more in.
            EXPECT_GT(now, loaded);
            EXPECT_EQ(trials, static_cast<int>(kSlow + 1 - loaded));
            // The trials cost at most the deadline (and a grace); the rest
            // is the program listing the entries of every plug-in it loads.
            const auto listing = std::chrono::milliseconds(400) * static_cast<int>(now);
            EXPECT_LT(took, 2 * deadline + 2 * listing) << took.count() << " ms";
            loaded = now;
            Stop();
        }
        EXPECT_EQ(loaded, kSlow + 1u) << "after " << start << " starts";
    }
}

// Twenty plug-ins that hang, sorted before the program's own two, at the
// deadline of a build without sanitizer: more than the trial keeps loading
// at once, so that the last of them cannot be judged at the first start.
// The program's own are never named and load; each hanging one is named,
// as hung and never as damaged, once its own load outlasted its limit, and
// from then on; none is named before (a later start tries the rest), and
// once all are judged the next start tries nothing.
TEST_F(PluginSlowStart, HangingPluginsSortedFirstKeepNoneOut) {
    for (const char* good : {"vq_tone.vpf", "vq_services.vpf"})
        PutPlugin(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / good, good);
    constexpr int kHanging = 20;
    for (int i = 0; i < kHanging; ++i) PutWay("wait", "a_wait" + std::to_string(10 + i) + ".vpf");
    platform::SetPluginTrialDeadlineForTesting(3000);
    std::size_t entries = 0;
    int judged = 0, start = 0;
    bool tried = true;
    while (tried && start < 5) {
        ++start;
        SCOPED_TRACE("start " + std::to_string(start));
        const int trialsBefore = platform::PluginTrialsStarted();
        StartTimed();
        const int trials = platform::PluginTrialsStarted() - trialsBefore;
        tried = trials > 0;
        const std::size_t now = Frame().AllPluginFilters().size();
        // The good ones, once loaded, stay loaded.
        EXPECT_GE(now, entries);
        entries = now;
        const std::string said = Said();
        EXPECT_EQ(said.find(kDamagedHead), std::string::npos) << said;
        EXPECT_EQ(said.find("vq_"), std::string::npos) << said;
        // Ten names, then how many more.
        int named = 0, more = 0;
        for (int i = 0; i < kHanging; ++i)
            if (said.find("\na_wait" + std::to_string(10 + i) + ".vpf") != std::string::npos) ++named;
        const std::size_t moreAt = said.find("\nほか ");
        if (moreAt != std::string::npos) more = std::atoi(said.c_str() + moreAt + std::string("\nほか ").size());
        if (named > 0) EXPECT_EQ(said.find(kFailedHead), 0u) << said;
        // Named once judged, and from then on (the verdict is kept); only
        // the files without a verdict are tried.
        EXPECT_GE(named + more, judged);
        if (start > 1) EXPECT_LE(trials, kHanging + 2 - judged);
        judged = named + more;
        Stop();
    }
    EXPECT_EQ(judged, kHanging);
    EXPECT_GT(start, 2);  // judged over two starts, the third tried nothing
    EXPECT_GT(entries, 2u);  // the tone plug-in's and the services' two
    EXPECT_FALSE(tried) << "still trying at the fifth start";
}

// Both kinds in one box, each under its own text, five names each then how
// many more.
TEST(LeftOutPluginsMessageKinds, DamagedAndFailedAtStartAreToldApart) {
    std::vector<std::string> damaged, failed;
    for (int i = 0; i < 7; ++i) damaged.push_back("d" + std::to_string(i) + ".spi");
    for (int i = 0; i < 2; ++i) failed.push_back("f" + std::to_string(i) + ".vpf");
    const std::string text = Utf8(LeftOutPluginsMessage(damaged, failed));
    EXPECT_EQ(text.find(kDamagedHead), 0u);
    const std::size_t second = text.find(kFailedHead);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.find("\nd4.spi\nほか 2 個\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("d5.spi"), std::string::npos);
    EXPECT_GT(text.find("\nf0.vpf\nf1.vpf"), second);
    EXPECT_EQ(text.find("ｺﾋﾟｰしてください", second), std::string::npos);

    const std::string onlyFailed = Utf8(LeftOutPluginsMessage({}, failed));
    EXPECT_EQ(onlyFailed.find(kFailedHead), 0u);
    EXPECT_EQ(onlyFailed.find("壊れている"), std::string::npos);
    EXPECT_TRUE(LeftOutPluginsMessage({}, {}).empty());
}

}  // namespace plugin_slow_start_test
