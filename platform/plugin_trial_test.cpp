// Plug-in files tried in a process of their own, and the verdicts kept for
// them: a file the checks refuse costs no trial, the same file tried once
// is not tried again, and a file written since is.
#include "platform/plugin_trial.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/testing/temp_folder.h"

namespace plugin_trial_test {

using platform::PluginKind;
using platform::TrialVerdict;

std::string SampleBytes(int answer) {
    std::ifstream in(std::string(TEST_SHARED_OBJECT_DIR) + "/test_shared_object_" + std::to_string(answer) + ".so",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PluginTrial : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("MARROWBY3_DATA_DIR")) oldData_ = old;
        ::setenv("MARROWBY3_DATA_DIR", (folder.Real() + "/data").c_str(), 1);
    }
    void TearDown() override {
        if (oldData_) ::setenv("MARROWBY3_DATA_DIR", oldData_->c_str(), 1);
        else ::unsetenv("MARROWBY3_DATA_DIR");
    }
    // The trials a call started.
    int Trials(const std::string& path, TrialVerdict* verdict) {
        const int before = platform::PluginTrialsStarted();
        *verdict = platform::TryPluginApart(path, PluginKind::kPicture);
        return platform::PluginTrialsStarted() - before;
    }
    platform::testing::TempFolder folder;
    std::optional<std::string> oldData_;
};

TEST_F(PluginTrial, AVerdictIsKeptUntilTheFileIsWritten) {
    ASSERT_FALSE(platform::PluginTrialProgram().empty());
    const std::string sample = SampleBytes(1);
    folder.MakeFile("a.spi", sample);
    const std::string path = folder.Real() + "/a.spi";
    TrialVerdict verdict = TrialVerdict::kLoads;
    // A shared object without a picture plug-in's exports: loaded in the
    // trial, refused there, and not named.
    EXPECT_EQ(Trials(path, &verdict), 1);
    EXPECT_EQ(verdict, TrialVerdict::kRefused);
    EXPECT_FALSE(platform::IsLeftOutVerdict(verdict));
    EXPECT_EQ(Trials(path, &verdict), 0);
    EXPECT_EQ(verdict, TrialVerdict::kRefused);
    // Written again (the same size): another file as far as the trial knows.
    folder.MakeFile("a.spi", SampleBytes(2));
    EXPECT_EQ(Trials(path, &verdict), 1);
    // Kept verdicts that do not read are ignored, never trusted.
    folder.MakeFile("data/PluginTrials/verdicts-3", "marrowby3 plug-in trial verdicts 3\ngarbage\n1 2 3\n"
                                                   "9 9 9 9 9 9 9 9 99999999999999999999\n\n");
    EXPECT_EQ(Trials(path, &verdict), 1);
    EXPECT_EQ(verdict, TrialVerdict::kRefused);
}

// A trial that judged by the exit code alone said "loads" for a plug-in
// that ended its process: what it kept is never read, in its own file or
// under the new name without the head line.
// The kept line of a picture plug-in file with the verdict given.
std::string VerdictLine(const std::string& path, TrialVerdict verdict) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    char line[200];
    std::snprintf(line, sizeof line, "1 %llu %llu %llu %lld %lld %lld %lld %d\n",
                  static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                  static_cast<unsigned long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                  static_cast<long long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_ctim.tv_sec),
                  static_cast<long long>(info.st_ctim.tv_nsec), static_cast<int>(verdict));
    return line;
}

TEST_F(PluginTrial, VerdictsOfTheExitCodeTrialAreNotTrusted) {
    folder.MakeFile("a.spi", SampleBytes(1));
    const std::string path = folder.Real() + "/a.spi";
    const std::string line = VerdictLine(path, TrialVerdict::kLoads);
    ASSERT_FALSE(line.empty());
    folder.MakeFile("data/PluginTrials/verdicts", line);
    folder.MakeFile("data/PluginTrials/verdicts-2", line);
    TrialVerdict verdict = TrialVerdict::kLoads;
    EXPECT_EQ(Trials(path, &verdict), 1);
    EXPECT_EQ(verdict, TrialVerdict::kRefused);
}

