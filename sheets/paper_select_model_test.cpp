// The sheet selection dialog without its widgets: categories, companies and
// the all-companies list, sorting, placement and grid layout, registering
// a sheet the catalogue lacks (also one of no usable category), catalogue
// errors shown once per file, user sheets created and deleted, tabs and keys.
#include "sheets/paper_select_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "sheets/sheet_catalogue.h"
#include "sheets/testing/scripted_messenger.h"
#include "sheets/testing/sheets_test_env.h"

namespace paper_select_model_test {

using sheets_testing::Sjis;

// Puts a CRLF after every line, the last one included: Lines({"a", "b"}) gives "a\r\nb\r\n", and
// an empty list gives an empty string.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// The head section each catalogue file starts with; as the tests show, its word decides the tab
// the file's sheets appear under, with CD/DVD under category 0 and MD under category 1.
std::string Head(const char* word) { return Lines({"[HEAD]", std::string("SheetType=") + word, "Version=3.0"}); }

// A free-layout sheet record whose section name runs company and number together, as in
// [AlphaA-9], with company, number and usage in Info1; whatever paper name is given, the size
// written is 210 x 297 mm.
std::string Free(const std::string& company, const std::string& number, const std::string& paper, int labels,
                 const std::string& usage) {
    std::string text = Lines({"[" + company + number + "]", "BaseType=FREE",
                              "Info1=" + company + "," + number + "," + usage, "Paper=" + paper + ",210.0,297.0"});
    // Each label is a 50 x 30 mm rectangle at x 10, and the labels are stacked 40 mm apart: label
    // i starts at y 10 + 40i, so three labels begin at 10, 50 and 90. The index also goes into the
    // seventh field.
    for (int i = 0; i < labels; ++i)
        text += Lines({std::string("L")
                           .append(std::to_string(i))
                           .append("=RECT,10.0,")
                           .append(std::to_string(10 + 40 * i))
                           .append(".0,50.0,30.0,0.0,")
                           .append(std::to_string(i))
                           .append(",0,0,0,0,1")});
    return text;
}

// A grid sheet of 3 columns by 2 rows of 50 x 30 mm cells from (10, 20), with gaps of 5 across and
// 4 down; once expanded, cell 2 lies at x 10 + 2 x 55 = 120 and cell 3 at y 20 + 34 = 54.
std::string Grid(const std::string& company, const std::string& number) {
    return Lines({"[" + company + number + "]", "BaseType=CHAIN", "Info1=" + company + "," + number + ",tack",
                  "Paper=A4,210.0,297.0", "Data=RECT,10.0,20.0,3,2,50.0,30.0,5.0,4.0,0.0,0,0,0,0,1"});
}

// Each test starts from two catalogue files and a model bound to the fixture's messenger and
// choice state, with the program and data folders set before any Open.
class PaperSelectModelTest : public sheets_testing::SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        // Alpha's sheets are written out of number order. Their label counts (1, 6 and 3 for A-1,
        // A-5 and A-9), their usages and their paper names each order them differently, so every
        // sort shows as a distinct row order.
        Put("cd.MLS", Head("CD/DVD") + Free("Beta", "B-2", "A4", 2, "disc") + Free("Alpha", "A-9", "B5", 3, "cover") +
                          Free("Alpha", "A-1", "A5", 1, "zeta") + Free("Alpha", "A-5", "A4", 6, "alpha"));
        // The MD file holds one grid sheet and one free sheet, both from Gamma.
        Put("md.MLS", Head("MD") + Grid("Gamma", "G-1") + Free("Gamma", "G-2", "A4", 1, "md"));
        // The state is a fixture member apart from the model, so a second model built on it starts
        // from what the first one left.
        model = std::make_unique<PaperSelectModel>(messenger, state);
        model->SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
    }
    // Catalogue files are read from the Sheet folder under the program folder; the user sheet file
    // lives under the data folder instead.
    void Put(const std::string& name, const std::string& text) {
        sheets_testing::WriteText(ProgramDir() / "Sheet" / name, text);
    }
    // The number column in displayed order, which is what the sorting checks compare.
    std::vector<std::string> Numbers() const {
        std::vector<std::string> out;
        for (const auto& r : model->Rows()) out.push_back(r.number);
        return out;
    }
    // The row of a company in the company list, or -1 when it is absent.
    int CompanyRow(const std::string& name) const {
        for (size_t i = 0; i < model->Companies().size(); ++i)
            if (model->Companies()[i] == name) return static_cast<int>(i);
        return -1;
    }

    // Records each message shown, with its text and caption, and hands out the scripted answers in
    // turn.
    sheets_testing::ScriptedMessenger messenger;
    SheetChoiceState state;
    std::unique_ptr<PaperSelectModel> model;
};

