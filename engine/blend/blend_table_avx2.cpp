// The table lookup of the table blend types sixteen samples a step: each
// sample's byte is gathered as the aligned 32-bit word holding it (so no
// read leaves the 64 KB table) and shifted out of it. The dodge table's
// entries are computed instead, the power table's read from a packed copy.

#include <cstdint>

#include "engine/blend/blend_kernels.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/blend/blend_plane.h"
#include "engine/core/vq_global.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

namespace VQ {

namespace {

#define VQ_TABLE_AVX2 __attribute__((target("avx2")))

// The table bytes at eight 16-bit indices held in 32-bit lanes.
VQ_TABLE_AVX2 inline __m256i GatherBytes(const std::uint8_t* table, __m256i index) {
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table),
                                                 _mm256_srli_epi32(index, 2), 4);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(0xFF));
}

}  // namespace

VQ_TABLE_AVX2 void TableRun16Avx2(const std::uint8_t* table, bool complement, std::uint16_t* r,
                                  const std::uint16_t* b, const std::uint16_t* t, int n) {
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i flip = _mm256_set1_epi16(complement ? -1 : 0);
    const __m256i flipByte = _mm256_set1_epi16(complement ? 0xFF : 0);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i bb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i tt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
        // Row and column, complemented for the complemented lookup: 65535 - i = ~i.
        const __m256i rowColumn = _mm256_or_si256(_mm256_and_si256(bb, high), _mm256_srli_epi16(tt, 8));
        const __m256i index = _mm256_xor_si256(rowColumn, flip);
        const __m256i lo = GatherBytes(table, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)));
        const __m256i hi = GatherBytes(table, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)));
        // Back to sixteen 16-bit lanes in order; 255 - v for the complement; v * 257.
        __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        v = _mm256_xor_si256(v, flipByte);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + i), _mm256_or_si256(v, _mm256_slli_epi16(v, 8)));
    }
    if (i < n) BlendReference::TableRun16(table, complement, r + i, b + i, t + i, n - i);
}

// The dodge table's entries computed: for row i (base byte) and column j
// (top byte), 0 where i is 0, 255 where i + j >= 255, else
// i + floor(floor(i j / 255) x 255 / (255 - j)). floor(x / 255) for x < 65536
// is the high half of x x 0x8081 shifted by 7; the quotient is the truncated
// single-precision one: both operands are exact integers below 2^16, and a
// fraction of a quotient is at least 1 / 255 from a whole number while the
// rounding moves it by at most 65025 x 2^-24, so truncation gives the floor
// in any rounding mode. With j' = min(j, 254) both end cases come out of
// the same steps: i + j' >= 255 is the saturated case without i = 0, and
// there the quotient 0 / (255 - j') leaves 0. The saturated lanes are set to
// 65535, which is 255 x 257. The test compares every (i, j) with the table.
template <bool kComplement>
VQ_TABLE_AVX2 void DodgeRun(std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    const __m256i c255 = _mm256_set1_epi16(255), c254 = _mm256_set1_epi16(254);
    const __m256i zero = _mm256_setzero_si256();
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256i bb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
        __m256i tt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k));
        if constexpr (kComplement) {
            bb = _mm256_xor_si256(bb, _mm256_set1_epi32(-1));
            tt = _mm256_xor_si256(tt, _mm256_set1_epi32(-1));
        }
        const __m256i i = _mm256_srli_epi16(bb, 8), j = _mm256_srli_epi16(tt, 8);
        const __m256i j1 = _mm256_min_epi16(j, c254);
        // For the burn lookup the complement of the saturated-or-value result
        // is taken at once: ~(x | s) = ~x & ~s.
        const __m256i saturated = kComplement ? _mm256_cmpgt_epi16(c255, _mm256_add_epi16(i, j1))
                                              : _mm256_cmpgt_epi16(_mm256_add_epi16(i, j1), c254);
        const __m256i m = _mm256_srli_epi16(
            _mm256_mulhi_epu16(_mm256_mullo_epi16(i, j), _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
        const __m256i num = _mm256_sub_epi16(_mm256_slli_epi16(m, 8), m);
        const __m256i den = _mm256_sub_epi16(c255, j1);
        // Lanes widened within each 128-bit half and packed back the same way.
        const __m256 qlo = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(num, zero)),
                                         _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(den, zero)));
        const __m256 qhi = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(num, zero)),
                                         _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(den, zero)));
        const __m256i v = _mm256_add_epi16(i, _mm256_packus_epi32(_mm256_cvttps_epi32(qlo), _mm256_cvttps_epi32(qhi)));
        const __m256i v257 = _mm256_or_si256(v, _mm256_slli_epi16(v, 8));
        const __m256i out = kComplement ? _mm256_andnot_si256(v257, saturated) : _mm256_or_si256(v257, saturated);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + k), out);
    }
    if (k < n)
        BlendReference::TableRun16(VQGlobal::GetBlendTable(kBlendTableDodge), kComplement, r + k, b + k, t + k, n - k);
}

