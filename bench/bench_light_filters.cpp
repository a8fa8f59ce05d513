// The light and directional filters on an 851 x 851 16-bit RGB layer with
// alpha (a CD label, photo-like), each beside its reference on the same
// samples in the same run, and beside its engine base's identity run (the
// executor reading and writing back the layer with no work of its own), the
// floor the ratios are taken above:
// - emboss against pixman's convolution with the same 3 x 3 kernel on the
//   8-bit form;
// - motion blur of strength 50 against pixman's convolution with a 1 x 100
//   line kernel on the 8-bit form, and a plain exponential smoothing loop
//   on flat planes;
// - zoom blur at defaults, each precision, against QPainter drawing the
//   image scaled about the centre as many times as the filter takes samples
//   at the label's corners, into a Format_RGBA64 image;
// - wind of strength 20 against a plain loop of the same row scan and
//   brightness test on flat planes.
// - lens flare at defaults against QPainter on Format_RGBA64: radial
//   gradient ellipses for the glow, halo and ghosts and 120 anti-aliased
//   lines, in Screen mode;
// - cross light at the default threshold against a plain loop that measures
//   every pixel and screen-blends the same plus-shaped plots on flat planes.
// Counters: ms (one run), x_ref = reference time / ours (1 = as fast; below
// 1 slower), x_ref_above_floor = reference / (ours - identity run).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "artfilters/filters/filter_dash.h"
#include "artfilters/filters/filter_emboss.h"
#include "artfilters/filters/filter_motion_blur.h"
#include "artfilters/filters/filter_wind.h"
#include "artfilters/filters/filter_cross_light.h"
#include "artfilters/filters/filter_lens_flare.h"
#include "artfilters/framework/filter_base.h"
#include "bench/filter_bench.h"
#include "bench/flat_samples.h"
#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

using namespace filter_bench;

// Maps shared through filter_bench: reference times go in by key ("emboss", "line", "zoom1" and so
// on), and engine identity runs go in as "band" or "whole". Later benchmarks look them up to form
// their ratios, so a value exists only if the benchmark that stores it has already run.
auto& gRefNs = RefNs();
// The identity-run times that Ratios subtracts from a filter's time to get x_ref_above_floor.
auto& gFloorNs = FloorNs();

// Smooth shading with edges and a fine grain, like a photograph.
std::uint16_t PhotoSample(int x, int y, int c) {
    // sin times cos lies in [-1, 1], so shade stays within 0.2 to 0.8. The channel index shifts
    // the phase so that R, G and B differ.
    const double shade = 0.5 + 0.3 * std::sin(x / 47.0 + c) * std::cos(y / 61.0 - c);
    // Diagonal bands, where (x/97 + y/131) % 3 is 0, are lifted by 0.15 to give hard edges. For
    // example, at x = 0, y = 0 the pixel is on a band: shade 0.5 plus edge 0.15 gives 0.65 × 56000
    // = 36400.
    const double edge = ((x / 97 + y / 131) % 3 == 0) ? 0.15 : 0.0;
    // A deterministic grain of 0 to 28 × 40 = 1120 that varies from pixel to pixel.
    const int grain = ((x * 73 + y * 151 + c * 37) % 29) * 40;
    // The largest value is 0.95 × 56000 + 1120 = 54320 and the smallest is 11200, so the clamp
    // only guards the cast.
    return static_cast<std::uint16_t>(std::clamp((shade + edge) * 56000.0 + grain, 0.0, 65535.0));
}

// One label, built once on first use and shared by every engine benchmark, so all filters read the
// same samples.
Label& TheLabel() {
    static Label label = MakeLabel(PhotoSample);
    return label;
}

// The same samples as three flat 16-bit planes of kPixels each: plane c starts at c × kPixels and
// is laid out row by row with kSide per row.
std::vector<std::uint16_t>& Flat() {
    static std::vector<std::uint16_t> flat = FlatPlanes(kSide, PhotoSample);
    return flat;
}

// The same samples in 8-bit ARGB, one uint32 per pixel, as the pixman references read them.
std::vector<std::uint32_t>& Flat8() {
    static std::vector<std::uint32_t> flat = FlatArgb32(kSide, PhotoSample);
    return flat;
}

// Every engine benchmark runs its filter through this call on the shared label.
void Compose(VQ::Filter* filter) { filter_bench::Compose(TheLabel(), filter); }

// ---- identity runs of the engine bases -----------------------------------------------

