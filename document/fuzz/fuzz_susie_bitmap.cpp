// Feeds arbitrary bytes as an import plug-in's answer: the first two bytes
// split the rest into the bitmap header block and the rows. Whatever
// converts must be a 24-bit picture of the header's size.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "document/susie_plugins.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, std::size_t(data[0]) | (std::size_t(data[1]) << 8));
    const std::uint8_t* info = data + 2;
    const std::uint8_t* bits = info + split;
    std::unique_ptr<ImageBuffer> b(ConvertSusieBitmap(info, split, bits, size - 2 - split));
    if (b && (b->header.bitCount != 24 || b->Width() < 1 || b->Height() < 1)) std::abort();
    return 0;
}
