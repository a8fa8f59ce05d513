// The filter menu, the plug-in commands, help, web pages and the label
// commands, driven through the running frame: the project's tone plug-in
// is found in the program's plug-in folder and matched by its menu name,
// its parameter block is remembered between runs (a cancelled run in
// between), a filter run is one undo step of the label, and the help
// commands reach the shipped pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUrl>

#include <cstring>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/commands/filter_help_plugin.h"
#include "app/furniture/label_form_wnd.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/filters/plugin_host.h"
#include "help/help_launcher.h"
#include "help/help_topics.h"
#include "platform/cp932.h"
#include "platform/private_profile.h"

namespace filter_help_test {

namespace fs = std::filesystem;

// The tone plug-in's parameter block: a tag and the number of levels.
struct PosterizeBlock {
    std::uint32_t magic;
    std::int32_t levels;
};

int LevelsOf(const std::vector<std::uint8_t>& block) {
    PosterizeBlock b{};
    if (block.size() != sizeof b) return -1;
    std::memcpy(&b, block.data(), sizeof b);
    return b.levels;
}

class FilterHelpFrame : public app_testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The plug-in as the build installs it beside the program; the
        // folder must be closed to others for the loader to accept it.
        const fs::path plugin = fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / "vq_tone.vpf";
        ASSERT_TRUE(fs::exists(plugin)) << plugin;
        fs::create_directories(ProgramDir() / "Plugin");
        fs::copy_file(plugin, ProgramDir() / "Plugin" / "vq_tone.vpf");
        fs::permissions(ProgramDir() / "Plugin", fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
        fs::permissions(ProgramDir(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        opened.clear();
        VQ::Help::SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        VQ::Help::SetUrlOpener({});
        ShellTest::TearDown();
    }

    void CopyHelpPages() {
        fs::create_directories(ProgramDir() / "Help");
        for (const auto& entry : fs::directory_iterator("../help/pages"))
            fs::copy_file(entry.path(), ProgramDir() / "Help" / entry.path().filename());
    }

    void StartWithSheet() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        ASSERT_EQ(Frame().State().editMode, mode::kBackground);
        Frame().UpdateCommandUi();
    }

    void WriteProfile(const char* section, const char* key, const char* value) {
        ASSERT_TRUE(platform::WritePrivateProfileString(section, key, value, app->ProfilePath().c_str()));
    }

    // The background layer of the current label.
    VQ::FBitmap* Background() {
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        return label && label->tree ? label->tree->GetChild(0) : nullptr;
    }
    // A grey block so that the filters have something to change.
    void PaintGrey(std::uint16_t value) {
        VQ::FBitmap* layer = Background();
        ASSERT_NE(layer, nullptr);
        VQ::ChannelValues grey;
        VQ::ChannelValues probe;
        layer->GetPixelRaw({0, 0}, probe);
        grey.count = probe.count;
        for (int c = 0; c < grey.count; ++c) grey.values[c] = value;
        if (grey.count == 4) grey.values[3] = probe.values[3];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) layer->SetPixelRaw({x, y}, grey, true);
    }
    std::uint16_t Sample() {
        VQ::ChannelValues v;
        Background()->GetPixelRaw({8, 8}, v);
        return v.values[0];
    }
    // The worker runs on; its end message makes the undo step.
    void WaitForFilter() {
        QElapsedTimer clock;
        clock.start();
        while ((Frame().View()->WorkerFilterRunning() || Frame().Document().busy) && clock.elapsed() < 20000)
            QTest::qWait(5);
        ASSERT_FALSE(Frame().View()->WorkerFilterRunning());
    }
    PluginFilterEntry& Entry(int index) { return *Frame().PluginFilters().at(static_cast<std::size_t>(index)); }

    std::vector<QUrl> opened;
};

