/*
 * Produces deterministic test content from four patterns chosen by kind. PercentScope sets the
 * global compression threshold for a test's lifetime and puts the old value back afterwards.
 */
#include "engine/layers/testing/tiled_test_support.h"

#include "engine/core/vq_global.h"

namespace VQ::testing {

std::uint16_t PatternValue(int kind, int x, int y) {
    switch (kind) {
        case 0:
            // Blocks 100 wide and 70 tall alternate between the two values; (150,0) lies in an odd
            // block, so it gives 0xFFFF.
            return (x / 100 + y / 70) % 2 ? 0xFFFF : 0x2000;
        case 1: {
            // The unsigned arithmetic wraps, so the same (x, y) always gives the same noise value.
            std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            return static_cast<std::uint16_t>(h);
        }
        case 2:
            return static_cast<std::uint16_t>((x * 97 + y * 53) & 0xFFFF);
        // Any kind outside 0 to 2 draws the stroke pattern.
        default:
            return ((x + 2 * y) % 23 < 3 || (y % 31) < 2) ? 0 : 0xFFFF;
    }
}

// The old threshold is saved before the new one is set, and the destructor restores it.
PercentScope::PercentScope(int percent) : saved_(VQGlobal::compressionThreshold) {
    VQGlobal::compressionThreshold = percent;
}
PercentScope::~PercentScope() { VQGlobal::compressionThreshold = saved_; }

}  // namespace VQ::testing
