/*
 * Reads and writes parameter files. Each is profile text whose Header holds Description, the
 * optional System and NoDisp flags and SecNum, and whose numbered sections each list KeyNum, a
 * Check string of one type digit per key, and the keys. Parse indexes the text once through
 * ParamProfileText and fills the package of ParamSets; Text and WriteSection build output through
 * platform::IniFile. ParamCheck and ParamFileLabel then test the parsed package against expected
 * key values to pick a label.
 */
#include "generators/param_file.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/win_path.h"

namespace VQ {

namespace {

constexpr char kParamHeader[] = "Header";
// Limit applied to string values and to the description when they are read.
constexpr std::size_t kParamMaxStringBytes = 1023;

// Index 3 gives "Key0003"; larger indexes simply grow past four digits.
std::string ParamNumbered(const char* stem, std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04zu", stem, index);
    return name;
}

// A path with no real-path form counts as not a folder. The error_code overload keeps a failed
// query from throwing.
bool ParamPathIsFolder(const std::string& systemPath) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    std::error_code ec;
    return real && std::filesystem::is_directory(*real, ec);
}

// The file's bytes; false for a folder, a missing, unreadable or too large file.
bool ReadParamText(const std::string& systemPath, std::string& text) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    std::error_code ec;
    if (!real || std::filesystem::is_directory(*real, ec)) return false;
    platform::FileBytes file = platform::ReadFileLimited(*real, ParamFile::kMaxFileBytes);
    if (file.status != platform::ReadStatus::Ok) return false;
    text = std::move(file.bytes);
    return true;
}

// The number part of a profile value: blanks, sign and what follows.
std::string_view ParamNumberText(std::string_view text, bool& negative) {
    // One sign at most is taken: "  -12" gives negative and "12", while "--5" leaves "-5", which
    // ParseParamLong reads as 0.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return text.substr(i);
}

// The profile text read once: sections and keys by lower-case name, the
// first of each name winning, values trimmed and unquoted as the profile
// reader gives them; a key without '=' is listed but holds no value.
class ParamProfileText {
public:
    explicit ParamProfileText(std::string_view text) {
        Keys* current = nullptr;
        std::size_t pos = 0;
        while (pos < text.size()) {
            // A lone CR or a NUL ends a line too, so that no value holds one.
            std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = Trim(text.substr(pos, end - pos));
            pos = end + 1;
            // Lines starting with ';' are comments.
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                const std::size_t close = line.find(']');
                // A header without ']' is ignored, so the lines after it still go to the section
                // that was current before it.
                if (close == std::string_view::npos) continue;
                const auto [at, fresh] = sections_.try_emplace(Lower(Trim(line.substr(1, close - 1))));
                current = fresh ? &at->second : nullptr;  // a repeated section is never found
                continue;
            }
            if (!current) continue;
            const std::size_t eq = line.find('=');
            std::optional<std::string> value;
            // A key line without '=' gets no value; substr with npos then takes the whole line as
            // the key.
            if (eq != std::string_view::npos) value = Unquote(line.substr(eq + 1));
            // try_emplace keeps the first value of a repeated key.
            current->try_emplace(Lower(Trim(line.substr(0, eq))), std::move(value));
        }
    }
    std::optional<std::string> Value(std::string_view section, std::string_view key) const {
        const auto s = sections_.find(Lower(section));
        if (s == sections_.end()) return std::nullopt;
        const auto k = s->second.find(Lower(key));
        // A key listed without a value gives nullopt here even though HasKey reports it.
        return k == s->second.end() ? std::nullopt : k->second;
    }
    // Presence alone is what the flag keys mean, since they are written with empty values.
    bool HasKey(std::string_view section, std::string_view key) const {
        const auto s = sections_.find(Lower(section));
        return s != sections_.end() && s->second.count(Lower(key)) > 0;
    }
    // A missing or valueless key returns the fallback, as does text ParseProfileInt cannot read.
    std::int32_t Int(std::string_view section, std::string_view key, std::int32_t fallback) const {
        const std::optional<std::string> v = Value(section, key);
        return v ? platform::ParseProfileInt(*v, fallback) : fallback;
    }

private:
    using Keys = std::map<std::string, std::optional<std::string>>;
    static std::string_view Trim(std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        return t;
    }
    // "'abc'" gives abc; mismatched quotes such as "abc' stay as they are.
    static std::string Unquote(std::string_view t) {
        t = Trim(t);
        if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
            t = t.substr(1, t.size() - 2);
        return std::string(t);
    }
    // Only ASCII A to Z change; other bytes pass through as they are.
    static std::string Lower(std::string_view t) {
        std::string out(t);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::map<std::string, Keys> sections_;
};

