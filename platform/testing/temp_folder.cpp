/*
 * Creates a uniquely named folder under the system's temporary folder with mkdtemp, lets tests
 * make files and subfolders in it and read files back by relative path, and removes the whole
 * tree, contents included, when the object is destroyed.
 */
#include "platform/testing/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/win_path.h"

namespace platform::testing {

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing six X's in place, so after the call this buffer holds the
    // created folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "marrowby-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    real_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(real_, ignored);
}

std::string TempFolder::System() const { return ToSystemPath(real_); }

void TempFolder::MakeFile(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path path = std::filesystem::path(real_) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary: the bytes are written and flushed within this statement, and a
    // failed write is not reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

void TempFolder::MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(real_) / relative);
}

std::string TempFolder::ReadFile(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(real_) / relative, std::ios::binary);
    // A missing file leaves the stream failed, so the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace platform::testing
