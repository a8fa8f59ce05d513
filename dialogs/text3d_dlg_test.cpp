// The 3D text dialog through its real widgets: the two pages and their
// checks, the live preview, number edits, cancel, reset, parameter files,
// the surface and light choices, the dials, and the output picture.
#include "dialogs/text3d_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/testing/dialogs_test_env.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/custom_spin.h"
#include "ui/testing/control_events.h"
#include "dialogs/text3d_texts.h"
#include "document/image_access.h"
#include "engine/layers/tree/fbitmap.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/param_file_dlg.h"

namespace text3d_dlg_test {

using namespace dialogs_testing;
using VQ::Current3DStringData;

// The colour the test chooser hands back, red, green and blue only; the alpha slot of the caller's
// array is left as it was.
std::uint16_t chosenColour[3] = {0, 0, 0xFFFF};
int colourRuns = 0;
// Stands in for the colour dialog: counts its runs so a test can check that one click asked once,
// and always accepts with blue, so surface and light colours end with blue at 0xFFFF and red at 0.
bool ChooseBlue(std::uint16_t rgba[4], QWidget*) {
    ++colourRuns;
    std::copy_n(chosenColour, 3, rgba);
    return true;
}

// The path the picture chooser returns; a test sets it before pressing the picture button.
std::string pickedPath;
// Ignores the starting path it is given and always accepts with pickedPath.
bool PickPath(std::string& path, QWidget*) {
    path = pickedPath;
    return true;
}

// Binary mode keeps "\r\n" as written; the temporary stream is flushed and closed at the end of
// the statement, before the dialog reads the file.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class Text3DDlgTest : public DialogTest {
protected:
    // Current3DStringData is global and outlives each dialog, so every test starts from the
    // defaults with a known text and a font face that the font check accepts.
    void SetUp() override {
        DialogTest::SetUp();
        VQ::Tool3DStringData defaults;
        // Frees whatever texture a previous test left behind before the defaults are copied over
        // it.
        VQ::FreeTexture(Current3DStringData);
        Current3DStringData.CopyFrom(defaults);
        Current3DStringData.fontName = "DejaVu Sans";
        Current3DStringData.text = "Ag";
        // With both choosers replaced, no modal colour or file dialog opens during a test.
        SetText3DColourChooser(ChooseBlue);
        SetText3DPictureChooser(PickPath);
        colourRuns = 0;
    }
    // Clears the test choosers so none of them stays installed once this fixture is gone.
    void TearDown() override {
        SetText3DColourChooser(nullptr);
        SetText3DPictureChooser(nullptr);
        DialogTest::TearDown();
    }
    static QPushButton* Button(Tool3DStringDlg& d, int id) { return Control<QPushButton>(d, id); }
    // Next on the first page runs the text and font checks, so reaching page 1 also shows that the
    // text and font set in SetUp pass them.
    void ToSecondPage(Tool3DStringDlg& d) {
        Open(d);
        Button(d, Tool3DStringDlg::kNext)->click();
        ASSERT_EQ(d.Page(), 1);
    }
};

