// The two- and four-colour gradation editors through their real widgets:
// the kind's controls, typed and dragged parameters, swatches and the colour
// choice, registering and taking entries, the corner arrangements, and what
// a command reads after OK.
#include "dialogs/gradation_dlgs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/dialog_support.h"
#include "dialogs/testing/dialogs_test_env.h"
#include "ui/controls/custom_slider.h"
#include "ui/testing/control_events.h"
#include "dialogs/testing/full_disk.h"
#include "ui/help_route.h"
#include "ui/param_file_dlg.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace gradation_dlgs_test {

using namespace dialogs_testing;
using VQ::GradColor16;

VQ::GradColor16 g_chosen{0, 65535, 0};
bool g_chooserAnswer = true;
int g_chooserCalls = 0;
bool TestChooser(GradColor16& colour, QWidget*) {
    ++g_chooserCalls;
    if (g_chooserAnswer) colour = g_chosen;
    return g_chooserAnswer;
}

class GradationDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        root_ = std::filesystem::temp_directory_path() /
                (std::string("gradation_dlgs_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "program" / "Env");
        std::filesystem::create_directories(root_ / "data");
        folders.programFolder = VQ::String((platform::ToSystemPath((root_ / "program").string()) + "\\").c_str());
        folders.userFolder = VQ::String((platform::ToSystemPath((root_ / "data").string()) + "\\").c_str());
        for (VQ::GradationEditorState* s : {&VQ::TwoColourEditorState(), &VQ::FourColourEditorState()}) {
            s->list.list.RemoveAll();
            s->list.selected = 0;
            s->current = VQ::GradationRecord();
            s->showDocumentSize = 0;
        }
        SetGradationColourChooser(&TestChooser);
        g_chooserCalls = 0;
        g_chooserAnswer = true;
    }
    void TearDown() override {
        SetGradationColourChooser(nullptr);
        std::filesystem::remove_all(root_);
        DialogTest::TearDown();
    }
    void InstallList(const char* name, const std::string& text) {
        std::ofstream(root_ / "program" / "Env" / name, std::ios::binary) << text;
    }
    std::string DataFile(const char* name) {
        std::ifstream in(root_ / "data" / "Env" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Click(QWidget* w, QPoint at = {}) {
        if (at.isNull()) at = w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
    // The colour at a point of a grab, 0xRRGGBB.
    static unsigned At(const QImage& image, QWidget* control, QPoint inControl) {
        return PixelAt(image, control->mapTo(control->window(), inControl));
    }

    std::filesystem::path root_;
    VQ::FolderPair folders;
};

// Two circle gradations red to blue and green to white.
std::string CircleList() {
    return "[Header]\r\nDescription=" + platform::Utf8ToCp932("ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0") +
           "\r\nSecNum=2\r\n"
           "[Section0000]\r\nKeyNum=14\r\nKey0000=1\r\nKey0001=2\r\nKey0002=30\r\nKey0003=40\r\n"
           "Key0004=65535\r\nKey0005=0\r\nKey0006=0\r\nKey0007=65535\r\nKey0008=0\r\n"
           "Key0009=0\r\nKey0010=0\r\nKey0011=65535\r\nKey0012=65535\r\nKey0013=0\r\n"
           "[Section0001]\r\nKeyNum=14\r\nKey0000=1\r\nKey0001=2\r\nKey0002=-30\r\nKey0003=60\r\n"
           "Key0004=0\r\nKey0005=65535\r\nKey0006=0\r\nKey0007=65535\r\nKey0008=0\r\n"
           "Key0009=65535\r\nKey0010=65535\r\nKey0011=65535\r\nKey0012=65535\r\nKey0013=0\r\n";
}

TEST_F(GradationDlgTest, TwoColourCircleEditor) {
    InstallList("Grad2Circle.VGR", CircleList());
    ToolGradation2Dlg dialog;
    dialog.kind = 2;
    dialog.documentWidth = 1000;
    dialog.documentHeight = 500;
    dialog.SetFolders(folders);
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("円"));
    EXPECT_EQ(Control<QLabel>(dialog, ToolGradation2Dlg::kLabel1)->text(), QString::fromUtf8("回転角度"));
    EXPECT_EQ(Control<QLabel>(dialog, ToolGradation2Dlg::kLabel2)->text(), QString::fromUtf8("長さ"));
    auto* edit1 = Control<QLineEdit>(dialog, ToolGradation2Dlg::kEdit1);
    auto* edit2 = Control<QLineEdit>(dialog, ToolGradation2Dlg::kEdit2);
    auto* slider1 = Control<FCustomSimpleSlider>(dialog, ToolGradation2Dlg::kSlider1);
    EXPECT_EQ(edit1->text(), "90");  // every opening starts from the defaults
    EXPECT_EQ(edit2->text(), "20");
    EXPECT_TRUE(edit2->isVisible());
    EXPECT_FALSE(DataFile("Grad2Circle.VGR").empty());  // the installed list copied to the user

    // The first entry's colours: red on the left swatch, blue on the right.
    QImage image = GrabAndSave(dialog, "gradation2_circle");
    QWidget* first = Control<QWidget>(dialog, ToolGradation2Dlg::kFirstSwatch);
    QWidget* second = Control<QWidget>(dialog, ToolGradation2Dlg::kSecondSwatch);
    EXPECT_EQ(At(image, first, first->rect().center()), 0xFF0000u);
    EXPECT_EQ(At(image, second, second->rect().center()), 0x0000FFu);

    // Typed past the range: the value is clamped, the text stays.
    Type(edit1, "500");
    EXPECT_EQ(edit1->text(), "500");
    EXPECT_EQ(VQ::TwoColourEditorState().current.param1, 180);
    EXPECT_EQ(slider1->value[0], 180);
    EXPECT_EQ(dialog.Gradation().param1, 180);

    // Dragging renders in blocks, releasing at full resolution.
    const auto layout = slider1->ComputeLayout();
    const int y = layout.inner.top + 3;
    ui_testing::Press(slider1, {slider1->ValueToPos(layout, 180), y});
    ui_testing::Move(slider1, {slider1->ValueToPos(layout, -45), y});
    const int dragged = slider1->value[0];
    EXPECT_NEAR(dragged, -45, 3);
    EXPECT_EQ(edit1->text(), dialogs::IntText(dragged));
    EXPECT_EQ(VQ::TwoColourEditorState().current.previewStep, 4);
    const QImage& coarse = dialog.Model().Preview();
    EXPECT_EQ(coarse.pixel(4, 4), coarse.pixel(7, 7));
    ui_testing::Release(slider1, {slider1->ValueToPos(layout, -45), y});
    EXPECT_EQ(VQ::TwoColourEditorState().current.previewStep, 1);
    // Keys reach the value too.
    slider1->setFocus();
    QTest::keyClick(slider1, Qt::Key_Right);
    EXPECT_EQ(edit1->text(), dialogs::IntText(dragged + 1));
    EXPECT_EQ(VQ::TwoColourEditorState().current.param1, dragged + 1);

    // Reset brings back the kind's defaults and keeps the colours.
    Click(Control<QPushButton>(dialog, GradationDlgBase::kReset));
    EXPECT_EQ(edit1->text(), "90");
    EXPECT_EQ(VQ::TwoColourEditorState().current.param2, 20);
    EXPECT_EQ(dialog.Model().StopColour(0), (GradColor16{65535, 0, 0}));

    // Swap, then a colour chosen for the first swatch; a press on one
    // swatch released on the other does nothing.
    Click(Control<QToolButton>(dialog, ToolGradation2Dlg::kSwap));
    EXPECT_EQ(dialog.Model().StopColour(0), (GradColor16{0, 0, 65535}));
    QTest::mousePress(first, Qt::LeftButton);
    QTest::mouseRelease(second, Qt::LeftButton);
    EXPECT_EQ(g_chooserCalls, 0);
    g_chooserAnswer = false;
    Click(first);
    EXPECT_EQ(dialog.Model().StopColour(0), (GradColor16{0, 0, 65535}));
    g_chooserAnswer = true;
    Click(first);
    EXPECT_EQ(dialog.Model().StopColour(0), g_chosen);
    EXPECT_EQ(dialog.Gradation().stops[0].green, 65535);

    // Register: the third entry, selected, written to the user's list.
    Click(Control<QToolButton>(dialog, ToolGradation2Dlg::kRegister));
    EXPECT_EQ(VQ::TwoColourEditorState().list.selected, 2);
    EXPECT_NE(DataFile("Grad2Circle.VGR").find("SecNum=3"), std::string::npos);
    VQ::TwoColourEditorState().showDocumentSize = 0;
    Click(Control<QWidget>(dialog, GradationDlgBase::kShowDocSize), {5, 5});
    image = GrabAndSave(dialog, "gradation2_circle_registered");
    QWidget* list = Control<QWidget>(dialog, GradationDlgBase::kList);
    const QImage& cells = dialog.Model().ListImage();
    EXPECT_EQ(At(image, list, {64 + 16, 16}), cells.pixel(64 + 16, 16) & 0xFFFFFFu);  // its thumbnail
    EXPECT_NE(cells.pixel(64 + 16, 16) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(At(image, list, {96 + 16, 16}), 0xFFFFFFu);  // an empty slot
    EXPECT_EQ(dialog.Model().DocumentFrame(), QRect(1, 51, 199, 99));

    // Clicking the second entry takes it whole.
    Click(list, {48, 16});
    EXPECT_EQ(VQ::TwoColourEditorState().list.selected, 1);
    EXPECT_EQ(edit1->text(), "-30");
    EXPECT_EQ(edit2->text(), "60");
    EXPECT_EQ(dialog.Model().StopColour(0), (GradColor16{0, 65535, 0}));
    Click(list, {112, 16});  // empty: nothing
    EXPECT_EQ(VQ::TwoColourEditorState().list.selected, 1);
    Click(Control<QPushButton>(dialog, 2));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // The next opening reads the list again and starts on entry 0.
    ToolGradation2Dlg again;
    again.kind = 2;
    again.SetFolders(folders);
    Open(again);
    EXPECT_EQ(VQ::TwoColourEditorState().list.InUseCount(), 3);
    EXPECT_EQ(VQ::TwoColourEditorState().list.selected, 0);
    EXPECT_EQ(again.Model().StopColour(0), (GradColor16{65535, 0, 0}));
    Click(Control<QPushButton>(again, 1));
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(again.Gradation().kind, 8);
    EXPECT_EQ(again.Gradation().stops.Count(), 2);
}

// A list file that cannot be written: the editor says so, keeps the list as
// edited and leaves the user's file byte for byte.
TEST_F(GradationDlgTest, AFailedListSaveSaysSo) {
    InstallList("Grad2Circle.VGR", CircleList());
    ToolGradation2Dlg two;
    two.kind = 2;
    two.SetFolders(folders);
    Open(two);
    const std::string before = DataFile("Grad2Circle.VGR");
    ASSERT_FALSE(before.empty());
    {
        FullDisk full((root_ / "data" / "Env").string());
        Click(Control<QToolButton>(two, ToolGradation2Dlg::kRegister));
    }
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[0].text),
              "登録ﾘｽﾄのﾌｧｲﾙを保存できませんでした。\nﾌｫﾙﾀﾞへの書き込みが許可されているか、ﾃﾞｨｽｸに空きがあるかを"
              "確認してください。");
    EXPECT_EQ(VQ::TwoColourEditorState().list.InUseCount(), 3);
    EXPECT_EQ(DataFile("Grad2Circle.VGR"), before);
    Click(Control<QPushButton>(two, 2));

    // The four-colour editor's register and delete alike.
    ToolGradation4Dlg four;
    four.SetFolders(folders);
    Open(four);
    Click(Control<QToolButton>(four, ToolGradation4Dlg::kRegister));
    const std::string four_before = DataFile("Grad4.VGR");
    ASSERT_FALSE(four_before.empty());
    {
        FullDisk full((root_ / "data" / "Env").string());
        four.DeleteSelectedEntry();
    }
    EXPECT_EQ(host.CallsOf("ErrorBox").size(), 2u);
    EXPECT_EQ(VQ::FourColourEditorState().list.InUseCount(), 0);
    EXPECT_EQ(DataFile("Grad4.VGR"), four_before);
    Click(Control<QPushButton>(four, 2));
}

TEST_F(GradationDlgTest, ListResetHelpAndScroll) {
    InstallList("GradDefault.VGR", CircleList());
    ToolGradation2Dlg dialog;
    dialog.kind = 1;
    dialog.SetFolders(folders);
    Open(dialog);
    // F1 asks the help route for the reversed spiral's topic.
    std::vector<std::uint32_t> asked;
    help_route::Handler before =
        help_route::SetHandler([&asked](std::uint32_t id, std::uint32_t) { asked.push_back(id); });
    QTest::keyClick(&dialog, Qt::Key_F1);
    help_route::SetHandler(std::move(before));
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{131447u}));

    // The defaults hold no reversed spirals: the list stays empty, no message.
    host.yesNoAnswer = true;
    dialog.ResetList();
    EXPECT_EQ(VQ::TwoColourEditorState().list.InUseCount(), 0);
    EXPECT_TRUE(host.CallsOf("ErrorBox").empty());
    // No defaults file at all: the reset says so and keeps the list.
    std::filesystem::remove(root_ / "program" / "Env" / "GradDefault.VGR");
    VQ::TwoColourEditorState().list.list[0].inUse = 1;
    dialog.ResetList();
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[0].text), "初期化に必要なﾌｧｲﾙが読めません。\n初期化を中止します。");
    EXPECT_EQ(VQ::TwoColourEditorState().list.InUseCount(), 1);
    // Declined: nothing read.
    host.yesNoAnswer = false;
    dialog.ResetList();
    EXPECT_EQ(host.CallsOf("ErrorBox").size(), 1u);

    dialog.ScrollListTo(40);
    EXPECT_EQ(dialog.FirstRow(), 22);  // rows 22..24 shown
    QImage image = GrabAndSave(dialog, "gradation2_scrolled");
    (void)image;
}

