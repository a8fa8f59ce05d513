#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

using testing::TempFolder;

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

}  // namespace
}  // namespace platform
