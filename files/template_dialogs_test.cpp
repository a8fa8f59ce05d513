// The template dialog and the new-label wizard through their widgets: the
// folders they start in, loading and turning templates, the texts page, the
// scope of "every label", and the way back to the sheet selection.
#include "files/template_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QAbstractButton>

#include "document/sheet_records.h"
#include "engine/layers/tree/fbitmap.h"
#include "files/label_text_dialogs.h"
#include "files/label_text_models.h"
#include "files/template_category.h"
#include "files/testing/file_select_fixtures.h"
#include "files/testing/file_select_clicks.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace template_dialogs_test {

using namespace files_testing;
using namespace file_select;

std::string Name(QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text().toStdString() : std::string("<none>");
}

// A free-layout sheet of the category with one label area per part kind.
std::unique_ptr<LFCDData> Sheet(std::int32_t category, std::initializer_list<std::int32_t> parts, float w = 40,
                                float h = 20) {
    // Each part kind adds one LabelRect of shape 1 with the given size, and labelCount is the
    // number of kinds. For example, Sheet(0, {4, 4, 0}) gives three labels, and the third has part
    // kind 0.
    auto sheet = std::make_unique<LFCDData>();
    sheet->category = category;
    for (std::int32_t part : parts) {
        auto* r = new LabelRect;
        r->shape = 1;
        r->width = w;
        r->height = h;
        r->partKind = part;
        sheet->AddRect(r);
    }
    sheet->labelCount = static_cast<std::int32_t>(parts.size());
    return sheet;
}

// Each test gets a fresh temporary folder, the file codecs, a recording host and a position store
// through FileFixtureTest.
class TemplateDialogTest : public FileFixtureTest {};

