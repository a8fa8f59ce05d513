// The environment settings dialog: fields round-tripped, the slider in half
// megabytes, defaults, clearing undo, resetting the tools, folder choice.
#include "app/furniture/app_setup_dialog.h"
#include "ui/controls/custom_slider.h"
#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/tests/furniture_test_support.h"
#include "platform/win_path.h"
#include "platform/cp932.h"

namespace app_setup_dialog_test {

// 256 MiB written as bytes (256 shifted left by 20). The fixture reports it as the physical
// memory, so the slider's maximum and default follow from it.
constexpr std::uint64_t k256MB = 256ull << 20;

// Half-megabyte slider steps: 256 MiB gives 512 positions, and the expected default of 64
// positions reads as "32.00" MB.
TEST(AppSetupModel, SliderCountsHalfMegabytes) {
    EXPECT_EQ(appsetup::SliderMaximum(k256MB), 512);
    EXPECT_EQ(appsetup::DefaultPosition(k256MB), 64);
    EXPECT_EQ(appsetup::MegabyteText(512), "256.00");
    EXPECT_EQ(appsetup::MegabyteText(64), "32.00");
    // 1000 KB is below two half-megabytes (1024 KB), so it truncates to position 1. Position 1
    // converts back to 512 KB, so the round trip drops 488 KB. Negative input is floored at
    // position 0.
    EXPECT_EQ(appsetup::PositionFromKb(1000), 1);
    EXPECT_EQ(appsetup::KbFromPosition(1), 512);
    EXPECT_EQ(appsetup::PositionFromKb(-5), 0);
    // Past the 32-bit capacity field: clamped, not wrapped.
    EXPECT_EQ(appsetup::KbFromPosition(appsetup::SliderMaximum(16ull << 40)), INT32_MAX);
    // Only asks that the platform report some memory, since the real amount varies by machine.
    EXPECT_GT(appsetup::PhysicalMemoryBytes(), 0u);
}

// Checks the order of the reset steps and that the later steps depend on the current edit mode.
TEST(AppSetupModel, ResetToolsOrderAndTheStartPanelKeepsItsMode) {
    std::vector<std::string> steps;
    int mode = 1592;
    appsetup::ResetToolsSteps s;
    s.forgetDialogStates = [&] { steps.push_back("forget"); };
    s.resetCommandBar = [&] { steps.push_back("tools"); };
    s.resetPrintAdjustment = [&] { steps.push_back("print"); };
    // The lambda returns the captured mode by reference, so changing mode between the two runs
    // changes which branch RunResetTools takes.
    s.editMode = [&] { return mode; };
    s.setModeButtons = [&](int m) { steps.push_back("mode " + std::to_string(m)); };
    s.applyMode = [&](int m) { steps.push_back("apply " + std::to_string(m)); };
    s.showAllLayers = [&] { steps.push_back("layers"); };
    appsetup::RunResetTools(s);
    // With the mode at 1592, the expected sequence sets the mode buttons and applies 1590, shows
    // all layers, then sets the buttons to 1590 again.
    EXPECT_EQ(steps, (std::vector<std::string>{"forget", "tools", "print", "mode 1590", "apply 1590", "layers",
                                               "mode 1590"}));
    steps.clear();
    // With the mode at 1595, only the three common steps are expected.
    mode = 1595;
    appsetup::RunResetTools(s);
    EXPECT_EQ(steps, (std::vector<std::string>{"forget", "tools", "print"}));
}

// The fixture's Host records what the dialog asks and does in its members, so each test can check
// both the prompts and the side effects.
class AppSetupWidget : public ::testing::Test {
protected:
    CAppSetupDlg::Host MakeHost() {
        CAppSetupDlg::Host host;
        host.physicalBytes = k256MB;
        // The question arrives in CP932 and is converted to UTF-8 so tests can compare Japanese
        // text. The reply is the current answer member, which a test may change between clicks.
        host.ask = [this](const char* q) {
            questions.push_back(platform::Cp932ToUtf8(q));
            return answer;
        };
        host.clearUndo = [this] { ++undoClears; };
        host.resetTools.resetCommandBar = [this] { ++toolResets; };
        host.defaultMaterialFolder = [] { return std::string("\\opt\\Disc\\"); };
        host.defaultDocumentFolder = [] { return std::string("\\opt\\Docs\\"); };
        // An empty chosen string stands for a cancelled chooser: it returns false and leaves path
        // untouched.
        host.chooseFolder = [this](std::string& path) {
            if (chosen.empty()) return false;
            path = chosen;
            return true;
        };
        return host;
    }
    // Stored values use backslashes with a trailing separator. The undoKb value of 1000
    // deliberately does not fall on a 512 KB step.
    AppSetupFields Given() {
        AppSetupFields f;
        f.displayHighDither = false;
        f.moveClip = false;
        f.undoKb = 1000;
        f.materialFolder = "\\data\\Material\\";
        f.documentFolder = "\\data\\Docs\\";
        return f;
    }
    std::vector<std::string> questions;
    bool answer = false;
    int undoClears = 0, toolResets = 0;
    std::string chosen;
};

TEST_F(AppSetupWidget, FieldsRoundTripAndTheSliderStoresWholeHalfMegabytes) {
    CAppSetupDlg dialog(Given(), MakeHost());
    dialog.open();
    EXPECT_FALSE(dialog.Option(0)->isChecked());
    EXPECT_TRUE(dialog.Option(1)->isChecked());
    EXPECT_EQ(dialog.Slider()->maximum, 512);
    // The 1000 KB from Given lands on position 1, which shows as 0.50 MB.
    EXPECT_EQ(dialog.Slider()->value[0], 1);
    EXPECT_EQ(dialog.CapacityText()->text(), "0.50");
    EXPECT_EQ(dialog.MaterialEdit()->text(), "/data/Material/");  // as the user names folders
    furniture_testing::SaveGrab(dialog, "app_setup");
    // Checking option 3 is expected to come back as moveClip once the dialog is accepted.
    dialog.Option(3)->setChecked(true);
    // Typed with slashes and no trailing separator; on accept it is stored with backslashes and a
    // trailing backslash.
    dialog.DocumentEdit()->setText("/work/E");
    dialog.accept();
    const AppSetupFields& f = dialog.Fields();
    EXPECT_FALSE(f.displayHighDither);
    EXPECT_TRUE(f.moveClip);
    EXPECT_EQ(f.undoKb, 512);  // OK without moving the slider
    EXPECT_EQ(f.documentFolder, "\\work\\E\\");
    EXPECT_EQ(f.materialFolder, "\\data\\Material\\");
}

// Button 1363 refills every control with defaults: all four options checked, slider position 64,
// and the host's default folders.
TEST_F(AppSetupWidget, CancelKeepsTheFieldsAndDefaultsFillTheDialog) {
    CAppSetupDlg dialog(Given(), MakeHost());
    dialog.open();
    QTest::mouseClick(dialog.Button(1363), Qt::LeftButton);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(dialog.Option(i)->isChecked());
    EXPECT_EQ(dialog.Slider()->value[0], 64);
    EXPECT_EQ(dialog.CapacityText()->text(), "32.00");
    EXPECT_EQ(dialog.MaterialEdit()->text(), "/opt/Disc/");
    EXPECT_EQ(dialog.DocumentEdit()->text(), "/opt/Docs/");
    // Rejecting leaves Fields at the given values, even though the controls were changed.
    dialog.reject();
    EXPECT_EQ(dialog.Fields().undoKb, 1000);
    EXPECT_FALSE(dialog.Fields().displayHighDither);
}

TEST_F(AppSetupWidget, ImmediateActionsAskFirstAndFoldersGetTheirBackslash) {
    CAppSetupDlg dialog(Given(), MakeHost());
    dialog.open();
    // Button 1353 is expected to clear undo and button 1362 to reset the tools. Both ask first,
    // and a No answer does nothing.
    QTest::mouseClick(dialog.Button(1353), Qt::LeftButton);
    QTest::mouseClick(dialog.Button(1362), Qt::LeftButton);
    EXPECT_EQ(undoClears + toolResets, 0);  // answered No
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "アンドゥバッファをクリアします。よろしいですか？");
    answer = true;
    QTest::mouseClick(dialog.Button(1353), Qt::LeftButton);
    QTest::mouseClick(dialog.Button(1362), Qt::LeftButton);
    EXPECT_EQ(undoClears, 1);
    EXPECT_EQ(toolResets, 1);
    EXPECT_EQ(dialog.Slider()->value[0], 1);  // the edited capacity is untouched
    // chosen is still empty here, so the chooser reports a cancel and the edit keeps its text.
    QTest::mouseClick(dialog.Button(1360), Qt::LeftButton);  // cancelled
    EXPECT_EQ(dialog.MaterialEdit()->text(), "/data/Material/");  // as the user names folders
    // A chosen folder with no trailing backslash gets one, and is shown with slashes.
    chosen = "\\pics\\Pictures";
    QTest::mouseClick(dialog.Button(1360), Qt::LeftButton);
    EXPECT_EQ(dialog.MaterialEdit()->text(), "/pics/Pictures/");
    // The bare root stays a single separator and is not doubled.
    chosen = "\\";
    QTest::mouseClick(dialog.Button(1378), Qt::LeftButton);
    EXPECT_EQ(dialog.DocumentEdit()->text(), "/");
    dialog.reject();
}

