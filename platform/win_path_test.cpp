/*
 * Tests the escape form for names, separator handling, confined joins, wildcards and the file
 * operations. Name cases check exact system forms where given, and otherwise check only that real
 * names come back byte for byte with no separator in the system form. File cases build real trees
 * in a TempFolder and reach them through system paths spelled in other cases and in CP932.
 */
#include "platform/win_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/cp932.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace win_path_test {

using testing::TempFolder;

const std::string kSo = "\x83\x5C";   // ソ: trail byte is '\'
const std::string kHyo = "\x95\x5C";  // 表: trail byte is '\'

TEST(WinPathNames, RealNamesRoundTripThroughTheSystemForm) {
    struct Case {
        const char* what;
        std::string real;
        std::string system;  // empty: escaped, only the round trip is checked
    };
    // 'é' (C3 A9) escapes as F1 C6 F1 AC: 195 is 1*125+70 and 169 is 1*125+44, each remainder
    // added to 0x80.
    const Case cases[] = {
        {"ascii", "LFDATA.INI", "LFDATA.INI"},
        {"kana and kanji", "ソ表.vls", kSo + kHyo + ".vls"},
        {"halfwidth kana", "ｱ", "\xB1"},
        {"accented letter", "café.vls", "caf\xF1\xC6\xF1\xAC.vls"},
        {"emoji", "😀.vlb", ""},
        {"invalid utf-8", "\xFF\xFE" "bad", ""},
        {"literal backslash", "back\\slash", ""},
        {"yen sign would read back as a backslash", "yen¥", ""},
        {"wave dash would read back as a fullwidth tilde", "〜", ""},
        {"private-use character in the escape range", "\xEE\x80\x80", ""},
    };
    for (const auto& c : cases) {
        std::string system = RealNameToSystem(c.real);
        if (!c.system.empty()) {
            EXPECT_EQ(system, c.system) << c.what;
        }
        // A '\\' at a character start in the system form would split the name into two components.
        EXPECT_EQ(FindCp932Char(system, '\\'), std::string::npos) << c.what;
        EXPECT_EQ(SystemNameToReal(system), c.real) << c.what;
    }
}

TEST(WinPathNames, RandomRealNamesRoundTrip) {
    // Any byte string Linux allows in a name comes back exactly, and its system
    // form never holds a separator.
    std::mt19937 random(932);
    const std::string pieces[] = {"a", "Z", "\\", "~", "é", "ソ", "表", "〜", "～", "¥", "😀",
                                  "\xEE\x80\x80", "\xFF", "\xC3", "\x80", "\xED\xA0\x80", "ｱ"};
    // The fixed seed makes each of the 2000 rounds repeat exactly on every run.
    for (int round = 0; round < 2000; ++round) {
        std::string real;
        int count = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            // Random bytes run from 1 to 255, never NUL, mixed with pieces that need escapes or
            // end in trail byte 0x5C.
            if (random() % 4 == 0) real += static_cast<char>(1 + random() % 255);
            else real += pieces[random() % std::size(pieces)];
        }
        // A real name cannot hold '/', so it is replaced before the check.
        std::replace(real.begin(), real.end(), '/', '_');
        std::string system = RealNameToSystem(real);
        ASSERT_EQ(SystemNameToReal(system), real) << real;
        ASSERT_EQ(FindCp932Char(system, '\\'), std::string::npos) << real;
        // '/' also separates system paths, so it must not appear at a character start either.
        ASSERT_EQ(FindCp932Char(system, '/'), std::string::npos) << real;
    }
}

