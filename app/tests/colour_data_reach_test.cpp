// Colour data reached through the real main window: Insert > 3D text's
// surface colour chosen in the program's colour dialog (the pointer resting
// on a grid colour shows its detail first) and drawn by the 3D text; the 3D
// text's parameter-file dialog refusing names that lead out of its folder.
#include <QCursor>
#include <QWindow>
#include <QPushButton>
#include <QTest>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/commands/text3d_ids.h"
#include "dialogs/text3d_dlg.h"
#include "dialogs/text3d_settings.h"
#include "generators/folder_pair.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/new_colour_dlg.h"
#include "palettes/colours/popup_colour_dlg.h"
#include "platform/win_path.h"
#include "ui/param_file_dlg.h"

namespace colour_data_reach_test {

using namespace app_testing;

void Save(const QImage& image, const char* name) {
    const QString out = QString::fromLatin1(APP_TEST_OUTPUT_DIR) + "/" + QString::fromLatin1(name);
    EXPECT_TRUE(image.save(out, "PNG")) << name;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pixels whose one channel stands above both others by more than 40.
struct Dominant {
    int red = 0, green = 0, blue = 0;
};
Dominant CountDominant(const QImage& image) {
    Dominant d;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            d.red += r > g + 40 && r > b + 40;
            d.green += g > r + 40 && g > b + 40;
            d.blue += b > r + 40 && b > g + 40;
        }
    return d;
}

QPushButton* Button(QWidget& dialog, int id) { return dialog.findChild<QPushButton*>(QString::number(id)); }

class ColourDataReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Render();
    }
    void TearDown() override {
        QCursor::setPos(0, 0);
        ShellTest::TearDown();
    }
};

