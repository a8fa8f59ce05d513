// What a failed save tells the user: the file as the user reads it (its real
// path),
// "書き込みに失敗しました。" and, on the next line, why, for each cause a
// user meets; the old file stays as it was.
#include "document/safe_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "document/testing/document_test_env.h"
#include "platform/cp932.h"
#include "platform/testing/long_names.h"
#include "platform/testing/without_override.h"
#include "platform/win_path.h"

namespace safe_save_test {

namespace fs = std::filesystem;
using document_testing::Bytes;

std::string Sys(const fs::path& path) { return platform::ToSystemPath(path.string()); }

class SafeSaveTest : public document_testing::DocumentTest {};

TEST_F(SafeSaveTest, AFailedSaveNamesTheFileAndItsCause) {
    const fs::path root = DataDir();
    fs::create_directories(root / "locked");
    document_testing::WriteAll(root / "locked" / "kept.vls", {1, 2, 3});
    document_testing::WriteAll(root / "protected.vls", {4});
    fs::permissions(root / "protected.vls", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(root / "taken.vls");
    const struct {
        const char* what;
        fs::path path;
        std::int64_t capacity;
        const char* cause;  // UTF-8; null: no cause line
    } cases[] = {
        {"a folder that takes no file", root / "locked" / "kept.vls", -1, "保存先のﾌｫﾙﾀﾞｰに書き込む権限がありません。"},
        {"a name too long", root / (std::string(252, 'n') + ".vls"), -1, "ﾌｧｲﾙ名またはﾊﾟｽが長すぎます。"},
        {"a path too long", platform::testing::LongPath(root.string(), 4096, ".vls"), -1,
         "ﾌｧｲﾙ名またはﾊﾟｽが長すぎます。"},
        {"a full disk", root / "full.vls", 10, "ディスクの空き容量が足りません。"},
        {"a read-only file", root / "protected.vls", -1, "ファイルが読み取り専用のため書き込めません。"},
        {"no such folder", root / "gone" / "x.vls", -1, "保存先のﾌｫﾙﾀﾞｰが見つかりません。"},
        {"a folder in the way", root / "taken.vls", -1, "同じ名前のﾌｫﾙﾀﾞｰがあります。"},
    };
    ::chmod((root / "locked").c_str(), 0555);
    {
        platform::testing::WithoutOverride refused;
        for (const auto& c : cases) {
            SetSaveCapacityForTesting(c.capacity);
            const bool saved = SaveFileSafely(Sys(c.path), [](VQ::ARCBase& archive) {
                const Bytes bytes(100, 7);
                archive.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            });
            SetSaveCapacityForTesting(-1);
            EXPECT_FALSE(saved) << c.what;
            ASSERT_FALSE(Boxes().empty()) << c.what;
            std::string expected = c.path.string() + "\n書き込みに失敗しました。";
            if (c.cause) expected += std::string("\n") + c.cause;
            EXPECT_EQ(platform::Cp932ToUtf8(Boxes().back()), expected) << c.what;
            EXPECT_EQ(LastSaveFailure().systemPath, Sys(c.path)) << c.what;
        }
    }
    ::chmod((root / "locked").c_str(), 0755);
    EXPECT_EQ(Boxes().size(), std::size(cases));
    EXPECT_EQ(document_testing::ReadAll(root / "locked" / "kept.vls"), (Bytes{1, 2, 3}));
    EXPECT_EQ(document_testing::ReadAll(root / "protected.vls"), (Bytes{4}));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "locked"), fs::directory_iterator()), 1);

    // A save that succeeds forgets the failure; a writer that failed before
    // it wrote gives its own sentence after the file.
    EXPECT_TRUE(SaveFileSafely(Sys(root / "fine.vls"), [](VQ::ARCBase&) {}));
    EXPECT_EQ(LastSaveFailure().result, SaveResult::Ok);
    EXPECT_EQ(platform::Cp932ToUtf8(SaveFailureMessageFor(Sys(root / "fine.vls"), "x")),
              (root / "fine.vls").string() + "\nx");
}

// A file its reader would refuse as too large is never written: the save
// fails before the rename and the old file stays; at the bound it saves.
TEST_F(SafeSaveTest, AFileBeyondItsReadersBoundIsNotWritten) {
    const fs::path file = DataDir() / "bounded.vls";
    document_testing::WriteAll(file, {1, 2, 3});
    const auto hundred = [](VQ::ARCBase& archive) {
        const Bytes bytes(100, 7);
        archive.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    };
    EXPECT_EQ(WriteFileSafely(Sys(file), hundred, 99), SaveResult::FileError);
    EXPECT_EQ(LastSaveFailure().error, EFBIG);
    EXPECT_EQ(document_testing::ReadAll(file), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(fs::directory_iterator(DataDir()), fs::directory_iterator()), 1);
    EXPECT_EQ(WriteFileSafely(Sys(file), hundred, 100), SaveResult::Ok);
    EXPECT_EQ(document_testing::ReadAll(file), Bytes(100, 7));
}

}  // namespace safe_save_test
