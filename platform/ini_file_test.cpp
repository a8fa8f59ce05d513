#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

const std::string kA = "\x83\x41";   // ア: trail byte 'A'
const std::string kDi = "\x83\x61";  // ヂ: trail byte 'a'
const std::string kSo = "\x83\x5C";  // ソ: trail byte '\'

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
    IniFile ini{kSample};
};

TEST_F(IniSample, ValuesFollowTheProfileRules) {
    struct Case {
        const char* what;
        std::string section, key;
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
        uint32_t n = ini.GetString(c.section.c_str(), c.key.c_str(), "dflt \t", buffer, sizeof buffer);
        std::string expected = c.expected == "<default>" ? "dflt" : c.expected;
        EXPECT_EQ(std::string(buffer), expected) << c.what;
        EXPECT_EQ(n, expected.size()) << c.what;
    }
    char buffer[8];
    EXPECT_EQ(ini.GetString("x", "y", nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(IniSample, ValuesAreCutToTheBuffer) {
    struct Case {
        uint32_t size;
        std::string text;
        uint32_t count;
    };
    const Case cases[] = {{8, "C:\\Docs", 7}, {7, "C:\\Doc", 6}, {4, "C:\\", 3}, {1, "", 0}};
    for (const auto& c : cases) {
        char buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        EXPECT_EQ(ini.GetString("status", "folder", "", buffer, c.size), c.count) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        EXPECT_EQ(buffer[c.size], 'Z') << "wrote past the buffer, size " << c.size;
    }
    char untouched = 'Z';
    EXPECT_EQ(ini.GetString("status", "folder", "", &untouched, 0), 0u);
    EXPECT_EQ(untouched, 'Z');
}

TEST_F(IniSample, ListsEndInDoubleNulAndAreCutToSizeMinusTwo) {
    const std::string names = "Status\0"s + kSo + "\0status\0"s + kA + "\0"s;
    const std::string keys = "Folder\0Quoted\0Single\0Mismatch\0OneQuote\0Empty\0"s;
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
        auto call = [&](char* buffer, uint32_t size) {
            return c.wholeSection ? ini.GetSection(c.section, buffer, size)
                                  : ini.GetString(c.section, c.key, "dflt", buffer, size);
        };
        char buffer[256];
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        uint32_t n = call(buffer, sizeof buffer);
        EXPECT_EQ(n, c.full.size()) << c.what;
        EXPECT_EQ(std::string(buffer, c.full.size() + 1), c.full + '\0') << c.what;
        if (c.full.empty()) {
            EXPECT_EQ(buffer[1], 0) << c.what;
            continue;
        }
        // Cut: size - 2 bytes of the list, then two NULs, and nothing beyond.
        const uint32_t size = 5;
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        EXPECT_EQ(call(buffer, size), size - 2) << c.what;
        EXPECT_EQ(std::string(buffer, size + 1), c.full.substr(0, size - 2) + "\0\0Z"s) << c.what;
    }
    char two[2] = {'Z', 'Z'};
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
    const Case cases[] = {{"a", 12},  {"b", -42},  {"c", 31},  {"d", -5}, {"e", -5},
                          {"f", 7},   {"g", -1},   {"h", -16}, {"i", 0},  {"j", 15},
                          {"k", -2147483647 - 1},  {"l", 255}, {"m", -5}, {"n", 7},
                          {"missing", -5}};
    for (const auto& c : cases) EXPECT_EQ(ini.GetInt("N", c.key, -5), c.value) << c.key;
    EXPECT_EQ(ini.GetInt(nullptr, "a", -5), -5);
}

TEST(IniFile, WritesEditTheTextInPlace) {
    IniFile ini("; top\n[A]\nx=1\n\n[B]\ny=2\n");
    EXPECT_EQ(ini.Serialize(), "; top\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    EXPECT_FALSE(ini.Changed());
    struct Step {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    const Step steps[] = {
        {"new key after the last one", "a", "z", "  3 ", "; top\r\n[A]\r\nx=1\r\nz=3 \r\n\r\n[B]\r\ny=2\r\n"},
        {"key keeps its spelling", "A", "X", "one", "; top\r\n[A]\r\nx=one\r\nz=3 \r\n\r\n[B]\r\ny=2\r\n"},
        {"null value deletes", "a", "Z", nullptr, "; top\r\n[A]\r\nx=one\r\n\r\n[B]\r\ny=2\r\n"},
        {"new section at the end", "C", "k", "v", "; top\r\n[A]\r\nx=one\r\n\r\n[B]\r\ny=2\r\n[C]\r\nk=v\r\n"},
        {"null key erases the section", "b", nullptr, nullptr, "; top\r\n[A]\r\nx=one\r\n\r\n[C]\r\nk=v\r\n"},
        {"line breaks cannot add lines", "C", "k", "v\r\n[Evil]\r\nbad=1", "; top\r\n[A]\r\nx=one\r\n\r\n[C]\r\nk=v\r\n"},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(ini.WriteString(s.section, s.key, s.value)) << s.what;
        EXPECT_EQ(ini.Serialize(), s.after) << s.what;
    }
    EXPECT_TRUE(ini.Changed());
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString(nullptr, nullptr, nullptr));  // the cache flush answers false
}

TEST(IniFile, UnchangedWritesLeaveTheTextAlone) {
    IniFile ini("[A]\r\nx=1\r\n");
    EXPECT_TRUE(ini.WriteString("A", "x", "1"));
    EXPECT_TRUE(ini.WriteString("A", "none", nullptr));
    EXPECT_TRUE(ini.WriteString("none", nullptr, nullptr));
    EXPECT_FALSE(ini.Changed());
}

TEST(IniFile, DeletesEveryCopy) {
    IniFile ini("[A]\nx=1\nX=2\n[B]\n[a]\nk=3\n");
    ini.WriteString("A", "x", nullptr);
    EXPECT_FALSE(ini.Value("A", "x"));
    ini.WriteString("a", nullptr, nullptr);
    EXPECT_EQ(ini.Serialize(), "[B]\r\n");
}

TEST(IniFile, BareKeyGetsAValueWhenWritten) {
    IniFile ini("[A]\nFlag\n");
    ini.WriteString("a", "flag", "1");
    EXPECT_EQ(ini.Serialize(), "[A]\r\nFlag=1\r\n");
}

TEST(IniFile, WriteSectionReplacesTheContents) {
    IniFile ini("[A]\nx=1\n;note\nBare\n\n[B]\ny=2\n");
    ASSERT_TRUE(ini.WriteSection("a", "p = 1\0q=  2 \0Plain\0\0"));
    EXPECT_EQ(ini.Serialize(), "[A]\r\np=1\r\nq=2 \r\nPlain\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(ini.WriteSection("C", "k=v\0\0"));
    EXPECT_EQ(ini.Value("c", "K"), "v");
    ASSERT_TRUE(ini.WriteSection("B", ""));
    EXPECT_TRUE(ini.KeyNames("B").empty());
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_TRUE(ini.WriteSection("A", nullptr));
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(ini.WriteSection(nullptr, "k=v\0\0"));
}

TEST(IniFile, OddLinesParseSafely) {
    IniFile ini("[Open\nk=1\n[]\nz=9\n[A]]\nv=2\n=nameless\n[ ]\n\r\n\0bin=1\n"s);
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A]"}));
    EXPECT_EQ(ini.Value("A]", "v"), "2");
    EXPECT_FALSE(ini.Value("", "z"));
    EXPECT_FALSE(ini.Value("[Open", "k"));
    IniFile empty("");
    char buffer[4];
    EXPECT_EQ(empty.GetString("a", "b", "cdef", buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer), "cde");
    EXPECT_EQ(empty.Serialize(), "");
}

TEST(IniFile, RandomTextNeverBreaksTheReaders) {
    std::mt19937 random(1);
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
                ASSERT_TRUE(key.empty() || ini.Value(section, key)) << text;
            }
        }
        ini.WriteString("b", "a", "x");
        ASSERT_EQ(IniFile(ini.Serialize()).Value("b", "a"), "x") << text;
    }
}

TEST(IniFile, ProfileIntHelperMatchesGetInt) {
    EXPECT_EQ(ParseProfileInt(" 0x10", 9), 16);
    EXPECT_EQ(ParseProfileInt("", 9), 9);
    EXPECT_EQ(ParseProfileInt("-", 9), 9);
}

}  // namespace
}  // namespace platform
