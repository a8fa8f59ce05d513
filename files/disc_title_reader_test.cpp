// The application's disc-title reader through the disc-title dialog: its
// settings dialogs, a disc image made here as the drive, a responder on
// 127.0.0.1 as the server, and the messages of what goes wrong.
#include "files/disc_title_reader.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "document/sheet_records.h"
#include "files/disc_title_setup_dlg.h"
#include "files/label_text_models.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "files/testing/file_select_fixtures.h"
#include "files/testing/files_test_env.h"
#include "platform/testing/cddb_responder.h"
#include "platform/testing/disc_image.h"
#include "platform/win_path.h"

namespace disc_title_reader_test {

using namespace files_testing;
using platform::testing::CddbResponder;

// A fresh folder of the test's own, removed with what it holds.
struct Folder {
    // mkdtemp replaces the X's in place and creates the folder; on failure real stays empty.
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "disc-reader-XXXXXX").string();
        real = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    // Removes the whole tree, with the profile and images the tests write into it.
    ~Folder() { std::filesystem::remove_all(real); }
    const std::string& Real() const { return real; }
    std::string real;
};

// Runs fill on the next modal dialog of type D once it shows (the caller then
// runs the code that opens it). The poll dies with the returned object.
template <class D>
std::unique_ptr<QObject> WhenModal(std::function<void(D&)> fill) {
    // The opener blocks in the dialog's own exec loop, which still runs timers, so the 10 ms poll
    // reaches the dialog from inside it.
    auto context = std::make_unique<QObject>();
    // Parenting the timer to context deletes it with the returned object, which ends the poll even
    // if the dialog never shows.
    auto* timer = new QTimer(context.get());
    QObject::connect(timer, &QTimer::timeout, context.get(), [timer, fill] {
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            // Stopping first keeps fill from running a second time while it is still busy with the
            // dialog.
            timer->stop();
            fill(*dialog);
        }
    });
    timer->start(10);
    return context;
}

class DiscTitleReaderTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The reader takes system paths, so both are converted; the user folder ends in a
        // backslash.
        profile = platform::ToSystemPath(temp.Real() + "/profile.ini");
        userFolder = platform::ToSystemPath(temp.Real()) + "\\";
        // The image holds album Beta, artist Alpha and two tracks of 10 each, the values the
        // CD-TEXT tests expect back.
        image = platform::testing::WriteCueImage(temp.Real(), "disc", {"Beta", "Alpha", {{10, "One"}, {10, "Two"}}});
        reader = std::make_unique<CdDiscTitleReader>(profile);
        // Registers the reader with the dialogs; TearDown clears it before the reader is freed.
        SetDiscTitleReader(reader.get());
    }
    void TearDown() override {
        SetDiscTitleReader(nullptr);
        DialogTest::TearDown();
    }
    // Writes the settings straight into the profile; an empty drive stays empty, and the failure
    // cases pass 1 second as the read limit.
    void Configure(const std::string& host, int port, const std::string& drive, int readSeconds = 10) {
        DiscTitleSettings settings;
        settings.host = host;
        settings.port = port;
        settings.drive = drive.empty() ? std::string() : platform::ToSystemPath(drive);
        settings.readSeconds = readSeconds;
        ASSERT_TRUE(settings.Save(profile));
    }
    // Opens the disc-title dialog in the mode, fetches, answers the album edit.
    std::string FetchAlbum(CDDBDialog& dialog, int source) {
        // The tests use 0 for CDDB and 1 for CD TEXT.
        dialog.m_source = source;
        dialog.SetFolder(userFolder);
        Open(dialog);
        // Seeding the album with kept shows a failed fetch, since the text survives only when
        // nothing was filled in.
        Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->setText("kept");
        Control<QPushButton>(dialog, CDDBDialog::kFetch)->click();
        return Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->text().toStdString();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        // Only InfoBox calls count here; YesNoBox questions are checked on their own.
        for (const auto& call : host.CallsOf("InfoBox")) texts.push_back(Utf8(call.text));
        return texts;
    }

    Folder temp;
    std::string profile, userFolder, image;
    std::unique_ptr<CdDiscTitleReader> reader;
};