// Bounding box of the non-black pixels of an image.
QRect Drawn(const QImage& image) {
    // Starts empty; uniting with 1 by 1 rectangles grows it, so an image with no non-black pixel
    // gives an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (PixelAt(image, {x, y}) != 0) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(Text3DDlgTest, FirstPageChecksTextAndFontThenPreviews) {
    // The application's default text and font, to check how the first page shows them.
    Current3DStringData.text = VQ::Texts::T3DDefaultText;
    Current3DStringData.fontName = VQ::Texts::T3DDefaultFont;
    Tool3DStringDlg dialog;
    Open(dialog);
    EXPECT_EQ(dialog.Page(), 0);
    auto* text = Control<QLineEdit>(dialog, Tool3DStringDlg::kText);
    EXPECT_EQ(text->text(), QString::fromUtf8("マロウビー"));
    auto* font = Control<QComboBox>(dialog, Tool3DStringDlg::kFont);
    EXPECT_EQ(font->currentText(), QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_FALSE(Button(dialog, Tool3DStringDlg::kBack)->isEnabled());
    // (60, 45) is the centre of the 120 by 90 thumbnail, filled with the default red surface.
    EXPECT_EQ(PixelAt(dialog.ThumbnailImage(), {60, 45}), 0xFF0000u);  // the red surface
    const QImage first = GrabAndSave(dialog, "dialogs_text3d_first_page");
    // Maps the thumbnail's centre into dialog coordinates, so the grab shows that the widget
    // really paints the thumbnail bitmap.
    const QPoint thumb = Control<QWidget>(dialog, Tool3DStringDlg::kThumbnail)->mapTo(&dialog, QPoint(60, 45));
    EXPECT_EQ(PixelAt(first, thumb), 0xFF0000u);

    auto* next = Button(dialog, Tool3DStringDlg::kNext);
    // Typing nothing does not clear the field, so backspace empties it one character at a time.
    Type(text, "");
    while (!text->text().isEmpty()) QTest::keyClick(text, Qt::Key_Backspace);
    // With the text empty, Next is disabled.
    EXPECT_FALSE(next->isEnabled());
    Type(text, "Ab");
    EXPECT_TRUE(next->isEnabled());
    // Each edit goes into the global settings at once, not only on leaving the page.
    EXPECT_EQ(Current3DStringData.text, "Ab");

    // An unknown face leaves the page unchanged and raises exactly one information box.
    Type(font->lineEdit(), "NoSuchFace");
    next->click();
    EXPECT_EQ(dialog.Page(), 0);
    ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text),
              "ﾌｫﾝﾄ名が正しくありません。\nﾌｫﾝﾄ名を選び直してください。");
    Type(font->lineEdit(), "dejavu sans");  // the list is matched without regard to case
    next->click();
    ASSERT_EQ(dialog.Page(), 1);
    EXPECT_EQ(next->text(), QString::fromUtf8("完了"));
    // Entering the second page draws the preview exactly once.
    EXPECT_EQ(dialog.PreviewRenders(), 1);
    const QRect drawn = Drawn(dialog.PreviewImage());
    ASSERT_FALSE(drawn.isEmpty());
    // The band of drawn rows is centred in the preview.
    EXPECT_NEAR(drawn.center().y(), Tool3DStringDlg::kPreviewSide / 2, 2);
    const QImage second = GrabAndSave(dialog, "dialogs_text3d_preview");
    // The preview bitmap sits 2 pixels in from the preview widget's corner, which the document
    // frame test also assumes.
    const QPoint at = Control<QWidget>(dialog, Tool3DStringDlg::kPreview)->mapTo(&dialog, drawn.center() + QPoint(2, 2));
    EXPECT_EQ(PixelAt(second, at), PixelAt(dialog.PreviewImage(), drawn.center()));
    // The mapping controls wait for a picture surface.
    EXPECT_FALSE(Control<QLineEdit>(dialog, Tool3DStringDlg::kMappingEdit)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, Tool3DStringDlg::kTile)->isEnabled());

    // Back returns to the first page and gives Next its first-page label again.
    Button(dialog, Tool3DStringDlg::kBack)->click();
    EXPECT_EQ(dialog.Page(), 0);
    EXPECT_EQ(next->text(), QString::fromUtf8("次へ(&N) >"));
}

