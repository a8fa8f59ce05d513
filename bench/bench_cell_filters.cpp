// The cell and mapping filters on an 851 x 851 16-bit RGB layer with alpha
// (a CD label, photo-like), each through the tool engine's composition on
// this thread, beside a plain reference on the same samples in the same run
// and beside its engine base's identity run (the executor reading and
// writing back the layer with no work of its own):
// - stained glass of size 40 against a plain nearest-of-nine-seeds loop
//   with the same seeds on flat planes;
// - kaleidoscope of 16 sectors against a plain loop of the same mapping and
//   bilinear sampling on flat planes;
// - glass kinds 2 and 5 against a plain remap loop with the same
//   displacement and 14-bit sampling;
// - picture tiling at ratios 24 and 75, direction 30, against pixman's
//   affine transform with the bilinear filter and normal repeat on the
//   8-bit form of the tile;
// - the mosaic's squares 16 x 16 against a plain box average of the same
//   cells on flat planes and against QImage::scaled down (smooth) and up
//   (fast) on a Format_RGBA64 copy; hexagons (size 5) and a polygon
//   pattern (size 16, the fallback square tiles) against the same box
//   average at the same cell count.
// Counters: ms (one run), x_ref = reference time / ours (1 = as fast),
// x_ref_above_floor = reference / (ours - identity run).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/filter_kaleidoscope.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/filter_spread.h"
#include "artfilters/filters/filter_stained_glass.h"
#include "artfilters/framework/filter_base.h"
#include "bench/filter_bench.h"
#include "bench/flat_samples.h"
#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/core/msvc_runtime.h"
#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_buff.h"
#include "engine/filters/filter_direct.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

using namespace filter_bench;

// References to the two time tables that the filter_bench helpers own. gRef takes reference times
// and gFloor takes identity-run times, each under a short key that a later Ratios call names.
auto& gRef = RefNs();
auto& gFloor = FloorNs();

// Photo-like: smooth gradients, a soft disc, fine texture.
std::uint16_t PhotoSample(int x, int y, int c) {
    // The soft disc peaks at (420, 380). There disc is 1, which adds 0.3 to red and 0.18 to green
    // and blue.
    const double dx = x - 420.0, dy = y - 380.0;
    const double disc = std::exp(-(dx * dx + dy * dy) / 40000.0);
    // The two ramps reach 0.35 and 0.25 at the far edges. The sine term shifts each channel by at
    // most 0.05, with a phase set by c.
    const double v = 0.35 * x / kSide + 0.25 * y / kSide + 0.3 * disc * (c == 0 ? 1.0 : 0.6) +
                     0.05 * std::sin(x * 0.31 + c) * std::cos(y * 0.23);
    // Clamped to 0..1 and scaled to the full 16-bit range, so a sum of 0.5 gives 32767.
    return static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0);
}

Label& TheLabel() {
    // Built once on first use. Every Compose call below runs on this same label.
    static Label label = MakeLabel(PhotoSample);
    return label;
}

const std::vector<std::uint16_t>& Flat() {
    // The same pattern on flat planes: channel c starts at offset c * kPixels and is row-major
    // within it, the layout every reference loop indexes.
    static const std::vector<std::uint16_t> flat = FlatPlanes(kSide, PhotoSample);
    return flat;
}

void Compose(VQ::Filter* filter) { filter_bench::Compose(TheLabel(), filter); }

// ---- identity runs ----------------------------------------------------------------

class IdentityCellBand : public FilterCommonBuff {
public:
    // A band filter whose band callback does nothing. The margins, step, pass count and
    // transparency skip given to it set the band shape the executor walks, so a run times only the
    // executor's own work for that shape.
    IdentityCellBand(int top, int bottom, int side, int step, int passes, bool skips = false)
        : FilterCommonBuff("identity"), top_(top), bottom_(bottom), side_(side), step_(step), passes_(passes),
          skips_(skips) {}
    int PassCount() override { return passes_; }
    std::uint32_t SupportedColorModes() override { return 4; }
    bool SkipsTransparent() override { return skips_; }
    // The left and right margins share side_, and kind is always 1.
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = top_, *b = bottom_, *l = *r = side_, *step = step_, *kind = 1;
    }
    // Returns true with every buffer untouched, so the run's time is the executor's own reading,
    // banding and writing back.
    bool ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>*, int, int, const VQ::TmpPoint<int>*, std::uint16_t*, int,
                     std::uint16_t**, std::uint16_t*, std::uint16_t**, std::uint16_t*, std::uint8_t*) override {
        return true;
    }

