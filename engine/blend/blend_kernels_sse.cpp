// SSE2 forms of the run kernels. Each lane computes exactly the per-sample
// definition of blend_arith.h; the tests compare the two over random runs.

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_kernels.h"
#include "engine/pixels/block_arith_kernels.h"

namespace VQ {

namespace {

using V = __m128i;

inline V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
inline void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
inline V Ones() { return _mm_set1_epi32(-1); }
inline V Not(V x) { return _mm_xor_si128(x, Ones()); }
// Masks come from compares, so each lane is all ones or all zeros and takes a or b whole.
inline V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// ---- 16-bit lanes ----

inline V Max16(V a, V b) { return _mm_adds_epu16(_mm_subs_epu16(a, b), b); }
// a minus the saturated a - b is b when a is larger and a otherwise; in AbsDiff16 one of the two
// saturated differences is zero.
inline V Min16(V a, V b) { return _mm_subs_epu16(a, _mm_subs_epu16(a, b)); }
inline V AbsDiff16(V a, V b) { return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a)); }

// The high half of the product plus one when that half is 32768 or more: 65535 x 65535 gives 65534
// + 1, while 65535 x 1000 gives 999.
inline V Mul16(V x, V y) {
    const V p = _mm_mulhi_epu16(x, y);
    return _mm_add_epi16(p, _mm_srli_epi16(p, 15));
}
inline V Screen16(V x, V y) { return Not(Mul16(Not(x), Not(y))); }

// m + d (b + (b >> 15)) >> 16 with d the screen minus the product; for b = t = 32768: m = 16384,
// screen 49152, d = 32768, and 32768 x 32769 >> 16 adds 16384, giving 32768.
inline V MixByBase16(V b, V t) {
    const V m = Mul16(t, b);
    const V d = _mm_sub_epi16(Screen16(t, b), m);
    // (d * (b + (b >> 15))) >> 16: the extra d for a base of 32768 or more
    // may carry out of the low half.
    const V lo = _mm_mullo_epi16(d, b);
    const V extra = _mm_and_si128(d, _mm_srai_epi16(b, 15));
    const V sum = _mm_add_epi16(lo, extra);
    const V bias = _mm_set1_epi16(-32768);
    // The bias turns the signed compare into an unsigned one: a wrapped sum is below lo, and
    // subtracting the all-ones mask adds the carry.
    const V carry = _mm_cmpgt_epi16(_mm_xor_si128(lo, bias), _mm_xor_si128(sum, bias));
    return _mm_add_epi16(m, _mm_sub_epi16(_mm_mulhi_epu16(d, b), carry));
}

// floor(15 m / 16) as the high half of m x 61440.
inline V Dim16(V m) { return _mm_mulhi_epu16(m, _mm_set1_epi16(static_cast<short>(61440))); }

// Scales to 0..16384 (65535 to 16383 + 1), keeping the weight inside the signed range
// _mm_mulhi_epi16 needs.
inline V Q14(V c) { return _mm_add_epi16(_mm_srli_epi16(c, 2), _mm_srli_epi16(c, 15)); }
// Repeats a 13-bit value's top three bits below it, so 8191 spreads to 65535.
inline V Spread13(V q) { return _mm_or_si128(_mm_slli_epi16(q, 3), _mm_srli_epi16(q, 10)); }
// Halving a keeps it a nonnegative signed lane: 65535 x 1000 is 32767 x 250 >> 16 = 124, spread to
// 992.
inline V PackedMul16(V a, V c) { return Spread13(_mm_mulhi_epi16(_mm_srli_epi16(a, 1), Q14(c))); }

