// Per-channel blends of resident 64 x 64 tiles beside general-purpose 2D
// libraries doing the nearest composition on the same number of samples:
// QPainter on a 64 x 64 RGBA64 image for 16-bit planes, pixman on a 64 x 64
// a8r8g8b8 image for 8-bit planes. Our tile is four planes (16384 samples),
// the same sample count as one RGBA tile. memcpy of the same bytes is the
// roof. Counters: x_ref = reference time / our time (above 1: faster than the
// library); x_memcpy = memcpy time / our time (1: as fast as a copy). Every
// time is the process's processor time.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <pixman.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "engine/blend/blend_plane.h"
#include "engine/blend/blend_install.h"
#include "engine/core/vq_global.h"

namespace {

constexpr int kPlanes = 4;
constexpr int kSide = 64;
constexpr std::size_t kBytes16 = kPlanes * VQ::PixBlk16::kBytes;
constexpr std::size_t kBytes8 = kPlanes * VQ::PixBlk8::kBytes;

// Reference times are kept as medians of repetitions (RecordMedian).

std::string Key(const char* prefix, const char* name) {
    std::string k(prefix);
    k.append(name);
    return k;
}

void Report(benchmark::State& state, const std::string& ref, std::size_t bytes, double ns) {
    if (const double r = MedianOf(ref.c_str()); r > 0) state.counters["x_ref"] = r / ns;
    const std::string roof = Key("memcpy", std::to_string(bytes).c_str());
    if (const double r = MedianOf(roof.c_str()); r > 0) state.counters["x_memcpy"] = r / ns;
}

// ---- Tiles ----

struct Tiles16 {
    VQ::PixBlk16 base[kPlanes], top[kPlanes], result[kPlanes], dst[kPlanes], mask;
    Tiles16() {
        std::mt19937 rng(1);
        for (int p = 0; p < kPlanes; ++p) {
            std::uint16_t* b = base[p].WritableData(false);
            std::uint16_t* t = top[p].WritableData(false);
            for (int i = 0; i < VQ::PixBlk16::kSamples; ++i) b[i] = static_cast<std::uint16_t>(rng()), t[i] = static_cast<std::uint16_t>(rng());
            dst[p] = base[p];
        }
        std::uint16_t* m = mask.WritableData(false);
        for (int i = 0; i < VQ::PixBlk16::kSamples; ++i) m[i] = static_cast<std::uint16_t>(rng());
    }
};

struct Tiles8 {
    VQ::PixBlk8 base[kPlanes], top[kPlanes], result[kPlanes], dst[kPlanes], mask;
    Tiles8() {
        std::mt19937 rng(2);
        for (int p = 0; p < kPlanes; ++p) {
            std::uint8_t* b = base[p].WritableData(false);
            std::uint8_t* t = top[p].WritableData(false);
            for (int i = 0; i < VQ::PixBlk8::kSamples; ++i) b[i] = static_cast<std::uint8_t>(rng()), t[i] = static_cast<std::uint8_t>(rng());
            dst[p] = base[p];
        }
        std::uint8_t* m = mask.WritableData(false);
        for (int i = 0; i < VQ::PixBlk8::kSamples; ++i) m[i] = static_cast<std::uint8_t>(rng());
    }
};

Tiles16& T16() {
    static Tiles16 t;
    return t;
}
Tiles8& T8() {
    static Tiles8 t;
    return t;
}

// ---- References ----

QImage RandomImage64(unsigned seed) {
    QImage img(kSide, kSide, QImage::Format_RGBA64_Premultiplied);
    std::mt19937 rng(seed);
    for (int y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(img.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const std::uint16_t a = static_cast<std::uint16_t>(rng() | 0x8000);
            for (int c = 0; c < 3; ++c) row[x * 4 + c] = static_cast<std::uint16_t>(rng() % (a + 1u));
            row[x * 4 + 3] = a;
        }
    }
    return img;
}

struct PixmanImages {
    std::uint32_t src[kSide * kSide], dst[kSide * kSide];
    pixman_image_t* s;
    pixman_image_t* d;
    PixmanImages() {
        std::mt19937 rng(3);
        for (int i = 0; i < kSide * kSide; ++i) {
            auto pixel = [&] {
                const std::uint32_t a = (rng() & 0x7F) | 0x80;
                std::uint32_t v = a << 24;
                for (int c = 0; c < 3; ++c) v |= (rng() % (a + 1)) << (8 * c);
                return v;
            };
            src[i] = pixel();
            dst[i] = pixel();
        }
        s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src, kSide * 4);
        d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst, kSide * 4);
    }
};

