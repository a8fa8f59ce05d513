// The templates the build draws next to the program: every one reads back
// with a field of the label texts at its part's proportions, every label part
// of the shipped sheets has themes, and on a shipped sheet of a genre other
// than the disc and business-card ones the wizard and the template dialog put
// a design with the typed title on the label.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_files.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/sheet_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "files/label_text_models.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_catalogue.h"
#include "ui/qt_text.h"

namespace shipped_templates_test {

using files_testing::Click;
using files_testing::ClickItem;

using namespace app_testing;
using namespace file_select;

namespace fs = std::filesystem;

// The program's folder, where the build puts the materials (the test
// program runs from there).
fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }
std::string SystemFolder(const fs::path& folder) {
    std::string s = platform::ToSystemPath(folder.string());
    if (!platform::EndsWithSeparator(s)) s += '\\';
    return s;
}

// Every shipped sheet by category, read as the sheet dialog reads them
// (the tests run in app/).
struct Catalogue {
    std::map<int, std::vector<std::unique_ptr<LFBaseData>>> sheets;
    Catalogue() {
        SheetCatalogue catalogue;
        const std::string resources = SystemFolder(fs::absolute("../resources"));
        catalogue.SetFolders(resources, resources);
        for (int category = 0; category < 24; ++category) {
            if (category == kUserSheetCategory || category == kAllSheetsCategory) continue;
            VQ::Array<LFBaseData*> list{0, 16};
            EXPECT_EQ(catalogue.ReadCatalogue(list, category, SheetCategoryWords[category]), 0) << category;
            for (LFBaseData* s : list) sheets[category].emplace_back(s);
        }
    }
};

// Landscape 1, portrait -1, about square 0.
int Orientation(double w, double h) { return w > h * 1.05 ? 1 : h > w * 1.05 ? -1 : 0; }

// The text units of a design: how many, and how many of them are named by
// a label-text or a system-information keyword (the ones the wizard, the
// template dialog and the system information fill in).
struct TextUnitCount {
    int all = 0, keyed = 0;
};
TextUnitCount CountTextUnits(VQ::FStroke::Basis& texts) {
    CLabelInfoData labelKeys;
    labelKeys.SetFieldKeys();
    CSystemInfoData systemKeys;
    systemKeys.SetFieldKeys();
    std::set<std::string> keys;
    for (int k = 0; k < kLabelTextCount; ++k) keys.insert(labelKeys.Text(k).Text());
    for (int k = 0; k < kSystemTextCount; ++k) keys.insert(systemKeys.Text(k).Text());
    TextUnitCount count;
    for (VQ::FStroke::Base* b = texts.First(); b; b = texts.After(b)) {
        if (!b->IsUnit()) continue;
        ++count.all;
        count.keyed += b->name && keys.count(b->name) ? 1 : 0;
    }
    return count;
}

// The platform's fonts, so that the grabs show the texts; the boxes stay
// quiet (the colour tables are not where the host looks).
class FontHost : public VQ::WGlobalEnv {
public:
    void ErrorBox(const char*) override {}
    int InfoBox(const char*) override { return 0; }
};

// The program with the platform's fonts and the shipped templates.
class ShippedTemplates : public ShellTest {
protected:
    void StartWithFonts() {
        Stop();
        app = std::make_unique<CLabelMakerApp>();
        app->SetPrompts(&prompts);
        app->testHost = &fonts;
        ASSERT_TRUE(app->InitInstance({}));
        app->TemplateFolder = app->MaterialTemplateFolder = SystemFolder(ProgramFolder() / "Template");
    }

    FontHost fonts;
};

using ShippedTemplateTree = ShippedTemplates;

