/*
 * Pins the CP932 helpers to fixed expectations: Windows-table decoding, U+FFFD for bad bytes, '?'
 * for what CP932 cannot hold, UTF-8 sequence lengths, lead-aware searches, and ASCII-only case
 * folding and mapping. The four constants are double-byte characters whose trail byte equals a
 * backslash or an ASCII letter. Any routine that walked bytes one at a time instead of by
 * character would therefore fail these tests.
 */
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

// Bytes of characters whose trail byte looks like ASCII.
const std::string kSo = "\x83\x5C";   // ソ: trail is '\'
const std::string kHyo = "\x95\x5C";  // 表: trail is '\'
const std::string kA = "\x83\x41";    // ア: trail is 'A'
const std::string kDi = "\x83\x61";   // ヂ: trail is 'a'

// One input/output pair. The decoding tests read it as cp932 to utf8 and the encoding test as utf8
// to cp932; what labels a failing case.
struct ConversionCase {
    const char* what;
    std::string cp932;
    std::string utf8;
};

TEST(Cp932, DecodesWithTheWindowsTable) {
    const ConversionCase cases[] = {
        {"ascii", "Env\\a~", "Env\\a~"},  // 0x5C and 0x7E stay ASCII, unlike SHIFT_JIS
        {"empty", "", ""},
        {"embedded NUL", "a\0b"s, "a\0b"s},
        {"so", kSo, "ソ"},
        {"hyo", kHyo, "表"},
        {"wave dash is fullwidth tilde", "\x81\x60", "\xEF\xBD\x9E"},
        {"fullwidth backslash", "\x81\x5F", "\xEF\xBC\xBC"},
        {"fullwidth minus", "\x81\x7C", "\xEF\xBC\x8D"},
        {"halfwidth katakana", "\xB1", "\xEF\xBD\xB1"},
        {"NEC circled one", "\x87\x40", "\xE2\x91\xA0"},
    };
    // Every input here is valid, so the strict form must give the same text rather than nullopt.
    for (const auto& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.what;
        EXPECT_EQ(Cp932ToUtf8Strict(c.cp932), c.utf8) << c.what;
    }
}

TEST(Cp932, BadBytesDecodeToReplacementCharacters) {
    const std::string bad = "\xEF\xBF\xBD";
    // Each bad run costs one U+FFFD. 0x81 before a space is refused alone and the space survives.
    // 0x85 0x40 has lead and trail in range but no mapping, so both bytes become one replacement
    // and 'z' follows.
    const ConversionCase cases[] = {
        {"lone lead at end", "a\x81", "a" + bad},
        {"lead before a non-trail", "\x81 b", bad + " b"},
        {"unmapped pair counts once", "\x85\x40z", bad + "z"},
        {"undefined single bytes", "\x80\xA0\xFD\xFF", bad + bad + bad + bad},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.what;
        EXPECT_FALSE(Cp932ToUtf8Strict(c.cp932)) << c.what;
    }
}

