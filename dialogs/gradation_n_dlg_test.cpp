// The multi-colour gradation editor through its real widgets: what it shows
// on opening, stops added, dragged, recoloured and deleted with the mouse,
// the angle typed and dragged, the list clicked, registered into and
// scrolled, palette mode, and what OK and Cancel hand back. Grabs go to the
// test's build folder ("grabs/").
#include "dialogs/gradation_n_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/dialog_support.h"
#include "dialogs/testing/dialogs_test_env.h"
#include "ui/controls/custom_slider.h"
#include "ui/testing/control_events.h"
#include "engine/layers/tree/fbitmap.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/param_file_dlg.h"

namespace gradation_n_dlg_test {

using namespace dialogs_testing;
using VQ::GradColor16;
using VQ::GradDefinition;

GradColor16 g_chosen{0, 65535, 0};
bool g_chooserAnswer = true;
std::vector<GradColor16> g_offered;
bool TestChooser(GradColor16& colour, QWidget*) {
    g_offered.push_back(colour);
    if (g_chooserAnswer) colour = g_chosen;
    return g_chooserAnswer;
}

std::vector<VQ::GradationNModel::Message> g_boxes;
bool TestBox(QWidget*, VQ::GradationNModel::Message m) {
    g_boxes.push_back(m);
    return true;
}

// Records the menu's items and their state, then picks the wanted one.
struct MenuSeen {
    QString text;
    bool enabled;
};
std::vector<MenuSeen> g_menuSeen;
int g_menuPick = -1;  // the data id to choose; -1 closes the menu
QAction* TestMenu(QMenu& menu, QPoint) {
    QAction* chosen = nullptr;
    for (QAction* a : menu.actions()) {
        g_menuSeen.push_back({a->text(), a->isEnabled()});
        if (a->data().toInt() == g_menuPick && a->isEnabled()) chosen = a;
    }
    return chosen;
}

QImage Grab(QWidget& w, const char* name) {
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    QDir().mkpath(QCoreApplication::applicationDirPath() + "/grabs");
    image.save(QCoreApplication::applicationDirPath() + "/grabs/" + name + ".png");
    return image;
}

// The channel that stands out of 0xRRGGBB, '?' for none.
char Mostly(unsigned rgb) {
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    if (r > 160 && g < 100 && b < 100) return 'r';
    if (g > 160 && r < 100 && b < 100) return 'g';
    if (b > 160 && r < 100 && g < 100) return 'b';
    return '?';
}

VQ::GradStop Stop(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::int32_t position) {
    VQ::GradStop s = VQ::MakeGradStop(r, g, b);
    s.position = position;
    return s;
}

class GradationNDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        root_ = std::filesystem::temp_directory_path() /
                (std::string("gradation_n_dlg_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "program" / "Env");
        std::filesystem::create_directories(root_ / "data" / "Env");
        folders.programFolder = VQ::String((platform::ToSystemPath((root_ / "program").string()) + "\\").c_str());
        folders.userFolder = VQ::String((platform::ToSystemPath((root_ / "data").string()) + "\\").c_str());
        VQ::GradationNState() = {};
        SetGradationNColourChooser(&TestChooser);
        SetGradationNMessageBox(&TestBox);
        SetGradationNMenuRunner(&TestMenu);
        g_offered.clear();
        g_boxes.clear();
        g_menuSeen.clear();
        g_menuPick = -1;
        g_chooserAnswer = true;
        // Three registered gradations: red-green-blue turned 0, 45 and 90 degrees.
        for (int angle : {0, 45, 90}) {
            GradDefinition d;
            d.angle = angle;
            d.stops.Add(Stop(65535, 0, 0, 0));
            d.stops.Add(Stop(0, 65535, 0, 500));
            d.stops.Add(Stop(0, 0, 65535, 1000));
            presets.push_back(d);
        }
        current = presets[0];
    }
    void TearDown() override {
        SetGradationNColourChooser(nullptr);
        SetGradationNMessageBox(nullptr);
        SetGradationNMenuRunner(nullptr);
        std::filesystem::remove_all(root_);
        DialogTest::TearDown();
    }
    // As the insert command sets it up.
    void Setup(ToolGradationNDlg& dialog) {
        dialog.Model().documentWidth = 600;
        dialog.Model().documentHeight = 300;
        dialog.SetFolders(folders);
        dialog.SetGradationList(-1, &current, &presets);
    }
    static QPoint InDialog(QWidget* control, QPoint at) { return control->mapTo(control->window(), at); }
    static unsigned At(const QImage& image, QWidget* control, QPoint at) {
        return PixelAt(image, InDialog(control, at));
    }
    static QPoint MarkerAt(ToolGradationNDlg& dialog, std::int32_t position) {
        return {dialog.StopBar().MarkerCentre(position), dialog.StopBar().top - 20};
    }

    std::filesystem::path root_;
    VQ::FolderPair folders;
    std::vector<GradDefinition> presets;
    GradDefinition current;
};

TEST_F(GradationNDlgTest, OpensOnTheCurrentGradation) {
    ToolGradationNDlg dialog;
    Setup(dialog);
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("複数色ｸﾞﾗﾃﾞｰｼｮﾝ"));
    EXPECT_EQ(Control<QPushButton>(dialog, ToolGradationNDlg::kReset)->text(), QString::fromUtf8("初期値"));
    EXPECT_EQ(Control<QPushButton>(dialog, ToolGradationNDlg::kFile)->text(), QString::fromUtf8("ﾌｧｲﾙ..."));
    for (int id : {ToolGradationNDlg::kFile, ToolGradationNDlg::kRegister, ToolGradationNDlg::kShowDocSize})
        EXPECT_TRUE(Control<QWidget>(dialog, id)->isVisible()) << id;
    EXPECT_EQ(Control<QLineEdit>(dialog, ToolGradationNDlg::kAngleEdit)->text(), "0");
    EXPECT_EQ(Control<QScrollBar>(dialog, ToolGradationNDlg::kListScroll)->maximum(), 20);
    EXPECT_EQ(dialog.GetSelectedIndex(), -1);

