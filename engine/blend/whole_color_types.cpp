/*
 * Defines the per-pixel reference ops for the nine whole-colour blend types at 16 and 8 bits,
 * written once in Ops<D> over a depth struct that supplies the sample type, maximum, multiply,
 * chroma magnitude and mix weight. A macro turns each op into an exported function with one
 * six-argument signature, and WholeColorPixelOp16/8 pick one by type from a table, or nullptr
 * outside the whole-colour range. WholeColorArith exposes the luma formulas and the hue and
 * saturation helpers that tile kernels call per sample with lumas computed beforehand. Each op
 * works in place on the base r, g, b and reads the top channels by value.
 */
#include "engine/blend/whole_color_types.h"

#include <algorithm>

#include "engine/blend/blend_arith.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// What differs between the two depths.
struct WholeDepth16 {
    using Sample = std::uint16_t;
    static constexpr int kMax = 65535;
    static constexpr int kMixShift = 16;
    static int Magnitude(int cr, int cb) { return Magnitude16(cr, cb); }
    static int Mul(int a, int b) { return static_cast<int>(BlendArith::Mul16(a, b)); }
    // Adds the top bit back, so full scale becomes 65535 + 1 = 65536 and 0 stays 0; Mix(x, y,
    // 65536) then equals y exactly.
    static int Weight(int l) { return l + (l >> 15); }
};

struct WholeDepth8 {
    using Sample = std::uint8_t;
    static constexpr int kMax = 255;
    static constexpr int kMixShift = 8;
    static int Magnitude(int cr, int cb) { return Magnitude8(cr, cb); }
    // Table lookup at a × 256 + b, so both factors must lie in 0..255.
    static int Mul(int a, int b) { return VQGlobal::multiplyTable[a * 256 + b]; }
    // 255 + 1 = 256, so a full 8-bit luma also selects y exactly in Mix.
    static int Weight(int l) { return l + (l >> 7); }
};

template <class D>
struct Ops {
    using S = typename D::Sample;

    // Clamps in long long, so sums of samples and scaled chroma reach 0..kMax without int
    // overflow.
    static S Clamp(long long v) { return static_cast<S>(std::clamp<long long>(v, 0, D::kMax)); }

    static void FromYcc(S& r, S& g, S& b, long long y, long long cr, long long cb) {
        r = Clamp(y + cr);
        b = Clamp(y + cb);
        // With truncation, cr = −1 and cb = 0 give −8330 / 16384 = 0 and leave g at y, while the
        // shifts in the 8-bit tile Rebuild give −1 and raise g by one.
        g = Clamp(y - (8330 * cr + 3054 * cb) / 16384);  // truncates toward zero
    }

    // trunc(c * 16384 / k), 0 without a magnitude.
    static long long Direction(int c, int k) { return k == 0 ? 0 : c * 16384LL / k; }

    // Luminance y of the base, chroma direction of one colour, magnitude of the other.
    static void Rebuild(S& r, S& g, S& b, int y, int dirR, int dirB, int dirK, int magnitude) {
        // The direction is scaled to length 16384, then multiplied by the other magnitude and
        // scaled back: direction (30, 40) with k = 50 gives 9830 and 13107, and magnitude 100
        // turns these into 59 and 79 after truncation.
        const long long ur = Direction(dirR, dirK), ub = Direction(dirB, dirK);
        FromYcc(r, g, b, y, magnitude * ur / 16384, magnitude * ub / 16384);
    }

    static void Hue(S& r, S& g, S& b, S tr, S tb, int y1, int y2) {
        const int cr1 = r - y1, cb1 = b - y1, cr2 = tr - y2, cb2 = tb - y2;
        // Keeps the base luma and chroma magnitude but takes the top's direction; a top with zero
        // chroma gives direction 0 whatever its magnitude value, so the base turns grey at its own
        // luma.
        Rebuild(r, g, b, y1, cr2, cb2, D::Magnitude(cr2, cb2), D::Magnitude(cr1, cb1));
    }

    static void Saturation(S& r, S& g, S& b, S tr, S tb, int y1, int y2) {
        const int cr1 = r - y1, cb1 = b - y1, cr2 = tr - y2, cb2 = tb - y2;
        // Swaps the roles: the base direction with the top's magnitude.
        Rebuild(r, g, b, y1, cr1, cb1, D::Magnitude(cr1, cb1), D::Magnitude(cr2, cb2));
    }