// The power table packed eight entries to a 32-bit word: its rows rise with
// the column by 0 or 1 a step, so eight neighbouring entries are the first
// one (top byte) and the rise of each over it in 3 bits (entry k's at bit
// 3k; entry 0's is 0). The 32 KB of words stay in L1 beside the samples a
// plane's blend reads, where the 64 KB table does not. Null where a row
// breaks that shape (none does: the test reads every entry back).
struct PackedPowerTable {
    std::uint32_t words[256 * 32];
    bool fits = true;
    explicit PackedPowerTable(const std::uint8_t* table) {
        for (int w = 0; w < 256 * 32; ++w) {
            const std::uint8_t* entries = table + w * 8;
            std::uint32_t word = static_cast<std::uint32_t>(entries[0]) << 24;
            for (int k = 1; k < 8; ++k) {
                const int rise = entries[k] - entries[0];
                if (rise < 0 || rise > 7) fits = false;
                word |= static_cast<std::uint32_t>(rise & 7) << (3 * k);
            }
            words[w] = word;
        }
    }
};

const std::uint32_t* PackedPower() {
    static const PackedPowerTable packed(VQGlobal::GetBlendTable(kBlendTablePower));
    return packed.fits ? packed.words : nullptr;
}

// The complemented lookup reads entry (255 - i, 255 - j) and gives 255 minus
// it: both inputs and the result complemented ((255 - v) x 257 = ~(v x 257)).
// The sixteen 16-bit lanes are looked up as the even and the odd halves of
// the 32-bit lanes, so they come back in order without unpacking.
template <bool kComplement>
VQ_TABLE_AVX2 void PowerRun(const std::uint32_t* words, std::uint16_t* r, const std::uint16_t* b,
                            const std::uint16_t* t, int n) {
    // 3k for k = j mod 8, in the low byte of each 16-bit lane (index 0 in the high byte gives 0).
    const __m256i threeK = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 6, 9, 12, 15,
                                            18, 21, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256i bb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
        __m256i tt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k));
        if constexpr (kComplement) {
            bb = _mm256_xor_si256(bb, _mm256_set1_epi32(-1));
            tt = _mm256_xor_si256(tt, _mm256_set1_epi32(-1));
        }
        // Word i x 32 + j / 8; field shift 3 (j mod 8).
        const __m256i index = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(bb, 3), _mm256_set1_epi16(0x1FE0)),
                                              _mm256_srli_epi16(tt, 11));
        const __m256i shift =
            _mm256_shuffle_epi8(threeK, _mm256_and_si256(_mm256_srli_epi16(tt, 8), _mm256_set1_epi16(7)));
        const int* base = reinterpret_cast<const int*>(words);
        const __m256i even = _mm256_i32gather_epi32(base, _mm256_and_si256(index, low16), 4);
        const __m256i odd = _mm256_i32gather_epi32(base, _mm256_srli_epi32(index, 16), 4);
        // Rise: the low 3 bits of the shifted word; first entry: the top byte.
        const __m256i rise = _mm256_and_si256(
            _mm256_blend_epi16(_mm256_srlv_epi32(even, _mm256_and_si256(shift, low16)),
                               _mm256_slli_epi32(_mm256_srlv_epi32(odd, _mm256_srli_epi32(shift, 16)), 16), 0xAA),
            _mm256_set1_epi16(7));
        const __m256i first = _mm256_blend_epi16(_mm256_srli_epi32(even, 24), _mm256_srli_epi32(odd, 8), 0xAA);
        __m256i v = _mm256_mullo_epi16(_mm256_add_epi16(first, rise), _mm256_set1_epi16(257));
        if constexpr (kComplement) v = _mm256_xor_si256(v, _mm256_set1_epi32(-1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + k), v);
    }
    if (k < n)
        BlendReference::TableRun16(VQGlobal::GetBlendTable(kBlendTablePower), kComplement, r + k, b + k, t + k, n - k);
}

VQ_TABLE_AVX2 void PowerRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b,
                                  const std::uint16_t* t, int n) {
    const std::uint32_t* words = PackedPower();
    if (!words) TableRun16Avx2(VQGlobal::GetBlendTable(kBlendTablePower), complement, r, b, t, n);
    else if (complement) PowerRun<true>(words, r, b, t, n);
    else PowerRun<false>(words, r, b, t, n);
}

VQ_TABLE_AVX2 void DodgeRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b,
                                  const std::uint16_t* t, int n) {
    if (complement) DodgeRun<true>(r, b, t, n);
    else DodgeRun<false>(r, b, t, n);
}

}  // namespace VQ

#else

namespace VQ {
void TableRun16Avx2(const std::uint8_t* table, bool complement, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n) {
    BlendReference::TableRun16(table, complement, r, b, t, n);
}
void DodgeRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    BlendReference::TableRun16(VQGlobal::GetBlendTable(kBlendTableDodge), complement, r, b, t, n);
}
void PowerRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    BlendReference::TableRun16(VQGlobal::GetBlendTable(kBlendTablePower), complement, r, b, t, n);
}
}  // namespace VQ

#endif