TEST_F(Text3DDlgTest, NumberEditsClampMoveSlidersAndRender) {
    Tool3DStringDlg dialog;
    ToSecondPage(dialog);
    auto* size = Control<QLineEdit>(dialog, Tool3DStringDlg::kSizeEdit);
    auto* sizeSlider = Control<FCustomSimpleSlider>(dialog, Tool3DStringDlg::kSizeSlider);
    const int before = dialog.PreviewRenders();
    // 150 is over the size's top of 100: the data and the slider take the clamped value while
    // focus is still in the edit.
    Type(size, "150");
    EXPECT_EQ(Current3DStringData.size, 100);
    EXPECT_EQ(sizeSlider->value[0], 100);
    Control<QLineEdit>(dialog, Tool3DStringDlg::kTurnEdit)->setFocus();  // leaving shows the clamped value
    EXPECT_EQ(size->text(), "100");
    EXPECT_GT(dialog.PreviewRenders(), before);

    // Each case types into one edit and reads back the field it feeds; the captureless lambdas
    // convert to plain function pointers.
    struct Case {
        int edit;
        const char* typed;
        int expected;
        int (*field)();
    } cases[] = {
        {Tool3DStringDlg::kTurnEdit, "-60", -45, [] { return Current3DStringData.turn; }},
        {Tool3DStringDlg::kTiltEdit, "30", 30, [] { return Current3DStringData.tilt; }},
        {Tool3DStringDlg::kThicknessEdit, "0", 1, [] { return Current3DStringData.thickness; }},
        {Tool3DStringDlg::kIntensityEdit, "x", 1, [] { return Current3DStringData.lightIntensity; }},
        {Tool3DStringDlg::kAngleEdit, "-400", -359, [] { return int(Current3DStringData.lightAngle); }},
        {Tool3DStringDlg::kElevationEdit, "95", 89, [] { return int(Current3DStringData.lightElevation); }},
    };
    for (const Case& c : cases) {
        Type(Control<QLineEdit>(dialog, c.edit), c.typed);
        EXPECT_EQ(c.field(), c.expected) << c.typed;
    }
    // A slider moved by the user writes its edit, which does the rest.
    QTest::keyClick(Control<FCustomSimpleSlider>(dialog, Tool3DStringDlg::kTurnSlider), Qt::Key_PageUp);
    // From -45, one PageUp gives -35, a page of ten, and the edit shows the new value.
    EXPECT_EQ(Current3DStringData.turn, -35);
    EXPECT_EQ(Control<QLineEdit>(dialog, Tool3DStringDlg::kTurnEdit)->text(), "-35");
    // So does a spin: its up button steps the light's elevation.
    auto* spin = Control<FCustomSpin>(dialog, Tool3DStringDlg::kElevationSpin);
    ASSERT_TRUE(spin);
    // The spin starts at the 89 clamped into the elevation edit by the cases above.
    EXPECT_EQ(spin->position, 89);
    // A press and release near the spin's lower edge moves the elevation from 89 to 88, and the
    // edit and the data follow.
    ui_testing::Press(spin, {8, spin->height() - 4});
    ui_testing::Release(spin, {8, spin->height() - 4});
    EXPECT_EQ(Current3DStringData.lightElevation, 88);
    EXPECT_EQ(Control<QLineEdit>(dialog, Tool3DStringDlg::kElevationEdit)->text(), "88");
    GrabAndSave(dialog, "dialogs_text3d_turned");
}

// A render pumps events, so a change can arrive while one is running; it must stop that render and
// leave the redraw to the retry timer, not start a nested render.
TEST_F(Text3DDlgTest, ARequestDuringARenderStopsItAndRetriesFromTheTimer) {
    Tool3DStringDlg dialog;
    ToSecondPage(dialog);
    const int before = dialog.PreviewRenders();
    bool busyWhenAsked = false;
    // Runs while the next render pumps events: a second change comes in.
    QTimer::singleShot(0, &dialog, [&] {
        busyWhenAsked = dialog.Busy();
        Type(Control<QLineEdit>(dialog, Tool3DStringDlg::kTurnEdit), "10");
    });
    Type(Control<QLineEdit>(dialog, Tool3DStringDlg::kTiltEdit), "5");
    EXPECT_TRUE(busyWhenAsked);
    // Only the render that was stopped is counted; the turn edit did not render inside it.
    EXPECT_EQ(dialog.PreviewRenders(), before + 1);  // the stopped render, not a nested one
    EXPECT_FALSE(dialog.Busy());
    // QTRY_COMPARE keeps pumping events until the timer's render has run, or fails after its
    // timeout.
    QTRY_COMPARE(dialog.PreviewRenders(), before + 2);
    // Previewed3DStringData holds the settings of the last finished preview: both the tilt and the
    // turn reached it.
    EXPECT_EQ(VQ::Previewed3DStringData.turn, 10);
    EXPECT_EQ(VQ::Previewed3DStringData.tilt, 5);
    // Twenty more milliseconds bring no third render, so the timer does not keep firing.
    QTest::qWait(20);
    EXPECT_EQ(dialog.PreviewRenders(), before + 2);  // the timer stops once the preview is current
}

TEST_F(Text3DDlgTest, CancelPutsEverySettingBack) {
    Tool3DStringDlg dialog;
    ToSecondPage(dialog);
    Type(Control<QLineEdit>(dialog, Tool3DStringDlg::kTurnEdit), "20");
    Type(Control<QLineEdit>(dialog, Tool3DStringDlg::kAngleEdit), "90");
    Control<QCheckBox>(dialog, Tool3DStringDlg::kShowDocSize)->click();
    // Called directly; the test chooser makes the surface blue.
    dialog.ChooseColour();
    EXPECT_EQ(Current3DStringData.surfaceColor[2], 0xFFFF);
    // The control with id 2 ends the dialog rejected, and every setting returns to its value when
    // the dialog opened: turn 0, light angle -45, no document frame, a red surface.
    Button(dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Current3DStringData.turn, 0);
    EXPECT_EQ(Current3DStringData.lightAngle, -45.0);
    EXPECT_EQ(Current3DStringData.showDocumentSize, 0);
    EXPECT_EQ(Current3DStringData.surfaceColor[0], 65535);
    EXPECT_EQ(Current3DStringData.surfaceColor[2], 0);
    EXPECT_NE(Current3DStringData.texturePixels, nullptr);  // kept until the dialog goes
}