    static void Gray(S& r, S& g, S& b, S tr, S tg, S tb) {
        // Weights 2, 3, 1 sum to 6, so white stays at kMax; only the top is read.
        r = g = b = static_cast<S>((2 * tr + 3 * tg + tb) / 6);
    }
    static void HueRef(S& r, S& g, S& b, S tr, S tg, S tb) {
        // Both depths use Luma16's Q14 weights, which carry no depth constant and so apply to byte
        // samples unchanged.
        Hue(r, g, b, tr, tb, WholeColorArith::Luma16(r, g, b), WholeColorArith::Luma16(tr, tg, tb));
    }
    static void SaturationRef(S& r, S& g, S& b, S tr, S tg, S tb) {
        Saturation(r, g, b, tr, tb, WholeColorArith::Luma16(r, g, b),
                   WholeColorArith::Luma16(tr, tg, tb));
    }
    static void Color(S& r, S& g, S& b, S tr, S tg, S tb) {
        const int y1 = WholeColorArith::Luma16(r, g, b), y2 = WholeColorArith::Luma16(tr, tg, tb);
        FromYcc(r, g, b, y1, tr - y2, tb - y2);
    }
    static void Luminosity(S& r, S& g, S& b, S tr, S tg, S tb) {
        const int y1 = WholeColorArith::Luma16(r, g, b), y2 = WholeColorArith::Luma16(tr, tg, tb);
        FromYcc(r, g, b, y2, r - y1, b - y1);
    }
    // Each top channel limited to the brightest base channel.
    static void CappedAdd(S& r, S& g, S& b, S tr, S tg, S tb) {
        // Base (100, 40, 10) with top red 200: the cap is 100, so red becomes 200; no channel
        // gains more than the brightest base value.
        const int m = std::max({r, g, b});
        r = Clamp(r + std::min<int>(tr, m));
        g = Clamp(g + std::min<int>(tg, m));
        b = Clamp(b + std::min<int>(tb, m));
    }
    // The capped add on complements.
    static void CappedSubtract(S& r, S& g, S& b, S tr, S tg, S tb) {
        // The same as CappedAdd on kMax − x: the cap is kMax minus the darkest base channel, and
        // no channel loses more than it.
        const int cap = D::kMax - std::min({r, g, b});
        r = Clamp(r - std::min(D::kMax - tr, cap));
        g = Clamp(g - std::min(D::kMax - tg, cap));
        b = Clamp(b - std::min(D::kMax - tb, cap));
    }
    static S Mix(int x, int y, int w) {
        // Shifting a negative product rounds down: x = 100, y = 99, w = 128 at 8 bits gives (−128)
        // >> 8 = −1 and so 99, where truncation would keep 100.
        return static_cast<S>(x + ((static_cast<long long>(y - x) * w) >> D::kMixShift));
    }
    static S Screen(int x, int y) { return static_cast<S>(D::kMax - D::Mul(D::kMax - x, D::kMax - y)); }
    static void MultiplyScreen(S& r, S& g, S& b, S tr, S tg, S tb) {
        // The top's MixLuma sets the weight: a dark top stays near multiply, a bright one moves
        // toward screen.
        const int w = D::Weight(WholeColorArith::MixLuma(tr, tg, tb));
        r = Mix(D::Mul(r, tr), Screen(r, tr), w);
        g = Mix(D::Mul(g, tg), Screen(g, tg), w);
        b = Mix(D::Mul(b, tb), Screen(b, tb), w);
    }
    static void AddSubtractMix(S& r, S& g, S& b, S tr, S tg, S tb) {
        const int w = D::Weight(WholeColorArith::MixLuma(tr, tg, tb));
        // The add needs the original base, so it runs on copies before the subtract overwrites r,
        // g, b; w = 0 keeps the add result, a full weight the subtract result.
        S ar = r, ag = g, ab = b;
        CappedAdd(ar, ag, ab, tr, tg, tb);
        CappedSubtract(r, g, b, tr, tg, tb);
        r = Mix(ar, r, w);
        g = Mix(ag, g, w);
        b = Mix(ab, b, w);
    }
};

using Ops16 = Ops<WholeDepth16>;
using Ops8 = Ops<WholeDepth8>;

}  // namespace