TEST_F(PaperSelectModelTest, CompaniesSortingAndTheAllCompaniesList) {
    model->Open();
    EXPECT_TRUE(messenger.shown.empty());
    ASSERT_EQ(model->Companies().size(), 3u);
    EXPECT_EQ(model->Companies()[0], "Alpha");
    EXPECT_EQ(model->Companies()[2], Sjis("すべての会社"));
    EXPECT_EQ(model->CompanyIndex(), 0);
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A-1", "A-5", "A-9"}));
    EXPECT_EQ(model->SelectedRow(), 0);
    EXPECT_TRUE(model->OkEnabled());
    EXPECT_TRUE(model->WizardEnabled());
    EXPECT_FALSE(model->DeleteEnabled());

    struct Click {
        int column;
        std::vector<std::string> order;
    };
    // Counts are 1 for A-1, 6 for A-5 and 3 for A-9, so descending gives A-5, A-9, A-1; usages
    // zeta, cover and alpha give A-1, A-9, A-5 when descending.
    const Click clicks[] = {
        {2, {"A-5", "A-9", "A-1"}},  // count, descending
        {2, {"A-1", "A-9", "A-5"}},  // then ascending
        {3, {"A-1", "A-9", "A-5"}},  // another column: descending usage
        {1, {"A-5", "A-1", "A-9"}},  // ascending paper name: A4 A5 B5
    };
    for (const Click& c : clicks) {
        model->ColumnClicked(c.column);
        EXPECT_EQ(Numbers(), c.order) << c.column;
    }
    // In the all-companies list each number carries its company, as in "Company: Number", so
    // Beta's sheet is found by that text among all four rows.
    model->CompanyChosen(CompanyRow(Sjis("すべての会社")));
    ASSERT_EQ(model->Rows().size(), 4u);
    const int row = [&] {
        for (size_t i = 0; i < model->Rows().size(); ++i)
            if (model->Rows()[i].number == "Beta: B-2") return int(i);
        return -1;
    }();
    ASSERT_GE(row, 0);
    model->RowSelected(row);
    // Placement 1 turns the sheet, and the chosen record reports it as its placement.
    model->PlacementChosen(1);
    LFBaseData* chosen = model->GetSelectedSheet();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->company, "Beta");
    EXPECT_EQ(chosen->sheetNumber, "B-2");
    EXPECT_EQ(chosen->placement, 1);
    const LFBaseData* placed = model->SetCurrentSheet(*chosen);
    // Turning swaps the paper sides, so 210 x 297 becomes 297 wide.
    EXPECT_EQ(placed->paperWidth, 297);
    EXPECT_EQ(placed->Area(0)->y, 150);  // x 10, width 50 on a 210 mm paper, turned
}

