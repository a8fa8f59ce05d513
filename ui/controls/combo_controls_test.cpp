// The combo boxes and the thin controls offscreen: the bitmap combo's empty
// box and menu, a choice's one notification, the press without a move, the
// inverted rows; the font list's mark; Ctrl+A and Enter; the two UI fonts.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

#include "ui/controls/bmp_combo_box.h"
#include "ui/controls/font_combo_box.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/controls/small_controls.h"
#include "ui/param_file_dlg.h"
#include "ui/testing/control_events.h"
#include "ui/ui_fonts.h"

namespace combo_controls_test {

// The bitmap combo inside a 140 by 60 parent, collecting every notification it sends in notes.
struct ComboHost {
    QWidget parent;
    // The parent is built first and deletes the combo as its child.
    CcBmpComboBox* combo = new CcBmpComboBox(&parent);
    std::vector<ComboNotifyHeader> notes;
    ComboHost() {
        parent.resize(140, 60);
        combo->setGeometry(10, 10, 100, 16);
        combo->SetControlId(1200);
        combo->SetBitmap(245, 100, 12, 0);
        combo->onNotify = [this](const ComboNotifyHeader& n) { notes.push_back(n); };
        parent.show();
    }
    // Hover first, as a user's pointer does.
    void Open() {
        // Without this move, a press alone opens no menu, as APressWithoutAMoveDoesNothing checks.
        ui_testing::SendMouse(combo, QEvent::MouseMove, {5, 5}, {}, Qt::NoButton);
        ui_testing::Press(combo, {5, 5});
    }
};

TEST(BmpComboBox, EmptyDrawsAFramedBoxAndOpensAnEmptyMenu) {
    ComboHost h;
    const QImage box = ui_testing::GrabToPng(&h.parent, "bmp_combo_empty");
    // The combo spans 100 by 16 from (10, 10): light at the top-left pixel, dark at the last pixel
    // (109, 25), white inside.
    EXPECT_EQ(box.pixel(10, 10), h.combo->palette().color(QPalette::Light).rgb());
    EXPECT_EQ(box.pixel(10 + 99, 10 + 15), h.combo->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(box.pixel(10 + 50, 10 + 8), qRgb(255, 255, 255));
    h.Open();
    // OpenMenu gives the open menu, or null once it closes.
    ASSERT_TRUE(h.combo->OpenMenu());
    EXPECT_EQ(h.combo->OpenMenu()->ItemCount(), 0);
    EXPECT_TRUE(h.combo->OpenMenu()->isVisible());
    h.combo->OpenMenu()->close();
    EXPECT_FALSE(h.combo->OpenMenu());
    // Opening and closing the menu without a choice sends nothing.
    EXPECT_TRUE(h.notes.empty());
}

TEST(BmpComboBox, AChoiceSendsOneCodeZeroAndShowsItsCell) {
    ComboHost h;
    // Three items showing cells 3, 7 and 11.
    for (int cell : {3, 7, 11}) h.combo->AddItem(cell);
    EXPECT_EQ(h.combo->SetCurSel(0), 0);
    const QImage before = ui_testing::GrabToPng(&h.parent, "bmp_combo_first");
    h.Open();
    CBmpComboMenu* menu = h.combo->OpenMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->ItemCount(), 3);
    // The current row is inverted on teal, the highlighted one on dark blue;
    // the others are the cell as it is.
    // Black ink turns white, white paper the inverse of the fill; the
    // three operations in between for every other pixel.
    auto expected = [](QRgb source, QRgb fill) {
        // Bit by bit, sv & ~(fill ^ sv) equals sv & fill, so the result is the inverse of source
        // AND fill, made opaque. White with 0xFFFF7B gives 0x000084; black gives white.
        const std::uint32_t sv = source & 0xFFFFFFu, d1 = (fill & 0xFFFFFFu) ^ sv;
        return QRgb(0xFF000000u | (~(sv & ~d1) & 0xFFFFFFu));
    };
    // The rule is checked against hand-worked colours before it judges the menu's pixels.
    EXPECT_EQ(expected(qRgb(255, 255, 255), qRgb(0xFF, 0xFF, 0x7B)), qRgb(0, 0, 0x84));      // dark blue
    EXPECT_EQ(expected(qRgb(255, 255, 255), qRgb(0xFF, 0x7B, 0x7B)), qRgb(0, 0x84, 0x84));   // teal
    EXPECT_EQ(expected(qRgb(0, 0, 0), qRgb(0xFF, 0x7B, 0x7B)), qRgb(255, 255, 255));
    // Row 0 is the current item from SetCurSel(0); row 1 is taken both highlighted and plain.
    const QImage current = menu->ItemImage(0, false), lit = menu->ItemImage(1, true);
    const QImage plain = menu->ItemImage(1, false);
    // Removing the default mark gives row 0's plain look; the mark is then put back.
    menu->SetDefaultItem(-1);
    const QImage plainCurrent = menu->ItemImage(0, false);
    menu->SetDefaultItem(0);
    EXPECT_NE(plain, lit);
    for (int y = 0; y < lit.height(); ++y)
        for (int x = 0; x < lit.width(); ++x) {
            // Each pixel of the highlighted row must equal the rule applied to the plain row with
            // fill 0xFFFF7B; the current row uses 0xFF7B7B.
            ASSERT_EQ(lit.pixel(x, y), expected(plain.pixel(x, y), qRgb(0xFF, 0xFF, 0x7B))) << x << "," << y;
            ASSERT_EQ(current.pixel(x, y), expected(plainCurrent.pixel(x, y), qRgb(0xFF, 0x7B, 0x7B))) << x;
        }
    // y = 2 + 2 × 12 + 5 = 31, which the Highlighted check below places in row 2.
    const QPoint row2(10, 2 + 2 * 12 + 5);
    ui_testing::SendMouse(menu, QEvent::MouseMove, row2, {}, Qt::NoButton);
    EXPECT_EQ(menu->Highlighted(), 2);
    // A release over row 2 chooses it: one notification of code 0 carrying id 1200, and selection
    // 2.
    ui_testing::Release(menu, row2);
    ASSERT_EQ(h.notes.size(), 1u);
    EXPECT_EQ(h.notes[0].code, 0);
    EXPECT_EQ(h.notes[0].id, 1200);
    EXPECT_EQ(h.combo->GetCurSel(), 2);
    // QTRY_VERIFY polls, since the menu may close after the event returns.
    QTRY_VERIFY(!h.combo->OpenMenu());
    const QImage after = ui_testing::GrabToPng(&h.parent, "bmp_combo_third");
    // The box now draws cell 11 instead of cell 3.
    EXPECT_NE(before, after);
    // Emptying the list drops the selection to -1.
    h.combo->ResetContent();
    EXPECT_EQ(h.combo->GetCurSel(), -1);
}

TEST(BmpComboBox, APressWithoutAMoveDoesNothing) {
    ComboHost h;
    h.combo->AddItem(0);
    ui_testing::Press(h.combo, {5, 5});
    ui_testing::Release(h.combo, {5, 5});
    EXPECT_FALSE(h.combo->OpenMenu());
}

TEST(FontComboBox, ListsScalableFamiliesWithTheMarkAndKeepsAnUnknownName) {
    QWidget parent;
    auto* combo = new CFontComboBox(&parent);
    combo->setGeometry(0, 0, 200, 24);
    combo->FillFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("@Vertical")});
    parent.show();
    ASSERT_GT(combo->count(), 0);
    // No listed family may start with '@', though one was given.
    for (int i = 0; i < combo->count(); ++i) EXPECT_FALSE(combo->itemText(i).startsWith('@')) << i;
    EXPECT_GE(combo->findText(QString::fromUtf8("ＭＳ Ｐゴシック")), 0);
    // An unknown face is not found, but its name is kept as the shown text.
    EXPECT_EQ(combo->SelectFace(QStringLiteral("No Such Face")), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("No Such Face"));
    // A row: the mark's black at x 4 + its lower T, the text from x 20.
    const QImage mark = CFontComboBox::MarkImage();
    ASSERT_EQ(mark.size(), QSize(12, 12));
    EXPECT_EQ(qAlpha(mark.pixel(11, 0)), 0);  // magenta is transparent
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // The popup appears asynchronously, hence the polling.
    QTRY_VERIFY(view->isVisible());
    const QRect row = view->visualRect(combo->model()->index(0, 0));
    const QImage grab = view->viewport()->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
    // Saved beside the executable for inspection.
    grab.save(QCoreApplication::applicationDirPath() + "/font_combo_row.png");
    // The 12-pixel mark is centred in the row: a 20-pixel row gives y 4, so the checked pixel is
    // (9, 8).
    const int y = (row.height() - 12) / 2;
    EXPECT_EQ(grab.pixel(4 + 5, y + 4), qRgb(0, 0, 0));
    combo->hidePopup();
}

