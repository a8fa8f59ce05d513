/*
 * Blends one 8-bit top tile onto a destination tile by picking one of two paths. In the separable
 * path each plane is blended on its own by a per-plane op, and in the whole-colour path an RGB or
 * CMYK engine blends all planes together. Each path first pads the destination with empty planes
 * up to its channel count, capped at kMaxPlanes. Tiles in different colour spaces meet either in
 * the destination's space or through RGB triples that are converted back. Every blended plane is
 * then mixed into the destination by MergeBlended with the base coverage m1 and the top coverage
 * m2.
 */
#include "engine/blend/blend_tile8.h"

#include <algorithm>

#include "engine/blend/blend_module.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/whole_color_cmyk.h"
#include "engine/blend/whole_color_rgb.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

bool IsGrayOrRgb(int mode) { return mode == ColorModeGray || mode == ColorModeRGB; }

// Only grows the set, never shrinks it; n of 0 or less adds nothing. The cap keeps plane indices
// inside the fixed array.
void GrowPlanes(PixBlk8Planes& p, int n) {
    while (p.count < std::min(n, PixBlk8Planes::kMaxPlanes)) p.Add(PixBlk8::EmptyBlock());
}

// The top replaces the destination where the mask is set.
void CopyUnderMask(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                   const FColors& topColours, const PixBlk8& mask) {
    // Same space: each top plane is lerped into the matching destination plane. Destination planes
    // beyond top.count keep their content.
    if (dstColours == topColours) {
        GrowPlanes(dst, top.count);
        for (int i = 0; i < std::min(top.count, PixBlk8Planes::kMaxPlanes); ++i)
            dst.plane[i].LerpToward(top.plane[i], mask);
        return;
    }
    // Different spaces: the top goes through an RGB triple into the destination's space before the
    // same masked lerp.
    PixBlk8Triple t;
    t.SetFromPlanes(top, topColours);
    PixBlk8Planes converted;
    converted.SetFromTriple(t, dstColours);
    GrowPlanes(dst, converted.count);
    for (int i = 0; i < converted.count; ++i) dst.plane[i].LerpToward(converted.plane[i], mask);
}

// Blend plane i of the destination with plane i of `top` and mix the result
// in, for the first n planes.
void BlendEach(PixBlk8Planes& dst, const PixBlk8Planes& top, int n, const BlendRecord& record,
               const PixBlk8& m1, const PixBlk8& m2, BlendPlane8Op op, std::uint8_t complement) {
    // The cap comes before padding and the loop, so plane[i] never runs past the fixed array.
    n = std::min(n, PixBlk8Planes::kMaxPlanes);
    GrowPlanes(dst, n);
    for (int i = 0; i < n; ++i) {
        PixBlk8& d = dst.plane[i];
        // The op takes d as its base and result as its output, so result is a separate copy rather
        // than an alias of d.
        PixBlk8 result(d);
        op(result, d, top.plane[i], record, complement);
        d.MergeBlended(d, top.plane[i], result, m1, m2);
    }
}

// Triples hold RGB, so every channel is blended with complement 0, whatever the destination's
// space.
void BlendThroughTriples(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                         const FColors& topColours, int n, const BlendRecord& record,
                         const PixBlk8& m1, const PixBlk8& m2, BlendPlane8Op op) {
    PixBlk8Triple base, over;
    base.SetFromPlanes(dst, dstColours);
    over.SetFromPlanes(top, topColours);
    PixBlk8Triple result = base;
    op(result.red, base.red, over.red, record, 0);
    op(result.green, base.green, over.green, record, 0);
    op(result.blue, base.blue, over.blue, record, 0);
    PixBlk8Planes blended, source;
    blended.SetFromTriple(result, dstColours);
    source.SetFromTriple(over, dstColours);
    // Spaces without planes of their own leave the converted sets empty: their
    // planes are then mixed with blocks of 0.
    n = std::min(n, PixBlk8Planes::kMaxPlanes);
    // n is not limited by blended.count or source.count, so a plane missing from the conversion is
    // merged with an empty block.
    for (int i = 0; i < n; ++i)
        dst.plane[i].MergeBlended(dst.plane[i], source.plane[i], blended.plane[i], m1, m2);
}

// ---- whole colour ----------------------------------------------------------------

