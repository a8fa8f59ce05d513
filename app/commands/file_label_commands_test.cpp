// The File menu's wizard, template, picture and label-file commands on the
// real frame: their enable rules, what they put into the current label (the
// dialogs driven through their widgets), one undo step each that gives the
// label back exactly, and the label save and load round trip.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <memory>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "document/label_maker_doc.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "document/label_files.h"
#include "document/label_sheet_model.h"
#include "document/safe_save.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_dialogs.h"
#include "files/image_view_frame.h"
#include "sheets/paper_select_dlg.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "palettes/bar/palette_state.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/popup_selectors.h"
#include "platform/win_path.h"
#include "ui/colour_choice.h"
#include "ui/qt_text.h"

namespace file_label_commands_test {

using files_testing::Click;
using files_testing::ClickItem;

using namespace app_testing;
using namespace file_select;

// Builds three 16-bit channel values in red, green, blue order for Fill and SetPixel.
VQ::ChannelValues Rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    VQ::ChannelValues v;
    v.Add(r);
    v.Add(g);
    v.Add(b);
    return v;
}

// Colour and mask of a layer pixel as one number.
std::uint64_t PixelKey(VQ::FBitmap* layer, int x, int y) {
    // Each colour channel is shifted into its own 16-bit slot, and the mask goes in the low bits.
    // A layer without a mask contributes 0x1FFFF, a value no 16-bit mask reading gives.
    VQ::ChannelValues c;
    layer->GetPixel({x, y}, c);
    const std::uint64_t mask = layer->mask ? layer->GetMaskValue({x, y}) : 0x1FFFF;
    return (std::uint64_t{c.values[0]} << 48) ^ (std::uint64_t{c.values[1]} << 32) ^ (std::uint64_t{c.values[2]} << 16) ^
           mask;
}

// A fingerprint of the label's raster layers on a grid of pixels.
std::vector<std::uint64_t> Fingerprint(VQ::FBitmap* tree) {
    // Width and height come first, so a size change alone alters the result. After them come every
    // ninth pixel, across and down, of layers 0 and 1. Example: a 100 × 50 label gives 12 × 6 = 72
    // samples per layer, 146 numbers in all.
    std::vector<std::uint64_t> out{static_cast<std::uint64_t>(tree->width), static_cast<std::uint64_t>(tree->height)};
    for (int l = 0; l < 2 && l < tree->GetChildCount(); ++l)
        for (int y = 0; y < tree->height; y += 9)
            for (int x = 0; x < tree->width; x += 9) out.push_back(PixelKey(tree->GetChild(l), x, y));
    return out;
}

// Compares only the high byte of a 16-bit channel, within 3, so rounding from scaling or blending
// does not fail a check; for example 0xFF00 >> 8 is 255.
bool Near(std::uint16_t v, int byte) { return std::abs((v >> 8) - byte) <= 3; }
bool IsColour(VQ::FBitmap* layer, int x, int y, int r, int g, int b) {
    VQ::ChannelValues c;
    layer->GetPixel({x, y}, c);
    return Near(c.values[0], r) && Near(c.values[1], g) && Near(c.values[2], b);
}

// The grab of a widget, kept in the build tree for looking at.
QImage SaveGrab(QWidget& widget, const char* name) {
    // Pending events are processed first, so the grab shows the latest paint.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / (std::string(name) + ".png")).string()));
    return image;
}

// The dialog is shown without exec, so the hook can click through it and read its result
// afterwards instead of blocking in a modal loop.
void ShowModeless(QWidget& dialog) {
    dialog.show();
    QApplication::processEvents();
}


