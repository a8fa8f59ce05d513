// The last-sheet command in homes where no sheet was chosen yet: nothing
// remembered, or only the built-in sheet (which has no name) left by an
// earlier run, opens the catalogue's first sheet; a remembered sheet of the
// catalogue stays. Driven through the window: the File menu's entry and the
// start panel's button.
#include <QAction>
#include <QTest>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/furniture/label_form_wnd.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_frame_state.h"
#include "app/furniture/start_panel.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_model.h"
#include "document/user_folders.h"
#include "palettes/bar/mode_select.h"
#include "platform/win_path.h"
#include "sheets/placed_sheet.h"
#include "ui/qt_text.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace last_sheet_fresh_home_test {

using namespace app_testing;

class LastSheetFreshHome : public ShellTest {
protected:
    LastSheetFreshHome() { freshHome = true; }

    // What an earlier run left as its last sheet: nothing, the built-in
    // sheet, or a catalogue sheet.
    enum class Stored { Nothing, BuiltIn, Catalogue };
    void Remember(Stored stored, const LFBaseData* sheet) {
        platform::RemoveFile(UserEnvFile("LFDATAUSER.INI"));
        if (stored == Stored::Nothing) return;
        CLabelFormData earlier;  // stores its sheets when it goes
        if (stored == Stored::Catalogue) {
            SheetChoiceState choice;
            const LFBaseData* placed = SetCurrentSheet(choice, *sheet);
            ASSERT_NE(placed, nullptr);
            ASSERT_TRUE(earlier.SetUpSheet(sheet, placed, false));
        }
    }
    // Dark pixels in the miniature's title row, where the sheet's maker and
    // number are written.
    static int TitleInk(const QImage& miniature) {
        int ink = 0;
        for (int y = 4; y < 17; ++y)
            for (int x = 5; x < 181; ++x)
                if (qGray(miniature.pixel(x, y)) < 80) ++ink;
        return ink;
    }
};

TEST_F(LastSheetFreshHome, WithoutANamedSheetTheCommandOpensTheCataloguesFirst) {
    const std::unique_ptr<LFBaseData> first = ShippedSheet(0);
    const std::unique_ptr<LFBaseData> other = ShippedSheet(0, "MW-CD05");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(first->sheetNumber.IsEmpty());
    ASSERT_NE(first->DesignCount(), 6);  // tells it from the built-in sheet
    enum class Via { Menu, Panel };
    struct Case {
        const char* name;
        Stored stored;
        Via via;
        const LFBaseData* expected;
    } cases[] = {
        {"nothing_menu", Stored::Nothing, Via::Menu, first.get()},
        {"nothing_panel", Stored::Nothing, Via::Panel, first.get()},
        {"builtin_menu", Stored::BuiltIn, Via::Menu, first.get()},
        {"catalogue_panel", Stored::Catalogue, Via::Panel, other.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        Remember(c.stored, other.get());
        ASSERT_TRUE(Start());
        CMainFrame& frame = Frame();
        frame.resize(1000, 700);
        frame.show();
        ASSERT_EQ(frame.State().editMode, mode::kStartScreen);
        CStartUpDlg* panel = frame.StartPanel();
        ASSERT_NE(panel, nullptr);
        // The button stays enabled: it always opens a named sheet.
        EXPECT_TRUE(panel->Button(1)->isEnabled());
        if (c.via == Via::Menu) {
            QAction* entry = frame.Action(cmd::kFileNewLastSheet);
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(entry->isEnabled());
            entry->trigger();
        } else {
            QTest::mouseClick(panel->Button(1), Qt::LeftButton, {}, QPoint(10, 10));
        }
        QTRY_COMPARE_WITH_TIMEOUT(frame.State().editMode, mode::kBackground, 5000);
        QTRY_VERIFY(frame.StartPanel() == nullptr);

        const CLabelFormData& model = *frame.LabelSheet();
        EXPECT_STREQ(model.sheet->sectionName.Text(), c.expected->sectionName.Text());
        EXPECT_STREQ(model.placedSheet->company.Text(), c.expected->company.Text());
        EXPECT_STREQ(model.placedSheet->sheetNumber.Text(), c.expected->sheetNumber.Text());
        EXPECT_EQ(model.LabelCount(), c.expected->DesignCount());
        ASSERT_NE(frame.CurrentLabelRecord(), nullptr);
        EXPECT_NE(frame.CurrentLabelRecord()->tree, nullptr);
        EXPECT_TRUE(frame.CurrentLabelRecord()->IsBlank());
        EXPECT_EQ(frame.CurrentLabelIndex(), 0);
        // A new, untitled document on label 1 that asks nothing on closing.
        EXPECT_EQ(frame.windowTitle(), UiText(FrameTitle(false, std::string(), 0)));
        EXPECT_FALSE(frame.Document().IsModified());
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_TRUE(prompts.errors.empty());
        // The miniature names the sheet in its title row and shows its labels.
        ASSERT_TRUE(frame.MiniatureVisible());
        EXPECT_EQ(frame.Miniature()->LabelButtonCount(), c.expected->DesignCount());
        Render();
        const QImage miniature = frame.Miniature()->grab().toImage();
        miniature.save(QString(APP_TEST_OUTPUT_DIR) + "/last_sheet_" + c.name + "_miniature.png");
        frame.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/last_sheet_" + c.name + "_window.png");
        EXPECT_GT(TitleInk(miniature), 20);
    }
}

}  // namespace last_sheet_fresh_home_test
