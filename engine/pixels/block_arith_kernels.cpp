/*
 * Provides portable 8-bit and 16-bit kernels for block arithmetic: scaling by a value, multiplying
 * or uniting two blocks, and a merge that picks or blends three inputs by two weights. It also
 * provides selectors that return the AVX2, SSE2 or portable version depending on build flags and
 * the running CPU. The pairwise and fourfold kernels load two 16-bit or four 8-bit values as one
 * 32-bit word, so that all-zero and all-ones groups take a shortcut before any per-element
 * arithmetic.
 */
#include "engine/pixels/block_arith_kernels.h"

#include <cstring>

#include "engine/core/vq_global.h"
#include "engine/pixels/packed_arithmetic.h"

namespace VQ::BlockArithKernels::Portable {

namespace {

inline std::uint32_t Pair(const std::uint16_t* p) {
    std::uint32_t w;
    // memcpy reads the two 16-bit values without relying on the pointer's alignment.
    std::memcpy(&w, p, 4);
    return w;
}

inline std::uint32_t Four(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

}  // namespace

void MultiplyValuePacked16(std::uint16_t* p, std::uint16_t f, int n) {
    for (int i = 0; i < n; ++i) p[i] = PackedMul16(p[i], f);
}

// Works on pairs. A pair of zeros stays zero, and a pair of full values is set to f directly,
// skipping Mul16.
void MultiplyValueScalar16(std::uint16_t* p, std::uint16_t f, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const std::uint32_t w = Pair(p + i);
        if (w == 0) continue;
        if (w == 0xFFFFFFFFu) {
            p[i] = p[i + 1] = f;
            continue;
        }
        p[i] = Mul16(p[i], f);
        p[i + 1] = Mul16(p[i + 1], f);
    }
}

void MultiplyValuePacked8(std::uint8_t* p, std::uint8_t c, int n) {
    for (int i = 0; i < n; ++i) p[i] = PackedMul8(p[i], c);
}

void MultiplyValueScalar8(std::uint8_t* p, std::uint8_t c, int n) {
    // Picks the 256-entry row for c, so each byte in a mixed group maps through row[value].
    const std::uint8_t* row = VQGlobal::multiplyTable.data() + std::size_t(c) * 256;
    for (int i = 0; i + 3 < n; i += 4) {
        const std::uint32_t w = Four(p + i);
        if (w == 0) continue;
        if (w == 0xFFFFFFFFu) {
            std::memset(p + i, c, 4);
            continue;
        }
        for (int k = 0; k < 4; ++k) p[i + k] = row[p[i + k]];
    }
}

// Where o is full, s is left as it is. A zero on either side gives zero, and a full s takes o's
// values.
void MultiplyBlock16(std::uint16_t* s, const std::uint16_t* o, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const std::uint32_t ow = Pair(o + i);
        if (ow == 0xFFFFFFFFu) continue;
        const std::uint32_t sw = Pair(s + i);
        if (ow == 0 || sw == 0) {
            s[i] = s[i + 1] = 0;
        } else if (sw == 0xFFFFFFFFu) {
            s[i] = o[i];
            s[i + 1] = o[i + 1];
        } else {
            s[i] = Mul16(o[i], s[i]);
            s[i + 1] = Mul16(o[i + 1], s[i + 1]);
        }
    }
}

// Where o is zero or s is full, s stays. A full o makes s full, and a zero s copies o.
void UnionBlock16(std::uint16_t* s, const std::uint16_t* o, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const std::uint32_t ow = Pair(o + i);
        if (ow == 0) continue;
        const std::uint32_t sw = Pair(s + i);
        if (sw == 0xFFFFFFFFu) continue;
        if (ow == 0xFFFFFFFFu) {
            s[i] = s[i + 1] = 0xFFFF;
        } else if (sw == 0) {
            s[i] = o[i];
            s[i + 1] = o[i + 1];
        } else {
            s[i] = Union16(o[i], s[i]);
            s[i + 1] = Union16(o[i + 1], s[i + 1]);
        }
    }
}

