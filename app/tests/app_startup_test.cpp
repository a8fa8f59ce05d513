// Start-up of the application object: folders, the "Status" profile, the
// undo budget, the command line, recent files, the help-id mapping, and the
// shell helpers it relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_frame_state.h"
#include "document/dialog_pos_store.h"
#include "app/frame/shell_functions.h"
#include "document/label_sheet_file.h"
#include "document/undo_history.h"
#include "platform/private_profile.h"

namespace app_startup_test {

using namespace app_testing;

// Profile is the INI file in the config folder. Store writes one key there and fails the test if
// it cannot. Dir gives a folder the way the settings hold it: in system form, with a trailing
// backslash.
class Startup : public ShellTest {
protected:
    std::string Profile() { return Sys(ConfigDir() / "Marrowby3.INI"); }
    void Store(const char* section, const char* key, const std::string& value) {
        ASSERT_TRUE(platform::WritePrivateProfileString(section, key, value.c_str(), Profile().c_str()));
    }
    std::string Dir(const std::filesystem::path& p) { return Sys(p) + "\\"; }
};

TEST_F(Startup, FoldersAndProfileDefaults) {
    CLabelMakerApp a;
    // 512 MiB of memory gives the 65536 KiB undo budget checked below.
    a.InitSettings(512ull << 20);
    const std::string program = Dir(ProgramDir());
    EXPECT_EQ(a.DocumentFolder, Dir(DocsDir()) + "\xCF\xDB\xB3\xCB\xDE\xB0\\");  // ﾏﾛｳﾋﾞｰ
    // The document folder is made under the documents folder at start-up, not only named.
    EXPECT_TRUE(std::filesystem::is_directory(DocsDir() / "ﾏﾛｳﾋﾞｰ"));
    EXPECT_EQ(a.DocLoadSavePath, a.DocumentFolder);
    // Every load and save folder starts at the document folder.
    for (const std::string* folder : {&a.DocSaveFolder, &a.DocOpenFolder, &a.LabelSaveFolder, &a.LabelLoadFolder,
                                      &a.InsFieldLoadPath, &a.InsBarcodeLoadPath, &a.BmpLoadPath, &a.ID3LoadPath})
        EXPECT_EQ(*folder, a.DocumentFolder);
    // Material paths start at the program folder, and templates at its Template subfolder.
    EXPECT_EQ(a.MaterialRoot, program);
    EXPECT_EQ(a.CD1LoadPath, program);
    EXPECT_EQ(a.TemplateFolder, program + "Template\\");
    EXPECT_EQ(a.MaterialTemplateFolder, program + "Template\\");
    EXPECT_TRUE(a.DocLastSaveName.empty());
    EXPECT_TRUE(a.DisplayHighDither && a.DdisplayCorrectReduce && a.StretchCorrect && a.MoveClip);
    EXPECT_EQ(a.UndoMax, 65536);
}

TEST_F(Startup, StoredProfileValuesReplaceDefaultsButEmptyStringsCountAsAbsent) {
    // An empty stored value counts as absent, so the default stays. The stored MoveClip turns that
    // one flag off while StretchCorrect keeps its default.
    Store("Status", "DocLoadSavePath", "");
    Store("Status", "BmpLoadPath", "C:\\Pictures\\");
    Store("Status", "DocLastSaveName", "C:\\last.vls");
    Store("Status", "MoveClip", "0");
    // The value is kept whole, since UndoMax is wider than 32 bits.
    Store("Status", "UndoMax", "3000000000");  // beyond 32 bits
    CLabelMakerApp a;
    a.InitSettings(512ull << 20);
    EXPECT_EQ(a.DocLoadSavePath, a.DocumentFolder);
    EXPECT_EQ(a.BmpLoadPath, "C:\\Pictures\\");
    EXPECT_EQ(a.DocLastSaveName, "C:\\last.vls");
    EXPECT_FALSE(a.MoveClip);
    EXPECT_TRUE(a.StretchCorrect);
    EXPECT_EQ(a.UndoMax, 3000000000LL);

    // What exit writes reads back.
    a.UndoMax = 12345;
    a.DocLastSaveName = "C:\\saved.vls";
    ASSERT_TRUE(a.SaveStatusProfile());
    CLabelMakerApp b;
    b.InitSettings(512ull << 20);
    EXPECT_EQ(b.UndoMax, 12345);
    EXPECT_EQ(b.DocLastSaveName, "C:\\saved.vls");
    EXPECT_EQ(b.BmpLoadPath, "C:\\Pictures\\");

    // A budget that would overflow in bytes, or a negative one, keeps the computed one.
    for (const char* bad : {"-5", "9223372036854775807", "12abc"}) {
        Store("Status", "UndoMax", bad);
        CLabelMakerApp c;
        c.InitSettings(512ull << 20);
        EXPECT_EQ(c.UndoMax, 65536) << bad;
    }
}

// Stamp and Back exist in the program folder and are taken from there. Frame does not exist there,
// so it falls back to CD1LoadPath, and so does the material Template folder, while TemplateFolder
// stays the program's.
TEST_F(Startup, MaterialFoldersFallBackOneByOneToTheMaterialRoot) {
    std::filesystem::create_directories(ProgramDir() / "Stamp");
    std::ofstream(ProgramDir() / "Stamp" / "a.vlb") << "x";
    std::filesystem::create_directories(ProgramDir() / "Back");
    std::ofstream(ProgramDir() / "Back" / "b.vlb") << "x";
    Store("Installation", "Path_CD", "D:\\Materials");
    Store("Status", "CD1LoadPath", "E:\\Disc\\");
    CLabelMakerApp a;
    a.InitSettings(1ull << 30);
    const std::string program = Dir(ProgramDir());
    // Path_CD gains a trailing backslash.
    EXPECT_EQ(a.MaterialRoot, "D:\\Materials\\");
    EXPECT_EQ(a.MaterialRootCopy, "D:\\Materials\\");
    EXPECT_EQ(a.CD1LoadPath, "E:\\Disc\\");
    EXPECT_EQ(a.StampFolder, program + "Stamp\\");
    EXPECT_EQ(a.BackFolder, program + "Back\\");
    EXPECT_EQ(a.FrameFolder, "E:\\Disc\\Frame\\");  // the one that is missing
    EXPECT_EQ(a.MaterialTemplateFolder, "E:\\Disc\\Template\\");
    EXPECT_EQ(a.TemplateFolder, program + "Template\\");
}

// A thousand-character value is read without being cut short.
TEST_F(Startup, PathCdIsReadWholeHoweverLong) {
    const std::string root = "D:\\" + std::string(1000, 'A');
    Store("Installation", "Path_CD", root);
    CLabelMakerApp a;
    a.InitSettings(1ull << 30);
    EXPECT_EQ(a.MaterialRoot, root + "\\");
}

// Memory is rounded down to a whole 4 MiB, then an eighth of it is taken in KiB. For example, 99
// MiB rounds to 96 MiB, whose eighth is 12 MiB, or 12288 KiB; 100 MiB is already whole and gives
// 12800.
TEST(UndoBudget, EighthOfMemoryInWholeFourMebibyteStepsIn64Bits) {
    struct Case {
        std::uint64_t bytes;
        std::int64_t kb;
    };
    constexpr std::uint64_t MiB = 1ull << 20;
    for (const Case c : {Case{256 * MiB, 32768}, Case{512 * MiB, 65536}, Case{100 * MiB, 12800},
                         Case{99 * MiB, 12288}, Case{16384 * MiB, 2097152}, Case{65536 * MiB, 8388608}}) {
        EXPECT_EQ(UndoBudgetFromMemory(c.bytes), c.kb) << c.bytes;
    }
    // The budget in bytes stays exact past 4 GiB.
    SetUndoBudget(UndoBudgetFromMemory(65536 * MiB) * 1024);
    EXPECT_EQ(UndoBudget(), std::int64_t{8} << 30);
    // The budget is a setting that outlives this test, so it is put back to the 512 MiB value.
    SetUndoBudget(UndoBudgetFromMemory(512 * MiB) * 1024);
}

TEST(CommandLine, Kinds) {
    // No argument starts a new sheet and a single path opens it. Switch letters count in either
    // case, and with a dash as with a slash.
    EXPECT_EQ(ParseShellCommand({}).kind, ShellCommand::New);
    const ShellCommand open = ParseShellCommand({"C:\\a.vls"});
    EXPECT_EQ(open.kind, ShellCommand::Open);
    EXPECT_EQ(open.path, "C:\\a.vls");
    EXPECT_EQ(ParseShellCommand({"/p", "x.vls"}).kind, ShellCommand::Print);
    // Print-to takes the file, then the printer, driver and port.
    const ShellCommand to = ParseShellCommand({"/PT", "x.vls", "printer", "driver", "port"});
    EXPECT_EQ(to.kind, ShellCommand::PrintTo);
    EXPECT_EQ(to.printer, "printer");
    EXPECT_EQ(ParseShellCommand({"/dde"}).kind, ShellCommand::Dde);
    EXPECT_EQ(ParseShellCommand({"-Unregister"}).kind, ShellCommand::Unregister);
}

// The program's own arguments: an absolute path starts with a slash as the
// switches do, yet stays a path; print-to's names stay names.
TEST(CommandLine, ArgumentsOfTheProgram) {
    const std::vector<std::string> open = ShellArguments({"/home/me/a b.vls"});
    ASSERT_EQ(open.size(), 1u);
    // Forward slashes become backslashes, so a path that starts with a slash is not read as a
    // switch.
    EXPECT_EQ(open[0], "\\home\\me\\a b.vls");
    EXPECT_EQ(ParseShellCommand(open).kind, ShellCommand::Open);

    // The switch stays as written; only the path after it is converted.
    const std::vector<std::string> print = ShellArguments({"/P", "/home/me/a.vls"});
    EXPECT_EQ(print, (std::vector<std::string>{"/P", "\\home\\me\\a.vls"}));
    EXPECT_EQ(ParseShellCommand(print).kind, ShellCommand::Print);

    const ShellCommand to =
        ParseShellCommand(ShellArguments({"/pt", "/home/me/a.vls", "Office Printer", "driver", "port"}));
    EXPECT_EQ(to.kind, ShellCommand::PrintTo);
    EXPECT_EQ(to.path, "\\home\\me\\a.vls");
    EXPECT_EQ(to.printer, "Office Printer");
    EXPECT_EQ(to.port, "port");
    // A relative path is made absolute.
    const std::vector<std::string> relative = ShellArguments({"-p", "x.vls"});
    EXPECT_EQ(relative[1], platform::ToSystemPath((std::filesystem::current_path() / "x.vls").string()));
}

// A missing file and a file that is not a sheet each stop the start with a non-zero exit code and
// exactly one message.
TEST_F(Startup, CommandLineFileMissingOrUnreadableEndsTheProgramWithItsMessage) {
    const std::string missing = Sys(DocsDir() / "nowhere.vls");
    EXPECT_FALSE(Start({missing}));
    EXPECT_NE(app->exitCode, 0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("このﾌｧｲﾙが見つかりません。"), std::string::npos);
    EXPECT_NE(prompts.messages[0].find("nowhere.vls"), std::string::npos);

    std::ofstream(DocsDir() / "broken.vls") << "not a sheet";
    prompts.messages.clear();
    EXPECT_FALSE(Start({Sys(DocsDir() / "broken.vls")}));
    EXPECT_NE(app->exitCode, 0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("このﾌｧｲﾙでは起動できません。\nﾗﾍﾞﾙｼｰﾄﾌｧｲﾙではありません。"),
              std::string::npos)
        << prompts.messages[0];
}

// With the program's Sheet folder gone, the start fails and the reason goes to the error box, not
// to the messages.
TEST_F(Startup, AMissingInstallationIsToldWithTheErrorBox) {
    std::filesystem::remove_all(ProgramDir() / "Sheet");
    EXPECT_FALSE(Start());
    EXPECT_EQ(prompts.errors, std::vector<std::string>{"起動に必要なファイルがありません。"});
}

// With no argument the frame shows the start screen. At Stop the profile and the frame's placement
// record are written, and byte 20 of that record is expected to be 1 after the rulers were shown.
TEST_F(Startup, NoArgumentShowsTheStartScreenAndExitWritesProfileAndDialogState) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(app->StartScreenShown);
    EXPECT_EQ(Frame().State().editMode, mode::kStartScreen);
    Frame().State().rulersShown = true;
    Frame().StoreFramePlacement();
    Stop();
    EXPECT_TRUE(std::filesystem::exists(ConfigDir() / "Marrowby3.INI"));
    DialogPosStore stored;
    ASSERT_TRUE(stored.LoadDialogPos());
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(stored.GetPosRecordData(kFrameRecordId, &data, &length));
    EXPECT_EQ(length, kFrameRecordBytes);
    EXPECT_EQ(data[20], 1);
}

