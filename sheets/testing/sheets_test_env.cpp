/*
 * Gives each sheet test its own engine host and folder tree. SetUp points the engine's globals at
 * the recording host and recreates the program and data folders under a root named for the process
 * and test. It then exports the folders through environment variables. TearDown detaches the host
 * and deletes the tree.
 */
#include "sheets/testing/sheets_test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/core/vq_global.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace sheets_testing {

void SheetsTest::SetUp() {
    VQ::VQGlobal::Init(&host, 0);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test names keep concurrent runs and separate tests apart.
    root_ = std::filesystem::temp_directory_path() /
            ("sheets_test_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // Clears any tree left by an earlier run of the same test before the folders are made.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(ProgramDir() / "Sheet");
    std::filesystem::create_directories(DataDir());
    ::setenv("MARROWBY3_PROGRAM_DIR", ProgramDir().c_str(), 1);
    ::setenv("MARROWBY3_DATA_DIR", DataDir().c_str(), 1);
}

void SheetsTest::TearDown() {
    VQ::VQGlobal::Init(nullptr, 0);
    std::filesystem::remove_all(root_);
}

std::string SheetsTest::SystemFolder(const std::filesystem::path& dir) {
    return platform::ToSystemPath(dir.string()) + "\\";
}

void WriteText(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Sjis(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

}  // namespace sheets_testing