TEST(AppSetupFolders, ShownWithTheUsersNamesAndSlashesAndTakenBack) {
    // The system-side form of a path with Japanese names. FolderForEdit must give back the form
    // the user typed.
    const std::string japanese = platform::ToSystemPath("/home/ユーザー/素材");
    EXPECT_EQ(appsetup::FolderForEdit(japanese + "\\").toStdString(), "/home/ユーザー/素材/");
    EXPECT_EQ(appsetup::FolderFromEdit(QString::fromStdString("/home/ユーザー/素材/")), japanese + "\\");
    // Surrounding spaces are trimmed before the slashes are converted.
    EXPECT_EQ(appsetup::FolderFromEdit(QStringLiteral(" /a/b ")), "\\a\\b\\");
    EXPECT_EQ(appsetup::FolderFromEdit(QStringLiteral("\\old\\Work")), "\\old\\Work\\");  // typed the old way
    // Empty stays empty in both directions; no lone separator is added.
    EXPECT_EQ(appsetup::FolderFromEdit(QString()), "");
    EXPECT_EQ(appsetup::FolderForEdit(""), QString());
}

TEST_F(AppSetupWidget, ToolResetForgetsEveryStoredDialogPositionOnYesOnly) {
    DialogPosStore store;
    store.SetPosition(300, 10, 20);
    const char blob[] = "ab";
    store.SetPosRecordData(301, blob, 2);
    // Installs the store globally for the dialog's reset step.
    SetDialogPosStore(&store);
    {
        CAppSetupDlg dialog(Given(), MakeHost());
        dialog.open();
        // The first click is answered No, so both the position record and the raw record survive.
        QTest::mouseClick(dialog.Button(1362), Qt::LeftButton);
        EXPECT_NE(store.Find(300), nullptr);
        EXPECT_NE(store.Find(301), nullptr);
        answer = true;
        QTest::mouseClick(dialog.Button(1362), Qt::LeftButton);
        // A Yes answer empties the whole store, including the raw data record.
        EXPECT_EQ(store.Count(), 0);
        EXPECT_EQ(toolResets, 1);
        dialog.reject();
    }
    // The global must not outlive this local store, so it is reset to null after the dialog has
    // gone.
    SetDialogPosStore(nullptr);
}

}  // namespace app_setup_dialog_test