TEST_F(PaperSelectModelTest, NextOpeningStartsWhereTheLastEnded) {
    model->Open();
    // Choosing Beta in category 0 is kept in the shared state, so after a new model opens in
    // category 1, returning to category 0 shows Beta's single sheet again.
    model->CompanyChosen(CompanyRow("Beta"));
    EXPECT_EQ(Numbers(), std::vector<std::string>{"B-2"});
    model->SwitchCategory(1);
    EXPECT_EQ(state.currentCategory, 1);
    PaperSelectModel again(messenger, state);
    again.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
    again.Open();
    EXPECT_EQ(state.currentCategory, 1);
    again.SwitchCategory(0);
    ASSERT_EQ(again.Rows().size(), 1u);
    EXPECT_EQ(again.Rows()[0].number, "B-2");
}

TEST_F(PaperSelectModelTest, GridLayoutChoiceAndItsPlacedRecord) {
    // The category is switched before Open, and Open keeps it, so the rows are those of the MD
    // file.
    model->SwitchCategory(1);
    model->Open();
    ASSERT_EQ(Numbers(), (std::vector<std::string>{"G-1", "G-2"}));
    model->RowSelected(0);
    EXPECT_TRUE(model->LayoutEnabled());
    EXPECT_EQ(model->ChosenKind(), kLayoutGrid);
    // Choosing a different layout turns the grid into a free record with one area per cell, 3 x 2
    // = 6, and the current sheet then points to it.
    model->LayoutChosen(kSelectLayoutDifferent);
    EXPECT_EQ(model->CheckedLayoutButton(), kSelectLayoutDifferent);
    EXPECT_EQ(state.currentSheet->layout, kLayoutFree);  // the preview shows every cell
    EXPECT_EQ(state.currentSheet->PositionCount(), 6);
    LFBaseData* chosen = model->GetSelectedSheet();
    // The record handed out is still the grid itself, marked with selection 1 so that
    // SetCurrentSheet expands it again.
    ASSERT_EQ(chosen, &state.currentGrid);
    EXPECT_EQ(chosen->selection, 1);
    const LFBaseData* placed = model->SetCurrentSheet(*chosen);
    ASSERT_EQ(placed->layout, kLayoutFree);
    ASSERT_EQ(placed->PositionCount(), 6);
    // Areas are named Data plus index + 1 in row order; index 2 is the third cell of the first row
    // and index 3 the first cell of the second.
    EXPECT_EQ(placed->Area(2)->name, "Data3");
    EXPECT_EQ(placed->Area(2)->x, 120);
    EXPECT_EQ(placed->Area(3)->y, 54);
    // Going back to the same layout clears the selection, and the placed record stays a grid.
    model->LayoutChosen(kSelectLayoutSame);
    EXPECT_EQ(model->GetSelectedSheet()->selection, 0);
    EXPECT_EQ(model->SetCurrentSheet(*model->GetSelectedSheet())->layout, kLayoutGrid);
}

TEST_F(PaperSelectModelTest, CatalogueErrorsAreShownOncePerFile) {
    // Info1 has only two fields here, which makes this file fail; the second file lacks a head
    // section altogether and produces no message.
    Put("broken.MLS", Head("CD/DVD") + Lines({"[Bad]", "BaseType=FREE", "Info1=only,two"}));
    Put("alien.MLS", "not a catalogue");
    model->Open();
    ASSERT_EQ(messenger.shown.size(), 1u);
    EXPECT_NE(messenger.Last().find("broken.MLS"), std::string::npos);
    EXPECT_EQ(messenger.shown[0].caption, "用紙設定ｴﾗｰ");
    EXPECT_EQ(model->Rows().size(), 3u);  // the good file's sheets are offered
    // Switching away and back must not repeat the broken file's message.
    model->SwitchCategory(1);
    model->SwitchCategory(0);
    EXPECT_EQ(messenger.shown.size(), 1u);
}

