// A CD-sized (1417 x 1417, 120 mm at 300 dpi) 16-bit label of five layers as
// a new user places them: a shaded background, a photo dropped off the tile
// grid, a frame, shapes with soft edges and a text-like mask over a colour.
//
// Compose: the tree composited tile by tile into a flat RGBA 16-bit image;
// reference: memcpy of that image's bytes. x_memcpy = our time / memcpy's
// (lower is better).
// Save and open: the tree written to a file through the file archive and
// read back; reference: one raw write (read) of the layers' pixel bytes to
// (from) a file. x_raw = our time / the raw time (lower is better).
// Times are the thread's processor time (the machine is shared).
//
// The screen rows (process processor time, since Qt works on pool threads):
// QPainter8 / QPainter16 draw the five layers, each flattened once into a
// premultiplied image (ARGB32 / RGBA64) at its offset, with SourceOver onto
// a clear image of the label's size; Compose's x_qt16 is its time over
// QPainter16's. FirstDraw8 draws every 64 x 64 tile of the 8-bit display
// road (RenderDisplayTile8 at factor 1, as the view asks at zoom 1) of a
// label just read from its file, caches cold; Repaint8 draws them again
// from the display cache. The OneGroup forms put the label group alone
// under a tree root, as a label read from a file holds it. FirstDraw8Unpacked
// is the first draw with every block unpacked beforehand (untimed): the
// draw's own work without the decoding, not a row of its own aim. x_qt = our time
// over QPainter8's, x_pixman over Pixman8's (pixman compositing the same
// 8-bit images with OVER); max_diff is the largest difference of a premultiplied
// 8-bit sample from QPainter's picture, picture a 24-bit hash of ours (equal
// hashes from two builds: the same picture; picture16 the same of
// ComposeAgainstQt's flat 16-bit picture). ComposeOpenedFirst is the 16-bit
// composite of a label just read from its file, ComposeOpenedWarm the same
// tree again; x_warm = first over warm.
//
// Decoding ahead (the program starts it right after reading a file, before
// the window is shown): worker threads decode the kept records of the layers
// off the block grid into their blocks' storage. The ...AfterDecodeAhead rows
// start it after the untimed read and let it finish untimed, as if while the
// window was being shown, then time the first composite (draw) in process
// time; jobs = records handed to the workers. The ...Wall rows time on the
// wall clock from the end of the read to the end of the first composite
// (draw), the decode-ahead started at the read's end and running beside it
// (Overlapped/N: N workers) or not at all (Plain); cpu_ms is the process time of the same
// span up to the workers' end, all threads' work (run them on 2-4 cores).
// ahead_cpu_ms: the untimed decode-ahead's own process time (every thread),
// which with the timed row makes the open's total work.
#include <benchmark/benchmark.h>

#include "bench/layer_image.h"
#include "bench/run_timed.h"

#include <emmintrin.h>
#include <pixman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "engine/blend/blend_install.h"
#include "engine/display/display_hooks.h"
#include "engine/display/display_tile_cache.h"
#include "engine/core/archive.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/decode_ahead.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tiles/tile_group.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk.h"
#include "platform/gathered_write.h"