TEST(WinPathNames, BadSystemNamesDoNotMap) {
    const std::string cases[] = {
        "a\x81",     // lone lead byte
        "\x85\x40",  // unmapped pair
        "\xF0\x40",  // reserved lead without an escape trail
        "\xF2\xFC",  // escape pair beyond 0xFF
        "a\xF0\xAF" "b",  // escaped '/': would split the name
        "a\xF0\x80",  // escaped NUL: would cut the path short
    };
    for (const auto& name : cases) EXPECT_FALSE(SystemNameToReal(name)) << name;
    // One component that does not decode fails the whole path.
    EXPECT_FALSE(ToRealPath("\\tmp\\a\x85\x40\\b"));
    // The explicit length keeps the NUL and the bytes after it; without it the string would end at
    // "a".
    EXPECT_FALSE(ToRealPath(std::string("\\tmp\\a\0\\..\\b", 11)));
    // 0x81 0x5C is one character (a bar), not a lead byte and a separator.
    EXPECT_EQ(ToRealPath("\\nowhere\\a\x81\\b"), "/nowhere/a―b");
}

TEST(WinPathNames, DisplayFormIsValidUtf8) {
    // The escapes decode back to 'é', and the kana converts directly.
    EXPECT_EQ(SystemPathToDisplay("\\home\\" + RealNameToSystem("café") + "\\" + kSo),
              "/home/café/ソ");
    // 0xFF round-trips through its escape but is not UTF-8, so the display shows U+FFFD for it.
    EXPECT_EQ(SystemPathToDisplay(RealNameToSystem("\xFF" "a")), "\xEF\xBF\xBD" "a");
    // A lone lead byte is no valid system name, yet the display still shows the 'a' and a
    // replacement mark.
    EXPECT_EQ(SystemPathToDisplay("a\x81"), "a\xEF\xBF\xBD");
}

TEST(WinPathParts, SeparatorsAreFoundOnlyAtCharacterStarts) {
    EXPECT_EQ(JoinPath("Env", "x.INI"), "Env\\x.INI");
    EXPECT_EQ(JoinPath("Env\\", "\\x.INI"), "Env\\x.INI");
    EXPECT_EQ(JoinPath(kSo, "x"), kSo + "\\x");  // ソ ends in 0x5C but is no separator
    EXPECT_EQ(JoinPath("", "x"), "x");
    // The final 0x5C of 表 is a trail byte, not a separator.
    EXPECT_FALSE(EndsWithSeparator(kHyo));
    EXPECT_TRUE(EndsWithSeparator(kHyo + "/"));
    EXPECT_EQ(FileNamePart("a\\" + kSo + kHyo), kSo + kHyo);
    EXPECT_EQ(FolderPart("a\\" + kSo + "\\b"), "a\\" + kSo);
    EXPECT_EQ(FolderPart("\\b"), "\\");
    EXPECT_EQ(FileNamePart(kSo), kSo);
    // With no separator, there is no folder part.
    EXPECT_EQ(FolderPart(kSo), "");
}

// Names from outside stay inside their folder, whatever bytes they hold.
TEST(WinPathParts, ConfinedJoinsRefuseNamesThatLeaveTheFolder) {
    struct Case {
        const char* what;
        std::string name;
        ConfineError error;  // None: joined
    };
    const Case cases[] = {
        {"plain", "a.dat", ConfineError::None},
        {"subfolder", "Sheet\\a.dat", ConfineError::None},
        {"slash separator", "Sheet/a.dat", ConfineError::None},
        {"dot component", ".\\a.dat", ConfineError::None},
        {"three dots are a name", "...", ConfineError::None},
        {"trail byte 0x5C before dots", kSo + "..\\a", ConfineError::None},
        {"escaped name", RealNameToSystem("café"), ConfineError::None},
        {"colon past the drive place", "ab:c", ConfineError::None},
        {"empty", "", ConfineError::Empty},
        {"parent", "..\\Env\\x.INI", ConfineError::Parent},
        {"parent deeper down", "a\\..\\..\\x", ConfineError::Parent},
        {"parent last", "a/..", ConfineError::Parent},
        {"escaped dots", "\xF0\xAE\xF0\xAE\\x", ConfineError::Parent},
        {"absolute", "\\etc\\passwd", ConfineError::Absolute},
        {"absolute with slash", "/etc/passwd", ConfineError::Absolute},
        {"network path", "\\\\server\\share", ConfineError::Absolute},
        {"drive", "C:\\x", ConfineError::Drive},
        {"drive-relative", "c:x", ConfineError::Drive},
        {"NUL", std::string("a.dat\0..\\x", 10), ConfineError::Nul},
        {"escaped slash", "..\xF0\xAF" "x", ConfineError::Invalid},
        {"broken CP932", "a\x85\x40", ConfineError::Invalid},
    };
    for (const auto& c : cases) {
        // Starting from a value other than None checks that a successful join resets *error.
        ConfineError error = ConfineError::Empty;
        auto joined = JoinConfined("\\p\\", c.name, &error);
        EXPECT_EQ(error, c.error) << c.what << ": " << ConfineErrorText(error);
        EXPECT_EQ(joined.has_value(), c.error == ConfineError::None) << c.what;
        if (joined) {
            // A joined result is the name appended unchanged, escapes and '/' included.
            EXPECT_EQ(*joined, "\\p\\" + c.name) << c.what;
        }
    }
    // The folder has no trailing separator here, so one is added.
    EXPECT_EQ(JoinConfined("\\p", "Sheet\\a.dat"), "\\p\\Sheet\\a.dat");
    EXPECT_STREQ(ConfineErrorText(ConfineError::Parent), "the name climbs out of its folder with '..'");
}