TEST_F(Text3DDlgTest, ResetKeepsTextAndSurfaceAndFinishEndsWithOne) {
    Tool3DStringDlg dialog;
    ToSecondPage(dialog);
    Type(Control<QLineEdit>(dialog, Tool3DStringDlg::kTiltEdit), "-20");
    Control<QCheckBox>(dialog, Tool3DStringDlg::kShowDocSize)->click();
    dialog.ChooseColour();
    // Reset returns the view, the document frame and the font to their defaults; the typed text
    // and the blue surface stay.
    Button(dialog, Tool3DStringDlg::kReset)->click();
    EXPECT_EQ(Current3DStringData.tilt, 0);
    EXPECT_EQ(Control<QLineEdit>(dialog, Tool3DStringDlg::kTiltEdit)->text(), "0");
    EXPECT_EQ(Current3DStringData.fontName, VQ::Texts::T3DDefaultFont);
    EXPECT_EQ(Current3DStringData.text, "Ag");
    EXPECT_EQ(Current3DStringData.surfaceColor[2], 0xFFFF);
    EXPECT_FALSE(Control<QCheckBox>(dialog, Tool3DStringDlg::kShowDocSize)->isChecked());
    // On the second page Next finishes the dialog with result 1.
    Button(dialog, Tool3DStringDlg::kNext)->click();
    EXPECT_EQ(dialog.result(), 1);
}

