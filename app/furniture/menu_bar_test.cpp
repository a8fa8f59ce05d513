// The owner-drawn menu bar: item layout, painting of the hot item, popups by
// mouse and keys, Alt and mnemonic keyboard access, commands by id.
#include "app/furniture/menu_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include "app/tests/furniture_test_support.h"

namespace menu_bar_test {

using furniture_testing::Pixel;

TEST(MenuBarLayout, ItemsFollowWithFivePixelGapsAndMnemonics) {
    MenuBarLayout layout;
    // At 7 pixels per character, "&File" is 39 wide at x = 5, and "E&dit" starts at 5 + 39 + 5 =
    // 49.
    layout.Recalc({"&File", "E&dit", "Tail&", "None"}, 21, [](const QString& t) { return int(t.size()) * 7; });
    const auto& items = layout.Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].rect, QRect(5, 0, 5 * 7 + 4, 21));
    EXPECT_EQ(items[1].rect.left(), 5 + 39 + 5);
    EXPECT_EQ(items[1].rect.width(), 5 * 7 + 4);
    EXPECT_EQ(items[0].mnemonic, QChar('F'));
    EXPECT_EQ(items[1].mnemonic, QChar('d'));
    EXPECT_TRUE(items[2].mnemonic.isNull());  // ampersand at the end
    EXPECT_TRUE(items[3].mnemonic.isNull());
    EXPECT_EQ(layout.HitTest({5, 3}), 0);
    EXPECT_EQ(layout.HitTest({4, 3}), -1);      // the gap before the first item
    // The first item spans x = 5 to 43, so 44 is the first pixel of the gap.
    EXPECT_EQ(layout.HitTest({44, 3}), -1);     // the gap after it
    EXPECT_EQ(layout.HitTest({49, 3}), 1);
    // 'D' finds "E&dit", whose mnemonic is 'd', because the match ignores case.
    EXPECT_EQ(layout.FindMnemonic('D'), 1);
    EXPECT_EQ(layout.FindMnemonic('x'), -1);
}

class MenuBarWidget : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(500, 200);
        bar = new CMenuDlgBar(&window);
        window.setMenuBar(bar);
        // Builds four visible top-level items: File (Open 57601 and a More submenu), Edit (Undo
        // 57643), Go, and the disabled Xoff. Go's id depends on the menu id, and fills counts the
        // rebuilds.
        bar->SetMenuFiller([this](int id, QMenuBar* b) {
            ++fills;
            QMenu* file = b->addMenu("&File");
            file->addAction("&Open")->setData(57601);
            QMenu* sub = file->addMenu("&More");
            sub->addAction("&Deep")->setData(1);
            QMenu* edit = b->addMenu("&Edit");
            edit->addAction("&Undo")->setData(57643);
            b->addAction("&Go")->setData(id == 231 ? 32774 : 1);
            QAction* off = b->addAction("&Xoff");
            off->setData(99);
            off->setEnabled(false);
        });
        bar->onCommand = [this](int id) { commands.push_back(id); };
        // Loading 231 before showing gives Go the id 32774.
        bar->SetMenuResource(231);
        window.show();
        window.activateWindow();
        // Popups and keyboard access need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        // An open popup grabs input, so it is closed here to keep it from leaking into the next
        // test.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    // Indexes the layout, which counts only visible, non-separator actions.
    QPoint Centre(int index) { return bar->Layout().Items()[static_cast<std::size_t>(index)].rect.center(); }
    QMenu* OpenPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    QMainWindow window;
    CMenuDlgBar* bar = nullptr;
    int fills = 0;
    std::vector<int> commands;
};

TEST_F(MenuBarWidget, QtGeometryIsTheLayoutAndHeightIsFontPlusSix) {
    const auto& items = bar->Layout().Items();
    ASSERT_EQ(items.size(), 4u);
    const QList<QAction*> actions = bar->actions();
    const QFontMetrics fm(bar->font());
    EXPECT_EQ(bar->height(), fm.height() + 6);
    for (int i = 0; i < 4; ++i) {
        // Qt's own item geometry must equal the layout's, which holds only while MenuBarStyle
        // reports matching metrics.
        EXPECT_EQ(bar->actionGeometry(actions[i]).left(), items[std::size_t(i)].rect.left()) << i;
        EXPECT_EQ(bar->actionGeometry(actions[i]).width(), items[std::size_t(i)].rect.width()) << i;
        EXPECT_EQ(items[std::size_t(i)].rect.width(), fm.horizontalAdvance(actions[i]->text()) + 4);
    }
    EXPECT_EQ(items[0].rect.left(), 5);
    EXPECT_EQ(items[1].rect.left(), items[0].rect.left() + items[0].rect.width() + 5);
}

