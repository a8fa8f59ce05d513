// The whole program's road for a file a user is sent: the running main window
// (offscreen, one for the whole run) gets the input as a file through its own
// commands. The first byte chooses the road and the kind the file claims:
//   bits 0-1  0 File > Open, 1 a drop on the window, 2 Insert > picture,
//             3 a drop and then File > label save;
//   bits 2-4  the file's ending: .vls .vlb .vla .vqf .png .bmp .jpg .gif.
// A sheet that cannot be opened (or dropped) leaves the open sheet byte for
// byte as it was, with its path, modified flag and undo histories; after
// every road the sheet the window holds can be saved and every label of it
// drawn by the print; nothing may crash, hang or take more than the
// sanitizers' memory limit.
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "files/insert_image_dialog.h"
#include "app/commands/insert_ids.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_file.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_model.h"
#include "engine/testing/recording_host.h"
#include "platform/win_path.h"
#include "sheets/print_data.h"
#include "ui/wdc.h"

#ifndef MARROWBY_SOURCE_DIR
#define MARROWBY_SOURCE_DIR "../.."
#endif

namespace fuzz_program_road {

namespace fs = std::filesystem;

// Says nothing, answers No and cancels every file dialog but the open one.
class QuietPrompts : public CLabelMakerApp::Prompts {
public:
    void Message(const char*) override {}
    Answer YesNoCancel(const char*) override { return Answer::No; }
    bool OkCancel(const char*) override { return false; }
    bool ChooseSaveFile(const char*, const std::string&, const std::string&, std::string&) override { return false; }
    bool ChooseOpenFile(std::string&, std::string& chosen) override {
        chosen = openAnswer;
        return !chosen.empty();
    }
    std::string openAnswer;
};

struct Program {
    fs::path root;
    QApplication* qt = nullptr;
    CLabelMakerApp* app = nullptr;
    QuietPrompts prompts;
    VQ::Testing::RecordingHost host;

    CMainFrame& Frame() { return *app->MainFrame(); }
    std::string Sys(const fs::path& p) const { return platform::ToSystemPath(p.string()); }

