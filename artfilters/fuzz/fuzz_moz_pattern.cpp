// Feeds arbitrary bytes to the mosaic's pattern-file reader. The first byte
// picks the pattern (its low 7 bits) and the file kind (the high bit: a
// gradation file); the rest is the file. A pattern that is taken must be
// whole (every region below 50, the planes of its size), and the tile grid
// made from it at every size must step forwards.
#include <cstdint>
#include <cstdlib>

#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/mozaic_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool gradation = (data[0] & 0x80) != 0;
    MozPattern pattern;
    if (!ParseMozPattern(data + 1, size - 1, data[0] & 0x7F, gradation, pattern)) return 0;
    const std::size_t units = static_cast<std::size_t>(pattern.width) * static_cast<std::size_t>(pattern.height);
    if (pattern.regions.size() != units || pattern.offsets.size() != units) std::abort();
    for (std::uint8_t r : pattern.regions)
        if (r >= kMozRegions) std::abort();
    FilterMozaicWithData filter;
    filter.pattern = pattern;
    for (int size : {16, 17, 20, 64, 250}) {
        filter.sizeB = size;
        filter.SetPatternTiles();
        if (filter.dx < 1 || filter.dy < 1 || filter.m < 1 || filter.o < 1) std::abort();
    }
    return 0;
}
