#pragma once
// The 16-bit per-channel blend types as functions of sixteen lanes (AVX2):
// the SSE2 forms' lane operations, so each sample gets exactly the SSE2
// (and so the per-sample) value. The runs that store the blend
// (blend_kernels_avx2.cpp, blend_table_avx2.cpp) and the runs that merge
// it at once (blend_merge_plane16.cpp) take their lanes from here.
// For code compiled for AVX2 that runs only where the processor has it.

#include <cstdint>

#include "engine/core/avx2_region.h"
#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#include <immintrin.h>

VQ_AVX2_REGION_BEGIN

namespace VQ {

// The packed power table (blend_table_avx2.cpp), or null where a row does
// not fit its shape.
const std::uint32_t* PackedPower();

namespace BlendRunAvx2Lanes {

using V = __m256i;

inline V Load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
inline void Store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
inline V Ones() { return _mm256_set1_epi32(-1); }
inline V Not(V x) { return _mm256_xor_si256(x, Ones()); }
inline V Select(V mask, V a, V b) { return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b)); }

// ---- 16-bit lanes ----

inline V Max16(V a, V b) { return _mm256_adds_epu16(_mm256_subs_epu16(a, b), b); }
inline V Min16(V a, V b) { return _mm256_subs_epu16(a, _mm256_subs_epu16(a, b)); }
inline V AbsDiff16(V a, V b) { return _mm256_or_si256(_mm256_subs_epu16(a, b), _mm256_subs_epu16(b, a)); }

inline V Mul16(V x, V y) {
    const V p = _mm256_mulhi_epu16(x, y);
    return _mm256_add_epi16(p, _mm256_srli_epi16(p, 15));
}
inline V Screen16(V x, V y) { return Not(Mul16(Not(x), Not(y))); }

inline V MixByBase16(V b, V t) {
    const V m = Mul16(t, b);
    const V d = _mm256_sub_epi16(Screen16(t, b), m);
    // (d * (b + (b >> 15))) >> 16: the extra d for a base of 32768 or more
    // may carry out of the low half.
    const V lo = _mm256_mullo_epi16(d, b);
    const V extra = _mm256_and_si256(d, _mm256_srai_epi16(b, 15));
    const V sum = _mm256_add_epi16(lo, extra);
    const V bias = _mm256_set1_epi16(-32768);
    const V carry = _mm256_cmpgt_epi16(_mm256_xor_si256(lo, bias), _mm256_xor_si256(sum, bias));
    return _mm256_add_epi16(m, _mm256_sub_epi16(_mm256_mulhi_epu16(d, b), carry));
}

// floor(15 m / 16) as the high half of m x 61440.
inline V Dim16(V m) { return _mm256_mulhi_epu16(m, _mm256_set1_epi16(static_cast<short>(61440))); }

inline V Q14(V c) { return _mm256_add_epi16(_mm256_srli_epi16(c, 2), _mm256_srli_epi16(c, 15)); }
inline V Spread13(V q) { return _mm256_or_si256(_mm256_slli_epi16(q, 3), _mm256_srli_epi16(q, 10)); }
inline V PackedMul16(V a, V c) { return Spread13(_mm256_mulhi_epi16(_mm256_srli_epi16(a, 1), Q14(c))); }

inline V PackedMix16(V b, V t) {
    const V s2 = _mm256_srli_epi16(Not(PackedMul16(Not(t), Not(b))), 1);
    const V q0 = _mm256_mulhi_epi16(_mm256_srli_epi16(t, 1), Q14(b));
    const V m2 = _mm256_or_si256(_mm256_slli_epi16(q0, 2), _mm256_srli_epi16(q0, 11));
    const V w = Q14(b);
    const V wc = _mm256_sub_epi16(_mm256_set1_epi16(16384), w);
    const V q = _mm256_add_epi16(_mm256_mulhi_epi16(s2, w), _mm256_mulhi_epi16(m2, wc));
    return Spread13(q);
}
inline V PackedMax16(V b, V t) {
    return Select(_mm256_cmpgt_epi16(_mm256_srli_epi16(t, 1), _mm256_srli_epi16(b, 1)), t, b);
}
inline V PackedMin16(V b, V t) {
    return Select(_mm256_cmpgt_epi16(_mm256_srli_epi16(b, 1), _mm256_srli_epi16(t, 1)), t, b);
}
inline V PackedDim16(V m) { return _mm256_sub_epi16(m, _mm256_srli_epi16(m, 4)); }

inline V SseMul16(V x, V y) {
    const V full = _mm256_cmpeq_epi16(_mm256_adds_epu16(x, y), Ones());
    return _mm256_sub_epi16(_mm256_mulhi_epu16(x, y), full);
}

