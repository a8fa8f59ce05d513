// The block compositor at 16 and 8 bits.

#include "engine/blend/block_compose.h"

#include "engine/blend/sse_blend_kernels.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/packed_kernels.h"

namespace VQ {

namespace {

// Composites one block from a base, a top, a blend result and two coverage blocks, picking per
// sample among r, the top, the base, or r mixed toward one side by the coverage ratio.
// ComposeBlend first looks for whole-block answers when both coverages are uniform, using
// LerpedCopy to apply one weight to a whole block. Otherwise it expands every input into aligned
// buffers and applies the per-sample rule. At 16 bits that rule runs through the SSE kernel when
// VQGlobal allows it.
constexpr int kSamples = PixBlk16::kSamples;

// Moves u toward v by w/65535. Adding w >> 15 turns the weight 65535 into 65536, so full weight
// returns v exactly. Example: u 0, v 65535, w 32768 gives 65535 * 32769 >> 16 = 32768. The
// difference is signed and the product is 64-bit, so it cannot overflow.
std::uint32_t Lerp16(std::uint32_t u, std::uint32_t v, std::uint32_t w) {
    const std::int64_t d = static_cast<std::int64_t>(v) - static_cast<std::int64_t>(u);
    const std::int64_t s = d * static_cast<std::int64_t>(w + (w >> 15));
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(u) + (s >> 16));
}

// The 8-bit form: w + (w >> 7) maps 255 to 256, so full weight returns v. Example: u 0, v 255, w
// 128 gives 255 * 129 >> 8 = 128.
std::uint32_t Lerp8(std::uint32_t u, std::uint32_t v, std::uint32_t w) {
    const int d = static_cast<int>(v) - static_cast<int>(u);
    return static_cast<std::uint32_t>(static_cast<int>(u) + ((d * static_cast<int>(w + (w >> 7))) >> 8));
}

// A share of `from` moved toward r by one 16-bit weight.
void LerpedCopy(PixBlk16& dst, const PixBlk16& from, const PixBlk16& r, std::uint32_t w) {
    // Built in a copy and assigned at the end, so dst may be the same block as from or r.
    PixBlk16 tmp(from);
    // A weight of 65535 takes r whole and 0 keeps from; only weights in between touch samples.
    if (w >= 65535) {
        tmp = r;
    } else if (w > 0) {
        alignas(32) std::uint16_t rBuffer[kSamples];
        const std::uint16_t* rs = r.Pixels(rBuffer);
        std::uint16_t* t = tmp.WritableData(true);
        LerpToSource16(t, rs, static_cast<std::uint16_t>(w), kSamples / 8);
    }
    dst = tmp;
}

void LerpedCopy(PixBlk8& dst, const PixBlk8& from, const PixBlk8& r, std::uint32_t w16) {
    // Narrows the 16-bit weight: 65535 becomes 255 and takes r, while any weight below 256 becomes
    // 0 and keeps from.
    const std::uint32_t w = w16 >> 8;
    PixBlk8 tmp(from);
    if (w >= 255) {
        tmp = r;
    } else if (w > 0) {
        alignas(32) std::uint8_t rBuffer[kSamples];
        const std::uint8_t* rs = r.Pixels(rBuffer);
        std::uint8_t* t = tmp.WritableData(true);
        LerpToSource8(t, rs, static_cast<std::uint8_t>(w), kSamples / 8);
    }
    dst = tmp;
}

}  // namespace

// Any x >= y, including y 0, yields full. Divisors of 32768 and up use the reciprocal table
// indexed from 32768. Below that, x < y < 32768 keeps x * 65535 under 2^31. Example: 1000 and 4000
// give 16383.
std::uint32_t CoverageRatio16(std::uint32_t x, std::uint32_t y) {
    if (x >= y) return 65535;
    if (y >= 32768) return x + ((x * VQGlobal::reciprocalTable[y - 32768]) >> 16);
    return x * 65535u / y;
}

std::uint16_t ComposeSample16(std::uint32_t a, std::uint32_t b, std::uint32_t r, std::uint32_t m1,
                              std::uint32_t m2) {
    // The tests run in order, so m1 == m2 == 0 yields r. Example: m1 8192, m2 16384 gives weight
    // 8192 * 65535 / 16384 = 32767, about halfway from b to r.
    if (m1 == m2) return static_cast<std::uint16_t>(r);
    if (m1 == 0) return static_cast<std::uint16_t>(b);
    if (m2 == 0) return static_cast<std::uint16_t>(a);
    if (m1 < m2) return static_cast<std::uint16_t>(Lerp16(b, r, CoverageRatio16(m1, m2)));
    return static_cast<std::uint16_t>(Lerp16(a, r, CoverageRatio16(m2, m1)));
}

