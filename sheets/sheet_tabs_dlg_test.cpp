// The category strip with a tab for every category, offscreen through the
// dialog's widgets: the scroll buttons, the wheel and the keys reach every
// tab, each shows its sheets, and an empty category (the user's, before any
// user sheet) shows no sheet of the tab before it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "sheets/paper_select_dlg.h"
#include "sheets/testing/dialog_testing.h"
#include "sheets/testing/scripted_messenger.h"
#include "sheets/testing/sheets_test_env.h"

namespace sheet_tabs_dlg_test {

using namespace sheets_testing;

class SheetTabsDlg : public SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        EnsureApplication();
        dialog = std::make_unique<PaperSelectDlg>(nullptr, &messenger, state);
        dialog->SetFolders(SystemFolder(std::filesystem::absolute("../resources")), SystemFolder(DataDir()));
        dialog->show();
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
    }
    void TearDown() override {
        dialog.reset();
        SheetsTest::TearDown();
    }
    void Click(QWidget* w, QPoint at) {
        MousePress(w, at);
        MouseRelease(w, at);
        QApplication::processEvents();
    }
    void ClickTab(int category) {
        for (int i = 0; i < kCategoryTabCount && !dialog->Model().TabShown(category); ++i) {
            QAbstractButton* button = dialog->TabScrollButton(dialog->Model().TabScroll() > category);
            Click(button, button->rect().center());
        }
        ASSERT_TRUE(dialog->Model().TabShown(category));
        QWidget* strip = dialog->Control(kSelectStrip);
        const PreviewRect r = dialog->Model().TabRect(category);
        Click(strip, QPoint(r.left + 40, r.top + 30) - strip->pos());
    }
    // A wheel turn at a point of the dialog, handed to its window as the
    // platform hands it: the window finds the widget under the point.
    void Wheel(QPoint at, QPoint angle) {
        QWheelEvent wheel(QPointF(at), QPointF(dialog->mapToGlobal(at)), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(dialog->windowHandle(), &wheel);
    }
    // Pixels of the preview darker than its paper and background: label
    // outlines and their miniature.
    int InkInPreview() {
        const QImage grab = Grab(dialog.get());
        const QRect place = dialog->Control(kSelectPreview)->geometry().adjusted(3, 3, -3, -3);
        int ink = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) ink += qGray(grab.pixel(x, y)) < 160;
        return ink;
    }

    ScriptedMessenger messenger;
    SheetChoiceState state;
    std::unique_ptr<PaperSelectDlg> dialog;
};