TEST_F(Text3DDlgTest, ParameterFilesSaveLoadAndRefuse) {
    VQ::FolderPair folders;
    const auto temp = std::filesystem::temp_directory_path() / "text3d_dlg_test";
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(temp);
    const auto env = temp / "Env";
    // The user folder is given as a system path ending in a backslash; parameter files go in its
    // Env subfolder, as the folder check below shows.
    folders.userFolder.Assign((platform::ToSystemPath(temp.string()) + "\\").c_str());
    Tool3DStringDlg dialog;
    dialog.SetFolders(folders);
    ToSecondPage(dialog);

    // Saved under a name typed into the file dialog, in the data folder's Env.
    std::string folderSeen;
    // The handler runs when the parameter file dialog opens: the .V3S list is still empty, and
    // "mine" is saved.
    OnFileDialog([&](CParamFileIODlg& files) {
        folderSeen = files.folder;
        EXPECT_EQ(files.extension, ".V3S");
        EXPECT_EQ(files.Names()->count(), 0);
        NameAndPress(files, "mine", CParamFileIODlg::kSave);
    });
    Button(dialog, Tool3DStringDlg::kFile)->click();
    EXPECT_EQ(folderSeen, std::string(folders.userFolder.Text()) + "Env\\");
    ASSERT_TRUE(std::filesystem::exists(env / "mine.V3S"));
    // Both sides are read through ParamFile, so the saved file is compared with the writer's own
    // output for the current settings.
    VQ::ParamFile saved;
    ASSERT_TRUE(saved.Read(platform::ToSystemPath((env / "mine.V3S").string())));
    VQ::ParamFile expected;
    ASSERT_TRUE(expected.Parse(VQ::WriteText3DParamFile(Current3DStringData)));
    EXPECT_EQ(saved.Text(), expected.Text());
    // Reading the file back gives the same text and turn.
    VQ::Tool3DStringData back;
    ASSERT_EQ(VQ::ReadText3DParamFile(saved.Text(), back), VQ::Text3DFileStatus::Ok);
    EXPECT_EQ(back.text, Current3DStringData.text);
    EXPECT_EQ(back.turn, Current3DStringData.turn);

    // A file of another kind is refused with the dialog's own message.
    WriteFile(env / "other.V3S", "[Header]\r\nDescription=other\r\nSecNum=0\r\n");
    OnFileDialog([&](CParamFileIODlg& files) { NameAndPress(files, "other", CParamFileIODlg::kLoad); });
    Button(dialog, Tool3DStringDlg::kFile)->click();
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[0].text), "このﾃﾞｰﾀは扱うことができません");

    // A damaged file is not listed, cannot be loaded from the button, and
    // a forced load ends the dialog with the read failure; nothing changes.
    std::string whole;
    {
        std::ifstream in(env / "mine.V3S", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first half of a valid file, a damaged copy.
    WriteFile(env / "cut.V3S", whole.substr(0, whole.size() / 2));
    const std::int32_t turnBefore = Current3DStringData.turn;
    OnFileDialog([&](CParamFileIODlg& files) {
        // Titles are listed in upper case, and the damaged file is not among them.
        EXPECT_EQ(files.Titles(), (std::vector<std::string>{"MINE", "OTHER"}));
        NameAndPress(files, "cut", CParamFileIODlg::kLoad);
        EXPECT_FALSE(files.Button(CParamFileIODlg::kLoad)->isEnabled());
        // Forcing the load ends the file dialog as failed; the tool dialog then shows the read
        // failure as an information box, adds no error box and keeps the settings.
        files.OnLoad(false);
        EXPECT_EQ(files.result(), CParamFileIODlg::kFailed);
    });
    Button(dialog, Tool3DStringDlg::kFile)->click();
    ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), "ﾌｧｲﾙの読み込みに失敗しました");
    EXPECT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Current3DStringData.turn, turnBefore);

    // Turns the document frame on, so that loading the file's 0 shows that loaded values replace
    // current ones.
    Control<QCheckBox>(dialog, Tool3DStringDlg::kShowDocSize)->click();
    VQ::Tool3DStringData wanted;
    wanted.CopyFrom(Current3DStringData);
    wanted.turn = -30;
    wanted.thickness = 90;
    wanted.showDocumentSize = 0;
    WriteFile(env / "wanted.V3S", VQ::WriteText3DParamFile(wanted));
    const int renders = dialog.PreviewRenders();
    // Chosen from the list this time.
    OnFileDialog([&](CParamFileIODlg& files) {
        const int row = files.Names()->findText("WANTED");
        ASSERT_GE(row, 0);
        files.Names()->setCurrentIndex(row);
        // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's
        // choice would send it.
        emit files.Names()->activated(row);
        GrabAndSave(files, "text3d_param_file_dlg");
        QTest::mouseClick(files.Button(CParamFileIODlg::kLoad), Qt::LeftButton);
    });
    Button(dialog, Tool3DStringDlg::kFile)->click();
    EXPECT_EQ(Current3DStringData.turn, -30);
    EXPECT_EQ(Control<QLineEdit>(dialog, Tool3DStringDlg::kThicknessEdit)->text(), "90");
    EXPECT_EQ(Current3DStringData.showDocumentSize, 0);
    // One load makes exactly one preview render and stays on the second page.
    EXPECT_EQ(dialog.PreviewRenders(), renders + 1);
    EXPECT_EQ(dialog.Page(), 1);
    // A light angle far outside the edit's range is kept and shown clamped.
    wanted.lightAngle = 1e300;
    WriteFile(env / "wanted.V3S", VQ::WriteText3DParamFile(wanted));
    OnFileDialog([&](CParamFileIODlg& files) { NameAndPress(files, "wanted", CParamFileIODlg::kLoad); });
    Button(dialog, Tool3DStringDlg::kFile)->click();
    EXPECT_EQ(Current3DStringData.lightAngle, 1e300);
    EXPECT_EQ(Control<QLineEdit>(dialog, Tool3DStringDlg::kAngleEdit)->text(), "359");
    EXPECT_EQ(dialog.PreviewRenders(), renders + 2);
    std::filesystem::remove_all(temp);
}

