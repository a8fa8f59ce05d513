// The named parameter-file dialog through its real widgets: what it lists
// and how it names and orders the files, the owner-drawn rows, which buttons
// it offers, the names and files it refuses, and the operations that run
// without showing it.
#include "ui/param_file_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/vq_global.h"
#include "engine/testing/recording_host.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace param_file_dlg_test {

// Screenshots go next to the test binary: canonical resolves the /proc/self/exe link to the
// running executable, and its parent is that folder.
std::filesystem::path OutputDir() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

// A failed save is an EXPECT failure, not an assertion, so the test is marked failed but its
// remaining checks still run.
void SaveGrab(const QImage& image, const char* name) {
    const std::filesystem::path out = OutputDir() / name;
    EXPECT_TRUE(image.save(QString::fromStdString(out.string()), "PNG")) << out;
}

// Binary mode keeps the CRLF line ends byte for byte. A file that cannot be opened yields an empty
// string, because the stream iterator starts at its end.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// One file of integer sections.
std::string IntFile(const std::vector<std::vector<int>>& sections, const char* header = "") {
    // Lines end in CRLF. The optional header text goes just before SecNum, then each inner vector
    // becomes one section holding KeyNum, a Check of one '0' per key, and its KeyNNNN lines. For
    // example, IntFile({{7}}) gives SecNum=1, [Section0000], KeyNum=1, Check=0 and Key0000=7.
    std::string text = std::string("[Header]\r\nDescription=test\r\n") + header +
                       "SecNum=" + std::to_string(sections.size()) + "\r\n";
    for (std::size_t s = 0; s < sections.size(); ++s) {
        char name[32];
        // %04zu pads the index to four digits, so section 3 is written as [Section0003].
        std::snprintf(name, sizeof name, "[Section%04zu]\r\n", s);
        text += name;
        text += "KeyNum=" + std::to_string(sections[s].size()) + "\r\nCheck=" + std::string(sections[s].size(), '0') +
                "\r\n";
        for (std::size_t k = 0; k < sections[s].size(); ++k) {
            std::snprintf(name, sizeof name, "Key%04zu=", k);
            text += name + std::to_string(sections[s][k]) + "\r\n";
        }
    }
    return text;
}

// Each test gets a fresh folder and a recording host as the global host, so message boxes are
// recorded rather than shown. TearDown removes the folder and clears the global host again.
class ParamFileDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        VQ::VQGlobal::Init(&host, 0);
        dir = std::filesystem::temp_directory_path() /
              (std::string("param_file_dlg_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        VQ::VQGlobal::Init(nullptr, 0);
    }
    // Binary mode writes "\r\n" unchanged.
    void Write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    // The dialog is given its folder in system path form, with a trailing backslash.
    std::string Folder() const { return platform::ToSystemPath(dir.string()) + "\\"; }
    // Returns every InfoBox text recorded so far, in call order, converted from CP932 to UTF-8 so
    // it can be compared with the literals below.
    std::vector<std::string> Infos() {
        std::vector<std::string> out;
        for (const auto& c : host.CallsOf("InfoBox")) out.push_back(platform::Cp932ToUtf8(c.text));
        return out;
    }
    // Sets the combo's edit text directly; the button states checked afterwards follow this text.
    static void Enter(CParamFileIODlg& d, const char* text) { d.Names()->lineEdit()->setText(text); }
    static bool Enabled(CParamFileIODlg& d, int id) { return d.Button(id)->isEnabled(); }

    VQ::Testing::RecordingHost host;
    std::filesystem::path dir;
};

