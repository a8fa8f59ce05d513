// Every sheet category from its own tab, through the real window: the sheet
// dialog's strip scrolls to the business-card tab, its sheet goes to the
// wizard, the wizard's design lands on every card with the user's details
// from the system information, and the cards print into the PDF where the
// sheet puts them, each with those details. The template dialog and
// Insert > system information put the details into the current card the
// same way: each field as the user left it, its caption while never filled
// in.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QImageReader>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/shell_helpers.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "platform/w_global_env.h"
#include "sheets/info_dialogs.h"
#include "sheets/label_printing.h"
#include "sheets/paper_select_dlg.h"
#include "sheets/sheet_catalogue.h"

namespace sheet_tabs_road_test {

using namespace app_testing;
using file_select::CFileWizardDlg;
namespace fs = std::filesystem;

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string SystemFolder(const fs::path& folder) {
    std::string s = platform::ToSystemPath(folder.string());
    if (!platform::EndsWithSeparator(s)) s += '\\';
    return s;
}

// A press and release at the middle of a button, as the user clicks it.
void ClickButton(QWidget* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The system-information fields of a design's text layer: their texts
// (UTF-8) and their units' bounds in the design's pixels, by field key.
struct FieldUnit {
    std::string text;
    VQ::TmpRect<float> bounds;
};
std::map<std::string, FieldUnit> FieldUnits(VQ::FBitmap* tree) {
    std::map<std::string, FieldUnit> out;
    if (!tree || tree->GetChildCount() < 4) return out;
    VQ::FStroke::Basis* words = VectorContent(tree->GetChild(3));
    if (!words) return out;
    CSystemInfoData keys;
    keys.SetFieldKeys();
    for (int k = 0; k < kSystemTextCount; ++k) {
        VQ::FStroke::BaseList named{0, 16};
        words->FindUnits(named, keys.Text(k).Text());
        for (VQ::FStroke::Base* b : named) {
            auto* unit = static_cast<VQ::FStroke::Unit*>(b);
            VQ::String characters;
            if (auto* s = dynamic_cast<VQ::FStroke::AttrString*>(unit->GetAttribute(0))) s->GetText(characters);
            out[keys.Text(k).Text()] = {Utf8(characters.Text()), unit->GetBounds()};
        }
    }
    return out;
}

std::map<std::string, std::string> FieldTexts(VQ::FBitmap* tree) {
    std::map<std::string, std::string> out;
    for (const auto& [key, unit] : FieldUnits(tree)) out[key] = unit.text;
    return out;
}

// Details typed into the system information: field index to text (UTF-8);
// an empty text empties the field, fields not named keep what they hold.
using Details = std::map<int, QString>;

// Three homes: nothing typed (the fields hold their captions); some fields
// typed, the telephone emptied and the mail never filled in; every field
// typed.
const Details kFresh;
const Details kPartly = {{0, QStringLiteral("ベルクオ商事")}, {2, QStringLiteral("山田 太郎")}, {3, QString()}};
const Details kFully = {{0, QStringLiteral("株式会社ベルクオ")},   {1, QStringLiteral("営業部")},
                        {2, QStringLiteral("Yamada Taro")},       {3, QStringLiteral("TEL 03-1234-5678")},
                        {4, QStringLiteral("03-1234-5679")},      {5, QStringLiteral("100-0001")},
                        {6, QStringLiteral("東京都千代田区1-1")}, {7, QStringLiteral("ベルクオビル3階")},
                        {8, QStringLiteral("https://example.jp")}, {9, QStringLiteral("yamada@example.jp")},
                        {10, QStringLiteral("自由1")},           {11, QStringLiteral("自由2")},
                        {12, QStringLiteral("自由3")},           {13, QStringLiteral("自由4")}};
const std::pair<const char*, const Details*> kHomes[] = {
    {"fresh", &kFresh}, {"partly typed", &kPartly}, {"fully typed", &kFully}};

// What the card designs' fields show after the details were typed over a
// fresh home: the typed text, else the field's caption.
std::map<std::string, std::string> CardTexts(const Details& typed) {
    const struct {
        const char* key;
        int field;
        const char* caption;
    } fields[] = {{"-company", 0, "会社名"}, {"-charge", 2, "担当者"}, {"-tel", 3, "TEL"}, {"-mail", 9, "Mail"}};
    std::map<std::string, std::string> out;
    for (const auto& f : fields) out[f.key] = typed.count(f.field) ? typed.at(f.field).toStdString() : f.caption;
    return out;
}

// The first business-card design the program ships.
std::string FirstCardTemplate(const fs::path& templates) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(templates / "C_名刺"))
        if (entry.path().extension() == ".vla") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : platform::ToSystemPath(found.front().string());
}

