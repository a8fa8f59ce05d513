/*
 * Keeps one INI file as a single byte string and answers every read and write by scanning that
 * text line by line, with no separate parsed model. LineAt walks lines by offset and ParseLine
 * classifies each trimmed line; FindSection and FindKey turn names into byte offsets. Writers
 * check names and values first so that what they store reads back as written, then change the text
 * only through Splice (insert or replace) or EraseRanges (cut), both of which set changed_.
 * Refusals return false through Fail, which records the reason in error_. The buffer-form getters
 * build string lists and copy them out with CopyValue and CopyList.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/cp932.h"
#include "platform/win_path.h"

namespace platform {

namespace {

// CR counts as a blank, so a stray CR at either edge of a line is trimmed like a space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

struct ParsedLine {
    enum Kind { Blank, Comment, Section, Entry, Bare } kind = Blank;
    std::string_view name;
    std::string_view value;
};

// The order matters: comment, then section, then entry. A '[' line with no ']' falls through, so
// "[abc" becomes a bare key named "[abc".
ParsedLine ParseLine(std::string_view raw) {
    std::string_view line = Trim(raw);
    ParsedLine parsed;
    if (line.empty()) return parsed;
    if (line[0] == ';') {
        parsed.kind = ParsedLine::Comment;
        return parsed;
    }
    if (line[0] == '[') {
        // The last ']' closes the name and any text after it is ignored, so "[a]b]" names "a]b".
        size_t close = FindLastCp932Char(line, ']');
        if (close != std::string_view::npos) {
            parsed.kind = ParsedLine::Section;
            parsed.name = Trim(line.substr(1, close - 1));
            return parsed;
        }
    }
    // The split is at the first '=', so "a=b=c" has the name "a" and the value "b=c".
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

// Only a matching outer pair goes. A single quote character, or "x' with mismatched ends, is
// returned unchanged.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A null buffer or zero size copies nothing. Otherwise the value is cut to size - 1 bytes, so
// "hello" in a buffer of 4 gives "hel" and returns 3.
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
    // The list fits when it and the final NUL fit: "ab\0c\0" is 5 bytes, so with size 6 it is
    // copied whole and 5 is returned.
    if (joined.size() + 1 <= size) {
        std::memcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = 0;
        // An empty list still needs two NULs. size is at least 2 here.
        if (joined.empty()) buffer[1] = 0;
        return static_cast<uint32_t>(joined.size());
    }
    // With size 4, "ab\0c\0" becomes "ab\0\0" and the call returns 2.
    std::memcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// The loop stops at the first empty string, which is the terminator, so a list that starts with an
// empty string gives no items.
std::vector<std::string> SplitNulList(const char* list) {
    std::vector<std::string> items;
    for (const char* p = list; *p; p += std::strlen(p) + 1) items.emplace_back(p);
    return items;
}

std::string Concat(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (std::string_view part : parts) joined += part;
    return joined;
}

// One line of the text: where it starts, its bytes without the line break, and
// where the next line starts.
struct TextLine {
    size_t begin;
    std::string_view content;
    size_t next;
};

// pos must be a line start. The last line may lack '\n', in which case next is text.size(). The
// content drops the LF and then one CR.
TextLine LineAt(std::string_view text, size_t pos) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view content = text.substr(pos, next - pos);
    if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    return {pos, content, next};
}

bool HasLineBreakOrNul(std::string_view s) {
    // The explicit length of 3 puts the NUL in the set; a plain literal would end before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A trimmed key the reader finds again: one that does not read as a comment, a
// section or a key cut short at its own '='.
IniError CheckKey(std::string_view key) {
    // The reader splits at the first '=', so a key "a=b" would read back as "a". A leading ';' or
    // '[' would make the line a comment or a section header.
    if (key.empty() || HasLineBreakOrNul(key) || key.find('=') != std::string_view::npos ||
        key[0] == ';' || key[0] == '[') {
        return IniError::BadKey;
    }
    return IniError::None;
}

// A trimmed section name whose header line reads back as that name: a name
// ending in a lone lead byte would swallow the closing ']'.
IniError CheckSection(std::string_view name) {
    if (name.empty() || HasLineBreakOrNul(name)) return IniError::BadSection;
    // The name is accepted only if the parser gives it back exactly from the header built here, so
    // every name the reader would misread is refused.
    const std::string text = Concat({"[", name, "]"});
    ParsedLine header = ParseLine(text);
    if (header.kind != ParsedLine::Section || header.name != name) return IniError::BadSection;
    return IniError::None;
}

// The value as stored: inside double quotes when the reader would otherwise
// strip its outer blanks or an outer pair of quotes.
std::string StoredValue(std::string_view value) {
    // For example, " a" is stored as "\" a\"", and "'x'" as "\"'x'\"". Value strips one outer pair
    // and gives back exactly what was written.
    if (Trim(value) == value && StripQuotes(value) == value) return std::string(value);
    return Concat({"\"", value, "\""});
}

// One line of a section list in the file's own form: the name trimmed, the
// value without leading blanks. Empty for a blank line, which is skipped.
IniError ListLine(std::string_view raw, std::string& line) {
    // line is cleared first so that a skipped blank line leaves it empty for the caller's
    // continue.
    line.clear();
    size_t equals = raw.find('=');
    std::string_view key = Trim(raw.substr(0, equals));
    // A line holding only blanks is skipped, but "=x" still reaches CheckKey with an empty key and
    // fails with BadKey.
    if (equals == std::string_view::npos && key.empty()) return IniError::None;
    if (IniError error = CheckKey(key); error != IniError::None) return error;
    line = key;
    if (equals == std::string_view::npos) return IniError::None;
    std::string_view value = raw.substr(equals + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (HasLineBreakOrNul(value)) return IniError::BadValue;
    line += '=';
    line += value;
    return IniError::None;
}

}  // namespace

const char* IniErrorText(IniError error) {
    switch (error) {
        case IniError::None: return "no error";
        case IniError::NoFile: return "no file name was given";
        case IniError::NoSection: return "no section name was given";
        case IniError::BadSection:
            return "the section name is empty, holds a line break or NUL, or would read back as another name";
        case IniError::BadKey:
            return "the key is empty, holds a line break, NUL or '=', or starts with ';' or '['";
        case IniError::BadValue: return "the value holds a line break or NUL";
        case IniError::TooLarge: return "the file would pass the 16 MiB limit of settings files";
        case IniError::Unreadable: return "the file cannot be read, so it is not written over";
        case IniError::SaveFailed: return "the file could not be replaced; the old file is unchanged";
    }
    return "unknown error";
}

// Resetting changed_ and error_ makes Changed and LastError describe only what happens after this
// text.
void IniFile::Parse(std::string_view text) {
    text_.assign(text);
    changed_ = false;
    error_ = IniError::None;
}

ReadStatus IniFile::Load(std::string_view systemPath) {
    FileBytes file = ReadSystemFile(systemPath, kMaxFileBytes);
    // On any status other than Ok the text is left empty.
    Parse(file.status == ReadStatus::Ok ? std::string_view(file.bytes) : std::string_view());
    return file.status;
}

IniError IniFile::Save(std::string_view systemPath) const {
    // Parse accepts any size, so the limit is checked here as well, before anything is written.
    if (text_.size() > kMaxFileBytes) return IniError::TooLarge;
    return WriteSystemFile(systemPath, text_) ? IniError::None : IniError::SaveFailed;
}

std::optional<IniFile::Range> IniFile::FindSection(std::string_view name) const {
    name = Trim(name);
    for (size_t pos = 0; pos < text_.size();) {
        TextLine header = LineAt(text_, pos);
        pos = header.next;
        ParsedLine line = ParseLine(header.content);
        // A "[]" header never matches, but it still ends the range of the section before it,
        // because any Section line stops the scan below.
        if (line.kind != ParsedLine::Section || line.name.empty() || !EqualNoCase(line.name, name))
            continue;
        size_t end = pos;
        while (end < text_.size()) {
            TextLine next = LineAt(text_, end);
            if (ParseLine(next.content).kind == ParsedLine::Section) break;
            end = next.next;
        }
        // The range's end is the start of the next header or the end of the text.
        return Range{header.begin, header.next, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::FindKey(const Range& range, std::string_view key,
                                       bool bareToo) const {
    key = Trim(key);
    for (size_t pos = range.begin; pos < range.end;) {
        TextLine text = LineAt(text_, pos);
        ParsedLine line = ParseLine(text.content);
        // Readers pass bareToo false, so a bare key line is never a value. Writers pass true so
        // that they overwrite such a line instead of adding a duplicate.
        bool candidate = line.kind == ParsedLine::Entry || (bareToo && line.kind == ParsedLine::Bare);
        if (candidate && EqualNoCase(line.name, key)) return pos;
        pos = text.next;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    // A blank key finds nothing.
    if (Trim(key).empty()) return std::nullopt;
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    auto index = FindKey(*range, key, false);
    if (!index) return std::nullopt;
    return std::string(StripQuotes(ParseLine(LineAt(text_, *index).content).value));
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (size_t pos = 0; pos < text_.size();) {
        TextLine text = LineAt(text_, pos);
        ParsedLine line = ParseLine(text.content);
        if (line.kind == ParsedLine::Section && !line.name.empty()) names.emplace_back(line.name);
        pos = text.next;
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    auto range = FindSection(section);
    // When the section is missing, range is empty and the loop never runs.
    for (size_t pos = range ? range->begin : 0; range && pos < range->end;) {
        TextLine text = LineAt(text_, pos);
        ParsedLine line = ParseLine(text.content);
        if (line.kind == ParsedLine::Entry) names.emplace_back(line.name);
        pos = text.next;
    }
    return names;
}

std::vector<std::string> IniFile::SectionLines(std::string_view section) const {
    std::vector<std::string> result;
    auto range = FindSection(section);
    for (size_t pos = range ? range->begin : 0; range && pos < range->end;) {
        TextLine text = LineAt(text_, pos);
        ParsedLine line = ParseLine(text.content);
        // Lines are rebuilt from the trimmed parts, so "a = b" is listed as "a=b" while quotes
        // stay. Comments and blank lines are not listed.
        if (line.kind == ParsedLine::Entry)
            result.push_back(Concat({line.name, "=", line.value}));
        else if (line.kind == ParsedLine::Bare)
            result.emplace_back(line.name);
        pos = text.next;
    }
    return result;
}

uint32_t IniFile::GetString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, uint32_t size) const {
    // A null section lists section names even when a key is given.
    if (!section) return CopyList(SectionNames(), buffer, size);
    if (!key) return CopyList(KeyNames(section), buffer, size);
    auto value = Value(section, key);
    return CopyValue(value ? std::string_view(*value) : DefaultProfileText(defaultValue), buffer, size);
}

int IniFile::GetInt(const char* section, const char* key, int defaultValue) const {
    // Unlike GetString, null names never list anything; they give the default.
    if (!section || !key) return defaultValue;
    auto value = Value(section, key);
    return value ? ParseProfileInt(*value, defaultValue) : defaultValue;
}

uint32_t IniFile::GetSection(const char* section, char* buffer, uint32_t size) const {
    // A null section gives an empty list: two NULs when size is at least 2.
    return CopyList(section ? SectionLines(section) : std::vector<std::string>(), buffer, size);
}

uint32_t IniFile::GetSectionNames(char* buffer, uint32_t size) const {
    return CopyList(SectionNames(), buffer, size);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    if (!section) return Fail(IniError::NoSection);
    // A null key deletes the section without looking at value.
    if (!key) return DeleteSection(section);
    if (!value) return DeleteKey(section, key);
    return WriteValue(section, key, value);
}

bool IniFile::WriteSection(const char* section, const char* list) {
    if (!section) return Fail(IniError::NoSection);
    if (!list) return DeleteSection(section);
    return WriteSectionLines(section, SplitNulList(list));
}

bool IniFile::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    // error_ is reset so that LastError is None after a success.
    error_ = IniError::None;
    section = Trim(section);
    key = Trim(key);
    if (IniError error = CheckSection(section); error != IniError::None) return Fail(error);
    if (IniError error = CheckKey(key); error != IniError::None) return Fail(error);
    if (HasLineBreakOrNul(value)) return Fail(IniError::BadValue);
    const std::string stored = StoredValue(value);
    auto range = FindSection(section);
    if (!range) {
        // A missing section is appended with its key. Splice starts it on a new line if the text
        // lacks a final break.
        return Splice(text_.size(), text_.size(),
                      Concat({"[", section, "]\r\n", key, "=", stored, "\r\n"}));
    }
    if (auto at = FindKey(*range, key, true)) {
        // The key keeps the spelling it has in the file, the line its line break.
        TextLine line = LineAt(text_, *at);
        std::string replaced = Concat({ParseLine(line.content).name, "=", stored});
        // An unchanged line returns true without a Splice, so changed_ stays false.
        if (line.content == replaced) return true;
        // Only the content is replaced, so a line ending in LF alone keeps that ending.
        return Splice(line.begin, line.begin + line.content.size(), replaced);
    }
    // The new key goes just after the last entry or bare key, so the comments and blank lines that
    // end the section stay below it. With no key line, it goes right after the header.
    size_t at = range->begin;
    for (size_t pos = range->begin; pos < range->end;) {
        TextLine line = LineAt(text_, pos);
        auto kind = ParseLine(line.content).kind;
        pos = line.next;
        if (kind == ParsedLine::Entry || kind == ParsedLine::Bare) at = pos;
    }
    return Splice(at, at, Concat({key, "=", stored, "\r\n"}));
}

bool IniFile::WriteSectionLines(std::string_view section, const std::vector<std::string>& lines) {
    error_ = IniError::None;
    section = Trim(section);
    if (IniError error = CheckSection(section); error != IniError::None) return Fail(error);
    std::string joined;
    std::string line;
    for (const std::string& raw : lines) {
        // Every line is checked before the text changes, so one bad line leaves the file
        // untouched.
        if (IniError error = ListLine(raw, line); error != IniError::None) return Fail(error);
        if (line.empty()) continue;
        joined += line;
        joined += "\r\n";
    }
    auto range = FindSection(section);
    if (!range) return Splice(text_.size(), text_.size(), Concat({"[", section, "]\r\n", joined}));
    // Blank lines before the next section stay, to keep the file's layout.
    size_t contentEnd = range->begin;
    for (size_t pos = range->begin; pos < range->end;) {
        TextLine text = LineAt(text_, pos);
        pos = text.next;
        // contentEnd ends up past the last non-blank line, or stays at the range's begin if every
        // line is blank.
        if (!Trim(text.content).empty()) contentEnd = pos;
    }
    if (text_.compare(range->begin, contentEnd - range->begin, joined) == 0) return true;
    // Comments inside the section lie before contentEnd, so they are replaced along with the keys.
    return Splice(range->begin, contentEnd, joined);
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    error_ = IniError::None;
    // Every copy in the section goes, so that no duplicate surfaces afterwards.
    auto range = FindSection(section);
    // A missing section is nothing to delete, so the call succeeds.
    if (!range) return true;
    key = Trim(key);
    std::vector<std::pair<size_t, size_t>> erased;
    for (size_t pos = range->begin; pos < range->end;) {
        TextLine text = LineAt(text_, pos);
        ParsedLine line = ParseLine(text.content);
        bool keyLine = line.kind == ParsedLine::Entry || line.kind == ParsedLine::Bare;
        // Ranges are gathered in file order and do not overlap, as EraseRanges requires.
        if (keyLine && EqualNoCase(line.name, key)) erased.emplace_back(text.begin, text.next);
        pos = text.next;
    }
    return EraseRanges(erased);
}

bool IniFile::DeleteSection(std::string_view section) {
    error_ = IniError::None;
    section = Trim(section);
    // Every copy goes, each up to the next section of another name.
    std::vector<std::pair<size_t, size_t>> erased;
    // Each matching header opens a range to the end of the text, and the next non-matching header
    // cuts it. Matching copies that follow one another merge into one range, and a "[]" header
    // ends one.
    bool erasing = false;
    for (size_t pos = 0; pos < text_.size();) {
        TextLine text = LineAt(text_, pos);
        ParsedLine line = ParseLine(text.content);
        if (line.kind == ParsedLine::Section) {
            bool match = !line.name.empty() && EqualNoCase(line.name, section);
            if (match && !erasing) erased.emplace_back(text.begin, text_.size());
            if (!match && erasing) erased.back().second = text.begin;
            erasing = match;
        }
        pos = text.next;
    }
    return EraseRanges(erased);
}

bool IniFile::Splice(size_t begin, size_t end, std::string_view with) {
    // Lines added after a last line without a line break start on a line of their own.
    std::string_view lineBreak;
    // This applies only to an insertion after a byte that is not '\n'. After a lone CR only "\n"
    // is added, completing a CR LF; after "a=1", "\r\n" is added.
    if (!with.empty() && begin > 0 && begin == end && text_[begin - 1] != '\n')
        lineBreak = text_[begin - 1] == '\r' ? "\n" : "\r\n";
    size_t newSize = text_.size() - (end - begin) + lineBreak.size() + with.size();
    // newSize includes the added line break, so the limit check covers it too.
    if (newSize > kMaxFileBytes) return Fail(IniError::TooLarge);
    text_.replace(begin, end - begin, Concat({lineBreak, with}));
    changed_ = true;
    return true;
}

bool IniFile::EraseRanges(const std::vector<std::pair<size_t, size_t>>& ranges) {
    if (ranges.empty()) return true;
    std::string kept;
    kept.reserve(text_.size());
    size_t from = 0;
    for (const auto& [begin, end] : ranges) {
        // Keeps the bytes between the previous range's end and this range's begin.
        kept.append(text_, from, begin - from);
        from = end;
    }
    kept.append(text_, from, std::string::npos);
    text_ = std::move(kept);
    changed_ = true;
    return true;
}

// It returns false so that callers can write "return Fail(...)".
bool IniFile::Fail(IniError error) {
    error_ = error;
    return false;
}

std::string_view DefaultProfileText(const char* defaultValue) {
    // Only trailing spaces and tabs go; leading ones stay.
    std::string_view text = defaultValue ? defaultValue : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Examples: "  -12abc" gives -12, "0x1F" gives 31, "0x" alone gives 0, and "abc" or "+" gives the
// default.
int ParseProfileInt(std::string_view text, int defaultValue) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t base = 10;
    // i + 1 < size requires both the '0' and the 'x' before switching to hex.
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
        // For example, "4294967297" gives 1.
        value = value * base + digit;  // wraps like the 32-bit original
        anyDigit = true;
    }
    if (!anyDigit) return defaultValue;
    // The negation is done in unsigned arithmetic, so "-1" gives 0xFFFFFFFF, and the cast gives -1
    // with the usual two's complement.
    return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace platform
