#pragma once
// One whole catalogue file in memory, scanned in place as Shift-JIS text: a
// byte 0x81-0x9F or 0xE0-0xFC leads a two-byte character and is stepped over
// with its trail byte, so a trail byte equal to '[' or ',' is never taken for
// one. Lines end in CR LF or a bare LF. Positions are offsets into Text();
// npos stands for the scanners' "nothing".
#include <cstddef>
#include <string>
#include <string_view>

class SheetTextFile {
public:
    static constexpr size_t npos = std::string::npos;
    // Longest key or value a line may hold; a longer one makes the line bad.
    static constexpr size_t kMaxFieldBytes = 999;
    // Larger files are not read.
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    static bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

    // Reads the file at a system (CP932) path; false for an empty, missing,
    // unreadable or too large file.
    bool ReadWhole(const std::string& systemPath);
    // Takes bytes as the file's text (tests, fuzzing).
    void SetText(std::string_view bytes);
    bool IsEmpty() const { return size_ == 0; }
    const std::string& Text() const { return text_; }

    // The opening bracket of the next section after pos (a '[' at the start
    // of a line after pos), or npos.
    size_t NextSection(size_t pos) const;
    // The start of the line after the one holding pos; npos when that line
    // begins with '[', is blank (it ends the section) or the text ends.
    size_t NextLine(size_t pos) const;
    // The text between the bracket at pos and the next ']' or line end.
    std::string_view SectionName(size_t pos) const;
    // The line at pos, without its line end.
    std::string_view Line(size_t pos) const;
    // Splits the line at pos at its first '='. False when the line has no
    // '=' or its key or value is longer than kMaxFieldBytes.
    bool SplitKeyValue(size_t pos, std::string_view& key, std::string_view& value) const;

private:
    size_t LineEnd(size_t pos) const;
    size_t AfterLineEnd(size_t pos) const;

    // The bytes, then two zero bytes that stop a scan stepping over a lead
    // byte standing last.
    std::string text_;
    size_t size_ = 0;
};

// Counts the commas of a value, stepping over two-byte characters.
int CountCommas(std::string_view value);
// Cuts a value at its commas (two-byte characters stepped over).
void SplitFields(std::string_view value, std::string_view* fields, int count);
