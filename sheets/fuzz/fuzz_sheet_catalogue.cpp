// Feeds arbitrary bytes to the ".MLS" reader in all-files mode and as a user
// file. Every sheet read must have a positive paper and labels whose count
// matches what the record says.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sheets/sheet_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    VQ::Array<LFBaseData*> list{0, 16};
    SheetCatalogue::ReadCatalogueBytes(bytes, list, kAllSheetsCategory);
    SheetCatalogue::ReadCatalogueBytes(bytes, list, kUserSheetCategory);
    for (LFBaseData* sheet : list) {
        if (!(sheet->paperWidth > 0 && sheet->paperHeight > 0)) std::abort();
        if (const auto* free = dynamic_cast<const LFCDData*>(sheet); free && free->rects.Count() != free->labelCount)
            std::abort();
        delete sheet;
    }
    return 0;
}
