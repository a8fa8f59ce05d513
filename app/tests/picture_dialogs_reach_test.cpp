// The picture dialogs of File > load through the real main window, with the
// program's installed materials: the frame's composite and its colour from
// the shell's colour chooser, the background dialog's list following its
// folder on disk, and a shipped photo landing in the background layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/new_colour_dlg.h"
#include "palettes/colours/popup_selectors.h"
#include "platform/win_path.h"

namespace picture_dialogs_reach_test {

using namespace app_testing;
using namespace file_select;
using files_testing::Click;
using files_testing::ClickItem;

// Pending events are processed first so that repaints already queued reach the widget before it is
// grabbed; the image is written as name.png in the output folder, a failed save is ignored, and
// the same image is returned for pixel counting.
QImage SaveGrab(QWidget& widget, const char* name) {
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / (std::string(name) + ".png")).string()));
    return image;
}

// A layer pixel as 8-bit channels.
QColor LayerColour(VQ::FBitmap* layer, int x, int y) {
    // Layer channels are 16-bit, so each is shifted down by 8: 0xFFFF becomes 255, 0x8000 becomes
    // 128; the first three channels are read as red, green and blue.
    VQ::ChannelValues c;
    layer->GetPixel({x, y}, c);
    return QColor(c.values[0] >> 8, c.values[1] >> 8, c.values[2] >> 8);
}

// Each channel is compared on its own, so (230, 30, 10) is near pure red at tolerance 40 but not
// at 20.
bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of the image in the rectangle have the colour.
int Count(const QImage& image, QRect area, QColor colour, int tolerance) {
    int n = 0;
    // The rectangle is clipped to the image first, so a rectangle lying partly or wholly outside
    // counts only the pixels inside, possibly zero; QRect's bottom and right are inclusive, hence
    // the <= bounds.
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += Near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

void WritePng(const std::filesystem::path& path, QColor colour) {
    // A plain 160x120 fill, so any pixel of its thumbnail, such as (5, 5), shows the colour.
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

class PictureDialogsReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Installed as the program's own materials: the build draws them
        // beside the test program.
        const std::filesystem::path shipped = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        for (const char* kind : {"Back", "Frame"})
            std::filesystem::copy(shipped / kind, ProgramDir() / kind, std::filesystem::copy_options::recursive);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(1000, 700);
        Frame().show();
        QCoreApplication::processEvents();
        // The label record is read after the new sheet exists; the tests look at its tree, where
        // child 0 is treated as the background layer and child 1 as the frame layer.
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
    }
    CLabelBitmap* label = nullptr;
};