private:
    int top_, bottom_, side_, step_, passes_;
    bool skips_;  // as the filter it stands for
};

class IdentityWhole : public VQ::FilterCommonFunction {
public:
    bool SkipsTransparent() override { return false; }
    // Copies three colour channels of each pixel in the normalised rectangle, edges inclusive,
    // from the source cursor to the output. It also writes the alpha that WeightAt gives.
    bool ProcessWhole(VQ::Pinsel*, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) override {
        const VQ::TmpRect<int> r = a.Normalized();
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x) {
                SamplePixel({x, y}, v, sourceCursor);
                WritePixel({x, y}, v);
                WriteAlpha({x, y}, WeightAt({x, y}, false));
            }
        return true;
    }
};

void BM_Floor_StainedBands(benchmark::State& state) {
    // Band shape for the stained-glass floor: 81 rows above, 80 below, 40 at each side, step 40,
    // one pass. BM_StainedGlass reads it under the key stained.
    Keep(gFloor, "stained", Measure(state, [] { Compose(new IdentityCellBand(81, 80, 40, 40, 1)); }));
}
void BM_Floor_RowsTwoPasses(benchmark::State& state) {
    // No margins, step 1, two passes, transparent pixels skipped. Both the kaleidoscope and the
    // picture tiling compare against this floor.
    Keep(gFloor, "rows2", Measure(state, [] { Compose(new IdentityCellBand(0, 0, 0, 1, 2, true)); }));
}
void BM_Floor_Whole(benchmark::State& state) {
    // The glass runs compare against this whole-image floor.
    Keep(gFloor, "whole", Measure(state, [] { Compose(new IdentityWhole); }));
}

// ---- stained glass ------------------------------------------------------------------

std::uint32_t BenchSeconds() { return 424242; }

void BM_Ref_NearestOfNineFlat(benchmark::State& state) {
    FilterStainedGlass seeds;
    seeds.Configure(40, 20, 0);
    // The stained-glass clock is pointed at a fixed value before the seeds are laid.
    // BM_StainedGlass sets the same value, so the reference and the filter see one clock value.
    FilterStainedGlass::clock = &BenchSeconds;
    std::int32_t t, b, l, r, s, k;
    // The margins are fetched before LaySeeds and are not read afterwards.
    seeds.GetMargins(&t, &b, &l, &r, &s, &k);
    seeds.LaySeeds(kSide, kSide);
    const std::vector<std::uint16_t>& in = Flat();
    std::vector<std::uint16_t> out(in.size());
    Keep(gRef, "stained", Measure(state, [&] {
             const int n = static_cast<int>(seeds.seeds.size()), across = seeds.cellsAcross;
             for (int y = 0; y < kSide; ++y)
                 for (int x = 0; x < kSide; ++x) {
                     // Index of the seed cell up and to the left of the pixel's cell. With
                     // 40-pixel cells, x = 100, y = 50 gives across * 0 + 2 - 1 = 1, and the loops
                     // below try cells 1 to 3 in that row and in the two rows under it.
                     const int base = across * (y / 40 - 1) + x / 40 - 1;
                     int best = std::max(base, 0);
                     float bd = 1e30f;
                     // Cells are tried from the bottom-right backwards. With the strict
                     // comparison, a tie keeps the first cell tried.
                     for (int dr = 2; dr >= 0; --dr)
                         for (int dc = 2; dc >= 0; --dc) {
                             const int i = base + dr * across + dc;
                             // Indices outside the seed list, which occur near the top rows and at
                             // the end, are skipped. best starts at max(base, 0) rather than at a
                             // negative index.
                             if (i < 0 || i >= n) continue;
                             const int ddx = x - seeds.seeds[i].x, ddy = y - seeds.seeds[i].y;
                             const float d = std::sqrt(static_cast<float>(ddx * ddx + ddy * ddy));
                             if (d < bd) bd = d, best = i;
                         }
                     const auto& p = seeds.seeds[static_cast<std::size_t>(best)];
                     // Each output pixel takes the colour found at its nearest seed's position in
                     // the three colour planes.
                     for (int c = 0; c < 3; ++c)
                         out[c * kPixels + y * kSide + x] = in[c * kPixels + std::int64_t{p.y} * kSide + p.x];
                 }
             benchmark::DoNotOptimize(out.data());
         }));
}