void RunRgbEngine(BlendColorRGB8Engine engine, PixBlk8 out[3], const PixBlk8& r, const PixBlk8& g,
                  const PixBlk8& b, const PixBlk8Triple& t, const BlendRecord& record) {
    // moduleParam2 goes to the engine as the module data length.
    engine(out[0], out[1], out[2], r, g, b, t.red, t.green, t.blue, record.blendType, record.moduleIndex,
           ModuleData(record), record.moduleParam2);
}

// The destination's own red, green and blue; the top as they stand when it
// is RGB too, else as the triple it converts to.
void BlendRgbDestination(PixBlk8Planes& dst, const PixBlk8Planes& top, const FColors& topColours,
                         BlendColorRGB8Engine engine, const BlendRecord& record, const PixBlk8& m1,
                         const PixBlk8& m2) {
    // An RGB top with exactly three planes is used directly; any other top is converted to its
    // triple first.
    PixBlk8Triple t;
    if (topColours.Mode() == ColorModeRGB && top.count == 3)
        t.red = top.plane[0], t.green = top.plane[1], t.blue = top.plane[2];
    else
        t.SetFromPlanes(top, topColours);
    PixBlk8 result[3];
    RunRgbEngine(engine, result, dst.plane[0], dst.plane[1], dst.plane[2], t, record);
    // The top mixed back in is the triple. For a gray top this is its grey triple, so the result
    // matches blending three equal planes.
    const PixBlk8* const over[3] = {&t.red, &t.green, &t.blue};
    for (int i = 0; i < 3; ++i) dst.plane[i].MergeBlended(dst.plane[i], *over[i], result[i], m1, m2);
}

// A module that takes ink planes at neither depth blends through RGB.
bool TakesInkPlanes(const BlendRecord& record) {
    // Only module records can refuse ink planes; every built-in type takes them.
    if (record.blendType != kBlendModule) return true;
    return BlendModuleCmykFlag1(record.moduleIndex) || BlendModuleCmykFlag2(record.moduleIndex);
}

void BlendCmykDestination(PixBlk8Planes& dst, const PixBlk8Planes& top, const BlendRecord& record,
                          const PixBlk8& m1, const PixBlk8& m2) {
    // The caller has checked for at least four destination planes and exactly four top planes.
    PixBlk8 result[4];
    BlendColorCMYK8(result[0], result[1], result[2], result[3], dst.plane[0], dst.plane[1], dst.plane[2],
                    dst.plane[3], top.plane[0], top.plane[1], top.plane[2], top.plane[3], record.blendType,
                    record.moduleIndex, ModuleData(record), record.moduleParam2);
    for (int i = 0; i < 4; ++i) dst.plane[i].MergeBlended(dst.plane[i], top.plane[i], result[i], m1, m2);
}

// Both tiles through RGB triples; the result and the top go back into the
// destination's space. Only planes the conversion gives are merged: a space
// without an RGB reading keeps its planes rather than mixing them with 0.
void BlendConverted(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                    const FColors& topColours, int n, BlendColorRGB8Engine engine,
                    const BlendRecord& record, const PixBlk8& m1, const PixBlk8& m2) {
    PixBlk8Triple base, over;
    base.SetFromPlanes(dst, dstColours);
    over.SetFromPlanes(top, topColours);
    PixBlk8 result[3];
    RunRgbEngine(engine, result, base.red, base.green, base.blue, over, record);
    PixBlk8Triple blended;
    blended.red = result[0], blended.green = result[1], blended.blue = result[2];
    PixBlk8Planes blendedPlanes, source;
    blendedPlanes.SetFromTriple(blended, dstColours);
    source.SetFromTriple(over, dstColours);
    // Unlike BlendThroughTriples, n is capped by every count. A multi-channel destination whose
    // conversion gives fewer planes keeps the rest unchanged.
    n = std::min({n, dst.count, blendedPlanes.count, source.count});
    for (int i = 0; i < n; ++i)
        dst.plane[i].MergeBlended(dst.plane[i], source.plane[i], blendedPlanes.plane[i], m1, m2);
}

}  // namespace

