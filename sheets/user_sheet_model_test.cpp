// The user-sheet editor without its widgets: the sample sheet, clamps of the
// edit boxes, the layout and sheet-number checks (the file's structure kept),
// change detection, registration found again after a restart, the shape and
// hole lists, and drags in the preview measured in millimetres.
#include "sheets/user_sheet_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "document/label_sheet_file.h"
#include "sheets/label_shape_lists.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/testing/scripted_messenger.h"
#include "sheets/testing/sheets_test_env.h"

namespace user_sheet_model_test {

using sheets_testing::Sjis;

// The editor's preview window in its template, client coordinates.
constexpr PreviewRect kBox = {12, 99, 310, 380};

// Drives the user-sheet model through the same calls its dialog would make: typing into boxes,
// closing, registering, switching layouts, keys and mouse events over the preview. The fixture
// gives every test a fresh model bound to a scripted messenger and a pair of free and grid
// records. Tests check the results in those records, in the model's public fields and in the
// messages the messenger recorded. Answers for questions the model will ask are queued in the
// messenger before the call that asks them. A sheet is opened with Setup followed by Open on the
// preview box; a null sheet gives the A5 sample.
class UserSheetModelTest : public sheets_testing::SheetsTest {
protected:
    // The base fixture's setup runs before the catalogue uses ProgramDir and DataDir. The
    // catalogue then prepares the user sheet file, and its path is passed to every later Setup.
    void SetUp() override {
        SheetsTest::SetUp();
        SheetCatalogue catalogue;
        catalogue.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
        catalogue.InitUserSheetFile();
        path = catalogue.GetUserSheetPath();
        model = std::make_unique<UserSheetModel>(messenger, records);
    }
    // Setup picks the sheet, file, category and label to select; Open then lays the preview out in
    // kBox. The defaults open in the user category with the first label selected.
    void OpenOn(const LFBaseData* sheet, int category = kUserSheetCategory, int label = 0) {
        model->Setup(sheet, path, category, label);
        model->Open(kBox);
    }
    // Reads from the free layout's record even while the grid layout is current, so it is only
    // meaningful for free-layout labels.
    LabelRect& Area(int i) { return *records.free.rects[i]; }
    // Builds a catalogue-style free sheet with square paper (100 mm unless given) and one
    // rectangle per entry, numbered from 0 in the order given. For example, two areas get numbers
    // 0 and 1 and a labelCount of 2. The company and sheet number are set so that opening it in
    // category 0 shows how the two are combined.
    static std::unique_ptr<LFCDData> FreeSheet(std::initializer_list<std::array<float, 4>> areas, float paper = 100) {
        auto s = std::make_unique<LFCDData>();
        s->paperWidth = s->paperHeight = paper;
        s->company.Assign("Maker");
        s->sheetNumber.Assign("X-1");
        s->sectionName.Assign("X-1");
        s->category = 0;
        int n = 0;
        for (const auto& a : areas) {
            auto* r = new LabelRect;
            r->shape = kShapeRect;
            r->x = a[0], r->y = a[1], r->width = a[2], r->height = a[3];
            r->number = n++;
            s->AddRect(r);
        }
        s->labelCount = s->rects.Count();
        return s;
    }