void BM_StainedGlass(benchmark::State& state) {
    FilterStainedGlass::clock = &BenchSeconds;
    const std::int32_t record[kStainedRecordFields] = {kStainedRecordId, 40, 20, 0};
    const double ns = Measure(state, [&] { Compose(MakeStainedGlassFilter(record)); });
    Ratios(state, "stained", "stained", ns);
}

// ---- kaleidoscope -------------------------------------------------------------------

void BM_Ref_KaleidoFlat(benchmark::State& state) {
    const std::vector<std::uint16_t>& in = Flat();
    std::vector<std::uint16_t> out(in.size());
    Keep(gRef, "kaleido", Measure(state, [&] {
             // a is the centre. 22.5 degrees is 360 / 16, the width of one sector.
             const float a = (kSide - 1) * 0.5f, sector = 22.5f;
             for (int y = 0; y < kSide; ++y)
                 for (int x = 0; x < kSide; ++x) {
                     const float u = x - a, v = a - y;
                     // Angle in degrees: 0 points up and the angle grows clockwise, since u grows
                     // rightwards and v grows upwards. Negative angles are moved into 0..360.
                     float theta = std::atan2(u, v) * 57.29578f;
                     if (theta < 0) theta += 360;
                     const int k = static_cast<int>(theta / sector);
                     // Odd sectors are mirrored so that neighbouring sectors reflect each other.
                     // For example, theta = 30 gives k = 1, m = 7.5 and r = 15.
                     const float m = std::fmod(theta, sector), r = (k & 1) ? sector - m : m;
                     const float rho = std::sqrt(u * u + v * v), phi = r * 0.017453292f;
                     // The pixel moves to angle r at its own radius, which lies within the first
                     // sector, and is then clamped into the picture.
                     const float px = std::clamp(a + rho * std::sin(phi), 0.0f, kSide - 1.0f);
                     const float py = std::clamp(a - rho * std::cos(phi), 0.0f, kSide - 1.0f);
                     const int ix = static_cast<int>(px), iy = static_cast<int>(py);
                     // The right and lower neighbours are clamped at the last row and column, so
                     // edge pixels read themselves.
                     const int x1 = std::min(ix + 1, kSide - 1), y1 = std::min(iy + 1, kSide - 1);
                     const float fx = px - ix, fy = py - iy;
                     for (int c = 0; c < 3; ++c) {
                         const std::uint16_t* p = in.data() + c * kPixels;
                         // A bilinear mix of the four neighbours, truncated to 16 bits.
                         const float s = (1 - fx) * (1 - fy) * p[iy * kSide + ix] + fx * (1 - fy) * p[iy * kSide + x1] +
                                         (1 - fx) * fy * p[y1 * kSide + ix] + fx * fy * p[y1 * kSide + x1];
                         out[c * kPixels + y * kSide + x] = static_cast<std::uint16_t>(s);
                     }
                 }
             benchmark::DoNotOptimize(out.data());
         }));
}

void BM_Kaleidoscope(benchmark::State& state) {
    std::int32_t record[kKaleidoRecordFields];
    SetKaleidoDefaults(record);
    const double ns = Measure(state, [&] { Compose(MakeKaleidoscopeFilter(record)); });
    Ratios(state, "kaleido", "rows2", ns);
}

// ---- glass --------------------------------------------------------------------------

std::int32_t GlassKindRecord(int kind, std::int32_t* record) {
    // The record starts from the glass initial values and then takes the defaults of the kind. The
    // return value is the kind, unchanged.
    std::copy(std::begin(kGlassInitial), std::end(kGlassInitial), record);
    SetGlassKindDefaults(record, kind);
    return kind;
}