TEST_F(DiscTitleReaderTest, SettingsDialogsKeepTheirValuesInTheProfile) {
    DiscTitleSettings settings;
    settings.Load(profile);
    EXPECT_EQ(settings.host, "");  // no server is built in
    {
        // The dialog edits settings in place; OK copies the fields but saves nothing, so the test
        // saves them itself afterwards.
        CDiscTitleSetupDlg dialog(CDiscTitleSetupDlg::Kind::Cddb, settings);
        Open(dialog);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "CDDBの設定");
        Control<QLineEdit>(dialog, CDiscTitleSetupDlg::kHost)->setText("cddb.example");
        Control<QSpinBox>(dialog, CDiscTitleSetupDlg::kPort)->setValue(8000);
        Control<QSpinBox>(dialog, CDiscTitleSetupDlg::kWholeTimeout)->setValue(90);
        // The image path is typed as the drive; DriveSource later gives it back in real form.
        Control<QComboBox>(dialog, CDiscTitleSetupDlg::kDrive)->setCurrentText(QString::fromStdString(image));
        GrabAndSave(dialog, "files_cddb_setup");
        Control<QPushButton>(dialog, CDiscTitleSetupDlg::kOk)->click();
    }
    ASSERT_TRUE(settings.Save(profile));
    DiscTitleSettings loaded;
    loaded.Load(profile);
    EXPECT_EQ(loaded.host, "cddb.example");
    EXPECT_EQ(loaded.port, 8000);
    EXPECT_EQ(loaded.wholeSeconds, 90);
    EXPECT_EQ(loaded.DriveSource(), image);
    // Cancel changes nothing; the CD-TEXT settings show only the disc.
    CDiscTitleSetupDlg cdText(CDiscTitleSetupDlg::Kind::CdText, loaded);
    Open(cdText);
    EXPECT_EQ(cdText.windowTitle().toStdString(), "CD TEXTの設定");
    // The CD-TEXT kind builds no host edit, so a lookup by its id finds nothing.
    EXPECT_FALSE(Control<QLineEdit>(cdText, CDiscTitleSetupDlg::kHost));
    Control<QComboBox>(cdText, CDiscTitleSetupDlg::kDrive)->setCurrentText("/elsewhere.cue");
    GrabAndSave(cdText, "files_cdtext_setup");
    // Cancel skips accept, so the typed path never reaches loaded.
    Control<QPushButton>(cdText, CDiscTitleSetupDlg::kCancel)->click();
    EXPECT_EQ(loaded.DriveSource(), image);
}

TEST_F(DiscTitleReaderTest, CddbFetchFillsTheEditsFromTheServer) {
    // The responder answers each command by its prefix; the read reply ends with the single-dot
    // line.
    CddbResponder responder(CddbResponder::Script()
                                .On("cddb query", "200 rock 05001402 x\r\n")
                                .On("cddb read", CddbResponder::Lines({"210 rock 05001402", "DTITLE=山田 / 夜明け",
                                                                       "TTITLE0=一", "TTITLE1=二", "."})));
    Configure("127.0.0.1", responder.Port(), image);
    CDDBDialog dialog;
    // The DTITLE line splits at " / " into artist and album, and the TTITLE lines become the
    // titles, one per line.
    EXPECT_EQ(FetchAlbum(dialog, 0), "夜明け");
    EXPECT_EQ(Control<QLineEdit>(dialog, CDDBDialog::kArtistEdit)->text().toStdString(), "山田");
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, CDDBDialog::kTitlesEdit)->toPlainText().toStdString(), "一\n二\n");
    EXPECT_TRUE(Messages().empty());
    // The third line received lists two tracks at frame offsets 150 and 900 and 22 seconds, which
    // fits two 10-second tracks at 75 frames a second after a 150-frame lead-in.
    EXPECT_EQ(responder.Received().at(2), "cddb query 05001402 2 150 900 22");
    GrabAndSave(dialog, "files_cddb_fetched");
}

TEST_F(DiscTitleReaderTest, CdTextFetchReadsTheImage) {
    // No server is set, yet CD-TEXT still reads, because only the CDDB path requires a host.
    Configure("", 8880, image);
    CDDBDialog dialog;
    EXPECT_EQ(FetchAlbum(dialog, 1), "Beta");
    EXPECT_EQ(Control<QLineEdit>(dialog, CDDBDialog::kArtistEdit)->text().toStdString(), "Alpha");
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, CDDBDialog::kTitlesEdit)->toPlainText().toStdString(), "One\nTwo\n");
}