namespace {

using namespace VQ;

constexpr int kSide = 1417;
constexpr std::size_t kFlatBytes = std::size_t(kSide) * kSide * 8;

std::uint32_t Hash(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

std::uint16_t Clamp16(double v) { return static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// Fills an RGB layer's rows from fn(x, y, channel).
template <class Fn>
void PaintRGB(FBitmap& l, Fn fn) {
    std::vector<std::uint16_t> r(l.width), g(l.width), b(l.width);
    const std::uint16_t* rows[3] = {r.data(), g.data(), b.data()};
    for (int y = 0; y < l.height; ++y) {
        for (int x = 0; x < l.width; ++x) r[x] = fn(x, y, 0), g[x] = fn(x, y, 1), b[x] = fn(x, y, 2);
        l.PutRowRaw({0, y}, l.width, rows, false);
    }
}

// An 8-bit mask of the layer's size from fn(x, y) (raw 16-bit values).
template <class Fn>
FBitmap* Mask(int w, int h, Fn fn) {
    FBitmap* m = FBitmap::CreateNBit(w, h, 0, 8, nullptr);
    std::vector<std::uint16_t> row(w);
    const std::uint16_t* rows[1] = {row.data()};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) row[x] = fn(x, y);
        m->PutRowRaw({0, y}, w, rows, false);
    }
    return m;
}

FBitmap* Flat(int w, int h, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    auto* l = new FBitmapRGB(w, h, 0, 16, true);
    ChannelValues v;
    v.Add(r), v.Add(g), v.Add(b);
    l->Fill(v, false);
    return l;
}

std::unique_ptr<FBitmap> MakeLabel() {
    InstallBlendKernels();
    InstallLayerRecordReaders();
    FBitmap::SetNBitMaker(MakeTiledLayer);
    VQGlobal::SetProcessorFlags(true, true);
    auto group = std::make_unique<FBitmapGroup>(kSide, kSide, 0);

    // Background: a soft diagonal shade.
    auto* bg = new FBitmapRGB(kSide, kSide, 0, 16, true);
    PaintRGB(*bg, [](int x, int y, int c) { return Clamp16(52000 + 9000 * std::sin((x + 2 * y) / 400.0 + c)); });
    group->AddChild(bg, false);

    // A photo: smooth shading with sensor noise, placed off the grid.
    auto* photo = new FBitmapRGB(900, 640, 0, 16, true);
    PaintRGB(*photo, [](int x, int y, int c) {
        const double s = std::sin(x / (97.0 + 9 * c)) * std::cos(y / 131.0) + 0.3 * std::sin((x + y) / 29.0);
        return Clamp16(30000 + 18000 * s + (Hash(x + c, y) & 0x3FF));
    });
    photo->offset = {173, 229};
    group->AddChild(photo, false);

    // A frame: a flat colour through a ring mask 40 pixels wide.
    FBitmap* frame = Flat(kSide, kSide, 0x2000, 0x4000, 0xA000);
    frame->SetMaskLayer(Mask(kSide, kSide, [](int x, int y) {
                            const int d = std::min(std::min(x, y), std::min(kSide - 1 - x, kSide - 1 - y));
                            return static_cast<std::uint16_t>(d >= 20 && d < 60 ? 0xFFFF : 0);
                        }),
                        false);
    group->AddChild(frame, false);

    // Shapes with soft edges: three discs whose edges fade over 12 pixels.
    FBitmap* shapes = Flat(1100, 1000, 0xF000, 0x9000, 0x1000);
    shapes->SetMaskLayer(Mask(1100, 1000, [](int x, int y) {
                             static const double kDiscs[3][3] = {{250, 300, 200}, {700, 450, 260}, {500, 800, 150}};
                             double a = 0;
                             for (const auto& d : kDiscs) {
                                 const double r = std::hypot(x - d[0], y - d[1]);
                                 a = std::max(a, std::clamp((d[2] - r) / 12.0, 0.0, 1.0));
                             }
                             return static_cast<std::uint16_t>(a * 65535);
                         }),
                         false);
    shapes->offset = {61, 97};
    group->AddChild(shapes, false);

    // Text: lines of strokes as a mask over a dark colour.
    FBitmap* text = Flat(1200, 420, 0x0800, 0x0800, 0x1000);
    text->SetMaskLayer(Mask(1200, 420, [](int x, int y) {
                           const int line = y % 70, cx = x % 38;
                           const bool ink = line >= 10 && line < 50 && cx < 30 &&
                                            ((cx + line) % 11 < 3 || cx % 15 < 2 || (line > 44 && cx % 7 < 5));
                           return static_cast<std::uint16_t>(ink ? 0xFFFF : 0);
                       }),
                       false);
    text->offset = {109, 905};
    group->AddChild(text, false);
    return group;
}

FBitmap& Label() {
    static std::unique_ptr<FBitmap> label = MakeLabel();
    return *label;
}


void Memcpy(benchmark::State& state) {
    static std::vector<std::uint8_t> src(kFlatBytes, 1), dst(kFlatBytes);
    RecordMedian("memcpy", RunTimedCpu(state, kFlatBytes, [&] {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), kFlatBytes);
    }));
}
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);

// A tile's three colour planes and alpha into the flat RGBA rows, one pass
// over each row; a uniform plane reads from a row of its value.
void Interleave(const PixBlk16* planes[4], std::uint16_t* flat, int tx, int ty) {
    const int w = std::min(64, kSide - tx), h = std::min(64, kSide - ty);
    std::uint16_t fills[4][64];
    const std::uint16_t* src[4];
    int step[4];
    for (int c = 0; c < 4; ++c) {
        if (planes[c]->HasStorage()) {
            src[c] = planes[c]->Data();
            step[c] = 64;
        } else {
            std::fill_n(fills[c], 64, planes[c]->Uniform());
            src[c] = fills[c];
            step[c] = 0;
        }
    }
    for (int y = 0; y < h; ++y) {
        std::uint16_t* d = flat + (std::size_t(ty + y) * kSide + tx) * 4;
        const std::uint16_t *r = src[0] + y * step[0], *g = src[1] + y * step[1];
        const std::uint16_t *b = src[2] + y * step[2], *a = src[3] + y * step[3];
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
            const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            const __m128i rgLo = _mm_unpacklo_epi16(vr, vg), rgHi = _mm_unpackhi_epi16(vr, vg);
            const __m128i baLo = _mm_unpacklo_epi16(vb, va), baHi = _mm_unpackhi_epi16(vb, va);
            auto* out = reinterpret_cast<__m128i*>(d + x * 4);
            _mm_storeu_si128(out, _mm_unpacklo_epi32(rgLo, baLo));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(rgLo, baLo));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(rgHi, baHi));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(rgHi, baHi));
        }
        for (; x < w; ++x) {
            d[x * 4] = r[x];
            d[x * 4 + 1] = g[x];
            d[x * 4 + 2] = b[x];
            d[x * 4 + 3] = a[x];
        }
    }
}