void BM_Ref_GlassRemapFlat(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    std::int32_t record[kGlassRecordFields];
    GlassKindRecord(kind, record);
    std::unique_ptr<FilterGlassWithData> glass(MakeGlassFilter(record));
    const std::vector<std::uint16_t>& in = Flat();
    std::vector<std::uint16_t> out(in.size());
    Keep(gRef, "glass" + std::to_string(kind), Measure(state, [&] {
             for (int y = 0; y < kSide; ++y)
                 for (int x = 0; x < kSide; ++x) {
                     // Displace gives the source position of each output pixel. Clamping to kSide
                     // - 2 keeps the right and lower neighbours inside the plane.
                     const VQ::TmpPoint<float> d = glass->Displace(x, y, kSide, kSide);
                     const float px = std::clamp(d.x, 0.0f, kSide - 2.0f), py = std::clamp(d.y, 0.0f, kSide - 2.0f);
                     const int ix = static_cast<int>(px), iy = static_cast<int>(py);
                     const int bx = static_cast<int>(16384 - (px - ix) * 16384), by = static_cast<int>(16384 - (py - iy) * 16384);
                     // 14-bit weights that sum to 16384. Fractions of 0.25 across and 0.5 down
                     // give bx = 12288 and by = 8192, and the weights 6144, 2048, 6144 and 2048
                     // for top-left, right, below and below-right.
                     const int w00 = (bx * by) >> 14, w10 = by - w00, w01 = bx - w00, w11 = 16384 - bx - by + w00;
                     for (int c = 0; c < 3; ++c) {
                         const std::uint16_t* p = in.data() + c * kPixels + std::int64_t{iy} * kSide + ix;
                         out[c * kPixels + y * kSide + x] =
                             static_cast<std::uint16_t>((w00 * p[0] + w10 * p[1] + w01 * p[kSide] + w11 * p[kSide + 1]) >> 14);
                     }
                 }
             benchmark::DoNotOptimize(out.data());
         }));
}

void BM_Glass(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    std::int32_t record[kGlassRecordFields];
    GlassKindRecord(kind, record);
    const double ns = Measure(state, [&] { Compose(MakeGlassFilter(record)); });
    Ratios(state, "glass" + std::to_string(kind), "whole", ns);
}

// ---- picture tiling -------------------------------------------------------------------

void BM_Ref_PixmanTile(benchmark::State& state) {
    const int ratio = static_cast<int>(state.range(0));
    // Tile side as a share of the picture. With the 851 side that the header gives, ratio 24 gives
    // 204 and ratio 75 gives 638; max keeps the side at least 1.
    const int m = std::max(1, ratio * kSide / 100);
    // The 8-bit tile: the picture reduced to m x m (the filter's own step).
    std::vector<std::uint32_t> tile(static_cast<std::size_t>(m) * m);
    for (int y = 0; y < m; ++y)
        for (int x = 0; x < m; ++x) {
            // Nearest sample of the picture for each tile pixel.
            const int sx = x * kSide / m, sy = y * kSide / m;
            // Opaque alpha plus the high byte of each 16-bit channel, packed as a8r8g8b8.
            tile[static_cast<std::size_t>(y) * m + x] = 0xFF000000u | (std::uint32_t{PhotoSample(sx, sy, 0)} >> 8 << 16) |
                                                        (std::uint32_t{PhotoSample(sx, sy, 1)} >> 8 << 8) |
                                                        (std::uint32_t{PhotoSample(sx, sy, 2)} >> 8);
        }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kPixels));
    Keep(gRef, "tile" + std::to_string(ratio), Measure(state, [&] {
             // Creating and releasing the images is timed together with the composite.
             pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, m, m, tile.data(), m * 4);
             pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, out.data(), kSide * 4);
             pixman_transform_t t;
             // A 30-degree rotation, the same direction given to the filter, passed as cosine and
             // sine in fixed point.
             pixman_transform_init_rotate(&t, pixman_double_to_fixed(std::cos(30 * M_PI / 180)),
                                          pixman_double_to_fixed(std::sin(30 * M_PI / 180)));
             pixman_image_set_transform(src, &t);
             pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
             // Normal repeat tiles the small picture over the whole frame, and PIXMAN_OP_SRC
             // overwrites every output pixel.
             pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
             pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
             pixman_image_unref(src);
             pixman_image_unref(dst);
             benchmark::DoNotOptimize(out.data());
         }));
}

void BM_Tiling(benchmark::State& state) {
    const int ratio = static_cast<int>(state.range(0));
    // Record fields are id, ratio and direction 30. BM_Ref_PixmanTile keeps its time under the
    // same tile key.
    const std::int32_t record[kSpreadRecordFields] = {kSpreadRecordId, ratio, 30};
    const double ns = Measure(state, [&] { Compose(MakeSpreadFilter(record)); });
    Ratios(state, "tile" + std::to_string(ratio), "rows2", ns);
}

