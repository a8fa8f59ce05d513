// Every seed of the catalogue fuzz target, and every input that once broke
// the reader, read again under the sanitizers with the target's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sheets/sheet_catalogue.h"
#include "sheets/testing/sheets_test_env.h"

namespace {

class CatalogueReplayTest : public sheets_testing::SheetsTest {};

// Reads the same bytes in all-sheets mode and then as the user file into one list. Every sheet
// from either pass must have positive paper sizes, and each free sheet must hold one rect per
// counted label. Each sheet is deleted after its checks.
void Replay(const std::string& bytes, const std::string& what) {
    VQ::Array<LFBaseData*> list{0, 16};
    SheetCatalogue::ReadCatalogueBytes(bytes, list, kAllSheetsCategory);
    SheetCatalogue::ReadCatalogueBytes(bytes, list, kUserSheetCategory);
    for (LFBaseData* sheet : list) {
        EXPECT_GT(sheet->paperWidth, 0) << what;
        EXPECT_GT(sheet->paperHeight, 0) << what;
        if (const auto* free = dynamic_cast<const LFCDData*>(sheet)) {
            EXPECT_EQ(free->rects.Count(), free->labelCount) << what;
        }
        delete sheet;
    }
}

TEST_F(CatalogueReplayTest, Corpus) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("fuzz/corpus_sheet_catalogue")) {
        Replay(sheets_testing::ReadText(entry.path()), entry.path().filename().string());
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST_F(CatalogueReplayTest, EdgeInputs) {
    const std::string head = "[H]\r\nSheetType=MD\r\nVersion=3.0\r\n";
    const std::string cases[] = {
        "",
        "[",
        "\x81",
        head + "[",
        head + "[S]\r\nBaseType=FREE\r\nL=\x81",
        head + "[S]\r\nBaseType=FREE\r\nPaper=A4,1,1\r\nL=" + std::string(5000, '\x81'),
        head + "[S]\r\nBaseType=CHAIN\r\nPaper=A4,1,1\r\nData=" + std::string(14, ','),
        head + "[S]\r\nBaseType=CHAIN\r\nPaper=A4,1e39,1\r\n",
        head + "[S]\r\nBaseType=FREE\r\nPaper=A4,nan,1\r\n",
    };
    // The first 60 bytes name a failing case.
    for (const std::string& bytes : cases) Replay(bytes, bytes.substr(0, 60));
}

}  // namespace
