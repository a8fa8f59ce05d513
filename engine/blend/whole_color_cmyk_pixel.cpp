// Per-pixel reference rules of the whole-colour types on ink samples, and
// the scalar kernels that apply them to a tile.

#include <algorithm>

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_record.h"
#include "engine/blend/whole_color_cmyk.h"
#include "engine/blend/whole_color_types.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

constexpr int kPixelSamples = 4096;

struct Ink16 {
    using S = std::uint16_t;
    static constexpr int kMax = 65535;
    static constexpr int kMixShift = 16;
    static WholeColorPixel16 Rgb(BlendType type) { return WholeColorPixelOp16(type); }
    static int Mul(int a, int b) { return static_cast<int>(BlendArith::Mul16(a, b)); }
    static int Weight(S c, S m, S y, S k) {
        const int w = CmykMixWeight16(c, m, y, k);
        return w + (w >> 15);
    }
};

struct Ink8 {
    using S = std::uint8_t;
    static constexpr int kMax = 255;
    static constexpr int kMixShift = 8;
    static WholeColorPixel8 Rgb(BlendType type) { return WholeColorPixelOp8(type); }
    static int Mul(int a, int b) { return VQGlobal::multiplyTable[a * 256 + b]; }
    static int Weight(S c, S m, S y, S k) {
        const int w = CmykMixWeight8(c, m, y, k);
        return w + (w >> 7);
    }
};

template <class D>
struct CmykOps {
    using S = typename D::S;

    static S Mix(int x, int y, int w) {
        return static_cast<S>(x + ((static_cast<long long>(y - x) * w) >> D::kMixShift));
    }
    static S Screen(int x, int y) { return static_cast<S>(D::kMax - D::Mul(D::kMax - x, D::kMax - y)); }
    static S Complement(S v) { return static_cast<S>(D::kMax - v); }

    // Where the top has no more ink than the base the channel fills up; the
    // black inks add.
    static void Subtract(S& c, S& m, S& y, S& k, S tc, S tm, S ty, S tk) {
        auto one = [](S& x, S t) { x = static_cast<S>(D::kMax - std::max(0, t - x)); };
        one(c, tc), one(m, tm), one(y, ty);
        k = static_cast<S>(std::min(k + tk, D::kMax));
    }

    // An RGB rule on the ink triples as they stand.
    template <BlendType kType>
    static void OnInk(S& c, S& m, S& y, S&, S tc, S tm, S ty, S) {
        D::Rgb(kType)(c, m, y, tc, tm, ty);
    }

    // An RGB rule on the light triples, complemented back.
    template <BlendType kType>
    static void OnLight(S& c, S& m, S& y, S&, S tc, S tm, S ty, S) {
        c = Complement(c), m = Complement(m), y = Complement(y);
        D::Rgb(kType)(c, m, y, Complement(tc), Complement(tm), Complement(ty));
        c = Complement(c), m = Complement(m), y = Complement(y);
    }

    static void Luminosity(S& c, S& m, S& y, S& k, S tc, S tm, S ty, S tk) {
        OnLight<1028>(c, m, y, k, tc, tm, ty, tk);
        k = tk;
    }

    // Light tops multiply the inks (lighter), dark tops screen them.
    static void MultiplyScreen(S& c, S& m, S& y, S& k, S tc, S tm, S ty, S tk) {
        const int w = D::Weight(tc, tm, ty, tk);
        auto one = [w](S& x, S t) { x = Mix(Screen(x, t), D::Mul(x, t), w); };
        one(c, tc), one(m, tm), one(y, ty), one(k, tk);
    }

    static void AddSubtractMix(S& c, S& m, S& y, S&, S tc, S tm, S ty, S tk) {
        const int w = D::Weight(tc, tm, ty, tk);
        S ac = c, am = m, ay = y;
        D::Rgb(1030)(ac, am, ay, tc, tm, ty);  // capped subtract of the inks
        D::Rgb(1029)(c, m, y, tc, tm, ty);     // capped add of the inks
        c = Mix(ac, c, w), m = Mix(am, m, w), y = Mix(ay, y, w);
    }

    using Op = void (*)(S&, S&, S&, S&, S, S, S, S);
    static Op Of(BlendType type) {
        // 1029 and 1030 exchange the RGB routines: on ink the capped subtract
        // is what the capped add is on light.
        static constexpr Op kOps[] = {
            &Subtract,   &OnInk<1025>,   &OnInk<1026>,    &OnLight<1027>,  &Luminosity,
            &OnInk<1030>, &OnInk<1029>, &MultiplyScreen, &AddSubtractMix,
        };
        if (type < kBlendFirstWholeColor || type > kBlendLastWholeColor) return nullptr;
        return kOps[type - kBlendFirstWholeColor];
    }

    static void Kernel(Op op, S* const out[4], const S* const top[4]) {
        S* const c = out[0];
        S* const m = out[1];
        S* const y = out[2];
        S* const k = out[3];
        for (int i = 0; i < kPixelSamples; i += 4) {
            for (int j = i; j < i + 4; ++j) op(c[j], m[j], y[j], k[j], top[0][j], top[1][j], top[2][j], top[3][j]);
        }
    }
};

}  // namespace

void PixelCmykSubtract16(std::uint16_t& c, std::uint16_t& m, std::uint16_t& y, std::uint16_t& k,
                         std::uint16_t tc, std::uint16_t tm, std::uint16_t ty, std::uint16_t tk) {
    CmykOps<Ink16>::Subtract(c, m, y, k, tc, tm, ty, tk);
}

int CmykMixWeight16(int tc, int tm, int ty, int tk) {
    const int w = 65535 - (76 * tc + 151 * tm + 29 * ty) / 256 - static_cast<int>(BlendArith::Mul16(tk, tk));
    return std::max(w, 0);
}

int CmykMixWeight8(int tc, int tm, int ty, int tk) {
    const int light = (76 * (255 - tc) + 151 * (255 - tm) + 29 * (255 - ty)) / 256;
    const int half = tk / 2;
    return std::max(light - half * half / 64, 0);
}

CmykPixel16 CmykPixelOp16(BlendType type) { return CmykOps<Ink16>::Of(type); }
CmykPixel8 CmykPixelOp8(BlendType type) { return CmykOps<Ink8>::Of(type); }

void CmykKernel16(CmykPixel16 op, std::uint16_t* const out[4], const std::uint16_t* const top[4]) {
    CmykOps<Ink16>::Kernel(op, out, top);
}
void CmykKernel8(CmykPixel8 op, std::uint8_t* const out[4], const std::uint8_t* const top[4]) {
    CmykOps<Ink8>::Kernel(op, out, top);
}

}  // namespace VQ
