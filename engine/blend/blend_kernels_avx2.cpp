// AVX2 forms of the 16-bit run kernels: the SSE2 forms' lane operations on
// sixteen samples a step. Every operation works lane by lane, so each sample
// gets exactly the SSE2 (and so the per-sample) value.

#include "engine/blend/blend_kernels.h"
#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
// The lambdas pass vectors by value; all of them inline here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace VQ::BlendRunAvx2Lanes {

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

template <class F>
inline void Run16(std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n, F f) {
    for (int i = 0; i + 16 <= n; i += 16) Store(r + i, f(Load(b + i), Load(t + i)));
}

bool Reference16RunAvx2(int type, bool c, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t,
                    int n) {
    switch (type) {
    case 2: Run16(r, b, t, n, [c](V x, V y) { return c ? Screen16(y, x) : Mul16(y, x); }); return true;
    case 3: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(Mul16(Not(x), y)) : Mul16(x, Not(y)); }); return true;
    case 4: Run16(r, b, t, n, [c](V x, V y) { return c ? Mul16(y, x) : Screen16(y, x); }); return true;
    case 5: Run16(r, b, t, n, [c](V x, V y) { return c ? Min16(x, y) : Max16(x, y); }); return true;
    case 6: Run16(r, b, t, n, [c](V x, V y) { return c ? Max16(x, y) : Min16(x, y); }); return true;
    case 7: Run16(r, b, t, n, [c](V x, V y) { return c ? _mm256_subs_epu16(x, Not(y)) : _mm256_adds_epu16(x, y); }); return true;
    case 8: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(_mm256_subs_epu16(y, x)) : _mm256_subs_epu16(x, y); }); return true;
    case 9: Run16(r, b, t, n, [](V x, V y) { return MixByBase16(x, y); }); return true;
    case 10: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(Dim16(Mul16(Not(y), Not(x)))) : Dim16(Mul16(y, x)); }); return true;
    case 15: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(AbsDiff16(x, y)) : AbsDiff16(x, y); }); return true;
    default: return false;
    }
}

bool Packed16RunAvx2(int type, bool c, bool sse, std::uint16_t* r, const std::uint16_t* b,
                 const std::uint16_t* t, int n) {
    if (sse) {
        if ((type == 2 && !c) || (type == 4 && c)) {
            Run16(r, b, t, n, [](V x, V y) { return SseMul16(x, y); });
            return true;
        }
        if ((type == 4 && !c) || (type == 2 && c)) {
            Run16(r, b, t, n, [](V x, V y) { return Not(SseMul16(Not(y), Not(x))); });
            return true;
        }
        if (type == 3 && !c) {
            Run16(r, b, t, n, [](V x, V y) { return SseMul16(x, Not(y)); });
            return true;
        }
    }
    switch (type) {
    case 2: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(PackedMul16(Not(y), Not(x))) : PackedMul16(y, x); }); return true;
    case 3: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(PackedMul16(y, Not(x))) : PackedMul16(Not(y), x); }); return true;
    case 4: Run16(r, b, t, n, [c](V x, V y) { return c ? PackedMul16(y, x) : Not(PackedMul16(Not(y), Not(x))); }); return true;
    case 5: Run16(r, b, t, n, [c](V x, V y) { return c ? PackedMin16(x, y) : PackedMax16(x, y); }); return true;
    case 6: Run16(r, b, t, n, [c](V x, V y) { return c ? PackedMax16(x, y) : PackedMin16(x, y); }); return true;
    case 7: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(_mm256_adds_epu16(Not(x), Not(y))) : _mm256_adds_epu16(x, y); }); return true;
    case 8: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(_mm256_subs_epu16(Not(x), Not(y))) : _mm256_subs_epu16(x, y); }); return true;
    case 9: Run16(r, b, t, n, [](V x, V y) { return PackedMix16(x, y); }); return true;
    case 10: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(PackedDim16(PackedMul16(Not(y), Not(x)))) : PackedDim16(PackedMul16(y, x)); }); return true;
    default: return false;
    }
}

}  // namespace VQ::BlendRunAvx2Lanes

namespace VQ {

bool BlendRun16Avx2(int type, bool complement, bool mmx, bool sse, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n) {
    return (mmx && type != 15) ? BlendRunAvx2Lanes::Packed16RunAvx2(type, complement, sse, r, b, t, n)
                               : BlendRunAvx2Lanes::Reference16RunAvx2(type, complement, r, b, t, n);
}

}  // namespace VQ

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#else

namespace VQ {
bool BlendRun16Avx2(int, bool, bool, bool, std::uint16_t*, const std::uint16_t*, const std::uint16_t*, int) {
    return false;
}
}  // namespace VQ

#endif
