// The sheet selection dialog through its widgets, offscreen: the shipped
// catalogue with its tabs and miniature (compared with the painter's own
// picture), clicks on tabs, list headers and rows, company and placement
// boxes, the layout choice of a continuous form, catalogue errors, and a
// user sheet made in the real editor, found again after a restart and
// deleted.
#include "sheets/paper_select_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "sheets/sheet_catalogue.h"
#include "sheets/testing/dialog_testing.h"
#include "sheets/testing/scripted_messenger.h"
#include "sheets/testing/sheets_test_env.h"
#include "sheets/user_sheet_dlg.h"

namespace paper_select_dlg_test {

using namespace sheets_testing;

// Drives the sheet selection dialog offscreen through its real widgets against temporary program
// folders, written with catalogue files (joined here with CRLF line ends) or the shipped
// resources. Each test opens the dialog with the fixture's scripted messenger and its own
// SheetChoiceState, so messages shown, answers given and the user's choices can be read back after
// a click or key press. The painted miniature is checked by grabbing the dialog and comparing the
// preview's pixels with a picture painted directly by BaseOfPaperSelectDlg. The last test closes
// one dialog and opens another with a fresh state, so the user sheet must come back from the file
// on disk.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// Every test starts from a fresh messenger and choice state; only the files written through Put
// and the shipped resources decide what the dialog lists.
class PaperSelectDlgTest : public SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        EnsureApplication();
    }
    void TearDown() override {
        // The dialog is destroyed before the base fixture's own teardown runs, not left to the
        // member's destructor afterwards.
        dialog.reset();
        SheetsTest::TearDown();
    }
    // The environment folder is always DataDir; only the program folder varies. The dialog is
    // shown and made active so focus checks such as the strip's hasFocus hold.
    void Open(const std::filesystem::path& program, const LFBaseData* sheet = nullptr) {
        dialog = std::make_unique<PaperSelectDlg>(nullptr, &messenger, state);
        dialog->SetFolders(SystemFolder(program), SystemFolder(DataDir()));
        if (sheet) dialog->SetInitialSheet(sheet, 0);
        dialog->show();
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
    }
    // Catalogue files are read from the "Sheet" folder under the program folder.
    void Put(const std::string& name, const std::string& text) { WriteText(ProgramDir() / "Sheet" / name, text); }
    // Press and release at one point, then pending events are processed so the list, boxes and
    // preview are updated before the test looks.
    void Click(QWidget* w, QPoint at) {
        MousePress(w, at);
        MouseRelease(w, at);
        QApplication::processEvents();
    }
    // TabRect is in dialog coordinates (the model takes the strip's place from the dialog's pixel
    // table), so the strip's position is subtracted; +40, +30 lands inside the 80 x 65 tab.
    void ClickTab(int category) {
        const PreviewRect r = dialog->Model().TabRect(category);
        Click(dialog->Control(kSelectStrip), QPoint(r.left + 40, r.top + 30) - dialog->Control(kSelectStrip)->pos());
    }
    // visualItemRect is in viewport coordinates, so the click goes to the list's viewport, not the
    // list itself.
    void ClickRow(int row) {
        QTreeWidget* list = dialog->SheetList();
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        Click(list->viewport(), r.center());
    }
    // Five pixels inside the start of the section, at half the header's height.
    void ClickHeader(int column) {
        QHeaderView* header = dialog->SheetList()->header();
        Click(header->viewport(), QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // Column 0 holds the sheet number, or "Company: number" while all companies are listed.
    std::vector<std::string> ListedNumbers() const {
        std::vector<std::string> out;
        QTreeWidget* list = dialog->SheetList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(0).toStdString());
        return out;
    }
    QRect PreviewPlace() const { return dialog->Control(kSelectPreview)->geometry(); }
    // The painter's own picture of a placed sheet in the preview's size.
    static QImage PainterPicture(const LFBaseData& placed, int label, QSize size) {
        BaseOfPaperSelectDlg painter;
        painter.sheet = &placed;
        painter.box = {0, 0, size.width(), size.height()};
        painter.mode = BaseOfPaperSelectDlg::kModeSelect;
        painter.selected = label;
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0xF0, 0xF0, 0xF0));
        QPainter p(&image);
        painter.PaintPreview(p);
        return image;
    }
    // A two-pixel border is left out on every side; the grab is offset by the preview's place in
    // the dialog, the painter's picture is not.
    int DifferingPixels(const QImage& grab, const QImage& own) const {
        const QRect place = PreviewPlace();
        int differing = 0;
        for (int y = 2; y < place.height() - 2; ++y)
            for (int x = 2; x < place.width() - 2; ++x)
                if (grab.pixel(place.x() + x, place.y() + y) != own.pixel(x, y)) ++differing;
        return differing;
    }

    // Records every message shown and supplies the answers queued in its answers list.
    ScriptedMessenger messenger;
    // Passed to the dialog by reference, so tests read currentCategory and currentSheet straight
    // from it.
    SheetChoiceState state;
    std::unique_ptr<PaperSelectDlg> dialog;
};

