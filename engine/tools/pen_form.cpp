/*
 * Builds the coverage dabs of a round pen form and stamps them. Configure draws a cone tip of
 * 2·radius pixels, or CWFormPen swaps in a soft dab, and BuildTipMasks must then rebuild every
 * cache derived from that tip: scaled copies, sub-pixel shifted copies, the sparse pixel list and
 * the grain noise. BuildPlainDab picks an upright, pressure-scaled, turned or splatted dab for a
 * position. BuildDabCoverage multiplies grain and textures into it, and BuildDab then applies
 * opacity with a small dither. Dabs are written into per-thread scratch planes, so a returned
 * reference holds only until the next dab on the same thread. ApplyRect stamps full-pressure dabs
 * along a straight segment into a mask.
 */
#include "engine/tools/pen_form.h"

#include <algorithm>
#include <cmath>

#include "engine/core/msvc_runtime.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/geometry/soft_dab.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/gstroke.h"

namespace VQ {

namespace {

// 16-bit product where full times full stays full.
inline std::uint16_t Mul16(std::uint32_t a, std::uint32_t b) {
    // Both inputs must be at most 65535 so that the product fits in 32 bits. Adding t >> 15 lifts
    // only results at or above 0x8000 by one: 65535 * 65535 >> 16 is 65534 and becomes 65535,
    // while 0x8000 * 0xFFFF gives 32767 and stays 32767.
    const std::uint32_t t = (a * b) >> 16;
    return static_cast<std::uint16_t>(t + (t >> 15));
}

// The scratch planes are per thread: art filters may paint on a worker.
thread_local int t_ditherCounter = 0;

// Holds the textured copy that BuildDabCoverage returns, so the plain dab in DabBuffer keeps its
// own value.
CoveragePlane16& TexturedBuffer() {
    thread_local CoveragePlane16 plane;
    return plane;
}

struct Split {
    float fx;
    float fy;
    TmpPoint<int> offset;
};

// The position against half sizes (a, b) and reference values (m, n).
Split SplitPosition(const TmpPoint<float>& p, float a, float b, float m, float n) {
    // Worked example for an upright dab of radius 2, where a, b, m and n are all 2 and trunc(m) is
    // 2: ax = p.x - 2. At x 40.3 this gives ix 38, fx 0.3 and offset.x = 38 - 40 = -2. The y axis
    // also subtracts trunc(m) and not trunc(n).
    const float tm = std::trunc(m);
    const float ax = p.x + n - a - tm;
    const float ay = p.y + n - b - tm;
    const float ix = std::floor(ax), iy = std::floor(ay);
    Split s;
    // The fraction is held below 1, so a phase index int(f * j) never goes past j - 1.
    s.fx = std::clamp(ax - ix, 0.0f, 0.999f);
    s.fy = std::clamp(ay - iy, 0.0f, 0.999f);
    s.offset = {static_cast<int>(ix) - static_cast<int>(std::floor(p.x)),
                static_cast<int>(iy) - static_cast<int>(std::floor(p.y))};
    return s;
}

void ReadWhole(FBitmap* layer, CoveragePlane16& out) {
    // The plane always takes the layer's size, zero-filled, even when the layer is empty and
    // nothing is read.
    out.Release();
    out.Reset(layer->width, layer->height, 0);
    if (layer->width > 0 && layer->height > 0) layer->ReadRectRaw({0, 0}, {0, 0}, layer->width, layer->height, out);
}

// Multiplies dst by src placed at pos in dst.
void MultiplyAt(CoveragePlane16& dst, const CoveragePlane16& src, TmpPoint<int> pos) {
    // When the sizes match and the position is the origin, the whole-plane multiply is used.
    // Otherwise every dst pixel that src does not cover is multiplied by 0 and so cleared.
    if (pos.x == 0 && pos.y == 0 && src.width == dst.width && src.height == dst.height) {
        dst.MultiplyPlane(src);
        return;
    }
    std::uint16_t* d = dst.WritableData();
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            const int sx = x - pos.x, sy = y - pos.y;
            const std::uint16_t m = (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height) ? src.At(sx, sy) : 0;
            d[y * dst.width + x] = Mul16(d[y * dst.width + x], m);
        }
    }
    dst.modified = 1;
}

// The dab extent: the non-zero run of the topmost and bottommost rows.
int TipDabExtent(const CoveragePlane16& tip) {
    const int w = tip.width, h = tip.height;
    // A plane without sample data answers its width, at least 1.
    if (!tip.data) return std::max(1, w);
    auto rowRun = [&](int y) {
        int x = 0;
        while (x < w && tip.At(x, y) == 0) ++x;
        int run = 0;
        while (x < w && tip.At(x, y) != 0) ++x, ++run;
        return run;
    };
    auto rowHasInk = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (tip.At(x, y)) return true;
        return false;
    };
    int top = -1, bottom = -1;
    for (int y = 0; y < h && top < 0; ++y)
        if (rowHasInk(y)) top = y;
    for (int y = h - 1; y >= 0 && bottom < 0; --y)
        if (rowHasInk(y)) bottom = y;
    // Only the first contiguous run of each row counts. For a radius-2 cone (4×4), row 0 is inked
    // only at columns 1 and 2, because the corners lie 2.12 from the centre, beyond 2. The extent
    // is therefore 2. A tip with no ink gives 1.
    return top < 0 ? 1 : std::max(1, std::min(rowRun(top), rowRun(bottom)));
}