PixmanImages& Pix() {
    static PixmanImages p;
    return p;
}

struct TypeRow {
    int type;
    const char* name;
    QPainter::CompositionMode qt;
    pixman_op_t pixman;
};

// Nearest library operation for each type (exact counterparts where they exist).
const TypeRow kRows[] = {
    {1, "normal", QPainter::CompositionMode_SourceOver, PIXMAN_OP_OVER},
    {2, "multiply", QPainter::CompositionMode_Multiply, PIXMAN_OP_MULTIPLY},
    {3, "base_times_inverse_top", QPainter::CompositionMode_Multiply, PIXMAN_OP_MULTIPLY},
    {4, "screen", QPainter::CompositionMode_Screen, PIXMAN_OP_SCREEN},
    {5, "lighten", QPainter::CompositionMode_Lighten, PIXMAN_OP_LIGHTEN},
    {6, "darken", QPainter::CompositionMode_Darken, PIXMAN_OP_DARKEN},
    {7, "add", QPainter::CompositionMode_Plus, PIXMAN_OP_ADD},
    {8, "subtract", QPainter::CompositionMode_Exclusion, PIXMAN_OP_EXCLUSION},
    {9, "mix_by_base", QPainter::CompositionMode_Overlay, PIXMAN_OP_OVERLAY},
    {10, "dimmed_multiply", QPainter::CompositionMode_Multiply, PIXMAN_OP_MULTIPLY},
    {11, "dodge", QPainter::CompositionMode_ColorDodge, PIXMAN_OP_COLOR_DODGE},
    {12, "burn", QPainter::CompositionMode_ColorBurn, PIXMAN_OP_COLOR_BURN},
    {13, "mix_by_top", QPainter::CompositionMode_SoftLight, PIXMAN_OP_SOFT_LIGHT},
    {14, "power", QPainter::CompositionMode_HardLight, PIXMAN_OP_HARD_LIGHT},
    {15, "difference", QPainter::CompositionMode_Difference, PIXMAN_OP_DIFFERENCE},
};

void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    static unsigned char src[kBytes16], dst[kBytes16];
    RecordMedian(Key("memcpy", std::to_string(bytes).c_str()).c_str(), RunTimedProcess(state, bytes, [&] {
                     benchmark::DoNotOptimize(src);
                     std::memcpy(dst, src, bytes);
                 }));
}

void BM_QPainter(benchmark::State& state, TypeRow row) {
    QImage dst = RandomImage64(5);
    const QImage src = RandomImage64(6);
    QPainter painter(&dst);
    painter.setCompositionMode(row.qt);
    RecordMedian(Key("qt_", row.name).c_str(), RunTimedProcess(state, kBytes16 * 2, [&] { painter.drawImage(0, 0, src); }));
}

void BM_Pixman(benchmark::State& state, TypeRow row) {
    PixmanImages& p = Pix();
    RecordMedian(Key("pixman_", row.name).c_str(), RunTimedProcess(state, kBytes8, [&] {
                     pixman_image_composite32(row.pixman, p.s, nullptr, p.d, 0, 0, 0, 0, 0, 0, kSide, kSide);
                 }));
}