// Relative to the working folder the tests run in.
std::filesystem::path ShippedProgramDir() { return std::filesystem::absolute("../resources"); }

// The shipped catalogue opens without a message, with the strip focused; tab 0 is drawn with frame
// 1, chosen with focus.
TEST_F(PaperSelectDlgTest, ShippedCatalogueWithTabsAndTheMiniature) {
    Open(ShippedProgramDir());
    EXPECT_TRUE(messenger.shown.empty());
    EXPECT_GT(dialog->SheetList()->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog->Control(kSelectStrip)->hasFocus());
    QImage grab = Grab(dialog.get());
    KeepGrab(grab, "sheet_selection_shipped");
    const PreviewRect tab0 = dialog->Model().TabRect(0);
    const QImage face = PaperSelectDlg::TabFace(0, 1);
    // The strip's sunken edge covers the tab's first column and last row.
    EXPECT_EQ(grab.copy(tab0.left + 1, tab0.top, kTabWidth - 1, kTabHeight - 2),
              face.copy(1, 0, kTabWidth - 1, kTabHeight - 2));
    // The dialog's miniature is the painter's picture of the placed sheet.
    const LFBaseData* placed = dialog->SetCurrentSheet(*state.currentSheet);
    // SetCurrentSheet returns the placed record the preview paints.
    ASSERT_NE(placed, nullptr);
    // Zero differing pixels: the dialog adds nothing of its own inside the preview.
    EXPECT_EQ(DifferingPixels(grab, PainterPicture(*placed, 0, PreviewPlace().size())), 0);

    // Tabs are clicked out of order, each switching the category and filling the list.
    for (int category : {3, 1, 5}) {
        ClickTab(category);
        EXPECT_EQ(state.currentCategory, category);
        EXPECT_GT(dialog->SheetList()->topLevelItemCount(), 0) << category;
    }
    // Right from category 5 reaches the user tab 6, where the company box (5006) and the wizard
    // button (5004) are disabled, as CompanyEnabled and WizardEnabled refuse the user category.
    KeyPress(dialog->Control(kSelectStrip), Qt::Key_Right);
    EXPECT_EQ(state.currentCategory, 6);
    EXPECT_FALSE(dialog->Control(5004)->isEnabled());
    EXPECT_FALSE(dialog->Control(5006)->isEnabled());
    // On from the user tab to the name stickers, and back.
    KeyPress(dialog->Control(kSelectStrip), Qt::Key_Down);
    EXPECT_EQ(state.currentCategory, 7);
    KeyPress(dialog->Control(kSelectStrip), Qt::Key_Up);
    KeyPress(dialog->Control(kSelectStrip), Qt::Key_Up);
    KeyPress(dialog->Control(kSelectStrip), Qt::Key_Right);
    EXPECT_EQ(state.currentCategory, 6);
    // Six Lefts from 6 reach 0, and ShowTab scrolls the strip back to its first tab.
    for (int k = 0; k < 6; ++k) KeyPress(dialog->Control(kSelectStrip), Qt::Key_Left);
    EXPECT_EQ(state.currentCategory, 0);
    EXPECT_EQ(dialog->Model().TabScroll(), 0);
    // MouseDown hit-tests only the shown tabs, so a press outside the strip chooses nothing.
    Click(dialog.get(), QPoint(5, 50));  // the margin beside the strip
    EXPECT_EQ(state.currentCategory, 0);
    ASSERT_TRUE(dialog->Control(5004)->isEnabled());
    static_cast<QAbstractButton*>(dialog->Control(5004))->click();  // "ｳｨｻﾞｰﾄﾞへ..."
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    int label = -1;
    // GetResult reports the label index, 0 here since Open kept the label of the caller, which
    // gave none.
    EXPECT_TRUE(dialog->GetResult(&label));
    EXPECT_EQ(label, 0);
}