// Also the window check of the frame's recolouring for the colour-data work.
TEST_F(PictureDialogsReach, LoadFrameShowsTheCompositeAndTheChooserRecoloursIt) {
    const QColor red(255, 0, 0);
    bool chooserSeen = false;
    QColor placedBorder;
    // The handler is registered before the command at the end of the test opens the dialog, and it
    // runs while that dialog is modal.
    WhenModal<CFileSelectDlg2>([&](CFileSelectDlg2& dialog) {
        ASSERT_GE(dialog.Frame().List()->count(), 1);
        ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
        SaveGrab(dialog, "reach_frame_page1");
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kNextPage);
        ASSERT_TRUE(dialog.Picture());
        // The composite: the label with the fitted frame over it, in the
        // frame's colour (black at first) at its edge, the label inside.
        CFileBackView2* preview = dialog.Frame().Preview();
        const QImage before = SaveGrab(*preview, "reach_frame_composite");
        const QRect placed = preview->View()->Model().PictureRect();
        ASSERT_GT(placed.width(), 20);
        // Before recolouring, the placed frame shows no red at all and more than 100 black pixels,
        // so the later counts measure a real change.
        EXPECT_EQ(Count(before, placed, red, 40), 0);
        EXPECT_GT(Count(before, placed, QColor(0, 0, 0), 40), 100);

        // The colour button opens the palette's colour popup; its
        // "new colour" entry runs the chooser the shell installs.
        bool popupSeen = false;
        // The popup exists only once the colour button is clicked, so a 10 ms timer, started
        // before the click, scans the top-level widgets for a visible popup with a colour page and
        // presses its new-colour button once, then stops.
        auto* poll = new QTimer(&dialog);
        QObject::connect(poll, &QTimer::timeout, &dialog, [poll, &popupSeen] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* popup = dynamic_cast<CPopupColorSelectDlg*>(top);
                if (!popup || !popup->isVisible() || !popup->ColourPage()) continue;
                poll->stop();
                popupSeen = true;
                SaveGrab(*popup, "reach_frame_popup");
                popup->ColourPage()->NewButton()->click();
                return;
            }
        });
        poll->start(10);
        // In the chooser, cell 4 of the sample grid is pressed and released as a mouse click, and
        // the OK button is found by its text.
        WhenModal<CColorChoice>([&](CColorChoice& chooser) {
            chooserSeen = true;
            CcColorSampleList* grid = chooser.Grid();
            const QPoint at = grid->CellRect(4).center();  // red
            QTest::mousePress(grid, Qt::LeftButton, {}, at);
            QTest::mouseRelease(grid, Qt::LeftButton, {}, at);
            SaveGrab(chooser, "reach_frame_chooser");
            for (QPushButton* b : chooser.findChildren<QPushButton*>())
                if (b->text() == "OK") b->click();
        });
        Click<QAbstractButton>(dialog, kColourButton);
        // The timer is deleted once the click has returned; popupSeen and chooserSeen show whether
        // the popup and the chooser both ran.
        delete poll;
        ASSERT_TRUE(popupSeen);
        ASSERT_TRUE(chooserSeen);
        // The chosen colour uses 16-bit components: full red, no green or blue, and 0xFFFF in the
        // fourth.
        EXPECT_EQ(dialog.Colour(), (colour_choice::Colour{0xFFFF, 0, 0, 0xFFFF}));
        const QImage after = SaveGrab(*preview, "reach_frame_composite_red");
        EXPECT_GT(Count(after, placed, red, 40), 100);
        // Most of the black must turn red: with 400 black pixels before, fewer than 100 may
        // remain.
        EXPECT_LT(Count(after, placed, QColor(0, 0, 0), 40), Count(before, placed, QColor(0, 0, 0), 40) / 4);
        // The label inside the frame keeps its look.
        const QRect middle(placed.center() - QPoint(3, 3), QSize(6, 6));
        EXPECT_EQ(Count(after, middle, red, 40), 0);
        SaveGrab(dialog, "reach_frame_page2");
        Click<QPushButton>(dialog, 1);
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadFrame));
    ASSERT_TRUE(chooserSeen);
    // The frame layer holds the red frame.
    VQ::FBitmap* frame = label->tree->GetChild(1);
    ASSERT_TRUE(frame && frame->mask);
    int redOpaque = 0;
    // Every fourth pixel in each direction is sampled; a sample counts when its mask is above half
    // (0x8000 of 0xFFFF) and its colour is within 8 of red.
    for (int y = 0; y < frame->height; y += 4)
        for (int x = 0; x < frame->width; x += 4)
            redOpaque += frame->GetMaskValue({x, y}) > 0x8000 && Near(LayerColour(frame, x, y), red, 8);
    EXPECT_GT(redOpaque, 20);
    Render();
    const QImage view = GrabView();
    view.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / "reach_frame_view.png").string()));
    EXPECT_GT(Count(view, view.rect(), red, 30), 100);
}