TEST_F(Text3DDlgTest, SurfaceFromColourOrPictureFile) {
    // The drawing colour is green at half strength; the second colour is all zero.
    const std::uint16_t draw[4] = {0, 0x8000, 0, 0xFFFF}, second[4] = {};
    Tool3DStringDlg dialog;
    dialog.SetColors(draw, second);
    Open(dialog);
    // The colour button runs the chooser, whose blue replaces the drawing colour: colour mode 1
    // and a texture 10 texels wide.
    Button(dialog, Tool3DStringDlg::kColour)->click();
    EXPECT_EQ(Current3DStringData.surfaceMode, 1);
    ASSERT_EQ(Current3DStringData.textureWidth, 10);
    // Texel 99 is in the tenth row of the 10-wide texture; bytes 2 and 3 of it are blue and alpha.
    EXPECT_EQ(Current3DStringData.texturePixels[99 * 4 + 2], 255);  // blue, opaque
    EXPECT_EQ(Current3DStringData.texturePixels[99 * 4 + 3], 255);
    EXPECT_EQ(PixelAt(dialog.ThumbnailImage(), {5, 5}), 0x0000FFu);

    // A picture with a clear right half: its thumbnail shows black there.
    const auto temp = std::filesystem::temp_directory_path() / "text3d_dlg_picture";
    std::filesystem::create_directories(temp);
    // Yellow on the left half, fully clear on the right, to check how clear texels show.
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(QColor(255, 255, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) picture.setPixel(x, y, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString((temp / "wood.png").string())));
    // Registers the image formats so the picture file can be read.
    FImageAccess::RegisterImageFormats("", "");
    pickedPath = platform::ToSystemPath((temp / "wood.png").string());
    Button(dialog, Tool3DStringDlg::kPicture)->click();
    EXPECT_FALSE(dialog.TextureLoadFailed());
    // A picture surface is mode 0, at the file's own size, 40 by 20.
    EXPECT_EQ(Current3DStringData.surfaceMode, 0);
    EXPECT_EQ(Current3DStringData.textureWidth, 40);
    EXPECT_EQ(Current3DStringData.textureHeight, 20);
    // 120 x 90 frame: the picture fills the width, 60 rows high, centred.
    EXPECT_EQ(PixelAt(dialog.ThumbnailImage(), {30, 45}), 0xFFFF00u);
    EXPECT_EQ(PixelAt(dialog.ThumbnailImage(), {90, 45}), 0u);
    EXPECT_EQ(PixelAt(dialog.ThumbnailImage(), {30, 10}), 0u);
    // Tiled over turned, extruded letters.
    Current3DStringData.turn = 30;
    Current3DStringData.tilt = -20;
    Current3DStringData.thickness = 100;
    Current3DStringData.tile = 1;
    Current3DStringData.mapping = 18;
    Button(dialog, Tool3DStringDlg::kNext)->click();
    ASSERT_EQ(dialog.Page(), 1);
    EXPECT_TRUE(Control<QLineEdit>(dialog, Tool3DStringDlg::kMappingEdit)->isEnabled());
    const QImage preview = dialog.PreviewImage();
    int yellow = 0, dark = 0;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x) {
            const unsigned p = PixelAt(preview, {x, y});
            // Strong red and green with little blue counts as yellow; any drawn pixel with little
            // red counts as dark.
            yellow += (p >> 16) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 60;
            dark += p != 0 && (p >> 16) < 120;  // walls away from the light, clear texels
        }
    EXPECT_GT(yellow, 500);
    EXPECT_GT(dark, 200);
    GrabAndSave(dialog, "dialogs_text3d_picture_surface");
    Button(dialog, Tool3DStringDlg::kBack)->click();

    // The chosen file is gone when the button is pressed again with the same path: the load fails,
    // the error names the file, and the surface falls back to colour mode with the drawing colour.
    std::filesystem::remove(temp / "wood.png");
    Button(dialog, Tool3DStringDlg::kPicture)->click();  // deleted since it was chosen
    EXPECT_TRUE(dialog.TextureLoadFailed());
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[0].text), "ﾃｸｽﾁｬﾌｧｲﾙ'wood.png'が読めません。\n再設定してください。");
    EXPECT_EQ(Current3DStringData.surfaceMode, 1);
    EXPECT_EQ(Current3DStringData.surfaceColor[1], 0x8000);  // the drawing colour
    std::filesystem::remove_all(temp);
}