class FileLabelCommands : public ShellTest {
protected:
    // Starts the app on a new sheet and points every folder the commands read at fresh folders
    // under the test root. Template and material template are the same folder, so the dialogs get
    // no separate disc template root.
    void StartSheet() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        W = label->tree->width;
        H = label->tree->height;
        app->BackFolder = Folder("Back");
        app->FrameFolder = Folder("Frame");
        app->TemplateFolder = app->MaterialTemplateFolder = Folder("Template");
        app->LabelLoadFolder = app->LabelSaveFolder = Folder("Labels");
    }
    std::string Folder(const std::string& relative) {
        std::filesystem::create_directories(Root() / relative);
        // The trailing backslash matches the app's own folder strings, which the tests compare
        // whole, such as the remembered background folder.
        return Sys(Root() / relative) + "\\";
    }
    void WritePng(const std::string& relative, int w, int h, QColor colour) {
        std::filesystem::create_directories((Root() / relative).parent_path());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((Root() / relative).string()), "PNG"));
    }
    // A frame picture of the label's size: opaque green but for a clear centre.
    void WriteFrame(const std::string& relative) {
        std::filesystem::create_directories((Root() / relative).parent_path());
        // The frame is saved as a root with one RGB layer that carries a mask.
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(W, H));
        VQ::FBitmap* layer = VQ::NewRGBLayer(W, H, true, false, 8);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // centre is the middle half in each direction: on a label 200 wide, x runs from 50
                // to 149.
                const bool centre = x >= W / 4 && x < W - W / 4 && y >= H / 4 && y < H - H / 4;
                if (!centre) layer->SetPixel({x, y}, Rgb(0, 0xFFFF, 0), false);
                layer->SetMaskValue({x, y}, centre ? 0 : 0xFFFF, false);
            }
        root->AddChild(layer, true);
        ASSERT_EQ(WriteFileSafely(Sys(Root() / relative),
                                  [&](VQ::ARCBase& a) { SaveTreeVqf(*root, a, nullptr, nullptr, 0, 0, 2, -1, nullptr); }),
                  SaveResult::Ok);
    }
    // Counts how many steps the current label's history can undo, up to 50, then redoes them all
    // so the label ends as it started.
    int UndoCount() {
        int n = 0;
        while (Frame().IsCommandEnabled(cmd::kEditUndo) && n < 50) {
            Frame().CurrentLabelRecord()->undo.Undo();
            ++n;
        }
        for (int i = 0; i < n; ++i) Frame().CurrentLabelRecord()->undo.Redo();
        return n;
    }
    // Drives the background dialog: the first picture of the first photo
    // folder, placed with the given fit.
    std::function<bool(QWidget&)> BackgroundRun(int fitButton) {
        // Chooses the first picture, moves to the placement page, presses the fit button and
        // closes with button 1. The return value says whether the dialog ended accepted.
        return [fitButton](QWidget& w) {
            auto& dialog = dynamic_cast<CFileSelectDlg1&>(w);
            ShowModeless(dialog);
            ClickItem(dialog.Frame(), 0);
            Click<QPushButton>(dialog, kNextPage);
            dialog.findChild<QComboBox*>(QString::number(kRepetition))->setCurrentIndex(0);  // not repeated
            // The placement button pressed with the mouse sets the fit.
            auto* button = dialog.findChild<QAbstractButton*>(QString::number(fitButton));
            EXPECT_TRUE(button && button->isEnabled()) << fitButton;
            if (button) QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            EXPECT_TRUE(button && button->isChecked()) << fitButton;
            Click<QPushButton>(dialog, 1);
            return dialog.result() == QDialog::Accepted;
        };
    }

    CLabelBitmap* label = nullptr;
    int W = 0, H = 0;
};

// A fresh sheet has every command on, each with its menu action. The listed categories turn the
// wizard off, no target layer turns off the three commands that need it, and whole-sheet display
// turns off all six.
TEST_F(FileLabelCommands, EnableRulesAndMenuItems) {
    StartSheet();
    const int ids[] = {cmd::kFileWizard, cmd::kFileTemplate, cmd::kLoadBackground,
                       cmd::kLoadFrame,  cmd::kLoadLabel,    cmd::kSaveLabel};
    for (int id : ids) {
        EXPECT_TRUE(Frame().IsCommandEnabled(id)) << id;
        ASSERT_TRUE(Frame().Action(id)) << id;
    }
    EXPECT_EQ(Utf8(SystemText(Frame().Action(cmd::kLoadBackground)->text())), "背景読み込み(&B)...");
    // The Load submenu is found through the Load Frame action, as the first object that action is
    // attached to.
    QMenu* load = Frame().Action(cmd::kLoadFrame)->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu*>(Frame().Action(cmd::kLoadFrame)->associatedObjects().first());
    ASSERT_TRUE(load);
    EXPECT_EQ(Utf8(SystemText(load->title())), "読み込み(&I)");
    EXPECT_EQ(Utf8(SystemText(Frame().Action(cmd::kSaveLabel)->text())), "ﾗﾍﾞﾙ保存(&U)...");

    // Sheets without templates have no wizard, also through RunCommand.
    const std::int32_t category = Frame().LabelSheet()->sheet->category;
    for (std::int32_t c : {6, 20, 21, 22}) {
        Frame().LabelSheet()->sheet->category = c;
        EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kFileWizard)) << c;
        EXPECT_FALSE(Frame().RunCommand(cmd::kFileWizard)) << c;
    }
    // The category is put back, so the later checks run on the sheet's own category.
    Frame().LabelSheet()->sheet->category = category;
    // Without a target layer the template and label files are off.
    VQ::FBitmap* target = Frame().Pinsel().target;
    Frame().Pinsel().target = nullptr;
    for (int id : {cmd::kFileTemplate, cmd::kLoadLabel, cmd::kSaveLabel}) EXPECT_FALSE(Frame().IsCommandEnabled(id));
    // The background load depends on the label's layers, not on the target, so it stays on.
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kLoadBackground));
    Frame().Pinsel().target = target;
    // Nothing in whole-sheet display.
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    for (int id : ids) EXPECT_FALSE(Frame().IsCommandEnabled(id)) << id;
}

