/*
 * Gathers difference figures for each 8 x 8 cell of a square region of 8-bit or 16-bit samples,
 * and counts differing elements of two arrays. ScanCellsPortable visits each cell once, feeding
 * three Range accumulators (along its rows, across its left edge, down its first column). It
 * stores their figures in the lanes CellScan lays out and copies the cell's first and last columns
 * as rows. The ScanCells overloads take the AVX2 form where allowed, else the portable one.
 */
#include "engine/pixels/codec_encode_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/pixels/block_arith_kernels.h"

namespace VQ::codec_encode {

namespace {

template <class T>
int ClampedDifference(T a, T b) {
    // This matches the vector forms' saturating subtraction: for 8-bit samples, 255 - 0 gives 127
    // and 0 - 255 gives -128.
    constexpr int kLow = sizeof(T) == 1 ? -128 : -32768;
    constexpr int kHigh = sizeof(T) == 1 ? 127 : 32767;
    return std::clamp(static_cast<int>(a) - static_cast<int>(b), kLow, kHigh);
}

// Min, max and nonzero count of differences, starting from 0.
struct Range {
    // Starting at 0 keeps low <= 0 <= high. An accumulator that takes nothing, such as the edge of
    // the first column of cells, reports all zeros.
    int changes = 0, low = 0, high = 0;
    void Take(int d) {
        changes += d != 0;
        low = std::min(low, d);
        high = std::max(high, d);
    }
};

template <class T>
void ScanCellsPortable(int side, const T* s, CellScan<T>& out) {
    const int cells = side / kCellSide;
    for (int r = 0; r < cells; ++r) {
        for (int a = 0; a < cells; ++a) {
            const int x0 = kCellSide * a, y0 = kCellSide * r;
            Range inner, edge, column;
            for (int y = y0; y < y0 + kCellSide; ++y) {
                const T* row = s + y * side;
                // Each row gives seven differences, 56 per cell, so inner.changes fits an 8-bit
                // Lane.
                for (int x = x0 + 1; x < x0 + kCellSide; ++x) inner.Take(ClampedDifference(row[x], row[x - 1]));
                // This is skipped for a = 0, where x0 - 1 would be the last sample of the previous
                // row.
                if (a > 0) edge.Take(ClampedDifference(row[x0], row[x0 - 1]));
                if (y > y0) column.Take(ClampedDifference(row[x0], row[x0 - side]));
                // For side 64, a = 2 and y = 10, the index is 138.
                out.firstColumns[a * side + y] = row[x0];
                out.lastColumns[a * side + y] = row[x0 + kCellSide - 1];
            }
            using Lane = typename CellScan<T>::Lane;
            const int along = kCellSide * a, down = kCellSide * r;
            out.changes[r][along] = static_cast<Lane>(inner.changes);
            out.low[r][along] = static_cast<Lane>(inner.low);
            out.high[r][along] = static_cast<Lane>(inner.high);
            out.edgeChanges[r][along] = static_cast<Lane>(edge.changes);
            out.edgeLow[r][along] = static_cast<Lane>(edge.low);
            out.edgeHigh[r][along] = static_cast<Lane>(edge.high);
            // Column figures go to [a][8r], transposed against the row figures above.
            out.columnChanges[a][down] = static_cast<Lane>(column.changes);
            out.columnLow[a][down] = static_cast<Lane>(column.low);
            out.columnHigh[a][down] = static_cast<Lane>(column.high);
        }
    }
    // Zeroes 64 entries past the last column (128..191 for side 32), so CountDifferent's
    // 64-element reads past a column's end see defined values.
    std::memset(out.firstColumns + cells * side, 0, kMaxSide * sizeof(T));
    std::memset(out.lastColumns + cells * side, 0, kMaxSide * sizeof(T));
}

}  // namespace

void ScanCells8(int side, const std::uint8_t* samples, CellScan<std::uint8_t>& out) {
    ScanCellsPortable(side, samples, out);
}

void ScanCells16(int side, const std::uint16_t* samples, CellScan<std::uint16_t>& out) {
    ScanCellsPortable(side, samples, out);
}

void ScanCells(int side, const std::uint8_t* samples, CellScan<std::uint8_t>& out) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    // The AVX2 forms take side 32 or 64 only.
    if (side >= 32 && BlockArithKernels::RunsAvx2()) return ScanCells8Avx2(side, samples, out);
#endif
    ScanCells8(side, samples, out);
}

void ScanCells(int side, const std::uint16_t* samples, CellScan<std::uint16_t>& out) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (side >= 32 && BlockArithKernels::RunsAvx2()) return ScanCells16Avx2(side, samples, out);
#endif
    ScanCells16(side, samples, out);
}

#if defined(__SSE2__)
namespace {

// Ones for the first count bytes of 64: kOnes + 64 - count.
constexpr auto kOnes = [] {
    // Sixty-four ones, then zeros. For count 10 the pointer starts at index 54, giving ten ones,
    // then zeros.
    std::array<std::uint8_t, 128> ones{};
    for (int i = 0; i < 64; ++i) ones[i] = 1;
    return ones;
}();

// Adds the ones of `wanted` where `equal` is clear, eight bytes to a lane.
inline __m128i AddDifferent(__m128i sum, __m128i equal, const std::uint8_t* wanted) {
    const __m128i ones = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wanted));
    // Bytes that differ and are wanted become 1. The SAD against zero sums each 8-byte half into
    // its 64-bit lane.
    return _mm_add_epi64(sum, _mm_sad_epu8(_mm_andnot_si128(equal, ones), _mm_setzero_si128()));
}

inline int Total(__m128i sum) {
    return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
}

}  // namespace
#endif

int CountDifferent(const std::uint8_t* a, const std::uint8_t* b, int count) {
#if defined(__SSE2__)
    // count must be 0 to 64 so that the 64 bytes read from wanted stay inside kOnes. a and b are
    // read to 64 elements whatever count is.
    const std::uint8_t* wanted = kOnes.data() + 64 - count;
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * i));
        sum = AddDifferent(sum, _mm_cmpeq_epi8(x, y), wanted + 16 * i);
    }
    return Total(sum);
#else
    int different = 0;
    for (int i = 0; i < count; ++i) different += a[i] != b[i];
    return different;
#endif
}

int CountDifferent(const std::uint16_t* a, const std::uint16_t* b, int count) {
#if defined(__SSE2__)
    const std::uint8_t* wanted = kOnes.data() + 64 - count;
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * i));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * i + 8));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * i + 8));
        // Signed packing saturates each -1 or 0 word to a -1 or 0 byte, giving 16 element flags in
        // order, one byte each, as wanted expects.
        const __m128i equal = _mm_packs_epi16(_mm_cmpeq_epi16(x0, y0), _mm_cmpeq_epi16(x1, y1));
        sum = AddDifferent(sum, equal, wanted + 16 * i);
    }
    return Total(sum);
#else
    int different = 0;
    for (int i = 0; i < count; ++i) different += a[i] != b[i];
    return different;
#endif
}

}  // namespace VQ::codec_encode
