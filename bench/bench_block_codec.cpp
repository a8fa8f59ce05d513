// The block codec beside LZ4 and zstd level 1 on the byte planes of the same
// 64 x 64 tiles, and beside memcpy of the tile's bytes. Counters: packed, the
// compressed bytes; ratio, raw bytes / packed bytes; x_memcpy, time per tile
// divided by memcpy's time for the tile's bytes.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/pix_blk.h"

namespace {

// The processor flags the program sets at start-up on this machine: the
// codec takes its AVX2 forms under them.
[[maybe_unused]] const bool kFlagsSet = [] {
    // Runs during static initialisation, before main registers or runs anything, so every encode
    // and decode below takes the forms these two flags select.
    VQ::VQGlobal::SetProcessorFlags(true, true);
    return true;
}();

constexpr int kSide = 64;
// 4096 samples per tile. One byte plane is kSamples bytes, so a 16-bit tile's planes total 8192
// bytes.
constexpr int kSamples = kSide * kSide;

// One test pattern kept in the three layouts the benchmarks read: s8 for the 8-bit codec, s16 for
// the 16-bit codec and the record write, and planes for memcpy, LZ4 and zstd.
struct Tile {
    std::string name;
    int depth;                         // 8 or 16
    std::vector<std::uint8_t> s8;      // 8-bit samples
    std::vector<std::uint16_t> s16;    // 16-bit samples
    std::vector<std::uint8_t> planes;  // byte planes: the samples, or low then high bytes
    // The raw size that every ratio and bytes-processed figure uses: 4096 bytes at depth 8, 8192
    // at depth 16.
    int Bytes() const { return depth == 8 ? kSamples : 2 * kSamples; }
};

// Sample values on the 0..65535 scale.
double PhotoLike(int x, int y, std::mt19937& rng) {
    // Gaussian grain with a deviation of 180 units, drawn from the caller's generator so that
    // tiles built from the same seed repeat it.
    std::normal_distribution<double> grain(0.0, 180.0);
    // Smooth waves plus a left-to-right ramp. At x = 0, y = 0 the sum is 30000 + 0 + 8000 + 0 =
    // 38000 before the edge and the grain.
    double v = 30000 + 12000 * std::sin(x / 9.0) + 8000 * std::cos(y / 13.0) + 90.0 * x;
    if (x + y > 70) v += 9000;  // an edge across the tile
    return v + grain(rng);
}

// A filter's undo delta (before - after + 0x8000) where a negative turned a
// photo-like sample s into 65535 - s: the deltas are 2s + 1 + 0x8000.
double NegativeDelta(int x, int y) {
    const double fx = (x + 640) / 1000.0, fy = (y + 640) / 1000.0;
    const double v = 0.45 + 0.15 * fx + std::sin(fx * 7.0) * std::cos(fy * 5.0) * 0.35;
    // A fixed texture computed from the coordinates alone, in steps of 24 up to 96 * 24 = 2304, so
    // this tile needs no generator.
    const int grain = (((x + 640) * 73 + (y + 640) * 151) % 97) * 24;
    const auto s = static_cast<std::uint16_t>(std::clamp(v * 60000.0 + grain, 0.0, 65535.0));
    // Unsigned 16-bit arithmetic wraps. s = 0 gives 0 - 65535 + 0x8000 = 0x8001, and s = 0x4000
    // gives 0x10001, which wraps to 1.
    return static_cast<std::uint16_t>(s - static_cast<std::uint16_t>(~s) + 0x8000u);
}

std::vector<Tile> MakeTiles() {
    std::vector<Tile> tiles;
    const char* kinds[] = {"photo", "gradient", "flat", "noise", "negdelta"};
    for (int depth : {8, 16}) {
        for (const char* kind : kinds) {
            // The negdelta kind is built at depth 16 only, so the 8-bit set has four tiles and the
            // 16-bit set has five.
            if (depth == 8 && std::string(kind) == "negdelta") continue;
            // The generator is reseeded with 11 for every tile. The tiles of both depths therefore
            // draw the same values, and each 8-bit tile holds the high bytes of its 16-bit
            // counterpart.
            std::mt19937 rng(11);
            // Names come out as kind then depth, such as photo16. This is the key that gMemcpyNs
            // and the benchmark names use.
            Tile t{kind, depth, {}, {}, {}};
            t.name.append(depth == 8 ? "8" : "16");
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    double v = 0;
                    const std::string k = kind;
                    if (k == "photo") v = PhotoLike(x, y, rng);
                    else if (k == "gradient") v = 200.0 * x + 700.0 * y;
                    else if (k == "negdelta") v = NegativeDelta(x, y);
                    else if (k == "flat") v = (x >= 20 && x < 26 && y >= 30 && y < 33) ? 4000 : 52000;
                    else v = static_cast<double>(rng() & 0xFFFF);
                    // Clamping keeps every pattern within 16 bits. The gradient peaks at 200 * 63
                    // + 700 * 63 = 56700, so it never clips.
                    const auto s = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
                    // At depth 8 the 16-bit copy repeats the high byte, so 0xAB becomes 0xABAB and
                    // the full value scale is kept.
                    t.s16.push_back(depth == 8 ? static_cast<std::uint16_t>((s >> 8) * 257) : s);
                    t.s8.push_back(static_cast<std::uint8_t>(s >> 8));
                }
            }
            if (depth == 8) {
                t.planes = t.s8;
            } else {
                // Low bytes fill the first 4096 bytes and high bytes the next 4096, so byte plane
                // p starts at p * kSamples. The LZ4 and zstd runs step by that offset.
                for (std::uint16_t s : t.s16) t.planes.push_back(static_cast<std::uint8_t>(s));
                for (std::uint16_t s : t.s16) t.planes.push_back(static_cast<std::uint8_t>(s >> 8));
            }
            tiles.push_back(std::move(t));
        }
    }
    return tiles;
}