TEST(PluginMatch, OnlyTheFirstTwoEntriesCountAndTheFirstWins) {
    auto make = [](std::vector<std::string> names) {
        PluginFilterList list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto e = std::make_unique<PluginFilterEntry>();
            e->menuName = names[i];
            e->entryIndex = static_cast<int>(i);
            list.push_back(std::move(e));
        }
        return list;
    };
    EXPECT_EQ(MatchPluginFilter(make({"A"}), "A"), nullptr);  // one entry: never
    const PluginFilterList same = make({"A", "A"});
    EXPECT_EQ(MatchPluginFilter(same, "A"), same[0].get());
    const PluginFilterList three = make({"A", "B", "C"});
    EXPECT_EQ(MatchPluginFilter(three, "B"), three[1].get());
    EXPECT_EQ(MatchPluginFilter(three, "C"), nullptr);
    EXPECT_EQ(MatchPluginFilter(three, ""), nullptr);
}

TEST_F(FilterHelpFrame, PluginFoundMatchedAndItsBlockRememberedAcrossRuns) {
    StartWithSheet();
    // Every entry of the module, with the texts the commands compare.
    ASSERT_EQ(Frame().PluginFilters().size(), 3u);
    // The program's own entries are named in Japanese like every other item.
    EXPECT_EQ(Entry(0).menuName, platform::Utf8ToCp932("ﾈｶﾞﾎﾟｼﾞ反転"));
    EXPECT_EQ(Entry(1).menuName, platform::Utf8ToCp932("ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ"));
    EXPECT_EQ(Entry(1).secondText, platform::Utf8ToCp932("ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ..."));
    EXPECT_EQ(Entry(0).modulePath, fs::canonical(ProgramDir() / "Plugin" / "vq_tone.vpf").string());
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kPluginCorrect));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kPluginWizard));

    // The match keys are settings; an entry past the first two never counts.
    WriteProfile("PluginFilter", "WizardName", platform::Utf8ToCp932("明るさを半分に").c_str());
    Frame().StartFilterHelp(app->ProfilePath());
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kPluginWizard));
    EXPECT_FALSE(Frame().RunCommand(cmd::kPluginWizard));
    WriteProfile("PluginFilter", "WizardName", platform::Utf8ToCp932("ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ").c_str());
    Frame().StartFilterHelp(app->ProfilePath());
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kPluginWizard));
    // Vector layers have no pixels to filter.
    Frame().SetEditMode(mode::kShape);
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kPluginWizard));
    Frame().SetEditMode(mode::kBackground);
    Frame().ApplyEditMode();

    PaintGrey(0x5A5A);
    const std::uint16_t grey = Sample();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    const int steps = label->undo.UndoCount();

    // Confirmed with 3 levels: one undo step, the block kept in the entry.
    Frame().pluginDialogValue = [](VQ::FilterPlugin&) { return std::intptr_t{3}; };
    Frame().Pinsel().filterRecord.values[0] = 7;
    ASSERT_TRUE(Frame().RunCommand(cmd::kPluginWizard));
    WaitForFilter();
    // The run began from blank identification records.
    EXPECT_EQ(Frame().Pinsel().filterRecord.values[0], 0);
    EXPECT_EQ(Frame().Pinsel().secondFilterRecord.values[3], -1);
    EXPECT_EQ(Frame().Pinsel().secondFilterRecord.code, -1);
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    const std::uint16_t posterized = Sample();
    EXPECT_NE(posterized, grey);
    EXPECT_EQ(LevelsOf(Entry(1).parameters.block), 3);

    // Refused (no such number of levels): nothing changes, the remembered
    // block stays.
    Frame().pluginDialogValue = [](VQ::FilterPlugin&) { return std::intptr_t{1}; };
    ASSERT_TRUE(Frame().RunCommand(cmd::kPluginWizard));
    WaitForFilter();
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    EXPECT_EQ(Sample(), posterized);
    EXPECT_EQ(LevelsOf(Entry(1).parameters.block), 3);

    // The next run works and its plug-in was handed the remembered block
    // before its dialog.
    int handed = -1;
    Frame().pluginDialogValue = [&handed](VQ::FilterPlugin& plugin) {
        std::int32_t size = 0;
        const char* data = plugin.GetParameters(size);
        if (data && size > 0) handed = LevelsOf(std::vector<std::uint8_t>(data, data + size));
        return std::intptr_t{16};
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kPluginWizard));
    WaitForFilter();
    EXPECT_EQ(handed, 3);
    EXPECT_EQ(label->undo.UndoCount(), steps + 2);
    EXPECT_EQ(LevelsOf(Entry(1).parameters.block), 16);

    // Undo gives the label back exactly, step by step.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Sample(), posterized);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Sample(), grey);
}