TEST_F(FileLabelCommands, BackgroundPictureIsOneUndoStep) {
    StartSheet();
    // The label's own size: composed directly.
    WritePng("Back/Photo/Sea/blue.png", W, H, QColor(0, 0, 255));
    // This fingerprint is what a single undo of the load must give back.
    const std::vector<std::uint64_t> before = Fingerprint(label->tree);
    const int undoBefore = UndoCount();
    // A picture of exactly the label's size, with just-fit, gives a crop of the label's size. No
    // resize happens, so both corners are pure blue.
    Frame().runFileLabelDialog = BackgroundRun(kJustFit);
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
    VQ::FBitmap* background = label->tree->GetChild(0);
    EXPECT_TRUE(IsColour(background, 0, 0, 0, 0, 255));
    EXPECT_TRUE(IsColour(background, W - 1, H - 1, 0, 0, 255));
    EXPECT_EQ(UndoCount(), undoBefore + 1);
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    EXPECT_TRUE(Frame().StatusBar()->LayerStates()[0]);
    // The first run's folder, BackFolder plus Photo\\, is what gets remembered.
    EXPECT_EQ(Frame().backgroundFolder, app->BackFolder + "Photo\\");
    Render();
    GrabView().save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / "file_label_background.png").string()));
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    // One undo restores every sampled colour and mask value of layers 0 and 1.
    EXPECT_EQ(Fingerprint(label->tree), before);

    // A smaller picture placed free: the crop is the label's size, so the
    // picture is composed directly, centred on white.
    std::filesystem::remove(Root() / "Back/Photo/Sea/blue.png");
    // The blue file is removed, so the red one is the first item the dialog lists.
    WritePng("Back/Photo/Sea/red.png", W / 2, H / 2, QColor(255, 0, 0));
    Frame().runFileLabelDialog = BackgroundRun(kFree);
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
    background = label->tree->GetChild(0);
    // Pixel (2, 2) lies outside the half-size picture and shows the white that PictureLayer fills
    // the background with.
    EXPECT_TRUE(IsColour(background, 2, 2, 255, 255, 255));
    EXPECT_TRUE(IsColour(background, W / 2, H / 2, 255, 0, 0));
    // Stretched, the crop is the picture: resized to the whole label.
    Frame().runFileLabelDialog = BackgroundRun(kJustFit);
    // Just-fit on the half-size picture takes the cut-and-resize path, so the layer is red even
    // near the corners.
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
    background = label->tree->GetChild(0);
    EXPECT_TRUE(IsColour(background, 2, 2, 255, 0, 0));
    EXPECT_TRUE(IsColour(background, W - 3, H - 3, 255, 0, 0));
    // The blue load was undone, which leaves the free red load and the stretched red load as the
    // two extra steps.
    EXPECT_EQ(UndoCount(), undoBefore + 2);

    // A cancelled dialog changes nothing.
    const std::vector<std::uint64_t> now = Fingerprint(label->tree);
    // A cancelling hook; RunCommand still reports the command as handled.
    Frame().runFileLabelDialog = [](QWidget&) { return false; };
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
    EXPECT_EQ(Fingerprint(label->tree), now);
    EXPECT_EQ(UndoCount(), undoBefore + 2);
}