// A record of the exact length restores the maximized window, the rulers and the print scale. One
// byte short, the whole record is ignored and the defaults return, a scale of 100 among them.
TEST_F(Startup, Record128RestoresTheWindowAndAWrongLengthIsIgnored) {
    MainFrameState state;
    state.rulersShown = true;
    state.printScaleX = 97.0f;
    const auto record = state.MakeRecord({5, 6, 500, 400}, kShowMaximized, false);
    {
        DialogPosStore store;
        store.SetPosRecordData(kFrameRecordId, record.data(), kFrameRecordBytes);
        ASSERT_TRUE(store.SaveDialogPos());
    }
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().isMaximized());
    EXPECT_TRUE(Frame().State().rulersShown);
    EXPECT_EQ(Frame().State().printScaleX, 97.0f);
    Stop();
    {
        DialogPosStore store;
        store.SetPosRecordData(kFrameRecordId, record.data(), kFrameRecordBytes - 1);
        ASSERT_TRUE(store.SaveDialogPos());
    }
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Frame().isMaximized());
    EXPECT_FALSE(Frame().State().rulersShown);
    EXPECT_EQ(Frame().State().printScaleX, 100.0f);
}

// The entry added last comes first. Opening the deleted file reports it and drops it from the
// list, which moves the kept file up, so the same command then opens it and leaves the start
// screen.
TEST_F(Startup, ARecentEntryWhoseFileWasDeletedReportsAndDisappears) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::filesystem::path kept = DocsDir() / "kept.vls", gone = DocsDir() / "gone.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(kept), Frame().SystemInfo(), Frame().LabelSheet()));
    ASSERT_TRUE(WriteLabelSheetFile(Sys(gone), Frame().SystemInfo(), Frame().LabelSheet()));
    app->recentFiles.Add(Sys(kept));
    app->recentFiles.Add(Sys(gone));
    std::filesystem::remove(gone);
    ASSERT_TRUE(Frame().RunCommand(cmd::kRecentFirst));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("gone.vlsファイルは読み込みできませんでした"), std::string::npos);
    ASSERT_EQ(app->recentFiles.Count(), 1);
    EXPECT_EQ(app->recentFiles.At(0), Sys(kept));
    EXPECT_TRUE(Frame().RunCommand(cmd::kRecentFirst));
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(kept));
    EXPECT_FALSE(app->StartScreenShown);
}

