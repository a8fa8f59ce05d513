// The cell scan a band of eight rows at a time with AVX2: every lane keeps
// the minimum, maximum and equal count of its column's differences over the
// band, and at the band's end each cell's eight lanes (one 64-bit lane of
// bytes, one 128-bit half of words) are folded into its figures, lane 0 (the
// cell's left edge) apart from the other seven. Zeros shifted in by the folds
// change nothing, since every minimum and maximum includes 0. The band's
// first and last columns are transposed on the way, and the differences down
// the first columns are then taken the same way along those rows. Compiled
// for AVX2 function by function and run only where the processor has it.

#include "engine/pixels/codec_encode_scan.h"

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace VQ::codec_encode {

namespace {

#define VQ_ENCODE_SCAN_AVX2 __attribute__((target("avx2")))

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
    // Each cell's first and last sample in bytes 0 and 2 (1 and 3) of its
    // half.
    VQ_ENCODE_SCAN_AVX2 static __m256i Corners(__m256i v) {
        const __m256i pick = _mm256_setr_epi8(0, 8, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              0, 8, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        return _mm256_shuffle_epi8(v, pick);
    }
    // The corners of eight rows as eight rows of each cell's first and last
    // column.
    VQ_ENCODE_SCAN_AVX2 static void StoreColumns(const __m256i c[8], T* first, T* last, int side) {
        const __m256i v0 = _mm256_unpacklo_epi16(_mm256_unpacklo_epi8(c[0], c[1]), _mm256_unpacklo_epi8(c[2], c[3]));
        const __m256i v1 = _mm256_unpacklo_epi16(_mm256_unpacklo_epi8(c[4], c[5]), _mm256_unpacklo_epi8(c[6], c[7]));
        StoreCells(_mm256_unpacklo_epi32(v0, v1), first, side);
        StoreCells(_mm256_unpackhi_epi32(v0, v1), last, side);
    }
    // Cells 0 to 3 of a strip, eight bytes each, one column of cells apart.
    VQ_ENCODE_SCAN_AVX2 static void StoreCells(__m256i v, T* at, int side) {
        const __m128i low = _mm256_castsi256_si128(v), high = _mm256_extracti128_si256(v, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + side), _mm_unpackhi_epi64(low, low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 2 * side), high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 3 * side), _mm_unpackhi_epi64(high, high));
    }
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
    // Each cell's first and last sample in words 0 and 1 of its half.
    VQ_ENCODE_SCAN_AVX2 static __m256i Corners(__m256i v) {
        const __m256i pick = _mm256_setr_epi8(0, 1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              0, 1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        return _mm256_shuffle_epi8(v, pick);
    }
    VQ_ENCODE_SCAN_AVX2 static void StoreColumns(const __m256i c[8], T* first, T* last, int side) {
        const __m256i v0 = _mm256_unpacklo_epi32(_mm256_unpacklo_epi16(c[0], c[1]), _mm256_unpacklo_epi16(c[2], c[3]));
        const __m256i v1 = _mm256_unpacklo_epi32(_mm256_unpacklo_epi16(c[4], c[5]), _mm256_unpacklo_epi16(c[6], c[7]));
        StoreCells(_mm256_unpacklo_epi64(v0, v1), first, side);
        StoreCells(_mm256_unpackhi_epi64(v0, v1), last, side);
    }
    // Cells 0 and 1 of a strip, sixteen bytes each.
    VQ_ENCODE_SCAN_AVX2 static void StoreCells(__m256i v, T* at, int side) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + side), _mm256_extracti128_si256(v, 1));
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
};