// ---- mosaic -------------------------------------------------------------------------

// The box average of side x side cells on flat planes (colour and alpha).
void BoxAverage(int side, std::vector<std::uint16_t>& out) {
    const std::vector<std::uint16_t>& in = Flat();
    for (int c = 0; c < 3; ++c) {
        const std::uint16_t* p = in.data() + c * kPixels;
        std::uint16_t* q = out.data() + c * kPixels;
        // Cells on the right and bottom edges are cut to what remains. An 851 side holds 53 full
        // cells of 16 and a last cell 3 wide.
        for (int y0 = 0; y0 < kSide; y0 += side)
            for (int x0 = 0; x0 < kSide; x0 += side) {
                const int y1 = std::min(y0 + side, kSide), x1 = std::min(x0 + side, kSide);
                // The sum is 64-bit. The mean truncates and then fills the whole cell.
                std::uint64_t sum = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) sum += p[y * kSide + x];
                const auto mean = static_cast<std::uint16_t>(sum / std::uint64_t((y1 - y0) * (x1 - x0)));
                for (int y = y0; y < y1; ++y) std::fill(q + y * kSide + x0, q + y * kSide + x1, mean);
            }
    }
}

void BM_Ref_BoxAverageFlat(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    std::vector<std::uint16_t> out(Flat().size());
    Keep(gRef, "box" + std::to_string(side), Measure(state, [&] {
             BoxAverage(side, out);
             benchmark::DoNotOptimize(out.data());
         }));
}

void BM_Ref_QImageScaled(benchmark::State& state) {
    // Built outside the timed run. This benchmark's time is not kept, so no Ratios call reads it.
    QImage image(kSide, kSide, QImage::Format_RGBA64);
    for (int y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x)
            line[x] = QRgba64::fromRgba64(PhotoSample(x, y, 0), PhotoSample(x, y, 1), PhotoSample(x, y, 2), 0xFFFF);
    }
    Measure(state, [&] {
        // Smooth scaling down to kSide / 16 per side, which is 53 for 851, then fast scaling back
        // up to full size.
        const QImage down = image.scaled(kSide / 16, kSide / 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage up = down.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(up.constBits());
    });
}

void BM_Mosaic(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    // Squares 16 x 16; hexagons of size 5 (18 pixels across, about the
    // same cell count as boxes of 16); the fallback polygon tiles of 16.
    const std::int32_t record[kMozaicRecordFields] = {kMozaicRecordId, kind, kind == 4 ? 5 : 16, 16, 0, 0};
    const double ns = Measure(state, [&] { Compose(MakeMozaicFilter(record, "")); });
    // Kinds 0 and 5 both compare against the square band floor; only kind 4 uses the hexagon
    // floor.
    Ratios(state, "box16", kind == 4 ? "hexbands" : "squarebands", ns);
}

void BM_Floor_MosaicBands(benchmark::State& state) {
    const bool hex = state.range(0) == 4;
    Keep(gFloor, hex ? "hexbands" : "squarebands", Measure(state, [hex] {
             // Band shapes: hexagons take 18 above, 36 below, 18 at the sides, step 26; squares
             // take none above, 16 below, 16 at the sides, step 16. Both skip transparent pixels
             // and take one pass.
             Compose(hex ? new IdentityCellBand(18, 36, 18, 26, 1, true) : new IdentityCellBand(0, 16, 16, 16, 1, true));
         }));
}

}  // namespace

// Benchmarks run in this order, so every reference and floor key that a Ratios call reads is kept
// by an entry above it. Each runs three iterations and reports milliseconds.
BENCHMARK(BM_Floor_MosaicBands)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_BoxAverageFlat)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_QImageScaled)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mosaic)->Arg(0)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor_StainedBands)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor_RowsTwoPasses)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor_Whole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_NearestOfNineFlat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StainedGlass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_KaleidoFlat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Kaleidoscope)->Unit(benchmark::kMillisecond)->Iterations(3);
// Glass kinds 2 and 5, the same kinds as BM_Glass, so each ratio finds its glass key.
BENCHMARK(BM_Ref_GlassRemapFlat)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Glass)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_PixmanTile)->Arg(24)->Arg(75)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tiling)->Arg(24)->Arg(75)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
