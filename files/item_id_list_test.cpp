// Item-ID lists over paths: the byte layout, copies, joins, parents, the
// equality rule, and the path rules (a trailing separator dropped, case
// ignored, relative, one-character and empty paths refused).
#include "files/item_id_list.h"

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "platform/win_path.h"

namespace item_id_list_test {

using namespace file_select;

// Before each test, a fresh tree is built under the temporary directory: Data holds the folder
// inner, the files b.png, A.png and .hidden, and dat is a sibling of Data.
class ItemIDListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps two running test binaries from sharing one tree.
        dir = std::filesystem::temp_directory_path() /
              ("item_id_list_test_" + std::to_string(QCoreApplication::applicationPid()));
        // Clearing first removes anything left by an earlier run that did not reach TearDown.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "Data" / "inner");
        // "dat" matches the start of "data" when case is ignored. A lookup that accepted a prefix
        // could wrongly land on it.
        std::filesystem::create_directories(dir / "dat");
        std::ofstream(dir / "Data" / "b.png") << "x";
        // The names differ in case, and .hidden is listed only when kEnumHidden is asked for.
        std::ofstream(dir / "Data" / "A.png") << "x";
        std::ofstream(dir / "Data" / ".hidden") << "x";
        // All paths below are root joined with backslash parts.
        root = platform::ToSystemPath(dir.string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string root;
};

TEST_F(ItemIDListTest, PathsGoBothWaysByTheRules) {
    ItemIDListPtr data(PathToItemIDList(root + "\\Data"));
    ASSERT_TRUE(data);
    EXPECT_EQ(ItemIDListToPath(data.get()), root + "\\Data");
    EXPECT_EQ(GetItemIDListName(data.get(), kNameInFolder), "Data");
    EXPECT_EQ(GetLastItemIDType(data.get()), kItemFolder);
    // A trailing separator and another case give the same list.
    ItemIDListPtr again(PathToItemIDList(root + "\\DATA\\"));
    EXPECT_TRUE(IsEqualItemIDList(data.get(), again.get()));
    // The list keeps the name as spelled on disk, "A.png", not the case that was asked for.
    ItemIDListPtr file(PathToItemIDList(root + "\\data\\a.PNG"));
    ASSERT_TRUE(file);
    EXPECT_EQ(GetItemIDListName(file.get(), kNameInFolder), "A.png");
    EXPECT_EQ(GetLastItemIDType(file.get()), kItemFile);
    // A sibling whose name is a prefix does not stand in for the folder.
    EXPECT_EQ(ItemIDListToPath(ItemIDListPtr(PathToItemIDList(root + "\\data\\inner")).get()), root + "\\Data\\inner");
    // Each of these must give null: an empty path, a lone separator, one character, a relative
    // path, a missing entry and a path with "..".
    for (const std::string& bad : {std::string(), std::string("\\"), std::string("x"), std::string("Data\\b.png"),
                                  root + "\\missing", root + "\\Data\\..\\Data"})
        EXPECT_EQ(PathToItemIDList(bad), nullptr) << bad;
    // The children in listing order, case ignored; hidden ones when asked.
    std::vector<std::string> names;
    for (const ItemIDListPtr& child : EnumFolderItems(data.get(), kEnumFolders | kEnumNonFolders))
        names.push_back(GetItemIDListName(child.get(), kNameInFolder));
    // Files and folders come back in one sequence, not folders first.
    EXPECT_EQ(names, (std::vector<std::string>{"A.png", "b.png", "inner"}));
    // Non-folders with hidden ones: A.png, b.png and .hidden make 3.
    EXPECT_EQ(EnumFolderItems(data.get(), kEnumNonFolders | kEnumHidden).size(), 3u);
    // Only "inner" is a folder.
    EXPECT_EQ(EnumFolderItems(data.get(), kEnumFolders).size(), 1u);
}

TEST_F(ItemIDListTest, BlocksCopiesJoinsAndParents) {
    ItemIDListPtr file(PathToItemIDList(root + "\\Data\\b.png"));
    ASSERT_TRUE(file);
    // The list ends with two zero bytes, so the allocation is two bytes larger than the reported
    // size.
    const int size = GetItemIDListSize(file.get());
    EXPECT_EQ(GetItemIDListAllocSize(file.get()), size + 2);
    EXPECT_EQ(file.get()[size], 0);
    EXPECT_EQ(file.get()[size + 1], 0);
    // The last item: count, type, name and its NUL.
    ItemIDListPtr last(CopyLastItemID(file.get()));
    // The item for "b.png" is a 2-byte count, 1 type byte, 5 name bytes and a NUL, 9 bytes in all.
    EXPECT_EQ(GetItemIDListSize(last.get()), 2 + 1 + 5 + 1);
    // The count includes its own two bytes and is stored low byte first: 9, then 0.
    EXPECT_EQ(last.get()[0], 9);
    EXPECT_EQ(last.get()[1], 0);
    EXPECT_EQ(last.get()[2], kItemFile);
    ItemIDListPtr parent(CopyParentItemIDList(file.get()));
    EXPECT_EQ(ItemIDListToPath(parent.get()), root + "\\Data");
    EXPECT_FALSE(IsEqualItemIDList(file.get(), parent.get()));
    // Joining the parent with the last item rebuilds a list equal to the original.
    ItemIDListPtr joined(ConcatItemIDLists(parent.get(), last.get()));
    EXPECT_TRUE(IsEqualItemIDList(joined.get(), file.get()));
    ItemIDListPtr copy(CopyItemIDList(file.get()));
    EXPECT_TRUE(IsEqualItemIDList(copy.get(), file.get()));
    // The empty list: the top of the file system.
    ItemIDListPtr empty(CopyParentItemIDList(ItemIDListPtr(CopyLastItemID(file.get())).get()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(GetItemIDListSize(empty.get()), 0);
    // The empty list is only its two-byte terminator.
    EXPECT_EQ(GetItemIDListAllocSize(empty.get()), 2);
    EXPECT_EQ(GetLastItemIDType(empty.get()), 0);
    EXPECT_EQ(GetItemIDListName(empty.get(), kNameForParsing), "\\");
    // The empty list has no parent.
    EXPECT_EQ(CopyParentItemIDList(empty.get()), nullptr);
    // Appending the empty list changes nothing.
    EXPECT_TRUE(IsEqualItemIDList(ItemIDListPtr(ConcatItemIDLists(file.get(), empty.get())).get(), file.get()));
    // Null.
    EXPECT_EQ(GetItemIDListSize(nullptr), -1);
    EXPECT_EQ(GetItemIDListAllocSize(nullptr), 0);
    EXPECT_EQ(GetLastItemIDType(nullptr), 0xFF);
    EXPECT_EQ(CopyItemIDList(nullptr), nullptr);
    EXPECT_EQ(ConcatItemIDLists(file.get(), nullptr), nullptr);
    EXPECT_EQ(CopyLastItemID(nullptr), nullptr);
    EXPECT_FALSE(IsEqualItemIDList(file.get(), nullptr));
    // Freeing null must be harmless.
    FreeItemIDList(nullptr);
}

}  // namespace item_id_list_test
