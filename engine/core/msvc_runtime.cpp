/*
 * Reproduces integer arithmetic of the 32-bit Windows runtime. It provides a per-thread linear
 * congruential generator, a rounding multiply-divide over an exact 64-bit product, and float
 * truncation that gives a fixed result for out-of-range input.
 */
#include "engine/core/msvc_runtime.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace VQ {

namespace {
thread_local std::uint32_t tRandState = 1;
}  // namespace

int MsRand() {
    // Unsigned overflow wraps modulo 2^32, as the generator needs, and bits 16 to 30 of the state
    // form the result in 0..32767.
    tRandState = tRandState * 214013u + 2531011u;
    return static_cast<int>((tRandState >> 16) & 0x7FFF);
}

void MsSrand(std::uint32_t seed) { tRandState = seed; }

std::uint32_t MsRandState() { return tRandState; }

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    // |a * b| <= 2^62 and |c| <= 2^31, so the magnitudes fit in 64 bits.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t num = product < 0 ? 0 - static_cast<std::uint64_t>(product)
                                          : static_cast<std::uint64_t>(product);
    const std::uint64_t den = c < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(c))
                                    : static_cast<std::uint64_t>(c);
    // Adding half the divisor before dividing the magnitudes rounds halves up, and restoring the
    // sign afterwards makes them round away from zero. For example, 5 / 2 gives (5 + 1) / 2 = 3,
    // and -5 / 2 gives -3.
    const std::uint64_t q = (num + den / 2) / den;
    if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    const std::int64_t signedQ = static_cast<std::int64_t>(q);
    return static_cast<std::int32_t>(negative ? -signedQ : signedQ);
}

std::int32_t TruncToInt(double v) {
    // The comparison is false for NaN as well.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int32_t TruncToInt(float v) { return TruncToInt(static_cast<double>(v)); }

}  // namespace VQ
