// The disc-title import dialog through its widgets: a reader that writes
// its file, the targets and their checks, and the texts handed back to the
// label-information dialog.
#include "files/disc_title_dlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "files/label_text_dialogs.h"
#include "files/testing/files_test_env.h"
#include "platform/win_path.h"

namespace disc_title_dlg_test {

using namespace files_testing;

// The fake logs each call's name in order. It writes its content into the folder given by the last
// Set...EnvPath call.
class FakeReader : public DiscTitleReader {
public:
    // The comma operator runs both steps in order.
    void SetEnvPath(const std::string& folder) override { calls.push_back("SetEnvPath"), folder_ = folder; }
    int GetDiscInfo() override {
        calls.push_back("GetDiscInfo");
        return Write("~CDDB.TMP");
    }
    void Setup() override { calls.push_back("Setup"); }
    void SetCdTextEnvPath(const std::string& folder) override { calls.push_back("SetCdTextEnvPath"), folder_ = folder; }
    int IsAspiExist() override {
        calls.push_back("IsAspiExist");
        return aspi;
    }
    int GetCdTextData() override {
        calls.push_back("GetCdTextData");
        return Write("~CDTEXT.TMP");
    }
    void SetupDlg() override { calls.push_back("SetupDlg"); }
    // A null content stands for a failed read: it returns 0 and writes no file. Otherwise the text
    // goes to folder_ plus the name, as a real path, and it returns 1.
    int Write(const char* name) {
        if (!content) return 0;
        std::ofstream(*platform::ToRealPath(folder_ + name), std::ios::binary) << content;
        return 1;
    }
    std::vector<std::string> calls;
    // Parsed, this content gives the artist "Alpha", the album "Beta" and the titles
    // "One\r\nTwo\r\n".
    const char* content = "DTITLE=Alpha / Beta\r\nTTITLE0=One\r\nTTITLE1=Two\r\n";
    // Setting this to 0 makes IsAspiExist fail, so the CD-TEXT path stops before GetCdTextData.
    int aspi = 1;
    std::string folder_;
};

class CDDBDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        dir = std::filesystem::temp_directory_path() / "files_disc_title_dlg";
        std::filesystem::create_directories(dir);
        // A system path ending in a backslash, as SetFolder expects, because the reader file name
        // is appended to it directly.
        folder = platform::ToSystemPath(dir.string()) + "\\";
        SetDiscTitleReader(&reader);
    }
    void TearDown() override {
        // The reader is removed before the fixture member it points to goes away, so no later test
        // sees a stale pointer.
        SetDiscTitleReader(nullptr);
        std::filesystem::remove_all(dir);
        DialogTest::TearDown();
    }
    FakeReader reader;
    std::filesystem::path dir;
    std::string folder;
};

