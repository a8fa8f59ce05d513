#pragma once
// INI files with the rules of the Windows profile functions, over CP932 bytes:
//  - section and key names match without regard to ASCII case (double-byte
//    characters compare exactly) and with spaces and tabs around them ignored;
//    the first matching section and key win;
//  - values lose the spaces and tabs around them, and a value enclosed in a
//    matching pair of ' or " loses the pair when read as a single value;
//  - lines starting with ';' are comments; a line with no '=' is a key without a
//    value (listed by GetSection, never returned as a value);
//  - lines end in LF or CR LF; lines the writers add end in CR LF, and every
//    line a writer does not touch keeps its bytes and its line break.
// What a writer stores reads back as written: names and values the reader would
// take for something else are refused (LastError says why), and a value whose
// outer blanks or quotes the reader would strip is stored inside a pair of
// double quotes, so GetString gives it back whole.
// Every operation costs time linear in the size of the text.
// IniFile holds one file's text in memory; private_profile.h has the
// file-per-call functions built on it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace platform {

// Why a write or save answered false.
enum class IniError {
    None,
    NoFile,      // no file name was given
    NoSection,   // no section name was given
    BadSection,  // empty, holds CR, LF or NUL, or would read back as another line
    BadKey,      // empty, holds CR, LF, NUL or '=', starts with ';' or '['
    BadValue,    // holds CR, LF or NUL
    TooLarge,    // the text would pass IniFile::kMaxFileBytes
    Unreadable,  // the file exists but cannot be read, so it is not written over
    SaveFailed,  // the file could not be replaced; the old one stays
};
// A sentence saying what went wrong, for logs and messages.
const char* IniErrorText(IniError error);

class IniFile {
public:
    // Larger files are refused rather than read, and no write makes a file larger.
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    IniFile() = default;
    explicit IniFile(std::string_view text) { Parse(text); }

    // Takes the text as it is; Serialize gives it back with the writers' changes.
    void Parse(std::string_view text);
    const std::string& Serialize() const { return text_; }

    // Reads a system (CP932) path. NotFound leaves an empty file in memory; on
    // TooLarge or Failed the contents are empty too and should not be saved over
    // the file.
    ReadStatus Load(std::string_view systemPath);
    // Replaces the file atomically: None, TooLarge (nothing written) or
    // SaveFailed (the old file stays).
    IniError Save(std::string_view systemPath) const;
    // True once a write changed the text since Parse or Load.
    bool Changed() const { return changed_; }
    // Why the last write answered false; None after one that succeeded.
    IniError LastError() const { return error_; }

    // The Windows buffer forms. Null pointers mean what they mean there:
    //  GetString: section null lists section names, key null lists the keys of
    //   the section (each name followed by NUL, the list by one more NUL); a null
    //   default is "", and trailing blanks of the default are dropped. Returns the
    //   bytes copied without the final NUL; a value cut to fit returns size - 1,
    //   a cut list size - 2 (the last name cut and followed by two NULs).
    //   Cutting is by bytes and may split a double-byte character.
    //  GetInt: optional sign, decimal digits or "0x" and hex digits, up to the
    //   first other character, wrapping as a 32-bit value; the default when the
    //   key is missing or no digit follows.
    //  GetSection: "key=value" strings (quotes kept), NUL-separated as above.
    //  WriteString: value null deletes the key (every copy in the section), key
    //   null deletes the section (every copy); false when section is null (all
    //   three null asks for a cache flush, which answers false, as Windows does),
    //   for a name or value that cannot be stored, and when the text would pass
    //   kMaxFileBytes. Names lose their outer blanks, as lookups ignore them.
    //  WriteSection: list holds "key=value" strings in the file's own form (as
    //   GetSection gives them; quotes are the caller's), each ended by NUL, then
    //   an empty string; it replaces the section's contents. A null list deletes
    //   it. False, with nothing changed, when any line cannot be stored.
    uint32_t GetString(const char* section, const char* key, const char* defaultValue,
                       char* buffer, uint32_t size) const;
    int GetInt(const char* section, const char* key, int defaultValue) const;
    uint32_t GetSection(const char* section, char* buffer, uint32_t size) const;
    uint32_t GetSectionNames(char* buffer, uint32_t size) const;
    bool WriteString(const char* section, const char* key, const char* value);
    bool WriteSection(const char* section, const char* list);

    // The same rules with std::string results.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    std::vector<std::string> SectionLines(std::string_view section) const;
    bool WriteValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    bool WriteSectionLines(std::string_view section, const std::vector<std::string>& lines);

private:
    struct Range {
        size_t header, begin, end;  // offsets: header line, first content line, past the last
    };
    std::optional<Range> FindSection(std::string_view name) const;
    // The offset of the first line of the range whose key is key.
    std::optional<size_t> FindKey(const Range& range, std::string_view key, bool bareToo) const;
    // Replaces bytes [begin, end) with whole lines (each ended by CR LF); false
    // with TooLarge when the result would pass the limit.
    bool Splice(size_t begin, size_t end, std::string_view lines);
    // Keeps the text outside the given ranges (sorted, disjoint).
    bool EraseRanges(const std::vector<std::pair<size_t, size_t>>& ranges);
    bool Fail(IniError error);

    std::string text_;
    bool changed_ = false;
    IniError error_ = IniError::None;
};

// The default a string read gives for a missing key: trailing blanks stripped.
std::string_view DefaultProfileText(const char* defaultValue);

// The number parse of GetPrivateProfileInt, for values read by other means.
int ParseProfileInt(std::string_view text, int defaultValue);

}  // namespace platform