    const QImage image = Grab(dialog, "gradation_n_open");
    // The preview runs red, green, blue from left to right.
    QWidget* preview = Control<QWidget>(dialog, ToolGradationNDlg::kPreview);
    EXPECT_EQ(At(image, preview, {1, 100}), 0xFF0000u);
    EXPECT_EQ(Mostly(At(image, preview, {1 + 110, 100})), 'g');
    EXPECT_EQ(At(image, preview, {1 + 219, 100}), 0x0000FFu);
    // The stop bar under its three markers, each filled with its colour.
    QWidget* bar = Control<QWidget>(dialog, ToolGradationNDlg::kStopBar);
    EXPECT_EQ(At(image, bar, {dialog.StopBar().left + 1, dialog.StopBar().top + 5}), 0xFF0000u);
    EXPECT_EQ(At(image, bar, MarkerAt(dialog, 0)), 0xFF0000u);
    EXPECT_EQ(At(image, bar, MarkerAt(dialog, 500)), 0x00FF00u);
    EXPECT_EQ(At(image, bar, MarkerAt(dialog, 1000)), 0x0000FFu);
    // The list: the first three thumbnails drawn, the fourth white; the 90
    // degree one runs red at the top to blue at the bottom.
    QWidget* list = Control<QWidget>(dialog, ToolGradationNDlg::kList);
    EXPECT_EQ(Mostly(At(image, list, {3, 16})), 'r');
    EXPECT_EQ(Mostly(At(image, list, {64 + 16, 3})), 'r');
    EXPECT_EQ(Mostly(At(image, list, {64 + 16, 31})), 'b');
    EXPECT_EQ(At(image, list, {96 + 16, 16}), 0xFFFFFFu);
}

