/*
 * Implements lerp, masked lerp, masked strided fill and copy, and scaling kernels in two portable
 * forms, and routes each public kernel to a form on every call. The scalar form uses the exact
 * Lerp16, Lerp8 and Scale16 per sample. The packed form reproduces 16-bit lane arithmetic from
 * packed_arithmetic.h, so its results can differ slightly from scalar ones. The public functions
 * at the end pick scalar when VQGlobal::UseMMX is off. Otherwise they use the SSE2 form where it
 * is compiled, or the portable packed form; for the masked lerps they take the AVX2 form when
 * BlockArithKernels::RunsAvx2 allows. The n parameters count units of eight samples.
 */
#include "engine/pixels/packed_kernels.h"

#include <cstring>

#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/packed_arithmetic.h"
#include "engine/pixels/packed_kernel_forms.h"

namespace VQ {

using namespace PackedArithmetic;

namespace {

// Full-scale 16-bit mask or weight; a mask equal to it takes the new value outright.
constexpr std::uint16_t kFull16 = 0xFFFF;

// One sample of the strided kernels outside the packed groups.
inline void MaskedSample16(std::uint16_t* d, std::uint32_t v, std::uint32_t m) {
    // An empty mask leaves the sample and a full mask stores v. Any mask in between uses the exact
    // scalar lerp, not the 13-bit packed one.
    if (m == 0) return;
    *d = m == kFull16 ? static_cast<std::uint16_t>(v) : Lerp16(*d, v, m);
}

// One packed group of four: untouched when every mask is empty, set when
// every mask is full, else the 13-bit lerp on all four lanes.
inline void MaskedGroup16(std::uint16_t* d, const std::uint16_t* v, bool vIsRun,
                          const std::uint16_t* m) {
    // The AND equals 0xFFFF only when all four masks are full; the OR is 0 only when all four are
    // empty.
    std::uint32_t all = m[0] & m[1] & m[2] & m[3];
    std::uint32_t any = m[0] | m[1] | m[2] | m[3];
    if (any == 0) return;
    std::uint16_t vs[4];
    // When vIsRun is false, v points at one value, the fill colour, which is repeated into all
    // four lanes.
    for (int j = 0; j < 4; ++j) vs[j] = vIsRun ? v[j] : v[0];
    if (all == kFull16) {
        std::memcpy(d, vs, sizeof vs);
        return;
    }
    // Every lane is computed from the old d before any is written back.
    std::uint16_t out[4];
    for (int j = 0; j < 4; ++j) out[j] = PackedMaskedLerp16(d[j], vs[j], m[j]);
    std::memcpy(d, out, sizeof out);
}

// Shared walk of the strided masked kernels; src is null for the fill.
void StridedMasked16(bool packed, std::uint16_t* dst, std::uint16_t v, const std::uint16_t* src,
                     const std::uint16_t* mask, int width, int height, int step,
                     int dstRowStep, int srcRowStep, int maskRowStep) {
    // A width below 1 does nothing; a height below 1 runs no rows.
    if (width < 1) return;
    // The packed walk handles width % 4 single samples first, then width / 4 groups of four; the
    // scalar walk treats every sample singly. Example: width 10 gives two singles, then two
    // groups.
    int groups = packed ? width / 4 : 0;
    int rem = packed ? width % 4 : width;
    // With a step of -1 the four samples reached from d lie at d-3..d, so the group pointer is
    // moved three below d; with a positive step the group starts at d.
    std::ptrdiff_t groupBack = step > 0 ? 0 : -3;
    for (int y = 0; y < height; ++y) {
        std::uint16_t* d = dst;
        const std::uint16_t* s = src;
        const std::uint16_t* m = mask;
        for (int i = 0; i < rem; ++i) {
            MaskedSample16(d, s ? *s : v, *m);
            d += step;
            m += step;
            if (s) s += step;
        }
        for (int g = 0; g < groups; ++g) {
            // For the fill, src is null and the group gets &v with vIsRun false, so the single
            // value fills all lanes.
            MaskedGroup16(d + groupBack, s ? s + groupBack : &v, s != nullptr, m + groupBack);
            d += 4 * step;
            m += 4 * step;
            if (s) s += 4 * step;
        }
        // Each row pointer moves by its own row step; src moves only for the copy.
        dst += dstRowStep;
        mask += maskRowStep;
        if (src) src += srcRowStep;
    }
}

// Scales n samples by k, or by mask[i] when a mask is given. In the packed form the first n %
// groupSize samples use exact Scale16 and the rest the 13-bit packed scale; n 10 with groupSize 4
// gives two exact samples, then eight packed. The scalar form uses Scale16 for all samples.
void ScaleRow16(bool packed, std::uint16_t* buf, const std::uint16_t* mask, std::uint16_t k,
                int n, int groupSize) {
    if (n < 1) return;
    int rem = packed ? n % groupSize : n;
    for (int i = 0; i < n; ++i) {
        std::uint32_t f = mask ? mask[i] : k;
        buf[i] = i < rem ? Scale16(buf[i], f) : PackedScale16(buf[i], f);
    }
}

}  // namespace

// ---------------------------------------------------------------- scalar form
namespace ScalarForm {

// The scalar form runs every one of the 8 * n samples through the exact lerp, with no special case
// for an empty or full weight.
void LerpToColor16(std::uint16_t* buf, std::uint16_t c, std::uint16_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = Lerp16(buf[i], c, w);
}
void LerpToSource16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = Lerp16(dst[i], src[i], w);
}
void LerpToColor8(std::uint8_t* buf, std::uint8_t c, std::uint8_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = Lerp8(buf[i], c, w);
}
void LerpToSource8(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = Lerp8(dst[i], src[i], w);
}
// The scalar form tests pairs (16-bit) or fours (8-bit) of masks for empty
// and full; the lerp gives exactly those results anyway, so no test is needed.
void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = Lerp16(buf[i], c, mask[i]);
}
void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src,
                          const std::uint16_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = Lerp16(dst[i], src[i], mask[i]);
}
void LerpToColorMasked16From(std::uint16_t* out, const std::uint16_t* base, std::uint16_t c,
                             const std::uint16_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) out[i] = Lerp16(base[i], c, mask[i]);
}
void LerpToSourceMasked16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* src,
                              const std::uint16_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) out[i] = Lerp16(base[i], src[i], mask[i]);
}
void LerpToColorMasked8(std::uint8_t* buf, std::uint8_t c, const std::uint8_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = Lerp8(buf[i], c, mask[i]);
}
void LerpToSourceMasked8(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                         int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = Lerp8(dst[i], src[i], mask[i]);
}
// The scalar strided kernels use the shared walk with packed off, so MaskedSample16 handles each
// sample.
void FillMasked16Strided(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* mask,
                         int width, int height, int pixelStep, int dstRowStep,
                         int maskRowStep) {
    StridedMasked16(false, dst, v, nullptr, mask, width, height, pixelStep, dstRowStep, 0,
                    maskRowStep);
}
void CopyMasked16Strided(std::uint16_t* dst, const std::uint16_t* src,
                         const std::uint16_t* mask, int width, int height, int pixelStep,
                         int dstRowStep, int srcRowStep, int maskRowStep) {
    StridedMasked16(false, dst, 0, src, mask, width, height, pixelStep, dstRowStep, srcRowStep,
                    maskRowStep);
}
void Scale16ByConstant(std::uint16_t* buf, std::uint16_t k, int n) {
    ScaleRow16(false, buf, nullptr, k, n, 8);
}
void Scale16ByMask(std::uint16_t* buf, const std::uint16_t* mask, int n) {
    ScaleRow16(false, buf, mask, 0, n, 8);
}
// Each row of width samples is scaled by its own mask row, with the buffer and mask advancing by
// their own row steps.
void Scale16ByMaskStrided(std::uint16_t* buf, const std::uint16_t* mask, int width, int height,
                          int bufRowStep, int maskRowStep) {
    for (int y = 0; y < height; ++y, buf += bufRowStep, mask += maskRowStep)
        ScaleRow16(false, buf, mask, 0, width, 4);
}

}  // namespace ScalarForm