TEST_F(CDDBDialogTest, FetchesChoosesTargetsAndChecksThem) {
    CDDBDialog dialog;
    dialog.UseStoredSettings(true, true);
    dialog.SetFolder(folder);
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "CDDB");
    // These indexes are the Transfer defaults 1, 3 and 8.
    EXPECT_EQ(Control<QComboBox>(dialog, CDDBDialog::kAlbumTarget)->currentIndex(), 1);
    EXPECT_EQ(Control<QComboBox>(dialog, CDDBDialog::kArtistTarget)->currentIndex(), 3);
    EXPECT_EQ(Control<QComboBox>(dialog, CDDBDialog::kTitlesTarget)->currentIndex(), 8);
    Control<QPushButton>(dialog, CDDBDialog::kFetch)->click();
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"SetEnvPath", "GetDiscInfo"}));
    // "Alpha / Beta" is split at its slash.
    EXPECT_EQ(Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->text(), "Beta");
    EXPECT_EQ(Control<QLineEdit>(dialog, CDDBDialog::kArtistEdit)->text(), "Alpha");
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, CDDBDialog::kTitlesEdit)->toPlainText(), "One\nTwo\n");
    GrabAndSave(dialog, "files_disc_title");
    // Duplicate targets: told, stays open.
    Control<QComboBox>(dialog, CDDBDialog::kArtistTarget)->setCurrentIndex(1);
    Control<QPushButton>(dialog, CDDBDialog::kTransfer)->click();
    EXPECT_TRUE(dialog.isVisible());
    // The refusal shows exactly one message box and the dialog stays open.
    ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), "転送先の指定に同じ項目があります");
    // All at none: OK disabled and the edits too.
    for (int id : {CDDBDialog::kAlbumTarget, CDDBDialog::kArtistTarget, CDDBDialog::kTitlesTarget})
        Control<QComboBox>(dialog, id)->setCurrentIndex(0);
    EXPECT_FALSE(Control<QPushButton>(dialog, CDDBDialog::kTransfer)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->isEnabled());
    // The album stays at 0 while the artist goes to 4 and the titles to 9.
    Control<QComboBox>(dialog, CDDBDialog::kArtistTarget)->setCurrentIndex(4);
    Control<QComboBox>(dialog, CDDBDialog::kTitlesTarget)->setCurrentIndex(9);
    Control<QPushButton>(dialog, CDDBDialog::kTransfer)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.m_transfer);
    // The pairs come in the order album, artist, titles.
    const auto pairs = dialog.Pairs();
    EXPECT_EQ(pairs[1].text, "Alpha");
    EXPECT_EQ(pairs[1].target, 4);
    // The CR LF line ends come from the replacement in OnTransfer.
    EXPECT_EQ(pairs[2].text, "One\r\nTwo\r\n");
    EXPECT_EQ(pairs[0].target, 0);
    // The size is kept as an 8-byte record.
    ASSERT_TRUE(store.Find(219));
    EXPECT_EQ(store.Find(219)->data.size(), 8u);
}

TEST_F(CDDBDialogTest, CdTextWithoutDiscInterfaceAndReturnTransfersNothing) {
    reader.aspi = 0;
    CDDBDialog dialog;
    dialog.m_source = 1;
    dialog.SetFolder(folder);
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "CD TEXT");
    // The text is set before fetching, and the failed IsAspiExist check must leave it as it is.
    Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->setText("kept");
    Control<QPushButton>(dialog, CDDBDialog::kFetch)->click();
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"SetCdTextEnvPath", "IsAspiExist"}));
    EXPECT_EQ(Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit)->text(), "kept");
    // Return presses the default Cancel button: the result is Accepted, but m_transfer stays
    // false.
    QTest::keyClick(Control<QLineEdit>(dialog, CDDBDialog::kAlbumEdit), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.m_transfer);
}

TEST_F(CDDBDialogTest, LabelInformationTakesTheChosenTexts) {
    CLabelInfoData label;
    // Every text starts as "old", so a text that was not transferred can be told apart.
    for (int k = 0; k < kLabelTextCount; ++k) label.Text(k).Assign("old");
    const CLabelInfoData* list[] = {&label};
    CLabelInfoDlg info;
    info.SetLabelInfo(list, 1, 0);
    Open(info);
    // The timer fires in the event loop that the disc-title dialog runs once the fetch click below
    // opens it. That is why the dialog can be found as a child of the information dialog.
    QTimer::singleShot(0, &info, [&] {
        auto* disc = info.findChild<CDDBDialog*>();
        ASSERT_TRUE(disc);
        disc->SetFolder(folder);
        Control<QPushButton>(*disc, CDDBDialog::kFetch)->click();
        // The artist is set to no target, so its label text must keep "old".
        Control<QComboBox>(*disc, CDDBDialog::kArtistTarget)->setCurrentIndex(0);
        Control<QPushButton>(*disc, CDDBDialog::kTransfer)->click();
    });
    Control<QComboBox>(info, CLabelInfoDlg::kSourceCombo)->setCurrentIndex(1);
    Control<QPushButton>(info, CLabelInfoDlg::kFetch)->click();
    // The album and titles have arrived in the information dialog, and the artist's text was left
    // alone.
    EXPECT_EQ(Control<QPlainTextEdit>(info, 1253)->toPlainText(), "Beta");
    EXPECT_EQ(Control<QPlainTextEdit>(info, 1255)->toPlainText(), "old");
    EXPECT_EQ(Control<QPlainTextEdit>(info, 1260)->toPlainText(), "One\nTwo\n");
}

}  // namespace disc_title_dlg_test