TEST_F(GradationDlgTest, SpiralEditorHidesTheSecondParameter) {
    ToolGradation2Dlg dialog;
    dialog.kind = 0;
    dialog.SetFolders(folders);
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("渦巻き"));
    EXPECT_FALSE(Control<QLineEdit>(dialog, ToolGradation2Dlg::kEdit2)->isVisible());
    auto* edit1 = Control<QLineEdit>(dialog, ToolGradation2Dlg::kEdit1);
    EXPECT_EQ(edit1->text(), "360");
    Type(edit1, "5000");
    EXPECT_EQ(edit1->text(), "5000");
    EXPECT_EQ(dialog.Gradation().param1, 3600);
    EXPECT_EQ(Control<FCustomSimpleSlider>(dialog, ToolGradation2Dlg::kSlider1)->value[0], 3600);
    // No list anywhere: black to white, and the list file made.
    EXPECT_EQ(dialog.Model().StopColour(0), (GradColor16{0, 0, 0}));
    EXPECT_EQ(dialog.Model().StopColour(1), (GradColor16{65535, 65535, 65535}));
    EXPECT_NE(DataFile("Grad2Eddy.VGR").find("SecNum=0"), std::string::npos);
    GrabAndSave(dialog, "gradation2_spiral");
}

TEST_F(GradationDlgTest, FourColourEditor) {
    ToolGradation4Dlg dialog;
    dialog.SetFolders(folders);
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("4色ｸﾞﾗﾃﾞｰｼｮﾝ"));
    QImage image = GrabAndSave(dialog, "gradation4");
    QWidget* preview = Control<QWidget>(dialog, GradationDlgBase::kPreview);
    // The rendered corners, and the grab showing the rendered picture.
    auto corners = [&](const QImage& grab) {
        const QImage& p = dialog.Model().Preview();
        EXPECT_EQ(At(grab, preview, {1, 1}), p.pixel(0, 0) & 0xFFFFFFu);
        EXPECT_EQ(At(grab, preview, {150, 120}), p.pixel(149, 119) & 0xFFFFFFu);
        return std::vector<unsigned>{p.pixel(0, 0) & 0xFFFFFFu, p.pixel(199, 0) & 0xFFFFFFu,
                                     p.pixel(0, 199) & 0xFFFFFFu, p.pixel(199, 199) & 0xFFFFFFu};
    };
    using V = std::vector<unsigned>;
    EXPECT_EQ(corners(image), (V{0xFF0000, 0xFFFF00, 0x0000FF, 0xFFFFFF}));

    Click(Control<QToolButton>(dialog, ToolGradation4Dlg::kTurnClockwise));
    image = GrabAndSave(dialog, "gradation4_turned");
    EXPECT_EQ(corners(image), (V{0x0000FF, 0xFF0000, 0xFFFFFF, 0xFFFF00}));
    Click(Control<QToolButton>(dialog, ToolGradation4Dlg::kSwapTop));
    EXPECT_EQ(dialog.Model().StopColour(0), (GradColor16{65535, 0, 0}));

    // Register as HLS1, switch to noise, take the entry back.
    auto* combo = Control<QComboBox>(dialog, ToolGradation4Dlg::kModel);
    ASSERT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->itemText(5), QString::fromUtf8("ﾉｲｽﾞ"));
    combo->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(dialog.Gradation().kind, 3);
    Click(Control<QToolButton>(dialog, ToolGradation4Dlg::kRegister));
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(dialog.Gradation().kind, 5);
    image = GrabAndSave(dialog, "gradation4_noise");
    for (int y = 1; y < 200; y += 37)
        for (int x = 1; x < 200; x += 41) {
            const unsigned p = At(image, preview, {x, y});
            EXPECT_TRUE(p == 0xFF0000 || p == 0xFFFF00 || p == 0x0000FF || p == 0xFFFFFF) << std::hex << p;
        }
    Click(Control<QWidget>(dialog, GradationDlgBase::kList), {16, 16});
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(dialog.Gradation().kind, 3);
    // This editor makes no "Env" folder of its own: without one nothing is
    // saved, and the registration said so.
    EXPECT_TRUE(DataFile("Grad4.VGR").empty());
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[0].text).rfind("登録ﾘｽﾄのﾌｧｲﾙを保存", 0), 0u);

    // A full list refuses with a message.
    for (auto& r : VQ::FourColourEditorState().list.list) r.inUse = 1;
    Click(Control<QToolButton>(dialog, ToolGradation4Dlg::kRegister));
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 2u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[1].text), "登録数が100を超えました。\nこれ以上は登録できません。");
    Click(Control<QPushButton>(dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // The model stays as chosen last; the colours come from entry 0 again.
    VQ::FourColourEditorState().current.subKind = 4;
    ToolGradation4Dlg again;
    again.SetFolders(folders);
    Open(again);
    EXPECT_EQ(Control<QComboBox>(again, ToolGradation4Dlg::kModel)->currentIndex(), 4);
    EXPECT_EQ(again.Model().StopColour(0), (GradColor16{65535, 0, 0}));
}

std::vector<std::string> Utf8All(const std::vector<std::string>& cp932) {
    std::vector<std::string> out;
    for (const std::string& t : cp932) out.push_back(Utf8(t));
    return out;
}

// A gradation file of one section per value list.
std::string GradationText(const std::vector<std::vector<int>>& sections) {
    VQ::ParamFile file;
    file.description = platform::Utf8ToCp932("ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0");
    for (const auto& values : sections) {
        file.package.emplace_back();
        for (int v : values) file.package.back().push_back(VQ::ParamValue::Long(v));
    }
    return file.Text();
}

TEST_F(GradationDlgTest, TwoColourFileButtonSavesAndLoadsLists) {
    InstallList("Grad2Circle.VGR", CircleList());
    ToolGradation2Dlg dialog;
    dialog.kind = 2;
    dialog.SetFolders(folders);
    Open(dialog);
    QPushButton* file = Control<QPushButton>(dialog, GradationDlgBase::kFile);
    ASSERT_TRUE(file->isEnabled());

    // Saved under the user's name: the list file itself is not offered.
    std::string folderSeen;
    OnFileDialog([&](CParamFileIODlg& files) {
        folderSeen = files.folder;
        EXPECT_EQ(files.Names()->count(), 0);
        NameAndPress(files, "Mine", CParamFileIODlg::kSave);
        EXPECT_EQ(files.result(), CParamFileIODlg::kSaved);
    });
    Click(file);
    EXPECT_EQ(folderSeen, std::string(folders.userFolder.Text()) + "Env\\");
    const std::string mine = DataFile("Mine.VGR");
    EXPECT_NE(Utf8(mine).find("Description=ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0"), std::string::npos);
    EXPECT_EQ(mine.find("System"), std::string::npos);
    EXPECT_NE(mine.find("SecNum=2"), std::string::npos);

    // Files of other kinds are listed after the editor's own and greyed.
    const auto env = root_ / "data" / "Env";
    std::ofstream(env / "four.VGR", std::ios::binary) << GradationText({{0, 0, 0, 0}});
    std::ofstream(env / "mixed.VGR", std::ios::binary) << GradationText({{0, 0, 0, 0}, {1, 2, 5, 5}});
    std::ofstream(env / "bad.VGR", std::ios::binary) << mine.substr(0, mine.size() / 2);
    VQ::TwoColourEditorState().list.list[0].param1 = 5;
    OnFileDialog([&](CParamFileIODlg& files) {
        EXPECT_EQ(files.Titles(), (std::vector<std::string>{"MINE", "FOUR", "MIXED"}));
        EXPECT_EQ(Utf8All(files.Labels()), (std::vector<std::string>{"2色円", "4色", "混在ﾀｲﾌﾟ"}));
        files.Names()->showPopup();
        GrabAndSave(*files.Names()->view(), "gradation2_file_list");
        files.Names()->hidePopup();
        GrabAndSave(files, "gradation2_file_dialog");
        // Four colours cannot be loaded here, a damaged file not at all.
        NameAndPress(files, "four", CParamFileIODlg::kLoad);
        EXPECT_TRUE(files.isVisible());
        NameAndPress(files, "bad", CParamFileIODlg::kLoad);
        EXPECT_TRUE(files.isVisible());
        files.OnLoad(false);
        EXPECT_EQ(files.result(), CParamFileIODlg::kFailed);
    });
    Click(file);
    ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), "ﾌｧｲﾙの読み込みに失敗しました");
    EXPECT_EQ(VQ::TwoColourEditorState().list.list[0].param1, 5);

    // A file of four-colour gradations only, forced: the editor's own message, list kept.
    OnFileDialog([&](CParamFileIODlg& files) {
        files.Names()->setEditText("four");
        files.OnLoad(false);
    });
    Click(file);
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[0].text),
              "指定されたﾌｧｲﾙには2色ｸﾞﾗﾃﾞｰｼｮﾝ：円ﾃﾞｰﾀが\n1つも存在しません。読み込みを中止します。");
    EXPECT_EQ(VQ::TwoColourEditorState().list.list[0].param1, 5);

    // The saved list loaded back replaces the list and its list file.
    dialog.ScrollListTo(5);
    OnFileDialog([&](CParamFileIODlg& files) { NameAndPress(files, "mine", CParamFileIODlg::kLoad); });
    Click(file);
    const auto& list = VQ::TwoColourEditorState().list.list;
    EXPECT_EQ(list[0].param1, 30);
    EXPECT_EQ(list[1].param1, -30);
    EXPECT_EQ(list.Count(), 100);
    EXPECT_EQ(dialog.FirstRow(), 0);
    EXPECT_NE(DataFile("Grad2Circle.VGR").find("Key0002=30"), std::string::npos);
    const QImage image = GrabAndSave(dialog, "gradation2_file_loaded");
    QWidget* listView = Control<QWidget>(dialog, GradationDlgBase::kList);
    EXPECT_NE(At(image, listView, {16, 16}), 0xFFFFFFu);  // entry 0 drawn again
    EXPECT_EQ(host.CallsOf("YesNoBox").size(), 0u);
}