void Compose(benchmark::State& state) {
    FBitmap& label = Label();
    static std::vector<std::uint16_t> flat(kFlatBytes / 2);
    const double ns = RunTimedCpu(state, kFlatBytes, [&] {
        for (int ty = 0; ty < kSide; ty += 64) {
            for (int tx = 0; tx < kSide; tx += 64) {
                PixBlk16Planes planes;
                PixBlk16 alpha(0);
                label.CompositeTile(planes, alpha, {tx, ty}, false);
                const PixBlk16 none(0);
                const PixBlk16* four[4] = {planes.count > 0 ? &planes.plane[0] : &none,
                                           planes.count > 1 ? &planes.plane[1] : &none,
                                           planes.count > 2 ? &planes.plane[2] : &none, &alpha};
                Interleave(four, flat.data(), tx, ty);
            }
        }
        benchmark::DoNotOptimize(flat.data());
    });
    state.counters["x_memcpy"] = ns / MedianOf("memcpy");
}
BENCHMARK(Compose)->Unit(benchmark::kMillisecond);

// The version a label file's picture is written in.
constexpr std::int32_t kFileVersion = 3;

struct LayerImages {
    std::vector<QImage> images;
    std::vector<QPoint> at;
};

const LayerImages& Images(QImage::Format format) {
    static LayerImages eight, sixteen;
    LayerImages& l = format == QImage::Format_ARGB32_Premultiplied ? eight : sixteen;
    if (l.images.empty()) {
        FBitmap& label = Label();
        for (int i = 0; i < label.Count(); ++i) {
            l.images.push_back(LayerImage(*label[i], format));
            l.at.push_back(QPoint(label[i]->offset.x, label[i]->offset.y));
        }
    }
    return l;
}

void DrawLayers(QImage& target, const LayerImages& l) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    for (std::size_t i = 0; i < l.images.size(); ++i) painter.drawImage(l.at[i], l.images[i]);
}

QImage& QtPicture8() {
    static QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    return target;
}

void QPainter8(benchmark::State& state) {
    const LayerImages& l = Images(QImage::Format_ARGB32_Premultiplied);
    QImage& target = QtPicture8();
    RecordMedian("qt8", RunProcessCpu(state, [] {}, [&] { DrawLayers(target, l); }));
}
BENCHMARK(QPainter8)->Unit(benchmark::kMillisecond)->UseManualTime();

// The largest difference of one 8-bit sample between two label pictures.
int MaxSampleDiff(const QImage& first, const QImage& second) {
    int most = 0;
    for (int y = 0; y < kSide; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < kSide; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((a[x] >> shift) & 255) - int((b[x] >> shift) & 255)));
    }
    return most;
}

// pixman compositing the same 8-bit layer images with OVER, the second
// outside reference of the screen rows; max_diff_qt is the largest sample
// difference from QPainter's picture.
void Pixman8(benchmark::State& state) {
    const LayerImages& l = Images(QImage::Format_ARGB32_Premultiplied);
    static QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    const auto wrap = [](const QImage& image) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width(), image.height(),
                                        reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image.constBits())),
                                        static_cast<int>(image.bytesPerLine()));
    };
    std::vector<pixman_image_t*> sources;
    for (const QImage& image : l.images) sources.push_back(wrap(image));
    pixman_image_t* dest = wrap(target);
    RecordMedian("pixman8", RunProcessCpu(state, [] {}, [&] {
        target.fill(Qt::transparent);
        for (std::size_t i = 0; i < sources.size(); ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, sources[i], nullptr, dest, 0, 0, 0, 0, l.at[i].x(), l.at[i].y(),
                                     l.images[i].width(), l.images[i].height());
    }));
    for (pixman_image_t* image : sources) pixman_image_unref(image);
    pixman_image_unref(dest);
    DrawLayers(QtPicture8(), l);
    state.counters["max_diff_qt"] = MaxSampleDiff(target, QtPicture8());
}
BENCHMARK(Pixman8)->Unit(benchmark::kMillisecond)->UseManualTime();