TEST_F(PaperSelectModelTest, CallersSheetMissingFromTheCatalogueIsRegisteredWithAFreeName) {
    // A caller's sheet that is in no catalogue, with category 0x8000, which UsableSheetCategory
    // turns into the user-sheet category.
    auto sheet = std::make_unique<LFCDData>();
    sheet->company.Assign("Own");
    sheet->sheetNumber.Assign("S1");
    sheet->paperName.Assign("A4");
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    sheet->category = 0x8000;  // no usable category, as a damaged file may give
    auto* r = new LabelRect;
    r->shape = kShapeRect;
    r->width = r->height = 20;
    r->name.Assign("L");
    sheet->AddRect(r);
    sheet->labelCount = 1;
    // K and K-2 exist already.
    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
    ASSERT_EQ(catalogue.InitUserSheetFile(), SheetCatalogue::UserFileState::Created);
    // The user file first gets two sheets whose keys are the name the sheet would take and the
    // first numbered name, the second differing only in case; the sheet is still registered as -3.
    for (const char* key : {"Own:S1", "own:s1-2"}) {
        LFCDData existing;
        CopyFreeRecord(existing, *sheet);
        existing.sectionName.Assign(key);
        existing.sheetNumber.Assign(key);
        existing.rects[0]->name.Assign("Data0000");
        ASSERT_TRUE(SheetCatalogue::WriteSheet(catalogue.GetUserSheetPath(), existing));
    }
    ASSERT_TRUE(model->SetInitialSheet(sheet.get(), 0));
    model->Open();
    // The first message says the sheet is missing from the catalogue, and the second names the key
    // it is registered under.
    ASSERT_EQ(messenger.shown.size(), 2u);
    EXPECT_NE(messenger.shown[0].text.find("基本ﾃﾞｰﾀに存在しません"), std::string::npos);
    EXPECT_NE(messenger.shown[1].text.find("Own:S1-3 で登録します"), std::string::npos);
    // With no usable category, the sheet goes to the user-sheet category, where the wizard and the
    // company list are off and deleting is on.
    EXPECT_EQ(state.currentCategory, kUserSheetCategory);
    ASSERT_GE(model->SelectedRow(), 0);
    EXPECT_EQ(model->Rows()[model->SelectedRow()].number, "Own:S1-3");
    EXPECT_FALSE(model->WizardEnabled());
    EXPECT_TRUE(model->DeleteEnabled());
    EXPECT_FALSE(model->CompanyEnabled());

    // Deleting it, then a sheet whose key differs from its number.
    model->DeleteUserSheet();
    // Deleting removes both the row, which leaves the two sheets written first, and the section in
    // the user file.
    EXPECT_NE(messenger.Last().find("Own:S1-3 を削除します"), std::string::npos);
    EXPECT_EQ(model->Rows().size(), 2u);
    EXPECT_FALSE(SheetCatalogue::SectionExists("Own:S1-3", catalogue.GetUserSheetPath()));
    model->RowSelected(0);
    // Changing the current sheet's section name makes its key differ from its row's number, so the
    // delete is refused and the rows stay.
    state.currentSheet->sectionName.Assign("other");
    model->DeleteUserSheet();
    EXPECT_NE(messenger.Last().find("を削除できません"), std::string::npos);
    EXPECT_EQ(model->Rows().size(), 2u);
}

TEST_F(PaperSelectModelTest, NoAnswerLeavesTheFirstRow) {
    auto sheet = std::make_unique<LFChainData>();
    sheet->company.Assign("Alpha");
    sheet->sheetNumber.Assign("A-77");
    sheet->category = 0;
    sheet->paperWidth = sheet->paperHeight = 100;
    // The scripted No answers the first message, so no second one is shown, and the first row of
    // category 0 stays selected.
    messenger.answers = {SheetMessenger::kAnswerNo};
    model->SetInitialSheet(sheet.get(), 3);
    model->Open();
    EXPECT_EQ(messenger.shown.size(), 1u);
    EXPECT_EQ(model->SelectedRow(), 0);
    EXPECT_EQ(state.currentCategory, 0);
}

