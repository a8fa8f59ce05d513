// Zoomed view tiles. First the resampler alone: a 4000 x 3000 16-bit RGBA
// picture shown in a 1920 x 1080 view at six zooms, its source tiles served
// ready-made (no compositing), beside Qt scaling the same pixels of the same
// view: QImage::scaled (smooth) of the visible part, and QPainter::drawImage
// of that part with and without SmoothPixmapTransform. x_qimage and
// x_painter are our time divided by theirs. Then RenderTile over a
// five-layer CD label at zoom 1, composed and from the cache, beside a memcpy
// of the label's bytes (x_memcpy).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/run_timed.h"
#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/display/cache_view.h"
#include "engine/display/display_conversion.h"
#include "engine/display/fb_free_blk.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

// Measures the engine's 16-bit view resampler and its cached tile renderer against Qt scaling and
// memcpy. One lazily built Picture holds a 4000 x 3000 image both as a QImage and as planar 64 x
// 64 tile blocks that Picture::Fetch serves to the resampler, so every side reads the same pixels.
// The Qt benchmarks record per-zoom times in two maps keyed by zoom index and BM_ViewResample
// divides by them, so their registration ahead of it matters. The label part builds a five-layer
// root once and compares rendering every view tile with one memcpy of the label's bytes.
constexpr int kWidth = 4000, kHeight = 3000, kViewW = 1920, kViewH = 1080;
// Tile counts round up: 63 x 47 tiles cover 4032 x 3008 pixels, the excess stored as zero.
constexpr int kTilesX = (kWidth + 63) / 64, kTilesY = (kHeight + 63) / 64;

// A stand-in layer that only carries the size the scaler reads.
class SizeOnlyLayer : public VQ::FBitmapRGB {
public:
    // Built with the picture's size and 16 bits per channel; no pixels are written to it.
    SizeOnlyLayer() : VQ::FBitmapRGB(kWidth, kHeight, 0, 16, true) {}
};

struct Picture {
    std::vector<VQ::PixBlk16> blocks;  // per tile: alpha, red, green, blue
    QImage image{kWidth, kHeight, QImage::Format_RGBA64};

    // 63 x 47 tiles x 4 planes = 11,844 blocks.
    Picture() : blocks(static_cast<std::size_t>(kTilesX) * kTilesY * 4) {
        // Fixed seed, so every run draws the same noise.
        std::mt19937 rng(3);
        // Smooth colour with noise and a few transparent holes.
        for (int y = 0; y < kHeight; ++y) {
            auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                // The red and green sums wrap modulo 65536 through the cast: x = 3999 with noise
                // 4095 gives 68079, stored as 2543.
                const std::uint16_t n = static_cast<std::uint16_t>(rng() & 0x0FFF);
                // Holes where the 300 px cell coordinates sum to a multiple of 7, e.g. cells (0,
                // 0) and (3, 4), forming diagonal bands.
                const bool hole = ((x / 300) + (y / 300)) % 7 == 0;
                line[x] = QRgba64::fromRgba64(static_cast<std::uint16_t>(x * 16 + n), static_cast<std::uint16_t>(y * 21 + n),
                                              static_cast<std::uint16_t>((x + y) * 9), hole ? 0 : 0xFFFF);
            }
        }
        // Splits the image into per-tile planes in the order alpha, red, green, blue, the order
        // Fetch reads them.
        for (int ty = 0; ty < kTilesY; ++ty)
            for (int tx = 0; tx < kTilesX; ++tx)
                for (int c = 0; c < 4; ++c) {
                    VQ::PixBlk16& b = Block(tx, ty, c);
                    std::uint16_t* d = b.WritableData(false);
                    for (int y = 0; y < 64; ++y)
                        for (int x = 0; x < 64; ++x) {
                            const int px = tx * 64 + x, py = ty * 64 + y;
                            // Pixels past the picture in the last tile row or column are stored as
                            // zero, transparent black.
                            if (px >= kWidth || py >= kHeight) {
                                d[y * 64 + x] = 0;
                                continue;
                            }
                            const QRgba64 p = reinterpret_cast<const QRgba64*>(image.constScanLine(py))[px];
                            const std::uint16_t v[4] = {p.alpha(), p.red(), p.green(), p.blue()};
                            d[y * 64 + x] = v[c];
                        }
                    // Run after the block is fully written, so a block of one value, such as zero
                    // alpha inside a hole, may be stored as uniform.
                    b.CollapseIfUniform();
                }
    }
    // Example: tx = 2, ty = 1, c = 3 gives (1 x 63 + 2) x 4 + 3 = 263.
    VQ::PixBlk16& Block(int tx, int ty, int c) { return blocks[(static_cast<std::size_t>(ty) * kTilesX + tx) * 4 + c]; }
    // pos is in source pixels; integer division truncates toward zero, so -1 / 64 is 0 and only
    // the explicit sign check keeps positions left of or above the picture out. Outside tiles come
    // back uniformly transparent and zero.
    void Fetch(VQ::PixBlk16Triple& colour, VQ::PixBlk16& alpha, VQ::TmpPoint<int> pos) {
        const int tx = pos.x / 64, ty = pos.y / 64;
        if (pos.x < 0 || pos.y < 0 || tx >= kTilesX || ty >= kTilesY) {
            alpha.SetUniform(0);
            colour = VQ::PixBlk16Triple(0);
            return;
        }
        alpha = Block(tx, ty, 0);
        colour.red = Block(tx, ty, 1);
        colour.green = Block(tx, ty, 2);
        colour.blue = Block(tx, ty, 3);
    }
};