template <class L>
VQ_ENCODE_SCAN_AVX2 inline __m256i Load(const typename L::T* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <class Lane>
VQ_ENCODE_SCAN_AVX2 inline void Store(Lane* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Rows y0 .. y0 + 7 of the strip of 32 bytes at column x: the figures along
// the rows, and the cells' first and last columns.
template <class L>
VQ_ENCODE_SCAN_AVX2 inline void ScanStrip(int side, const typename L::T* s, int x, int r,
                                          CellScan<typename L::T>& out) {
    using T = typename L::T;
    const int y0 = kCellSide * r;
    const __m256i flip = L::Flip();
    __m256i low = _mm256_setzero_si256(), high = low, equal = low;
    __m256i corners[kCellSide];
#pragma GCC unroll 8
    for (int j = 0; j < kCellSide; ++j) {
        const T* row = s + (y0 + j) * side + x;
        const __m256i cur = Load<L>(row);
        // The sample left of the region's first lies outside it; its lane is
        // the first cell's left edge, which no one reads.
        const __m256i left = x == 0 && y0 + j == 0 ? L::ShiftInZero(cur) : Load<L>(row - 1);
        const __m256i d = L::Diff(cur, left, flip);
        low = L::Min(low, d);
        high = L::Max(high, d);
        equal = L::Sub(equal, L::Equal(cur, left));
        corners[j] = L::Corners(cur);
    }
    const int a0 = x / kCellSide;
    L::StoreColumns(corners, out.firstColumns + a0 * side + y0, out.lastColumns + a0 * side + y0, side);

    const __m256i first = L::FirstLanes();
    const __m256i changes = L::Sub(L::Set(kCellSide), equal);
    Store(&out.changes[r][x], L::FoldSum(_mm256_andnot_si256(first, changes)));
    Store(&out.low[r][x], L::FoldMin(_mm256_andnot_si256(first, low)));
    Store(&out.high[r][x], L::FoldMax(_mm256_andnot_si256(first, high)));
    Store(&out.edgeChanges[r][x], L::FoldSum(_mm256_and_si256(first, changes)));
    Store(&out.edgeLow[r][x], low);
    Store(&out.edgeHigh[r][x], high);
}

// Down each cell's first column, from the columns laid out as rows: lanes
// at a cell's first row are left out.
template <class L>
VQ_ENCODE_SCAN_AVX2 inline void ScanFirstColumns(int side, CellScan<typename L::T>& out) {
    using T = typename L::T;
    const int cells = side / kCellSide;
    const __m256i flip = L::Flip();
    const __m256i first = L::FirstLanes();
    const __m256i ones = _mm256_andnot_si256(first, L::Set(1));
    for (int a = 0; a < cells; ++a) {
        const T* column = out.firstColumns + a * side;
        for (int y = 0; y < side; y += L::kPerVector) {
            const __m256i cur = Load<L>(column + y);
            const __m256i up = a == 0 && y == 0 ? L::ShiftInZero(cur) : Load<L>(column + y - 1);
            const __m256i d = _mm256_andnot_si256(first, L::Diff(cur, up, flip));
            Store(&out.columnChanges[a][y], L::FoldSum(_mm256_andnot_si256(L::Equal(cur, up), ones)));
            Store(&out.columnLow[a][y], L::FoldMin(d));
            Store(&out.columnHigh[a][y], L::FoldMax(d));
        }
    }
}

template <class L>
VQ_ENCODE_SCAN_AVX2 void ScanCellsWith(int side, const typename L::T* s, CellScan<typename L::T>& out) {
    const int cells = side / kCellSide;
    for (int r = 0; r < cells; ++r)
        for (int x = 0; x < side; x += L::kPerVector) ScanStrip<L>(side, s, x, r, out);
    ScanFirstColumns<L>(side, out);
    std::memset(out.firstColumns + cells * side, 0, kMaxSide * sizeof(typename L::T));
    std::memset(out.lastColumns + cells * side, 0, kMaxSide * sizeof(typename L::T));
}

}  // namespace

void ScanCells8Avx2(int side, const std::uint8_t* samples, CellScan<std::uint8_t>& out) {
    ScanCellsWith<Lanes8>(side, samples, out);
}

void ScanCells16Avx2(int side, const std::uint16_t* samples, CellScan<std::uint16_t>& out) {
    ScanCellsWith<Lanes16>(side, samples, out);
}

}  // namespace VQ::codec_encode

#endif
