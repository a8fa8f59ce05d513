// The 16-bit planar analysis and payload through residuals saturated to
// 16 bits: the reference for the AVX2 forms, and the form used without them.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_encode_planar.h"
#include "engine/pixels/codec_kernels.h"

namespace VQ::codec_encode {

namespace {

// Builds the planar residuals of 16-bit samples, clamped to int16, and counts how many escape each
// code width; the payload writes a b-bit code per residual, then the samples behind escaped codes.
// The two dispatchers at the end pick the AVX2 forms when the build and the processor have them,
// and fall back to these otherwise.
std::int16_t SaturatedNarrow(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

void PlanarAnalysis16Narrow(int w, int h, const std::uint16_t* s, std::int16_t* r, int escapes[16]) {
    std::int16_t* at = r;
    for (int x = 1; x < w; ++x) *at++ = SaturatedNarrow(s[x] - s[x - 1]);
    for (int y = 1; y < h; ++y) *at++ = SaturatedNarrow(s[y * w] - s[(y - 1) * w]);
    for (int y = 1; y < h; ++y) {
        const std::uint16_t* row = s + y * w;
        const std::uint16_t* up = row - w;
        for (int x = 1; x < w; ++x) *at++ = SaturatedNarrow(row[x] - row[x - 1] - up[x] + up[x - 1]);
    }
    // Top row w - 1, left column h - 1, interior (w - 1)(h - 1): w * h - 1 in all, e.g. 4095 for
    // 64 x 64.
    const int count = w * h - 1;
    int classes[17] = {};
    for (int i = 0; i < count; ++i) {
        const int v = r[i];
        // The class is |v|'s bit width; a clamped -32768 lands in class 16.
        ++classes[std::bit_width(static_cast<unsigned>(v < 0 ? -v : v))];
    }
    int above = classes[16];
    // Suffix sums: escapes[b] counts residuals with |v| >= 2^(b - 1). For |v| = 5 (class 3),
    // widths 2 and 3 escape and width 4 does not.
    for (int b = 15; b >= 2; --b) escapes[b] = above += classes[b];
}

int PlanarPayload16Narrow(const std::int16_t* r, const PlanarRegion& region, int b, int escapes,
                          std::uint8_t* out) {
    const int count = region.w * region.h - 1;
    const int half = 1 << (b - 1);
    const auto escape = static_cast<std::uint32_t>((1u << b) - 1);
    CodeWriter codes(out);
    for (int i = 0; i < count; ++i) {
        const int v = r[i];
        // In range maps onto 0..2^b - 2, keeping all ones for escapes. For b = 3: -3 -> 0, 3 -> 6,
        // and 4 escapes as 7.
        codes.Put(v > -half && v < half ? static_cast<std::uint32_t>(v + half - 1) : escape, b);
    }
    std::uint8_t* at = out + codes.Finish16();
    SamplesInOrder samples(region);
    // escapes must be the count for b; the loop stops once that many samples are written.
    for (int i = 0; i < count && escapes > 0; ++i) {
        const int v = r[i];
        if (v > -half && v < half) continue;
        const std::uint16_t sample = samples(i);
        at[0] = static_cast<std::uint8_t>(sample);
        at[1] = static_cast<std::uint8_t>(sample >> 8);
        at += 2;
        --escapes;
    }
    return static_cast<int>(at - out);
}

void PlanarAnalysis(int w, int h, const std::uint16_t* s, std::int16_t* r, int escapes[16]) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    // The AVX2 steps are sixteen lanes from x = 1, and its above-row buffer holds
    // kNarrowAvx2MaxWidth / 16 steps.
    if (w >= 17 && w <= kNarrowAvx2MaxWidth && BlockArithKernels::RunsAvx2())
        return PlanarAnalysis16NarrowAvx2(w, h, s, r, escapes);
#endif
    PlanarAnalysis16Narrow(w, h, s, r, escapes);
}

int PlanarPayload(const std::int16_t* r, const PlanarRegion& region, int b, int escapes, std::uint8_t* out) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) return PlanarPayload16NarrowAvx2(r, region, b, escapes, out);
#endif
    return PlanarPayload16Narrow(r, region, b, escapes, out);
}

}  // namespace VQ::codec_encode
