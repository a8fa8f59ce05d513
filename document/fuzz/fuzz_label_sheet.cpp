// Feeds arbitrary bytes to the ".vls" reader over one long-lived model, as
// the window opens it (damaged labels left blank). A file that reads must
// leave the model's invariant and write again without an error; a file that
// is refused must leave the model byte for byte as it was.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "document/fuzz/fuzz_setup.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"

namespace fuzz_label_sheet {

// The model as it writes; none when it has nothing to write (no sheet yet).
// A sheet that opened must write again: an engine error here is a finding.
std::optional<std::vector<std::uint8_t>> Written(CLabelFormData& model) {
    VQ::BuffArc out(65536, 65536);
    try {
        if (!model.Write(out)) return std::nullopt;
    } catch (VQ::Err) {
        std::abort();
    }
    const auto* bytes = static_cast<const std::uint8_t*>(out.Data());
    return std::vector<std::uint8_t>(bytes, bytes + out.Size());
}

}  // namespace fuzz_label_sheet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz_label_sheet::Written;
    InstallDocumentFuzzing();
    static CLabelFormData* model = new CLabelFormData;  // kept: its destructor writes the user's sheets
    // The model's bytes since its last read; a write settles a flag of the
    // trees that the next keeps, so these are those of a second write.
    static std::optional<std::vector<std::uint8_t>> settled;
    if (size > (1u << 22)) return 0;
    VQ::MemArc in(data, static_cast<std::int32_t>(size));
    SheetReadOptions opened;
    opened.openWithoutDamaged = [](const std::vector<int>&) { return true; };
    if (!ReadLabelSheetArchive(in, model, opened)) {
        if (settled && Written(*model) != settled) std::abort();
        return 0;
    }
    if (model->LabelCount() != model->labelInfos.Count() ||
        model->LabelCount() != model->placedSheet->DesignCount())
        std::abort();
    Written(*model);
    settled = Written(*model);
    return 0;
}