TEST_F(GradationNDlgTest, StopsWithTheMouse) {
    ToolGradationNDlg dialog;
    Setup(dialog);
    Open(dialog);
    QWidget* bar = Control<QWidget>(dialog, ToolGradationNDlg::kStopBar);
    const VQ::StopBarGeometry& g = dialog.StopBar();
    VQ::GradationNModel& model = dialog.Model();

    // A click on the bar at a quarter adds a stop there, offered the colour
    // under the pointer and given the chosen green.
    const QPoint quarter(g.left + 1 + g.InnerWidth() / 4, g.top + 8);
    QTest::mouseClick(bar, Qt::LeftButton, {}, quarter);
    ASSERT_EQ(model.stops.Count(), 4);
    EXPECT_EQ(model.stops[1].position, g.PositionAt(quarter.x()));
    ASSERT_EQ(g_offered.size(), 1u);
    EXPECT_GT(g_offered[0].red, 20000);  // between red and green
    EXPECT_GT(g_offered[0].green, 20000);
    // Pressed on the bar, released off it: nothing.
    QTest::mousePress(bar, Qt::LeftButton, {}, quarter);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, {quarter.x(), 2});
    EXPECT_EQ(model.stops.Count(), 4);

    // The hovered marker grows; dragging the red stop past the new one
    // reorders them, and the release draws the preview at full size.
    QTest::mouseMove(bar, MarkerAt(dialog, 0));
    const QImage hovered = Grab(dialog, "gradation_n_hover");
    EXPECT_EQ(At(hovered, bar, {g.MarkerCentre(0) - 12, g.top - 32}), 0xFFFFFFu);  // the large frame
    QTest::mousePress(bar, Qt::LeftButton, {}, MarkerAt(dialog, 0));
    QTest::mouseMove(bar, {g.MarkerCentre(400), g.top - 20});
    const int rendersBefore = model.previewRenders;
    QTest::mouseRelease(bar, Qt::LeftButton, {}, {g.MarkerCentre(400), g.top - 20});
    EXPECT_EQ(model.stops[0].green, 65535);  // the added stop comes first now
    EXPECT_EQ(model.stops[1].red, 65535);
    EXPECT_EQ(g_offered.size(), 1u);  // a drag picks no colour
    EXPECT_GT(model.previewRenders, rendersBefore);
    Grab(dialog, "gradation_n_dragged");

    // A click on a marker without moving recolours that stop.
    g_chosen = {65535, 65535, 0};
    QTest::mouseMove(bar, MarkerAt(dialog, 1000));
    QTest::mouseClick(bar, Qt::LeftButton, {}, MarkerAt(dialog, 1000));
    EXPECT_EQ(model.stops[3].green, 65535);
    EXPECT_EQ(model.stops[3].red, 65535);

    // The stop menu deletes down to two stops; then its item is greyed.
    g_menuPick = ToolGradationNDlg::kMenuDeleteStop;
    for (int n = 4; n > 2; --n) {
        const QPoint last = MarkerAt(dialog, model.stops[n - 1].position);
        QTest::mouseMove(bar, last);
        QTest::mouseClick(bar, Qt::RightButton, {}, last);
        EXPECT_EQ(model.stops.Count(), n - 1);
    }
    g_menuSeen.clear();
    QTest::mouseMove(bar, MarkerAt(dialog, model.stops[0].position));
    QTest::mouseClick(bar, Qt::RightButton, {}, MarkerAt(dialog, model.stops[0].position));
    ASSERT_EQ(g_menuSeen.size(), 1u);
    EXPECT_EQ(g_menuSeen[0].text, QString::fromUtf8("色を削除する"));
    EXPECT_FALSE(g_menuSeen[0].enabled);
    EXPECT_EQ(model.stops.Count(), 2);

    // The colour buttons: reverse swaps the two colours.
    const GradColor16 first = model.StopColour(0), last = model.StopColour(1);
    QTest::mouseClick(Control<QToolButton>(dialog, ToolGradationNDlg::kReverse), Qt::LeftButton);
    EXPECT_EQ(model.StopColour(0), last);
    EXPECT_EQ(model.StopColour(1), first);
    Grab(dialog, "gradation_n_two_stops");
}

