/*
 * Converts a tile's plane set between colour spaces through an RGB triple, and composites a source
 * plane set onto a destination plane set. SetFromPlanes reads gray, RGB, CMYK or indexed planes
 * into red, green and blue blocks, sharing blocks where no conversion is needed, and SetFromTriple
 * goes back the other way. Compose picks per-channel blending (ComposeSeparable) or whole-colour
 * blending (ComposeWholeColor). Both settle plain copies and empty alphas before any kernel is
 * used, and both finish each plane with MergeBlended against the two alphas. The kernels come from
 * the process-wide gKernels, set through SetPlaneBlendKernels. The 8-bit bridge mirrors the 16-bit
 * one at the end.
 */
#include "engine/pixels/plane_bridge.h"

#include <algorithm>

#include "engine/core/palette.h"

namespace VQ {

namespace {

// One block's sample count; the 8-bit loops below also walk this many samples.
constexpr int kBridgeSamples = PixBlk16::kSamples;

// Default-constructed, so every kernel pointer is null until SetPlaneBlendKernels copies a set in;
// each use below tests the pointer it needs.
PlaneBlendKernels gKernels;

// A uniform 0xFFFF weight that selects every sample; as a function-local static it is built on
// first use and then shared.
const PixBlk16& FullBlock() {
    static const PixBlk16 full(0xFFFF);
    return full;
}

// Where the mask is set the block takes the source's samples (or value).
void CopyUnderMask(PixBlk16& block, const PixBlk16& source, const PixBlk16& mask) {
    block.BlendBlockMasked(source, mask);
}

// out may be the destination block itself.
void MergeBlended(PixBlk16& out, const PixBlk16& dst, const PixBlk16& src, const PixBlk16& blended,
                  const PixBlk16& dstAlpha, const PixBlk16& srcAlpha) {
    out.MergeBlended(dst, src, blended, dstAlpha, srcAlpha);
}

// ---- Plane-set helpers -------------------------------------------------------

// count := n fresh planes sharing the empty block; slots above n let go of
// whatever they held.
void ResetPlanes(PixBlk16Planes& p, int n) {
    // Every slot, not only the first n, is pointed back at the shared empty block, so planes above
    // the new count release their old storage. The count is clamped, so a negative n gives an
    // empty set.
    for (int i = 0; i < PixBlk16Planes::kMaxPlanes; ++i) p.plane[i] = PixBlk16::EmptyBlock();
    p.count = std::clamp(n, 0, PixBlk16Planes::kMaxPlanes);
}

// Grows the plane set to n planes with shared empty blocks.
void GrowPlanes(PixBlk16Planes& p, int n) {
    while (p.count < std::min(n, PixBlk16Planes::kMaxPlanes)) p.Add(PixBlk16::EmptyBlock());
}

// These accessors dereference At(i) without a check; callers grow the set first.
PixBlk16& Plane(PixBlk16Planes& p, int i) { return *p.At(i); }
const PixBlk16& Plane(const PixBlk16Planes& p, int i) { return *p.At(i); }
// Channel 0 is red and 1 is green; any other value, not only 2, gives blue.
PixBlk16& Channel(PixBlk16Triple& t, int c) { return c == 0 ? t.red : c == 1 ? t.green : t.blue; }

bool IsGrayOrRgb(int mode) { return mode == ColorModeGray || mode == ColorModeRGB; }

// A palette entry as red, green, blue bytes; an entry not in use reads as black.
PackedRGB EntryOrBlack(const Palette& palette, int i) {
    PackedRGB rgb;
    // GetEntry reports false for an entry not in use, which then reads as black.
    if (!palette.GetEntry(i, &rgb)) rgb = PackedRGB(0, 0, 0);
    return rgb;
}

// A missing palette gives black. A uniform index block is handled with one lookup and stays
// uniform; a stored block goes through a 256-entry table built once per tile.
void IndexedToTriple(PixBlk16Triple& t, const PixBlk16& index, const Palette* palette) {
    if (!palette) {
        t.red.SetUniform(0), t.green.SetUniform(0), t.blue.SetUniform(0);
        return;
    }
    if (!index.HasStorage()) {
        // The palette index is the high byte of the 16-bit sample: 0x0500 or 0x05FF both pick
        // entry 5.
        const PackedRGB e = EntryOrBlack(*palette, index.Uniform() >> 8);
        // Multiplying by 257 repeats the byte in both halves: 200 becomes 0xC8C8.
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
    // false is passed because the loop below writes every one of the kBridgeSamples samples of all
    // three channels.
    for (int c = 0; c < 3; ++c) out[c] = Channel(t, c).WritableData(false);
    for (int i = 0; i < kBridgeSamples; ++i) {
        const std::uint8_t* e = table[s[i] >> 8];
        for (int c = 0; c < 3; ++c) out[c][i] = static_cast<std::uint16_t>(e[c] * 257);
    }
}

// A palette with no entry in use gives index 0.
std::uint16_t IndexSample(Palette& palette, int r, int g, int b) {
    // A negative result from NearestIndex, as from a palette with no entry in use, is taken as
    // index 0.
    const int i = palette.NearestIndex(r, g, b);
    // Scaling by 257 puts the index in both bytes (5 gives 0x0505), so the high byte that
    // IndexedToTriple reads back is the index.
    return static_cast<std::uint16_t>((i < 0 ? 0 : i) * 257);
}

// A missing palette gives index 0. When all three channels are uniform, one nearest lookup on
// their high bytes gives a uniform index block.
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
    alignas(32) std::uint16_t br[kBridgeSamples], bg[kBridgeSamples], bb[kBridgeSamples];
    // Each channel is read through Pixels with its own one-block scratch buffer, so the loop
    // indexes all three alike whether or not a channel has storage.
    const std::uint16_t* r = t.red.Pixels(br);
    const std::uint16_t* g = t.green.Pixels(bg);
    const std::uint16_t* b = t.blue.Pixels(bb);
    std::uint16_t* d = out.WritableData(false);
    // Only the high byte of each 16-bit channel sample goes into the lookup.
    for (int i = 0; i < kBridgeSamples; ++i) d[i] = IndexSample(*palette, r[i] >> 8, g[i] >> 8, b[i] >> 8);
}

// Merges the blended planes into the destination, no further than the
// planes the bridge produced.
void MergePlanes(PixBlk16Planes& d, int e, const PixBlk16Planes& source,
                 const PixBlk16Planes& blended, const PixBlk16& dstAlpha,
                 const PixBlk16& srcAlpha) {
    // The merge stops at the smallest of the four counts, so a destination mode that SetFromTriple
    // leaves alone cannot index planes the bridge never built.
    const int n = std::min({e, d.count, source.count, blended.count});
    // Each destination plane is both the output and the destination input, so the merge happens in
    // place.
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
    // The triples start as uniform zero, which is what remains for a source that SetFromPlanes
    // reads as black.
    PixBlk16Triple td(0), ts(0), tx(0);
    td.SetFromPlanes(d, dstColours);
    ts.SetFromPlanes(s, srcColours);
    blend(tx, td, ts);
    PixBlk16Planes px, ps;
    px.SetFromTriple(tx, dstColours);
    // The source is converted into the destination space as well, so that MergeBlended compares
    // the blended and source planes in one space.
    ps.SetFromTriple(ts, dstColours);
    // Argument order matters: ps is the source and px is the blended result.
    MergePlanes(d, ChannelCountOf(dstColours), ps, px, dstAlpha, srcAlpha);
}

// ---- 8-bit bridging ------------------------------------------------------------

PixBlk8& Channel(PixBlk8Triple& t, int c) { return c == 0 ? t.red : c == 1 ? t.green : t.blue; }

// The 8-bit blocks take 16-bit uniform values, with the byte repeated, as in the 257 scaling
// below.
void SetTriple8(PixBlk8Triple& t, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    t.red.SetUniform(r), t.green.SetUniform(g), t.blue.SetUniform(b);
}

void IndexedToTriple8(PixBlk8Triple& t, const PixBlk8& index, const Palette* palette) {
    if (!palette) {
        SetTriple8(t, 0, 0, 0);
        return;
    }
    if (!index.HasStorage()) {
        // UniformSample gives the 8-bit index itself, so no shift is needed here, unlike the
        // 16-bit version.
        const PackedRGB e = EntryOrBlack(*palette, index.UniformSample());
        SetTriple8(t, static_cast<std::uint16_t>(e.Red() * 257), static_cast<std::uint16_t>(e.Green() * 257),
                   static_cast<std::uint16_t>(e.Blue() * 257));
        return;
    }
    std::uint8_t table[256][3];
    for (int i = 0; i < 256; ++i) {
        const PackedRGB e = EntryOrBlack(*palette, i);
        table[i][0] = e.Red(), table[i][1] = e.Green(), table[i][2] = e.Blue();
    }
    // The copy holds its own reference to the index storage, so s stays valid and unchanged while
    // the outputs below are released and rewritten.
    const PixBlk8 source(index);  // the index plane may share storage with an output
    const std::uint8_t* s = source.Data();
    std::uint8_t* out[3];
    for (int c = 0; c < 3; ++c) {
        // Each output first drops whatever block it held before it is given storage to write.
        Channel(t, c).Release();
        out[c] = Channel(t, c).WritableData(false);
    }
    for (int i = 0; i < kBridgeSamples; ++i)
        for (int c = 0; c < 3; ++c) out[c][i] = table[s[i]][c];
}

void TripleToIndexed8(PixBlk8& out, const PixBlk8Triple& t, Palette* palette) {
    if (!palette) {
        out.SetUniform(0);
        return;
    }
    if (!t.red.HasStorage() && !t.green.HasStorage() && !t.blue.HasStorage()) {
        out.SetUniform(IndexSample(*palette, t.red.UniformSample(), t.green.UniformSample(),
                                   t.blue.UniformSample()));
        return;
    }
    palette->BuildMaps();
    alignas(32) std::uint8_t br[kBridgeSamples], bg[kBridgeSamples], bb[kBridgeSamples];
    const std::uint8_t* r = t.red.Pixels(br);
    const std::uint8_t* g = t.green.Pixels(bg);
    const std::uint8_t* b = t.blue.Pixels(bb);
    std::uint8_t* d = out.WritableData(false);
    // IndexSample returns index*257; the shift gives back the index byte (0x0505 becomes 5).
    for (int i = 0; i < kBridgeSamples; ++i) d[i] = static_cast<std::uint8_t>(IndexSample(*palette, r[i], g[i], b[i]) >> 8);
}

}  // namespace

// A multi-channel space counts its named colours, so two channel colours give 2; every other mode
// uses the mode's fixed channel count.
int ChannelCountOf(const FColors& colours) {
    if (colours.Mode() == ColorModeMulti) return static_cast<int>(colours.ChannelColors().size());
    return ChannelCount(colours.Mode());
}

void SetPlaneBlendKernels(const PlaneBlendKernels& kernels) { gKernels = kernels; }
const PlaneBlendKernels& GetPlaneBlendKernels() { return gKernels; }

// Gray needs at least one plane, RGB exactly 3, CMYK exactly 4 and indexed exactly 1. A wrong
// count breaks out to the black fill at the end. An unhandled mode, such as multi-channel, returns
// with the triple untouched, which the tests check with 0x7777.
void PixBlk16Triple::SetFromPlanes(const PixBlk16Planes& p, const FColors& colours) {
    PixBlk16Triple& t = *this;
    const int n = p.count;
    switch (colours.Mode()) {
    case ColorModeGray:
        if (n < 1) break;
        t.red = Plane(p, 0);
        // All three channels share the gray block, which gains three references. A later write to
        // one channel splits it off, because the blocks share storage until written.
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

// Each handled mode resets the set to its own plane count, so slots above it release their old
// blocks. Gray becomes the luma of the triple (pure red 0xFFFF gives 0x4BFF), RGB shares the
// triple's blocks, CMYK and indexed go through their converters. Other modes leave the set as it
// was, count included.
void PixBlk16Planes::SetFromTriple(const PixBlk16Triple& t, const FColors& colours) {
    PixBlk16Planes& p = *this;
    switch (colours.Mode()) {
    case ColorModeGray:
        ResetPlanes(p, 1);
        Plane(p, 0).SetLuma(t.red, t.green, t.blue);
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

void PixBlk16Planes::ComposeSeparable(const FColors& dstColours, const PixBlk16Planes& s,
                                      const FColors& srcColours, const PixBlk16& weight,
                                      BlendPlaneKernel kernel, const TransferParams& params,
                                      const PixBlk16& dstAlpha, const PixBlk16& srcAlpha) {
    PixBlk16Planes& d = *this;
    // An empty source changes nothing, whatever the blend.
    if (s.count <= 0) return;
    const int e = ChannelCountOf(dstColours);
    // The destination is grown to its space's plane count before any Plane(d, i) is taken.
    GrowPlanes(d, e);
    // A destination space that reports no planes is written everywhere instead of under the
    // weight.
    PixBlk16 w = e == 0 ? FullBlock() : weight;
    bool copy = params.blendType == TransferParams::kBlendNormal;
    if (!copy) {
        // An alpha that is uniformly zero, as PixBlk16(0) in the tests, counts as empty: a source
        // with no alpha leaves the destination alone.
        if (srcAlpha.IsEmpty()) return;
        if (dstAlpha.IsEmpty()) {
            w = FullBlock();  // the source simply replaces the destination
            copy = true;
        }
    }
    // With equal colour records the source planes are copied or blended plane for plane, without
    // going through RGB.
    const bool same = dstColours == srcColours;
    const int dstMode = dstColours.Mode();
    if (copy) {
        if (same) {
            GrowPlanes(d, s.count);
            for (int i = 0; i < s.count; ++i) CopyUnderMask(Plane(d, i), Plane(s, i), w);
            return;
        }
        // Different spaces: the source is read into RGB and written out in the destination space,
        // then copied under the mask like the same-space case.
        PixBlk16Triple t(0);
        t.SetFromPlanes(s, srcColours);
        PixBlk16Planes q;
        q.SetFromTriple(t, dstColours);
        GrowPlanes(d, q.count);
        for (int i = 0; i < q.count; ++i) CopyUnderMask(Plane(d, i), Plane(q, i), w);
        return;
    }
    // Reached only for a non-copy blend, so a missing per-channel kernel leaves the destination
    // unchanged.
    if (!kernel) return;
    // Blends n planes of src onto d with the given ink flag. The one-pass kernel is tried only
    // when the kernel passed in is the installed per-channel kernel and a merged kernel exists.
    // The destination array is passed as both output and destination, and the planes whose bits
    // come back set are skipped by the two-step loop.
    auto blendEach = [&](const PixBlk16Planes& src, int n, int inkFlag) {
        GrowPlanes(d, n);
        int merged = 0;
        if (kernel == gKernels.plane && gKernels.planesMerged) {
            PixBlk16* out[PixBlk16Planes::kMaxPlanes];
            const PixBlk16* top[PixBlk16Planes::kMaxPlanes];
            // The arrays hold kMaxPlanes pointers, so m is clamped to that.
            const int m = std::min(n, PixBlk16Planes::kMaxPlanes);
            for (int i = 0; i < m; ++i) out[i] = &Plane(d, i), top[i] = &Plane(src, i);
            merged = gKernels.planesMerged(out, out, top, m, params, inkFlag, dstAlpha, srcAlpha);
        }
        for (int i = 0; i < n; ++i) {
            // Parsed as (merged >> i) & 1: bit i set means plane i is already merged.
            if (merged >> i & 1) continue;
            // x starts as a handle to the destination plane; the kernel writes the blended plane
            // into it, and the merge then weighs it against the source by the two alphas.
            PixBlk16 x = Plane(d, i);
            kernel(x, Plane(d, i), Plane(src, i), params, inkFlag);
            MergeBlended(Plane(d, i), Plane(d, i), Plane(src, i), x, dstAlpha, srcAlpha);
        }
    };
    // Ink flag 1 is passed only when both tiles are CMYK; gray and RGB blends pass 0.
    if (same && IsGrayOrRgb(dstMode)) {
        blendEach(s, s.count, 0);
    } else if (dstMode == ColorModeCMYK && srcColours.Mode() == ColorModeCMYK) {
        blendEach(s, s.count, 1);
    } else if (IsGrayOrRgb(dstMode)) {
        PixBlk16Triple t(0);
        t.SetFromPlanes(s, srcColours);
        PixBlk16Planes q;
        q.SetFromTriple(t, dstColours);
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

void PixBlk16Planes::ComposeWholeColor(const FColors& dstColours, const PixBlk16Planes& s,
                                       const FColors& srcColours, const PixBlk16& weight,
                                       BlendColorKernel kernel, const TransferParams& params,
                                       const PixBlk16& dstAlpha, const PixBlk16& srcAlpha) {
    PixBlk16Planes& d = *this;
    (void)weight;  // the alphas decide; the weight matters only to a plain copy
    // Unlike ComposeSeparable, an empty source alpha is checked first, even for a plain copy.
    if (srcAlpha.IsEmpty()) return;
    const int e = ChannelCountOf(dstColours);
    // A destination with no alpha, or no planes under a non-empty source, is replaced.
    // TransferParams(1, ...) takes ComposeSeparable's copy branch, as the tests use
    // TransferParams(1) for a plain copy, so the null kernel is never called there.
    const bool replace = dstAlpha.IsEmpty() || (s.count > 0 && e == 0);
    if (replace) {
        ComposeSeparable(dstColours, s, srcColours, FullBlock(), nullptr,
                         TransferParams(1, -1, 0, 0, 0, 0), dstAlpha, srcAlpha);
        return;
    }
    if (s.count <= 0 || !kernel) return;
    GrowPlanes(d, e);
    const int dstMode = dstColours.Mode(), srcMode = srcColours.Mode();
    if (dstMode == ColorModeRGB) {
        PixBlk16Triple t(0);
        // An RGB source with its three planes is used directly; anything else goes through
        // SetFromPlanes and may read as black.
        if (srcMode == ColorModeRGB && s.count == 3)
            t.red = Plane(s, 0), t.green = Plane(s, 1), t.blue = Plane(s, 2);
        else
            t.SetFromPlanes(s, srcColours);
        PixBlk16 x[3];
        kernel(x[0], x[1], x[2], Plane(d, 0), Plane(d, 1), Plane(d, 2), t.red, t.green, t.blue,
               params);
        // Each channel merges against the source channel in RGB, the destination's own space.
        for (int c = 0; c < 3; ++c)
            MergeBlended(Plane(d, c), Plane(d, c), Channel(t, c), x[c], dstAlpha, srcAlpha);
        return;
    }
    // True for a module blend when neither CMYK callback reports support for the module, including
    // when both callbacks are missing; such a blend goes through RGB even between CMYK tiles.
    const bool moduleWithoutCmyk =
        params.blendType == TransferParams::kBlendModule &&
        !(gKernels.moduleCmykFlag1 && gKernels.moduleCmykFlag1(params.moduleIndex)) &&
        !(gKernels.moduleCmykFlag2 && gKernels.moduleCmykFlag2(params.moduleIndex));
    if (dstMode == ColorModeCMYK && !moduleWithoutCmyk && srcMode == ColorModeCMYK &&
        s.count == 4) {
        // With the CMYK kernel missing, the destination is left unchanged rather than blended
        // through RGB.
        if (!gKernels.colorCMYK) return;
        PixBlk16 x[4];
        gKernels.colorCMYK(x[0], x[1], x[2], x[3], Plane(d, 0), Plane(d, 1), Plane(d, 2),
                           Plane(d, 3), Plane(s, 0), Plane(s, 1), Plane(s, 2), Plane(s, 3),
                           params);
        for (int c = 0; c < 4; ++c)
            MergeBlended(Plane(d, c), Plane(d, c), Plane(s, c), x[c], dstAlpha, srcAlpha);
        return;
    }
    // Gray, indexed, non-CMYK sources on CMYK, and module blends without CMYK support all blend as
    // RGB colours and are converted back.
    BlendThroughRgb(
        d, dstColours, s, srcColours,
        [&](PixBlk16Triple& x, const PixBlk16Triple& dt, const PixBlk16Triple& st) {
            kernel(x.red, x.green, x.blue, dt.red, dt.green, dt.blue, st.red, st.green, st.blue,
                   params);
        },
        dstAlpha, srcAlpha);
}

void PixBlk16Planes::Compose(const FColors& dstColours, const PixBlk16Planes& src,
                             const FColors& srcColours, const PixBlk16& weight,
                             const TransferParams& params, const PixBlk16& dstAlpha,
                             const PixBlk16& srcAlpha) {
    // A normal blend under an empty weight would copy nothing, so it returns before any kernel is
    // chosen.
    if (params.blendType == TransferParams::kBlendNormal && weight.IsEmpty()) return;
    bool separable = params.IsPerChannelType();
    // For a module blend the module callback decides, and a missing callback makes the blend
    // whole-colour.
    if (params.UsesModule())
        separable = gKernels.moduleIsSeparable && gKernels.moduleIsSeparable(params.moduleIndex);
    if (separable)
        ComposeSeparable(dstColours, src, srcColours, weight, gKernels.plane, params, dstAlpha,
                         srcAlpha);
    else
        ComposeWholeColor(dstColours, src, srcColours, weight, gKernels.colorRGB, params,
                          dstAlpha, srcAlpha);
}

}  // namespace VQ

namespace VQ {

// Follows the 16-bit bridge, except that an unhandled mode also falls through to black instead of
// leaving the triple untouched.
void PixBlk8Triple::SetFromPlanes(const PixBlk8Planes& p, const FColors& colours) {
    PixBlk8Triple& t = *this;
    const int n = p.count;
    switch (colours.Mode()) {
    case ColorModeGray:
        if (n < 1) break;
        t.red = p.plane[0], t.green = p.plane[0], t.blue = p.plane[0];
        return;
    case ColorModeRGB:
        if (n != 3) break;
        t.red = p.plane[0], t.green = p.plane[1], t.blue = p.plane[2];
        return;
    case ColorModeCMYK:
        if (n != 4) break;
        CmykToRgbBlocks8(p.plane[0], p.plane[1], p.plane[2], p.plane[3], t.red, t.green, t.blue);
        return;
    case ColorModeIndexed:
        if (n != 1) break;
        IndexedToTriple8(t, p.plane[0], colours.GetPalette());
        return;
    default:
        break;
    }
    // Reached both for a wrong plane count and for an unhandled mode.
    SetTriple8(t, 0, 0, 0);
}

void PixBlk8Planes::SetFromTriple(const PixBlk8Triple& t, const FColors& colours) {
    PixBlk8Planes& p = *this;
    switch (colours.Mode()) {
    case ColorModeGray:
        p.Reset(1);
        p.plane[0].SetGrayFromTriple(t.red, t.green, t.blue);
        return;
    case ColorModeRGB:
        // Reset(0) then three Adds makes the RGB planes share the triple's blocks.
        p.Reset(0);
        p.Add(t.red), p.Add(t.green), p.Add(t.blue);
        return;
    case ColorModeCMYK:
        p.Reset(4);
        // Reset(4) gives the converter four plane slots to write.
        RgbToCmykBlocks8(t.red, t.green, t.blue, p.plane[0], p.plane[1], p.plane[2], p.plane[3]);
        return;
    case ColorModeIndexed:
        // Reset(1) gives the index plane that TripleToIndexed8 fills.
        p.Reset(1);
        TripleToIndexed8(p.plane[0], t, colours.GetPalette());
        return;
    default:
        return;
    }
}

}  // namespace VQ
