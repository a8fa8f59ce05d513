#include "engine/pixels/plane_bridge.h"

#include <algorithm>
#include <cstring>

#include "engine/core/palette.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/packed_kernels.h"

namespace VQ {

namespace {

constexpr int kN = PixBlk16::kSamples;
constexpr int kGroups = kN / 8;  // packed-kernel groups per block

PlaneBlendKernels gKernels;

const PixBlk16& FullBlock() {
    static const PixBlk16 full(0xFFFF);
    return full;
}

// ---- Sample arithmetic ---------------------------------------------------

std::uint16_t Div16(std::uint32_t a, std::uint32_t b) {
    if (a >= b) return 0xFFFF;
    if (b >= 0x8000) return static_cast<std::uint16_t>(a + ((a * VQGlobal::reciprocalTable[b - 0x8000]) >> 16));
    return static_cast<std::uint16_t>(a * 65535u / b);
}

std::uint16_t Lerp16(int u, int v, std::uint32_t w) {
    const std::int64_t d = static_cast<std::int64_t>(v - u) * (w + (w >> 15));
    return static_cast<std::uint16_t>(u + (d >> 16));  // arithmetic shift floors
}

// One sample of the merge rule.
std::uint16_t MergeSample(std::uint16_t d, std::uint16_t s, std::uint16_t b, std::uint16_t x,
                          std::uint16_t y) {
    if (x == y) return b;
    if (x == 0) return s;
    if (y == 0) return d;
    if (y == 0xFFFF) return Lerp16(s, b, x);
    if (x == 0xFFFF) return Lerp16(d, b, y);
    if (x < y) return Lerp16(s, b, Div16(x, y));
    return Lerp16(d, b, Div16(y, x));
}

// ---- Block steps -----------------------------------------------------------

// The block moves toward the samples (or the value) by the mask.
void BlendMasked(PixBlk16& block, const std::uint16_t* samples, std::uint16_t value,
                 const PixBlk16& mask) {
    if (mask.HasStorage()) {
        block.MakeWritable(true);
        std::uint16_t* d = block.UniqueData();
        if (samples)
            LerpToSourceMasked16(d, samples, mask.Data(), kGroups);
        else
            LerpToColorMasked16(d, value, mask.Data(), kGroups);
        return;
    }
    const std::uint16_t w = mask.Uniform();
    if (w == 0) return;
    if (w == 0xFFFF) {
        block.SetUniform(value);
        if (samples) std::memcpy(block.WritableData(false), samples, PixBlk16::kBytes);
        return;
    }
    if (samples) {
        block.MakeWritable(true);
        LerpToSource16(block.UniqueData(), samples, w, kGroups);
    } else if (!block.HasStorage()) {
        block.SetUniform(Lerp16(block.Uniform(), value, w));
        block.SetDirty(true);
    } else {
        LerpToColor16(block.UniqueData(), value, w, kGroups);
    }
}

// Where the mask is set the block takes the samples (or the value).
void CopyUnderMask(PixBlk16& block, const PixBlk16& source, const PixBlk16& mask) {
    BlendMasked(block, source.HasStorage() ? source.Data() : nullptr, source.Uniform(), mask);
}

// A copy of `from` moved toward `to` by the uniform weight w.
PixBlk16 LerpedCopy(const PixBlk16& from, const PixBlk16& to, std::uint16_t w) {
    PixBlk16 t = from;
    BlendMasked(t, to.HasStorage() ? to.Data() : nullptr, to.Uniform(), PixBlk16(w));
    return t;
}

// out := the blended colour where both alphas agree, the source where only
// the source covers, the destination where only the destination covers, and
// a mix by the ratio of the alphas in between. out may be dst itself.
void MergeBlended(PixBlk16& out, const PixBlk16& dstIn, const PixBlk16& src,
                  const PixBlk16& blended, const PixBlk16& dstAlpha, const PixBlk16& srcAlpha) {
    const PixBlk16 dst = dstIn;  // out may be the destination
    if (!dstAlpha.HasStorage() && !srcAlpha.HasStorage()) {
        const std::uint16_t x = dstAlpha.Uniform(), y = srcAlpha.Uniform();
        if (!dst.HasStorage() && !src.HasStorage() && !blended.HasStorage()) {
            out.SetUniform(MergeSample(dst.Uniform(), src.Uniform(), blended.Uniform(), x, y));
            return;
        }
        if (x == y) out = blended;
        else if (x == 0) out = src;
        else if (y == 0) out = dst;
        else if (y == 0xFFFF) out = LerpedCopy(src, blended, x);
        else if (x == 0xFFFF) out = LerpedCopy(dst, blended, y);
        else if (x < y) out = LerpedCopy(src, blended, Div16(x, y));
        else out = LerpedCopy(dst, blended, Div16(y, x));
        return;
    }
    alignas(32) std::uint16_t bd[kN], bs[kN], bb[kN], bx[kN], by[kN];
    const std::uint16_t* d = dst.Pixels(bd);
    const std::uint16_t* s = src.Pixels(bs);
    const std::uint16_t* b = blended.Pixels(bb);
    const std::uint16_t* x = dstAlpha.Pixels(bx);
    const std::uint16_t* y = srcAlpha.Pixels(by);
    alignas(32) std::uint16_t result[kN];
    for (int i = 0; i < kN; ++i) result[i] = MergeSample(d[i], s[i], b[i], x[i], y[i]);
    std::memcpy(out.WritableData(false), result, PixBlk16::kBytes);
    out.CollapseIfUniform();
}

void SetLuma(PixBlk16& out, const PixBlk16& r, const PixBlk16& g, const PixBlk16& b) {
    auto luma = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return static_cast<std::uint16_t>((76 * r + 151 * g + 29 * b) >> 8);
    };
    if (!r.HasStorage() && !g.HasStorage() && !b.HasStorage()) {
        out.SetUniform(luma(r.Uniform(), g.Uniform(), b.Uniform()));
        return;
    }
    alignas(32) std::uint16_t br[kN], bg[kN], bb[kN];
    const std::uint16_t* pr = r.Pixels(br);
    const std::uint16_t* pg = g.Pixels(bg);
    const std::uint16_t* pb = b.Pixels(bb);
    alignas(32) std::uint16_t result[kN];
    for (int i = 0; i < kN; ++i) result[i] = luma(pr[i], pg[i], pb[i]);
    std::memcpy(out.WritableData(false), result, PixBlk16::kBytes);
}

// ---- Plane-set helpers -------------------------------------------------------

// count := n fresh planes sharing the empty block; slots above n let go of
// whatever they held.
void ResetPlanes(PixBlk16Planes& p, int n) {
    for (int i = 0; i < PixBlk16Planes::kMaxPlanes; ++i) p.plane[i] = PixBlk16::EmptyBlock();
    p.count = std::clamp(n, 0, PixBlk16Planes::kMaxPlanes);
}

// Grows the plane set to n planes with shared empty blocks.
void GrowPlanes(PixBlk16Planes& p, int n) {
    while (p.count < std::min(n, PixBlk16Planes::kMaxPlanes)) p.Add(PixBlk16::EmptyBlock());
}

PixBlk16& Plane(PixBlk16Planes& p, int i) { return *p.At(i); }
const PixBlk16& Plane(const PixBlk16Planes& p, int i) { return *p.At(i); }
PixBlk16& Channel(PixBlk16Triple& t, int c) { return c == 0 ? t.red : c == 1 ? t.green : t.blue; }

bool IsGrayOrRgb(int mode) { return mode == ColorModeGray || mode == ColorModeRGB; }

// A palette entry as red, green, blue bytes; an entry not in use reads as black.
PackedRGB EntryOrBlack(const Palette& palette, int i) {
    PackedRGB rgb;
    if (!palette.GetEntry(i, &rgb)) rgb = PackedRGB(0, 0, 0);
    return rgb;
}

void IndexedToTriple(PixBlk16Triple& t, const PixBlk16& index, const Palette* palette) {
    if (!palette) {
        t.red.SetUniform(0), t.green.SetUniform(0), t.blue.SetUniform(0);
        return;
    }
    if (!index.HasStorage()) {
        const PackedRGB e = EntryOrBlack(*palette, index.Uniform() >> 8);
        t.red.SetUniform(static_cast<std::uint16_t>(e.Red() * 257));
        t.green.SetUniform(static_cast<std::uint16_t>(e.Green() * 257));
        t.blue.SetUniform(static_cast<std::uint16_t>(e.Blue() * 257));
        return;
    }
    std::uint8_t table[256][3];
    for (int i = 0; i < 256; ++i) {
        const PackedRGB e = EntryOrBlack(*palette, i);
        table[i][0] = e.Red(), table[i][1] = e.Green(), table[i][2] = e.Blue();
    }
    const std::uint16_t* s = index.Data();
    std::uint16_t* out[3];
    for (int c = 0; c < 3; ++c) out[c] = Channel(t, c).WritableData(false);
    for (int i = 0; i < kN; ++i) {
        const std::uint8_t* e = table[s[i] >> 8];
        for (int c = 0; c < 3; ++c) out[c][i] = static_cast<std::uint16_t>(e[c] * 257);
    }
}

// A palette with no entry in use gives index 0.
std::uint16_t IndexSample(Palette& palette, int r, int g, int b) {
    const int i = palette.NearestIndex(r, g, b);
    return static_cast<std::uint16_t>((i < 0 ? 0 : i) * 257);
}

void TripleToIndexed(PixBlk16& out, const PixBlk16Triple& t, Palette* palette) {
    if (!palette) {
        out.SetUniform(0);
        return;
    }
    if (!t.red.HasStorage() && !t.green.HasStorage() && !t.blue.HasStorage()) {
        out.SetUniform(IndexSample(*palette, t.red.Uniform() >> 8, t.green.Uniform() >> 8,
                                   t.blue.Uniform() >> 8));
        return;
    }
    // Gray samples go through the palette's gray map, the others through its
    // inverse map of 5-bit cells; NearestIndex follows exactly that rule.
    palette->BuildMaps();
    alignas(32) std::uint16_t br[kN], bg[kN], bb[kN];
    const std::uint16_t* r = t.red.Pixels(br);
    const std::uint16_t* g = t.green.Pixels(bg);
    const std::uint16_t* b = t.blue.Pixels(bb);
    std::uint16_t* d = out.WritableData(false);
    for (int i = 0; i < kN; ++i) d[i] = IndexSample(*palette, r[i] >> 8, g[i] >> 8, b[i] >> 8);
}

// Merges the blended planes into the destination, no further than the
// planes the bridge produced.
void MergePlanes(PixBlk16Planes& d, int e, const PixBlk16Planes& source,
                 const PixBlk16Planes& blended, const PixBlk16& dstAlpha,
                 const PixBlk16& srcAlpha) {
    const int n = std::min({e, d.count, source.count, blended.count});
    for (int i = 0; i < n; ++i)
        MergeBlended(Plane(d, i), Plane(d, i), Plane(source, i), Plane(blended, i), dstAlpha,
                     srcAlpha);
}

// Both tiles through RGB: blend the triples, convert result and source to
// the destination's space and merge.
template <class BlendTriple>
void BlendThroughRgb(PixBlk16Planes& d, const FColors& dstColours, const PixBlk16Planes& s,
                     const FColors& srcColours, BlendTriple blend, const PixBlk16& dstAlpha,
                     const PixBlk16& srcAlpha) {
    PixBlk16Triple td(0), ts(0), tx(0);
    SetTripleFromPlanes(td, d, dstColours);
    SetTripleFromPlanes(ts, s, srcColours);
    blend(tx, td, ts);
    PixBlk16Planes px, ps;
    SetPlanesFromTriple(px, tx, dstColours);
    SetPlanesFromTriple(ps, ts, dstColours);
    MergePlanes(d, ChannelCountOf(dstColours), ps, px, dstAlpha, srcAlpha);
}

}  // namespace

