#pragma once
// What the sheet tests share: a recording host and temporary program and
// per-user folders (through the folders module's environment overrides).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/recording_host.h"

namespace sheets_testing {

class SheetsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path ProgramDir() const { return root_ / "program"; }
    std::filesystem::path DataDir() const { return root_ / "data"; }
    // The system (CP932) form of a real path, ending with a backslash.
    static std::string SystemFolder(const std::filesystem::path& dir);

    VQ::Testing::RecordingHost host;

private:
    std::filesystem::path root_;
};

void WriteText(const std::filesystem::path& path, const std::string& bytes);
std::string ReadText(const std::filesystem::path& path);
// UTF-8 to CP932 for test texts.
std::string Sjis(const std::string& utf8);

}  // namespace sheets_testing