// Each refused open still answers true as a command and leaves the path, the modified flag and the
// sheet bytes as they were.
TEST_F(Startup, FileOpenOfAnUnreadableFileKeepsTheDocument) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::filesystem::path good = DocsDir() / "good.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(good), Frame().SystemInfo(), Frame().LabelSheet()));
    prompts.openAnswer = Sys(good);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(good));
    Frame().Document().SetModifiedFlag(true);
    // The open sheet as written: equal bytes, equal sheets.
    const std::vector<std::uint8_t> before = SheetBytes();
    std::ofstream(DocsDir() / "bad.vls") << "rubbish";
    // Damaged label roots: one whose clip layer cannot be built once the
    // sheet was being replaced, one whose clip layer would take a gigabyte.
    for (const char* damaged : {"sheet_root_2p30_square_no_clip.vls", "sheet_root_1_by_2p30_no_clip.vls"})
        std::filesystem::copy_file(std::filesystem::path("testdata/hostile") / damaged, DocsDir() / damaged);
    const struct {
        const char* name;
        const char* cause;
    } refused[] = {{"bad.vls", "ﾗﾍﾞﾙｼｰﾄﾌｧｲﾙではありません。"},
                   {"sheet_root_2p30_square_no_clip.vls", "ﾌｧｲﾙのﾃﾞｰﾀが壊れています。"},
                   {"sheet_root_1_by_2p30_no_clip.vls", "ﾌｧｲﾙのﾃﾞｰﾀが壊れています。"}};
    for (const auto& [name, cause] : refused) {
        prompts.messages.clear();
        prompts.openAnswer = Sys(DocsDir() / name);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
        ASSERT_FALSE(prompts.messages.empty()) << name;
        // The file, the message, the cause.
        const std::string told = prompts.messages.back();
        // The message is the file's native path, a fixed line and the cause, separated by
        // newlines.
        EXPECT_EQ(told, (DocsDir() / name).string() + "\nこのファイルは読み込むことができません\n" + cause);
        EXPECT_EQ(Frame().Document().GetPathName(), Sys(good)) << name;
        EXPECT_TRUE(Frame().Document().IsModified()) << name;
        EXPECT_TRUE(SheetBytes() == before) << name;
    }
    // The open folder is the documents folder, where the good sheet was opened, with a trailing
    // backslash.
    EXPECT_EQ(app->DocOpenFolder, Sys(DocsDir()) + "\\");
}