int ChannelCountOf(const FColors& colours) {
    if (colours.Mode() == ColorModeMulti) return static_cast<int>(colours.ChannelColors().size());
    return ChannelCount(colours.Mode());
}

void SetPlaneBlendKernels(const PlaneBlendKernels& kernels) { gKernels = kernels; }
const PlaneBlendKernels& GetPlaneBlendKernels() { return gKernels; }

void SetTripleFromPlanes(PixBlk16Triple& t, const PixBlk16Planes& p, const FColors& colours) {
    const int n = p.count;
    switch (colours.Mode()) {
    case ColorModeGray:
        if (n < 1) break;
        t.red = Plane(p, 0);
        t.green = t.red;
        t.blue = t.red;
        return;
    case ColorModeRGB:
        if (n != 3) break;
        t.red = Plane(p, 0), t.green = Plane(p, 1), t.blue = Plane(p, 2);
        return;
    case ColorModeCMYK:
        if (n != 4) break;
        CmykToRgbBlocks(Plane(p, 0), Plane(p, 1), Plane(p, 2), Plane(p, 3), t.red, t.green,
                        t.blue);
        return;
    case ColorModeIndexed:
        if (n != 1) break;
        IndexedToTriple(t, Plane(p, 0), colours.GetPalette());
        return;
    default:
        return;  // no RGB reading
    }
    t.red.SetUniform(0), t.green.SetUniform(0), t.blue.SetUniform(0);
}