// Two Alpha sheets and one Beta sheet in one CD/DVD catalogue: sorting by label count, the company
// box with its all-companies entry, and placement 1 of the chosen record.
TEST_F(PaperSelectDlgTest, CompaniesSortingPlacementAndThePlacedRecord) {
    std::string cd = Lines({"[HEAD]", "SheetType=CD/DVD", "Version=3.0"});
    // Company, number, paper name and label count of each sheet.
    const char* sheets[][4] = {{"Alpha", "A-9", "B5", "3"}, {"Alpha", "A-1", "A5", "1"}, {"Beta", "B-2", "A4", "2"}};
    for (const auto& s : sheets) {
        cd += Lines({std::string("[") + s[1] + "]", "BaseType=FREE", std::string("Info1=") + s[0] + "," + s[1] + ",u",
                     std::string("Paper=") + s[2] + ",210.0,297.0"});
        // Label i is placed at y 10 + 60 i: 10 for the first, 70 for the second.
        for (int i = 0; i < std::stoi(s[3]); ++i)
            cd += Lines({std::string("L")
                             .append(std::to_string(i))
                             .append("=RECT,10.0,")
                             .append(std::to_string(10 + 60 * i))
                             .append(".0,50.0,30.0,0.0,")
                             .append(std::to_string(i))
                             .append(",0,0,0,0,1")});
    }
    Put("cd.MLS", cd);
    Open(ProgramDir());
    // Only the first company, Alpha, is listed at first, sorted by number.
    EXPECT_EQ(ListedNumbers(), (std::vector<std::string>{"A-1", "A-9"}));
    // Column 2 is the label count; the first click turns the direction to descending, so A-9 with
    // 3 labels comes before A-1 with 1; the second click turns it back.
    ClickHeader(2);
    EXPECT_EQ(ListedNumbers(), (std::vector<std::string>{"A-9", "A-1"}));
    ClickHeader(2);
    EXPECT_EQ(ListedNumbers(), (std::vector<std::string>{"A-1", "A-9"}));
    auto* companies = static_cast<QComboBox*>(dialog->Control(5006));
    // Alpha, Beta and the all-companies name, sorted case-insensitively, the all-companies name
    // last.
    ASSERT_EQ(companies->count(), 3);
    EXPECT_EQ(companies->itemText(2), QString::fromUtf8("すべての会社"));
    // Emitting activated stands for the user picking the all-companies entry.
    emit companies->activated(2);
    QApplication::processEvents();
    // The all-companies list shows the copy of every sheet, numbered "Company: number".
    EXPECT_EQ(ListedNumbers().size(), 3u);
    int beta = -1;
    for (size_t i = 0; i < ListedNumbers().size(); ++i)
        if (ListedNumbers()[i] == "Beta: B-2") beta = int(i);
    ASSERT_GE(beta, 0);
    ClickRow(beta);
    auto* placement = static_cast<QComboBox*>(dialog->Control(5013));
    // Placement 1 is chosen for Beta's B-2; the preview must match the painter's picture of the
    // record so placed.
    emit placement->activated(1);
    QApplication::processEvents();
    const QImage grab = Grab(dialog.get());
    KeepGrab(grab, "sheet_selection_turned");
    EXPECT_EQ(DifferingPixels(grab, PainterPicture(*dialog->SetCurrentSheet(*state.currentSheet), 0,
                                                   PreviewPlace().size())),
              0);
    // The information box gives the paper as the catalogue has it, not as placed.
    EXPECT_EQ(dialog->Control(5024)->property("text").toString(), QString::fromUtf8("A4 (210.0×297.0 mm)"));
    // Control 1 is the OK button.
    static_cast<QAbstractButton*>(dialog->Control(1))->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    LFBaseData* chosen = dialog->GetSelectedSheet();
    ASSERT_NE(chosen, nullptr);
    // GetSelectedSheet turns the all-companies copy back into company "Beta" and number "B-2".
    EXPECT_EQ(chosen->company, "Beta");
    EXPECT_EQ(chosen->sheetNumber, "B-2");
    // Under placement 1 the 210 mm wide A4 becomes 297 wide, and label 1, at y 70 on the upright
    // sheet, moves to x 70.
    const LFBaseData* placed = dialog->SetCurrentSheet(*chosen);
    EXPECT_EQ(placed->paperWidth, 297);
    EXPECT_EQ(placed->Area(1)->x, 70);  // y 70 on the upright sheet
}