TEST_F(DiscTitleReaderTest, FailuresAreToldAndLeaveTheEdits) {
    // Its one track is marked false, and this image draws the no-audio message for both kinds of
    // fetch.
    platform::testing::ImageDisc data{"D", "P", {{4, "data", false}}};
    const std::string dataImage = platform::testing::WriteCueImage(temp.Real(), "data", data);
    struct Case {
        const char* name;
        int source;
        CddbResponder::Script script;
        std::string drive;
        const char* message;
    } cases[] = {
        {"stalling server", 0, CddbResponder::Script().On("cddb query", CddbResponder::kStall), image,
         "CDDBサーバーから時間内に応答がありませんでした。"},
        {"early close", 0, CddbResponder::Script().On("cddb query", CddbResponder::kClose), image,
         "CDDBサーバーの応答を読めませんでした。"},
        {"no match", 0, CddbResponder::Script().On("cddb query", "202 No match\r\n"), image,
         "このディスクの情報はCDDBサーバーにありませんでした。"},
        {"no audio", 0, CddbResponder::Script(), dataImage, "このディスクには音楽のトラックがありません。"},
        {"missing image", 1, CddbResponder::Script(), temp.Real() + "/gone.cue",
         "CDドライブが見つかりません。\n設定でドライブかディスクイメージを選んでください。"},
        {"no audio on CD TEXT", 1, CddbResponder::Script(), dataImage, "このディスクには音楽のトラックがありません。"},
    };
    // Each case gets its own responder and a 1-second read limit, which keeps the stalling case
    // short.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log makes the message check see only this case.
        host.calls.clear();
        CddbResponder responder(c.script);
        Configure("127.0.0.1", responder.Port(), c.drive, 1);
        CDDBDialog dialog;
        // Every failure leaves the seeded album and shows exactly one message.
        EXPECT_EQ(FetchAlbum(dialog, c.source), "kept");
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // No temporary answer file may be left in the folder after a failure.
        EXPECT_FALSE(std::filesystem::exists(temp.Real() + "/~CDDB.TMP"));
    }
}

TEST_F(DiscTitleReaderTest, TheProgressBoxCancelsAStalledExchange) {
    CddbResponder responder(CddbResponder::Script().On("cddb query", CddbResponder::kStall));
    // With a 120-second read limit, only the cancel can end this exchange within the bound checked
    // below.
    Configure("127.0.0.1", responder.Port(), image, 120);
    bool shown = false;
    // Runs once the progress box shows after its delay, checks its texts and presses its cancel
    // button.
    auto cancel = WhenModal<QProgressDialog>([&shown](QProgressDialog& progress) {
        shown = true;
        EXPECT_EQ(progress.labelText().toStdString(), "CDDBサーバーに問い合わせています...");
        GrabAndSave(progress, "files_disc_progress");
        auto* stop = progress.findChild<QPushButton*>();
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->text().toStdString(), "中止");
        stop->click();
    });
    QElapsedTimer clock;
    clock.start();
    CDDBDialog dialog;
    EXPECT_EQ(FetchAlbum(dialog, 0), "kept");
    EXPECT_TRUE(shown);
    EXPECT_LT(clock.elapsed(), 60000);  // far below the read time limit of two minutes
    // A cancel answers 0 without a message, since ErrorText has no text for it.
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(temp.Real() + "/~CDDB.TMP"));
}