TEST_F(MenuBarWidget, HotItemFollowsThePointerAndIsPaintedEmbossed) {
    QImage idle = furniture_testing::SaveGrab(*bar, "menu_bar_idle");
    // Masking keeps only the colour bits of qRgb's value.
    EXPECT_EQ(Pixel(idle, 0, 0), qRgb(241, 239, 234) & 0xFFFFFFu);
    EXPECT_EQ(Pixel(idle, 2, 5), qRgb(193, 211, 225) & 0xFFFFFFu);
    const QRect r0 = bar->Layout().Items()[0].rect;
    // Idle items start one pixel down, so their raised white corner sits at the top + 1 row.
    EXPECT_EQ(Pixel(idle, r0.left(), r0.top() + 1), 0xFFFFFFu);  // raised: white top-left
    furniture_testing::Hover(bar, Centre(1));
    EXPECT_EQ(bar->HotItem(), 1);
    const QImage hot = furniture_testing::SaveGrab(*bar, "menu_bar_hot");
    const QRect r1 = bar->Layout().Items()[1].rect;
    // On a hovered item that is not dropped, the outer left edge is edge grey; the bottom-right
    // corner is white.
    EXPECT_EQ(Pixel(hot, r1.left(), r1.top() + 2), qRgb(125, 122, 114) & 0xFFFFFFu);
    EXPECT_EQ(Pixel(hot, r1.right(), r1.bottom()), 0xFFFFFFu);
}

TEST_F(MenuBarWidget, PopupsOpenByClickAndSwitchByPointerAndArrows) {
    // A click opens File's popup, and DroppedDown becomes true.
    QTest::mouseClick(bar, Qt::LeftButton, {}, Centre(0));
    QMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup, bar->actions()[0]->menu());
    EXPECT_TRUE(bar->DroppedDown());
    furniture_testing::SaveGrab(*bar, "menu_bar_dropped");
    // Moving the pointer over another item switches to its popup.
    furniture_testing::Hover(bar, Centre(1));
    // Hovering another item while a popup is open switches to that item's popup.
    EXPECT_EQ(OpenPopup(), bar->actions()[1]->menu());
    furniture_testing::Hover(bar, Centre(0));
    ASSERT_EQ(OpenPopup(), bar->actions()[0]->menu());
    popup = OpenPopup();
    // Right on an item without a submenu opens the next popup; from the last
    // item with a popup Qt wraps round to the first.
    QTest::keyClick(popup, Qt::Key_Right);
    EXPECT_EQ(OpenPopup(), bar->actions()[1]->menu());
    EXPECT_EQ(bar->HotItem(), 1);
    QTest::keyClick(OpenPopup(), Qt::Key_Left);
    EXPECT_EQ(OpenPopup(), bar->actions()[0]->menu());
    // Escape closes the popup.
    QTest::keyClick(OpenPopup(), Qt::Key_Escape);
    EXPECT_EQ(OpenPopup(), nullptr);
}

// Clicks Open (57601), Go (32774) and the disabled Xoff; only the first two may arrive, and in
// that order.
TEST_F(MenuBarWidget, CommandsReachTheFrameWithTheirIds) {
    // A popup command.
    QTest::mouseClick(bar, Qt::LeftButton, {}, Centre(0));
    QMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(popup->actions()[0]).center());
    // A plain top-level command, and a disabled one that never runs.
    QTest::mouseClick(bar, Qt::LeftButton, {}, Centre(2));
    QTest::mouseClick(bar, Qt::LeftButton, {}, Centre(3));
    EXPECT_EQ(commands, (std::vector<int>{57601, 32774}));
}

TEST_F(MenuBarWidget, AltAloneGivesKeyboardModeAndMnemonicsRunItems) {
    QWidget* focus = window.centralWidget() ? window.centralWidget() : &window;
    // Alt pressed and released alone makes the first item hot and gives the bar focus.
    QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(focus, Qt::Key_Alt);
    EXPECT_EQ(bar->HotItem(), 0);
    EXPECT_TRUE(bar->hasFocus());
    // From the first item, Left wraps to Go, index 2; the disabled Xoff is skipped.
    QTest::keyClick(bar, Qt::Key_Left);  // wraps to the last enabled item
    EXPECT_EQ(bar->HotItem(), 2);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->HotItem(), 0);
    // Enter opens the hot item's popup.
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_NE(OpenPopup(), nullptr);
    QTest::keyClick(OpenPopup(), Qt::Key_Escape);
    // The first Escape closes the popup, and the second leaves keyboard mode before the Alt-key
    // tests.
    QTest::keyClick(bar, Qt::Key_Escape);
    // Alt + mnemonic of a plain command runs it.
    QTest::keyClick(focus, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(commands, std::vector<int>{32774});
    // Alt + mnemonic of a popup item opens its popup.
    QTest::keyClick(focus, Qt::Key_E, Qt::AltModifier);
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(OpenPopup(), bar->actions()[1]->menu());
}

TEST_F(MenuBarWidget, TheSameMenuIsNotRebuilt) {
    // SetUp made the single fill so far; repeating 231 returns false and builds nothing.
    EXPECT_EQ(fills, 1);
    EXPECT_FALSE(bar->SetMenuResource(231));  // a mode with the same menu
    EXPECT_FALSE(bar->SetMenuResource(231));
    EXPECT_EQ(fills, 1);
    // A new id rebuilds once, clears the hot item and replaces the old actions, so there are 4
    // rather than 8.
    EXPECT_TRUE(bar->SetMenuResource(128));
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(bar->HotItem(), -1);
    EXPECT_EQ(bar->actions().size(), 4);
}

}  // namespace menu_bar_test