// The verdicts of the trial that kept unreached files as hung: while there
// is no newer file, what was tried to its end holds, "hung" does not (the
// file is tried again); once the newer file is written the old one is not
// read.
TEST_F(PluginTrial, OldVerdictsHoldButNotHung) {
    folder.MakeFile("a.spi", SampleBytes(1));
    folder.MakeFile("b.spi", SampleBytes(2));
    const std::string a = folder.Real() + "/a.spi", b = folder.Real() + "/b.spi";
    const std::string old = std::string("marrowby3 plug-in trial verdicts 2\n") + VerdictLine(a, TrialVerdict::kLoads) +
                            VerdictLine(b, TrialVerdict::kHung);
    folder.MakeFile("data/PluginTrials/verdicts-2", old);
    TrialVerdict verdict = TrialVerdict::kHung;
    EXPECT_EQ(Trials(a, &verdict), 0);
    EXPECT_EQ(verdict, TrialVerdict::kLoads);
    EXPECT_EQ(Trials(b, &verdict), 1);
    EXPECT_EQ(verdict, TrialVerdict::kRefused);
    EXPECT_FALSE(platform::IsLeftOutVerdict(verdict));
    // The newer file holds both now, the old one is left as it was.
    EXPECT_EQ(Trials(a, &verdict), 0);
    EXPECT_EQ(verdict, TrialVerdict::kLoads);
    EXPECT_EQ(Trials(b, &verdict), 0);
    std::ifstream in(folder.Real() + "/data/PluginTrials/verdicts-2", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
}

// The trial program's answer counts only as the whole fixed record.
TEST(PluginTrialAnswer, OnlyTheWholeRecordCounts) {
    const std::string head = platform::kTrialAnswerHead;
    const struct {
        std::string record;
        TrialVerdict verdict;
    } cases[] = {
        {head + "L", TrialVerdict::kLoads},     {head + "R", TrialVerdict::kRefused},
        {head + "E", TrialVerdict::kEnded},     {head + "S", TrialVerdict::kStopped},
        {head + "P", TrialVerdict::kLeftRunning}, {head + "H", TrialVerdict::kHung},
        {head + "U", TrialVerdict::kUntried},
        {"", TrialVerdict::kCrashed},           {head, TrialVerdict::kCrashed},
        {head + "LL", TrialVerdict::kCrashed},  {"x" + head + "L", TrialVerdict::kCrashed},
        {head + "?", TrialVerdict::kCrashed},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TrialAnswerVerdict(c.record), c.verdict) << c.record;
}

TEST_F(PluginTrial, WhatTheChecksRefuseIsNeverTried) {
    const std::string sample = SampleBytes(1);
    folder.MakeFile("cut.spi", sample.substr(0, 3000));
    folder.MakeFile("text.spi", "not a plug-in");
    folder.MakeFolder("folder.spi");
    ASSERT_EQ(::mkfifo((folder.Real() + "/pipe.spi").c_str(), 0600), 0);
    const struct {
        const char* name;
        TrialVerdict verdict;
    } cases[] = {
        {"cut.spi", TrialVerdict::kDamaged},
        {"text.spi", TrialVerdict::kDamaged},
        {"folder.spi", TrialVerdict::kDamaged},
        {"pipe.spi", TrialVerdict::kDamaged},  // no writer ever comes
        {"missing.spi", TrialVerdict::kRefused},
    };
    for (const auto& c : cases) {
        TrialVerdict verdict = TrialVerdict::kLoads;
        EXPECT_EQ(Trials(folder.Real() + "/" + c.name, &verdict), 0) << c.name;
        EXPECT_EQ(verdict, c.verdict) << c.name;
    }
}

}  // namespace plugin_trial_test