TEST_F(DiscTitleReaderTest, NoServerConnectsNowhereAndOffersTheSettings) {
    CddbResponder responder(CddbResponder::Script().On("cddb query", "200 rock 05001402 x\r\n")
                                .On("cddb read", CddbResponder::Lines({"210 rock 05001402", "DTITLE=A / B", "."})));
    Configure("", 8880, image);
    // Answering no leaves the settings alone, so nothing connects.
    host.yesNoAnswer = false;
    CDDBDialog dialog;
    EXPECT_EQ(FetchAlbum(dialog, 0), "kept");
    ASSERT_EQ(host.CallsOf("YesNoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("YesNoBox")[0].text), "CDDBサーバーが設定されていません。\n今すぐ設定しますか？");
    // The empty host stops the fetch before any worker starts, so no query was sent.
    EXPECT_EQ(responder.Connections(), 0);
    // Yes opens the real settings dialog; the server set there is asked next time.
    host.yesNoAnswer = true;
    const int port = responder.Port();
    // Fills the real setup dialog with the responder's address and port once it opens.
    auto fill = WhenModal<CDiscTitleSetupDlg>([port](CDiscTitleSetupDlg& setup) {
        Control<QLineEdit>(setup, CDiscTitleSetupDlg::kHost)->setText("127.0.0.1");
        Control<QSpinBox>(setup, CDiscTitleSetupDlg::kPort)->setValue(port);
        Control<QPushButton>(setup, CDiscTitleSetupDlg::kOk)->click();
    });
    // This click only opens and saves the settings; Fetch then answers 0, so the album stays kept
    // and nothing connects.
    Control<QPushButton>(dialog, CDDBDialog::kFetch)->click();
    EXPECT_EQ(Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->text().toStdString(), "kept");
    EXPECT_EQ(responder.Connections(), 0);
    // The second click reads the saved host from the profile and fills B from the line DTITLE=A /
    // B.
    Control<QPushButton>(dialog, CDDBDialog::kFetch)->click();
    EXPECT_EQ(Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->text().toStdString(), "B");
    EXPECT_EQ(responder.Connections(), 1);
}

// The new-label wizard's "取得..." on its texts page, in CD TEXT mode, with
// the drive chosen through the real settings dialog.
class WizardDiscTitlesTest : public FileFixtureTest {
protected:
    // Builds a one-label sheet and writes one template into its part folder, so the wizard's first
    // page has an item to pick.
    void SetUp() override {
        FileFixtureTest::SetUp();
        sheet = std::make_unique<LFCDData>();
        sheet->category = 0;
        auto* area = new LabelRect;
        area->shape = 1;
        area->width = 40;
        area->height = 20;
        area->partKind = 4;  // a disc label
        sheet->AddRect(area);
        sheet->labelCount = 1;
        const std::string genre = TemplateCategoryFolder(0).Text();
        WriteTemplate("Template/" + Utf8(genre) + "/" + Utf8(file_select::PartFolderName(sheet.get(), 0, genre)) +
                          "/Theme/w.vla",
                      200, 100, QColor(255, 0, 0), "-title1");
        // The same disc as in the reader tests; its path is typed into the setup dialog below.
        image = platform::testing::WriteCueImage(dir.string(), "disc", {"Beta", "Alpha", {{10, "One"}, {10, "Two"}}});
        reader = std::make_unique<CdDiscTitleReader>(Sys("profile.ini"));
        SetDiscTitleReader(reader.get());
    }
    void TearDown() override {
        SetDiscTitleReader(nullptr);
        FileFixtureTest::TearDown();
    }
    std::unique_ptr<LFCDData> sheet;
    std::string image;
    std::unique_ptr<CdDiscTitleReader> reader;
    CLabelInfoData info;
    // A one-entry list for SetTargetLabel, which takes an array and its count.
    const CLabelInfoData* list[1] = {&info};
};

TEST_F(WizardDiscTitlesTest, CdTextFillsTheWizardsTexts) {
    file_select::CFileWizardDlg dialog;
    dialog.m_sheet = sheet.get();
    dialog.m_partFolder = SysFolder("Template");
    dialog.frameWidth = 200;
    dialog.frameHeight = 100;
    dialog.SetTargetLabel(list, 1, 0);
    Open(dialog);
    // Picking the first item and pressing Next must reach the texts page, index 1.
    ClickItem(dialog.Frame(), 0);
    Click<QPushButton>(dialog, file_select::kTemplateNext);
    ASSERT_EQ(dialog.Page(), 1);
    Control<QComboBox>(dialog, file_select::kSourceCombo)->setCurrentIndex(2);  // "CD TEXT"
    const std::string userFolder = SysFolder("user");
    MakeFolder("user");
    const std::string drive = image;
    // runSubDialog takes the place of running the disc dialog; it drives the dialog by its buttons
    // and reports whether it was accepted.
    dialog.runSubDialog = [userFolder, drive](QDialog& run) {
        auto& disc = dynamic_cast<CDDBDialog&>(run);
        disc.SetFolder(userFolder);
        Open(disc);
        EXPECT_EQ(disc.windowTitle().toStdString(), "CD TEXT");
        auto fill = WhenModal<CDiscTitleSetupDlg>([drive](CDiscTitleSetupDlg& setup) {
            Control<QComboBox>(setup, CDiscTitleSetupDlg::kDrive)->setCurrentText(QString::fromStdString(drive));
            Control<QPushButton>(setup, CDiscTitleSetupDlg::kOk)->click();
        });
        // Setup opens the settings dialog, which the poll above fills and confirms before the
        // fetch runs.
        Control<QPushButton>(disc, CDDBDialog::kSetup)->click();
        Control<QPushButton>(disc, CDDBDialog::kFetch)->click();
        EXPECT_EQ(Control<QLineEdit>(disc, CDDBDialog::kAlbumEdit)->text().toStdString(), "Beta");
        // Transfer accepts the disc dialog, so the wizard copies its texts.
        Control<QPushButton>(disc, CDDBDialog::kTransfer)->click();
        return disc.result() == QDialog::Accepted;
    };
    Click<QPushButton>(dialog, file_select::kFetchTexts);
    // Album, artist and titles land in edits 0, 2 and 7 of the texts page.
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, label_texts::kEditIds[0])->toPlainText().toStdString(), "Beta");
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, label_texts::kEditIds[2])->toPlainText().toStdString(), "Alpha");
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, label_texts::kEditIds[7])->toPlainText().toStdString(), "One\nTwo\n");
    EXPECT_TRUE(host.CallsOf("InfoBox").empty());
    GrabAndSave(dialog, "files_wizard_cdtext");
}

}  // namespace disc_title_reader_test
