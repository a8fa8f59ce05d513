// The 16-bit RGB whole-colour engine and its packed tile kernels. The packed
// kernels reproduce the arithmetic of the packed (and, where the SSE flag is
// set, SSE) instruction forms sample for sample; their low bits differ from
// the per-pixel reference, and both are kept.

#include <algorithm>
#include <cstring>

#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_record.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/sse_blend_kernels.h"
#include "engine/blend/whole_color_packed.h"
#include "engine/blend/whole_color_engine.h"
#include "engine/blend/whole_color_rgb.h"
#include "engine/blend/whole_color_types.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/packed_kernels.h"

namespace VQ {

namespace {

// Per-tile sample count; the scratch planes below are sized from it.
constexpr int kSamples16 = PixBlk16::kSamples;
constexpr int kBytes16 = PixBlk16::kBytes;
// The count passed to LerpToSourceMasked16 below.
constexpr int kGroups16 = kSamples16 / 8;

using Plane16 = std::uint16_t[kSamples16];

// Luminance of the top, then of the base.
void TwoLumas(std::uint16_t* topY, std::uint16_t* baseY, const std::uint16_t* r, const std::uint16_t* g,
              const std::uint16_t* b, const std::uint16_t* tr, const std::uint16_t* tg,
              const std::uint16_t* tb) {
    // Both planes come from the same LumaTile16 dispatch, so base and top luminance share the
    // arithmetic chosen by the current flags.
    LumaTile16(topY, tr, tg, tb);
    LumaTile16(baseY, r, g, b);
}

// Adapts the SSE kernel, which also takes a byte count, to the WholeColorTile16 signature so
// Kernel can return it.
void ColorSse(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
              const std::uint16_t* tg, const std::uint16_t* tb) {
    ColorTileSse16(r, g, b, tr, tg, tb, kBytes16);
}
void LuminositySse(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                   const std::uint16_t* tg, const std::uint16_t* tb) {
    LuminosityTileSse16(r, g, b, tr, tg, tb, kBytes16);
}

struct Traits16 {
    using Blk = PixBlk16;
    using Sample = std::uint16_t;

    static WholeColorPixel16 PixelOp(BlendType type) { return WholeColorPixelOp16(type); }

    // Returns null when neither SSE nor MMX is enabled, or for a type with no packed kernel;
    // BlendTile then runs the per-pixel operation over every sample. With the SSE flag, two type
    // codes go to the SSE adapters before the switch is consulted.
    static WholeColorTile16 Kernel(BlendType type) {
        const bool sse = VQGlobal::UseSSE();
        if (!VQGlobal::UseMMX() && !sse) return nullptr;
        if (sse && type == 1027) return &ColorSse;
        if (sse && type == 1028) return &LuminositySse;
        switch (type) {
        case kBlendHue: return &HueTile16;
        case kBlendSaturation: return &SaturationTile16;
        case kBlendColor: return &ColorTile16;
        case kBlendLuminosity: return &LuminosityTile16;
        case kBlendCappedAdd: return &CappedAddTile16;
        case kBlendCappedSubtract: return &CappedSubtractTile16;
        case kBlendMultiplyScreenMix: return &MultiplyScreenTile16;
        case kBlendAddSubtractMix: return &AddSubtractMixTile16;
        default: return nullptr;
        }
    }

    // Reached only with a non-null PixelOp, because BlendTile checks it first; rewrites the three
    // base values in place with the result.
    static void Uniform(BlendType type, std::uint16_t v[3], std::uint16_t tr, std::uint16_t tg,
                        std::uint16_t tb) {
        WholeColorPixelOp16(type)(v[0], v[1], v[2], tr, tg, tb);
    }

    static void Module(int index, const PixBlk16* const base[3], const PixBlk16* const top[3],
                       PixBlk16* const out[3], const void* data, std::int32_t length) {
        ModuleBlendRGB16(index, base, top, out, data, length);
    }
};

}  // namespace

void BlendColorRGB16(PixBlk16& outR, PixBlk16& outG, PixBlk16& outB, const PixBlk16& baseR,
                     const PixBlk16& baseG, const PixBlk16& baseB, const PixBlk16& topR,
                     const PixBlk16& topG, const PixBlk16& topB, BlendType type, int moduleIndex,
                     const void* moduleData, std::int32_t moduleLength) {
    // Collects the nine blocks into arrays; BlendTile copies the inputs before writing, which
    // covers an output that is also an input.
    PixBlk16* const out[3] = {&outR, &outG, &outB};
    const PixBlk16* const base[3] = {&baseR, &baseG, &baseB};
    const PixBlk16* const top[3] = {&topR, &topG, &topB};
    WholeColorEngine::BlendTile<Traits16>(out, base, top, type, moduleIndex, moduleData, moduleLength);
}

// The SSE flag takes precedence over MMX; only with neither flag does the per-pixel MixLuma run,
// whose low bits can differ from the packed forms.
void LumaTile16(std::uint16_t* dest, const std::uint16_t* r, const std::uint16_t* g,
                const std::uint16_t* b) {
    if (VQGlobal::UseSSE()) {
        LumaTileSse16(dest, r, g, b, kBytes16);
    } else if (VQGlobal::UseMMX()) {
        WholeColorPacked::Luma16(dest, r, g, b);
    } else {
        for (int i = 0; i < kSamples16; ++i)
            dest[i] = static_cast<std::uint16_t>(WholeColorArith::MixLuma(r[i], g[i], b[i]));
    }
}

// Bitwise NOT is 65535 - x for 16-bit samples, so applying it twice restores a plane;
// CappedSubtractTile16 relies on that.
void ComplementPlanes16(std::uint16_t* a, std::uint16_t* b, std::uint16_t* c) {
    for (int i = 0; i < kSamples16; ++i) {
        a[i] = static_cast<std::uint16_t>(~a[i]);
        b[i] = static_cast<std::uint16_t>(~b[i]);
        c[i] = static_cast<std::uint16_t>(~c[i]);
    }
}

void HueTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
               const std::uint16_t* tg, const std::uint16_t* tb) {
    // Both luminance planes are filled before the per-pixel loop rewrites r, g and b, so every
    // pixel sees the base's original luminance.
    alignas(32) Plane16 topY, baseY;
    TwoLumas(topY, baseY, r, g, b, tr, tg, tb);
    for (int i = 0; i < kSamples16; ++i) WholeColorArith::Hue16(r[i], g[i], b[i], tr[i], tb[i], baseY[i], topY[i]);
}

void SaturationTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                      const std::uint16_t* tg, const std::uint16_t* tb) {
    alignas(32) Plane16 topY, baseY;
    TwoLumas(topY, baseY, r, g, b, tr, tg, tb);
    for (int i = 0; i < kSamples16; ++i)
        WholeColorArith::Saturation16(r[i], g[i], b[i], tr[i], tb[i], baseY[i], topY[i]);
}

// Luminance of the base, chroma of the top, at half precision.
void ColorTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                 const std::uint16_t* tg, const std::uint16_t* tb) {
    // baseY is taken before RebuildHalf16 overwrites the base planes; the top planes give the
    // chroma, measured about the top's luminance.
    alignas(32) Plane16 topY, baseY;
    TwoLumas(topY, baseY, r, g, b, tr, tg, tb);
    WholeColorPacked::RebuildHalf16(r, g, b, baseY, tr, tb, topY);
}

// Luminance of the top, chroma of the base, at half precision.
void LuminosityTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                      const std::uint16_t* tg, const std::uint16_t* tb) {
    alignas(32) Plane16 topY, baseY;
    TwoLumas(topY, baseY, r, g, b, tr, tg, tb);
    // The base planes are both the chroma input and the output: RebuildHalf16 reads each pixel's r
    // and b before writing them, and baseY was computed before any write.
    WholeColorPacked::RebuildHalf16(r, g, b, topY, r, b, baseY);
}

// On halved samples: base + 2 min(top / 2, max of the halved base), saturated.
void CappedAddTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                     const std::uint16_t* tg, const std::uint16_t* tb) {
    // SSE kernel when the flag is set; otherwise the packed loop, which is the SSE2 twin on x86
    // and the portable form elsewhere.
    if (VQGlobal::UseSSE()) {
        CappedAddTileSse16(r, g, b, tr, tg, tb, kBytes16);
        return;
    }
    WholeColorPacked::CappedAdd16(r, g, b, tr, tg, tb);
}

// The capped add on complements of both operands.
void CappedSubtractTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b,
                          const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb) {
    // The top planes are const and must stay unchanged, so their complements go into scratch
    // planes.
    alignas(32) Plane16 cr, cg, cb;
    std::memcpy(cr, tr, kBytes16);
    std::memcpy(cg, tg, kBytes16);
    std::memcpy(cb, tb, kBytes16);
    ComplementPlanes16(cr, cg, cb);
    // Complementing the base, adding and complementing back gives ~(~base + capped ~top), so each
    // result sample can only stay or fall.
    ComplementPlanes16(r, g, b);
    CappedAddTile16(r, g, b, cr, cg, cb);
    ComplementPlanes16(r, g, b);
}

// Multiply mixed toward screen by the top's luminance.
void MultiplyScreenTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b,
                          const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb) {
    if (VQGlobal::UseSSE()) {
        MultiplyScreenTileSse16(r, g, b, tr, tg, tb, kBytes16);
        return;
    }
    // Every multiply and screen plane is computed from the untouched base before the second loop
    // copies anything back into it.
    alignas(32) Plane16 luma, mul[3], screen[3];
    LumaTile16(luma, tr, tg, tb);
    std::uint16_t* base[3] = {r, g, b};
    const std::uint16_t* top[3] = {tr, tg, tb};
    for (int c = 0; c < 3; ++c) {
        BlendRun16(kBlendMultiply, false, true, false, mul[c], base[c], top[c], kSamples16);
        BlendRun16(kBlendScreen, false, true, false, screen[c], base[c], top[c], kSamples16);
    }
    for (int c = 0; c < 3; ++c) {
        LerpToSourceMasked16(mul[c], screen[c], luma, kGroups16);
        std::memcpy(base[c], mul[c], kBytes16);
    }
}

// Capped add mixed toward capped subtract by the top's luminance.
void AddSubtractMixTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b,
                          const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb) {
    // The base is copied into sub before CappedAddTile16 rewrites r, g and b in place; in the
    // other order the capped subtract would receive an already-added base.
    alignas(32) Plane16 luma, sub[3];
    LumaTile16(luma, tr, tg, tb);
    std::memcpy(sub[0], r, kBytes16);
    std::memcpy(sub[1], g, kBytes16);
    std::memcpy(sub[2], b, kBytes16);
    CappedAddTile16(r, g, b, tr, tg, tb);
    CappedSubtractTile16(sub[0], sub[1], sub[2], tr, tg, tb);
    LerpToSourceMasked16(r, sub[0], luma, kGroups16);
    LerpToSourceMasked16(g, sub[1], luma, kGroups16);
    LerpToSourceMasked16(b, sub[2], luma, kGroups16);
}

}  // namespace VQ