TEST(Cp932, EncodesAndMarksWhatItCannotHold) {
    // Encoding is not one-to-one: both tildes give 0x81 0x60, which decodes back only to U+FF5E.
    // An ill-formed sequence gives one '?' per byte, because Utf8CharLength returns 0 there and
    // the byte is skipped alone; ED A0 80 thus gives three.
    const ConversionCase cases[] = {
        {"kana and kanji", kSo + kHyo, "ソ表"},
        {"fullwidth tilde", "\x81\x60", "～"},
        {"wave dash maps to the same code", "\x81\x60", "〜"},
        {"accented letter", "caf?", "café"},
        {"emoji is one character", "a?b", "a😀b"},
        {"invalid byte", "?x", "\xC3x"},
        {"cut sequence", "??", "\xE3\x81"},
        {"surrogate", "???", "\xED\xA0\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.what;
    EXPECT_EQ(Utf8ToCp932Strict("ソ表"), kSo + kHyo);
    EXPECT_FALSE(Utf8ToCp932Strict("café"));
    EXPECT_FALSE(Utf8ToCp932Strict("\xC3"));
}

TEST(Cp932, Utf8CharLengthRejectsMalformedSequences) {
    const std::pair<std::string, size_t> cases[] = {
        {"a", 1},           {"é", 2},           {"ソ", 3},         {"😀", 4},
        {"\xC0\x80", 0},    {"\xE0\x80\x80", 0}, {"\xED\xA0\x80", 0}, {"\xF4\x90\x80\x80", 0},
        {"\xC3", 0},        {"\x80", 0},        {"\xC3\x41", 0},   {"\xF5\x80\x80\x80", 0},
    };
    for (const auto& [bytes, length] : cases) EXPECT_EQ(Utf8CharLength(bytes, 0), length) << bytes;
    // A position at the end of the string has no sequence there and gives 0.
    EXPECT_EQ(Utf8CharLength("a", 1), 0u);
}

TEST(Cp932, LeadBytesAndCharacterSteps) {
    EXPECT_TRUE(IsLeadByte(0x81) && IsLeadByte(0x9F) && IsLeadByte(0xE0) && IsLeadByte(0xFC));
    EXPECT_FALSE(IsLeadByte(0x80) || IsLeadByte(0xA0) || IsLeadByte(0xDF) || IsLeadByte(0xFD));
    EXPECT_EQ(Cp932CharLength(kSo, 0), 2u);
    EXPECT_EQ(Cp932CharLength("\x83", 0), 1u);
    // The trail byte of ソ is not a backslash; the real one follows it.
    std::string path = "a" + kSo + "\\" + kHyo;
    // The bytes are a, 83, 5C, 5C, 95, 5C; indexes 2 and 5 are trail bytes, so both searches land
    // on index 3.
    EXPECT_EQ(FindCp932Char(path, '\\'), 3u);
    EXPECT_EQ(FindLastCp932Char(path, '\\'), 3u);
    EXPECT_EQ(FindCp932Char(kSo + kHyo, '\\'), std::string::npos);
    // The search starts at from, so the backslash at index 0 is not seen.
    EXPECT_EQ(FindCp932Char("\\a\\", '\\', 1), 2u);
}

TEST(Cp932, CaseFoldingLeavesTrailBytesAlone) {
    struct Case {
        std::string a, b;
        int expected;  // sign of CompareNoCase(a, b)
    };
    // Upper-case folding shows in the '_' case: 0x5F is above 'A' (0x41) but would sort below 'a'
    // (0x61). The byte 0xB1 is above the letter whichever way it is folded.
    const Case cases[] = {
        {"Env\\defaultCMM.vcm", "env\\DEFAULTcmm.VCM", 0},
        {kA, kDi, -1},                 // ア vs ヂ: trail 'A' vs 'a' must not fold
        {kSo + "a", kSo + "A", 0},     // letters after a double-byte character fold
        {"a" + kA, "A" + kA, 0},
        {"_a", "Aa", 1},               // upper-case folding: '_' after the letters
        {"ab", "abc", -1},
        {"", "", 0},
        {"\xB1", "a", 1},              // single-byte kana sorts by byte value
    };
    for (const auto& c : cases) {
        auto order = CompareNoCase(c.a, c.b);
        int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.expected == 0) << c.a << " vs " << c.b;
    }
}

TEST(Cp932, CaseMappingLeavesTrailBytesAlone) {
    EXPECT_EQ(ToUpperAscii("ab" + kDi + "c" + kSo + "z"), "AB" + kDi + "C" + kSo + "Z");
    EXPECT_EQ(ToLowerAscii("AB" + kA + "C"), "ab" + kA + "c");
    // The unpaired lead byte at the end is copied unchanged and the letter before it is still
    // mapped.
    EXPECT_EQ(ToLowerAscii("X\x83"), "x\x83");  // a lead byte at the end stays
}

}  // namespace
}  // namespace platform