TEST_F(PaperSelectModelTest, CreatedUserSheetBecomesTheChoice) {
    model->Open();
    LFCDData made;
    made.company.Assign(Sjis("ﾕｰｻﾞｰｼｰﾄ").c_str());
    made.sheetNumber.Assign("Mine");
    made.sectionName.Assign("Mine");
    made.paperName.Assign("A4");
    made.paperWidth = 210;
    made.paperHeight = 297;
    made.category = kUserSheetCategory;
    auto* r = new LabelRect;
    r->shape = kShapeRect;
    r->width = r->height = 10;
    r->name.Assign("Data0000");
    made.AddRect(r);
    made.labelCount = 1;
    int editorCategory = -1;
    // The editor callback gets the selected sheet as its template (A-1, the first row of category
    // 0), the user file path and the category it was opened from; it writes the sheet itself and
    // returns it.
    model->CreateUserSheet([&](const LFBaseData& templ, const std::string& path, int category, int) {
        editorCategory = category;
        EXPECT_EQ(templ.sheetNumber, "A-1");
        EXPECT_TRUE(SheetCatalogue::WriteSheet(path, made));
        return &made;
    });
    // After a sheet is registered, the model moves to the user category, which holds only that
    // sheet, and selects it.
    EXPECT_EQ(editorCategory, 0);
    EXPECT_EQ(state.currentCategory, kUserSheetCategory);
    ASSERT_EQ(model->Rows().size(), 1u);
    EXPECT_EQ(model->Rows()[0].number, "Mine");
    EXPECT_EQ(model->GetSelectedSheet()->sheetNumber, "Mine");
    // An editor left without registering changes nothing.
    model->SwitchCategory(0);
    // A null return is how an editor reports that nothing was registered.
    model->CreateUserSheet([](const LFBaseData&, const std::string&, int, int) { return nullptr; });
    EXPECT_EQ(state.currentCategory, 0);
}

// A catalogue sheet whose label no label-sheet file could hold is refused at
// OK (and the wizard button), with the largest size named; one at that size
// is taken. Free and grid sheets alike.
TEST_F(PaperSelectModelTest, SheetWithALabelTooLargeForAFileIsRefusedAtTheChoice) {
    // A free sheet on 1700 mm square paper with one square label of the given side.
    const auto free = [](const std::string& number, const std::string& side) {
        return Lines({"[Huge" + number + "]", "BaseType=FREE", "Info1=Huge," + number + ",poster",
                      "Paper=Free,1700.0,1700.0", "L0=RECT,0.0,0.0," + side + "," + side + ",2.0,0,0,0,0,0,1"});
    };
    // H-1 has a 1631 mm label, H-2 a 1630.9 mm label and the grid H-3 a single 1640 mm cell; only
    // H-2 is small enough to be taken.
    Put("huge.MLS", Head("CD/DVD") + free("H-1", "1631.0") + free("H-2", "1630.9") +
                        Lines({"[HugeH-3]", "BaseType=CHAIN", "Info1=Huge,H-3,tack", "Paper=Free,1700.0,1700.0",
                               "Data=RECT,0.0,0.0,1,1,1640.0,1640.0,0.0,0.0,2.0,0,0,0,0,1"}));
    model->Open();
    model->CompanyChosen(CompanyRow("Huge"));
    ASSERT_EQ(Numbers(), (std::vector<std::string>{"H-1", "H-2", "H-3"}));
    struct Case {
        int row;
        bool taken;
        const char* named;  // the largest size the message names
    };
    for (const Case& c : {Case{0, false, "1630.9 mm角まで、高さ1631.0 mmでは幅1630.7 mm"}, Case{1, true, ""},
                          Case{2, false, "1630.9 mm角まで、高さ1640.0 mmでは幅1621.7 mm"}}) {
        model->RowSelected(c.row);
        // Cleared each time so that only this confirmation's messages are counted.
        messenger.shown.clear();
        EXPECT_EQ(model->ConfirmChoice(), c.taken) << c.row;
        if (c.taken) {
            EXPECT_TRUE(messenger.shown.empty()) << messenger.Last();
            continue;
        }
        ASSERT_EQ(messenger.shown.size(), 1u);
        EXPECT_NE(messenger.Last().find(c.named), std::string::npos) << messenger.Last();
        EXPECT_NE(messenger.Last().find("別のﾗﾍﾞﾙｼｰﾄを選んで下さい"), std::string::npos);
        EXPECT_EQ(messenger.shown[0].caption, "ﾗﾍﾞﾙｼｰﾄ選択");
    }
}