TEST_F(PictureDialogsReach, BackgroundDialogFollowsItsFolderOnDisk) {
    bool seen = false;
    WhenModal<CFileSelectDlg1>([&](CFileSelectDlg1& dialog) {
        seen = true;
        FShellThumbnailCtrl& list = *dialog.Frame().List();
        ASSERT_GE(list.count(), 1);
        const std::string shown = dialog.Frame().Files().Folder();
        // The dialog shows its folder in the program's path form; ToRealPath gives the disk path
        // the new file is written to, while lookups in the list use JoinPath on the shown form.
        const std::optional<std::string> real = platform::ToRealPath(shown);
        ASSERT_TRUE(real);
        const int before = list.count();
        ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
        ClickItem(dialog.Frame(), 0);
        // The chosen path is kept so that the check after the folder changes can confirm the
        // choice was neither lost nor moved.
        const std::string chosen = dialog.Frame().Files().ChosenPath();

        // A picture written into the shown folder appears with its picture.
        const std::filesystem::path added = std::filesystem::path(*real) / "added.png";
        WritePng(added, QColor(0, 200, 0));
        const std::string addedPath = platform::JoinPath(shown, "added.png");
        // Up to 20 seconds are allowed for the folder change to add exactly one row; on failure
        // the current count is printed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == before + 1; }, 20000)) << list.count();
        const int row = dialog.Frame().Files().IndexOf(addedPath);
        ASSERT_GE(row, 0);
        // The row is scrolled into view so its thumbnail is loaded, and the check waits until the
        // thumbnail state reaches Shown.
        list.scrollToItem(list.item(row));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.ItemThumbState(row) == ThumbState::Shown; }, 20000));
        EXPECT_EQ(list.Item(row)->thumbnail.pixelColor(5, 5), QColor(0, 200, 0));
        // The chosen picture stays chosen and selected.
        EXPECT_EQ(dialog.Frame().Files().ChosenPath(), chosen);
        EXPECT_EQ(dialog.Frame().SelectedPaths(), (std::vector<std::string>{chosen}));
        SaveGrab(dialog, "reach_background_added");

        // Written over in place, same name and size: the new picture shows.
        WritePng(added, QColor(200, 0, 200));
        // The file keeps its name and its 160x120 size, so only the new content shows the change;
        // the index is looked up again on each try, since the row may have moved.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const int r = dialog.Frame().Files().IndexOf(addedPath);
                return r >= 0 && list.ItemThumbState(r) == ThumbState::Shown &&
                       list.Item(r)->thumbnail.pixelColor(5, 5) == QColor(200, 0, 200);
            },
            20000));
        const QImage grab = SaveGrab(dialog, "reach_background_rewritten");
        const int r = dialog.Frame().Files().IndexOf(addedPath);
        // The cell rectangle is in viewport coordinates and is mapped into dialog coordinates,
        // because the grab covers the whole dialog.
        const QRect cell(list.visualItemRect(list.item(r)).translated(list.viewport()->mapTo(&dialog, QPoint())));
        EXPECT_GT(Count(grab, cell, QColor(200, 0, 200), 10), 100);
        // The dialog is cancelled, so the command's result is not checked.
        dialog.reject();
    });
    Frame().RunCommand(cmd::kLoadBackground);
    EXPECT_TRUE(seen);
}

TEST_F(PictureDialogsReach, AShippedPhotoLandsInTheBackgroundLayer) {
    QColor middle;
    std::string chosen;
    WhenModal<CFileSelectDlg1>([&](CFileSelectDlg1& dialog) {
        Click<QPushButton>(dialog, kPhoto);
        ASSERT_GE(dialog.Frame().List()->count(), 1);
        ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
        ClickItem(dialog.Frame(), 0);
        chosen = dialog.Frame().Files().ChosenPath();
        Click<QPushButton>(dialog, kNextPage);
        ASSERT_TRUE(dialog.Picture());
        // What goes onto the label: the photo, or the photo tiled as chosen.
        VQ::FBitmap* picture = dialog.TiledPicture() ? dialog.TiledPicture() : dialog.Picture();
        VQ::FBitmap* pixels = picture->GetChildCount() > 0 ? picture->GetChild(0) : picture;
        middle = LayerColour(pixels, pixels->width / 2, pixels->height / 2);
        SaveGrab(dialog, "reach_background_shipped_photo");
        Click<QPushButton>(dialog, 1);
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
    // A shipped photo of the program's own folder, stretched onto the label.
    const std::string photos = platform::ToSystemPath((ProgramDir() / "Back" / "Photo").string());
    // rfind with position 0 returns 0 only when the chosen path begins with the program's
    // Back/Photo folder.
    EXPECT_EQ(chosen.rfind(photos, 0), 0u) << chosen;
    EXPECT_NE(chosen.find(".vqf"), std::string::npos) << chosen;
    VQ::FBitmap* background = label->tree->GetChild(0);
    ASSERT_TRUE(background);
    const QColor landed = LayerColour(background, background->width / 2, background->height / 2);
    // The tolerance of 12 leaves room for the small changes that come from stretching the photo
    // onto the label.
    EXPECT_TRUE(Near(landed, middle, 12)) << middle.name().toStdString() << " " << landed.name().toStdString();
    Render();
    const QImage view = GrabView();
    view.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / "reach_background_view.png").string()));
    EXPECT_GT(Count(view, view.rect(), middle, 12), 100);
}

}  // namespace picture_dialogs_reach_test
