// Feeds arbitrary bytes to the multi-colour editor's list rules: a file that
// parses is read into the registered list (asked both ways), its entries are
// drawn as thumbnails and taken into the editor whatever their stops, and
// what the list keeps writes out and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogs/gradation_n_model.h"
#include "dialogs/gradation_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VQ;
    // Each thumbnail pixel walks the stops: keep the inputs small.
    if (size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GradationFileData file;
    if (!ParseGradationFile(text, file)) return 0;
    file.description = Texts::GradFileDescription;
    for (bool yes : {false, true}) {
        GradationNModel model;
        model.SetPreviewSize(8);
        model.ask = [yes](GradationNModel::Message) { return yes; };
        model.SetGradationList(-1, nullptr, nullptr);
        model.Open();
        model.ReadEntries(file, !yes);
        if (model.list.Count() < model.slotCount) std::abort();
        model.DrawThumbnails(true);
        for (std::int32_t i = 0; i < model.list.Count(); ++i) {
            if (!model.list[i].inUse) continue;
            if (!model.SelectEntry(i)) std::abort();
            if (model.stops.Count() == 0) std::abort();  // the editor always has stops to draw
            break;
        }
        model.UpdatePreview();
        GradationFileData again;
        if (!ParseGradationFile(model.WriteEntries(true), again)) std::abort();
        GradationNModel reread;
        reread.SetGradationList(-1, nullptr, nullptr);
        reread.ReadEntries(again, true);
        for (std::int32_t i = 0; i < model.slotCount; ++i)
            if (model.list[i].inUse && !(model.list[i] == reread.list[i])) std::abort();
    }
    return 0;
}