TEST_F(FileLabelCommands, BackgroundPreviewShowsTheOutlineAndPlacesByTheCorners) {
    StartSheet();
    WritePng("Back/Photo/Sea/wave.png", W / 2, H / 4, QColor(0, 0, 255));
    // placed receives the rectangle the preview reports after the drag, for checks made after the
    // dialog closes.
    Rect placed;
    Frame().runFileLabelDialog = [&](QWidget& w) {
        auto& dialog = dynamic_cast<CFileSelectDlg1&>(w);
        ShowModeless(dialog);
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kNextPage);
        dialog.findChild<QComboBox*>(QString::number(kRepetition))->setCurrentIndex(0);
        CImageViewFrame* view = dialog.Frame().Preview()->View();
        const ImageViewModel& m = view->Model();
        EXPECT_EQ(m.FrameWidth(), W);
        // Only the low byte of the sheet's shape code is compared.
        EXPECT_EQ(m.Shape(), Frame().LabelSheet()->placedSheet->Area(0)->shape & 0xFF);
        // The label's outline dotted at its margin: black on the frame's
        // white along the inset ellipse's left side.
        const QImage grab = SaveGrab(*view, "background_preview_outline");
        // inner is the frame rectangle shrunk by the displayed inset on every side. Its left edge
        // at mid-height is where the dotted outline should cross.
        const QRect inner = m.FrameRect().adjusted(m.DisplayedInset(), m.DisplayedInset(), -m.DisplayedInset(),
                                                   -m.DisplayedInset());
        int dark = 0;
        for (int y = inner.center().y() - 6; y <= inner.center().y() + 6; ++y)
            for (int x = inner.left() - 1; x <= inner.left() + 1; ++x) dark += grab.pixelColor(x, y).value() < 64;
        EXPECT_GT(dark, 2);
        // Free: the picture's own size, its corners carry boxes; the bottom
        // right one dragged with Shift keeps the proportions.
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QString::number(kFree)), Qt::LeftButton);
        const QRect pic = m.PictureRect();
        // Top-left plus size is one past the last pixel of the QRect, on the bottom-right corner.
        const QPoint corner = pic.topLeft() + QPoint(pic.width(), pic.height());
        // Each event carries Shift, and the release has no buttons held, as a real release would.
        const auto send = [&](QEvent::Type type, QPoint at) {
            QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::ShiftModifier);
            QApplication::sendEvent(view, &e);
        };
        send(QEvent::MouseButtonPress, corner);
        // The corner is dragged 40 right and 3 down; with Shift the height follows the width, so
        // the ratio holds.
        send(QEvent::MouseMove, corner + QPoint(40, 3));
        send(QEvent::MouseButtonRelease, corner + QPoint(40, 3));
        placed = dialog.Frame().Preview()->GetPlacementRect();
        EXPECT_GT(placed.Width(), W / 2);
        // The picture's own ratio is (W/2) : (H/4), and the dragged rectangle must stay within
        // 0.05 of it.
        EXPECT_NEAR(static_cast<double>(placed.Width()) / placed.Height(), static_cast<double>(W / 2) / (H / 4), 0.05)
            << "Shift keeps the proportions";
        const int shown[4] = {placed.left, placed.top, placed.right, placed.bottom};
        const int ids[4] = {kPlacementLeft, kPlacementTop, kPlacementRight, kPlacementBottom};
        const auto label = [&](int i) { return dialog.findChild<QLabel*>(QString::number(ids[i])); };
        // The coordinate labels update later than the drag, so the test waits up to ten seconds
        // for the bottom one before comparing all four.
        EXPECT_TRUE(QTest::qWaitFor([&] { return label(3)->text().toInt() == shown[3]; }, 10000));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(label(i)->text().toInt(), shown[i]) << ids[i];
        SaveGrab(dialog, "background_preview_free");
        // At 400 % the bars appear and scrolling moves the frame.
        dialog.findChild<QComboBox*>(QString::number(kZoom))->setCurrentIndex(0);
        EXPECT_TRUE(view->HorizontalBar()->isVisible());
        view->HorizontalBar()->setValue(0);
        // At scroll 0 the frame starts 10 pixels in; scrolling to the end moves it left by exactly
        // the bar's maximum.
        EXPECT_EQ(m.FrameRect().left(), 10);
        view->HorizontalBar()->setValue(view->HorizontalBar()->maximum());
        EXPECT_EQ(m.FrameRect().left(), 10 - view->HorizontalBar()->maximum());
        SaveGrab(dialog, "background_preview_400");
        EXPECT_EQ(dialog.Frame().Preview()->GetPlacementRect(), placed) << "zoom and scroll move nothing";
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
    // The picture lies in the background layer at exactly that rectangle.
    VQ::FBitmap* background = label->tree->GetChild(0);
    // The placed rectangle's centre and both inner corners must be blue in the layer, which shows
    // that the preview's coordinates are the layer's.
    EXPECT_TRUE(IsColour(background, (placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2, 0, 0, 255));
    EXPECT_TRUE(IsColour(background, placed.left + 2, placed.top + 2, 0, 0, 255));
    EXPECT_TRUE(IsColour(background, placed.right - 3, placed.bottom - 3, 0, 0, 255));
    // Just outside the rectangle the background is white; this is checked only where there is room
    // to step three pixels out.
    if (placed.left > 3) {
        EXPECT_TRUE(IsColour(background, placed.left - 3, placed.top + 2, 255, 255, 255));
    }
    if (placed.top > 3) {
        EXPECT_TRUE(IsColour(background, placed.left + 2, placed.top - 3, 255, 255, 255));
    }
}

