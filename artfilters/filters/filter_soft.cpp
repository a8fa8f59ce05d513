#include "artfilters/filters/filter_soft.h"

#include <algorithm>
#include <new>

void ClampSoftRecord(std::int32_t* record) { record[1] = std::clamp(record[1], kSoftRadiusMin, kSoftRadiusMax); }

VQ::FilterSoftWithData* MakeSoftFilter(const std::int32_t* record) {
    if (!record || record[0] != kSoftRecordId) return nullptr;
    // The dialog keeps the radius in range; a record from elsewhere is held
    // to it as well.
    return new (std::nothrow) VQ::FilterSoftWithData(std::clamp(record[1], kSoftRadiusMin, kSoftRadiusMax));
}
