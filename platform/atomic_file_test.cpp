#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/long_names.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/without_override.h"

namespace platform {
namespace {

using testing::LongName;
using testing::LongPath;
using testing::TempFolder;
using testing::WithoutOverride;

size_t EntryCount(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(AtomicFile, ReadsWithinTheLimitOnly) {
    TempFolder temp;
    temp.MakeFile("four", "abcd");
    temp.MakeFolder("folder");
    FileBytes ok = ReadFileLimited(temp.Real() + "/four", 4);
    EXPECT_EQ(ok.status, ReadStatus::Ok);
    EXPECT_EQ(ok.bytes, "abcd");
    FileBytes large = ReadFileLimited(temp.Real() + "/four", 3);
    EXPECT_EQ(large.status, ReadStatus::TooLarge);
    EXPECT_TRUE(large.bytes.empty());
    EXPECT_EQ(ReadFileLimited(temp.Real() + "/none", 10).status, ReadStatus::NotFound);
    EXPECT_EQ(ReadFileLimited(temp.Real() + "/four/x", 10).status, ReadStatus::NotFound);
    EXPECT_EQ(ReadFileLimited(temp.Real() + "/folder", 10).status, ReadStatus::Failed);
}

TEST(AtomicFile, ReplacesContentsAndKeepsPermissions) {
    TempFolder temp;
    std::string path = temp.Real() + "/a.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    EXPECT_EQ(temp.ReadFile("a.ini"), "first");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomically(path, std::string("se\0cond", 7)));
    EXPECT_EQ(temp.ReadFile("a.ini"), std::string("se\0cond", 7));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(EntryCount(temp.Real()), 1u);  // no temporary file left behind
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
    TempFolder temp;
    temp.MakeFile("target", "old");
    std::filesystem::create_symlink(temp.Real() + "/target", temp.Real() + "/link");
    ASSERT_TRUE(WriteFileAtomically(temp.Real() + "/link", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp.Real() + "/link"));
    EXPECT_EQ(temp.ReadFile("target"), "new");
}

TEST(AtomicFile, WritesThroughALinkToAFileNotYetThere) {
    TempFolder temp;
    temp.MakeFolder("real");
    const std::string root = temp.Real();
    std::filesystem::create_symlink("real/new.ini", root + "/link");             // relative, dangling
    std::filesystem::create_symlink(root + "/link", root + "/chain");            // link to the link
    std::filesystem::create_symlink(root + "/real/missing/x", root + "/nowhere");  // its folder is missing
    std::filesystem::create_symlink("loop", root + "/loop");
    ASSERT_TRUE(WriteFileAtomically(root + "/link", "first"));
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/link"));
    EXPECT_EQ(temp.ReadFile("real/new.ini"), "first");
    ASSERT_TRUE(WriteFileAtomically(root + "/chain", "second"));
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/chain"));
    EXPECT_EQ(temp.ReadFile("real/new.ini"), "second");
    EXPECT_FALSE(WriteFileAtomically(root + "/nowhere", "x"));
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/nowhere"));
    EXPECT_FALSE(WriteFileAtomically(root + "/loop", "x"));
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/loop"));
    EXPECT_EQ(EntryCount(root + "/real"), 1u);
}

// A save killed part way leaves its temporary file; the next save of the same
// file removes it, and nothing else: not another file's temporaries, not names
// that only look alike, not one a running save holds locked.
TEST(AtomicFile, NextSaveRemovesTemporariesOfAKilledSave) {
    TempFolder temp;
    const std::string root = temp.Real();
    const std::vector<std::string> stale = {".a.ini.saving-AbC123", ".a.ini.saving-000000"};
    const std::vector<std::string> kept = {
        ".b.ini.saving-AbC123",   // another target
        ".a.ini.saving-AbC12",    // too short
        ".a.ini.saving-AbC1234",  // too long
        ".a.ini.saving-AbC-23",   // not a letter or digit
        "a.ini.saving-AbC123",    // no leading dot
        ".a.ini.saving-Locked",   // a save in progress holds it
    };
    for (const auto& name : stale) temp.MakeFile(name, "half");
    for (const auto& name : kept) temp.MakeFile(name, "other");
    temp.MakeFolder(".a.ini.saving-Folder");
    int running = ::open((root + "/.a.ini.saving-Locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    ASSERT_TRUE(WriteFileAtomically(root + "/a.ini", "saved"));
    ::close(running);
    EXPECT_EQ(temp.ReadFile("a.ini"), "saved");
    for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(root + "/" + name)) << name;
    for (const auto& name : kept) EXPECT_EQ(temp.ReadFile(name), "other") << name;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/.a.ini.saving-Folder"));
    EXPECT_EQ(EntryCount(root), kept.size() + 2);
}

TEST(AtomicFile, PathsWithNulAreRefused) {
    TempFolder temp;
    temp.MakeFile("a", "x");
    const std::string cut = temp.Real() + std::string("/a\0.ini", 7);
    EXPECT_FALSE(WriteFileAtomically(cut, "data"));
    EXPECT_EQ(ReadFileLimited(cut, 10).status, ReadStatus::Failed);
    EXPECT_EQ(temp.ReadFile("a"), "x");
}

TEST(AtomicFile, FailuresLeaveTheOldFile) {
    TempFolder temp;
    temp.MakeFolder("folder");
    temp.MakeFile("folder/inside", "x");
    EXPECT_FALSE(WriteFileAtomically(temp.Real() + "/folder", "data"));
    EXPECT_FALSE(WriteFileAtomically(temp.Real() + "/missing/a.ini", "data"));
    EXPECT_FALSE(WriteFileAtomically("", "data"));
    EXPECT_EQ(temp.ReadFile("folder/inside"), "x");
    EXPECT_EQ(EntryCount(temp.Real()), 1u);
}

TEST(AtomicFile, AShortWriteLeavesTheOldFile) {
    // A file-size limit makes write() fail part way, as a full disk would.
    TempFolder temp;
    temp.MakeFile("a.ini", "old contents");
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    bool written = WriteFileAtomically(temp.Real() + "/a.ini", std::string(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(temp.ReadFile("a.ini"), "old contents");
    EXPECT_EQ(EntryCount(temp.Real()), 1u);
}

std::string ReadReal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name and path the file system takes saves, and saves again over
// itself: names of 240 to 255 bytes, paths of 4,080 to 4,095 bytes. One
// byte more is refused as too long before anything is written.
TEST(AtomicFile, NamesAndPathsAtTheSystemsLimitsSave) {
    TempFolder temp;
    temp.MakeFolder("names");
    std::vector<std::string> targets;
    for (size_t bytes = 240; bytes <= 255; ++bytes) targets.push_back(temp.Real() + "/names/" + LongName(bytes, ".ini"));
    for (size_t bytes = 4080; bytes <= 4095; ++bytes) targets.push_back(LongPath(temp.Real() + "/paths", bytes, ".ini"));
    for (const std::string& target : targets) {
        ASSERT_TRUE(WriteFileAtomically(target, "first")) << target.size() << " " << std::strerror(errno);
        ASSERT_TRUE(WriteFileAtomically(target, "second")) << target.size();
        EXPECT_EQ(ReadReal(target), "second") << target.size();
    }
    // No temporary left beside them.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Real()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, targets.size());
    EXPECT_EQ(EntryCount(temp.Real() + "/names"), 16u);
    errno = 0;
    EXPECT_FALSE(WriteFileAtomically(temp.Real() + "/names/" + LongName(256, ".ini"), "x"));
    EXPECT_EQ(errno, ENAMETOOLONG);
    errno = 0;
    EXPECT_FALSE(WriteFileAtomically(LongPath(temp.Real() + "/paths", 4096, ".ini"), "x"));
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(EntryCount(temp.Real() + "/names"), 16u);
}

// A name too long for the usual temporary gets one cut short and marked by
// a checksum of the whole name: what a killed save of it left goes with the
// next save of the same file, and one of a file whose name begins alike stays.
TEST(AtomicFile, ALongNamesTemporaryFitsAndAKilledOneGoesWithTheNextSave) {
    TempFolder temp;
    const std::string target = temp.Real() + "/" + LongName(255, ".ini");
    const std::string other = temp.Real() + "/" + LongName(254, ".ini");
    for (const std::string& killed : {target, other}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SaveTemporary temporary(killed);
            ::_exit(temporary.IsOpen() ? 0 : 1);  // no destructor: the file stays, as after a kill
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(EntryCount(temp.Real()), 2u);
    for (const auto& entry : std::filesystem::directory_iterator(temp.Real())) {
        const std::string name = entry.path().filename().string();
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.compare(0, 4, ".\xE3\x81\x82"), 0) << name;
    }
    ASSERT_TRUE(WriteFileAtomically(target, "saved"));
    EXPECT_EQ(ReadReal(target), "saved");
    EXPECT_EQ(EntryCount(temp.Real()), 2u);  // the file and the other's temporary
    EXPECT_FALSE(std::filesystem::exists(other));
}

// A write that fails says why in errno, and the probe of a settings file
// finds the same reason before anything is written.
TEST(AtomicFile, AFailedWriteSaysWhy) {
    TempFolder temp;
    const std::string root = temp.Real();
    temp.MakeFile("locked/old.ini", "old");
    temp.MakeFolder("folder.ini");
    std::filesystem::create_symlink("loop", root + "/loop");
    const struct {
        const char* what;
        std::string path;
        int error;
    } cases[] = {
        {"a loop of links", root + "/loop", ELOOP},
        {"a folder in the way", root + "/folder.ini", EISDIR},
        {"no such folder", root + "/missing/a.ini", ENOENT},
        {"a name too long", root + "/" + std::string(256, 'n'), ENAMETOOLONG},
        {"a folder that takes no file", root + "/locked/old.ini", EACCES},
        {"a fine file", root + "/fine.ini", 0},
    };
    ::chmod((root + "/locked").c_str(), 0555);
    {
        WithoutOverride refused;
        for (const auto& c : cases) {
            EXPECT_EQ(ReplaceError(c.path), c.error) << c.what;
            if (c.error == 0) continue;
            errno = 0;
            EXPECT_FALSE(WriteFileAtomically(c.path, "new")) << c.what;
            EXPECT_EQ(errno, c.error) << c.what;
        }
    }
    ::chmod((root + "/locked").c_str(), 0755);
    EXPECT_EQ(temp.ReadFile("locked/old.ini"), "old");
    EXPECT_EQ(EntryCount(root + "/locked"), 1u);
    EXPECT_EQ(EntryCount(root), 3u);  // the probe of fine.ini left nothing

    // A full disk.
    SetWriteCapacityForTesting(2);
    errno = 0;
    const bool written = WriteFileAtomically(root + "/locked/old.ini", "new contents");
    const int error = errno;
    SetWriteCapacityForTesting(-1);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(temp.ReadFile("locked/old.ini"), "old");
    EXPECT_EQ(EntryCount(root + "/locked"), 1u);
}

}  // namespace
}  // namespace platform