// Written by each tile's memcpy benchmark and read by that tile's later entries. A run that skips
// the memcpy entry leaves x_memcpy out.
std::map<std::string, double> gMemcpyNs;  // by tile

template <class F>
double TimeLoop(benchmark::State& state, int bytes, F body) {
    // Measures wall-clock time over the whole loop and divides it by the iteration count, so
    // ClobberMemory and loop overhead fall into each figure.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    // Bytes processed count the raw tile, not the packed size, for encoders and decoders alike.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
    return std::chrono::duration<double, std::nano>(t1 - t0).count() /
           static_cast<double>(state.iterations());
}

void Report(benchmark::State& state, const Tile& t, double ns, int packed) {
    // The memcpy run passes 0 for packed, so it reports neither packed nor ratio.
    if (packed > 0) {
        state.counters["packed"] = packed;
        state.counters["ratio"] = static_cast<double>(t.Bytes()) / packed;
    }
    // A value above 1 means slower than copying the tile's bytes. The memcpy run itself reports 1.
    if (gMemcpyNs.count(t.name)) state.counters["x_memcpy"] = ns / gMemcpyNs[t.name];
}

int Encode(const Tile& t, int version, std::uint8_t* out) {
    const int maxLevel = version < 3 ? 3 : 0;  // documents of version 2 split down to 8 x 8
    // Version 3 passes a split limit of 0 and version 2 a limit of 3. Both code the whole 64 x 64
    // tile into out and return the stream length that Report and the decoder use.
    return t.depth == 8 ? VQ::EncodeBlock8(kSide, kSide, t.s8.data(), 0, maxLevel, version, out)
                        : VQ::EncodeBlock16(kSide, kSide, t.s16.data(), 0, maxLevel, version, out);
}

std::string Name(const Tile& t, const char* what, const char* suffix = "") {
    std::string name = t.name;
    name.append("/").append(what).append(suffix);
    return name;
}

