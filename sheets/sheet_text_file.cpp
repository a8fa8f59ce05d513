/*
 * Scans a whole catalogue text held in memory. ReadWhole or SetText fills the buffer, and callers
 * then walk it by offsets: NextSection finds each bracketed header, SectionName gives its name,
 * NextLine steps through the section's lines and SplitKeyValue cuts a line at its '='. LineEnd and
 * AfterLineEnd sit under all of these scanners, and each scan steps over two-byte characters so
 * that a trail byte is never read as a delimiter. CountCommas and SplitFields then cut a value
 * into its comma-separated fields in the same way.
 */
#include "sheets/sheet_text_file.h"

#include "platform/win_path.h"

bool SheetTextFile::ReadWhole(const std::string& systemPath) {
    platform::FileBytes file = platform::ReadSystemFile(systemPath, kMaxFileBytes);
    if (file.status != platform::ReadStatus::Ok) {
        // A failed read leaves an empty text, so every scanner then returns npos or an empty view
        // instead of reading the bytes of an earlier file.
        SetText({});
        return false;
    }
    SetText(file.bytes);
    // A file that reads without error but holds no bytes still counts as a failure.
    return !IsEmpty();
}

void SheetTextFile::SetText(std::string_view bytes) {
    text_.assign(bytes);
    // size_ keeps the real length, so the two zero bytes appended next lie past it and never
    // become part of a line or a name.
    size_ = text_.size();
    text_.append(2, '\0');
}

size_t SheetTextFile::LineEnd(size_t pos) const {
    size_t i = pos;
    while (i < size_ && text_[i] != '\r' && text_[i] != '\n')
        i += IsLeadByte(static_cast<unsigned char>(text_[i])) ? 2 : 1;
    // A lead byte that stands last steps i one past size_. For example, with size_ 5 and a lead
    // byte at 4, i becomes 6 and the clamp returns 5.
    return i < size_ ? i : size_;
}

size_t SheetTextFile::AfterLineEnd(size_t pos) const {
    size_t i = LineEnd(pos);
    // A CR LF is taken as a single line end. Otherwise it would leave an empty line between them,
    // which NextLine would take for the end of the section.
    if (i < size_ && text_[i] == '\r') ++i;
    if (i < size_ && text_[i] == '\n') ++i;
    return i;
}

size_t SheetTextFile::NextSection(size_t pos) const {
    if (pos >= size_) return npos;
    // The search starts on the line after pos, so a pos on a section's own '[' finds the following
    // section and not itself.
    for (size_t i = AfterLineEnd(pos); i < size_; i = AfterLineEnd(i)) {
        if (text_[i] == '[') return i;
    }
    return npos;
}

size_t SheetTextFile::NextLine(size_t pos) const {
    if (pos >= size_) return npos;
    const size_t next = AfterLineEnd(pos);
    // A line that begins with CR or LF is blank.
    if (next >= size_ || text_[next] == '[' || text_[next] == '\r' || text_[next] == '\n') return npos;
    return next;
}

std::string_view SheetTextFile::SectionName(size_t pos) const {
    if (pos >= size_) return {};
    // The bracket is optional; without one, the name starts at pos itself.
    const size_t begin = text_[pos] == '[' ? pos + 1 : pos;
    size_t i = begin;
    while (i < size_ && text_[i] != ']' && text_[i] != '\r' && text_[i] != '\n')
        i += IsLeadByte(static_cast<unsigned char>(text_[i])) ? 2 : 1;
    // Keeps the substr length in range when a lead byte standing last stepped i past size_.
    if (i > size_) i = size_;
    return std::string_view(text_).substr(begin, i - begin);
}

std::string_view SheetTextFile::Line(size_t pos) const {
    if (pos >= size_) return {};
    return std::string_view(text_).substr(pos, LineEnd(pos) - pos);
}

bool SheetTextFile::SplitKeyValue(size_t pos, std::string_view& key, std::string_view& value) const {
    key = value = {};
    const std::string_view line = Line(pos);
    size_t i = 0;
    while (i < line.size() && line[i] != '=') i += IsLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1;
    // With no '=' on the line, key and value stay empty as cleared above.
    if (i >= line.size()) return false;
    key = line.substr(0, i);
    value = line.substr(i + 1);
    // The line is still split when a field is too long; the false return only tells the caller to
    // reject the line.
    return key.size() <= kMaxFieldBytes && value.size() <= kMaxFieldBytes;
}

int CountCommas(std::string_view value) {
    int commas = 0;
    for (size_t i = 0; i < value.size();) {
        if (SheetTextFile::IsLeadByte(static_cast<unsigned char>(value[i]))) {
            i += 2;
        } else {
            // A ',' counted here is a one-byte character and never a trail byte.
            commas += value[i] == ',';
            ++i;
        }
    }
    return commas;
}

// Fills exactly count fields. The first count-1 commas cut fields, and the last field takes the
// rest of the value, commas included. For example, "a,b" with count 3 gives "a", "b" and "";
// "a,b,c,d" with count 3 gives "a", "b" and "c,d".
void SplitFields(std::string_view value, std::string_view* fields, int count) {
    int n = 0;
    size_t begin = 0, i = 0;
    while (i < value.size() && n < count - 1) {
        if (SheetTextFile::IsLeadByte(static_cast<unsigned char>(value[i]))) {
            i += 2;
        } else if (value[i] == ',') {
            fields[n++] = value.substr(begin, i - begin);
            begin = ++i;
        } else {
            ++i;
        }
    }
    for (; n < count; ++n) {
        fields[n] = begin < value.size() ? value.substr(begin) : std::string_view();
        // Once the first remaining field has taken the rest, begin moves to the end so that every
        // later field is empty.
        begin = value.size();
    }
}
