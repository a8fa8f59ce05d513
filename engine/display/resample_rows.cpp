/*
 * Implements the row passes as templates over 16-bit and 8-bit samples, with one thin exported
 * wrapper per depth. Reduction goes through SpanSum, which weighs a span's samples in sixteenths,
 * then a 4096-based reciprocal and a shift by 12. ReduceWithAlpha adds an alpha-weighted colour
 * average on top of this. ResampleRowXT drives the horizontal pass: it either reduces spans itself
 * or, when enlarging, loads the shared resample cursor and calls the step's kernel. CopyToWork
 * fills the work area from pixel blocks, and the enlarge functions repeat each pixel into a
 * square.
 */
#include "engine/display/resample_rows.h"

#include <cstring>

#include "engine/core/vq_global.h"
#include "engine/display/resample_kernels.h"

namespace VQ {

namespace {

template <class T>
struct Depth;

template <>
struct Depth<std::uint16_t> {
    // The colour weight of a 16-bit pixel is its alpha times the sixteenths. Alpha 65535 at 16
    // sixteenths gives (65535 x 16) >> 16 = 15; alpha 32768 gives 8.
    static std::uint32_t Weight(std::uint32_t alpha, std::uint32_t sixteenths) { return Product16(alpha, sixteenths); }
};

template <>
struct Depth<std::uint8_t> {
    // The 8-bit weight: alpha 255 at 16 sixteenths gives 16 x 255 / 255 = 16, and alpha 0 gives 0.
    static std::uint32_t Weight(std::uint32_t alpha, std::uint32_t sixteenths) {
        return ByteProduct(sixteenths, alpha);
    }
};

// Zoom factors stay above 1/64, so a span never covers more source pixels.
constexpr int kMaxSpan = 128;

// A span past the scaled size (interior -1) gets reciprocal 0, so its averages come out 0.
// Example: interior 1, U 4 and W 8 give footprint 16 + 16 - 4 + 8 = 36 and reciprocal 4096 / 36 =
// 113.
inline std::uint32_t SpanReciprocal(const ReduceSpan& span) {
    if (span.interior < 0) return 0;
    return 4096u / static_cast<std::uint32_t>(16 * span.interior + 16 - span.startFraction + span.endFraction);
}

// first (16 - U) + last W + 16 x interior, the samples `step` apart.
template <class T>
std::uint32_t SpanSum(const T* s, std::ptrdiff_t step, const ReduceSpan& span) {
    // A negative interior counts as no interior pixels, so only the first and last samples are
    // summed.
    const int n = span.interior < 0 ? 0 : span.interior;
    std::uint32_t interior = 0;
    for (int k = 1; k <= n; ++k) interior += s[k * step];
    return s[0] * static_cast<std::uint32_t>(16 - span.startFraction) +
           s[(n + 1) * step] * static_cast<std::uint32_t>(span.endFraction) + 16u * interior;
}

// One pixel with alpha over a span: alpha at a[0], colour c at a[c * plane],
// source pixels `step` apart; writes alpha and colours through out[0..3].
template <class T>
void ReduceWithAlpha(const T* a, std::ptrdiff_t plane, std::ptrdiff_t step, const ReduceSpan& span,
                     std::uint32_t reciprocal, T* out[4]) {
    // Spans past the scaled size, or longer than the weights array can hold, write a pixel that is
    // zero in all four channels.
    if (span.interior < 0 || span.interior > kMaxSpan) {
        for (int c = 0; c < 4; ++c) *out[c] = 0;
        return;
    }
    const int n = span.interior;
    const std::uint32_t first = a[0];
    bool same = true;
    // A last pixel of weight 0 may lie outside what was loaded; it is not read.
    const int last = span.endFraction > 0 ? n + 1 : n;
    // Fast path: when every weighted alpha equals the first, the alpha is copied and the colours
    // are plain averages, or zero if that alpha is 0. The equality check stops before a last pixel
    // of weight 0.
    for (int k = 1; k <= last && same; ++k) same = a[k * step] == first;
    if (same) {
        *out[0] = static_cast<T>(first);
        for (int c = 1; c < 4; ++c)
            *out[c] = first ? static_cast<T>((reciprocal * SpanSum(a + c * plane, step, span)) >> 12) : T{0};
        return;
    }
    // Mixed alphas: the alpha is a plain average over the same footprint SpanReciprocal uses. Each
    // colour is instead averaged with per-pixel weights from Depth<T>::Weight.
    const std::uint32_t alphaSum = SpanSum(a, step, span);
    const std::uint32_t alphaReciprocal =
        4096u / static_cast<std::uint32_t>(16 * n + span.endFraction - span.startFraction + 16);
    std::uint32_t weights[kMaxSpan + 2];
    std::uint32_t* w = weights;
    std::uint32_t total = 0;
    for (int k = 0; k <= n + 1; ++k) {
        // Example for 8 bits with n 0, U 8, W 8 and alphas 255 and 0: the weights are 8 and 0 and
        // the total is 8, so each colour is c0 x 8 x 512 >> 12 = c0. The alpha is 2040 x 256 >> 12
        // = 127.
        const std::uint32_t sixteenths = k == 0 ? 16 - span.startFraction : k == n + 1 ? span.endFraction : 16;
        w[k] = Depth<T>::Weight(a[k * step], sixteenths);
        total += w[k];
    }
    // When no covered pixel carries colour weight, for example when all are transparent, there is
    // no colour average and the whole pixel becomes 0.
    if (total == 0) {
        for (int c = 0; c < 4; ++c) *out[c] = 0;
        return;
    }
    *out[0] = static_cast<T>((static_cast<std::uint64_t>(alphaSum) * alphaReciprocal) >> 12);
    // The colour reciprocal comes from the summed weights, not from the footprint, so transparent
    // pixels drop out of the divisor as well as the sum.
    const std::uint64_t colourReciprocal = 4096u / total;
    for (int c = 1; c < 4; ++c) {
        std::uint64_t sum = 0;
        for (int k = 0; k <= n + 1; ++k) sum += static_cast<std::uint64_t>(a[c * plane + k * step]) * w[k];
        *out[c] = static_cast<T>((sum * colourReciprocal) >> 12);
    }
}

// Colour-only vertical reduction: column i of each colour plane is summed down the span's rows.
// The result goes to slots 1 to 3 of interleaved pixel i, and slot 0 is left as it was.
template <class T>
void AverageRowsT(T* row, const T* src, int planeStride, int rowStride, int count, const ReduceSpan& span) {
    const std::uint32_t r = SpanReciprocal(span);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            row[4 * i + 1 + c] = static_cast<T>((r * SpanSum(src + i + c * planeStride, rowStride, span)) >> 12);
}

// Vertical reduction with alpha: src is the alpha plane, and the four outputs of pixel i are
// consecutive slots of the interleaved row.
template <class T>
void AverageRowsAlphaT(T* row, const T* src, int planeStride, int rowStride, int count, const ReduceSpan& span) {
    const std::uint32_t r = SpanReciprocal(span);
    for (int i = 0; i < count; ++i) {
        T* out[4] = {row + 4 * i, row + 4 * i + 1, row + 4 * i + 2, row + 4 * i + 3};
        ReduceWithAlpha<T>(src + i, planeStride, rowStride, span, r, out);
    }
}

template <class T>
void AverageSpanT(const T* src, T* dst, int stride, const ReduceSpan& span) {
    // Horizontal spans store their reciprocal in weightOrAdvance, so it is read from there, not
    // recomputed. src is interleaved, hence step 4 and channel c at src + c.
    const std::uint32_t r = static_cast<std::uint32_t>(span.weightOrAdvance);
    for (int c = 1; c < 4; ++c) dst[c * stride] = static_cast<T>((r * SpanSum(src + c, 4, span)) >> 12);
}

template <class T>
void SetCursor(const T* src, T* dst) {
    HorizontalPassCursor& cursor = ResampleCursor();
    // The destination planes are 4096 samples apart, one 64 x 64 plane each.
    cursor.stride = 4096;
    if constexpr (sizeof(T) == 2) {
        cursor.source16 = src;
        cursor.destination16 = dst;
    } else {
        cursor.source8 = src;
        cursor.destination8 = dst;
    }
}

template <class T>
HorizontalKernel KernelOf(const HorizontalKernels& k, bool alpha) {
    if constexpr (sizeof(T) == 2)
        return alpha ? k.alpha16 : k.colour16;
    else
        return alpha ? k.alpha8 : k.colour8;
}

template <class T, bool Alpha>
void ResampleRowXT(const T* row, T* dst, const ReduceSpan* spans, const HorizontalEnlargeStep* steps) {
    const T* s = row;
    // Each call makes one row of 64 output pixels. s walks the interleaved source row by each
    // span's or step's advance, counted in samples (4 per pixel).
    for (int x = 0; x < 64; ++x) {
        if (spans) {
            const ReduceSpan& span = spans[x];
            if constexpr (Alpha) {
                // In the interleaved row a pixel's channels are adjacent (plane 1) and pixels are
                // 4 apart (step 4). The outputs go to the same x in each of the four planes.
                T* out[4] = {dst + x, dst + x + 4096, dst + x + 2 * 4096, dst + x + 3 * 4096};
                ReduceWithAlpha<T>(s, 1, 4, span, static_cast<std::uint32_t>(span.weightOrAdvance), out);
            } else {
                AverageSpanT<T>(s, dst + x, 4096, span);
            }
            s += span.advance;
        } else {
            // The enlarge kernels work through the shared cursor, so it is reloaded for every
            // pixel before the step's kernel for this depth and alpha mode runs.
            SetCursor<T>(s, dst + x);
            KernelOf<T>(steps[x].kernels, Alpha)();
            s += steps[x].advance;
        }
    }
}

template <class Blk, class T>
void CopyToWork(const Blk& block, T* work, int rowStride) {
    const T* src = block.Data();
    // A block without sample storage is uniform, and its one value is spread over all 64 rows. The
    // two extreme values are copied from the block type's shared zero and full rows.
    if (!src) {
        const T v = block.UniformSample();
        for (int r = 0; r < 64; ++r) {
            T* row = work + static_cast<std::ptrdiff_t>(r) * rowStride;
            if (v == 0 || v == static_cast<T>(~T{0}))
                std::memcpy(row, v ? Blk::FullPixels() : Blk::ZeroPixels(), 64 * sizeof(T));
            else
                for (int c = 0; c < 64; ++c) row[c] = v;
        }
        return;
    }
    // Stored blocks hold 64 samples per row, and each row lands rowStride samples apart in the
    // work area.
    for (int r = 0; r < 64; ++r) std::memcpy(work + static_cast<std::ptrdiff_t>(r) * rowStride, src + r * 64, 64 * sizeof(T));
}

template <class T>
void EnlargePlane(int n, T* out, const T* src, int rowStride) {
    // Each of the side source pixels in a row becomes n copies, and output rows are 64 samples
    // apart. With n 4, side is 16 and source row r fills output rows 4r to 4r + 3; the last three
    // are copied from the first.
    const int side = 64 / n;
    for (int r = 0; r < side; ++r) {
        const T* s = src + static_cast<std::ptrdiff_t>(r) * rowStride;
        T* first = out + r * n * 64;
        for (int c = 0; c < side; ++c)
            for (int d = 0; d < n; ++d) first[c * n + d] = s[c];
        for (int d = 1; d < n; ++d) std::memcpy(first + d * 64, first, 64 * sizeof(T));
    }
}

template <class T>
void EnlargePlane2x(T* out, const T* src, int rowStride) {
    EnlargePlane<T>(2, out, src, rowStride);
}

template <class T>
bool EnlargeTileT(int n, T* alpha, T* c1, T* c2, T* c3, const T* src, int planeStride, int rowStride,
                  void (*portable2)(T*, const T*, int), void (*simd2)(T*, const T*, int)) {
    if (n != 2 && n != 4 && n != 8 && n != 16) return false;
    T* outs[4] = {alpha, c1, c2, c3};
    for (int p = 0; p < 4; ++p) {
        // Each of the four planes (alpha, then the colours) is one plane stride further on in the
        // source. Factor 2 uses the SIMD routine when the engine's MMX switch is on; other factors
        // use EnlargePlane.
        const T* s = src + static_cast<std::ptrdiff_t>(p) * planeStride;
        if (n == 2)
            (VQGlobal::UseMMX() ? simd2 : portable2)(outs[p], s, rowStride);
        else
            EnlargePlane<T>(n, outs[p], s, rowStride);
    }
    return true;
}

}  // namespace

void AverageRows16(std::uint16_t* row, const std::uint16_t* src, int planeStride, int rowStride, int count,
                   const ReduceSpan& span) {
    AverageRowsT(row, src, planeStride, rowStride, count, span);
}
void AverageRows8(std::uint8_t* row, const std::uint8_t* src, int planeStride, int rowStride, int count,
                  const ReduceSpan& span) {
    AverageRowsT(row, src, planeStride, rowStride, count, span);
}
void AverageRowsAlpha16(std::uint16_t* row, const std::uint16_t* src, int planeStride, int rowStride, int count,
                        const ReduceSpan& span) {
    AverageRowsAlphaT(row, src, planeStride, rowStride, count, span);
}
void AverageRowsAlpha8(std::uint8_t* row, const std::uint8_t* src, int planeStride, int rowStride, int count,
                       const ReduceSpan& span) {
    AverageRowsAlphaT(row, src, planeStride, rowStride, count, span);
}
void AverageSpan16(const std::uint16_t* src, std::uint16_t* dst, int stride, const ReduceSpan& span) {
    AverageSpanT(src, dst, stride, span);
}
void AverageSpan8(const std::uint8_t* src, std::uint8_t* dst, int stride, const ReduceSpan& span) {
    AverageSpanT(src, dst, stride, span);
}
void ResampleRowX16(const std::uint16_t* row, std::uint16_t* dst, const ReduceSpan* spans,
                    const HorizontalEnlargeStep* steps) {
    ResampleRowXT<std::uint16_t, false>(row, dst, spans, steps);
}
void ResampleRowX8(const std::uint8_t* row, std::uint8_t* dst, const ReduceSpan* spans,
                   const HorizontalEnlargeStep* steps) {
    ResampleRowXT<std::uint8_t, false>(row, dst, spans, steps);
}
void ResampleRowXAlpha16(const std::uint16_t* row, std::uint16_t* dst, const ReduceSpan* spans,
                         const HorizontalEnlargeStep* steps) {
    ResampleRowXT<std::uint16_t, true>(row, dst, spans, steps);
}
void ResampleRowXAlpha8(const std::uint8_t* row, std::uint8_t* dst, const ReduceSpan* spans,
                        const HorizontalEnlargeStep* steps) {
    ResampleRowXT<std::uint8_t, true>(row, dst, spans, steps);
}
void CopyBlockToWork16(const PixBlk16& block, std::uint16_t* work, int rowStride) {
    CopyToWork(block, work, rowStride);
}
void CopyBlockToWork8(const PixBlk8& block, std::uint8_t* work, int rowStride) {
    CopyToWork(block, work, rowStride);
}
void CopyBlock16ToWork8(const PixBlk16& block, std::uint8_t* work, int rowStride) {
    // The 16-bit block is converted through a PixBlk8 first, so the copy itself works on bytes.
    PixBlk8 bytes(block);
    CopyToWork(bytes, work, rowStride);
}
void EnlargePlane2x16(std::uint16_t* out, const std::uint16_t* src, int rowStride) {
    EnlargePlane2x(out, src, rowStride);
}
void EnlargePlane2x8(std::uint8_t* out, const std::uint8_t* src, int rowStride) {
    EnlargePlane2x(out, src, rowStride);
}
bool EnlargeTile16(int n, std::uint16_t* alpha, std::uint16_t* c1, std::uint16_t* c2, std::uint16_t* c3,
                   const std::uint16_t* src, int planeStride, int rowStride) {
    return EnlargeTileT(n, alpha, c1, c2, c3, src, planeStride, rowStride, &EnlargePlane2x16, &EnlargePlane2x16Simd);
}
bool EnlargeTile8(int n, std::uint8_t* alpha, std::uint8_t* c1, std::uint8_t* c2, std::uint8_t* c3,
                  const std::uint8_t* src, int planeStride, int rowStride) {
    return EnlargeTileT(n, alpha, c1, c2, c3, src, planeStride, rowStride, &EnlargePlane2x8, &EnlargePlane2x8Simd);
}

}  // namespace VQ