inline V PackedMix16(V b, V t) {
    // The mix runs at 15 bits: the halved packed screen and the 13-bit product widened to 15 bits,
    // weighted by Q14(b) and 16384 minus it, the 13-bit sum then spread.
    const V s2 = _mm_srli_epi16(Not(PackedMul16(Not(t), Not(b))), 1);
    const V q0 = _mm_mulhi_epi16(_mm_srli_epi16(t, 1), Q14(b));
    const V m2 = _mm_or_si128(_mm_slli_epi16(q0, 2), _mm_srli_epi16(q0, 11));
    const V w = Q14(b);
    const V wc = _mm_sub_epi16(_mm_set1_epi16(16384), w);
    const V q = _mm_add_epi16(_mm_mulhi_epi16(s2, w), _mm_mulhi_epi16(m2, wc));
    return Spread13(q);
}
inline V PackedMax16(V b, V t) {
    // Compared halved, so the signed compare is exact, and the top wins only if strictly greater
    // there: 100 against 101 keeps the base.
    return Select(_mm_cmpgt_epi16(_mm_srli_epi16(t, 1), _mm_srli_epi16(b, 1)), t, b);
}
inline V PackedMin16(V b, V t) {
    return Select(_mm_cmpgt_epi16(_mm_srli_epi16(b, 1), _mm_srli_epi16(t, 1)), t, b);
}
// Taking the sixteenth off rounds up where Dim16 rounds down: 65535 gives 61440 here, 61439 there.
inline V PackedDim16(V m) { return _mm_sub_epi16(m, _mm_srli_epi16(m, 4)); }

inline V SseMul16(V x, V y) {
    // All ones where x + y saturates to 65535, so one is added: 65535 x 0 gives 1 and 32768 x
    // 32768 gives 16385.
    const V full = _mm_cmpeq_epi16(_mm_adds_epu16(x, y), Ones());
    return _mm_sub_epi16(_mm_mulhi_epu16(x, y), full);
}

template <class F>
inline void Run16(std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n, F f) {
    // Sixteen samples a step in two eight-lane halves, loads before stores so r may be b; samples
    // past the last whole sixteen are not written.
    for (int i = 0; i + 16 <= n; i += 16) {
        const V b0 = Load(b + i), b1 = Load(b + i + 8);
        const V t0 = Load(t + i), t1 = Load(t + i + 8);
        Store(r + i, f(b0, t0));
        Store(r + i + 8, f(b1, t1));
    }
}

// Types 2 to 10 and 15; any other returns false and the caller copies the base. Type 9 ignores the
// flag; the complemented add is x + y - 65535 floored at zero, so 40000 and 30000 give 4465.
bool Reference16Run(int type, bool c, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t,
                    int n) {
    switch (type) {
    case 2: Run16(r, b, t, n, [c](V x, V y) { return c ? Screen16(y, x) : Mul16(y, x); }); return true;
    case 3: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(Mul16(Not(x), y)) : Mul16(x, Not(y)); }); return true;
    case 4: Run16(r, b, t, n, [c](V x, V y) { return c ? Mul16(y, x) : Screen16(y, x); }); return true;
    case 5: Run16(r, b, t, n, [c](V x, V y) { return c ? Min16(x, y) : Max16(x, y); }); return true;
    case 6: Run16(r, b, t, n, [c](V x, V y) { return c ? Max16(x, y) : Min16(x, y); }); return true;
    case 7: Run16(r, b, t, n, [c](V x, V y) { return c ? _mm_subs_epu16(x, Not(y)) : _mm_adds_epu16(x, y); }); return true;
    case 8: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(_mm_subs_epu16(y, x)) : _mm_subs_epu16(x, y); }); return true;
    case 9: Run16(r, b, t, n, [](V x, V y) { return MixByBase16(x, y); }); return true;
    case 10: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(Dim16(Mul16(Not(y), Not(x)))) : Dim16(Mul16(y, x)); }); return true;
    case 15: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(AbsDiff16(x, y)) : AbsDiff16(x, y); }); return true;
    default: return false;
    }
}

// With SSE products, SseMul16 serves the product shapes (type 2, and type 4 complemented) and the
// screen shapes, and type 3 only uncomplemented; the rest fall to the 13-bit forms. Type 15 is not
// routed here.
bool Packed16Run(int type, bool c, bool sse, std::uint16_t* r, const std::uint16_t* b,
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
    // Written on complements, the complemented add and subtract give the reference's values: ~(~x
    // +sat ~y) is x + y - 65535 floored at zero.
    case 7: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(_mm_adds_epu16(Not(x), Not(y))) : _mm_adds_epu16(x, y); }); return true;
    case 8: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(_mm_subs_epu16(Not(x), Not(y))) : _mm_subs_epu16(x, y); }); return true;
    case 9: Run16(r, b, t, n, [](V x, V y) { return PackedMix16(x, y); }); return true;
    case 10: Run16(r, b, t, n, [c](V x, V y) { return c ? Not(PackedDim16(PackedMul16(Not(y), Not(x)))) : PackedDim16(PackedMul16(y, x)); }); return true;
    default: return false;
    }
}

