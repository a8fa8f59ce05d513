// Start-up with plug-in files the loader must never see: the tone plug-in
// cut short by an unfinished copy (mapped, it ends the process with SIGBUS),
// the same bytes under a picture plug-in's name, and a named pipe with a
// picture plug-in's name (opened, it waits for a writer for ever). The
// program starts, tells once which files it left out, and the good plug-ins
// still load. Files of full size whose dynamic section crashes or blocks the
// loader are caught by the trial process each plug-in is loaded in first.
#include <stdlib.h>
#include <sys/stat.h>

#include <QImage>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/tests/app_test_support.h"
#include "app/tests/art_filter_reach_support.h"
#include "app/commands/filter_help_ids.h"
#include "app/commands/filter_help_plugin.h"
#include "app/frame/main_frame.h"
#include "app/furniture/start_panel.h"
#include "document/susie_plugins.h"
#include "platform/plugin_trial.h"

namespace plugin_folder_start_test {

using namespace app_testing;
namespace fs = std::filesystem;

const fs::path kCutPlugin = "testdata/hostile/plugin_cut_at_3000_bytes.vpf";
const fs::path kHostile = "testdata/hostile";
// The dependency the FIFO fixture names; a test copy names a pipe of its
// own by a path of the same length.
const std::string kFifoDependency = "/dev/shm/p6dep/fifo.so";
constexpr const char* kLeftOutHead = "次のﾌﾟﾗｸﾞｲﾝは、ﾌｧｲﾙが壊れているか";
// Said of plug-ins whose start code ended or hung the loading.
constexpr const char* kFailedAtStartHead = "次のﾌﾟﾗｸﾞｲﾝは、読み込みの途中で終了したか";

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
    void TearDown() override {
        ShellTest::TearDown();
        platform::SetPluginTrialDeadlineForTesting(0);
        if (!fifoFolder_.empty()) fs::remove_all(fifoFolder_);
    }
    // The fixture whose DT_NEEDED names a FIFO, pointed at a FIFO made here.
    void PutNeedsFifo(const char* name) {
        std::ifstream in(kHostile / "plugin_vq_tone_needs_fifo_path.vpf", std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        const std::size_t at = bytes.find(kFifoDependency);
        ASSERT_NE(at, std::string::npos);
        if (fifoFolder_.empty()) {
            char pattern[] = "/tmp/m3fifoXXXXXX";
            ASSERT_NE(::mkdtemp(pattern), nullptr);
            fifoFolder_ = pattern;
            const std::string fifo = fifoFolder_ + "/f.so";
            ASSERT_EQ(fifo.size(), kFifoDependency.size());
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        }
        bytes.replace(at, kFifoDependency.size(), fifoFolder_ + "/f.so");
        fs::create_directories(Plugins());
        std::ofstream(Plugins() / name, std::ios::binary) << bytes;
    }
    void PutFixture(const char* fixture, const char* name) {
        fs::create_directories(Plugins());
        fs::copy_file(kHostile / fixture, Plugins() / name, fs::copy_options::overwrite_existing);
    }
    std::string fifoFolder_;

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

// Full-size plug-ins whose dynamic section crashes the loader or names a
// FIFO as a library: each is tried in a process of its own, left out and
// named (the one that hangs the loader as such), and the program starts.
TEST_F(PluginFolderStart, PluginsThatCrashOrHangTheLoaderAreTriedApartAndNamed) {
    const struct {
        const char* fixture;
        const char* name;
    } cases[] = {
        {"plugin_vq_tone_zero_from_dynamic_section.vpf", "vq_tone.vpf"},
        {"plugin_vq_tone_zero_from_dynamic_section.vpf", "z.spi"},
        {"plugin_vq_tone_gnu_hash_wild.vpf", "vq_tone.vpf"},
        {"plugin_vq_tone_gnu_hash_wild.vpf", "w.spi"},
        {"plugin_vq_tone_needs_fifo_path.vpf", "vq_tone.vpf"},
        {"plugin_vq_tone_needs_fifo_path.vpf", "f.spi"},
    };
    InstallPlugin(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / "vq_services.vpf", "vq_services.vpf");
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(Plugins()))
            if (entry.path().filename() != "vq_services.vpf") fs::remove(entry.path());
        const bool fifo = std::string(c.fixture).find("fifo") != std::string::npos;
        // Only the hanging trial waits for the deadline (the good module's
        // verdict is kept from the first round).
        platform::SetPluginTrialDeadlineForTesting(fifo ? 1000 : 0);
        if (fifo)
            PutNeedsFifo(c.name);
        else
            PutFixture(c.fixture, c.name);
        prompts.messages.clear();
        ExpectStarted();
        ASSERT_EQ(prompts.messages.size(), 1u) << c.fixture << " as " << c.name;
        EXPECT_EQ(prompts.messages[0].find(fifo ? kFailedAtStartHead : kLeftOutHead), 0u) << prompts.messages[0];
        EXPECT_NE(prompts.messages[0].find(std::string("\n") + c.name), std::string::npos) << prompts.messages[0];
        EXPECT_EQ(prompts.messages[0].find("vq_services"), std::string::npos);
        EXPECT_EQ(Frame().AllPluginFilters().size(), 2u) << c.fixture;  // the good module still loads
        Stop();
    }
}