QImage& QtPicture16() {
    static QImage target(kSide, kSide, QImage::Format_RGBA64_Premultiplied);
    return target;
}

void QPainter16(benchmark::State& state) {
    const LayerImages& l = Images(QImage::Format_RGBA64_Premultiplied);
    QImage& target = QtPicture16();
    RecordMedian("qt16", RunProcessCpu(state, [] {}, [&] { DrawLayers(target, l); }));
}
BENCHMARK(QPainter16)->Unit(benchmark::kMillisecond)->UseManualTime();

void ComposeAgainstQt(benchmark::State& state) {
    FBitmap& label = Label();
    static std::vector<std::uint16_t> flat(kFlatBytes / 2);
    const double ns = RunProcessCpu(state, [] {}, [&] {
        for (int ty = 0; ty < kSide; ty += 64) {
            for (int tx = 0; tx < kSide; tx += 64) {
                PixBlk16Planes planes;
                PixBlk16 alpha(0);
                label.CompositeTile(planes, alpha, {tx, ty}, false);
                const PixBlk16 none(0);
                const PixBlk16* four[4] = {planes.count > 0 ? &planes.plane[0] : &none,
                                           planes.count > 1 ? &planes.plane[1] : &none,
                                           planes.count > 2 ? &planes.plane[2] : &none, &alpha};
                Interleave(four, flat.data(), tx, ty);
            }
        }
        benchmark::DoNotOptimize(flat.data());
    });
    state.counters["x_qt16"] = ns / MedianOf("qt16");
    // max_diff16: the flat composite (colour and coverage apart)
    // premultiplied, against QPainter16's picture drawn now from the same
    // layers; the largest difference of one 16-bit sample.
    DrawLayers(QtPicture16(), Images(QImage::Format_RGBA64_Premultiplied));
    int most = 0;
    for (int y = 0; y < kSide; ++y) {
        const auto* q = reinterpret_cast<const std::uint16_t*>(QtPicture16().constScanLine(y));
        const std::uint16_t* o = flat.data() + std::size_t(y) * kSide * 4;
        for (int x = 0; x < kSide * 4; x += 4) {
            const std::uint32_t a = o[x + 3];
            for (int c = 0; c < 3; ++c) {
                const int premultiplied = int((o[x + c] * a + 32767) / 65535);
                most = std::max(most, std::abs(premultiplied - int(q[x + c])));
            }
            most = std::max(most, std::abs(int(a) - int(q[x + 3])));
        }
    }
    state.counters["max_diff16"] = most;
    // picture16: a 24-bit hash of the flat picture (equal hashes from two
    // builds: the same samples).
    std::uint32_t hash = 2166136261u;
    for (const std::uint16_t v : flat) hash = ((hash ^ (v & 255u)) * 16777619u ^ (v >> 8)) * 16777619u;
    state.counters["picture16"] = (hash ^ (hash >> 24)) & 0xFFFFFF;
}
BENCHMARK(ComposeAgainstQt)->Unit(benchmark::kMillisecond)->UseManualTime();

// Not a row of its own aim: ComposeAgainstQt's tiles without the copy into
// the flat rows, the compositor's own share of that row.
void ComposeTilesOnly(benchmark::State& state) {
    FBitmap& label = Label();
    const double ns = RunProcessCpu(state, [] {}, [&] {
        for (int ty = 0; ty < kSide; ty += 64)
            for (int tx = 0; tx < kSide; tx += 64) {
                PixBlk16Planes planes;
                PixBlk16 alpha(0);
                label.CompositeTile(planes, alpha, {tx, ty}, false);
                benchmark::DoNotOptimize(planes.plane[0].Data());
            }
    });
    if (MedianOf("qt16") > 0) state.counters["x_qt16"] = ns / MedianOf("qt16");
}
BENCHMARK(ComposeTilesOnly)->Unit(benchmark::kMillisecond)->UseManualTime();

std::string TempPath(const char* name);

// The label's tree written once to a file, for the rows that start from it.
// (Kept for the whole run and removed at exit, so never destroyed.)
const std::string& LabelFile() {
    static const std::string* path = [] {
        auto* p = new std::string(TempPath("screen"));
        WARC out(p->c_str(), "wb");
        out.SetVersion(kFileVersion);
        Label().Write(out, nullptr, nullptr, nullptr);
        std::atexit([] { std::remove(LabelFile().c_str()); });
        return p;
    }();
    return *path;
}