// Scaled coverages below the tip size D: 20, 40, 60, 100, 180, 260, ...
// (the sizes in between stay null).
void ScaleTipCoverages(FBitmap* tip, int D, std::vector<std::unique_ptr<CoveragePlane16>>& scaled) {
    scaled.clear();
    for (int size = 20; size < D; size += 20) {
        const int i = size / 20 - 1;
        // i is size / 20 - 1. From 60 up, odd i is skipped, and from 120 up only every fourth i is
        // kept. So 80 (i = 3) is skipped, 100 (i = 4) is kept and 140 (i = 6) is skipped. Only
        // sizes below D get an entry.
        const bool skip = (size > 50 && (i & 1)) || (size >= 101 && i % 4 != 0);
        if (skip) {
            scaled.push_back(nullptr);
            continue;
        }
        std::unique_ptr<FBitmap> resized(tip->Resize(size, size, false, size >= 101 ? 3 : 0, nullptr, 0, 0));
        auto plane = std::make_unique<CoveragePlane16>();
        if (resized) ReadWhole(resized.get(), *plane);
        // A failed resize also leaves a null entry, the same as a skipped size.
        scaled.push_back(resized ? std::move(plane) : nullptr);
    }
}

// The tip shifted by every phase of a j x j sub-pixel grid, row phase major.
void SubPixelTipShifts(const CoveragePlane16& tip, int j, std::vector<std::unique_ptr<CoveragePlane16>>& out) {
    const int w = tip.width, h = tip.height;
    auto T = [&](int x, int y) -> float {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : static_cast<float>(tip.At(x, y));
    };
    // Plane o + m·j holds the shift (o/j, m/j). BuildUprightDab indexes with the same layout,
    // int(fx·j) + int(fy·j)·j. Each plane is one pixel larger in both axes so the shifted edge
    // fits.
    for (int m = 0; m < j; ++m) {
        for (int o = 0; o < j; ++o) {
            const float fy = static_cast<float>(m) / j, fx = static_cast<float>(o) / j;
            auto plane = std::make_unique<CoveragePlane16>(w + 1, h + 1, 0);
            std::uint16_t* d = plane->WritableData();
            for (int y = 0; y <= h; ++y) {
                for (int x = 0; x <= w; ++x) {
                    const float v = fy * (1 - fx) * T(x, y - 1) + fy * fx * T(x - 1, y - 1) +
                                    (1 - fy) * fx * T(x - 1, y) + (1 - fy) * (1 - fx) * T(x, y);
                    d[y * (w + 1) + x] = static_cast<std::uint16_t>(std::min(v, 65535.0f));
                }
            }
            plane->modified = 1;
            out.push_back(std::move(plane));
        }
    }
}

// The tip's inked pixels when there are at most 31 of them; false (and
// none kept) for a fuller tip.
bool CollectSparseTip(const CoveragePlane16& tip, std::vector<Pinsel::FormPen::SparsePixel>& pixels) {
    pixels.clear();
    for (int y = 0; y < tip.height; ++y) {
        for (int x = 0; x < tip.width; ++x) {
            const std::uint16_t v = tip.At(x, y);
            if (!v) continue;
            // The 32nd inked pixel ends the scan. A tip with no ink at all answers true with an
            // empty list, which BuildPlainDab then sends to the rotated path.
            if (pixels.size() == 31) {
                pixels.clear();
                return false;
            }
            pixels.push_back({x, y, v});
        }
    }
    return true;
}

// Clears the lower (half 1) or upper (half 2) rows of a tip.
void ClearTipHalf(CoveragePlane16& tip, int half) {
    const int w = tip.width, h = tip.height;
    std::uint16_t* d = tip.WritableData();
    for (int y = 0; y < h; ++y) {
        // For an odd height such as 5, h / 2 is 2: half 1 keeps rows 0 and 1, and half 2 keeps
        // rows 2 to 4.
        const bool clear = half == 1 ? y >= h / 2 : y < h / 2;
        if (clear) std::fill(d + y * w, d + (y + 1) * w, std::uint16_t{0});
    }
    tip.modified = 1;
}

}  // namespace

namespace PenFormDetail {

GrainTables& ThreadGrainTables() {
    // Each thread fills its own pair of tables once, on first use, with MsRand values scaled by
    // 1023 / 32767.
    thread_local GrainTables tables = [] {
        GrainTables t;
        for (std::uint16_t& v : t.first) v = static_cast<std::uint16_t>(MsRand() * 1023 / 32767);
        for (std::uint16_t& v : t.second) v = static_cast<std::uint16_t>(MsRand() * 1023 / 32767);
        return t;
    }();
    return tables;
}

std::uint16_t GrainTables::NextFirst() {
    const std::uint16_t v = first[firstPos];
    // Positions run 0..1023 here and 0..1022 in NextSecond. The two cycle lengths differ by one,
    // so the pair of draws repeats only after 1024 · 1023 calls.
    firstPos = firstPos >= 1023 ? 0 : firstPos + 1;
    return v;
}

std::uint16_t GrainTables::NextSecond() {
    const std::uint16_t v = second[secondPos];
    secondPos = secondPos >= 1022 ? 0 : secondPos + 1;
    return v;
}

// Restarts the cycle of opacity steps that BuildDab adds to low opacities.
void ResetOpacityDither() { t_ditherCounter = 0; }

CoveragePlane16& DabBuffer() {
    thread_local CoveragePlane16 plane;
    return plane;
}

}  // namespace PenFormDetail

