#pragma once
// The window side a label sheet asks for, answering nothing: the benchmarks
// read and write sheets without a window.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/label_form.h"
#include "document/label_outline_shapes.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/vector/vector_codec.h"
#include "platform/win_path.h"

class BenchShell : public LabelSheetShell {
public:
    CLabelFormData* LabelSheet() override { return nullptr; }
    int CurrentLabel() override { return -1; }
    void SetCurrentLabelIndex(int) override {}
    void Relayout() override {}
    void InvalidateViewCaches() override {}
    void SetProgress(int, int) override {}
    void SetNoFramePrint(bool) override {}
    CLabelForm* LabelForm() override { return form.get(); }
    std::unique_ptr<CLabelForm> form;
};

// A folder of the benchmark's own (removed at exit) as the program's and the
// data's folders, every codec a sheet file needs installed, the outline
// shapes written, and the shell as the sheet's window side. Answers the folder.
inline std::filesystem::path SetUpSheetBench(const std::string& name, BenchShell& shell) {
    namespace fs = std::filesystem;
    static fs::path folder;
    folder = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::create_directories(folder / "program" / "env");
    fs::create_directories(folder / "data");
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    ::setenv("MARROWBY3_PROGRAM_DIR", (folder / "program").c_str(), 1);
    ::setenv("MARROWBY3_DATA_DIR", (folder / "data").c_str(), 1);
    VQ::InstallBlendKernels();
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    VQ::InstallLayerRecordReaders();
    VQ::FStroke::InstallVectorCodec();
    VQ::InstallVqfStreamCodec();
    InstallLabelVectorModelCodec();
    WriteOutlineShapeFiles(platform::ToSystemPath((folder / "program" / "env").string()));
    shell.form = std::make_unique<CLabelForm>();
    SetLabelSheetShell(&shell);
    return folder;
}