std::unique_ptr<FBitmap> ReadLabel(bool oneGroup) {
    // As the program's first view does.
    SizeDisplayTilePoolForViews();
    WARC in(LabelFile().c_str(), "rb");
    in.SetVersion(kFileVersion);
    std::unique_ptr<FBitmap> tree(FBitmap::ReadNode(in, nullptr, nullptr));
    if (!oneGroup) return tree;
    auto root = std::make_unique<FBitmapRoot>(kSide, kSide);
    root->AddChild(tree.release(), false);
    return root;
}

// Every display tile at zoom 1, through the 8-bit road, as the view asks.
void DrawScreen(FBitmap& tree, QImage* picture) {
    for (int ty = 0; ty < kSide; ty += 64) {
        for (int tx = 0; tx < kSide; tx += 64) {
            PixBlk8Triple colour;
            PixBlk8 alpha(0);
            tree.RenderDisplayTile8(colour, alpha, {tx, ty}, 1, 0.0f, true);
            if (!picture) continue;
            for (int y = ty; y < std::min(ty + 64, kSide); ++y)
                for (int x = tx; x < std::min(tx + 64, kSide); ++x) {
                    const int a = alpha.GetPixel(x - tx, y - ty);
                    const auto pre = [&](const PixBlk8& b) { return (b.GetPixel(x - tx, y - ty) * a + 127) / 255; };
                    reinterpret_cast<QRgb*>(picture->scanLine(y))[x] =
                        a == 0 ? 0 : qRgba(pre(colour.red), pre(colour.green), pre(colour.blue), a);
                }
        }
    }
}

// The largest difference of one premultiplied sample from QPainter's.
// picture: a 24-bit hash of our picture, to compare builds pixel for pixel.
int MaxDiffFromQt(FBitmap& tree, double& picture) {
    if (QtPicture8().isNull() || Images(QImage::Format_ARGB32_Premultiplied).images.empty()) return -1;
    DrawLayers(QtPicture8(), Images(QImage::Format_ARGB32_Premultiplied));
    QImage ours(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    DrawScreen(tree, &ours);
    std::uint32_t hash = 2166136261u;
    for (int y = 0; y < kSide; ++y)
        for (const uchar* b = ours.constScanLine(y); b != ours.constScanLine(y) + kSide * 4; ++b)
            hash = (hash ^ *b) * 16777619u;
    picture = (hash ^ (hash >> 24)) & 0xFFFFFF;
    return MaxSampleDiff(ours, QtPicture8());
}

// Partial composites a layer's display cache holds in the pool.
int HeldEntries(FBitmap& layer) {
    auto* cache = dynamic_cast<PooledTileDisplayCache*>(layer.displayCache);
    int held = 0;
    if (cache)
        for (int y = 0; y < cache->Rows(); ++y)
            for (int x = 0; x < cache->Columns(); ++x) held += cache->HeldInTile({x, y});
    return held;
}

// Every block of the tree's tiled layers and masks unpacked, as if the
// blocks the open left packed had been decoded beforehand: one pixel read
// per block unpacks it.
void UnpackBlocks(FBitmap& layer) {
    for (int i = 0; i < layer.Count(); ++i)
        if (layer[i]) UnpackBlocks(*layer[i]);
    if (layer.mask) UnpackBlocks(*layer.mask);
    if (layer.IsMLT()) {
        for (int i = 0; i < layer.GetChannelCount(); ++i)
            if (FBitmap* plane = layer.GetPlane(i)) UnpackBlocks(*plane);
        return;
    }
    if (!layer.IsNBit()) return;
    for (int y = 0; y < layer.height; y += 64)
        for (int x = 0; x < layer.width; x += 64) layer.GetValue({x, y});
}

void ScreenDraw(benchmark::State& state, bool oneGroup, bool warm, bool unpacked = false) {
    std::unique_ptr<FBitmap> tree = ReadLabel(oneGroup);
    if (warm) DrawScreen(*tree, nullptr);
    const double ns = RunProcessCpu(
        state,
        [&] {
            if (warm) return;
            tree = ReadLabel(oneGroup);
            if (unpacked) UnpackBlocks(*tree);
        },
        [&] { DrawScreen(*tree, nullptr); });
    state.counters["x_qt"] = ns / MedianOf("qt8");
    if (MedianOf("pixman8") > 0) state.counters["x_pixman"] = ns / MedianOf("pixman8");
    // Entries in the display caches of the label group (and of the root).
    FBitmap& group = oneGroup ? *(*tree)[0] : *tree;
    state.counters["cached"] = HeldEntries(group) + (oneGroup ? HeldEntries(*tree) : 0);
    double picture = 0;
    state.counters["max_diff"] = MaxDiffFromQt(*tree, picture);
    state.counters["picture"] = picture;
}

// A label just read, its decode-ahead started (and, with wait, finished).
struct OpenedLabel {
    std::unique_ptr<FBitmap> tree;
    std::unique_ptr<DecodeAhead> ahead;

    void Open(bool decodeAhead, bool wait) {
        ahead.reset();
        tree = ReadLabel(false);
        if (!decodeAhead) return;
        const double t0 = ProcessCpuNs();
        StartAhead();
        if (!wait) return;
        ahead->WaitForWorkers();
        aheadNs += ProcessCpuNs() - t0;
        ++opened;
    }
    // Process time of the finished decode-aheads (every thread), a mean per open.
    double AheadMs() const { return opened ? aheadNs / 1e6 / opened : 0; }
    double aheadNs = 0;
    int opened = 0;
    void StartAhead(int threads = DecodeAhead::DefaultThreads()) {
        ahead = std::make_unique<DecodeAhead>();
        ahead->AddOffGrid(*tree);
        ahead->Start(threads);
    }
};

void ScreenDrawAfterDecodeAhead(benchmark::State& state) {
    OpenedLabel label;
    const double ns = RunProcessCpu(
        state, [&] { label.Open(true, true); }, [&] { DrawScreen(*label.tree, nullptr); });
    state.counters["x_qt"] = ns / MedianOf("qt8");
    state.counters["jobs"] = label.ahead->Jobs();
    state.counters["ahead_cpu_ms"] = label.AheadMs();
    double picture = 0;
    state.counters["max_diff"] = MaxDiffFromQt(*label.tree, picture);
    state.counters["picture"] = picture;
}

double WallNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall time from the end of the read to the end of the first draw or
// composite, with the decode-ahead beside it or without; cpu_ms counts
// every thread's time up to the workers' end.
template <class Draw>
void FirstWall(benchmark::State& state, bool overlapped, Draw draw) {
    OpenedLabel label;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        label.Open(false, false);
        state.ResumeTiming();
        const double w0 = WallNs(), c0 = ProcessCpuNs();
        if (overlapped) label.StartAhead(static_cast<int>(state.range(0)));
        draw(*label.tree);
        const double w1 = WallNs();
        if (label.ahead) label.ahead->WaitForWorkers();
        cpu += ProcessCpuNs() - c0;
        state.SetIterationTime((w1 - w0) / 1e9);
    }
    state.counters["cpu_ms"] = cpu / 1e6 / static_cast<double>(state.iterations());
}