void ShiftCoverage(const CoveragePlane16& source, float fx, float fy, CoveragePlane16& out) {
    const int w = source.width, h = source.height;
    out.Release();
    out.Reset(w + 1, h + 1, 0);
    // A source that has no data and a uniform value of zero leaves an empty plane one pixel larger
    // in each axis.
    if (!source.data && source.uniform == 0) return;
    // The weights are fixed-point over 16384 and truncated, so together they never exceed one.
    // With fx 0.25 and fy 0, a full sample spreads as 49151 + 16383. s · weight stays below 2^32.
    const std::uint32_t w00 = static_cast<std::uint32_t>((1 - fx) * (1 - fy) * 16384);
    const std::uint32_t w10 = static_cast<std::uint32_t>(fx * (1 - fy) * 16384);
    const std::uint32_t w01 = static_cast<std::uint32_t>((1 - fx) * fy * 16384);
    const std::uint32_t w11 = static_cast<std::uint32_t>(fx * fy * 16384);
    std::uint16_t* d = out.WritableData();
    const int ow = w + 1;
    auto add = [&](int x, int y, std::uint32_t v) {
        std::uint16_t& t = d[y * ow + x];
        t = static_cast<std::uint16_t>(std::min<std::uint32_t>(t + v, 65535));
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t s = source.At(x, y);
            if (!s) continue;
            add(x, y, s * w00 / 16384);
            add(x + 1, y, s * w10 / 16384);
            add(x, y + 1, s * w01 / 16384);
            add(x + 1, y + 1, s * w11 / 16384);
        }
    }
    out.modified = 1;
}

void UnionCoverageInto(FBitmap* layer, TmpPoint<int> pos, const CoveragePlane16& plane) {
    if (!layer) return;
    int x0 = std::max(pos.x, 0), y0 = std::max(pos.y, 0);
    int x1 = std::min(pos.x + plane.width, static_cast<int>(layer->width));
    int y1 = std::min(pos.y + plane.height, static_cast<int>(layer->height));
    // Nothing is written when the plane misses the layer or is uniformly zero.
    if (x1 <= x0 || y1 <= y0) return;
    if (!plane.data && plane.uniform == 0) return;
    const int w = x1 - x0, h = y1 - y0;
    CoveragePlane16 area(w, h, 0);
    layer->ReadRectRaw({x0, y0}, {0, 0}, w, h, area);
    std::uint16_t* b = area.WritableData();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t d = plane.At(x + x0 - pos.x, y + y0 - pos.y);
            std::uint16_t& v = b[y * w + x];
            // The samples combine as a union, v + (1 - v)·d. For example, 0x8000 over 0x8000 gives
            // 32768 + 32767 · 32768 / 65536 = 49151.
            v = static_cast<std::uint16_t>(v + (65535u - v) * d / 65536u);
        }
    }
    area.modified = 1;
    layer->WriteRectRaw({x0, y0}, {0, 0}, w, h, area, false);
}

void ReadTextureCoverage(FBitmap* layer, CoveragePlane16& out) {
    out.Release();
    // Every early return leaves a zeroed 64×64 coverage. On success the coverage takes the
    // source's size instead.
    out.Reset(64, 64, 0);
    if (!layer) return;
    FBitmap* source = layer;
    if (layer->GetKind() == LayerKindTexture) source = layer->GetPlane(0);
    if (!source || source->width < 1 || source->height < 1) return;
    std::unique_ptr<FBitmap> grey(FBitmap::CreateNBit(source->width, source->height, 0, 16, nullptr));
    if (!grey) return;
    // The source is composed at offset zero. Its offset is put back both after the composition and
    // when the composition throws, before the exception is rethrown.
    const TmpPoint<int> savedOffset = source->offset;
    source->offset = {0, 0};
    Array<FBitmap*> masks(0, 1);
    try {
        grey->Compose(TransferParams(), source, masks, false, false, 0, nullptr, nullptr);
    } catch (...) {
        source->offset = savedOffset;
        throw;
    }
    source->offset = savedOffset;
    ReadWhole(grey.get(), out);
}

// ---- construction and tip ---------------------------------------------------

Pinsel::FormPen::FormPen(float radius, std::int32_t spacing, bool) {
    // A non-finite radius falls back to 1. Configure, called last, builds the tip and its caches
    // from the stored radius.
    defaultRadius = std::isfinite(radius) ? std::clamp(radius, PenFormDetail::kMinRadius, PenFormDetail::kMaxRadius)
                                          : 1.0f;
    params.radius = defaultRadius;
    params.spacing = std::clamp(spacing, 0, PenFormDetail::kMaxSpacing);
    params.reserved = 0xFFFF;
    params.opacity = 0xFFFF;
    Configure(defaultRadius);
}

// The form owns both the tip and the reused dab layer.
Pinsel::FormPen::~FormPen() {
    delete tip;
    delete dabLayer;
}

void Pinsel::FormPen::Configure(float radius) {
    if (!std::isfinite(radius)) radius = defaultRadius;
    radius = std::clamp(radius, PenFormDetail::kMinRadius, PenFormDetail::kMaxRadius);
    params.radius = radius;
    delete tip;
    tip = nullptr;
    // n is at least 1. For radius 0.5 this gives a single full pixel.
    const int n = std::max(1, static_cast<int>(2 * radius));
    tip = FBitmap::CreateNBit(n, n, 0, 16, nullptr);
    CoveragePlane16 cone(n, n, 0);
    std::uint16_t* d = cone.WritableData();
    if (radius == 0.5f) {
        d[0] = 0xFFFF;
    } else {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Samples fall linearly from 0xFFFF at the centre to 0 at the radius, measured
                // from pixel centres. For radius 2, pixel (1,1) lies 0.707 from the centre and
                // gets 65535 - 23170 = 42365.
                const float di = i - radius + 0.5f, dj = j - radius + 0.5f;
                const float dist = std::sqrt(di * di + dj * dj);
                if (dist <= radius) d[i * n + j] = static_cast<std::uint16_t>(0xFFFF - static_cast<int>(dist * 0xFFFF / radius));
            }
        }
    }
    cone.modified = 1;
    if (tip) tip->WriteRectRaw({0, 0}, {0, 0}, n, n, cone, false);
    // The old tip has already been replaced, so every cache must be rebuilt before the next dab.
    BuildTipMasks(true);
}

