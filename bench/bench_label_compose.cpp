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
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <emmintrin.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/core/archive.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tiles/tile_group.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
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
