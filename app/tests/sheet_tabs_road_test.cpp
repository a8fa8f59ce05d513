// Every sheet category from its own tab, through the real window: the sheet
// dialog's strip scrolls to the business-card tab, its sheet goes to the
// wizard, the wizard's design lands on the card with the texts its preview
// showed, and the card prints into the PDF where the sheet puts it.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <map>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/main_frame.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "files/template_dialogs.h"
#include "platform/w_global_env.h"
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

// The texts of the system-information fields of a design's text layer
// (UTF-8, by field key).
std::map<std::string, std::string> FieldTexts(VQ::FBitmap* tree) {
    std::map<std::string, std::string> out;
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
            out[keys.Text(k).Text()] = Utf8(characters.Text());
        }
    }
    return out;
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

// A business card from its own tab through the wizard: the design equals
// the wizard's preview, and the print lies where the sheet puts the cards.
TEST_F(SheetTabsRoad, BusinessCardFromItsTabWithTheWizardPrintsOnTheSheet) {
    StartWithFonts();
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    std::map<std::string, std::string> previewTexts;
    bool wizardSeen = false;
    WhenModal<PaperSelectDlg>([&](PaperSelectDlg& dialog) {
        [&] {
            ClickTab(dialog, 16);
            ASSERT_TRUE(ClickRowOf(dialog, "MW-BC10"));
            ASSERT_EQ(std::string(dialog.Model().state.currentSheet->sectionName.Text()), "MW-BC10");
            furniture_testing::SaveGrab(dialog, "business_card_tab");
            WhenModal<CFileWizardDlg>([&](CFileWizardDlg& wizard) {
                wizardSeen = true;
                [&] {
                    auto* themes = wizard.findChild<QListWidget*>(QString::number(file_select::kThemeList));
                    ASSERT_TRUE(themes && themes->count() > 0);
                    QTRY_VERIFY_WITH_TIMEOUT(wizard.Frame().List()->count() > 0, 20000);
                    QListWidget* list = wizard.Frame().List();
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->item(0)).center());
                    ASSERT_TRUE(wizard.Template());
                    EXPECT_TRUE(wizard.Frame().WaitForThumbnails());
                    furniture_testing::SaveGrab(wizard, "business_card_wizard_page0");
                    previewTexts = FieldTexts(wizard.Template());
                    auto* next = wizard.findChild<QPushButton*>(QString::number(file_select::kTemplateNext));
                    while (wizard.Page() < 2) ClickButton(next);
                    // The design goes on every card of the sheet.
                    auto* all = wizard.findChild<QAbstractButton*>(QString::number(file_select::kAllLabels));
                    ASSERT_TRUE(all && all->isEnabled());
                    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));  // on its circle
                    ASSERT_TRUE(all->isChecked());
                    furniture_testing::SaveGrab(wizard, "business_card_wizard_page2");
                    EXPECT_EQ(FieldTexts(wizard.Template()), previewTexts);
                    ClickButton(wizard.findChild<QPushButton*>(QStringLiteral("1")));
                }();
                if (wizard.isVisible()) wizard.reject();
            });
            ClickButton(dialog.Control(5004));
        }();
        if (dialog.isVisible()) dialog.reject();
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kSelectLabelSheet));
    ASSERT_TRUE(wizardSeen);
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->category, 16);
    EXPECT_EQ(std::string(placed->sectionName.Text()), "MW-BC10");
    // What the preview showed is what the card holds: the samples of a
    // fresh home, not the captions of the empty details.
    ASSERT_FALSE(previewTexts.empty());
    ASSERT_EQ(Frame().LabelSheet()->LabelCount(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(FieldTexts(Frame().LabelSheet()->GetLabel(i)->tree), previewTexts) << i;
    EXPECT_EQ(previewTexts["-charge"], "氏名");
    EXPECT_EQ(previewTexts["-tel"], "TEL 00-0000-0000");
    EXPECT_EQ(previewTexts["-mail"], "mail@example.com");
    Render();
    furniture_testing::SaveGrab(Frame(), "business_card_placed");

    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
    WhenModal<QPrintDialog>([&](QPrintDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Frame().RunCommand(cmd::kFilePrint));
    const std::string pdf = PdfFallbackPath();
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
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
}

}  // namespace sheet_tabs_road_test