void Pinsel::FormPen::BuildTipMasks(bool withSubPixel) {
    if (!tip) return;
    const float radius = params.radius;
    ReadWhole(tip, tipCoverage);
    dabExtent = TipDabExtent(tipCoverage);
    ScaleTipCoverages(tip, static_cast<int>(2 * radius), scaled);

    // Any cached turn belongs to the old tip and is dropped.
    rotatedValid = 0;
    subPixel.clear();
    subPixelSteps = 0;
    if (withSubPixel && radius <= 20) {
        // For example, radius 2 gives 16 steps (256 planes), radius 10 gives 10 steps (100
        // planes), and radius 18 or 20 gives 3 steps. Above radius 20 there are no phases and
        // subPixelSteps stays 0.
        subPixelSteps = std::clamp(static_cast<int>(20 - radius), 3, 16);
        SubPixelTipShifts(tipCoverage, subPixelSteps, subPixel);
    }

    BuildGrain();
    sparse = CollectSparseTip(tipCoverage, sparsePixels) ? 1 : 0;
}

void Pinsel::FormPen::OnParamsLoaded() {
    // The block comes from a file: mend what would build a broken tip.
    float r = params.radius;
    if (!std::isfinite(r)) r = defaultRadius;
    params.radius = std::clamp(r, PenFormDetail::kMinRadius, PenFormDetail::kMaxRadius);
    params.spacing = std::clamp(params.spacing, 0, PenFormDetail::kMaxSpacing);
    // Configure then replaces any existing tip with a fresh cone of the mended radius.
    Configure(params.radius);
}

bool Pinsel::FormPen::IsPreviewFinal(Pinsel*) {
    return !opacityByPressure && !grain && subPixelSteps <= 1 && !texture;
}

// ---- measures ---------------------------------------------------------------

bool Pinsel::FormPen::GetRadius(float& radius, int pressure) {
    radius = params.radius;
    // The result is always true. With size by pressure the radius scales linearly, so half
    // pressure gives half the radius.
    if (sizeByPressure) radius *= static_cast<float>(pressure) / 65535.0f;
    return true;
}

float Pinsel::FormPen::GetSpacing(int pressure) {
    // For example, spacing 25 and radius 10 give 5 pixels. The floor of 1 applies before any
    // pressure scaling. At pressure 0x8000 with both pressure options set, the result is 5 · 0.5 ·
    // 0.75, about 1.875.
    float s = std::max(1.0f, static_cast<float>(params.spacing) * params.radius * 0.02f);
    if (pressure == 0xFFFF) return s;
    const float p = static_cast<float>(pressure) / 65535.0f;
    if (sizeByPressure) s *= p;
    if (opacityByPressure) s *= (p + 1) / 2;
    return s;
}

void Pinsel::FormPen::AddFeedback(Pinsel*, const TmpPoint<float>& position, int, int, FeedbackShapes& shapes) {
    const float r = params.radius;
    // The oval is 2r wide, starting trunc(r) left of the position: for r 2.5 it spans x - 2 to x +
    // 3.
    const float left = position.x - std::trunc(r), top = position.y - std::trunc(r);
    shapes.Add(new GStrokeOval(TmpRect<float>(left, top, left + 2 * r, top + 2 * r), 0));
}

// ---- dabs -------------------------------------------------------------------

CoveragePlane16& Pinsel::FormPen::BuildPlainDab(const TmpPoint<float>& position, int pressure, TmpPoint<int>& offset,
                                                float angle, int half) {
    // An unrotated pen ignores angle and half. It uses the pressed path only when size follows
    // pressure and the pressure is below full. A rotated pen splats only for a sparse tip with at
    // least one inked pixel.
    if (!rotated) {
        if (sizeByPressure && pressure < 0xFFFF) return BuildPressedDab(position, pressure, offset);
        return BuildUprightDab(position, offset);
    }
    if (sparse && !sparsePixels.empty()) return SplatSparseDab(position, pressure, offset, angle, half);
    return BuildRotatedDab(position, pressure, offset, angle, half);
}

// The full-size upright dab: the sub-pixel phase nearest the position.
CoveragePlane16& Pinsel::FormPen::BuildUprightDab(const TmpPoint<float>& position, TmpPoint<int>& offset) {
    CoveragePlane16& out = PenFormDetail::DabBuffer();
    const float radius = params.radius;
    const Split sp = SplitPosition(position, radius, radius, radius, radius);
    offset = sp.offset;
    const int j = subPixelSteps;
    if (j >= 2) {
        // For example, at radius 2 (16 steps) and position (40.3, 41.75), fx is 0.3 and fy is
        // 0.75. The index is then 4 + 12·16 = 196 and the offset is (-2, -2).
        const int index = static_cast<int>(sp.fx * j) + static_cast<int>(sp.fy * j) * j;
        out = *subPixel[static_cast<std::size_t>(std::clamp(index, 0, j * j - 1))];
    } else {
        // Without phases the tip is copied as is, and the fractional position is dropped.
        out = tipCoverage;
    }
    return out;
}

