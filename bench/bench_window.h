#pragma once
// The program's main window for benchmarks that drive it: offscreen, in its
// own scratch folders, every question answered without a dialog.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/frame/label_maker_app.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/core/vq_global.h"
#include "engine/testing/recording_host.h"

struct BenchWindow {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    VQ::Testing::RecordingHost host;
    struct Silent : CLabelMakerApp::Prompts {
        void Message(const char*) override {}
        Answer YesNoCancel(const char*) override { return Answer::No; }
        bool OkCancel(const char*) override { return true; }
        bool ChooseSaveFile(const char*, const std::string&, const std::string&, std::string&) override {
            return false;
        }
        bool ChooseOpenFile(std::string&, std::string&) override { return false; }
    } prompts;
    std::unique_ptr<CLabelMakerApp> app;

    // Starts the program with its folders under the temporary folder's
    // scratch (emptied first); aborts when it cannot start.
    explicit BenchWindow(const char* scratch) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::filesystem::path root = std::filesystem::temp_directory_path() / scratch;
        std::filesystem::remove_all(root);
        for (const char* dir : {"data", "docs", "config"}) std::filesystem::create_directories(root / dir);
        ::setenv("MARROWBY3_PROGRAM_DIR", BENCH_PROGRAM_DIR, 1);
        ::setenv("MARROWBY3_DATA_DIR", (root / "data").c_str(), 1);
        ::setenv("MARROWBY3_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
        ::setenv("MARROWBY3_CONFIG_DIR", (root / "config").c_str(), 1);
        // The processor's vector forms on, as the program starts the engine
        // (its start-up does the same again, with the host).
        VQ::VQGlobal::Init(nullptr, VQ::VQGlobal::kInitMMX | VQ::VQGlobal::kInitSSE);
        qt = std::make_unique<QApplication>(argc, argv);
        // The built-in sheet, remembered under a name, so that the last sheet
        // command keeps it as the measured rows always had it.
        {
            CLabelFormData remembered;
            remembered.sheet->sectionName.Assign("BUILTIN");
            remembered.placedSheet->sectionName.Assign("BUILTIN");
        }
        app = std::make_unique<CLabelMakerApp>();
        app->SetPrompts(&prompts);
        app->testHost = &host;
        if (!app->InitInstance({})) std::abort();
    }
    ~BenchWindow() {
        app->ExitInstance();
        app.reset();
        // The host dies with the fixture; the vector forms stay on.
        VQ::VQGlobal::Init(nullptr, VQ::VQGlobal::kInitMMX | VQ::VQGlobal::kInitSSE);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
};