// ---- 8-bit lanes ----

// floor(v / 255) for v <= 65025, exactly the product table.
inline V Div255(V v) {
    // For v = 255 x 255 = 65025: 65025 + 254 + 1 = 65280, and >> 8 gives 255; v = 255 gives 1 and
    // v = 254 gives 0.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), _mm_set1_epi16(1)), 8);
}
inline V Mul8w(V x, V y) { return Div255(_mm_mullo_epi16(x, y)); }
inline V Not8w(V x) { return _mm_xor_si128(x, _mm_set1_epi16(255)); }
inline V Screen8w(V x, V y) { return Not8w(Mul8w(Not8w(x), Not8w(y))); }
// Maps 0..255 onto 0..256 (255 to 256, 128 to 129): PackedMul8w(255, 200) is 200, PackedMul8w(128,
// 128) is 16512 >> 8 = 64.
inline V Weight8w(V x) { return _mm_add_epi16(x, _mm_srli_epi16(x, 7)); }
inline V PackedMul8w(V a, V c) { return _mm_srli_epi16(_mm_mullo_epi16(Weight8w(a), c), 8); }
inline V MixWeighted8w(V m, V s, V b) {
    // The base's weight over 256 moves m toward s; a base of 0 leaves m.
    return _mm_add_epi16(m, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, m), Weight8w(b)), 8));
}
inline V Dim8w(V m) { return _mm_srli_epi16(_mm_mullo_epi16(m, _mm_set1_epi16(15)), 4); }
inline V PackedDim8w(V x, V y) {
    const V p = _mm_mullo_epi16(Weight8w(x), y);
    // The sixteenth comes off the weighted product before the shift: 256 x 255 = 65280, minus
    // 4080, >> 8 gives 239, as Dim8w gives for two full bytes.
    return _mm_srli_epi16(_mm_sub_epi16(p, _mm_srli_epi16(p, 4)), 8);
}

// Byte-wise operations.
template <class F>
inline void RunBytes(std::uint8_t* r, const std::uint8_t* b, const std::uint8_t* t, int n, F f) {
    for (int i = 0; i + 16 <= n; i += 16) Store(r + i, f(Load(b + i), Load(t + i)));
}

// Operations on bytes widened to 16-bit lanes.
template <class F>
inline void RunWide(std::uint8_t* r, const std::uint8_t* b, const std::uint8_t* t, int n, F f) {
    // Each eight-byte half is zero-extended to 16-bit lanes and packed back with unsigned
    // saturation, so f must leave each lane in 0..255; tails under sixteen are not written.
    const V z = _mm_setzero_si128();
    for (int i = 0; i + 16 <= n; i += 16) {
        const V bv = Load(b + i), tv = Load(t + i);
        const V lo = f(_mm_unpacklo_epi8(bv, z), _mm_unpacklo_epi8(tv, z));
        const V hi = f(_mm_unpackhi_epi8(bv, z), _mm_unpackhi_epi8(tv, z));
        Store(r + i, _mm_packus_epi16(lo, hi));
    }
}