// The upright dab shrunk by the pressure, from the nearest scaled coverage
// at least its size.
CoveragePlane16& Pinsel::FormPen::BuildPressedDab(const TmpPoint<float>& position, int pressure,
                                                  TmpPoint<int>& offset) {
    CoveragePlane16& out = PenFormDetail::DabBuffer();
    // Zero pressure answers a blank 1×1 dab at offset zero.
    if (pressure <= 0) {
        out.Release();
        out.Reset(1, 1, 0);
        offset = {0, 0};
        return out;
    }
    const float radius = params.radius;
    const float p = static_cast<float>(std::clamp(pressure, 0, 0xFFFF)) / 65535.0f;
    const float Df = 2 * radius * p;
    const CoveragePlane16* source = &tipCoverage;
    float s = 2 * radius;
    const int D = static_cast<int>(2 * radius);
    // l is the pressed diameter rounded to whole pixels, at least 1. For radius 25 at pressure
    // 0x8000, Df is about 25 and l is 25. The loop then picks the 40-pixel copy, the first
    // non-null size of at least 25, and scales it by 25/40 = 0.625.
    const int l = std::max(1, static_cast<int>((static_cast<std::int64_t>(pressure) * D + 32768) >> 16));
    if (l >= 20) {
        for (std::size_t i = 0; i < scaled.size(); ++i) {
            if (scaled[i] && 20.0f * (i + 1) >= Df) {
                source = scaled[i].get();
                s = 20.0f * (i + 1);
                break;
            }
        }
    } else if (!scaled.empty() && scaled[0]) {
        source = scaled[0].get();
        s = 20;
    }
    // The position is split against the pressed half size but against the full radius as
    // reference.
    const Split sp = SplitPosition(position, Df / 2, Df / 2, radius, radius);
    offset = sp.offset;
    const float scale = Df / s;
    source->ScaleInto(out, scale, scale, sp.fx, sp.fy);
    return out;
}

// The tip turned by the angle (whole, or one half of it); the whole tip's
// turn is kept for the next dab of the same angle.
const CoveragePlane16* Pinsel::FormPen::TurnedTip(float angle, int half, CoveragePlane16& halfStorage,
                                                  TmpPoint<float>& centre) {
    // The cache is reused only for a whole tip at exactly the same float angle. A half turn goes
    // into the caller's storage, so its pointer lives only as long as that storage. It also drops
    // the cache, so the next whole dab turns again.
    if (half == 0 && rotatedValid && rotatedAngle == angle) {
        centre = rotatedCentre;
    } else if (half == 0) {
        rotatedCentre = centre = tipCoverage.RotateInto(rotatedTip, -angle);
        rotatedAngle = angle;
        rotatedValid = 1;
    } else {
        CoveragePlane16 halfTip = tipCoverage;
        ClearTipHalf(halfTip, half);
        centre = halfTip.RotateInto(halfStorage, -angle);
        rotatedValid = 0;
        return &halfStorage;
    }
    return &rotatedTip;
}

CoveragePlane16& Pinsel::FormPen::BuildRotatedDab(const TmpPoint<float>& position, int pressure,
                                                  TmpPoint<int>& offset, float angle, int half) {
    CoveragePlane16& out = PenFormDetail::DabBuffer();
    const int w = tipCoverage.width, h = tipCoverage.height;
    CoveragePlane16 rotatedHalf;
    TmpPoint<float> centre;
    const CoveragePlane16* turned = TurnedTip(angle, half, rotatedHalf, centre);
    // m and n are the integer halves of the unturned tip size, whatever the turned plane's size.
    const float m = static_cast<float>(w / 2), n = static_cast<float>(h / 2);
    if (sizeByPressure && pressure < 0xFFFF) {
        const float p = static_cast<float>(std::clamp(pressure, 0, 0xFFFF)) / 65535.0f;
        const Split sp = SplitPosition(position, centre.x * p, centre.y * p, m, n);
        // The offset is set before the zero-pressure check, so even the blank 1×1 dab carries it.
        offset = sp.offset;
        if (p <= 0) {
            out.Release();
            out.Reset(1, 1, 0);
            return out;
        }
        turned->ScaleInto(out, p, p, sp.fx, sp.fy);
    } else {
        const Split sp = SplitPosition(position, centre.x, centre.y, m, n);
        offset = sp.offset;
        // At full size, the turned tip is shifted by the fraction into a plane one pixel larger.
        ShiftCoverage(*turned, sp.fx, sp.fy, out);
    }
    return out;
}

