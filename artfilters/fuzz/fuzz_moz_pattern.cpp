// Feeds arbitrary bytes to the mosaic's pattern-file reader. The first byte
// picks the pattern (its low 7 bits) and the file kind (the high bit: a
// gradation file); the rest is the file. A pattern that is taken must be
// whole (every region below 50, the planes of its size), the tile grid made
// from it at every size must step forwards, and its tiles must paint a small
// band (with the margins the filter asks for) within the buffers.
#include <cstdint>
#include <cstdlib>
#include <vector>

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
    filter.shape = gradation ? FilterMozaics::kGradations : FilterMozaics::kPolygons;
    for (int side : {16, 17, 20, 64, 250}) {
        filter.pattern = pattern;
        filter.sizeB = side;
        filter.SetPatternTiles();
        if (filter.dx < 1 || filter.dy < 1 || filter.m < 1 || filter.o < 1) std::abort();
        if (filter.m > 8 * kMozMaxOverlap * side || filter.o > 8 * kMozMaxOverlap * side) std::abort();
    }
    // One band of a 24 x 20 area at size 16, three channels, the margins
    // around it as the band executor would hold them.
    filter.pattern = pattern;
    filter.sizeB = 16;
    filter.SetPatternTiles();
    const int width = 24, areaRows = 20;
    const int left = filter.m + 2, top = filter.o;
    const int stride = left + width + left;
    const int rows = top + areaRows + filter.o;
    const std::size_t samples = static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows);
    std::vector<std::uint16_t> planes(samples * 8, 0x8000);
    const std::ptrdiff_t first = std::ptrdiff_t{top} * stride + left;
    std::uint16_t* in[3] = {planes.data() + first, planes.data() + samples + first, planes.data() + 2 * samples + first};
    std::uint16_t* out[3] = {planes.data() + 3 * samples + first, planes.data() + 4 * samples + first,
                             planes.data() + 5 * samples + first};
    const VQ::TmpRect<int> area(0, 0, width - 1, areaRows - 1);
    const VQ::TmpPoint<int> at(0, 0);
    filter.ProcessBand(nullptr, &area, stride, width, &at, nullptr, 3, in, planes.data() + 6 * samples + first, out,
                       planes.data() + 7 * samples + first, nullptr);
    return 0;
}