class IdentityBand : public VQ::FilterBuff {
public:
    // Declares the same colour-mode value and a one-pixel margin on each side, as a 3 × 3 band
    // filter such as emboss would. The executor then fetches and writes back bands the same way
    // while ProcessBand does nothing.
    std::uint32_t SupportedColorModes() override { return 4; }
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = *b = *l = *r = 1;
        *step = 1;
        *kind = 2;
    }
    // Returning true with no work means the measured time is only the executor's band handling:
    // the "band" floor.
    bool ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>*, int, int, const VQ::TmpPoint<int>*, std::uint16_t*, int,
                     std::uint16_t**, std::uint16_t*, std::uint16_t**, std::uint16_t*, std::uint8_t*) override {
        return true;
    }
};

// Reads every pixel once, as the whole-image filters start, and writes
// nothing.
class IdentityWhole : public VQ::FilterCommonFunction {
public:
    // Not skipping transparent pixels makes the scan cover the whole rectangle.
    bool SkipsTransparent() override { return false; }
    bool ProcessWhole(VQ::Pinsel*, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) override {
        VQ::ChannelValues v;
        std::uint32_t sum = 0;
        // The rectangle bounds are inclusive, hence the <= on both loops.
        for (int y = a.y1; y <= a.y2; ++y)
            for (int x = a.x1; x <= a.x2; ++x) {
                SamplePixel({x, y}, v, sourceCursor);
                sum += v.values[0];
            }
        // Keeps the otherwise unused sum, and with it the sampling loop, from being optimised
        // away.
        benchmark::DoNotOptimize(sum);
        return true;
    }
};

void BM_Floor_Band3x3(benchmark::State& state) {
    // Stored as "band", the floor for emboss.
    Keep(gFloorNs, "band", Measure(state, [] { Compose(new IdentityBand); }));
}
void BM_Floor_Whole(benchmark::State& state) {
    // Stored as "whole", the floor for motion blur, zoom blur, wind, lens flare and cross light.
    Keep(gFloorNs, "whole", Measure(state, [] { Compose(new IdentityWhole); }));
}

// ---- pixman convolutions ---------------------------------------------------------------

void PixmanConvolve(int w, int h, const std::vector<double>& kernel) {
    // Static so the output buffer is allocated once, outside every timed run.
    static std::vector<std::uint32_t> out(static_cast<std::size_t>(kPixels));
    // Pixman's convolution parameters are the kernel width and height in fixed point, followed by
    // w × h fixed-point weights.
    std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(w), pixman_int_to_fixed(h)};
    for (double k : kernel) params.push_back(pixman_double_to_fixed(k));
    // Both images wrap the existing buffers with a row stride of kSide × 4 bytes, so no pixel data
    // is copied per run.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, Flat8().data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, out.data(), kSide * 4);
    pixman_image_set_filter(src, PIXMAN_FILTER_CONVOLUTION, params.data(), static_cast<int>(params.size()));
    // OP_SRC with no mask overwrites the whole destination with the convolved source.
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    benchmark::DoNotOptimize(out.data());
}

// ---- emboss -----------------------------------------------------------------------------

void BM_Ref_PixmanEmboss(benchmark::State& state) {
    // The same kernel the engine's emboss builds for parameter 7, widened to doubles for pixman.
    const std::int16_t* k = EmbossKernel(7);
    const std::vector<double> kernel(k, k + 9);
    Keep(gRefNs, "emboss", Measure(state, [&kernel] { PixmanConvolve(3, 3, kernel); }));
}

void BM_Emboss(benchmark::State& state) {
    // The record passes the same 7, so both sides convolve with one kernel.
    const std::int32_t record[kEmbossRecordFields] = {kEmbossRecordId, 7};
    const double ns = Measure(state, [&record] { Compose(MakeEmbossFilter(record)); });
    // The pixman time is compared against this run, above the "band" floor.
    Ratios(state, "emboss", "band", ns);
}

// ---- motion blur ------------------------------------------------------------------------

void BM_Ref_PixmanLine100(benchmark::State& state) {
    const std::vector<double> kernel(100, 1.0 / 100);
    Keep(gRefNs, "line", Measure(state, [&kernel] { PixmanConvolve(1, 100, kernel); }));
}

