// The genre folders of the sheet categories, decoded from CP932.
#include "files/template_category.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace {

std::string Utf8Folder(int category) {
    const VQ::String folder = TemplateCategoryFolder(category);
    // A null Text() becomes an empty string before conversion, so categories without a folder
    // compare equal to "".
    return platform::Cp932ToUtf8(folder.Text() ? folder.Text() : "");
}

TEST(TemplateCategoryFolder, NamesTheGenreOfEachCategory) {
    // The cases cover filled slots, the null slots 6, 20 and 22, and values outside 0 to 23 on
    // both sides.
    const struct {
        int category;
        const char* folder;
    } cases[] = {
        {0, "M_CD-Rラベル"}, {2, "M_カセット･DAT"}, {4, "M_FD･MO"},     {6, ""},
        {11, "P_収納"},      {16, "C_名刺"},        {19, "C_カード"},   {20, ""},
        {22, ""},            {23, "O_宅配便"},      {24, ""},           {-1, ""},
        {0x8000, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8Folder(c.category), c.folder) << c.category;
}

}  // namespace