// The platform's fonts, so that the grabs show the texts.
class FontHost : public VQ::WGlobalEnv {
public:
    void ErrorBox(const char*) override {}
    int InfoBox(const char*) override { return 0; }
};

class SheetTabsRoad : public ShellTest {
protected:
    void StartWithFonts() {
        Stop();
        app = std::make_unique<CLabelMakerApp>();
        app->SetPrompts(&prompts);
        app->testHost = &fonts;
        ASSERT_TRUE(app->InitInstance({}));
        app->TemplateFolder = app->MaterialTemplateFolder = SystemFolder(ProgramFolder() / "Template");
        Frame().resize(1000, 700);
        Frame().show();
        QCoreApplication::processEvents();
    }
    // Scrolls the strip with its button until the tab shows, then clicks it.
    static void ClickTab(PaperSelectDlg& dialog, int category) {
        for (int i = 0; i < kCategoryTabCount && !dialog.Model().TabShown(category); ++i)
            ClickButton(dialog.TabScrollButton(dialog.Model().TabScroll() > category));
        ASSERT_TRUE(dialog.Model().TabShown(category));
        QWidget* strip = dialog.Control(kSelectStrip);
        const PreviewRect r = dialog.Model().TabRect(category);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(r.left + 40, r.top + 30) - strip->pos());
        QApplication::processEvents();
    }
    // The wheel over the strip, handed to the dialog's window as the
    // platform hands it, until the tab shows; then a click on the tab.
    static void WheelToTab(PaperSelectDlg& dialog, int category) {
        QWidget* strip = dialog.Control(kSelectStrip);
        const QPoint at = strip->geometry().topLeft() + QPoint(strip->width() / 2, 30);
        for (int i = 0; i < kCategoryTabCount && !dialog.Model().TabShown(category); ++i) {
            const int step = dialog.Model().TabScroll() > category ? 120 : -120;
            QWheelEvent wheel(QPointF(at), QPointF(dialog.mapToGlobal(at)), QPoint(), QPoint(0, step), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(dialog.windowHandle(), &wheel);
        }
        ASSERT_TRUE(dialog.Model().TabShown(category));
        const PreviewRect r = dialog.Model().TabRect(category);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(r.left + 40, r.top + 30) - strip->pos());
        QApplication::processEvents();
    }
    // Opens the menu of the bar that holds the command's item with a click
    // and clicks the item.
    void ClickMenuItem(int command) {
        QAction* item = Frame().ShownAction(command);
        ASSERT_NE(item, nullptr) << command;
        CMenuDlgBar* bar = Frame().MenuBar();
        const QList<QAction*> menus = bar->actions();
        const auto& places = bar->Layout().Items();
        for (int i = 0; i < menus.size() && i < static_cast<int>(places.size()); ++i) {
            QMenu* menu = menus[i]->menu();
            if (!menu || !menu->actions().contains(item)) continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, places[static_cast<std::size_t>(i)].rect.center());
            auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_EQ(shown, menu);
            ASSERT_TRUE(item->isEnabled());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            return;
        }
        FAIL() << "no menu of the bar holds " << command;
    }
    static bool ClickRowOf(PaperSelectDlg& dialog, const QString& number) {
        QTreeWidget* list = dialog.SheetList();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0).endsWith(number)) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->topLevelItem(row)).center());
                QApplication::processEvents();
                return true;
            }
        return false;
    }

    // Insert > system information from the menu bar: the fields named are
    // typed over (Ctrl+A, Delete, the characters as an input method hands
    // them over), the others left as they are, then OK.
    void TypeDetails(const Details& typed) {
        auto seen = std::make_shared<bool>(false);
        WhenModal<CSystemInfoDlg>([seen, typed](CSystemInfoDlg& dialog) {
            *seen = true;
            [&] {
                for (const auto& [field, text] : typed) {
                    QLineEdit* edit = dialog.Edit(kSystemInfoEditIds[field]);
                    ASSERT_NE(edit, nullptr);
                    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
                    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(edit, Qt::Key_Delete);
                    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
                    EXPECT_EQ(edit->text(), text);
                }
                furniture_testing::SaveGrab(dialog, "business_card_details");
                QPushButton* ok = nullptr;
                for (QPushButton* b : dialog.findChildren<QPushButton*>())
                    if (b->text() == "OK") ok = b;
                ClickButton(ok);
            }();
            if (dialog.isVisible()) dialog.reject();
        });
        ClickMenuItem(cmd::kSystemInfo);
        QTRY_VERIFY_WITH_TIMEOUT(*seen && !QApplication::activeModalWidget(), 30000);
        for (const auto& [field, text] : typed)
            EXPECT_EQ(Utf8(Frame().SystemInfo()->Text(field).Text()), text.toStdString()) << field;
    }
    // File > choose label sheet, the business-card tab (reached with the
    // wheel), the sheet, "ｳｨｻﾞｰﾄﾞへ...", the first design, "次へ" (these
    // designs have no text page: it leads to 3/3), "すべてのﾗﾍﾞﾙ" and
    // "完了". Answers the design's path; preview gets the fields the last
    // page showed.
    std::string RunCardWizard(std::map<std::string, std::string>& preview) {
        struct Seen {
            bool wizard = false;
            std::string path;
            std::map<std::string, std::string> preview;
        };
        auto seen = std::make_shared<Seen>();
        WhenModal<PaperSelectDlg>([seen](PaperSelectDlg& dialog) {
            [&] {
                WheelToTab(dialog, 16);
                ASSERT_EQ(dialog.Model().state.currentCategory, 16);
                ASSERT_TRUE(ClickRowOf(dialog, "MW-BC10"));
                ASSERT_EQ(std::string(dialog.Model().state.currentSheet->sectionName.Text()), "MW-BC10");
                furniture_testing::SaveGrab(dialog, "business_card_tab");
                WhenModal<CFileWizardDlg>([seen](CFileWizardDlg& wizard) {
                    seen->wizard = true;
                    [&] {
                        auto* themes = wizard.findChild<QListWidget*>(QString::number(file_select::kThemeList));
                        ASSERT_TRUE(themes && themes->count() > 0);
                        QTRY_VERIFY_WITH_TIMEOUT(wizard.Frame().List()->count() > 0, 20000);
                        QListWidget* list = wizard.Frame().List();
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                          list->visualItemRect(list->item(0)).center());
                        ASSERT_TRUE(wizard.Template());
                        EXPECT_TRUE(wizard.Frame().WaitForThumbnails());
                        seen->path = wizard.Frame().Files().ChosenPath();
                        furniture_testing::SaveGrab(wizard, "business_card_wizard_page0");
                        ClickButton(wizard.findChild<QPushButton*>(QString::number(file_select::kTemplateNext)));
                        ASSERT_EQ(wizard.Page(), 2);
                        auto* all = wizard.findChild<QAbstractButton*>(QString::number(file_select::kAllLabels));
                        ASSERT_TRUE(all && all->isEnabled());
                        QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));  // on its circle
                        ASSERT_TRUE(all->isChecked());
                        furniture_testing::SaveGrab(wizard, "business_card_wizard_page2");
                        seen->preview = FieldTexts(wizard.Template());
                        ClickButton(wizard.findChild<QPushButton*>(QStringLiteral("1")));
                    }();
                    if (wizard.isVisible()) wizard.reject();
                });
                ClickButton(dialog.Control(5004));
            }();
            if (dialog.isVisible()) dialog.reject();
        });
        ClickMenuItem(cmd::kSelectLabelSheet);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(seen->wizard && !QApplication::activeModalWidget(), 60000); }();
        preview = seen->preview;
        return seen->path;
    }
    // File > template from the menu bar on a business-card sheet: the
    // dialog opens on the card genre; "次へ", the first design, "完了".
    // Answers the fields its preview showed.
    std::map<std::string, std::string> RunCardTemplate() {
        struct Seen {
            bool dialog = false;
            std::map<std::string, std::string> preview;
        };
        auto seen = std::make_shared<Seen>();
        WhenModal<file_select::CFileTemplateDlg>([seen](file_select::CFileTemplateDlg& dialog) {
            seen->dialog = true;
            [&] {
                EXPECT_NE(dialog.CurrentFolder().find(TemplateCategoryFolder(16).Text()), std::string::npos);
                ClickButton(dialog.findChild<QPushButton*>(QString::number(file_select::kTemplateNext)));
                QTRY_VERIFY_WITH_TIMEOUT(dialog.Frame().List()->count() > 0, 20000);
                QListWidget* list = dialog.Frame().List();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
                ASSERT_TRUE(dialog.Template());
                EXPECT_TRUE(dialog.Frame().WaitForThumbnails());
                furniture_testing::SaveGrab(dialog, "business_card_template_dialog");
                seen->preview = FieldTexts(dialog.Template());
                ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("1")));
            }();
            if (dialog.isVisible()) dialog.reject();
        });
        ClickMenuItem(cmd::kFileTemplate);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(seen->dialog && !QApplication::activeModalWidget(), 30000); }();
        return seen->preview;
    }
    // The card design at path made label i's design as it is read, its own
    // samples in its fields (as a label made elsewhere); answers them.
    std::map<std::string, std::string> PutDesignAsRead(int i, const std::string& path) {
        CLabelInfoData texts;
        std::unique_ptr<VQ::FBitmap> design(file_select::ReadTemplate(path, texts));
        auto* root = dynamic_cast<VQ::FBitmapRoot*>(design.get());
        const VQ::FBitmap* old = Frame().LabelSheet()->GetLabel(i)->tree;
        const VQ::TmpPoint<int> box(old->width, old->height);
        if (!root || !FitBitmapToBox(root, &box, nullptr, 0, true, true)) return {};
        const std::map<std::string, std::string> samples = FieldTexts(root);
        Frame().InvalidateViewCaches();
        if (!Frame().LabelSheet()->SetLabelBitmapAndInfo(i, root, new CLabelInfoData(texts), true, 0, false, false,
                                                         true))
            return {};
        design.release();
        return samples;
    }
    void ShowWindow() {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
    }
    // Started with the fonts, on the business-card sheet as the sheet
    // dialog puts it, label 0 current.
    void StartOnCardSheet() {
        StartWithFonts();
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        ShowWindow();
        const std::unique_ptr<LFBaseData> sheet = ShippedSheet(16, "MW-BC10");
        ASSERT_TRUE(sheet);
        PlaceSheet(*sheet);
    }

    FontHost fonts;
};