TEST_F(PaperSelectModelTest, TabsAndArrowKeysOfTheStrip) {
    model->Open();
    const PreviewRect tab1 = model->TabRect(1);
    // Tabs are 80 pixels apart, starting at 12 + 1, so tab 1 begins at 93.
    EXPECT_EQ(tab1.left, 12 + 1 + 80);
    EXPECT_EQ(tab1.top, 14);
    model->MouseDown(5, 40);  // margin
    model->MouseUp(5, 40);
    EXPECT_EQ(state.currentCategory, 0);
    model->MouseDown(tab1.right, tab1.bottom);  // edges included
    model->MouseUp(tab1.right, tab1.bottom);
    EXPECT_EQ(state.currentCategory, 1);
    EXPECT_EQ(model->FocusedControl(), kSelectStrip);
    // The strip has focus after the tab click, so the arrow keys change the category.
    model->KeyDown(PaperSelectModel::kKeyLeft);
    EXPECT_EQ(state.currentCategory, 0);
    // Round from the first tab to the last, which the strip scrolls to.
    model->KeyDown(PaperSelectModel::kKeyUp);
    // Wrapping to the last tab scrolls as far as the strip goes, 17 here; tab 23 then sits in
    // shown position 6, 80 x 6 pixels in.
    EXPECT_EQ(state.currentCategory, 23);
    EXPECT_EQ(model->TabScroll(), kCategoryTabCount - kShownTabCount);
    EXPECT_EQ(model->TabRect(23).left, 12 + 1 + 80 * 6);
    EXPECT_FALSE(model->TabShown(0));
    model->MouseDown(12 + 1 + 40, 40);  // where tab 0 was: now tab 17
    model->MouseUp(12 + 1 + 40, 40);
    EXPECT_EQ(state.currentCategory, 17);
    model->KeyDown(PaperSelectModel::kKeyDown);
    EXPECT_EQ(state.currentCategory, 18);
    model->SwitchCategory(0);
    EXPECT_EQ(model->TabScroll(), 0);
    // Left wraps 0 round to 23, and Down brings it back to 0.
    model->KeyDown(PaperSelectModel::kKeyLeft);
    model->KeyDown(PaperSelectModel::kKeyDown);
    EXPECT_EQ(state.currentCategory, 0);
    model->SwitchCategory(6);
    EXPECT_FALSE(model->WizardEnabled());
    // Stepping right from 6 to 7 scrolls by one so that 7 is shown.
    model->KeyDown(PaperSelectModel::kKeyRight);
    EXPECT_EQ(state.currentCategory, 7);
    EXPECT_EQ(model->TabScroll(), 1);
    model->SwitchCategory(20);
    EXPECT_FALSE(model->WizardEnabled());
    // Scrolling is clamped to 0 and to 17, however far it is asked to go.
    model->ScrollTabs(-100);
    EXPECT_EQ(model->TabScroll(), 0);
    model->ScrollTabs(100);
    EXPECT_EQ(model->TabScroll(), 17);
    // Values outside the tab range map to the user-sheet category, while 23 is kept.
    EXPECT_EQ(UsableSheetCategory(0x8000), kUserSheetCategory);
    EXPECT_EQ(UsableSheetCategory(-1), kUserSheetCategory);
    EXPECT_EQ(UsableSheetCategory(23), 23);
}