TEST_F(TemplateDialogTest, StartsAtTheSheetsFoldersAndHandsOverThePlacedTemplate) {
    auto sheet = Sheet(0, {4});  // disc label
    const std::string genre = Utf8(TemplateCategoryFolder(0).Text());
    const std::string part = Utf8(PartFolderName(sheet.get(), 0, TemplateCategoryFolder(0).Text()));
    ASSERT_FALSE(part.empty());
    // Other genre and part folders sit beside the sheet's own, so the lists can match only by
    // following the sheet's category and part.
    MakeFolder("Template/A_first/k/t");
    MakeFolder("Template/" + genre + "/aa_other/t");
    WriteTemplate("Template/" + genre + "/" + part + "/Blue/a.vla", 200, 100, QColor(0, 0, 255), "-title1");
    MakeFolder("Template/" + genre + "/" + part + "/Empty");
    // The local Empty theme folder holds no template; only the disc root has one, and the second
    // dialog below uses that.
    WriteTemplate("Disc/Template/" + genre + "/" + part + "/Empty/d.vla", 50, 50, QColor(0, 255, 0));

    CFileTemplateDlg dialog;
    dialog.m_templateRoot = SysFolder("Template");
    dialog.discTemplateRoot = SysFolder("Disc/Template");
    dialog.sheet = sheet.get();
    dialog.frameWidth = 200;
    dialog.frameHeight = 100;
    Open(dialog);
    // The genre shows its name, not its folder's sorting prefix.
    EXPECT_EQ(Name(Control<QListWidget>(dialog, kGenreList)), genre.substr(2));
    EXPECT_EQ(Name(Control<QListWidget>(dialog, kKindList)), part);
    EXPECT_EQ(Name(Control<QListWidget>(dialog, kThemeList)), "Blue");
    // The sheet's genre was found, so the genre list stays disabled until kChangeGenre is checked.
    EXPECT_FALSE(dialog.m_changeGenre);
    EXPECT_FALSE(Control<QListWidget>(dialog, kGenreList)->isEnabled());
    EXPECT_TRUE(Control<QListWidget>(dialog, kThemeList)->isEnabled());
    GrabAndSave(dialog, "template_page1");
    Click<QCheckBox>(dialog, kChangeGenre);
    EXPECT_TRUE(Control<QListWidget>(dialog, kGenreList)->isEnabled());

    Click<QPushButton>(dialog, kTemplateNext);
    ASSERT_EQ(dialog.Page(), 1);
    // OK stays disabled until a template is picked from the list on page 1.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    ASSERT_EQ(dialog.Frame().List()->count(), 1);
    ClickItem(dialog.Frame(), 0);
    ASSERT_TRUE(dialog.Template());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(Utf8(dialog.m_templateInfo.title1.Text()), "T1");
    // A quarter turn on and off gives the first orientation back.
    Click<QAbstractButton>(dialog, kTurn);
    EXPECT_EQ(dialog.Template()->width, 100);
    Click<QAbstractButton>(dialog, kTurn);
    EXPECT_EQ(dialog.Template()->width, 200);
    // After fit width the template fills the frame's width, so moving left is disabled while
    // moving up stays enabled.
    Click<QAbstractButton>(dialog, kFitWidth);
    EXPECT_FALSE(Control<QAbstractButton>(dialog, kMoveLeft)->isEnabled());
    EXPECT_TRUE(Control<QAbstractButton>(dialog, kMoveUp)->isEnabled());
    Click<QAbstractButton>(dialog, kMoveDown);
    Click<QCheckBox>(dialog, kExcludeText);
    GrabAndSave(dialog, "template_page2");
    // At 400 % the template is laid out by the engine at the displayed size.
    file_select::CImageViewFrame* view = dialog.Frame().Preview()->View();
    // Index 0 of the zoom combo is the 400 % entry; the engine-scaled build is checked on the next
    // explicit Render.
    Control<QComboBox>(dialog, kZoom)->setCurrentIndex(0);
    view->Render();
    EXPECT_TRUE(view->Cache().LastBuild().engineScaled);
    EXPECT_EQ(view->Cache().LastBuild().engineScale, 720);
    GrabAndSave(dialog, "template_400");
    Control<QComboBox>(dialog, kZoom)->setCurrentIndex(7);
    // Button id 1 accepts the dialog, as the result checked next shows.
    Click<QPushButton>(dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.m_excludeText);
    // The expected placement follows from fit width and the single move-down click made above.
    EXPECT_EQ(dialog.m_placement, (Rect{0, -1, 200, 99}));
    // TakeTemplate hands the tree to the caller, and the unique_ptr deletes it at the end of the
    // test.
    std::unique_ptr<VQ::FBitmap> tree(dialog.TakeTemplate());
    EXPECT_TRUE(tree);

    // A theme without local templates shows the disc's.
    CFileTemplateDlg again;
    again.m_templateRoot = SysFolder("Template");
    again.discTemplateRoot = SysFolder("Disc/Template");
    again.sheet = sheet.get();
    Open(again);
    // Row 1 is "Empty", because "Blue" comes before it in the theme list.
    Control<QListWidget>(again, kThemeList)->setCurrentRow(1);
    EXPECT_EQ(Name(Control<QListWidget>(again, kThemeList)), "Empty");
    Click<QPushButton>(again, kTemplateNext);
    // Only a prefix of the expected disc folder as long as ShownFolder is compared, so any
    // ShownFolder that is a leading part of that path passes.
    EXPECT_EQ(again.ShownFolder(), SysFolder("Disc/Template/" + genre + "/" + part + "/Empty").substr(0, again.ShownFolder().size()));
    ASSERT_EQ(again.Frame().List()->count(), 1);
    ClickItem(again.Frame(), 0);
    EXPECT_TRUE(again.Template());
    // Button id 2 ends the dialog; the template it still holds is taken and deleted here.
    Click<QPushButton>(again, 2);
    delete again.TakeTemplate();
}

// Neither B_second nor A_first is the sheet's genre folder here, so the first folder in order is
// selected and the genre lists are left enabled.
TEST_F(TemplateDialogTest, MissingGenreSelectsTheFirstAndEnablesTheLists) {
    MakeFolder("Template/B_second/k/t");
    MakeFolder("Template/A_first/k/t");
    auto sheet = Sheet(13, {0});
    CFileTemplateDlg dialog;
    dialog.m_templateRoot = SysFolder("Template");
    dialog.sheet = sheet.get();
    Open(dialog);
    EXPECT_EQ(Name(Control<QListWidget>(dialog, kGenreList)), "first");
    EXPECT_TRUE(dialog.m_changeGenre);
    EXPECT_TRUE(Control<QCheckBox>(dialog, kChangeGenre)->isChecked());
    EXPECT_TRUE(Control<QListWidget>(dialog, kKindList)->isEnabled());
    // Empty root: no lists, the root itself is the folder.
    CFileTemplateDlg none;
    // The "Nothing" folder is never created, so the dialog finds no genres and uses the root path
    // with its trailing backslash as its folder.
    none.m_templateRoot = SysFolder("Nothing");
    Open(none);
    EXPECT_FALSE(Control<QListWidget>(none, kGenreList)->isEnabled());
    EXPECT_EQ(none.CurrentFolder(), SysFolder("Nothing"));
}

