// Feeds bytes to the readers of the stored tool settings: the command bar's
// block 103 (colour definitions with textures, transfer records, record
// blocks), colour records, soft-brush lists and tone definitions. The first
// byte picks the reader; "DialogPos.DAT" and the palette's lists are user
// files.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/layer_records.h"
#include "engine/testing/recording_host.h"
#include "palettes/bar/command_bar.h"
#include "palettes/records/brush_data.h"
#include "palettes/records/colour_data.h"
#include "palettes/records/raster_records.h"
#include "palettes/records/vector_records.h"

namespace {

// Builds the process-wide state on the first input only: an offscreen QApplication, a recording
// host handed to VQGlobal::Init, and the layer record readers. The function-local static makes
// every later call do nothing.
void SetUpOnce() {
    static const bool done = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc, the name and argv are static because QApplication keeps using them for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "fuzz_tool_settings";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        static VQ::Testing::RecordingHost host;
        VQ::VQGlobal::Init(&host, 0);
        VQ::InstallLayerRecordReaders();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Empty input has no pick byte, and inputs over 1 MiB are dropped, which also keeps size - 1
    // within int32.
    if (size < 1 || size > (1u << 20)) return 0;
    SetUpOnce();
    const std::uint8_t* bytes = data + 1;
    const auto length = static_cast<std::int32_t>(size - 1);
    // One archive over the bytes after the pick byte serves the readers of cases 1 to 3; case 0
    // and the default take the raw pointer and length instead.
    VQ::MemArc in(bytes, length);
    // The pick byte modulo 5 chooses the reader, so 0, 5 and 10 all choose the command bar.
    switch (data[0] % 5) {
        case 0: {
            CCommandBar bar;
            bar.RestoreBlob(bytes, length);
            // Saving right after restoring runs the writer over whatever state the restore left.
            bar.SaveBlob();
            break;
        }
        case 1: {
            auto record = ReadColorRecord(in);
            // Only a record that was read is rebuilt into its layers.
            if (record) record->Rebuild();
            break;
        }
        case 2: {
            ArrayBrushParaSoft list;
            list.Load(in);
            break;
        }
        case 3: {
            DataToneParaBase::ToneParaBase tone;
            tone.Load(in);
            break;
        }
        default: {
            DataCmdParaSelRect rect;
            DataCmdParaBrush brush;
            DataCmdParaCrayon crayon;
            DataCmdParaPaint paint;
            DataCmdParaEraser eraser;
            DataCmdParaPathEdit2 select;
            DataCmdParaPathLine2 line;
            DataCmdParaPathFillRect2 box;
            DataCmdParaPathFillStar2 star;
            DataCmdParaTextPath2 text;
            // Each of the ten records is handed the same whole block in turn, so one input tries
            // every record's Restore.
            for (DataCmdParaBase* r : std::initializer_list<DataCmdParaBase*>{&rect, &brush, &crayon, &paint, &eraser,
                                                                             &select, &line, &box, &star, &text})
                r->Restore(bytes, length);
            break;
        }
    }
    return 0;
}
