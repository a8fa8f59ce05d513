// The 8-bit RGB whole-colour engine and its packed tile kernels. There is
// no SSE form at 8 bits: the packed kernels run whenever the MMX flag is set.

#include <algorithm>
#include <cstring>

#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_record.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/whole_color_engine.h"
#include "engine/blend/whole_color_packed.h"
#include "engine/blend/whole_color_rgb.h"
#include "engine/blend/whole_color_types.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/packed_kernels.h"

namespace VQ {

namespace {

// Blends three 8-bit RGB planes by a whole-colour type, handing them to
// WholeColorEngine::BlendTile through Traits8. Traits8 supplies the per-pixel reference op, an
// optional packed tile kernel, a 16-bit evaluator for uniform blocks and the module hook. The tile
// kernels below work in place on the base planes r, g, b, read the top planes only, and keep luma
// and intermediate results in stack scratch planes. Hue, colour and luminosity split each pixel
// into luma and chroma, capped subtract reuses capped add on complemented planes, and the two
// mixes combine two results per sample by the top's luma.
constexpr int kSamples8 = PixBlk8::kSamples;
constexpr int kBytes8 = PixBlk8::kBytes;
constexpr int kGroups8 = kSamples8 / 8;

using Plane8 = std::uint8_t[kSamples8];

std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Luminance y with the chroma (cr, cb); green from 65/128 and 23/128 of the
// chroma, rounded down as the arithmetic word shifts do.
void Rebuild(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, int y, int cr, int cb) {
    r = ClampByte(y + cr);
    b = ClampByte(y + cb);
    // The right shifts of negative products round toward minus infinity: cr = −1, cb = 0 gives
    // (−65) >> 7 = −1, so g rises by one where a truncating division would leave it at y.
    g = ClampByte(y - (((65 * cr) >> 7) + ((23 * cb) >> 7)));
}

struct Traits8 {
    using Blk = PixBlk8;
    using Sample = std::uint8_t;

    static WholeColorPixel8 PixelOp(BlendType type) { return WholeColorPixelOp8(type); }

    // Types 1024 and 1026 have no packed kernel.
    static WholeColorTile8 Kernel(BlendType type) {
        // Without the MMX flag every type gets nullptr and the engine uses PixelOp instead;
        // unlisted types, including 1024 and 1026, also get nullptr.
        if (!VQGlobal::UseMMX()) return nullptr;
        switch (type) {
        case kBlendHue: return &HueTile8;
        case kBlendColor: return &ColorTile8;
        case kBlendLuminosity: return &LuminosityTile8;
        case kBlendCappedAdd: return &CappedAddTile8;
        case kBlendCappedSubtract: return &CappedSubtractTile8;
        case kBlendMultiplyScreenMix: return &MultiplyScreenTile8;
        case kBlendAddSubtractMix: return &AddSubtractMixTile8;
        default: return nullptr;
        }
    }

    // Six uniform blocks are evaluated at 16 bits on their stored values
    // (byte x 257); the outputs keep the high byte.
    static void Uniform(BlendType type, std::uint16_t v[3], std::uint16_t tr, std::uint16_t tg,
                        std::uint16_t tb) {
        // v is updated in place by the 16-bit per-pixel op of the same type, even though the
        // planes are 8-bit.
        WholeColorPixelOp16(type)(v[0], v[1], v[2], tr, tg, tb);
    }

    static void Module(int index, const PixBlk8* const base[3], const PixBlk8* const top[3],
                       PixBlk8* const out[3], const void* data, std::int32_t length) {
        ModuleBlendRGB8(index, base, top, out, data, length);
    }
};

}  // namespace

void BlendColorRGB8(PixBlk8& outR, PixBlk8& outG, PixBlk8& outB, const PixBlk8& baseR,
                    const PixBlk8& baseG, const PixBlk8& baseB, const PixBlk8& topR,
                    const PixBlk8& topG, const PixBlk8& topB, BlendType type, int moduleIndex,
                    const void* moduleData, std::int32_t moduleLength) {
    // The engine takes channels as arrays, so the nine references are regrouped into out, base and
    // top triples; out may alias base, which the in-place test relies on.
    PixBlk8* const out[3] = {&outR, &outG, &outB};
    const PixBlk8* const base[3] = {&baseR, &baseG, &baseB};
    const PixBlk8* const top[3] = {&topR, &topG, &topB};
    WholeColorEngine::BlendTile<Traits8>(out, base, top, type, moduleIndex, moduleData, moduleLength);
}

void LumaTile8(std::uint8_t* dest, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b) {
    WholeColorPacked::Luma8(dest, r, g, b);
}

void ComplementPlanes8(std::uint8_t* a, std::uint8_t* b, std::uint8_t* c) {
    // ~ on a byte gives 255 − x, e.g. 200 becomes 55.
    for (int i = 0; i < kSamples8; ++i) {
        a[i] = static_cast<std::uint8_t>(~a[i]);
        b[i] = static_cast<std::uint8_t>(~b[i]);
        c[i] = static_cast<std::uint8_t>(~c[i]);
    }
}

void HueTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
              const std::uint8_t* tg, const std::uint8_t* tb) {
    // Both lumas are taken before the loop writes r, g, b, so each sample's hue uses the luma of
    // the unmodified base pixel; only top red and blue are passed, since chroma is measured on
    // those two channels.
    alignas(32) Plane8 topY, baseY;
    LumaTile8(topY, tr, tg, tb);
    LumaTile8(baseY, r, g, b);
    for (int i = 0; i < kSamples8; ++i) WholeColorArith::Hue8(r[i], g[i], b[i], tr[i], tb[i], baseY[i], topY[i]);
}

void ColorTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                const std::uint8_t* tg, const std::uint8_t* tb) {
    alignas(32) Plane8 topY, baseY;
    LumaTile8(topY, tr, tg, tb);
    LumaTile8(baseY, r, g, b);
    // Base luma with the top's chroma: a top sample with red 200, blue 50 and topY 120 gives cr =
    // 80 and cb = −70, rebuilt around baseY.
    for (int i = 0; i < kSamples8; ++i) Rebuild(r[i], g[i], b[i], baseY[i], tr[i] - topY[i], tb[i] - topY[i]);
}

void LuminosityTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                     const std::uint8_t* tg, const std::uint8_t* tb) {
    alignas(32) Plane8 topY, baseY;
    LumaTile8(topY, tr, tg, tb);
    LumaTile8(baseY, r, g, b);
    // The reverse of ColorTile8: the top's luma carries the base chroma, and r[i] − baseY[i] is
    // computed before Rebuild overwrites r.
    for (int i = 0; i < kSamples8; ++i) Rebuild(r[i], g[i], b[i], topY[i], r[i] - baseY[i], b[i] - baseY[i]);
}

// Exactly the reference at 8 bits.
void CappedAddTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                    const std::uint8_t* tg, const std::uint8_t* tb) {
    WholeColorPacked::CappedAdd8(r, g, b, tr, tg, tb);
}

void CappedSubtractTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                         const std::uint8_t* tg, const std::uint8_t* tb) {
    // The top planes are const, so they are complemented in scratch copies while the base is
    // complemented in place. Base (200, 100, 50) with top red 180 gives complements 55, 155, 205,
    // cap 205, 55 + min(75, 205) = 130, complemented back to 125 = 200 − 75.
    alignas(32) Plane8 cr, cg, cb;
    std::memcpy(cr, tr, kBytes8);
    std::memcpy(cg, tg, kBytes8);
    std::memcpy(cb, tb, kBytes8);
    ComplementPlanes8(cr, cg, cb);
    ComplementPlanes8(r, g, b);
    CappedAddTile8(r, g, b, cr, cg, cb);
    ComplementPlanes8(r, g, b);
}

void MultiplyScreenTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                         const std::uint8_t* tg, const std::uint8_t* tb) {
    alignas(32) Plane8 luma, mul[3], screen[3];
    // Both runs for a channel read the untouched base before the second loop writes anything;
    // results stay in scratch until mixed and copied back.
    LumaTile8(luma, tr, tg, tb);
    std::uint8_t* base[3] = {r, g, b};
    const std::uint8_t* top[3] = {tr, tg, tb};
    for (int c = 0; c < 3; ++c) {
        BlendRun8(kBlendMultiply, false, true, mul[c], base[c], top[c], kSamples8);
        BlendRun8(kBlendScreen, false, true, screen[c], base[c], top[c], kSamples8);
    }
    for (int c = 0; c < 3; ++c) {
        // Mixes mul with screen per sample by the top luma plane, working in kGroups8 groups of
        // eight samples.
        LerpToSourceMasked8(mul[c], screen[c], luma, kGroups8);
        std::memcpy(base[c], mul[c], kBytes8);
    }
}

void AddSubtractMixTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                         const std::uint8_t* tg, const std::uint8_t* tb) {
    alignas(32) Plane8 luma, sub[3];
    LumaTile8(luma, tr, tg, tb);
    // The base is saved before CappedAddTile8 overwrites r, g, b; the copy becomes the
    // capped-subtract result, and each channel then mixes add and subtract by the top luma.
    std::memcpy(sub[0], r, kBytes8);
    std::memcpy(sub[1], g, kBytes8);
    std::memcpy(sub[2], b, kBytes8);
    CappedAddTile8(r, g, b, tr, tg, tb);
    CappedSubtractTile8(sub[0], sub[1], sub[2], tr, tg, tb);
    LerpToSourceMasked8(r, sub[0], luma, kGroups8);
    LerpToSourceMasked8(g, sub[1], luma, kGroups8);
    LerpToSourceMasked8(b, sub[2], luma, kGroups8);
}

}  // namespace VQ