void FirstDraw8(benchmark::State& s) { ScreenDraw(s, false, false); }
void Repaint8(benchmark::State& s) { ScreenDraw(s, false, true); }
void FirstDraw8OneGroup(benchmark::State& s) { ScreenDraw(s, true, false); }
void Repaint8OneGroup(benchmark::State& s) { ScreenDraw(s, true, true); }
// Not the user's wait: what the first draw costs besides decoding blocks.
void FirstDraw8Unpacked(benchmark::State& s) { ScreenDraw(s, false, false, true); }
BENCHMARK(FirstDraw8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Repaint8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FirstDraw8OneGroup)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Repaint8OneGroup)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FirstDraw8Unpacked)->Unit(benchmark::kMillisecond)->UseManualTime();
void FirstDraw8AfterDecodeAhead(benchmark::State& s) { ScreenDrawAfterDecodeAhead(s); }
BENCHMARK(FirstDraw8AfterDecodeAhead)->Unit(benchmark::kMillisecond)->UseManualTime();
void FirstDraw8WallPlain(benchmark::State& s) { FirstWall(s, false, [](FBitmap& t) { DrawScreen(t, nullptr); }); }
void FirstDraw8WallOverlapped(benchmark::State& s) { FirstWall(s, true, [](FBitmap& t) { DrawScreen(t, nullptr); }); }
BENCHMARK(FirstDraw8WallPlain)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FirstDraw8WallOverlapped)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// The 16-bit composite into the flat rows, as Compose makes it.
void ComposeInto(FBitmap& tree, std::uint16_t* flat) {
    for (int ty = 0; ty < kSide; ty += 64) {
        for (int tx = 0; tx < kSide; tx += 64) {
            PixBlk16Planes planes;
            PixBlk16 alpha(0);
            tree.CompositeTile(planes, alpha, {tx, ty}, false);
            const PixBlk16 none(0);
            const PixBlk16* four[4] = {planes.count > 0 ? &planes.plane[0] : &none,
                                       planes.count > 1 ? &planes.plane[1] : &none,
                                       planes.count > 2 ? &planes.plane[2] : &none, &alpha};
            Interleave(four, flat, tx, ty);
        }
    }
    benchmark::DoNotOptimize(flat);
}

