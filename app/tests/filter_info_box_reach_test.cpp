// The filter menu's plug-in command with a plug-in that works only on a
// transparent layer, through the real main window: on the label's
// background (no transparency) the run is refused with an information box
// and the label is left as it was; the plug-in's entry without that wish
// runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/filters/filter_texts.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/private_profile.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace filter_info_box_reach_test {

namespace fs = std::filesystem;
using namespace app_testing;

class FilterInfoBoxReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
#ifndef APP_TEST_TRANSPARENT_PLUGIN
        GTEST_SKIP() << "the test plug-in is not built";
#else
        InstallPlugin(APP_TEST_TRANSPARENT_PLUGIN, "test_transparent.vpf");
        ASSERT_TRUE(Start());
        Write("Module", "test_transparent.vpf");
        Write("CorrectName", "Transparent only");
        Frame().StartFilterHelp(app->ProfilePath());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().SetEditMode(mode::kBackground);
        Frame().ApplyEditMode();
        Frame().pluginDialogValue = [](VQ::FilterPlugin&) { return std::intptr_t{1}; };
#endif
    }

    void Write(const char* key, const char* value) {
        ASSERT_TRUE(platform::WritePrivateProfileString("PluginFilter", key, value, app->ProfilePath().c_str()));
    }
    VQ::FBitmap* Background() { return Frame().CurrentLabelRecord()->tree->GetChild(0); }
    // Runs the plug-in command as the filter menu's action does and waits
    // for the worker to end.
    void TriggerFromMenu() {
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
    }
    std::vector<std::string> InfoTexts() const {
        std::vector<std::string> texts;
        for (const auto& call : host.CallsOf("InfoBox")) texts.push_back(call.text);
        return texts;
    }
    void SaveGrab(const char* name) {
        Render();
        const fs::path out = fs::path(APP_TEST_OUTPUT_DIR) / "filter_info_box";
        fs::create_directories(out);
        EXPECT_TRUE(GrabView().save(QString::fromStdString((out / name).string())));
    }
};

TEST_F(FilterInfoBoxReach, TransparentOnlyPluginIsRefusedWithAnInformationBox) {
    // A coloured block, so that a run that went ahead would show.
    VQ::FBitmap* background = Background();
    ASSERT_EQ(background->mask, nullptr);
    VQ::ChannelValues colour;
    colour.SetRGB(VQ::WRGBColor(0x2000, 0x9000, 0xE000, 0xFFFF));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) background->SetPixel({x + 8, y + 8}, colour, false);
    VQ::ChannelValues before;
    background->GetPixel({20, 20}, before);

    TriggerFromMenu();
    SaveGrab("background_refused.png");
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{VQ::Texts::FilterNeedsMaskLayer});
    EXPECT_TRUE(host.CallsOf("ErrorBox").empty());
    VQ::ChannelValues after;
    Background()->GetPixel({20, 20}, after);
    EXPECT_EQ(after.values[1], before.values[1]);

    // The plug-in's other entry, without the wish, runs on the background.
    Write("CorrectName", "Clear");
    Frame().StartFilterHelp(app->ProfilePath());
    host.calls.clear();
    TriggerFromMenu();
    SaveGrab("background_cleared.png");
    EXPECT_TRUE(InfoTexts().empty());
    Background()->GetPixel({20, 20}, after);
    EXPECT_NE(after.values[1], before.values[1]);
}

}  // namespace filter_info_box_reach_test