void SetPlanesFromTriple(PixBlk16Planes& p, const PixBlk16Triple& t, const FColors& colours) {
    switch (colours.Mode()) {
    case ColorModeGray:
        ResetPlanes(p, 1);
        SetLuma(Plane(p, 0), t.red, t.green, t.blue);
        return;
    case ColorModeRGB:
        ResetPlanes(p, 3);
        Plane(p, 0) = t.red, Plane(p, 1) = t.green, Plane(p, 2) = t.blue;
        return;
    case ColorModeCMYK:
        ResetPlanes(p, 4);
        RgbToCmykBlocks(t.red, t.green, t.blue, Plane(p, 0), Plane(p, 1), Plane(p, 2),
                        Plane(p, 3));
        return;
    case ColorModeIndexed:
        ResetPlanes(p, 1);
        TripleToIndexed(Plane(p, 0), t, colours.GetPalette());
        return;
    default:
        return;
    }
}

void ComposePlanesSeparable(PixBlk16Planes& d, const FColors& dstColours,
                            const PixBlk16Planes& s, const FColors& srcColours,
                            const PixBlk16& weight, BlendPlaneKernel kernel,
                            const TransferParams& params, const PixBlk16& dstAlpha,
                            const PixBlk16& srcAlpha) {
    if (s.count <= 0) return;
    const int e = ChannelCountOf(dstColours);
    GrowPlanes(d, e);
    PixBlk16 w = e == 0 ? FullBlock() : weight;
    bool copy = params.blendType == TransferParams::kBlendNormal;
    if (!copy) {
        if (srcAlpha.IsEmpty()) return;
        if (dstAlpha.IsEmpty()) {
            w = FullBlock();  // the source simply replaces the destination
            copy = true;
        }
    }
    const bool same = dstColours == srcColours;
    const int dstMode = dstColours.Mode();
    if (copy) {
        if (same) {
            GrowPlanes(d, s.count);
            for (int i = 0; i < s.count; ++i) CopyUnderMask(Plane(d, i), Plane(s, i), w);
            return;
        }
        PixBlk16Triple t(0);
        SetTripleFromPlanes(t, s, srcColours);
        PixBlk16Planes q;
        SetPlanesFromTriple(q, t, dstColours);
        GrowPlanes(d, q.count);
        for (int i = 0; i < q.count; ++i) CopyUnderMask(Plane(d, i), Plane(q, i), w);
        return;
    }
    if (!kernel) return;
    auto blendEach = [&](const PixBlk16Planes& src, int n, int inkFlag) {
        GrowPlanes(d, n);
        for (int i = 0; i < n; ++i) {
            PixBlk16 x = Plane(d, i);
            kernel(x, Plane(d, i), Plane(src, i), params, inkFlag);
            MergeBlended(Plane(d, i), Plane(d, i), Plane(src, i), x, dstAlpha, srcAlpha);
        }
    };
    if (same && IsGrayOrRgb(dstMode)) {
        blendEach(s, s.count, 0);
    } else if (dstMode == ColorModeCMYK && srcColours.Mode() == ColorModeCMYK) {
        blendEach(s, s.count, 1);
    } else if (IsGrayOrRgb(dstMode)) {
        PixBlk16Triple t(0);
        SetTripleFromPlanes(t, s, srcColours);
        PixBlk16Planes q;
        SetPlanesFromTriple(q, t, dstColours);
        blendEach(q, q.count, 0);
    } else {
        BlendThroughRgb(
            d, dstColours, s, srcColours,
            [&](PixBlk16Triple& x, const PixBlk16Triple& dt, const PixBlk16Triple& st) {
                kernel(x.red, dt.red, st.red, params, 0);
                kernel(x.green, dt.green, st.green, params, 0);
                kernel(x.blue, dt.blue, st.blue, params, 0);
            },
            dstAlpha, srcAlpha);
    }
}

