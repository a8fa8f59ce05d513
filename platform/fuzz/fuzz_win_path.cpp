// Feeds arbitrary bytes to the mapping between system (CP932, '\\') paths and
// real paths, and to the wildcard matcher. The input is split at its first
// NUL: before it a path (or name), after it a wildcard pattern.
// Every real name maps to a system name and back to itself; a system name
// that maps to a real name maps back to a system name naming the same file;
// the path splitters agree with each other; the display form is UTF-8; the
// wildcard matcher agrees with a plain dynamic-programming match. System
// paths are also resolved against a small folder of this process (read only).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "platform/win_path.h"

namespace {

using namespace platform;

bool IsWellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8CharLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A folder with a few names of mixed case, a double-byte name, a name that
// needs escapes and a subfolder; the fuzzed relative paths start here.
const std::string& Sandbox() {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const std::string& folder = *new std::string([] {
        namespace fs = std::filesystem;
        const fs::path base = fs::temp_directory_path() / ("marrowby_fuzz_path_" + std::to_string(::getpid()));
        fs::create_directories(base / "Sub" / "Deeper");
        for (const char* name : {"Env.ini", "ENV.INI2", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.vqf", "caf\xC3\xA9",
                                 "Sub/readme.txt", "Sub/Deeper/x"})
            std::ofstream(base / name) << "x";
        std::atexit([] { std::filesystem::remove_all(Sandbox()); });
        return base.string();
    }());
    return folder;
}

std::vector<std::string_view> Units(std::string_view s) {
    std::vector<std::string_view> units;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Cp932CharLength(s, i);
        units.push_back(s.substr(i, n));
        i += n;
    }
    return units;
}

// '*' any run of characters, '?' one character, others equal without ASCII case.
bool ReferenceMatch(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*") pattern = "*";
    const std::vector<std::string_view> n = Units(name), p = Units(pattern);
    // row[j]: the first i characters of the name match the first j of the pattern.
    std::vector<char> row(p.size() + 1, 0);
    row[0] = 1;
    for (std::size_t j = 1; j <= p.size(); ++j) row[j] = row[j - 1] && p[j - 1] == "*";
    for (std::size_t i = 1; i <= n.size(); ++i) {
        std::vector<char> next(p.size() + 1, 0);
        for (std::size_t j = 1; j <= p.size(); ++j) {
            if (p[j - 1] == "*") next[j] = next[j - 1] || row[j];
            else next[j] = row[j - 1] && (p[j - 1] == "?" || EqualNoCase(p[j - 1], n[i - 1]));
        }
        row = std::move(next);
    }
    return row[p.size()];
}

void CheckNames(std::string_view bytes) {
    // Any bytes but the separator form a real name.
    std::string realName(bytes);
    for (char& c : realName)
        if (c == '/') c = '_';
    const std::string system = RealNameToSystem(realName);
    if (SystemNameToReal(system) != realName) std::abort();
    if (FileNamePart(system) != system && !realName.empty()) {
        // A name never holds a separator of the system form.
        std::abort();
    }
    if (const std::optional<std::string> real = SystemNameToReal(bytes)) {
        if (SystemNameToReal(RealNameToSystem(*real)) != real) std::abort();
    }
}

void CheckPath(std::string_view path) {
    if (!IsWellFormedUtf8(SystemPathToDisplay(path))) std::abort();
    const std::string_view file = FileNamePart(path), folder = FolderPart(path);
    if (file.size() > path.size() || folder.size() > path.size()) std::abort();
    if (folder.empty() != (file.size() == path.size())) std::abort();
    const std::string joined = JoinPath(folder, file);
    if (FileNamePart(joined) != file) std::abort();
    if (EndsWithSeparator(path) != (file.empty() && !path.empty())) std::abort();
    if (const std::optional<std::string> real = ToRealPath(JoinPath(Sandbox(), path))) {
        const std::string back = ToSystemPath(*real);
        if (ToRealPath(back) != real) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view path = input.substr(0, nul);
    const std::string_view pattern = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    CheckNames(path);
    CheckPath(path);
    if (MatchesWildcard(path, pattern) != ReferenceMatch(path, pattern)) std::abort();
    return 0;
}