TEST_F(GradationNDlgTest, AngleTypedAndDragged) {
    ToolGradationNDlg dialog;
    Setup(dialog);
    Open(dialog);
    auto* edit = Control<QLineEdit>(dialog, ToolGradationNDlg::kAngleEdit);
    auto* slider = Control<FCustomSimpleSlider>(dialog, ToolGradationNDlg::kAngleSlider);
    Type(edit, "200");
    EXPECT_EQ(dialog.Model().current.param1, 179);
    EXPECT_EQ(slider->value[0], 179);
    Type(edit, "-");
    EXPECT_EQ(dialog.Model().current.param1, 0);
    EXPECT_EQ(slider->value[0], 0);

    // Dragging draws in 4 x 4 blocks; the release draws every pixel.
    const auto layout = slider->ComputeLayout();
    const int y = layout.inner.top + 3;
    ui_testing::Press(slider, {slider->ValueToPos(layout, 0), y});
    ui_testing::Move(slider, {slider->ValueToPos(layout, 90), y});
    EXPECT_NEAR(slider->value[0], 90, 3);
    EXPECT_EQ(edit->text(), dialogs::IntText(slider->value[0]));
    EXPECT_EQ(dialog.Model().current.previewStep, 4);
    const QImage coarse = dialog.Model().Preview();
    EXPECT_EQ(coarse.pixel(0, 0), coarse.pixel(3, 3));
    ui_testing::Release(slider, {slider->ValueToPos(layout, 90), y});
    EXPECT_EQ(dialog.Model().current.previewStep, 1);
    // Keys reach the value too: the last steps to exactly 90.
    while (slider->value[0] != 90) QTest::keyClick(slider, slider->value[0] < 90 ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_EQ(dialog.Model().current.param1, 90);
    // At 90 degrees the preview runs red at the top to blue at the bottom.
    const QImage image = Grab(dialog, "gradation_n_angle90");
    QWidget* preview = Control<QWidget>(dialog, ToolGradationNDlg::kPreview);
    EXPECT_EQ(Mostly(At(image, preview, {100, 1})), 'r');
    EXPECT_EQ(Mostly(At(image, preview, {100, 220})), 'b');

    // The label's frame: 600 x 300 is drawn full width, half height.
    QTest::mouseClick(Control<QCheckBox>(dialog, ToolGradationNDlg::kShowDocSize), Qt::LeftButton);
    EXPECT_EQ(VQ::GradationNState().showDocumentSize, 1);
    EXPECT_EQ(dialog.Model().DocumentFrame(), QRect(1, 1 + 55, 219, 109));
    Grab(dialog, "gradation_n_document_frame");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // every wait cursor taken back
}

TEST_F(GradationNDlgTest, ListClickedRegisteredAndScrolled) {
    ToolGradationNDlg dialog;
    Setup(dialog);
    Open(dialog);
    QWidget* list = Control<QWidget>(dialog, ToolGradationNDlg::kList);
    // The 45-degree entry taken into the editor.
    QTest::mouseClick(list, Qt::LeftButton, {}, {32 + 16, 16});
    EXPECT_EQ(dialog.GetSelectedIndex(), 1);
    EXPECT_EQ(Control<QLineEdit>(dialog, ToolGradationNDlg::kAngleEdit)->text(), "45");
    // An empty slot changes nothing.
    QTest::mouseClick(list, Qt::LeftButton, {}, {96 + 16, 16});
    EXPECT_EQ(dialog.GetSelectedIndex(), 1);
    const QImage selected = Grab(dialog, "gradation_n_selected");
    EXPECT_EQ(At(selected, list, {32 + 2 + 1, 3}), 0xFFFFFFu);  // the selection ring

    // The list menu: delete is offered for a registered entry.
    g_menuPick = ToolGradationNDlg::kMenuDelete;
    QTest::mouseClick(list, Qt::RightButton, {}, {10, 10});
    ASSERT_EQ(g_menuSeen.size(), 2u);
    EXPECT_EQ(g_menuSeen[0].text, QString::fromUtf8("削除"));
    EXPECT_EQ(g_menuSeen[1].text, QString::fromUtf8("初期値に戻す"));
    EXPECT_FALSE(dialog.Model().list[2].inUse);  // three became two

    // Registering fills slot 2 again; scrolling moves the grid.
    QTest::mouseClick(Control<QToolButton>(dialog, ToolGradationNDlg::kRegister), Qt::LeftButton);
    EXPECT_EQ(dialog.GetSelectedIndex(), 2);
    auto* scroll = Control<QScrollBar>(dialog, ToolGradationNDlg::kListScroll);
    scroll->setValue(1);
    EXPECT_EQ(dialog.Model().scrollRow, 1);
    const QImage scrolled = Grab(dialog, "gradation_n_scrolled");
    EXPECT_EQ(At(scrolled, list, {10, 10}), 0xFFFFFFu);  // row 1 is empty
}

TEST_F(GradationNDlgTest, PaletteModeHidesTheInsertControls) {
    VQ::GradationNState().showDocumentSize = 1;
    ToolGradationNDlg dialog;
    dialog.Model().paletteMode = 1;
    dialog.Model().slotCount = 48;
    dialog.SetFolders(folders);  // the palette gives none; the test keeps its files to itself
    dialog.SetGradationList(2, &current, &presets);
    Open(dialog);
    for (int id : {ToolGradationNDlg::kFile, ToolGradationNDlg::kRegister, ToolGradationNDlg::kShowDocSize})
        EXPECT_FALSE(Control<QWidget>(dialog, id)->isVisible()) << id;
    EXPECT_EQ(Control<QScrollBar>(dialog, ToolGradationNDlg::kListScroll)->maximum(), 7);
    EXPECT_TRUE(dialog.Model().DocumentFrame().isNull());
    EXPECT_EQ(dialog.GetSelectedIndex(), 2);
    EXPECT_EQ(dialog.Model().list.Count(), 49);
    EXPECT_EQ(dialog.Model().current.param1, 90);  // the selected entry, whole
    EXPECT_EQ(dialog.Model().list[2].param1, 90);
    g_menuPick = ToolGradationNDlg::kMenuDelete;
    QTest::mouseClick(Control<QWidget>(dialog, ToolGradationNDlg::kList), Qt::RightButton, {}, {10, 10});
    EXPECT_TRUE(g_menuSeen.empty());  // no list menu in the palette
    Grab(dialog, "gradation_n_palette");
}

TEST_F(GradationNDlgTest, OkWritesBackCancelDoesNot) {
    {
        ToolGradationNDlg dialog;
        Setup(dialog);
        Open(dialog);
        QTest::mouseClick(Control<QWidget>(dialog, ToolGradationNDlg::kList), Qt::LeftButton, {}, {64 + 16, 16});
        Type(Control<QLineEdit>(dialog, ToolGradationNDlg::kAngleEdit), "-30");
        QTest::mouseClick(Control<QPushButton>(dialog, 2), Qt::LeftButton);
        EXPECT_EQ(dialog.GetSelectedIndex(), -1);
    }
    EXPECT_EQ(presets[2].angle, 90);
    EXPECT_EQ(current.angle, 0);

    ToolGradationNDlg dialog;
    Setup(dialog);
    Open(dialog);
    QTest::mouseClick(Control<QWidget>(dialog, ToolGradationNDlg::kList), Qt::LeftButton, {}, {64 + 16, 16});
    Type(Control<QLineEdit>(dialog, ToolGradationNDlg::kAngleEdit), "-30");
    QTest::mouseClick(Control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(presets[2].angle, -30);
    EXPECT_EQ(current.angle, -30);
    EXPECT_EQ(current.stops.Count(), 3);

    // After OK the renderer holds kind 10 and the edited angle; the picture
    // is a square as large as the label's larger side, centred on it.
    EXPECT_EQ(dialog.Gradation().kind, 10);
    EXPECT_EQ(dialog.Gradation().param1, -30);
    std::unique_ptr<VQ::FBitmap> picture(dialog.RenderOutput());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 600);
    EXPECT_EQ(picture->height, 600);
}

TEST_F(GradationNDlgTest, FileButtonSavesAndLoadsAList) {
    ToolGradationNDlg dialog;
    Setup(dialog);
    Open(dialog);
    auto* file = Control<QPushButton>(dialog, ToolGradationNDlg::kFile);
    std::string folderSeen;
    OnFileDialog([&](CParamFileIODlg& files) {
        folderSeen = files.folder;
        EXPECT_EQ(files.extension, ".VGR");
        EXPECT_TRUE(files.Titles().empty());  // the list file is hidden
        NameAndPress(files, "Three", CParamFileIODlg::kSave);
    });
    QTest::mouseClick(file, Qt::LeftButton);
    EXPECT_EQ(folderSeen, std::string(folders.userFolder.Text()) + "Env\\");
    const auto env = root_ / "data" / "Env";
    ASSERT_TRUE(std::filesystem::exists(env / "Three.VGR"));

    // Two deleted, then the saved three loaded again; the current entry stays last and selected.
    g_menuPick = ToolGradationNDlg::kMenuDelete;
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(Control<QWidget>(dialog, ToolGradationNDlg::kList), Qt::LeftButton, {}, {16, 16});
        QTest::mouseClick(Control<QWidget>(dialog, ToolGradationNDlg::kList), Qt::RightButton, {}, {16, 16});
    }
    EXPECT_FALSE(dialog.Model().list[1].inUse);

    // A damaged copy is not listed and a forced load is refused; a file of
    // two-colour gradations only gives the editor's own message.
    std::string whole;
    {
        std::ifstream in(env / "Three.VGR", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(env / "cut.VGR", std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
    std::ofstream(env / "two.VGR", std::ios::binary)
        << "[Header]\r\nDescription=" << platform::Utf8ToCp932("ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0")
        << "\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=4\r\nCheck=0000\r\nKey0000=1\r\nKey0001=0\r\nKey0002=0\r\nKey0003=0\r\n";
    OnFileDialog([&](CParamFileIODlg& files) {
        EXPECT_EQ(files.Titles(), (std::vector<std::string>{"THREE", "TWO"}));
        GrabAndSave(files, "gradation_n_file_dialog");
        files.Names()->setEditText("cut");
        EXPECT_FALSE(files.Button(CParamFileIODlg::kLoad)->isEnabled());
        files.OnLoad(false);
    });
    QTest::mouseClick(file, Qt::LeftButton);
    ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), "ﾌｧｲﾙの読み込みに失敗しました");
    OnFileDialog([&](CParamFileIODlg& files) {
        files.Names()->setEditText("two");
        files.OnLoad(false);
    });
    QTest::mouseClick(file, Qt::LeftButton);
    EXPECT_EQ(g_boxes, (std::vector<VQ::GradationNModel::Message>{VQ::GradationNModel::Message::NoData}));
    EXPECT_FALSE(dialog.Model().list[1].inUse);
    g_boxes.clear();

    OnFileDialog([&](CParamFileIODlg& files) { NameAndPress(files, "three", CParamFileIODlg::kLoad); });
    QTest::mouseClick(file, Qt::LeftButton);
    EXPECT_TRUE(dialog.Model().list[2].inUse);
    EXPECT_EQ(dialog.Model().list[2].param1, 90);
    EXPECT_EQ(dialog.GetSelectedIndex(), -1);
    EXPECT_TRUE(g_boxes.empty());
    const QImage image = Grab(dialog, "gradation_n_loaded");
    EXPECT_EQ(Mostly(At(image, Control<QWidget>(dialog, ToolGradationNDlg::kList), {64 + 16, 3})), 'r');
}

}  // namespace gradation_n_dlg_test