// Each of the 24 categories has its tab, drawn like the first seven; the
// first seven stay where they were; the wheel and the buttons scroll.
TEST_F(SheetTabsRoad, EveryCategoryHasItsTabOnTheScrollingStrip) {
    StartWithFonts();
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    std::map<int, int> rowsOf;
    WhenModal<PaperSelectDlg>([&](PaperSelectDlg& dialog) {
        [&] {
            EXPECT_EQ(dialog.Model().TabScroll(), 0);
            for (int k = 0; k < kShownTabCount; ++k) EXPECT_EQ(dialog.Model().TabRect(k).left, 12 + 1 + 80 * k);
            EXPECT_FALSE(dialog.TabScrollButton(true)->isEnabled());
            furniture_testing::SaveGrab(dialog, "sheet_tabs_first");
            for (int category = 0; category < kCategoryTabCount; ++category) {
                ClickTab(dialog, category);
                ASSERT_EQ(dialog.Model().state.currentCategory, category);
                rowsOf[category] = dialog.SheetList()->topLevelItemCount();
                // The tab shows its own face, chosen and with the focus.
                const QImage shot = dialog.grab().toImage();
                const PreviewRect r = dialog.Model().TabRect(category);
                const QImage face = PaperSelectDlg::TabFace(category, dialog.Model().StripFocus() ? 1 : 2);
                // (The strip's sunken edge covers the tab's first column and last row.)
                EXPECT_EQ(shot.copy(r.left + 1, r.top, kTabWidth - 1, kTabHeight - 2).convertToFormat(QImage::Format_RGB32),
                          face.copy(1, 0, kTabWidth - 1, kTabHeight - 2).convertToFormat(QImage::Format_RGB32))
                    << category;
                if (category == 16 || category == 23)
                    furniture_testing::SaveGrab(dialog, QStringLiteral("sheet_tabs_%1").arg(category));
            }
            EXPECT_FALSE(dialog.TabScrollButton(false)->isEnabled());
            // The wheel over the strip scrolls back.
            QWidget* strip = dialog.Control(kSelectStrip);
            const int before = dialog.Model().TabScroll();
            QWheelEvent wheel(QPointF(40, 30), strip->mapToGlobal(QPointF(40, 30)), {}, QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(strip, &wheel);
            EXPECT_EQ(dialog.Model().TabScroll(), before - 1);
            // Arrow keys walk on from the user tab to the name stickers.
            ClickTab(dialog, 6);
            QTest::keyClick(strip, Qt::Key_Right);
            EXPECT_EQ(dialog.Model().state.currentCategory, 7);
            EXPECT_TRUE(dialog.Model().TabShown(7));
        }();
        dialog.reject();
    });
    Frame().RunCommand(cmd::kSelectLabelSheet);
    // Every category but the user's own lists the shipped sheets.
    ASSERT_EQ(rowsOf.size(), 24u);
    for (const auto& [category, rows] : rowsOf) {
        if (category != kUserSheetCategory) {
            EXPECT_GT(rows, 0) << category;
        }
    }
}

// Business cards through the card tab and the wizard onto every card of
// the sheet, in a fresh home, then with some details typed (one emptied,
// one never filled in), then with all typed: every card shows each field
// as the system information holds it, its caption while never filled in,
// and the wizard's last page previewed the same.
TEST_F(SheetTabsRoad, TheWizardPutsTheDetailsAsTheyStandOnEveryCard) {
    StartWithFonts();
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    ShowWindow();
    for (const auto& [home, typed] : kHomes) {
        SCOPED_TRACE(home);
        if (!typed->empty()) TypeDetails(*typed);
        std::map<std::string, std::string> preview;
        ASSERT_FALSE(RunCardWizard(preview).empty());
        EXPECT_EQ(preview, CardTexts(*typed));
        ASSERT_EQ(Frame().LabelSheet()->LabelCount(), 10);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(FieldTexts(Frame().LabelSheet()->GetLabel(i)->tree), CardTexts(*typed)) << i;
    }
    Render();
    furniture_testing::SaveGrab(Frame(), "business_card_wizard_placed");
}

// File > template with a card design, in the same three homes: the current
// card gets the design with each field as the system information holds
// it; the other cards stay as they were.
TEST_F(SheetTabsRoad, TheTemplateDialogPutsTheDetailsAsTheyStandOnTheCard) {
    ASSERT_NO_FATAL_FAILURE(StartOnCardSheet());
    for (const auto& [home, typed] : kHomes) {
        SCOPED_TRACE(home);
        if (!typed->empty()) TypeDetails(*typed);
        EXPECT_EQ(RunCardTemplate(), CardTexts(*typed));
        EXPECT_EQ(FieldTexts(Frame().CurrentLabelRecord()->tree), CardTexts(*typed));
        EXPECT_TRUE(FieldTexts(Frame().LabelSheet()->GetLabel(1)->tree).empty());
    }
    // Each field laid out for its text as the system information's OK lays
    // it out, not pressed into the sample's width: OK again keeps every
    // width (but for the glyphs' rounding at the design's own size).
    const std::map<std::string, FieldUnit> placed = FieldUnits(Frame().CurrentLabelRecord()->tree);
    TypeDetails(kFresh);
    const std::map<std::string, FieldUnit> again = FieldUnits(Frame().CurrentLabelRecord()->tree);
    ASSERT_EQ(again.size(), placed.size());
    for (const auto& [key, unit] : placed) {
        const float width = unit.bounds.x2 - unit.bounds.x1;
        EXPECT_NEAR(again.at(key).bounds.x2 - again.at(key).bounds.x1, width, width * 0.05f) << key;
    }
    Render();
    furniture_testing::SaveGrab(Frame(), "business_card_template_placed");
}

// Insert > system information's OK on a card whose fields still hold the
// design's samples, in the three homes (the fresh one confirmed without a
// change): the current card's fields take the details as they stand, in
// one undo step, and the document counts as changed; another card keeps
// its samples.
TEST_F(SheetTabsRoad, SystemInformationOkPutsTheDetailsAsTheyStandOnTheCurrentCard) {
    ASSERT_NO_FATAL_FAILURE(StartOnCardSheet());
    const std::string path = FirstCardTemplate(ProgramFolder() / "Template");
    ASSERT_FALSE(path.empty());
    const std::map<std::string, std::string> samples = PutDesignAsRead(1, path);
    ASSERT_EQ(PutDesignAsRead(0, path), samples);
    ASSERT_EQ(samples.at("-mail"), "mail@example.com");
    Frame().Relayout();  // the engine takes card 0's new design
    CLabelBitmap* card = Frame().LabelSheet()->GetLabel(0);
    for (const auto& [home, typed] : kHomes) {
        SCOPED_TRACE(home);
        const int steps = card->undo.UndoCount();
        Frame().Document().SetModifiedFlag(false);
        TypeDetails(*typed);
        EXPECT_EQ(FieldTexts(card->tree), CardTexts(*typed));
        EXPECT_EQ(card->undo.UndoCount(), steps + 1);
        EXPECT_TRUE(Frame().Document().IsModified());
        EXPECT_EQ(FieldTexts(Frame().LabelSheet()->GetLabel(1)->tree), samples);
    }
    Render();
    furniture_testing::SaveGrab(Frame(), "business_card_insert_placed");
}

// Business cards the way a newcomer makes them, some details typed (the
// telephone emptied, the mail never filled in), and the print: every card
// carries the details where the sheet puts it, the mail's caption where
// the design's sample stood, and nothing where the telephone's stood.
TEST_F(SheetTabsRoad, BusinessCardsCarryTheDetailsFromTheTabAndTheWizardIntoThePrint) {
    StartWithFonts();
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    ShowWindow();
    TypeDetails(kPartly);
    ASSERT_EQ(std::string(Frame().SystemInfo()->mail.Text()), "Mail");
    std::map<std::string, std::string> preview;
    const std::string templatePath = RunCardWizard(preview);
    ASSERT_FALSE(templatePath.empty());
    EXPECT_EQ(preview, CardTexts(kPartly));
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->category, 16);
    EXPECT_EQ(std::string(placed->sectionName.Text()), "MW-BC10");
    ASSERT_EQ(Frame().LabelSheet()->LabelCount(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(FieldTexts(Frame().LabelSheet()->GetLabel(i)->tree), CardTexts(kPartly)) << i;
    // Where the design's own samples stood (the telephone's among them), in
    // the card's pixels.
    std::map<std::string, FieldUnit> samples;
    {
        CLabelInfoData texts;
        std::unique_ptr<VQ::FBitmap> design(file_select::ReadTemplate(templatePath, texts));
        ASSERT_TRUE(design) << templatePath;
        samples = FieldUnits(design.get());
        ASSERT_EQ(samples["-mail"].text, "mail@example.com");
        const VQ::FBitmap* card = Frame().LabelSheet()->GetLabel(0)->tree;
        const float sx = float(card->width) / design->width, sy = float(card->height) / design->height;
        for (auto& [key, unit] : samples)
            unit.bounds = {unit.bounds.x1 * sx, unit.bounds.y1 * sy, unit.bounds.x2 * sx, unit.bounds.y2 * sy};
    }
    const std::map<std::string, FieldUnit> onCard = FieldUnits(Frame().LabelSheet()->GetLabel(0)->tree);
    Render();
    furniture_testing::SaveGrab(Frame(), "business_card_placed");

    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
    bool printSeen = false;
    WhenModal<QPrintDialog>([&](QPrintDialog& dialog) {
        printSeen = true;
        dialog.accept();
    });
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(printSeen, 30000);
    const std::string pdf = PdfFallbackPath();
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(pdf), 30000);
    constexpr int kDpi = 600;
    QProcess poppler;
    const QString prefix = QString::fromStdString((Root() / "card").string());
    poppler.start("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-png", QString::fromStdString(pdf), prefix});
    ASSERT_TRUE(poppler.waitForFinished(120000));
    QDir dir(QString::fromStdString(Root().string()));
    const QStringList pages = dir.entryList({"card-*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 1);
    QImageReader reader(dir.filePath(pages[0]));
    reader.setAllocationLimit(512);  // an A4 page at 600 dots per inch
    const QImage page = reader.read().convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull()) << reader.errorString().toStdString();
    page.scaled(page.size() / 8, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(QString(APP_TEST_OUTPUT_DIR) + "/furniture/business_card_printed.png");
    const double pxPerMm = kDpi / 25.4;
    EXPECT_NEAR(page.width() / pxPerMm, 210, 0.2);
    EXPECT_NEAR(page.height() / pxPerMm, 297, 0.2);
    // The ink's outer edges along lines through the cards: the grid of
    // 2 x 5 cards of 91 x 55 mm from (14, 11), no gaps.
    const auto inked = [&](int x, int y) { return qGray(page.pixel(x, y)) < 250; };
    const auto firstInk = [&](QPoint from, QPoint step) {
        for (QPoint at = from; page.rect().contains(at); at += step)
            if (inked(at.x(), at.y())) return at;
        return QPoint(-1, -1);
    };
    for (int row = 0; row < 5; ++row) {
        const int y = int((11 + 55 * row + 27.5) * pxPerMm);
        const double left = firstInk({0, y}, {1, 0}).x() / pxPerMm;
        const double right = (firstInk({page.width() - 1, y}, {-1, 0}).x() + 1) / pxPerMm;
        EXPECT_NEAR(left, 14, 0.1) << row;
        EXPECT_NEAR(right, 14 + 2 * 91, 0.1) << row;
    }
    for (int column = 0; column < 2; ++column) {
        const int x = int((14 + 91 * column + 45.5) * pxPerMm);
        const double top = firstInk({x, 0}, {0, 1}).y() / pxPerMm;
        const double bottom = (firstInk({x, page.height() - 1}, {0, -1}).y() + 1) / pxPerMm;
        EXPECT_NEAR(top, 11, 0.1) << column;
        EXPECT_NEAR(bottom, 11 + 5 * 55, 0.1) << column;
    }
    // Each card's text: dark ink where the details' units stand (the mail's
    // caption among them), none where the emptied telephone's sample stood.
    // (The designs' grounds and frames are lighter than text.)
    const VQ::FBitmap* card = Frame().LabelSheet()->GetLabel(0)->tree;
    const double mmPerDot = 91.0 / card->width;
    const auto darkIn = [&](int label, const VQ::TmpRect<float>& box) {
        const double left = 14 + 91 * (label % 2), top = 11 + 55 * (label / 2);
        const QRect r(QPoint(int((left + box.x1 * mmPerDot) * pxPerMm), int((top + box.y1 * mmPerDot) * pxPerMm)),
                      QPoint(int((left + box.x2 * mmPerDot) * pxPerMm), int((top + box.y2 * mmPerDot) * pxPerMm)));
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (page.rect().contains(x, y) && qGray(page.pixel(x, y)) < 100) ++dark;
        return dark;
    };
    const VQ::TmpRect<float> sample = samples["-tel"].bounds;
    const float inset = (sample.y2 - sample.y1) * 0.15f;
    const VQ::TmpRect<float> emptied(sample.x1, sample.y1 + inset, sample.x2, sample.y2 - inset);
    for (int label = 0; label < 10; ++label) {
        for (const char* key : {"-company", "-charge", "-mail"})
            EXPECT_GT(darkIn(label, onCard.at(key).bounds), 200) << label << " " << key;
        EXPECT_EQ(darkIn(label, emptied), 0) << label;
    }
}

}  // namespace sheet_tabs_road_test