TEST(WinPathParts, Wildcards) {
    struct Case {
        std::string name, pattern;
        bool match;
    };
    const Case cases[] = {
        {"plugin.SPI", "*.spi", true},  {"plugin.spix", "*.spi", false},
        {"abc", "*.*", true},           {"a.b.c", "*.c", true},
        {"abc", "a?c", true},           {"ac", "a?c", false},
        {kSo + "c", "?c", true},        // a double-byte character is one '?'
        {kSo, "?\\", false},            // nor is its trail byte a character
        {"abc", "*", true},             {"", "*", true},
        {"abc", "A*C", true},           {"abd", "a*c", false},
        {"aXbXc", "*b*c", true},        {"\x83\x41", "\x83\x61", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

class WinPathFiles : public ::testing::Test {
protected:
    TempFolder temp;
    // Builds a system path under the temporary folder.
    std::string Sys(const std::string& relative) const { return JoinPath(temp.System(), relative); }
};

TEST_F(WinPathFiles, ComponentsMatchWithoutRegardToCase) {
    temp.MakeFile("Env/defaultCMM.vcm", "cmm");
    temp.MakeFile("ソ表/a.txt", "kanji");
    struct Case {
        std::string system, real;
    };
    const Case cases[] = {
        {"Env\\defaultCMM.vcm", "Env/defaultCMM.vcm"},
        {"env\\DEFAULTcmm.VCM", "Env/defaultCMM.vcm"},
        {"ENV/defaultcmm.vcm", "Env/defaultCMM.vcm"},
        {"env\\New.INI", "Env/New.INI"},        // to be created: kept as given
        {"nothing\\Here", "nothing/Here"},
        {kSo + kHyo + "\\A.TXT", "ソ表/a.txt"},  // trail bytes 0x5C split nothing
        {"env\\..\\ENV", "Env/../Env"},
    };
    // Existing names take their on-disk spelling and missing ones keep the given spelling; ".." is
    // kept, not collapsed.
    for (const auto& c : cases) EXPECT_EQ(ToRealPath(Sys(c.system)), temp.Real() + "/" + c.real) << c.real;
    // Reading works through a path whose case matches nothing on disk exactly.
    EXPECT_EQ(ReadSystemFile(Sys("ENV\\DefaultCmm.Vcm"), 100).bytes, "cmm");
}

TEST_F(WinPathFiles, ExactNameWinsOverOtherCases) {
    temp.MakeFile("env/x", "lower");
    temp.MakeFile("Env/x", "upper");
    // Each exact spelling reaches its own file.
    EXPECT_EQ(ReadSystemFile(Sys("env\\x"), 100).bytes, "lower");
    EXPECT_EQ(ReadSystemFile(Sys("Env\\x"), 100).bytes, "upper");
    EXPECT_EQ(ReadSystemFile(Sys("ENV\\x"), 100).bytes, "upper");  // first in listing order
}

TEST_F(WinPathFiles, ListedNamesOpenAndSave) {
    const std::string reals[] = {"café.vls", "😀.vlb", "\xFF\xFE.bin", "back\\slash",
                                 "Zeta",     "alpha",  "_under",       "ソ表", "yen¥"};
    // Several of these names need escapes in the system form, a literal backslash among them.
    for (const auto& real : reals) temp.MakeFile(real, "content of " + real);
    temp.MakeFolder("Sheet");

    std::vector<FolderEntry> entries = ListFolder(temp.System());
    // One more entry for the Sheet folder.
    ASSERT_EQ(entries.size(), std::size(reals) + 1);
    for (const FolderEntry& entry : entries) {
        std::string path = JoinPath(temp.System(), entry.name);
        if (entry.isFolder) {
            EXPECT_EQ(entry.name, "Sheet");
            continue;
        }
        // Each listed system name must decode to the real name it was made from.
        auto real = SystemNameToReal(entry.name);
        ASSERT_TRUE(real);
        EXPECT_EQ(ReadSystemFile(path, 1000).bytes, "content of " + *real);
        ASSERT_TRUE(WriteSystemFile(path, "saved"));
        // The write must land on the same real file, not on a new file named by the escape bytes.
        EXPECT_EQ(temp.ReadFile(*real), "saved");
    }
}

TEST_F(WinPathFiles, ListingFollowsTheWindowsFileSystemOrder) {
    // UTF-16 order: an emoji's surrogate pair comes before the fullwidth letters.
    const std::string expected[] = {"alpha", "Beta", "Zeta", "_x", "élan", "ÉMILE", "あ",
                                    "漢",    "😀",   "\xFF", "Ａ", "ｂ"};
    // Files are made in reverse order, so the order seen can only come from ListFolder's sort.
    for (auto it = std::rbegin(expected); it != std::rend(expected); ++it) temp.MakeFile(*it);
    std::vector<FolderEntry> entries = ListFolder(temp.System());
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(SystemNameToReal(entries[i].name), expected[i]) << i;
}

TEST_F(WinPathFiles, ListingFiltersAndHandlesMissingFolders) {
    temp.MakeFile("b.SPI");
    temp.MakeFile("a.spi");
    temp.MakeFile("c.txt");
    std::vector<FolderEntry> entries = ListFolder(temp.System(), "*.spi");
    ASSERT_EQ(entries.size(), 2u);
    // Folded keys put a.spi first whatever the case of the extension; c.txt is filtered out.
    EXPECT_EQ(entries[0].name, "a.spi");
    EXPECT_EQ(entries[1].name, "b.SPI");
    EXPECT_TRUE(ListFolder(Sys("missing")).empty());
    // A plain file does not open as a folder.
    EXPECT_TRUE(ListFolder(Sys("c.txt")).empty());
}

TEST_F(WinPathFiles, CreatesFoldersAndRemovesFiles) {
    temp.MakeFolder("Env");
    // Env exists, so "env" resolves to it; Sub and the kana folder do not, and they are created
    // with the given spelling.
    ASSERT_TRUE(CreateFolders(Sys("env\\Sub\\" + kSo)));
    EXPECT_TRUE(IsFolder(Sys("Env\\sub\\" + kSo)));
    // Other spellings find the folders just created.
    EXPECT_TRUE(PathExists(Sys("ENV\\SUB")));
    temp.MakeFile("f");
    // f is a file, so making a folder below it fails.
    EXPECT_FALSE(CreateFolders(Sys("f\\g")));
    // "F" resolves case-blind to the file f.
    EXPECT_TRUE(RemoveFile(Sys("F")));
    EXPECT_FALSE(PathExists(Sys("f")));
    // A second removal fails once the file is gone.
    EXPECT_FALSE(RemoveFile(Sys("f")));
}

}  // namespace win_path_test
}  // namespace platform
