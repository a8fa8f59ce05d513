/*
 * Maps CP932 system paths with '\\' separators onto the real UTF-8 file system and back, and runs
 * file operations through that mapping. Each name passes through RealNameToSystem or
 * SystemNameToReal. These keep characters that CP932 reads back exactly and turn all other bytes
 * into two-byte escape pairs under lead bytes 0xF0-0xF2. Paths are split only at separators found
 * at character starts, so a trail byte 0x5C never splits a name. ToRealPath resolves missing
 * components by an ASCII-case-blind search of each folder, ordered like Windows listings by
 * ListingKey, and each file operation converts its path through it first.
 */
#include "platform/win_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "platform/cp932.h"

namespace platform {

namespace {

constexpr unsigned char kEscapeLeadFirst = 0xF0;
constexpr unsigned char kEscapeLeadLast = 0xF2;
constexpr unsigned char kEscapeTrailFirst = 0x80;
// Three leads of 125 trail values give 375 slots, enough for every byte; byte 255 is 2*125+5, the
// pair F2 85.
constexpr unsigned kEscapeSpan = 125;  // trail bytes 0x80-0xFC

bool IsEscapeLead(unsigned char c) { return c >= kEscapeLeadFirst && c <= kEscapeLeadLast; }

// Byte b becomes lead 0xF0+b/125 and trail 0x80+b%125: the bytes of 'é', C3 A9 (195, 169), become
// F1 C6 F1 AC.
void AppendEscapedBytes(std::string& out, std::string_view bytes) {
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        out += static_cast<char>(kEscapeLeadFirst + b / kEscapeSpan);
        out += static_cast<char>(kEscapeTrailFirst + b % kEscapeSpan);
    }
}

// The CP932 form of one UTF-8 character, if it reads back as the same character
// and does not fall in the range reserved for escapes.
std::optional<std::string> ExactCp932(std::string_view character) {
    auto cp932 = Utf8ToCp932Strict(character);
    // A form starting with a reserved lead byte would be read back as an escape, so such
    // characters are escaped instead.
    if (!cp932 || cp932->empty() || IsEscapeLead(static_cast<unsigned char>((*cp932)[0])))
        return std::nullopt;
    auto back = Cp932ToUtf8Strict(*cp932);
    // The round trip rejects characters whose CP932 bytes decode to a different character; keeping
    // them would change the name on the way back.
    if (!back || *back != character) return std::nullopt;
    return cp932;
}

// Decodes one escape pair at pos into its byte; nullopt when the pair is not one.
std::optional<char> EscapedByte(std::string_view s, size_t pos) {
    // A lead byte at the very end has no trail and is not an escape. Callers pass only a lead in
    // 0xF0-0xF2.
    if (pos + 1 >= s.size()) return std::nullopt;
    unsigned lead = static_cast<unsigned char>(s[pos]);
    unsigned trail = static_cast<unsigned char>(s[pos + 1]);
    if (trail < kEscapeTrailFirst || trail >= kEscapeTrailFirst + kEscapeSpan) return std::nullopt;
    // Example: F0 AF gives 0*125+47, which is '/', and F2 FC gives 2*125+124 = 374, beyond a byte;
    // both are refused below.
    unsigned value = (lead - kEscapeLeadFirst) * kEscapeSpan + (trail - kEscapeTrailFirst);
    // No real name holds '/' or NUL: such escapes could only split or cut a path.
    if (value > 0xFF || value == '/' || value == 0) return std::nullopt;
    return static_cast<char>(value);
}

// Lengths must match first; then bytes compare one by one with only 'a'-'z' folded to 'A'-'Z'.
bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    // Real names are UTF-8 or raw bytes: only bytes below 0x80 are letters.
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

// Components of a path plus whether it began with a separator; parts view the input string and
// live only as long as it does.
struct SplitPath {
    bool absolute = false;
    std::vector<std::string_view> parts;
};

// Doubled or trailing separators give no empty parts, so "a\\\\b\\" splits into a and b.
SplitPath SplitSystemPath(std::string_view path) {
    SplitPath split;
    split.absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    size_t start = 0;
    // Stepping a whole CP932 character at a time keeps the trail byte 0x5C of a double-byte
    // character from being taken as '\\'. The max of 1 keeps the loop moving when the length is 0,
    // and i reaching size closes the last part.
    for (size_t i = 0; i <= path.size(); i += std::max<size_t>(Cp932CharLength(path, i), 1)) {
        if (i < path.size() && !IsSystemSeparator(path, i)) continue;
        if (i > start) split.parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return split;
}

// Real paths split on '/' byte by byte, since no byte of a multi-byte UTF-8 character is below
// 0x80.
SplitPath SplitRealPath(std::string_view path) {
    SplitPath split;
    split.absolute = !path.empty() && path[0] == '/';
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        if (i > start) split.parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return split;
}

bool RealExists(const std::string& path) {
    struct stat info;
    // lstat does not follow a final symbolic link, so a dangling link still counts as existing and
    // is not replaced by a case-blind match.
    return ::lstat(path.c_str(), &info) == 0;
}

char32_t DecodeUtf8(std::string_view s, size_t pos, size_t length) {
    // Masks keep the payload bits of a lead byte for lengths 1 to 4; length must be a nonzero
    // value from Utf8CharLength.
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(s[pos]) & kLeadMask[length];
    for (size_t i = 1; i < length; ++i) value = (value << 6) | (s[pos + i] & 0x3F);
    return value;
}

// Upper case of the letters CP932 can hold (ASCII, Latin-1, Greek, Cyrillic,
// Roman numerals, fullwidth), as the Windows file system folds them.
char32_t FoldForListing(char32_t c) {
    auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    // In these ranges lower case is upper case plus 0x20, so 'é' 0xE9 folds to 'É' 0xC9. The
    // division sign 0xF7 and final sigma 0x3C2 lie inside the ranges but have no capital 0x20
    // below, so they stay.
    if (in(U'a', U'z') || in(0xE0, 0xFE) || in(0x3B1, 0x3C9) || in(0x430, 0x44F)) {
        return (c == 0xF7 || c == 0x3C2) ? c : c - 0x20;
    }
    // Cyrillic 0x450-0x45F have their capitals 0x50 lower, at 0x400-0x40F.
    if (in(0x450, 0x45F)) return c - 0x50;
    // Small Roman numerals 0x2170-0x217F fold to 0x2160-0x216F.
    if (in(0x2170, 0x217F)) return c - 0x10;
    if (in(0xFF41, 0xFF5A)) return c - 0x20;
    // The capital of ÿ lies outside Latin-1, at 0x178.
    if (c == 0xFF) return 0x178;
    return c;
}

// A folder lists in the order of its names' UTF-16 code units with letters
// folded to upper case. Bytes that are not UTF-8 sort as lone low surrogates.
std::u16string ListingKey(std::string_view realName) {
    std::u16string key;
    for (size_t i = 0; i < realName.size();) {
        size_t length = Utf8CharLength(realName, i);
        if (length == 0) {
            // Invalid byte b becomes 0xDC00+b, so 0xFF gives 0xDCFF: after kanji and the lead
            // surrogate D83D of an emoji, and before fullwidth 'Ａ' at 0xFF21.
            key += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(realName[i++]));
            continue;
        }
        char32_t c = FoldForListing(DecodeUtf8(realName, i, length));
        i += length;
        if (c < 0x10000) {
            key += static_cast<char16_t>(c);
        } else {
            // Characters above U+FFFF become surrogate pairs, so U+1F600 gives D83D DE00 and sorts
            // below 0xE000-0xFFFF, as UTF-16 order does.
            key += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            key += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return key;
}

bool ListingLess(std::string_view realA, std::string_view realB) {
    std::u16string a = ListingKey(realA), b = ListingKey(realB);
    // Equal keys such as "Env" and "env" fall back to raw bytes, so "Env" (0x45) comes first; this
    // makes the order total and the sort repeatable.
    return a != b ? a < b : realA < realB;
}

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

DirHandle OpenFolder(const std::string& realFolder) {
    // An empty folder means the current directory, the folder of a relative path's first name; the
    // deleter closes the stream on every return.
    return DirHandle(::opendir(realFolder.empty() ? "." : realFolder.c_str()), ::closedir);
}

bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The entry of realFolder equal to name but for ASCII case; the first in
// listing order when there are several.
std::optional<std::string> FindNoCase(const std::string& realFolder, std::string_view name) {
    DirHandle folder = OpenFolder(realFolder);
    if (!folder) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* entry = ::readdir(folder.get())) {
        if (IsDots(entry->d_name) || !AsciiEqualNoCase(entry->d_name, name)) continue;
        // Every entry is scanned instead of stopping at the first match, since readdir gives no
        // particular order.
        if (!best || ListingLess(entry->d_name, *best)) best = entry->d_name;
    }
    return best;
}

// Appends in place: paths are built a name at a time, and copying the
// folder for each name made long paths cost the square of their length.
void AppendReal(std::string& path, std::string_view name) {
    // No '/' is added after an empty start or after the root "/", so paths never hold "//".
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
}

std::string JoinReal(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    AppendReal(joined, name);
    return joined;
}

// Builds the path one name at a time. After the first name found neither exactly nor case-blind,
// later names are appended as given, so a file about to be created keeps the caller's spelling:
// "env\\New.INI" beside folder Env gives "Env/New.INI".
std::string ResolveNoCase(bool absolute, const std::vector<std::string>& names) {
    std::string current = absolute ? "/" : "";
    bool parentExists = true;
    for (const std::string& name : names) {
        const std::size_t folderLength = current.size();
        AppendReal(current, name);
        // '.' and '..' are never looked up; they are kept and the next name is searched relative
        // to them.
        const bool special = name == "." || name == "..";
        // Nothing longer than the system's limit exists.
        if (current.size() >= PATH_MAX) parentExists = false;
        if (parentExists && !special && !RealExists(current)) {
            // The folder is copied out before current is cut back, since FindNoCase must read it
            // while current is rewritten.
            const std::string folder = current.substr(0, folderLength);
            if (auto match = FindNoCase(folder, name)) {
                current.resize(folderLength);
                AppendReal(current, *match);
            } else {
                parentExists = false;
            }
        }
    }
    return current;
}

bool IsFolderEntry(const std::string& realFolder, const dirent* entry) {
    // d_type answers without a system call. Unknown types and symbolic links need stat, which
    // follows the link, so a link to a folder counts as a folder.
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat info;
    return ::stat(JoinReal(realFolder, entry->d_name).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = Utf8CharLength(bytes, i);
        // Each byte that starts no valid UTF-8 character becomes its own U+FFFD.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

size_t LastSeparator(std::string_view path) {
    size_t found = std::string_view::npos;
    // Only separators at character starts count; in 表 (95 5C) the 5C is a trail byte and is
    // stepped over.
    for (size_t i = 0; i < path.size(); i += Cp932CharLength(path, i)) {
        if (IsSystemSeparator(path, i)) found = i;
    }
    return found;
}

}  // namespace

std::string RealNameToSystem(std::string_view realName) {
    std::string out;
    for (size_t i = 0; i < realName.size();) {
        size_t length = Utf8CharLength(realName, i);
        std::string_view character = realName.substr(i, length ? length : 1);
        // ASCII other than '\\' passes unchanged; a backslash is escaped (F0 DC), since the system
        // form would split on it.
        if (length == 1 && character[0] != '\\') {
            out += character[0];
        } else if (auto cp932 = length > 1 ? ExactCp932(character) : std::nullopt) {
            out += *cp932;
        } else {
            AppendEscapedBytes(out, character);
        }
        // character.size() is 1 for an invalid byte, so each stray byte is escaped on its own.
        i += character.size();
    }
    return out;
}

std::optional<std::string> SystemNameToReal(std::string_view systemName) {
    std::string out;
    size_t runStart = 0;
    // Converts the pending run of ordinary bytes, from runStart to end, in one strict call; false
    // when it is not valid CP932.
    auto flushRun = [&](size_t end) {
        if (end == runStart) return true;
        auto utf8 = Cp932ToUtf8Strict(systemName.substr(runStart, end - runStart));
        if (utf8) out += *utf8;
        return utf8.has_value();
    };
    for (size_t i = 0; i < systemName.size(); i += Cp932CharLength(systemName, i)) {
        // Stepping by character tests only lead bytes, so a trail byte in 0xF0-0xF2 is never read
        // as an escape.
        if (!IsEscapeLead(static_cast<unsigned char>(systemName[i]))) continue;
        auto byte = EscapedByte(systemName, i);
        // The run before the escape is flushed first so the output keeps input order; a bad escape
        // or a bad run fails the whole name.
        if (!byte || !flushRun(i)) return std::nullopt;
        out += *byte;
        runStart = i + 2;
    }
    // Flushes the bytes after the last escape, or the whole name when it had none.
    if (!flushRun(systemName.size())) return std::nullopt;
    return out;
}

std::optional<std::string> ToRealPath(std::string_view systemPath) {
    // A NUL would end the C string handed to system calls, silently dropping the rest of the path.
    if (systemPath.find('\0') != std::string_view::npos) return std::nullopt;
    SplitPath split = SplitSystemPath(systemPath);
    std::vector<std::string> names;
    std::string exact = split.absolute ? "/" : "";
    for (std::string_view part : split.parts) {
        auto name = SystemNameToReal(part);
        if (!name) return std::nullopt;
        AppendReal(exact, *name);
        names.push_back(std::move(*name));
    }
    // The exact spelling is tried first, so it wins whenever it exists. An empty result is a
    // relative path with no components.
    if (exact.empty() || RealExists(exact)) return exact;
    return ResolveNoCase(split.absolute, names);
}

std::string ToSystemPath(std::string_view realPath) {
    SplitPath split = SplitRealPath(realPath);
    // Root becomes a leading '\\'; the split has already dropped empty components from doubled
    // '/'.
    std::string out = split.absolute ? "\\" : "";
    for (size_t i = 0; i < split.parts.size(); ++i) {
        if (i > 0) out += kSystemSeparator;
        out += RealNameToSystem(split.parts[i]);
    }
    return out;
}

std::string SystemPathToDisplay(std::string_view systemPath) {
    SplitPath split = SplitSystemPath(systemPath);
    std::string out = split.absolute ? "/" : "";
    for (size_t i = 0; i < split.parts.size(); ++i) {
        if (i > 0) out += '/';
        auto real = SystemNameToReal(split.parts[i]);
        // A component that does not decode is read as plain CP932 instead; the tests show "a\x81"
        // coming out as 'a' and U+FFFD.
        out += real ? ValidUtf8(*real) : Cp932ToUtf8(split.parts[i]);
    }
    return out;
}

bool IsSystemSeparator(std::string_view path, size_t pos) {
    return pos < path.size() && (path[pos] == '\\' || path[pos] == '/');
}

bool EndsWithSeparator(std::string_view path) {
    size_t last = LastSeparator(path);
    // True only when a character-start separator is the last byte, so a name ending in the trail
    // byte 5C of 表 does not count.
    return last != std::string_view::npos && last + 1 == path.size();
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    while (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.remove_prefix(1);
    // No separator goes after an empty folder, so JoinPath("", "x") is "x"; the leading separators
    // of name were stripped above.
    if (!out.empty() && !EndsWithSeparator(out)) out += kSystemSeparator;
    out += name;
    return out;
}

const char* ConfineErrorText(ConfineError error) {
    switch (error) {
        case ConfineError::None: return "no error";
        case ConfineError::Empty: return "the name is empty";
        case ConfineError::Nul: return "the name holds a NUL byte";
        case ConfineError::Absolute: return "the name is an absolute path";
        case ConfineError::Drive: return "the name starts with a drive letter";
        case ConfineError::Parent: return "the name climbs out of its folder with '..'";
        case ConfineError::Invalid: return "the name is not valid CP932 or holds a broken escape";
    }
    return "unknown error";
}

std::optional<std::string> JoinConfined(std::string_view folder, std::string_view name,
                                        ConfineError* error) {
    auto refuse = [error](ConfineError why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Cleared first, so a caller's earlier value never survives a successful join.
    if (error) *error = ConfineError::None;
    if (name.empty()) return refuse(ConfineError::Empty);
    if (name.find('\0') != std::string_view::npos) return refuse(ConfineError::Nul);
    // This also refuses a network path such as "\\\\server\\share".
    if (IsSystemSeparator(name, 0)) return refuse(ConfineError::Absolute);
    const bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    // Only a letter followed by ':' in the first two bytes counts; "ab:c" passes as a plain name.
    if (letter && name.size() >= 2 && name[1] == ':') return refuse(ConfineError::Drive);
    // Each component as the file system will see it, escapes decoded.
    for (std::string_view part : SplitSystemPath(name).parts) {
        auto real = SystemNameToReal(part);
        if (!real) return refuse(ConfineError::Invalid);
        // Comparing decoded names catches ".." spelled as escapes (F0 AE F0 AE), which the file
        // system would see as "..".
        if (*real == "..") return refuse(ConfineError::Parent);
    }
    // The name is joined as given, with escapes and '/' intact; ToRealPath decodes it when the
    // path is used.
    return JoinPath(folder, name);
}

std::string_view FileNamePart(std::string_view path) {
    size_t last = LastSeparator(path);
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string_view FolderPart(std::string_view path) {
    size_t last = LastSeparator(path);
    if (last == std::string_view::npos) return {};
    // A separator at position 0 keeps the root, so FolderPart("\\b") is "\\" rather than empty.
    return path.substr(0, last == 0 ? 1 : last);
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    // As on Windows, "*.*" also matches names without a dot.
    if (pattern == "*.*") pattern = "*";
    // Classic greedy match with one back-tracking point for the last '*'.
    size_t n = 0, p = 0;
    size_t starP = std::string_view::npos, starN = 0;
    // One CP932 character, so '?' takes both bytes of a double-byte character; past the end of the
    // pattern the unit is empty.
    auto unit = [](std::string_view s, size_t i) { return s.substr(i, Cp932CharLength(s, i)); };
    while (n < name.size()) {
        std::string_view pu = unit(pattern, p), nu = unit(name, n);
        if (pu == "*") {
            starP = p++;
            starN = n;
        } else if (!pu.empty() && (pu == "?" || EqualNoCase(pu, nu))) {
            p += pu.size();
            n += nu.size();
        } else if (starP != std::string_view::npos) {
            // The last '*' takes one more name character and matching resumes just after it. For
            // "aXbXc" with "*b*c", the first star grows over "aX", 'b' matches, and the second
            // star takes the "X" before 'c'.
            p = starP + 1;
            starN += unit(name, starN).size();
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<FolderEntry> ListFolder(std::string_view systemFolder, std::string_view pattern) {
    // Real names are kept beside the entries because the sort orders by them, not by the system
    // form.
    std::vector<std::pair<std::string, FolderEntry>> found;  // real name, entry
    auto real = ToRealPath(systemFolder);
    DirHandle folder = OpenFolder(real ? *real : std::string());
    // Empty when the path does not convert or does not open as a folder, which includes a plain
    // file.
    if (!real || !folder) return {};
    while (dirent* entry = ::readdir(folder.get())) {
        if (IsDots(entry->d_name)) continue;
        std::string name = RealNameToSystem(entry->d_name);
        // The pattern is matched against the system form that callers see.
        if (!MatchesWildcard(name, pattern)) continue;
        found.push_back({entry->d_name, {std::move(name), IsFolderEntry(*real, entry)}});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return ListingLess(a.first, b.first); });
    std::vector<FolderEntry> entries;
    for (auto& item : found) entries.push_back(std::move(item.second));
    return entries;
}

bool PathExists(std::string_view systemPath) {
    auto real = ToRealPath(systemPath);
    struct stat info;
    // stat follows links, so a dangling link does not exist here, though ToRealPath treats it as
    // existing. An empty real path, a relative path with no names, is refused.
    return real && !real->empty() && ::stat(real->c_str(), &info) == 0;
}

bool IsFolder(std::string_view systemPath) {
    auto real = ToRealPath(systemPath);
    struct stat info;
    return real && !real->empty() && ::stat(real->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolders(std::string_view systemPath) {
    auto real = ToRealPath(systemPath);
    if (!real || real->empty()) return false;
    // Searching from 1 skips the root slash of an absolute path; the last pass, with slash at
    // npos, creates the whole path.
    for (size_t slash = real->find('/', 1); ; slash = real->find('/', slash + 1)) {
        std::string prefix = real->substr(0, slash);
        // EEXIST is accepted for any prefix, even a file; a mkdir below that file then fails, and
        // the final IsFolder catches a file in the last place.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return IsFolder(systemPath);
}

bool RemoveFile(std::string_view systemPath) {
    auto real = ToRealPath(systemPath);
    // unlink removes files and links but not folders.
    return real && !real->empty() && ::unlink(real->c_str()) == 0;
}

FileBytes ReadSystemFile(std::string_view systemPath, size_t maxBytes) {
    auto real = ToRealPath(systemPath);
    // A path that does not convert, or names nothing, reports NotFound without touching the disk.
    if (!real || real->empty()) return FileBytes{ReadStatus::NotFound, {}};
    return ReadFileLimited(*real, maxBytes);
}

bool WriteSystemFile(std::string_view systemPath, std::string_view bytes) {
    auto real = ToRealPath(systemPath);
    return real && !real->empty() && WriteFileAtomically(*real, bytes);
}

}  // namespace platform