// A small tip turned by the angle: each of its few pixels is splatted
// bilinearly at its rotated place, which is cheaper and sharper than
// rotating the whole tip.
CoveragePlane16& Pinsel::FormPen::SplatSparseDab(const TmpPoint<float>& position, int pressure,
                                                 TmpPoint<int>& offset, float angle, int half) {
    CoveragePlane16& out = PenFormDetail::DabBuffer();
    const float radius = params.radius;
    const int w = tipCoverage.width, h = tipCoverage.height;
    const float s = (sizeByPressure && pressure < 0xFFFF)
                        ? static_cast<float>(std::clamp(pressure, 0, 0xFFFF)) / 65535.0f
                        : 1.0f;
    const float t = -angle;
    const float c = std::cos(t), sn = std::sin(t);
    // The box of the four scaled, turned corners sizes the buffer. hx and hy are a margin of 1 +
    // trunc((W + 1) / 2) on each side. A 3×3 tip at angle 0 and full size gives W = 2, hx = 2 and
    // a 7×7 buffer.
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    const float corners[4][2] = {{0, 0}, {static_cast<float>(w - 1), 0},
                                 {static_cast<float>(w - 1), static_cast<float>(h - 1)},
                                 {0, static_cast<float>(h - 1)}};
    for (int k = 0; k < 4; ++k) {
        const float x = (corners[k][0] * c + corners[k][1] * sn) * s;
        const float y = (corners[k][1] * c - corners[k][0] * sn) * s;
        if (k == 0 || x < minX) minX = x;
        if (k == 0 || x > maxX) maxX = x;
        if (k == 0 || y < minY) minY = y;
        if (k == 0 || y > maxY) maxY = y;
    }
    const float W = std::fabs(maxX - minX), H = std::fabs(maxY - minY);
    const float hx = 1 + std::trunc((W + 1) / 2), hy = 1 + std::trunc((H + 1) / 2);
    const Split sp = SplitPosition(position, hx, hy, radius, radius);
    offset = sp.offset;
    const int bw = static_cast<int>(W + 1) + 4, bh = static_cast<int>(H + 1) + 4;
    out.Release();
    out.Reset(bw, bh, 0);
    std::uint16_t* d = out.WritableData();
    auto add = [&](int x, int y, float v) {
        if (x < 0 || y < 0 || x >= bw || y >= bh) return;
        std::uint16_t& sample = d[y * bw + x];
        sample = static_cast<std::uint16_t>(std::min(65535.0f, static_cast<float>(sample) + v));
    };
    for (const SparsePixel& px : sparsePixels) {
        const int dx = px.x - w / 2, dy = px.y - h / 2;
        // Offsets count from pixel (w / 2, h / 2). Half 1 drops dy < 0, half 2 drops dy > 0, and
        // the centre row stays in both.
        if ((half == 1 && dy < 0) || (half == 2 && dy > 0)) continue;
        // Turned the same way as a larger tip (RotateInto), so a tip that is
        // not point-symmetric keeps its orientation at every size.
        const float X = sp.fx + hx + s * (dx * c + dy * sn);
        const float Y = sp.fy + hy + s * (dy * c - dx * sn);
        // Negative places are skipped, and so are NaN places, because the comparison fails for
        // them. Places past the far edge are dropped inside add.
        if (!(X >= 0) || !(Y >= 0)) continue;
        // Scaling the value by s² keeps the ink proportional to the shrunken area.
        const float v = static_cast<float>(px.value) * s * s;
        const int ix = static_cast<int>(X), iy = static_cast<int>(Y);
        const float ax = X - ix, ay = Y - iy;
        add(ix, iy, v * (1 - ax) * (1 - ay));
        add(ix + 1, iy, v * ax * (1 - ay));
        add(ix, iy + 1, v * (1 - ax) * ay);
        add(ix + 1, iy + 1, v * ax * ay);
    }
    out.modified = 1;
    return out;
}

void Pinsel::FormPen::SetTexture(FBitmap* layer) {
    // A null layer leaves the texture off and its coverage at 64×64 zeros.
    texture = layer;
    ReadTextureCoverage(layer, textureCoverage);
}

void Pinsel::FormPen::SetRandomTexture(FBitmap* layer) {
    randomTexture = layer;
    ReadTextureCoverage(layer, randomTextureCoverage);
}

void Pinsel::FormPen::BuildGrain() {
    grainBuffers.clear();
    // For radius 2 the noise square is 12×12. Each build draws further along the thread's tables,
    // so two builds do not repeat the same noise.
    const int b = static_cast<int>((params.radius + 2) * 3);
    auto plane = std::make_unique<CoveragePlane16>(b, b, 0);
    PenFormDetail::GrainTables& tables = PenFormDetail::ThreadGrainTables();
    std::uint16_t* d = plane->WritableData();
    for (int k = 0; k < b * b; ++k) {
        const std::uint32_t t1 = tables.NextFirst(), t2 = tables.NextSecond();
        // Each sample is the XOR of one draw from each table, stretched from 0..1023 to 0..65535.
        d[k] = static_cast<std::uint16_t>((t1 ^ t2) * 65535u / 1023u);
    }
    plane->modified = 1;
    grainBuffers.push_back(std::move(plane));
    OnGrainBuilt();
}

void Pinsel::FormPen::ApplyTextureCoverage(CoveragePlane16*& plane, const CoveragePlane16& pattern,
                                           TmpPoint<int> origin, int w, int h) {
    // The first texture creates the plane and later ones multiply into it. The pattern is tiled
    // from origin across w × h.
    if (plane) {
        CoveragePlane16 repeated(w, h, 0);
        repeated.TilePattern(origin, pattern);
        plane->MultiplyPlane(repeated);
    } else {
        plane = new CoveragePlane16(w, h, 0);
        plane->TilePattern(origin, pattern);
    }
}

