/*
 * Tests for IniFile, which parses and edits Windows-profile-style settings text held in memory.
 * The IniSample fixture parses one shared text that mixes CR LF and LF lines, quoted values, bare
 * lines, comments and double-byte section names, and the lookup tests read it through GetString,
 * GetSection and GetSectionNames. The other tests build their own texts and check several things:
 * writes through WriteString, WriteValue and WriteSection change only the lines they must and
 * leave Serialize byte-exact elsewhere, inputs that would not read back are refused with an
 * IniError, and kMaxFileBytes is never passed. The last tests cover large repeated inputs, random
 * text and the ParseProfileInt helper.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace platform {
namespace ini_file_test {

using namespace std::string_literals;

// Each constant is one double-byte character, so a reader that scans byte by byte instead of by
// character would mistake the trail byte for the ASCII letter or backslash it equals.
const std::string kA = "\x83\x41";   // ア: trail byte 'A'
const std::string kDi = "\x83\x61";  // ヂ: trail byte 'a'
const std::string kSo = "\x83\x5C";  // ソ: trail byte '\'

// The first block uses CR LF and the rest LF. [Status] appears again as [status], and lookups of
// Folder still return C:\Docs, so the first copy answers. The section written "[ " + kSo + "]" is
// found as plain kSo, which shows that blanks inside the brackets are trimmed.
const std::string kSample =
    "; settings\r\n"
    "[Status]\r\n"
    "  Folder =  C:\\Docs  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"x'\r\n"
    "OneQuote=\"\r\n"
    "Bare line\r\n"
    ";Hidden=1\r\n"
    "Empty=\r\n"
    "\r\n"
    "[ " + kSo + "]\n"  // LF only, and a name ending in a 0x5C trail byte
    "Key=" + kSo + "\n"
    "[status]\n"
    "Folder=second\n"
    "[" + kA + "]\n"
    "k=1\n";

class IniSample : public ::testing::Test {
protected:
    // A fresh IniFile is parsed from kSample for every test, so writes in one test never reach
    // another.
    IniFile ini{kSample};
};

TEST_F(IniSample, ValuesFollowTheProfileRules) {
    struct Case {
        const char* what;
        std::string section, key;
        // The default passed to GetString is "dflt \t", and what comes back is "dflt", so the
        // default is trimmed the same way a stored value is.
        std::string expected;  // "<default>" when the default must come back
    };
    const Case cases[] = {
        {"trimmed around key and value", "Status", "Folder", "C:\\Docs"},
        {"case and blanks of the query ignored", " STATUS\t", " folder ", "C:\\Docs"},
        {"quotes go, inner blanks stay", "status", "quoted", "  spaced  "},
        {"single quotes", "status", "single", "x"},
        {"mismatched quotes stay", "status", "mismatch", "\"x'"},
        {"one quote alone stays", "status", "onequote", "\""},
        {"key without '=' has no value", "status", "bare line", "<default>"},
        {"comment is not a key", "status", ";Hidden", "<default>"},
        {"empty value is a value", "status", "empty", ""},
        {"missing key", "status", "nothing", "<default>"},
        {"missing section", "nothing", "folder", "<default>"},
        {"empty key", "status", "", "<default>"},
        {"CP932 section and value", kSo, "KEY", kSo},
        {"trail bytes are not folded", kDi, "k", "<default>"},
        {"double-byte section", kA, "K", "1"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        // The return value is the number of bytes copied, not counting the terminating NUL, and it
        // must equal the length of the expected string.
        uint32_t n = ini.GetString(c.section.c_str(), c.key.c_str(), "dflt \t", buffer, sizeof buffer);
        std::string expected = c.expected == "<default>" ? "dflt" : c.expected;
        EXPECT_EQ(std::string(buffer), expected) << c.what;
        EXPECT_EQ(n, expected.size()) << c.what;
    }
    char buffer[8];
    // A null default yields an empty string and a count of 0, not a failure.
    EXPECT_EQ(ini.GetString("x", "y", nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(IniSample, ValuesAreCutToTheBuffer) {
    struct Case {
        uint32_t size;
        std::string text;
        uint32_t count;
    };
    // A buffer of size s receives at most s - 1 bytes plus a NUL, and the count is the bytes kept.
    // For example, size 4 keeps "C:\" and returns 3, and size 1 keeps only the NUL and returns 0.
    const Case cases[] = {{8, "C:\\Docs", 7}, {7, "C:\\Doc", 6}, {4, "C:\\", 3}, {1, "", 0}};
    for (const auto& c : cases) {
        char buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        EXPECT_EQ(ini.GetString("status", "folder", "", buffer, c.size), c.count) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        // Every byte from index size onward still holds 'Z', so nothing is written at or past the
        // given size.
        EXPECT_EQ(buffer[c.size], 'Z') << "wrote past the buffer, size " << c.size;
    }
    char untouched = 'Z';
    // With size 0 not even the NUL is written.
    EXPECT_EQ(ini.GetString("status", "folder", "", &untouched, 0), 0u);
    EXPECT_EQ(untouched, 'Z');
}

TEST_F(IniSample, ListsEndInDoubleNulAndAreCutToSizeMinusTwo) {
    // Status and status are listed as two separate sections, and the blank-led kSo section is
    // listed under its trimmed name. Every entry carries its own NUL.
    const std::string names = "Status\0"s + kSo + "\0status\0"s + kA + "\0"s;
    // Bare line has no '=' and ;Hidden is a comment, so neither is a key name.
    const std::string keys = "Folder\0Quoted\0Single\0Mismatch\0OneQuote\0Empty\0"s;
    // GetSection returns the raw lines with quotes kept and Bare line included. Comments and blank
    // lines are left out.
    const std::string lines =
        "Folder=C:\\Docs\0Quoted=\"  spaced  \"\0Single='x'\0Mismatch=\"x'\0"
        "OneQuote=\"\0Bare line\0Empty=\0"s;
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        bool wholeSection;
        std::string full;
    };
    const Case cases[] = {
        {"section names", nullptr, nullptr, false, names},
        {"key names", "STATUS", nullptr, false, keys},
        {"section lines", "Status", nullptr, true, lines},
        {"missing section", "none", nullptr, false, ""},
    };
    for (const auto& c : cases) {
        // The lambda picks GetSection or GetString, so one loop checks the size rules of both.
        auto call = [&](char* buffer, uint32_t size) {
            return c.wholeSection ? ini.GetSection(c.section, buffer, size)
                                  : ini.GetString(c.section, c.key, "dflt", buffer, size);
        };
        char buffer[256];
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        uint32_t n = call(buffer, sizeof buffer);
        EXPECT_EQ(n, c.full.size()) << c.what;
        // c.full already ends each entry with a NUL, and the extra '\0' is the list's closing one,
        // which together form the double NUL.
        EXPECT_EQ(std::string(buffer, c.full.size() + 1), c.full + '\0') << c.what;
        if (c.full.empty()) {
            // A missing section still gives a well-formed empty list: two NULs and a count of 0.
            EXPECT_EQ(buffer[1], 0) << c.what;
            continue;
        }
        // Cut: size - 2 bytes of the list, then two NULs, and nothing beyond.
        const uint32_t size = 5;
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        // With size 5, for example, the result keeps 3 bytes of the list, such as "Sta" of the
        // section names, then two NULs, and returns 3.
        EXPECT_EQ(call(buffer, size), size - 2) << c.what;
        EXPECT_EQ(std::string(buffer, size + 1), c.full.substr(0, size - 2) + "\0\0Z"s) << c.what;
    }
    char two[2] = {'Z', 'Z'};
    // A buffer of exactly two bytes holds only the empty list.
    EXPECT_EQ(ini.GetSectionNames(two, 2), 0u);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 0);
}

TEST(IniFile, IntegersParseLikeWindows) {
    IniFile ini(
        "[n]\na=12\nb= -42abc\nc=0x1F\nd=abc\ne=\nf=+7\ng=4294967295\nh=-0x10\ni=0x\n"
        "j=\"15\"\nk=2147483648\nl=0XfF\nm=-\nn=007\n");
    struct Case {
        const char* key;
        int value;
    };
    // No digits gives the default (d, e, m), but "0x" alone gives 0 (i). Quotes are stripped (j),
    // and leading zeros stay decimal (n). Values past 32 bits wrap: 4294967295 becomes -1 and
    // 2147483648 becomes INT_MIN.
    const Case cases[] = {{"a", 12},  {"b", -42},  {"c", 31},  {"d", -5}, {"e", -5},
                          {"f", 7},   {"g", -1},   {"h", -16}, {"i", 0},  {"j", 15},
                          {"k", -2147483647 - 1},  {"l", 255}, {"m", -5}, {"n", 7},
                          {"missing", -5}};
    for (const auto& c : cases) EXPECT_EQ(ini.GetInt("N", c.key, -5), c.value) << c.key;
    // A null section with a key is not a lookup, so the default comes back.
    EXPECT_EQ(ini.GetInt(nullptr, "a", -5), -5);
}

TEST(IniFile, WritesEditTheTextInPlace) {
    // Changed starts false on a freshly parsed text.
    IniFile ini("; top\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    EXPECT_FALSE(ini.Changed());
    struct Step {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // These steps run in order on the same object, each after the last. A new key goes after the
    // section's last key and before its blank line, with the name trimmed of blanks. Erasing [B]
    // removes its header and lines but keeps the blank line that came before it.
    const Step steps[] = {
        {"new key after the last one", "a", " z ", "3", "; top\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"key keeps its spelling", "A", "X", "one", "; top\r\n[A]\r\nx=one\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"null value deletes", "a", "Z", nullptr, "; top\r\n[A]\r\nx=one\r\n\r\n[B]\r\ny=2\r\n"},
        {"new section at the end", "C", "k", "v", "; top\r\n[A]\r\nx=one\r\n\r\n[B]\r\ny=2\r\n[C]\r\nk=v\r\n"},
        {"null key erases the section", "b", nullptr, nullptr, "; top\r\n[A]\r\nx=one\r\n\r\n[C]\r\nk=v\r\n"},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(ini.WriteString(s.section, s.key, s.value)) << s.what;
        EXPECT_EQ(ini.Serialize(), s.after) << s.what;
    }
    EXPECT_TRUE(ini.Changed());
    // A key without a section cannot be written, and the reason is left in LastError.
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_EQ(ini.LastError(), IniError::NoSection);
    EXPECT_FALSE(ini.WriteString(nullptr, nullptr, nullptr));  // the cache flush answers false
}

TEST(IniFile, UntouchedLinesKeepTheirLineBreaks) {
    // LF lines stay LF (a rewrite to CR LF could double a file's size); added lines end in CR LF.
    IniFile ini("[A]\nx=1\r\ny=2");
    // Only the replaced line changes; the LF after [A] and the missing break after y=2 stay as
    // they were.
    EXPECT_TRUE(ini.WriteString("A", "x", "10"));
    EXPECT_EQ(ini.Serialize(), "[A]\nx=10\r\ny=2");
    EXPECT_TRUE(ini.WriteString("A", "z", "3"));
    // Before a line is added after y=2, the open last line is closed with CR LF.
    EXPECT_EQ(ini.Serialize(), "[A]\nx=10\r\ny=2\r\nz=3\r\n");
    IniFile bare("[A]");
    EXPECT_TRUE(bare.WriteString("a", "k", "v"));
    EXPECT_TRUE(bare.WriteString("B", "k", "v"));
    EXPECT_EQ(bare.Serialize(), "[A]\r\nk=v\r\n[B]\r\nk=v\r\n");
    IniFile list("[A]\nold=1\n\n[B]\n");
    // The list of lines is NUL-separated and ends in a double NUL. Its lines replace old=1 but
    // keep the section's blank line and everything after it.
    EXPECT_TRUE(list.WriteSection("A", "new=2\0\0"));
    EXPECT_EQ(list.Serialize(), "[A]\nnew=2\r\n\n[B]\n");
}

// Names and values either read back exactly as written or are refused, leaving
// the text as it was; values whose outer blanks or quotes the reader would strip
// are stored quoted.
TEST(IniFile, WritesReadBackAsWrittenOrAreRefused) {
    struct Case {
        const char* what;
        std::string section, key, value;
        IniError error;     // None: accepted
        std::string line;   // the line stored for an accepted key, when it shows something
    };
    // Values that the reader would trim or unquote are wrapped in one more pair of double quotes.
    // For example, "v" in quotes is stored as k=""v"", and a read strips one pair and gives back
    // the quoted value. Keys that would parse as a section, a comment or a split at '=' are
    // refused, as are CR, LF or NUL in any part and sections that are blank or end in a lead byte.
    const Case cases[] = {
        {"plain", "S", "k", "v", IniError::None, "k=v"},
        {"empty value", "S", "k", "", IniError::None, "k="},
        {"outer blanks are quoted", "S", "k", "  v ", IniError::None, "k=\"  v \""},
        {"blanks only", "S", "k", " \t", IniError::None, "k=\" \t\""},
        {"outer quotes are quoted again", "S", "k", "\"v\"", IniError::None, "k=\"\"v\"\""},
        {"single quotes too", "S", "k", "'v'", IniError::None, "k=\"'v'\""},
        {"one quote stays", "S", "k", "\"v", IniError::None, "k=\"v"},
        {"inner blanks and '=' stay", "S", "k", "a = b", IniError::None, "k=a = b"},
        {"value like a section", "S", "k", "[t]", IniError::None, "k=[t]"},
        {"value like a comment", "S", "k", ";c", IniError::None, "k=;c"},
        {"CP932 value ending in a lead byte", "S", "k", "a" + kSo + "\x83", IniError::None, ""},
        {"key with ']' and a trail byte ']'", "S", "a]" + kSo, "v", IniError::None, ""},
        {"key with '[' inside", "S", "a[b]", "v", IniError::None, ""},
        {"key blanks are dropped, as lookups ignore them", "S", " k\t", "v", IniError::None, "k=v"},
        {"section with ']' inside", "a]b", "k", "v", IniError::None, ""},
        {"section with '[' and '='", "[x=", "k", "v", IniError::None, ""},
        {"section with a trail byte ']'", "\x83]", "k", "v", IniError::None, ""},
        {"key like a section", "S", "[t]", "v", IniError::BadKey, ""},
        {"key starting with '['", "S", "[a", "b]", IniError::BadKey, ""},
        {"key like a comment", "S", ";c", "v", IniError::BadKey, ""},
        {"key with '='", "S", "a=b", "v", IniError::BadKey, ""},
        {"empty key", "S", "", "v", IniError::BadKey, ""},
        {"blank key", "S", " \t", "v", IniError::BadKey, ""},
        {"key with LF", "S", "a\nb", "v", IniError::BadKey, ""},
        {"key with NUL", "S", "a\0b"s, "v", IniError::BadKey, ""},
        {"value with CR LF", "S", "k", "v\r\n[Evil]\r\nbad=1", IniError::BadValue, ""},
        {"value with CR", "S", "k", "a\rb", IniError::BadValue, ""},
        {"value with NUL", "S", "k", "a\0b"s, IniError::BadValue, ""},
        {"empty section", "", "k", "v", IniError::BadSection, ""},
        {"blank section", "  ", "k", "v", IniError::BadSection, ""},
        {"section with LF", "a\n[b", "k", "v", IniError::BadSection, ""},
        {"section ending in a lead byte eats the ']'", "a\x83", "k", "v", IniError::BadSection, ""},
    };
    // Each case starts from this text with k deleted, so an accepted write adds exactly one line
    // to [S].
    const std::string before = "; kept\r\n[S]\r\nk=old\r\n";
    for (const auto& c : cases) {
        IniFile ini(before);
        ini.DeleteKey("S", "k");
        bool written = ini.WriteValue(c.section, c.key, c.value);
        EXPECT_EQ(ini.LastError(), c.error) << c.what;
        if (c.error != IniError::None) {
            EXPECT_FALSE(written) << c.what;
            // A refused write leaves the text exactly as it stood after the delete.
            EXPECT_EQ(ini.Serialize(), "; kept\r\n[S]\r\n") << c.what;
            continue;
        }
        ASSERT_TRUE(written) << c.what;
        // Reparsing the serialized text proves the value survives a round trip, not just the
        // in-memory edit.
        IniFile reread(ini.Serialize());
        EXPECT_EQ(reread.Value(c.section, c.key), c.value) << c.what;
        // Once more: the key is found again, so a second write adds no line.
        ASSERT_TRUE(reread.WriteValue(c.section, c.key, c.value)) << c.what;
        // The second write finds the line the first one made, so the text does not grow.
        EXPECT_EQ(reread.Serialize(), ini.Serialize()) << c.what;
        if (!c.line.empty()) {
            EXPECT_EQ(reread.SectionLines("S"), std::vector<std::string>{c.line}) << c.what;
        }
    }
}

TEST(IniFile, SectionListsAreCheckedLineByLine) {
    const std::string before = "[A]\r\nx=1\r\n";
    // Each list has one bad line. The whole list is checked before anything changes, so even the
    // good ok=1 line before it must leave the text untouched.
    const std::pair<std::string, IniError> refused[] = {
        {"ok=1\0[t]\0\0"s, IniError::BadKey},   {"ok=1\0;c=1\0\0"s, IniError::BadKey},
        {"=nameless\0\0"s, IniError::BadKey},    {"k=a\rb\0\0"s, IniError::BadValue},
        {"[s]=1\0\0"s, IniError::BadKey},
    };
    for (const auto& [list, error] : refused) {
        IniFile ini(before);
        EXPECT_FALSE(ini.WriteSection("A", list.c_str())) << list;
        EXPECT_EQ(ini.LastError(), error) << list;
        EXPECT_EQ(ini.Serialize(), before) << list;
    }
    IniFile ini(before);
    EXPECT_FALSE(ini.WriteSection("a\rb", "k=v\0\0"));
    EXPECT_EQ(ini.LastError(), IniError::BadSection);
    // Lines without '=' are kept as bare lines, a blank line in the list is dropped, and '['
    // inside a key is allowed.
    EXPECT_TRUE(ini.WriteSection("A", "a[b]=1\0 \0Bare\0\0"));
    EXPECT_EQ(ini.Serialize(), "[A]\r\na[b]=1\r\nBare\r\n");
}

// Files that repeat one section or key many times: every operation walks the
// text once, so these stay fast (they took tens of seconds when each copy was
// found again from the top).
TEST(IniFile, RepeatedSectionsAndKeysCostOnePass) {
    const int kRepeats = 50000;
    // One text repeats section [R] and the other repeats key k inside [K], 50000 times each.
    std::string sections, keys = "[K]\n";
    for (int i = 0; i < kRepeats; ++i) {
        sections += "[R]\nk=1\n";
        keys += "k=1\n";
    }
    IniFile repeatedSections(sections + "[Last]\nz=9\n");
    EXPECT_EQ(repeatedSections.SectionNames().size(), kRepeats + 1u);
    EXPECT_EQ(repeatedSections.Value("last", "z"), "9");
    // Erasing section r removes every copy of [R] and leaves [Last].
    ASSERT_TRUE(repeatedSections.WriteString("r", nullptr, nullptr));
    EXPECT_EQ(repeatedSections.Serialize(), "[Last]\nz=9\n");

    IniFile repeatedKeys(keys + "[Last]\n");
    EXPECT_EQ(repeatedKeys.KeyNames("K").size(), size_t{kRepeats});
    // Section names and key names are matched case-insensitively, so section "k" and key "K" name
    // [K] and its k lines. After the write the first copy reads 2.
    ASSERT_TRUE(repeatedKeys.WriteString("k", "K", "2"));
    EXPECT_EQ(repeatedKeys.Value("K", "k"), "2");
    // Deleting the key removes all 50000 copies and leaves only the headers.
    ASSERT_TRUE(repeatedKeys.WriteString("k", "K", nullptr));
    EXPECT_EQ(repeatedKeys.Serialize(), "[K]\n[Last]\n");

    std::vector<std::string> lines(kRepeats, "k=1");
    ASSERT_TRUE(repeatedKeys.WriteSectionLines("K", lines));
    EXPECT_EQ(repeatedKeys.SectionLines("K").size(), size_t{kRepeats});
}

TEST(IniFile, WritesNeverPassTheSizeLimit) {
    const std::string head = "[A]\nbig=";
    const std::string tail = "\n[B]\nk=1\n";
    // The text is built to be exactly 8 bytes under kMaxFileBytes.
    std::string text = head + std::string(IniFile::kMaxFileBytes - head.size() - tail.size() - 8, 'x') + tail;
    IniFile ini(text);
    // Replacing "1" with "12345" adds 4 bytes.
    EXPECT_TRUE(ini.WriteString("B", "k", "12345"));  // 4 bytes more: 4 under the limit
    EXPECT_EQ(ini.Serialize().size(), IniFile::kMaxFileBytes - 4);
    const std::string atFour = ini.Serialize();
    struct Step {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    };
    // The longer value would add 9 bytes, one more than the 8 left, and the new key and section
    // lines would also go past the limit. Each is refused with TooLarge, and the text stays as it
    // was.
    const Step refused[] = {{"longer value", "B", "k", "1234567890"},
                            {"new key", "B", "n", "1"},
                            {"new section", "C", "n", "1"}};
    for (const auto& s : refused) {
        EXPECT_FALSE(ini.WriteString(s.section, s.key, s.value)) << s.what;
        EXPECT_EQ(ini.LastError(), IniError::TooLarge) << s.what;
        EXPECT_STREQ(IniErrorText(ini.LastError()), "the file would pass the 16 MiB limit of settings files");
        EXPECT_EQ(ini.Serialize(), atFour) << s.what;
    }
    EXPECT_FALSE(ini.WriteSection("B", "k=1234567890\0\0"));
    EXPECT_EQ(ini.Serialize(), atFour);
    // Nine digits add exactly the last 4 bytes, so a text equal to the limit is allowed.
    EXPECT_TRUE(ini.WriteString("B", "k", "123456789"));  // exactly at the limit
    EXPECT_EQ(ini.Serialize().size(), IniFile::kMaxFileBytes);
    EXPECT_TRUE(ini.WriteString("B", "k", nullptr));
    // Deleting k works at the limit and leaves the large value whole.
    EXPECT_EQ(ini.Value("A", "big")->size(), IniFile::kMaxFileBytes - head.size() - tail.size() - 8);
}

TEST(IniFile, UnchangedWritesLeaveTheTextAlone) {
    IniFile ini("[A]\r\nx=1\r\n");
    // Writing the value a key already has, deleting a key that is absent and erasing a section
    // that is absent all succeed without marking the text changed.
    EXPECT_TRUE(ini.WriteString("A", "x", "1"));
    EXPECT_TRUE(ini.WriteString("A", "none", nullptr));
    EXPECT_TRUE(ini.WriteString("none", nullptr, nullptr));
    EXPECT_FALSE(ini.Changed());
}

TEST(IniFile, DeletesEveryCopy) {
    IniFile ini("[A]\nx=1\nX=2\n[B]\n[a]\nk=3\n");
    // The key lookup ignores case, so both x=1 and X=2 go.
    ini.WriteString("A", "x", nullptr);
    EXPECT_FALSE(ini.Value("A", "x"));
    // Erasing a removes both [A] and [a], together with their lines.
    ini.WriteString("a", nullptr, nullptr);
    EXPECT_EQ(ini.Serialize(), "[B]\n");
}

TEST(IniFile, BareKeyGetsAValueWhenWritten) {
    IniFile ini("[A]\nFlag\n");
    ini.WriteString("a", "flag", "1");
    // A bare key keeps its spelling and gains "=1".
    EXPECT_EQ(ini.Serialize(), "[A]\nFlag=1\n");
}

TEST(IniFile, WriteSectionReplacesTheContents) {
    IniFile ini("[A]\nx=1\n;note\nBare\n\n[B]\ny=2\n");
    ASSERT_TRUE(ini.WriteSection("a", "p = 1\0q=  2 \0Plain\0\0"));
    // Blanks around the key and before the value are dropped: "q=  2 " becomes "q=2 ". The old
    // comment and bare line are replaced, and the blank line before [B] stays.
    EXPECT_EQ(ini.Serialize(), "[A]\np=1\r\nq=2 \r\nPlain\r\n\n[B]\ny=2\n");
    ASSERT_TRUE(ini.WriteSection("C", "k=v\0\0"));
    EXPECT_EQ(ini.Value("c", "K"), "v");
    // An empty list keeps the section header with no keys, while a null list removes the section.
    ASSERT_TRUE(ini.WriteSection("B", ""));
    EXPECT_TRUE(ini.KeyNames("B").empty());
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_TRUE(ini.WriteSection("A", nullptr));
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(ini.WriteSection(nullptr, "k=v\0\0"));
}

TEST(IniFile, OddLinesParseSafely) {
    IniFile ini("[Open\nk=1\n[]\nz=9\n[A]]\nv=2\n=nameless\n[ ]\n\r\n\0bin=1\n"s);
    // [Open has no ']', [] and [ ] have blank names, so none of them starts a section. [A]] names
    // the section "A]", so the last ']' closes it.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A]"}));
    EXPECT_EQ(ini.Value("A]", "v"), "2");
    EXPECT_FALSE(ini.Value("", "z"));
    EXPECT_FALSE(ini.Value("[Open", "k"));
    IniFile empty("");
    char buffer[4];
    // With no text every lookup falls back to the default, which is cut to the buffer: 3 bytes of
    // cdef.
    EXPECT_EQ(empty.GetString("a", "b", "cdef", buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer), "cde");
    EXPECT_EQ(empty.Serialize(), "");
}

TEST(IniFile, RandomTextNeverBreaksTheReaders) {
    // A fixed seed makes every round's text the same on each run, and a failing text is printed.
    std::mt19937 random(1);
    // The alphabet holds the characters the parser treats specially, plus bytes that can act as
    // lead and trail bytes.
    const char alphabet[] = "[]=;'\" \t\r\nab\x83\x5C\x81";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 200; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
        IniFile ini(text);
        char buffer[16];
        for (const std::string& section : ini.SectionNames()) {
            ini.GetString(section.c_str(), nullptr, "", buffer, sizeof buffer);
            ini.GetSection(section.c_str(), buffer, sizeof buffer);
            for (const std::string& key : ini.KeyNames(section)) {
                ini.GetString(section.c_str(), key.c_str(), "", buffer, sizeof buffer);
                // Every listed non-empty key must also be found by Value.
                ASSERT_TRUE(key.empty() || ini.Value(section, key)) << text;
            }
        }
        // Whatever the random text holds, a plain write must succeed and read back after
        // reparsing.
        ASSERT_TRUE(ini.WriteString("b", "a", "x")) << text;
        ASSERT_EQ(IniFile(ini.Serialize()).Value("b", "a"), "x") << text;
    }
}

TEST(IniFile, ProfileIntHelperMatchesGetInt) {
    // Leading blanks and hex are handled as in GetInt, and an empty string or a lone sign returns
    // the given default.
    EXPECT_EQ(ParseProfileInt(" 0x10", 9), 16);
    EXPECT_EQ(ParseProfileInt("", 9), 9);
    EXPECT_EQ(ParseProfileInt("-", 9), 9);
}

}  // namespace ini_file_test
}  // namespace platform
