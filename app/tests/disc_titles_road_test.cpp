// Disc titles from the window: Insert > label information, "取得..." with
// the source CDDB or CD TEXT, the real disc-title dialog and the real
// settings dialogs, with a disc image made here as the drive and a
// responder on 127.0.0.1 as the server; then the texts in the label.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/insert_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_files.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "document/label_sheet_model.h"
#include "files/disc_title_dlg.h"
#include "files/disc_title_setup_dlg.h"
#include "files/label_text_dialogs.h"
#include "files/label_text_models.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "platform/audio_disc.h"
#include "platform/cp932.h"
#include "platform/testing/cddb_responder.h"
#include "platform/testing/disc_image.h"

#ifndef APP_TEST_OUTPUT_DIR
// Fallback folder for the widget grabs when the build defines none; Save joins it with each file
// name.
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace disc_titles_road_test {

using namespace app_testing;
using platform::testing::CddbResponder;

// Looks a control up by its numeric id, which the dialogs use as the child's object name: id 7
// finds the child named "7". Returns null when no child has that name or it is not a W.
template <class W>
W* Find(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString::number(id));
}

std::string EditText(QWidget& dialog, int id) {
    QWidget* edit = Find<QWidget>(dialog, id);
    if (auto* line = qobject_cast<QLineEdit*>(edit)) return line->text().toStdString();
    if (auto* lines = qobject_cast<QPlainTextEdit*>(edit)) return lines->toPlainText().toStdString();
    return "<none>";
}

// Pending events are processed first so the grab shows the widget's current layout and texts. A
// failed save is reported with its path but does not stop the test.
void Save(QWidget& widget, const char* name) {
    QApplication::processEvents();
    const std::string path = std::string(APP_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path), "PNG")) << path;
}

// Closes each message box that shows while the object lives, noting its text.
std::unique_ptr<QObject> CloseBoxes(std::vector<std::string>& texts) {
    // The timer is parented to the returned object, so destroying that object stops the polling.
    // texts is captured by reference and must outlive it. Every 10 ms, a message box that is the
    // active modal widget has its text recorded and is closed with result 0.
    auto context = std::make_unique<QObject>();
    auto* timer = new QTimer(context.get());
    QObject::connect(timer, &QTimer::timeout, context.get(), [&texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.push_back(box->text().toStdString());
            box->done(0);
        }
    });
    timer->start(10);
    return context;
}

