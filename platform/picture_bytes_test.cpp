// The folder a clipboard picture's bytes go to while the helper reads them:
// a program killed during the read leaves it, and a later start removes it
// once nobody holds it, and only this user's.
#include "platform/picture_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/temp_folder.h"

// The child's environment is copied from this list, minus the two temporary-folder variables,
// which are replaced below.
extern char** environ;

namespace picture_bytes_test {

namespace fs = std::filesystem;

// Carries the write end of the pipe to the spawned child as a decimal descriptor number, read back
// with atoi.
constexpr const char* kChildPipe = "MARROWBY_PICTURE_BYTES_TEST_PIPE";

// An 8 by 6 opaque PNG encoded by Qt in memory; its byte count is what the one file in a reader's
// folder must hold.
std::vector<std::uint8_t> PngBytes() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 10));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// Lists every entry of base whose name has the folder prefix, whatever its kind;
// directory_iterator throws if base is missing.
std::vector<fs::path> PictureFolders(const std::string& base) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(base))
        if (entry.path().filename().string().starts_with("marrowby3-picture-")) found.push_back(entry.path());
    return found;
}

// A process's start time as its stat tells it.
std::string StartOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces, so fields are counted from after its last closing
    // parenthesis.
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) return {};
    std::vector<std::string> fields;
    std::string field;
    // Skipping ") " makes fields[0] the stat's third field, so fields[19] is the 22nd, the start
    // time; the appended space flushes the last field. With fewer fields or no file the result is
    // empty.
    for (char c : text.substr(at + 2) + " ") {
        if (c != ' ') {
            field += c;
        } else if (!field.empty()) {
            fields.push_back(field);
            field.clear();
        }
    }
    return fields.size() > 19 ? fields[19] : std::string();
}

// A child that only waits to be ended.
pid_t Sleeper() {
    // The child never returns from pause, so only End stops it, leaving a live process whose start
    // time is known.
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    return pid;
}