// Built on first call, which each benchmark makes before its timed loop, so the setup is never
// timed.
Picture& ThePicture() {
    static Picture picture;
    return picture;
}

struct Zoom {
    double scale;
    bool smooth;
    const char* name;
};
// Indexed by the benchmarks' argument 0 to 5; only 4.0 uses nearest sampling, for Qt's fast
// transformation and the resampler alike.
const Zoom kZooms[] = {{0.3, true, "0.3"},       {0.5, true, "0.5"},   {1.0 / 3.0, true, "1/3"},
                       {2.0, true, "2.0"},       {2.5, true, "2.5"},   {4.0, false, "4.0 nearest"}};

// Per-iteration nanoseconds of the Qt references by zoom index, filled by the Qt benchmarks and
// read by BM_ViewResample.
std::map<int, double> gQImageNs, gPainterNs;

// The source rectangle under the view, centred in the picture.
QRect SourceRect(double scale) {
    // Scale 0.5 gives 3840 x 2160 at (80, 420); scale 0.3 asks for 6400 x 3600, clamped to the
    // whole picture.
    const int w = std::min(kWidth, static_cast<int>(kViewW / scale)), h = std::min(kHeight, static_cast<int>(kViewH / scale));
    return QRect((kWidth - w) / 2, (kHeight - h) / 2, w, h);
}

void BM_QImageScaled(benchmark::State& state) {
    const Zoom& z = kZooms[state.range(0)];
    const QImage& image = ThePicture().image;
    const QRect src = SourceRect(z.scale);
    // Source size times the scale, truncated: scale 0.3 on the whole picture gives 1200 x 900.
    const QSize out(static_cast<int>(src.width() * z.scale), static_cast<int>(src.height() * z.scale));
    gQImageNs[static_cast<int>(state.range(0))] = RunTimed(state, 0, [&] {
        // Both the copy of the visible part and its scaling are timed.
        QImage part = image.copy(src).scaled(out, Qt::IgnoreAspectRatio,
                                             z.smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
        benchmark::DoNotOptimize(part.constBits());
    }) ;
    state.SetLabel(z.name);
    state.counters["ms_frame"] = gQImageNs[static_cast<int>(state.range(0))] / 1e6;
}

void BM_QPainterDrawImage(benchmark::State& state) {
    // Arguments 0 to 5 run without and 6 to 11 with SmoothPixmapTransform, at zoom index argument
    // mod 6.
    const Zoom& z = kZooms[state.range(0) % 6];
    const bool smoothPixmap = state.range(0) >= 6;
    const QImage& image = ThePicture().image;
    QImage target(kViewW, kViewH, QImage::Format_RGBA64_Premultiplied);
    const QRect src = SourceRect(z.scale);
    const double ns = RunTimed(state, 0, [&] {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smoothPixmap);
        p.drawImage(QRectF(0, 0, src.width() * z.scale, src.height() * z.scale), image, QRectF(src));
    });
    // Only the smooth runs become x_painter references.
    if (smoothPixmap) gPainterNs[static_cast<int>(state.range(0) % 6)] = ns;
    state.SetLabel(std::string(z.name) + (smoothPixmap ? " smooth" : " plain"));
    state.counters["ms_frame"] = ns / 1e6;
}

void BM_ViewResample(benchmark::State& state) {
    const Zoom& z = kZooms[state.range(0)];
    Picture& picture = ThePicture();
    SizeOnlyLayer layer;
    VQ::FBFreeBlk scaler(&layer, z.scale, z.scale, z.smooth);
    // Adapts Picture::Fetch to the fetch signature, ignoring the layer pointer.
    const VQ::TileFetch16 fetch = [&](VQ::FBitmap*, VQ::PixBlk16Triple& c, VQ::PixBlk16& a, VQ::TmpPoint<int> pos) {
        picture.Fetch(c, a, pos);
    };
    const QRect src = SourceRect(z.scale);
    // View position of the source rectangle's corner, snapped down to a multiple of 64: at scale
    // 2.0, 3040 becomes 3008 and 2460 becomes 2432.
    const int x0 = static_cast<int>(src.x() * z.scale) / 64 * 64, y0 = static_cast<int>(src.y() * z.scale) / 64 * 64;
    int tiles = 0;
    VQ::PixBlk16Triple colour;
    VQ::PixBlk16 alpha;
    const double ns = RunTimed(state, 0, [&] {
        tiles = 0;
        // 30 columns by 17 rows of 64 px tiles cover 1920 x 1080, 510 calls per frame, each
        // pulling its source tiles through fetch.
        for (int y = y0; y < y0 + kViewH; y += 64)
            for (int x = x0; x < x0 + kViewW; x += 64) {
                scaler.ResampleTile16({x, y}, colour, alpha, fetch);
                ++tiles;
            }
    });
    const int i = static_cast<int>(state.range(0));
    state.SetLabel(z.name);
    state.counters["ms_frame"] = ns / 1e6;
    state.counters["us_tile"] = ns / 1e3 / tiles;
    // Our time over Qt's, above 1 meaning slower; a zoom without a reference leaves its counter
    // out.
    if (gQImageNs.count(i)) state.counters["x_qimage"] = ns / gQImageNs[i];
    if (gPainterNs.count(i)) state.counters["x_painter"] = ns / gPainterNs[i];
}

