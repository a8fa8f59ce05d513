// The sheet catalogue: reading by category, the head check, exact comma
// counts on two-byte text, shape words and holes, grids, broken sections,
// unknown formats, the user-sheet file and the writer.
#include "sheets/sheet_catalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "sheets/sheet_text_file.h"
#include "sheets/testing/sheets_test_env.h"

namespace {

using sheets_testing::ReadText;
using sheets_testing::Sjis;
using sheets_testing::WriteText;

// Each line gets the ending end, so passing "\n" builds files with bare line feeds.
std::string Lines(std::initializer_list<std::string> lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& l : lines) text += l + end;
    return text;
}

// SheetType must come before Version for the head check to pass, so the order here matters.
std::string Head(const char* word, const char* version = "3.0") {
    return Lines({"[HEAD]", std::string("SheetType=") + word, std::string("Version=") + version});
}

// Info1 carries company, sheet number and usage in that order, so the sheet number equals the
// section name.
std::string FreeSection(const std::string& name, const std::string& label) {
    return Lines({"[" + name + "]", "BaseType=FREE", "Info1=Maker," + name + ",Usage", "Paper=A4,210.0,297.0",
                  "L1=" + label});
}

// Twelve fields, eleven commas, in the free label order: RECT at x 10, y 20, 50 by 30, bleed 1.5,
// zeros for number, part kind, orientation, extra and outline index, then turn code 1.
const std::string kRect = "RECT,10.0,20.0,50.0,30.0,1.5,0,0,0,0,0,1";

// The list owns what ReadCatalogue appends and deletes it. Free and Grid cast by reference, so
// asking for the wrong kind throws std::bad_cast rather than reading garbage.
struct OwnedList {
    VQ::Array<LFBaseData*> items{0, 16};
    ~OwnedList() {
        for (LFBaseData* r : items) delete r;
    }
    const LFCDData& Free(int i) const { return dynamic_cast<const LFCDData&>(*items[i]); }
    const LFChainData& Grid(int i) const { return dynamic_cast<const LFChainData&>(*items[i]); }
};

class CatalogueTest : public sheets_testing::SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        // Catalogue files go in the program folder and the user file in the data folder; Put
        // writes only into the program folder's Sheet.
        catalogue.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
    }
    void Put(const std::string& name, const std::string& text) { WriteText(ProgramDir() / "Sheet" / name, text); }
    int Read(OwnedList& list, int category) {
        return catalogue.ReadCatalogue(list.items, category, SheetCategoryWords[category]);
    }
    // Reads one file's sections from text (head skipped) into list.
    int ReadSheets(OwnedList& list, const std::string& text, int category = 0) {
        // Every call rewrites the same one.MLS, so the error list names that file.
        Put("one.MLS", Head(SheetCategoryWords[category]) + text);
        return Read(list, category);
    }
    std::vector<std::pair<int, std::string>> Errors() const {
        std::vector<std::pair<int, std::string>> out;
        // Flattens the error list to code and name pairs so whole lists compare with one
        // EXPECT_EQ.
        for (const SheetCatalogueError& e : catalogue.TakeErrors()) out.push_back({e.code, e.file.Text()});
        return out;
    }

    SheetCatalogue catalogue;
};

TEST_F(CatalogueTest, ReadsByCategoryWithTheCategoryNumber) {
    Put("cd.MLS", Head("CD/DVD") + FreeSection("CD1", kRect) + FreeSection("CD2", kRect));
    Put("md.mls", Head("MD") + FreeSection("MD1", kRect));
    // A .txt file with a matching head is not read, while md.mls is, so the extension match
    // ignores case.
    Put("notes.txt", Head("MD") + FreeSection("MD9", kRect));
    OwnedList cd, md;
    EXPECT_EQ(Read(cd, 0), 0);
    ASSERT_EQ(cd.items.Count(), 2);
    EXPECT_STREQ(cd.items[1]->sectionName.Text(), "CD2");
    // The category field carries the number asked for, not anything taken from the file.
    EXPECT_EQ(cd.items[0]->category, 0);
    EXPECT_EQ(Read(md, 1), 0);
    ASSERT_EQ(md.items.Count(), 1);
    EXPECT_EQ(md.items[0]->category, 1);
    const LFCDData& sheet = md.Free(0);
    EXPECT_STREQ(sheet.company.Text(), "Maker");
    EXPECT_STREQ(sheet.sheetNumber.Text(), "MD1");
    EXPECT_STREQ(sheet.usage.Text(), "Usage");
    EXPECT_STREQ(sheet.paperName.Text(), "A4");
    EXPECT_EQ(sheet.paperWidth, 210.0f);
    EXPECT_EQ(sheet.labelCount, 1);
    EXPECT_EQ(sheet.selection, 1);
    EXPECT_EQ(sheet.placement, 0);
    const LabelRect& r = *sheet.rects[0];
    EXPECT_STREQ(r.name.Text(), "L1");
    EXPECT_EQ(r.shape, kShapeRect);
    EXPECT_EQ(r.x, 10.0f);
    EXPECT_EQ(r.height, 30.0f);
    EXPECT_EQ(r.bleed, 1.5f);
}