// ------------------------------------------------- packed form, portable code
namespace PackedForm {

// In the packed form, a zero weight or an n below 1 leaves the buffer as it is.
void LerpToColor16(std::uint16_t* buf, std::uint16_t c, std::uint16_t w, int n) {
    if (n < 1 || w == 0) return;
    if (w == kFull16) {  // the halved weights would leave the lane range
        for (int i = 0; i < 8 * n; ++i) buf[i] = c;
        return;
    }
    for (int i = 0; i < 8 * n; ++i) buf[i] = PackedLerp16(buf[i], c, w);
}
void LerpToSource16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t w, int n) {
    if (n < 1 || w == 0) return;
    if (w == kFull16) {
        for (int i = 0; i < 8 * n; ++i) dst[i] = src[i];
        return;
    }
    for (int i = 0; i < 8 * n; ++i) dst[i] = PackedLerp16(dst[i], src[i], w);
}
// The 8-bit one-weight lerps need no end cases: w 0 splits the weights as 256 and 0 and returns s,
// and w 255 splits them as 0 and 256 and returns c.
void LerpToColor8(std::uint8_t* buf, std::uint8_t c, std::uint8_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = PackedLerp8(buf[i], c, w);
}
void LerpToSource8(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = PackedLerp8(dst[i], src[i], w);
}
// n units of eight give 2 * n groups of four; the colour is passed as a single value repeated
// across each group.
void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n) {
    for (int g = 0; g < 2 * n; ++g) MaskedGroup16(buf + 4 * g, &c, false, mask + 4 * g);
}
void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src,
                          const std::uint16_t* mask, int n) {
    for (int g = 0; g < 2 * n; ++g) MaskedGroup16(dst + 4 * g, src + 4 * g, true, mask + 4 * g);
}
// A group at a time through the in-place rule, on base's samples.
void LerpToColorMasked16From(std::uint16_t* out, const std::uint16_t* base, std::uint16_t c,
                             const std::uint16_t* mask, int n) {
    // base is never written. A group whose masks are all empty still reaches out, as base's
    // samples unchanged.
    for (int g = 0; g < 2 * n; ++g) {
        std::uint16_t d[4];
        std::memcpy(d, base + 4 * g, sizeof d);
        MaskedGroup16(d, &c, false, mask + 4 * g);
        std::memcpy(out + 4 * g, d, sizeof d);
    }
}
void LerpToSourceMasked16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* src,
                              const std::uint16_t* mask, int n) {
    for (int g = 0; g < 2 * n; ++g) {
        std::uint16_t d[4];
        std::memcpy(d, base + 4 * g, sizeof d);
        MaskedGroup16(d, src + 4 * g, true, mask + 4 * g);
        std::memcpy(out + 4 * g, d, sizeof d);
    }
}
// Groups of 8 with empty or full masks are skipped or copied in the packed
// code; the formula gives the same bytes for them.
void LerpToColorMasked8(std::uint8_t* buf, std::uint8_t c, const std::uint8_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = MaskedLerp8(buf[i], c, mask[i]);
}
void LerpToSourceMasked8(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                         int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = MaskedLerp8(dst[i], src[i], mask[i]);
}
void FillMasked16Strided(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* mask,
                         int width, int height, int pixelStep, int dstRowStep,
                         int maskRowStep) {
    StridedMasked16(true, dst, v, nullptr, mask, width, height, pixelStep, dstRowStep, 0,
                    maskRowStep);
}
void CopyMasked16Strided(std::uint16_t* dst, const std::uint16_t* src,
                         const std::uint16_t* mask, int width, int height, int pixelStep,
                         int dstRowStep, int srcRowStep, int maskRowStep) {
    StridedMasked16(true, dst, 0, src, mask, width, height, pixelStep, dstRowStep, srcRowStep,
                    maskRowStep);
}
void Scale16ByConstant(std::uint16_t* buf, std::uint16_t k, int n) {
    ScaleRow16(true, buf, nullptr, k, n, 8);
}
void Scale16ByMask(std::uint16_t* buf, const std::uint16_t* mask, int n) {
    ScaleRow16(true, buf, mask, 0, n, 8);
}
// Flat scales group by eight and strided rows by four, so the exact leading samples number n % 8
// and width % 4 respectively.
void Scale16ByMaskStrided(std::uint16_t* buf, const std::uint16_t* mask, int width, int height,
                          int bufRowStep, int maskRowStep) {
    for (int y = 0; y < height; ++y, buf += bufRowStep, mask += maskRowStep)
        ScaleRow16(true, buf, mask, 0, width, 4);
}

}  // namespace PackedForm

