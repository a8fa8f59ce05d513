#include "platform/ini_file.h"

#include <algorithm>
#include <cstring>

#include "platform/cp932.h"
#include "platform/win_path.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A name or value given to a writer ends at its first line break.
std::string_view OneLine(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

struct ParsedLine {
    enum Kind { Blank, Comment, Section, Entry, Bare } kind = Blank;
    std::string_view name;
    std::string_view value;
};

ParsedLine ParseLine(std::string_view raw) {
    std::string_view line = Trim(raw);
    ParsedLine parsed;
    if (line.empty()) return parsed;
    if (line[0] == ';') {
        parsed.kind = ParsedLine::Comment;
        return parsed;
    }
    if (line[0] == '[') {
        size_t close = FindLastCp932Char(line, ']');
        if (close != std::string_view::npos) {
            parsed.kind = ParsedLine::Section;
            parsed.name = Trim(line.substr(1, close - 1));
            return parsed;
        }
    }
    size_t equals = line.find('=');  // '=' is never a trail byte
    if (equals == std::string_view::npos) {
        parsed.kind = ParsedLine::Bare;
        parsed.name = line;
        return parsed;
    }
    parsed.kind = ParsedLine::Entry;
    parsed.name = Trim(line.substr(0, equals));
    parsed.value = Trim(line.substr(equals + 1));
    return parsed;
}

std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    size_t count = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), count);
    buffer[count] = 0;
    return static_cast<uint32_t>(count);
}

// Names each ended by NUL, then one more NUL; a list that does not fit is cut
// to size - 2 bytes and ended by two NULs.
uint32_t CopyList(const std::vector<std::string>& items, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::string joined;
    for (const std::string& item : items) {
        joined += item;
        joined += '\0';
    }
    if (joined.size() + 1 <= size) {
        std::memcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = 0;
        if (joined.empty()) buffer[1] = 0;
        return static_cast<uint32_t>(joined.size());
    }
    std::memcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

std::string_view DefaultText(const char* defaultValue) {
    std::string_view text = defaultValue ? defaultValue : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "key=value" as written by the writers: the name trimmed, the value without
// leading blanks (its trailing blanks stay, as Windows writes them).
std::string EntryText(std::string_view key, std::string_view value) {
    value = OneLine(value);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return std::string(key) + "=" + std::string(value);
}

std::string NormalizedSectionLine(std::string_view line) {
    line = OneLine(line);
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::string(Trim(line));
    return EntryText(Trim(line.substr(0, equals)), line.substr(equals + 1));
}

std::vector<std::string> SplitNulList(const char* list) {
    std::vector<std::string> items;
    for (const char* p = list; *p; p += std::strlen(p) + 1) items.emplace_back(p);
    return items;
}

}  // namespace

void IniFile::Parse(std::string_view text) {
    lines_.clear();
    changed_ = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        start = end + 1;
    }
}

std::string IniFile::Serialize() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

ReadStatus IniFile::Load(std::string_view systemPath) {
    FileBytes file = ReadSystemFile(systemPath, kMaxFileBytes);
    Parse(file.status == ReadStatus::Ok ? std::string_view(file.bytes) : std::string_view());
    return file.status;
}

bool IniFile::Save(std::string_view systemPath) const {
    return WriteSystemFile(systemPath, Serialize());
}

