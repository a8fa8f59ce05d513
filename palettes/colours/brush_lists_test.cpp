// The brush and line lists, their dialogs and the pages of the palette's
// popups, through the real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "palettes/colours/brush_lists.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/records/brush_data.h"
#include "palettes/testing/palettes_test_env.h"
#include "ui/controls/custom_spin.h"

namespace brush_lists_test {

using palettes_testing::SaveGrab;

// The fixture adds nothing to palettes_testing::PalettesTest. Each test builds its own lists and
// widgets on the stack, so no list or widget passes from one test to the next.
class BrushLists : public palettes_testing::PalettesTest {};

// Appends count soft brushes sized from the first count entries of kDefaultBrushSizes, then makes
// item 4 current. The tests pass 7 or 10, so item 4 exists each time.
void FillBrushes(ArrayBrushParaBase& list, int count = 10) {
    for (int i = 0; i < count; ++i) {
        auto brush = std::make_unique<DataBrushParaSoft>();
        brush->SetSize(kDefaultBrushSizes[i]);
        list.Append(std::move(brush));
    }
    // Item 4 is the cell whose selection frame CellsShowTheSamples checks. It is also the item the
    // new-brush dialog's defaults button selects again.
    list.SetCurrent(4);
}

// Works like FillBrushes, but fills ten line records and leaves item 0 current. Item 0 is also
// where the line dialog's defaults button puts the selection back.
void FillLines(ArrayBrushParaBase& list) {
    for (int i = 0; i < 10; ++i) {
        auto line = std::make_unique<DataBrushParaLine>();
        line->SetSize(kDefaultBrushSizes[i]);
        list.Append(std::move(line));
    }
    list.SetCurrent(0);
}

// Reads a size back by downcasting to the soft-brush record. It only fits lists filled by
// FillBrushes.
int BrushSize(const ArrayBrushParaBase& list, int i) { return static_cast<DataBrushParaSoft*>(list.At(i))->GetSize(); }

// Grabs both lists offscreen at 160 x 67 and checks single pixels against BrushSampleImage and the
// cell geometry.
TEST_F(BrushLists, CellsShowTheSamples) {
    ArrayBrushParaSoft brushes;
    FillBrushes(brushes);
    CcBrushList list;
    list.resize(160, 67);
    list.SetData(&brushes);
    const QImage shown = list.grab().toImage().convertToFormat(QImage::Format_RGB888);
    SaveGrab(shown, "brush_list");
    // Cell 9 (200): drawn at diameter 24 in a 28-pixel sample; left of the figure it is the sample.
    const QRect cell9 = list.CellRect(9);
    // The position fits a 31-pixel pitch, a 30-pixel cell plus a 1-pixel line. The tenth cell sits
    // at column 4 and row 1: 4 * 31 = 124 and 1 * 31 = 31.
    EXPECT_EQ(cell9, QRect(124, 31, 30, 30));
    // Only a 14 x 28 strip from the cell's corner is compared, the left half of the 28-pixel
    // sample.
    EXPECT_EQ(shown.copy(cell9.x(), cell9.y(), 14, 28), BrushSampleImage(28, 24, 50).copy(0, 0, 14, 28));
    // The grid lines and the selected cell's frame.
    EXPECT_NE(shown.pixel(30, 5), qRgb(255, 255, 255));
    EXPECT_NE(shown.pixel(5, 30), qRgb(255, 255, 255));
    const QRect cell4 = list.CellRect(4);
    // The selected cell's frame has the same non-white colour on its left edge and its top edge.
    // Cell 3, which is not selected, is white at the same spot.
    EXPECT_EQ(shown.pixel(cell4.x(), cell4.y() + 5), shown.pixel(cell4.x() + 5, cell4.y()));
    EXPECT_NE(shown.pixel(cell4.x(), cell4.y() + 5), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(list.CellRect(3).x(), list.CellRect(3).y() + 5), qRgb(255, 255, 255));

    // The line list gets the same size, so its cell layout matches the brush list's.
    ArrayBrushParaLine lines;
    FillLines(lines);
    CcLineList lineList;
    lineList.resize(160, 67);
    lineList.SetData(&lines);
    const QImage lineShown = lineList.grab().toImage();
    SaveGrab(lineShown, "line_list");
    // Width 1 in cell 0 (n = 24): one black row, row 12 from the top, columns 3 to 21.
    for (int x = 3; x <= 21; ++x) EXPECT_EQ(lineShown.pixel(x, 12), qRgb(0, 0, 0)) << x;
    EXPECT_NE(lineShown.pixel(2, 12), qRgb(0, 0, 0));
    EXPECT_NE(lineShown.pixel(22, 12), qRgb(0, 0, 0));
    // Row 11 stays white over the left half of the line's span, so the width-1 line is one pixel
    // thick there.
    for (int x = 3; x <= 12; ++x) EXPECT_EQ(lineShown.pixel(x, 11), qRgb(255, 255, 255));
}

// Real mouse clicks on a list of 7 items check which clicks move the selection and which call the
// notify callback.
TEST_F(BrushLists, ClicksSelectAndNotify) {
    ArrayBrushParaSoft brushes;
    FillBrushes(brushes, 7);
    CcBrushList list;
    list.resize(160, 67);
    list.SetData(&brushes);
    list.show();
    int told = 0;
    // Every call must carry id 1324 and code 1. told counts the calls so each step can check the
    // running total.
    list.SetNotify([&](int id, int code) {
        EXPECT_EQ(id, 1324);
        EXPECT_EQ(code, 1);
        ++told;
    });
    // centre takes a visible cell index. With 7 items, centre(8) falls in a cell that has no item
    // behind it.
    const auto centre = [&](int visible) { return list.CellRect(visible).center(); };
    struct Step {
        const char* what;
        Qt::MouseButton button;
        QPoint at;
        int selected, told;
    } steps[] = {
        {"left on item 2", Qt::LeftButton, centre(2), 2, 1},
        {"left on the selected item tells again", Qt::LeftButton, centre(2), 2, 2},
        {"right on the selected item", Qt::RightButton, centre(2), 2, 2},
        {"right on item 5", Qt::RightButton, centre(5), 5, 3},
        {"left on a grid line", Qt::LeftButton, QPoint(30, 10), 5, 3},
        {"left beyond the count", Qt::LeftButton, centre(8), 5, 3},
    };
    // The steps run in order, each starting from the selection the last one left. A left click on
    // the selected item notifies again, a right click on it does not, and a right click on another
    // item selects it and notifies. Clicks on the grid line at x = 30 or on an empty cell change
    // nothing.
    for (const Step& s : steps) {
        QTest::mouseClick(&list, s.button, {}, s.at);
        EXPECT_EQ(list.GetCurSel(), s.selected) << s.what;
        EXPECT_EQ(told, s.told) << s.what;
    }
    // SetCurSel returns false for 5, the item already selected, and for 7 and -1, which lie
    // outside the seven items. It returns true for a move to item 0.
    EXPECT_FALSE(list.SetCurSel(5));
    EXPECT_FALSE(list.SetCurSel(7));
    EXPECT_FALSE(list.SetCurSel(-1));
    EXPECT_TRUE(list.SetCurSel(0));
    // Both setters write through to the record at the current selection in the backing list, here
    // item 0.
    list.SetCurrentSize(33);
    list.SetCurrentHardness(80);
    EXPECT_EQ(BrushSize(brushes, 0), 33);
    EXPECT_EQ(static_cast<DataBrushParaSoft*>(brushes.At(0))->GetHardness(), 80);
}

// The dialog works on a copy of the brush list. Typing, the spin, a list click and the defaults
// button all write into that copy.
TEST_F(BrushLists, BrushDialogEditsTheCopy) {
    ArrayBrushParaSoft copy;
    FillBrushes(copy);
    // Item 4 is set to 40 first, so the record agrees with the diameter passed to SetDiameter.
    static_cast<DataBrushParaSoft*>(copy.At(4))->SetSize(40);
    CNewBrushDlg dialog;
    dialog.SetList(&copy);
    dialog.SetSelected(4);
    dialog.SetDiameter(40);
    dialog.SetDensity(50);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(282, 143));
    EXPECT_EQ(dialog.DiameterEdit()->text(), "40");
    EXPECT_EQ(dialog.List()->GetCurSel(), 4);