namespace WholeColorArith {

// Q14 weights summing to 16384, so grey maps to itself, e.g. (32768, 32768, 32768) gives 32768.
int Luma16(int r, int g, int b) { return (4915 * r + 9666 * g + 1803 * b) >> 14; }

// Weights sum to 256, so equal channels map to themselves at either depth.
int MixLuma(int r, int g, int b) { return (76 * r + 151 * g + 29 * b) >> 8; }

int PackedLuma16(int r, int g, int b) {
    auto part = [](int x, int k) {
        // Halved samples times Q16 weights summing to 32768, then ×4 plus t >> 12 to restore the
        // scale; white gives parts 19657, 38666 and 7208, 65531 in all, and min caps any sum at
        // 65535.
        const int t = ((x >> 1) * k) >> 16;
        return 4 * t + (t >> 12);
    };
    return std::min(part(r, 9830) + part(g, 19333) + part(b, 3605), 65535);
}

void Hue16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr, std::uint16_t tb,
           int baseY, int topY) {
    // The caller supplies both lumas, so a tile kernel can compute them a whole plane at a time.
    Ops16::Hue(r, g, b, tr, tb, baseY, topY);
}
void Saturation16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                  std::uint16_t tb, int baseY, int topY) {
    Ops16::Saturation(r, g, b, tr, tb, baseY, topY);
}
void Hue8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr, std::uint8_t tb,
          int baseY, int topY) {
    Ops8::Hue(r, g, b, tr, tb, baseY, topY);
}
void Saturation8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr, std::uint8_t tb,
                 int baseY, int topY) {
    Ops8::Saturation(r, g, b, tr, tb, baseY, topY);
}

}  // namespace WholeColorArith

// Each generated function forwards to Ops<Depth>::Op, giving every op the same signature so the
// tables below hold plain function pointers.
#define VQ_WHOLE_COLOR_OP(Name, Op, Depth, S)                                                 \
    void Name(S& r, S& g, S& b, S tr, S tg, S tb) { Ops<Depth>::Op(r, g, b, tr, tg, tb); }

VQ_WHOLE_COLOR_OP(PixelGray16, Gray, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelHue16, HueRef, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelSaturation16, SaturationRef, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelColor16, Color, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelLuminosity16, Luminosity, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelCappedAdd16, CappedAdd, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelCappedSubtract16, CappedSubtract, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelMultiplyScreen16, MultiplyScreen, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelAddSubtractMix16, AddSubtractMix, WholeDepth16, std::uint16_t)
VQ_WHOLE_COLOR_OP(PixelGray8, Gray, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelHue8, HueRef, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelSaturation8, SaturationRef, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelColor8, Color, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelLuminosity8, Luminosity, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelCappedAdd8, CappedAdd, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelCappedSubtract8, CappedSubtract, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelMultiplyScreen8, MultiplyScreen, WholeDepth8, std::uint8_t)
VQ_WHOLE_COLOR_OP(PixelAddSubtractMix8, AddSubtractMix, WholeDepth8, std::uint8_t)

#undef VQ_WHOLE_COLOR_OP

WholeColorPixel16 WholeColorPixelOp16(BlendType type) {
    // The order must follow the type numbering from kBlendFirstWholeColor: gray, hue, saturation,
    // colour, luminosity, capped add, capped subtract, multiply-screen, add-subtract mix.
    static constexpr WholeColorPixel16 kOps[] = {
        &PixelGray16,     &PixelHue16,            &PixelSaturation16,
        &PixelColor16,    &PixelLuminosity16,     &PixelCappedAdd16,
        &PixelCappedSubtract16, &PixelMultiplyScreen16, &PixelAddSubtractMix16,
    };
    // Any type outside the range, negative or large, gives nullptr, which the tests expect to
    // leave the base.
    if (type < kBlendFirstWholeColor || type > kBlendLastWholeColor) return nullptr;
    return kOps[type - kBlendFirstWholeColor];
}

WholeColorPixel8 WholeColorPixelOp8(BlendType type) {
    // Same order as the 16-bit table; the two must change together.
    static constexpr WholeColorPixel8 kOps[] = {
        &PixelGray8,     &PixelHue8,            &PixelSaturation8,
        &PixelColor8,    &PixelLuminosity8,     &PixelCappedAdd8,
        &PixelCappedSubtract8, &PixelMultiplyScreen8, &PixelAddSubtractMix8,
    };
    if (type < kBlendFirstWholeColor || type > kBlendLastWholeColor) return nullptr;
    return kOps[type - kBlendFirstWholeColor];
}

}  // namespace VQ