TEST_F(Startup, FolderEntries) {
    std::filesystem::create_directories(DocsDir() / "b");
    std::filesystem::create_directories(DocsDir() / "a");
    std::ofstream(DocsDir() / "file.txt") << "x";
    std::filesystem::create_directories(DocsDir() / "empty");
    // Any entry counts, and an empty or missing folder answers false.
    EXPECT_TRUE(FolderHasEntries(Sys(DocsDir())));
    EXPECT_FALSE(FolderHasEntries(Sys(DocsDir() / "empty")));
    EXPECT_FALSE(FolderHasEntries(Sys(DocsDir() / "missing")));
}

// Ids from 0x10000 up to 98303 pass with command 8, while 98304 keeps command 1. Some ids ask for
// contents, such as one whose low 16 bits are zero. In mode 1592, id 98446 maps to 98458.
TEST(HelpIds, MappingRules) {
    struct Case {
        std::uint32_t id, command;
        int mode;
        bool pass, contents;
        std::uint32_t outId, outCommand;
    };
    for (const Case c : {
             Case{0x10000, 1, 1590, true, false, 0x10000, 8},  // context becomes popup
             Case{98303, 1, 1590, true, false, 98303, 8},
             Case{98304, 1, 1590, true, false, 98304, 1},
             Case{131200, 1, 1590, false, true, 0, 0},  // contents
             Case{0x20000, 1, 1590, false, true, 0, 0},  // low 16 bits zero
             Case{98418, 1, 1590, false, false, 0, 0},  // nothing
             Case{131216, 1, 1590, false, false, 0, 0},
             Case{98446, 1, 1592, true, false, 98458, 1},  // the shape layer's own topic
             Case{98446, 1, 1590, true, false, 98446, 1},
         }) {
        const HelpRequest r = MapHelpRequest(c.id, c.command, c.mode);
        EXPECT_EQ(r.pass, c.pass) << c.id;
        EXPECT_EQ(r.contents, c.contents) << c.id;
        if (c.pass) {
            EXPECT_EQ(r.id, c.outId) << c.id;
            EXPECT_EQ(r.command, c.outCommand) << c.id;
        }
    }
}