// The expected order is A, b, C, which a case-sensitive sort would not give.
TEST_F(CatalogueTest, FilesAreReadInCaseInsensitiveNameOrder) {
    Put("b.MLS", Head("MD") + FreeSection("FROM-b", kRect));
    Put("C.mls", Head("MD") + FreeSection("FROM-C", kRect));
    Put("A.MLS", Head("MD") + FreeSection("FROM-A", kRect));
    OwnedList list;
    EXPECT_EQ(Read(list, 1), 0);
    ASSERT_EQ(list.items.Count(), 3);
    EXPECT_STREQ(list.items[0]->sectionName.Text(), "FROM-A");
    EXPECT_STREQ(list.items[1]->sectionName.Text(), "FROM-b");
    EXPECT_STREQ(list.items[2]->sectionName.Text(), "FROM-C");
}

TEST_F(CatalogueTest, CommonFilesServeEveryCommonCategoryAndAllDataSkipsUserFiles) {
    Put("a.MLS", Head("COMMON") + FreeSection("C1", kRect));
    Put("b.MLS", Head("COMMON") + FreeSection("C2", kRect));
    Put("c.MLS", Head("NAME") + FreeSection("N1", kRect));
    Put("u.MLS", Head("USER") + FreeSection("U1", kRect));
    // Both COMMON files appear under each of these six categories, each sheet tagged with the
    // category asked for.
    for (int category : {9, 10, 11, 14, 15, 17}) {
        OwnedList list;
        EXPECT_EQ(Read(list, category), 0);
        ASSERT_EQ(list.items.Count(), 2) << category;
        EXPECT_EQ(list.items[1]->category, category);
    }
    OwnedList all;
    // ALLDATA takes both COMMON files and the NAME file but not the USER file, and tags every
    // sheet with 22.
    EXPECT_EQ(Read(all, 22), 0);
    ASSERT_EQ(all.items.Count(), 3);
    EXPECT_STREQ(all.items[2]->sectionName.Text(), "N1");
    EXPECT_EQ(all.items[2]->category, 22);
}