// The stored thumbnail of every template (what the dialogs list), its
// folders written under it.
class ContactSheet {
public:
    static constexpr int kCell = 180, kColumns = 8, kRows = 12;
    ContactSheet() : image_(kCell * kColumns, (kCell + 30) * kRows, QImage::Format_RGB32) { image_.fill(Qt::white); }
    void Add(const std::string& systemPath, const std::string& caption) {
        std::unique_ptr<PreviewBlock> block = RenderTemplateFilePreview(systemPath, true, 0x00FFFFFF);
        ASSERT_TRUE(block && block->size() >= 8) << caption;
        std::int32_t w = 0, h = 0;
        std::memcpy(&w, block->data(), 4);
        std::memcpy(&h, block->data() + 4, 4);
        ASSERT_EQ(block->size(), 8 + std::size_t(w) * h * 4) << caption;
        const QImage picture(block->data() + 8, w, h, w * 4, QImage::Format_ARGB32);
        const QPoint at((count_ % kColumns) * kCell, (count_ / kColumns) * (kCell + 30));
        QPainter p(&image_);
        const QImage small = picture.scaled(kCell - 10, kCell - 10, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(at + QPoint((kCell - small.width()) / 2, (kCell - small.height()) / 2), small);
        p.setPen(Qt::black);
        p.drawText(QRect(at + QPoint(2, kCell), QSize(kCell - 4, 30)), Qt::TextWordWrap,
                   QString::fromStdString(caption));
        ++count_;
    }
    void Save(const QString& name) const {
#ifdef APP_TEST_OUTPUT_DIR
        QDir().mkpath(QString(APP_TEST_OUTPUT_DIR) + "/furniture");
        image_.save(QString(APP_TEST_OUTPUT_DIR) + "/furniture/" + name + ".png");
#else
        (void)name;
#endif
    }

private:
    QImage image_;
    int count_ = 0;
};

TEST_F(ShippedTemplateTree, EveryTemplateReadsWithAFieldAtItsPartsProportions) {
    StartWithFonts();  // the engine's readers, and the fonts for the contact sheet
    const Catalogue catalogue;
    // The label sizes of each genre's parts, as UTF-8 folder names.
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<int, int>>> sizes;
    for (const auto& [category, sheets] : catalogue.sheets) {
        const std::string genre = TemplateCategoryFolder(category).Text();
        if (genre.empty()) continue;
        for (const auto& sheet : sheets)
            for (int i = 0; i < sheet->DesignCount(); ++i)
                sizes[{Utf8(genre), Utf8(PartFolderName(sheet.get(), i, genre))}].push_back(
                    {LabelTreeWidth(*sheet->Area(i)), LabelTreeHeight(*sheet->Area(i))});
    }
    std::vector<fs::path> files;
    const fs::path root = ProgramFolder() / "Template";
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".vla") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ContactSheet sheet;
    for (const fs::path& file : files) {
        const fs::path relative = fs::relative(file, root);
        const std::string where = relative.string();
        ASSERT_EQ(std::distance(relative.begin(), relative.end()), 4) << where;  // genre, part, theme, file
        auto part = relative.begin();
        const std::string genre = (part++)->string();
        const std::string kind = part->string();
        const std::string path = platform::ToSystemPath(file.string());
        sheet.Add(path, where);
        CLabelInfoData info;
        EXPECT_TRUE(ReadTemplateFileInfo(path, &info)) << where;
        CLabelInfoData texts;
        std::unique_ptr<VQ::FBitmap> tree(ReadTemplate(path, texts));
        ASSERT_TRUE(tree) << where;
        // The nine texts are samples, the same the info reader gives.
        for (int k = 0; k < kLabelTextCount; ++k) {
            EXPECT_FALSE(texts.Text(k).IsEmpty()) << where << " " << k;
            EXPECT_EQ(std::string(texts.Text(k).Text()), info.Text(k).Text()) << where;
        }
        ASSERT_GE(tree->GetChildCount(), 4) << where;
        VQ::FStroke::Basis* words = VectorContent(tree->GetChild(3));
        ASSERT_TRUE(words) << where;
        // Texts, each filled in from the user's words: no sample stays
        // that nothing replaces.
        const TextUnitCount units = CountTextUnits(*words);
        EXPECT_GT(units.all, 0) << where;
        EXPECT_EQ(units.keyed, units.all) << where;
        // The proportions and orientation of one of its part's labels.
        const auto labels = sizes.find({genre, kind});
        if (labels == sizes.end()) continue;  // a genre no shipped sheet uses
        bool matches = false;
        for (const auto& [w, h] : labels->second) {
            const double ratio = double(tree->width) / tree->height, label = double(w) / h;
            matches = matches || (std::abs(ratio / label - 1) < 0.03 &&
                                  Orientation(tree->width, tree->height) == Orientation(w, h));
        }
        EXPECT_TRUE(matches) << where << " " << tree->width << " x " << tree->height;
    }
    sheet.Save("shipped_templates_all");
    EXPECT_GE(files.size(), 60u);
}