TEST(SmallControls, CtrlASelectsAllAndEnterHandsTheFocusOn) {
    QWidget parent;
    auto* edit = new CcEditCtrl(&parent);
    edit->setText(QStringLiteral("label text"));
    auto* box = new CCustomComboBox(&parent);
    box->move(0, 30);
    parent.show();
    edit->setFocus();
    edit->setCursorPosition(3);
    // Ctrl+A selects the whole text even with the cursor at 3.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("label text"));

    int entered = 0, focused = 0;
    box->onEnter = [&entered] { ++entered; };
    // The hook counts focus-frame calls. It is cleared below, before the locals it captures go
    // away.
    furniture::SetFocusFrameHook([&focused] { ++focused; });
    box->lineEdit()->setText(QStringLiteral("12"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    ui_testing::Key(box->lineEdit(), Qt::Key_Return, {}, true);  // a repeat: consumed, nothing more
    furniture::SetFocusFrameHook(nullptr);
    // One Return calls onEnter once and the focus hook once, and the text stays as typed.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("12"));
}

TEST(SmallControls, ParamFileComboRowsAreTheFontHeightPlusTwo) {
    CParamFileComboBox combo;
    // The height is 0 until SetItemHeight is called.
    EXPECT_EQ(combo.ItemHeight(), 0);
    QFont font = combo.font();
    font.setPixelSize(15);
    combo.setFont(font);
    combo.SetItemHeight();
    // The height comes from the font set before the call, plus 2.
    EXPECT_EQ(combo.ItemHeight(), QFontMetrics(font).height() + 2);
    EXPECT_GE(combo.minimumHeight(), combo.ItemHeight());
}

TEST(UiFonts, PointSizeFollowsTheScreenResolution) {
    struct Case { int dpi; int tenths; };
    // The expected values are 8640 / dpi: 8640 / 120 = 72 and 8640 / 144 = 60. A dpi of 0 is
    // expected to give the value for 96.
    for (const Case& c : {Case{96, 90}, Case{120, 72}, Case{144, 60}, Case{0, 90}})
        EXPECT_EQ(UiFontTenthsOfPoint(c.dpi), c.tenths) << c.dpi;
    CreateUiFonts(96);
    EXPECT_TRUE(UiFontsCreated());
    EXPECT_EQ(UiFontProportional().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
    EXPECT_EQ(UiFontFixed().family(), QString::fromUtf8("ＭＳ ゴシック"));
    // At 96 dpi the 90 tenths come out as 9 points.
    EXPECT_DOUBLE_EQ(UiFontFixed().pointSizeF(), 9.0);
}

}  // namespace combo_controls_test