TEST_F(FileLabelCommands, FramePictureKeepsItsTransparency) {
    StartSheet();
    WriteFrame("Frame/Round/f.vqf");
    // The background is made blue first, so what shows through the frame's clear centre can be
    // told apart from the frame's green.
    label->tree->GetChild(0)->Fill(Rgb(0, 0, 0xFFFF), false);
    const std::vector<std::uint64_t> before = Fingerprint(label->tree);
    Frame().runFileLabelDialog = [](QWidget& w) {
        auto& dialog = dynamic_cast<CFileSelectDlg2&>(w);
        ShowModeless(dialog);
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kNextPage);
        // The first frame file is chosen and accepted on the next page with no other change.
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadFrame));
    VQ::FBitmap* frame = label->tree->GetChild(1);
    EXPECT_EQ(frame->GetMaskValue({W / 2, H / 2}), 0);  // the clear centre stays clear
    // A border pixel is close to fully opaque, and green.
    EXPECT_GT(frame->GetMaskValue({1, 1}), 0xF000);
    EXPECT_TRUE(IsColour(frame, 1, 1, 0, 255, 0));
    EXPECT_EQ(Frame().State().editMode, mode::kFrame);
    EXPECT_TRUE(Frame().StatusBar()->LayerStates()[1]);
    Render();
    const QImage grab = GrabView();
    grab.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / "file_label_frame.png").string()));
    // The background shows through the frame's clear centre.
    EXPECT_GT(qBlue(grab.pixel(grab.width() / 2, grab.height() / 2)), 200);
    // Blue high and green low in the rendered view mean the background, not the frame, shows at
    // the centre.
    EXPECT_LT(qGreen(grab.pixel(grab.width() / 2, grab.height() / 2)), 60);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    // Undo restores both raster layers, including the blue background set before the load.
    EXPECT_EQ(Fingerprint(label->tree), before);
}

// The frame dialog's colour button opens the palette's colour popup: a
// click outside changes nothing, the colour clicked there becomes the
// frame's colour.
TEST_F(FileLabelCommands, FrameColourFromThePalettePopup) {
    // Opens the colour popup twice: first with a click outside it, then with a click on cell 1,
    // whose colour is the palette's second entry. seen holds the colour before, after the outside
    // click and after the pick.
    StartSheet();
    WriteFrame("Frame/Round/f.vqf");
    const PaletteColorEntry chosen = ThePaletteState().colours[1];
    std::vector<colour_choice::Colour> seen;
    Frame().runFileLabelDialog = [&](QWidget& w) {
        auto& dialog = dynamic_cast<CFileSelectDlg2&>(w);
        ShowModeless(dialog);
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kNextPage);
        seen.push_back(dialog.Colour());
        for (int cell : {-1, 1}) {
            // The answer comes from a timer polling every 10 ms. It finds the visible popup among
            // the top-level widgets, stops itself and clicks.
            auto* poll = new QTimer(&dialog);
            QObject::connect(poll, &QTimer::timeout, &dialog, [poll, cell] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* popup = dynamic_cast<CPopupColorSelectDlg*>(top);
                    if (!popup || !popup->isVisible()) continue;
                    poll->stop();
                    SaveGrab(*popup, "frame_colour_popup");
                    if (cell < 0) {
                        // (-20, -20) lies outside the popup.
                        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-20, -20));
                        return;
                    }
                    CcColorSampleList* grid = popup->ColourPage()->Grid();
                    QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(cell).center());
                    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(cell).center());
                    return;
                }
            });
            poll->start(10);
            Click<QAbstractButton>(dialog, kColourButton);
            // Each pass deletes its timer, so the next pass starts with a fresh one.
            delete poll;
            seen.push_back(dialog.Colour());
        }
        SaveGrab(dialog, "frame_colour_chosen");
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadFrame));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], seen[0]);
    // The picked colour takes the palette entry's red, green and blue and keeps the alpha the
    // dialog had before.
    EXPECT_EQ(seen[2], (colour_choice::Colour{chosen.red, chosen.green, chosen.blue, seen[0].alpha}));
    EXPECT_FALSE(seen[2] == seen[0]);
}

