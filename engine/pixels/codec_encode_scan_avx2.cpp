// The cell scan a band of eight rows at a time with AVX2: every lane keeps
// the minimum, maximum and equal count of its column's differences over the
// band, and at the band's end each cell's eight lanes (one 64-bit lane of
// bytes, one 128-bit half of words) are folded into its figures, lane 0 (the
// cell's left edge) apart from the other seven. Zeros shifted in by the folds
// change nothing, since every minimum and maximum includes 0. Compiled for
// AVX2 function by function and run only where the processor has it.

#include "engine/pixels/codec_encode_scan.h"

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace VQ::codec_encode {

namespace {

#define VQ_ENCODE_SCAN_AVX2 __attribute__((target("avx2")))

// Accumulators of one 32-byte column strip over one band.
struct StripSums {
    __m256i low, high, equal;            // along the rows
    __m256i columnLow, columnHigh;       // down the columns, rows after the band's first
    __m256i wrapEqual;                   // s[y][x] == s[y - 1][x + 7], likewise
};

// Byte and word lanes of the two sample sizes.
struct Lanes8 {
    using T = std::uint8_t;
    static constexpr int kPerVector = 32;
    VQ_ENCODE_SCAN_AVX2 static __m256i Flip() { return _mm256_set1_epi8(static_cast<char>(0x80)); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Diff(__m256i a, __m256i b, __m256i flip) {
        return _mm256_subs_epi8(_mm256_xor_si256(a, flip), _mm256_xor_si256(b, flip));
    }
    VQ_ENCODE_SCAN_AVX2 static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epi8(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Max(__m256i a, __m256i b) { return _mm256_max_epi8(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Set(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    // The vector one sample to the left, 0 entering at lane 0.
    VQ_ENCODE_SCAN_AVX2 static __m256i ShiftInZero(__m256i v) {
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
    }
    // Lane 0 of each cell, and the other lanes.
    VQ_ENCODE_SCAN_AVX2 static __m256i FirstLanes() { return _mm256_set1_epi64x(0xFF); }
    // Folds each cell's lanes to its minimum (maximum) in its first lane.
    VQ_ENCODE_SCAN_AVX2 static __m256i FoldMin(__m256i v) {
        v = _mm256_min_epi8(v, _mm256_srli_epi64(v, 32));
        v = _mm256_min_epi8(v, _mm256_srli_epi64(v, 16));
        return _mm256_min_epi8(v, _mm256_srli_epi64(v, 8));
    }
    VQ_ENCODE_SCAN_AVX2 static __m256i FoldMax(__m256i v) {
        v = _mm256_max_epi8(v, _mm256_srli_epi64(v, 32));
        v = _mm256_max_epi8(v, _mm256_srli_epi64(v, 16));
        return _mm256_max_epi8(v, _mm256_srli_epi64(v, 8));
    }
    // Each cell's lane sum in its first lane (counts are at most 8).
    VQ_ENCODE_SCAN_AVX2 static __m256i FoldSum(__m256i v) { return _mm256_sad_epu8(v, _mm256_setzero_si256()); }
    static int Lane(const __m256i& v, int cell) {
        alignas(32) std::int8_t lanes[32];
        std::memcpy(lanes, &v, 32);
        return lanes[8 * cell];
    }
    static int SumLane(const __m256i& v, int cell) {
        alignas(32) std::uint64_t lanes[4];
        std::memcpy(lanes, &v, 32);
        return static_cast<int>(lanes[cell]);
    }
};

struct Lanes16 {
    using T = std::uint16_t;
    static constexpr int kPerVector = 16;
    VQ_ENCODE_SCAN_AVX2 static __m256i Flip() { return _mm256_set1_epi16(static_cast<short>(0x8000)); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Diff(__m256i a, __m256i b, __m256i flip) {
        return _mm256_subs_epi16(_mm256_xor_si256(a, flip), _mm256_xor_si256(b, flip));
    }
    VQ_ENCODE_SCAN_AVX2 static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Max(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
    VQ_ENCODE_SCAN_AVX2 static __m256i Set(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    VQ_ENCODE_SCAN_AVX2 static __m256i ShiftInZero(__m256i v) {
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 14);
    }
    VQ_ENCODE_SCAN_AVX2 static __m256i FirstLanes() {
        return _mm256_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0);
    }
    VQ_ENCODE_SCAN_AVX2 static __m256i FoldMin(__m256i v) {
        v = _mm256_min_epi16(v, _mm256_srli_si256(v, 8));
        v = _mm256_min_epi16(v, _mm256_srli_si256(v, 4));
        return _mm256_min_epi16(v, _mm256_srli_si256(v, 2));
    }
    VQ_ENCODE_SCAN_AVX2 static __m256i FoldMax(__m256i v) {
        v = _mm256_max_epi16(v, _mm256_srli_si256(v, 8));
        v = _mm256_max_epi16(v, _mm256_srli_si256(v, 4));
        return _mm256_max_epi16(v, _mm256_srli_si256(v, 2));
    }
    VQ_ENCODE_SCAN_AVX2 static __m256i FoldSum(__m256i v) {
        v = _mm256_madd_epi16(v, _mm256_set1_epi16(1));
        v = _mm256_add_epi32(v, _mm256_srli_si256(v, 8));
        return _mm256_add_epi32(v, _mm256_srli_si256(v, 4));
    }
    static int Lane(const __m256i& v, int cell) {
        alignas(32) std::int16_t lanes[16];
        std::memcpy(lanes, &v, 32);
        return lanes[8 * cell];
    }
    static int SumLane(const __m256i& v, int cell) {
        alignas(32) std::int32_t lanes[8];
        std::memcpy(lanes, &v, 32);
        return lanes[4 * cell];
    }
};

template <class L>
VQ_ENCODE_SCAN_AVX2 inline __m256i Load(const typename L::T* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Rows y0 .. y0 + 7 of the strip of 32 bytes at column x.
template <class L>
VQ_ENCODE_SCAN_AVX2 inline StripSums ScanStrip(int side, const typename L::T* s, int x, int y0) {
    const __m256i flip = L::Flip();
    const __m256i zero = _mm256_setzero_si256();
    StripSums sums{zero, zero, zero, zero, zero, zero};
    for (int y = y0; y < y0 + 8; ++y) {
        const typename L::T* row = s + y * side + x;
        const __m256i cur = Load<L>(row);
        // The sample left of the region's first lies outside it; its lane is
        // the first cell's left edge, which no one reads.
        const __m256i left = x == 0 && y == 0 ? L::ShiftInZero(cur) : Load<L>(row - 1);
        const __m256i d = L::Diff(cur, left, flip);
        sums.low = L::Min(sums.low, d);
        sums.high = L::Max(sums.high, d);
        sums.equal = L::Sub(sums.equal, L::Equal(cur, left));
        if (y == y0) continue;
        const __m256i up = Load<L>(row - side);
        const __m256i v = L::Diff(cur, up, flip);
        sums.columnLow = L::Min(sums.columnLow, v);
        sums.columnHigh = L::Max(sums.columnHigh, v);
        // Within the region: x + 7 + lanes - 1 < side + 7 on the row above.
        sums.wrapEqual = L::Sub(sums.wrapEqual, L::Equal(cur, Load<L>(row - side + 7)));
    }
    return sums;
}

template <class L>
VQ_ENCODE_SCAN_AVX2 inline void FoldStrip(const StripSums& sums, int r, int a0, CellScan& out) {
    constexpr int kCells = L::kPerVector / kCellSide;
    const __m256i first = L::FirstLanes();
    const __m256i changes = L::Sub(L::Set(8), sums.equal);
    const __m256i inner = L::FoldSum(_mm256_andnot_si256(first, changes));
    const __m256i edge = L::FoldSum(_mm256_and_si256(first, changes));
    const __m256i wraps = L::FoldSum(_mm256_and_si256(first, L::Sub(L::Set(7), sums.wrapEqual)));
    const __m256i low = L::FoldMin(_mm256_andnot_si256(first, sums.low));
    const __m256i high = L::FoldMax(_mm256_andnot_si256(first, sums.high));
    for (int c = 0; c < kCells; ++c) {
        const int a = a0 + c;
        out.changes[r][a] = L::SumLane(inner, c);
        out.low[r][a] = L::Lane(low, c);
        out.high[r][a] = L::Lane(high, c);
        const bool hasEdge = a > 0;
        out.edgeChanges[r][a] = hasEdge ? L::SumLane(edge, c) : 0;
        out.edgeLow[r][a] = hasEdge ? std::min(0, L::Lane(sums.low, c)) : 0;
        out.edgeHigh[r][a] = hasEdge ? std::max(0, L::Lane(sums.high, c)) : 0;
        out.columnLow[r][a] = L::Lane(sums.columnLow, c);
        out.columnHigh[r][a] = L::Lane(sums.columnHigh, c);
        out.wraps[r][a] = L::SumLane(wraps, c);
    }
}

template <class L>
VQ_ENCODE_SCAN_AVX2 void ScanCellsWith(int side, const typename L::T* s, CellScan& out) {
    const int cells = side / kCellSide;
    for (int r = 0; r < cells; ++r)
        for (int x = 0; x < side; x += L::kPerVector)
            FoldStrip<L>(ScanStrip<L>(side, s, x, kCellSide * r), r, x / kCellSide, out);
}

}  // namespace

void ScanCells8Avx2(int side, const std::uint8_t* samples, CellScan& out) {
    ScanCellsWith<Lanes8>(side, samples, out);
}

void ScanCells16Avx2(int side, const std::uint16_t* samples, CellScan& out) {
    ScanCellsWith<Lanes16>(side, samples, out);
}

}  // namespace VQ::codec_encode

#endif