// The lanes of one type and form: run(lanes) with lanes(base, top) giving
// the blended sixteen samples; false where the type has no such form.
template <class Run>
bool Reference16Lanes(int type, bool c, Run run) {
    switch (type) {
    case 2: run([c](V x, V y) { return c ? Screen16(y, x) : Mul16(y, x); }); return true;
    case 3: run([c](V x, V y) { return c ? Not(Mul16(Not(x), y)) : Mul16(x, Not(y)); }); return true;
    case 4: run([c](V x, V y) { return c ? Mul16(y, x) : Screen16(y, x); }); return true;
    case 5: run([c](V x, V y) { return c ? Min16(x, y) : Max16(x, y); }); return true;
    case 6: run([c](V x, V y) { return c ? Max16(x, y) : Min16(x, y); }); return true;
    case 7: run([c](V x, V y) { return c ? _mm256_subs_epu16(x, Not(y)) : _mm256_adds_epu16(x, y); }); return true;
    case 8: run([c](V x, V y) { return c ? Not(_mm256_subs_epu16(y, x)) : _mm256_subs_epu16(x, y); }); return true;
    case 9: run([](V x, V y) { return MixByBase16(x, y); }); return true;
    case 10: run([c](V x, V y) { return c ? Not(Dim16(Mul16(Not(y), Not(x)))) : Dim16(Mul16(y, x)); }); return true;
    case 15: run([c](V x, V y) { return c ? Not(AbsDiff16(x, y)) : AbsDiff16(x, y); }); return true;
    default: return false;
    }
}

template <class Run>
bool Packed16Lanes(int type, bool c, bool sse, Run run) {
    if (sse) {
        if ((type == 2 && !c) || (type == 4 && c)) {
            run([](V x, V y) { return SseMul16(x, y); });
            return true;
        }
        if ((type == 4 && !c) || (type == 2 && c)) {
            run([](V x, V y) { return Not(SseMul16(Not(y), Not(x))); });
            return true;
        }
        if (type == 3 && !c) {
            run([](V x, V y) { return SseMul16(x, Not(y)); });
            return true;
        }
    }
    switch (type) {
    case 2: run([c](V x, V y) { return c ? Not(PackedMul16(Not(y), Not(x))) : PackedMul16(y, x); }); return true;
    case 3: run([c](V x, V y) { return c ? Not(PackedMul16(y, Not(x))) : PackedMul16(Not(y), x); }); return true;
    case 4: run([c](V x, V y) { return c ? PackedMul16(y, x) : Not(PackedMul16(Not(y), Not(x))); }); return true;
    case 5: run([c](V x, V y) { return c ? PackedMin16(x, y) : PackedMax16(x, y); }); return true;
    case 6: run([c](V x, V y) { return c ? PackedMax16(x, y) : PackedMin16(x, y); }); return true;
    case 7: run([c](V x, V y) { return c ? Not(_mm256_adds_epu16(Not(x), Not(y))) : _mm256_adds_epu16(x, y); }); return true;
    case 8: run([c](V x, V y) { return c ? Not(_mm256_subs_epu16(Not(x), Not(y))) : _mm256_subs_epu16(x, y); }); return true;
    case 9: run([](V x, V y) { return PackedMix16(x, y); }); return true;
    case 10: run([c](V x, V y) { return c ? Not(PackedDim16(PackedMul16(Not(y), Not(x)))) : PackedDim16(PackedMul16(y, x)); }); return true;
    default: return false;
    }
}

// BlendRun16's choice of form.
template <class Run>
bool Lanes16(int type, bool c, bool mmx, bool sse, Run run) {
    return (mmx && type != 15) ? Packed16Lanes(type, c, sse, run) : Reference16Lanes(type, c, run);
}

// ---- table lookups ----

// T[b][t] by the aligned 32-bit word holding each byte (no read leaves the
// 64 KB table), or ~T[~b][~t] with the flag.
struct GatherTableLanes {
    const std::uint8_t* table;
    bool complement;