TEST_F(PaperSelectModelTest, PreviewClicksAndKeysStepThroughLabels) {
    model->Open();
    model->CompanyChosen(CompanyRow("Alpha"));
    model->RowSelected(2);  // three labels down the paper
    ASSERT_EQ(model->Rows()[2].number, "A-9");
    // Label 1 lies at 50 mm; the 220-pixel preview holds the A4 paper at
    // 204 / 297 pixels per millimetre.
    const float s = 145.0f / 210.0f;
    const int x = 355 + 37 + static_cast<int>(s * 20);
    const int y = 93 + 8 + static_cast<int>(s * 60);
    model->MouseDown(x, y);
    EXPECT_EQ(model->CurrentLabel(), 1);
    EXPECT_EQ(model->FocusedControl(), kSelectPreview);
    // The keys step through the labels and wrap: Right goes from 1 to 2, Down from 2 round to 0,
    // and Up from 0 back to 2.
    model->KeyDown(PaperSelectModel::kKeyRight);
    EXPECT_EQ(model->CurrentLabel(), 2);
    model->KeyDown(PaperSelectModel::kKeyDown);
    EXPECT_EQ(model->CurrentLabel(), 0);
    model->KeyDown(PaperSelectModel::kKeyUp);
    EXPECT_EQ(model->CurrentLabel(), 2);
    // The info rows give paper, usage, label size and label name; the paper row names B5 but shows
    // the 210 x 297 that Free writes.
    const auto info = model->InfoValues();
    EXPECT_EQ(info[0], Sjis("B5 (210.0×297.0 mm)"));
    EXPECT_EQ(info[1], "cover");
    EXPECT_EQ(info[2], Sjis("50.0×30.0 mm"));
    EXPECT_EQ(info[3], Sjis("ジャケット正面(ﾗﾍﾞﾙ3)"));
    int label = -1;
    // GetResult returns false here but still fills in the current label, 2.
    EXPECT_FALSE(model->GetResult(&label));
    EXPECT_EQ(label, 2);
}

TEST_F(PaperSelectModelTest, SheetWhoseTextsTheFileCannotHoldIsNotRegistered) {
    // Info1 splits at commas and section names sit in brackets, so these texts cannot be written
    // into a catalogue file.
    LFCDData sheet;
    sheet.company.Assign("A,B");
    sheet.sheetNumber.Assign("[X]");
    sheet.category = 0;
    sheet.paperWidth = sheet.paperHeight = 100;
    model->SetInitialSheet(&sheet, 0);
    model->Open();
    // The first message reports the sheet as missing and the last says it could not be registered;
    // reading the user catalogue afterwards finds no sheet.
    ASSERT_EQ(messenger.shown.size(), 2u);
    EXPECT_NE(messenger.Last().find("登録できませんでした"), std::string::npos);
    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
    VQ::Array<LFBaseData*> list{0, 16};
    EXPECT_EQ(catalogue.ReadCatalogue(list, kUserSheetCategory, "USER"), 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(PaperSelectModelTest, DamagedUserFileIsKeptAsBackupAndRenewed) {
    // The user sheet file holds text that is no catalogue at all.
    sheets_testing::WriteText(DataDir() / "Sheet" / "UserSheet.MLS", "garbage");
    model->Open();
    ASSERT_EQ(messenger.shown.size(), 1u);
    EXPECT_EQ(messenger.Last(), "ﾕｰｻﾞｰｼｰﾄが壊れています。初期化します。");
    // The damaged text is kept unchanged as UserSheet.BAK, and the renewed user file holds no
    // sheets; its message appears only once.
    EXPECT_EQ(sheets_testing::ReadText(DataDir() / "Sheet" / "UserSheet.BAK"), "garbage");
    model->SwitchCategory(kUserSheetCategory);
    EXPECT_TRUE(model->Rows().empty());
    EXPECT_EQ(messenger.shown.size(), 1u);
}

}  // namespace paper_select_model_test