// Rows from the bottom up, each moving k of the way from the row below.
void BM_Ref_SmoothingFlat(benchmark::State& state) {
    // Three output planes, allocated once.
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels * 3));
    const std::vector<std::uint16_t>& in = Flat();
    // k14 is the smoothing factor in units of 1/16384, derived from the same strength, 50, that
    // BM_MotionBlur uses.
    const int k14 = FilterMotionBlur::K14For(50);
    Keep(gRefNs, "smoothing", Measure(state, [&] {
        for (int c = 0; c < 3; ++c) {
            const std::size_t plane = static_cast<std::size_t>(c * kPixels);
            // The bottom row has no row below it, so it is copied as is and seeds the recurrence.
            for (int x = 0; x < kSide; ++x) out[plane + static_cast<std::size_t>((kSide - 1) * kSide + x)] =
                in[plane + static_cast<std::size_t>((kSide - 1) * kSide + x)];
            for (int y = kSide - 2; y >= 0; --y)
                for (int x = 0; x < kSide; ++x) {
                    const std::size_t i = plane + static_cast<std::size_t>(y * kSide + x);
                    const int g = out[i + kSide];
                    // For example, with g = 1000, in = 2000 and k14 = 8192 (one half), the result
                    // is 1000 + (1000 × 8192 >> 14) = 1500.
                    out[i] = static_cast<std::uint16_t>(g + (((in[i] - g) * k14) >> 14));
                }
        }
        benchmark::DoNotOptimize(out.data());
    }));
}

// The third record field comes from the benchmark argument and is run as 90, 45 and 0. The
// strength, 50, matches the references.
void BM_MotionBlur(benchmark::State& state) {
    const std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurRecordId, 50,
                                                          static_cast<std::int32_t>(state.range(0))};
    const double ns = Measure(state, [&record] { Compose(MakeMotionBlurFilter(record)); });
    Ratios(state, "line", "whole", ns);
    // Present only if BM_Ref_SmoothingFlat has already run in this process.
    const auto s = gRefNs.find("smoothing");
    if (s != gRefNs.end()) state.counters["x_smoothing"] = s->second / ns;
}

// ---- zoom blur ----------------------------------------------------------------------------

// Samples at the corners at the defaults (strength 50, clear rate 50):
// V = (601.7 - 212.75) x 141.8 / 1203.5 = 45.8.
int ZoomSamples(int precision) { return FilterDash::SampleSteps(45, precision) + 1; }

// The same picture as a Format_RGBA64 image.
const QImage& PhotoImage() {
    // Built once and returned by reference, so the references never rebuild it.
    static const QImage source = [] {
        QImage image(kSide, kSide, QImage::Format_RGBA64);
        for (int y = 0; y < kSide; ++y) {
            auto* line = reinterpret_cast<quint64*>(image.scanLine(y));
            for (int x = 0; x < kSide; ++x)
                line[x] = quint64(PhotoSample(x, y, 0)) | quint64(PhotoSample(x, y, 1)) << 16 |
                          quint64(PhotoSample(x, y, 2)) << 32 | quint64(0xFFFF) << 48;
        }
        return image;
    }();
    return source;
}

void BM_Ref_QPainterZoom(benchmark::State& state) {
    const int precision = static_cast<int>(state.range(0));
    const QImage& source = PhotoImage();
    // Allocated once and cleared at the start of each run, so every run starts from the same
    // transparent buffer.
    static QImage out(kSide, kSide, QImage::Format_RGBA64);
    const int samples = ZoomSamples(precision);
    Keep(gRefNs, "zoom" + std::to_string(precision), Measure(state, [samples, &source] {
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (int k = 0; k < samples; ++k) {
            // Each copy shrinks toward the centre, from scale 1 down to 1 − 0.07 × (samples −
            // 1)/samples.
            const double scale = 1.0 - 0.07 * k / samples;
            // Opacity falls as 1/(k+1). For example, with 10 samples the last copy (k = 9) is
            // drawn at scale 0.937 and opacity 0.1.
            p.setOpacity(1.0 / (k + 1));
            p.resetTransform();
            p.translate(kSide / 2.0, kSide / 2.0);
            p.scale(scale, scale);
            p.translate(-kSide / 2.0, -kSide / 2.0);
            p.drawImage(0, 0, source);
        }
        p.end();
        benchmark::DoNotOptimize(out.constBits());
    }));
}

