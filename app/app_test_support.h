/*
 * Gives the shell's tests a fixture that starts the label application and a RecordingPrompts
 * object that stands in for every question, message and file dialog the application raises.
 * RecordingPrompts logs each text it is shown, as UTF-8, and returns the answers a test set
 * beforehand. A test sets those answers on prompts, calls Start with system paths, drives Frame,
 * then reads back the recorded messages, questions and dialogs and the host's boxes. ProgramDir,
 * DocsDir and ConfigDir are the program, docs and config folders under Root.
 */
#pragma once
// Shared by the shell's tests (see app_test_support_test.cpp).
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/label_maker_app.h"
#include "engine/testing/recording_host.h"
#include "platform/win_path.h"

namespace app_testing {

// Turns the application's text into UTF-8 so that tests can compare it with plain literals.
std::string Utf8(const std::string& cp932);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// Records every message (as UTF-8) and answers as told.
class RecordingPrompts : public CLabelMakerApp::Prompts {
public:
    void Message(const char* text) override { messages.push_back(Utf8(text)); }
    void ErrorMessage(const char* text) override { errors.push_back(Utf8(text)); }
    Answer YesNoCancel(const char* text) override {
        questions.push_back(Utf8(text));
        return yesNoCancel;
    }
    bool OkCancel(const char* text) override {
        questions.push_back(Utf8(text));
        return okCancel;
    }
    bool ChooseSaveFile(const char* title, const std::string& folder, const std::string& fileName,
                        std::string& chosen) override {
        saveDialogs.push_back({Utf8(title), Utf8(folder), Utf8(fileName)});
        // An empty saveAnswer counts as Cancel: chosen is left as it was and false is returned.
        // The dialog is recorded either way.
        if (saveAnswer.empty()) return false;
        chosen = saveAnswer;
        return true;
    }
    bool ChooseOpenFile(const std::string& folder, std::string& chosen) override {
        // The folder is stored as given, without the Utf8 conversion the other records get.
        openFolders.push_back(folder);
        if (openAnswer.empty()) return false;
        chosen = openAnswer;
        return true;
    }

    struct SaveDialog {
        std::string title, folder, fileName;
    };
    std::vector<std::string> messages, errors, questions, openFolders;
    std::vector<SaveDialog> saveDialogs;
    // Preset answers: by default every yes/no/cancel question gets No and every OK/Cancel question
    // gets OK.
    Answer yesNoCancel = Answer::No;
    bool okCancel = true;
    std::string saveAnswer;  // system path; empty cancels
    // Same rule as saveAnswer: empty cancels the open dialog, otherwise it is the chosen system
    // path.
    std::string openAnswer;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the application with the arguments (system paths).
    bool Start(const std::vector<std::string>& args = {});
    void Stop();
    CMainFrame& Frame();
    // Lets the timers draw, then draws what is left.
    void Render();
    QImage GrabView();
    std::vector<std::string> HostBoxes() const;

    std::filesystem::path ProgramDir() const { return root_ / "program"; }
    std::filesystem::path DocsDir() const { return root_ / "docs"; }
    std::filesystem::path ConfigDir() const { return root_ / "config"; }
    std::filesystem::path Root() const { return root_; }
    // Converts a path to the system form that Start's arguments and the prompts' answers use.
    static std::string Sys(const std::filesystem::path& p) { return platform::ToSystemPath(p.string()); }

    std::unique_ptr<CLabelMakerApp> app;
    RecordingPrompts prompts;
    VQ::Testing::RecordingHost host;

private:
    std::filesystem::path root_;
};

}  // namespace app_testing