inline V AbsDiff8(V a, V b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// Min, max and absolute difference need no widening and both forms share them, so packed and
// reference bytes agree for types 5, 6 and 15.
bool ByteRun(int type, bool c, std::uint8_t* r, const std::uint8_t* b, const std::uint8_t* t, int n) {
    switch (type) {
    case 5: RunBytes(r, b, t, n, [c](V x, V y) { return c ? _mm_min_epu8(x, y) : _mm_max_epu8(x, y); }); return true;
    case 6: RunBytes(r, b, t, n, [c](V x, V y) { return c ? _mm_max_epu8(x, y) : _mm_min_epu8(x, y); }); return true;
    case 15: RunBytes(r, b, t, n, [c](V x, V y) { return c ? Not(AbsDiff8(x, y)) : AbsDiff8(x, y); }); return true;
    default: return false;
    }
}

bool Reference8Run(int type, bool c, std::uint8_t* r, const std::uint8_t* b, const std::uint8_t* t, int n) {
    if (ByteRun(type, c, r, b, t, n)) return true;
    switch (type) {
    case 2: RunWide(r, b, t, n, [c](V x, V y) { return c ? Screen8w(x, y) : Mul8w(x, y); }); return true;
    case 3: RunWide(r, b, t, n, [c](V x, V y) { return c ? Not8w(Mul8w(Not8w(x), y)) : Mul8w(x, Not8w(y)); }); return true;
    case 4: RunWide(r, b, t, n, [c](V x, V y) { return c ? Mul8w(x, y) : Screen8w(x, y); }); return true;
    // The complemented add subtracts ~y with saturation: 200 and 100 give 45.
    case 7: RunBytes(r, b, t, n, [c](V x, V y) { return c ? _mm_subs_epu8(x, Not(y)) : _mm_adds_epu8(x, y); }); return true;
    case 8: RunBytes(r, b, t, n, [c](V x, V y) { return c ? Not(_mm_subs_epu8(y, x)) : _mm_subs_epu8(x, y); }); return true;
    case 9: RunWide(r, b, t, n, [](V x, V y) { return MixWeighted8w(Mul8w(x, y), Screen8w(x, y), x); }); return true;
    case 10: RunWide(r, b, t, n, [c](V x, V y) { return c ? Not8w(Dim8w(Mul8w(Not8w(x), Not8w(y)))) : Dim8w(Mul8w(x, y)); }); return true;
    default: return false;
    }
}

bool Packed8Run(int type, bool c, std::uint8_t* r, const std::uint8_t* b, const std::uint8_t* t, int n) {
    if (ByteRun(type, c, r, b, t, n)) return true;
    switch (type) {
    case 2: RunWide(r, b, t, n, [c](V x, V y) { return c ? Not8w(PackedMul8w(Not8w(y), Not8w(x))) : PackedMul8w(y, x); }); return true;
    case 3: RunWide(r, b, t, n, [c](V x, V y) { return c ? Not8w(PackedMul8w(y, Not8w(x))) : PackedMul8w(Not8w(y), x); }); return true;
    case 4: RunWide(r, b, t, n, [c](V x, V y) { return c ? PackedMul8w(y, x) : Not8w(PackedMul8w(Not8w(y), Not8w(x))); }); return true;
    case 7: RunBytes(r, b, t, n, [c](V x, V y) { return c ? Not(_mm_adds_epu8(Not(x), Not(y))) : _mm_adds_epu8(x, y); }); return true;
    case 8: RunBytes(r, b, t, n, [c](V x, V y) { return c ? Not(_mm_subs_epu8(Not(x), Not(y))) : _mm_subs_epu8(x, y); }); return true;
    case 9:
        RunWide(r, b, t, n, [](V x, V y) {
            return MixWeighted8w(PackedMul8w(y, x), Not8w(PackedMul8w(Not8w(y), Not8w(x))), x);
        });
        return true;
    case 10: RunWide(r, b, t, n, [c](V x, V y) { return c ? Not8w(PackedDim8w(Not8w(y), Not8w(x))) : PackedDim8w(y, x); }); return true;
    default: return false;
    }
}

}  // namespace

void BlendRun16(int type, bool complement, bool mmx, bool sse, std::uint16_t* r,
                const std::uint16_t* b, const std::uint16_t* t, int n) {
    // With AVX2 running only its form is tried: a type it does not take goes to the base copy, not
    // to SSE. Type 15 takes the reference shape.
    bool done = false;
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) done = BlendRun16Avx2(type, complement, mmx, sse, r, b, t, n);
    else
#endif
        done = (mmx && type != 15) ? Packed16Run(type, complement, sse, r, b, t, n)
                                   : Reference16Run(type, complement, r, b, t, n);
    // No kernel took the type, so the result is the base, copied unless r is b.
    if (!done && r != b)
        for (int i = 0; i < n; ++i) r[i] = b[i];
}

void BlendRun8(int type, bool complement, bool mmx, std::uint8_t* r, const std::uint8_t* b,
               const std::uint8_t* t, int n) {
    // Bytes have no AVX2 form; the choice and the base copy follow BlendRun16.
    const bool done = (mmx && type != 15) ? Packed8Run(type, complement, r, b, t, n)
                                          : Reference8Run(type, complement, r, b, t, n);
    if (!done && r != b)
        for (int i = 0; i < n; ++i) r[i] = b[i];
}

}  // namespace VQ

#endif
