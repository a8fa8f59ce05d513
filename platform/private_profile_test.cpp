/*
 * These tests call the profile functions on files in a temporary folder, named by system-style
 * paths built with Sys. The raw bytes are then checked through the folder's real path. The tests
 * cover matching names in any case, the CR LF layout written, long values, erasing, missing and
 * oversized files, and the size limit on writes. They also check the reason LastProfileError gives
 * for each refused write.
 */
#include "platform/private_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ini_file.h"
#include "platform/testing/temp_folder.h"
#include "platform/win_path.h"

namespace platform {
namespace {

using namespace std::string_literals;
using testing::TempFolder;

class PrivateProfile : public ::testing::Test {
protected:
    TempFolder temp;
    // Joins a backslash-separated relative name onto the system form of the temporary folder.
    std::string Sys(const std::string& relative) const { return JoinPath(temp.System(), relative); }
    // The buffer holds 128 bytes and the default is "dflt", so a longer value comes back cut to
    // 127 characters.
    std::string Get(const char* section, const char* key, const std::string& file) const {
        char buffer[128];
        GetPrivateProfileString(section, key, "dflt", buffer, sizeof buffer, file.c_str());
        return buffer;
    }
};

TEST_F(PrivateProfile, WritesCreateTheFileWithCrLfAndReadBack) {
    temp.MakeFolder("Env");
    std::string file = Sys("env\\SystemInfo.INI");  // folder spelt in another case
    ASSERT_TRUE(WritePrivateProfileString("User", "Name", "\x83\x5C\x95\x5C", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("User", "Zip", "123", file.c_str()));
    // Keys appear in the order they were written, and each line ends in CR LF.
    EXPECT_EQ(temp.ReadFile("Env/SystemInfo.INI"), "[User]\r\nName=\x83\x5C\x95\x5C\r\nZip=123\r\n");
    // The same file is read back under other spellings of both folder and name, and section and
    // key are asked for in other cases too.
    std::string other = Sys("ENV\\systeminfo.ini");
    EXPECT_EQ(Get("user", "name", other), "\x83\x5C\x95\x5C");
    EXPECT_EQ(GetPrivateProfileInt("USER", "zip", 0, other.c_str()), 123);
    char buffer[64];
    // "Name=" plus the 4-byte value plus NUL is 10 bytes, and "Zip=123" plus NUL is 8, so 18. The
    // closing second NUL is not counted, so 19 bytes are compared.
    EXPECT_EQ(GetPrivateProfileSection("user", buffer, sizeof buffer, other.c_str()), 18u);
    EXPECT_EQ(std::string(buffer, 19), "Name=\x83\x5C\x95\x5C\0Zip=123\0\0"s);
    // "User" plus its NUL is 5; the final NUL is not counted.
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer, sizeof buffer, other.c_str()), 5u);
    EXPECT_EQ(std::string(buffer, 6), "User\0\0"s);
}

TEST_F(PrivateProfile, TextReadsAValueOfAnyLengthWhole) {
    const std::string file = Sys("long.ini");
    // 3 + 5000 + 12 = 5015 characters, far past Get's buffer.
    const std::string path = "C:\\" + std::string(5000, 'a') + "\\browser.exe";
    ASSERT_TRUE(WritePrivateProfileString("ImageBrowser", "Path", path.c_str(), file.c_str()));
    EXPECT_EQ(GetPrivateProfileText("imagebrowser", "PATH", "", file.c_str()), path);
    EXPECT_EQ(Get("ImageBrowser", "Path", file).size(), 127u);  // the buffer form cuts it
    // The default's trailing space and tab are stripped.
    EXPECT_EQ(GetPrivateProfileText("ImageBrowser", "none", "dflt \t", file.c_str()), "dflt");
    EXPECT_EQ(GetPrivateProfileText("ImageBrowser", "Path", "dflt", Sys("none.ini").c_str()), "dflt");
    // A null section and key give the default, and a null default gives an empty string.
    EXPECT_EQ(GetPrivateProfileText(nullptr, nullptr, nullptr, file.c_str()), "");
}

TEST_F(PrivateProfile, SectionWritesAndErases) {
    std::string file = Sys("a.ini");
    // The list holds NUL-separated pairs; the string literal's own NUL ends it.
    ASSERT_TRUE(WritePrivateProfileSection("S", "a=1\0b=2\0", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("T", "c", "3", file.c_str()));
    // A null key and value erase the whole section, found here by another case, which leaves only
    // [T].
    ASSERT_TRUE(WritePrivateProfileString("s", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(temp.ReadFile("a.ini"), "[T]\r\nc=3\r\n");
}

TEST_F(PrivateProfile, MissingFileGivesDefaultsAndNoChangeCreatesNothing) {
    std::string file = Sys("none.ini");
    EXPECT_EQ(Get("a", "b", file), "dflt");
    EXPECT_EQ(GetPrivateProfileInt("a", "b", 7, file.c_str()), 7);
    // Erasing a key that is absent changes nothing, so the call succeeds without creating the
    // file.
    EXPECT_TRUE(WritePrivateProfileString("a", "b", nullptr, file.c_str()));
    EXPECT_FALSE(PathExists(file));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", nullptr));
    // An empty file name reads as a missing file.
    EXPECT_EQ(Get("a", "b", ""), "dflt");
}

TEST_F(PrivateProfile, FailedWritesReportFalseAndKeepTheFile) {
    temp.MakeFolder("dir.ini");
    EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", Sys("dir.ini").c_str()));
    // The folder does not exist, so the save fails.
    EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", Sys("missing\\x.ini").c_str()));

    // A file over the size limit reads as empty and is never written over.
    temp.MakeFile("big.ini", "[a]\r\nb=1\r\n");
    std::string real = temp.Real() + "/big.ini";
    // The file is extended to one byte past the limit.
    ASSERT_EQ(::truncate(real.c_str(), IniFile::kMaxFileBytes + 1), 0);
    std::string file = Sys("big.ini");
    EXPECT_EQ(GetPrivateProfileInt("a", "b", -1, file.c_str()), -1);
    EXPECT_FALSE(WritePrivateProfileString("a", "b", "2", file.c_str()));
    // The refused write leaves the oversized file at its size.
    EXPECT_EQ(std::filesystem::file_size(real), IniFile::kMaxFileBytes + 1);
}

// A file just under the size limit, with LF line breaks: a small write keeps
// its line breaks (once they all became CR LF, and the file passed the limit,
// after which every read gave the default and every write was refused); a write
// that would pass the limit is refused and leaves the file as it was.
TEST_F(PrivateProfile, WritesNeverTakeAFilePastTheSizeLimit) {
    std::string text = "[A]\nk=7\n";
    const std::string line = "filler=" + std::string(4089, 'x') + "\n";  // 4 KiB
    while (text.size() + line.size() <= IniFile::kMaxFileBytes - 100) text += line;
    text += std::string(IniFile::kMaxFileBytes - 100 - text.size(), ';');
    temp.MakeFile("full.ini", text);
    std::string file = Sys("full.ini");

    ASSERT_TRUE(WritePrivateProfileString("A", "n", "1", file.c_str()));
    EXPECT_EQ(LastProfileError(), IniError::None);
    auto bytes = [&] { return ReadFileLimited(temp.Real() + "/full.ini", IniFile::kMaxFileBytes).bytes; };
    const std::string written = bytes();
    // Only 5 bytes are added, so the existing LF breaks were kept as they were.
    EXPECT_EQ(written.size(), IniFile::kMaxFileBytes - 100 + 5);  // "n=1\r\n"
    EXPECT_EQ(GetPrivateProfileInt("A", "k", -1, file.c_str()), 7);

    // A 200-byte value needs more than the 100 bytes of room left.
    EXPECT_FALSE(WritePrivateProfileString("A", "n", std::string(200, 'v').c_str(), file.c_str()));
    EXPECT_EQ(LastProfileError(), IniError::TooLarge);
    EXPECT_TRUE(bytes() == written);
    EXPECT_EQ(GetPrivateProfileInt("A", "n", -1, file.c_str()), 1);
}

TEST_F(PrivateProfile, RefusedWritesSayWhy) {
    std::string file = Sys("a.ini");
    // "[t]" as a key is refused, and no file is created.
    EXPECT_FALSE(WritePrivateProfileString("S", "[t]", "v", file.c_str()));
    EXPECT_EQ(LastProfileError(), IniError::BadKey);
    EXPECT_FALSE(PathExists(file));
    // A value holding CR LF is refused.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "a\r\nb=1", file.c_str()));
    EXPECT_EQ(LastProfileError(), IniError::BadValue);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", nullptr));
    EXPECT_EQ(LastProfileError(), IniError::NoFile);
    // A value with outer blanks reads back with them.
    EXPECT_TRUE(WritePrivateProfileString("S", "k", " v ", file.c_str()));
    EXPECT_EQ(LastProfileError(), IniError::None);
    EXPECT_EQ(Get("s", "k", file), " v ");
    temp.MakeFolder("dir.ini");
    // A folder in place of the file cannot be read, so it is reported as Unreadable.
    EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", Sys("dir.ini").c_str()));
    EXPECT_EQ(LastProfileError(), IniError::Unreadable);
}

}  // namespace
}  // namespace platform