// The first composite of a label just read from its file (the read
// untimed), against the same tree composited again (ComposeOpenedWarm);
// x_warm = first / warm. same_as_label: the flat picture equals the one of
// the label the file was written from.
void ComposeOpened(benchmark::State& state, bool warm) {
    static std::vector<std::uint16_t> flat(kFlatBytes / 2), reference;
    if (reference.empty()) {
        reference.resize(kFlatBytes / 2);
        ComposeInto(Label(), reference.data());
    }
    std::unique_ptr<FBitmap> tree = ReadLabel(false);
    if (warm) ComposeInto(*tree, flat.data());
    const double ns = RunProcessCpu(
        state,
        [&] {
            if (!warm) tree = ReadLabel(false);
        },
        [&] { ComposeInto(*tree, flat.data()); });
    if (warm)
        RecordMedian("opened_warm", ns);
    else
        state.counters["x_warm"] = ns / MedianOf("opened_warm");
    state.counters["same_as_label"] = flat == reference;
}
void ComposeOpenedWarm(benchmark::State& s) { ComposeOpened(s, true); }
void ComposeOpenedFirst(benchmark::State& s) { ComposeOpened(s, false); }
BENCHMARK(ComposeOpenedWarm)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ComposeOpenedFirst)->Unit(benchmark::kMillisecond)->UseManualTime();

void ComposeOpenedFirstAfterDecodeAhead(benchmark::State& state) {
    static std::vector<std::uint16_t> flat(kFlatBytes / 2), reference;
    if (reference.empty()) {
        reference.resize(kFlatBytes / 2);
        ComposeInto(Label(), reference.data());
    }
    OpenedLabel label;
    const double ns = RunProcessCpu(
        state, [&] { label.Open(true, true); }, [&] { ComposeInto(*label.tree, flat.data()); });
    state.counters["x_warm"] = ns / MedianOf("opened_warm");
    state.counters["jobs"] = label.ahead->Jobs();
    state.counters["ahead_cpu_ms"] = label.AheadMs();
    state.counters["same_as_label"] = flat == reference;
}
BENCHMARK(ComposeOpenedFirstAfterDecodeAhead)->Unit(benchmark::kMillisecond)->UseManualTime();

std::uint16_t* WallFlat() {
    static std::vector<std::uint16_t> flat(kFlatBytes / 2);
    return flat.data();
}
void ComposeOpenedFirstWallPlain(benchmark::State& s) {
    FirstWall(s, false, [](FBitmap& t) { ComposeInto(t, WallFlat()); });
}
void ComposeOpenedFirstWallOverlapped(benchmark::State& s) {
    FirstWall(s, true, [](FBitmap& t) { ComposeInto(t, WallFlat()); });
}
BENCHMARK(ComposeOpenedFirstWallPlain)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ComposeOpenedFirstWallOverlapped)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime();

std::string TempPath(const char* name) {
    return (std::string("/tmp/vq_bench_label_") + std::to_string(::getpid()) + "_") + name;
}

// Every layer's pixel bytes: three 16-bit planes for each colour layer and
// one 8-bit plane for each mask.
std::size_t RawBytes() {
    const std::size_t colour = std::size_t(kSide) * kSide * 6 * 3 + 900 * 640 * 6 + 1100 * 1000 * 6 + 1200 * 420 * 6;
    const std::size_t masks = std::size_t(kSide) * kSide + 1100 * 1000 + 1200 * 420;
    return colour + masks;
}

void RawWrite(benchmark::State& state) {
    const std::string path = TempPath("raw");
    static std::vector<std::uint8_t> bytes(RawBytes(), 7);
    RecordMedian("raw_write", RunTimedCpu(state, bytes.size(), [&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }));
    std::remove(path.c_str());
}
BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond);

void RawRead(benchmark::State& state) {
    const std::string path = TempPath("raw");
    static std::vector<std::uint8_t> bytes(RawBytes(), 7), back(RawBytes());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    RecordMedian("raw_read", RunTimedCpu(state, bytes.size(), [&] {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(back.data(), 1, back.size(), in));
        std::fclose(in);
    }));
    std::remove(path.c_str());
}
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);

