// The materials the build draws next to the program (Back, Frame, Stamp,
// Template, Env\GradDefault.VGR) as the program's own dialogs and commands
// meet them: every dialog finds entries, pictures and templates load, and the
// template command places a shipped design with its texts.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/main_frame.h"
#include "dialogs/gradation_list_model.h"
#include "dialogs/gradation_n_model.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/sheet_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "files/file_select_dialogs.h"
#include "files/stamp_dialog.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace shipped_materials_test {

using files_testing::Click;
using files_testing::ClickItem;

using namespace app_testing;
using namespace file_select;

// The folder the build puts the materials in: the program's own, which is
// also where the test program runs from.
std::string ShippedFolder() {
    std::string folder = platform::ToSystemPath(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    if (!platform::EndsWithSeparator(folder)) folder += '\\';
    return folder;
}

void Show(QWidget& dialog) {
    dialog.show();
    QApplication::processEvents();
}

// Whether the grab shows more than one colour inside the rectangle.
bool HasDrawing(const QImage& image, QRect area) {
    const QRgb first = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            if (image.pixel(x, y) != first) return true;
    return false;
}

class ShippedMaterials : public ShellTest {
protected:
    // For the tests that lay texts out with the platform's fonts; it
    // outlives the window, which the tear-down closes.
    QuietPlatformHost platform;
};

TEST_F(ShippedMaterials, BackgroundFrameAndStampDialogsListThePictures) {
    ASSERT_TRUE(Start());
    const std::string root = ShippedFolder();
    {
        CFileSelectDlg1 dialog;
        dialog.materialFolder = root + "Back\\";
        dialog.baseFolder = root + "Back\\Photo\\";
        dialog.frameWidth = 200;
        dialog.frameHeight = 200;
        Show(dialog);
        // Each kind has a sub-folder of pictures, every one of which loads.
        for (int kind : {kTexture, kTile, kPhoto}) {
            Click<QPushButton>(dialog, kind);
            auto* subfolders = dialog.findChild<QListWidget*>(QString::number(kSubfolders));
            ASSERT_GE(subfolders->count(), 1) << kind;
            ASSERT_GE(dialog.Frame().List()->count(), 2) << kind;
        }
        furniture_testing::SaveGrab(dialog, "materials_background_page1");
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kNextPage);
        ASSERT_TRUE(dialog.Picture());
        EXPECT_GE(dialog.Picture()->width, 64);
        furniture_testing::SaveGrab(dialog, "materials_background_page2");
        dialog.reject();
    }
    {
        CFileSelectDlg2 dialog;
        dialog.frameFolder = root + "Frame\\";
        dialog.frameWidth = 200;
        dialog.frameHeight = 200;
        Show(dialog);
        ASSERT_GE(dialog.Frame().List()->count(), 3);
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, kNextPage);
        ASSERT_TRUE(dialog.Picture());
        // The middle of a frame is clear.
        VQ::FBitmap* layer = dialog.Picture()->GetChildCount() > 0 ? dialog.Picture()->GetChild(0) : nullptr;
        ASSERT_TRUE(layer && layer->mask);
        EXPECT_EQ(layer->GetMaskValue({layer->width / 2, layer->height / 2}) >> 8, 0);
        EXPECT_EQ(layer->GetMaskValue({layer->width / 2, 10}) >> 8, 0xFF);
        furniture_testing::SaveGrab(dialog, "materials_frame_page2");
        dialog.reject();
    }
    {
        CFileSelectDlg5 dialog;
        dialog.stampFolder = root + "Stamp\\";
        Show(dialog);
        ASSERT_GE(dialog.Subfolders()->count(), 1);
        ASSERT_EQ(dialog.Frame().List()->count(), 4);  // star, heart, note, arrow
        const QImage grab = furniture_testing::SaveGrab(dialog, "materials_stamps");
        const QRect first = dialog.Frame().List()->visualItemRect(dialog.Frame().List()->item(0));
        EXPECT_TRUE(HasDrawing(grab, first.translated(dialog.Frame().List()->viewport()->mapTo(&dialog, QPoint()))));
        ClickItem(dialog.Frame(), 1);
        Click<QPushButton>(dialog, 1);
        ASSERT_EQ(dialog.ResultPaths().size(), 1u);
    }
}