// Each test starts the shell on a new sheet and writes a cue disc image of two 10-second tracks
// named One and Two. It then inserts a field unit so that fetched titles appear on the current
// label.
class DiscTitlesRoad : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label);
        image = platform::testing::WriteCueImage(Root().string(), "disc",
                                                 {"Beta", "Alpha", {{10, "One"}, {10, "Two"}}});
        // A unit named "-title1" on the label's texts, so that the new title shows.
        WhenModal<CInsFieldDlg>([](CInsFieldDlg& dialog) {
            // Row 0 is selected and the child named "1" clicked; reject then only closes the
            // dialog.
            dialog.findChild<QListWidget*>(QString::number(CInsFieldDlg::kFieldList))->setCurrentRow(0);
            dialog.findChild<QPushButton*>("1")->click();
            dialog.reject();
        }, BoxesOnTheWay::Fail);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertField));
    }
    // Label information: "取得..." from the source, the disc dialog handled
    // by inDisc, then OK in both when transfer is true.
    void FetchThroughLabelInformation(int source, std::function<void(CDDBDialog&)> inDisc, bool transfer,
                                      const char* grab) {
        // Runs while the label-information dialog is modal. It records every label-text edit in
        // before and picks the source by combo index: 1 opens the dialog titled CDDB and 2 the one
        // titled CD TEXT, as the tests check. It arms the disc-dialog handler and clicks Fetch,
        // which opens that dialog; once the click returns, the edits are read into after.
        WhenModal<CLabelInfoDlg>([this, source, inDisc, transfer, grab](CLabelInfoDlg& info) {
            for (int k = 0; k < kLabelTextCount; ++k) before.push_back(EditText(info, label_texts::kEditIds[k]));
            Find<QComboBox>(info, CLabelInfoDlg::kSourceCombo)->setCurrentIndex(source);
            WhenModal<CDDBDialog>([inDisc, transfer](CDDBDialog& disc) {
                inDisc(disc);
                // Transfer hands the disc texts to the label-information edits. Otherwise the disc
                // dialog is rejected, and the no-drive test expects after to equal before.
                if (transfer)
                    Find<QPushButton>(disc, CDDBDialog::kTransfer)->click();
                else
                    disc.reject();
            }, BoxesOnTheWay::Fail);
            Find<QPushButton>(info, CLabelInfoDlg::kFetch)->click();
            for (int k = 0; k < kLabelTextCount; ++k) after.push_back(EditText(info, label_texts::kEditIds[k]));
            Save(info, grab);
            // Accepting writes the edits into the label, where LabelText reads them and the CDDB
            // test counts them as one undo step.
            if (transfer)
                info.accept();
            else
                info.reject();
        }, BoxesOnTheWay::Fail);
        // Texts in Japanese put into a unit of a Latin face switch its face, and say so.
        const auto closing = CloseBoxes(boxes);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertLabelInfo));
    }
    // The settings dialog of the mode, opened by its button and filled.
    static void ConfigureThroughDialog(CDDBDialog& disc, const std::string& drive, int port) {
        WhenModal<CDiscTitleSetupDlg>([drive, port](CDiscTitleSetupDlg& setup) {
            if (auto* host = Find<QLineEdit>(setup, CDiscTitleSetupDlg::kHost)) {
                host->setText("127.0.0.1");
                Find<QSpinBox>(setup, CDiscTitleSetupDlg::kPort)->setValue(port);
            }
            // The drive combo takes the disc image path as its text, so the fetch reads the image.
            Find<QComboBox>(setup, CDiscTitleSetupDlg::kDrive)->setCurrentText(QString::fromStdString(drive));
            Find<QPushButton>(setup, CDiscTitleSetupDlg::kOk)->click();
        }, BoxesOnTheWay::Fail);
        Find<QPushButton>(disc, CDDBDialog::kSetup)->click();
    }
    // Text k of the first label-information record, as UTF-8 for comparison with the literals.
    std::string LabelText(int k) { return Utf8(Frame().LabelSheet()->labelInfos[0]->Text(k).Text()); }

    // The current label from SetUp; its undo stack measures what a transfer adds.
    CLabelBitmap* label = nullptr;
    std::string image;
    // before and after hold the label-information edits around the fetch. boxes holds the
    // message-box texts CloseBoxes caught.
    std::vector<std::string> before, after, boxes;
};

TEST_F(DiscTitlesRoad, CddbTitlesLandInTheLabelTextsInOneStep) {
    // Scripted server: the query gets a 200 match and the read returns an entry whose DTITLE holds
    // artist and album separated by " / ".
    CddbResponder responder(CddbResponder::Script()
                                .On("cddb query", "200 rock 05001402 x\r\n")
                                .On("cddb read", CddbResponder::Lines({"210 rock 05001402", "DTITLE=山田 / 夜明けの歌",
                                                                       "TTITLE0=第一", "TTITLE1=第二", "."})));
    // Undo count before the fetch; fetching and accepting must add exactly one step.
    const int steps = label->undo.UndoCount();
    const std::string drive = image;
    const int port = responder.Port();
    FetchThroughLabelInformation(1, [drive, port](CDDBDialog& disc) {
        EXPECT_EQ(disc.windowTitle(), "CDDB");
        ConfigureThroughDialog(disc, drive, port);
        Find<QPushButton>(disc, CDDBDialog::kFetch)->click();
        EXPECT_EQ(EditText(disc, CDDBDialog::kAlbumEdit), "夜明けの歌");
        Save(disc, "app_disc_titles_cddb.png");
    }, true, "app_label_info_cddb.png");
    // Edits 0, 2 and 7 get album, artist and the track titles joined and ended with LF; edit 1
    // must be unchanged.
    ASSERT_EQ(after.size(), 9u);
    EXPECT_EQ(after[0], "夜明けの歌");
    EXPECT_EQ(after[2], "山田");
    EXPECT_EQ(after[7], "第一\n第二\n");
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(LabelText(0), "夜明けの歌");
    EXPECT_EQ(LabelText(2), "山田");
    EXPECT_EQ(LabelText(7), "第一\n第二\n");  // the label-information edits keep lines with LF
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    EXPECT_TRUE(HostBoxes().empty());
    // Japanese texts put into a Latin-face unit raise exactly one notice about the font switch,
    // caught by CloseBoxes rather than shown as a host box.
    EXPECT_EQ(boxes, std::vector<std::string>{"指定文字列に日本語があったので、日本語フォントに変更しました。"});
    // In the CDDB query the disc id is followed by the track count, then offsets in frames of 75
    // per second: 150 for the first track after the 2-second lead-in, and 150 + 10 × 75 = 900 for
    // the second. The last figure is the length in seconds: (900 + 750) / 75 = 22.
    EXPECT_EQ(responder.Received().at(2), "cddb query 05001402 2 150 900 22");
}