// Reaping after SIGKILL leaves no zombie, so the id then names no process.
void End(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Run only in a child of the test below: reads a picture from bytes and,
// once the helper gave its size, says so on the pipe and waits to be killed.
TEST(LeftPictureFolders, DISABLED_ReaderThatWaits) {
    const char* pipe = std::getenv(kChildPipe);
    ASSERT_NE(pipe, nullptr);
    const int fd = std::atoi(pipe);
    const std::vector<std::uint8_t> bytes = PngBytes();
    // The callback never returns, so this call never ends on its own.
    platform::ReadPictureBytes(
        bytes, 0, 0,
        [fd](const platform::ImageFileInfo&) {
            // One byte tells the parent the helper has the size, so the folder exists and is
            // locked; the pause then holds it until the parent kills this process.
            [[maybe_unused]] const ssize_t n = ::write(fd, "r", 1);
            for (;;) ::pause();
            return true;
        },
        [](int, const std::uint8_t*, int) {});
    // Reached only if the read returned without the callback blocking.
    FAIL() << "not killed";
}

TEST(LeftPictureFolders, AKilledReadersFolderGoesAtTheNextStart) {
    const platform::testing::TempFolder temp;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child reads in the test's folder: the temporary folder it is told.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("TMPDIR=") && !std::string_view(*e).starts_with("XDG_RUNTIME_DIR="))
            env.emplace_back(*e);
    env.push_back("TMPDIR=" + temp.Real());
    env.push_back(std::string(kChildPipe) + "=" + std::to_string(fds[1]));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child is this same test binary, told to run only the disabled waiting test.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LeftPictureFolders.DISABLED_ReaderThatWaits";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The child's test output goes to /dev/null instead of mixing with the parent's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char said = 0;
    // The parent closed its write end, so a child that exits without writing makes read see end of
    // file instead of blocking; poll waits at most 120 seconds.
    const bool reading = ::poll(&ready, 1, 120000) == 1 && ::read(fds[0], &said, 1) == 1;
    ::close(fds[0]);
    // The child is killed before the assertion so it does not outlive a failed test.
    if (!reading) End(child);
    ASSERT_TRUE(reading);

    // While its program reads, the folder holds the bytes and stays.
    std::vector<fs::path> folders = PictureFolders(temp.Real());
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_EQ(std::distance(fs::directory_iterator(folders[0]), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::file_size(fs::directory_iterator(folders[0])->path()), PngBytes().size());
    // The live child still holds its shared lock, so the exclusive non-blocking flock fails and
    // nothing is removed.
    EXPECT_EQ(platform::RemoveLeftPictureFolders(temp.Real()), 0);
    EXPECT_TRUE(fs::exists(folders[0]));

    // Killed, the program leaves it; the next start removes it.
    End(child);
    // Killing the child closes its descriptors and drops the lock, but nothing removes the folder.
    ASSERT_TRUE(fs::exists(folders[0]));
    EXPECT_EQ(platform::RemoveLeftPictureFolders(temp.Real()), 1);
    EXPECT_TRUE(PictureFolders(temp.Real()).empty());
}

TEST(LeftPictureFolders, OnlyThisUsersFoldersOfEndedProgramsThatNobodyHoldsGo) {
    const platform::testing::TempFolder temp;
    // This child exits at once and is reaped, so its id has no stat and the ended check falls back
    // to kill returning ESRCH.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const pid_t running = Sleeper();
    const std::string runningStart = StartOf(running);
    ASSERT_FALSE(runningStart.empty());
    const std::string self = std::to_string(::getpid()) + "-" + StartOf(::getpid());
    const std::string endedName = std::to_string(ended) + "-12345";
    const struct Case {
        const char* what;
        std::string name;
        bool goes;
    } cases[] = {
        {"ended program", endedName + "-aB3xY9", true},
        {"id taken by a later process", std::to_string(running) + "-1-Qw0001", true},
        {"running program", std::to_string(running) + "-" + runningStart + "-Qw0002", false},
        {"this program", self + "-Qw0003", false},
        {"ended program, held", endedName + "-held01", false},
        {"ended program, another user's", endedName + "-other1", false},
        {"ended program, a link", endedName + "-link01", false},
        {"name not of the pattern", endedName + "-long-name", false},
        {"name without a start", std::to_string(ended) + "-Qw0004", false},
    };
    // The other user's folder case is only built as root, since only root can change a folder's
    // owner here.
    const bool root = ::geteuid() == 0;
    const auto othersOnly = [](const Case& c) { return std::string(c.what).ends_with("another user's"); };
    for (const Case& c : cases) {
        // Without root no folder of another user can be made here.
        if (othersOnly(c) && !root) continue;
        if (std::string(c.what).ends_with("a link")) {
            temp.MakeFolder("target");
            // The link's name fits the pattern, but the O_NOFOLLOW open fails on it, so it stays,
            // and so does its target.
            fs::create_directory_symlink(fs::path(temp.Real()) / "target", fs::path(temp.Real()) / ("marrowby3-picture-" + c.name));
            continue;
        }
        temp.MakeFile("marrowby3-picture-" + c.name + "/picture-000001", "bytes");
    }
    // Held: another program's read has it locked.
    const int held = ::open((temp.Real() + "/marrowby3-picture-" + endedName + "-held01").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // With this shared lock held, the removal's exclusive non-blocking flock fails.
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    if (root) {
        const std::string other = temp.Real() + "/marrowby3-picture-" + endedName + "-other1";
        // Another owner id makes st_uid differ from geteuid, so the folder is skipped.
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((other + "/picture-000001").c_str(), 65534, 65534), 0);
    }

    int goes = 0;
    // Two cases go: the ended program and the running id with start 1, which differs from its real
    // start. The long name leaves nine characters after the start, not six, and the name without a
    // start fails to parse.
    for (const Case& c : cases) goes += c.goes ? 1 : 0;
    EXPECT_EQ(platform::RemoveLeftPictureFolders(temp.Real()), goes);
    for (const Case& c : cases) {
        const fs::path folder = fs::path(temp.Real()) / ("marrowby3-picture-" + c.name);
        if (othersOnly(c) && !root) continue;
        // symlink_status checks the link itself rather than its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !c.goes) << c.what;
    }
    EXPECT_TRUE(fs::exists(fs::path(temp.Real()) / "target"));
    ::close(held);
    End(running);
}

// The program's own reads leave nothing behind.
TEST(LeftPictureFolders, AFinishedReadLeavesNoFolder) {
    const platform::testing::TempFolder temp;
    const char* was = std::getenv("TMPDIR");
    const std::string before = was ? was : "";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeBefore = runtime ? runtime : "";
    ::setenv("TMPDIR", temp.Real().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    platform::ImageFileInfo info;
    const bool probed = platform::ProbePictureBytes(PngBytes(), &info);
    if (was) ::setenv("TMPDIR", before.c_str(), 1); else ::unsetenv("TMPDIR");
    if (runtime) ::setenv("XDG_RUNTIME_DIR", runtimeBefore.c_str(), 1);
    EXPECT_TRUE(probed);
    EXPECT_EQ(info.width, 8);
    // The private folder is removed when the probe returns, so none is left to find.
    EXPECT_TRUE(PictureFolders(temp.Real()).empty());
}

}  // namespace picture_bytes_test