TEST_F(ShippedTemplateTree, EveryPartOfEveryShippedSheetHasThemes) {
    const Catalogue catalogue;
    const fs::path root = ProgramFolder() / "Template";
    std::set<int> withThemes;
    for (const auto& [category, sheets] : catalogue.sheets) {
        const std::string genre = TemplateCategoryFolder(category).Text();
        // The preset and other sheets have no genre: their wizard is off.
        if (genre.empty()) continue;
        for (const auto& sheet : sheets)
            for (int i = 0; i < sheet->DesignCount(); ++i) {
                const fs::path kind = root / Utf8(genre) / Utf8(PartFolderName(sheet.get(), i, genre));
                int themes = 0;
                if (fs::is_directory(kind))
                    for (const auto& theme : fs::directory_iterator(kind)) {
                        bool designs = false;
                        for (const auto& file : fs::directory_iterator(theme.path()))
                            designs = designs || file.path().extension() == ".vla";
                        themes += designs ? 1 : 0;
                    }
                EXPECT_GE(themes, 2) << kind.string();
                EXPECT_LE(themes, 3) << kind.string();
                if (themes > 0) withThemes.insert(category);
            }
    }
    // Every genre of the table has shipped sheets.
    for (int category = 0; category < 24; ++category) {
        if (std::string(TemplateCategoryFolder(category).Text()).empty()) continue;
        EXPECT_TRUE(withThemes.count(category)) << category;
    }
    // Index labels: one theme written upright.
    const fs::path index = root / Utf8(TemplateCategoryFolder(13).Text());
    int upright = 0;
    for (const auto& kind : fs::directory_iterator(index))
        for (const auto& theme : fs::directory_iterator(kind.path()))
            upright += theme.path().filename().string().find("縦") != std::string::npos ? 1 : 0;
    EXPECT_GE(upright, 1);
}

// ---- the designs on a shipped sheet, through the window ------------------------------

class ShippedDesigns : public ShippedTemplates {
protected:
    // The program with the platform's fonts, on the first shipped sheet of
    // the category, with the shipped templates.
    void StartOnShippedSheet(int category) {
        StartWithFonts();
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        // The sheet dialog has no tab for these categories yet: the record
        // goes in as the dialog would put it.
        const std::unique_ptr<LFBaseData> sheet = ShippedSheet(category);
        ASSERT_TRUE(sheet);
        PlaceSheet(*sheet);
        ASSERT_EQ(Frame().LabelSheet()->placedSheet->category, category);
    }

    // The title unit of the current label: its text and its bounds in
    // label pixels.
    bool Title(std::string& text, VQ::TmpRect<float>& bounds) {
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        if (!label || !label->tree || label->tree->GetChildCount() < 4) return false;
        VQ::FStroke::Basis* words = VectorContent(label->tree->GetChild(3));
        VQ::FStroke::BaseList named{0, 16};
        if (words) words->FindUnits(named, "-title1");
        if (named.Count() != 1) return false;
        auto* unit = static_cast<VQ::FStroke::Unit*>(named[0]);
        VQ::String characters;
        if (auto* string = dynamic_cast<VQ::FStroke::AttrString*>(unit->GetAttribute(0))) string->GetText(characters);
        text = characters.Text();
        bounds = unit->GetBounds();
        return true;
    }

    // Dark pixels of the label view inside the title's bounds: the typed
    // text drawn with the design.
    int DarkPixelsOnTitle(const QImage& view, const VQ::TmpRect<float>& title) {
        const auto& layout = Frame().View()->Layout();
        const double zoom = layout.appliedZoom;
        const QRect box(QPoint(layout.OriginX() + int(title.x1 * zoom), layout.OriginY() + int(title.y1 * zoom)),
                        QPoint(layout.OriginX() + int(title.x2 * zoom), layout.OriginY() + int(title.y2 * zoom)));
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (view.rect().contains(x, y) && qGray(view.pixel(x, y)) < 96) ++dark;
        return dark;
    }
};

