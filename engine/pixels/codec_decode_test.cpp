// The decoder reads a memory archive in place and any other archive call by
// call. Both readings must give the same samples, leave the archive at the
// same place, and refuse the same cut streams; the streams lie between other
// bytes, so that a read past a stream shows in the samples or the position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/pixels/block_codec.h"

namespace VQ {
namespace codec_decode_test {

using Bytes = std::vector<std::uint8_t>;

// Smooth shading with grain (escapes in the planar codes), ramps, a flat
// tile with a mark, and noise: every leaf method and split the encoder picks.
std::vector<std::uint16_t> Tile(const std::string& kind, int w, int h, std::mt19937& rng) {
    std::normal_distribution<double> grain(0.0, 400.0);
    std::vector<std::uint16_t> s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double v = 0;
            if (kind == "photo") v = 30000 + 12000 * std::sin(x / 9.0) + 8000 * std::cos(y / 13.0) + grain(rng);
            else if (kind == "ramp") v = 200.0 * x + 700.0 * y;
            else if (kind == "mark") v = (x > 3 && x < 7 && y == 2) ? 4000 : 52000;
            else v = static_cast<double>(rng() & 0xFFFF);
            s.push_back(static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0)));
        }
    }
    return s;
}

// Writes the stream between a lead and a tail of other bytes.
Bytes Framed(const Bytes& stream) {
    Bytes framed(3 + stream.size() + 4);
    const std::uint8_t lead[] = {0xA5, 0x5A, 0x33}, tail[] = {0x11, 0x22, 0x33, 0x44};
    std::copy(std::begin(lead), std::end(lead), framed.begin());
    std::copy(stream.begin(), stream.end(), framed.begin() + 3);
    std::copy(std::begin(tail), std::end(tail), framed.end() - 4);
    return framed;
}

template <class T>
struct Decoded {
    std::vector<T> samples;
    std::int32_t position = -1;
    bool refused = false;
};

template <class T>
void DecodeFrom(ARCBase& arc, int w, int h, Decoded<T>& out) {
    out.samples.assign(static_cast<std::size_t>(w * h), static_cast<T>(0xCDCD));
    arc.SetPos(3);
    try {
        if constexpr (sizeof(T) == 1) DecodeBlock8(w, h, out.samples.data(), arc);
        else DecodeBlock16(w, h, out.samples.data(), arc);
        out.position = arc.GetPos();
    } catch (Err e) {
        EXPECT_EQ(e, ErrBadData);
        out.refused = true;
    }
}

// The stream read through a memory archive and through a growing buffer
// archive holding the same bytes.
template <class T>
void ExpectSameReading(const Bytes& framed, int w, int h, const std::string& what) {
    MemArc memory(framed.data(), static_cast<std::int32_t>(framed.size()));
    BuffArc buffer(64, 1024);
    buffer.Write(framed.data(), static_cast<std::int32_t>(framed.size()));
    Decoded<T> inPlace, byCalls;
    DecodeFrom(memory, w, h, inPlace);
    DecodeFrom(buffer, w, h, byCalls);
    EXPECT_EQ(inPlace.refused, byCalls.refused) << what;
    if (inPlace.refused || byCalls.refused) return;
    EXPECT_EQ(inPlace.samples, byCalls.samples) << what;
    EXPECT_EQ(inPlace.position, byCalls.position) << what;
}

TEST(CodecDecodeSources, MemoryAndCallByCallReadingsAgree) {
    std::mt19937 rng(61);
    for (const char* kind : {"photo", "ramp", "mark", "noise"}) {
        for (auto [w, h] : {std::pair{64, 64}, std::pair{32, 32}, std::pair{16, 8}, std::pair{24, 6}, std::pair{5, 3}}) {
            const std::vector<std::uint16_t> s16 = Tile(kind, w, h, rng);
            std::vector<std::uint8_t> s8;
            for (std::uint16_t v : s16) s8.push_back(static_cast<std::uint8_t>(v >> 8));
            for (int version : {2, 3}) {
                const int maxLevel = version < 3 ? 3 : 0;
                Bytes out8(static_cast<std::size_t>(MaxStreamBytes8(w * h)));
                out8.resize(static_cast<std::size_t>(EncodeBlock8(w, h, s8.data(), 0, maxLevel, version, out8.data())));
                Bytes out16(static_cast<std::size_t>(MaxStreamBytes16(w * h)));
                out16.resize(static_cast<std::size_t>(EncodeBlock16(w, h, s16.data(), 0, maxLevel, version, out16.data())));
                const std::string what = std::string(kind) + " " + std::to_string(w) + " x " + std::to_string(h) +
                                         " v" + std::to_string(version);
                ExpectSameReading<std::uint8_t>(Framed(out8), w, h, what + " 8-bit");
                ExpectSameReading<std::uint16_t>(Framed(out16), w, h, what + " 16-bit");
                // Cuts near the start, in the middle and at the end are
                // refused by both readings alike.
                for (std::size_t cut : {std::size_t{1}, std::size_t{5}, out8.size() / 2, out8.size() - 1}) {
                    if (cut >= out8.size()) continue;
                    const Bytes shorter8(out8.begin(), out8.begin() + static_cast<std::ptrdiff_t>(cut));
                    Bytes framed8 = {0xA5, 0x5A, 0x33};
                    framed8.insert(framed8.end(), shorter8.begin(), shorter8.end());
                    ExpectSameReading<std::uint8_t>(framed8, w, h, what + " 8-bit cut at " + std::to_string(cut));
                }
                for (std::size_t cut : {std::size_t{1}, std::size_t{5}, out16.size() / 2, out16.size() - 1}) {
                    if (cut >= out16.size()) continue;
                    Bytes framed16 = {0xA5, 0x5A, 0x33};
                    framed16.insert(framed16.end(), out16.begin(), out16.begin() + static_cast<std::ptrdiff_t>(cut));
                    ExpectSameReading<std::uint16_t>(framed16, w, h, what + " 16-bit cut at " + std::to_string(cut));
                }
            }
        }
    }
}

// The call-by-call reading, which the other codec tests (all on memory
// archives) no longer reach, gives back the encoded samples.
TEST(CodecDecodeSources, WholeStreamsGiveTheirSamples) {
    std::mt19937 rng(67);
    const std::vector<std::uint16_t> s16 = Tile("photo", 64, 64, rng);
    for (int version : {2, 3}) {
        Bytes out(static_cast<std::size_t>(MaxStreamBytes16(64 * 64)));
        out.resize(static_cast<std::size_t>(EncodeBlock16(64, 64, s16.data(), 0, version < 3 ? 3 : 0, version, out.data())));
        const Bytes framed = Framed(out);
        BuffArc buffer(64, 1024);
        buffer.Write(framed.data(), static_cast<std::int32_t>(framed.size()));
        Decoded<std::uint16_t> byCalls;
        DecodeFrom(buffer, 64, 64, byCalls);
        EXPECT_EQ(byCalls.samples, s16) << "v" << version;
        EXPECT_EQ(byCalls.position, static_cast<std::int32_t>(3 + out.size()));
    }
}

}  // namespace codec_decode_test
}  // namespace VQ