TEST_F(ParamFileDlgTest, RefusedNamesAndSystemFiles) {
    Write("SYS.vrd", "[Header]\r\nSystem=\r\nSecNum=0\r\n");
    Write("hidden.VRD", "[Header]\r\nNoDisp=\r\nSecNum=0\r\n");
    Write("broken.VRD", "[Header]\r\nSecNum=1\r\n");
    CParamFileIODlg d(false, nullptr);
    d.extension = ".VRD";
    d.folder = Folder();
    d.show();
    // Only SYS is listed: hidden.VRD carries NoDisp and broken.VRD claims a section it lacks. A
    // title is the file name without its extension, in upper case.
    EXPECT_EQ(d.Titles(), (std::vector<std::string>{"SYS"}));
    // ':' is one of the refused characters, so Save shows the single ErrorBox that lists them and
    // writes nothing.
    Enter(d, "a:b");
    d.Button(CParamFileIODlg::kSave)->click();
    ASSERT_EQ(host.CallsOf("ErrorBox").size(), 1u);
    EXPECT_EQ(platform::Cp932ToUtf8(host.CallsOf("ErrorBox")[0].text),
              "ﾌｧｲﾙ名には次の文字は使えません。\n\\ / : * ? \" < > |");
    // "sys" matches SYS.vrd regardless of case, so save and delete both reach the system-file
    // refusals, which are the first two InfoBox texts below.
    Enter(d, "sys");
    d.Button(CParamFileIODlg::kSave)->click();
    d.Button(CParamFileIODlg::kDelete)->click();
    // Not listed, so the buttons refuse; forced, the dialog answers.
    Enter(d, "nothere");
    EXPECT_FALSE(Enabled(d, CParamFileIODlg::kLoad));
    // Calling OnLoad and OnDelete directly bypasses the disabled buttons, and both report the file
    // as not found. An empty name given to OnLoad gets the request for a name instead.
    d.OnLoad(false);
    d.OnDelete();
    Enter(d, "");
    d.OnLoad(false);
    EXPECT_EQ(Infos(), (std::vector<std::string>{"ｼｽﾃﾑ定義のﾌｧｲﾙに上書きはできません", "ｼｽﾃﾑ定義のﾌｧｲﾙは削除できません",
                                                 "ﾌｧｲﾙが見つかりません", "ﾌｧｲﾙが見つかりません",
                                                 "名前を指定してください"}));
    // None of these refusals closes the dialog.
    EXPECT_TRUE(d.isVisible());
    // A damaged file is refused with the read message and ends the dialog.
    Enter(d, "broken");
    d.OnLoad(false);
    EXPECT_EQ(Infos().back(), "ﾌｧｲﾙの読み込みに失敗しました");
    EXPECT_EQ(d.result(), CParamFileIODlg::kFailed);
    EXPECT_FALSE(d.isVisible());

    // A name typed with the extension is not given it twice; overwriting asks.
    CParamFileIODlg s(false, nullptr);
    s.extension = ".VRD";
    s.folder = Folder();
    s.show();
    // ".vrd" matches the ".VRD" extension regardless of case, so the file is created as abc.vrd
    // and the dialog's name keeps only "abc".
    Enter(s, "abc.vrd");
    s.Button(CParamFileIODlg::kSave)->click();
    EXPECT_EQ(s.result(), CParamFileIODlg::kSaved);
    EXPECT_TRUE(std::filesystem::exists(dir / "abc.vrd"));
    EXPECT_EQ(s.name, "abc");
    CParamFileIODlg o(false, nullptr);
    o.extension = ".VRD";
    o.folder = Folder();
    o.show();
    // "ABC" matches abc.vrd. With No recorded as the answer to the overwrite question, the save
    // stops and the dialog stays open.
    host.yesNoAnswer = false;
    Enter(o, "ABC");
    o.Button(CParamFileIODlg::kSave)->click();
    EXPECT_TRUE(o.isVisible());
    ASSERT_EQ(host.CallsOf("YesNoBox").size(), 1u);
    EXPECT_EQ(platform::Cp932ToUtf8(host.CallsOf("YesNoBox")[0].text),
              "ﾌｧｲﾙが既に存在しています。\n上書きしてもよろしいですか？");
    // With Yes recorded as the answer, Delete removes abc.vrd and ends the dialog with kDeleted.
    host.yesNoAnswer = true;
    o.Button(CParamFileIODlg::kDelete)->click();
    EXPECT_EQ(o.result(), CParamFileIODlg::kDeleted);
    EXPECT_FALSE(std::filesystem::exists(dir / "abc.vrd"));
    EXPECT_EQ(UpperCaseCp932("a\x82\x61z"), "A\x82\x61Z");  // a trail byte stays
}