// ----------------------------------------------------------------- dispatch
#if defined(VQ_HAVE_PACKED_SSE2)
namespace Packed = PackedFormSse2;
#else
namespace Packed = PackedForm;
#endif

// UseMMX is read on every call, so changing it takes effect at the next kernel call.
#define VQ_DISPATCH(name, ...) \
    (VQGlobal::UseMMX() ? Packed::name(__VA_ARGS__) : ScalarForm::name(__VA_ARGS__))

// The masked lerps have an AVX2 form too, taken where the processor and the
// SSE switch allow it.
#if defined(VQ_HAVE_PACKED_AVX2)
#define VQ_DISPATCH_MASKED(name, ...)                                                              \
    (!VQGlobal::UseMMX()                  ? ScalarForm::name(__VA_ARGS__)                          \
     : BlockArithKernels::RunsAvx2() ? PackedFormAvx2::name(__VA_ARGS__)                      \
                                          : Packed::name(__VA_ARGS__))
#else
// Without the AVX2 form, the masked lerps dispatch like every other kernel.
#define VQ_DISPATCH_MASKED VQ_DISPATCH
#endif

// Writes value as n four-byte words in its in-memory byte order, through memcpy so dst needs no
// alignment; an n below 1 writes nothing. Returns dst.
void* FillWords(void* dst, std::uint32_t value, int n) {
    auto* p = static_cast<unsigned char*>(dst);
    for (int i = 0; i < n; ++i) std::memcpy(p + 4 * static_cast<std::ptrdiff_t>(i), &value, 4);
    return dst;
}