TEST_F(FilterHelpFrame, WithoutTheModuleBothPluginCommandsStayOff) {
    // Without the module the list is empty and both commands stay off.
    StartWithSheet();
    WriteProfile("PluginFilter", "Module", "missing.vpf");
    Frame().StartFilterHelp(app->ProfilePath());
    EXPECT_TRUE(Frame().PluginFilters().empty());
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kPluginCorrect));
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kPluginWizard));
}

TEST_F(FilterHelpFrame, FilterMenuRunsAFilterAsOneUndoStep) {
    StartWithSheet();
    // The menu holds the whole table, every filter built.
    QAction* negative = Frame().Action(cmd::kFilterNegative);
    ASSERT_NE(negative, nullptr);
    for (int id : {cmd::kFilterMotionBlur, cmd::kFilterBacklight, cmd::kFilterOilPaint, cmd::kFilterMosaic}) {
        ASSERT_NE(Frame().Action(id), nullptr) << id;
        EXPECT_TRUE(Frame().IsCommandEnabled(id)) << id;
    }
    for (int id : {cmd::kFilterNegative, cmd::kFilterGrey, cmd::kFilterSepia, cmd::kFilterTwoTone,
                   cmd::kFilterSingleHue, cmd::kFilterSoft})
        EXPECT_TRUE(Frame().IsCommandEnabled(id)) << id;
    // The menu as the user sees it: the colour group open.
    QMenu* colour = Frame().Action(cmd::kFilterGrey)->associatedObjects().isEmpty()
                        ? nullptr
                        : qobject_cast<QMenu*>(Frame().Action(cmd::kFilterGrey)->associatedObjects().first());
    ASSERT_NE(colour, nullptr);
    Frame().UpdateCommandUi();
    colour->popup(QPoint(0, 0));
    const QImage menuGrab = colour->grab().toImage();
    const fs::path out = fs::path(APP_TEST_OUTPUT_DIR) / "filter_help";
    fs::create_directories(out);
    ASSERT_TRUE(menuGrab.save(QString::fromStdString((out / "filter_colour_menu.png").string())));
    colour->hide();
    Frame().SetEditMode(mode::kText);
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kFilterNegative));
    Frame().SetEditMode(mode::kBackground);
    Frame().ApplyEditMode();

    PaintGrey(0x3030);
    const std::uint16_t grey = Sample();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    const int steps = label->undo.UndoCount();
    negative->trigger();
    WaitForFilter();
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    EXPECT_NE(Sample(), grey);
    EXPECT_TRUE(Frame().Document().IsModified());
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Sample(), grey);
}

TEST_F(FilterHelpFrame, HelpCommandsReachThePagesAndWebPagesTheirSettings) {
    CopyHelpPages();
    StartWithSheet();
    // The Help menu with our items before the about box.
    QMenu* help = qobject_cast<QMenu*>(Frame().Action(cmd::kHomePage)->associatedObjects().value(0));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->actions().first()->data().toInt(), cmd::kHelpKeywordSearch);
    EXPECT_EQ(help->actions().last()->data().toInt(), cmd::kAppAbout);
    Frame().UpdateCommandUi();
    help->popup(QPoint(0, 0));
    const fs::path out = fs::path(APP_TEST_OUTPUT_DIR) / "filter_help";
    fs::create_directories(out);
    ASSERT_TRUE(help->grab().save(QString::fromStdString((out / "help_menu.png").string())));
    help->hide();
    ASSERT_TRUE(Frame().RunCommand(cmd::kHelpKeywordSearch));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].fileName().toStdString(), VQ::Help::kKeywordIndexPage);
    ASSERT_TRUE(Frame().RunCommand(cmd::kHelpIndex));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].fileName().toStdString(), VQ::Help::kContentsPage);
    EXPECT_TRUE(prompts.errors.empty());

    // Every command of the menus has a help id whose page is shipped.
    const std::string folder = (ProgramDir().string());
    int commands = 0;
    for (QMenu* menu : Frame().findChildren<QMenu*>())
        for (QAction* action : menu->actions()) {
            const int id = action->data().toInt();
            if (id <= 0 || action->menu()) continue;
            ++commands;
            EXPECT_TRUE(VQ::Help::OpenHelpForId(folder, VQ::Help::kCommandBase + static_cast<std::uint32_t>(id))) << id;
        }
    EXPECT_GT(commands, 40);

    // The web pages come from the profile; only http and https leave.
    opened.clear();
    WriteProfile("WebPages", "PaperMakerSheets2", "https://example.org/sheets");
    WriteProfile("WebPages", "PaperMakerSheets1", "file:///etc/passwd");
    Frame().StartFilterHelp(app->ProfilePath());
    ASSERT_TRUE(Frame().RunCommand(cmd::kPaperMakerPage2));
    ASSERT_TRUE(Frame().RunCommand(cmd::kPaperMakerPage1));
    ASSERT_TRUE(Frame().RunCommand(cmd::kHomePage));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString().toStdString(), "https://example.org/sheets");
    EXPECT_EQ(opened[1].scheme().toStdString(), "https");

    // The image browser only when the settings name an executable.
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kImageBrowser));
    WriteProfile("ImageBrowser", "Path", "/bin/true");
    Frame().StartFilterHelp(app->ProfilePath());
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kImageBrowser));

    // The about box's home page is the profile's.
    WriteProfile("WebPages", "HomePage", "https://example.org/home");
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->HomePage, "https://example.org/home");
}

