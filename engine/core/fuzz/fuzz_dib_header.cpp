// Feeds bytes as a packed DIB to the header reader; an accepted header must
// describe a colour table and rows that lie inside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/dib_header.h"
#include "engine/core/err.h"
#include "engine/core/global_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    try {
        VQ::GlobalMemory block(data, size);
        VQ::DibHeader h;
        if (!VQ::ReadDibHeader(&block, h)) return 0;
        const std::int64_t table = VQ::DibPaletteBytes(h);
        if (table < 0 || h.size + table > static_cast<std::int64_t>(size)) std::abort();
        if (!h.IsCore() && (h.imageSize < 0 || h.colorsUsed < 0 || h.width < 0)) std::abort();
        if (VQ::DibRowBytes(h) < 0) std::abort();
    } catch (VQ::Err) {
    }
    return 0;
}
