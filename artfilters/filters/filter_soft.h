#pragma once
// Soft focus: the engine's soft-focus band filter with one radius.
#include <cstdint>

#include "engine/filters/filter_matrix.h"

// The stored record: id, radius (1..10).
inline constexpr std::int32_t kSoftRecordId = 3209;
inline constexpr int kSoftRecordFields = 2;
inline constexpr std::int32_t kSoftDefaults[kSoftRecordFields] = {kSoftRecordId, 5};
inline constexpr int kSoftRadiusMin = 1, kSoftRadiusMax = 10;
// A record restored from disk: the radius into 1..10 (it sizes the band
// margins).
void ClampSoftRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the soft focus's.
VQ::FilterSoftWithData* MakeSoftFilter(const std::int32_t* record);