// Versions from 3.0 up to 3.9 pass. A missing Version line still yields 3 because the type
// matched, while Version before SheetType, no bracketed head name, or no lines at all yield 1.
TEST_F(CatalogueTest, HeadChecks) {
    const struct {
        std::string text;
        int status;
    } cases[] = {
        {Head("MD", "3.0"), 0},
        {Head("MD", "3.9"), 0},
        {Head("MD", "4.0"), 3},
        {Head("MD", "2.9"), 3},
        {Lines({"[HEAD]", "SheetType=MD"}), 3},
        {Head("CD/DVD"), 1},
        {Lines({"[HEAD]", "Version=3.0", "SheetType=MD"}), 1},
        {Lines({"SheetType=MD", "Version=3.0"}), 1},
        {Lines({"[HEAD]"}), 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        SheetTextFile file;
        file.SetText(c.text);
        EXPECT_EQ(catalogue.CheckHead(file, "MD", false), c.status) << c.text;
    }
}

TEST_F(CatalogueTest, FilesWithoutAMatchingHeadAreSkippedSilently) {
    // A matching type with version 4.0 and an empty file are both skipped without an error entry;
    // only c.MLS adds a sheet.
    Put("a.MLS", Head("CD/DVD", "4.0") + FreeSection("X", kRect));
    Put("b.MLS", "");
    Put("c.MLS", Head("CD/DVD") + FreeSection("Y", kRect));
    OwnedList list;
    EXPECT_EQ(Read(list, 0), 0);
    ASSERT_EQ(list.items.Count(), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CatalogueTest, CommasAreCountedExactlyOverTwoByteText) {
    // 0x82 0x2C would be a comma if the pair were not stepped over; so would
    // the trail bytes 0x5B '[' and 0x5D ']' be brackets.
    const std::string company = "\x83\x5B\x83\x5D";  // katakana with trail bytes '[' and ']'
    // Lead byte 0x81 takes the comma as its trail, so Info1 splits into three fields and the sheet
    // number keeps both bytes.
    const std::string trailComma = "\x81\x2C";       // not a valid pair, but a lead byte steps over it
    OwnedList list;
    EXPECT_EQ(ReadSheets(list, Lines({"[S1]", "BaseType=FREE", "Info1=" + company + ",A" + trailComma + ",U",
                                    "Paper=A4,210.0,297.0", "L1=" + kRect})),
              0);
    ASSERT_EQ(list.items.Count(), 1);
    EXPECT_EQ(std::string(list.items[0]->company.Text()), company);
    EXPECT_EQ(std::string(list.items[0]->sheetNumber.Text()), "A" + trailComma);
}

TEST_F(CatalogueTest, BrokenSectionIsReportedOnceAndEarlierSheetsStay) {
    // One field short and one field over; either count breaks the section.
    const std::string tenCommas = "RECT,10.0,20.0,50.0,30.0,1.5,0,0,0,0,0";
    const std::string twelveCommas = kRect + ",9";
    for (const std::string& bad : {tenCommas, twelveCommas}) {
        OwnedList list;
        // S2 stops the file, so S3 and S4 (whose Info1 is also short) are never read, and only one
        // error is listed.
        EXPECT_EQ(ReadSheets(list, FreeSection("S1", kRect) + FreeSection("S2", bad) + FreeSection("S3", kRect) +
                                     Lines({"[S4]", "BaseType=FREE", "Info1=a,b", "Paper=A4,210.0,297.0"})),
                  SheetCatalogue::kBrokenSection);
        ASSERT_EQ(list.items.Count(), 1);
        EXPECT_STREQ(list.items[0]->sectionName.Text(), "S1");
        EXPECT_EQ(Errors(), (std::vector<std::pair<int, std::string>>{{2, "one.MLS"}}));
    }
}

// A GOOD section comes first in each case so the count of 1 shows earlier sheets survive. Code 1
// marks a section whose first line is not a known BaseType; every other fault gives 2.
TEST_F(CatalogueTest, BadSectionsTable) {
    const struct {
        const char* what;
        std::string section;
        int error;
    } cases[] = {
        {"first line not BaseType", Lines({"[S]", "Info1=a,b,c", "BaseType=FREE"}), 1},
        {"another base type", Lines({"[S]", "BaseType=GRID"}), 1},
        {"no lines", Lines({"[S]"}), 2},
        {"no equals sign", Lines({"[S]", "BaseType=FREE", "Paper=A4,210.0,297.0", "garbage"}), 2},
        {"paper width 0", Lines({"[S]", "BaseType=FREE", "Paper=A4,0,297.0", "L=" + kRect}), 2},
        {"paper not a number", Lines({"[S]", "BaseType=FREE", "Paper=A4,wide,297.0"}), 2},
        {"no paper line", Lines({"[S]", "BaseType=CHAIN", "Data=RECT,0,0,1,1,10,10,0,0,0,0,0,0,0,1"}), 2},
        {"label width 0", Lines({"[S]", "BaseType=FREE", "Paper=A4,210,297", "L=RECT,0,0,0,30,0,0,0,0,0,0,1"}), 2},
        {"label height negative",
         Lines({"[S]", "BaseType=FREE", "Paper=A4,210,297", "L=RECT,0,0,10,-3,0,0,0,0,0,0,1"}), 2},
        {"infinite x", Lines({"[S]", "BaseType=FREE", "Paper=A4,210,297", "L=RECT,inf,0,10,3,0,0,0,0,0,0,1"}), 2},
        {"negative columns",
         Lines({"[S]", "BaseType=CHAIN", "Paper=A4,210,297", "Data=RECT,0,0,-1,2,10,10,0,0,0,0,0,0,0,1"}), 2},
        {"cells past int32",
         Lines({"[S]", "BaseType=CHAIN", "Paper=A4,210,297", "Data=RECT,0,0,99999,99999,10,10,0,0,0,0,0,0,0,1"}), 2},
        {"grid comma count", Lines({"[S]", "BaseType=CHAIN", "Paper=A4,210,297", "Data=RECT,0,0,1,1,10,10"}), 2},
        {"over-long value",
         Lines({"[S]", "BaseType=FREE", "Paper=A4,210,297", "L=" + kRect + std::string(1000, ' ')}), 2},
        {"over-long key", Lines({"[S]", "BaseType=FREE", "Paper=A4,210,297", std::string(1000, 'k') + "=" + kRect}),
         2},
    };
    for (const auto& c : cases) {
        OwnedList list;
        EXPECT_EQ(ReadSheets(list, FreeSection("GOOD", kRect) + c.section), c.error) << c.what;
        EXPECT_EQ(list.items.Count(), 1) << c.what;
        ASSERT_EQ(Errors().size(), 1u) << c.what;
        EXPECT_EQ(Errors()[0].first, c.error) << c.what;
    }
}

TEST_F(CatalogueTest, ErrorListHoldsOneEntryPerFile) {
    // a.MLS has an unknown base type (1) and b.MLS a label line with no commas (2), so the
    // returned state is 2 from the later file.
    Put("a.MLS", Head("MD") + Lines({"[S]", "BaseType=X"}));
    Put("b.MLS", Head("MD") + FreeSection("S", "RECT"));
    OwnedList list;
    EXPECT_EQ(Read(list, 1), 2);  // the last error wins
    EXPECT_EQ(Errors(), (std::vector<std::pair<int, std::string>>{{1, "a.MLS"}, {2, "b.MLS"}}));
    const auto list1 = catalogue.TakeErrors();
    // Messages come out in CP932 and are converted to UTF-8 only to compare with readable text.
    EXPECT_EQ(platform::Cp932ToUtf8(CatalogueErrorMessage(list1[0])), "ﾌｧｲﾙ:a.MLS は知らないﾌｫｰﾏｯﾄです。");
    EXPECT_EQ(platform::Cp932ToUtf8(CatalogueErrorMessage(list1[1])), "ﾗﾍﾞﾙｼｰﾄ:b.MLS のﾃﾞｰﾀが壊れています。");
    OwnedList again;
    Put("b.MLS", Head("MD") + FreeSection("S", kRect));
    // With b.MLS now good, only a.MLS's code 1 remains as the state.
    EXPECT_EQ(Read(again, 1), 1);
    EXPECT_EQ(Errors().size(), 1u) << "each read starts a new list";
}

TEST_F(CatalogueTest, BlankLineEndsASectionAndBareLineFeedsRead) {
    OwnedList list;
    // The blank line closes S1, so the L2 line after it belongs to no section and is dropped; S2
    // still reads.
    EXPECT_EQ(ReadSheets(list, FreeSection("S1", kRect) + "\r\nL2=" + kRect + "\r\n" + FreeSection("S2", kRect)), 0);
    ASSERT_EQ(list.items.Count(), 2);
    EXPECT_EQ(list.Free(0).rects.Count(), 1);

    OwnedList lf;
    // The second file uses bare line feeds throughout and has no Info1 line, yet its sheet reads
    // with one rect.
    Put("one.MLS", Lines({"[H]", "SheetType=CD/DVD", "Version=3.0"}, "\n") +
                       Lines({"[S1]", "BaseType=FREE", "Paper=A4,210,297", "L1=" + kRect}, "\n"));
    EXPECT_EQ(Read(lf, 0), 0);
    ASSERT_EQ(lf.items.Count(), 1);
    EXPECT_EQ(lf.Free(0).rects.Count(), 1);
}

TEST_F(CatalogueTest, ShapeWordsBothWays) {
    const struct {
        std::int32_t code;
        const char* word;
        std::int32_t readBack;
    } cases[] = {
        {256, "CD", 256},          {0, "CD", 256},           {257, "CD-RECT", 257},  {258, "CD-ROUNDRECT", 258},
        {259, "CD-OVAL", 259},     {260, "CD-BARREL", 260},  {261, "CD-8cm", 261},   {262, "CD-OTHER", kShapeNone},
        {263, "CD-****", kShapeNone}, {1, "RECT", 1},        {2, "ROUNDRECT", 2},    {3, "OVAL", 3},
        {4, "BARREL", 4},          {6, "OTHER", 6},          {5, "****", kShapeNone}, {kShapeNone, "****", kShapeNone},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(SheetCatalogue::ShapeWord(c.code), c.word) << c.code;
        EXPECT_EQ(SheetCatalogue::ShapeCode(c.word), c.readBack) << c.word;
    }
    // Word matching is case-sensitive: "rect" and "CD-8CM" are unknown.
    EXPECT_EQ(SheetCatalogue::ShapeCode("rect"), kShapeNone);
    EXPECT_EQ(SheetCatalogue::ShapeCode("CD-8CM"), kShapeNone);
}

TEST_F(CatalogueTest, HoleDiametersFromTheOrientationBits) {
    const struct {
        const char* word;
        int orientation;
        float hole;
    } cases[] = {
        {"CD", 0x2A00, 42}, {"CD", 0x2B00, 41},      {"CD", 0, 41},           {"CD", 0x1500, 21},
        {"CD-8cm", 0, 41},  {"CD-RECT", 1, 22},      {"CD-ROUNDRECT", 0x0F00, 15}, {"CD-BARREL", 0xFF00, 41},
        {"CD-OVAL", 0x1500, 0}, {"RECT", 0x1500, 0}, {"OTHER", 0x2000, 0},
    };
    std::string section = Lines({"[S]", "BaseType=FREE", "Paper=A4,210,297"});
    // One label line per case, named L0 upward, with the orientation as the ninth field.
    for (size_t i = 0; i < std::size(cases); ++i)
        section.append("L")
            .append(std::to_string(i))
            .append("=")
            .append(cases[i].word)
            .append(",0,0,10,10,0,0,0,")
            .append(std::to_string(cases[i].orientation))
            .append(",0,0,1\r\n");
    OwnedList list;
    ASSERT_EQ(ReadSheets(list, section), 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.Free(0).rects[i]->hole, cases[i].hole) << cases[i].word << " " << cases[i].orientation;
}

TEST_F(CatalogueTest, GridLinesAndTheirCounts) {
    OwnedList list;
    // The Data fields are CD-RECT, left 10.5, top 12, 120 columns, 2 rows, 20 by 10, gaps 1 and 2,
    // bleed 0.5, part kind 3, orientation 0, extra 4, index 5, turn code 9; the Other line is
    // skipped.
    ASSERT_EQ(ReadSheets(list, Lines({"[G1]", "BaseType=CHAIN", "Info1=a,b,c", "Paper=A4,210,297", "Other=ignored",
                                    "Data=CD-RECT,10.5,12.0,120,2,20.0,10.0,1.0,2.0,0.5,3,0,4,5,9"}) +
                                 Lines({"[G2]", "BaseType=CHAIN", "Paper=A4,210,297"})),
              0);
    ASSERT_EQ(list.items.Count(), 2);
    const LFChainData& g = list.Grid(0);
    // The label count is 120 times 2 from the line as read, while the stored column count is 100.
    EXPECT_EQ(g.labelCount, 240);
    EXPECT_EQ(g.columns, 100);
    EXPECT_EQ(g.rows, 2);
    EXPECT_EQ(g.left, 10.5f);
    EXPECT_EQ(g.rowGap, 2.0f);
    EXPECT_EQ(g.rect.shape, 257);
    EXPECT_EQ(g.rect.hole, 22.0f);
    EXPECT_EQ(g.rect.partKind, 3);
    EXPECT_EQ(g.rect.extra, 4);
    EXPECT_EQ(g.rect.shapeIndex, 5);
    EXPECT_EQ(g.rect.shapeCode2, 1) << "a turn code outside 1 to 4 becomes 1";
    EXPECT_STREQ(g.rect.name.Text(), "Data");
    // A CHAIN section without a Data line still reads, with no labels and no shape.
    EXPECT_EQ(list.Grid(1).labelCount, 0);
    EXPECT_EQ(list.Grid(1).rect.shape, kShapeNone);
}

TEST_F(CatalogueTest, WrittenSheetsReadBack) {
    const std::string path = catalogue.GetUserSheetPath();
    ASSERT_EQ(catalogue.InitUserSheetFile(), SheetCatalogue::UserFileState::Created);
    LFCDData free;
    free.sectionName.Assign("MY-1");
    free.company.Assign(Sjis("自社").c_str());
    free.sheetNumber.Assign("MY-1");
    free.usage.Assign("tests");
    free.paperName.Assign("A4");
    free.paperWidth = 210;
    free.paperHeight = 297;
    // Shape 0 is written as CD, 262 as CD-OTHER, and 1 as RECT.
    for (std::int32_t shape : {0, 262, 1}) {
        auto* r = new LabelRect;
        r->name.Assign(("N" + std::to_string(shape)).c_str());
        r->shape = shape;
        r->x = 1;
        r->y = 2;
        r->width = 57.25f;
        r->height = 20;
        r->orientation = 0x1500;
        r->shapeCode2 = -2;
        free.AddRect(r);
    }
    LFChainData grid;
    grid.sectionName.Assign("MY-2");
    grid.paperName.Assign("A4");
    grid.paperWidth = 210;
    grid.paperHeight = 297;
    grid.columns = 2;
    grid.rows = 5;
    grid.left = 3;
    grid.rect.shape = 2;
    grid.rect.width = 90;
    grid.rect.height = 50;
    grid.rect.shapeCode2 = 3;
    // WriteSheet needs the head InitUserSheetFile just wrote; the two sheets go into one file.
    ASSERT_TRUE(SheetCatalogue::WriteSheet(path, free));
    ASSERT_TRUE(SheetCatalogue::WriteSheet(path, grid));
    free.usage.Assign("again");
    ASSERT_TRUE(SheetCatalogue::WriteSheet(path, free));  // replaces its section
    const std::string text = ReadText(DataDir() / "Sheet" / "UserSheet.MLS");
    // A blank line would end a section on reading, so the writer must leave none.
    EXPECT_EQ(text.find("\n\r\n"), std::string::npos) << "no blank line";
    EXPECT_EQ(text.rfind("[", 0), 0u) << "the head stays first";
    // Widths are written with one decimal, so 57.25 becomes 57.2, and 0x1500 is written as 5376;
    // the turn code -2 is written as it stands.
    EXPECT_NE(text.find("N0=CD,1.0,2.0,57.2,20.0,0.0,0,0,5376,0,0,-2\r\n"), std::string::npos) << text;

    OwnedList list;
    EXPECT_EQ(Read(list, kUserSheetCategory), 0);
    ASSERT_EQ(list.items.Count(), 2);
    // Replacing MY-1 put its new section after MY-2, so the grid now comes first.
    EXPECT_STREQ(list.items[0]->sectionName.Text(), "MY-2");
    const LFCDData& back = list.Free(1);
    EXPECT_STREQ(back.usage.Text(), "again");
    EXPECT_EQ(std::string(back.company.Text()), Sjis("自社"));
    ASSERT_EQ(back.rects.Count(), 3);
    EXPECT_EQ(back.rects[0]->shape, 256);
    EXPECT_EQ(back.rects[1]->shape, kShapeNone);
    EXPECT_EQ(back.rects[0]->width, 57.2f);
    // The written -2 is outside 1 to 4, so it reads back as 1.
    EXPECT_EQ(back.rects[0]->shapeCode2, 1);
    EXPECT_EQ(back.rects[0]->hole, 21.0f);
    EXPECT_EQ(list.Grid(0).labelCount, 10);
    EXPECT_EQ(list.Grid(0).rect.shapeCode2, 3);

    // The name matches though its case differs.
    EXPECT_TRUE(SheetCatalogue::SectionExists("my-2", SystemFolder(DataDir()) + "Sheet\\*.MLS"));
    EXPECT_FALSE(SheetCatalogue::SectionExists("MY-3", SystemFolder(DataDir()) + "Sheet\\*.MLS"));
    EXPECT_TRUE(SheetCatalogue::DeleteSheet(path, "MY-2"));
    EXPECT_FALSE(SheetCatalogue::SectionExists("MY-2", SystemFolder(DataDir()) + "Sheet\\*.MLS"));
}

TEST_F(CatalogueTest, WriterRefusesTextsThatWouldBreakTheFile) {
    const std::string path = catalogue.GetUserSheetPath();
    ASSERT_EQ(catalogue.InitUserSheetFile(), SheetCatalogue::UserFileState::Created);
    const std::string before = ReadText(DataDir() / "Sheet" / "UserSheet.MLS");
    const struct {
        const char* what;
        std::string sectionName, usage, label1, label2;
    } cases[] = {
        {"comma in the usage", "S", "a,b", "L1", "L2"},
        {"bracket in the number", "S]x", "u", "L1", "L2"},
        {"equals sign", "S=1", "u", "L1", "L2"},
        {"semicolon", "S", "a;b", "L1", "L2"},
        {"control byte", "S", "a\tb", "L1", "L2"},
        {"line break", "S\r\n[X]", "u", "L1", "L2"},
        {"outer blank", " S", "u", "L1", "L2"},
        {"empty name", "", "u", "L1", "L2"},
        {"label named like a head key", "S", "u", "paper", "L2"},
        {"labels of one name", "S", "u", "L1", "l1"},
    };
    for (const auto& c : cases) {
        LFCDData sheet;
        sheet.sectionName.Assign(c.sectionName.c_str());
        sheet.usage.Assign(c.usage.c_str());
        sheet.paperWidth = sheet.paperHeight = 100;
        for (const std::string& name : {c.label1, c.label2}) {
            auto* r = new LabelRect;
            r->name.Assign(name.c_str());
            r->width = r->height = 10;
            sheet.AddRect(r);
        }
        EXPECT_FALSE(SheetCatalogue::WriteSheet(path, sheet)) << c.what;
    }
    // After every refusal the file is byte for byte what InitUserSheetFile left.
    EXPECT_EQ(ReadText(DataDir() / "Sheet" / "UserSheet.MLS"), before);
    // Full-width brackets and a whole pair whose trail byte is '[' are storable, but a lone lead
    // byte is not.
    EXPECT_TRUE(SheetCatalogue::IsStorableText(Sjis("ラベル［１］")));
    EXPECT_TRUE(SheetCatalogue::IsStorableText("\x83\x5B"));
    EXPECT_FALSE(SheetCatalogue::IsStorableText("\x83"));
}

TEST_F(CatalogueTest, UserSheetFileLifeCycle) {
    const auto file = DataDir() / "Sheet" / "UserSheet.MLS";
    const auto backup = DataDir() / "Sheet" / "UserSheet.BAK";
    int status = -1;
    // With no file yet the check passes with status 0 and makes the Sheet folder.
    EXPECT_TRUE(catalogue.CheckUserSheetFile(status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(DataDir() / "Sheet"));

    WriteText(file, "");
    // An empty file is left as it is rather than given a head.
    EXPECT_EQ(catalogue.InitUserSheetFile(), SheetCatalogue::UserFileState::Good) << "an empty file is good";
    EXPECT_EQ(ReadText(file), "");

    std::filesystem::remove(file);
    EXPECT_EQ(catalogue.InitUserSheetFile(), SheetCatalogue::UserFileState::Created);
    const std::string fresh = ReadText(file);
    // A created file holds only the head section with SheetType=USER and Version=3.0.
    EXPECT_EQ(fresh, Sjis("[マロウビー]") + "\r\nSheetType=USER\r\nVersion=3.0\r\n");

    WriteText(file, Head("USER", "2.0") + "[A]\r\nBaseType=FREE\r\n");
    EXPECT_FALSE(catalogue.CheckUserSheetFile(status));
    EXPECT_EQ(status, 3);
    WriteText(backup, "old backup");
    // The version 2.0 user file becomes the backup over the old one, and a fresh head-only file
    // replaces it.
    EXPECT_EQ(catalogue.InitUserSheetFile(), SheetCatalogue::UserFileState::Replaced);
    EXPECT_EQ(ReadText(backup), Head("USER", "2.0") + "[A]\r\nBaseType=FREE\r\n");
    EXPECT_EQ(ReadText(file), fresh);

    WriteText(file, Head("MD"));
    // A head of another sheet type gives status 1 rather than 3.
    EXPECT_FALSE(catalogue.CheckUserSheetFile(status));
    EXPECT_EQ(status, 1);
}

TEST_F(CatalogueTest, UserFileInTheCatalogueFolderIsNotAllData) {
    // A file called UserSheet.MLS with a USER head sits in the program folder here, yet ALLDATA
    // adds none of its sheets.
    Put("UserSheet.MLS", Head("USER") + FreeSection("U", kRect));
    OwnedList list;
    EXPECT_EQ(Read(list, 22), 0);
    EXPECT_EQ(list.items.Count(), 0);
}

}  // namespace
