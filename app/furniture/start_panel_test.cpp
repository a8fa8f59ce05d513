// The start panel: six buttons by mouse and by the 2 x 3 keyboard grid.
#include "app/furniture/start_panel.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QTest>

#include "ui/controls/furniture_hooks.h"
#include "app/tests/furniture_test_support.h"
#include "furniture_art/furniture_bitmaps.h"

namespace start_panel_test {

TEST(StartPanelGrid, ArrowKeysMoveInTheGridAndStepOverTheMissingFile) {
    struct Case {
        int from, key;
        bool enabled;
        int to;
    };
    const Case cases[] = {
        {0, Qt::Key_Right, true, 3}, {0, Qt::Key_Up, true, 2},    {0, Qt::Key_Down, true, 1},
        {1, Qt::Key_Left, true, 4},  {1, Qt::Key_Right, false, 1}, {2, Qt::Key_Down, true, 0},
        {3, Qt::Key_Down, true, 4},  {3, Qt::Key_Down, false, 5},  {4, Qt::Key_Up, true, 3},
        {5, Qt::Key_Up, true, 4},    {5, Qt::Key_Up, false, 3},    {5, Qt::Key_Down, true, 3},
        {2, Qt::Key_Left, true, 5},  {4, Qt::Key_Right, true, 1},  {3, Qt::Key_A, true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startpanel::Neighbour(c.from, c.key, c.enabled), c.to) << c.from << " " << c.key << " " << c.enabled;
}

class StartPanelWidget : public ::testing::Test {
protected:
    void Make(bool lastFile) {
        view.resize(700, 400);
        CStartUpDlg::Host host;
        host.command = [this](int id) { commands.push_back(id); };
        host.lastDocumentExists = [this] { return fileThere; };
        host.menuBarHot = [this] { return menuHot; };
        fileThere = lastFile;
        panel = CStartUpDlg::CreatePanel(&view, host);
        furniture::SetCursorPosHook([this] { return cursor; });
        view.show();
    }
    void TearDown() override { furniture::SetCursorPosHook(nullptr); }
    std::vector<int> Highlighted() {
        std::vector<int> on;
        for (int i = 0; i < 6; ++i)
            if (panel->Button(i)->Highlighted()) on.push_back(i);
        return on;
    }

    QWidget view;
    CStartUpDlg* panel = nullptr;
    std::vector<int> commands;
    bool fileThere = true, menuHot = false;
    QPoint cursor{-50, -50};
};

TEST_F(StartPanelWidget, CentredWithSixButtonsDrivenByTheMouse) {
    Make(true);
    EXPECT_EQ(panel->geometry(), QRect(100, 95, 500, 210));
    EXPECT_EQ(panel->Button(0)->geometry(), QRect(24, 31, 210, 42));
    EXPECT_EQ(panel->Button(5)->geometry(), QRect(266, 146, 210, 42));
    // Moving from one button to the next leaves exactly the second highlighted.
    cursor = panel->Button(0)->mapToGlobal(QPoint(10, 10));
    furniture_testing::Hover(panel->Button(0), {10, 10});
    cursor = panel->Button(3)->mapToGlobal(QPoint(10, 10));
    furniture_testing::Hover(panel->Button(3), {10, 10});
    EXPECT_EQ(Highlighted(), std::vector<int>{3});
    EXPECT_EQ(panel->Button(3)->FrameIndex(), 3);
    const QImage grab = furniture_testing::SaveGrab(view, "start_panel");
    const QPoint b3 = panel->pos() + panel->Button(3)->pos();
    EXPECT_EQ(furniture_testing::Pixel(grab, b3.x() + 100, b3.y() + 2),
              furniture::Frame(1650, 3, 210).pixel(100, 2) & 0xFFFFFFu);
    // Between the two columns only the ground and the line that parts them:
    // nothing there looks like a control.
    const int left = panel->x() + panel->Button(0)->geometry().right() + 2;
    const int right = panel->x() + panel->Button(3)->geometry().left() - 2;
    int strays = 0;
    for (int y = panel->y() + 4; y < panel->y() + panel->height() - 4; ++y) {
        const int ground = qGray(grab.pixel(left, y));
        for (int x = left; x <= right; ++x)
            if (x != panel->x() + 249 && x != panel->x() + 250 && std::abs(qGray(grab.pixel(x, y)) - ground) > 3) ++strays;
    }
    EXPECT_EQ(strays, 0);
    // The pointer leaves: the poll removes the highlight.
    cursor = {-50, -50};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Highlighted().empty(); }, 20000));
    for (int i = 0; i < 6; ++i) QTest::mouseClick(panel->Button(i), Qt::LeftButton, {}, {20, 20});
    QApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<int>{32848, 32954, 32774, 57601, 32932, 57665}));
}

TEST_F(StartPanelWidget, KeyboardGridEnterAndTheMissingFile) {
    Make(false);
    EXPECT_FALSE(panel->Button(4)->isEnabled());
    EXPECT_EQ(panel->Button(4)->FrameIndex(), 2);
    // Enter with nothing highlighted only highlights the first button.
    panel->MoveFocus(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Highlighted(), std::vector<int>{0});
    EXPECT_TRUE(commands.empty());
    panel->MoveFocus(Qt::Key_Down);
    panel->MoveFocus(Qt::Key_Right);  // stays: the last file is missing
    EXPECT_EQ(Highlighted(), std::vector<int>{1});
    panel->MoveFocus(Qt::Key_Up);
    panel->MoveFocus(Qt::Key_Left);
    panel->MoveFocus(Qt::Key_Down);  // from "open" to quit
    EXPECT_EQ(Highlighted(), std::vector<int>{5});
    menuHot = true;
    panel->MoveFocus(Qt::Key_Up);  // ignored while the menu bar is hot
    EXPECT_EQ(Highlighted(), std::vector<int>{5});
    menuHot = false;
    panel->MoveFocus(Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_EQ(commands, std::vector<int>{57665});
    furniture_testing::SaveGrab(view, "start_panel_keys");
    // A file that appears later does not enable the button; one that vanished disables it on click.
    panel->Run(4);
    QApplication::processEvents();
    EXPECT_EQ(commands.size(), 1u);
}

}  // namespace start_panel_test