    // Declared before the model so that, destroyed in reverse order, the model goes before the
    // messenger and records it was constructed with.
    sheets_testing::ScriptedMessenger messenger;
    UserSheetRecords records;
    std::string path;
    std::unique_ptr<UserSheetModel> model;
};

// Opening on no sheet builds the sample: A5 paper with one 116 mm label. Closing it asks once
// about a new registration; answering No still accepts the dialog, but leaves nothing registered.
TEST_F(UserSheetModelTest, WithoutASheetTheA5SampleCountsAsChangedUntilRegistered) {
    OpenOn(nullptr);
    EXPECT_EQ(model->Current(), &records.free);
    EXPECT_EQ(records.free.paperWidth, 148);
    EXPECT_EQ(records.free.paperHeight, 210);
    ASSERT_EQ(records.free.rects.Count(), 1);
    EXPECT_EQ(Area(0).x, 16);
    EXPECT_EQ(Area(0).y, 10);
    EXPECT_EQ(Area(0).width, 116);
    EXPECT_EQ(model->BoxText(kBoxNumber), Sjis("ｻﾝﾌﾟﾙ"));
    EXPECT_EQ(model->paperRow, 3);  // A5
    messenger.answers = {SheetMessenger::kAnswerNo};
    EXPECT_EQ(model->Close(), UserSheetModel::Ending::Accept);
    ASSERT_EQ(messenger.shown.size(), 1u);
    EXPECT_NE(messenger.Last().find("新規登録します"), std::string::npos);
    EXPECT_FALSE(model->IsRegistered());
}

// Each case types a value, reads what the record stored, then leaves the box and reads the text it
// shows. The stored values show the ranges: width and height 1 to 1000, the left edge up to the
// paper width (148 on A5), bleed 0 to 10. Unreadable input gives the low end of the range, and the
// shown text has one decimal, so 3.25 shows as "3.2".
TEST_F(UserSheetModelTest, BoxesClampWhatIsTypedAndShowItWhenLeft) {
    OpenOn(nullptr);
    struct Case {
        int box;
        const char* typed;
        float LabelRect::*field;
        float stored;
        const char* shown;
    };
    const Case cases[] = {
        {kBoxWidth, "2000", &LabelRect::width, 1000, "1000.0"},
        {kBoxWidth, "-5", &LabelRect::width, 1, "1.0"},
        {kBoxHeight, "abc", &LabelRect::height, 1, "1.0"},
        {kBoxLeft, "500", &LabelRect::x, 148, "148.0"},
        {kBoxBleed, "12.34", &LabelRect::bleed, 10, "10.0"},
        {kBoxBleed, "nan", &LabelRect::bleed, 0, "0.0"},
        {kBoxTop, "3.25", &LabelRect::y, 3.25f, "3.2"},
    };
    for (const Case& c : cases) {
        model->TypeInBox(c.box, c.typed);
        // The pointer to member picks the field each case is about, so one loop covers every box.
        EXPECT_EQ(Area(0).*c.field, c.stored) << c.typed;
        model->BoxLostFocus(c.box);
        EXPECT_EQ(model->BoxText(c.box), c.shown) << c.typed;
    }
    // Paper width is clamped to at least 50, so typing 40 stores 50.
    model->TypeInBox(kBoxPaperWidth, "40");
    EXPECT_EQ(records.free.paperWidth, 50);
    model->TypeInBox(kBoxPaperWidth, "210");
    model->TypeInBox(kBoxPaperHeight, "297");
    EXPECT_EQ(model->paperRow, 1);  // A4 found by its size
    model->BoxLostFocus(kBoxRows);  // a grid-only box in the free layout
    EXPECT_EQ(model->BoxText(kBoxRows), "0");
}

// Touching areas pass and a 1 mm overlap fails. An area from 0.6 mm with a width of 99.8 mm ends
// at 100.4 mm and still passes the whole-millimetre check. An area 10 mm past the right edge
// fails, and so does one starting at -1.5 mm. Each of these two failures selects its own label,
// index 1.
TEST_F(UserSheetModelTest, LayoutCheckUsesWholeMillimetresAndSelectsTheOffender) {
    struct Case {
        const char* what;
        std::vector<std::array<float, 4>> areas;
        int failure;
        int selected;
    };
    const Case cases[] = {
        {"touching", {{0, 0, 50, 50}, {50, 0, 50, 50}}, UserSheetModel::kNoFailure, 0},
        {"overlap by 1 mm", {{0, 0, 50, 50}, {10, 60, 20, 20}, {49, 0, 50, 50}}, UserSheetModel::kOverlap, 0},
        {"fractions cut", {{0.6f, 0, 99.8f, 50}}, UserSheetModel::kNoFailure, 0},
        {"off the paper", {{0, 0, 20, 20}, {90, 0, 20, 20}}, UserSheetModel::kOffPaper, 1},
        {"negative", {{0, 0, 20, 20}, {-1.5f, 30, 20, 20}}, UserSheetModel::kOffPaper, 1},
    };
    for (const Case& c : cases) {
        auto sheet = std::make_unique<LFCDData>();
        sheet->paperWidth = sheet->paperHeight = 100;
        for (const auto& a : c.areas) {
            auto* r = new LabelRect;
            r->shape = kShapeRect;
            r->x = a[0], r->y = a[1], r->width = a[2], r->height = a[3];
            sheet->AddRect(r);
        }
        sheet->labelCount = sheet->rects.Count();
        model->Setup(sheet.get(), path, kUserSheetCategory, 0);
        // Selection is reset first, so the expectation below shows which label the check itself
        // selected.
        model->selected = 0;
        messenger.shown.clear();
        // The call succeeds exactly when no failure code is set. Each failing case shows exactly
        // one message, and a passing case shows none.
        EXPECT_EQ(model->ValidateLayout(false), c.failure == 0) << c.what;
        EXPECT_EQ(model->failure, c.failure) << c.what;
        EXPECT_EQ(model->selected, c.selected) << c.what;
        EXPECT_EQ(messenger.shown.size(), c.failure ? 1u : 0u) << c.what;
    }
}

// The boxes' highest values make a label a label-sheet file holds, so only a
// label brought in from a catalogue sheet can be past it (here by its bleed,
// which no box shows while another label is selected): registering and
// closing refuse it, select it and name the largest size.
TEST_F(UserSheetModelTest, ALabelNoFileCouldHoldIsRefusedWithTheLargestSize) {
    // The largest values the boxes allow make a label that can still be stored.
    LabelRect highest;
    highest.width = highest.height = 1000;
    highest.bleed = 10;
    EXPECT_TRUE(StorableLabelArea(highest));

    auto sheet = FreeSheet({{0, 0, 40, 40}, {50, 0, 40, 40}});
    sheet->rects[1]->bleed = 800;  // a tree of 1640 mm
    const std::string named = "ﾗﾍﾞﾙ (幅40.0×高さ40.0 mm、裁ちおとし800.0 mm) が大きすぎます。\n"
                              "ﾗﾍﾞﾙｼｰﾄﾌｧｲﾙに保存できるﾗﾍﾞﾙは、裁ちおとし800.0 mmで34.9 mm角まで、高さ40.0 mmでは幅29.6 mmまでです。";
    // Runs the closing path first, then the registering path. Each round reopens the sheet, which
    // the model receives as const, so the 800 mm bleed is back each time.
    for (const bool closing : {true, false}) {
        OpenOn(sheet.get());
        model->TypeInBox(kBoxNumber, "Big");
        messenger.shown.clear();
        messenger.answers = {SheetMessenger::kAnswerNo};
        if (closing) {
            EXPECT_EQ(model->Close(), UserSheetModel::Ending::Stay);
            EXPECT_EQ(messenger.Last(), named + "\n登録できません。\n編集中のﾕｰｻﾞｰｼｰﾄを破棄しますか？");
            // The question about discarding the sheet defaults to No.
            EXPECT_TRUE(messenger.shown.back().defaultNo);
        } else {
            EXPECT_FALSE(model->Register());
            EXPECT_EQ(messenger.Last(), named + "\nﾗﾍﾞﾙの大きさを設定し直して下さい。");
        }
        ASSERT_EQ(messenger.shown.size(), 1u) << closing;
        EXPECT_EQ(model->failure, UserSheetModel::kTooLarge);
        EXPECT_FALSE(model->IsRegistered());
        // The label is shown, its bleed clamped into the box's range.
        EXPECT_EQ(model->selected, 1);
        EXPECT_EQ(Area(1).bleed, 10.0f);
    }
    // After the refusal clamped the bleed to 10 mm, registering succeeds; the Yes answers the
    // question it asks.
    messenger.answers = {SheetMessenger::kAnswerYes};
    EXPECT_TRUE(model->Register());
}

// Two 40 mm columns with a 5 mm gap span 85 mm. From a left edge of 10 they end at 95 mm on the
// 100 mm paper.
TEST_F(UserSheetModelTest, GridMustStayOnThePaper) {
    auto grid = std::make_unique<LFChainData>();
    grid->paperWidth = grid->paperHeight = 100;
    grid->left = grid->top = 10;
    grid->columns = grid->rows = 2;
    grid->columnGap = grid->rowGap = 5;
    grid->rect.shape = kShapeRect;
    grid->rect.width = grid->rect.height = 40;
    OpenOn(grid.get());
    EXPECT_TRUE(model->ValidateLayout(true));  // 10 + 85 <= 100
    // 15.1 + 85 = 100.1 mm, past the paper's right edge.
    model->TypeInBox(kBoxLeft, "15.1");
    EXPECT_FALSE(model->ValidateLayout(false));
    EXPECT_EQ(model->failure, UserSheetModel::kOffPaper);
    EXPECT_NE(messenger.Last().find("ﾃﾞｰﾀを再配置"), std::string::npos);
}

// Spaces, half- or full-width, are refused only at the start or end of the number; spaces inside
// are accepted. Empty numbers and characters that would break the user sheet file's syntax are
// also refused. Every refusal shows one message and asks for focus on the number box.
TEST_F(UserSheetModelTest, SheetNumberCheckRefusesSpacesAtTheEdgesAndFileSyntax) {
    OpenOn(nullptr);
    struct Case {
        const char* number;
        const char* message;  // part of the message, null when accepted
    };
    const Case cases[] = {
        {"", "用紙名が必要です"},
        {"　", "ｽﾍﾟｰｽから始める"},
        {" ab", "ｽﾍﾟｰｽから始める"},
        {"ab　", "ｽﾍﾟｰｽで終わる"},
        {" ab ", "ｽﾍﾟｰｽで挟む"},
        {"a b　c", nullptr},
        {"用紙 1", nullptr},
        {"a,b", "使えない文字"},
        {"a]b", "使えない文字"},
        {"[a", "使えない文字"},
        {"a=b", "使えない文字"},
        {"a;b", "使えない文字"},
        {"a\tb", "使えない文字"},
        {"\"a\"", "使えない文字"},
    };
    for (const Case& c : cases) {
        messenger.shown.clear();
        // Cleared so that each refused case shows its own focus request.
        model->focusBoxRequest = 0;
        model->TypeInBox(kBoxNumber, Sjis(c.number));
        EXPECT_EQ(model->ValidateSheetNumber(), c.message == nullptr) << c.number;
        if (c.message) {
            ASSERT_EQ(messenger.shown.size(), 1u) << c.number;
            EXPECT_NE(messenger.Last().find(c.message), std::string::npos) << c.number << messenger.Last();
            EXPECT_EQ(model->focusBoxRequest, kBoxNumber);
        }
    }
}

// A comma in the usage text is refused with focus on the usage box, and a bracket in the number is
// refused too. Closing stays in the dialog.
TEST_F(UserSheetModelTest, TypedTextsNeverChangeTheStructureOfTheUserFile) {
    OpenOn(nullptr);
    model->TypeInBox(kBoxNumber, "Mine");
    model->TypeInBox(kBoxUsage, "cards, blue");
    EXPECT_FALSE(model->Register());
    EXPECT_NE(messenger.Last().find("用途に使えない文字"), std::string::npos);
    EXPECT_EQ(model->focusBoxRequest, kBoxUsage);
    EXPECT_FALSE(model->IsRegistered());
    model->TypeInBox(kBoxUsage, "cards");
    model->TypeInBox(kBoxNumber, "Mine]x");
    EXPECT_FALSE(model->Register());
    EXPECT_EQ(model->Close(), UserSheetModel::Ending::Stay);
    // Nothing but the head reached the file.
    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
    VQ::Array<LFBaseData*> list{0, 16};
    // The user file still reads without error and holds no sheet, so no refused text was written
    // to it.
    EXPECT_EQ(catalogue.ReadCatalogue(list, kUserSheetCategory, "USER"), 0);
    EXPECT_EQ(list.Count(), 0);
}

// A catalogue sheet opened in category 0 becomes a user sheet. Its number becomes company and
// number joined by a colon, its company becomes the user-sheet text and its category becomes the
// user category. The grid record gets the same number.
TEST_F(UserSheetModelTest, RegisteredSheetIsFoundAfterARestartAndClosesWithoutAsking) {
    auto maker = FreeSheet({{10, 10, 30, 30}, {50, 10, 30, 30}});
    OpenOn(maker.get(), 0);
    EXPECT_EQ(records.free.sheetNumber, "Maker:X-1");
    EXPECT_EQ(records.free.sectionName, "Maker:X-1");
    EXPECT_EQ(records.free.company, Sjis("ﾕｰｻﾞｰｼｰﾄ").c_str());
    EXPECT_EQ(records.grid.sheetNumber, "Maker:X-1");
    EXPECT_EQ(records.free.category, kUserSheetCategory);
    model->TypeInBox(kBoxUsage, "discs");
    ASSERT_TRUE(model->Register());
    EXPECT_NE(messenger.Last().find("新規登録"), std::string::npos);
    EXPECT_TRUE(model->IsRegistered());
    messenger.shown.clear();
    // Once registered and unchanged, closing accepts without any question.
    EXPECT_EQ(model->Close(), UserSheetModel::Ending::Accept);
    EXPECT_TRUE(messenger.shown.empty());
    // A second registration of the same key asks to overwrite.
    model->TypeInBox(kBoxWidth, "20");
    messenger.answers = {SheetMessenger::kAnswerCancel};
    EXPECT_EQ(model->Close(), UserSheetModel::Ending::Stay);
    EXPECT_NE(messenger.Last().find("既に登録されています"), std::string::npos);
    EXPECT_EQ(messenger.shown.back().buttons, SheetMessenger::kYesNoCancel);

    SheetCatalogue catalogue;
    catalogue.SetFolders(SystemFolder(ProgramDir()), SystemFolder(DataDir()));
    VQ::Array<LFBaseData*> list{0, 16};
    // On a read failure, the file's text is shown converted from CP932 to UTF-8.
    ASSERT_EQ(catalogue.ReadCatalogue(list, kUserSheetCategory, "USER"), 0)
        << platform::Cp932ToUtf8(sheets_testing::ReadText(DataDir() / "Sheet" / "UserSheet.MLS"));
    ASSERT_EQ(list.Count(), 1);
    const auto& read = dynamic_cast<const LFCDData&>(*list[0]);
    EXPECT_EQ(read.sheetNumber, "Maker:X-1");
    EXPECT_EQ(read.usage, "discs");
    ASSERT_EQ(read.rects.Count(), 2);
    // Labels are written with names built from their index, so the second one reads back as
    // Data0001.
    EXPECT_EQ(read.rects[1]->name, "Data0001");
    EXPECT_EQ(read.rects[1]->x, 50);
    // The sheets the catalogue returned are deleted here by the test.
    for (LFBaseData* r : list) delete r;
}

// Cancelling an unchanged sheet ends at once without a message. After an edit it asks with No as
// the default, and No keeps the dialog. The next cancel, with no answer queued, ends with Reject.
TEST_F(UserSheetModelTest, CancelAsksOnlyWhenSomethingChanged) {
    auto sheet = FreeSheet({{10, 10, 30, 30}});
    OpenOn(sheet.get());
    EXPECT_EQ(model->Cancel(), UserSheetModel::Ending::Reject);
    EXPECT_TRUE(messenger.shown.empty());
    model->TypeInBox(kBoxLeft, "12");
    messenger.answers = {SheetMessenger::kAnswerNo};
    EXPECT_EQ(model->Cancel(), UserSheetModel::Ending::Stay);
    EXPECT_TRUE(messenger.shown.back().defaultNo);
    EXPECT_EQ(model->Cancel(), UserSheetModel::Ending::Reject);
}

// Switching to the grid carries the typed number over and derives the grid from the free labels.
// Two labels give two columns, and 100 mm paper gives a 25 mm label.
TEST_F(UserSheetModelTest, LayoutSwitchKeepsBothLayoutsAndCarriesTheNumber) {
    auto sheet = FreeSheet({{10, 10, 30, 30}, {50, 10, 30, 30}});
    OpenOn(sheet.get());
    model->TypeInBox(kBoxNumber, "N1");
    model->SwitchLayout(kLayoutGrid);
    EXPECT_TRUE(model->IsGrid());
    EXPECT_EQ(records.grid.sheetNumber, "N1");
    EXPECT_EQ(records.grid.columns, 2);
    EXPECT_EQ(records.grid.rect.width, 25);  // a quarter of the paper
    // Three columns with the two rows give 3 × 2 = 6 labels.
    model->TypeInBox(kBoxColumns, "3");
    EXPECT_EQ(records.grid.labelCount, 6);
    model->TypeInBox(kBoxNumber, "N2");
    // Switching back finds the free labels as they were and the grid's own edits kept, with the
    // number carried each way.
    model->SwitchLayout(kLayoutFree);
    EXPECT_EQ(records.free.rects.Count(), 2);
    EXPECT_EQ(records.free.sheetNumber, "N2");
    model->SwitchLayout(kLayoutGrid);
    EXPECT_EQ(records.grid.columns, 3);
}

// Opening on label 2 selects it and enables deletion.
TEST_F(UserSheetModelTest, AddingAndDeletingLabelsRenumbers) {
    auto sheet = FreeSheet({{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}, {60, 0, 10, 10}});
    OpenOn(sheet.get(), kUserSheetCategory, 2);
    EXPECT_EQ(model->selected, 2);
    EXPECT_TRUE(model->deleteEnabled);
    // The first delete asks and the No keeps all four labels. The second, with no answer queued,
    // removes label 2; the last label moves up to index 2 and takes number 2, keeping x 60.
    messenger.answers = {SheetMessenger::kAnswerNo};
    model->DeleteLabel();
    EXPECT_EQ(records.free.rects.Count(), 4);
    model->DeleteLabel();
    ASSERT_EQ(records.free.rects.Count(), 3);
    EXPECT_EQ(records.free.labelCount, 3);
    EXPECT_EQ(model->selected, 0);
    EXPECT_EQ(Area(2).number, 2);
    EXPECT_EQ(Area(2).x, 60);
    // Renumbering renames labels from their numbers, so index 2 becomes Data0002.
    model->RenumberLabels();
    EXPECT_EQ(Area(2).name, "Data0002");
    // A new label is centred on the 100 mm paper: (100 − 10) / 2 = 45. It takes the next number
    // and becomes the selection.
    model->AddLabel();
    ASSERT_EQ(records.free.rects.Count(), 4);
    EXPECT_EQ(Area(3).number, 3);
    EXPECT_EQ(Area(3).x, 45);  // centred
    EXPECT_EQ(model->selected, 3);
}

// Each chosen shape sets the label's shape code and outline index. Disc shapes also set the width:
// 78 mm for the CD barrel and the 8 cm disc, 116 mm for CD-R/DVD. Other shapes keep the width they
// had, so the barrel keeps 100 and the ellipse keeps the 116 left by the disc before it.
TEST_F(UserSheetModelTest, ShapeAndHoleListsBothWays) {
    auto sheet = FreeSheet({{0, 0, 100, 100}}, 200);
    OpenOn(sheet.get());
    EXPECT_EQ(model->shapeRow, 5);  // "四角"
    EXPECT_FALSE(model->shape2Enabled);
    EXPECT_EQ(model->holeRow, 1);  // a hole of 0 shows "41mm"
    struct Case {
        const char* name;
        std::int32_t code;
        std::int32_t outline;
        float width;
    };
    const Case cases[] = {
        {"樽型", 6, 22, 100}, {"CD(樽型)", 260, 22, 78}, {"8cmCD", 261, 2, 78},
        {"CD-R/DVD", 256, 2, 116}, {"ﾊｰﾄ3", 6, 21, 116}, {"楕円", 3, 2, 116},
    };
    for (const Case& c : cases) {
        // Finds the shape's row by its name in the list, or -1, which stops the case.
        int row = -1;
        for (int i = 0; i < kLabelShapeCount; ++i)
            if (Sjis(c.name) == LabelShape(i).name) row = i;
        ASSERT_GE(row, 0) << c.name;
        model->ChooseShape(row);
        EXPECT_EQ(Area(0).shape, c.code) << c.name;
        EXPECT_EQ(Area(0).shapeIndex, c.outline) << c.name;
        EXPECT_EQ(Area(0).width, c.width) << c.name;
        EXPECT_EQ(model->shapeRow, row) << c.name;
    }
    model->ChooseShape(0);  // CD-R/DVD takes the chosen hole
    // The chosen hole is stored twice, as the hole and in bits 8 to 15 of the orientation.
    model->ChooseHole(2);
    EXPECT_EQ(Area(0).hole, 24);
    EXPECT_EQ((Area(0).orientation >> 8) & 0xFF, 24);
    EXPECT_TRUE(model->shape2Enabled);

    // Values no row carries leave the lists as they were.
    LabelRect odd;
    // Shapes of kind "other" with outlines 0, 3 and 31 have no row.
    odd.shape = kShapeOther;
    for (std::int32_t outline : {0, 3, 31}) {
        odd.shapeIndex = outline;
        EXPECT_EQ(ShapeRowOfLabel(odd), -1) << outline;
    }
    // A 22.9 mm hole still maps to row 3 while 30 mm maps to none. An outline name gives an index
    // only for the shape code it belongs to.
    EXPECT_EQ(HoleRowOfDiameter(0), 1);
    EXPECT_EQ(HoleRowOfDiameter(30), -1);
    EXPECT_EQ(HoleRowOfDiameter(22.9f), 3);
    EXPECT_EQ(ShapeCodeOfName("none"), kShapeNone);
    EXPECT_EQ(OutlineIndexOfName(Sjis("樽型"), 6), 22);
    EXPECT_EQ(OutlineIndexOfName(Sjis("樽型"), 260), -1);
}

// Records with a NaN or negative paper size, a grid with zero columns and negative rows, and a
// base record that claims the free layout are each opened with label 7 selected. Each then goes
// through drags, key presses, adding a label, the layout check and painting.
TEST_F(UserSheetModelTest, OddRecordsOpenAndDragWithoutHarm) {
    auto empty = std::make_unique<LFCDData>();
    empty->paperWidth = std::nanf("");
    empty->paperHeight = -5;
    auto grid = std::make_unique<LFChainData>();
    grid->paperWidth = grid->paperHeight = 100;
    grid->columns = 0;
    grid->rows = -3;
    LFBaseData none;
    none.layout = kLayoutFree;  // claims a layout without being one
    for (const LFBaseData* sheet : {static_cast<const LFBaseData*>(empty.get()),
                                    static_cast<const LFBaseData*>(grid.get()), static_cast<const LFBaseData*>(&none)}) {
        OpenOn(sheet, 0, 7);
        for (int step = 0; step < 3; ++step) {
            model->MouseMove(100 + step, 200, false);
            model->LButtonDown(100 + step, 200);
            model->MouseMove(300, 50, false);
            model->LButtonUp(300, 50, false);
            model->KeyDown(UserSheetModel::kKeyLeft);
        }
        model->AddLabel();
        // After all this, the paper width is within the 50 to 1000 mm range the paper box allows.
        EXPECT_GE(model->Current()->paperWidth, 50);
        EXPECT_LE(model->Current()->paperWidth, 1000);
        model->ValidateLayout(true);
        model->PaintPreviewImage();
    }
    EXPECT_EQ(model->sample, 1);  // the record of no layout gave the sample
}

// The sample sheet (A5) in the template's preview: 187 x 266 pixels at
// offset (56, 8), 187/148 pixels per millimetre; its label's selection
// rectangle is (86, 117)-(236, 267) with the bleed.
class PreviewDragTest : public UserSheetModelTest {
protected:
    // Each drag test starts on the A5 sample described above.
    void SetUp() override {
        UserSheetModelTest::SetUp();
        OpenOn(nullptr);
    }
    // Pixels to millimetres at the sample's scale: 25 pixels is 25 × 148 / 187 ≈ 19.79 mm.
    float Mm(int pixels) const { return pixels / (187.0f / 148.0f); }
    // Rounds to tenths as the boxes store them, so 16 + 19.79 = 35.79 becomes 35.8.
    static float OneDecimal(float v) { return std::round(v * 10) / 10; }
    // Hovers over the start point before pressing, so the drag mode for that point is set before
    // the press.
    void Drag(int x0, int y0, int x1, int y1, bool shift = false) {
        model->MouseMove(x0, y0, shift);
        model->LButtonDown(x0, y0);
        model->MouseMove(x1, y1, shift);
        model->LButtonUp(x1, y1, shift);
    }
};

// Handles reach a few pixels beyond the selection: (244, 109) is 8 pixels right of and above the
// top-right corner and still counts, while (245, 192) is 9 pixels past the right edge and does
// not. With Shift, a corner inside the selection moves the label, and points outside it do
// nothing.
TEST_F(PreviewDragTest, HoverModesFollowTheHandles) {
    ASSERT_EQ(model->paperWidth, 187);
    EXPECT_EQ(model->selection.left, 86);
    EXPECT_EQ(model->selection.top, 117);
    EXPECT_EQ(model->selection.right, 236);
    EXPECT_EQ(model->selection.bottom, 267);
    struct Case {
        int x, y;
        bool shift;
        int mode;
    };
    const Case cases[] = {
        {160, 190, false, UserSheetModel::kDragMove},   {86, 117, false, UserSheetModel::kDragTopLeft},
        {244, 109, false, UserSheetModel::kDragTopRight}, {80, 270, false, UserSheetModel::kDragBottomLeft},
        {236, 267, false, UserSheetModel::kDragBottomRight}, {161, 118, false, UserSheetModel::kDragTop},
        {161, 266, false, UserSheetModel::kDragBottom}, {87, 192, false, UserSheetModel::kDragLeft},
        {236, 192, false, UserSheetModel::kDragRight},  {245, 192, false, UserSheetModel::kDragNone},
        {87, 118, true, UserSheetModel::kDragMove},     {84, 115, true, UserSheetModel::kDragNone},
        {11, 117, false, UserSheetModel::kDragNone},
    };
    for (const Case& c : cases) {
        model->UpdateDragMode(c.x, c.y, c.shift);
        EXPECT_EQ(model->dragMode, c.mode) << c.x << "," << c.y << (c.shift ? " shift" : "");
    }
}

TEST_F(PreviewDragTest, DragsMoveAndResizeByMillimetres) {
    // Moving 25 pixels right and 10 up gives x = 16 + 19.79 → 35.8 and y = 10 − 7.91 → 2.1 mm. The
    // width stays, and after the release no drag state or capture remains.
    Drag(160, 190, 185, 180);
    EXPECT_FLOAT_EQ(Area(0).x, OneDecimal(16 + Mm(25)));
    EXPECT_FLOAT_EQ(Area(0).y, OneDecimal(10 - Mm(10)));
    EXPECT_EQ(Area(0).width, 116);
    EXPECT_EQ(model->dragState, 0);
    EXPECT_FALSE(model->captured);

    const float x = Area(0).x;
    // Recomputes the selection rectangle after the move, so the handles below are taken at the
    // label's new place.
    model->LayoutPreview();
    const int right = model->selection.right;
    const int middle = (model->selection.top + model->selection.bottom) / 2;
    // Dragging the right edge 30 pixels left takes 30 × 148 / 187 ≈ 23.7 mm off the width. The
    // 50-pixel downward motion changes neither the height nor x.
    Drag(right, middle, right - 30, middle + 50);
    EXPECT_EQ(Area(0).x, x);
    EXPECT_FLOAT_EQ(Area(0).width, OneDecimal(116 - Mm(30)));
    EXPECT_FLOAT_EQ(Area(0).height, 116);

    // The top-left handle past the opposite corner: the width box clamps to 1.
    model->LayoutPreview();
    // Dragging the top-left handle past the opposite corner would give a negative size, which is
    // clamped to 1 mm each way.
    Drag(model->selection.left, model->selection.top, 305, 375);
    EXPECT_EQ(Area(0).width, 1);
    EXPECT_EQ(Area(0).height, 1);
}

TEST_F(PreviewDragTest, ShiftTurnsHandlesIntoMoving) {
    // With Shift, a drag from the corner moves the label 10 pixels, about 7.9 mm, instead of
    // resizing it.
    Drag(87, 118, 97, 118, true);
    EXPECT_FLOAT_EQ(Area(0).x, OneDecimal(16 + Mm(10)));
    EXPECT_EQ(Area(0).width, 116);
}

TEST_F(PreviewDragTest, PressOnAnotherLabelSelectsWithoutDragging) {
    model->AddLabel();  // centred, on top of the first
    model->TypeInBox(kBoxTop, "150");
    model->TypeInBox(kBoxHeight, "40");
    model->TypeInBox(kBoxWidth, "40");
    model->KeyDown(UserSheetModel::kKeyLeft);  // the next label after the last: the first
    EXPECT_EQ(model->selected, 0);
    const float firstX = Area(0).x;
    // Empty paper keeps the selection.
    model->MouseMove(75, 300, false);
    model->LButtonDown(75, 300);
    EXPECT_EQ(model->selected, 0);
    model->LButtonUp(75, 300, false);
    // The second label: selected at the press, no drag.
    const int y = 107 + static_cast<int>(170 * 187.0f / 148.0f);
    model->MouseMove(100, y, false);
    model->LButtonDown(100, y);
    EXPECT_EQ(model->selected, 1);
    // A press that selects another label starts no drag, so the following motion changes neither
    // label.
    EXPECT_EQ(model->dragState, 0);
    model->MouseMove(110, y + 10, false);
    model->LButtonUp(110, y + 10, false);
    EXPECT_EQ(Area(0).x, firstX);
    EXPECT_EQ(model->BoxText(kBoxTop), "150.0");
    // The up key steps through the labels and wraps: from 1 to 0, then back to 1.
    model->KeyDown(UserSheetModel::kKeyUp);
    EXPECT_EQ(model->selected, 0);
    model->KeyDown(UserSheetModel::kKeyUp);
    EXPECT_EQ(model->selected, 1);
}

// In the grid layout even a corner gives only moving. Dragging 300 pixels left stops the grid at
// the paper's left edge. The label width 37 is a quarter of the A5 paper's 148 mm.
TEST_F(PreviewDragTest, GridOnlyMovesAndStaysOnThePaper) {
    model->SwitchLayout(kLayoutGrid);
    model->LayoutPreview();
    model->UpdateDragMode(model->selection.left, model->selection.top, false);
    EXPECT_EQ(model->dragMode, UserSheetModel::kDragMove);
    const float left = records.grid.left;
    Drag(model->selection.left + 2, model->selection.top + 2, model->selection.left - 300, model->selection.top + 2);
    EXPECT_EQ(records.grid.left, 0);
    EXPECT_LT(records.grid.left, left);
    EXPECT_EQ(records.grid.rect.width, 37);
}

}  // namespace user_sheet_model_test