TEST_F(ParamFileDlgTest, FilesNamedByTheirLayoutAndOrdered) {
    Write("mine.VGR", IntFile({{2, 0, 9}}));           // MULTI, the caller's own
    Write("zeta.VGR", IntFile({{2, 5}}));              // MULTI too
    Write("four.VGR", IntFile({{0, 1}}));              // FOUR
    Write("both.VGR", IntFile({{0, 1}, {2, 0}}));      // both: mixed
    Write("other.VGR", IntFile({{9, 9}}));             // none
    Write("short.VGR", IntFile({{}}));                 // no key at the checked index: none
    Write("hidden.VGR", IntFile({{2}}, "NoDisp=\r\n"));
    // AddLong(0, v) requires the key at index 0 of a section to equal v, so FOUR wants 0 and MULTI
    // wants 2. A file labelled by both checks gets severalLabel, and a file matched by neither
    // gets noMatchLabel, as the expected labels show.
    std::vector<CParamCheck> checks(2);
    checks[0].name = "FOUR";
    checks[0].AddLong(0, 0);
    checks[1].name = "MULTI";
    checks[1].AddLong(0, 2);

    CParamFileIODlg d(false, nullptr);
    d.extension = ".VGR";
    d.folder = Folder();
    d.checks = checks;
    // Index 1 makes MULTI the caller's own layout. CurrentLabel reports it while this dialog is
    // shown.
    d.ownCheck = 1;
    d.noMatchLabel = "none";
    d.severalLabel = "mixed";
    // The preset name picks its row, so the edit shows the title "ZETA".
    d.name = "zeta";
    d.show();
    EXPECT_EQ(CParamFileIODlg::CurrentLabel(), "MULTI");
    // Files of the caller's layout come first (MINE before ZETA), then the others grouped by
    // label: FOUR, mixed, none. Within a group, titles are in order, so OTHER comes before SHORT.
    EXPECT_EQ(d.Titles(), (std::vector<std::string>{"MINE", "ZETA", "FOUR", "BOTH", "OTHER", "SHORT"}));
    EXPECT_EQ(d.Labels(), (std::vector<std::string>{"MULTI", "MULTI", "FOUR", "mixed", "none", "none"}));
    EXPECT_EQ(d.Names()->currentText(), "ZETA");

    // Load only what the caller's layout or a mixed file offers; delete
    // and save whatever is named.
    struct Case {
        // One row per typed name, with the expected enabled state of Load, Delete and Save.
        const char* text;
        bool load, remove, save;
    };
    // zeta (own layout) and BOTH (mixed) may be loaded, but four and other may not. The unlisted
    // "new" allows only Save, and an empty name allows nothing.
    for (const Case& c : {Case{"zeta", true, true, true}, Case{"four", false, true, true},
                          Case{"BOTH", true, true, true}, Case{"other", false, true, true},
                          Case{"new", false, false, true}, Case{"", false, false, false}}) {
        Enter(d, c.text);
        EXPECT_EQ(Enabled(d, CParamFileIODlg::kLoad), c.load) << c.text;
        EXPECT_EQ(Enabled(d, CParamFileIODlg::kDelete), c.remove) << c.text;
        EXPECT_EQ(Enabled(d, CParamFileIODlg::kSave), c.save) << c.text;
    }
    // Choosing a row puts its title into the edit field.
    emit d.Names()->activated(2);
    EXPECT_EQ(d.Names()->lineEdit()->text(), "FOUR");
    EXPECT_FALSE(Enabled(d, CParamFileIODlg::kLoad));

    // The rows: label, then title after the widest label; other layouts grey.
    d.Names()->showPopup();
    QAbstractItemView* view = d.Names()->view();
    const QImage rows = view->grab().toImage();
    SaveGrab(rows, "param_file_dlg_rows.png");
    SaveGrab(d.grab().toImage(), "param_file_dlg.png");
    // Returns the lowest grey level in the row, between fromX and toX measured from the row's left
    // edge and clamped to the image width. 255 means nothing darker than white was found.
    auto darkest = [&](int row, int fromX, int toX) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        int best = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + fromX; x < std::min(r.left() + toX, rows.width()); ++x)
                best = std::min(best, qGray(rows.pixel(x, y)));
        return best;
    };
    const QRect firstRow = view->visualRect(view->model()->index(0, 0));
    // Each row is at least two pixels taller than the font.
    EXPECT_GE(firstRow.height(), QFontMetrics(d.Names()->font()).height() + 2);
    const int labelWidth = QFontMetrics(d.Names()->font()).horizontalAdvance("MULTI");
    EXPECT_LT(darkest(1, 0, labelWidth), 100);                      // own label in the text colour
    // The title column starts past the width measured for "MULTI". The 17-pixel offset steps over
    // the gap before it.
    EXPECT_LT(darkest(1, labelWidth + 17, labelWidth + 40), 100);   // its title after the labels
    // Row 3 (BOTH) must be lighter than row 1 by more than 40 grey levels.
    EXPECT_GT(darkest(3, 0, 200), darkest(1, 0, 200) + 40);         // another layout greyed
    // The selected row on the highlight colour.
    EXPECT_EQ(rows.pixel(firstRow.right() - 2, firstRow.center().y()),
              view->palette().color(QPalette::Highlight).rgb());
    // The popup is closed so the dialogs made next do not start with it open.
    d.Names()->hidePopup();

    // Without the caller's own layout every listed file loads.
    CParamFileIODlg plain(false, nullptr);
    plain.extension = ".VGR";
    plain.folder = Folder();
    plain.checks = checks;
    plain.show();
    // Without ownCheck no layout is the caller's own, so CurrentLabel is empty and the FOUR file
    // may be loaded.
    EXPECT_EQ(CParamFileIODlg::CurrentLabel(), "");
    Enter(plain, "four");
    EXPECT_TRUE(Enabled(plain, CParamFileIODlg::kLoad));
    plain.Button(CParamFileIODlg::kLoad)->click();
    EXPECT_EQ(plain.result(), CParamFileIODlg::kLoaded);
    // package holds one entry per section of the file. [0][1] is key 1 of section 0, which is 1 in
    // {0, 1}.
    ASSERT_EQ(plain.file.package.size(), 1u);
    EXPECT_EQ(plain.file.package[0][1].longValue, 1);
}

