// A filter that refuses the layer, through the filter menu of the real
// window: its message is shown, the label stays as it was, and the undo
// history gains no step (Undo stays disabled); a filter that runs on the
// same layer still gives one step.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/filters/filter_texts.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/private_profile.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace filter_refusal_reach_test {

namespace fs = std::filesystem;
using namespace app_testing;

class FilterRefusalReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
#ifndef APP_TEST_TRANSPARENT_PLUGIN
        GTEST_SKIP() << "the test plug-in is not built";
#else
        InstallPlugin(APP_TEST_TRANSPARENT_PLUGIN, "test_transparent.vpf");
        ASSERT_TRUE(Start());
        Profile("Module", "test_transparent.vpf");
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().SetEditMode(mode::kBackground);
        Frame().ApplyEditMode();
        Frame().pluginDialogValue = [](VQ::FilterPlugin&) { return std::intptr_t{1}; };
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
#endif
    }
    void Profile(const char* key, const char* value) {
        ASSERT_TRUE(platform::WritePrivateProfileString("PluginFilter", key, value, app->ProfilePath().c_str()));
    }
    // The correction entry of the filter menu with the named plug-in entry,
    // triggered as a click on it does, then waited for.
    void RunFromMenu(const char* entry) {
        Profile("CorrectName", entry);
        Frame().StartFilterHelp(app->ProfilePath());
        host.calls.clear();
        Frame().UpdateCommandUi();
        QAction* action = Frame().Action(cmd::kPluginCorrect);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        QElapsedTimer clock;
        clock.start();
        while ((Frame().View()->WorkerFilterRunning() || Frame().Document().busy) && clock.elapsed() < 20000)
            QTest::qWait(5);
        ASSERT_FALSE(Frame().View()->WorkerFilterRunning());
        Frame().UpdateCommandUi();
    }
    std::vector<std::string> InfoTexts() const {
        std::vector<std::string> texts;
        for (const auto& call : host.CallsOf("InfoBox")) texts.push_back(call.text);
        return texts;
    }
    bool UndoEnabled() { return Frame().Action(cmd::kEditUndo) && Frame().Action(cmd::kEditUndo)->isEnabled(); }
    std::uint16_t Green() {
        VQ::ChannelValues v;
        label->tree->GetChild(0)->GetPixel({20, 20}, v);
        return v.values[1];
    }

    CLabelBitmap* label = nullptr;
};

TEST_F(FilterRefusalReach, ARefusedRunShowsItsMessageAndLeavesNoUndoStep) {
    VQ::FBitmap* background = label->tree->GetChild(0);
    ASSERT_EQ(background->mask, nullptr);
    VQ::ChannelValues colour;
    colour.SetRGB(VQ::WRGBColor(0x2000, 0x9000, 0xE000, 0xFFFF));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) background->SetPixel({x + 8, y + 8}, colour, false);
    label->undo.Clear();
    const std::uint16_t green = Green();

    RunFromMenu("Transparent only");
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{VQ::Texts::FilterNeedsMaskLayer});
    EXPECT_EQ(Green(), green);
    EXPECT_EQ(label->undo.UndoCount(), 0);
    EXPECT_FALSE(UndoEnabled());
    EXPECT_TRUE(Frame().MenuBar()->isEnabled());

    // The entry that takes any layer still makes its one step.
    RunFromMenu("Clear");
    EXPECT_TRUE(InfoTexts().empty());
    EXPECT_NE(Green(), green);
    EXPECT_EQ(label->undo.UndoCount(), 1);
    EXPECT_TRUE(UndoEnabled());
    Render();
    fs::create_directories(fs::path(APP_TEST_OUTPUT_DIR) / "filter_refusal");
    EXPECT_TRUE(GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/filter_refusal/cleared.png"));
}

}  // namespace filter_refusal_reach_test
