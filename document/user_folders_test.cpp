// The folders of the document files, as the tests point them.
#include "document/user_folders.h"

#include <gtest/gtest.h>

#include "document/document_texts.h"
#include "document/testing/document_test_env.h"
#include "platform/win_path.h"

namespace {

// A path already ending in a backslash gets no second one, while the second byte of a double-byte
// character is not taken for a backslash.
TEST(UserFolders, AppendBackslashKnowsDoubleByteCharacters) {
    std::string path = "C:\\a\\";
    AppendBackslashString(path);
    EXPECT_EQ(path, "C:\\a\\");
    path = "C:\\\x95\x5C";  // a kanji whose trail byte is 0x5C
    AppendBackslashString(path);
    EXPECT_EQ(path, "C:\\\x95\x5C\\");
}

class UserFolderTest : public document_testing::DocumentTest {};

// Runs under DocumentTest, so both folders come from the temporary ones its SetUp prepares, and
// the Env folder is created there.
TEST_F(UserFolderTest, PerUserFolderAndProgramFolder) {
    const std::string folder = UserEnvFolder();
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_NE(folder.find(std::string("\\Velquor\\") + VQ::Texts::UserFolderProductName + "\\"),
              std::string::npos);
    EXPECT_TRUE(platform::IsFolder(folder + "Env"));
    EXPECT_EQ(UserEnvFile("X.DAT"), folder + "X.DAT");
    // The expected value converts the real program path to a system path before adding the
    // backslash.
    EXPECT_EQ(GetProgramFolder(), platform::ToSystemPath(ProgramDir().string()) + "\\");
}

}  // namespace