TEST_F(ParamFileDlgTest, AddLoadLayout) {
    Write("one.VRD", IntFile({{7}}));
    // The true flag adds the AddLoad button to the column.
    CParamFileIODlg d(true, nullptr);
    d.extension = ".VRD";
    d.folder = Folder();
    d.show();
    SaveGrab(d.grab().toImage(), "param_file_dlg_add_load.png");
    const int load = d.Button(CParamFileIODlg::kLoad)->y();
    // The buttons are spaced 30 pixels apart. Cancel at +120 sits one 30-pixel slot below Save at
    // +60.
    EXPECT_EQ(d.Button(CParamFileIODlg::kAddLoad)->y(), load + 30);
    EXPECT_EQ(d.Button(CParamFileIODlg::kSave)->y(), load + 60);
    EXPECT_EQ(d.Button(CParamFileIODlg::kCancel)->y(), load + 120);
    Enter(d, "one");
    d.Button(CParamFileIODlg::kAddLoad)->click();
    EXPECT_EQ(d.result(), CParamFileIODlg::kAddLoaded);
    CParamFileIODlg plain(false, nullptr);
    // Without the flag AddLoad is hidden, and Save moves up into its place, 30 pixels below Load.
    EXPECT_FALSE(plain.Button(CParamFileIODlg::kAddLoad)->isVisibleTo(&plain));
    EXPECT_EQ(plain.Button(CParamFileIODlg::kSave)->y(), plain.Button(CParamFileIODlg::kLoad)->y() + 30);
}

