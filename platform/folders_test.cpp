/*
 * Tests the folder lookups by setting and clearing environment variables around each call.
 * Overrides come back as system paths that convert back exactly, XDG variables count only when
 * absolute, and the program folder defaults to the test executable's own folder.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/testing/temp_folder.h"
#include "platform/win_path.h"

namespace platform {
namespace {

using testing::TempFolder;

// Sets or clears an environment variable for one test and puts it back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // old_ stays empty when the variable was unset, so the destructor unsets it again rather
        // than leaving an empty value behind.
        if (const char* old = std::getenv(name)) old_ = old;
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) ::setenv(name_, value->c_str(), 1);
        else ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Folders, OverridesNameTheFoldersThemselves) {
    TempFolder temp;
    // A non-ASCII folder name checks that the round trip through ToSystemPath and ToRealPath keeps
    // the name intact.
    temp.MakeFolder("café");
    std::string real = temp.Real() + "/café";
    ScopedEnv program("MARROWBY3_PROGRAM_DIR", real);
    ScopedEnv data("MARROWBY3_DATA_DIR", real + "/data");
    ScopedEnv documents("MARROWBY3_DOCUMENTS_DIR", real + "/docs");
    ScopedEnv config("MARROWBY3_CONFIG_DIR", real + "/config");
    EXPECT_EQ(ProgramFolder(), ToSystemPath(real));
    EXPECT_EQ(ToRealPath(ProgramFolder()), real);
    EXPECT_EQ(ToRealPath(DataFolder()), real + "/data");
    EXPECT_EQ(ToRealPath(DocumentsFolder()), real + "/docs");
    EXPECT_EQ(ToRealPath(ConfigFolder()), real + "/config");
}

TEST(Folders, XdgVariablesAndHomeFallbacks) {
    // The overrides are cleared so that the XDG and HOME defaults are what gets tested, and HOME
    // is fixed so that the fallbacks are predictable.
    ScopedEnv data("MARROWBY3_DATA_DIR", std::nullopt);
    ScopedEnv documents("MARROWBY3_DOCUMENTS_DIR", std::nullopt);
    ScopedEnv config("MARROWBY3_CONFIG_DIR", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv xdgData("XDG_DATA_HOME", "/x/data");
        ScopedEnv xdgDocs("XDG_DOCUMENTS_DIR", "/x/docs");
        ScopedEnv xdgConfig("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(DataFolder(), "\\x\\data\\Marrowby3");
        EXPECT_EQ(DocumentsFolder(), "\\x\\docs");
        EXPECT_EQ(ConfigFolder(), "\\x\\config\\Velquor");
    }
    ScopedEnv xdgData("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv xdgDocs("XDG_DOCUMENTS_DIR", std::nullopt);
    ScopedEnv xdgConfig("XDG_CONFIG_HOME", "");
    EXPECT_EQ(DataFolder(), "\\home\\u\\.local\\share\\Marrowby3");
    EXPECT_EQ(DocumentsFolder(), "\\home\\u\\Documents");
    EXPECT_EQ(ConfigFolder(), "\\home\\u\\.config\\Velquor");
}

TEST(Folders, ProgramFolderDefaultsToTheExecutablesFolder) {
    ScopedEnv program("MARROWBY3_PROGRAM_DIR", std::nullopt);
    std::string folder = ProgramFolder();
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_EQ(FileNamePart(folder), "platform");  // the test executable lives in build/.../platform
}

}  // namespace
}  // namespace platform