// A plug-in that finds its own library beside it ("$ORIGIN") loads, and
// lists its entry; the library itself, no plug-in, is left out silently.
// Without the library it fails to load and is named, until the library
// comes.
TEST_F(PluginFolderStart, PluginUsingItsOwnFolderLoads) {
    PutFixture("plugin_origin_dep.vpf", "origin_dep.vpf");
    ExpectStarted();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("\norigin_dep.vpf"), std::string::npos) << prompts.messages[0];
    EXPECT_TRUE(Frame().AllPluginFilters().empty());
    Stop();

    PutFixture("plugin_origin_libdep6.so", "libdep6.so");
    prompts.messages.clear();
    ExpectStarted();
    EXPECT_TRUE(prompts.messages.empty()) << (prompts.messages.empty() ? "" : prompts.messages[0]);
    ASSERT_EQ(Frame().AllPluginFilters().size(), 1u);
    EXPECT_EQ(Frame().AllPluginFilters()[0]->menuName, "origin dependency");
}

// The loader's own variables of the program's environment are not handed
// to the trial: a library preloaded there would judge every plug-in.
TEST_F(PluginFolderStart, TheTrialLoadsWithoutTheLoadersVariables) {
    InstallPlugin(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / "vq_services.vpf", "vq_services.vpf");
    const fs::path crashing = fs::absolute(kHostile / "plugin_vq_tone_zero_from_dynamic_section.vpf");
    const char* names[] = {"LD_PRELOAD", "LD_LIBRARY_PATH"};
    std::optional<std::string> old[2];
    for (int i = 0; i < 2; ++i)
        if (const char* value = std::getenv(names[i])) old[i] = value;
    ::setenv(names[0], crashing.c_str(), 1);
    ::setenv(names[1], Plugins().c_str(), 1);
    const bool started = Start();
    for (int i = 0; i < 2; ++i) old[i] ? ::setenv(names[i], old[i]->c_str(), 1) : ::unsetenv(names[i]);
    ASSERT_TRUE(started);
    EXPECT_TRUE(prompts.messages.empty()) << (prompts.messages.empty() ? "" : prompts.messages[0]);
    EXPECT_EQ(Frame().AllPluginFilters().size(), 2u);
}

// The verdict of a trial is kept for the very file: a second start starts
// no trial, a file written since is tried again.
TEST_F(PluginFolderStart, VerdictsAreKeptUntilTheFileChanges) {
    InstallPlugin(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / "vq_services.vpf", "vq_services.vpf");
    PutFixture("plugin_vq_tone_gnu_hash_wild.vpf", "vq_tone.vpf");
    PutFixture("plugin_vq_tone_gnu_hash_wild.vpf", "w.spi");
    int before = platform::PluginTrialsStarted();
    ExpectStarted();
    EXPECT_EQ(platform::PluginTrialsStarted() - before, 3);
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string firstMessage = prompts.messages[0];
    Stop();

    prompts.messages.clear();
    before = platform::PluginTrialsStarted();
    ExpectStarted();
    EXPECT_EQ(platform::PluginTrialsStarted() - before, 0);
    ASSERT_EQ(prompts.messages.size(), 1u);  // still named, from the kept verdict
    EXPECT_EQ(prompts.messages[0], firstMessage);
    EXPECT_EQ(Frame().AllPluginFilters().size(), 2u);
    Stop();

    // The tone plug-in copied over the broken one: tried again, and loaded.
    fs::copy_file(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / "vq_tone.vpf", Plugins() / "vq_tone.vpf",
                  fs::copy_options::overwrite_existing);
    prompts.messages.clear();
    before = platform::PluginTrialsStarted();
    ExpectStarted();
    EXPECT_EQ(platform::PluginTrialsStarted() - before, 1);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].find("vq_tone"), std::string::npos);
    EXPECT_NE(prompts.messages[0].find("\nw.spi"), std::string::npos);
    EXPECT_GT(Frame().AllPluginFilters().size(), 2u);
}

// A plug-in written over while the program runs (a new copy that never
// got its last blocks) is tried again before its entry loads it: the entry
// does nothing, and the program lives on.
class PluginWrittenOver : public art_filter_reach::ArtFiltersReach {};

TEST_F(PluginWrittenOver, ItsEntryIsTriedAgainAndRefused) {
    InstallPlugin(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / "vq_tone.vpf", "vq_tone.vpf");
    StartLabel();
    ASSERT_FALSE(Frame().AllPluginFilters().empty());
    const std::vector<std::uint16_t> before = Bytes();
    fs::copy_file(kHostile / "plugin_vq_tone_gnu_hash_wild.vpf", ProgramDir() / "Plugin" / "vq_tone.vpf",
                  fs::copy_options::overwrite_existing);
    const int trials = platform::PluginTrialsStarted();
    Frame().UpdateCommandUi();
    Frame().Action(cmd::kPluginEntryFirst)->trigger();
    ASSERT_TRUE(art_filter_reach::WaitFor([&] { return Idle(); }));
    EXPECT_EQ(platform::PluginTrialsStarted() - trials, 1);
    EXPECT_EQ(label->undo.UndoCount(), 0);
    EXPECT_TRUE(Bytes() == before);
}