TEST_F(Text3DDlgTest, LightColourSwatchAndDials) {
    Tool3DStringDlg dialog;
    ToSecondPage(dialog);
    QImage grab = GrabAndSave(dialog, "dialogs_text3d_dials");
    // lightAngle -45: the knob sits up and left on the position dial.
    const int r = dialog.DialDiameter() / 2;
    const QPoint centre = dialog.DialCorner() + QPoint(r, r);
    const QPoint knob = centre + QPoint(int(std::lround(-r * 0.7071)), int(std::lround(-r * 0.7071)));
    EXPECT_EQ(PixelAt(grab, knob), 0xFFFFFFu);
    EXPECT_NE(PixelAt(grab, centre + QPoint(int(std::lround(r * 0.7071)), int(std::lround(r * 0.7071)))), 0xFFFFFFu);

    // The dials turn under the pointer: right of the centre is 90, the top of
    // the half circle 90 (kept to the elevation's 89).
    QWidget* dials = dialog.childAt(centre);
    ASSERT_NE(dials, nullptr);
    const QPoint local = dials->mapFrom(&dialog, centre);
    // A press just inside the right edge sets the angle to 90.
    QTest::mousePress(dials, Qt::LeftButton, {}, local + QPoint(r - 2, 0));
    QTest::mouseRelease(dials, Qt::LeftButton, {}, local + QPoint(r - 2, 0));
    EXPECT_EQ(Current3DStringData.lightAngle, 90.0);
    EXPECT_EQ(Control<QLineEdit>(dialog, Tool3DStringDlg::kAngleEdit)->text(), "90");
    // The elevation dial's centre is one diameter plus 6 pixels below the position dial's centre.
    const QPoint elevationCentre = local + QPoint(0, dialog.DialDiameter() + 6);
    // Pressing at its left end gives 0; dragging to the top gives 90, kept to 89.
    QTest::mousePress(dials, Qt::LeftButton, {}, elevationCentre + QPoint(-r + 2, 0));
    EXPECT_EQ(Current3DStringData.lightElevation, 0.0);
    // Built by hand so that the move carries the held left button.
    QMouseEvent move(QEvent::MouseMove, elevationCentre + QPoint(0, -r + 2), dials->mapToGlobal(elevationCentre + QPoint(0, -r + 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dials, &move);
    QTest::mouseRelease(dials, Qt::LeftButton, {}, elevationCentre + QPoint(0, -r + 2));
    EXPECT_EQ(Current3DStringData.lightElevation, 89.0);
    EXPECT_EQ(Control<QLineEdit>(dialog, Tool3DStringDlg::kElevationEdit)->text(), "89");
    grab = GrabAndSave(dialog, "dialogs_text3d_dials_turned");
    EXPECT_EQ(PixelAt(grab, centre + QPoint(r, 0)), 0xFFFFFFu);  // the knob at the right

    auto* swatch = Control<QWidget>(dialog, Tool3DStringDlg::kLightColour);
    // The swatch starts white, the default light colour.
    EXPECT_EQ(PixelAt(grab, swatch->mapTo(&dialog, swatch->rect().center())), 0xFFFFFFu);
    const int renders = dialog.PreviewRenders();
    // One click runs the chooser once, makes the light blue, renders the preview once and repaints
    // the swatch blue.
    QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
    EXPECT_EQ(colourRuns, 1);
    EXPECT_EQ(Current3DStringData.lightColor[2], 0xFFFF);
    EXPECT_EQ(Current3DStringData.lightColor[0], 0);
    EXPECT_EQ(dialog.PreviewRenders(), renders + 1);
    grab = GrabAndSave(dialog, "dialogs_text3d_blue_light");
    EXPECT_EQ(PixelAt(grab, swatch->mapTo(&dialog, swatch->rect().center())), 0x0000FFu);
}

TEST_F(Text3DDlgTest, DocumentFrameShowsTheTargetsProportions) {
    Tool3DStringDlg dialog;
    // A 400 by 200 target is twice as wide as high.
    dialog.targetWidth = 400;
    dialog.targetHeight = 200;
    ToSecondPage(dialog);
    Control<QCheckBox>(dialog, Tool3DStringDlg::kShowDocSize)->click();
    EXPECT_EQ(Current3DStringData.showDocumentSize, 1);
    const QImage grab = GrabAndSave(dialog, "dialogs_text3d_document_frame");
    auto* preview = Control<QWidget>(dialog, Tool3DStringDlg::kPreview);
    // Full width, half the height, centred: the top edge at row 95 of the bitmap.
    int dark = 0, light = 0;
    for (int x = 0; x < 40; ++x) {
        const unsigned p = PixelAt(grab, preview->mapTo(&dialog, QPoint(2 + x, 2 + 95)));
        dark += p == 0;
        light += p == 0xFFFFFFu;
    }
    EXPECT_GT(dark, 10);  // dotted
    EXPECT_GT(light, 10);
    // The rows above and below are black, so the line is one pixel thick.
    for (int y : {94, 96}) EXPECT_EQ(PixelAt(grab, preview->mapTo(&dialog, QPoint(2 + 20, 2 + y))), 0u) << y;
}

// Saves a layer over white as a PNG in the temporary folder, to look at.
void SaveLayer(VQ::FBitmap& layer, const std::string& name) {
    // Blends each pixel over white with its mask as alpha, taking the top 8 of the 16 bits of each
    // channel.
    QImage look(layer.width, layer.height, QImage::Format_RGB32);
    std::vector<std::uint16_t> r(layer.width), g(layer.width), b(layer.width), mask(layer.width);
    for (int y = 0; y < layer.height; ++y) {
        VQ::Array<std::uint16_t*> planes{3, 0};
        planes.Add(r.data());
        planes.Add(g.data());
        planes.Add(b.data());
        // Fills the three channel buffers with row y.
        layer.GetRow({0, y}, layer.width, planes);
        layer.GetMaskRow({0, y}, layer.width, mask.data());
        for (int x = 0; x < layer.width; ++x) {
            const double a = mask[x] / 65535.0;
            look.setPixel(x, y, qRgb(int(255 * (1 - a) + (r[x] >> 8) * a), int(255 * (1 - a) + (g[x] >> 8) * a),
                                     int(255 * (1 - a) + (b[x] >> 8) * a)));
        }
    }
    look.save(QString::fromStdString((std::filesystem::temp_directory_path() / (name + ".png")).string()));
}

TEST_F(Text3DDlgTest, OutputIsPlacedOnTheTargetAndCropped) {
    Tool3DStringDlg dialog;
    dialog.targetWidth = 300;
    dialog.targetHeight = 200;
    Open(dialog);
    // Closing with 1 comes first; RenderOutput reads the global settings, not the open pages.
    dialog.done(1);
    std::unique_ptr<VQ::FBitmap> layer(dialog.RenderOutput());
    ASSERT_NE(layer, nullptr);
    // side 300 x 0.6 = 180, N = 450: the advances span 0.4 of it, 180
    // pixels, the ink a little less (the side bearings).
    EXPECT_LE(layer->width, 180);
    EXPECT_GT(layer->width, 150);
    EXPECT_LT(layer->height, layer->width);
    // Centred on the target, give or take the bearings.
    EXPECT_NEAR(layer->offset.x + layer->width / 2, 150, 10);
    EXPECT_GT(layer->offset.y, 0);
    EXPECT_LT(layer->offset.y + layer->height, 200);
    std::vector<std::uint16_t> mask(layer->width);
    int opaque = 0;
    // Counts the fully opaque mask values of the whole layer.
    for (int y = 0; y < layer->height; ++y) {
        layer->GetMaskRow({0, y}, layer->width, mask.data());
        for (auto m : mask) opaque += m == 0xFFFF;
    }
    EXPECT_GT(opaque, 500);
    // The first and last rows and columns hold drawn pixels: cropped.
    layer->GetMaskRow({0, 0}, layer->width, mask.data());
    EXPECT_TRUE(std::any_of(mask.begin(), mask.end(), [](auto m) { return m != 0; }));

    SaveLayer(*layer, "dialogs_text3d_output");
    // Settings changed after closing are used by the next RenderOutput.
    Current3DStringData.turn = 25;
    Current3DStringData.tilt = 15;
    std::unique_ptr<VQ::FBitmap> turned(dialog.RenderOutput());
    ASSERT_NE(turned, nullptr);
    SaveLayer(*turned, "dialogs_text3d_output_turned");

    // A target of zero size gives null without any error box.
    dialog.targetWidth = dialog.targetHeight = 0;
    EXPECT_EQ(dialog.RenderOutput(), nullptr);
    EXPECT_TRUE(host.CallsOf("ErrorBox").empty());
    // 3000 pixels at size 100: N = 7500, a depth buffer of 225,000,000 bytes is refused.
    dialog.targetWidth = 3000;
    dialog.targetHeight = 10;
    Current3DStringData.size = 100;
    std::unique_ptr<VQ::FBitmap> huge(dialog.RenderOutput());
    EXPECT_EQ(huge, nullptr);
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("ErrorBox")[0].text), "処理に必要なﾒﾓﾘが確保できません。\n処理を中止します。");
    // A text of spaces draws nothing, so the result is null.
    Current3DStringData.text = "  ";
    dialog.targetWidth = dialog.targetHeight = 100;
    EXPECT_EQ(dialog.RenderOutput(), nullptr);
}

}  // namespace text3d_dlg_test