    // Typing 0: the diameter is 1 at once; leaving the edit shows 1.
    dialog.DiameterEdit()->setText("0");
    // setText alone already updates the diameter, the record and the preview, with no
    // editing-finished step. A typed 0 is raised to the minimum of 1.
    EXPECT_EQ(dialog.Diameter(), 1);
    EXPECT_EQ(BrushSize(copy, 4), 1);
    EXPECT_EQ(dialog.Preview()->Size(), 1.0f);
    EXPECT_EQ(dialog.DiameterSpin()->position, 1);
    // A synthetic focus-out takes the place of leaving the edit. Only after it does the edit's
    // text become "1".
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(dialog.DiameterEdit(), &leave);
    EXPECT_EQ(dialog.DiameterEdit()->text(), "1");
    // A density of 130 is capped at 100, and the cap reaches the record's hardness as well.
    dialog.DensityEdit()->setText("130");
    EXPECT_EQ(dialog.Density(), 100);
    EXPECT_EQ(static_cast<DataBrushParaSoft*>(copy.At(4))->GetHardness(), 100);

    // The spin's up button steps the diameter, edit and brush follow.
    FCustomSpin* spin = dialog.DiameterSpin();
    // A click 2 pixels from the spin's top hits its up half. One step moves the diameter from 1 to
    // 2.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    EXPECT_EQ(dialog.Diameter(), 2);
    EXPECT_EQ(dialog.DiameterEdit()->text(), "2");
    EXPECT_EQ(BrushSize(copy, 4), 2);