CoveragePlane16* Pinsel::FormPen::ApplyTextures(const TmpPoint<float>& position, int pressure,
                                                const TmpPoint<int>& offset, const CoveragePlane16& dab) {
    const int w = dab.width, h = dab.height;
    CoveragePlane16* plane = nullptr;
    // The grain is a dab-sized window of the noise square, copied from a random corner within the
    // radius.
    if (grain && !grainBuffers.empty() && grainBuffers[0]) {
        plane = new CoveragePlane16(w, h, 0);
        const int r1 = MsRand(), r2 = MsRand();
        const TmpPoint<int> from{static_cast<int>(r1 * params.radius / 32768),
                                 static_cast<int>(r2 * params.radius / 32768)};
        plane->CopyRect(from, {0, 0}, w, h, *grainBuffers[0]);
    }
    const int ax = static_cast<int>(std::floor(position.x)) + offset.x;
    const int ay = static_cast<int>(std::floor(position.y)) + offset.y;
    // The origin is the negated canvas position of the dab's top-left, floor of the position plus
    // the offset.
    if (texture) ApplyTextureCoverage(plane, textureCoverage, {-ax, -ay}, w, h);
    if (randomTexture) {
        const int r1 = MsRand(), r2 = MsRand();
        const TmpPoint<int> origin{static_cast<int>(static_cast<float>(randomTextureCoverage.width) * r1 / 32767),
                                   static_cast<int>(static_cast<float>(randomTextureCoverage.height) * r2 / 32767)};
        ApplyTextureCoverage(plane, randomTextureCoverage, origin, w, h);
    }
    // The plane stays null when neither grain nor either texture is set. AdjustTexture receives
    // the offset doubled.
    return AdjustTexture(plane, position, pressure, {offset.x * 2, offset.y * 2}, dab);
}

CoveragePlane16& Pinsel::FormPen::BuildDabCoverage(const TmpPoint<float>& position, int pressure,
                                                   TmpPoint<int>& offset, float angle, int half) {
    // The plain dab lives in DabBuffer. The textured result is copied into TexturedBuffer, so the
    // plain dab stays untouched, and the texture plane is freed when the call returns.
    CoveragePlane16& plain = BuildPlainDab(position, pressure, offset, angle, half);
    std::unique_ptr<CoveragePlane16> texture(ApplyTextures(position, pressure, offset, plain));
    if (!texture) return plain;
    CoveragePlane16& out = TexturedBuffer();
    out = plain;
    // The texture is centred on the dab. When both are the same size this is (0,0) and the
    // whole-plane multiply applies.
    MultiplyAt(out, *texture, {(plain.width - texture->width) / 2, (plain.height - texture->height) / 2});
    return out;
}

void Pinsel::FormPen::BuildDab(TmpRect<float>& rect, Owner, Pinsel*, const TmpPoint<float>& position,
                               const CoveragePlane16*& coverage, TmpPoint<int>& offset,
                               std::uint16_t& pressureOpacity, int pressure, int, float angle, int half) {
    pressure = std::clamp(pressure, 0, 0xFFFF);
    CoveragePlane16& dab = BuildDabCoverage(position, pressure, offset, angle, half);
    std::uint32_t o = params.opacity;
    pressureOpacity = 0xFFFF;
    if (opacityByPressure) {
        pressureOpacity = static_cast<std::uint16_t>(pressure);
        // The pressure scales the opacity with rounding, so opacity 0xFFFF at pressure 0x8000
        // gives 0x8000.
        o = static_cast<std::uint32_t>((static_cast<std::uint64_t>(o) * pressure + 32768) >> 16);
    }
    // Only opacities between 1 and 0x3FFF are dithered. Successive dabs add 0, +200, 0 and -200,
    // then clamp to 256..0x4000. For example, 0x1000 gives 4096, 4296, 4096 and 3896.
    if (o > 0 && o < 0x4000) {
        static constexpr int kSteps[4] = {0, 200, 0, -200};
        const int step = kSteps[t_ditherCounter & 3];
        t_ditherCounter = (t_ditherCounter + 1) & 15;
        o = static_cast<std::uint32_t>(std::clamp(static_cast<int>(o) + step, 256, 0x4000));
    }
    // The opacity is multiplied into the returned scratch plane itself, which the caller then
    // reads through coverage.
    if (o != 0xFFFF) dab.MultiplyOpacity(static_cast<std::uint16_t>(std::min<std::uint32_t>(o, 0xFFFF)));
    coverage = &dab;
    // The rect is mirrored around the position and grown by one. An offset of (-2, -2) at x 40.3
    // gives 37.3 to 43.3.
    rect.Set(position.x + offset.x - 1, position.y + offset.y - 1, position.x - offset.x + 1,
             position.y - offset.y + 1);
}

void Pinsel::FormPen::BuildDabLayer(TmpRect<float>& rect, Owner owner, Pinsel* engine,
                                    const TmpPoint<float>& position, FBitmap*& layer,
                                    std::uint16_t& pressureOpacity, int pressure, int index, float angle, int half) {
    const CoveragePlane16* coverage = nullptr;
    TmpPoint<int> offset;
    BuildDab(rect, owner, engine, position, coverage, offset, pressureOpacity, pressure, index, angle, half);
    const int w = std::max(1, coverage->width), h = std::max(1, coverage->height);
    // The dab layer is reused while the size matches and replaced otherwise. If creation fails,
    // layer becomes null and nothing is written.
    if (!dabLayer || dabLayer->width != w || dabLayer->height != h) {
        delete dabLayer;
        dabLayer = nullptr;
        dabLayer = FBitmap::CreateNBit(w, h, 0, 16, nullptr);
    }
    layer = dabLayer;
    if (!dabLayer) return;
    dabLayer->WriteRectRaw({0, 0}, {0, 0}, w, h, *coverage, false);
    dabLayer->SetOffset({static_cast<int>(position.x) + offset.x, static_cast<int>(position.y) + offset.y}, false);
}

// ---- the straight stroke ----------------------------------------------------

