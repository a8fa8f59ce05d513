// The folder pair handed to the creation dialogs.

#include "generators/folder_pair.h"

#include <gtest/gtest.h>

#include <string>

#include "document/user_folders.h"

namespace VQ {
namespace folder_pair_test {

TEST(FolderPair, ProgramAndUserFoldersWithTheirBackslash) {
    const FolderPair pair = CurrentFolderPair();
    const std::string program = pair.programFolder.Text(), user = pair.userFolder.Text();
    EXPECT_EQ(program, GetProgramFolder());
    EXPECT_EQ(user, UserEnvFolder());
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '\\');
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(user.back(), '\\');
    const FolderPair copy = pair;  // handed by value
    EXPECT_EQ(copy.userFolder, pair.userFolder);
}

}  // namespace folder_pair_test
}  // namespace VQ