// Widens each byte by x * 257, so 0 stays 0, 255 becomes 65535, and 0xAB becomes 0xABAB.
int ExpandBytesToWords(std::uint16_t* dst, const std::uint8_t* src, int n) {
    if (n < 1) return 0;
    for (int i = 0; i < n; ++i) dst[i] = static_cast<std::uint16_t>(src[i] * 257u);
    // Returns the number of whole 32-sample groups: n 70 gives 2; an n below 1 returns 0 and
    // writes nothing.
    return n / 32;
}

// The public kernels keep the form's contract: n counts eight-sample units, and the dispatch
// decides the form.
void LerpToColor16(std::uint16_t* buf, std::uint16_t c, std::uint16_t w, int n) {
    VQ_DISPATCH(LerpToColor16, buf, c, w, n);
}
void LerpToSource16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t w, int n) {
    VQ_DISPATCH(LerpToSource16, dst, src, w, n);
}
void LerpToColor8(std::uint8_t* buf, std::uint8_t c, std::uint8_t w, int n) {
    VQ_DISPATCH(LerpToColor8, buf, c, w, n);
}
void LerpToSource8(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t w, int n) {
    VQ_DISPATCH(LerpToSource8, dst, src, w, n);
}
// Only the six masked lerps have an AVX2 form, tried only when packed arithmetic is switched on.
void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n) {
    VQ_DISPATCH_MASKED(LerpToColorMasked16, buf, c, mask, n);
}
void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src,
                          const std::uint16_t* mask, int n) {
    VQ_DISPATCH_MASKED(LerpToSourceMasked16, dst, src, mask, n);
}
void LerpToColorMasked16From(std::uint16_t* out, const std::uint16_t* base, std::uint16_t c,
                             const std::uint16_t* mask, int n) {
    VQ_DISPATCH_MASKED(LerpToColorMasked16From, out, base, c, mask, n);
}
void LerpToSourceMasked16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* src,
                              const std::uint16_t* mask, int n) {
    VQ_DISPATCH_MASKED(LerpToSourceMasked16From, out, base, src, mask, n);
}
void LerpToColorMasked8(std::uint8_t* buf, std::uint8_t c, const std::uint8_t* mask, int n) {
    VQ_DISPATCH_MASKED(LerpToColorMasked8, buf, c, mask, n);
}
void LerpToSourceMasked8(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                         int n) {
    VQ_DISPATCH_MASKED(LerpToSourceMasked8, dst, src, mask, n);
}
void FillMasked16Strided(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* mask,
                         int width, int height, int pixelStep, int dstRowStep,
                         int maskRowStep) {
    VQ_DISPATCH(FillMasked16Strided, dst, v, mask, width, height, pixelStep, dstRowStep,
                maskRowStep);
}
void CopyMasked16Strided(std::uint16_t* dst, const std::uint16_t* src,
                         const std::uint16_t* mask, int width, int height, int pixelStep,
                         int dstRowStep, int srcRowStep, int maskRowStep) {
    VQ_DISPATCH(CopyMasked16Strided, dst, src, mask, width, height, pixelStep, dstRowStep,
                srcRowStep, maskRowStep);
}
void Scale16ByConstant(std::uint16_t* buf, std::uint16_t k, int n) {
    VQ_DISPATCH(Scale16ByConstant, buf, k, n);
}
void Scale16ByMask(std::uint16_t* buf, const std::uint16_t* mask, int n) {
    VQ_DISPATCH(Scale16ByMask, buf, mask, n);
}
void Scale16ByMaskStrided(std::uint16_t* buf, const std::uint16_t* mask, int width, int height,
                          int bufRowStep, int maskRowStep) {
    VQ_DISPATCH(Scale16ByMaskStrided, buf, mask, width, height, bufRowStep, maskRowStep);
}

#undef VQ_DISPATCH_MASKED
#undef VQ_DISPATCH

}  // namespace VQ