TEST_F(FileLabelCommands, LabelSaveAndLoadRoundTrip) {
    StartSheet();
    label->tree->GetChild(0)->Fill(Rgb(0xFFFF, 0, 0), false);
    Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Assign("Kept");
    // saved is what a later load of the file must reproduce.
    const std::vector<std::uint64_t> saved = Fingerprint(label->tree);
    // A save that fails keeps the folder.
    Frame().chooseLabelSavePath = [&](const std::string& folder, const std::string& name, std::string& chosen) {
        EXPECT_EQ(folder, app->LabelSaveFolder);
        EXPECT_EQ(Utf8(name), "無題.vlb");
        // A plain file named deeper sits where a folder is needed, so the write into it fails.
        chosen = Sys(Root() / "missing" / "deeper" / "x.vlb");
        std::filesystem::create_directories(Root() / "missing");
        std::ofstream(Root() / "missing" / "deeper") << "a file where a folder should be";
        return true;
    };
    EXPECT_FALSE(Frame().OnSaveLabel());
    // The failed save keeps the fixture's Labels folder as the save folder.
    EXPECT_EQ(app->LabelSaveFolder, Folder("Labels"));
    Frame().chooseLabelSavePath = [&](const std::string&, const std::string&, std::string& chosen) {
        chosen = Sys(Root() / "Saved" / "one.vlb");
        std::filesystem::create_directories(Root() / "Saved");
        return true;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kSaveLabel));
    // After a successful save, the chosen file's folder, with a trailing backslash, is remembered.
    EXPECT_EQ(app->LabelSaveFolder, Sys(Root() / "Saved") + "\\");

    // Another design, then the saved one loaded back.
    label->tree->GetChild(0)->Fill(Rgb(0, 0xFFFF, 0), false);
    // The texts change too, so the load must bring back Kept.
    Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Assign("Other");
    // treeBefore is the tree object itself; undo is expected to put this very pointer back.
    VQ::FBitmapRoot* treeBefore = label->tree;
    const std::vector<std::uint64_t> before = Fingerprint(label->tree);
    const int undoBefore = UndoCount();
    app->LabelLoadFolder = Sys(Root() / "Saved") + "\\";
    Frame().runFileLabelDialog = [](QWidget& w) {
        auto& dialog = dynamic_cast<CFileSelectDlg4&>(w);
        // The load dialog opens in the folder the label was saved to, set just above.
        EXPECT_EQ(dialog.folder.substr(dialog.folder.size() - 6), "Saved\\");
        ShowModeless(dialog);
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadLabel));
    EXPECT_EQ(Fingerprint(label->tree), saved);
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Kept");
    // The whole load, tree and texts together, is one undo step.
    EXPECT_EQ(UndoCount(), undoBefore + 1);
    EXPECT_EQ(app->LabelLoadFolder, Sys(Root() / "Saved") + "\\");
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(label->tree, treeBefore);
    EXPECT_EQ(Fingerprint(label->tree), before);
    // The texts come back with the design, and go again on redo.
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Other");
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Kept");
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));

    // A file damaged after it was picked leaves the label as it is.
    const std::filesystem::path file = Root() / "Saved" / "one.vlb";
    // The file is truncated after it is picked but before OK, so the read fails and the label
    // keeps its tree.
    Frame().runFileLabelDialog = [&file](QWidget& w) {
        auto& dialog = dynamic_cast<CFileSelectDlg4&>(w);
        ShowModeless(dialog);
        ClickItem(dialog.Frame(), 0);
        std::ofstream(file, std::ios::trunc) << "damaged";
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadLabel));
    EXPECT_EQ(Frame().CurrentLabelRecord()->tree, treeBefore);
    // The dialog itself offers no OK for it.
    Frame().runFileLabelDialog = [](QWidget& w) {
        // Once the file is damaged, the dialog keeps OK off and the hook cancels.
        auto& dialog = dynamic_cast<CFileSelectDlg4&>(w);
        ShowModeless(dialog);
        ClickItem(dialog.Frame(), 0);
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        return false;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadLabel));
    EXPECT_EQ(Frame().CurrentLabelRecord()->tree, treeBefore);
}