void RegisterTile(const Tile& t) {
    // Each lambda holds the tile by reference, so the tile must outlive the benchmark run. The
    // memcpy entry is registered first so its time is in gMemcpyNs before that tile's other
    // entries run.
    benchmark::RegisterBenchmark(Name(t, "memcpy").c_str(), [&t](benchmark::State& state) {
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(t.Bytes()));
        const std::uint8_t* src = t.planes.data();
        gMemcpyNs[t.name] = TimeLoop(state, t.Bytes(), [&] {
            benchmark::DoNotOptimize(src);
            std::memcpy(dst.data(), src, dst.size());
        });
        Report(state, t, gMemcpyNs[t.name], 0);
    });

    for (int version : {3, 2}) {
        const char* v = version == 3 ? "v3" : "v2";
        benchmark::RegisterBenchmark(Name(t, "codec_encode_", v).c_str(),
                                     [&t, version](benchmark::State& state) {
            // Sized by the 16-bit bound for 4096 samples, which both depths share. packed keeps
            // the size from the last iteration.
            std::uint8_t out[VQ::MaxStreamBytes16(kSamples)];
            int packed = 0;
            const double ns = TimeLoop(state, t.Bytes(), [&] {
                packed = Encode(t, version, out);
                benchmark::DoNotOptimize(out);
            });
            Report(state, t, ns, packed);
        });
        benchmark::RegisterBenchmark(Name(t, "codec_decode_", v).c_str(),
                                     [&t, version](benchmark::State& state) {
            std::uint8_t stream[VQ::MaxStreamBytes16(kSamples)];
            // Encoding happens once before the loop, so only decoding is timed.
            const int packed = Encode(t, version, stream);
            std::uint16_t samples[kSamples];
            const double ns = TimeLoop(state, t.Bytes(), [&] {
                // A fresh reader on each iteration starts at the stream's first byte.
                VQ::MemArc arc(stream, packed);
                // The 8-bit decode writes 4096 bytes into the 16-bit buffer, which has room for
                // twice that.
                if (t.depth == 8) VQ::DecodeBlock8(kSide, kSide, reinterpret_cast<std::uint8_t*>(samples), arc);
                else VQ::DecodeBlock16(kSide, kSide, samples, arc);
                benchmark::DoNotOptimize(samples);
            });
            Report(state, t, ns, packed);
        });
    }

    // A 16-bit block's whole archive record appended to a stream, as an undo
    // record keeps its deltas (a fresh stream every 32 records).
    if (t.depth == 16)
        benchmark::RegisterBenchmark(Name(t, "record_write").c_str(), [&t](benchmark::State& state) {
            VQ::PixBlk16 block;
            std::memcpy(block.WritableData(false), t.s16.data(), 2 * kSamples);
            // A new stream every 32 writes bounds its growth. That allocation falls inside the
            // timed loop once in 32 iterations.
            auto stream = std::make_unique<VQ::ChainArc>(0x40000);
            int records = 0;
            std::int32_t packed = 0;
            const double ns = TimeLoop(state, t.Bytes(), [&] {
                if (++records == 32) {
                    stream = std::make_unique<VQ::ChainArc>(0x40000);
                    records = 0;
                }
                stream->SetVersion(VQ::kArchiveVersionNewest);
                const std::int32_t before = stream->Total();
                block.Write(*stream, -1);
                // The growth of Total across one Write is the number of bytes this record adds.
                packed = stream->Total() - before;
            });
            Report(state, t, ns, packed);
        });

    // The references code each byte plane on its own, as a plane-splitting
    // store would; the split itself is not timed.
    const int planes = t.depth / 8;
    benchmark::RegisterBenchmark(Name(t, "lz4_encode").c_str(), [&t, planes](benchmark::State& state) {
        std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(kSamples) * planes));
        int packed = 0;
        const double ns = TimeLoop(state, t.Bytes(), [&] {
            packed = 0;
            // Each plane's output starts where the previous plane's output ended, and the buffer
            // holds one worst-case plane per plane.
            for (int p = 0; p < planes; ++p)
                packed += LZ4_compress_default(reinterpret_cast<const char*>(t.planes.data()) + p * kSamples,
                                               out.data() + packed, kSamples, LZ4_compressBound(kSamples));
            benchmark::DoNotOptimize(out.data());
        });
        Report(state, t, ns, packed);
    });
    benchmark::RegisterBenchmark(Name(t, "lz4_decode").c_str(), [&t, planes](benchmark::State& state) {
        // Two slots cover the most planes a tile has. Each plane is compressed once and trimmed to
        // its real size before timing starts.
        std::vector<char> packedPlanes[2];
        int packed = 0;
        for (int p = 0; p < planes; ++p) {
            packedPlanes[p].resize(static_cast<std::size_t>(LZ4_compressBound(kSamples)));
            const int n = LZ4_compress_default(reinterpret_cast<const char*>(t.planes.data()) + p * kSamples,
                                               packedPlanes[p].data(), kSamples, LZ4_compressBound(kSamples));
            packedPlanes[p].resize(static_cast<std::size_t>(n));
            packed += n;
        }
        std::vector<char> out(static_cast<std::size_t>(t.Bytes()));
        const double ns = TimeLoop(state, t.Bytes(), [&] {
            // Each plane decodes back to offset p * kSamples, the same layout the planes vector
            // has.
            for (int p = 0; p < planes; ++p)
                LZ4_decompress_safe(packedPlanes[p].data(), out.data() + p * kSamples,
                                    static_cast<int>(packedPlanes[p].size()), kSamples);
            benchmark::DoNotOptimize(out.data());
        });
        Report(state, t, ns, packed);
    });
    benchmark::RegisterBenchmark(Name(t, "zstd1_encode").c_str(), [&t, planes](benchmark::State& state) {
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        const std::size_t bound = ZSTD_compressBound(kSamples);
        std::vector<std::uint8_t> out(bound * static_cast<std::size_t>(planes));
        std::size_t packed = 0;
        const double ns = TimeLoop(state, t.Bytes(), [&] {
            packed = 0;
            for (int p = 0; p < planes; ++p)
                packed += ZSTD_compressCCtx(cctx, out.data() + packed, bound,
                                            t.planes.data() + p * kSamples, kSamples, 1);
            benchmark::DoNotOptimize(out.data());
        });
        ZSTD_freeCCtx(cctx);
        Report(state, t, ns, static_cast<int>(packed));
    });
    benchmark::RegisterBenchmark(Name(t, "zstd1_decode").c_str(), [&t, planes](benchmark::State& state) {
        // This compression context only prepares the input and is not used inside the timed loop.
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        ZSTD_DCtx* dctx = ZSTD_createDCtx();
        std::vector<std::uint8_t> packedPlanes[2];
        int packed = 0;
        for (int p = 0; p < planes; ++p) {
            packedPlanes[p].resize(ZSTD_compressBound(kSamples));
            const std::size_t n = ZSTD_compressCCtx(cctx, packedPlanes[p].data(), packedPlanes[p].size(),
                                                    t.planes.data() + p * kSamples, kSamples, 1);
            packedPlanes[p].resize(n);
            packed += static_cast<int>(n);
        }
        std::vector<std::uint8_t> out(static_cast<std::size_t>(t.Bytes()));
        const double ns = TimeLoop(state, t.Bytes(), [&] {
            for (int p = 0; p < planes; ++p)
                ZSTD_decompressDCtx(dctx, out.data() + p * kSamples, kSamples, packedPlanes[p].data(),
                                    packedPlanes[p].size());
            benchmark::DoNotOptimize(out.data());
        });
        ZSTD_freeCCtx(cctx);
        ZSTD_freeDCtx(dctx);
        Report(state, t, ns, packed);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Static, so the references that the registered lambdas keep stay valid while
    // RunSpecifiedBenchmarks runs them.
    static const std::vector<Tile> tiles = MakeTiles();
    for (const Tile& t : tiles) RegisterTile(t);
    // Registration comes first, so flags such as a benchmark filter apply to every tile's entries.
    benchmark::Initialize(&argc, argv);
    // Any argument the library does not recognise ends the program with status 1 before anything
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