// A missing key returns false, which fails the whole Parse; the value's type, already set from
// Check, picks how the text is read.
bool ReadParamValue(const ParamProfileText& ini, const std::string& section, std::size_t key, ParamValue& value) {
    const std::optional<std::string> text = ini.Value(section, ParamNumbered("Key", key));
    if (!text) return false;
    switch (value.type) {
        case ParamValue::kLong: value.longValue = ParseParamLong(*text); break;
        case ParamValue::kDouble: value.doubleValue = ParseParamDouble(*text); break;
        case ParamValue::kString: value.stringValue = text->substr(0, kParamMaxStringBytes); break;
    }
    return true;
}

// An unlisted type writes an empty value.
std::string ParamValueText(const ParamValue& v) {
    switch (v.type) {
        case ParamValue::kLong: return std::to_string(v.longValue);
        case ParamValue::kDouble: return FormatParamDouble(v.doubleValue);
        case ParamValue::kString: return v.stringValue;
    }
    return {};
}

}  // namespace

// Digits are read until the first non-digit, so "12ab" gives 12. The sum is kept unsigned, so
// "4294967297" wraps to 1 and "-2147483648" comes out as the 32-bit minimum.
std::int32_t ParseParamLong(std::string_view text) {
    bool negative = false;
    const std::string_view digits = ParamNumberText(text, negative);
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<std::uint32_t>(c - '0');  // wraps as the 32-bit read does
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The sign is stripped beforehand because from_chars takes no leading '+'. Unparseable text gives
// 0.0; an out-of-range value leaves value at 0.0, negated when signed.
double ParseParamDouble(std::string_view text) {
    bool negative = false;
    const std::string_view rest = ParamNumberText(text, negative);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() && ec != std::errc::result_out_of_range) return 0.0;
    static_cast<void>(end);
    return negative ? -value : value;
}