// Registered in this order so both Qt maps are filled before BM_ViewResample runs.
BENCHMARK(BM_QImageScaled)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterDrawImage)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewResample)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// ---- RenderTile over a CD label ------------------------------------------------

constexpr int kLabel = 850;  // 120 mm at 180 dpi
// memcpy's per-iteration time, read by BM_RenderLabel.
double gLabelMemcpyNs = 0;

// Five 8-bit RGB layers under one root, layer i an inset square from i x 60 to 849 - i x 60.
struct Label {
    VQ::FBitmapRoot root{kLabel, kLabel};
    Label() {
        // Blend kernels are installed before any layer is composited.
        VQ::InstallBlendKernels();
        std::mt19937 rng(9);
        for (int i = 0; i < 5; ++i) {
            auto* layer = new VQ::FBitmapRGB(kLabel, kLabel, 0, 8, true);
            const int inset = i * 60;
            for (int y = inset; y < kLabel - inset; ++y)
                for (int x = inset; x < kLabel - inset; ++x) {
                    // Layers 0 and 1 fill their squares; layers 2 to 4 set only pixels where x + y
                    // is a multiple of i + 2, so layer 3 sets (100, 100), as 200 % 5 = 0, and
                    // skips (100, 101).
                    if (i > 0 && (x + y) % (i + 2) != 0 && i != 1) continue;
                    VQ::ChannelValues c;
                    c.count = 3;
                    // Layer 0 is noise; the others ramp with position, 849 x 70 = 59430 staying
                    // within 16 bits, and the third channel is i x 12000.
                    c.values[0] = static_cast<std::uint16_t>(i == 0 ? rng() : x * 70);
                    c.values[1] = static_cast<std::uint16_t>(i == 0 ? rng() : y * 70);
                    c.values[2] = static_cast<std::uint16_t>(i * 12000);
                    layer->SetPixelRaw({x, y}, c, false);
                }
            layer->InvalidateAll(true);
            root.AddChild(layer, false);
        }
    }
};

Label& TheLabel() {
    static Label label;
    return label;
}

void BM_LabelMemcpy(benchmark::State& state) {
    // 850 x 850 x 3 = 2,167,500 bytes, three bytes per pixel.
    const std::size_t bytes = static_cast<std::size_t>(kLabel) * kLabel * 3;
    std::vector<unsigned char> from(bytes, 7), to(bytes);
    gLabelMemcpyNs = RunTimed(state, bytes, [&] { std::memcpy(to.data(), from.data(), bytes); });
    // memcpy is its own reference, hence 1.
    state.counters["x_memcpy"] = 1.0;
}

// Renders every tile of a zoom-1 view of the label; argument 1 marks all tiles stale before each
// pass, 0 serves them from the cache.
void BM_RenderLabel(benchmark::State& state) {
    const bool stale = state.range(0) != 0;
    Label& label = TheLabel();
    // The cache size is set before the view is made.
    VQ::SetViewTileCacheSize(2000);
    VQ::CacheView view(&label.root, 1.0, false, true);
    view.showSelection = false;
    VQ::PixBlk8Triple out;
    const int tiles = view.TileColumns() * view.TileRows();
    auto all = [&] {
        for (int y = 0; y < view.TileRows(); ++y)
            for (int x = 0; x < view.TileColumns(); ++x) view.RenderTile({x, y}, out);
    };
    // One untimed pass fills the cache, so the cached case measures hits from its first iteration.
    all();
    const double ns = RunTimed(state, 0, [&] {
        if (stale) {
            // Setting every stale bit makes each RenderTile compose its tile again.
            view.StaleMap().SetAllBits(true);
        }
        all();
    });
    state.SetLabel(stale ? "every tile stale" : "every tile cached");
    state.counters["ms_frame"] = ns / 1e6;
    state.counters["us_tile"] = ns / 1e3 / tiles;
    // Our time over memcpy's, so above 1 means slower than the copy.
    if (gLabelMemcpyNs > 0) state.counters["x_memcpy"] = ns / gLabelMemcpyNs;
}

BENCHMARK(BM_LabelMemcpy)->Unit(benchmark::kMicrosecond);
// The stale case runs first, then the cached one; BM_LabelMemcpy is registered ahead so its time
// exists.
BENCHMARK(BM_RenderLabel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