    // A list choice takes the item's values.
    QTest::mouseClick(dialog.List(), Qt::LeftButton, {}, dialog.List()->CellRect(8).center());
    EXPECT_EQ(dialog.Diameter(), 100);
    EXPECT_EQ(dialog.Density(), 50);
    EXPECT_EQ(dialog.DensityEdit()->text(), "50");
    EXPECT_EQ(dialog.Preview()->Size(), 100.0f);
    SaveGrab(dialog.grab().toImage(), "new_brush_dialog");

    // "初期値": the default sizes, the fifth brush (16) selected.
    QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(BrushSize(copy, i), kDefaultBrushSizes[i]);
    EXPECT_EQ(static_cast<DataBrushParaSoft*>(copy.At(4))->GetHardness(), 50);
    EXPECT_EQ(dialog.List()->GetCurSel(), 4);
    EXPECT_EQ(dialog.DiameterEdit()->text(), "16");
    EXPECT_EQ(dialog.Preview()->Size(), 16.0f);
    dialog.List()->SetCurSel(6);
    // accept makes Selected() report the list's selection at that moment, 6, not the 4 passed to
    // SetSelected.
    dialog.accept();
    EXPECT_EQ(dialog.Selected(), 6);
}

// Same checks for the line dialog, whose width is capped at 500.
TEST_F(BrushLists, LineDialogEditsTheCopy) {
    ArrayBrushParaLine copy;
    FillLines(copy);
    CNewLineDlg dialog;
    dialog.SetList(&copy);
    dialog.SetSelected(2);
    dialog.SetWidth(4);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.List()->GetCurSel(), 2);
    // 900 is capped at 500, and 500 reaches record 2 and the preview's width.
    dialog.WidthEdit()->setText("900");
    EXPECT_EQ(dialog.Width(), 500);
    EXPECT_EQ(static_cast<DataBrushParaLine*>(copy.At(2))->GetSize(), 500);
    EXPECT_EQ(dialog.Preview()->GetWidth(), 500.0f);
    // Cell 5 holds width 30 from the defaults table.
    QTest::mouseClick(dialog.List(), Qt::LeftButton, {}, dialog.List()->CellRect(5).center());
    EXPECT_EQ(dialog.Width(), 30);
    EXPECT_EQ(dialog.WidthEdit()->text(), "30");
    SaveGrab(dialog.grab().toImage(), "new_line_dialog");
    // After the defaults button, record 2 holds the size the test expects from the table. The
    // selection goes back to item 0, with width 1.
    QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(static_cast<DataBrushParaLine*>(copy.At(2))->GetSize(), 4);
    EXPECT_EQ(dialog.List()->GetCurSel(), 0);
    EXPECT_EQ(dialog.Width(), 1);
    EXPECT_EQ(dialog.WidthEdit()->text(), "1");
}

// Both popup pages are built inside one host. SetData's index becomes the list's current item, and
// every owner call is stored as {id, code, index}.
TEST_F(BrushLists, PagesTellTheirOwner) {
    ArrayBrushParaSoft brushes;
    FillBrushes(brushes);
    ArrayBrushParaLine lines;
    FillLines(lines);
    QWidget host;
    host.resize(200, 120);
    std::vector<std::vector<int>> told;
    CBrushSubDlg brushPage;
    CLineSubDlg linePage;
    brushPage.SetData(&brushes, 7);
    linePage.SetData(&lines, 3);
    for (CBrushListPage* page : std::initializer_list<CBrushListPage*>{&brushPage, &linePage}) {
        page->SetOwner([&](int id, int code, int index) { told.push_back({id, code, index}); });
        // CreateInRect returns 1 when the page is built. In a 171 x 105 area, the list is inset by
        // 5 and the new button sits at y 79.
        ASSERT_EQ(page->CreateInRect(&host, 0, 0, 171, 105), 1);
    }
    host.show();
    EXPECT_EQ(brushes.GetCurrent(), 7);
    EXPECT_EQ(brushPage.List()->geometry(), QRect(5, 5, 161, 67));
    EXPECT_EQ(brushPage.NewButton()->geometry(), QRect(5, 79, 161, 21));
    QTest::mouseClick(brushPage.List(), Qt::LeftButton, {}, brushPage.List()->CellRect(1).center());
    QTest::mouseClick(brushPage.NewButton(), Qt::LeftButton);
    QTest::mouseClick(linePage.List(), Qt::LeftButton, {}, linePage.List()->CellRect(3).center());
    // A cell click tells code 0 and the cell's index, and the new button tells code -1 with index
    // 0. Each page uses its own id: 156 for brushes and 162 for lines.
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{156, 0, 1}, {156, -1, 0}, {162, 0, 3}}));
    SaveGrab(brushPage.grab().toImage(), "brush_page");
}

}  // namespace brush_lists_test