TEST_F(ParamFileDlgTest, OperationsWithoutTheDialog) {
    CParamFileIODlg d(false, nullptr);
    d.extension = ".VGR";
    d.folder = Folder();
    d.name = "list";
    d.file.description = "test";
    d.file.system = d.file.noDisplay = true;
    d.file.package = {{VQ::ParamValue::Long(1), VQ::ParamValue::Long(2)}, {VQ::ParamValue::Long(3)}};
    // WriteSection needs the file to exist already, so it fails before the first save.
    EXPECT_EQ(d.WriteSection(0), CParamFileIODlg::kFailed);  // no file yet
    EXPECT_EQ(d.SaveCurrent(), CParamFileIODlg::kSaved);
    // Reloading reads the System flag back from the header that SaveCurrent just wrote.
    EXPECT_EQ(d.LoadCurrent(), CParamFileIODlg::kLoaded);
    EXPECT_TRUE(d.file.system);

    // One section rewritten from the first set; header and the rest stay.
    d.file.package = {{VQ::ParamValue::Long(8), VQ::ParamValue::String("x")}};
    EXPECT_EQ(d.WriteSection(1), CParamFileIODlg::kSaved);
    ASSERT_EQ(d.LoadCurrent(), CParamFileIODlg::kLoaded);
    ASSERT_EQ(d.file.package.size(), 2u);
    EXPECT_EQ(d.file.package[0][1].longValue, 2);
    ASSERT_EQ(d.file.package[1].size(), 2u);
    EXPECT_EQ(d.file.package[1][0].longValue, 8);
    EXPECT_EQ(d.file.package[1][1].stringValue, "x");
    EXPECT_TRUE(d.file.noDisplay);
    d.file.package.clear();
    EXPECT_EQ(d.WriteSection(0), CParamFileIODlg::kFailed);  // nothing to write

    // Refused names, missing files and folders answer 0 without a message.
    d.name = "a|b";
    EXPECT_EQ(d.SaveCurrent(), CParamFileIODlg::kFailed);
    d.name = "missing";
    EXPECT_EQ(d.LoadCurrent(), CParamFileIODlg::kFailed);
    // A directory named like a parameter file makes load, save and section writing all fail.
    std::filesystem::create_directories(dir / "folder.VGR");
    d.name = "folder";
    EXPECT_EQ(d.LoadCurrent(), CParamFileIODlg::kFailed);
    EXPECT_EQ(d.SaveCurrent(), CParamFileIODlg::kFailed);
    EXPECT_EQ(d.WriteSection(0), CParamFileIODlg::kFailed);
    Write("damaged.VGR", "[Header]\r\nSecNum=3\r\n[Section0000]\r\nKeyNum=0\r\n");
    d.name = "damaged";
    EXPECT_EQ(d.LoadCurrent(), CParamFileIODlg::kFailed);
    EXPECT_EQ(d.file.package.size(), 2u);  // the empty section read, the missing one failed
    // None of these direct calls shows any box.
    EXPECT_TRUE(host.CallsOf("InfoBox").empty());
    EXPECT_TRUE(host.CallsOf("ErrorBox").empty());
}

