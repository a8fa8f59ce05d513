// Hostile inputs through the real window: a vector clip from another
// instance whose use lists name objects that do not use them, pasted and
// then cleared; a sheet with a damaged kept block opened, saved and opened
// again; a BMP declaring rows it does not hold, and a named pipe, dropped on
// the window and inserted as a picture.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/insert_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_files.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "engine/tools/drafter.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_drafter.h"
#include "files/insert_image_dialog.h"
#include "palettes/bar/mode_select.h"
#include "platform/folders.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace window_hostile_inputs_test {

using namespace app_testing;
namespace fs = std::filesystem;

std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostileReach : public ShellTest {
protected:
    void OpenWindow(bool onPlatform) {
        if (onPlatform) {
            app = std::make_unique<CLabelMakerApp>();
            app->SetPrompts(&prompts);
            app->testHost = &platform;
            ASSERT_TRUE(app->InitInstance({}));
        } else {
            ASSERT_TRUE(Start());
        }
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        Render();
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        ShellTest::TearDown();
    }
    std::string LabelBytes() {
        const fs::path file = Root() / "label.vlb";
        CLabelInfoData none;
        // The first write settles a flag of the tree that the second keeps.
        EXPECT_EQ(WriteLabelFile(Sys(file), label->tree, &none, nullptr), 1);
        EXPECT_EQ(WriteLabelFile(Sys(file), label->tree, &none, nullptr), 1);
        const std::vector<char> bytes = ReadFile(file);
        return std::string(bytes.begin(), bytes.end());
    }
    void Drop(const fs::path& file) { DropOnWindow(file); }
    int Steps() { return label->undo.UndoCount(); }
    void Grab(const char* name) { GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/hostile_" + name + ".png"); }

    QuietPlatformHost platform;
    CLabelBitmap* label = nullptr;
};

TEST_F(HostileReach, AClipWithFalseUsesIsRefusedAndTheLabelStaysAsItWas) {
    OpenWindow(true);
    Frame().ModePane()->Button(1592)->click();  // the shape layer, whose figures take a paste
    Render();
    const std::vector<char> clip = ReadFile("../engine/vector/fuzz/crashes_paste/vector_paste_deep_references.bin");
    ASSERT_EQ(clip.size(), 249u);
    auto* data = new QMimeData;
    data->setData("Velquor::FStroke", QByteArray(clip.data(), static_cast<qsizetype>(clip.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    const std::string before = LabelBytes();
    const int steps = Steps();
    ASSERT_TRUE(MenuItem(cmd::kEditPaste));
    // Nothing came: no step, no object, nothing selected to clear.
    EXPECT_EQ(Steps(), steps);
    VQ::FStroke::Basis* layer = Frame().Pinsel().drafter ? Frame().Pinsel().drafter->layer : nullptr;
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->First(), nullptr);
    Frame().RunCommand(cmd::kEditClear);
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(LabelBytes() == before) << "the refused paste changed the label";
    Grab("clip_refused");
}

TEST_F(HostileReach, ASheetWithADamagedKeptBlockOpensSavesAndOpensAgain) {
    OpenWindow(false);
    const fs::path sheet = DocsDir() / "damaged.vls";
    fs::copy_file("testdata/hostile/vls_kept_block_damaged_opens_never_saves.vls", sheet);
    fs::permissions(sheet, fs::perms::owner_write, fs::perm_options::add);
    Frame().Document().SetModifiedFlag(false);
    prompts.openAnswer = Sys(sheet);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
    ASSERT_EQ(Frame().Document().GetPathName(), Sys(sheet));
    Render();
    Grab("kept_block_opened");
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileSave));
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    EXPECT_TRUE(HostBoxes().empty()) << HostBoxes().front();
    EXPECT_FALSE(Frame().Document().IsModified());
    // The saved sheet opens again.
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().Document().SetModifiedFlag(false);
    prompts.openAnswer = Sys(sheet);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
    EXPECT_EQ(Frame().Document().GetPathName(), Sys(sheet));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(HostileReach, AThinBmpAndANamedPipeAreRefusedAtOnce) {
    OpenWindow(false);
    const fs::path thin = DocsDir() / "thin.bmp";
    fs::copy_file("testdata/hostile/picture_thin_bmp_2949124x4.bmp", thin);
    const fs::path pipe = DocsDir() / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string before = LabelBytes();
    const int steps = Steps();
    for (const fs::path& file : {thin, pipe}) {
        for (bool dropped : {true, false}) {
            prompts.messages.clear();
            const auto start = std::chrono::steady_clock::now();
            if (dropped)
                Drop(file);
            else
                InsertPictureFile(file);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%s %s: refused in %.3f s\n", file.filename().c_str(), dropped ? "dropped" : "inserted",
                        seconds);
            ASSERT_FALSE(prompts.messages.empty()) << file << (dropped ? " dropped" : " inserted");
            EXPECT_EQ(Steps(), steps);
        }
    }
    EXPECT_TRUE(LabelBytes() == before);
    Grab("thin_and_pipe_refused");
}

}  // namespace window_hostile_inputs_test

namespace window_hostile_inputs_test {

TEST_F(HostileReach, AnOversizedSettingsFileIsKeptAsideOnceAndAFreshOneWritten) {
    const std::optional<std::string> folder = platform::ToRealPath(platform::ConfigFolder());
    ASSERT_TRUE(folder);
    fs::create_directories(*folder);
    const fs::path profile = fs::path(*folder) / "Marrowby3.INI";
    {
        std::ofstream out(profile, std::ios::binary);
        out << "[Status]\r\nUndoMax=77\r\n";
        const std::string filler(1000, 'x');
        for (int i = 0; i < 2100; ++i) out << ";" << filler << "\r\n";
    }
    const auto size = fs::file_size(profile);
    ASSERT_TRUE(Start());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("設定ﾌｧｲﾙを読み込めないため、初期設定で起動します。"), std::string::npos);
    EXPECT_NE(prompts.messages[0].find("Marrowby3.INI.damaged"), std::string::npos);
    // Kept as it was; the defaults stand, written at once.
    EXPECT_EQ(fs::file_size(fs::path(*folder) / "Marrowby3.INI.damaged"), size);
    EXPECT_NE(app->UndoMax, 77);
    ASSERT_TRUE(fs::exists(profile));
    EXPECT_LT(fs::file_size(profile), 64u * 1024);
    Stop();
    // Said once: the next start reads the fresh file quietly.
    prompts.messages.clear();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace window_hostile_inputs_test
