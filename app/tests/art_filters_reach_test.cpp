// The art filters through the real main window on a CD label whose
// background is a picture loaded with File > load background: two-tone,
// single hue and soft focus from their menu items with their dialogs
// (live preview from a dragged slider, Cancel, OK as one undo step, the
// stored values on reopening), the filter prompts, progress and ESC of a
// run that goes on after its dialog, and every plug-in entry of the
// program's plug-in folder in the correction menu.
#include "app/tests/art_filter_reach_support.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/commands/filter_help_plugin.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "app/furniture/status_bar.h"
#include "app/frame/worker_filter.h"
#include "artfilters/filters/color_change_hue_one_dlg.h"
#include "artfilters/filters/filter_nichi_dlg.h"
#include "artfilters/filters/filter_soft_dlg.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_dialogs.h"
#include "files/file_select_frame.h"
#include "files/testing/file_select_clicks.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

namespace art_filters_reach_test {

using namespace art_filter_reach;

TEST_F(ArtFiltersReach, TwoToneThresholdDiffusionAndPatternFromTheMenu) {
    StartLabel();
    SaveView("label_before");
    const auto slider = [](FilterNichiDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); };
    const auto box = [](FilterNichiDlg& d) -> QCheckBox& { return *d.PreviewBox(); };
    // Type 0 with its threshold dragged.
    PreviewCancelOkReopen<FilterNichiDlg>(
        cmd::kFilterTwoTone, "two_tone_threshold",
        [](FilterNichiDlg& d) {
            d.TypeCombo()->setCurrentIndex(0);
            EXPECT_TRUE(d.Slider(0)->isEnabled());
        },
        slider, 60, box, [](FilterNichiDlg& d) { return d.Edit(0)->text(); });
    // Error diffusion and the halftone pattern on the picture, chosen in the
    // list; the threshold is off for them.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    label->undo.Clear();
    for (const int type : {1, 4}) {
        const std::vector<std::uint16_t> before = Bytes();
        const int steps = label->undo.UndoCount();
        WhenModal<FilterNichiDlg>([&](FilterNichiDlg& d) {
            QComboBox* list = d.TypeCombo();
            list->setFocus();
            while (list->currentIndex() != type) QTest::keyClick(list, Qt::Key_Down);
            EXPECT_FALSE(d.Slider(0)->isEnabled());
            EXPECT_FALSE(d.Edit(0)->isEnabled());
            SaveGrab(d.grab().toImage(), "two_tone_dialog_type" + std::to_string(type));
            Click<QPushButton>(d, 1);
        });
        Frame().Action(cmd::kFilterTwoTone)->trigger();
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        EXPECT_EQ(label->undo.UndoCount(), steps + 1) << type;
        EXPECT_TRUE(Bytes() != before) << type;
        SaveView("two_tone_type" + std::to_string(type));
        // Only black and white where the label is opaque.
        VQ::ChannelValues v;
        Background()->GetPixelRaw({W / 3, H / 3}, v);
        EXPECT_TRUE(v.values[0] == 0 || v.values[0] == 0xFFFF) << type;
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        EXPECT_TRUE(Bytes() == before) << type;
    }
    EXPECT_EQ(FilterNichiDlg::SharedRecord()[2], 4);
}

TEST_F(ArtFiltersReach, SingleHueFromTheMenu) {
    StartLabel();
    PreviewCancelOkReopen<ColorChangeHueOneDlg>(
        cmd::kFilterSingleHue, "single_hue", {},
        [](ColorChangeHueOneDlg& d) -> FCustomSimpleSlider& { return *d.FieldSlider(0); }, 120,
        [](ColorChangeHueOneDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](ColorChangeHueOneDlg& d) { return d.FieldEdit(0)->text(); });
    // A typed hue outside the range is held to it.
    WhenModal<ColorChangeHueOneDlg>([&](ColorChangeHueOneDlg& d) {
        QLineEdit* hue = d.FieldEdit(0);
        ASSERT_TRUE(FocusForTyping(hue));
        hue->selectAll();
        QTest::keyClicks(hue, "-200");
        EXPECT_EQ(d.HueRecord().hue, -180);
        QTest::keyClick(hue, Qt::Key_Tab);
        EXPECT_EQ(hue->text(), "-180");
        Click<QPushButton>(d, 2);
    });
    Frame().Action(cmd::kFilterSingleHue)->trigger();
}

