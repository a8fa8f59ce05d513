/*
 * Keeps the level per thread; every thread starts at kDefaultSimdLevel.
 */
#include "engine/core/simd_level.h"

namespace VQ {

namespace {
thread_local int simdLevel = kDefaultSimdLevel;
}

int GetSimdLevel() { return simdLevel; }
void SetSimdLevel(int level) { simdLevel = level; }

}  // namespace VQ
