#pragma once
// Names and paths at the file system's limits, for the tests of saving:
// names of up to 255 bytes, paths of up to 4,095 bytes (PATH_MAX less its
// terminating zero).
#include <algorithm>
#include <filesystem>
#include <string>

namespace platform::testing {

// A file name of exactly bytes bytes of UTF-8 ending in extension: as many
// Japanese letters (three bytes each) as fit, then ASCII letters.
inline std::string LongName(std::size_t bytes, const std::string& extension) {
    std::string name;
    while (name.size() + 3 + extension.size() <= bytes) name += "\xE3\x81\x82";  // "あ"
    name.append(bytes - name.size() - extension.size(), 'n');
    return name + extension;
}

// A real path of exactly bytes bytes under the folder base ending in
// extension: folders of up to 200 ASCII letters, made here, then a name of
// 40 to 200 bytes (the file is not made).
inline std::string LongPath(const std::string& base, std::size_t bytes, const std::string& extension) {
    std::string folder = base;
    std::size_t rest = bytes - folder.size() - 1;  // the name's bytes if it came now
    while (rest > 200) {
        const std::size_t part = std::min<std::size_t>(200, rest - 41);
        folder += "/" + std::string(part, 'd');
        rest -= part + 1;
    }
    std::filesystem::create_directories(folder);
    return folder + "/" + std::string(rest - extension.size(), 'p') + extension;
}

}  // namespace platform::testing
