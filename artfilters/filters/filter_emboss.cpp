/*
 * Turns an emboss record into a matrix filter. The stored direction picks one of eight 3×3
 * kernels, which are applied to the colour channels without division, with mid-grey offsets on
 * four channels.
 */
#include "artfilters/filters/filter_emboss.h"

#include <new>
#include <vector>

#include "artfilters/filters/filter_params.h"

namespace {

// Kernel 0 weighs the top row +1 and the bottom row −1, and each next kernel moves its weights 45
// degrees clockwise. So kernel d+4 is kernel d negated, and every kernel's weights sum to zero.
constexpr std::int16_t kEmbossKernels[8][9] = {
    {1, 1, 1, 0, 0, 0, -1, -1, -1},  {0, 1, 1, -1, 0, 1, -1, -1, 0}, {-1, 0, 1, -1, 0, 1, -1, 0, 1},
    {-1, -1, 0, -1, 0, 1, 0, 1, 1},  {-1, -1, -1, 0, 0, 0, 1, 1, 1}, {0, -1, -1, 1, 0, -1, 1, 1, 0},
    {1, 0, -1, 1, 0, -1, 1, 0, -1},  {1, 1, 0, 1, 0, -1, 0, -1, -1},
};

// Mid-grey for every colour channel a layer can have.
constexpr int kEmbossOffsetChannels = 4;
constexpr std::int32_t kEmbossMidGrey = 0x8000;
// The matrix filter writes back the colour channels only; no division.
constexpr std::int32_t kEmbossColourOnly = 2, kEmbossNoDivision = 0;

}  // namespace

const std::int16_t* EmbossKernel(std::int32_t direction) {
    // An out-of-range direction falls back to kernel 0 rather than indexing past the table.
    return kEmbossKernels[direction >= 0 && direction < 8 ? direction : 0];
}

void ClampEmbossRecord(std::int32_t* record) {
    if (record[1] < 0 || record[1] > 7) record[1] = 0;
}

VQ::FilterEmbossWithData* MakeEmbossFilter(const std::int32_t* record) {
    // Null for no record, another filter's record, or a failed allocation.
    if (!record || record[0] != kEmbossRecordId) return nullptr;
    const auto params = ParamsOfRecord<FilterEmbossParams>(record);
    auto* filter = new (std::nothrow) VQ::FilterEmbossWithData;
    if (!filter) return nullptr;
    filter->SetKernel(1, 1, 1, 1, kEmbossColourOnly, EmbossKernel(params.direction), kEmbossNoDivision, 0);
    filter->SetOffsets(std::vector<std::int32_t>(kEmbossOffsetChannels, kEmbossMidGrey), 0);
    return filter;
}