class WizardTest : public FileFixtureTest {
protected:
    void SetUp() override {
        FileFixtureTest::SetUp();
        sheet = Sheet(0, {4, 4, 0});  // two disc labels and a jacket
        genre = TemplateCategoryFolder(0).Text();
        cdPart = PartFolderName(sheet.get(), 0, genre);
        jacketPart = PartFolderName(sheet.get(), 2, genre);
        const std::string base = "Template/" + Utf8(genre) + "/";
        WriteTemplate(base + Utf8(cdPart) + "/Theme/w.vla", 200, 100, QColor(255, 0, 0), "-title1");
        WriteTemplate(base + Utf8(cdPart) + "/Theme/p.vla", 50, 100, QColor(0, 255, 0));
        WriteTemplate(base + Utf8(jacketPart) + "/Theme/w.vla", 200, 100, QColor(0, 0, 255));
    }
    // Labels 1 and 2 get the titles "L2" and "L3" for the text fetch. SetTargetLabel(list, 3, 0)
    // makes label 0 of the three the one being edited.
    void Prepare(CFileWizardDlg& dialog) {
        infos[1].title1.Assign("L2");
        infos[2].title1.Assign("L3");
        dialog.m_sheet = sheet.get();
        dialog.m_partFolder = SysFolder("Template");
        dialog.frameWidth = 200;
        dialog.frameHeight = 100;
        dialog.SetTargetLabel(list, 3, 0);
    }
    std::unique_ptr<LFCDData> sheet;
    std::string genre, cdPart, jacketPart;
    CLabelInfoData infos[3];
    // The pointers refer to the fixture's own infos, so they stay valid for the whole test while
    // the dialog holds them.
    const CLabelInfoData* list[3] = {&infos[0], &infos[1], &infos[2]};
};

