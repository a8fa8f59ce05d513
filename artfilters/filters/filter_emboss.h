#pragma once
// Emboss: each colour channel becomes mid-grey plus a 3 x 3 directional
// difference, lit from one of eight directions, on the engine's matrix
// filter.
#include <cstdint>

#include "engine/filters/filter_matrix.h"

// The stored record: id, direction (0 up, then clockwise in 45 degree steps).
inline constexpr std::int32_t kEmbossRecordId = 3207;
inline constexpr int kEmbossRecordFields = 2;
inline constexpr std::int32_t kEmbossDefaults[kEmbossRecordFields] = {kEmbossRecordId, 7};
// The 3 x 3 weights of a direction, rows from the top; a direction outside
// 0..7 is taken as 0.
const std::int16_t* EmbossKernel(std::int32_t direction);
// A record restored from disk: a direction outside 0..7 becomes 0, the one
// the filter would use.
void ClampEmbossRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the emboss's.
VQ::FilterEmbossWithData* MakeEmbossFilter(const std::int32_t* record);