std::uint8_t ComposeSample8(std::uint32_t a, std::uint32_t b, std::uint32_t r, std::uint32_t m1,
                            std::uint32_t m2) {
    if (m1 == m2) return static_cast<std::uint8_t>(r);
    if (m1 == 0) return static_cast<std::uint8_t>(b);
    if (m2 == 0) return static_cast<std::uint8_t>(a);
    // divideTable is read at smaller * 256 + larger; 8-bit coverages keep that index under 65536.
    if (m1 < m2) return static_cast<std::uint8_t>(Lerp8(b, r, VQGlobal::divideTable[m1 * 256 + m2]));
    return static_cast<std::uint8_t>(Lerp8(a, r, VQGlobal::divideTable[m2 * 256 + m1]));
}

void ComposeBlend(PixBlk16& dst, const PixBlk16& a, const PixBlk16& b, const PixBlk16& r,
                  const PixBlk16& m1, const PixBlk16& m2) {
    // Both coverages uniform means one weight holds for the whole block; if every input is
    // uniform, so is the result.
    if (!m1.HasStorage() && !m2.HasStorage()) {
        const std::uint32_t x = m1.Uniform(), y = m2.Uniform();
        if (!a.HasStorage() && !b.HasStorage() && !r.HasStorage()) {
            dst.SetUniform(ComposeSample16(a.Uniform(), b.Uniform(), r.Uniform(), x, y));
            return;
        }
        // The same case order as ComposeSample16, applied to whole blocks.
        if (x == y) dst = r;
        else if (x == 0) dst = b;
        else if (y == 0) dst = a;
        else if (x < y) LerpedCopy(dst, b, r, CoverageRatio16(x, y));
        else LerpedCopy(dst, a, r, CoverageRatio16(y, x));
        return;
    }
    alignas(32) std::uint16_t buffers[5][kSamples];
    const std::uint16_t* as = a.Pixels(buffers[0]);
    const std::uint16_t* bs = b.Pixels(buffers[1]);
    const std::uint16_t* rs = r.Pixels(buffers[2]);
    const std::uint16_t* x = m1.Pixels(buffers[3]);
    const std::uint16_t* y = m2.Pixels(buffers[4]);
    // Writing may copy a shared destination; the inputs stay readable because
    // their own handles keep their storage.
    std::uint16_t* out = dst.WritableData(true);
    // With dst as the base, the base is read from the writable destination itself. Each out[i]
    // reads as[i] before writing it, so the in-place pass works sample by sample.
    if (&dst == &a) as = out;
    if (VQGlobal::UseSSE()) {
        ComposeMasksSse16(out, as, bs, rs, x, y, kSamples * 2);
    } else {
        for (int i = 0; i < kSamples; ++i) out[i] = ComposeSample16(as[i], bs[i], rs[i], x[i], y[i]);
    }
    // Mixed results can still be one value everywhere; CollapseIfUniform turns them back into a
    // uniform block.
    dst.CollapseIfUniform();
}

void ComposeBlend(PixBlk8& dst, const PixBlk8& a, const PixBlk8& b, const PixBlk8& r, const PixBlk8& m1,
                  const PixBlk8& m2) {
    if (!m1.HasStorage() && !m2.HasStorage()) {
        const std::uint32_t x = m1.Uniform(), y = m2.Uniform();
        if (!a.HasStorage() && !b.HasStorage() && !r.HasStorage()) {
            // The uniform path uses the 16-bit rule and CoverageRatio16 on Uniform() values, as
            // the 16-bit overload does; only the stored path below uses ComposeSample8.
            dst.SetUniform(ComposeSample16(a.Uniform(), b.Uniform(), r.Uniform(), x, y));
            return;
        }
        if (x == y) dst = r;
        else if (x == 0) dst = b;
        else if (y == 0) dst = a;
        else if (x < y) LerpedCopy(dst, b, r, CoverageRatio16(x, y));
        else LerpedCopy(dst, a, r, CoverageRatio16(y, x));
        return;
    }
    alignas(32) std::uint8_t buffers[5][kSamples];
    const std::uint8_t* as = a.Pixels(buffers[0]);
    const std::uint8_t* bs = b.Pixels(buffers[1]);
    const std::uint8_t* rs = r.Pixels(buffers[2]);
    const std::uint8_t* x = m1.Pixels(buffers[3]);
    const std::uint8_t* y = m2.Pixels(buffers[4]);
    std::uint8_t* out = dst.WritableData(true);
    if (&dst == &a) as = out;
    // There is no SSE branch here; every stored 8-bit block goes through ComposeSample8.
    for (int i = 0; i < kSamples; ++i) out[i] = ComposeSample8(as[i], bs[i], rs[i], x[i], y[i]);
    dst.CollapseIfUniform();
}

}  // namespace VQ
