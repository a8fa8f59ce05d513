// The CMYK whole-colour engines and their packed tile kernels. The packed
// kernels run the RGB tile kernels on the ink or light triples and use the
// packed luminance for the mixing weight, so their low bits differ from the
// reference rules; both are kept.

#include "engine/blend/whole_color_cmyk.h"

#include <cstring>

#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_record.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/whole_color_packed.h"
#include "engine/blend/whole_color_rgb.h"
#include "engine/blend/whole_color_types.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/packed_kernels.h"

namespace VQ {

namespace {

// One tile plane holds kSamples samples; the masked lerp kernels are passed kSamples / 8 = 512 as
// their count.
constexpr int kSamples = 4096;
constexpr int kGroups = kSamples / 8;

// What the tile kernels need of a depth.
struct Tiles16 {
    using S = std::uint16_t;
    static void Complement(S* a, S* b, S* c) { ComplementPlanes16(a, b, c); }
    static constexpr auto kColor = &ColorTile16;
    static constexpr auto kLuminosity = &LuminosityTile16;
    static constexpr auto kCappedAdd = &CappedAddTile16;
    static constexpr auto kCappedSubtract = &CappedSubtractTile16;
    static void Weights(S* w, const S* const top[4]) { CmykMixWeightTile16(w, top); }
    // Every plane the kernels handle is kSamples long, so Run and Lerp always cover the whole
    // tile.
    static void Run(int type, S* r, const S* b, const S* t) { BlendRun16(type, false, true, false, r, b, t, kSamples); }
    static void Lerp(S* dst, const S* src, const S* mask) { LerpToSourceMasked16(dst, src, mask, kGroups); }
};

struct Tiles8 {
    using S = std::uint8_t;
    static void Complement(S* a, S* b, S* c) { ComplementPlanes8(a, b, c); }
    static constexpr auto kColor = &ColorTile8;
    static constexpr auto kLuminosity = &LuminosityTile8;
    static constexpr auto kCappedAdd = &CappedAddTile8;
    static constexpr auto kCappedSubtract = &CappedSubtractTile8;
    static void Weights(S* w, const S* const top[4]) { CmykMixWeightTile8(w, top); }
    static void Run(int type, S* r, const S* b, const S* t) { BlendRun8(type, false, true, r, b, t, kSamples); }
    static void Lerp(S* dst, const S* src, const S* mask) { LerpToSourceMasked8(dst, src, mask, kGroups); }
};

// The tile steps shared by both depths. Each takes four output planes that hold the base on entry
// and the blended result on exit, plus four top planes that are only read.
template <class D>
struct CmykTiles {
    using S = typename D::S;
    using Plane = S[kSamples];
    using RgbTile = void (*)(S*, S*, S*, const S*, const S*, const S*);

    // An RGB kernel on the light values: a complemented copy of the top, the
    // result complemented before and after.
    static void OnLight(RgbTile kernel, S* const out[4], const S* const top[4]) {
        // The top is copied before it is complemented, so the caller's top planes are never
        // written.
        alignas(32) Plane light[3];
        for (int c = 0; c < 3; ++c) std::memcpy(light[c], top[c], sizeof(Plane));
        D::Complement(light[0], light[1], light[2]);
        // out is complemented in place, and complemented back after the kernel, so it holds inks
        // again on return. Its K plane is not touched, so the result keeps the base K.
        D::Complement(out[0], out[1], out[2]);
        kernel(out[0], out[1], out[2], light[0], light[1], light[2]);
        D::Complement(out[0], out[1], out[2]);
    }

    static void Color(S* const out[4], const S* const top[4]) { OnLight(D::kColor, out, top); }

    static void Luminosity(S* const out[4], const S* const top[4]) {
        OnLight(D::kLuminosity, out, top);
        // Unlike Color, Luminosity also takes the top's K plane.
        std::memcpy(out[3], top[3], sizeof(Plane));
    }