// CD TEXT comes from the image itself, so no responder is used and port 0 is passed.
TEST_F(DiscTitlesRoad, CdTextTitlesComeFromTheImage) {
    const std::string drive = image;
    FetchThroughLabelInformation(2, [drive](CDDBDialog& disc) {
        EXPECT_EQ(disc.windowTitle(), "CD TEXT");
        ConfigureThroughDialog(disc, drive, 0);
        Find<QPushButton>(disc, CDDBDialog::kFetch)->click();
        Save(disc, "app_disc_titles_cdtext.png");
    }, true, "app_label_info_cdtext.png");
    EXPECT_EQ(LabelText(0), "Beta");
    EXPECT_EQ(LabelText(2), "Alpha");
    EXPECT_EQ(LabelText(7), "One\nTwo\n");
    EXPECT_TRUE(HostBoxes().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DiscTitlesRoad, WithoutADriveTheMessageShowsAndTheEditsStay) {
    // Skipped where a real drive exists, since the fetch would find it. Here no image is
    // configured, so the fetch shows the no-drive box and the typed album text stays.
    if (!platform::ListDiscDrives().empty()) GTEST_SKIP() << "this machine has a disc drive";
    FetchThroughLabelInformation(2, [](CDDBDialog& disc) {
        Find<QLineEdit>(disc, CDDBDialog::kAlbumEdit)->setText("kept");
        Find<QPushButton>(disc, CDDBDialog::kFetch)->click();
        EXPECT_EQ(EditText(disc, CDDBDialog::kAlbumEdit), "kept");
    }, false, "app_label_info_no_drive.png");
    EXPECT_EQ(HostBoxes(), std::vector<std::string>{"CDドライブが見つかりません。\n設定でドライブかディスクイメージを選んでください。"});
    EXPECT_EQ(after, before);
}

// The disc dialog is sizeable: its texts stretch with the border, it never
// gets smaller than it opens, and its "ｷｬﾝｾﾙ" (which ends it with OK) keeps
// the size for the next opening.
TEST_F(DiscTitlesRoad, TheDiscDialogGrowsAndOpensAgainAtItsSize) {
    // Carries the enlarged size from the first opening to the second.
    QSize grown;
    FetchThroughLabelInformation(1, [&grown](CDDBDialog& disc) {
        const QSize opened = disc.size();
        // Shrinking below the opening size is refused; the size stays at opened.
        disc.resize(opened - QSize(40, 40));
        QCoreApplication::processEvents();
        EXPECT_EQ(disc.size(), opened);
        QWidget* titles = Find<QPlainTextEdit>(disc, CDDBDialog::kTitlesEdit);
        QPushButton* close = Find<QPushButton>(disc, CDDBDialog::kCancel);
        const QRect text = titles->geometry();
        const QPoint corner = close->mapTo(&disc, QPoint(0, 0));
        grown = opened + QSize(80, 60);
        disc.resize(grown);
        QCoreApplication::processEvents();
        EXPECT_GT(titles->width(), text.width());
        EXPECT_GT(titles->height(), text.height());
        // The button keeps its place relative to the bottom-right corner, so it moves by exactly
        // the 80 by 60 growth.
        EXPECT_EQ(close->mapTo(&disc, QPoint(0, 0)), corner + QPoint(80, 60));
        Save(disc, "app_disc_dialog_grown.png");
        // This button stores the current size; the second fetch expects the dialog to reopen at
        // grown.
        close->click();
    }, false, "app_label_info_disc_grown.png");
    FetchThroughLabelInformation(1, [&grown](CDDBDialog& disc) { EXPECT_EQ(disc.size(), grown); }, false,
                                 "app_label_info_disc_again.png");
}

TEST_F(DiscTitlesRoad, TheWizardFetchesTheDiscsOwnTexts) {
    // A template of the current label's part whose texts name "-title1", so the wizard shows its texts page.
    app->TemplateFolder = app->MaterialTemplateFolder = Sys(Root() / "Template") + "\\";
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    const std::string genre = TemplateCategoryFolder(placed->category).Text();
    const std::string part = file_select::PartFolderName(placed, Frame().CurrentLabelIndex(), genre);
    // The path follows the sheet's genre folder and the current label's part folder, each skipped
    // when empty, then Theme, so the wizard lists the template for this label.
    std::filesystem::path folder = Root() / "Template";
    if (!genre.empty()) folder /= Utf8(genre);
    if (!part.empty()) folder /= Utf8(part);
    folder /= "Theme";
    std::filesystem::create_directories(folder);
    // An empty tree of the label's size. Its child 3 holds vector content, where a Bézier unit on
    // four points gets the name "-title1".
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(label->tree->width, label->tree->height));
    VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3));
    VQ::FStroke::Pt* p[4];
    for (int i = 0; i < 4; ++i) texts->Insert(p[i] = new VQ::FStroke::Pt(texts, {10.0f + i, 10.0f + i}));
    auto* unit = new VQ::FStroke::UnitBez(p[0], p[1], p[2], p[3], texts);
    texts->Insert(unit);
    unit->SetName("-title1");
    // The template's title1 is "T1", so its texts page has a text for the fetch to replace.
    CLabelInfoData templateTexts;
    templateTexts.title1.Assign("T1");
    ASSERT_EQ(WriteTemplateFile(Sys(folder / "w.vla"), tree.get(), &templateTexts, nullptr, false), 1);

    const std::string drive = image;
    std::vector<std::string> fetched;
    // The wizard dialog is handed to this hook. It picks the first template and moves to page 1,
    // chooses CD TEXT, fetches and transfers, then records edits 0, 2 and 7. It returns whether
    // the wizard ended accepted.
    Frame().runFileLabelDialog = [drive, &fetched](QWidget& w) {
        auto& wizard = dynamic_cast<file_select::CFileWizardDlg&>(w);
        wizard.show();
        QApplication::processEvents();
        files_testing::ClickItem(wizard.Frame(), 0);
        files_testing::Click<QPushButton>(wizard, file_select::kTemplateNext);
        EXPECT_EQ(wizard.Page(), 1);
        Find<QComboBox>(wizard, file_select::kSourceCombo)->setCurrentIndex(2);  // "CD TEXT"
        WhenModal<CDDBDialog>([drive](CDDBDialog& disc) {
            ConfigureThroughDialog(disc, drive, 0);
            Find<QPushButton>(disc, CDDBDialog::kFetch)->click();
            Find<QPushButton>(disc, CDDBDialog::kTransfer)->click();
        }, BoxesOnTheWay::Fail);
        files_testing::Click<QPushButton>(wizard, file_select::kFetchTexts);
        for (int k : {0, 2, 7}) fetched.push_back(EditText(wizard, label_texts::kEditIds[k]));
        Save(wizard, "app_wizard_cdtext.png");
        files_testing::Click<QPushButton>(wizard, file_select::kTemplateNext);
        // The child named "1" ends the wizard, and result() decides the hook's answer.
        files_testing::Click<QPushButton>(wizard, 1);
        return wizard.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileWizard));
    // The fetched texts reach both the wizard's edits and, after finishing, the label.
    EXPECT_EQ(fetched, (std::vector<std::string>{"Beta", "Alpha", "One\nTwo\n"}));
    EXPECT_EQ(LabelText(0), "Beta");
    EXPECT_EQ(LabelText(2), "Alpha");
    EXPECT_TRUE(HostBoxes().empty());
}

}  // namespace disc_titles_road_test