    // The table bytes at eight 16-bit indices held in 32-bit lanes.
    V Bytes(V index) const {
        const V words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), _mm256_srli_epi32(index, 2), 4);
        const V shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
        return _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(0xFF));
    }
    V operator()(V bb, V tt) const {
        const V flip = _mm256_set1_epi16(complement ? -1 : 0);
        // Row and column, complemented for the complemented lookup: 65535 - i = ~i.
        const V rowColumn =
            _mm256_or_si256(_mm256_and_si256(bb, _mm256_set1_epi16(static_cast<short>(0xFF00))), _mm256_srli_epi16(tt, 8));
        const V index = _mm256_xor_si256(rowColumn, flip);
        const V lo = Bytes(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)));
        const V hi = Bytes(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)));
        // Back to sixteen 16-bit lanes in order; 255 - v for the complement; v * 257.
        V v = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        v = _mm256_xor_si256(v, _mm256_set1_epi16(complement ? 0xFF : 0));
        return _mm256_or_si256(v, _mm256_slli_epi16(v, 8));
    }
};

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
// With kComplement, the burn lookup ~T[~b][~t].
template <bool kComplement>
struct DodgeLanes {
    V operator()(V bb, V tt) const {
        const V c255 = _mm256_set1_epi16(255), c254 = _mm256_set1_epi16(254);
        const V zero = _mm256_setzero_si256();
        if constexpr (kComplement) {
            bb = Not(bb);
            tt = Not(tt);
        }
        const V i = _mm256_srli_epi16(bb, 8), j = _mm256_srli_epi16(tt, 8);
        const V j1 = _mm256_min_epi16(j, c254);
        // For the burn lookup the complement of the saturated-or-value result
        // is taken at once: ~(x | s) = ~x & ~s.
        const V saturated = kComplement ? _mm256_cmpgt_epi16(c255, _mm256_add_epi16(i, j1))
                                        : _mm256_cmpgt_epi16(_mm256_add_epi16(i, j1), c254);
        const V m = _mm256_srli_epi16(
            _mm256_mulhi_epu16(_mm256_mullo_epi16(i, j), _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
        const V num = _mm256_sub_epi16(_mm256_slli_epi16(m, 8), m);
        const V den = _mm256_sub_epi16(c255, j1);
        // Lanes widened within each 128-bit half and packed back the same way.
        const __m256 qlo = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(num, zero)),
                                         _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(den, zero)));
        const __m256 qhi = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(num, zero)),
                                         _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(den, zero)));
        const V v = _mm256_add_epi16(i, _mm256_packus_epi32(_mm256_cvttps_epi32(qlo), _mm256_cvttps_epi32(qhi)));
        const V v257 = _mm256_or_si256(v, _mm256_slli_epi16(v, 8));
        return kComplement ? _mm256_andnot_si256(v257, saturated) : _mm256_or_si256(v257, saturated);
    }
};

// The power table's lookup from its packed copy (see PackedPowerTable):
// word i x 32 + j / 8, the entry the word's first plus the rise in field
// j mod 8. The complemented lookup reads entry (255 - i, 255 - j) and gives
// 255 minus it: both inputs and the result complemented ((255 - v) x 257 =
// ~(v x 257)). The sixteen 16-bit lanes are looked up as the even and the
// odd halves of the 32-bit lanes, so they come back in order without
// unpacking.
template <bool kComplement>
struct PowerLanes {
    const std::uint32_t* words;

    V operator()(V bb, V tt) const {
        // 3k for k = j mod 8, in the low byte of each 16-bit lane (index 0 in the high byte gives 0).
        const V threeK = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 6, 9, 12, 15, 18,
                                          21, 0, 0, 0, 0, 0, 0, 0, 0);
        const V low16 = _mm256_set1_epi32(0xFFFF);
        if constexpr (kComplement) {
            bb = Not(bb);
            tt = Not(tt);
        }
        const V index = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(bb, 3), _mm256_set1_epi16(0x1FE0)),
                                        _mm256_srli_epi16(tt, 11));
        const V shift = _mm256_shuffle_epi8(threeK, _mm256_and_si256(_mm256_srli_epi16(tt, 8), _mm256_set1_epi16(7)));
        const int* base = reinterpret_cast<const int*>(words);
        const V even = _mm256_i32gather_epi32(base, _mm256_and_si256(index, low16), 4);
        const V odd = _mm256_i32gather_epi32(base, _mm256_srli_epi32(index, 16), 4);
        // Rise: the low 3 bits of the shifted word; first entry: the top byte.
        const V rise = _mm256_and_si256(
            _mm256_blend_epi16(_mm256_srlv_epi32(even, _mm256_and_si256(shift, low16)),
                               _mm256_slli_epi32(_mm256_srlv_epi32(odd, _mm256_srli_epi32(shift, 16)), 16), 0xAA),
            _mm256_set1_epi16(7));
        const V first = _mm256_blend_epi16(_mm256_srli_epi32(even, 24), _mm256_srli_epi32(odd, 8), 0xAA);
        const V v = _mm256_mullo_epi16(_mm256_add_epi16(first, rise), _mm256_set1_epi16(257));
        return kComplement ? Not(v) : v;
    }
};

// The lookup of a table in the blend-and-merge runs where RunsAvx2():
// run(lanes) with the lanes of the dodge table computed and any other table
// gathered; each gives the bytes TableRun16 gives. The power table has runs
// of its own that read it by byte loads (blend_kernels_power_merge.h).
template <class Run>
void TableLanes16(const std::uint8_t* table, bool complement, const std::uint8_t* dodgeTable, Run run) {
    if (table == dodgeTable) {
        if (complement) run(DodgeLanes<true>{});
        else run(DodgeLanes<false>{});
    } else {
        run(GatherTableLanes{table, complement});
    }
}

}  // namespace BlendRunAvx2Lanes
}  // namespace VQ

VQ_AVX2_REGION_END

#endif