TEST_F(ParamFileDlgTest, NamesLeadingOutOfTheFolderAreNotFound) {
    const std::filesystem::path params = dir / "params";
    std::filesystem::create_directories(params);
    const std::string secret = IntFile({{42}});
    Write("secret.VRD", secret);
    Write("params/mine.VRD", IntFile({{1}}));
    // link.VRD sits inside params but points at secret.VRD outside it.
    std::filesystem::create_symlink(dir / "secret.VRD", params / "link.VRD");
    const std::string folder = platform::ToSystemPath(params.string()) + "\\";
    host.yesNoAnswer = true;
    // The names tried are a parent step written with each separator, the symbolic link, and a name
    // that leads into a subfolder that does not exist and back out again.
    for (const char* typed : {"../secret", "..\\secret", "link", "sub/../mine"}) {
        // op 0 loads, op 1 add-loads, op 2 deletes and op 3 saves.
        for (int op = 0; op < 4; ++op) {
            CParamFileIODlg d(false, nullptr);
            d.extension = ".VRD";
            d.folder = folder;
            d.show();
            Enter(d, typed);
            // The recorded calls are cleared so each case counts only its own boxes.
            host.calls.clear();
            if (op == 0) d.OnLoad(false);
            if (op == 1) d.OnLoad(true);
            if (op == 2) d.OnDelete();
            if (op == 3) d.OnSave();
            EXPECT_TRUE(d.isVisible()) << typed << " " << op;
            // Save checks the characters first, so every name holding a separator gets the
            // character ErrorBox. Only "link" reaches the not-found message.
            const bool badChars = op == 3 && std::string_view(typed) != "link";
            if (badChars) {
                EXPECT_EQ(host.CallsOf("ErrorBox").size(), 1u) << typed;
            } else {
                EXPECT_EQ(Infos(), (std::vector<std::string>{"ﾌｧｲﾙが見つかりません"})) << typed << " " << op;
            }
            // No overwrite or delete question is ever reached for any of these names.
            EXPECT_TRUE(host.CallsOf("YesNoBox").empty()) << typed << " " << op;
        }
        // The direct operations refuse the same names without showing any box.
        CParamFileIODlg silent(false, nullptr);
        silent.extension = ".VRD";
        silent.folder = folder;
        silent.name = typed;
        silent.file.package = {{VQ::ParamValue::Long(7)}};
        EXPECT_EQ(silent.LoadCurrent(), CParamFileIODlg::kFailed) << typed;
        EXPECT_EQ(silent.SaveCurrent(), CParamFileIODlg::kFailed) << typed;
        EXPECT_EQ(silent.WriteSection(0), CParamFileIODlg::kFailed) << typed;
    }
    // The outside file is unchanged and the link is still a link, so no operation wrote or deleted
    // through either.
    EXPECT_EQ(ReadAll(dir / "secret.VRD"), secret);
    EXPECT_TRUE(std::filesystem::is_symlink(params / "link.VRD"));
    // A name that stays inside still works.
    CParamFileIODlg d(false, nullptr);
    d.extension = ".VRD";
    d.folder = folder;
    d.name = "mine";
    EXPECT_EQ(d.LoadCurrent(), CParamFileIODlg::kLoaded);
}

TEST_F(ParamFileDlgTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
    Write("kept.VRD", IntFile({{5}}));
    // Owner read and execute only, so no file can be created in the folder.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // A privileged user writes into any folder: /proc/self takes no new file from anyone.
    const bool privileged = ::access(dir.c_str(), W_OK) == 0;
    CParamFileIODlg d(false, nullptr);
    d.extension = ".VRD";
    d.folder = privileged ? std::string("/proc/self/") : Folder();
    d.file.description = "test";
    d.file.package = {{VQ::ParamValue::Long(6)}};
    d.show();
    // Yes is recorded so any overwrite question lets the save go on to the write that fails.
    host.yesNoAnswer = true;
    Enter(d, "kept");
    d.Button(CParamFileIODlg::kSave)->click();
    EXPECT_EQ(Infos().back(), "ﾌｧｲﾙの保存に失敗しました");
    EXPECT_EQ(d.result(), CParamFileIODlg::kFailed);
    // Write permission is restored so the file can be read and TearDown can remove the folder.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadAll(dir / "kept.VRD"), IntFile({{5}}));
}

TEST(ParamFileOrder, TitlesAndLabelsInLanguageOrder) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"B", "beta"}, {"A", "Beta"}, {"Z", "alpha"}, {"A_2", "own"}, {"A1", "own"}};
    // The entries carrying the own label come first, with A_2 before A1. The others follow in
    // label order, alpha, then beta, then Beta.
    SortParamFileEntries(entries, "own");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A_2", "own"}, {"A1", "own"}, {"Z", "alpha"}, {"B", "beta"}, {"A", "Beta"}};
    EXPECT_EQ(entries, expected);
}

}  // namespace param_file_dlg_test
