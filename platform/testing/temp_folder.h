#pragma once
// A fresh folder under the system's temporary folder, removed with its contents.
#include <string>

namespace platform::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Real() const { return real_; }  // real path, '/'
    std::string System() const;                         // system path, '\\'
    // Creates a file (and its folders) under the folder, by real relative path.
    void MakeFile(const std::string& relative, const std::string& bytes = "") const;
    void MakeFolder(const std::string& relative) const;
    std::string ReadFile(const std::string& relative) const;

private:
    std::string real_;
};

}  // namespace platform::testing