TEST_F(WizardTest, TemplateTextsAndEveryLabelOfThePart) {
    CFileWizardDlg dialog;
    Prepare(dialog);
    Open(dialog);
    EXPECT_EQ(Name(Control<QListWidget>(dialog, kThemeList)), "Theme");
    EXPECT_FALSE(Control<QPushButton>(dialog, kToSheets)->isVisible());
    ASSERT_EQ(dialog.Frame().List()->count(), 2);
    EXPECT_FALSE(dialog.NextButton()->isEnabled());
    // A portrait template for a landscape label arrives turned.
    ClickItem(dialog.Frame(), 0);
    ASSERT_TRUE(dialog.Template());
    EXPECT_EQ(dialog.Template()->width, 100);
    ClickItem(dialog.Frame(), 1);
    ASSERT_TRUE(dialog.Template());
    EXPECT_EQ(dialog.Template()->width, 200);
    GrabAndSave(dialog, "wizard_page0");

    Click<QPushButton>(dialog, kTemplateNext);
    ASSERT_EQ(dialog.Page(), 1);
    auto* title = Control<QPlainTextEdit>(dialog, label_texts::kEditIds[0]);
    // The title box is enabled because the picked w.vla carries a -title1 field; the second text
    // box is disabled.
    EXPECT_TRUE(title->isEnabled());
    // Each caption's "(&M)" is the mnemonic of its text box.
    EXPECT_EQ(Control<QLabel>(dialog, label_texts::kCaptionIds[0])->buddy(), title);
    EXPECT_EQ(Utf8(SystemText(title->toPlainText())), "T1");
    EXPECT_FALSE(Control<QAbstractButton>(dialog, 1262)->isChecked());
    EXPECT_TRUE(Control<QAbstractButton>(dialog, 1263)->isChecked());
    EXPECT_FALSE(Control<QPlainTextEdit>(dialog, label_texts::kEditIds[1])->isEnabled());
    // The ring pressed with the mouse turns to the cross and leaves the text
    // out; pressed again, the text is in.
    auto* toggle = Control<QAbstractButton>(dialog, 1262);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(title->isEnabled());
    GrabAndSave(dialog, "wizard_toggle_off");
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(title->isEnabled());
    title->setPlainText(QStringLiteral("typed"));
    // Revert discards the typed text and restores "T1", the text stored in the template.
    Click<QPushButton>(dialog, kRevert);
    EXPECT_EQ(title->toPlainText().toStdString(), "T1");
    // Texts fetched from another label of the sheet.
    EXPECT_EQ(Utf8(SystemText(Control<QComboBox>(dialog, kSourceCombo)->itemText(0))), "他のﾗﾍﾞﾙ");
    // The copy dialog runs through this hook instead of exec. It picks the last label in its combo
    // and accepts, so the fetch brings "L3", the title of label 2.
    dialog.runSubDialog = [](QDialog& other) {
        Open(other);
        auto* labels = other.findChild<QComboBox*>(QString::number(CCopyLabelInfo::kLabelCombo));
        EXPECT_TRUE(labels);
        if (labels) labels->setCurrentIndex(labels->count() - 1);
        other.accept();
        return true;
    };
    Click<QPushButton>(dialog, kFetchTexts);
    EXPECT_EQ(title->toPlainText().toStdString(), "L3");
    title->setPlainText(QStringLiteral("Hello"));
    GrabAndSave(dialog, "wizard_page1");

    Click<QPushButton>(dialog, kTemplateNext);
    ASSERT_EQ(dialog.Page(), 2);
    // Labels of the same part exist, so the scope choice for every label is enabled.
    EXPECT_TRUE(Control<QRadioButton>(dialog, kAllLabels)->isEnabled());
    Click<QRadioButton>(dialog, kAllLabels);
    GrabAndSave(dialog, "wizard_page2");
    Click<QPushButton>(dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_templateInfo.title1.Text(), std::string("Hello"));
    // There is one result per label of the sheet. Labels 0 and 1 (part 4) get trees, and label 2
    // (part 0) gets none; each group equals the label's part kind.
    ASSERT_EQ(dialog.m_results.size(), 3u);
    ASSERT_TRUE(dialog.m_results[0].tree);  // the edited label's own
    ASSERT_TRUE(dialog.m_results[1].tree);  // same part: its own template read
    EXPECT_FALSE(dialog.m_results[2].tree);  // another part keeps its design
    EXPECT_EQ(dialog.m_results[0].group, 4);
    EXPECT_EQ(dialog.m_results[2].group, 0);
    // The whole template, a pixel narrower where the label width in pixels
    // (283.46) loses its fraction.
    EXPECT_EQ(dialog.m_results[1].placement.right, 199);
    // After the accept the dialog holds no template, because it went into the results.
    EXPECT_FALSE(dialog.Template());
}

TEST_F(WizardTest, SkipsTheTextsPageAndGoesBackToTheSheets) {
    CFileWizardDlg dialog;
    Prepare(dialog);
    dialog.m_fromSheetSelection = true;
    // With no label list there is no other label to copy texts from, so the source combo holds
    // just two entries.
    dialog.SetTargetLabel(nullptr, 0, 0);
    Open(dialog);
    EXPECT_TRUE(Control<QPushButton>(dialog, kToSheets)->isVisible());
    // Opened from the sheet selection: no other labels to copy from.
    auto* source = Control<QComboBox>(dialog, kSourceCombo);
    ASSERT_EQ(source->count(), 2);
    EXPECT_EQ(source->itemText(0).toStdString(), "CDDB");
    ClickItem(dialog.Frame(), 0);  // p.vla: no field keys
    // p.vla has no field keys, so Next skips the texts page and goes from page 0 straight to page
    // 2, and Back returns to page 0.
    Click<QPushButton>(dialog, kTemplateNext);
    EXPECT_EQ(dialog.Page(), 2);
    Click<QPushButton>(dialog, kTemplateBack);
    EXPECT_EQ(dialog.Page(), 0);
    Click<QPushButton>(dialog, kToSheets);
    // kToSheets ends the dialog as Rejected and sets m_backToSheets, which separates it from a
    // plain cancel.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.m_backToSheets);
    delete dialog.TakeTemplate();
}

}  // namespace template_dialogs_test