// Whole plug-ins whose start code ends its process (exit, _exit, abort),
// waits or stops for ever, leaves a process (setsid) or a thread behind or
// allocates without end: their trials fail, so the program never loads
// them; it starts, names each as failed at its start, loads the good ones,
// and no process of a trial is left once the start is over. The second
// start has the verdicts kept.
class MisbehavingPlugins : public PluginFolderStart {
protected:
    static constexpr const char* kWays[] = {"exit",  "underscore_exit", "abort", "wait",
                                            "stop",  "setsid",          "grow",  "thread"};
    void SetUp() override {
        PluginFolderStart::SetUp();
        pidFile_ = ProgramDir().parent_path() / "setsid.pid";
        ::setenv("MARROWBY_TEST_SETSID_PID_FILE", pidFile_.c_str(), 1);
        for (const char* good : {"vq_tone.vpf", "vq_services.vpf"})
            InstallPlugin(fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / good, good);
    }
    void TearDown() override {
        ::unsetenv("MARROWBY_TEST_SETSID_PID_FILE");
        PluginFolderStart::TearDown();
    }
    void PutMisbehaving(const std::string& way, const std::string& name) {
        fs::copy_file(fs::path(APP_TEST_MISBEHAVING_PLUGIN_DIR) / ("misbehaving_" + way + ".so"), Plugins() / name);
    }
    // The processes below this one, all the way down.
    static void Descendants(pid_t pid, std::vector<pid_t>* out) {
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::ifstream in(task.path() / "children");
            for (pid_t child = 0; in >> child;) {
                out->push_back(child);
                Descendants(child, out);
            }
        }
    }
    // Nothing of a trial runs: no trial program below this process, and
    // no process the setsid plug-in started, wherever it went.
    void ExpectNoTrialLeft() {
        std::vector<pid_t> below;
        Descendants(::getpid(), &below);
        for (pid_t pid : below) {
            std::error_code ec;
            const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
            EXPECT_EQ(exe.filename().string().find("marrowby3-plugin-trial"), std::string::npos) << pid;
        }
        std::ifstream in(pidFile_);
        int recorded = 0;
        for (pid_t pid = 0; in >> pid; ++recorded)
            EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "setsid child " << pid << " still runs";
        EXPECT_GT(recorded, 0);
    }
    fs::path pidFile_;
};

TEST_F(MisbehavingPlugins, EachIsNamedNeverLoadedAndLeavesNoProcess) {
    ASSERT_TRUE(Start());
    const std::size_t goodEntries = Frame().AllPluginFilters().size();
    ASSERT_GT(goodEntries, 2u);  // the tone plug-in's and the services' two
    Stop();
    for (const char* extension : {".vpf", ".spi"}) {
        std::vector<std::string> names;
        for (const char* way : kWays) {
            names.push_back(std::string(way) + extension);
            PutMisbehaving(way, names.back());
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(extension) + (round ? " second start" : " first start"));
            prompts.messages.clear();
            const int before = platform::PluginTrialsStarted();
            ExpectStarted();
            EXPECT_EQ(platform::PluginTrialsStarted() - before, round == 0 ? static_cast<int>(std::size(kWays)) : 0);
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].find(kFailedAtStartHead), 0u) << prompts.messages[0];
            for (const std::string& name : names)
                EXPECT_NE(prompts.messages[0].find("\n" + name), std::string::npos) << prompts.messages[0];
            EXPECT_EQ(prompts.messages[0].find("vq_"), std::string::npos);
            EXPECT_EQ(Frame().AllPluginFilters().size(), goodEntries);
            EXPECT_EQ(GetSusiePluginList().Count(), 0);
            ExpectNoTrialLeft();
            Stop();
        }
        for (const std::string& name : names) fs::remove(Plugins() / name);
    }
}

// Five plug-ins that wait for ever cost the first start one file's limit
// (and a little), not five: their trials run side by side.
TEST_F(MisbehavingPlugins, TheirTrialsShareOneDeadline) {
    for (int i = 1; i <= 5; ++i) PutMisbehaving("wait", "wait" + std::to_string(i) + ".vpf");
    const auto begun = std::chrono::steady_clock::now();
    ExpectStarted();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    const auto took = std::chrono::steady_clock::now() - begun;
    const auto deadline = std::chrono::milliseconds(platform::PluginTrialDeadlineMs());
    EXPECT_GE(took, std::chrono::milliseconds(platform::PluginFileLimitMs(platform::PluginTrialDeadlineMs())));
    EXPECT_LT(took, 3 * deadline) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ASSERT_EQ(prompts.messages.size(), 1u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(prompts.messages[0].find("\nwait" + std::to_string(i) + ".vpf"), std::string::npos);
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