TEST_F(ArtFiltersReach, SoftFocusFromTheMenu) {
    StartLabel();
    PreviewCancelOkReopen<FilterSoftDlg>(
        cmd::kFilterSoft, "soft", {}, [](FilterSoftDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 10,
        [](FilterSoftDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterSoftDlg& d) { return d.Edit(0)->text(); });
    EXPECT_EQ(FilterSoftDlg::SharedRecord()[1], 10);
    // Typed radii are held to 1..10.
    WhenModal<FilterSoftDlg>([&](FilterSoftDlg& d) {
        for (const auto& [typed, kept] : {std::pair{"0", "1"}, std::pair{"25", "10"}}) {
            ASSERT_TRUE(FocusForTyping(d.Edit(0)));
            d.Edit(0)->selectAll();
            QTest::keyClicks(d.Edit(0), typed);
            QTest::keyClick(d.Edit(0), Qt::Key_Tab);
            EXPECT_EQ(d.Edit(0)->text(), kept);
        }
        Click<QPushButton>(d, 2);
    });
    Frame().Action(cmd::kFilterSoft)->trigger();
}

// ---- prompts ------------------------------------------------------------------------

TEST_F(ArtFiltersReach, EachFilterEntryShowsItsPrompt) {
    StartLabel();
    struct Case {
        int id;
        const char* prompt;
    };
    const Case cases[] = {
        {32818, "選択範囲の各ﾋﾟｸｾﾙの値を、逆の値に変換します"},
        {32819, "画像を2階調のｸﾞﾚｰｽｹｰﾙ画像にします"},
        {32862, "ｾﾋﾟｱ調の画像に変換します"},
        {32820, "ｸﾞﾚｰｽｹｰﾙの画像に変換します"},
        {32821, "単一の色相（ﾓﾉﾄｰﾝ）に変換します"},
        {32822, "ｿﾌﾄﾌｫｰｶｽがかかったような効果が得られます"},
        {32823, "画像が流れて、速度感がある効果が得られます"},
        {32824, "露光間ｽﾞｰﾑのような効果が得られます"},
        {32825, "ﾌﾚｱが現れたような効果が得られます"},
        {32826, "ｸﾛｽﾌｨﾙﾀのような効果が得られます"},
        {32827, "ｴﾝﾎﾞｽ（ﾚﾘｰﾌ）のような効果が得られます"},
        {32828, "風が吹いて画像が流れたような効果が得られます"},
        {32830, "しわをかけたような効果が得られます"},
        {32831, "立体的に尖らせたような効果が得られます"},
        {32832, "万華鏡で見たような効果が得られます"},
        {32833, "元画像を縮小・回転して並べます"},
        {32835, "油絵で描いたような効果が得られます"},
        {32836, "ｶﾞﾗｽを通して見たように変形します"},
        {32837, "ちぎり絵のように表現します"},
        {32838, "ｽﾃﾝﾄﾞｸﾞﾗｽのように、各片に黒の縁取りをつけて表現します"},
        {32839, "毛織絨毯のような効果が得られます"},
        {32840, "ﾍﾟﾝで描画したような効果が得られます"},
        {32861, "各種のﾓｻﾞｲｸ処理を行います。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuHoverPrompt(c.id), c.prompt) << c.id;
    }
}

// ---- progress and ESC ---------------------------------------------------------------

// Acts once, on the first message of the worker after the status bar has
// shown a third of the run (of 1000): the worker waits for that message to
// be handled, so whatever the action does lands in the middle of the run
// however fast the machine is.
class AtAThirdOfTheRun : public QObject {
public:
    AtAThirdOfTheRun(CMainFrame& frame, std::function<void()> action) : frame_(frame), action_(std::move(action)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (!acted && event->type() >= QEvent::User && frame_.StatusBar()->ProgressPosition() >= 300) {
            acted = true;
            if (action_) action_();
        }
        return false;
    }
    bool acted = false;

private:
    CMainFrame& frame_;
    std::function<void()> action_;
};

class ArtFiltersProgress : public ArtFiltersReach {
protected:
    // Soft focus of radius 10 after OK with the preview off: the run goes
    // on after the dialog. onProgress runs a third of the way through, while
    // the run waits for its progress message. The run's clock moves past the
    // progress gate at every step, so every step reports.
    void RunAfterOk(const std::function<void()>& onProgress) {
        FilterSoftDlg::SharedRecord()[1] = 10;
        WhenModal<FilterSoftDlg>([&](FilterSoftDlg& d) {
            auto* command = dynamic_cast<CFilterBase*>(&d);
            ASSERT_NE(command, nullptr);
            command->Environment().tickSource = [tick = std::uint32_t{0}]() mutable { return tick += 300; };
            Click<QPushButton>(d, 1);
        });
        AtAThirdOfTheRun third(Frame(), onProgress);
        Frame().View()->WorkerMessages().installEventFilter(&third);
        Frame().Action(cmd::kFilterSoft)->trigger();
        ASSERT_TRUE(Frame().View()->WorkerFilterRunning()) << "the run ended with its dialog";
        EXPECT_FALSE(Frame().MenuBar()->isEnabled());
        EXPECT_TRUE(Frame().Document().busy);
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        Frame().View()->WorkerMessages().removeEventFilter(&third);
        EXPECT_TRUE(third.acted);
        EXPECT_FALSE(Frame().StatusBar()->ProgressShown());
        EXPECT_TRUE(Frame().MenuBar()->isEnabled());
    }
    // A pixel low in the label, which the run reaches last.
    std::uint16_t Low() {
        VQ::ChannelValues v;
        Background()->GetPixelRaw({W / 2, H - 40}, v);
        return v.values[0];
    }
};

// ESC on the focused view while the run goes on after its dialog: the run
// stops and the label is as it was, with no undo step; the menu bar is back.
TEST_F(ArtFiltersProgress, EscOnTheViewRevertsTheWholeRun) {
    StartLabel();
    const std::vector<std::uint16_t> before = Bytes();
    Frame().View()->setFocus();
    bool partial = false;
    RunAfterOk([&] {
        partial = Bytes() != before;  // a third of the run is in the label
        QTest::keyClick(Frame().View(), Qt::Key_Escape);
    });
    EXPECT_TRUE(partial);
    EXPECT_EQ(label->undo.UndoCount(), 0);
    EXPECT_TRUE(Bytes() == before);
    SaveView("esc_reverted");
}

// A press that another handler took from the view is seen only by the
// progress message: the run stops and is reverted, with no step.
class SwallowEscape : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
};

TEST_F(ArtFiltersProgress, EscSeenOnlyByTheProgressMessageRevertsTheRun) {
    StartLabel();
    const std::vector<std::uint16_t> before = Bytes();
    SwallowEscape swallow;
    Frame().View()->installEventFilter(&swallow);
    RunAfterOk([&] {
        // The view has the focus back after the dialog.
        QApplication::setActiveWindow(&Frame());
        Frame().View()->setFocus();
        ASSERT_TRUE(WaitFor([&] { return Frame().View()->hasFocus(); }));
        QTest::keyClick(Frame().View()->viewport(), Qt::Key_Escape);
    });
    Frame().View()->removeEventFilter(&swallow);
    EXPECT_EQ(label->undo.UndoCount(), 0);
    EXPECT_TRUE(Bytes() == before);
}

TEST_F(ArtFiltersProgress, AnEscBeforeTheRunDoesNotCount) {
    StartLabel();
    const std::uint16_t low = Low();
    Frame().View()->setFocus();
    QTest::keyClick(Frame().View(), Qt::Key_Escape);
    RunAfterOk({});
    ASSERT_EQ(label->undo.UndoCount(), 1);
    EXPECT_NE(Low(), low);  // the whole label
}

// ---- plug-ins ------------------------------------------------------------------------

class PluginMenuReach : public ArtFiltersReach {
protected:
    void SetUp() override {
        ArtFiltersReach::SetUp();
        fs::create_directories(ProgramDir() / "Plugin");
        const fs::path shipped = fs::path(APP_TEST_OUTPUT_DIR) / "Plugin";
        const fs::path testing = APP_TEST_PLUGIN_DIR;
        for (const fs::path& module : {shipped / "vq_tone.vpf", shipped / "vq_services.vpf", testing / "test_bands.vpf",
                                       testing / "test_requests.vpf"}) {
            ASSERT_TRUE(fs::exists(module)) << module;
            fs::copy_file(module, ProgramDir() / "Plugin" / module.filename());
        }
        fs::permissions(ProgramDir() / "Plugin", fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
        fs::permissions(ProgramDir(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    }
    QMenu* CorrectionMenu() {
        for (QObject* owner : Frame().Action(cmd::kPluginCorrect)->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner)) return menu;
        return nullptr;
    }
};

TEST_F(PluginMenuReach, EveryEntryHasItsItemAndRunsAsOneStep) {
    StartLabel();
    const std::vector<std::string> names = {"band negative", "area negative", "Requests & redraws", "ぼかし",
                                            "ﾈｶﾞﾎﾟｼﾞ反転(画像全体)", "ﾈｶﾞﾎﾟｼﾞ反転", "ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ",
                                            "明るさを半分に"};
    QMenu* menu = CorrectionMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    bool separator = false;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) separator = true;
        else if (separator) items.push_back(action->text().toStdString());
    }
    // Plain text: "&" is shown as itself.
    std::vector<std::string> expected = names;
    expected[2] = "Requests && redraws";
    EXPECT_EQ(items, expected);
    Frame().UpdateCommandUi();
    menu->popup(QPoint(0, 0));
    SaveGrab(menu->grab().toImage(), "plugin_menu");
    menu->hide();

    // The two commands keep their match over the profile's module.
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kPluginCorrect));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kPluginWizard));
    ASSERT_EQ(Frame().PluginFilters().size(), 3u);

    Frame().pluginDialogValue = [](VQ::FilterPlugin&) { return std::intptr_t{3}; };
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "Requests & redraws") continue;  // below
        SCOPED_TRACE(names[i]);
        const int id = cmd::kPluginEntryFirst + static_cast<int>(i);
        Frame().UpdateCommandUi();
        ASSERT_TRUE(Frame().IsCommandEnabled(id));
        const std::vector<std::uint16_t> before = Bytes();
        Frame().Action(id)->trigger();
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        ASSERT_EQ(label->undo.UndoCount(), 1);
        EXPECT_TRUE(Bytes() != before);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        EXPECT_TRUE(Bytes() == before);
        label->undo.Clear();
    }
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kPluginEntryFirst + static_cast<int>(names.size())));
}