// One grid sheet of 3 columns by 2 rows, cells 50 x 30 mm with gaps 5 and 4 mm, painted with the
// same design in every cell or with only the chosen one marked.
TEST_F(PaperSelectDlgTest, ContinuousFormWithOneOrPerPositionDesigns) {
    Put("md.MLS", Lines({"[HEAD]", "SheetType=MD", "Version=3.0", "[G]", "BaseType=CHAIN", "Info1=Gamma,G-1,tack",
                         "Paper=A4,210.0,297.0", "Data=RECT,10.0,20.0,3,2,50.0,30.0,5.0,4.0,0.0,0,0,0,0,1"}));
    // Set before Open, so the dialog opens on category 1, where G-1 is listed.
    state.currentCategory = 1;
    Open(ProgramDir());
    ASSERT_EQ(ListedNumbers(), std::vector<std::string>{"G-1"});
    EXPECT_TRUE(dialog->Control(5001)->isEnabled());
    const QRect place = PreviewPlace();
    const float s = 204.0f / 297.0f * 1.0f;  // the preview holds 297 mm in 204 pixels
    // Cell (c, r) has its centre at x 10 + 55 c + 25 mm and y 20 + 34 r + 15 mm; scaled by s,
    // shifted by the 8 pixel margin and, across, by half the space left beside the 210 mm paper.
    auto cell = [&](int c, int r) {
        return place.topLeft() + QPoint(8 + 0, 8) +
               QPoint(static_cast<int>((10 + 55 * c + 25) * s) + (place.width() + 1 - static_cast<int>(210 * s) - 16) / 2,
                      static_cast<int>((20 + 34 * r + 15) * s));
    };
    static_cast<QAbstractButton*>(dialog->Control(5000))->click();  // "同じ"
    QImage grab = Grab(dialog.get());
    KeepGrab(grab, "sheet_selection_grid_same");
    // With the same layout every cell is grey: (0, 0) and (2, 1) alike.
    EXPECT_EQ(grab.pixel(cell(0, 0)) & 0xFFFFFF, 0xDCDCDCu);
    EXPECT_EQ(grab.pixel(cell(2, 1)) & 0xFFFFFF, 0xDCDCDCu);
    EXPECT_EQ(dialog->GetSelectedSheet()->selection, 0);

    static_cast<QAbstractButton*>(dialog->Control(5001))->click();  // "違う"
    grab = Grab(dialog.get());
    KeepGrab(grab, "sheet_selection_grid_different");
    EXPECT_EQ(grab.pixel(cell(0, 0)) & 0xFFFFFF, 0xDCDCDCu);
    // With different layouts only the chosen cell (0, 0) stays grey; the others are white.
    EXPECT_EQ(grab.pixel(cell(2, 1)) & 0xFFFFFF, 0xFFFFFFu);
    LFBaseData* chosen = dialog->GetSelectedSheet();
    // The record given back stays a grid; its placed form is a free layout with one position per
    // cell, 3 x 2 = 6, the sixth named Data6.
    ASSERT_EQ(chosen->layout, kLayoutGrid);
    const LFBaseData* placed = dialog->SetCurrentSheet(*chosen);
    ASSERT_EQ(placed->layout, kLayoutFree);
    EXPECT_EQ(placed->PositionCount(), 6);
    EXPECT_EQ(placed->Area(5)->name, "Data6");

    // A click on the picture of the same layout chooses it, as its button does.
    Click(dialog.get(), QPoint(205, 365));
    // Layout choice 1 is the same layout, 2 the different one.
    EXPECT_EQ(dialog->Model().LayoutChoice(), 1);
    EXPECT_TRUE(static_cast<QAbstractButton*>(dialog->Control(5000))->isChecked());
    EXPECT_EQ(dialog->GetSelectedSheet()->selection, 0);
}