void Pinsel::FormPen::Outline(Pinsel*, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                              TmpPolyPolygon<float>& polygons) {
    TmpPolygon<float> line(2, 16);
    // Both ends are moved by half a pixel to the pixel centres.
    line.Add({p0.x + 0.5f, p0.y + 0.5f});
    line.Add({p1.x + 0.5f, p1.y + 0.5f});
    line.flag = 0;
    polygons.Add(line);
}

void Pinsel::FormPen::OutlineRect(Pinsel* engine, const TmpRect<float>& rect, TmpPolyPolygon<float>& polygons) {
    // Both ends are the rectangle's first corner, so the outline is a zero-length line there.
    Outline(engine, {rect.x1, rect.y1}, {rect.x1, rect.y1}, polygons);
}

void Pinsel::FormPen::ApplyRect(TmpRect<float>& result, Pinsel* engine, const TmpPoint<float>& p0,
                                const TmpPoint<float>& p1, FBitmap*& mask) {
    const int r = static_cast<int>(params.radius);
    // Any mask passed in is deleted. The new one covers the segment's box plus 2r + 8 pixels, and
    // stamps are placed r pixels in from the box corner.
    delete mask;
    mask = CreateFormMask(engine, static_cast<int>(std::fabs(p1.x - p0.x) + 2 * r + 8),
                          static_cast<int>(std::fabs(p1.y - p0.y) + 2 * r + 8));
    result = TmpRect<float>();
    if (!mask) return;
    const float s = GetSpacing(0xFFFF);
    const int dx = static_cast<int>(p1.x - p0.x), dy = static_cast<int>(p1.y - p0.y);
    const float L = std::sqrt(static_cast<float>(dx) * dx + static_cast<float>(dy) * dy);
    const int mx = static_cast<int>(std::min(p0.x, p1.x)), my = static_cast<int>(std::min(p0.y, p1.y));
    // With sub-pixel phases, stamps are moved back half a pixel across the line and keep
    // fractional places. Without them, the cross-line place is cut to whole pixels.
    const float h = subPixelSteps > 0 ? 0.5f : 0.0f;

    auto stamp = [&](TmpPoint<float> pos) {
        TmpPoint<int> offset;
        CoveragePlane16& dab = BuildDabCoverage(pos, 0xFFFF, offset, 0, 0);
        UnionCoverageInto(mask, {r + static_cast<int>(pos.x) + offset.x, r + static_cast<int>(pos.y) + offset.y}, dab);
    };
    if (dx == 0 && dy == 0) {
        stamp({static_cast<float>(static_cast<int>(p0.x) - mx), static_cast<float>(static_cast<int>(p0.y) - my)});
    } else {
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
        const float majorDiff = xMajor ? std::fabs(p1.x - p0.x) : std::fabs(p1.y - p0.y);
        // Spacing is measured along the line and projected onto the major axis. For (0,0) to
        // (30,10) with spacing 5, step is int(5 · 30 / 31.6) = 4, so k runs 0, 4, …, 28.
        const int step = std::max(1, static_cast<int>(s * majorDiff / L));
        const int am = std::abs(major), an = std::abs(minor);
        const int sMajor = major < 0 ? -1 : 1, sMinor = minor < 0 ? -1 : (minor > 0 ? 1 : 0);
        const int p0Major = static_cast<int>(xMajor ? p0.x : p0.y), p0Minor = static_cast<int>(xMajor ? p0.y : p0.x);
        const int mMajor = xMajor ? mx : my, mMinor = xMajor ? my : mx;
        for (int k = 0; k < am; k += step) {
            const float a = static_cast<float>(p0Major + k * sMajor - mMajor);
            // e is the line's cross-axis offset at step k, rounded by adding am / 2. At k = 4 in
            // the example above, e is 55 / 30 - 0.5, about 1.33.
            const float e = ((static_cast<float>(k) * an + am / 2.0f) / am - h) * sMinor;
            float b = static_cast<float>(p0Minor) + e - static_cast<float>(mMinor);
            if (h == 0) {
                // Both branches give the whole base plus e truncated toward zero. Splitting them
                // keeps a negative e from being truncated together with a positive base: base 5
                // with e -1.5 gives 5 + trunc(-1.5) = 4, not trunc(3.5) = 3.
                b = e >= 0 ? std::trunc(b) : std::trunc(e) + static_cast<float>(p0Minor - mMinor);
            }
            stamp(xMajor ? TmpPoint<float>{a, b} : TmpPoint<float>{b, a});
        }
    }
    // The mask is placed so its stamp coordinates land back on the canvas. The result box is the
    // segment's end points grown by r.
    mask->SetOffset({mx - r, my - r}, false);
    result.Set(std::min(p0.x, p1.x) - r, std::min(p0.y, p1.y) - r, std::max(p0.x, p1.x) + r,
               std::max(p0.y, p1.y) + r);
}

void CWFormPen::BuildDab(float radius, float hardness, float flatness, float angle) {
    float r = std::isfinite(radius) ? radius : defaultRadius;
    r = std::clamp(r, PenFormDetail::kMinRadius, PenFormDetail::kMaxRadius);
    FBitmap* soft = MakeSoftDab(r, hardness, flatness, angle);
    // If the soft dab cannot be made, the old tip and radius stay.
    if (!soft) return;
    delete tip;
    tip = soft;
    params.radius = r;
    // Sub-pixel phases are built for every hardness except exactly 100.
    BuildTipMasks(hardness != 100.0f);
}

}  // namespace VQ