// Our 16-bit blend of four planes; the normal type is the masked compositor
// (a copy under a random coverage), the others the per-plane blend followed
// by the coverage merge that mixes it in, as the library's operators do
// with their alpha terms (in one pass where the compositor takes one).
void BM_Blend16(benchmark::State& state, TypeRow row) {
    VQ::VQGlobal::SetProcessorFlags(state.range(0) > 0, state.range(0) > 1);
    // Form 3 is form 2 with the AVX-512 runs switched off: the AVX2 runs beside them in one process.
    const bool allowed = VQ::AllowBlendAvx512(state.range(0) != 3);
    Tiles16& t = T16();
    const VQ::BlendRecord rec = VQ::MakeBlendRecord(row.type);
    const VQ::PixBlk16 full(0xFFFF);
    double ns;
    if (row.type == 1) {
        ns = RunTimedProcess(state, kBytes16, [&] {
            for (int p = 0; p < kPlanes; ++p) t.dst[p].MergeBlended(t.dst[p], t.top[p], t.top[p], full, t.mask);
        });
    } else {
        ns = RunTimedProcess(state, kBytes16, [&] {
            // As the tile compositor: the planes in one pass where it applies.
            VQ::PixBlk16* const out[kPlanes] = {&t.dst[0], &t.dst[1], &t.dst[2], &t.dst[3]};
            const VQ::PixBlk16* const base[kPlanes] = {&t.base[0], &t.base[1], &t.base[2], &t.base[3]};
            const VQ::PixBlk16* const top[kPlanes] = {&t.top[0], &t.top[1], &t.top[2], &t.top[3]};
            const int merged = VQ::BlendMergePlanes16(out, base, top, kPlanes, rec, 0, full, t.mask);
            for (int p = 0; p < kPlanes; ++p) {
                if (merged >> p & 1) continue;
                t.result[p] = t.base[p];
                VQ::BlendPlane16(t.result[p], t.base[p], t.top[p], rec, 0);
                t.dst[p].MergeBlended(t.base[p], t.top[p], t.result[p], full, t.mask);
            }
        });
    }
    VQ::AllowBlendAvx512(allowed);
    Report(state, Key("qt_", row.name), kBytes16, ns);
}

void BM_Blend8(benchmark::State& state, TypeRow row) {
    VQ::VQGlobal::SetProcessorFlags(state.range(0) > 0, state.range(0) > 1);
    Tiles8& t = T8();
    const VQ::BlendRecord rec = VQ::MakeBlendRecord(row.type);
    const VQ::PixBlk8 full(0xFFFF);
    double ns;
    if (row.type == 1) {
        ns = RunTimedProcess(state, kBytes8, [&] {
            for (int p = 0; p < kPlanes; ++p) t.dst[p].MergeBlended(t.dst[p], t.top[p], t.top[p], full, t.mask);
        });
    } else {
        ns = RunTimedProcess(state, kBytes8, [&] {
            for (int p = 0; p < kPlanes; ++p) {
                t.result[p] = t.base[p];
                VQ::BlendPlane8(t.result[p], t.base[p], t.top[p], rec, 0);
                t.dst[p].MergeBlended(t.base[p], t.top[p], t.result[p], full, t.mask);
            }
        });
    }
    Report(state, Key("pixman_", row.name), kBytes8, ns);
}

int RegisterAll() {
    VQ::InstallBlendKernels();
    benchmark::RegisterBenchmark("Memcpy", BM_Memcpy)
        ->Arg(static_cast<int>(kBytes8))
        ->Arg(static_cast<int>(kBytes16))
        ->MeasureProcessCPUTime();
    for (const TypeRow& row : kRows) {
        benchmark::RegisterBenchmark(Key("QPainterRGBA64/", row.name).c_str(), BM_QPainter, row)->MeasureProcessCPUTime();
        // Forms: 0 scalar, 1 packed, 2 packed with SSE products, 3 the same without AVX-512.
        benchmark::RegisterBenchmark(Key("Blend16/", row.name).c_str(), BM_Blend16, row)
            ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(Key("Pixman8/", row.name).c_str(), BM_Pixman, row)->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(Key("Blend8/", row.name).c_str(), BM_Blend8, row)->Arg(0)->Arg(1)->MeasureProcessCPUTime();
    }
    return 0;
}

const int gRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