TEST_F(FilterHelpFrame, HelpWithoutItsPagesSaysItFailed) {
    StartWithSheet();
    ASSERT_TRUE(Frame().RunCommand(cmd::kHelpKeywordSearch));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(prompts.errors[0], "ﾍﾙﾌﾟの起動に失敗しました。");
}

TEST_F(FilterHelpFrame, LabelRotatedTwiceIsBackAndEachTurnIsOneStep) {
    StartWithSheet();
    PaintGrey(0x2020);
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    VQ::FBitmap* layer = Background();
    const int W = layer->width, H = layer->height;
    VQ::ChannelValues corner, far;
    layer->GetPixelRaw({2, 2}, corner);
    const int steps = label->undo.UndoCount();
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kRotateLabel180));
    ASSERT_TRUE(Frame().RunCommand(cmd::kRotateLabel180));
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    Background()->GetPixelRaw({W - 3, H - 3}, far);
    EXPECT_EQ(far.values[0], corner.values[0]);
    ASSERT_TRUE(Frame().RunCommand(cmd::kRotateLabel180));
    EXPECT_EQ(label->undo.UndoCount(), steps + 2);
    EXPECT_EQ(Sample(), corner.values[0]);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    Background()->GetPixelRaw({W - 3, H - 3}, far);
    EXPECT_EQ(far.values[0], corner.values[0]);

    // The Edit menu's label commands go to the miniature.
    ASSERT_NE(Frame().Miniature(), nullptr);
    ASSERT_TRUE(Frame().RunCommand(cmd::kLabelCopy));
    EXPECT_TRUE(Frame().Miniature()->HoldsLabel());
    for (int id : {cmd::kLabelCut, cmd::kLabelPaste, cmd::kLabelClear})
        EXPECT_TRUE(Frame().IsCommandEnabled(id)) << id;
}

TEST_F(FilterHelpFrame, AFinishRequestWithNoCallUnderWayLeavesNoCountBehind) {
    StartWithSheet();
    auto plugin = std::make_unique<VQ::FilterPlugin>(Entry(1).modulePath.c_str(), 0, 1);
    ASSERT_TRUE(plugin->HasModule());
    CFPFilterBase command(std::move(plugin), {});
    // "Finish" with nothing running: recorded, and the count is released,
    // so a later request of the same command is not stopped at once.
    command.OnPluginRequest(nullptr, 257);
    EXPECT_EQ(command.Control().RunMode(), 1);
    EXPECT_EQ(command.Control().ReentryCount(), 0);
    command.OnPluginRequest(nullptr, 256);
    EXPECT_EQ(command.Control().RunMode(), 2);
    EXPECT_EQ(command.Control().ReentryCount(), 0);
    EXPECT_EQ(command.RunState(), 0);
}

}  // namespace filter_help_test