void BM_Zoom(benchmark::State& state) {
    const int precision = static_cast<int>(state.range(0));
    // The default record with only field 3, the precision, taken from the benchmark argument, so
    // each precision pairs with the reference stored under the same "zoom" key.
    std::int32_t record[kDashRecordFields] = {kDashDefaults[0], kDashDefaults[1], kDashDefaults[2],
                                              precision,        kDashDefaults[4], kDashDefaults[5]};
    const double ns = Measure(state, [&record] { Compose(MakeDashFilter(record)); });
    Ratios(state, "zoom" + std::to_string(precision), "whole", ns);
}

// ---- wind ---------------------------------------------------------------------------------

void BM_Ref_WindScanFlat(benchmark::State& state) {
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels * 3));
    const std::vector<std::uint16_t>& in = Flat();
    // Streak lengths are drawn from 2 to limit + 1, with the limit derived from the layer size and
    // the strength, 20.
    const int limit = FilterWind::StreakLimit(kSide, kSide, 20);
    Keep(gRefNs, "wind", Measure(state, [&] {
        std::copy(in.begin(), in.end(), out.begin());
        unsigned state32 = 1;
        // The weights 76, 151 and 29 sum to 256, so >> 8 gives a weighted brightness on the same
        // 16-bit scale.
        const auto bright = [&](std::size_t i) {
            return (76 * in[i] + 151 * in[i + kPixels] + 29 * in[i + 2 * kPixels]) >> 8;
        };
        for (int y = 0; y < kSide; ++y)
            for (int x = kSide - 2; x > 0;) {
                const std::size_t i = static_cast<std::size_t>(y * kSide + x);
                // A streak starts only where a pixel is more than 2048 brighter than its left
                // neighbour. Otherwise the scan steps one pixel left.
                if (bright(i) - bright(i - 1) <= 2048) {
                    --x;
                    continue;
                }
                state32 = state32 * 214013u + 2531011u;
                // A linear congruential step. Its bits 16 to 30 pick the streak length.
                const int k = static_cast<int>((state32 >> 16) & 0x7FFF) % limit + 2;
                for (int j = 0; j < k && x - j >= 0; ++j) {
                    // f rises from 0 at the bright pixel. For example, with k = 4 and j = 1, the
                    // result is 0.25 of the pixel itself plus 0.75 of the bright source. The x − j
                    // >= 0 test stops the streak at the row's left edge.
                    const float f = static_cast<float>(j) / static_cast<float>(k);
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t p = static_cast<std::size_t>(c * kPixels);
                        out[p + i - j] = static_cast<std::uint16_t>(in[p + i - j] * f + (1 - f) * in[p + i]);
                    }
                }
                // The streak's pixels are skipped so that no streak starts inside another.
                x -= k;
            }
        benchmark::DoNotOptimize(out.data());
    }));
}

void BM_Wind(benchmark::State& state) {
    const std::int32_t record[kWindRecordFields] = {kWindRecordId, 20, 0};
    const double ns = Measure(state, [&record] { Compose(MakeWindFilter(record)); });
    Ratios(state, "wind", "whole", ns);
}

void BM_Ref_QPainterLensFlare(benchmark::State& state) {
    static QImage out;
    Keep(gRefNs, "lens_flare", Measure(state, [] {
        // Each run starts again from the unfiltered picture.
        out = PhotoImage();
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        p.setPen(Qt::NoPen);
        const QPointF c(kSide * 0.2, kSide * 0.2), second(kSide * 0.8, kSide * 0.8);
        const double r = kSide * 0.3;
        // Each glow is a disc that fades from the colour at its centre to transparent at its rim,
        // screened onto the picture.
        const auto glow = [&](QPointF at, double radius, QColor colour) {
            QRadialGradient g(at, radius);
            g.setColorAt(0, colour);
            g.setColorAt(1, Qt::transparent);
            p.setBrush(g);
            p.drawEllipse(at, radius, radius);
        };
        glow(c, r, Qt::white);
        glow(c, r * 2.8, QColor(255, 218, 202));
        const int positions[17] = {20, 25, 29, 35, 40, 44, 50, 53, 65, 75, 80, 88, 99, 25, 40, 80, 99};
        const int sizes[17] = {7, 12, 18, 8, 13, 4, 7, 5, 21, 32, 14, 12, 70, 20, 200, 16, 32};
        for (int i = 0; i < 17; ++i) {
            // The first 13 ghosts lie along the line from c toward the second point, and the last
            // 4 along the mirrored direction 2c − second.
            const QPointF to = i < 13 ? second : 2 * c - second;
            // Positions are percentages along that line and sizes are percentages of 0.225 ×
            // kSide. For example, i = 12 puts a ghost of radius about 134 at about (675.7, 675.7).
            glow(c + (to - c) * positions[i] / 100.0, kSide * 0.225 * sizes[i] / 100.0, QColor(200, 200, 0, 90));
        }
        p.setPen(QPen(QColor(255, 252, 240, 100), 1.0));
        unsigned seed = 1;
        for (int i = 0; i < 120; ++i) {
            seed = seed * 214013u + 2531011u;
            // The angle is picked in tenth-of-a-degree steps over a full turn and converted to
            // radians. Each ray is about 709 pixels long.
            const double a = ((seed >> 16) & 0x7FFF) % 3600 * 0.1 * 3.14159265 / 180.0;
            const double length = kSide / 2.0 * 5 / 3;
            p.drawLine(c, c + QPointF(std::sin(a) * length, std::cos(a) * length));
        }
        p.end();
        benchmark::DoNotOptimize(out.constBits());
    }));
}