void Save(benchmark::State& state) {
    FBitmap& label = Label();
    const std::string path = TempPath("tree");
    const double ns = RunTimedCpu(state, RawBytes(), [&] {
        WARC out(path.c_str(), "wb");
        out.SetVersion(kFileVersion);
        label.Write(out, nullptr, nullptr, nullptr);
        out.Flush();
    });
    std::remove(path.c_str());
    state.counters["x_raw"] = ns / MedianOf("raw_write");
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond);

void Open(benchmark::State& state) {
    const std::string path = TempPath("tree");
    {
        WARC out(path.c_str(), "wb");
        out.SetVersion(kFileVersion);
        Label().Write(out, nullptr, nullptr, nullptr);
    }
    const double ns = RunTimedCpu(state, RawBytes(), [&] {
        WARC in(path.c_str(), "rb");
        in.SetVersion(kFileVersion);
        std::unique_ptr<FBitmap> back(FBitmap::ReadNode(in, nullptr, nullptr));
        benchmark::DoNotOptimize(back.get());
    });
    std::remove(path.c_str());
    state.counters["x_raw"] = ns / MedianOf("raw_read");
}
BENCHMARK(Open)->Unit(benchmark::kMillisecond);

// Saving a tree just opened and left unchanged, as when a user re-saves.
void SaveReopened(benchmark::State& state) {
    const std::string path = TempPath("tree2");
    {
        WARC out(path.c_str(), "wb");
        out.SetVersion(kFileVersion);
        Label().Write(out, nullptr, nullptr, nullptr);
    }
    std::unique_ptr<FBitmap> opened;
    {
        WARC in(path.c_str(), "rb");
        in.SetVersion(kFileVersion);
        opened.reset(FBitmap::ReadNode(in, nullptr, nullptr));
    }
    const double ns = RunTimedCpu(state, RawBytes(), [&] {
        WARC out(path.c_str(), "wb");
        out.SetVersion(kFileVersion);
        opened->Write(out, nullptr, nullptr, nullptr);
        out.Flush();
    });
    std::remove(path.c_str());
    state.counters["x_raw"] = ns / MedianOf("raw_write");
    // The price of writing unchanged blocks from their read records: the
    // records held beside the opened tree's pixels, against the pixel bytes.
    state.counters["held_mb"] = static_cast<double>(ShadowRecordBytes()) / 1e6;
    state.counters["held_share"] = static_cast<double>(ShadowRecordBytes()) / static_cast<double>(RawBytes());
}
BENCHMARK(SaveReopened)->Unit(benchmark::kMillisecond);

// The same for a photo too noisy to pack (a scanned picture): every block is
// decoded on opening, and its record held beside its pixels until written to.
// The file archive hands held records to the file as the program does, in
// gathered writes.
void SaveReopenedPhoto(benchmark::State& state) {
    platform::InstallGatheredFileWriter();
    const std::string path = TempPath("photo2");
    constexpr int kPhoto = 1024;
    {
        std::unique_ptr<FBitmap> photo(new FBitmapRGB(kPhoto, kPhoto, 0, 16, true));
        PaintRGB(*photo, [](int x, int y, int c) { return static_cast<std::uint16_t>(Hash(x + 7 * c, y)); });
        WARC out(path.c_str(), "wb");
        out.SetVersion(kFileVersion);
        photo->Write(out, nullptr, nullptr, nullptr);
    }
    const std::size_t heldBefore = ShadowRecordBytes();
    std::unique_ptr<FBitmap> opened;
    {
        WARC in(path.c_str(), "rb");
        in.SetVersion(kFileVersion);
        opened.reset(FBitmap::ReadNode(in, nullptr, nullptr));
    }
    const std::size_t held = ShadowRecordBytes() - heldBefore;
    const std::size_t raw = std::size_t(kPhoto) * kPhoto * 6;
    const double ns = RunTimedCpu(state, raw, [&] {
        WARC out(path.c_str(), "wb");
        out.SetVersion(kFileVersion);
        opened->Write(out, nullptr, nullptr, nullptr);
        out.Flush();
    });
    std::remove(path.c_str());
    state.counters["held_mb"] = static_cast<double>(held) / 1e6;
    state.counters["held_share"] = static_cast<double>(held) / static_cast<double>(raw);
    state.counters["x_raw"] = ns / MedianOf("photo_raw_write");
}

void PhotoRawWrite(benchmark::State& state) {
    const std::string path = TempPath("photo_raw");
    static std::vector<std::uint8_t> bytes(std::size_t(1024) * 1024 * 6, 7);
    RecordMedian("photo_raw_write", RunTimedCpu(state, bytes.size(), [&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }));
    std::remove(path.c_str());
}
BENCHMARK(PhotoRawWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveReopenedPhoto)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