    // Each plane mixed from the screen toward the multiply by the weight.
    static void MultiplyScreen(S* const out[4], const S* const top[4]) {
        // The weight comes from all four top planes and is computed once, before any plane is
        // changed.
        alignas(32) Plane weight, screen, mul;
        D::Weights(weight, top);
        for (int c = 0; c < 4; ++c) {
            // Screen and multiply both read out[c] before it is overwritten; the copy back comes
            // only after the lerp.
            D::Run(kBlendScreen, screen, out[c], top[c]);
            D::Run(kBlendMultiply, mul, out[c], top[c]);
            D::Lerp(screen, mul, weight);
            std::memcpy(out[c], screen, sizeof(Plane));
        }
    }

    // Capped subtract mixed toward capped add by the weight; K stays.
    static void AddSubtractMix(S* const out[4], const S* const top[4]) {
        alignas(32) Plane weight, sub[3];
        D::Weights(weight, top);
        // The base is copied first because kCappedAdd overwrites out in place; without the copy,
        // the subtract would see the added values.
        for (int c = 0; c < 3; ++c) std::memcpy(sub[c], out[c], sizeof(Plane));
        D::kCappedSubtract(sub[0], sub[1], sub[2], top[0], top[1], top[2]);
        D::kCappedAdd(out[0], out[1], out[2], top[0], top[1], top[2]);
        for (int c = 0; c < 3; ++c) {
            // Each of C, M and Y moves from the subtract result toward the add result by the
            // weight; K is left as the base.
            D::Lerp(sub[c], out[c], weight);
            std::memcpy(out[c], sub[c], sizeof(Plane));
        }
    }