void BM_LensFlare(benchmark::State& state) {
    const double ns = Measure(state, [] { Compose(MakeLensFlareFilter(kLensFlareDefaults)); });
    Ratios(state, "lens_flare", "whole", ns);
}

void BM_Ref_CrossFlat(benchmark::State& state) {
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels * 3));
    const std::vector<std::uint16_t>& in = Flat();
    Keep(gRefNs, "cross_light", Measure(state, [&] {
        std::copy(in.begin(), in.end(), out.begin());
        unsigned seed = 1;
        const auto screen = [&](int x, int y, const std::uint16_t* colour, float t) {
            // Plots outside the image are dropped, since arms near the border reach past it.
            if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
            for (int c = 0; c < 3; ++c) {
                std::uint16_t& d = out[static_cast<std::size_t>(c * kPixels + y * kSide + x)];
                const auto l = static_cast<std::uint32_t>(colour[c] * t);
                // A screen blend on 16-bit values. The v >> 15 term corrects for dividing by 65536
                // instead of 65535. For example, d = l = 32768 gives v = 16383, so d becomes
                // 49152.
                const std::uint32_t v = ((65535u - d) * (65535u - l)) >> 16;
                d = static_cast<std::uint16_t>(65535u - (v + (v >> 15)));
            }
        };
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * kSide + x);
                const std::uint16_t colour[3] = {in[i], in[i + kPixels], in[i + 2 * kPixels]};
                const int m = FilterCrossLight::Measure(colour[0], colour[1], colour[2]);
                // Only pixels whose measure from FilterCrossLight reaches 90 emit a cross.
                if (m < 90) continue;
                screen(x, y, colour, 1.0f);
                seed = seed * 214013u + 2531011u;
                // The arm length is 1 to 10. Brightness along each arm falls linearly, reaching 0
                // at the arm's end.
                const int length = static_cast<int>((seed >> 16) & 0x7FFF) % 10 + 1;
                for (int k = 1; k <= length; ++k) {
                    const float s = 1.0f - static_cast<float>(k) / static_cast<float>(length);
                    screen(x - k, y, colour, s);
                    screen(x + k, y, colour, s);
                    screen(x, y - k, colour, s);
                    screen(x, y + k, colour, s);
                }
            }
        benchmark::DoNotOptimize(out.data());
    }));
}

void BM_CrossLight(benchmark::State& state) {
    const double ns = Measure(state, [] { Compose(MakeCrossLightFilter(kCrossDefaults)); });
    Ratios(state, "cross_light", "whole", ns);
}

}  // namespace

// Registration order is run order: the floors and each reference come before the filters whose
// ratios read them. Fixed iteration counts keep every run the same length.
BENCHMARK(BM_Floor_Band3x3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Floor_Whole)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ref_PixmanEmboss)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Emboss)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ref_PixmanLine100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_SmoothingFlat)->Unit(benchmark::kMillisecond)->Iterations(5);
// One run per argument, each compared with the single "line" and "smoothing" references.
BENCHMARK(BM_MotionBlur)->Arg(90)->Arg(45)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
// Must precede BM_Zoom, so that "zoom0" to "zoom2" exist when the zoom ratios are taken.
BENCHMARK(BM_Ref_QPainterZoom)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Zoom)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_WindScanFlat)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Wind)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_QPainterLensFlare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LensFlare)->Unit(benchmark::kMillisecond)->Iterations(3);
// Stores "cross_light", which BM_CrossLight reads next.
BENCHMARK(BM_Ref_CrossFlat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CrossLight)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