TEST(ShellHelpers, BackslashSpinStepAndImageDocumentDefaults) {
    char path[16] = "C:\\a";
    // A second call adds nothing, as the path already ends in a backslash.
    AppendBackslash(path, sizeof path);
    EXPECT_STREQ(path, "C:\\a\\");
    AppendBackslash(path, sizeof path);
    EXPECT_STREQ(path, "C:\\a\\");
    // The 0x5C trail byte belongs to the double-byte character, so it does not count as an ending
    // backslash and one is added.
    char dbcs[16] = "C:\\\x95\x5C";  // a double-byte character with trail byte 0x5C
    AppendBackslash(dbcs, sizeof dbcs);
    EXPECT_STREQ(dbcs, "C:\\\x95\x5C\\");
    // The two flags choose the step: 50 for both, 10 for the first alone, 5 for the second alone,
    // and 1 for neither.
    EXPECT_EQ(GetSpinStep(true, true), 50);
    EXPECT_EQ(GetSpinStep(true, false), 10);
    EXPECT_EQ(GetSpinStep(false, true), 5);
    EXPECT_EQ(GetSpinStep(false, false), 1);

    ImageDocDefaults d;
    // The defaults are a picture 640 by 480 at 72, with a positive paper height.
    InitImageDocDefaults(d);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.resolution, 72);
    EXPECT_NE(d.paperWidth, 29701);  // A4 or the printer's page, never the old fault
    EXPECT_GT(d.paperHeight, 0);
    EXPECT_EQ(d.values2[0], 300);
    EXPECT_EQ(d.values3[2], 9);
}

}  // namespace app_startup_test