// One good file, one missing the paper line and one with an unknown base type; each bad file is
// reported once, in file order.
TEST_F(PaperSelectDlgTest, CatalogueErrorsOncePerFile) {
    Put("good.MLS", Lines({"[HEAD]", "SheetType=CD/DVD", "Version=3.0", "[S]", "BaseType=FREE", "Info1=M,S,u",
                           "Paper=A4,210.0,297.0", "L=RECT,1.0,1.0,5.0,5.0,0.0,0,0,0,0,0,1"}));
    Put("bad.MLS", Lines({"[HEAD]", "SheetType=CD/DVD", "Version=3.0", "[T]", "BaseType=FREE", "Info1=M"}));
    Put("odd.MLS", Lines({"[HEAD]", "SheetType=CD/DVD", "Version=3.0", "[U]", "BaseType=ROUND"}));
    Open(ProgramDir());
    ASSERT_EQ(messenger.shown.size(), 2u);
    EXPECT_NE(messenger.shown[0].text.find("bad.MLS"), std::string::npos);
    EXPECT_NE(messenger.shown[1].text.find("odd.MLS"), std::string::npos);
    EXPECT_NE(messenger.shown[1].text.find("知らないﾌｫｰﾏｯﾄ"), std::string::npos);
    // Switching tabs and back reads category 0 from the cache, so no message is repeated.
    ClickTab(2);
    ClickTab(0);
    EXPECT_EQ(messenger.shown.size(), 2u);
    EXPECT_EQ(ListedNumbers(), std::vector<std::string>{"S"});
}

// A user sheet made in the real editor is listed under the user tab, read again from disk by a
// second dialog, and deleted there.
TEST_F(PaperSelectDlgTest, UserSheetFromTheRealEditorSurvivesARestartAndIsDeleted) {
    Open(ShippedProgramDir());
    // The runner stands in for the editor's own start: it types the number "Mine 1", presses OK
    // and gives back the sheet only when the editor registered it.
    dialog->SetEditorRunner([&](const LFBaseData& templ, const std::string& path, int category, int label) {
        UserSheetDlg editor(dialog.get(), &messenger);
        editor.Setup(&templ, path, category, label);
        editor.show();
        QApplication::processEvents();
        auto* number = static_cast<QLineEdit*>(editor.Control(5103));
        number->setFocus();
        number->selectAll();
        TypeText(number, "Mine 1");
        static_cast<QAbstractButton*>(editor.Control(1))->click();  // asks to register: Yes
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        return editor.IsRegistered() ? static_cast<const LFBaseData*>(editor.GetSheet()) : nullptr;
    });
    // Control 5002 starts the editor; a sheet returned moves the lists to the user category.
    static_cast<QAbstractButton*>(dialog->Control(5002))->click();
    EXPECT_EQ(state.currentCategory, kUserSheetCategory);
    EXPECT_EQ(ListedNumbers(), std::vector<std::string>{"Mine 1"});
    EXPECT_TRUE(dialog->Control(5003)->isEnabled());
    // Closing this dialog and opening another with a fresh state leaves no cached sheets, so the
    // user file must be read again.
    dialog.reset();

    SheetChoiceState fresh;
    auto again = std::make_unique<PaperSelectDlg>(nullptr, &messenger, fresh);
    again->SetFolders(SystemFolder(ShippedProgramDir()), SystemFolder(DataDir()));
    again->show();
    QApplication::processEvents();
    again->Control(kSelectStrip)->setFocus();
    // Each Right moves one tab on, from 0 to the user category.
    for (int k = 0; k < kUserSheetCategory; ++k) KeyPress(again->Control(kSelectStrip), Qt::Key_Right);
    EXPECT_EQ(fresh.currentCategory, kUserSheetCategory);
    ASSERT_EQ(again->Model().Rows().size(), 1u);
    // The scripted Yes answers the delete question.
    messenger.answers = {SheetMessenger::kAnswerYes};
    static_cast<QAbstractButton*>(again->Control(5003))->click();
    EXPECT_NE(messenger.Last().find("Mine 1 を削除します"), std::string::npos);
    EXPECT_TRUE(again->Model().Rows().empty());
    // With no rows left the current sheet is blanked, so OK is disabled.
    EXPECT_FALSE(again->Control(1)->isEnabled());
}

}  // namespace paper_select_dlg_test