TEST_F(GradationDlgTest, FourColourFileButtonRoundTrip) {
    const std::vector<int> redYellow{0, 0, 0, 0, 65535, 0, 0, 65535, 0, 65535, 65535, 0, 65535, 0,
                                     0, 0, 65535, 65535, 0, 65535, 65535, 65535, 65535, 0};
    InstallList("Grad4.VGR", GradationText({redYellow, {1, 0, 1, 1}}));
    ToolGradation4Dlg dialog;
    dialog.SetFolders(folders);
    Open(dialog);
    EXPECT_EQ(host.CallsOf("InfoBox").size(), 1u);  // the start-up load skipped the two-colour entry
    QPushButton* file = Control<QPushButton>(dialog, GradationDlgBase::kFile);
    OnFileDialog([&](CParamFileIODlg& files) { NameAndPress(files, "corners", CParamFileIODlg::kSave); });
    Click(file);
    ASSERT_FALSE(DataFile("corners.VGR").empty());

    dialog.DeleteSelectedEntry();
    EXPECT_FALSE(VQ::FourColourEditorState().list.list[0].inUse);
    OnFileDialog([&](CParamFileIODlg& files) {
        EXPECT_EQ(CParamFileIODlg::CurrentLabel(), platform::Utf8ToCp932("4色"));
        // The list file written by the delete is no system file here.
        EXPECT_EQ(files.Titles(), (std::vector<std::string>{"CORNERS", "GRAD4"}));
        NameAndPress(files, "corners", CParamFileIODlg::kLoad);
    });
    Click(file);
    const auto& entry = VQ::FourColourEditorState().list.list[0];
    EXPECT_TRUE(entry.inUse);
    ASSERT_EQ(entry.stops.Count(), 4);
    EXPECT_EQ(entry.stops[1].green, 65535);
    // This editor leaves its list file to the next register or delete.
    EXPECT_NE(DataFile("Grad4.VGR").find("SecNum=0"), std::string::npos);
}

}  // namespace gradation_dlgs_test