    // The open sheet as the writer gives it (the second write: the first
    // settles a flag of the trees).
    std::vector<char> SheetBytes() {
        const fs::path file = root / "check.vls";
        for (int i = 0; i < 2; ++i)
            if (!WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet())) std::abort();
        std::ifstream in(file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every label of the open sheet drawn by the print at a coarse
    // resolution: none left out for damage or memory.
    bool Printable() {
        CLabelFormData* sheet = Frame().LabelSheet();
        if (!sheet->placedSheet) return false;
        constexpr int kDpi = 24;
        PrinterGeometry geometry;
        geometry.resolutionX = geometry.resolutionY = kDpi;
        const auto pixels = [](float mm) { return mm > 0 && mm < 2000 ? static_cast<int>(mm * kDpi / 25.4f) + 1 : 1; };
        geometry.pageWidth = pixels(sheet->placedSheet->paperWidth);
        geometry.pageHeight = pixels(sheet->placedSheet->paperHeight);
        std::unique_ptr<CPrintData> job(BeginPrinting(sheet, PrintAdjustment{}, geometry, InsideOnlyRule{}));
        if (!job) return false;
        class Page : public PrintPageTarget {
        public:
            Page(int w, int h) : image_(w, h, QImage::Format_RGB32), painter_(&image_), dc_(painter_) {}
            VQ::DCBase& PageDC() override { return dc_; }
            bool NextPage() override { return true; }

        private:
            QImage image_;
            QPainter painter_;
            VQ::WDC dc_;
        } page(geometry.pageWidth, geometry.pageHeight);
        if (RunPrintPages(*job, sheet->placedSheet, PrintRun{}, page) < 0) return false;
        return job->damagedLabels.empty() && job->unprinted == 0;
    }
    // How many undo steps each label holds.
    std::vector<int> UndoSteps() {
        std::vector<int> steps;
        CLabelFormData* sheet = Frame().LabelSheet();
        for (int i = 0; i < sheet->LabelCount(); ++i) steps.push_back(sheet->GetLabel(i)->undo.UndoCount());
        return steps;
    }
    // Runs a command that may open a sheet file over the window's modified
    // sheet. Refused, it leaves the sheet byte for byte, the path, the
    // modified flag and every label's undo history as they were.
    template <class Open>
    void OpenOrChangeNothing(Open open) {
        const std::vector<char> before = SheetBytes();
        const std::vector<int> steps = UndoSteps();
        const std::string path = Frame().Document().GetPathName();
        Frame().Document().SetModifiedFlag(true);
        open();
        if (Frame().Document().GetPathName() != path) return;
        if (!Frame().Document().IsModified() || UndoSteps() != steps || SheetBytes() != before) std::abort();
    }
    // A fresh sheet with nothing to keep.
    void Fresh() {
        Frame().Document().SetModifiedFlag(false);
        if (!Frame().RunCommand(cmd::kFileNewLastSheet)) std::abort();
    }
};

Program& TheProgram() {
    // Lives for the whole run: the window and its timers outlast every input.
    static Program& program = *[] {
        auto* p = new Program;
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_program_road";
        static char* argv[] = {name, nullptr};
        p->qt = new QApplication(argc, argv);
        p->root = fs::temp_directory_path() / ("marrowby_fuzz_road_" + std::to_string(::getpid()));
        fs::remove_all(p->root);
        for (const char* dir : {"program/Env", "program/Sheet", "data", "docs", "config"})
            fs::create_directories(p->root / dir);
        const fs::path resources = fs::path(MARROWBY_SOURCE_DIR) / "resources";
        for (const char* kind : {"Env", "Sheet"})
            for (const auto& entry : fs::directory_iterator(resources / kind))
                fs::copy_file(entry.path(), p->root / "program" / kind / entry.path().filename());
        ::setenv("MARROWBY3_PROGRAM_DIR", (p->root / "program").c_str(), 1);
        ::setenv("MARROWBY3_DATA_DIR", (p->root / "data").c_str(), 1);
        ::setenv("MARROWBY3_DOCUMENTS_DIR", (p->root / "docs").c_str(), 1);
        ::setenv("MARROWBY3_CONFIG_DIR", (p->root / "config").c_str(), 1);
        p->app = new CLabelMakerApp;
        p->app->SetPrompts(&p->prompts);
        p->app->testHost = &p->host;
        if (!p->app->InitInstance({})) std::abort();
        p->Fresh();
        std::atexit([] { fs::remove_all(TheProgram().root); });
        return p;
    }();
    return program;
}

}  // namespace fuzz_program_road

// The window stays open to the end of the run (Qt's own statics are gone
// before an exit handler could close it), so the fonts fontconfig keeps for
// it are still held at the leak check: those are not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The window starts before the first input is timed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_program_road::TheProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_program_road;
    if (size < 1 || size > (1u << 20)) return 0;
    Program& p = TheProgram();
    static const char* const kEndings[] = {".vls", ".vlb", ".vla", ".vqf", ".png", ".bmp", ".jpg", ".gif"};
    const int road = data[0] & 3;
    // A new name each time: a sheet opened before keeps its path.
    static int count = 0;
    const fs::path file =
        p.root / "docs" / ("input" + std::to_string(++count) + kEndings[(data[0] >> 2) & 7]);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    p.host.calls.clear();
    CMainFrame& frame = p.Frame();
    frame.SetEditMode(mode::kBackground);
    const bool sheetFile = ((data[0] >> 2) & 7) == 0;
    const auto drop = [&] { frame.OnDropFile(p.Sys(file)); };
    switch (road) {
        case 0:
            p.OpenOrChangeNothing([&] {
                p.prompts.openAnswer = p.Sys(file);
                frame.RunCommand(cmd::kFileOpen);
                p.prompts.openAnswer.clear();
            });
            break;
        case 1:
            if (sheetFile)
                p.OpenOrChangeNothing(drop);
            else
                drop();
            break;
        case 2: {
            const std::string chosen = p.Sys(file);
            frame.insertPictureFileRun = [chosen](std::string& out) {
                out = chosen;
                return true;
            };
            // Shown, as the user sees it: the picture is read when the dialog shows.
            frame.insertPictureRun = [](CFileSelectDlg& dialog) {
                dialog.show();
                dialog.accept();
                return true;
            };
            frame.RunCommand(cmd::kInsertPicture);
            frame.insertPictureFileRun = nullptr;
            frame.insertPictureRun = nullptr;
            break;
        }
        default: {
            if (sheetFile)
                p.OpenOrChangeNothing(drop);
            else
                drop();
            const fs::path saved = p.root / "docs" / "saved.vlb";
            frame.chooseLabelSavePath = [&](const std::string&, const std::string&, std::string& out) {
                out = p.Sys(saved);
                return true;
            };
            frame.RunCommand(cmd::kSaveLabel);
            frame.chooseLabelSavePath = nullptr;
            break;
        }
    }
    QCoreApplication::processEvents();
    // Whatever the road left in the window can be saved and printed.
    if (!WriteLabelSheetFile(p.Sys(p.root / "check.vls"), frame.SystemInfo(), frame.LabelSheet()) || !p.Printable())
        std::abort();
    // A new sheet only when this one changed: making one is the slowest step.
    if (frame.Document().IsModified() || !frame.Document().GetPathName().empty()) p.Fresh();
    fs::remove(file);
    return 0;
}
