// Every sheet category from its own tab, through the real window: the sheet
// dialog's strip scrolls to the business-card tab, its sheet goes to the
// wizard, the wizard's design lands on every card with the user's details
// typed once in the system information, and the cards print into the PDF
// where the sheet puts them, each with those details.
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
#include <filesystem>
#include <map>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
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

// Business cards the way a newcomer makes them: the details typed once in
// Insert > system information, a business-card sheet from its own tab
// (reached with the wheel), the wizard (which has no text page for these
// designs) applied to every card, and the print: every card carries the
// details where the sheet puts it, and the detail never filled in shows
// neither its caption nor the design's sample.
TEST_F(SheetTabsRoad, BusinessCardsCarryTheTypedDetailsFromTheTabAndTheWizardIntoThePrint) {
    StartWithFonts();
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    // The details, typed over the captions the fields show at first; the
    // mail field is left as it was ("Mail", its caption: never filled in).
    const std::map<int, QString> typed = {{0, QStringLiteral("ベルクオ商事")},
                                          {2, QStringLiteral("山田 太郎")},
                                          {3, QStringLiteral("TEL 03-1234-5678")}};
    bool detailsSeen = false;
    WhenModal<CSystemInfoDlg>([&](CSystemInfoDlg& dialog) {
        detailsSeen = true;
        [&] {
            for (const auto& [field, text] : typed) {
                QLineEdit* edit = dialog.Edit(kSystemInfoEditIds[field]);
                ASSERT_NE(edit, nullptr);
                QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(edit, Qt::Key_Delete);
                // Key presses that carry the characters, as an input method
                // hands them over.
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
    QTRY_VERIFY_WITH_TIMEOUT(detailsSeen && !QApplication::activeModalWidget(), 30000);
    ASSERT_EQ(Utf8(Frame().SystemInfo()->charge.Text()), "山田 太郎");
    ASSERT_EQ(std::string(Frame().SystemInfo()->mail.Text()), "Mail");
    const std::map<std::string, std::string> details = {
        {"-company", "ベルクオ商事"}, {"-charge", "山田 太郎"}, {"-tel", "TEL 03-1234-5678"}, {"-mail", ""}};

    std::map<std::string, FieldUnit> samples;
    std::string templatePath;
    bool wizardSeen = false;
    WhenModal<PaperSelectDlg>([&](PaperSelectDlg& dialog) {
        [&] {
            WheelToTab(dialog, 16);
            ASSERT_EQ(dialog.Model().state.currentCategory, 16);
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
                    templatePath = wizard.Frame().Files().ChosenPath();
                    furniture_testing::SaveGrab(wizard, "business_card_wizard_page0");
                    // The preview already shows the details.
                    EXPECT_EQ(FieldTexts(wizard.Template()), details);
                    // No text page: the cards' texts are the details.
                    ClickButton(wizard.findChild<QPushButton*>(QString::number(file_select::kTemplateNext)));
                    ASSERT_EQ(wizard.Page(), 2);
                    // The design goes on every card of the sheet.
                    auto* all = wizard.findChild<QAbstractButton*>(QString::number(file_select::kAllLabels));
                    ASSERT_TRUE(all && all->isEnabled());
                    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));  // on its circle
                    ASSERT_TRUE(all->isChecked());
                    furniture_testing::SaveGrab(wizard, "business_card_wizard_page2");
                    EXPECT_EQ(FieldTexts(wizard.Template()), details);
                    ClickButton(wizard.findChild<QPushButton*>(QStringLiteral("1")));
                }();
                if (wizard.isVisible()) wizard.reject();
            });
            ClickButton(dialog.Control(5004));
        }();
        if (dialog.isVisible()) dialog.reject();
    });
    ClickMenuItem(cmd::kSelectLabelSheet);
    QTRY_VERIFY_WITH_TIMEOUT(wizardSeen && !QApplication::activeModalWidget(), 60000);
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->category, 16);
    EXPECT_EQ(std::string(placed->sectionName.Text()), "MW-BC10");
    ASSERT_EQ(Frame().LabelSheet()->LabelCount(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(FieldTexts(Frame().LabelSheet()->GetLabel(i)->tree), details) << i;
    // Where the design's own samples stood (the mail address among them),
    // in the card's pixels.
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
    // Each card's text: dark ink where the details' units stand, none where
    // the mail address's sample stood. (The designs' grounds and
    // frames are lighter than text.)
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
    const VQ::TmpRect<float> sample = samples["-mail"].bounds;
    const float inset = (sample.y2 - sample.y1) * 0.15f;
    const VQ::TmpRect<float> emptied(sample.x1, sample.y1 + inset, sample.x2, sample.y2 - inset);
    for (int label = 0; label < 10; ++label) {
        for (const char* key : {"-company", "-charge", "-tel"})
            EXPECT_GT(darkIn(label, onCard.at(key).bounds), 200) << label << " " << key;
        EXPECT_EQ(darkIn(label, emptied), 0) << label;
    }
}

}  // namespace sheet_tabs_road_test