void ComposePlanesWholeColor(PixBlk16Planes& d, const FColors& dstColours,
                             const PixBlk16Planes& s, const FColors& srcColours,
                             const PixBlk16& weight, BlendColorKernel kernel,
                             const TransferParams& params, const PixBlk16& dstAlpha,
                             const PixBlk16& srcAlpha) {
    (void)weight;  // the alphas decide; the weight matters only to a plain copy
    if (srcAlpha.IsEmpty()) return;
    const int e = ChannelCountOf(dstColours);
    const bool replace = dstAlpha.IsEmpty() || (s.count > 0 && e == 0);
    if (replace) {
        ComposePlanesSeparable(d, dstColours, s, srcColours, FullBlock(), nullptr,
                               TransferParams(1, -1, 0, 0, 0, 0), dstAlpha, srcAlpha);
        return;
    }
    if (s.count <= 0 || !kernel) return;
    GrowPlanes(d, e);
    const int dstMode = dstColours.Mode(), srcMode = srcColours.Mode();
    if (dstMode == ColorModeRGB) {
        PixBlk16Triple t(0);
        if (srcMode == ColorModeRGB && s.count == 3)
            t.red = Plane(s, 0), t.green = Plane(s, 1), t.blue = Plane(s, 2);
        else
            SetTripleFromPlanes(t, s, srcColours);
        PixBlk16 x[3];
        kernel(x[0], x[1], x[2], Plane(d, 0), Plane(d, 1), Plane(d, 2), t.red, t.green, t.blue,
               params);
        for (int c = 0; c < 3; ++c)
            MergeBlended(Plane(d, c), Plane(d, c), Channel(t, c), x[c], dstAlpha, srcAlpha);
        return;
    }
    const bool moduleWithoutCmyk =
        params.blendType == TransferParams::kBlendModule &&
        !(gKernels.moduleCmykFlag1 && gKernels.moduleCmykFlag1(params.moduleIndex)) &&
        !(gKernels.moduleCmykFlag2 && gKernels.moduleCmykFlag2(params.moduleIndex));
    if (dstMode == ColorModeCMYK && !moduleWithoutCmyk && srcMode == ColorModeCMYK &&
        s.count == 4) {
        if (!gKernels.colorCMYK) return;
        PixBlk16 x[4];
        gKernels.colorCMYK(x[0], x[1], x[2], x[3], Plane(d, 0), Plane(d, 1), Plane(d, 2),
                           Plane(d, 3), Plane(s, 0), Plane(s, 1), Plane(s, 2), Plane(s, 3),
                           params);
        for (int c = 0; c < 4; ++c)
            MergeBlended(Plane(d, c), Plane(d, c), Plane(s, c), x[c], dstAlpha, srcAlpha);
        return;
    }
    BlendThroughRgb(
        d, dstColours, s, srcColours,
        [&](PixBlk16Triple& x, const PixBlk16Triple& dt, const PixBlk16Triple& st) {
            kernel(x.red, x.green, x.blue, dt.red, dt.green, dt.blue, st.red, st.green, st.blue,
                   params);
        },
        dstAlpha, srcAlpha);
}

void ComposePlanes(PixBlk16Planes& dst, const FColors& dstColours, const PixBlk16Planes& src,
                   const FColors& srcColours, const PixBlk16& weight,
                   const TransferParams& params, const PixBlk16& dstAlpha,
                   const PixBlk16& srcAlpha) {
    if (params.blendType == TransferParams::kBlendNormal && weight.IsEmpty()) return;
    bool separable = params.IsPerChannelType();
    if (params.UsesModule())
        separable = gKernels.moduleIsSeparable && gKernels.moduleIsSeparable(params.moduleIndex);
    if (separable)
        ComposePlanesSeparable(dst, dstColours, src, srcColours, weight, gKernels.plane, params,
                               dstAlpha, srcAlpha);
    else
        ComposePlanesWholeColor(dst, dstColours, src, srcColours, weight, gKernels.colorRGB,
                                params, dstAlpha, srcAlpha);
}

}  // namespace VQ