    // The inks are passed to the kernel directly, with no complement, unlike OnLight.
    template <RgbTile kKernel>
    static void OnInk(S* const out[4], const S* const top[4]) {
        kKernel(out[0], out[1], out[2], top[0], top[1], top[2]);
    }
};

using Cmyk16 = CmykTiles<Tiles16>;
using Cmyk8 = CmykTiles<Tiles8>;

// The steps both engines share. E: Blk, S, Pixel, Tile, Uniform, Module.
template <class E>
void BlendCmykTile(typename E::Blk* const out[4], const typename E::Blk* const baseIn[4],
                   const typename E::Blk* const topIn[4], BlendType type, int moduleIndex,
                   const void* moduleData, std::int32_t moduleLength) {
    using Blk = typename E::Blk;
    using S = typename E::S;
    // Private handles: an output may be one of the inputs.
    const Blk base[4] = {*baseIn[0], *baseIn[1], *baseIn[2], *baseIn[3]};
    // The copies are taken before any output is assigned, so writing *out[c] = base[c] below
    // cannot change a top that shares a block with an output.
    const Blk top[4] = {*topIn[0], *topIn[1], *topIn[2], *topIn[3]};
    const Blk* const bp[4] = {&base[0], &base[1], &base[2], &base[3]};
    const Blk* const tp[4] = {&top[0], &top[1], &top[2], &top[3]};

    // For a module blend the outputs are first set to the base, and the module gets the copied
    // handles.
    if (type == kBlendModule) {
        // A module that declines leaves its results as passed: the base.
        for (int c = 0; c < 4; ++c) *out[c] = base[c];
        E::Module(moduleIndex, bp, tp, out, moduleData, moduleLength);
        return;
    }

    bool anyStorage = false;
    for (int c = 0; c < 4; ++c) anyStorage = anyStorage || base[c].HasStorage() || top[c].HasStorage();
    // With no storage in any of the eight blocks, every block is uniform. The op then runs once on
    // those values, and a type with no op leaves the base values.
    if (!anyStorage) {
        std::uint16_t v[4] = {base[0].Uniform(), base[1].Uniform(), base[2].Uniform(), base[3].Uniform()};
        if (const auto op = CmykPixelOp16(type))
            op(v[0], v[1], v[2], v[3], top[0].Uniform(), top[1].Uniform(), top[2].Uniform(), top[3].Uniform());
        for (int c = 0; c < 4; ++c) out[c]->SetUniform(v[c]);
        return;
    }
    const auto pixel = E::Pixel(type);
    // A type with no per-pixel op has no blend here, so the result is the base.
    if (!pixel) {
        for (int c = 0; c < 4; ++c) *out[c] = base[c];
        return;
    }

    // Pixels is handed a scratch plane for each top block and returns the samples to read; t[c]
    // may point into scratch, so scratch must outlive the kernel call.
    alignas(32) S scratch[4][Blk::kSamples];
    const S* t[4];
    S* o[4];
    for (int c = 0; c < 4; ++c) t[c] = top[c].Pixels(scratch[c]);
    // Each output starts as a copy of the base and is made writable, because the tile and scalar
    // kernels blend in place.
    for (int c = 0; c < 4; ++c) {
        *out[c] = base[c];
        o[c] = out[c]->WritableData(true);
    }
    // The packed tile is used only when UseMMX is on and the type has one; otherwise the scalar
    // kernel runs with the pixel op found above.
    if (const auto tile = VQGlobal::UseMMX() ? E::Tile(type) : nullptr)
        tile(o, t);
    else
        E::Scalar(pixel, o, t);
    // The outputs collapse back to uniform blocks when every sample came out equal.
    for (int c = 0; c < 4; ++c) out[c]->CollapseIfUniform();
}

// Supplies the 16-bit pixel ops, tile ops, scalar kernel and module hook that BlendCmykTile needs;
// Engine8 does the same for 8 bits.
struct Engine16 {
    using Blk = PixBlk16;
    using S = std::uint16_t;
    static CmykPixel16 Pixel(BlendType type) { return CmykPixelOp16(type); }
    static CmykTile16 Tile(BlendType type) { return CmykTileOp16(type); }
    static void Scalar(CmykPixel16 op, S* const out[4], const S* const top[4]) { CmykKernel16(op, out, top); }
    static void Module(int index, const PixBlk16* const base[4], const PixBlk16* const top[4],
                       PixBlk16* const out[4], const void* data, std::int32_t length) {
        ModuleBlendCMYK16(index, base, top, out, data, length);
    }
};

struct Engine8 {
    using Blk = PixBlk8;
    using S = std::uint8_t;
    static CmykPixel8 Pixel(BlendType type) { return CmykPixelOp8(type); }
    static CmykTile8 Tile(BlendType type) { return CmykTileOp8(type); }
    static void Scalar(CmykPixel8 op, S* const out[4], const S* const top[4]) { CmykKernel8(op, out, top); }
    static void Module(int index, const PixBlk8* const base[4], const PixBlk8* const top[4],
                       PixBlk8* const out[4], const void* data, std::int32_t length) {
        ModuleBlendCMYK8(index, base, top, out, data, length);
    }
};

}  // namespace

void BlendColorCMYK16(PixBlk16& outC, PixBlk16& outM, PixBlk16& outY, PixBlk16& outK,
                      const PixBlk16& baseC, const PixBlk16& baseM, const PixBlk16& baseY,
                      const PixBlk16& baseK, const PixBlk16& topC, const PixBlk16& topM,
                      const PixBlk16& topY, const PixBlk16& topK, BlendType type, int moduleIndex,
                      const void* moduleData, std::int32_t moduleLength) {
    // The twelve references are gathered into arrays in C, M, Y, K order, the order every tile
    // kernel indexes.
    PixBlk16* const out[4] = {&outC, &outM, &outY, &outK};
    const PixBlk16* const base[4] = {&baseC, &baseM, &baseY, &baseK};
    const PixBlk16* const top[4] = {&topC, &topM, &topY, &topK};
    BlendCmykTile<Engine16>(out, base, top, type, moduleIndex, moduleData, moduleLength);
}

void BlendColorCMYK8(PixBlk8& outC, PixBlk8& outM, PixBlk8& outY, PixBlk8& outK,
                     const PixBlk8& baseC, const PixBlk8& baseM, const PixBlk8& baseY,
                     const PixBlk8& baseK, const PixBlk8& topC, const PixBlk8& topM,
                     const PixBlk8& topY, const PixBlk8& topK, BlendType type, int moduleIndex,
                     const void* moduleData, std::int32_t moduleLength) {
    PixBlk8* const out[4] = {&outC, &outM, &outY, &outK};
    const PixBlk8* const base[4] = {&baseC, &baseM, &baseY, &baseK};
    const PixBlk8* const top[4] = {&topC, &topM, &topY, &topK};
    BlendCmykTile<Engine8>(out, base, top, type, moduleIndex, moduleData, moduleLength);
}

// 1029 and 1030 run the capped subtract and the capped add on the inks as
// they stand; 1024 has no packed kernel.
CmykTile16 CmykTileOp16(BlendType type) {
    // Types not listed return null, and BlendCmykTile then falls back to the scalar kernel. Hue
    // and saturation run the RGB tiles on the inks as stored.
    switch (type) {
    case kBlendHue: return &Cmyk16::OnInk<&HueTile16>;
    case kBlendSaturation: return &Cmyk16::OnInk<&SaturationTile16>;
    case kBlendColor: return &CmykColorTile16;
    case kBlendLuminosity: return &CmykLuminosityTile16;
    case kBlendCappedAdd: return &Cmyk16::OnInk<&CappedSubtractTile16>;
    case kBlendCappedSubtract: return &Cmyk16::OnInk<&CappedAddTile16>;
    case kBlendMultiplyScreenMix: return &CmykMultiplyScreenTile16;
    case kBlendAddSubtractMix: return &CmykAddSubtractMixTile16;
    default: return nullptr;
    }
}

CmykTile8 CmykTileOp8(BlendType type) {
    switch (type) {
    case kBlendHue: return &Cmyk8::OnInk<&HueTile8>;
    // At 8 bits, saturation has its own tile, which works from exact 8-bit luminances rather than
    // the RGB saturation tile.
    case kBlendSaturation: return &CmykSaturationTile8;
    case kBlendColor: return &CmykColorTile8;
    case kBlendLuminosity: return &CmykLuminosityTile8;
    case kBlendCappedAdd: return &Cmyk8::OnInk<&CappedSubtractTile8>;
    case kBlendCappedSubtract: return &Cmyk8::OnInk<&CappedAddTile8>;
    case kBlendMultiplyScreenMix: return &CmykMultiplyScreenTile8;
    case kBlendAddSubtractMix: return &CmykAddSubtractMixTile8;
    default: return nullptr;
    }
}

void CmykMixWeightTile16(std::uint16_t* dest, const std::uint16_t* const top[4]) {
    // The 16-bit weight comes from the packed routine over all four top planes at once.
    WholeColorPacked::CmykWeight16(dest, top[0], top[1], top[2], top[3]);
}

void CmykMixWeightTile8(std::uint8_t* dest, const std::uint8_t* const top[4]) {
    // The 8-bit weight is computed one sample at a time from the four inks.
    for (int i = 0; i < kSamples; ++i)
        dest[i] = static_cast<std::uint8_t>(CmykMixWeight8(top[0][i], top[1][i], top[2][i], top[3][i]));
}

void CmykColorTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]) { Cmyk16::Color(out, top); }
void CmykLuminosityTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]) {
    Cmyk16::Luminosity(out, top);
}
void CmykMultiplyScreenTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]) {
    Cmyk16::MultiplyScreen(out, top);
}
void CmykAddSubtractMixTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]) {
    Cmyk16::AddSubtractMix(out, top);
}

// The 8-bit saturation arithmetic with the exact 8-bit luminance of the inks.
void CmykSaturationTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]) {
    // Both luminances are computed into buffers before the loop, so baseY holds the luminance of
    // the base before any sample of out is changed.
    alignas(32) std::uint8_t topY[kSamples], baseY[kSamples];
    LumaTile8(topY, top[0], top[1], top[2]);
    LumaTile8(baseY, out[0], out[1], out[2]);
    for (int i = 0; i < kSamples; ++i)
        WholeColorArith::Saturation8(out[0][i], out[1][i], out[2][i], top[0][i], top[2][i], baseY[i], topY[i]);
}
// The 8-bit colour, luminosity and mix tiles run the same shared steps as the 16-bit ones, through
// the 8-bit kernels in Tiles8.
void CmykColorTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]) { Cmyk8::Color(out, top); }
void CmykLuminosityTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]) {
    Cmyk8::Luminosity(out, top);
}
void CmykMultiplyScreenTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]) {
    Cmyk8::MultiplyScreen(out, top);
}
void CmykAddSubtractMixTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]) {
    Cmyk8::AddSubtractMix(out, top);
}

}  // namespace VQ