TEST_F(ColourDataReach, Text3DSurfaceColourComesFromTheColourDialog) {
    constexpr int kEntry = 2;  // green in the default colours
    VQ::WRGBColor sample;
    bool detailShown = false, detailGone = false, chose = false;
    WhenModal<CColorChoice>([&](CColorChoice& d) {
        CcColorSampleList* grid = d.Grid();
        ASSERT_NE(grid->Data(), nullptr);
        sample = grid->Data()->GetSample(kEntry)->GetDrawRGB();
        // The pointer rests on the entry: its detail pops up beside it. A
        // failed wait still goes on to close the dialog.
        [&] {
            const QPoint at = grid->CellRect(kEntry).center();
            // The offscreen pointer's own move goes to the first window under
            // it; the dialog's window is told of it as the system would.
            QCursor::setPos(grid->mapToGlobal(at));
            QTest::mouseMove(d.windowHandle(), grid->mapTo(&d, at));
            QTRY_VERIFY_WITH_TIMEOUT(grid->Popup() != nullptr, 30000);
            CPopupColorDlg* popup = grid->Popup();
            EXPECT_TRUE(popup->isVisible());
            EXPECT_EQ(popup->Shown().draw.g, sample.green);
            const QImage detail = popup->grab().toImage();
            Save(detail, "colour_data_detail_popup.png");
            EXPECT_EQ(detail.pixel(10, 10), qRgb(sample.red >> 8, sample.green >> 8, sample.blue >> 8));
            Save(d.grab().toImage(), "colour_data_colour_dialog.png");
            detailShown = true;
            // The pointer moves off the grid: the detail goes.
            QCursor::setPos(d.mapToGlobal(QPoint(4, 4)));
            QTest::mouseMove(d.windowHandle(), QPoint(4, 4));
            QTRY_VERIFY_WITH_TIMEOUT(grid->Popup() == nullptr, 30000);
            detailGone = true;
        }();
        const QPoint at = grid->CellRect(kEntry).center();
        QTest::mousePress(grid, Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, at);
        chose = true;
        QPushButton* ok = nullptr;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "OK") ok = b;
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    Dominant preview;
    WhenModal<Tool3DStringDlg>([&](Tool3DStringDlg& d) {
        // A failed check inside still ends the dialog.
        bool finished = false;
        [&] {
        ASSERT_EQ(d.Page(), 0);
        // Opened on the default red surface.
        const QRgb before = d.ThumbnailImage().pixel(60, 45);
        QTest::mouseClick(Button(d, Tool3DStringDlg::kColour), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(chose, 30000);
        EXPECT_EQ(VQ::Current3DStringData.surfaceMode, 1);
        EXPECT_EQ(VQ::Current3DStringData.surfaceColor[0], sample.red);
        EXPECT_EQ(VQ::Current3DStringData.surfaceColor[1], sample.green);
        EXPECT_EQ(VQ::Current3DStringData.surfaceColor[2], sample.blue);
        const QRgb after = d.ThumbnailImage().pixel(60, 45);
        EXPECT_NE(after, before);
        EXPECT_EQ(after & 0xFFFFFF, qRgb(sample.red >> 8, sample.green >> 8, sample.blue >> 8) & 0xFFFFFF);
        Save(d.grab().toImage(), "colour_data_text3d_first_page.png");
        QTest::mouseClick(Button(d, Tool3DStringDlg::kNext), Qt::LeftButton);
        ASSERT_EQ(d.Page(), 1);
        preview = CountDominant(d.PreviewImage());
        Save(d.grab().toImage(), "colour_data_text3d_preview.png");
        finished = true;
        QTest::mouseClick(Button(d, Tool3DStringDlg::kNext), Qt::LeftButton);
        }();
        if (!finished) d.reject();
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsert3DText));
    EXPECT_TRUE(detailShown);
    EXPECT_TRUE(detailGone);
    // The shaded letters take the chosen green, none the old red.
    EXPECT_GT(preview.green, 200);
    EXPECT_EQ(preview.red, 0);
    Render();
    const QImage view = GrabView();
    Save(view, "colour_data_text3d_inserted.png");
    const Dominant inserted = CountDominant(view);
    EXPECT_GT(inserted.green, 100);
}

// The list shows a link whose file lies outside; choosing it, or typing a
// name with "..", reads, writes and deletes nothing there.
TEST_F(ColourDataReach, Text3DParameterFilesStayInTheirFolder) {
    // The 3D text's files live in the data folder's Env.
    const std::optional<std::string> real = platform::ToRealPath(std::string(VQ::CurrentFolderPair().userFolder.Text()) + "Env");
    ASSERT_TRUE(real.has_value());
    const std::filesystem::path folder = *real;
    std::filesystem::create_directories(folder);
    const std::filesystem::path secret = Root() / "secret.V3S", outside = folder.parent_path() / "outside.V3S";
    VQ::Tool3DStringData data;
    data.CopyFrom(VQ::Current3DStringData);
    data.turn = 77;
    const std::string secretBytes = VQ::WriteText3DParamFile(data);
    std::ofstream(secret, std::ios::binary) << secretBytes;
    std::ofstream(outside, std::ios::binary) << secretBytes;
    data.turn = -12;
    std::ofstream(folder / "mine.V3S", std::ios::binary) << VQ::WriteText3DParamFile(data);
    std::filesystem::create_symlink(secret, folder / "link.V3S");

    std::vector<std::string> infos;
    bool loadedInside = false;
    WhenModal<CParamFileIODlg>([&](CParamFileIODlg& files) {
        bool finished = false;
        [&] {
        EXPECT_GE(files.Names()->findText("LINK"), 0);
        EXPECT_GE(files.Names()->findText("MINE"), 0);
        Save(files.grab().toImage(), "colour_data_param_file_dialog.png");

        auto type = [&](const char* name) {
            files.Names()->setEditText(QString());
            QTest::keyClicks(files.Names()->lineEdit(), name);
        };
        auto press = [&](int id) {
            host.calls.clear();
            QTest::mouseClick(files.Button(id), Qt::LeftButton);
            EXPECT_TRUE(files.isVisible()) << id;
            for (const auto& call : host.CallsOf("InfoBox")) infos.push_back(Utf8(call.text));
            EXPECT_TRUE(host.CallsOf("YesNoBox").empty()) << id;
        };
        // The link, chosen from the list: every button says the file is not there.
        for (int id : {CParamFileIODlg::kLoad, CParamFileIODlg::kDelete, CParamFileIODlg::kSave}) {
            const int row = files.Names()->findText("LINK");
            ASSERT_GE(row, 0);
            files.Names()->setCurrentIndex(row);
            emit files.Names()->activated(row);
            ASSERT_TRUE(files.Button(id)->isEnabled()) << id;
            press(id);
        }
        EXPECT_EQ(infos, std::vector<std::string>(3, "ﾌｧｲﾙが見つかりません"));
        // Typed names leading up: not listed, so only saving is offered, and
        // saving refuses the separators.
        for (const char* name : {"..\\outside", "../outside", "..\\..\\secret"}) {
            type(name);
            EXPECT_FALSE(files.Button(CParamFileIODlg::kLoad)->isEnabled()) << name;
            EXPECT_FALSE(files.Button(CParamFileIODlg::kDelete)->isEnabled()) << name;
            host.calls.clear();
            QTest::mouseClick(files.Button(CParamFileIODlg::kSave), Qt::LeftButton);
            EXPECT_TRUE(files.isVisible()) << name;
            EXPECT_EQ(host.CallsOf("ErrorBox").size(), 1u) << name;
            EXPECT_TRUE(host.CallsOf("YesNoBox").empty()) << name;
        }
        // A name in the folder still loads.
        type("mine");
        finished = true;
        QTest::mouseClick(files.Button(CParamFileIODlg::kLoad), Qt::LeftButton);
        loadedInside = true;
        }();
        if (!finished) files.reject();
    });
    WhenModal<Tool3DStringDlg>([&](Tool3DStringDlg& d) {
        QTest::mouseClick(Button(d, Tool3DStringDlg::kNext), Qt::LeftButton);
        ASSERT_EQ(d.Page(), 1);
        QTest::mouseClick(Button(d, Tool3DStringDlg::kFile), Qt::LeftButton);
        EXPECT_TRUE(loadedInside);
        EXPECT_EQ(VQ::Current3DStringData.turn, -12);
        Save(d.grab().toImage(), "colour_data_text3d_after_load.png");
        QTest::mouseClick(Button(d, 2), Qt::LeftButton);  // cancel
    });
    Frame().RunCommand(cmd::kInsert3DText);
    EXPECT_TRUE(loadedInside);
    EXPECT_EQ(ReadAll(secret), secretBytes);
    EXPECT_EQ(ReadAll(outside), secretBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.V3S"));
}

}  // namespace colour_data_reach_test