// A design that fails as it is installed (a damaged block, no memory) leaves
// the label, its texts and its undo as they were, and the user is told.
TEST_F(FileLabelCommands, TemplatePlacesTheDesignWithItsOrTheLabelsTextsOrNothingWhenItFails) {
    // A failing install comes first, then two template runs: one keeps the label's texts, the
    // other takes the template's.
    StartSheet();
    // The template is written at half the label's size, so the placed design shows whether the fit
    // happened.
    WriteDesign("Template/G/K/T/t.vla", W / 2, H / 2, 0, 0xFFFF, 0, "FromTemplate");
    Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Assign("Mine");
    VQ::FBitmapRoot* treeBefore = label->tree;
    const std::vector<std::uint64_t> before = Fingerprint(label->tree);
    const int undoBefore = UndoCount();
    bool exclude = true;
    // exclude is passed by pointer; setting it to false further down changes which texts the next
    // run keeps.
    PickFirstTemplate(&exclude);
    // While this hook is set, every design install throws ErrBadData, which PlaceDesign's catch
    // turns into one message.
    SetDesignReadyHookForTesting([](int) { throw VQ::ErrBadData; });
    prompts.messages.clear();
    const bool ran = Frame().RunCommand(cmd::kFileTemplate);
    // The hook is cleared right after the run, so the later runs install normally.
    SetDesignReadyHookForTesting(nullptr);
    EXPECT_TRUE(ran);
    // Exactly one message, beginning with the command-failed text.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].rfind("ｺﾏﾝﾄﾞの実行に失敗しました。", 0), 0u) << prompts.messages[0];
    EXPECT_EQ(Frame().CurrentLabelRecord()->tree, treeBefore);
    EXPECT_EQ(Fingerprint(treeBefore), before);
    // The failed install added no undo step.
    EXPECT_EQ(UndoCount(), undoBefore);
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Mine");

    ASSERT_TRUE(Frame().RunCommand(cmd::kFileTemplate));
    CLabelBitmap* now = Frame().CurrentLabelRecord();
    ASSERT_NE(now->tree, treeBefore);
    EXPECT_EQ(now->tree->width, W);  // fitted to the label
    EXPECT_EQ(now->tree->height, H);
    // Near the far corner the layer is green, so the half-size design was fitted to the whole
    // label.
    EXPECT_TRUE(IsColour(now->tree->GetChild(0), W - 2, H - 2, 0, 255, 0));
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Mine");
    // The successful template placement is one undo step.
    EXPECT_EQ(UndoCount(), undoBefore + 1);
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Frame().CurrentLabelRecord()->tree, treeBefore);
    EXPECT_EQ(Fingerprint(treeBefore), before);

    exclude = false;
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileTemplate));
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()),
              "FromTemplate");
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Mine");
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()),
              "FromTemplate");
}

TEST_F(FileLabelCommands, WizardPlacesItsDesignAndTheSheetSelectionsToo) {
    StartSheet();
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    // The template goes where the wizard looks for the current label's part: the genre folder,
    // then the part folder, each left out when empty.
    const std::string genre = TemplateCategoryFolder(placed->category).Text();
    const std::string part = PartFolderName(placed, Frame().CurrentLabelIndex(), genre);
    std::string folder = "Template/";
    if (!genre.empty()) folder += Utf8(genre) + "/";
    if (!part.empty()) folder += Utf8(part) + "/";
    // A yellow design of the label's size, in a Theme folder.
    WriteDesign(folder + "Theme/w.vla", W, H, 0xFFFF, 0xFFFF, 0, "Wizard");
    VQ::FBitmapRoot* treeBefore = label->tree;
    const int undoBefore = UndoCount();
    // back switches the hook between leaving for the sheets and picking the first template.
    bool back = false;
    Frame().runFileLabelDialog = [&back](QWidget& w) {
        auto& dialog = dynamic_cast<CFileWizardDlg&>(w);
        ShowModeless(dialog);
        if (back) {
            Click<QPushButton>(dialog, kToSheets);
            return false;
        }
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kTemplateNext);
        EXPECT_EQ(dialog.Page(), 2);  // no text fields: the texts page is skipped
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileWizard));
    CLabelBitmap* now = Frame().CurrentLabelRecord();
    ASSERT_NE(now->tree, treeBefore);
    EXPECT_TRUE(IsColour(now->tree->GetChild(0), W / 2, H / 2, 255, 255, 0));
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Wizard");
    EXPECT_EQ(UndoCount(), undoBefore + 1);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Frame().CurrentLabelRecord()->tree, treeBefore);

    // From the sheet selection: back to the sheets, or a design that lands
    // on the new sheet's chosen label.
    back = true;
    // Leaving through the sheets button makes RunSheetWizard return 1.
    EXPECT_EQ(Frame().RunSheetWizard(placed, 0), 1);
    back = false;
    // 0 means the designs are kept until the new sheet's labels exist.
    ASSERT_EQ(Frame().RunSheetWizard(placed, 0), 0);
    // Label 0 is turned black, so the placed yellow design can be seen.
    Frame().LabelSheet()->GetLabel(0)->tree->GetChild(0)->Fill(Rgb(0, 0, 0), false);
    Frame().SetCurrentLabelIndex(0);
    // false only says that no Japanese font note is due; the placement itself is checked on the
    // pixels.
    EXPECT_FALSE(Frame().PlaceSheetWizardDesigns());
    EXPECT_TRUE(IsColour(Frame().LabelSheet()->GetLabel(0)->tree->GetChild(0), 3, 3, 255, 255, 0));
    // The kept designs were moved out by the first call, so nothing is left to place.
    EXPECT_FALSE(Frame().PlaceSheetWizardDesigns());  // used once
}

