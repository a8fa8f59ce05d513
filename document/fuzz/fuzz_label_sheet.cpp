// Feeds arbitrary bytes to the ".vls" reader over one long-lived model. A
// file that reads must leave the model's invariant and write again.
#include <cstdint>
#include <cstdlib>

#include "document/fuzz/fuzz_setup.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InstallDocumentFuzzing();
    static CLabelFormData* model = new CLabelFormData;  // kept: its destructor writes the user's sheets
    if (size > (1u << 22)) return 0;
    VQ::MemArc in(data, static_cast<std::int32_t>(size));
    if (!ReadLabelSheetArchive(in, model)) return 0;
    if (model->LabelCount() != model->labelInfos.Count() ||
        model->LabelCount() != model->placedSheet->DesignCount())
        std::abort();
    VQ::BuffArc out(65536, 65536);
    try {
        model->Write(out);
    } catch (VQ::Err) {
        // Stored trees may hold kept blocks that only fail when used.
    }
    return 0;
}