// A plug-in that asks for redraws and sends run requests from inside its
// run: the requests are refused there, the run ends, and its rows show.
TEST_F(PluginMenuReach, RedrawsAndRequestsFromInsideARunDoNotHangOrDrawOffThread) {
    StartLabel();
    const int offThread = CLabelMakerView::OffThreadDraws();
    const int id = cmd::kPluginEntryFirst + 2;
    ASSERT_EQ(Frame().AllPluginFilters()[2]->menuName, "Requests & redraws");
    Render();
    const QImage before = GrabView();
    const std::vector<std::uint16_t> bytes = Bytes();
    Frame().UpdateCommandUi();
    Frame().Action(id)->trigger();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_FALSE(Frame().Document().busy);
    EXPECT_TRUE(Frame().MenuBar()->isEnabled());
    EXPECT_EQ(label->undo.UndoCount(), 1);
    EXPECT_TRUE(Bytes() != bytes);
    EXPECT_EQ(CLabelMakerView::OffThreadDraws(), offThread);
    // The inverted rows show in the view without any other repaint.
    const QImage shown = Frame().View()->BackBuffer();
    SaveGrab(shown, "plugin_requests_view");
    const QPoint centre(shown.width() / 2, shown.height() / 2);
    EXPECT_NE(shown.pixel(centre), before.pixel(centre));
    // Nothing is stuck: another filter runs.
    Frame().UpdateCommandUi();
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kFilterNegative));
    Frame().Action(cmd::kFilterNegative)->trigger();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_EQ(label->undo.UndoCount(), 2);
}

// ---- a worker that cannot start -----------------------------------------------------

TEST_F(ArtFiltersReach, AWorkerThatCannotStartIsSaid) {
    StartLabel();
    std::shared_ptr<FilterRunHost> host = Frame().FilterSide().RunHost();
    ASSERT_NE(host, nullptr);
    host->WorkerFailed();
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(prompts.errors[0], "ﾌｨﾙﾀを開始できませんでした。ﾗﾍﾞﾙは元のままです。");
    EXPECT_FALSE(Frame().Document().busy);
}

}  // namespace art_filters_reach_test