// The address and index sheets: the wizard lists the part's themes, takes a
// typed title and puts the design with it on the label; the template dialog
// then puts the next theme's design with the label's own texts.
TEST_F(ShippedDesigns, WizardAndTemplateDialogDesignAddressAndIndexLabels) {
    const QString typed = QStringLiteral("試作タイトル");
    for (const int category : {17, 13}) {
        SCOPED_TRACE(category);
        StartOnShippedSheet(category);
        const QString name = QStringLiteral("shipped_templates_%1").arg(category);
        int themes = 0;
        QString wizardTheme;
        WhenModal<CFileWizardDlg>([&](CFileWizardDlg& dialog) {
            // A failed step closes the dialog, so that the command returns.
            [&] {
                auto* list = dialog.findChild<QListWidget*>(QString::number(kThemeList));
                ASSERT_TRUE(list && list->count() > 0);
                themes = list->count();
                // Index labels: the theme written upright.
                if (category == 13)
                    for (int i = 0; i < themes; ++i)
                        if (list->item(i)->text().contains(QStringLiteral("縦"))) list->setCurrentRow(i);
                wizardTheme = list->currentItem()->text();
                QTRY_VERIFY_WITH_TIMEOUT(dialog.Frame().List()->count() > 0, 20000);
                ClickItem(dialog.Frame(), 0);
                EXPECT_TRUE(dialog.Template());
                EXPECT_TRUE(dialog.Frame().WaitForThumbnails());
                furniture_testing::SaveGrab(dialog, name + "_wizard_page0");
                Click<QPushButton>(dialog, kTemplateNext);
                EXPECT_EQ(dialog.Page(), 1);
                auto* title = dialog.findChild<QPlainTextEdit*>(QString::number(label_texts::kEditIds[0]));
                ASSERT_TRUE(title && title->isEnabled());
                title->clear();
                // Key presses that carry the characters, as an input method
                // hands them over.
                for (const QChar c : typed) QTest::sendKeyEvent(QTest::Click, title, Qt::Key_unknown, QString(c), {});
                EXPECT_EQ(title->toPlainText(), typed);
                furniture_testing::SaveGrab(dialog, name + "_wizard_page1");
                Click<QPushButton>(dialog, kTemplateNext);
                EXPECT_EQ(dialog.Page(), 2);
                furniture_testing::SaveGrab(dialog, name + "_wizard_page2");
                Click<QPushButton>(dialog, 1);
            }();
            if (dialog.isVisible()) dialog.reject();
        });
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileWizard));
        EXPECT_EQ(themes, 2);
        std::string text;
        VQ::TmpRect<float> bounds;
        ASSERT_TRUE(Title(text, bounds));
        EXPECT_EQ(Utf8(text), typed.toStdString());
        EXPECT_EQ(Utf8(Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]->title1.Text()),
                  typed.toStdString());
        Render();
        QImage view = GrabView();
        furniture_testing::SaveGrab(Frame(), name + "_wizard_placed");
        EXPECT_GT(DarkPixelsOnTitle(view, bounds), 20);

        // The template dialog: the sheet's genre and part chosen, the
        // other theme, and the label's own texts kept.
        QString chosenTheme;
        WhenModal<CFileTemplateDlg>([&](CFileTemplateDlg& dialog) {
            // A failed step closes the dialog, so that the command returns.
            [&] {
                auto* genres = dialog.findChild<QListWidget*>(QString::number(kGenreList));
                auto* kinds = dialog.findChild<QListWidget*>(QString::number(kKindList));
                auto* list = dialog.findChild<QListWidget*>(QString::number(kThemeList));
                ASSERT_TRUE(genres && kinds && list);
                const std::string genre = TemplateCategoryFolder(category).Text();
                const std::string kind = PartFolderName(Frame().LabelSheet()->sheet, 0, genre);
                EXPECT_EQ(dialog.CurrentFolder().find(dialog.m_templateRoot + genre + "\\" + kind + "\\"), 0u);
                ASSERT_GE(list->count(), 2);
                list->setCurrentRow(list->item(0)->text() == wizardTheme ? 1 : 0);
                chosenTheme = list->currentItem()->text();
                Click<QPushButton>(dialog, kTemplateNext);
                QTRY_VERIFY_WITH_TIMEOUT(dialog.Frame().List()->count() > 0, 20000);
                ClickItem(dialog.Frame(), 0);
                Click<QCheckBox>(dialog, kExcludeText);
                EXPECT_TRUE(dialog.Frame().WaitForThumbnails());
                furniture_testing::SaveGrab(dialog, name + "_template_dialog");
                Click<QPushButton>(dialog, 1);
            }();
            if (dialog.isVisible()) dialog.reject();
        });
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileTemplate));
        EXPECT_FALSE(chosenTheme.isEmpty());
        EXPECT_NE(chosenTheme, wizardTheme);
        ASSERT_TRUE(Title(text, bounds));
        EXPECT_EQ(Utf8(text), typed.toStdString());
        Render();
        view = GrabView();
        furniture_testing::SaveGrab(Frame(), name + "_template_placed");
        EXPECT_GT(DarkPixelsOnTitle(view, bounds), 20);
    }
}

}  // namespace shipped_templates_test