// Fifteen significant digits in general form: 0.1 gives "0.1" and 1e20 gives "1e+20".
std::string FormatParamDouble(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool ParamFile::Read(const std::string& systemPath) {
    std::string text;
    return ReadParamText(systemPath, text) && Parse(text);
}

bool ParamFile::Parse(std::string_view text) {
    // Oversized text fails before it is indexed.
    if (text.size() > kMaxFileBytes) return false;
    const ParamProfileText ini(text);
    // A missing SecNum counts as zero sections, which parses as an empty package. The header
    // fields are filled even when the checks below fail.
    sectionCount = ini.Int(kParamHeader, "SecNum", 0);
    system = ini.HasKey(kParamHeader, "System");
    noDisplay = ini.HasKey(kParamHeader, "NoDisp");
    description = ini.Value(kParamHeader, "Description").value_or(std::string()).substr(0, kParamMaxStringBytes);
    package.clear();
    if (sectionCount < 0 || sectionCount > kMaxSections) return false;
    for (std::int32_t i = 0; i < sectionCount; ++i) {
        package.emplace_back();
        const std::string section = ParamNumbered("Section", static_cast<std::size_t>(i));
        // A missing KeyNum becomes -1 and fails.
        const std::int32_t keys = ini.Int(section, "KeyNum", -1);
        if (keys < 0 || keys > kMaxKeys) return false;
        // A missing type list stands as the reader's default text, whose
        // letters count as integers.
        std::string check = ini.Value(section, "Check").value_or("PROFILE_ERROR_STRING");
        // Only the default text is cut to length: KeyNum 3 with no Check gives "PRO", three
        // integer keys. A Check that is present must match KeyNum exactly.
        if (!ini.Value(section, "Check") && check.size() > static_cast<std::size_t>(keys))
            check.resize(static_cast<std::size_t>(keys));
        if (check.size() != static_cast<std::size_t>(keys)) return false;
        ParamSet& set = package.back();
        for (std::size_t j = 0; j < check.size(); ++j) {
            // A non-digit counts as type 0; a digit above kString fails the parse.
            const int type = check[j] >= '0' && check[j] <= '9' ? check[j] - '0' : 0;
            if (type > ParamValue::kString) return false;
            set.push_back(ParamValue{static_cast<ParamValue::Type>(type), 0, 0.0, {}});
            if (!ReadParamValue(ini, section, j, set.back())) return false;
        }
    }
    return true;
}

// SecNum comes from the package size, not from sectionCount, so the text always matches the sets
// written.
std::string ParamFile::Text() const {
    platform::IniFile ini;
    ini.WriteValue(kParamHeader, "Description", description);
    if (system) ini.WriteValue(kParamHeader, "System", "");
    if (noDisplay) ini.WriteValue(kParamHeader, "NoDisp", "");
    ini.WriteValue(kParamHeader, "SecNum", std::to_string(package.size()));
    for (std::size_t i = 0; i < package.size(); ++i) {
        const std::string section = ParamNumbered("Section", i);
        const ParamSet& set = package[i];
        std::string check;
        // Each type becomes its digit, the inverse of the Check reading in Parse.
        for (const ParamValue& v : set) check += static_cast<char>('0' + v.type);
        ini.WriteValue(section, "KeyNum", std::to_string(set.size()));
        ini.WriteValue(section, "Check", check);
        for (std::size_t j = 0; j < set.size(); ++j) ini.WriteValue(section, ParamNumbered("Key", j), ParamValueText(set[j]));
    }
    return ini.Serialize();
}

// A folder is refused before anything is written; the text is re-read into an IniFile so its Save
// can write it.
bool ParamFile::Write(const std::string& systemPath) const {
    if (ParamPathIsFolder(systemPath)) return false;
    platform::IniFile ini(Text());
    return ini.Save(systemPath) == platform::IniError::None;
}

// Reads only the two Header flags; the object's own fields are left unchanged.
bool ParamFile::ReadHeaderFlags(const std::string& systemPath, bool& systemFlag, bool& noDisplayFlag) {
    std::string text;
    if (!ReadParamText(systemPath, text)) return false;
    const ParamProfileText ini(text);
    systemFlag = ini.HasKey(kParamHeader, "System");
    noDisplayFlag = ini.HasKey(kParamHeader, "NoDisp");
    return true;
}

// Rewrites one section of a file that already exists; an unreadable or missing file returns false,
// so it never creates one.
bool ParamFile::WriteSection(const std::string& systemPath, std::int32_t index, const ParamSet& set) {
    if (index < 0) return false;
    std::string text;
    if (!ReadParamText(systemPath, text)) return false;
    platform::IniFile ini(text);
    const std::string section = ParamNumbered("Section", static_cast<std::size_t>(index));
    // The old section is deleted first so that keys beyond the new KeyNum do not remain; the
    // Header's SecNum is not changed here.
    ini.DeleteSection(section);
    std::string check;
    for (const ParamValue& v : set) check += static_cast<char>('0' + v.type);
    ini.WriteValue(section, "KeyNum", std::to_string(set.size()));
    ini.WriteValue(section, "Check", check);
    for (std::size_t j = 0; j < set.size(); ++j) ini.WriteValue(section, ParamNumbered("Key", j), ParamValueText(set[j]));
    return ini.Save(systemPath) == platform::IniError::None;
}

namespace {

// Values of different types never match; doubles compare exactly.
bool ParamValuesEqual(const ParamValue& a, const ParamValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case ParamValue::kLong: return a.longValue == b.longValue;
        case ParamValue::kDouble: return a.doubleValue == b.doubleValue;
        case ParamValue::kString: return a.stringValue == b.stringValue;
    }
    return false;
}

}  // namespace

bool ParamCheck::Passes(const ParamFile& file) const {
    // With no expected values every file passes, even one with no sets.
    if (values.empty()) return true;
    for (const ParamSet& set : file.package) {
        bool all = true;
        // Every expected value must match the key named by keyIndexes[j] within one and the same
        // set. Example: values {5} with index {2} passes when some set's Key0002 is an integer 5.
        // A missing index counts as -1 and fails.
        for (std::size_t j = 0; j < values.size() && all; ++j) {
            const std::int32_t key = j < keyIndexes.size() ? keyIndexes[j] : -1;
            all = key >= 0 && static_cast<std::size_t>(key) < set.size() &&
                  ParamValuesEqual(set[static_cast<std::size_t>(key)], values[j]);
        }
        if (all) return true;
    }
    return false;
}

// No passing check gives noMatch, exactly one gives that check's name, and more than one gives
// several.
std::string ParamFileLabel(const ParamFile& file, const std::vector<ParamCheck>& checks, const std::string& noMatch,
                           const std::string& several) {
    const ParamCheck* passed = nullptr;
    int count = 0;
    for (const ParamCheck& check : checks) {
        if (!check.Passes(file)) continue;
        passed = &check;
        ++count;
    }
    if (count == 0) return noMatch;
    return count == 1 ? passed->name : several;
}

}  // namespace VQ