TEST_F(SheetTabsDlg, ButtonsAndKeysReachEveryTabAndEachListsItsSheets) {
    EXPECT_FALSE(dialog->TabScrollButton(true)->isEnabled());
    EXPECT_TRUE(dialog->TabScrollButton(false)->isEnabled());
    for (int category : {16, 17, 23, 7, 0}) {
        ClickTab(category);
        EXPECT_EQ(state.currentCategory, category);
        EXPECT_GT(dialog->SheetList()->topLevelItemCount(), 0) << category;
        // The wizard serves every genre with designs.
        EXPECT_TRUE(static_cast<QWidget*>(dialog->Control(5004))->isEnabled()) << category;
    }
    ClickTab(23);
    KeepGrab(Grab(dialog.get()), "sheet_tabs_courier");
    EXPECT_FALSE(dialog->TabScrollButton(false)->isEnabled());
    // The tabs' own keys: round from the last to the first.
    KeyPress(dialog->Control(kSelectStrip), Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_EQ(state.currentCategory, 0);
    EXPECT_EQ(dialog->Model().TabScroll(), 0);
    ClickTab(6);
    KeyPress(dialog->Control(kSelectStrip), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(state.currentCategory, 7);
    EXPECT_TRUE(dialog->Model().TabShown(7));
    // The preset, other and all-sheets tabs have no designs of their own.
    for (int category : {20, 21, 22}) {
        ClickTab(category);
        EXPECT_FALSE(static_cast<QWidget*>(dialog->Control(5004))->isEnabled()) << category;
    }
}

TEST_F(SheetTabsDlg, AnEmptyUserTabShowsNoSheetOfTheTabBefore) {
    // A grid (business cards), then a free sheet (discs), then the user's
    // own tab, which has no sheet yet.
    ClickTab(16);
    EXPECT_GT(InkInPreview(), 100);
    ClickTab(0);
    EXPECT_GT(InkInPreview(), 100);
    ClickTab(6);
    EXPECT_EQ(dialog->SheetList()->topLevelItemCount(), 0);
    const QImage grab = Grab(dialog.get());
    KeepGrab(grab, "sheet_tabs_user_empty");
    EXPECT_EQ(InkInPreview(), 0);
    EXPECT_FALSE(static_cast<QWidget*>(dialog->Control(1))->isEnabled());
}

TEST_F(SheetTabsDlg, TheWheelOverTheStripScrollsItsTabs) {
    ASSERT_NE(dialog->windowHandle(), nullptr);
    const QRect strip = dialog->Control(kSelectStrip)->geometry();
    const QPoint onTabs = strip.topLeft() + QPoint(200, 30);
    const QPoint onButton = dialog->TabScrollButton(false)->geometry().center();
    struct Turn {
        QPoint at;
        QPoint angle;
        int repeat;
        int scrolled;  // tabs, forward
    } const turns[] = {
        {onTabs, {0, -120}, 1, 1},    // a notch towards the user: the next tab
        {onTabs, {0, 120}, 1, -1},    // away: back
        {onTabs, {0, -15}, 7, 0},     // a touchpad's small steps, short of a notch
        {onTabs, {0, -15}, 1, 1},     // ... and the eighth makes one
        {onTabs, {-120, 0}, 1, 1},    // sideways
        {onButton, {0, -240}, 1, 2},  // over the scroll buttons too, two notches at once
        {strip.topLeft() + QPoint(5, 5), {0, -120}, 1, 1},
    };
    for (const Turn& t : turns) {
        const int before = dialog->Model().TabScroll();
        for (int i = 0; i < t.repeat; ++i) Wheel(t.at, t.angle);
        EXPECT_EQ(dialog->Model().TabScroll(), before + t.scrolled) << t.at.x() << "," << t.at.y();
    }
    // The wheel scrolls; it does not choose a tab.
    EXPECT_EQ(state.currentCategory, 0);
    // Elsewhere the wheel is the other controls' own.
    const int before = dialog->Model().TabScroll();
    Wheel(dialog->SheetList()->geometry().center(), {0, -120});
    EXPECT_EQ(dialog->Model().TabScroll(), before);
    // From the first tabs to the business cards in a few notches, then a
    // click on the tab.
    Wheel(onTabs, {0, 120 * kCategoryTabCount});
    EXPECT_EQ(dialog->Model().TabScroll(), 0);
    int notches = 0;
    while (!dialog->Model().TabShown(16) && notches < kCategoryTabCount) {
        Wheel(onTabs, {0, -120});
        ++notches;
    }
    EXPECT_EQ(notches, 16 - kShownTabCount + 1);
    const PreviewRect r = dialog->Model().TabRect(16);
    Click(dialog->Control(kSelectStrip), QPoint(r.left + 40, r.top + 30) - strip.topLeft());
    EXPECT_EQ(state.currentCategory, 16);
    KeepGrab(Grab(dialog.get()), "sheet_tabs_wheel_business_cards");
    // At the ends the wheel goes no further.
    Wheel(onTabs, {0, -120 * kCategoryTabCount});
    EXPECT_EQ(dialog->Model().TabScroll(), kCategoryTabCount - kShownTabCount);
}

}  // namespace sheet_tabs_dlg_test