TEST_F(FileLabelCommands, SheetSelectionWizardGoesBackAndThenDesignsTheNewSheet) {
    StartSheet();
    ASSERT_FALSE(Frame().Document().IsModified());
    const std::string before = Frame().LabelSheet()->sheet->sheetNumber.Text();
    std::string picked, shownAgain;
    int wizardRuns = 0;
    // The first pass: a sheet that offers the wizard, left through its button.
    std::function<void(PaperSelectDlg&)> pass = [&](PaperSelectDlg& dialog) {
        // On the first pass, rows are clicked one by one until a sheet other than the current one
        // has control 5004 enabled; later passes only record the sheet shown. Either way, control
        // 5004 is pressed when enabled, and otherwise the dialog is rejected.
        QTreeWidget* list = dialog.SheetList();
        if (picked.empty()) {
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->topLevelItem(row)).center());
                QApplication::processEvents();
                const LFBaseData* chosen = dialog.Model().state.currentSheet;
                if (chosen && before != chosen->sheetNumber.Text() && dialog.Control(5004)->isEnabled()) {
                    picked = chosen->sheetNumber.Text();
                    break;
                }
            }
        } else {
            const LFBaseData* chosen = dialog.Model().state.currentSheet;
            shownAgain = chosen ? chosen->sheetNumber.Text() : "<none>";
        }
        if (!dialog.Control(5004)->isEnabled()) {
            dialog.reject();
            return;
        }
        static_cast<QAbstractButton*>(dialog.Control(5004))->click();
    };
    // The pass is registered to answer the next modal sheet selection.
    WhenModal<PaperSelectDlg>(pass);
    Frame().runFileLabelDialog = [&](QWidget& w) {
        auto& dialog = dynamic_cast<CFileWizardDlg&>(w);
        EXPECT_TRUE(dialog.m_fromSheetSelection);
        ++wizardRuns;
        // The first wizard run goes back, registering the pass again for the selection that shows
        // next.
        if (wizardRuns == 1) {
            // Back to the sheets: the selection shows again.
            WhenModal<PaperSelectDlg>(pass);
            ShowModeless(dialog);
            Click<QPushButton>(dialog, kToSheets);
            return false;
        }
        // The template of the chosen label's part, written now that it is known.
        const std::string genre = TemplateCategoryFolder(dialog.m_sheet->category).Text();
        const std::string part = PartFolderName(dialog.m_sheet, dialog.m_labelIndex, genre);
        std::string folder = "Template/";
        if (!genre.empty()) folder += Utf8(genre) + "/";
        if (!part.empty()) folder += Utf8(part) + "/";
        // The design's size is the dialog's frame size, which RunSheetWizard took from the new
        // sheet's box.
        WriteDesign(folder + "Theme/s.vla", dialog.frameWidth, dialog.frameHeight, 0xFFFF, 0, 0xFFFF, "Sheet");
        ShowModeless(dialog);
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kTemplateNext);
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kSelectLabelSheet));
    ASSERT_FALSE(picked.empty());
    // One wizard run went back, and the other placed the design.
    EXPECT_EQ(wizardRuns, 2);
    ASSERT_FALSE(shownAgain.empty());
    // Sheet numbers are compared by their ends, both against the sheet shown again and against the
    // new sheet's number.
    EXPECT_TRUE(picked.ends_with(shownAgain)) << shownAgain;  // the sheet chosen before
    EXPECT_TRUE(picked.ends_with(Frame().LabelSheet()->sheet->sheetNumber.Text()));
    CLabelBitmap* now = Frame().CurrentLabelRecord();
    ASSERT_TRUE(now && now->tree);
    // Magenta at the centre shows the design landed on the new sheet's current label.
    EXPECT_TRUE(IsColour(now->tree->GetChild(0), now->tree->width / 2, now->tree->height / 2, 255, 0, 255));
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()), "Sheet");
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    // The new sheet was untouched; its design is a change to be asked about.
    EXPECT_TRUE(Frame().Document().IsModified());
}

}  // namespace file_label_commands_test