void BlendTile8Separable(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                         const FColors& topColours, const PixBlk8& copyMask,
                         const BlendRecord& record, const PixBlk8& m1, const PixBlk8& m2,
                         BlendPlane8Op op) {
    // n can be 0 for a space without channels; that case is handled by the full mask below.
    const int n = ChannelCountOf(dstColours);
    // Returns before padding, so a top without planes leaves the destination exactly as it was.
    if (top.count <= 0) return;
    GrowPlanes(dst, n);
    // A destination without channels ignores copyMask and takes the top across the whole tile.
    const PixBlk8* mask = n == 0 ? &PixBlk8::FullBlock() : &copyMask;
    bool copy = record.blendType == kBlendCopy;
    if (!copy) {
        // Without top coverage the merge would keep the destination, so nothing is blended.
        if (m2.IsEmpty()) return;
        if (m1.IsEmpty()) {
            mask = &PixBlk8::FullBlock();  // the top replaces the destination in the whole tile
            copy = true;
        }
    }
    if (copy) {
        CopyUnderMask(dst, dstColours, top, topColours, *mask);
        return;
    }
    // Reached only for non-copy types, so a null op is acceptable when the record is kBlendCopy.
    if (!op) return;
    const int dstMode = dstColours.Mode();
    // Same gray or RGB space: planes blend as stored with complement 0. Two CMYK tiles blend on
    // complements (flag 1) over top.count planes.
    if (dstColours == topColours && IsGrayOrRgb(dstMode)) {
        BlendEach(dst, top, top.count, record, m1, m2, op, 0);
    } else if (dstMode == ColorModeCMYK && topColours.Mode() == ColorModeCMYK) {
        BlendEach(dst, top, top.count, record, m1, m2, op, 1);
    } else if (IsGrayOrRgb(dstMode)) {
        // A gray or RGB destination takes any other top converted into its own space. For example,
        // an RGB top on gray becomes one gray plane.
        PixBlk8Triple t;
        t.SetFromPlanes(top, topColours);
        PixBlk8Planes converted;
        converted.SetFromTriple(t, dstColours);
        BlendEach(dst, converted, converted.count, record, m1, m2, op, 0);
    } else {
        // The remaining cases, such as CMYK with a non-CMYK top or indexed destinations, go
        // through RGB triples.
        BlendThroughTriples(dst, dstColours, top, topColours, n, record, m1, m2, op);
    }
}

void BlendTile8Color(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                     const FColors& topColours, const PixBlk8& copyMask, BlendColorRGB8Engine rgbEngine,
                     const BlendRecord& record, const PixBlk8& m1, const PixBlk8& m2) {
    (void)copyMask;  // a plain copy here always covers the whole tile
    // Checked before padding, so a destination short of planes stays short when the top has no
    // coverage.
    if (m2.IsEmpty()) return;
    const int n = ChannelCountOf(dstColours);
    if (m1.IsEmpty() || (top.count > 0 && n == 0)) {
        // The copy record sends the separable path straight to CopyUnderMask with a full mask, so
        // the null op is never called.
        BlendTile8Separable(dst, dstColours, top, topColours, PixBlk8::FullBlock(),
                            MakeBlendRecord(kBlendCopy), m1, m2, nullptr);
        return;
    }
    if (top.count <= 0 || !rgbEngine) return;
    GrowPlanes(dst, n);
    const int dstMode = dstColours.Mode(), topMode = topColours.Mode();
    // GrowPlanes may stop at kMaxPlanes, so the plane count is still checked before three planes
    // are indexed.
    if (dstMode == ColorModeRGB && dst.count >= 3) {
        BlendRgbDestination(dst, top, topColours, rgbEngine, record, m1, m2);
        return;
    }
    if (dstMode == ColorModeCMYK && dst.count >= 4 && topMode == ColorModeCMYK && top.count == 4 &&
        TakesInkPlanes(record)) {
        BlendCmykDestination(dst, top, record, m1, m2);
        return;
    }
    // Everything else is blended through triples.
    BlendConverted(dst, dstColours, top, topColours, n, rgbEngine, record, m1, m2);
}

void BlendTile8(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                const FColors& topColours, const PixBlk8& copyMask, const BlendRecord& record,
                const PixBlk8& m1, const PixBlk8& m2) {
    const BlendType type = record.blendType;
    // Returns before any padding, so the destination's plane count is unchanged.
    if (type == kBlendCopy && copyMask.IsEmpty()) return;
    // A module decides for itself whether it is separable. Built-in types are separable when they
    // come before kBlendFirstWholeColor.
    const bool separable =
        type == kBlendModule ? BlendModuleIsSeparable(record.moduleIndex) : type < kBlendFirstWholeColor;
    if (separable)
        BlendTile8Separable(dst, dstColours, top, topColours, copyMask, record, m1, m2, &BlendPlane8);
    else
        BlendTile8Color(dst, dstColours, top, topColours, copyMask, &BlendColorRGB8, record, m1, m2);
}

}  // namespace VQ