void Merge16(std::uint16_t* out, const std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* b,
             const std::uint16_t* x, const std::uint16_t* y, int n) {
    using PackedArithmetic::Lerp16;
    for (int i = 0; i < n; ++i) {
        const std::uint16_t xi = x[i], yi = y[i];
        std::uint16_t r;
        // Case order matters: equal weights, including both zero, take b before the zero tests
        // run. Otherwise the smaller weight is divided by the larger, so for x = 0x4000 and y =
        // 0x8000 the blend of s and b uses Ratio16(0x4000, 0x8000).
        if (xi == yi) r = b[i];
        else if (xi == 0) r = s[i];
        else if (yi == 0) r = d[i];
        else if (yi == 0xFFFF) r = Lerp16(s[i], b[i], xi);
        else if (xi == 0xFFFF) r = Lerp16(d[i], b[i], yi);
        else if (xi < yi) r = Lerp16(s[i], b[i], Ratio16(xi, yi));
        else r = Lerp16(d[i], b[i], Ratio16(yi, xi));
        out[i] = r;
    }
}

void LerpRun16(std::uint16_t* out, const std::uint16_t* u, const std::uint16_t* v, const std::uint16_t* w, int n) {
    for (int i = 0; i < n; ++i) out[i] = PackedArithmetic::Lerp16(u[i], v[i], w[i]);
}

void Merge8(std::uint8_t* out, const std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* b,
            const std::uint8_t* x, const std::uint8_t* y, int n) {
    using PackedArithmetic::Lerp8;
    // Follows the same case order as Merge16, with 0xFF as the full weight.
    for (int i = 0; i < n; ++i) {
        const std::uint8_t xi = x[i], yi = y[i];
        std::uint8_t r;
        if (xi == yi) r = b[i];
        else if (xi == 0) r = s[i];
        else if (yi == 0) r = d[i];
        else if (yi == 0xFF) r = Lerp8(s[i], b[i], xi);
        else if (xi == 0xFF) r = Lerp8(d[i], b[i], yi);
        else if (xi < yi) r = Lerp8(s[i], b[i], Ratio8(xi, yi));
        else r = Lerp8(d[i], b[i], Ratio8(yi, xi));
        out[i] = r;
    }
}

}  // namespace VQ::BlockArithKernels::Portable

namespace VQ::BlockArithKernels {

namespace {

bool RunsSse2() {
#if defined(VQ_HAVE_BLOCK_ARITH_SSE2) && (defined(__x86_64__) || defined(__i386__))
    // Runs only in builds that have the SSE2 kernels on x86, and asks the CPU at run time.
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

}  // namespace

bool CpuHasAvx2() {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    // The CPU is asked once, and the answer is cached in the static.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// UseSSE is read on every call and not cached, so changing it affects the next selection.
bool RunsAvx2() { return CpuHasAvx2() && VQGlobal::UseSSE(); }

Merge16Kernel BestMerge16() {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (RunsAvx2()) return &Avx2::Merge16;
#endif
#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)
    // The SSE2-or-portable choice is fixed on the first call. The AVX2 test above still runs on
    // every call.
    static const Merge16Kernel best = RunsSse2() ? &Sse2::Merge16 : &Portable::Merge16;
    return best;
#else
    return &Portable::Merge16;
#endif
}

LerpRun16Kernel BestLerpRun16() {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (RunsAvx2()) return &Avx2::LerpRun16;
#endif
#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)
    static const LerpRun16Kernel best = RunsSse2() ? &Sse2::LerpRun16 : &Portable::LerpRun16;
    return best;
#else
    return &Portable::LerpRun16;
#endif
}

// Merge8 has no AVX2 version, so only SSE2 or the portable loop can be chosen.
Merge8Kernel BestMerge8() {
#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)
    static const Merge8Kernel best = RunsSse2() ? &Sse2::Merge8 : &Portable::Merge8;
    return best;
#else
    return &Portable::Merge8;
#endif
}

}  // namespace VQ::BlockArithKernels
