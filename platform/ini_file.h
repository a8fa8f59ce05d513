#pragma once
// INI files with the rules of the Windows profile functions, over CP932 bytes:
//  - section and key names match without regard to ASCII case (double-byte
//    characters compare exactly) and with spaces and tabs around them ignored;
//    the first matching section and key win;
//  - values lose the spaces and tabs around them, and a value enclosed in a
//    matching pair of ' or " loses the pair when read as a single value;
//  - lines starting with ';' are comments; a line with no '=' is a key without a
//    value (listed by GetSection, never returned as a value);
//  - lines end in LF or CR LF when read and in CR LF when written; lines the
//    writers do not touch are written back as they were.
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

class IniFile {
public:
    // Larger files are refused rather than read.
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    IniFile() = default;
    explicit IniFile(std::string_view text) { Parse(text); }

    void Parse(std::string_view text);
    std::string Serialize() const;

    // Reads a system (CP932) path. NotFound leaves an empty file in memory; on
    // TooLarge or Failed the contents are empty too and should not be saved over
    // the file.
    ReadStatus Load(std::string_view systemPath);
    // Replaces the file atomically; false when that failed (the old file stays).
    bool Save(std::string_view systemPath) const;
    // True once a write changed the text since Parse or Load.
    bool Changed() const { return changed_; }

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
    //  WriteString: value null deletes the key, key null deletes the section;
    //   false when section is null (all three null asks for a cache flush, which
    //   answers false, as Windows does). Line breaks in names and values end
    //   them, so a write can never add lines of its own.
    //  WriteSection: list holds "key=value" strings, each ended by NUL, then an
    //   empty string; it replaces the section's contents. A null list deletes it.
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
    bool WriteSectionLines(std::string_view section, const std::vector<std::string>& lines);

private:
    struct Range {
        size_t header, begin, end;  // header line, first and past-last content line
    };
    std::optional<Range> FindSection(std::string_view name) const;
    std::optional<size_t> FindKey(const Range& range, std::string_view key, bool bareToo) const;
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    void DeleteSection(std::string_view section);
    void Replace(size_t index, std::string text);
    void Insert(size_t index, std::string text);
    void Erase(size_t begin, size_t end);

    std::vector<std::string> lines_;
    bool changed_ = false;
};

// The number parse of GetPrivateProfileInt, for values read by other means.
int ParseProfileInt(std::string_view text, int defaultValue);

}  // namespace platform