std::optional<IniFile::Range> IniFile::FindSection(std::string_view name) const {
    name = Trim(name);
    for (size_t i = 0; i < lines_.size(); ++i) {
        ParsedLine line = ParseLine(lines_[i]);
        if (line.kind != ParsedLine::Section || line.name.empty() || !EqualNoCase(line.name, name))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && ParseLine(lines_[end]).kind != ParsedLine::Section) ++end;
        return Range{i, i + 1, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::FindKey(const Range& range, std::string_view key,
                                       bool bareToo) const {
    key = Trim(key);
    for (size_t i = range.begin; i < range.end; ++i) {
        ParsedLine line = ParseLine(lines_[i]);
        bool candidate = line.kind == ParsedLine::Entry || (bareToo && line.kind == ParsedLine::Bare);
        if (candidate && EqualNoCase(line.name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    if (Trim(key).empty()) return std::nullopt;
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    auto index = FindKey(*range, key, false);
    if (!index) return std::nullopt;
    return std::string(StripQuotes(ParseLine(lines_[*index]).value));
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const std::string& raw : lines_) {
        ParsedLine line = ParseLine(raw);
        if (line.kind == ParsedLine::Section && !line.name.empty()) names.emplace_back(line.name);
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    auto range = FindSection(section);
    for (size_t i = range ? range->begin : 0; range && i < range->end; ++i) {
        ParsedLine line = ParseLine(lines_[i]);
        if (line.kind == ParsedLine::Entry) names.emplace_back(line.name);
    }
    return names;
}

std::vector<std::string> IniFile::SectionLines(std::string_view section) const {
    std::vector<std::string> result;
    auto range = FindSection(section);
    for (size_t i = range ? range->begin : 0; range && i < range->end; ++i) {
        ParsedLine line = ParseLine(lines_[i]);
        if (line.kind == ParsedLine::Entry)
            result.push_back(std::string(line.name) + "=" + std::string(line.value));
        else if (line.kind == ParsedLine::Bare)
            result.emplace_back(line.name);
    }
    return result;
}

uint32_t IniFile::GetString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, uint32_t size) const {
    if (!section) return CopyList(SectionNames(), buffer, size);
    if (!key) return CopyList(KeyNames(section), buffer, size);
    auto value = Value(section, key);
    return CopyValue(value ? std::string_view(*value) : DefaultText(defaultValue), buffer, size);
}

int IniFile::GetInt(const char* section, const char* key, int defaultValue) const {
    if (!section || !key) return defaultValue;
    auto value = Value(section, key);
    return value ? ParseProfileInt(*value, defaultValue) : defaultValue;
}

uint32_t IniFile::GetSection(const char* section, char* buffer, uint32_t size) const {
    return CopyList(section ? SectionLines(section) : std::vector<std::string>(), buffer, size);
}

uint32_t IniFile::GetSectionNames(char* buffer, uint32_t size) const {
    return CopyList(SectionNames(), buffer, size);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    if (!section) return false;
    if (!key) DeleteSection(section);
    else if (!value) DeleteKey(section, key);
    else SetValue(section, key, value);
    return true;
}

bool IniFile::WriteSection(const char* section, const char* list) {
    if (!section) return false;
    if (!list) {
        DeleteSection(section);
        return true;
    }
    return WriteSectionLines(section, SplitNulList(list));
}

bool IniFile::WriteSectionLines(std::string_view section, const std::vector<std::string>& lines) {
    section = Trim(OneLine(section));
    auto range = FindSection(section);
    if (!range) {
        Insert(lines_.size(), "[" + std::string(section) + "]");
        range = Range{lines_.size() - 1, lines_.size(), lines_.size()};
    }
    // Blank lines before the next section stay, to keep the file's layout.
    size_t contentEnd = range->end;
    while (contentEnd > range->begin && Trim(lines_[contentEnd - 1]).empty()) --contentEnd;
    Erase(range->begin, contentEnd);
    size_t at = range->begin;
    for (const std::string& line : lines) {
        std::string text = NormalizedSectionLine(line);
        if (!text.empty()) Insert(at++, std::move(text));
    }
    return true;
}

void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(OneLine(section));
    key = Trim(OneLine(key));
    auto range = FindSection(section);
    if (!range) {
        Insert(lines_.size(), "[" + std::string(section) + "]");
        Insert(lines_.size(), EntryText(key, value));
        return;
    }
    if (auto index = FindKey(*range, key, true)) {
        // The key keeps the spelling it has in the file.
        Replace(*index, EntryText(ParseLine(lines_[*index]).name, value));
        return;
    }
    size_t at = range->begin;
    for (size_t i = range->begin; i < range->end; ++i) {
        auto kind = ParseLine(lines_[i]).kind;
        if (kind == ParsedLine::Entry || kind == ParsedLine::Bare) at = i + 1;
    }
    Insert(at, EntryText(key, value));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    // Every copy goes, so that no duplicate further down surfaces afterwards.
    while (auto range = FindSection(section)) {
        auto index = FindKey(*range, key, true);
        if (!index) return;
        Erase(*index, *index + 1);
    }
}

void IniFile::DeleteSection(std::string_view section) {
    while (auto range = FindSection(section)) Erase(range->header, range->end);
}

void IniFile::Replace(size_t index, std::string text) {
    if (lines_[index] == text) return;
    lines_[index] = std::move(text);
    changed_ = true;
}

void IniFile::Insert(size_t index, std::string text) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(text));
    changed_ = true;
}

void IniFile::Erase(size_t begin, size_t end) {
    if (begin >= end) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    changed_ = true;
}

int ParseProfileInt(std::string_view text, int defaultValue) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
        defaultValue = 0;  // the '0' before the 'x' is already a digit
    }
    uint32_t value = 0;
    bool anyDigit = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else break;
        value = value * base + digit;  // wraps like the 32-bit original
        anyDigit = true;
    }
    if (!anyDigit) return defaultValue;
    return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace platform
