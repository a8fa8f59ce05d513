// Feeds bytes to the readers of the palettes' colour data: a colour fill's
// stored form, a sample set's stored form and the palette's block 133 from
// "DialogPos.DAT". The first byte picks the reader. Whatever the counts
// claim, reading answers without a crash, a hang or a large allocation, and
// what was read writes out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/layer_records.h"
#include "engine/testing/recording_host.h"
#include "palettes/bar/palette_state.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/colour_sample_list.h"

namespace fuzz_colour_data {

void SetUpOnce() {
    static const bool done = [] {
        static VQ::Testing::RecordingHost host;
        VQ::VQGlobal::Init(&host, 0);
        VQ::InstallLayerRecordReaders();
        return true;
    }();
    (void)done;
}

}  // namespace fuzz_colour_data

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    fuzz_colour_data::SetUpOnce();
    const std::uint8_t* bytes = data + 1;
    const auto length = static_cast<std::int32_t>(size - 1);
    VQ::MemArc in(bytes, length);
    switch (data[0] % 3) {
        case 0: {
            std::unique_ptr<CColorBase> fill = CColorBase::ReadFill(in);
            if (fill) {
                VQ::BuffArc out(256, 65536);
                fill->Save(out);
                fill->GetColor();
            }
            break;
        }
        case 1: {
            CcColorSampleListPara set;
            set.Load(in);
            VQ::BuffArc out(256, 65536);
            set.Save(out);
            set.RemoveAt(set.GetCurSel());
            break;
        }
        default: {
            PaletteState state;
            state.Restore(bytes, length);
            if (state.colours.size() != 165 || state.lines.size() != 10 || state.presets.size() != 48) std::abort();
            for (LastChoiceIndex choice : state.lastChoice)
                if (!IsValidLastChoice(choice)) std::abort();
            if (state.selectedSoftBrush < 0 || state.selectedSoftBrush >= 10) std::abort();
            state.Blob();
            break;
        }
    }
    return 0;
}
