// The category strip with a tab for every category, offscreen through the
// dialog's widgets: the scroll buttons and keys reach every tab, each shows
// its sheets, and an empty category (the user's, before any user sheet)
// shows no sheet of the tab before it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTreeWidget>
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

}  // namespace sheet_tabs_dlg_test
