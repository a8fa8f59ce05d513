// Feeds arbitrary bytes to the ".vlb"/".vla" reader (the first byte chooses
// the kind and whether only the thumbnail is read) and to the sheet-picture
// walk of ".vls" files. Whatever reads must be a picture of at least one
// pixel with its texts; anything else is refused without a crash.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "document/fuzz/fuzz_setup.h"
#include "document/label_files.h"
#include "document/label_info.h"
#include "engine/layers/tree/fbitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InstallDocumentFuzzing();
    if (size < 1 || size > (1u << 22)) return 0;
    const std::uint8_t mode = data[0];
    VQ::MemArc in(data + 1, static_cast<std::int32_t>(size - 1));
    if (mode & 4) {
        std::unique_ptr<VQ::FBitmap> picture(LoadLabelSheetImageArchive(in, (mode & 2) != 0));
        if (picture && (picture->width < 1 || picture->height < 1)) std::abort();
        return 0;
    }
    VQ::FBitmap* tree = nullptr;
    CLabelInfoData* texts = nullptr;
    const bool read = ReadLabelArchive(in, (mode & 1) != 0, &tree, &texts, (mode & 2) != 0);
    std::unique_ptr<VQ::FBitmap> ownedTree(tree);
    std::unique_ptr<CLabelInfoData> ownedTexts(texts);
    if (read != (tree != nullptr) || read != (texts != nullptr)) std::abort();
    if (read && (tree->width < 1 || tree->height < 1)) std::abort();
    // As the file choosers' previews flatten it.
    if (read) std::unique_ptr<PreviewBlock> preview(FlattenToPreview(tree, -1, kLabelPreviewSide));
    return 0;
}