TEST_F(ShippedMaterials, TemplateDialogFindsTheDiscAndCardDesigns) {
    ASSERT_TRUE(Start());
    struct Case {
        std::int32_t category, partKind, width, height;
        const char* grab;
    } const cases[] = {{0, 4, 300, 300, "materials_template_disc"}, {16, 0, 364, 220, "materials_template_card"}};
    for (const Case& c : cases) {
        std::unique_ptr<LFCDData> sheet(MakeDefaultSheet());
        sheet->category = c.category;
        const_cast<LabelRect*>(sheet->Area(0))->partKind = c.partKind;
        CFileTemplateDlg dialog;
        dialog.m_templateRoot = ShippedFolder() + "Template\\";
        dialog.sheet = sheet.get();
        dialog.labelIndex = 0;
        dialog.frameWidth = c.width;
        dialog.frameHeight = c.height;
        Show(dialog);
        const std::string genre = TemplateCategoryFolder(c.category).Text();
        EXPECT_EQ(dialog.CurrentFolder().find(genre + "\\" + PartFolderName(sheet.get(), 0, genre) + "\\"),
                  dialog.m_templateRoot.size())
            << c.category;
        Click<QPushButton>(dialog, kTemplateNext);
        ASSERT_GE(dialog.Frame().List()->count(), 1) << c.category;
        ClickItem(dialog.Frame(), 0);
        ASSERT_TRUE(dialog.Template()) << c.category;
        // Four layers, figures and texts in the vector layers, and the texts
        // named by their fields.
        VQ::FBitmap* tree = dialog.Template();
        ASSERT_EQ(tree->GetChildCount(), 4);
        ASSERT_TRUE(VectorContent(tree->GetChild(2)));
        VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3));
        ASSERT_TRUE(texts);
        VQ::FStroke::BaseList named{0, 16};
        texts->FindUnits(named, c.category == 0 ? "-title1" : "-company");
        EXPECT_EQ(named.Count(), 1) << c.category;
        furniture_testing::SaveGrab(dialog, c.grab);
        dialog.reject();
    }
}

TEST_F(ShippedMaterials, TemplateCommandPlacesAShippedDesignWithItsTexts) {
    // The platform's fonts: the texts are laid out again as they are placed.
    ASSERT_TRUE(StartOnPlatform(platform));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    app->TemplateFolder = app->MaterialTemplateFolder = ShippedFolder() + "Template\\";
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    const std::int32_t category = Frame().LabelSheet()->placedSheet->category;
    const int W = label->tree->width, H = label->tree->height;
    VQ::FBitmapRoot* before = label->tree;
    int listed = -1;
    Frame().runFileLabelDialog = [&](QWidget& w) {
        auto& dialog = dynamic_cast<CFileTemplateDlg&>(w);
        Show(dialog);
        // Another genre than the sheet's: the disc label designs.
        if (category != 0) {
            dialog.findChild<QCheckBox*>(QString::number(kChangeGenre))->setChecked(true);
            auto* genres = dialog.findChild<QListWidget*>(QString::number(kGenreList));
            const auto found = genres->findItems(UiText(TemplateCategoryFolder(0).Text()),
                                                 Qt::MatchExactly);
            if (!found.isEmpty()) genres->setCurrentItem(found.first());
        }
        Click<QPushButton>(dialog, kTemplateNext);
        listed = dialog.Frame().List()->count();
        if (listed < 1) return false;
        ClickItem(dialog.Frame(), 0);
        Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileTemplate));
    ASSERT_GE(listed, 1);
    CLabelBitmap* now = Frame().CurrentLabelRecord();
    ASSERT_NE(now->tree, before);
    EXPECT_EQ(now->tree->width, W);
    EXPECT_EQ(now->tree->height, H);
    // The design's texts came with it and fill its fields.
    EXPECT_FALSE(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.IsEmpty());
    VQ::FStroke::BaseList named{0, 16};
    VectorContent(now->tree->GetChild(3))->FindUnits(named, "-title1");
    ASSERT_EQ(named.Count(), 1);
    // Scaled with the design: the title lies well inside the label.
    const VQ::TmpRect<float> title = static_cast<VQ::FStroke::Unit*>(named[0])->GetBounds();
    EXPECT_GT(title.x1, 0);
    EXPECT_LT(title.x2, W);
    EXPECT_GT(title.y1, 0);
    EXPECT_LT(title.y2, H / 2);
    EXPECT_GT(title.x2 - title.x1, W / 8);
    Render();
    const QImage view = GrabView();
    furniture_testing::SaveGrab(Frame(), "materials_template_placed");
    EXPECT_FALSE(view.isNull());
}

TEST(ShippedGradations, TheDefaultListHoldsMultiColourEntries) {
    VQ::FolderPair folders;
    folders.programFolder = VQ::String(ShippedFolder().c_str());
    folders.userFolder = VQ::String((ShippedFolder() + "NoSuchUserFolder\\").c_str());
    const std::vector<VQ::GradDefinition> presets = VQ::LoadGradationPresets(folders);
    ASSERT_EQ(presets.size(), 48u);  // the palette's 48 presets, all real
    for (const VQ::GradDefinition& g : presets) EXPECT_GE(g.stops.Count(), 3);
}

}  // namespace shipped_materials_test
